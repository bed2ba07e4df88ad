#pragma once
// The person card's rules, without a window: which parts the card shows for a
// table and a kind of record, the name's capitalisation, the phone formats,
// the SNILS check, the document watch, the equal-address rule, what a scanned
// document fills, and the telephony service of a call. The card
// (unPersonForm) renders and applies them.
#include "base/formulas/cuVariant.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuPhoneText.h"
#include "model/persons/unPassportScanner.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The kind of person table the card edits.
enum TPersonTableKind { ptkOther, ptkClients, ptkPartners, ptkEmployees, ptkOwnCompanies };

// What decides the card's parts.
struct TPersonCardInput {
    TPersonTableKind Kind = ptkOther;
    bool IsCompany = false;
    bool Editing = false;
    // The table belongs to a database (not an independent copy).
    bool InDataBase = true;
    // The table may hold companies (TCustomExtPersonsTable).
    bool ExtPersons = false;
    bool ForeignActive = false;    // the IsForeign field is active
    bool DiscountActive = false;   // clients' Discount is active
    bool HideInScheduleActive = false;
    bool ManualMarks = false;      // the table has a marks table with manual marks
    bool ClientsNameNoFirstCaps = false;
    bool CallAvailable = false;    // the telephony module and a call service
    // Enabled modules by number.
    std::function<bool(int AModule)> ModuleOn;
};

struct TPersonCardLayout {
    bool ScanButton = false;
    bool LatinWarning = false;
    bool Gender = false;
    bool CallButton = false;
    bool Birthday = false;
    bool PersonalDataAgreement = false;
    bool ForeignBox = false;
    bool Website = false;
    bool Marks = false;
    bool RequisitesTab = false;
    bool PassportTab = false;
    bool Medicine = false;
    bool ForeignTab = false;
    bool FurtherTab = false;
    bool Guardian = false;
    bool Discount = false;
    bool BlackList = false;
    bool HideInSchedule = false;
    bool Relations = false;
    bool DocumentWatch = false;
    bool ConvertMenu = false;
    // The further tab's migration-service notices: arrival and departure
    // (clients), the employment contract (module 257).
    bool FMSNotices = false;
    bool FMSEmployment = false;
    // The verification act's button: client and partner companies with
    // the acts' module.
    bool VerificationAct = false;
    // The name capitalises the first letter of each word as it is typed.
    bool NameWordsFirstCaps = false;
};
TPersonCardLayout PersonCardLayout(const TPersonCardInput &AInput);

// The module numbers the card asks for.
constexpr int PersonCardModuleForeign = 22;
constexpr int PersonCardModulePassportScanner = 29;
constexpr int PersonCardModuleDocumentWatch = 21;
constexpr int PersonCardModuleCompanyPersons = 8192;
constexpr int PersonCardModuleTelephony = 0x20000000;
constexpr int PersonCardModuleFMSStaff = 257;
constexpr int PersonCardModuleVerificationActs = 8194;

// ---- names

// The usual capitalisation: blanks collapse; initials ("и.", "и.п.") go to
// upper case; a word of letters only gets a capital first letter and the
// rest lower case, except the legal forms "ИП", "ООО", "ОАО", "ЗАО"; any
// other word stays as typed.
QString NormalizeNameCase(const QString &AName);
// The warning under the name: the text when Latin letters stand with
// letters of another alphabet, else empty.
QString LatinWarningText(const QString &AName);

// ---- phones

// The edit mask of a format ("" for pfFree).
QString PhoneFormatMask(TPhoneFormat AFormat);
// The format the phone edit takes for a stored number: a full number the
// mask its punctuation matches (else the free form); a short one the short
// Russian form while it lays out as "(ddd)ddd-dd-dd" ("+7", "8" or nothing
// before ten digits, in any punctuation: "+7 921 555-10-20"), else, like a
// full one, the mask it matches or the free form, so that no digit is lost
// to a mask it does not fit.
TPhoneFormat PhoneShownFormat(const QString &AStored, bool AFullPhoneSpecified);
// What the phone edit shows of a stored number in that format: the short
// Russian form laid out from the number's digits, any other the text stored.
QString PhoneShownText(const QString &AStored, TPhoneFormat AFormat);
// What is stored of the edit's text: the digits and "+" for the short
// Russian format, else the text while it holds a digit; Null clears.
TVariant PhoneStoredValue(const QString &AText, TPhoneFormat AFormat);
bool HasDigit(const QString &AText);
// The number a call dials: "+7 ddd ddd-dd-dd" for the short Russian
// format, else the text as typed.
QString PhoneCallNumber(const QString &AText, TPhoneFormat AFormat);
// The service of general value "70": "Zadarma" or "Zadarma,VirIzorir" call
// through Zadarma, anything else through VirIzorir.
enum TPhoneCallService { pcsZadarma, pcsVirIzorir };
TPhoneCallService PhoneCallServiceOf(const QString &AGeneralValue70);
// What a call asks of the telephony service: the number and the service's
// credentials from the general values (Zadarma: "71" key, "72" secret;
// VirIzorir: "50" account, "51" login, "52" API key).
struct TPhoneCallRequest {
    TPhoneCallService Service = pcsVirIzorir;
    QString Number;
    QString Key, Secret;
    QString Account, Login, APIKey;
};
TPhoneCallRequest PhoneCallRequestOf(const QString &ANumber,
                                     const std::function<QString(const QString &AKey)> &AValue);

// ---- SNILS

// "ddd-ddd-ddd dd" whose check digits fit (numbers up to 001-001-997 need no
// check).
bool IsValidSNILS(const QString &AText);
// The SNILS edit's mask.
QString SNILSMask();

// ---- the document watch

struct TDocumentWatchShown {
    bool Checked = false;
    QString Days;
};
// Ticked with the days left while the delay lies ahead, else "10" unticked.
TDocumentWatchShown DocumentWatchShown(const TVariant &ADelay, TDateTime AToday);
// The delay to store: today plus the days while ticked (the days must read
// as an integer; TextToInt raises otherwise), Null when not ticked.
TVariant DocumentWatchDelay(bool AChecked, const QString &ADays, TDateTime AToday);

// ---- addresses

// Post index, country, region, city and street address.
using TAddressTexts5 = std::array<QString, 5>;
// The actual address equals a registration address that is not empty.
bool AddressesSame(const TAddressTexts5 &ARegistration, const TAddressTexts5 &AActual);

// ---- a scanned document

// What a scan writes into the card's edits; an empty optional leaves the
// edit alone.
struct TPersonScanFill {
    std::optional<QString> Name;
    int Gender = 0; // 1 male, 2 female, 0 left
    std::optional<QString> Birthday, BirthCity, Nationality, PassportKind, PassportNumber,
        IssuedBy, IssuedByCode, IssuedFrom, IssuedTo, SNILS;
    bool Photo = false;
};
// ACardHasSNILS: the card shows a SNILS edit.
TPersonScanFill PersonScanFill(const TPassportScanResult &AResult, bool ACardHasSNILS);

// The items of the drop-down lists.
QStringList PersonPassportKinds();
QStringList PersonVisitDocTypes();
QStringList PersonVisitTargets();
