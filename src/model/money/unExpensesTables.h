#pragma once
// Expenses: costs incurred while running the business (general expenses,
// expenses of an item, expenses of an advertising campaign), each with a
// type, a count, a unit price and the amount paid. An expense type may pay
// its new expenses into a fund (the cash box or the budget) at once, in the
// same transaction as the expense. Expense rules add expenses by themselves:
// new ones by a price that depends on the date, or copies of the previous
// period; the back office's job runs one rule for one date through
// CurrentRegularExecute.
#include "base/values/cuMoney.h"
#include "engine/fields/unTlmField.h"
#include "engine/tables/unTlmTable.h"

#include <QSet>

class TCustomCashboxTable;
class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmPricesField;

constexpr int ModuleExpenses = 560;
constexpr int ModuleAdvertisingCampaigns = 590;
constexpr int ModuleBudget = 15;

// The payment state of an expense or a settlement (PayState).
enum TExpensePayState : int {
    epsNone = 0,    // "Нет оплаты"
    epsPartial = 3, // "Частичная оплата"
    epsFull = 4,    // "Оплачено полностью"
    epsOver = 5,    // "Переплата"
};
// The state of a sum S with P of it paid (empty values count as 0).
int PayStateFor(TMoney ASumm, TMoney APaid);
// The computed field "PayState" of a sum and its paid part.
TTlmEnumField *AddPayStateField(TTlmTable *ATable, TTlmCurrencyField *ASumm,
                                TTlmCurrencyField *APaid);

// Where an expense type pays its expenses (Fund).
enum TExpenseFund : int { efCashbox = 0, efBudget = 1 };

class TExpenseTypesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TExpenseTypesTable"); }

    TTlmEnumField *Fund() const { return FFund; }
    TTlmRefField *CashboxOperation() const { return FCashboxOperation; }
    TTlmRefsField *CashboxSubtypes() const { return FCashboxSubtypes; }
    TTlmBooleanField *AddInBackgroundMode() const { return FAddInBackgroundMode; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmEnumField *FFund = nullptr;
    TTlmRefField *FCashboxOperation = nullptr;
    TTlmRefsField *FCashboxSubtypes = nullptr;
    TTlmBooleanField *FAddInBackgroundMode = nullptr;
};

// The kinds of expense rules (Kind).
enum TExpenseRuleKind : int {
    erkRegularNew = 1,  // "Регулярное добавление новых"
    erkCopyPrevious = 2 // "Регулярное копирование за прошлый период"
};

class TExpenseRulesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TExpenseRulesTable"); }

    // Runs the current rule for one date: adds the rule's new expenses (kind
    // 1) or copies the previous period's expenses (kind 2), each only when
    // the date has no such expense yet, so that a repeated run adds nothing.
    void CurrentRegularExecute(TDateTime ADate);

    TTlmEnumField *Kind() const { return FKind; }
    TTlmRefField *ExpenseType() const { return FExpenseType; }
    TTlmRefsField *CopyExpenseTypes() const { return FCopyExpenseTypes; }
    TTlmRefsField *Items() const { return FItems; }
    TTlmEnumField *Step() const { return FStep; }
    TTlmDateField *StartDate() const { return FStartDate; }
    // The week days, Monday first.
    TTlmBooleanField *WeekDays(int ADay) const { return FWeekDays[ADay - 1]; }
    TTlmPricesField *Price() const { return FPrice; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    void ExecuteRegularNew(TDateTime ADate);
    void ExecuteCopyPrevious(TDateTime ADate);

    TTlmEnumField *FKind = nullptr;
    TTlmRefField *FExpenseType = nullptr;
    TTlmRefsField *FCopyExpenseTypes = nullptr;
    TTlmRefsField *FItems = nullptr;
    TTlmEnumField *FStep = nullptr;
    TTlmDateField *FStartDate = nullptr;
    TTlmBooleanField *FWeekDays[7] = {};
    TTlmPricesField *FPrice = nullptr;
};

