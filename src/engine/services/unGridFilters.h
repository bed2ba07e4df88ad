#pragma once
// The column filters of a grid: one class per kind of test, the collection
// TGridFilters that narrows the records of one table, and the knot form in
// which a filter is kept inside a saved grid layout or a user view.
//
// A filter is built, given its fields and its value while it has no owner (so
// nothing is reported yet), and then placed under a collection, which reports
// the insertion. Every later change of a filter is reported to its collection,
// which gathers changes while it is locked and sends one report: a report
// whose condition only became stricter lets the grid re-test only the rows it
// already shows.
//
//   auto *f = filters.Add(clients->Vip, true, gfkInternal);
//   filters.SetOnChange([](TGridFilters *, bool AMoreStrict) { … refill … });
//   for each record: filters.CurrentAccepted()
#include "base/formulas/cuVariant.h"
#include "base/knots/cuNode.h"
#include "base/values/cuArrays.h"
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmFieldsContainer.h"

#include <QFlags>
#include <QStringList>

#include <functional>
#include <initializer_list>

class TKnot;
class TTlmTable;

enum TGridFilterKind {
    gfkInternal, // a condition set by code (a section, a dialog, a quick-filter bar)
    gfkUser,     // a condition the user set on a column: saved, inverted, counted, cleared
};

// A set of filter kinds.
class TGridFilterKinds
{
public:
    constexpr TGridFilterKinds() = default;
    constexpr TGridFilterKinds(std::initializer_list<TGridFilterKind> AKinds)
    {
        for (TGridFilterKind k : AKinds)
            FBits |= 1u << k;
    }
    constexpr bool Contains(TGridFilterKind AKind) const { return FBits & (1u << AKind); }

private:
    unsigned FBits = 0;
};

enum TGridFilterChange : unsigned {
    gfcChanged = 1u << 0,
    gfcMoreStrictCondition = 1u << 1,
};
Q_DECLARE_FLAGS(TGridFilterChanges, TGridFilterChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridFilterChanges)

enum TStringGridFilterOption : unsigned {
    sgfoCaseSensitive = 1u << 0,
    sgfoStartOn = 1u << 1,
    sgfoFullValue = 1u << 2,
    sgfoContainsAllWords = 1u << 3,
    sgfoContainsAnyWords = 1u << 4,
    sgfoNoEE = 1u << 5,
};
Q_DECLARE_FLAGS(TStringGridFilterOptions, TStringGridFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringGridFilterOptions)

// Kept and saved as its number.
enum TArrayGridFilterMode {
    agfmInclude = 0,
    agfmEqual = 1,
    agfmExclude = 2,
    agfmIncludeAll = 3,
    agfmExcludeAll = 4,
};

class TGridFilters;

class TGridFilter : public TNode
{
public:
    // CreateEx.
    explicit TGridFilter(TGridFilterKind AKind) : FKind(AKind) {}

    // The name saved as "Class"; empty for a class that is never saved.
    virtual QString KindName() const { return {}; }
    // A new filter of the same class and the given kind (for copies).
    virtual TGridFilter *CreateSameClass(TGridFilterKind AKind) const = 0;

    // The first field, nullptr without one; writing replaces the list.
    TTlmField *Field() const { return FFields.isEmpty() ? nullptr : FFields.first(); }
    void SetField(TTlmField *AField);
    const TTlmFieldDynArray &Fields() const { return FFields; }
    void SetFields(const TTlmFieldDynArray &AFields);
    TGridFilterKind Kind() const { return FKind; }
    void SetKind(TGridFilterKind AKind) { FKind = AKind; }
    bool Inverted() const { return FInverted; }
    void SetInverted(bool AValue);
    TGridFilters *Filters() const;

    // The test of the table's current record (before inversion).
    bool CurrentAccepted();
    // Whether the current record's value of one field passes.
    virtual bool ValueAccepted(TTlmField *AField) = 0;
    // False: with several fields one passing field is enough.
    virtual bool AllFieldsMustMatch() const { return false; }
    // Kind, inverted flag and fields; every class adds its own data.
    virtual void Assign(const TGridFilter &ASource);
    // Whether the filter holds a condition at all.
    virtual bool HasFilterValue() const { return true; }
    // The params of the class in a filter's knot; "Inverted" for every class.
    virtual void Load(const TKnot &AKnot);
    virtual void Save(TKnot &AKnot) const;

protected:
    // Passes the change to the owning collection, if any.
    void Report(TGridFilterChanges AChanges);
    void ReportChanged() { Report(gfcChanged); }

private:
    friend class TGridFilters;
    bool FieldAccepted(TTlmField *AField);
    // Takes a field out of the list (a field of the table is being freed).
    bool RemoveField(TTlmField *AField);

