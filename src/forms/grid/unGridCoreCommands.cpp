// TGridCore: the standard actions, the commands a host adds, and when each
// is visible and enabled.
#include "forms/grid/unGridCore.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmField.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unLogTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unTunedTables.h"

namespace {

// The suffixes are appended after the localized string is loaded, so they read the same in every
// language.
struct TGridCmdText {
    TLocalizedString Caption;
    TLocalizedString Hint;
    const char16_t *CaptionSuffix;
    const char16_t *HintSuffix;
    int ImageIndex;
};

constexpr TLocalizedString sGridCmdNone{u"", u""};

// Indexed by TGridAction, so the rows must stand in the order of the enumerators; a misplaced row
// gives an action the wrong text and image without any error. An extra row does not compile, but a
// missing one does, and leaves the last action with zeroed fields, which means image 0, that of
// the first row.
const TGridCmdText GridCmdTexts[GridActionCount] = {
    {{u"Add", u"Добавить"}, {u"Add record", u"Добавить запись"}, u"", u" (Ctrl+N)", 0},
    {{u"Edit", u"Изменить"},
     {u"Edit selected record...", u"Изменить выделенную запись..."},
     u"",
     u"",
     5},
    {{u"Edit", u"Редактирование"},
     {u"Records edit mode", u"Режим редактирования записей"},
     u"",
     u" (Ctrl+E)",
     8},
    {{u"More", u"Больше"},
     {u"Show minor fields", u"Показать дополнительные столбцы"},
     u"",
     u" (Ctrl+M)",
     37},
    {{u"Load Archive", u"Открыть архив"},
     {u"Show records from archive...", u"Показать записи, находящиеся в архиве..."},
     u"",
     u"",
     23},
    {{u"Add Record Copy", u"Добавить копию записи"}, sGridCmdNone, u" (Ctrl+U)", u"", -1},
    {{u"Import...", u"Импорт..."}, sGridCmdNone, u"", u"", 75},
    {{u"Unite selected records...", u"Объединить выделенные записи..."}, sGridCmdNone, u"", u"", -1},
    {{u"Delete...", u"Удалить..."}, sGridCmdNone, u" (Ctrl+D)", u"", 1},
    {{u"Edit Tuned Table...", u"Изменить представление..."}, sGridCmdNone, u"", u"", 5},
    {{u"Send to chat (Ctrl+Q)", u"Отправить в чат (Ctrl+Q)"}, sGridCmdNone, u"", u"", 212},
    {{u"Files", u"Файлы"}, sGridCmdNone, u"", u"", -1},
    {{u"Marks", u"Метки"}, sGridCmdNone, u"", u"", -1},
    {{u"Field List...", u"Реестр полей..."}, sGridCmdNone, u"", u"", -1},
    {{u"Create Tuned Table", u"Создать представление на основе этой таблицы"},
     sGridCmdNone,
     u"",
     u"",
     -1},
    {{u"Save Tuned Table", u"Сохранить представление"}, sGridCmdNone, u"", u"", -1},
    {{u"Invert Selection", u"Обратить выделение"}, sGridCmdNone, u"", u"", -1},
    {{u"Select All", u"Выделить в&се"}, sGridCmdNone, u" (Ctrl+A)", u"", -1},
    {{u"Hide Selected", u"Скрыть выделенные записи"}, sGridCmdNone, u"", u"", -1},
    {{u"Hide Unselected", u"Скрыть невыделенные записи"}, sGridCmdNone, u"", u"", -1},
    {{u"Invert Filter", u"Обратить фильтр"}, sGridCmdNone, u"", u"", -1},
    {{u"Sort By Default", u"Сортировка по умолчанию"}, sGridCmdNone, u"", u"", -1},
    {{u"Call event...", u"Вызвать событие..."}, sGridCmdNone, u"", u"", -1},
    {{u"Archive...", u"Архив..."}, sGridCmdNone, u"", u"", -1},
    {{u"Print...", u"Печать..."}, sGridCmdNone, u" (Ctrl+P)", u"", 6},
};

// InitCommands looks these two numbers up in the database's EnabledModules; without them
// gaSendToChat and gaFiles stay hidden.
constexpr int GridCmdModuleChat = 1024;
constexpr int GridCmdModuleFiles = 26;

} // namespace

