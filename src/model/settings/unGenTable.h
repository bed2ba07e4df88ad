/*
 * Declares a settings table whose values are reached through typed getters. TGenTable keeps a
 * pointer for each single setting, null from construction until field creation fills it, and
 * returns that pointer as it is, so callers work on the live field object and not on a copy of its
 * value. File-storage settings are gathered in plain structs, which the table holds twice by value
 * and hands out by const reference. Gen() casts the shared base pointer GenTable to the full type.
 * The order to keep is: the table is made and stored in GenTable, its fields are created, and only
 * then are getters used.
 */
#pragma once
// "Gen": the one record of typed database-wide settings (caption and logo,
// money texts, payment defaults, numbering masks, order defaults,
// channel-manager locks, client defaults, suggestion service, work-schedule
// defaults, plan, QR-code scanner, file storage). The record's identifier is
// fixed, its data file is never enciphered and is loaded before any other.
// Readers use the field objects of the record:
//
//   GenTable()->AutoProlongFinishBuffer()->HasValue()
#include "engine/tables/unTlmTable.h"

// Forward declarations are enough because this header only passes pointers around. A source file
// that calls a method on one of these fields must include the header that defines its type.
// TTlmStringField is absent from the list, so its declaration comes through unTlmTable.h.
class TTlmBooleanField;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmTimeField;
class TTlmDateField;
class TTlmMemoField;
class TTlmRefField;
class TTlmRefsField;
class TTlmImageField;
class TTlmFormulaField;
class TTlmAddressFields;

// The record's fixed identifier.
inline const TID GenRecordID = QStringLiteral("GAFGAF12GAFGAF34GAFGAF56GAFGAF78");

// Where attached or template files are kept: plain references to fields of
// the Gen table, made by CreateFields with a name prefix.
struct TExternalFileServerFTP {
    // Every pointer in this struct starts null and must not be followed before the fields are
    // made. The struct has no destructor, so copying or destroying one leaves the field objects
    // alone; a copy points at the same fields.
    TTlmStringField *Host = nullptr;
    TTlmStringField *UserName = nullptr;
    TTlmStringField *Password = nullptr;
    TTlmStringField *Dir = nullptr;
    TTlmBooleanField *PassiveMode = nullptr;
    TTlmEnumField *EncodeMode = nullptr;
    // A numeric form of the encoding, beside the textual one in EncodeCharset. They are separate
    // fields, so setting one does not bring the other into line.
    TTlmIntegerField *EncodeCodePage = nullptr;
    TTlmStringField *EncodeCharset = nullptr;
};

struct TExternalFileServerYandexDisk {
    // Points at the field that holds the token, not at the text itself, so a token changed in the
    // record is seen by the next read through this pointer.
    TTlmStringField *Token = nullptr;
    TTlmStringField *Path = nullptr;
};

struct TFileStorage {
    // Kept apart from Service, so a chosen service and its connection values can stay stored while
    // this flag is off.
    TTlmBooleanField *ExternalServerActive = nullptr;
    // 0 an FTP server, 3 Yandex.Disk.
    TTlmEnumField *Service = nullptr;
    // Both service groups exist side by side whatever Service holds. Look at Service first: with 0
    // the values of FTP apply, with 3 those of YandexDisk. The values have a gap, so don't use
    // them as an index into the two groups.
    TExternalFileServerFTP FTP;
    TExternalFileServerYandexDisk YandexDisk;
};

struct TFilesOptions {
    // 1 file contents kept plainly, 0 enciphered.
    TTlmEnumField *StoreMode = nullptr;
    // Independent of StoreMode: how contents are kept and where they are kept are two settings,
    // and changing one leaves the other as it was.
    TFileStorage Storage;

    // The struct is not a table itself, so the table that gets the fields is passed in. The prefix
    // keeps field names apart when one table holds the struct more than once; two calls with the
    // same prefix would ask for the same names twice.
    void CreateFields(TTlmTable *AGenTable, const QString &APrefix);
};

// A new setting needs three matching pieces: a private pointer starting at nullptr, a getter, and
// its creation in the helper for its group. If the last is left out the code still compiles, but
// the getter returns null.
class TGenTable : public TTlmTable
{
public:
    // Lets code that holds only a TTlmTable pointer, as GenTable is, learn the name of the actual
    // class.
    QString ClassName() const override { return QStringLiteral("TGenTable"); }
    // Gives base-class code the record's identifier without knowing this class. It is a constant
    // and not a generated value, so every call agrees; changing the constant would no longer match
    // a record already stored under the old one.
    TID GetSingleRecordID() override { return GenRecordID; }

