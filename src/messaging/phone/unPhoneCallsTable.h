#pragma once
// The history of the staff's telephone calls (module "phone"): one record
// per call imported from the telephony services, repeated calls of one
// number on one day grouped under the day's first call.
//
//   RegisterPhoneCallsTables();   // once, at start
//   PhoneCalls()->BuildParents(from, to);
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmPhoneField;
class TTlmRefField;
class TTlmStringField;

constexpr int ModulePhone = 0x20000000;

// Images of the shared lists.
constexpr int kPhoneImage = 184;
constexpr int kPhoneIncomingImage = 181;
constexpr int kPhoneOutgoingImage = 182;
constexpr int kWhatsAppImage = 185;

class TPhoneCallsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPhoneCallsTable"); }

    TTlmRefField *ParentCall() const { return FParentCall; }
    TTlmStringField *DBCallID() const { return FDBCallID; }
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmEnumField *Service() const { return FService; }
    TTlmBooleanField *Incoming() const { return FIncoming; }
    TTlmBooleanField *Answered() const { return FAnswered; }
    TTlmStringField *UserAccount() const { return FUserAccount; }
    // nullptr when the persons table is absent or its module is off.
    TTlmRefField *Client() const { return FClient; }
    TTlmRefField *Employee() const { return FEmployee; }
    TTlmRefField *Partner() const { return FPartner; }
    TTlmStringField *SourceAbonentName() const { return FSourceAbonentName; }
    TTlmStringField *AbonentName() const { return FAbonentName; }
    TTlmPhoneField *Phone() const { return FPhone; }
    TTlmIntegerField *Duration() const { return FDuration; }
    TTlmStringField *URL() const { return FURL; }
    TTlmIntegerField *Rating() const { return FRating; }
    TTlmStringField *FullName() const { return FFullName; }

    TDateTime CurrentCreateDate() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    int CurrentImageIndex() override;
    static int GetImageIndexEx(bool AIncoming, bool AAnswered);
    // The local copy of the current call's recording: the attached files'
    // folder + the record identifier + ".mp4".
    QString CurrentPhoneCallFileName();

    // Makes each call of the period (local dates) whose number was already
    // called earlier that day a child of the day's first call of that number.
    void BuildParents(TDateTime AFrom, TDateTime ATo);

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FParentCall = nullptr;
    TTlmStringField *FDBCallID = nullptr;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmEnumField *FService = nullptr;
    TTlmBooleanField *FIncoming = nullptr;
    TTlmBooleanField *FAnswered = nullptr;
    TTlmStringField *FUserAccount = nullptr;
    TTlmRefField *FClient = nullptr;
    TTlmRefField *FEmployee = nullptr;
    TTlmRefField *FPartner = nullptr;
    TTlmStringField *FSourceAbonentName = nullptr;
    TTlmStringField *FAbonentName = nullptr;
    TTlmPhoneField *FPhone = nullptr;
    TTlmIntegerField *FDuration = nullptr;
    TTlmStringField *FURL = nullptr;
    TTlmIntegerField *FRating = nullptr;
    TTlmStringField *FFullName = nullptr;
};

extern TTlmTable *PhoneCallsTable;
// The open database's calls table, nullptr without one.
TPhoneCallsTable *PhoneCalls();

// Registers the module 0x20000000 and "VirIzorirCallList" (once).
void RegisterPhoneCallsTables();
