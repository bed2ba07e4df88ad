#pragma once
// The communication history of persons: every call, SMS or WhatsApp message
// and e-mail exchanged with them, in one table ordered by date and time. It
// is rebuilt from the calls, the messaging tasks and their recipients: a
// call or an SMS recipient matches by the digits of its number, an e-mail
// recipient by its address whatever the letter case. Records the user may
// not read are left out.
//
//   TMessagingWaveFormTable wave;
//   wave.CreateIndependent({});
//   wave.Fill(ClientsTable, {client}, {}, {});
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"

#include <QStringList>

class TTlmBooleanField;
class TTlmDateTimeFields;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmMemoField;
class TTlmPhoneField;
class TTlmRefField;
class TTlmStringField;

// The form in which numbers are compared: the digits, a leading "8" of
// eleven digits read as "7".
QString MessagingWavePhoneKey(const QString &APhone);

class TMessagingWaveFormTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TMessagingWaveFormTable"); }

    TTlmRefField *PhoneCallID() const { return FPhoneCallID; }
    TTlmRefField *SMSTaskID() const { return FSMSTaskID; }
    TTlmRefField *EmailTaskID() const { return FEmailTaskID; }
    TTlmIntegerField *ColoringValue() const { return FColoringValue; }
    TTlmIntegerField *ImageIndexValue() const { return FImageIndexValue; }
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmRefField *Client() const { return FClient; }
    TTlmPhoneField *Phone() const { return FPhone; }
    TTlmBooleanField *FullPhoneSpecified() const { return FFullPhoneSpecified; }
    TTlmStringField *Email() const { return FEmail; }
    TTlmMemoField *MessageText() const { return FMessageText; }

    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    int CurrentImageIndex() override;

    // Rebuilds the rows for the persons of the table (their phones, the
    // additional ones, and e-mail addresses) and the numbers and addresses
    // given. Without a persons table the list is emptied.
    void Fill(TTlmTable *APersonsTable, const TIDs &APersons, const QStringList &APhones,
              const QStringList &AEmails);

protected:
    void CreateFields() override;

private:
    void AddCalls(const QSet<QString> &APhones);
    void AddMessages(TTlmTable *ATasksTable, TTlmTable *ARecipientsTable, bool AIsEmail,
                     const QSet<QString> &AContacts);

    TTlmRefField *FPhoneCallID = nullptr;
    TTlmRefField *FSMSTaskID = nullptr;
    TTlmRefField *FEmailTaskID = nullptr;
    TTlmIntegerField *FColoringValue = nullptr;
    TTlmIntegerField *FImageIndexValue = nullptr;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmRefField *FClient = nullptr;
    TTlmPhoneField *FPhone = nullptr;
    TTlmBooleanField *FFullPhoneSpecified = nullptr;
    TTlmStringField *FEmail = nullptr;
    TTlmMemoField *FMessageText = nullptr;
};

// The table is active and the user may read it.
bool MessagingWaveTableReadable(TTlmTable *ATable);
