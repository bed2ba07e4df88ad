/*
 * Implements what table cells and fields share: flags passed down a tree of cells, calculated
 * values with a flag per record, and columns kept as undecoded blocks until they are needed. A
 * read goes through BeforeValueAccess for the table's current record, or BeforeAllValuesAccess for
 * the column; both decode what waits, then refuse records whose block failed, then calculate. A
 * write ends in ValueChanged, which marks the field modified and clears the flags of fields
 * depending on it. Blocks come in by DeferColumnBlock and are decoded for one record, for one
 * column, or for many fields in parallel by LoadDeferredValuesOf. Failures stay in FUnreadable as
 * record ranges, so the other blocks of a column remain usable.
 */
#include "engine/fields/unTlmField.h"

#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unColumns.h"
#include "engine/storage/unParallel.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/fields/unTlmFieldSaving.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"

#include <exception>

#include <malloc.h>

namespace
{
constexpr TLocalizedString sCustomValueFor{u"Custom value for %1", u"Особое значение для %1"};
// Thrown by CheckReadable: %1 is the table name, %2 the field name, %3 the text of the exception
// that stopped the block's decoding.
constexpr TLocalizedString sUnreadableValues{
    u"The values of the field %1.%2 of this record could not be read from the data file: %3",
    u"Не удалось прочитать из файла данных значения поля %1.%2 этой записи: %3"};
} // namespace

// ---------------------------------------------------------------- TTlmCustomDataCell

TTlmCustomDataCell::TTlmCustomDataCell(TTlmCustomFieldsContainer *AOwner)
    : FTable(AOwner->GetOwnerTable())
{
    SetOwner(AOwner);
}

TTlmCustomDataCell::~TTlmCustomDataCell() = default;

// The sub-cells are reached only when this cell's own flag changes, so a sub-cell set apart from
// its group is not brought back in line by repeating the group's present value. The sub-cells
// report their change before this cell does.
void TTlmCustomDataCell::SetCustomActive(bool AValue)
{
    if (FCustomActive == AValue)
        return;
    FCustomActive = AValue;
    for (TTlmCustomDataCell *cell : SubCells())
        cell->SetCustomActive(AValue);
    ReportChange(etcFieldAttribs);
}

// A group is null when all its sub-cells are, calculated ones included, though Clear and Copy pass
// those by. A cell without sub-cells is null. TTlmField values need their own answer from an
// override.
bool TTlmCustomDataCell::IsNull()
{
    for (TTlmCustomDataCell *cell : SubCells())
        if (!cell->IsNull())
            return false;
    return true;
}

// The conditions are made on first need. Until then the null pointer stands for "no condition",
// which UpdateActiveByModules reads as active.
TModuleDepending &TTlmCustomDataCell::ModuleDependingForWrite()
{
    if (!FModuleDepending)
        FModuleDepending = std::make_unique<TModuleDepending>();
    return *FModuleDepending;
}

// The condition is put on the cell and on its whole subtree, so a sub-cell holds it in its own
// right. ModulesChanged comes last, when the sub-cells have the condition too.
void TTlmCustomDataCell::NeedModule(int AModule)
{
    ModuleDependingForWrite().NeedModule(AModule);
    for (TTlmCustomDataCell *cell : SubCells())
        cell->NeedModule(AModule);
    ModulesChanged();
}

void TTlmCustomDataCell::NeedAnyModule(const TIntegerDynArray &AModules)
{
    ModuleDependingForWrite().NeedAnyModule(AModules);
    for (TTlmCustomDataCell *cell : SubCells())
        cell->NeedAnyModule(AModules);
    ModulesChanged();
}

// Adds to this cell alone, without walking the sub-cells or calling ModulesChanged. The sub-cells
// still follow, because UpdateActiveByModules hands them this cell's result as their parent's.
void TTlmCustomDataCell::NeedModules(const TModuleDepending &AModuleDepending)
{
    ModuleDependingForWrite().Add(AModuleDepending);
}

void TTlmCustomDataCell::SetModuleDepending(const TModuleDepending &AModuleDepending)
{
    ModuleDependingForWrite().Assign(AModuleDepending);
}

void TTlmCustomDataCell::UpdateActiveByModules(bool AParentActive,
                                               const TIntegerDynArray &AEnabledModules)
{
    // An inactive parent switches off the whole subtree whatever the cells' own conditions say:
    // with the group off, a sub-cell whose module is enabled is off as well. No change is reported
    // to the table from here.
    FActiveByModules =
        AParentActive &&
        (!FModuleDepending || FModuleDepending->ActiveForEnabledModules(AEnabledModules));
    for (TTlmCustomDataCell *cell : SubCells())
        cell->UpdateActiveByModules(FActiveByModules, AEnabledModules);
}

// Losing read access takes write access along. The early return needs both flags down already, so
// a cell that could only be read still passes the denial to its sub-cells.
void TTlmCustomDataCell::DenyReadAccess()
{
    if (!FUserHasReadAccess && !FUserHasWriteAccess)
        return;
    FUserHasReadAccess = false;
    FUserHasWriteAccess = false;
    for (TTlmCustomDataCell *cell : SubCells())
        cell->DenyReadAccess();
    ReportChange(etcFieldAttribs);
}

void TTlmCustomDataCell::DenyWriteAccess()
{
    if (!FUserHasWriteAccess)
        return;
    FUserHasWriteAccess = false;
    for (TTlmCustomDataCell *cell : SubCells())
        cell->DenyWriteAccess();
    ReportChange(etcFieldAttribs);
}

// A cell that is no TTlmField, such as a group, counts as stored, so that Clear and Copy enter it
// and ask again for its own sub-cells. Calculated fields are left out: their values come from the
// calculation and would be overwritten by it.
bool TTlmCustomDataCell::IsStoredCell(TTlmCustomDataCell *ACell)
{
    auto *field = dynamic_cast<TTlmField *>(ACell);
    return !field || field->IsDataField();
}

void TTlmCustomDataCell::Clear()
{
    for (TTlmCustomDataCell *cell : SubCells())
        if (IsStoredCell(cell))
            cell->Clear();
}

void TTlmCustomDataCell::Copy(TTlmCustomDataCell *ASource)
{
    if (!ASource)
        return;
    // Sub-cells are paired by position, not by name, and those without a partner are left alone:
    // with three own cells and two in the source, the first two are copied. Groups copied into
    // each other must therefore create their cells in the same order.
    const QList<TTlmCustomDataCell *> own = SubCells();
    const QList<TTlmCustomDataCell *> source = ASource->SubCells();
    for (qsizetype i = 0; i < own.size() && i < source.size(); ++i)
        if (IsStoredCell(own[i]))
            own[i]->Copy(source[i]);
}

void TTlmCustomDataCell::Copy(const TRowData &ARowData)
{
    for (TTlmCustomDataCell *cell : SubCells())
        if (IsStoredCell(cell))
            cell->Copy(ARowData);
}

void TTlmCustomDataCell::HideTheField()
{
    for (TTlmCustomDataCell *cell : SubCells())
        cell->HideTheField();
}

