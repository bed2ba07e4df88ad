// The layout a saved view keeps for its grid: the widths of the visible
// columns, the search text, the user's column and period filters and the
// sort, as a "Settings" knot in the view record's "Settings" field.
#include "forms/grid/unGridCore.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "model/settings/unTunedTables.h"

// Turns the grid's layout into text and back again. LayoutText builds the knot tree,
// SaveTunedTableLayout stores its text in the view's record together with the ids of the columns
// it describes, and ApplyTunedTable reads such a text back onto the columns, filters and sort.
// Widths are stored without a field name and matched by position among the visible columns, so the
// columns must already stand in their saved order when ApplyTunedTable runs. The knot and
// parameter names are the contract between writer and reader and must change on both sides
// together.
QString TGridCore::LayoutText(TIDs *AFieldList) const
{
    TKnot settings(QStringLiteral("Settings"));
    TKnot *columns = settings.AddKnot(QStringLiteral("Columns"));
    columns->SetDynamicChildren();
    for (int i = 0; i < FModel->ColumnCount(); ++i) {
        TGridColumn *c = FModel->Columns(i);
        if (!c->Visible)
            continue;
        // The nth Column knot and the nth id in AFieldList describe the same visible column. Both
        // are appended in the same pass, after the test for hidden columns, to keep them in step.
        columns->AddKnot(QStringLiteral("Column"))->WriteInt(QStringLiteral("Width"), c->Width);
        if (AFieldList)
            AFieldList->append(c->Data.TunedField);
    }
    if (FTextGridFilter)
        settings.WriteStr(QStringLiteral("TextFilter"), FTextGridFilter->Text());
    TKnot *filters = settings.AddKnot(QStringLiteral("Filters"));
    filters->SetDynamicChildren();
    if (FPeriodGridFilter && !FPeriodGridFilter->KindName().isEmpty())
        SaveGridFilterKnot(*FPeriodGridFilter, *settings.AddKnot(QStringLiteral("PeriodFilter")),
                           false);
    for (TGridFilter *f : FGridFilters->List()) {
        // The search text and the period filter have knots of their own, so they are left out here
        // to avoid being restored twice. A filter without fields, value or kind name is not worth
        // saving: the reader skips a knot without a field.
        if (f->Kind() != gfkUser || f == FTextGridFilter || f == FPeriodGridFilter ||
            f->Fields().isEmpty() || !f->HasFilterValue() || f->KindName().isEmpty())
            continue;
        SaveGridFilterKnot(*f, *filters->AddKnot(QStringLiteral("Filter")), true);
    }
    TKnot *sort = settings.AddKnot(QStringLiteral("Sort"));
    sort->SetDynamicChildren();
    // The order of these knots is the only record of sort priority, because ApplyTunedTable
    // numbers the columns as it meets them.
    for (TGridColumn *c : FModel->SortColumns()) {
        TKnot *column = sort->AddKnot(QStringLiteral("Column"));
        column->WriteStr(QStringLiteral("Field"), c->Data.Field->FieldName());
        if (c->SortDescending)
            column->WriteStr(QStringLiteral("Descending"), QStringLiteral("1"));
    }
    return settings.AsText();
}

bool TGridCore::SaveTunedTableLayout()
{
    Post();
    TIDs fieldList;
    const QString text = LayoutText(&fieldList);
    auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    if (!views || FTunedTable.isEmpty())
        return false;
    // While this counter is raised, TunedTablesChanged ignores notices, so the grid does not
    // rebuild its columns and refill because of its own save. It is released on return, after
    // EndUpdate, and so covers notices sent from there too.
    TGridCounterLock saving(FTunedTableSaving);
    bool written = false;
    views->BeginUpdate();
    try {
        // A view deleted meanwhile gets nothing.
        if (views->Locate(FTunedTable)) {
            views->Edit();
            views->FieldList()->SetValue(fieldList);
            views->Settings()->SetValue(text);
            views->Post();
            written = true;
        }
    } catch (...) {
        // If the failure came before Post had finished, the record is still open for editing and
        // must be cancelled before the update is closed.
        if (views->IsEditing())
            views->Cancel();
        views->EndUpdate();
        throw;
    }
    views->EndUpdate();
    return written;
}