    // A new database: its caption and the suggestion service.
    void FillInitialRecords() override;

    // ---- database identity and program
    TTlmStringField *DataBaseCaption() const { return FDataBaseCaption; }
    // The getter is const, but the field it points to is not: a const table still lets callers
    // change the setting. The same holds for the other getters that return a pointer.
    TTlmImageField *DataBaseImage() const { return FDataBaseImage; }
    TTlmIntegerField *ExtraServerDiskSpaceMB() const { return FExtraServerDiskSpaceMB; }
    TTlmEnumField *AppCheckNewVersion() const { return FAppCheckNewVersion; }
    TTlmRefField *DefaultOwnCompany() const { return FDefaultOwnCompany; }
    TTlmBooleanField *AskOwnCompany() const { return FAskOwnCompany; }
    TTlmEnumField *SummaryReservedMode() const { return FSummaryReservedMode; }
    TTlmEnumField *SummaryFinishingMode() const { return FSummaryFinishingMode; }
    // ---- money texts and payments
    TTlmBooleanField *UseCustomCurrencyString() const { return FUseCustomCurrencyString; }
    // Stored apart from UseCustomCurrencyString, so the text may be filled in while the flag is
    // off. Check the flag and not just whether this text is empty.
    TTlmStringField *CustomCurrencyString() const { return FCustomCurrencyString; }
    TTlmBooleanField *HideCurrencyCents() const { return FHideCurrencyCents; }
    TTlmStringField *BirthdayProcessing() const { return FBirthdayProcessing; }
    TTlmBooleanField *PrintCurrTextNoCurrName() const { return FPrintCurrTextNoCurrName; }
    TTlmBooleanField *PrintCurrTextForceEmptyCents() const { return FPrintCurrTextForceEmptyCents; }
    TTlmEnumField *DefaultCashMode() const { return FDefaultCashMode; }
    TTlmBooleanField *LockCashMode() const { return FLockCashMode; }
    TTlmBooleanField *AllowNegativeBalance() const { return FAllowNegativeBalance; }
    TTlmEnumField *ImportPaymentsFromBankDateMode() const
    {
        return FImportPaymentsFromBankDateMode;
    }
    TTlmMemoField *ImportPaymentsFromBankMasks() const { return FImportPaymentsFromBankMasks; }
    TTlmMemoField *ImportPaymentsFromBankIgnores() const { return FImportPaymentsFromBankIgnores; }
    TTlmRefField *ImportPaymentsFromBankOperation() const
    {
        return FImportPaymentsFromBankOperation;
    }
    TTlmRefField *ImportPaymentsFromBankSubtype() const { return FImportPaymentsFromBankSubtype; }
    // Starts a second set of import settings: ignores, operation and subtype have a budget twin,
    // while the date mode and the masks exist only once. A change to one set does not carry over
    // to the other.
    TTlmMemoField *ImportPaymentsFromBankBudgetIgnores() const
    {
        return FImportPaymentsFromBankBudgetIgnores;
    }
    TTlmRefField *ImportPaymentsFromBankBudgetOperation() const
    {
        return FImportPaymentsFromBankBudgetOperation;
    }
    TTlmRefField *ImportPaymentsFromBankBudgetSubtype() const
    {
        return FImportPaymentsFromBankBudgetSubtype;
    }
    TTlmEnumField *SalaryFund() const { return FSalaryFund; }
    TTlmEnumField *PartnerCalcsFund() const { return FPartnerCalcsFund; }
    // ---- document numbering
    TTlmStringField *AgreementNumber() const { return FAgreementNumber; }
    TTlmBooleanField *InvoiceNumberForPayer() const { return FInvoiceNumberForPayer; }
    TTlmStringField *InvoiceNumber() const { return FInvoiceNumber; }
    TTlmStringField *ActNumber() const { return FActNumber; }
    // ---- orders
    TTlmBooleanField *OrdersDepositMode() const { return FOrdersDepositMode; }
    TTlmEnumField *NewOrdersDateTo() const { return FNewOrdersDateTo; }
    TTlmEnumField *NewOrdersState() const { return FNewOrdersState; }
    TTlmBooleanField *NewOrdersAutoProlong() const { return FNewOrdersAutoProlong; }
    TTlmEnumField *NewOrdersProlongCalcMode() const { return FNewOrdersProlongCalcMode; }
    TTlmTimeField *OrdersProlongAfterTime() const { return FOrdersProlongAfterTime; }
    TTlmIntegerField *AutoProlongFinishBuffer() const { return FAutoProlongFinishBuffer; }
    TTlmEnumField *OrdersCashRegisterCheckOnPay() const { return FOrdersCashRegisterCheckOnPay; }
    TTlmMemoField *CashRegisterReceiptCustomNames() const
    {
        return FCashRegisterReceiptCustomNames;
    }
    TTlmBooleanField *TravelLineLockAll() const { return FTravelLineLockAll; }
    // Counted in hours, whereas CancelTemporaryOrdersMinutes and the scanner margins count
    // minutes. A 2 here equals 120 there, so convert before comparing them.
    TTlmIntegerField *TravelLineLockHours() const { return FTravelLineLockHours; }
    TTlmBooleanField *TravelLineLockPayed() const { return FTravelLineLockPayed; }
    TTlmBooleanField *CalcShowBarcode() const { return FCalcShowBarcode; }
    // A string field in spite of its switch-like name, so it cannot be tested as a yes/no flag.
    TTlmStringField *AutoCancelTemporaryOrders() const { return FAutoCancelTemporaryOrders; }
    TTlmIntegerField *CancelTemporaryOrdersMinutes() const { return FCancelTemporaryOrdersMinutes; }
    TTlmEnumField *CancelTemporaryOrdersMethod() const { return FCancelTemporaryOrdersMethod; }
    // An enumeration and not a boolean: compare it with a particular value instead of treating it
    // as true or false.
    TTlmEnumField *NeedUpdateCalc() const { return FNeedUpdateCalc; }
    TTlmBooleanField *SaveOrderOnPayment() const { return FSaveOrderOnPayment; }
    TTlmBooleanField *UpdateCalcKeepCurrentPrices() const { return FUpdateCalcKeepCurrentPrices; }
    TTlmBooleanField *WarnEmptyPromouter() const { return FWarnEmptyPromouter; }
    TTlmEnumField *HourOrdersRoundMode() const { return FHourOrdersRoundMode; }
    TTlmEnumField *DayOrdersRoundMode() const { return FDayOrdersRoundMode; }
    // Holds a set of references, unlike the TTlmRefField settings, which hold one; readers have to
    // allow for several entries.
    TTlmRefsField *OrdersReplaceFictiveCreators() const { return FOrdersReplaceFictiveCreators; }
    TTlmStringField *OrderFileCells() const { return FOrderFileCells; }
    TTlmStringField *ClientFileCells() const { return FClientFileCells; }
    // ---- clients
    TTlmBooleanField *ClientsWarnPersonalDataAgreement() const
    {
        return FClientsWarnPersonalDataAgreement;
    }
    TTlmBooleanField *ClientsNameNoFirstCaps() const { return FClientsNameNoFirstCaps; }
    TTlmEnumField *NewClientsPhoneFormat() const { return FNewClientsPhoneFormat; }
    TTlmBooleanField *NewClientsPersonalDataAgreement() const
    {
        return FNewClientsPersonalDataAgreement;
    }
    // A group of address fields behind one pointer, not a single value. NewClientsLAddr is a
    // separate group, so filling one does not fill the other.
    TTlmAddressFields *NewClientsYAddr() const { return FNewClientsYAddr; }
    TTlmAddressFields *NewClientsLAddr() const { return FNewClientsLAddr; }
    TTlmStringField *NewClientsNationality() const { return FNewClientsNationality; }
    TTlmStringField *NewClientsPassportKind() const { return FNewClientsPassportKind; }
    TTlmEnumField *PersonFillMethod() const { return FPersonFillMethod; }
    TTlmBooleanField *DaDataUseBrinmoorAPIKey() const { return FDaDataUseBrinmoorAPIKey; }
    // Stored beside the flag above and not in place of it, so a key can remain here while the flag
    // is on. Whether the field is filled does not tell which key is chosen.
    TTlmStringField *DaDataOwnAPIKey() const { return FDaDataOwnAPIKey; }
    TTlmIntegerField *PersonDocumentLimitsIncOrderFinishDays() const
    {
        return FPersonDocumentLimitsIncOrderFinishDays;
    }
    // ---- staff, tasks and plan
    TTlmDateField *ExpensesProcessingLastDate() const { return FExpensesProcessingLastDate; }
    TTlmTimeField *EmployeeWorkScheduleDefaultStartTime() const
    {
        return FEmployeeWorkScheduleDefaultStartTime;
    }
    // Nothing in this class ties the finish to the start, so a finish earlier in the day is
    // possible. From 20:00 to 08:00 the plain difference is 8 - 20 = -12 hours; adding 24 gives
    // the 12 hours of a shift over midnight.
    TTlmTimeField *EmployeeWorkScheduleDefaultFinishTime() const
    {
        return FEmployeeWorkScheduleDefaultFinishTime;
    }
    TTlmBooleanField *EmployeeWorkScheduleFullDayBackground() const
    {
        return FEmployeeWorkScheduleFullDayBackground;
    }
    TTlmBooleanField *InformUserOnline() const { return FInformUserOnline; }
    TTlmEnumField *EmployeeExpectedSalaryPeriod() const { return FEmployeeExpectedSalaryPeriod; }
    TTlmMemoField *TaskFinishTemplates() const { return FTaskFinishTemplates; }
    TTlmBooleanField *ShowPlanProgress() const { return FShowPlanProgress; }
    TTlmMemoField *PlanDescription() const { return FPlanDescription; }
    TTlmFormulaField *PlanPositionFormula() const { return FPlanPositionFormula; }
    // The three limits are separate named fields and not an array, so code that handles them must
    // name each one, and a fourth limit would need its own field and getter.
    TTlmFormulaField *PlanLimit1Formula() const { return FPlanLimit1Formula; }
    TTlmFormulaField *PlanLimit2Formula() const { return FPlanLimit2Formula; }
    TTlmFormulaField *PlanLimit3Formula() const { return FPlanLimit3Formula; }
    TTlmEnumField *PlanDataType() const { return FPlanDataType; }
    // ---- QR-code scanner
    TTlmBooleanField *QRCodeScannerValidating() const { return FQRCodeScannerValidating; }
    TTlmBooleanField *QRCodeScannerDisableUnpayed() const { return FQRCodeScannerDisableUnpayed; }
    TTlmBooleanField *QRCodeScannerDisableByDate() const { return FQRCodeScannerDisableByDate; }
    TTlmBooleanField *QRCodeScannerDisableByTime() const { return FQRCodeScannerDisableByTime; }
    // Kept apart from the value for minutes after, so the two margins can differ, for instance 30
    // and 10.
    TTlmIntegerField *QRCodeScannerDisableMinutesBefore() const
    {
        return FQRCodeScannerDisableMinutesBefore;
    }
    TTlmIntegerField *QRCodeScannerDisableMinutesAfter() const
    {
        return FQRCodeScannerDisableMinutesAfter;
    }
    TTlmRefField *QRCodeScannerDisableWithMark() const { return FQRCodeScannerDisableWithMark; }
    // Including and excluding use two different references, and QRCodeScannerDisableWithMark is a
    // third; nothing here stops them from naming the same mark.
    TTlmRefField *QRCodeScannerIncludeOrderMark() const { return FQRCodeScannerIncludeOrderMark; }
    TTlmRefField *QRCodeScannerExcludeOrderMark() const { return FQRCodeScannerExcludeOrderMark; }
    TTlmEnumField *QRCodeScannerSetOrderState() const { return FQRCodeScannerSetOrderState; }
    // ---- files
    TTlmBooleanField *UploadFilesOnAttach() const { return FUploadFilesOnAttach; }
    TTlmStringField *ShellViewFileExts() const { return FShellViewFileExts; }
    // Returns a reference to the table's own struct, so it must not outlive the table. Being
    // const, it stops callers from replacing the pointers inside, yet the fields they point to can
    // still be changed. TemplateFilesOptions has the same type, so one routine can serve both.
    const TFilesOptions &AttachedFilesOptions() const { return FAttachedFilesOptions; }
    const TFilesOptions &TemplateFilesOptions() const { return FTemplateFilesOptions; }
    TTlmStringField *WebApiKey() const { return FWebApiKey; }

protected:
    void Create() override;
    // Until this has run the getters return null, so nothing that reads a setting may come before
    // it.
    void CreateFields() override;

private:
    // The eight helpers follow the same groups as the getters above. They are private and not
    // virtual, so they run only when this class calls them; a helper that is not called leaves its
    // whole group null.
    void CreateIdentityFields();
    void CreateMoneyFields();
    void CreateNumberingFields();
    void CreateOrderFields();
    void CreateClientFields();
    void CreateStaffFields();
    void CreateQRCodeScannerFields();
    void CreateFileFields();