    TTlmFieldDynArray FFields;
    TGridFilterKind FKind;
    bool FInverted = false;
};

// CRTP helper: the copy constructor of a concrete class.
template <class T, class TBase = TGridFilter> class TGridFilterOf : public TBase
{
public:
    using TBase::TBase;
    TGridFilter *CreateSameClass(TGridFilterKind AKind) const override { return new T(AKind); }
};

class TEmptyGridFilter : public TGridFilterOf<TEmptyGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Empty"); }
    bool ValueAccepted(TTlmField *AField) override;
    bool AllFieldsMustMatch() const override { return true; }
};

class TNotEmptyGridFilter : public TGridFilterOf<TNotEmptyGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("NotEmpty"); }
    bool ValueAccepted(TTlmField *AField) override;
};

class TStringGridFilter : public TGridFilterOf<TStringGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("String"); }

    const QString &Text() const { return FText; }
    // A different text reports a stricter condition when the old text was
    // empty or the new one begins with it.
    void SetText(const QString &AValue);
    TStringGridFilterOptions Options() const { return FOptions; }
    void SetOptions(TStringGridFilterOptions AValue);

    bool ValueAccepted(TTlmField *AField) override;
    void Assign(const TGridFilter &ASource) override;
    bool HasFilterValue() const override { return !FText.isEmpty(); }
    void Load(const TKnot &AKnot) override;
    void Save(TKnot &AKnot) const override;

    // The text test of one value (the filter's words against AValue).
    bool TextAccepted(const QString &AValue, bool APhoneMode) const;

private:
    void UpdateCache();

    QString FText;
    TStringGridFilterOptions FOptions;
    QStringList FCachedText;
    QStringList FCachedTextLower;
    QString FCachedTextPhone;
    QStringList FCachedTextLatin;
    QStringList FCachedTextLatinLower;
    QStringList FCachedTextCyr;
    QStringList FCachedTextCyrLower;
};

class TDateGridFilter : public TGridFilterOf<TDateGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Date"); }

    // A relative period kind: 0 the custom period, 1 every date.
    TPeriodKind DateFastFilter() const { return FDateFastFilter; }
    void SetDateFastFilter(TPeriodKind AValue);
    const TDatePeriod &CustomPeriod() const { return FCustomPeriod; }
    void SetCustomPeriod(const TDatePeriod &APeriod);
    // The effective period, counted from today.
    const TDatePeriod &Period() const { return FPeriod; }
    // Recomputes the period of a relative kind from today.
    void UpdatePeriod();

    bool ValueAccepted(TTlmField *AField) override;
    void Assign(const TGridFilter &ASource) override;
    bool HasFilterValue() const override { return !FPeriod.IsFullInifinity(); }
    void Load(const TKnot &AKnot) override;
    void Save(TKnot &AKnot) const override;

private:
    TPeriodKind FDateFastFilter = 0;
    TDatePeriod FCustomPeriod;
    TDatePeriod FPeriod;
};

// A closed or half-open interval of values; Null is an open bound.
class TCustomIntervalGridFilter : public TGridFilter
{
public:
    using TGridFilter::TGridFilter;

    const TVariant &ValueFrom() const { return FValueFrom; }
    void SetValueFrom(const TVariant &AValue);
    const TVariant &ValueTo() const { return FValueTo; }
    void SetValueTo(const TVariant &AValue);

    void Assign(const TGridFilter &ASource) override;
    bool HasFilterValue() const override { return !FValueFrom.IsNull() || !FValueTo.IsNull(); }
    void Load(const TKnot &AKnot) override;
    void Save(TKnot &AKnot) const override;

protected:
    // Whether a value lies within the bounds (Null fails).
    bool InBounds(const TVariant &AValue) const;

private:
    TVariant FValueFrom;
    TVariant FValueTo;
};

class TTimeGridFilter : public TGridFilterOf<TTimeGridFilter, TCustomIntervalGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Time"); }
    bool ValueAccepted(TTlmField *AField) override;
};

