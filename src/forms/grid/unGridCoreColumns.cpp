// TGridCore: the columns built from the table's fields or a saved view, the
// sort fields, the footers and the cell options.
#include "forms/grid/unGridCore.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableFacade.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridFooterSums.h"
#include "model/settings/unTunedTables.h"

namespace {

// Looks the field up by pointer, so two field objects with the same name are different entries.
// The cast is there because the array holds non-const pointers; the lookup doesn't change the
// field.
bool GridColsContains(const TTlmFieldDynArray &AFields, const TTlmField *AField)
{
    return AFields.contains(const_cast<TTlmField *>(AField));
}

} // namespace

// What one column rebuild gathers before it touches the model. Fields and TunedFields run in
// parallel: entry i of both describes column i, so whoever appends to one must append to the
// other. An empty id in TunedFields stands for a column that comes straight from the table.
// FastFilters has its own order and length.
struct TGridCore::TFieldLists {
    TTlmFieldDynArray Fields;
    TIDs TunedFields;
    TTlmFieldDynArray FastFilters;
};

// Picks the default columns by walking the table's fields in table order, which becomes the column
// order. Fields that fail FieldReadable are skipped for both columns and fast filters.
void TGridCore::GetStdFields(TFieldLists &ALists, bool AUpdateFastFilters)
{
    LogInfo(FTable->TableName() + QStringLiteral(".GetStdFields"));
    const bool selectForm = FOptions.Contains(gfoSelectForm);
    const bool minor = FActions[gaShowMinorFields].Checked;
    // The fields made so far: those a table makes on first need (the
    // copied-in ones) are hidden by default and never fast filters (see
    // MadeFieldCount), so the default columns leave them unmade; a field
    // forced to show was made when it was named.
    for (int i = 0; i < FTable->MadeFieldCount(); ++i) {
        TTlmField *f = FTable->MadeFields(i);
        if (!FieldReadable(f))
            continue;
        const TTlmFieldOptions &o = f->Options();
        bool show;
        // A forced field wins over the hiding options and over FForceHideFields, which is
        // consulted only in the last branch. There a foMinor field needs the minor action checked,
        // except in a select form when it also has foShowInSelectForm. For example, with the
        // action unchecked such a field is left out of an ordinary grid but appears in the select
        // form.
        if (GridColsContains(FForceShowFields, f))
            show = true;
        else if (o.Contains(foHidden) || o.Contains(foHideByDefault) || o.Contains(foTuned))
            show = false;
        else
            show = (!selectForm || o.Contains(foShowInSelectForm)) &&
                   (FLowLevelMode || !o.Contains(foLowLevel)) &&
                   (minor || !o.Contains(foMinor) ||
                    (selectForm && o.Contains(foShowInSelectForm))) &&
                   !GridColsContains(FForceHideFields, f);
        if (show) {
            ALists.Fields.append(f);
            ALists.TunedFields.append(TID());
        }
        // Tested apart from show, so a field without a column can still be offered as a fast
        // filter.
        if (AUpdateFastFilters && o.Contains(foFilter) &&
            !(o.Contains(foHideFilterInSelectForm) && selectForm)) {
            bool allow = true;
            if (OnFilterFieldToShow)
                OnFilterFieldToShow(this, f, allow);
            // Runs after the event, so a handler can't bring back an owner link whose value is
            // already among AddingInitialValuesFields.
            auto *ref = dynamic_cast<TTlmRefField *>(f);
            if (ref && o.Contains(foLinkToOwnerTable) &&
                GridColsContains(AddingInitialValuesFields, f))
                allow = false;
            if (allow)
                ALists.FastFilters.append(f);
        }
    }
}

