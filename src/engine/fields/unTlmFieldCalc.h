#pragma once
// Calculations of fields: values computed by a procedure of the program (by
// event), by a formula text, as the first filled value among other fields
// (aggregate), or found in another table through this table's reference
// fields (lookup). Values are computed lazily, record by record, when they are
// read, and kept in the field's own column; a per-record flag column says
// whether the kept value is current. A change of a source field makes the
// dependents' flags of that record stale (TTlmField::ValueChanged).
#include "base/formulas/cuFormula.h"
#include "base/values/cuMoney.h"
#include "engine/fields/unTlmField.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// How many flag columns have been made in this process: a field that found
// none among its dependents need not look again until this count moves.
quint64 CalculatedColumnsMade();

class TTlmCustomFieldCalc
{
public:
    explicit TTlmCustomFieldCalc(TTlmField *AOwner) : FOwner(AOwner) {}
    TTlmCustomFieldCalc(const TTlmCustomFieldCalc &) = delete;
    TTlmCustomFieldCalc &operator=(const TTlmCustomFieldCalc &) = delete;
    virtual ~TTlmCustomFieldCalc() = default;

    TTlmField *Owner() const { return FOwner; }

protected:
    TTlmField *FOwner;
};

class TTlmCustomFieldCellCalc : public TTlmCustomFieldCalc
{
public:
    using TTlmCustomFieldCalc::TTlmCustomFieldCalc;
    ~TTlmCustomFieldCellCalc() override;

    // The flag column (nullptr until first needed): True where the kept value
    // is current.
    TBooleanColumn *CalculatedColumn() const { return FCalculated; }
    bool Calculated(qint32 AIndex) const;
    void SetCalculated(qint32 AIndex, bool AValue);
    // Every record's flag True (the column created when missing).
    void FillCalculated();
    // Frees the flag column: every kept value is stale.
    void FreeCalculated();
    // Some flag is True.
    bool AnyCalculated() const;
    // Every record's flag is True (a missing column counts as none).
    bool AllCalculated() const;
    bool Calculating() const { return FCalculating; }

    // Computes the current record's value into the owner.
    virtual void CalcCurrentValue() = 0;
    // Fills the whole column at once, when the calculation can.
    virtual bool HasWholeColumnProc() const { return false; }
    virtual void CalcWholeColumn() {}

private:
    friend class TTlmField;
    TBooleanColumn *FCalculated = nullptr;
    bool FCalculating = false;
};

using TTlmFieldCalcByEventProc = std::function<void()>;
using TTlmFieldCalcWholeColumnByEventProc = std::function<void()>;
// The money an event makes of record ARow from other fields' values of that
// record alone, read by row: nothing where it leaves the record empty.
using TTlmFieldCalcMoneyByRowProc = std::function<std::optional<TMoney>(qint32 ARow)>;

class TTlmFieldCalcByEvent : public TTlmCustomFieldCellCalc
{
public:
    TTlmFieldCalcByEvent(TTlmField *AOwner, TTlmFieldCalcByEventProc AOnCalc,
                         TTlmFieldCalcWholeColumnByEventProc AOnCalcWholeColumn);
    const TTlmFieldCalcByEventProc &OnCalc() const { return FOnCalc; }
    const TTlmFieldCalcWholeColumnByEventProc &OnCalcWholeColumn() const
    {
        return FOnCalcWholeColumn;
    }

    // Clears the owner, then runs OnCalc.
    void CalcCurrentValue() override;
    bool HasWholeColumnProc() const override { return bool(FOnCalcWholeColumn); }
    void CalcWholeColumn() override { FOnCalcWholeColumn(); }

    // Tells how OnCalc makes the owner's money from ASources' values of the
    // same record, so that a whole pass can have a record's value without
    // computing it at the record (nothing is stored or marked computed).
    void SetMoneyByRow(const TTlmFieldDynArray &ASources, TTlmFieldCalcMoneyByRowProc AProc);
    // The sources can be read by row now as at the record: a proc is set, and
    // neither the owner nor a source keeps a block to decode or holds an
    // unreadable value, and no source has values of its own calculation left
    // to compute.
    bool MoneyByRowReady() const;
    // What OnCalc would store at ARow (call only when MoneyByRowReady).
    std::optional<TMoney> MoneyByRow(qint32 ARow) const { return FMoneyByRow(ARow); }

private:
    TTlmFieldCalcByEventProc FOnCalc;
    TTlmFieldCalcWholeColumnByEventProc FOnCalcWholeColumn;
    TTlmFieldDynArray FMoneyByRowSources;
    TTlmFieldCalcMoneyByRowProc FMoneyByRow;
};

class TTlmFieldCalcByFormula;

// The parsed formula of a field: besides the links of a database formula,
// the macro names of the other active and readable fields of the owner's
// table; a field so linked gets the owner as dependent.
class TTlmFieldCalcFormula : public TTlmCustomFormula
{
public:
    explicit TTlmFieldCalcFormula(TTlmFieldCalcByFormula *AOwner);

