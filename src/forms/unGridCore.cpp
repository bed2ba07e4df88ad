/*
 * Drives a table grid without drawing it: it chooses the columns and filters, holds the model and
 * selection, and turns user edits into table changes. Initialize leads to InitializeEx, which ties
 * the model and filters to one table and has UpdateColumns build the columns and fill the rows.
 * SetFormShowing then takes references and a listener on that table, so initialization must come
 * before showing. Model callbacks lead back here for cell styles, edit permission and edited
 * values. Methods that read rows move the table's current record, so they do it between BeginRead
 * and EndRead.
 */
#include "forms/unGridCore.h"

#include "base/cuApplicationSession.h"
#include "base/cuDateTimeObject.h"
#include "base/cuLocalization.h"
#include "base/cuLog.h"
#include "base/cuMoneyText.h"
#include "base/cuSystemUtils.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableFacade.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unTunedTables.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QTime>
#include <QTimer>

namespace {

// A field passes when it is active and the user may read it. Column choice, filter choice and the
// initial Boolean filters share this test, so an unreadable field stays out of them.
bool GridCoreFieldReadable(TTlmField *AField)
{
    return AField->Active() && AField->UserHasReadAccess();
}

bool GridCoreContains(const TTlmFieldDynArray &AFields, const TTlmField *AField)
{
    // The list holds non-const pointers, so the cast is needed to search it. The pointer is merely
    // compared, and the field is not changed.
    return AFields.contains(const_cast<TTlmField *>(AField));
}

constexpr TLocalizedString sGridCoreDeleteOne{u"Delete record?", u"Действительно удалить запись?"};
constexpr TLocalizedString sGridCoreDeleteMany{u"Delete selected records (%1)?",
                                               u"Действительно удалить выделенные записи (%1)?"};
constexpr TLocalizedString sGridCoreWarning{u"Warning", u"Внимание"};

} // namespace