void TTlmCustomDataCell::ReportChange(TTlmTableChange AChange)
{
    // While the table frees its fields nothing is reported, since a listener would otherwise look
    // at a field list being taken apart.
    if (FTable && !FTable->FreeingFields())
        FTable->NotifyChanges(AChange);
}

QList<TTlmCustomDataCell *> TTlmCustomDataCell::SubCells() const
{
    // Direct children only, in their order in the tree; nodes of other kinds are skipped. The list
    // is built anew on each call, so a caller's loop does not depend on the tree staying
    // unchanged.
    QList<TTlmCustomDataCell *> cells;
    for (TNode *node = FirstSub(); node; node = node->NextSibling())
        if (auto *cell = dynamic_cast<TTlmCustomDataCell *>(node))
            cells.append(cell);
    return cells;
}

// ---------------------------------------------------------------- TTlmField

TTlmField::TTlmField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                     const QString &ACaption, const TTlmFieldOptions &AOptions)
    : TTlmCustomDataCell(AOwner), FOptions(AOptions), FFieldName(AFieldName),
      FCaption(ACaption.isEmpty() ? AFieldName : ACaption), FControlCaption(FCaption)
{
    // Each field starts as a data field, in both lists of the table. MakeCalculated takes it off
    // the data list later if it gets a calculation.
    FTable->FieldListAdd(this);
    FTable->DataFieldListAdd(this);
    FIsDataField = true;
    FTable->NotifyChanges(etcLayout);
    // The overrider is made on the owner, beside this field and not below it: a field "Price" gets
    // a boolean neighbour "PriceOverrider", hidden and required.
    if (AOptions.Contains(foUseOverrider))
        FOverrider = AOwner->AddBooleanField(AFieldName + QStringLiteral("Overrider"),
                                             FormatLocalizedString(sCustomValueFor, {ACaption}),
                                             {foHidden, foRequired});
}

TTlmField::~TTlmField()
{
    TTlmFieldHostTable *table = FTable;
    if (FModified)
        table->ForgetModifiedField(this);
    table->FieldListRemove(this);
    table->DataFieldListRemove(this);
    // Other fields may still list this one as a dependent and would reach a freed object when
    // their values change. When all fields go together the step is skipped: it would walk all
    // fields once per field, for lists that are about to vanish.
    if (!table->FFreeingAllFields)
        for (int i = 0; i < table->MadeFieldCount(); ++i)
            table->MadeFields(i)->RemoveDependentField(this);
    if (FLookup) {
        FLookup->ReleaseAllRefTo();
        table->LookupFieldListRemove(this);
    }
    FSavedValue.reset();
    // Listeners get the pointer while the members of TTlmField still exist, but the derived part
    // is already destroyed. They may use it to recognise the field; a virtual call through it does
    // not reach an override of a derived class.
    if (!table->FreeingFields()) {
        table->Notify(TlmTableNotifyFieldDestroying, NativeInt(this), 0);
        table->NotifyChanges(etcLayout);
    }
    FDependentFields.clear();
    FCalc.reset();
    FDeferredData.reset();
}

// Cuts the 4 characters of "TTlm" and the 5 of "Field" off the class name: "TTlmDateField" has 13
// characters, so 4 are taken from position 4, giving "Date". A derived class must keep to that
// pattern of name.
QString TTlmField::FieldType() const
{
    const QString name = ClassName();
    return name.mid(4, name.size() - 9);
}

void TTlmField::LoadValue(const TKnot &AKnot)
{
    const TKnotParam *param = AKnot.FindParam(FFieldName);
    // A missing parameter is passed on as nullptr, which a field can tell from a parameter present
    // with an empty text. MissingValueKeepsEmpty of the field kinds exists because the two may
    // mean different things.
    if (!param) {
        LoadValueText(nullptr);
        return;
    }
    const QString text = param->StringValue();
    LoadValueText(&text);
}

void TTlmField::LoadValueView(QStringView AText)
{
    const QString text = AText.toString();
    LoadValueText(&text);
}

void TTlmField::LoadValueDifference(const TKnot &AKnot)
{
    const TKnotParam *param = AKnot.FindParam(DifferenceParamName());
    if (!param) {
        LoadValueDifferenceText(nullptr);
        return;
    }
    const QString text = param->StringValue();
    LoadValueDifferenceText(&text);
}

void TTlmField::SetFieldName(const QString &AFieldName)
{
    if (AFieldName == FFieldName)
        return;
    // The field carries its new name before the table is told, so the old one is handed over for
    // the table to find the entry it has to rename.
    const QString old = FFieldName;
    FFieldName = AFieldName;
    FTable->FieldListRename(this, old);
}

int TTlmField::FieldIndex() const
{
    return FTable->FieldIndex(this);
}

void TTlmField::SetFieldIndex(int AIndex)
{
    FTable->FieldListMove(this, AIndex);
}

void TTlmField::SetOptions(const TTlmFieldOptions &AOptions)
{
    if (AOptions == FOptions)
        return;
    FOptions = AOptions;
    ReportChange(etcFieldAttribs);
}

void TTlmField::SetCaption(const QString &ACaption)
{
    if (ACaption == FCaption)
        return;
    FCaption = ACaption;
    ReportChange(etcFieldAttribs);
}

QString TTlmField::MacroDescriptionsPath() const
{
    // An invited field's path is the caption of the own reference field, then the external field's
    // path, joined by the character with code 1. The external field may be invited itself, so the
    // path grows by one part per level. If the external path is empty, the caption stands alone.
    if (FInvitedByOwnField && FInvitedExternalField) {
        QString path = FInvitedByOwnField->Caption();
        const QString external = FInvitedExternalField->MacroDescriptionsPath();
        if (!external.isEmpty())
            path += QChar(1) + external;
        return path;
    }
    return FCustomMacroDescriptionsPath;
}

TVariant TTlmField::NewRecordDefaultValue() const
{
    return FNewRecordDefaultValue.value_or(TVariant());
}

bool TTlmField::ReadOnly() const
{
    // Among calculations only those by event and by formula make a field read-only here. An
    // aggregate or a lookup does not, unless foReadOnly is in its options.
    return FOptions.Contains(foReadOnly) || FCalcByEvent || FCalcByFormula;
}

QStringList TTlmField::AdditValues()
{
    QStringList values;
    // The values belong to the current record: the companion field's text is parsed into a passing
    // knot on every call, and each child knot gives one entry in its order.
    if (!FAdditValuesField || FAdditValuesField->IsNull())
        return values;
    TKnot knot(QStringLiteral("Addits"));
    knot.SetAsText(FAdditValuesField->Value());
    for (TKnot *child = knot.FirstKnot(); child; child = child->NextSiblingKnot())
        values.append(child->ReadStr(QStringLiteral("Value")));
    return values;
}

// The options are asked in the order left, centre, right, so the first one found wins if several
// are set. Without any, the field kind decides.
TAlignment TTlmField::Alignment() const
{
    if (FOptions.Contains(foAlignLeft))
        return taLeftJustify;
    if (FOptions.Contains(foAlignCenter))
        return taCenter;
    if (FOptions.Contains(foAlignRight))
        return taRightJustify;
    return GetDefaultAlignment();
}