// AAction is used directly as an index, so it must be a real action below GridActionCount. With
// the English strings, gaAdd gives the hint "Add record (Ctrl+N)".
TGridActionText GridActionText(TGridAction AAction)
{
    const TGridCmdText &t = GridCmdTexts[AAction];
    TGridActionText result;
    result.Caption = LoadLocalizedString(t.Caption) + QString::fromUtf16(t.CaptionSuffix);
    const QString hint = LoadLocalizedString(t.Hint);
    // A hint that loads empty leaves Hint empty, so a suffix is not shown on its own.
    if (!hint.isEmpty())
        result.Hint = hint + QString::fromUtf16(t.HintSuffix);
    result.ImageIndex = t.ImageIndex;
    return result;
}

// One table for all grids, filled by the units that implement actions. Being a local static, it is
// built on the first call, so a unit may install a body even during static initialization,
// whatever the link order. An empty entry means that ExecuteAction falls back to its own switch.
std::array<TGridCommandBody, GridActionCount> &GridCommandBodies()
{
    static std::array<TGridCommandBody, GridActionCount> bodies;
    return bodies;
}

// Asked by ActionHasBody, and only for an action with an installed body; an empty entry means the
// body suits every grid. ExecuteAction does not ask it again.
std::array<TGridCommandCondition, GridActionCount> &GridCommandConditions()
{
    static std::array<TGridCommandCondition, GridActionCount> conditions;
    return conditions;
}

TGridMoreHooks &GridMoreHooks()
{
    static TGridMoreHooks hooks;
    return hooks;
}

// Returns the index by which CommandClick, CommandHintText and OnUpdateCommand know the command.
// ADropDownMenu and AData are kept as plain pointers, so they have to outlive their use by the
// command.
int TGridCore::AddCommand(const QString &ACaption, const QString &AHint, int AImageIndex,
                          TNotifyEvent AOnClick, TCommandPlace APlace, TCommandOptions AOptions,
                          QMenu *ADropDownMenu, QObject *AData)
{
    TCommand c;
    c.Place = APlace;
    c.Caption = ACaption;
    c.ImageIndex = AImageIndex;
    c.Hint = AHint;
    c.Options = AOptions;
    c.OnClick = std::move(AOnClick);
    c.DropDownMenu = ADropDownMenu;
    c.Data = AData;
    FCommands.push_back(std::move(c));
    // FCommandStates runs parallel to FCommands, so both must grow together: UpdateCommands writes
    // both by one index. The options have no effect on the state until UpdateCommands runs.
    FCommandStates.push_back({true, true, false});
    return int(FCommands.size()) - 1;
}

int TGridCore::AddMenuItemCommand(const QString &ACaption, int AImageIndex, TNotifyEvent AOnClick,
                                  TCommandOptions AOptions, QObject *AData)
{
    return AddCommand(ACaption, {}, AImageIndex, std::move(AOnClick), cpMenuItem, AOptions,
                      nullptr, AData);
}

QString TGridCore::CommandHintText(int AIndex, bool AMenuItem) const
{
    // Index 0 appends " (Ctrl+G)" and index 4 " (Ctrl+L)"; from 5 on the text is returned as it
    // is.
    static const char shortcuts[] = "GHJKL";
    const TCommand &c = FCommands[size_t(AIndex)];
    QString text = AMenuItem ? c.Caption : c.Hint;
    if (AIndex >= 0 && AIndex < 5)
        text += QStringLiteral(" (Ctrl+") + QLatin1Char(shortcuts[AIndex]) + QLatin1Char(')');
    return text;
}