class TCustomExpensesTable : public TTlmTable
{
public:
    TTlmRefField *Rule() const { return FRule; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmRefField *ExpenseType() const { return FExpenseType; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmCurrencyField *SummSent() const { return FSummSent; }
    TTlmEnumField *PayState() const { return FPayState; }
    // The display name, computed by the subclass from the type and the sum.
    TTlmStringField *FullName() const { return FFullName; }
    // The item or campaign the expense belongs to; nullptr for general ones.
    virtual TTlmRefField *AttachedTo() const { return nullptr; }

    // The source reference of a money record of this class of expense.
    virtual TTlmRefField *BudgetSourceField(TCustomCashboxTable *ABudget) const = 0;
    virtual TTlmRefField *CashboxSourceField(TCustomCashboxTable *ACashbox) const = 0;
    // True and the record's date and time when it has a date.
    virtual bool GetDateTimeForCurrent(TDateTime &ADateTime);

    // The table image, with the rule mark over it for a record made by a rule.
    int GetImageIndexEx(const TID &ARule) const;
    int CurrentImageIndex() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

    // Whether the table holds an expense of the date (its day), the type
    // and the attached record (empty for general expenses); with ARule only
    // one made by that rule. The answers come from a look-up kept until the
    // table changes by other means than appending through this table.
    bool HasExpenseOn(TDateTime ADate, const TID &AType, const TID &AAttached,
                      const TID &ARule = {});
    // Appends a posted expense of a date with an empty time.
    TID AppendExpense(TDateTime ADate, const TID &AType, const TID &ARule, double ACount,
                      const TVariant &APrice, const TID &AAttached = {});

protected:
    void Create() override;
    void CreateFields() override;
    // Where the subclasses add their own fields, DateTime among them.
    virtual void CreateAttachedFields() {}
    // The date and time pair "Date", "Time" of an expense.
    void AddDateTimeField();
    // Sets how the subclass computes FullName (after the sum was made).
    virtual void InitFullNameField() {}
    // The display name: "<type><ATypeJoin><ATail>", or "<ANoType><ATail>".
    void InitFullName(const TTlmFieldDynArray &ASources, const QString &ATypeJoin,
                      const QString &ANoType, std::function<QString()> ATail);

    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void AfterDelete() override;
    void AfterApplyTransactionRecord(const QString &AFileName, const TTlmTransactionChanges *ATransaction,
                                     bool ADeleted, bool AEdited, bool AAdded) override;

    TTlmRefField *FRule = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmLookupField *FExpenseTypeLookup = nullptr;
    TTlmRefField *FExpenseType = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmCurrencyField *FSummSent = nullptr;
    TTlmEnumField *FPayState = nullptr;
    TTlmStringField *FFullName = nullptr;

private:
    // Pays the new expense into its type's fund (the before-post step).
    void PayInBackground();
    void BuildExpenseKeys();
    void AddCurrentExpenseKeys();

    // A transaction opened before the post for the background payment,
    // closed after the post.
    bool FPaymentTransactionOpen = false;
    // The look-up of HasExpenseOn: "day|type|attached" and the same with
    // "|rule".
    QSet<QString> FExpenseKeys;
    bool FExpenseKeysBuilt = false;
    bool FExpenseKeysAdoptVersion = false;
    int FExpenseKeysVersion = 0;
};

// Expenses attached to another record (an item, a campaign).
class TCustomAttachedExpensesTable : public TCustomExpensesTable
{
public:
    TTlmBooleanField *AutoCalc() const { return FAutoCalc; }
    // For the current expense made by a rule: one of the rule's price on the
    // expense's date (today without one). False when the rule is missing.
    virtual bool CalcValuesByRule(TVariant &ACount, TVariant &APrice);

protected:
    void CreateAttachedFields() override;
    // The name "<type> для <attached>", or "Для <attached>".
    void InitAttachedFullName(TTlmRefField *AKey, TTlmLookupField *ALookup);

    TTlmBooleanField *FAutoCalc = nullptr;
};

class TExpensesTable : public TCustomExpensesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TExpensesTable"); }
    TTlmRefField *BudgetSourceField(TCustomCashboxTable *ABudget) const override;
    TTlmRefField *CashboxSourceField(TCustomCashboxTable *ACashbox) const override;

protected:
    void Create() override;
    void CreateAttachedFields() override;
    void InitFullNameField() override;
};

class TItemExpensesTable : public TCustomAttachedExpensesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemExpensesTable"); }
    TTlmRefField *Item() const { return FItem; }
    TTlmRefField *AttachedTo() const override { return FItem; }
    TTlmRefField *BudgetSourceField(TCustomCashboxTable *ABudget) const override;
    TTlmRefField *CashboxSourceField(TCustomCashboxTable *ACashbox) const override;

protected:
    void Create() override;
    void CreateAttachedFields() override;
    void InitFullNameField() override;

private:
    TTlmRefField *FItem = nullptr;
    TTlmLookupField *FItemLookup = nullptr;
};

class TAdvCampExpensesTable : public TCustomAttachedExpensesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAdvCampExpensesTable"); }
    TTlmRefField *AdvCamp() const { return FAdvCamp; }
    TTlmRefField *AttachedTo() const override { return FAdvCamp; }
    TTlmRefField *BudgetSourceField(TCustomCashboxTable *ABudget) const override;
    TTlmRefField *CashboxSourceField(TCustomCashboxTable *ACashbox) const override;

protected:
    void Create() override;
    void CreateAttachedFields() override;
    void InitFullNameField() override;

private:
    TTlmRefField *FAdvCamp = nullptr;
    TTlmLookupField *FAdvCampLookup = nullptr;
};

// The expense columns that report tables embed: one money field per expense
// type actual today ("ExpenseByType_" + ID), then the other expenses and the
// total; the report fills the values.
class TExpenseReportFields : public TTlmCustomDataCell
{
public:
    explicit TExpenseReportFields(TTlmCustomFieldsContainer *AOwner);
    QString ClassName() const override { return QStringLiteral("TExpenseReportFields"); }

    const QList<TTlmCurrencyField *> &ExpenseByTypes() const { return FExpenseByTypes; }
    TTlmCurrencyField *OtherExpenses() const { return FOtherExpenses; }
    TTlmCurrencyField *Expenses() const { return FExpenses; }

private:
    QList<TTlmCurrencyField *> FExpenseByTypes;
    TTlmCurrencyField *FOtherExpenses = nullptr;
    TTlmCurrencyField *FExpenses = nullptr;
};

extern TTlmTable *ItemExpensesTable;
extern TTlmTable *ExpensesTable;
extern TTlmTable *AdvCampExpensesTable;
extern TTlmTable *ExpenseTypesTable;
extern TTlmTable *ExpenseRulesTable;
// Registers the expense tables and module 560 (once).
void RegisterExpensesTables();
