/*
 * Works out the values of derived table fields: by callback, by formula, from the first non-null
 * field of a list, or by lookup through references into other tables. A shared base keeps one flag
 * per row, in a column made on demand, telling which rows are calculated. Each kind writes its
 * result for the current record into FOwner through CalcCurrentValue. Formulas register FOwner as
 * dependent on the fields they read, and lookups hold a counted reference on each table they read
 * until it is released. TextByRow gives a lookup's text for a row number instead.
 */
#include "engine/fields/unTlmFieldCalc.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"

#include <atomic>
#include <typeinfo>

namespace
{
constexpr TLocalizedString sRecordNotFound{u"(record not found)", u"(запись не найдена)"};
constexpr TLocalizedString sCircularReference{u"Circular reference in the formula",
                                              u"Циклическая ссылка в формуле"};
} // namespace

QString RecordNotFoundText()
{
    return LoadLocalizedString(sRecordNotFound);
}

// ---------------------------------------------------------------- flags

std::atomic<quint64> GTlmCalculatedColumnsMade{0};

namespace
{
// The column belongs to the calculator that asked for it, which deletes it in FreeCalculated or in
// its destructor.
TBooleanColumn *MakeCalculatedColumn(TTlmField *AOwner)
{
    TBooleanColumn *column = AOwner->Table()->DataTable()->AddBooleanColumn();
    GTlmCalculatedColumnsMade.fetch_add(1, std::memory_order_relaxed);
    return column;
}
} // namespace

quint64 CalculatedColumnsMade()
{
    // Relaxed order is enough here: the number is a plain tally and no other data is published
    // through it.
    return GTlmCalculatedColumnsMade.load(std::memory_order_relaxed);
}

TTlmCustomFieldCellCalc::~TTlmCustomFieldCellCalc()
{
    delete FCalculated;
}

// A missing column means that no row is calculated, and a row outside the column also answers
// false, so callers need no range check.
bool TTlmCustomFieldCellCalc::Calculated(qint32 AIndex) const
{
    return FCalculated && AIndex >= 0 && AIndex < FCalculated->Count() &&
           FCalculated->Values(AIndex);
}

void TTlmCustomFieldCellCalc::SetCalculated(qint32 AIndex, bool AValue)
{
    if (!FCalculated) {
        // Clearing a flag when there is no column changes nothing, so the column is made by the
        // first true flag alone.
        if (!AValue)
            return;
        FCalculated = MakeCalculatedColumn(FOwner);
    }
    // An index outside the column is ignored without an error.
    if (AIndex >= 0 && AIndex < FCalculated->Count())
        FCalculated->SetValues(AIndex, AValue);
}

void TTlmCustomFieldCellCalc::FillCalculated()
{
    if (!FCalculated)
        FCalculated = MakeCalculatedColumn(FOwner);
    FCalculated->FillByValue(true);
}

void TTlmCustomFieldCellCalc::FreeCalculated()
{
    delete FCalculated;
    // The null both marks all rows as not calculated and keeps the destructor from deleting the
    // column twice.
    FCalculated = nullptr;
}

bool TTlmCustomFieldCellCalc::AnyCalculated() const
{
    return FCalculated && FCalculated->TrueCount() > 0;
}

// Without a column this is false whatever the number of rows, so a table with no rows is not
// reported as calculated until a column exists.
bool TTlmCustomFieldCellCalc::AllCalculated() const
{
    return FCalculated && FCalculated->IsAll(true);
}

// ---------------------------------------------------------------- by event

TTlmFieldCalcByEvent::TTlmFieldCalcByEvent(TTlmField *AOwner, TTlmFieldCalcByEventProc AOnCalc,
                                           TTlmFieldCalcWholeColumnByEventProc AOnCalcWholeColumn)
    : TTlmCustomFieldCellCalc(AOwner), FOnCalc(std::move(AOnCalc)),
      FOnCalcWholeColumn(std::move(AOnCalcWholeColumn))
{
}

void TTlmFieldCalcByEvent::CalcCurrentValue()
{
    // Cleared before the handler runs, so a handler that sets nothing, or a missing one, does not
    // leave the earlier value in place.
    FOwner->Clear();
    if (FOnCalc)
        FOnCalc();
}

// ASources has to name the fields AProc reads: MoneyByRowReady checks just these and the owner, so
// a field left out goes unchecked.
void TTlmFieldCalcByEvent::SetMoneyByRow(const TTlmFieldDynArray &ASources,
                                         TTlmFieldCalcMoneyByRowProc AProc)
{
    FMoneyByRowSources = ASources;
    FMoneyByRow = std::move(AProc);
}