// Tells whether the action can do anything in this grid; InitCommands hides those that cannot. The
// cases have to agree with the switch in ExecuteAction, or a visible action would do nothing.
bool TGridCore::ActionHasBody(TGridAction AAction) const
{
    if (GridCommandBodies()[AAction]) {
        const TGridCommandCondition &condition = GridCommandConditions()[AAction];
        // The condition decides alone: when it refuses, the built-in cases below are not tried,
        // because ExecuteAction would run the installed body and not them.
        return !condition || condition(*this);
    }
    switch (AAction) {
    case gaAdd:
    case gaAddCopy:
    case gaEditing:
    case gaShowMinorFields:
    case gaSelectAll:
        return true;
    case gaEdit:
        return bool(OnEditing) || bool(GridLinkOpeners().OpenRecord);
    case gaUniteSelectedRecords:
        return bool(GridLinkOpeners().PickRecord);
    case gaDelete:
        // A table with actual periods asks through the delete dialog.
        return !FTable->ActualFrom() || FOptions.Contains(gfoDeleteWithoutConfirm) ||
               bool(GridDeleteRecordForm());
    // The remaining actions, such as gaImport, gaPrint and gaArchive, have no built-in code and
    // stay hidden until a body is installed.
    default:
        return false;
    }
}

bool TGridCore::TableHasMinorFields() const
{
    if (!FTunedTable.isEmpty())
        return false;
    // No field made on first need is minor (see MadeFieldCount).
    for (int i = 0; i < FTable->MadeFieldCount(); ++i)
        if (FTable->MadeFields(i)->Options().Contains(foMinor))
            return true;
    return false;
}

// Settles what depends on the table, the options and the installed bodies, not on the selection.
// UpdateCommands builds on the Visible flags set here, so this has to run first, with FTable set,
// and again when any of those inputs change.
void TGridCore::InitCommands()
{
    const bool dataBase = !FTable->GetIsIndependent();
    // Chooses between gaEdit and gaEditing: the first needs editDialog and the second its absence,
    // so these lines never show both.
    const bool editDialog = bool(FTable->EditFormExecute()) || bool(OnEditing);
    // An independent table is not asked for its database; the empty list then keeps the actions
    // tied to a module hidden.
    const TIntegerDynArray modules =
        dataBase ? FTable->DataBase()->EnabledModules() : TIntegerDynArray();
    ITlmUserSession *session = TableUserSession();
    auto visible = [&](TGridAction A, bool AVisible) {
        FActions[A].Visible = AVisible && ActionHasBody(A);
    };
    // gaAdd must come first, because gaAddCopy and gaImport read its Visible: hiding the add
    // button hides them too.
    visible(gaAdd, !FOptions.Contains(gfoHideAddButton));
    visible(gaAddCopy, FActions[gaAdd].Visible && !FOptions.Contains(gfoHideAddCopyButton));
    visible(gaImport, FActions[gaAdd].Visible && FTable->HasOption(etoAllowImport) &&
                          !FOptions.Contains(gfoHideImportButton) && FInMainWindow);
    visible(gaEdit, !FOptions.Contains(gfoHideEditButton) && editDialog);
    visible(gaEditing, !FOptions.Contains(gfoHideEditButton) && !editDialog);
    visible(gaUniteSelectedRecords, !FOptions.Contains(gfoHideDeleteButton) &&
                                        (FTable->HasOption(etoSmallDictionary) ||
                                         FTable->HasOption(etoForceAllowUniteSelectedRecords)));
    visible(gaDelete, !FOptions.Contains(gfoHideDeleteButton));
    visible(gaCallTrigger, TriggerEvents().HasTriggersForTable(FTriggersBaseTable));
    visible(gaArchive, FTable->HasOption(etoArchiving));
    visible(gaShowMinorFields, TableHasMinorFields() &&
                                   !FOptions.Contains(gfoHideShowMinorFieldsButton));
    visible(gaPrint, true);
    // UpdateCommands does not set Enabled for gaPrint, gaCreateTunedTable or gaMarksTable, so the
    // values given in this method stand until it runs again.
    FActions[gaPrint].Enabled = !FOptions.Contains(gfoDisablePrint);
    visible(gaEditTuned, !FTunedTable.isEmpty());
    visible(gaSaveTunedTable, !FTunedTable.isEmpty());
    // Kept in a field so that UpdateCommands, which runs on every selection change and fill, need
    // not repeat the check for gaEditTuned and gaSaveTunedTable.
    FTunedTableEditable = CheckTunedTableEditable();
    visible(gaCreateTunedTable, FTable->HasOption(etoAllowTune) && FInMainWindow);
    // A null session counts as full access, here and in UpdateCommands.
    FActions[gaCreateTunedTable].Enabled =
        FActions[gaCreateTunedTable].Visible && dataBase && TunedTablesTable &&
        (!session || session->HasWriteAccess(TunedTablesTable));
    visible(gaSendToChat, dataBase && modules.contains(GridCmdModuleChat) && FInMainWindow);
    visible(gaFiles, dataBase && modules.contains(GridCmdModuleFiles) &&
                         FTable->HasOption(etoAttachedFiles) && FInMainWindow);
    visible(gaMarksTable, FTable->MarksTable() && FInMainWindow);
    if (FTable->MarksTable())
        FActions[gaMarksTable].Enabled = FTable->MarksTable()->UserHasReadAccess();
    visible(gaFieldList, dataBase && FInMainWindow);
    const bool multi = !FOptions.Contains(gfoNoMultiSelect);
    const bool filters =
        !FOptions.Contains(gfoHideFastFilters) && !FOptions.Contains(gfoHideHeaderFilters);
    visible(gaInvertSelection, multi);
    visible(gaSelectAll, multi);
    visible(gaHideSelected, filters);
    visible(gaInvertFilter, filters);
    // Needs multiple selection as well: with gfoNoMultiSelect set, gaHideSelected can still be
    // shown but gaHideUnselected cannot.
    visible(gaHideUnselected, filters && multi);
    visible(gaSortByDefault, !FOptions.Contains(gfoHideHeader));
    UpdateLoadArchivesCommand();
    UpdateEditingMode();
}