class TValueIntervalGridFilter
    : public TGridFilterOf<TValueIntervalGridFilter, TCustomIntervalGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Interval"); }
    bool ValueAccepted(TTlmField *AField) override;
};

// One exact value, compared with the field's display value; never saved.
class TValueGridFilter : public TGridFilterOf<TValueGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    const TVariant &Value() const { return FValue; }
    void SetValue(const TVariant &AValue);
    bool ValueAccepted(TTlmField *AField) override;
    void Assign(const TGridFilter &ASource) override;

private:
    TVariant FValue;
};

class TBooleanGridFilter : public TGridFilterOf<TBooleanGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Boolean"); }
    bool Value() const { return FValue; }
    void SetValue(bool AValue);
    bool ValueAccepted(TTlmField *AField) override;
    void Assign(const TGridFilter &ASource) override;
    void Load(const TKnot &AKnot) override;
    void Save(TKnot &AKnot) const override;

private:
    bool FValue = false;
};

class TEnumGridFilter : public TGridFilterOf<TEnumGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Enum"); }
    const TIntegerDynArray &Values() const { return FValues; }
    // Nothing when the new list has the old length and every old value.
    void SetValues(const TIntegerDynArray &AValues);
    bool ValueAccepted(TTlmField *AField) override;
    void Assign(const TGridFilter &ASource) override;
    // Raises EConvertError for an entry of "Values" that is no integer.
    void Load(const TKnot &AKnot) override;
    void Save(TKnot &AKnot) const override;

private:
    TIntegerDynArray FValues;
};

class TRefGridFilter : public TGridFilterOf<TRefGridFilter>
{
public:
    using TGridFilterOf::TGridFilterOf;
    QString KindName() const override { return QStringLiteral("Ref"); }
    const TIDs &IDs() const { return FIDs; }
    // Nothing when both lists have one length and every old identifier is new.
    void SetIDs(const TIDs &AIDs);
    // The first identifier, empty for none; an empty text gives no identifier.
    TID ID() const { return FIDs.isEmpty() ? TID() : FIDs.first(); }
    void SetID(const TID &AID);
    TArrayGridFilterMode Mode() const { return FMode; }
    void SetMode(TArrayGridFilterMode AValue);

    bool ValueAccepted(TTlmField *AField) override;
    bool AllFieldsMustMatch() const override
    {
        return FMode == agfmExclude || FMode == agfmExcludeAll;
    }
    void Assign(const TGridFilter &ASource) override;
    void Load(const TKnot &AKnot) override;
    void Save(TKnot &AKnot) const override;

private:
    TIDs FIDs;
    TArrayGridFilterMode FMode = agfmInclude;
};

// The class saved under a kind name ("Catalog" is read as "Enum"), made with
// the kind; nullptr for a name not in the list.
TGridFilter *CreateGridFilterByKindName(const QString &AKindName, TGridFilterKind AKind);
// The knot of one filter in a saved layout: "Class", with AWithFields
// "Field" (the field names joined by ","), then the class's params. False,
// writing nothing, for a filter whose class is never saved.
bool SaveGridFilterKnot(const TGridFilter &AFilter, TKnot &AKnot, bool AWithFields);
// A user filter read from such a knot, its fields looked up by name in
// ATable; nullptr when the class is not known or the knot names fields of
// which none exists any more. Raises what Load raises.
TGridFilter *LoadGridFilterKnot(const TKnot &AKnot, TTlmFieldHostTable *ATable);

class TGridFilters : public TNode
{
public:
    using TChangeEvent = std::function<void(TGridFilters *ASender, bool AMoreStrictCondition)>;
    using TInsertingEvent = std::function<void(TGridFilters *ASender, TGridFilter *AFilter)>;
    // A filter left the collection. It may be in its destructor already, its
    // own part gone: it comes as the node it still is, to be compared with
    // kept pointers, never read or cast.
    using TRemovedEvent = std::function<void(TGridFilters *ASender, const TNode *AFilter)>;

    TGridFilters() = default;
    // Detaches from the table, then frees the filters without reports.
    ~TGridFilters() override;

    TTlmTable *Table() const { return FTableListening.ObjectAs<TTlmTable>(); }
    // Listens to the new table instead of the old one.
    void SetTable(TTlmTable *ATable);
    // What the filters' listener of the table lives in (the grid's form):
    // cuNode's held listeners.
    void SetListenerHolder(QObject *AHolder);