bool TTlmFieldCalcByEvent::MoneyByRowReady() const
{
    if (!FMoneyByRow || FOwner->DeferredData() || FOwner->HasUnreadableValues())
        return false;
    for (const TTlmField *source : FMoneyByRowSources) {
        if (source->DeferredData() || source->HasUnreadableValues())
            return false;
        // A source that is itself calculated must have every row flagged, as AProc would otherwise
        // meet rows without a value. With three rows flagged true, true, false the answer is no. A
        // source without a calculator passes this test.
        if (const TTlmCustomFieldCellCalc *calc = source->Calc(); calc && !calc->AllCalculated())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- by formula

TTlmFieldCalcFormula::TTlmFieldCalcFormula(TTlmFieldCalcByFormula *AOwner)
    : TTlmCustomFormula(AOwner->Owner()->Table()->FieldsDataBase()), FOwner(AOwner)
{
}

// Names known to the base class win over field macros. A field found here gets the owner as a
// dependent and its pointer is remembered, so that GetLinkValue can tell it from a link of the
// base class.
const void *TTlmFieldCalcFormula::GetLinkByName(const QString &ALinkName)
{
    if (const void *link = TTlmCustomFormula::GetLinkByName(ALinkName))
        return link;
    TTlmField *owner = FOwner->Owner();
    TTlmField *field = owner->Table()->FieldByMacro(ALinkName);
    // The owner itself is refused at this point, so a formula naming its own field gets no link.
    // Longer loops through other fields are caught in GetLinkValue.
    if (!field || field == owner || !field->Active() || !field->UserHasReadAccess())
        return nullptr;
    field->AddDependentField(owner);
    FFieldLinks.insert(field);
    return field;
}

void TTlmFieldCalcFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    // The link carries no type, so membership in FFieldLinks is what makes the cast below valid.
    if (!FFieldLinks.contains(ALink)) {
        TTlmCustomFormula::GetLinkValue(ALink, AValue);
        return;
    }
    auto *field = static_cast<TTlmField *>(const_cast<void *>(ALink));
    // A count above zero means that field's Calc is still running further up the stack. If A reads
    // B and B reads A, A's count is 1 when B asks for it, so the exception is thrown instead of
    // recursing without end.
    if (TTlmFieldCalcByFormula *calc = field->CalcByFormula(); calc && calc->CycleProtection() > 0)
        throw EFormula(LoadLocalizedString(sCircularReference));
    AValue = field->AsFormulaValue();
}

TTlmFieldCalcByFormula::~TTlmFieldCalcByFormula() = default;

void TTlmFieldCalcByFormula::SetFormula(const QString &AFormula)
{
    if (AFormula == FFormula)
        return;
    // Without a formula object nothing has been calculated from the old text and no dependencies
    // were registered, so storing the new text is enough.
    if (FFormulaObj) {
        TTlmFieldHostTable *table = FOwner->Table();
        // The old formula's links came from this table's fields, so the owner is taken off each
        // made field; otherwise a field no longer used would still count it as dependent.
        for (int i = 0; i < table->MadeFieldCount(); ++i)
            table->MadeFields(i)->RemoveDependentField(FOwner);
        FOwner->ResetAllValuesCalculated();
        // The next Calc builds a new object from the new text and registers its links afresh.
        FFormulaObj.reset();
    }
    FFormula = AFormula;
}

// The formula object is built at the first call and reused until SetFormula drops it. Formula
// errors come back as the value, so the user sees the message in the cell; other exceptions are
// logged and passed on.
TVariant TTlmFieldCalcByFormula::Calc()
{
    if (!FFormulaObj) {
        FFormulaObj = std::make_unique<TTlmFieldCalcFormula>(this);
        FFormulaObj->SetFormula(FFormula);
    }
    const QString error = FFormulaObj->Error();
    if (!error.isEmpty())
        return TVariant(error);
    // The destructor lowers the depth on an exception too. A depth left above zero would make
    // later formulas that read this field report a circular reference.
    struct Nesting {
        int &Depth;
        explicit Nesting(int &ADepth) : Depth(++ADepth) {}
        ~Nesting() { --Depth; }
    } nesting(FCycleProtection);
    try {
        return FFormulaObj->CalcValue();
    } catch (const EFormula &e) {
        LogErrorEx(QStringLiteral("FieldCalcByFormula.Calc"), e);
        return TVariant(e.Message());
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("FieldCalcByFormula.Calc"), e);
        throw;
    }
}