// Returns true if the user presses OK. A single ID puts the record's display name above the
// question, while other sizes show the count, so an empty list would ask about 0 records. A single
// ID that can't be located raises an exception instead of asking.
bool ConfirmDeleteRecords(TTlmTable *ATable, const TIDs &AIDs)
{
    QString text;
    if (AIDs.size() == 1) {
        ATable->BeginRead();
        try {
            ATable->Locate(AIDs.first(), etloRaiseException);
            text = ATable->CurrentDisplayName() + QStringLiteral("...\r\n\r\n");
        } catch (...) {
            // The read must be closed on the error path too, as etloRaiseException makes Locate
            // throw for an ID that isn't there.
            ATable->EndRead();
            throw;
        }
        ATable->EndRead();
        // A record without a name says nothing.
        if (text.startsWith(QStringLiteral("ID ")))
            text.clear();
        text += LoadLocalizedString(sGridCoreDeleteOne);
    } else {
        text = FormatLocalizedString(sGridCoreDeleteMany, {IntToGroupedStr(AIDs.size())});
    }
    return ShowMessageBox(text, LoadLocalizedString(sGridCoreWarning),
                          MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

// Result of choosing fields for one column update. Fields and TunedFields run in parallel: entry i
// of TunedFields is the tuned ID for Fields[i], or an empty ID in the standard view. Whoever
// appends to one must append to the other. FastFilters has its own length and order.
struct TGridCore::TFieldLists {
    TTlmFieldDynArray Fields;
    TIDs TunedFields;
    TTlmFieldDynArray FastFilters;
};

// Wires the model, selection and filters together before a table is known. The model's callbacks
// capture this object, which is why the image callback tests FTable first.
TGridCore::TGridCore(QObject *AParent) : QObject(AParent)
{
    FGridFilters = std::make_unique<TGridFilters>();
    FModel = std::make_unique<TGridModel>();
    FSelection = std::make_unique<QItemSelectionModel>(FModel.get());
    // The model gets the address of the period filter pointer, not its present value, so a filter
    // assigned later can still be seen through it.
    FModel->SetFilters(FGridFilters.get(), &FPeriodGridFilter);
    FModel->OnCellOptions = [this](TGridColumn *AColumn, QString &ANotes) {
        // A call without a column passes a null field. GetCellOptions then looks just at whether
        // the record is actual, which gives a style for the row as a whole.
        TGridSubFormGetCellOptions o = GetCellOptions(AColumn ? AColumn->Data.Field : nullptr);
        ANotes = o.Notes;
        return o.Style;
    };
    FModel->OnNodeImage = [this] {
        return FTable && FTable->ImageIndex() >= 0 ? FTable->CurrentImageIndex() : -1;
    };
    FModel->OnSetValue = [this](TGridNode *ANode, TGridColumn *AColumn, const QVariant &AValue) {
        return WriteEditedValue(ANode, AColumn, AValue);
    };
    FModel->OnCanEdit = [this](TGridNode *ANode, TGridColumn *AColumn) {
        // Two separate conditions: the grid must be in editing mode and the cell itself must allow
        // it. CanEditCell does not test the mode.
        return FEditingMode && CanEditCell(ANode, AColumn);
    };
    connect(FSelection.get(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    // The current cell can move without the selection changing, so both signals are needed to keep
    // SelectionChanged informed.
    connect(FSelection.get(), &QItemSelectionModel::currentChanged, this,
            [this] { SelectionChanged(); });
    FFilterTimer = new QTimer(this);
    // One start gives one call of FilterTimerFired, 550 ms later. Hiding the form stops the timer,
    // so a pending call is dropped.
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(550);
    connect(FFilterTimer, &QTimer::timeout, this, [this] { FilterTimerFired(); });
}

TGridCore::~TGridCore()
{
    // Must come first, while the timer and the table pointers are still usable. It gives back the
    // references and the listener if the form is still showing, and does nothing if it was hidden
    // or never got a table.
    SetFormShowing(false);
    FPeriodGridFilter = nullptr;
    // The change handler captures this object, so both handlers are cleared before the members are
    // destroyed.
    FGridFilters->SetOnChange({});
    FGridFilters->SetOnInserting({});
    // The selection model goes before the model it watches.
    FSelection.reset();
}

// ---- set-up

void TGridCore::Initialize(TViewItem *AItem, const TFieldToShowProc &AFieldToShow,
                           const TID &ATunedTable, TGridFormOptions AIncludeOptions,
                           TGridFormOptions AExcludeOptions)
{
    TTlmTable *table = AItem->Table();
    LogInfo(table->TableName() + QStringLiteral(".Initialize1.Begin"));
    // Exclusion is applied last and wins: an option named in both the include and the exclude set
    // ends up off.
    const TGridFormOptions options = (AItem->GridFormOptions() + AIncludeOptions) - AExcludeOptions;
    Initialize(table, options, AFieldToShow, ATunedTable);
    // Has to follow Initialize, because InitializeEx sets FReadOnly from the user's rights for a
    // table that isn't independent and would overwrite an earlier value.
    if (AItem->ForceReadOnly())
        SetReadOnly(true);
    for (const TCommand &c : AItem->Commands()) {
        if (c.Place == cpMenuItem)
            AddMenuItemCommand(c.Caption, c.ImageIndex, c.OnClick, c.Options, c.Data);
        else
            AddCommand(c.Caption, c.Hint, c.ImageIndex, c.OnClick, c.Place, c.Options,
                       c.DropDownMenu, c.Data);
    }
    FGridFilters->AddFiltersCopy(AItem->GridFilters());
    // Adding and importing handlers are replaced just when the item brings its own, so ones set
    // beforehand survive. The handlers from OnEditing down are assigned in any case, and an empty
    // one in the item clears the one here.
    if (AItem->OnAdding)
        OnAdding = AItem->OnAdding;
    if (AItem->OnImporting)
        OnImporting = AItem->OnImporting;
    OnEditing = AItem->OnEditing;
    OnBeforeDeleting = AItem->OnBeforeDeleting;
    OnDeleting = AItem->OnDeleting;
    OnPrint = AItem->OnPrint;
    OnUpdateCommand = AItem->OnUpdateCommand;
    OnUpdateCommands = AItem->OnUpdateCommands;
    LogInfo(table->TableName() + QStringLiteral(".Initialize1.End"));
}

// Finds the description text, then leaves the rest to InitializeEx. For a tuned view the text
// comes from the view's record and stays empty if the view isn't found; otherwise it is the
// table's own description.
void TGridCore::Initialize(TTlmTable *ATable, TGridFormOptions AOptions,
                           const TFieldToShowProc &AFieldToShow, const TID &ATunedTable)
{
    LogInfo(ATable->TableName() + QStringLiteral(".Initialize2.Begin"));
    QString info;
    if (!ATunedTable.isEmpty()) {
        if (auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable)) {
            views->BeginRead();
            try {
                if (views->Locate(ATunedTable))
                    info = views->Description()->AsDisplayText();
            } catch (...) {
                views->EndRead();
                throw;
            }
            views->EndRead();
        }
    } else {
        info = ATable->TableDescription();
    }
    InitializeEx(info, ATable, AOptions, AFieldToShow, {}, ATunedTable);
    LogInfo(ATable->TableName() + QStringLiteral(".Initialize2.End"));
}

// Binds the grid to a table and builds its first state. The order matters: the force lists must be
// ready before UpdateColumns chooses fields, and the sort fields come after it because they look
// for the columns it made.
void TGridCore::InitializeEx(const QString &AInfo, TTlmTable *ATable, TGridFormOptions AOptions,
                             const TFieldToShowProc &AFieldToShow,
                             const TFilterFieldToShowEvent &AOnFilterFieldToShow,
                             const TID &ATunedTable)
{
    LogInfo(ATable->TableName() + QStringLiteral(".InitializeEx.Begin"));
    FTable = ATable;
    FTriggersBaseTable = ATable;
    FOptions = AOptions;
    FTunedTable = ATunedTable;
    OnFilterFieldToShow = AOnFilterFieldToShow;
    FModel->SetTable(ATable);
    FGridFilters->SetTable(ATable);
    FGridFilters->SetOnChange(
        [this](TGridFilters *, bool AMoreStrict) { GridFiltersChange(AMoreStrict); });
    FInfo = AInfo;
    FLowLevelMode = ApplicationSession()->LowLevelMode();
    FShowInactualRecords = GlobalSettings().ShowDeletedRecords;
    // The update bracket spans the column set-up and the initial filters, so these changes are
    // grouped. EndUpdate is called on the error path as well to keep the bracket balanced.
    FGridFilters->BeginUpdate();
    try {
        if (AFieldToShow) {
            for (int i = 0; i < ATable->FieldCount(); ++i) {
                TTlmField *f = ATable->Fields(i);
                if (!GridCoreFieldReadable(f))
                    continue;
                const TTlmFieldOptions &o = f->Options();
                // Leaves out the low-level and minor options, as those depend on modes that can
                // change later. GetStdFields tests them again on each update.
                const bool byDefault =
                    !o.Contains(foHidden) && !o.Contains(foHideByDefault) && !o.Contains(foTuned) &&
                    (!FOptions.Contains(gfoSelectForm) || o.Contains(foShowInSelectForm));
                bool show = byDefault;
                // The callback starts from the default, and only a different answer is stored. A
                // field with foHideByDefault that it turns on goes to FForceShowFields; a
                // low-level field it leaves on is not stored, so GetStdFields still hides it
                // outside low-level mode.
                AFieldToShow(f, show);
                if (show != byDefault)
                    (show ? FForceShowFields : FForceHideFields).append(f);
            }
        }
        UpdateColumns(true);
        LogInfo(ATable->TableName() + QStringLiteral(".CreateSortFields"));
        for (TTlmField *f : ATable->SortFieldsByDefault()) {
            // Sorting works on columns, so a sort field without one gets a column here even though
            // the user doesn't see it.
            TGridColumn *c = FieldToColumn(f);
            if (!c)
                c = FModel->AddColumn(f, {}, false);
            // A column that already sorts keeps its place and direction. Others are put at the
            // end: with two sort columns present, the next one gets index 2.
            if (!c->Sorted()) {
                c->SortDescending = false;
                c->SortIndex = int(FModel->SortColumns().size());
            }
            // Notes fields that are needed for sorting but have no visible column. The check for
            // an existing entry matters because UpdateColumns takes entries out again when it
            // deletes the column.
            if (!c->Visible && !FFillHiddenFields.contains(f))
                FFillHiddenFields.append(f);
        }
        LogInfo(ATable->TableName() + QStringLiteral(".ColumnInitials"));
        // Default Boolean filters belong to the standard view; a tuned view starts without them.
        // If a field carries both options, foFilterTrue wins.
        if (FTunedTable.isEmpty()) {
            for (int i = 0; i < ATable->FieldCount(); ++i) {
                auto *b = dynamic_cast<TTlmBooleanField *>(ATable->Fields(i));
                if (!b || !GridCoreFieldReadable(b))
                    continue;
                if (b->Options().Contains(foFilterTrue))
                    FGridFilters->Add(b, true, gfkUser);
                else if (b->Options().Contains(foFilterFalse))
                    FGridFilters->Add(b, false, gfkUser);
            }
        }
        LogInfo(ATable->TableName() + QStringLiteral(".GridInitials"));
    } catch (...) {
        FGridFilters->EndUpdate();
        throw;
    }
    FGridFilters->EndUpdate();
    // Write access is checked for tables that are not independent. With no session to ask, the
    // grid is left writable.
    if (!ATable->GetIsIndependent()) {
        ITlmUserSession *session = TableUserSession();
        FReadOnly = session ? !session->HasWriteAccess(ATable) : false;
    }
    if (FView)
        FView->ColumnsChanged();
    LogInfo(ATable->TableName() + QStringLiteral(".InitializeEx.End"));
}

// ---- columns

void TGridCore::GetStdFields(TFieldLists &ALists, bool AUpdateFastFilters)
{
    LogInfo(FTable->TableName() + QStringLiteral(".GetStdFields"));
    const bool selectForm = FOptions.Contains(gfoSelectForm);
    const bool minor = FActions[gaShowMinorFields].Checked;
    for (int i = 0; i < FTable->FieldCount(); ++i) {
        TTlmField *f = FTable->Fields(i);
        if (!GridCoreFieldReadable(f))
            continue;
        const TTlmFieldOptions &o = f->Options();
        bool show;
        // The tests run from strongest to weakest. A forced field is shown even if it is hidden,
        // minor or low-level; next, the hiding options exclude a field; what remains must suit the
        // select form, low-level mode and minor setting and not be in FForceHideFields.
        if (GridCoreContains(FForceShowFields, f))
            show = true;
        else if (o.Contains(foHidden) || o.Contains(foHideByDefault) || o.Contains(foTuned))
            show = false;
        else
            show = (!selectForm || o.Contains(foShowInSelectForm)) &&
                   (FLowLevelMode || !o.Contains(foLowLevel)) &&
                   (minor || !o.Contains(foMinor) ||
                    (selectForm && o.Contains(foShowInSelectForm))) &&
                   !GridCoreContains(FForceHideFields, f);
        if (show) {
            ALists.Fields.append(f);
            // The empty ID keeps TunedFields in step with Fields.
            ALists.TunedFields.append(TID());
        }
        if (AUpdateFastFilters && o.Contains(foFilter) &&
            !(o.Contains(foHideFilterInSelectForm) && selectForm)) {
            bool allow = true;
            if (OnFilterFieldToShow)
                OnFilterFieldToShow(this, f, allow);
            // A link to the owner table whose value is preset for new records gets no fast filter.
            // This comes after the callback, so the callback can't bring it back.
            auto *ref = dynamic_cast<TTlmRefField *>(f);
            if (ref && o.Contains(foLinkToOwnerTable) &&
                GridCoreContains(AddingInitialValuesFields, f))
                allow = false;
            if (allow)
                ALists.FastFilters.append(f);
        }
    }
}

// Chooses columns from a stored view, in the view's own order. It first copies the ID lists out of
// the view's record, then resolves each ID to a field of this table. A missing view gives empty
// lists.
void TGridCore::GetTunedFields(TFieldLists &ALists, bool AUpdateFastFilters)
{
    LogInfo(FTable->TableName() + QStringLiteral(".GetTunedFields"));
    auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    auto *fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    if (!views || !fields)
        return;
    // Local copies let the read of the views table end before the read of the fields table begins.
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
    // Moves the current record of the fields table, so call it between BeginRead and EndRead. Null
    // means an unknown ID, a name this table doesn't have or a field that can't be read; the loops
    // below skip such entries.
    auto fieldOf = [&](const TID &ATuned) -> TTlmField * {
        if (!fields->Locate(ATuned))
            return nullptr;
        TTlmField *f = FTable->FieldByName(fields->CurrentFieldName());
        return f && GridCoreFieldReadable(f) ? f : nullptr;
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

// Brings the columns in line with the chosen fields: drops or hides the surplus, adds or shows the
// rest in order, then refills the grid. Existing columns are reused. Pass false to leave the
// present fast filters as they are.
void TGridCore::UpdateColumns(bool AUpdateFastFilters)
{
    LogInfo(FTable->TableName() + QStringLiteral(".UpdateColumns.Begin"));
    // The option overrides the caller, so fast filters are neither collected nor replaced.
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
        // Runs backwards because deleting a column shifts the ones after it.
        for (int i = FModel->ColumnCount() - 1; i >= 0; --i) {
            TGridColumn *c = FModel->Columns(i);
            if (lists.Fields.contains(c->Data.Field))
                continue;
            // The sort still needs this column, so it is hidden and not deleted.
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
                // An empty ID does not erase a tuned ID the column already has.
                if (!tuned.isEmpty())
                    c->Data.TunedField = tuned;
                wasVisible = c->Visible;
                c->Visible = true;
            } else {
                c = FModel->AddColumn(f, tuned, true);
            }
            // The second argument is true for a new column and for one that was hidden until now,
            // and false for one that stayed visible.
            InitColumn(*c, !wasVisible, context);
            // Fixed fields go to band 1 only in the standard view without automatic widths; in the
            // other cases the column goes to band 0.
            c->Band = f->Options().Contains(foFixed) && !FOptions.Contains(gfoColumnAutoWidth) &&
                              FTunedTable.isEmpty()
                          ? 1
                          : 0;
            // Placing column i after 0 to i-1 are settled pushes leftover hidden sort columns to
            // the end. With hidden S before A and B, moving A to 0 and B to 1 gives A, B, S.
            FModel->MoveColumn(FModel->ColumnIndex(c), i);
        }
        // Money cells show the row's currency when its column is there.
        for (int i = 0; i < FModel->ColumnCount(); ++i) {
            TGridColumn *c = FModel->Columns(i);
            auto *money = dynamic_cast<TTlmCurrencyField *>(c->Data.Field);
            TGridColumn *name = money && money->CurrencyNameField()
                                    ? FieldToColumn(money->CurrencyNameField())
                                    : nullptr;
            // Set on each column at every update, to null where needed, so none keeps a pointer to
            // a column deleted above. It waits until the loop above has settled which columns are
            // visible.
            c->CurrencyNameColumn = name && name->Visible ? name : nullptr;
        }
        // Makes room for tree lines and the row image, 36 in all when both apply. The flag stops
        // the width from growing at each update, and it is set only once a visible column exists,
        // so an empty first pass doesn't use it up.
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
        }
        if (FView)
            FView->ColumnsChanged();
        Fill(false);
        // SetFormShowing compares this version when the form is shown again, to learn whether the
        // tuned fields changed meanwhile.
        if (TunedFieldsTable)
            FTunedTableVersion = TunedFieldsTable->TableVersion();
    } catch (...) {
        FGridFilters->EndUpdate();
        throw;
    }
    FGridFilters->EndUpdate();
    LogInfo(FTable->TableName() + QStringLiteral(".UpdateColumns.End"));
}

// Replaces the whole sort order. Indexes are cleared to -1 first, so columns not in the list stop
// sorting, and the listed fields then get 0, 1, 2 in list order, ascending. An empty list leaves
// no sort column.
void TGridCore::SetSortFields(const TTlmFieldDynArray &AFields)
{
    for (int i = 0; i < FModel->ColumnCount(); ++i)
        FModel->Columns(i)->SortIndex = -1;
    int index = 0;
    for (TTlmField *f : AFields) {
        TGridColumn *c = FieldToColumn(f);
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

// Works out a column's footer over the valid nodes of the model, not over the whole table. No
// summary item gives an empty text. The table builds custom footers through its begin, current and
// end calls; other kinds are summed and counted here.
QString TGridCore::FooterText(TGridColumn *AColumn)
{
    TGridSummaryItem *item = AColumn->Data.SummaryItem.get();
    if (!item)
        return {};
    TTlmField *f = AColumn->Data.Field;
    if (item->Kind == gskNone) {
        // The table writes a custom footer itself.
        TFooterAccumulator accumulator;
        QString text;
        const QList<TGridNode *> nodes = FModel->NodesInOrder();
        FTable->BeginRead();
        try {
            FTable->FooterCustomBegin(f, accumulator);
            for (TGridNode *n : nodes)
                if (FModel->IsValidNode(n)) {
                    // The field reads from the current record, so the record has to be set before
                    // each call.
                    FTable->SetCurrentRecordIndex(n->RecordIndex);
                    FTable->FooterCustomCurrent(f, accumulator);
                }
            FTable->FooterCustomEnd(f, accumulator, text);
        } catch (...) {
            FTable->EndRead();
            throw;
        }
        FTable->EndRead();
        return text;
    }
    double sum = 0;
    int count = 0;
    const QList<TGridNode *> nodes = FModel->NodesInOrder();
    FTable->BeginRead();
    try {
        for (TGridNode *n : nodes) {
            if (!FModel->IsValidNode(n))
                continue;
            FTable->SetCurrentRecordIndex(n->RecordIndex);
            // gskCount counts rows, including those with a null value; the other kinds count just
            // non-null values. For 10, null and 20, gskCount arrives at 3, the others at a count
            // of 2 and a sum of 30.
            if (item->Kind == gskCount) {
                ++count;
                continue;
            }
            const TVariant v = f->AsVariant();
            if (v.IsNull())
                continue;
            ++count;
            // A true Boolean adds 1, so the sum is the number of true values. Values that aren't
            // numeric raise the count but not the sum.
            if (v.Type() == TVarType::Money)
                sum += v.AsMoney().ToDouble();
            else if (v.Type() == TVarType::Boolean)
                sum += v.AsBoolean() ? 1 : 0;
            else if (v.IsNumeric())
                sum += v.ToFloat();
        }
    } catch (...) {
        FTable->EndRead();
        throw;
    }
    FTable->EndRead();
    return FooterSummaryText(*AColumn, sum, count);
}

// Describes the table's current record, so the caller must have made the right row current. A
// record that isn't actual today is styled as deleted before any coloring is asked for.
// OnGetCellOptions runs last and can change the result for a field.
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
            bool canEdit = !AField->ReadOnly() && AField->UserHasWriteAccess();
            // Asked only when the field itself is writable, so the handler's refusal counts but it
            // cannot open a read-only field.
            if (canEdit && OnCanEditCell)
                OnCanEditCell(this, AField, canEdit);
            // Outside editing mode a locked cell looks like the others.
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

// Takes a field out of the lists used for filling, choosing columns and fast filters, and deletes
// its columns, so that these no longer point to it.
void TGridCore::FreeColumnOfField(TTlmField *AField)
{
    RemoveFieldFromEnd(FFillHiddenFields, AField);
    FForceShowFields.removeAll(AField);
    FForceHideFields.removeAll(AField);
    FFastFilterFields.removeAll(AField);
    for (int i = FModel->ColumnCount() - 1; i >= 0; --i)
        if (FModel->Columns(i)->Data.Field == AField)
            FModel->DeleteColumn(i);
}

// ---- showing

void TGridCore::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue || !FTable)
        return;
    const TItfNotifyEvent listener = TItfNotifyEvent::Method(this, &TGridCore::TableChanged);
    if (!AValue) {
        FFormShowing = false;
        FTable->UnregisterListener(listener);
        FTable->DecRefCount();
        // The references are given back through the saved pointers, so the table released is the
        // one that was taken even if the source pointer has changed since.
        if (FMarksTableHeld) {
            FMarksTableHeld->DecRefCount();
            FMarksTableHeld = nullptr;
        }
        if (FTunedTablesHeld) {
            FTunedTablesHeld->DecRefCount();
            FTunedTablesHeld = nullptr;
        }
        FFilterTimer->stop();
        return;
    }
    FFormShowing = true;
    if (!FTunedTable.isEmpty() && TunedTablesTable) {
        FTunedTablesHeld = TunedTablesTable;
        FTunedTablesHeld->IncRefCount();
    }
    if (FTable->MarksTable()) {
        FMarksTableHeld = FTable->MarksTable();
        FMarksTableHeld->IncRefCount();
    }
    FTable->IncRefCount();
    FTable->RegisterListener(listener);
    // On showing again, catches up with what changed while no listener was registered: tuned
    // fields, low-level mode, the deleted-records setting and finally the table's data.
    if (FFormShowed) {
        if (!FTunedTable.isEmpty() && TunedFieldsTable &&
            TunedFieldsTable->TableVersion() != FTunedTableVersion)
            UpdateColumns(true);
        if (ApplicationSession()->LowLevelMode() != FLowLevelMode) {
            FLowLevelMode = ApplicationSession()->LowLevelMode();
            UpdateColumns(false);
            UpdateEditingMode();
        }
        if (GlobalSettings().ShowDeletedRecords != FShowInactualRecords) {
            FShowInactualRecords = GlobalSettings().ShowDeletedRecords;
            // Forgets the filled version so that the comparison below leads to a new fill. The
            // setting matters just for tables with an ActualFrom field.
            if (FTable->ActualFrom())
                FFilledVersion = -1;
        }
        // An equal version means the rows are still up to date, so finding the current record
        // again is enough.
        if (FTable->TableVersion() == FFilledVersion)
            FocusCurrentRecord();
        else
            Fill(false);
        return;
    }
    FFormShowed = true;
    FLowLevelMode = ApplicationSession()->LowLevelMode();
    FShowInactualRecords = GlobalSettings().ShowDeletedRecords;
    InitCommands();
    // These grids are filled before the call returns, for callers that need the records at once.
    // Others first update commands and selection, and the fill is posted to FirstFill.
    if (FOptions.Contains(gfoWaitForRecordsFilled) || FTable->GetIsIndependent()) {
        Fill(false);
        ApplyFirstRecordChoice();
        MakeCurrentVisible();
    } else {
        UpdateCommands();
        DoSelect();
        PostProc(this, 55, QByteArrayLiteral("TGridCore.FirstFill"),
                 [this](QObject *) { FirstFill(); });
    }
}

// Applies changed settings to the grid at once. It keeps the same remembered values as
// SetFormShowing, so a change handled here isn't handled again when the form is next shown.
void TGridCore::SettingsChange()
{
    if (ApplicationSession()->LowLevelMode() != FLowLevelMode) {
        FLowLevelMode = ApplicationSession()->LowLevelMode();
        UpdateColumns(false);
        UpdateEditingMode();
    }
    if (GlobalSettings().ShowDeletedRecords != FShowInactualRecords) {
        FShowInactualRecords = GlobalSettings().ShowDeletedRecords;
        if (FTable->ActualFrom())
            Fill(false);
    }
}

// Call after Fill, as it works on the rows then present. The two "Added" choices move the table
// itself with First and Last, while the others use the grid's own selection methods. Collapsing
// happens even if the record choice is skipped.
void TGridCore::ApplyFirstRecordChoice()
{
    if (!FSkipSelectRecordOnFirstShowing) {
        switch (FTable->SelectRecordOnFirstShowing()) {
        case srfsFirst:
            SelectFirstRecord();
            break;
        case srfsFirstAdded:
            FTable->First();
            break;
        case srfsLast:
            SelectLastRecord();
            break;
        case srfsLastAdded:
            FTable->Last();
            break;
        case srfsNone:
            break;
        }
    }
    if (FOptions.Contains(gfoInitialCollapsed))
        FullCollapse();
}

void TGridCore::FirstFill()
{
    // The call was posted, so the form may have been hidden in the meantime.
    if (!FFormShowing)
        return;
    // Above 500 records the user sees that records are being loaded.
    const bool loading = FView && FTable->RecordCount() > 500;
    // The same flag decides about switching off, and both the normal and the error path do so;
    // otherwise the view would stay in its loading state.
    if (loading)
        FView->SetLoading(true);
    try {
        Fill(false);
        ApplyFirstRecordChoice();
        MakeCurrentVisible();
    } catch (...) {
        if (loading)
            FView->SetLoading(false);
        throw;
    }
    if (loading)
        FView->SetLoading(false);
}

// ---- editing

void TGridCore::UpdateEditingMode()
{
    FEditingMode =
        !FReadOnly && (FOptions.Contains(gfoForceEditing) || FLowLevelMode ||
                       (!FTable->EditFormExecute() && !OnEditing && FActions[gaEditing].Checked));
    if (FView)
        FView->ColumnsChanged();
}

// Decides for one cell, apart from the mode. The column's kind and the field rule out most cases
// first; OnCanEditCell is asked last and can only refuse.
bool TGridCore::CanEditCell(TGridNode *ANode, TGridColumn *AColumn)
{
    TTlmField *f = AColumn->Data.Field;
    if (FReadOnly || AColumn->ReadOnly || AColumn->Editor == gekNone ||
        AColumn->Editor == gekLabel || AColumn->Editor == gekLookup ||
        AColumn->Editor == gekButton || !f->IsDataField())
        return false;
    if (!FModel->IsValidNode(ANode))
        return false;
    bool canEdit = true;
    if (OnCanEditCell) {
        // Runs the handler for the node's own record, which need not be the table's current one.
        FModel->WithRecord(ANode->RecordIndex, [&] { OnCanEditCell(this, f, canEdit); });
    }
    return canEdit;
}

void TGridCore::Post()
{
    // The editor is closed before the table's state is tested, because a value it still holds may
    // start an edit through WriteEditedValue. If Post throws, LeaveEditingMode isn't reached and
    // the user stays in editing.
    if (FView)
        FView->CloseEditor();
    if (FTable->IsInserting() || FTable->IsEditing()) {
        LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".Post"));
        FTable->Post();
    }
    LeaveEditingMode();
}