// Reads the saved view in two steps: the view's id lists first, then the field record behind each
// id. If either table is absent or the view isn't found, the lists stay empty, and UpdateColumns
// then removes or hides the columns it has.
void TGridCore::GetTunedFields(TFieldLists &ALists, bool AUpdateFastFilters)
{
    LogInfo(FTable->TableName() + QStringLiteral(".GetTunedFields"));
    auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    auto *fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    if (!views || !fields)
        return;
    // Local copies of the ids let the read on the views table end before the one on the fields
    // table begins.
    TIDs fieldList, fastFilters;
    views->BeginRead();
    try {
        if (views->Locate(FTunedTable)) {
            fieldList = views->FieldList()->Value();
            fastFilters = views->FastFilters()->Value();
        }
    } catch (...) {
        views->EndRead();
        throw;
    }
    views->EndRead();
    // Moves the current record of the fields table, so it must run between BeginRead and EndRead.
    // An id gives null when its record is gone, its name matches no field or the field isn't
    // readable. Such ids are dropped and the rest close up: with ids A, B, C and B unreadable, A
    // and C become columns 0 and 1.
    auto fieldOf = [&](const TID &ATuned) -> TTlmField * {
        if (!fields->Locate(ATuned))
            return nullptr;
        TTlmField *f = FTable->FieldByName(fields->CurrentFieldName());
        return f && FieldReadable(f) ? f : nullptr;
    };
    fields->BeginRead();
    try {
        for (const TID &id : fieldList)
            if (TTlmField *f = fieldOf(id)) {
                ALists.Fields.append(f);
                ALists.TunedFields.append(id);
            }
        if (AUpdateFastFilters)
            for (const TID &id : fastFilters)
                if (TTlmField *f = fieldOf(id))
                    ALists.FastFilters.append(f);
    } catch (...) {
        fields->EndRead();
        throw;
    }
    fields->EndRead();
}

// Rebuilds the columns in a fixed order: choose the fields, drop or hide the columns no longer
// wanted, add and place the rest, link the currency columns, then tell the model and the view and
// refill. Existing columns are reused. FGridFilters stays in its update state throughout, and both
// the normal and the throwing path must end it.
void TGridCore::UpdateColumns(bool AUpdateFastFilters)
{
    LogInfo(FTable->TableName() + QStringLiteral(".UpdateColumns.Begin"));
    if (FOptions.Contains(gfoHideFastFilters))
        AUpdateFastFilters = false;
    FGridFilters->BeginUpdate();
    try {
        TFieldLists lists;
        if (!FTunedTable.isEmpty())
            GetTunedFields(lists, AUpdateFastFilters);
        else
            GetStdFields(lists, AUpdateFastFilters);
        LogInfo(FTable->TableName() + QStringLiteral(".HideColumns"));
        // Goes backwards because DeleteColumn shifts the columns after the deleted one.
        for (int i = FModel->ColumnCount() - 1; i >= 0; --i) {
            TGridColumn *c = FModel->Columns(i);
            if (lists.Fields.contains(c->Data.Field))
                continue;
            // A sorted column is only hidden, since the sort still needs its field.
            if (c->Sorted()) {
                c->Visible = false;
            } else {
                RemoveFieldFromEnd(FFillHiddenFields, c->Data.Field);
                FModel->DeleteColumn(i);
            }
        }
        LogInfo(FTable->TableName() + QStringLiteral(".ShowColumns"));
        auto *tunedFields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
        for (int i = 0; i < lists.Fields.size(); ++i) {
            TTlmField *f = lists.Fields[i];
            const TID &tuned = lists.TunedFields[i];
            TGridColumnContext context;
            context.GridReadOnly = FReadOnly;
            context.HideFooter = FOptions.Contains(gfoHideFooter);
            if (!tuned.isEmpty() && tunedFields && tunedFields->Locate(tuned)) {
                context.TunedName = tunedFields->ViewName()->AsDisplayText();
                context.TunedMacro = tunedFields->Macro()->AsDisplayText();
            }
            TGridColumn *c = FieldToColumn(f);
            bool wasVisible = false;
            if (c) {
                if (!tuned.isEmpty())
                    c->Data.TunedField = tuned;
                // Must be read before Visible is set: InitColumn is told whether the column is
                // newly shown, which is true for an added column and for one that was hidden.
                wasVisible = c->Visible;
                c->Visible = true;
            } else {
                c = FModel->AddColumn(f, tuned, true);
            }
            InitColumn(*c, !wasVisible, context);
            // Band 1 is for foFixed fields in the default columns without auto width; a saved view
            // puts its columns in band 0.
            c->Band = f->Options().Contains(foFixed) && !FOptions.Contains(gfoColumnAutoWidth) &&
                              FTunedTable.isEmpty()
                          ? 1
                          : 0;
            // Positions 0 to i-1 are already settled, so this pushes hidden sort columns towards
            // the end. With C hidden and fields A, B, the order C, A becomes A, C and then A, B,
            // C.
            FModel->MoveColumn(FModel->ColumnIndex(c), i);
        }
        // Money cells show the row's currency when its column is there.
        for (int i = 0; i < FModel->ColumnCount(); ++i) {
            TGridColumn *c = FModel->Columns(i);
            auto *money = dynamic_cast<TTlmCurrencyField *>(c->Data.Field);
            // Done in a second pass because the currency name column may come later in the list
            // than its money column. A hidden name column counts as absent.
            TGridColumn *name = money && money->CurrencyNameField()
                                    ? FieldToColumn(money->CurrencyNameField())
                                    : nullptr;
            c->CurrencyNameColumn = name && name->Visible ? name : nullptr;
        }
        // Widens the first visible column once, to make room for tree lines and the row image: 16
        // + 20 = 36 when both apply. The flag is set only when a visible column is found, so a
        // rebuild that shows none leaves the job to a later one.
        if (!FFirstColumnWidthInited) {
            if (TGridColumn *first = FirstVisibleColumn()) {
                FFirstColumnWidthInited = true;
                const bool rootLines = FOptions.Contains(gfoExpandButtons) ||
                                       (FTable->TreeParentField() &&
                                        FTable->TreeParentField()->Active()) ||
                                       FTable->HasOption(etoSmallDictionary) ||
                                       FTable->HasOption(etoForceTreeDotLines);
                if (rootLines)
                    first->Width += 16;
                if (FTable->ImageIndex() >= 0)
                    first->Width += 20;
            }
        }
        FModel->ColumnsChanged();
        if (AUpdateFastFilters) {
            LogInfo(FTable->TableName() + QStringLiteral(".UpdateFastFilters"));
            FFastFilterFields = lists.FastFilters;
            BuildFastFilters();
        }
        if (FView)
            FView->ColumnsChanged();
        // The search goes over the columns now shown.
        if (FTextGridFilter)
            UpdateTextFilter(true);
        Fill(false);
        // Recorded last, so a rebuild that throws keeps the earlier version number.
        if (TunedFieldsTable)
            FTunedTableVersion = TunedFieldsTable->TableVersion();
    } catch (...) {
        FGridFilters->EndUpdate();
        throw;
    }
    FGridFilters->EndUpdate();
    LogInfo(FTable->TableName() + QStringLiteral(".UpdateColumns.End"));
}