void TTlmFieldCalcByFormula::CalcCurrentValue()
{
    const TVariant value = Calc();
    if (FFormula.isEmpty()) {
        FOwner->Clear();
        return;
    }
    // A result the field cannot take is logged and goes no further, whereas an exception from Calc
    // above is outside this block and reaches the caller.
    try {
        FOwner->SetCalcByFormulaValue(value);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("SetCalcByFormulaValue"), e);
    }
}

// ---------------------------------------------------------------- aggregate

TTlmFieldAggregate::TTlmFieldAggregate(TTlmField *AOwner, const TTlmFieldDynArray &AFields,
                                       TTlmField *ASetValueField)
    : TTlmCustomFieldCellCalc(AOwner), FFields(AFields), FSetValueField(ASetValueField)
{
}

// The first non-null value wins, in the order of FFields: null, 5, 7 gives 5. If every field is
// null, the last null read is stored.
void TTlmFieldAggregate::CalcCurrentValue()
{
    TVariant value;
    for (TTlmField *field : FFields) {
        value = field->AsVariant();
        if (!value.IsNull())
            break;
    }
    FOwner->SetAsVariant(value);
}

// ---------------------------------------------------------------- lookup

TTlmFieldLookup::~TTlmFieldLookup()
{
    ReleaseAllRefTo();
}

// Adds a step without taking a reference on its table; that waits for AcquireRefTo. The order of
// calls matters: CalcCurrentValue joins the steps in it, and RefTo, OwnKeyField and
// RefToValueField answer for the first step alone. A null ARefSearchField means searching by the
// record's identifier.
void TTlmFieldLookup::AddItem(TTlmCustomRefField *AOwnKeyField, TTlmField *ARefToValueField,
                              TTlmCustomRefField *ARefSearchField)
{
    TTlmFieldLookupItem item;
    item.FOwner = this;
    item.OwnKeyField = AOwnKeyField;
    item.RefToValueField = ARefToValueField;
    item.RefSearchField = ARefSearchField;
    FItems.append(item);
}

TTlmCustomRefField *TTlmFieldLookup::OwnKeyField() const
{
    return FItems.isEmpty() ? nullptr : FItems.first().OwnKeyField;
}

TTlmCustomRefFieldDynArray TTlmFieldLookup::OwnKeyFields() const
{
    TTlmCustomRefFieldDynArray fields;
    for (const TTlmFieldLookupItem &item : FItems)
        fields.append(item.OwnKeyField);
    return fields;
}

TTlmFieldHostTable *TTlmFieldLookup::RefTo() const
{
    return FItems.isEmpty() ? nullptr : FItems.first().RefToValueField->Table();
}

// Takes the first data field of the first step's table as its key; null when there are no steps or
// the table has no data fields.
TTlmField *TTlmFieldLookup::RefToKeyField() const
{
    TTlmFieldHostTable *table = RefTo();
    return table && table->DataFieldCount() > 0 ? table->DataFields(0) : nullptr;
}

TTlmField *TTlmFieldLookup::RefToValueField() const
{
    return FItems.isEmpty() ? nullptr : FItems.first().RefToValueField;
}

// Takes at most one reference per step, guarded by RefToIncremented, so it can be called before
// each read. The count and the entry in FReferencedByLookupFields are taken together and undone
// together if IncRefCount throws.
void TTlmFieldLookup::AcquireRefTo(int AIndex)
{
    TTlmFieldLookupItem &item = FItems[AIndex];
    if (item.RefToIncremented)
        return;
    TTlmFieldHostTable *refTo = item.RefToValueField->Table();
    TTlmFieldHostTable *own = FOwner->Table();
    // Set before IncRefCount, so a nested call for the same step returns at once instead of
    // counting twice.
    item.RefToIncremented = true;
    refTo->FReferencedByLookupFields.append(FOwner);
    ++own->FRefToIncrementing;
    try {
        refTo->IncRefCount();
    } catch (...) {
        --own->FRefToIncrementing;
        item.RefToIncremented = false;
        RemoveFieldFromEnd(refTo->FReferencedByLookupFields, FOwner);
        throw;
    }
    --own->FRefToIncrementing;
}