void TGridCore::ApplyTunedTable(const QString &ASettings)
{
    LogInfo(FTable->TableName() + QStringLiteral(".ApplyTunedTable"));
    TKnot settings;
    settings.SetAsText(ASettings);
    FGridFilters->BeginUpdate();
    try {
        // The widths of the visible columns, in order, as far as both go. A
        // saved width other than the column's default is the user's; the
        // default saved stays the grid's to widen.
        TKnot *width = nullptr;
        if (TKnot *columns = settings.FindKnot(QStringLiteral("Columns")))
            width = columns->FirstKnot();
        // Hidden columns use up no saved width. With visible columns A, B and C and saved widths
        // 80 and 120, A gets 80, B gets 120, and C keeps its own width because the loop ends when
        // the knots run out.
        for (int i = 0; i < FModel->ColumnCount() && width; ++i) {
            TGridColumn *c = FModel->Columns(i);
            if (!c->Visible)
                continue;
            const int saved = width->ReadInt(QStringLiteral("Width"), c->Width);
            if (saved != c->Width) {
                c->Width = saved;
                c->WidthByUser = true;
            }
            width = width->NextSiblingKnot();
        }
        SetSearchText(settings.ReadStr(QStringLiteral("TextFilter")));
        TKnot *period = settings.FindKnot(QStringLiteral("PeriodFilter"));
        if (FPeriodStartField && FPeriodFinishField && period && period->FirstParam())
            if (TGridFilter *f = CreateGridFilterByKindName(
                    period->ReadStr(QStringLiteral("Class")), gfkUser)) {
                f->SetFields({FPeriodStartField, FPeriodFinishField});
                // Until AddFilter takes it, the new filter belongs to this method, so a failing
                // Load must delete it here.
                try {
                    f->Load(*period);
                } catch (...) {
                    delete f;
                    throw;
                }
                FGridFilters->AddFilter(f);
                FPeriodGridFilter = f;
            }
        if (TKnot *filters = settings.FindKnot(QStringLiteral("Filters")))
            for (TKnot *k = filters->FirstKnot(); k; k = k->NextSiblingKnot())
                // A knot without fields would make a filter on nothing.
                if (!k->ReadStr(QStringLiteral("Field")).isEmpty())
                    if (TGridFilter *f = LoadGridFilterKnot(*k, FTable))
                        FGridFilters->AddFilter(f);
        TKnot *sort = settings.FindKnot(QStringLiteral("Sort"));
        // A text without sort entries leaves the present sort alone.
        if (sort && sort->FirstKnot()) {
            // Clearing every place first lets Sorted() below mean "already placed by this loop",
            // which drops a field listed twice.
            for (int i = 0; i < FModel->ColumnCount(); ++i)
                FModel->Columns(i)->SortIndex = -1;
            int place = 0;
            for (TKnot *k = sort->FirstKnot(); k; k = k->NextSiblingKnot()) {
                TTlmField *f = FTable->FieldByName(k->ReadStr(QStringLiteral("Field")));
                TGridColumn *c = f ? FieldToColumn(f) : nullptr;
                // A skipped knot takes no number, so places stay without gaps: for Name, a field
                // with no column, and Date, Name gets 0 and Date gets 1.
                if (!c || c->Sorted())
                    continue;
                c->SortDescending = k->ReadBool(QStringLiteral("Descending"), false);
                c->SortIndex = place++;
            }
            if (FModel->NodeCount() > 0)
                FModel->ApplySort();
        }
        FModel->ColumnsChanged();
    } catch (...) {
        FGridFilters->EndUpdate();
        throw;
    }
    FGridFilters->EndUpdate();
    if (FView)
        FView->ColumnsChanged();
}