void TTlmField::HideTheField()
{
    // foHidden replaces the weaker foHideByDefault and foMinor, so the three do not stand
    // together. ShowTheField removes the hiding options but does not bring foMinor back.
    SetOptions(FOptions + foHidden - TTlmFieldOptions{foHideByDefault, foMinor});
}

void TTlmField::ShowTheField()
{
    SetOptions(FOptions - TTlmFieldOptions{foHidden, foHideByDefault});
}

// ---- calculations

void TTlmField::MakeCalculated(std::unique_ptr<TTlmCustomFieldCellCalc> ACalc)
{
    // A calculated field leaves the data list once, however often its calculation is replaced.
    // From then on IsDataField is false, and its group's Clear and Copy pass it by.
    if (FIsDataField) {
        FTable->DataFieldListRemove(this);
        FIsDataField = false;
    }
    FCalc = std::move(ACalc);
    // These pointers are views of the object FCalc owns, null where it is of another kind. They
    // must be set again whenever FCalc changes, or they would point at a destroyed calculation.
    FCalcByEvent = dynamic_cast<TTlmFieldCalcByEvent *>(FCalc.get());
    FCalcByFormula = dynamic_cast<TTlmFieldCalcByFormula *>(FCalc.get());
    FAggregate = dynamic_cast<TTlmFieldAggregate *>(FCalc.get());
    FLookup = dynamic_cast<TTlmFieldLookup *>(FCalc.get());
}

void TTlmField::InitCalcByEvent(const TTlmFieldDynArray &ADependentOnFields,
                                std::function<void()> AOnCalc,
                                std::function<void()> AOnCalcWholeColumn)
{
    MakeCalculated(std::make_unique<TTlmFieldCalcByEvent>(this, std::move(AOnCalc),
                                                          std::move(AOnCalcWholeColumn)));
    for (TTlmField *source : ADependentOnFields) {
        source->AddDependentField(this);
        // One level of transitivity: whoever depends on a source calculated by
        // event depends on this field too.
        if (source->CalcByEvent())
            for (int i = 0; i < FTable->FieldCount(); ++i) {
                TTlmField *other = FTable->Fields(i);
                // Here the other field is one that the source itself is calculated from. With B
                // calculated from A and C from B, A's list gets C as well. The reset walk stops at
                // a dependent that is not calculated, so without this link a change of A could
                // miss C while B holds no flag. It finds only links made before, so B must be set
                // up before C.
                if (other != this && other->FDependentFields.contains(source))
                    other->AddDependentField(this);
            }
    }
}

void TTlmField::InitCalcByFormula()
{
    MakeCalculated(std::make_unique<TTlmFieldCalcByFormula>(this));
}

// The aggregate becomes a dependent of each field it reads, so a change in any of them clears its
// flag. Unlike InitCalcByEvent, no further links are added to the fields behind those.
void TTlmField::InitAggregate(const TTlmFieldDynArray &AFields, TTlmField *ASetValueField)
{
    MakeCalculated(std::make_unique<TTlmFieldAggregate>(this, AFields, ASetValueField));
    for (TTlmField *field : AFields)
        field->AddDependentField(this);
}

void TTlmField::InitLookup(TTlmCustomRefField *AOwnKeyField, TTlmField *ARefToValueField,
                           TTlmCustomRefField *ARefSearchField)
{
    InitLookup(TTlmCustomRefFieldDynArray{AOwnKeyField}, TTlmFieldDynArray{ARefToValueField},
               TTlmCustomRefFieldDynArray{ARefSearchField});
}

void TTlmField::InitLookup(const TTlmCustomRefFieldDynArray &AOwnKeyFields,
                           const TTlmFieldDynArray &ARefToValueFields,
                           const TTlmCustomRefFieldDynArray &ARefSearchFields)
{
    auto lookup = std::make_unique<TTlmFieldLookup>(this);
    // Items are made while both a key and a value field exist; a missing search field is passed as
    // nullptr. Only the own key fields list this field as a dependent here, not the value fields
    // of the referenced table.
    for (qsizetype i = 0; i < AOwnKeyFields.size() && i < ARefToValueFields.size(); ++i) {
        lookup->AddItem(AOwnKeyFields[i], ARefToValueFields[i],
                        i < ARefSearchFields.size() ? ARefSearchFields[i] : nullptr);
        AOwnKeyFields[i]->AddDependentField(this);
    }
    MakeCalculated(std::move(lookup));
    FTable->LookupFieldListAdd(this);
}

// A duplicate is ignored. A new dependent may have a flag column, so the remembered finding that
// no dependent has one is dropped; otherwise ResetDependentsCalculatedSlow could go on skipping
// it. RemoveDependentField needs no such step, as a removal brings no flags.
void TTlmField::AddDependentField(TTlmField *AField)
{
    if (!FDependentFields.contains(AField)) {
        FDependentFields.append(AField);
        FNoDependentFlagsAt.store(NotCheckedYet, std::memory_order_relaxed);
    }
}

void TTlmField::RemoveDependentField(TTlmField *AField)
{
    FDependentFields.removeAll(AField);
}

// Only writes to the log; the callers go on after it, so each of them still has to cope with the
// bad index.
void TTlmField::LogRecordIndex(const char *AOperation) const
{
    LogError(FTable->TableName() + QLatin1Char('.') + FFieldName + QLatin1Char('.') +
             QLatin1String(AOperation));
}

void TTlmField::BeforeValueAccess()
{
    const qint32 index = FTable->CurrentRecordIndex();
    if (index < 0)
        LogRecordIndex("BeforeValueAccess RecordIndex");
    if (FTable->RefCount() < 1)
        LogRecordIndex("BeforeValueAccess RefCount");
    // Most often nothing waits to be decoded or checked: no call then (a
    // lookup per applied action comes here).
    if (FDeferredData)
        LoadDeferredRecord(ValueIndex(), -1);
    // Must follow the decoding above, which may have just recorded this record's block as
    // unreadable. Checked earlier, the first read would return an empty value instead of the
    // error.
    if (!FUnreadable.isEmpty())
        CheckReadable(ValueIndex());
    TTlmCustomFieldCellCalc *calc = FCalc.get();
    // FCalculating lets a calculation read its own field: it gets the value as it stands rather
    // than starting itself again without end. Without a current value, or with the record's flag
    // set, there is nothing to do.
    if (!calc || calc->FCalculating || ValueIndex() < 0 || calc->Calculated(index))
        return;
    FTable->LockNotifies();
    calc->FCalculating = true;
    try {
        calc->CalcCurrentValue();
    } catch (...) {
        // The record's flag stays unset after a failure, so the next read calculates again. The
        // lock and FCalculating must be undone on this path too, or the table would stay silent
        // and the field would not be calculated any more.
        calc->FCalculating = false;
        FTable->UnlockNotifies();
        throw;
    }
    calc->FCalculating = false;
    calc->SetCalculated(index, true);
    FTable->UnlockNotifies();
}