void TTlmFieldLookup::ReleaseRefTo(int AIndex)
{
    TTlmFieldLookupItem &item = FItems[AIndex];
    if (!item.RefToIncremented)
        return;
    item.RefToIncremented = false;
    TTlmFieldHostTable *refTo = item.RefToValueField->Table();
    // A table already freeing its fields is not counted down, but the owner is still taken off its
    // list.
    if (!refTo->FreeingFields())
        refTo->DecRefCount();
    RemoveFieldFromEnd(refTo->FReferencedByLookupFields, FOwner);
}

void TTlmFieldLookup::ReleaseAllRefTo()
{
    for (int i = Count() - 1; i >= 0; --i)
        ReleaseRefTo(i);
}

// Several steps may read the same table, so the loop goes on after the first match.
void TTlmFieldLookup::ReleaseRefToTable(const TTlmFieldHostTable *ATable)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[i].RefToValueField->Table() == ATable)
            ReleaseRefTo(i);
}

// The record of the step's referenced table with the identifier, made current.
static bool LocateStepRecord(const TTlmFieldLookupItem &AItem, const TID &AID)
{
    TTlmFieldHostTable *table = AItem.RefToValueField->Table();
    // Either way the table's current record moves, which is why CalcCurrentValue calls this
    // between BeginRead and EndRead.
    if (AItem.RefSearchField)
        return table->Locate1(AItem.RefSearchField, TVariant(AID));
    return table->Locate(AID);
}

namespace
{
// A stored text field of a table, readable by row as the current-record
// protocol reads it: nothing calculated, no undecodable records, no
// password mask on its display text. Its kept blocks, if any, are decoded
// only for the records read (ReadyAt).
bool CalcLookupPlainText(TTlmField *AField)
{
    // Exact classes are compared because a derived class may read its text in another way; such a
    // field is refused here.
    const std::type_info &type = typeid(*AField);
    if (type != typeid(TTlmStringField) && type != typeid(TTlmMemoField) &&
        type != typeid(TTlmRefsField))
        return false;
    return !AField->Calc() && !AField->Aggregate() && !AField->HasUnreadableValues() &&
           !AField->Options().Contains(foPassword);
}

// What reading the record's value first does (BeforeValueAccess).
void CalcLookupReadyAt(TTlmField *AField, qint32 ARow)
{
    if (AField->DeferredData())
        AField->LoadDeferredRecord(ARow, -1);
}
} // namespace