void TGridCore::LeaveEditingMode()
{
    // While the lock count is above zero the action stays checked. Unchecking it doesn't always
    // end editing, since UpdateEditingMode still honours the forcing option and low-level mode.
    if (FLockExitEditingMode == 0 && FActions[gaEditing].Checked) {
        FActions[gaEditing].Checked = false;
        UpdateEditingMode();
    }
}

void TGridCore::Cancel()
{
    if (FTable->IsInserting() || FTable->IsEditing()) {
        LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".Cancel"));
        FTable->Cancel();
    }
    LeaveEditingMode();
}

void TGridCore::StartEditing()
{
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".StartEditing"));
    // Goes through the action, so its visible and enabled state is respected. An action already
    // checked is not executed again.
    const TGridActionState &a = FActions[gaEditing];
    if (a.Visible && a.Enabled && !a.Checked)
        ExecuteAction(gaEditing);
}

// Turns an editor's value into the field's kind and writes it to the node's record, without
// posting. Returns false for a node that is no longer valid. It does not repeat the permission
// checks, which belong to the model's OnCanEdit callback.
bool TGridCore::WriteEditedValue(TGridNode *ANode, TGridColumn *AColumn, const QVariant &AValue)
{
    if (!FModel->IsValidNode(ANode))
        return false;
    TTlmField *f = AColumn->Data.Field;
    TVariant value;
    switch (AValue.typeId()) {
    case QMetaType::Bool:
        value = AValue.toBool();
        break;
    case QMetaType::Int:
        value = AValue.toInt();
        break;
    case QMetaType::Double:
        value = AValue.toDouble();
        break;
    case QMetaType::QDate:
        // An invalid date becomes null and clears the field; the time case below works the same
        // way.
        value = AValue.toDate().isValid() ? TVariant(DateFromQDate(AValue.toDate())) : TVariant();
        break;
    case QMetaType::QTime:
        value = AValue.toTime().isValid() ? TVariant(TimeFromQTime(AValue.toTime())) : TVariant();
        break;
    default: {
        // Typed text, read as the column's kind of value.
        const QString text = AValue.toString().trimmed();
        // Text that is empty or just spaces leaves the value null.
        if (text.isEmpty())
            break;
        // The currency editor is tested before the validation kind, so it decides if both apply.
        // Numbers are read from the trimmed text, while plain text is stored with its outer
        // spaces.
        if (AColumn->Editor == gekCurrency)
            value = TextToCurr(text);
        else if (AColumn->Validate == gvkInteger)
            value = TextToInt(text);
        else if (AColumn->Validate == gvkFloat)
            value = TextToFloat(text);
        else
            value = AValue.toString();
        break;
    }
    }
    // The handler runs before the record is switched or put into edit state, so the field doesn't
    // hold the new value yet.
    if (OnEditValueChange)
        OnEditValueChange(this, f, value);
    // The edited record becomes current before it is changed.
    if (FTable->CurrentRecordIndex() != ANode->RecordIndex) {
        // The lock lasts for this block, so the selection lock count is raised only while the
        // current record moves.
        TGridCounterLock lock(FSelectLockCount);
        FTable->SetCurrentRecordIndex(ANode->RecordIndex);
    }
    // Edit is skipped if this very row is already being inserted or edited. An insert or edit
    // under way on another row does not count.
    if (!(FTable->IsInserting() && FTable->InsertingIndex() == ANode->RecordIndex) &&
        !(FTable->IsEditing() && FTable->EditingIndex() == ANode->RecordIndex))
        FTable->Edit();
    f->SetAsDisplayVariant(value);
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".ValueChanged "));
    return true;
}