void TTlmField::BeforeAllValuesAccess()
{
    if (FDeferredData)
        LoadDeferredValues(-1);
    if (!FUnreadable.isEmpty())
        CheckReadable(-1);
    TTlmCustomFieldCellCalc *calc = FCalc.get();
    if (!calc || calc->AllCalculated())
        return;
    // A calculation that has no procedure for the whole column is run record by record, through
    // the same path as a single read; records already calculated are skipped there.
    if (!calc->HasWholeColumnProc()) {
        FTable->ForEachRead([this] { BeforeValueAccess(); }, feoNoSetWaitCursor);
        return;
    }
    FTable->LockNotifies();
    calc->FCalculating = true;
    try {
        // The whole-column procedure starts from a clean column: old flags go and all values are
        // cleared, including those calculated singly before. FillCalculated comes last, so an
        // exception leaves no record marked and the next access starts over.
        ResetAllValuesCalculated();
        FTable->ForEachRead([this] { Clear(); }, {});
        calc->CalcWholeColumn();
        calc->FillCalculated();
    } catch (...) {
        calc->FCalculating = false;
        FTable->UnlockNotifies();
        throw;
    }
    calc->FCalculating = false;
    FTable->UnlockNotifies();
}

void TTlmField::ResetDependentsCalculatedSlow(qint32 AIndex)
{
    // Loading and applying transactions change values by the million before
    // anything is calculated: then no dependent has a flag column, and once
    // that is known the walk is skipped until a column is made somewhere.
    const quint64 made = CalculatedColumnsMade();
    if (FNoDependentFlagsAt.load(std::memory_order_relaxed) == made)
        return;
    bool anyFlags = false;
    for (TTlmField *dependent : FDependentFields) {
        TTlmCustomFieldCellCalc *calc = dependent->Calc();
        if (!calc || !calc->CalculatedColumn())
            continue;
        anyFlags = true;
        // The walk goes down only through dependents whose flag is set, and clears the flag before
        // descending. So it does not visit the same chain twice for one record, and fields that
        // depend on each other do not make it endless.
        if (calc->Calculated(AIndex)) {
            calc->SetCalculated(AIndex, false);
            dependent->ResetDependentsCalculated(AIndex);
        }
    }
    // The count taken before the walk is stored, not the present one. A flag column made in the
    // meantime then makes the two differ, and the next call walks again.
    if (!anyFlags)
        FNoDependentFlagsAt.store(made, std::memory_order_relaxed);
}

void TTlmField::ResetCurValueCalculated()
{
    const qint32 index = FTable->CurrentRecordIndex();
    if (index < 0)
        LogRecordIndex("ResetCurValueCalculated RecordIndex");
    if (!FCalc || ValueIndex() < 0 || !FCalc->Calculated(index))
        return;
    FCalc->SetCalculated(index, false);
    ResetDependentsCalculated(index);
    // With no one holding the table only its version moves; otherwise the change is noted as one
    // of the current record.
    if (FTable->RefCount() < 1)
        FTable->IncVersion();
    else
        FTable->NoteChanges(etcCurrentRecordData);
}

void TTlmField::FreeDependentsCalculated()
{
    for (TTlmField *dependent : FDependentFields) {
        TTlmCustomFieldCellCalc *calc = dependent->Calc();
        // The flags are freed before descending and a dependent without any is passed by, so
        // circular dependencies end here as well.
        if (calc && calc->AnyCalculated()) {
            calc->FreeCalculated();
            dependent->FreeDependentsCalculated();
        }
    }
}

void TTlmField::ResetAllValuesCalculated()
{
    if (!FCalc || !FCalc->AnyCalculated())
        return;
    FCalc->FreeCalculated();
    FreeDependentsCalculated();
    if (FTable->RefCount() < 1)
        FTable->IncVersion();
    else if (RecordCount() > 0)
        FTable->NotifyChanges(etcData);
}

// ---- the value protocol

void TTlmField::ValueChangingSlow()
{
    // A bad index is logged and the call goes on. The index is also given as the upper limit of
    // the decoding, so changing a record added after the kept blocks does not make a field without
    // pending values decode its column.
    const qint32 index = FTable->CurrentRecordIndex();
    if (index < 0)
        LogRecordIndex("ValueChanging RecordIndex");
    // A record whose value could not be decoded may still change in memory
    // (transactions applied to it): it stays unreadable, and the table
    // cannot be saved. A pending value is stored before it is overwritten.
    LoadDeferredRecord(index, index);
}

void TTlmField::ValueChanged()
{
    // The rare steps out of line, so that the common one (a record current,
    // no dependent flags to clear, the table quiet about changed records, as
    // while it loads) costs few instructions: every value stored comes here.
    auto rarely = [](TTlmField *AField) Q_NEVER_INLINE {
        TTlmFieldHostTable *table = AField->FTable;
        const qint32 index = table->CurrentRecordIndex();
        if (index < 0)
            AField->LogRecordIndex("ValueChanged RecordIndex");
        // The table is told of a modified field once, when the flag goes up. The destructor takes
        // the field off that record again by the same flag.
        if (!AField->FModified) {
            AField->FModified = true;
            table->NoteModifiedField(AField);
        }
        table->SetHasModifiedFields(true);
        if (index >= 0 && index < AField->RecordCount())
            AField->ResetDependentsCalculated(index);
        if (AField->FIsDataField)
            table->NoteChanges(etcCurrentRecordData);
    };
    TTlmFieldHostTable *table = FTable;
    // Each test guards one step of the rare path: a missing record must be logged, flag columns
    // made since the last walk must be looked at, and a table that listens must hear of the
    // change. Only data fields report changes, so the last test is for them alone.
    if (table->CurrentRecordIndex() < 0 ||
        FNoDependentFlagsAt.load(std::memory_order_relaxed) !=
            GTlmCalculatedColumnsMade.load(std::memory_order_relaxed) ||
        (FIsDataField && (table->FQuietChanges & etcCurrentRecordData) != etcCurrentRecordData)) {
        rarely(this);
        return;
    }
    if (!FModified) {
        FModified = true;
        table->NoteModifiedField(this);
    }
    table->SetHasModifiedFields(true);
}

// ---- deferred data

void TTlmField::DeferColumnValues(
    const TTlmDeferredFieldsFormat *AFormat, ByteReader &ASrcData,
    std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> AMetadata,
    const TBooleanDynArray &ARecordsToLoad, qsizetype ASize)
{
    // Taking the bytes moves the stream past the block, so the caller can go on with whatever
    // follows. No keeper is passed, which makes DeferColumnBlock copy the bytes: they need not
    // outlive the stream.
    const char *block = ASrcData.Take(ASize);
    DeferColumnBlock(AFormat, QByteArrayView(block, ASize), nullptr, std::move(AMetadata),
                     ARecordsToLoad);
}