// False means the text cannot be given this way and AOut is untouched; the value then has to come
// through the current record. True with a null text means the row has no reference. The row gives
// an entry number in the key column, the entry gives the identifiers, and these give the texts.
bool TTlmFieldLookup::TextByRow(qint32 ARow, QString &AOut)
{
    if (Count() != 1 || Calculating())
        return false;
    const TTlmFieldLookupItem &item = FItems[0];
    // (The kinds are told by their exact classes: cheaper than a cast.)
    if (item.RefSearchField || typeid(*item.OwnKeyField) != typeid(TTlmRefsField) ||
        !CalcLookupPlainText(item.OwnKeyField) || !CalcLookupPlainText(item.RefToValueField))
        return false;
    auto *refs = static_cast<TTlmRefsField *>(item.OwnKeyField);
    auto *value = static_cast<TTlmCustomStringBasedField *>(item.RefToValueField);
    if (ARow < 0 || ARow >= refs->Table()->DataTable()->RecordCount())
        return false;
    CalcLookupReadyAt(refs, ARow);
    const TStringColumn *column = refs->StoredColumn();
    // Entry 0 stands for no reference, and so does a row beyond the end of the stored column.
    const quint32 entry = column && ARow < column->Count() ? column->EntryOf(ARow) : 0;
    if (entry == 0) {
        AOut = QString();
        return true;
    }
    AcquireRefTo(0);
    TTlmFieldHostTable *refTo = value->Table();
    // The text given before for the same references, while nothing it was
    // read from changed.
    const int version = refTo->KeptReadsVersion();
    TTextsByEntry *kept = nullptr;
    // A negative version turns keeping off: kept stays null and the result is not stored at the
    // end.
    if (version >= 0) {
        if (!FTextsByEntry)
            FTextsByEntry = std::make_unique<TTextsByEntry>();
        kept = FTextsByEntry.get();
        // Entry numbers have a meaning only within one column and generation, and the texts only
        // for one value field, version and record count, so a change in any of the five drops them
        // all. While they hold, two rows with entry 7 share one text.
        if (kept->Column != column->Serial() || kept->Generation != column->StoreGeneration() ||
            kept->Value != value || kept->Version != version ||
            kept->Records != refTo->DataTable()->RecordCount()) {
            kept->Texts.clear();
            kept->Column = column->Serial();
            kept->Generation = column->StoreGeneration();
            kept->Value = value;
            kept->Version = version;
            kept->Records = refTo->DataTable()->RecordCount();
        }
        const auto found = kept->Texts.constFind(entry);
        if (found != kept->Texts.cend()) {
            AOut = *found;
            return true;
        }
    }
    const QString ids = column->EntryText(entry);
    if (ids.isEmpty()) {
        AOut = QString();
        return true;
    }
    // The referenced record's text; false when the table cannot find it
    // without moving its current record.
    const auto text = [&](const TID &AID, QString &AText) {
        qint32 row = -1;
        // Two different failures: a false return gives up the whole call, while true with a
        // negative row means the record does not exist and its text says so.
        if (!refTo->RowOfID(AID, row))
            return false;
        if (row < 0) {
            AText = RecordNotFoundText();
        } else {
            CalcLookupReadyAt(value, row);
            AText = value->TextAt(row);
        }
        return true;
    };
    bool done = true;
    QString result;
    refTo->BeginRead();
    try {
        // One identifier (the usual case) needs no list: as a join of the
        // one text gives it (an empty one null).
        if (!ids.contains(u',')) {
            done = text(ids, result);
            if (done && result.isEmpty())
                result = QString();
        } else {
            // Identifiers "12,15" with texts "A" and "B" give "A, B"; if 15 has no record, the
            // second part is the not-found text.
            QStringList texts;
            for (const TID &id : CommaTextToIDs(ids)) {
                texts.append(QString());
                if (!(done = text(id, texts.last())))
                    break;
            }
            result = texts.join(QStringLiteral(", "));
        }
    } catch (...) {
        refTo->EndRead();
        throw;
    }
    refTo->EndRead();
    // Checked after EndRead so that the read is closed on this path too. Texts gathered so far are
    // dropped and nothing is kept for the entry.
    if (!done)
        return false;
    if (kept)
        kept->Texts.insert(entry, result);
    AOut = result;
    return true;
}

void TTlmFieldLookup::CalcCurrentValue()
{
    TVariant value;
    bool first = true;
    for (int i = 0; i < Count(); ++i) {
        const TTlmFieldLookupItem &item = FItems[i];
        auto *refs = dynamic_cast<TTlmRefsField *>(item.OwnKeyField);
        // A multiple-reference key gives all its identifiers, any other key just its first. Steps
        // without an identifier are skipped before AcquireRefTo, so an empty key takes no
        // reference on the table.
        const TIDs ids = refs ? refs->Value() : IDToIDs(item.OwnKeyField->GetFirstID());
        if (ids.isEmpty())
            continue;
        AcquireRefTo(i);
        TTlmFieldHostTable *refTo = item.RefToValueField->Table();
        TVariant stepValue;
        refTo->BeginRead();
        try {
            if (refs) {
                const auto text = [&](const TID &AID) {
                    return LocateStepRecord(item, AID) ? item.RefToValueField->AsDisplayText()
                                                       : RecordNotFoundText();
                };
                if (ids.size() == 1) {
                    // As a join of the one text gives it (an empty one null).
                    const QString one = text(ids.first());
                    stepValue = TVariant(one.isEmpty() ? QString() : one);
                } else {
                    QStringList texts;
                    for (const TID &id : ids)
                        texts.append(text(id));
                    stepValue = TVariant(texts.join(QStringLiteral(", ")));
                }
            } else if (LocateStepRecord(item, ids.first())) {
                // A single reference passes the value on as a variant, keeping its type, unlike
                // the display texts joined above.
                stepValue = item.RefToValueField->AsVariant();
            } else if (dynamic_cast<TTlmCustomStringField *>(FOwner)) {
                // Only a string field can hold the not-found text; for other owners stepValue
                // stays as constructed.
                stepValue = TVariant(RecordNotFoundText());
            }
        } catch (...) {
            refTo->EndRead();
            throw;
        }
        refTo->EndRead();
        // One filled step keeps the type of its value. From the second on the result turns into
        // text: 5 and "abc" give "5, abc".
        if (first)
            value = stepValue;
        else
            value = TVariant(VarToText(value) + QStringLiteral(", ") + VarToText(stepValue));
        first = false;
    }
    FOwner->SetAsVariant(value);
}
