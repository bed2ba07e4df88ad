#pragma once
// The tables of the web booking module: the one settings record of the
// booking page (texts, limits, which guest data to ask, how an order is
// confirmed and paid), the items and services offered on the site with their
// own prices and limits, the clients' accounts for their personal page, and
// the codes that confirm a phone number or an e-mail address. The site and
// the payment services read them; password and key fields are stored as they
// are typed, because the site reads them (the interface only masks them).
#include "engine/tables/unTlmPeriodTables.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unRoomsTables.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmMemoField;
class TTlmPercentField;
class TTlmPhoneField;
class TTlmRefField;
class TTlmRefsField;
class TTlmStringField;

// The web booking module and its payments.
constexpr int ModuleWebBooking = 1;
constexpr int ModuleWebBookingPay = 6;

// The identifier of the one settings record.
inline QString WebBookingRecordID()
{
    return QStringLiteral("ACACAC12ACACAC34ACACAC56ACACAC78");
}

// The text a step of the booking wizard starts with, by its field name
// (empty for a field that has none). The settings record is made with these
// texts, and a text the user clears is stored as its default again.
QString WebBookingDefaultText(const QString &AFieldName);
// The fields of the settings record that carry such a text, in dialog order.
const QStringList &WebBookingTextFields();

// The trigger events of the module.
enum : int {
    TriggerWebCallBack = 508,
    TriggerOnlineAccountCreated = 710,
    TriggerOnlineClientRegistered = 502,
    TriggerPhoneConfirmCode = 450,
    TriggerEmailConfirmCode = 451,
    TriggerOnlinePasswordRestore = 501,
    TriggerOnlineAccountDeleted = 711,
};

// How the site asks a guest datum (CustomerName, CustomerPhone,
// CustomerEmail).
enum TWebCustomerInput : int {
    wciRequired = 0, // "Показывать, обязательное"
    wciOptional = 1, // "Показывать, не обязательное"
    wciHidden = 2,   // "Не показывать"
};

// The pre-payment of an order: a percent of its cost within bounds.
class TWebConfirmationPrepayFields : public TTlmCustomDataCell
{
public:
    TWebConfirmationPrepayFields(TTlmCustomFieldsContainer *AOwner, const QString &APrefix,
                                 const TTlmFieldOptions &AOptions);
    QString ClassName() const override { return QStringLiteral("TWebConfirmationPrepayFields"); }

    TTlmPercentField *Percent() const { return FPercent; }
    TTlmCurrencyField *Min() const { return FMin; }
    TTlmCurrencyField *Max() const { return FMax; }

private:
    TTlmPercentField *FPercent = nullptr;
    TTlmCurrencyField *FMin = nullptr;
    TTlmCurrencyField *FMax = nullptr;
};

// How an order made on the site is confirmed and paid; every field name is
// the group's prefix followed by its own name.
class TWebConfirmationFields : public TTlmCustomDataCell
{
public:
    TWebConfirmationFields(TTlmCustomFieldsContainer *AOwner, const QString &APrefix,
                           const TTlmFieldOptions &AOptions);
    QString ClassName() const override { return QStringLiteral("TWebConfirmationFields"); }

    TTlmEnumField *ConfirmMode() const { return FConfirmMode; }
    TTlmIntegerField *NeedPayDays() const { return FNeedPayDays; }
    TTlmStringField *PaymentService() const { return FPaymentService; }
    TTlmStringField *RoboKassaPassword() const { return FRoboKassaPassword; }
    TTlmStringField *SberbankPassword() const { return FSberbankPassword; }
    TTlmFloatField *CurrMul() const { return FCurrMul; }
    TWebConfirmationPrepayFields *Prepay() const { return FPrepay; }
    TTlmBooleanField *PaymentTestMode() const { return FPaymentTestMode; }

private:
    TTlmEnumField *FConfirmMode = nullptr;
    TTlmIntegerField *FNeedPayDays = nullptr;
    TTlmStringField *FPaymentService = nullptr;
    TTlmStringField *FRoboKassaPassword = nullptr;
    TTlmStringField *FSberbankPassword = nullptr;
    TTlmFloatField *FCurrMul = nullptr;
    TWebConfirmationPrepayFields *FPrepay = nullptr;
    TTlmBooleanField *FPaymentTestMode = nullptr;
};

class TWebBookingTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TWebBookingTable"); }
    TID GetSingleRecordID() override { return WebBookingRecordID(); }

    TTlmIntegerField *MaxBookingDays() const { return FMaxBookingDays; }
    TTlmDateField *DenyBefore() const { return FDenyBefore; }
    TTlmDateField *DenyAfter() const { return FDenyAfter; }
    TTlmEnumField *AuthMode() const { return FAuthMode; }
    TTlmEnumField *CustomerName() const { return FCustomerName; }
    TTlmEnumField *CustomerPhone() const { return FCustomerPhone; }
    TTlmEnumField *CustomerEmail() const { return FCustomerEmail; }
    TWebConfirmationFields *Confirmation() const { return FConfirmation; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmIntegerField *FMaxBookingDays = nullptr;
    TTlmDateField *FDenyBefore = nullptr;
    TTlmDateField *FDenyAfter = nullptr;
    TTlmEnumField *FAuthMode = nullptr;
    TTlmEnumField *FCustomerName = nullptr;
    TTlmEnumField *FCustomerPhone = nullptr;
    TTlmEnumField *FCustomerEmail = nullptr;
    TWebConfirmationFields *FConfirmation = nullptr;
};

class TInternetItemsTable : public TTlmTableWithNamedPeriodRecords, public IWebItemsPrices
{
public:
    QString ClassName() const override { return QStringLiteral("TInternetItemsTable"); }

    // The room type ("RoomType") or the single item ("Room") offered.
    TTlmRefField *ItemType() const { return FItemType; }
    TTlmRefField *Item() const { return FItem; }
    TTlmStringField *Source() const { return FSource; }
    TTlmPricesField *Price() const { return FPrice; }
    TTlmEnumField *PriceNumber() const { return FPriceNumber; }

    // The site's own price for the days AFrom to ATo on AOnDate; Null when
    // none is set.
    TVariant PriceForCurrent(TDateTime AFrom, TDateTime ATo, TDateTime AOnDate);
    // The image of the room types for a room type, else that of the rooms.
    int CurrentImageIndex() override;
    // The price numbers are named after the price lists.
    void UpdateUserDataFieldsMeta() override;

    bool FindWebItemPrice(bool AByType, const TID &AID, TDateTime AOnDate, TDateTime AFrom,
                          TDateTime ATo, TVariant &APrice, int &APriceNumber) override;
    bool HoldsItem(const TID &AItem) override;
    bool HoldsItemType(const TID &AItemType) override;

protected:
    void Create() override;
    void CreateGeneralFields() override;
    // The rooms and room types recompute their presence on the site.
    void DataChanged() override;

private:
    bool Holds(TTlmRefField *AField, const TID &AID);

    TTlmRefField *FItemType = nullptr;
    TTlmRefField *FItem = nullptr;
    TTlmStringField *FSource = nullptr;
    TTlmPricesField *FPrice = nullptr;
    TTlmEnumField *FPriceNumber = nullptr;
};

class TInternetServicesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TInternetServicesTable"); }

    TTlmRefField *Service() const { return FService; }
    // Stored as "InternetItemOnlyID".
    TTlmRefsField *InternetItemsOnly() const { return FInternetItemsOnly; }

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmRefField *FService = nullptr;
    TTlmRefsField *FInternetItemsOnly = nullptr;
};

class TOnlineAccountsTable : public TCustomPersonRolesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOnlineAccountsTable"); }

    TTlmStringField *Login() const { return FLogin; }
    TTlmStringField *Password() const { return FPassword; }

    QString RoleCaption() override;
    // The employees, partners and clients.
    bool IsRoleAccessibleForTable(TTlmTable *APersons) override;

protected:
    void Create() override;
    void CreateFields() override;
    void ClientRoleAdded() override;
    void ClientRoleDeleting() override;

private:
    TTlmStringField *FLogin = nullptr;
    TTlmStringField *FPassword = nullptr;
};

class TConfirmCodesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TConfirmCodesTable"); }

    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmStringField *Code() const { return FCode; }
    TTlmStringField *Email() const { return FEmail; }
    TTlmPhoneField *Phone() const { return FPhone; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmStringField *FCode = nullptr;
    TTlmStringField *FEmail = nullptr;
    TTlmPhoneField *FPhone = nullptr;
};

extern TTlmTable *WebBookingTable;
extern TTlmTable *InternetItemsTable;
extern TTlmTable *InternetServicesTable;
extern TTlmTable *OnlineClientsTable;
extern TTlmTable *ConfirmCodesTable;

// Registers the modules 1 and 6, the five tables of the module and its
// trigger events (once).
void RegisterWebBookingTables();
