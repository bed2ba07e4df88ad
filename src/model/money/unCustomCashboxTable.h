#pragma once
// The base of the money tables (the cash box and the budget): one record per
// movement of money, tied to its source (an expense, a salary or partner
// settlement, and in the cash box an invoice, a client's personal account, an
// order, …), with its amount, way of payment, operation and subtypes.
//
// Callers fill a TMoneyTransaction and hand it to AddPayment (or to the cash
// box's own adding operations); each adding operation is one update cycle of
// the table, that is one transaction of the database.
#include "engine/tables/unTlmTable.h"
#include "model/money/unMoneyTransaction.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmEnumField;

// What a money record is tied to (SourceKind).
enum TCashboxSourceKind : int {
    cskInvoice = 1,
    cskExpense = 2,
    cskItemExpense = 3,
    cskClientBalance = 6,
    cskOther = 7,
    cskSalary = 8,
    cskPartnerCalc = 9,
    cskOrder = 10,
    cskResourceExecution = 11,
    cskAdvCampExpense = 14,
};

// The kind of movement (Kind).
enum TCashboxKind : int {
    ckIncome = 0,
    ckExpense = 1,
    ckExamSucceeded = 2, // a cash count that found the computed amount
    ckExamFailed = 3,    // a cash count that found another amount
};

// Modules the money tables need.
constexpr int ModuleCashbox = 16;
constexpr int ModuleCashboxExam = 18;
constexpr int ModuleClientBalance = 47;
constexpr int ModuleLoyaltyCards = 50;
constexpr int ModuleMultiCurrency = 8388616;

class TCustomCashboxTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomCashboxTable"); }

    // Way-of-payment items of the money tables: 0, 2, 1 (the cash box adds
    // the personal account and the loyalty points).
    static void FillCashModeEnum(TEnum &AEnum);

    // Appends a record filled from the transaction and returns its
    // identifier; one update cycle.
    TID AddPayment(const TMoneyTransaction &ATransaction);

    // ---- fields
    // The references that tie a record to its source, in creation order.
    const QList<TTlmRefField *> &Sources() const { return FSources; }
    TTlmEnumField *SourceKind() const { return FSourceKind; }
    TTlmStringField *Source() const { return FSource; }
    TTlmRefField *Expense() const { return FExpense; }
    TTlmRefField *ItemExpense() const { return FItemExpense; }
    TTlmRefField *AdvCampExpense() const { return FAdvCampExpense; }
    TTlmRefField *SalaryID() const { return FSalaryID; }
    TTlmRefField *PartnerCalcID() const { return FPartnerCalcID; }
    TTlmCurrencyField *Money() const { return FMoney; }
    TTlmCurrencyField *MoneyPositive() const { return FMoneyPositive; }
    TTlmCurrencyField *MoneyNegative() const { return FMoneyNegative; }
    TTlmCurrencyField *MoneyCustomCurr() const { return FMoneyCustomCurr; }
    TTlmRefField *CurrencyType() const { return FCurrencyType; }
    TTlmEnumField *CashMode() const { return FCashMode; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmRefField *Operation() const { return FOperation; }
    TTlmRefsField *Subtypes() const { return FSubtypes; }
    TTlmStringField *ExternalSystemID() const { return FExternalSystemID; }
    TTlmDateTimeFields *ProcessDateTime() const { return FProcessDateTime; }
    TTlmStringField *FullName() const { return FFullName; }

    // ---- the current record
    virtual void CurrentFillByTransaction(const TMoneyTransaction &ATransaction);
    virtual int CurrentSourceKind();
    // The creation moment (date and time).
    TDateTime CurrentDateTime();
    // The first filled source reference, nullptr when none is.
    TTlmRefField *CurrentSourceField();
    // Whether the current record may be deleted: the record-access check
    // first; then a record tied to an order that still exists is refused
    // silently, or after the user's No (which aborts) when ARaiseException.
    virtual bool CurrentCheckDeleteAccess(bool ARaiseException, bool AForceDisabled);
    // An expense is coloured as background.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // The image of the way of payment.
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;
    virtual void CreateSourceFields();
    // Between the source text and the money fields; no class uses it yet.
    virtual void CreateBeforeMoneyFields() {}
    virtual void CreateMoneyFields();
    virtual void CreateOperationFields();
    virtual void InitFullNameField() {}
    virtual void InitKindField();
    // Fills the way-of-payment field with the class's items.
    virtual void InitCashModeEnum(TEnum &AEnum) { FillCashModeEnum(AEnum); }

    void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                       QString &ATimeCaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                     TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                    TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                 TTlmFieldOptions &AOptions) override;

    // A lookup group AName over the named table (key AName + "ID"); without
    // that table a hidden reference of the same key name. Returns the key.
    TTlmRefField *AddTableLookup(const QString &AName, const QString &ACaption,
                                 const TTlmFieldOptions &AOptions, const QString &ATableName,
                                 const TIntegerDynArray &AModules);
    // The same as a source reference: joins Sources.
    TTlmRefField *AddSourceLookup(const QString &AName, const QString &ACaption,
                                  const TTlmFieldOptions &AOptions, const QString &ATableName,
                                  const TIntegerDynArray &AModules);
    // A plain reference to the named table (to nothing without it); joins
    // Sources.
    TTlmRefField *AddSourceRef(const QString &AFieldName, const QString &ACaption,
                               const TTlmFieldOptions &AOptions, const QString &ATableName,
                               const TIntegerDynArray &AModules);
    // A SourceKind item with its modules.
    void AddSourceKindItem(int AID, int AImageIndex, const QString &ACaption,
                           const TIntegerDynArray &AModules);
    // Appends and fills one record in one update cycle, then posts it; the
    // record is dropped when filling or posting fails.
    TID AppendRecord(const std::function<void()> &AFill);

    QList<TTlmRefField *> FSources;
    TTlmEnumField *FSourceKind = nullptr;
    TTlmStringField *FSource = nullptr;
    TTlmRefField *FExpense = nullptr;
    TTlmRefField *FItemExpense = nullptr;
    TTlmRefField *FAdvCampExpense = nullptr;
    TTlmRefField *FSalaryID = nullptr;
    TTlmRefField *FPartnerCalcID = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
    TTlmCurrencyField *FMoneyPositive = nullptr;
    TTlmCurrencyField *FMoneyNegative = nullptr;
    TTlmCurrencyField *FMoneyCustomCurr = nullptr;
    TTlmRefField *FCurrencyType = nullptr;
    TTlmEnumField *FCashMode = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmRefField *FOperation = nullptr;
    TTlmRefsField *FSubtypes = nullptr;
    TTlmStringField *FExternalSystemID = nullptr;
    TTlmDateTimeFields *FProcessDateTime = nullptr;
    TTlmStringField *FFullName = nullptr;
};

// The image of a way of payment in the records' list (-1 for an unknown way).
int CashModeRecordImage(int ACashMode);