    int Count() const { return int(SubCount()); }
    TGridFilter *Items(int AIndex) const { return static_cast<TGridFilter *>(GetSub(AIndex)); }
    QList<TGridFilter *> List() const;

    // Each makes the filter, sets its field and value and appends it.
    TGridFilter *Add(TTlmBooleanField *AField, bool AValue, TGridFilterKind AKind);
    TGridFilter *Add(TTlmCustomRefField *AField, const TID &AID, TGridFilterKind AKind,
                     TArrayGridFilterMode AMode = agfmInclude);
    TGridFilter *Add(TTlmCustomRefField *AField, const TIDs &AIDs, TGridFilterKind AKind,
                     TArrayGridFilterMode AMode = agfmInclude);
    TGridFilter *Add(TTlmField *AField, TPeriodKind ADateFastFilter, TGridFilterKind AKind);
    TGridFilter *Add(TTlmDateField *AField, TDateTime ADate, TGridFilterKind AKind);
    TGridFilter *Add(TTlmField *AField, const TDatePeriod &APeriod, TGridFilterKind AKind);
    TGridFilter *Add(TTlmEnumField *AField, int AValue, TGridFilterKind AKind);
    TGridFilter *Add(TTlmEnumField *AField, const TIntegerDynArray &AValues,
                     TGridFilterKind AKind);
    TGridFilter *AddEmpty(TTlmField *AField, TGridFilterKind AKind);
    TGridFilter *AddNotEmpty(TTlmField *AField, TGridFilterKind AKind);
    // A reference filter on the table's identifier field.
    TGridFilter *AddIDs(const TIDs &AIDs, TGridFilterKind AKind, TArrayGridFilterMode AMode,
                        bool AInverted);
    // Appends a filter made and filled by the caller.
    TGridFilter *AddFilter(TGridFilter *AFilter);
    TGridFilter *AddFilterCopy(const TGridFilter &ASource);
    void AddFiltersCopy(const TGridFilters &ASource);

    void BeginUpdate() { ++FLockCount; }
    void EndUpdate();
    int LockCount() const { return FLockCount; }

    void Clear();
    void DeleteInternalFilters() { DeleteFilters(gfkInternal); }
    void DeleteUserFilters() { DeleteFilters(gfkUser); }

    // The record tests: the record is rejected by the first filter holding a
    // value whose test equals its inverted flag.
    bool CurrentAccepted();
    bool CurrentAcceptedInternalFilters();
    bool CurrentAcceptedUserFilters();

    TGridFilter *Find(TTlmField *AField, TGridFilterKinds AKinds) const;
    TGridFilter *Find(const TTlmFieldDynArray &AFields, TGridFilterKinds AKinds) const;
    bool HasFilters() const { return FirstSub() != nullptr; }
    // Some filter holds a value: without one every record test passes.
    bool HasFilterValues() const;
    bool HasUserFilters() const { return UserFilterCount() > 0; }
    int UserFilterCount() const;
    void InvertUserFilters();
    // A new day: the relative date filters count their periods again.
    void UpdateByDateChange();

    void SetOnChange(TChangeEvent AEvent) { FOnChange = std::move(AEvent); }
    void SetOnInserting(TInsertingEvent AEvent) { FOnInserting = std::move(AEvent); }
    void SetOnRemoved(TRemovedEvent AEvent) { FOnRemoved = std::move(AEvent); }

    // Gathers changes and reports them unless locked.
    void Changed(TGridFilterChanges AChanges);

protected:
    void SubChanged(TNode *AAdded, TNode *ARemoved) override;
    void ValidateSub(TNode *ANode, TNode *AInsertBefore) override;

private:
    bool Accepted(const TGridFilterKinds &AKinds);
    void DeleteFilters(TGridFilterKind AKind);
    void SendChanges();
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void FieldDestroying(TTlmField *AField);

    // The filtered table, while both it and the filters live.
    TItfListening FTableListening;
    QPointer<QObject> FListenerHolder;
    int FLockCount = 0;
    bool FDestroying = false;
    TGridFilterChanges FChanges;
    TChangeEvent FOnChange;
    TInsertingEvent FOnInserting;
    TRemovedEvent FOnRemoved;
};