    const void *GetLinkByName(const QString &ALinkName) override;
    // A field link's value is the field's AsFormulaValue; "Циклическая ссылка
    // в формуле" when that field's own formula is being evaluated.
    void GetLinkValue(const void *ALink, TVariant &AValue) override;

private:
    TTlmFieldCalcByFormula *FOwner;
    QSet<const void *> FFieldLinks;
};

class TTlmFieldCalcByFormula : public TTlmCustomFieldCellCalc
{
public:
    using TTlmCustomFieldCellCalc::TTlmCustomFieldCellCalc;
    ~TTlmFieldCalcByFormula() override;

    const QString &Formula() const { return FFormula; }
    // A new text drops the parsed formula (the owner leaves every dependent
    // list, every kept value goes stale); it is parsed again on next use.
    void SetFormula(const QString &AFormula);
    // The parsed formula, nullptr until first used.
    TTlmFieldCalcFormula *FormulaObj() const { return FFormulaObj.get(); }
    int CycleProtection() const { return FCycleProtection; }
    // The formula's value: its error text for a broken formula or a formula
    // error while evaluating.
    TVariant Calc();

    // An empty text clears the owner; otherwise the value is stored by the
    // owner's class (a failure to store is logged and swallowed).
    void CalcCurrentValue() override;

private:
    QString FFormula;
    std::unique_ptr<TTlmFieldCalcFormula> FFormulaObj;
    int FCycleProtection = 0;
};

class TTlmFieldAggregate : public TTlmCustomFieldCellCalc
{
public:
    TTlmFieldAggregate(TTlmField *AOwner, const TTlmFieldDynArray &AFields,
                       TTlmField *ASetValueField);
    const TTlmFieldDynArray &Fields() const { return FFields; }
    TTlmField *SetValueField() const { return FSetValueField; }

    // The first non-null value of the fields, in order.
    void CalcCurrentValue() override;

private:
    TTlmFieldDynArray FFields;
    TTlmField *FSetValueField;
};

class TTlmFieldLookup;

struct TTlmFieldLookupItem {
    TTlmFieldLookup *FOwner = nullptr;
    TTlmCustomRefField *OwnKeyField = nullptr;    // of the owner's table
    TTlmField *RefToValueField = nullptr;         // of the referenced table
    TTlmCustomRefField *RefSearchField = nullptr; // of the referenced table, optional
    bool RefToIncremented = false;                // the hold on the referenced table is taken
};

class TTlmFieldLookup : public TTlmCustomFieldCellCalc
{
public:
    using TTlmCustomFieldCellCalc::TTlmCustomFieldCellCalc;
    // Releases every step, the last first.
    ~TTlmFieldLookup() override;

    int Count() const { return int(FItems.size()); }
    const TTlmFieldLookupItem &Items(int AIndex) const { return FItems[AIndex]; }
    void AddItem(TTlmCustomRefField *AOwnKeyField, TTlmField *ARefToValueField,
                 TTlmCustomRefField *ARefSearchField);

    // From the first step; nullptr without steps.
    TTlmCustomRefField *OwnKeyField() const;
    TTlmCustomRefFieldDynArray OwnKeyFields() const;
    TTlmFieldHostTable *RefTo() const;
    // The referenced table's identifier field (its data field 0).
    TTlmField *RefToKeyField() const;
    TTlmField *RefToValueField() const;

    // Takes the hold on the step's referenced table once: the owner enters the
    // table's list of lookups that read it and its reference count is raised.
    void AcquireRefTo(int AIndex);
    void ReleaseRefTo(int AIndex);
    void ReleaseAllRefTo();
    // Releases the steps that read ATable (a table that goes away).
    void ReleaseRefToTable(const TTlmFieldHostTable *ATable);

    void CalcCurrentValue() override;
    // The text CalcCurrentValue computes for record ARow of the owner's table
    // (before the owner stores it), read by row: neither table's current
    // record moves, and of the referenced table only the records named are
    // read (each one's kept block decoded as reading it would). For one step
    // from a TTlmRefsField to the referenced records' plain stored texts;
    // false (AOut untouched) for any other kind, and the caller reads the
    // owner at the current record.
    bool TextByRow(qint32 ARow, QString &AOut);

private:
    // The texts TextByRow gave, by the entry of the owner's references in
    // their column (one chessboard after another reads the same clients'
    // names): kept while the column's entries and the referenced table's
    // data stay as they were.
    struct TTextsByEntry {
        quint64 Column = 0; // the column's serial
        quint32 Generation = 0;
        const TTlmField *Value = nullptr;
        int Version = -1;
        qint32 Records = -1;
        QHash<quint32, QString> Texts;
    };

    QList<TTlmFieldLookupItem> FItems;
    std::unique_ptr<TTextsByEntry> FTextsByEntry;
};

// The localised "(record not found)".
QString RecordNotFoundText();