void TTlmField::DeferColumnBlock(
    const TTlmDeferredFieldsFormat *AFormat, QByteArrayView ABlock,
    std::shared_ptr<const void> AKeeper,
    std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> AMetadata,
    const TBooleanDynArray &ARecordsToLoad, qint32 AOffset, qint32 ACount)
{
    auto item = std::make_unique<TTlmFieldDeferredDataItem>();
    item->Format = AFormat;
    // With a keeper the block remains a view into memory that the keeper holds alive until the
    // block is decoded. Without one the bytes are copied.
    if (AKeeper) {
        item->Keeper = std::move(AKeeper);
        item->Kept = ABlock;
    } else {
        item->Data = ABlock.toByteArray();
    }
    item->RecordsToLoad = ARecordsToLoad;
    item->Metadata = std::move(AMetadata);
    // The block's place is fixed now, while the table knows where loading stands. With a loading
    // index of 5000 and an offset of 200 it begins at 5200; with a negative ACount and 8000
    // records in the table it covers the remaining 2800. The records must therefore exist before
    // the block is deferred.
    item->BeginIndex = qMax(FTable->BinaryLoadingIndex(), 0) + AOffset;
    item->RecordCount = ACount >= 0 ? ACount : RecordCount() - item->BeginIndex;
    if (!FDeferredData)
        FDeferredData = std::make_unique<TTlmFieldDeferredData>();
    FDeferredData->Add(std::move(item));
}

// The general form: the selected values go into the chunk one after another, and texts go into the
// string list, shared through the lookup. LoadColumnBlock reads exactly this layout, so a field
// kind that changes one must change the other.
void TTlmField::WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut)
{
    ByteWriter w(AOut.Chunk);
    TStringIndexLookup lookup;
    WriteColumnValues(w, ARecords.Flags(), AOut.Strings, lookup);
}

void TTlmField::LoadColumnBlock(qint32 ABeginIndex, qint32 ACount,
                                const TBooleanDynArray &ARecordsToLoad, TTlmFieldBlockData &ABlock)
{
    ByteReader reader(ABlock.Chunk());
    LoadColumnValues(ABeginIndex, ACount, ARecordsToLoad, ABlock.Strings(), reader);
}