    // The nullptr initialisers make a getter called too early return null and not a random
    // address, but following that null is still undefined behaviour. The class declares no
    // destructor and so does not delete the fields itself.
    TTlmStringField *FDataBaseCaption = nullptr;
    TTlmImageField *FDataBaseImage = nullptr;
    TTlmIntegerField *FExtraServerDiskSpaceMB = nullptr;
    TTlmEnumField *FAppCheckNewVersion = nullptr;
    TTlmRefField *FDefaultOwnCompany = nullptr;
    TTlmBooleanField *FAskOwnCompany = nullptr;
    TTlmEnumField *FSummaryReservedMode = nullptr;
    TTlmEnumField *FSummaryFinishingMode = nullptr;
    TTlmBooleanField *FUseCustomCurrencyString = nullptr;
    TTlmStringField *FCustomCurrencyString = nullptr;
    TTlmBooleanField *FHideCurrencyCents = nullptr;
    TTlmStringField *FBirthdayProcessing = nullptr;
    TTlmBooleanField *FPrintCurrTextNoCurrName = nullptr;
    TTlmBooleanField *FPrintCurrTextForceEmptyCents = nullptr;
    TTlmEnumField *FDefaultCashMode = nullptr;
    TTlmBooleanField *FLockCashMode = nullptr;
    TTlmBooleanField *FAllowNegativeBalance = nullptr;
    TTlmEnumField *FImportPaymentsFromBankDateMode = nullptr;
    TTlmMemoField *FImportPaymentsFromBankMasks = nullptr;
    TTlmMemoField *FImportPaymentsFromBankIgnores = nullptr;
    TTlmRefField *FImportPaymentsFromBankOperation = nullptr;
    TTlmRefField *FImportPaymentsFromBankSubtype = nullptr;
    TTlmMemoField *FImportPaymentsFromBankBudgetIgnores = nullptr;
    TTlmRefField *FImportPaymentsFromBankBudgetOperation = nullptr;
    TTlmRefField *FImportPaymentsFromBankBudgetSubtype = nullptr;
    TTlmEnumField *FSalaryFund = nullptr;
    TTlmEnumField *FPartnerCalcsFund = nullptr;
    TTlmStringField *FAgreementNumber = nullptr;
    TTlmBooleanField *FInvoiceNumberForPayer = nullptr;
    TTlmStringField *FInvoiceNumber = nullptr;
    TTlmStringField *FActNumber = nullptr;
    TTlmBooleanField *FOrdersDepositMode = nullptr;
    TTlmEnumField *FNewOrdersDateTo = nullptr;
    TTlmEnumField *FNewOrdersState = nullptr;
    TTlmBooleanField *FNewOrdersAutoProlong = nullptr;
    TTlmEnumField *FNewOrdersProlongCalcMode = nullptr;
    TTlmTimeField *FOrdersProlongAfterTime = nullptr;
    TTlmIntegerField *FAutoProlongFinishBuffer = nullptr;
    TTlmEnumField *FOrdersCashRegisterCheckOnPay = nullptr;
    TTlmMemoField *FCashRegisterReceiptCustomNames = nullptr;
    TTlmBooleanField *FTravelLineLockAll = nullptr;
    TTlmIntegerField *FTravelLineLockHours = nullptr;
    TTlmBooleanField *FTravelLineLockPayed = nullptr;
    TTlmBooleanField *FCalcShowBarcode = nullptr;
    TTlmStringField *FAutoCancelTemporaryOrders = nullptr;
    TTlmIntegerField *FCancelTemporaryOrdersMinutes = nullptr;
    TTlmEnumField *FCancelTemporaryOrdersMethod = nullptr;
    TTlmEnumField *FNeedUpdateCalc = nullptr;
    TTlmBooleanField *FSaveOrderOnPayment = nullptr;
    TTlmBooleanField *FUpdateCalcKeepCurrentPrices = nullptr;
    TTlmBooleanField *FWarnEmptyPromouter = nullptr;
    TTlmEnumField *FHourOrdersRoundMode = nullptr;
    TTlmEnumField *FDayOrdersRoundMode = nullptr;
    TTlmRefsField *FOrdersReplaceFictiveCreators = nullptr;
    TTlmStringField *FOrderFileCells = nullptr;
    TTlmStringField *FClientFileCells = nullptr;
    TTlmBooleanField *FClientsWarnPersonalDataAgreement = nullptr;
    TTlmBooleanField *FClientsNameNoFirstCaps = nullptr;
    TTlmEnumField *FNewClientsPhoneFormat = nullptr;
    TTlmBooleanField *FNewClientsPersonalDataAgreement = nullptr;
    TTlmAddressFields *FNewClientsYAddr = nullptr;
    TTlmAddressFields *FNewClientsLAddr = nullptr;
    TTlmStringField *FNewClientsNationality = nullptr;
    TTlmStringField *FNewClientsPassportKind = nullptr;
    TTlmEnumField *FPersonFillMethod = nullptr;
    TTlmBooleanField *FDaDataUseBrinmoorAPIKey = nullptr;
    TTlmStringField *FDaDataOwnAPIKey = nullptr;
    TTlmIntegerField *FPersonDocumentLimitsIncOrderFinishDays = nullptr;
    TTlmDateField *FExpensesProcessingLastDate = nullptr;
    TTlmTimeField *FEmployeeWorkScheduleDefaultStartTime = nullptr;
    TTlmTimeField *FEmployeeWorkScheduleDefaultFinishTime = nullptr;
    TTlmBooleanField *FEmployeeWorkScheduleFullDayBackground = nullptr;
    TTlmBooleanField *FInformUserOnline = nullptr;
    TTlmEnumField *FEmployeeExpectedSalaryPeriod = nullptr;
    TTlmMemoField *FTaskFinishTemplates = nullptr;
    TTlmBooleanField *FShowPlanProgress = nullptr;
    TTlmMemoField *FPlanDescription = nullptr;
    TTlmFormulaField *FPlanPositionFormula = nullptr;
    TTlmFormulaField *FPlanLimit1Formula = nullptr;
    TTlmFormulaField *FPlanLimit2Formula = nullptr;
    TTlmFormulaField *FPlanLimit3Formula = nullptr;
    TTlmEnumField *FPlanDataType = nullptr;
    TTlmBooleanField *FQRCodeScannerValidating = nullptr;
    TTlmBooleanField *FQRCodeScannerDisableUnpayed = nullptr;
    TTlmBooleanField *FQRCodeScannerDisableByDate = nullptr;
    TTlmBooleanField *FQRCodeScannerDisableByTime = nullptr;
    TTlmIntegerField *FQRCodeScannerDisableMinutesBefore = nullptr;
    TTlmIntegerField *FQRCodeScannerDisableMinutesAfter = nullptr;
    TTlmRefField *FQRCodeScannerDisableWithMark = nullptr;
    TTlmRefField *FQRCodeScannerIncludeOrderMark = nullptr;
    TTlmRefField *FQRCodeScannerExcludeOrderMark = nullptr;
    TTlmEnumField *FQRCodeScannerSetOrderState = nullptr;
    TTlmBooleanField *FUploadFilesOnAttach = nullptr;
    TTlmStringField *FShellViewFileExts = nullptr;
    // Held by value, unlike the pointers around it: the struct exists as soon as the table does,
    // but the pointers inside stay null until TFilesOptions::CreateFields has run on this very
    // member.
    TFilesOptions FAttachedFilesOptions;
    // Needs its own CreateFields call with a prefix of its own; filling FAttachedFilesOptions does
    // nothing for this one.
    TFilesOptions FTemplateFilesOptions;
    TTlmStringField *FWebApiKey = nullptr;
};

// Typed as the base class, so the getters above cannot be reached through it directly. It may hold
// only null or a TGenTable, because Gen() relies on that.
extern TTlmTable *GenTable;
// Inline so that many source files can include the header without defining the function twice. It
// stands after the class because the cast needs the complete type to know that TGenTable derives
// from TTlmTable.
inline TGenTable *Gen()
{
    // The cast makes no check at run time. A null GenTable comes back as null, so a caller that
    // may run before the table exists must test the result; a table of another class would give
    // undefined behaviour.
    return static_cast<TGenTable *>(GenTable);
}
