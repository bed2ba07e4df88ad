#include "forms/grid/unGridCore.h"
#include "forms/grid/unFastFiltersBar.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableFacade.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTables.h"
#include "orders/tables/unFormItemsTable.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QTime>
#include <QTimer>

namespace {

constexpr TLocalizedString sGridCoreDeleteOne{u"Delete record?", u"Действительно удалить запись?"};
constexpr TLocalizedString sGridCoreDeleteMany{u"Delete selected records (%1)?",
                                               u"Действительно удалить выделенные записи (%1)?"};
constexpr TLocalizedString sGridCoreWarning{u"Warning", u"Внимание"};

} // namespace

bool ConfirmDeleteRecords(TTlmTable *ATable, const TIDs &AIDs)
{
    QString text;
    if (AIDs.size() == 1) {
        ATable->BeginRead();
        try {
            ATable->Locate(AIDs.first(), etloRaiseException);
            text = ATable->CurrentDisplayName() + QStringLiteral("...\r\n\r\n");
        } catch (...) {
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

TGridCore::TGridCore(QObject *AParent) : QObject(AParent)
{
    FGridFilters = std::make_unique<TGridFilters>();
    FModel = std::make_unique<TGridModel>();
    FSelection = std::make_unique<QItemSelectionModel>(FModel.get());
    FModel->SetFilters(FGridFilters.get(), &FPeriodGridFilter);
    FModel->OnCellOptions = [this](TGridColumn *AColumn, QString &ANotes) {
        TGridSubFormGetCellOptions o = GetCellOptions(AColumn ? AColumn->Data.Field : nullptr);
        ANotes = o.Notes;
        return o.Style;
    };
    FModel->OnFontAttribs = [this](TGridColumn *AColumn) {
        return CellFontAttribs(AColumn ? AColumn->Data.Field : nullptr);
    };
    FModel->OnNodeImage = [this] {
        if (!FTable || FTable->ImageIndex() < 0)
            return -1;
        // Rooms (and the items picker's rows) number their pictures in the
        // 24-pixel list of records, 0 meaning "no picture of its own": in
        // the grid's 16-pixel images the table's own icon stands for them.
        if (dynamic_cast<TRoomsTable *>(FTable) || dynamic_cast<TFormItemsTable *>(FTable))
            return FTable->ImageIndex();
        return FTable->CurrentImageIndex();
    };
    FModel->OnSetValue = [this](TGridNode *ANode, TGridColumn *AColumn, const QVariant &AValue) {
        return WriteEditedValue(ANode, AColumn, AValue);
    };
    FModel->OnCanEdit = [this](TGridNode *ANode, TGridColumn *AColumn) {
        return FEditingMode && CanEditCell(ANode, AColumn);
    };
    FModel->SetCellsEditable(FEditingMode);
    connect(FSelection.get(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    connect(FSelection.get(), &QItemSelectionModel::currentChanged, this,
            [this] { SelectionChanged(); });
    // Filters deleted by anyone leave no dangling pointer behind.
    FGridFilters->SetOnRemoved([this](TGridFilters *, const TNode *AFilter) {
        if (AFilter == FTextGridFilter)
            FTextGridFilter = nullptr;
        if (AFilter == FPeriodGridFilter)
            FPeriodGridFilter = nullptr;
        if (FFastFiltersBar)
            for (int i = 0; i < FFastFiltersBar->Count(); ++i)
                if (FFastFiltersBar->Items(i)->GridFilter() == AFilter)
                    FFastFiltersBar->Items(i)->SetGridFilter(nullptr);
    });
    FFastFiltersBar = std::make_unique<TFastFiltersBar>();
    BindFastFiltersBar();
    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(550);
    connect(FFilterTimer, &QTimer::timeout, this, [this] { FilterTimerFired(); });
}

TGridCore::~TGridCore()
{
    SetFormShowing(false);
    FPeriodGridFilter = nullptr;
    FGridFilters->SetOnChange({});
    FGridFilters->SetOnInserting({});
    FGridFilters->SetOnRemoved({});
    // The items point at filters of the collection: they go first.
    FFastFiltersBar.reset();
    // The selection model goes before the model it watches.
    FSelection.reset();
}

bool TGridCore::FieldReadable(TTlmField *AField)
{
    return AField->Active() && AField->UserHasReadAccess();
}

// ---- set-up

void TGridCore::Initialize(TViewItem *AItem, const TFieldToShowProc &AFieldToShow,
                           const TID &ATunedTable, TGridFormOptions AIncludeOptions,
                           TGridFormOptions AExcludeOptions)
{
    TTlmTable *table = AItem->Table();
    LogInfo(table->TableName() + QStringLiteral(".Initialize1.Begin"));
    const TGridFormOptions options = (AItem->GridFormOptions() + AIncludeOptions) - AExcludeOptions;
    Initialize(table, options, AFieldToShow, ATunedTable);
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
    if (AItem->OnAdding)
        OnAdding = AItem->OnAdding;
    if (AItem->OnImporting)
        OnImporting = AItem->OnImporting;
    OnEditing = AItem->OnEditing;
    OnBeforeDeleting = AItem->OnBeforeDeleting;
    OnDeleting = AItem->OnDeleting;
    OnPrint = AItem->OnPrint;
    Caption = AItem->Caption();
    OnUpdateCommand = AItem->OnUpdateCommand;
    OnUpdateCommands = AItem->OnUpdateCommands;
    LogInfo(table->TableName() + QStringLiteral(".Initialize1.End"));
}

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
    FGridFilters->BeginUpdate();
    try {
        // The fields made so far: those made on first need are hidden by
        // default (see MadeFieldCount), and a caller that shows one has
        // named it, which made it.
        if (AFieldToShow) {
            for (int i = 0; i < ATable->MadeFieldCount(); ++i) {
                TTlmField *f = ATable->MadeFields(i);
                if (!FieldReadable(f))
                    continue;
                const TTlmFieldOptions &o = f->Options();
                const bool byDefault =
                    !o.Contains(foHidden) && !o.Contains(foHideByDefault) && !o.Contains(foTuned) &&
                    (!FOptions.Contains(gfoSelectForm) || o.Contains(foShowInSelectForm));
                bool show = byDefault;
                AFieldToShow(f, show);
                if (show != byDefault)
                    (show ? FForceShowFields : FForceHideFields).append(f);
            }
        }
        UpdateColumns(true);
        LogInfo(ATable->TableName() + QStringLiteral(".CreateSortFields"));
        for (TTlmField *f : ATable->SortFieldsByDefault()) {
            TGridColumn *c = FieldToColumn(f);
            if (!c)
                c = FModel->AddColumn(f, {}, false);
            if (!c->Sorted()) {
                c->SortDescending = false;
                c->SortIndex = int(FModel->SortColumns().size());
            }
            if (!c->Visible && !FFillHiddenFields.contains(f))
                FFillHiddenFields.append(f);
        }
        // A saved view brings its own layout.
        if (!FTunedTable.isEmpty())
            if (auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable)) {
                QString layout;
                bool found = false;
                {
                    TTableReadLock lock(views);
                    if (views->Locate(FTunedTable)) {
                        found = true;
                        layout = views->Settings()->Value();
                    }
                }
                if (found)
                    ApplyTunedTable(layout);
            }
        LogInfo(ATable->TableName() + QStringLiteral(".ColumnInitials"));
        if (FTunedTable.isEmpty()) {
            // No field made on first need is a filter (see MadeFieldCount).
            for (int i = 0; i < ATable->MadeFieldCount(); ++i) {
                auto *b = dynamic_cast<TTlmBooleanField *>(ATable->MadeFields(i));
                if (!b || !FieldReadable(b))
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
    if (!ATable->GetIsIndependent()) {
        ITlmUserSession *session = TableUserSession();
        FReadOnly = session ? !session->HasWriteAccess(ATable) : false;
    }
    if (FView)
        FView->ColumnsChanged();
    LogInfo(ATable->TableName() + QStringLiteral(".InitializeEx.End"));
}

// ---- showing

void TGridCore::SetListenerHolder(QObject *AHolder)
{
    FListenerHolder = AHolder;
    FGridFilters->SetListenerHolder(AHolder);
}

void TGridCore::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue || !FTable)
        return;
    // What the grid holds in use is released only while it lives: a table
    // freed first has already ended its registration here.
    auto release = [](TItfListening &AHeld) {
        if (auto *table = AHeld.ObjectAs<TTlmTable>()) {
            AHeld.Stop();
            table->DecRefCount();
        }
    };
    auto hold = [this](TItfListening &AHeld, TTlmTable *ATable, TItfNotifyEvent AListener) {
        ATable->IncRefCount();
        if (FListenerHolder)
            AListener.HeldBy(FListenerHolder);
        AHeld.Listen(ATable, AListener);
    };
    if (!AValue) {
        FFormShowing = false;
        release(FTableHeld);
        release(FMarksTableHeld);
        release(FTunedTablesHeld);
        FFilterTimer->stop();
        return;
    }
    FFormShowing = true;
    if (!FTunedTable.isEmpty() && TunedTablesTable)
        hold(FTunedTablesHeld, TunedTablesTable,
             TItfNotifyEvent::Method(this, &TGridCore::TunedTablesChanged));
    if (TTlmTable *marks = FTable->MarksTable())
        hold(FMarksTableHeld, marks, TItfNotifyEvent::Make(this, 0, {}));
    // A first showing that fills after the page shows: the shown columns'
    // blocks decode from the moment a load of the table has read its files,
    // beside the rest of the load.
    const bool fillAfterShowing = !FFormShowed &&
                                  !FOptions.Contains(gfoWaitForRecordsFilled) &&
                                  !FTable->GetIsIndependent();
    if (fillAfterShowing) {
        TTlmFieldDynArray ends;
        TTlmFieldDynArray whole = ShownFieldsToDecode(&ends);
        FTable->SetFieldsDecodedOnLoad(std::move(whole), std::move(ends));
    }
    try {
        hold(FTableHeld, FTable, TItfNotifyEvent::Method(this, &TGridCore::TableChanged));
    } catch (...) {
        FTable->SetFieldsDecodedOnLoad({});
        throw;
    }
    FTable->SetFieldsDecodedOnLoad({});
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
            if (FTable->ActualFrom())
                FFilledVersion = -1;
        }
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
    if (FOptions.Contains(gfoWaitForRecordsFilled) || FTable->GetIsIndependent()) {
        Fill(false);
        ApplyFirstRecordChoice();
        MakeCurrentVisible();
    } else {
        UpdateCommands();
        DoSelect();
        DecodeShownColumnsAhead();
        // The fill runs once the events already posted are done (the
        // page's paint among them): the page shows before a large table is
        // read, and no time is left idle between (a fixed 55 ms wait made
        // every section's first opening that much longer).
        PostProc(this, 0, QByteArrayLiteral("TGridCore.FirstFill"),
                 [this](QObject *) { FirstFill(); });
    }
}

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

TTlmFieldDynArray TGridCore::ShownFieldsToDecode(TTlmFieldDynArray *AEnds) const
{
    TTlmFieldDynArray fields;
    for (int i = 0; i < FModel->ColumnCount(); ++i) {
        TGridColumn *column = FModel->Columns(i);
        if (column->Visible && column->Data.Field)
            fields.append(column->Data.Field);
    }
    if (!FTable)
        return fields;
    // And those each shown record's picture and colouring read, the archive
    // mark among them (every painted cell's font asks it).
    fields.append(FTable->RecordLookFields());
    if (FTable->InArchive() && !fields.contains(FTable->InArchive()))
        fields.append(FTable->InArchive());
    // A calculated value is computed at each shown record from fields of
    // the same record (an aggregate's parts, a calculation's sources), and
    // theirs: the first painted screen reads them, and a kind that decodes
    // every kept block at its first read would do it then, on this thread.
    // (A looked-up value's own key fields are decoded with it.)
    for (qsizetype i = 0; i < fields.size(); ++i) {
        TTlmField *calculated = fields[i];
        if (!calculated || !calculated->Calc())
            continue;
        for (int k = 0; k < FTable->MadeFieldCount(); ++k) {
            TTlmField *source = FTable->MadeFields(k);
            if (source != calculated && !fields.contains(source) &&
                source->DependentFields().contains(calculated))
                fields.append(source);
        }
    }
    // A kind that decodes a record's own block needs no more than the
    // first screen's blocks decoded ahead unless the fill reads every record
    // of it (a sort, a filter): the whole column (the log's details) would
    // take a core's work for a fraction of a second beside the fill and
    // paint, and the memory of its texts.
    const QList<TGridColumn *> sorted = FModel->SortColumns();
    const QList<TGridFilter *> filters = FGridFilters->List();
    auto readByFill = [&](TTlmField *AField) {
        if (FFillHiddenFields.contains(AField) || FTable->TreeParentField() == AField)
            return true;
        for (const TGridColumn *column : sorted)
            if (column->Data.Field == AField)
                return true;
        // (A filter without a value tests nothing.)
        for (const TGridFilter *filter : filters)
            if (filter->HasFilterValue() &&
                (filter->Fields().isEmpty() || filter->Fields().contains(AField)))
                return true;
        return false;
    };
    fields.removeIf([&](TTlmField *AField) {
        const bool ends = AField && AField->DecodesBlockOfRecord() && !readByFill(AField);
        if (ends && AEnds)
            AEnds->append(AField);
        return ends;
    });
    return fields;
}

void TGridCore::DecodeShownColumnsAhead()
{
    // The kept column blocks the first fill will read are deciphered and
    // inflated on worker threads while the fill waits for its turn (those a
    // load of the table started already go on).
    TTlmFieldDynArray ends;
    for (TTlmField *field : ShownFieldsToDecode(&ends))
        field->DecodeKeptBlocksAhead();
    for (TTlmField *field : ends)
        field->DecodeKeptBlocksAhead(true);
}

void TGridCore::FirstFill()
{
    if (!FFormShowing)
        return;
    // Above 500 records the user sees that records are being loaded.
    const bool loading = FView && FTable->RecordCount() > 500;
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

namespace {

// A field whose edited value is kept: a stored field, or a calculated one that
// hands what is written to it on to a stored field (the name of a free-form
// calculation line is written to its own name).
bool GridCoreStoresEdits(TTlmField *AField)
{
    if (AField->IsDataField())
        return true;
    const TTlmFieldAggregate *aggregate = AField->Aggregate();
    TTlmField *target = aggregate ? aggregate->SetValueField() : nullptr;
    return target && target->IsDataField() && !target->ReadOnly() && target->UserHasWriteAccess();
}

} // namespace

void TGridCore::SetReadOnly(bool AValue)
{
    if (FReadOnly == AValue)
        return;
    FReadOnly = AValue;
    if (FReadOnly)
        FActions[gaEditing].Checked = false;
    if (!FTable)
        return;
    for (int i = 0; i < FModel->ColumnCount(); ++i) {
        TGridColumn *c = FModel->Columns(i);
        if (c->Data.Field)
            SetColumnEditor(*c, FReadOnly);
    }
    UpdateEditingMode();
    UpdateCommands();
}

void TGridCore::UpdateEditingMode()
{
    FEditingMode =
        !FReadOnly && (FOptions.Contains(gfoForceEditing) || FLowLevelMode ||
                       (!FTable->EditFormExecute() && !OnEditing && FActions[gaEditing].Checked));
    FModel->SetCellsEditable(FEditingMode);
    if (FView)
        FView->ColumnsChanged();
}

bool TGridCore::CanEditCell(TGridNode *ANode, TGridColumn *AColumn)
{
    TTlmField *f = AColumn->Data.Field;
    if (FReadOnly || AColumn->Editor == gekNone || AColumn->Editor == gekLabel)
        return false;
    if (AColumn->Editor == gekLookup) {
        // The column writes the lookup's own reference.
        TTlmFieldLookup *lookup = f->Lookup();
        TTlmField *key = lookup ? lookup->OwnKeyField() : nullptr;
        if (!key || !key->IsDataField() || key->ReadOnly() || !key->UserHasWriteAccess())
            return false;
    } else if (AColumn->ReadOnly || !GridCoreStoresEdits(f)) {
        return false;
    }
    if (!FModel->IsValidNode(ANode))
        return false;
    bool canEdit = true;
    if (OnCanEditCell) {
        FModel->WithRecord(ANode->RecordIndex, [&] { OnCanEditCell(this, f, canEdit); });
    }
    return canEdit;
}

void TGridCore::Post()
{
    if (FView)
        FView->CloseEditor();
    if (FTable->IsInserting() || FTable->IsEditing()) {
        LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".Post"));
        FTable->Post();
    }
    LeaveEditingMode();
}

void TGridCore::PostPending()
{
    TGridCounterLock lock(FLockExitEditingMode);
    Post();
}

void TGridCore::LeaveEditingMode()
{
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
    const TGridActionState &a = FActions[gaEditing];
    if (a.Visible && a.Enabled && !a.Checked)
        ExecuteAction(gaEditing);
}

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
        value = AValue.toDate().isValid() ? TVariant(DateFromQDate(AValue.toDate())) : TVariant();
        break;
    case QMetaType::QTime:
        value = AValue.toTime().isValid() ? TVariant(TimeFromQTime(AValue.toTime())) : TVariant();
        break;
    default: {
        // Typed text, read as the column's kind of value.
        const QString text = AValue.toString().trimmed();
        if (text.isEmpty())
            break;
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
    if (OnEditValueChange)
        OnEditValueChange(this, f, value);
    // The edited record becomes current before it is changed.
    if (FTable->CurrentRecordIndex() != ANode->RecordIndex) {
        TGridCounterLock lock(FSelectLockCount);
        FTable->SetCurrentRecordIndex(ANode->RecordIndex);
    }
    if (!(FTable->IsInserting() && FTable->InsertingIndex() == ANode->RecordIndex) &&
        !(FTable->IsEditing() && FTable->EditingIndex() == ANode->RecordIndex))
        FTable->Edit();
    f->SetAsDisplayVariant(value);
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".ValueChanged "));
    return true;
}

void TGridCore::AddRecordInGrid()
{
    FTable->LockNotifies();
    try {
        FTable->Append();
        for (int i = 0; i < AddingInitialValuesFields.size() && i < AddingInitialValues.size(); ++i)
            AddingInitialValuesFields[i]->SetAsVariant(AddingInitialValues[i]);
        for (int i = 0; i < FTable->DataFieldCount(); ++i) {
            TTlmField *f = FTable->DataFields(i);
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
    if (OnFocusColumn)
        OnFocusColumn(FirstVisibleColumn());
    StartEditing();
}
