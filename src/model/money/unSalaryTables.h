#pragma once
// Salary and partner settlements: an accrual ("Начисление") or an advance
// ("Аванс") for a worker (an employee or a partner), with its sum and the sum
// already paid. An accrual is made of detail lines (works: a shift, an order,
// a monthly fixed payment, something special) kept in a details table of the
// same structure for both kinds; the look-ups of the details tell whether a
// work was already accrued. Paying a settlement makes a money record that
// names it.
#include "base/values/cuMoney.h"
#include "engine/tables/unTlmTable.h"

#include <QHash>

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmFloatField;

constexpr int ModuleSalary = 1048576;
constexpr int ModulePartnerCalcs = 33554432;
constexpr int ModulePartners = 32;
// The trigger events of a new accrual.
constexpr int TriggerSalaryCreated = 620;
constexpr int TriggerPartnerCalcCreated = 640;

// The kinds of a settlement (Kind).
enum TCalcKind : int { ckAccrual = 0, ckPrepay = 1 };

class TCustomCalcsTable : public TTlmTable
{
public:
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmRefField *Employee() const { return FEmployee; }
    TTlmRefField *Worker() const { return FWorker; }
    TTlmStringField *Text() const { return FText; }
    TTlmBooleanField *IsUsedPrepay() const { return FIsUsedPrepay; }
    TTlmRefField *RelatedPrepayID() const { return FRelatedPrepayID; }
    TTlmCurrencyField *UsePrepay() const { return FUsePrepay; }
    TTlmCurrencyField *Money() const { return FMoney; }
    TTlmCurrencyField *MoneySent() const { return FMoneySent; }
    TTlmEnumField *PayState() const { return FPayState; }
    TTlmStringField *FullName() const { return FFullName; }

    // 108 for the use of an advance, 107 for an advance, 30 otherwise.
    static int GetImageIndexEx(int AKind, bool AIsUsedPrepay);
    int CurrentImageIndex() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // The record-access check, then the use of an advance is refused
    // (outside god mode): it goes with the accrual that made it.
    bool CurrentCheckDeleteAccess(bool ARaiseException, bool AForceDisabled = false);
    // After the table's macros, the block "DETAILS" of the accrual's lines
    // (when the set declares its macros or is filled in full).
    void CurrentFillMacros(TMacros *AMacros) override;
    // The data file of a settlement goes by the date of DateTime.
    TDateTime CurrentDataFileDate() override;

protected:
    void Create() override;
    void CreateFields() override;
    // The worker lookup of the subclass.
    virtual TTlmRefField *CreateWorkerField() = 0;
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;

    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmRefField *FEmployee = nullptr;
    TTlmRefField *FWorker = nullptr;
    TTlmStringField *FWorkerName = nullptr;
    TTlmStringField *FText = nullptr;
    TTlmBooleanField *FIsUsedPrepay = nullptr;
    TTlmRefField *FRelatedPrepayID = nullptr;
    TTlmCurrencyField *FUsePrepay = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
    TTlmCurrencyField *FMoneySent = nullptr;
    TTlmEnumField *FPayState = nullptr;
    TTlmStringField *FFullName = nullptr;
};

class TSalaryTable : public TCustomCalcsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSalaryTable"); }

protected:
    void Create() override;
    TTlmRefField *CreateWorkerField() override;
};

class TPartnerCalcsTable : public TCustomCalcsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPartnerCalcsTable"); }

protected:
    void Create() override;
    TTlmRefField *CreateWorkerField() override;
};

// What a details table is for: the stored table of a database, or a working
// table of the settlement dialog for one worker or for several.
enum TCalcsDetailsTableMode { cdtmStore, cdtmDialogSingle, cdtmDialogMulti };

// The kinds of detail lines every details table knows.
enum TCalcsDetailsKind : int {
    cdkAgent = 5,
    cdkOrderCreation = 6,
    cdkItemsPerDay = 20,
    cdkServicesInOrders = 21,
    cdkItemsInOrders = 22,
    cdkCustom = 100,
    cdkMonthly = 101,
    cdkShift = 102,
};

class TCustomCalcsDetailsTable : public TTlmTable
{
public:
    TCalcsDetailsTableMode Mode() const { return FMode; }
    // Called after every data change.
    void SetOnDataChanged(std::function<void()> AEvent) { FOnDataChanged = std::move(AEvent); }