// Replaces the whole sort: the old indexes are reset to -1, then the given fields are numbered
// from 0 in order, ascending. An empty list therefore clears the sort.
void TGridCore::SetSortFields(const TTlmFieldDynArray &AFields)
{
    for (int i = 0; i < FModel->ColumnCount(); ++i)
        FModel->Columns(i)->SortIndex = -1;
    int index = 0;
    for (TTlmField *f : AFields) {
        TGridColumn *c = FieldToColumn(f);
        // The field may have no column on show; it gets one added with false, where UpdateColumns
        // passes true for the columns it shows.
        if (!c)
            c = FModel->AddColumn(f, {}, false);
        c->SortIndex = index++;
        c->SortDescending = false;
    }
    FModel->ApplySort();
    FModel->ColumnsChanged();
}

TGridColumn *TGridCore::FirstVisibleColumn() const
{
    for (int i = 0; i < FModel->ColumnCount(); ++i)
        if (FModel->Columns(i)->Visible)
            return FModel->Columns(i);
    return nullptr;
}

bool TGridCore::ColumnsHaveFooter() const
{
    for (int i = 0; i < FModel->ColumnCount(); ++i)
        if (FModel->Columns(i)->Visible && FModel->Columns(i)->Data.SummaryItem)
            return true;
    return false;
}