namespace
{
// The records of each block and of the field's blocks after it: what the
// columns are sized for when a block is stored.
std::vector<qint64> RestRecordCounts(
    const std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> &AItems)
{
    // Summed from the back: blocks of 100, 200 and 50 records give 350, 250 and 50. A column can
    // then make room for all that is still to come when its first block is stored.
    std::vector<qint64> rest(AItems.size(), 0);
    qint64 count = 0;
    for (size_t i = AItems.size(); i-- > 0;) {
        count += AItems[i]->RecordCount;
        rest[i] = count;
    }
    return rest;
}

// Deciphers and inflates a kept block into AData; the failure, if any.
std::exception_ptr FieldExtractBlock(const TTlmFieldDeferredDataItem &AItem,
                                     TTlmFieldBlockData &AData)
{
    try {
        // A block viewed through a keeper may be deciphered where it lies, so its bytes are spent
        // after the first extraction. That is why the callers look for a result made ahead before
        // they extract.
        AData.InPlace = AItem.Keeper ? const_cast<char *>(AItem.Kept.data()) : nullptr;
        AItem.Format->ExtractFieldBlock(AItem.Block(), AItem.Metadata.get(), AData);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The kept block deciphered and inflated into AData: the one made ahead of
// need when there is one, else made now; the failure, if any.
std::exception_ptr FieldExtractedBlock(TTlmFieldDeferredDataItem &AItem,
                                       std::unique_ptr<TTlmFieldBlockData> &AData)
{
    // Whichever way is taken, AData is set on return even with an error, and DecodeDeferredBlocks
    // relies on that when it fills in the record count.
    if (AItem.AheadDone && AItem.Ahead) {
        AData = std::move(AItem.Ahead);
        return AItem.AheadError;
    }
    AData = std::make_unique<TTlmFieldBlockData>();
    return FieldExtractBlock(AItem, *AData);
}
} // namespace

void TTlmField::DecodeKeptBlocksAhead(bool AEndsOnly)
{
    // A looked-up value reads its own table's key fields.
    if (FLookup)
        for (TTlmCustomRefField *key : FLookup->OwnKeyFields())
            if (key && key != this)
                key->DecodeKeptBlocksAhead();
    // A second call while the blocks are being decoded ahead would start the same work twice. The
    // work below uses the item and its own copy of the preparer, not the field.
    if (!FDeferredData || FDeferredData->DecodingAhead())
        return;
    FDeferredData->DecodeAhead([prepare = BlockPreparer()](TTlmFieldDeferredDataItem &AItem) {
        // Read already (ExtractBlockAhead): its bytes may lie deciphered in
        // place, and cannot be deciphered again.
        if (AItem.AheadDone && AItem.Ahead)
            return;
        // Made before the block is touched: a block deciphered in place
        // cannot be deciphered again.
        auto data = std::make_unique<TTlmFieldBlockData>();
        AItem.AheadError = FieldExtractBlock(AItem, *data);
        if (!AItem.AheadError && prepare) {
            // A block the kind cannot read is read again when stored, and
            // fails there as it would have.
            try {
                BigMemory::TFillScope filling;
                prepare(AItem, *data);
            } catch (...) {
                data->ClearPrepared();
            }
        }
        // The data are kept even when the extraction failed: together with AheadDone they tell
        // later callers to report AheadError rather than extract the block once more.
        AItem.Ahead = std::move(data);
        AItem.AheadDone = true;
    }, AEndsOnly);
}

std::exception_ptr TTlmField::ExtractBlockAhead(TTlmFieldDeferredDataItem &AItem)
{
    // A repeated call returns the first outcome. The extracted data stay in the item, where
    // DecodeBlock or FieldExtractedBlock picks them up.
    if (!(AItem.AheadDone && AItem.Ahead)) {
        auto data = std::make_unique<TTlmFieldBlockData>();
        AItem.AheadError = FieldExtractBlock(AItem, *data);
        AItem.Ahead = std::move(data);
        AItem.AheadDone = true;
    }
    return AItem.AheadError;
}

std::exception_ptr TTlmField::DecodeBlock(TTlmFieldDeferredDataItem &AItem,
                                          TTlmFieldBlockData &AData)
{
    TTlmFieldBlockData *data = &AData;
    // Errors are returned, not thrown, since this runs on worker threads. A block extracted ahead
    // is stored from its own data, which do not know the rest of the load yet, so the count is
    // carried over from AData first.
    if (AItem.AheadDone && AItem.Ahead) {
        if (AItem.AheadError)
            return AItem.AheadError;
        AItem.Ahead->RestRecordCount = AData.RestRecordCount;
        data = AItem.Ahead.get();
    } else {
        // Decoded here and now, on the field's own thread: the column may
        // take the chunk itself.
        AData.ChunkRoom = ChunkRoomFor(AItem.RecordCount, AData.RestRecordCount,
                                       AItem.RecordsToLoad);
        std::exception_ptr error = FieldExtractBlock(AItem, AData);
        // AData comes from a pool and serves blocks of other fields next. The room offered belongs
        // to this field's column, so it must not stay behind, after a failure either.
        AData.ChunkRoom = {};
        if (error)
            return error;
    }
    try {
        // The columns take pages made present at once; the passing buffers
        // above, refilled from block to block, do not.
        BigMemory::TFillScope filling;
        LoadColumnBlock(AItem.BeginIndex, AItem.RecordCount, AItem.RecordsToLoad, *data);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void TTlmField::BlockUnreadable(const TTlmFieldDeferredDataItem &AItem,
                                std::exception_ptr AError)
{
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("LoadDeferredValues ") + FTable->TableName() + u'.' +
                       FieldName(),
                   e);
        // The range is what CheckReadable later compares records with, so one bad block does not
        // bar the rest of the column. Callers come here after the parallel part is over; the list
        // has no lock.
        FUnreadable.append({AItem.BeginIndex, AItem.RecordCount, ExceptionText(e)});
    }
}

void TTlmField::LoadDeferredValues(qint32 AUpToIndex)
{
    // A negative limit decodes whatever waits. Otherwise a limit beyond the last kept or pending
    // record means the blocks do not concern it: if they end at record 999, a limit of 1000 leaves
    // them kept and 999 decodes them all.
    if (!FDeferredData ||
        (AUpToIndex >= 0 &&
         AUpToIndex > qMax(FDeferredData->LastRecordIndex(), LastPendingIndex())))
        return;
    // Taken out first: decoding stores without the value protocol, and a
    // failing block is not tried again. Each block stands for its own file's
    // records: one that fails leaves the others decoded. The blocks are
    // deciphered and inflated side by side, then stored here in order. The
    // data stay while pending values remain, so that a failure storing them
    // leaves them reachable.
    auto items = FDeferredData->TakeItems();
    if (LastPendingIndex() < 0)
        FDeferredData.reset();
    DecodeDeferredBlocks(std::move(items), false);
    if (FDeferredData) {
        LoadPendingValues();
        FDeferredData.reset();
    }
    FTable->DataTable()->TrimColumns();
}

void TTlmField::LoadDeferredRecord(qint32 AIndex, qint32 AUpToIndex)
{
    if (!FDeferredData)
        return;
    // A record's value stored alone (a screen's records, one by one).
    const BigMemory::TFewValuesScope fewValues;
    // AUpToIndex matters only to fields that cannot hold pending values: one read decodes their
    // whole column. The others need just AIndex and store that one value.
    if (!KeepsBlocksPending()) {
        LoadDeferredValues(AUpToIndex);
        return;
    }
    // A record outside the kept blocks (one added since) needs nothing.
    if (AIndex < 0 || AIndex > qMax(FDeferredData->LastRecordIndex(), LastPendingIndex()))
        return;
    // The order matters: first the record's block is turned into pending values, then the single
    // value is taken from those. Once neither blocks nor pending values are left the data are
    // dropped, and later reads skip this method.
    if (FDeferredData->Count() > 0)
        KeepDeferredBlocksPending(AIndex);
    LoadPendingValue(AIndex);
    if (FDeferredData->Count() == 0 && LastPendingIndex() < 0)
        FDeferredData.reset();
}

void TTlmField::KeepDeferredBlocksPending(qint32 AIndex)
{
    // Only the block that holds the record: the others stay as kept, far
    // smaller than their texts, until a record of theirs is read.
    DecodeDeferredBlocks(FDeferredData->TakeItemsOf(AIndex), true);
}

void TTlmField::DecodeDeferredBlocks(
    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> AItems, bool AKeepPending)
{
    std::vector<std::unique_ptr<TTlmFieldBlockData>> blocks(AItems.size());
    std::vector<std::exception_ptr> errors(AItems.size());
    const std::vector<qint64> rest = RestRecordCounts(AItems);
    // Each worker writes to its own slot of the two arrays, which were sized beforehand, so no
    // lock is needed. The record count is set after the extraction because that call puts a new
    // object into the slot.
    RunParallel(int(AItems.size()), [&](int i) {
        errors[size_t(i)] = FieldExtractedBlock(*AItems[size_t(i)], blocks[size_t(i)]);
        blocks[size_t(i)]->RestRecordCount = rest[size_t(i)];
    });
    // Stored now, the columns take pages made present at once, as in a
    // whole pass.
    std::optional<BigMemory::TFillScope> filling;
    if (!AKeepPending)
        filling.emplace();
    for (size_t i = 0; i < AItems.size(); ++i) {
        const TTlmFieldDeferredDataItem &item = *AItems[i];
        if (!errors[i]) {
            try {
                if (AKeepPending)
                    KeepBlockPending(item.BeginIndex, item.RecordCount, item.RecordsToLoad,
                                     *blocks[i]);
                else
                    LoadColumnBlock(item.BeginIndex, item.RecordCount, item.RecordsToLoad,
                                    *blocks[i]);
            } catch (const std::exception &) {
                errors[i] = std::current_exception();
            }
        }
        if (errors[i])
            BlockUnreadable(item, errors[i]);
        // The buffers and the kept bytes are freed block by block, so that they do not all stay in
        // memory until the last one is stored.
        blocks[i].reset();
        AItems[i].reset();
    }
}

void TTlmField::LoadDeferredValuesOf(const TTlmFieldDynArray &AFields)
{
    // The fields that decode on their own take their blocks out here; the
    // workers decode them, and failures are recorded back on this thread.
    struct TFieldJob {
        TTlmField *Field;
        std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> Items;
        std::vector<std::pair<size_t, std::exception_ptr>> Failures;
    };
    std::vector<TFieldJob> jobs;
    for (TTlmField *field : AFields) {
        if (!field || !field->FDeferredData)
            continue;
        // Fields that may not decode beside others, or that hold pending values, are finished here
        // on the calling thread before any worker starts.
        if (!field->CanLoadInParallel() || field->LastPendingIndex() >= 0) {
            field->LoadDeferredValues(-1);
            continue;
        }
        field->PrepareColumnLoad();
        jobs.push_back({field, field->FDeferredData->TakeItems(), {}});
        field->FDeferredData.reset();
    }
    if (jobs.empty())
        return;
    // The fields of most kept bytes first, so that the longest jobs do not
    // start last.
    auto keptBytes = [](const TFieldJob &AJob) {
        qsizetype bytes = 0;
        for (const auto &item : AJob.Items)
            bytes += item->Block().size();
        return bytes;
    };
    // The sizes come from the bytes as kept, not inflated, so they are an estimate of the work.
    // Fields of equal size keep the order they were given in.
    std::stable_sort(jobs.begin(), jobs.end(), [&](const TFieldJob &a, const TFieldJob &b) {
        return keptBytes(a) > keptBytes(b);
    });
    // The blocks go field by field, each field's in its order. A block's
    // pages in its file go back as soon as it is stored (below), and a
    // column takes more than its block's bytes in the file, so what the
    // load holds only grows, up to what it holds when done. File by file,
    // every column being filled had its last huge page present ahead of its
    // records (some 40 arrays of a million records, a megabyte each on
    // average) while the files after were still whole: a typed load of a
    // million records in five yearly files peaked at 219-225 MB for 192 MB
    // held, four files in; field by field at about 207 MB, at its end.
    struct TBlockTask {
        size_t Job;
        size_t Item;
    };
    std::vector<TBlockTask> tasks;
    std::vector<std::vector<qint64>> rests;
    for (size_t j = 0; j < jobs.size(); ++j) {
        rests.push_back(RestRecordCounts(jobs[j].Items));
        for (size_t i = 0; i < jobs[j].Items.size(); ++i)
            tasks.push_back({j, i});
    }
    // The chain of a task is its field: two fields with 2 and 3 blocks give 0, 0, 1, 1, 1. Tasks
    // of one chain must not overlap, because they fill the same columns and append to the same
    // failure list without a lock.
    std::vector<int> chains;
    for (const TBlockTask &task : tasks)
        chains.push_back(int(task.Job));
    {
        TTlmFieldBlockDataPool pool;
        RunParallelChains(int(tasks.size()), chains, [&](int t) {
            const TBlockTask &task = tasks[size_t(t)];
            TFieldJob &job = jobs[task.Job];
            TTlmFieldDeferredDataItem &item = *job.Items[task.Item];
            std::unique_ptr<TTlmFieldBlockData> data = pool.Take();
            data->RestRecordCount = rests[task.Job][task.Item];
            if (std::exception_ptr error = job.Field->DecodeBlock(item, *data))
                job.Failures.emplace_back(task.Item, error);
            // The block's bytes are no longer needed (deciphered in place,
            // nothing reads them again): the pages of a view into its file
            // go back now rather than with the file's last block, so that
            // the file's bytes shrink as its blocks are stored.
            if (item.Keeper)
                BigMemory::GiveBackPages(const_cast<char *>(item.Kept.data()),
                                         size_t(item.Kept.size()));
            item.Keeper.reset();
            item.Data = QByteArray();
            item.Ahead.reset();
            // The last block of a field ends its chain, so its columns are full by now and can
            // give back spare room while other fields are still loading.
            if (task.Item + 1 == job.Items.size())
                job.Field->TrimLoadedColumns();
            pool.Give(std::move(data));
        });
    }
    // The workers dropped the bytes of the blocks but left the items, whose begin index and record
    // count are needed here to mark the unreadable range.
    for (TFieldJob &job : jobs)
        for (const auto &failure : job.Failures)
            job.Field->BlockUnreadable(*job.Items[failure.first], failure.second);
    // The columns filled give back the room kept for growing.
    std::vector<TTable *> tables;
    // Several fields may belong to one table, so the tables are gathered without duplicates and
    // each is trimmed once.
    for (const TFieldJob &job : jobs)
        if (std::find(tables.begin(), tables.end(), job.Field->FTable->DataTable()) ==
            tables.end())
            tables.push_back(job.Field->FTable->DataTable());
    for (TTable *table : tables)
        table->TrimColumns();
    // The kept blocks and the workers' passing buffers go back to the system
    // rather than staying with the allocator's per-thread heaps.
    jobs.clear();
    malloc_trim(0);
}

void TTlmField::PrepareWholePass(const TTlmFieldDynArray &AFields)
{
    // Decoding together comes first, so that the calls below find little left to decode and mainly
    // check and calculate. They throw at the first field with an unreadable block.
    LoadDeferredValuesOf(AFields);
    for (TTlmField *field : AFields)
        if (field)
            field->BeforeAllValuesAccess();
}

void TTlmField::CheckReadable(qint32 AIndex) const
{
    // A negative index asks for the whole column, so any failed block refuses it. Otherwise a
    // range with begin 100 and count 50 refuses records 100 to 149.
    for (const TUnreadableRange &range : FUnreadable)
        if (AIndex < 0 || (AIndex >= range.Begin && AIndex < range.Begin + range.Count))
            throw EDataError(FormatLocalizedString(sUnreadableValues,
                                                   {FTable->TableName(), FieldName(), range.Error}));
}

void TTlmField::RowRemoved(qint32 ARow)
{
    // Keeps the ranges on the same records after a row is gone. For records 10 to 14, removing row
    // 4 moves the begin to 9, removing row 12 leaves a count of 4, and removing row 15 changes
    // nothing. A range that runs empty is dropped; walking backwards keeps the remaining positions
    // valid.
    for (qsizetype i = FUnreadable.size() - 1; i >= 0; --i) {
        TUnreadableRange &range = FUnreadable[i];
        if (ARow < range.Begin)
            --range.Begin;
        else if (ARow < range.Begin + range.Count && --range.Count == 0)
            FUnreadable.removeAt(i);
    }
}

void TTlmField::LoadColumnValuesNow(ByteReader &AStream, const QStringList &AStrings,
                                    const TBooleanDynArray &ARecordsToLoad)
{
    // Blocks deferred by earlier loads are stored first, then the values of this stream from the
    // loading index up to the last record.
    LoadDeferredValues(-1);
    const qint32 begin = qMax(FTable->BinaryLoadingIndex(), 0);
    LoadColumnValues(begin, RecordCount() - begin, ARecordsToLoad, AStrings, AStream);
}

void TTlmField::ClearDeferredData()
{
    // Forgets the kept blocks without decoding them, together with the failures and pending values
    // that came from them. What was not read by then is lost to the field.
    FDeferredData.reset();
    FUnreadable.clear();
    ClearPendingValues();
}

// ---- column blocks

QList<qint32> TTlmField::SelectedRecords(const TBooleanDynArray &ARecordsToSave) const
{
    QList<qint32> records;
    const qint32 count = RecordCount();
    // An empty flag array means all records. In an array shorter than the table, the records
    // beyond its end are not selected.
    for (qint32 i = 0; i < count; ++i)
        if (ARecordsToSave.isEmpty() || (i < ARecordsToSave.size() && ARecordsToSave[i]))
            records.append(i);
    return records;
}

qint64 TTlmField::ExpectedBlockCount(qint32 ACount, const TBooleanDynArray &ARecordsToLoad)
{
    // A block holds an entry for each record that was saved, wanted or not. With flags for 10
    // records of which 7 are loaded, 10 entries are expected although ACount is 7.
    return ARecordsToLoad.isEmpty() ? qint64(ACount) : qint64(ARecordsToLoad.size());
}

qsizetype TTlmField::RoomForRestOfLoad(qsizetype ANeeded, qint32 ACount, qint64 ARestCount)
{
    if (ACount <= 0 || ARestCount <= ACount)
        return ANeeded;
    // Scales the need of this block to the rest of the load: 1000 units for 100 records with 350
    // still to come give 3500. The limit of 64 times the need stops an untypical first block from
    // claiming too much: 10000 records to come give 64000, not 100000. The product is taken in 64
    // bits.
    return qsizetype(qMin(qint64(ANeeded) * ARestCount / ACount, qint64(ANeeded) * 64));
}

qint64 TTlmField::ReadBlockCount(qint64 AExpectedCount, const TBooleanDynArray &ARecordsToLoad)
{
    if (AExpectedCount >= 0)
        return AExpectedCount;
    // A negative expected count means the caller does not know it. The flags then give the number
    // of entries, and without flags the reader accepts the count it finds in the stream.
    return ARecordsToLoad.isEmpty() ? AnyColumnCount : qint64(ARecordsToLoad.size());
}

qint32 TTlmField::CheckLoadedEntries(qsizetype AEntryCount, qint32 ABeginIndex,
                                     const TBooleanDynArray &ARecordsToLoad) const
{
    qsizetype kept = AEntryCount;
    if (!ARecordsToLoad.isEmpty())
        kept = std::count(ARecordsToLoad.begin(), ARecordsToLoad.end(), true);
    // Checked before a value is stored, so a block that does not fit leaves the column untouched.
    // With begin 100 and 7 records kept, the table needs at least 107. The sum is taken in 64 bits
    // so that a large count from a damaged block cannot wrap past the test.
    if (ABeginIndex < 0 || qint64(ABeginIndex) + kept > RecordCount())
        throw EDataError(QStringLiteral("Invalid data block size"));
    return qint32(kept);
}

void TTlmField::ForEachLoadedEntry(
    qsizetype AEntryCount, qint32 ABeginIndex, const TBooleanDynArray &ARecordsToLoad,
    const std::function<void(qsizetype AEntry, qint32 ARow)> &AProc) const
{
    CheckLoadedEntries(AEntryCount, ABeginIndex, ARecordsToLoad);
    // Entries count through the block while rows advance only for the loaded ones: flags true,
    // false, true from row 50 put entry 0 into row 50 and entry 2 into row 51.
    qint32 row = ABeginIndex;
    for (qsizetype e = 0; e < AEntryCount; ++e)
        if (ARecordsToLoad.isEmpty() || ARecordsToLoad[e])
            AProc(e, row++);
}

// ---- invited fields and access

void TTlmField::SetInvited(TTlmCustomRefField *AOwnField, TTlmField *AExternalField,
                           int AInviteLevel)
{
    FInvitedByOwnField = AOwnField;
    FInvitedExternalField = AExternalField;
    FInviteLevel = AInviteLevel;
}

void TTlmField::UpdateInvitedField()
{
    if (!FInvitedByOwnField || !FInvitedExternalField)
        return;
    // Activity, caption and options are copied from the two fields, not linked to them, so this
    // must run again after either changes. A field "Client" inviting "City" gives the caption
    // "Client: City".
    SetCustomActive(FInvitedByOwnField->Active() && FInvitedExternalField->Active());
    SetCaption(FInvitedByOwnField->Caption() + QStringLiteral(": ") +
               FInvitedExternalField->Caption());
    // A hidden external field stays hidden here; any other is merely hidden by default, so that
    // the user can turn it on. foMinor and foLowLevel are dropped in both cases.
    if (FInvitedExternalField->Options().Contains(foHidden))
        SetOptions(TTlmFieldOptions(foHidden) +
                   (FOptions - TTlmFieldOptions{foHideByDefault, foMinor, foLowLevel}));
    else
        SetOptions(TTlmFieldOptions(foHideByDefault) +
                   (FOptions - TTlmFieldOptions{foHidden, foMinor, foLowLevel}));
    if (!FInvitedByOwnField->UserHasReadAccess() || !FInvitedExternalField->UserHasReadAccess())
        DenyReadAccess();
}

void TTlmField::SetAccessByUser(ITlmTunedFieldRights *ARights)
{
    if (FTunedField.isEmpty() || !ARights)
        return;
    TTlmTunedFieldAccess access;
    // A field that is not tuned, or is unknown to the rights, keeps the access it has. This method
    // can take read access away but does not give it back.
    if (!ARights->FindTunedField(FTunedField, access))
        return;
    bool readable = false;
    if (ARights->GodMode())
        readable = true;
    else if (access.AccessKind == 0)
        readable = ARights->IsUser(access.OwnerEmployeeID, access.OwnerPartnerID);
    else if (access.AccessKind == 1)
        readable = ARights->HasAccessByMarks(access.AccessWithMark, access.AccessWithoutMark);
    // The second chance, for any kind of access: a field refused by owner or marks is still
    // readable when a view accessible to the user holds it. A kind other than 0 and 1 depends on
    // this test alone.
    if (!readable)
        readable = ARights->AccessibleViewHoldsField(FTunedField);
    if (!readable)
        DenyReadAccess();
}

// ---- display and values

TVariant TTlmField::AsDisplayVariant()
{
    TVariant value = AsVariant();
    if (!FOptions.Contains(foPassword))
        return value;
    // The text shown is made of asterisks alone, as many as the length IsEncodedPassword reports,
    // so the password itself does not get into the variant.
    int length = 0;
    IsEncodedPassword(VarToText(value), length);
    return TVariant(QString(length, QLatin1Char('*')));
}

QString TTlmField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    return VarToText(AsVariant());
}

QString TTlmField::AsSortValue()
{
    return VarToText(AsVariant());
}

QString TTlmField::AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions)
{
    return VarToText(AValue);
}