// Recomputes Enabled from the selection, the node count and the rights; FilledInStep and
// FocusCurrentRecord call it. With 10 nodes and 2 selected in a writable grid, delete, unite and
// hide selected are enabled if visible, while gaEdit and gaSendToChat are not, as they need
// exactly one.
void TGridCore::UpdateCommands()
{
    if (!FTable)
        return;
    const int S = SelectedCount();
    const int N = FModel->NodeCount();
    ITlmUserSession *session = TableUserSession();
    // A hidden action is never left enabled, so passing true, as for gaFiles below, makes Enabled
    // simply follow Visible.
    auto enable = [&](TGridAction A, bool AEnabled) {
        FActions[A].Enabled = FActions[A].Visible && AEnabled;
    };
    enable(gaAdd, !FReadOnly);
    // Reads the Enabled just computed for gaAdd, so it has to follow that line.
    FActions[gaAddCopy].Enabled = FActions[gaAdd].Enabled && FActions[gaAddCopy].Visible && S > 0;
    enable(gaImport, !FReadOnly);
    enable(gaEdit, S == 1);
    enable(gaEditing, !FReadOnly && N > 0);
    enable(gaDelete, !FReadOnly && S > 0);
    enable(gaSendToChat, S == 1);
    enable(gaUniteSelectedRecords, !FReadOnly && S >= 2);
    enable(gaInvertSelection, N > 0);
    enable(gaSelectAll, N > 0);
    enable(gaHideUnselected, N > 0);
    enable(gaHideSelected, S > 0);
    // Exactly one user filter is required: with none, or with two, the action is disabled.
    enable(gaInvertFilter, FGridFilters->UserFilterCount() == 1);
    enable(gaCallTrigger, S > 0);
    // The action log is read-only in its grid and still archives.
    enable(gaArchive, N > 0 && (!FReadOnly || dynamic_cast<TLogTable *>(FTable)) &&
                          (!session || session->HasWriteAccessItem(QStringLiteral("All.ToArchive"))));
    enable(gaShowMinorFields, true);
    enable(gaEditTuned, FTunedTableEditable);
    enable(gaSaveTunedTable, FTunedTableEditable);
    UpdateLoadArchivesCommand();
    enable(gaSortByDefault, true);
    enable(gaFieldList, true);
    enable(gaFiles, true);
    const bool writeTable = !session || session->HasWriteAccess(FTable);
    for (size_t i = 0; i < FCommands.size(); ++i) {
        const TCommand &c = FCommands[i];
        // Every pass starts again from visible, so a command hidden by OnUpdateCommand must be
        // hidden by it on each call.
        bool visible = true;
        bool enabled = !c.Options.testFlag(coDisabled) &&
                       !(c.Options.testFlag(coNeedWriteAccess) && !writeTable);
        if (c.Options.testFlag(coNeedSingleSelected))
            enabled = enabled && S == 1;
        if (c.Options.testFlag(coNeedAnySelected))
            enabled = enabled && S > 0;
        // Called after the option tests and before the state is stored, so the handler sees their
        // result and has the last word.
        if (OnUpdateCommand)
            OnUpdateCommand(this, int(i), visible, enabled);
        FCommandStates[i].Visible = visible;
        FCommandStates[i].Enabled = enabled;
    }
    // Runs once all command states are stored and before the view is told, so whatever the handler
    // changes is covered by the same CommandsChanged.
    if (OnUpdateCommands)
        OnUpdateCommands(this);
    if (FView)
        FView->CommandsChanged();
}