    // A working table of the dialog (or a stored-like one) in a mode.
    void CreateIndependentEx(TCalcsDetailsTableMode AMode);
    // The name of the settlement table the lines belong to.
    virtual QString CalcsTableName() const = 0;
    // Copies the date, kind, work values, count, details, sum and notes of
    // the source's current line into the current line.
    virtual void CopyCurrentFrom(TCustomCalcsDetailsTable *ASource);

    // The accrual of the line whose work fields hold the values, whose kind
    // is AKind and, with a worker, whose worker it is; empty when none.
    TID GetAccrueEx(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                    const QList<TVariant> &AWorkValues, const TID &AWorker);
    TID GetAccrue(int AKind, TTlmField *AWorkField, const TID &AWork, const TID &AWorker);
    TID GetOrderAccrue(int AKind, const TID &AOrder, const TID &AWorker);
    TID GetShiftAccrue(int AKind, const TID &AShift);
    // Whether such a work is held by a stored accrual other than AExcept
    // (the one being edited): its identifier, empty when none. Answered from
    // a look-up of the lines by kind, values and worker, kept until the
    // table changes.
    TID GetAccrueExcept(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                        const QList<TVariant> &AWorkValues, const TID &AWorker,
                        const TID &AExcept);
    // How many times the look-up was built (for tests and benchmarks).
    int AccrueIndexBuilds() const { return FAccrueIndexBuilds; }
    // The image of the kind, -1 for a kind not in the list.
    int GetImageIndexEx(int AKind);
    // The data file of a line goes by the date of DateTime.
    TDateTime CurrentDataFileDate() override;

    TTlmRefField *Calc() const { return FCalc; }
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmRefField *Worker() const { return FWorker; }
    TTlmRefField *Shift() const { return FShift; }
    TTlmRefField *Order() const { return FOrder; }
    TTlmStringField *CustomWork() const { return FCustomWork; }
    TTlmStringField *Work() const { return FWork; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmStringField *Details() const { return FDetails; }
    TTlmCurrencyField *Money() const { return FMoney; }
    const TTlmFieldDynArray &WorkValueFields() const { return FWorkValueFields; }
    const TTlmFieldDynArray &WorkNameFields() const { return FWorkNameFields; }

protected:
    void Create() override;
    void CreateFields() override;
    virtual TTlmRefField *CreateWorkerField() = 0;
    // The further work links of the concrete class.
    virtual void CreateLinkFields() {}
    // The kinds of the concrete class, after the common ones.
    virtual void AddKinds(TEnum &AEnum) {}
    void AddWorkFields(const TTlmFieldDynArray &AValueFields, const TTlmFieldDynArray &ANameFields);
    // A lookup of a table of the database by name (a plain reference without
    // it), its key and name joining the work fields; returns the key.
    TTlmRefField *AddWorkLookup(const QString &AName, const QString &ACaption,
                                const QString &ATableName, const QString &AResultField,
                                TTlmField **ANameField = nullptr);
    void DataChanged() override;

    TCalcsDetailsTableMode FMode = cdtmStore;
    std::function<void()> FOnDataChanged;
    TTlmFieldDynArray FWorkValueFields;
    TTlmFieldDynArray FWorkNameFields;
    TTlmRefField *FCalc = nullptr;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmRefField *FWorker = nullptr;
    TTlmRefField *FShift = nullptr;
    TTlmRefField *FOrder = nullptr;
    TTlmField *FOrderName = nullptr;
    TTlmStringField *FCustomWork = nullptr;
    TTlmStringField *FWork = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmStringField *FDetails = nullptr;
    TTlmCurrencyField *FMoney = nullptr;

private:
    // Per set of value fields (and whether the worker counts): the
    // accruals of the lines by their key.
    QHash<QString, QHash<QString, TIDs>> FAccrueIndex;
    int FAccrueIndexVersion = -1;
    int FAccrueIndexCount = -1;
    int FAccrueIndexBuilds = 0;
    const TIDs *AccruesOf(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                          const QList<TVariant> &AWorkValues, const TID &AWorker);
};

// A worker lookup of a settlement or details table: read-only and required
// over the named table, or a hidden reference of the same stored name.
TTlmRefField *AddWorkerLookup(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                              const QString &ATableName, TTlmStringField **AWorkerName = nullptr);

extern TTlmTable *SalaryTable;
extern TTlmTable *PartnerCalcsTable;
// Registers the settlement tables, their modules and trigger events (once).
void RegisterSalaryTables();