void TTlmField::GetLink(TTlmFieldHostTable *&ARefTo, TIDs &AIDs)
{
    ARefTo = nullptr;
    AIDs.clear();
    // An aggregate takes the link of its first field that has one for the current record. A lookup
    // takes the first key that is not null and links to the table its value comes from, with the
    // key's identifiers. ARefTo stays nullptr when there is no link, and callers test that.
    if (FAggregate) {
        for (TTlmField *field : FAggregate->Fields()) {
            field->GetLink(ARefTo, AIDs);
            if (ARefTo)
                return;
        }
        return;
    }
    if (FLookup)
        for (int i = 0; i < FLookup->Count(); ++i) {
            const TTlmFieldLookupItem &item = FLookup->Items(i);
            if (!item.OwnKeyField->IsNull()) {
                ARefTo = item.RefToValueField->Table();
                AIDs = item.OwnKeyField->GetIDs();
                return;
            }
        }
}

void TTlmField::SaveValue(TKnot &AKnot)
{
    TKnotParamWriter params(AKnot);
    WriteValue(params);
}

void TTlmField::SaveValueDifference(TKnot &AKnot, const TVariant &APrevValue)
{
    TKnotParamWriter params(AKnot);
    WriteValueDifference(params, APrevValue);
}

void TTlmField::Copy(TTlmCustomDataCell *ASource)
{
    // The value passes through a variant, so fields of different kinds can be copied where
    // SetAsVariant accepts the other's value. A source that is a group, or nullptr, leaves the
    // field as it is.
    if (auto *field = dynamic_cast<TTlmField *>(ASource))
        SetAsVariant(field->AsVariant());
}

void TTlmField::Copy(const TRowData &ARowData)
{
    SetAsVariant(ARowData.GetValue(this));
}

TVariantDynArray TTlmField::ReadIndexedTextColumn(ByteReader &AStream, const QStringList &AStrings,
                                                  const TBooleanDynArray &ARecordsToLoad,
                                                  qint64 AExpectedCount)
{
    const QStringList values =
        ReadIndexedStringValues(AStream, AStrings, ReadBlockCount(AExpectedCount, ARecordsToLoad));
    // All entries are read first, as the stream holds the unwanted ones too; then only those whose
    // flag is set are converted and kept.
    return KeptEntries(values.size(), ARecordsToLoad,
                       [&](qsizetype e) { return TextToVar(values[e]); });
}