// Does not test Visible or Enabled; callers such as ShortcutKey do that before calling.
void TGridCore::ExecuteAction(TGridAction AAction)
{
    // A body another unit installed goes first.
    if (const TGridCommandBody &body = GridCommandBodies()[AAction]) {
        body(*this);
        return;
    }
    switch (AAction) {
    case gaAdd: {
        // Pending input is posted before any way of adding starts. Then the first that applies is
        // used: the host's OnAdding, the table's add form, or a new record in the grid itself.
        Post();
        if (OnAdding) {
            bool handled = false;
            // A handler that leaves handled false lets the add form or the grid take over.
            OnAdding(this, false, handled);
            if (handled) {
                if (FView)
                    FView->FocusGrid();
                return;
            }
        }
        if (const TAddFormExecute &add = FTable->AddFormExecute()) {
            TAddFormParams params(FTable);
            params.InitialValuesFields = AddingInitialValuesFields;
            params.InitialValues = AddingInitialValues;
            add(params);
            return;
        }
        if (FView)
            FView->FocusGrid();
        AddRecordInGrid();
        return;
    }
    case gaAddCopy:
        AddCopyRecords();
        return;
    case gaEdit:
        EditRecord();
        return;
    case gaEditing:
        ToggleEditing();
        return;
    case gaUniteSelectedRecords:
        UniteSelectedRecords();
        return;
    case gaDelete:
        DeleteRecords();
        return;
    case gaShowMinorFields:
        ToggleMinorFields();
        return;
    case gaSelectAll:
        // Only while the focus is in the grid: elsewhere Ctrl+A is not ours.
        if (!FView || FView->FocusInGrid())
            SelectAll();
        return;
    default:
        return;
    }
}

// Runs a host command. Post comes first, so the handler does not start with the user's edit still
// pending; an index out of range or a command without OnClick then ends quietly. The command's
// state is not tested here.
void TGridCore::CommandClick(int AIndex, QObject *ASender)
{
    Post();
    if (AIndex < 0 || AIndex >= int(FCommands.size()))
        return;
    const TCommand &c = FCommands[size_t(AIndex)];
    if (!c.OnClick)
        return;
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() +
            QStringLiteral(".CommandClick ") + c.Caption);
    // With coSenderAsData the handler receives the object given to AddCommand instead of the
    // control that was clicked.
    c.OnClick(c.Options.testFlag(coSenderAsData) ? c.Data : ASender);
}