// Lets the table compute a footer through its begin, current and end calls, with the accumulator
// carrying the state between them. ACustom must select the same family of calls in all three
// places.
QString TGridCore::WalkFooter(TTlmField *AField, bool ACustom)
{
    TFooterAccumulator accumulator;
    QString text;
    const QList<TGridNode *> nodes = FModel->NodesInOrder();
    TTableReadLock read(FTable);
    if (ACustom)
        FTable->FooterCustomBegin(AField, accumulator);
    else
        accumulator = FTable->FooterNormalBegin(AField);
    for (TGridNode *n : nodes) {
        // FooterRows applies the same test, so both ways of computing a footer cover the same
        // rows.
        if (!FModel->IsValidNode(n))
            continue;
        // The table's footer calls take no record; they work on the current one, so it must be set
        // before each call.
        FTable->SetCurrentRecordIndex(n->RecordIndex);
        if (ACustom)
            FTable->FooterCustomCurrent(AField, accumulator);
        else
            FTable->FooterNormalCurrent(AField, accumulator);
    }
    if (ACustom)
        FTable->FooterCustomEnd(AField, accumulator, text);
    else
        FTable->FooterNormalEnd(AField, accumulator, text);
    return text;
}

// Gives the text shown on a footer click, or an empty string when the column has no summary item
// or field, or the field has none of the footer options. foFooterCustom takes precedence when
// combined with the others.
QString TGridCore::FooterSummary(TGridColumn *AColumn)
{
    if (!AColumn || !AColumn->Data.SummaryItem || !AColumn->Data.Field)
        return {};
    TTlmField *f = AColumn->Data.Field;
    const TTlmFieldOptions &o = f->Options();
    if (!o.Contains(foFooterSummary) && !o.Contains(foFooterAverage) &&
        !o.Contains(foFooterCustom))
        return {};
    TWaitCursor wait;
    return WalkFooter(f, o.Contains(foFooterCustom));
}

bool TGridCore::FooterClick(TGridColumn *AColumn)
{
    const QString text = FooterSummary(AColumn);
    if (text.isEmpty())
        return false;
    ShowMessageBox(text, AColumn->Data.Field->Caption(), MB_OK | MB_ICONINFORMATION);
    return true;
}

QString TGridCore::FooterText(TGridColumn *AColumn)
{
    // (A custom footer is the table's own: no rows are walked for it.)
    const TGridSummaryItem *item = AColumn->Data.SummaryItem.get();
    TGridFooterRows rows = item && item->Kind != gskNone ? FooterRows() : TGridFooterRows();
    return FooterText(AColumn, rows);
}

// Collects the record indexes of the valid nodes in display order. A caller with several footers
// to write can pass one result to the two-argument FooterText for each column and walk the nodes
// once.
TGridFooterRows TGridCore::FooterRows() const
{
    TGridFooterRows result;
    std::vector<qint32> &rows = result.Rows;
    const QList<TGridNode *> nodes = FModel->NodesInOrder();
    rows.reserve(size_t(nodes.size()));
    for (TGridNode *n : nodes)
        if (FModel->IsValidNode(n))
            rows.push_back(n->RecordIndex);
    return result;
}

QString TGridCore::FooterText(TGridColumn *AColumn, TGridFooterRows &ARows)
{
    TGridSummaryItem *item = AColumn->Data.SummaryItem.get();
    if (!item)
        return {};
    TTlmField *f = AColumn->Data.Field;
    // The table writes a custom footer itself.
    if (item->Kind == gskNone)
        return WalkFooter(f, true);
    const std::vector<qint32> &rows = ARows.Rows;
    // Counts rows whether or not the field has a value, unlike the loop below, which leaves nulls
    // out.
    if (item->Kind == gskCount)
        return FooterSummaryText(*AColumn, 0, int(rows.size()));
    TTableReadLock read(FTable);
    // An empty result means the field has no typed sum, and the slower loop over variants takes
    // over.
    if (const std::optional<TGridFooterSum> typed = GridFooterTypedSum(FTable, f, ARows)) {
        if (typed->IsMoney)
            return FooterMoneyText(*AColumn, typed->Money, typed->Count);
        return FooterSummaryText(*AColumn, typed->Number, typed->Count);
    }
    // Other kinds: each record's value.
    double sum = 0;
    int count = 0;
    QSet<QString> groups;
    for (const qint32 row : rows) {
        FTable->SetCurrentRecordIndex(row);
        // A group's shared value counts once.
        if (const TID group = FTable->CurrentFooterGroup(f); !group.isEmpty()) {
            // Three rows of one group holding 50 each and an ungrouped row holding 20 give a sum
            // of 70 and a count of 2.
            if (groups.contains(group))
                continue;
            groups.insert(group);
        }
        const TVariant v = f->AsVariant();
        if (v.IsNull())
            continue;
        // Any non-null value counts, even one that adds nothing to the sum. Booleans add 1 when
        // true: true, false, true gives a sum of 2 and a count of 3.
        ++count;
        if (v.Type() == TVarType::Money)
            sum += v.AsMoney().ToDouble();
        else if (v.Type() == TVarType::Boolean)
            sum += v.AsBoolean() ? 1 : 0;
        else if (v.IsNumeric())
            sum += v.ToFloat();
    }
    return FooterSummaryText(*AColumn, sum, count);
}