// Appends a record, gives it initial values and opens it for editing. Notifications stay locked
// until the values are in, so listeners don't react to a half-filled row; the error path unlocks
// them too.
void TGridCore::AddRecordInGrid()
{
    FTable->LockNotifies();
    try {
        FTable->Append();
        // Fields and values are matched by position, up to the shorter list: three fields with two
        // values set just the first two.
        for (int i = 0; i < AddingInitialValuesFields.size() && i < AddingInitialValues.size(); ++i)
            AddingInitialValuesFields[i]->SetAsVariant(AddingInitialValues[i]);
        for (int i = 0; i < FTable->DataFieldCount(); ++i) {
            TTlmField *f = FTable->DataFields(i);
            // Starts from what the field holds after Append and the preset values, so OnInitValue
            // has the later word. A null result is not written, and so cannot clear a preset
            // value.
            TVariant value = f->AsVariant();
            if (OnInitValue)
                OnInitValue(this, f, value);
            if (!value.IsNull())
                f->SetAsVariant(value);
        }
    } catch (...) {
        FTable->UnlockNotifies();
        throw;
    }
    FTable->UnlockNotifies();
    // Focus and editing wait until notifications are unlocked, when listeners can learn of the new
    // row.
    if (OnFocusColumn)
        OnFocusColumn(FirstVisibleColumn());
    StartEditing();
}