// Builds the font attributes for the table's current record, which the caller must have set. The
// layers are applied to one result in order, so a later one can override an earlier one: the
// table's colouring, the archive colour, the record's own marks, then those of the referenced
// record.
TTlmTableColoringAttribs TGridCore::CellFontAttribs(TTlmField *AField)
{
    TTlmTableColoringAttribs result;
    if (!AField)
        return result;
    FTable->CurrentColoringAttribs(AField, result);
    if (FTable->InArchive() && !FTable->InArchive()->IsNull() &&
        FTable->InArchive()->AsVariant().ToInteger() != 0)
        result.FontColor = GridArchivedColor;
    CurrentMarksStyle(FTable).ApplyFor(result);
    // A reference to a table with marks takes the referenced record's too.
    auto *ref = dynamic_cast<TTlmRefField *>(ResolveLookupKeyField(AField));
    auto *refTo = ref ? dynamic_cast<TTlmTable *>(ref->RefTo()) : nullptr;
    // A reference back to the same table is left out because Locate would move the current record
    // that the caller is still working on.
    if (refTo && refTo != FTable && MarksTableOf(refTo) && !ref->IsNull() &&
        refTo->RefCount() > 0) {
        TTableReadLock read(refTo);
        if (refTo->Locate(ref->Value()))
            CurrentMarksStyle(refTo).ApplyFor(result);
    }
    return result;
}

// Chooses the cell style for the current record. A record not actual today is styled as deleted
// whatever its colouring; otherwise the table's colouring decides. OnGetCellOptions comes last and
// can change either outcome, but isn't called without a field.
TGridSubFormGetCellOptions TGridCore::GetCellOptions(TTlmField *AField)
{
    TGridSubFormGetCellOptions result;
    if (!FTable->CurrentIsActualOnDate(true, LocalDateToday())) {
        result.Style = gcsDeleted;
    } else if (AField) {
        switch (FTable->CurrentColoring(AField)) {
        case tclReadOnly:
            result.Style = gcsReadOnly;
            break;
        case tclBack:
            result.Style = gcsBack;
            break;
        case tclImportant:
            result.Style = gcsImportant;
            break;
        case tclDeleted:
            result.Style = gcsDeleted;
            break;
        case tclNone: {
            // The event is asked only about fields already writable, so a handler can withdraw
            // editing but not grant it. The answer affects the style only in editing mode.
            bool canEdit = !AField->ReadOnly() && AField->UserHasWriteAccess();
            if (canEdit && OnCanEditCell)
                OnCanEditCell(this, AField, canEdit);
            if (FEditingMode && !canEdit)
                result.Style = gcsReadOnly;
            break;
        }
        }
    }
    if (AField && OnGetCellOptions)
        OnGetCellOptions(this, AField, result);
    return result;
}

// Drops the grid's references to a field: the hidden-fill, forced and fast filter lists, then its
// columns. Unlike UpdateColumns, it deletes a sorted column too, since the column would otherwise
// keep pointing at the field.
void TGridCore::FreeColumnOfField(TTlmField *AField)
{
    RemoveFieldFromEnd(FFillHiddenFields, AField);
    FForceShowFields.removeAll(AField);
    FForceHideFields.removeAll(AField);
    // The bar's items must not keep the field.
    if (FFastFilterFields.removeAll(AField) > 0)
        BuildFastFilters();
    for (int i = FModel->ColumnCount() - 1; i >= 0; --i)
        if (FModel->Columns(i)->Data.Field == AField)
            FModel->DeleteColumn(i);
}
