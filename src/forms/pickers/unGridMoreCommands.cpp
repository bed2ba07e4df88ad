/*
 * Supplies the bodies and conditions of further grid commands by writing them into tables indexed
 * by action, which the grids share. A command body receives the grid it runs for, takes the
 * selection or table from it, and passes the work to a hook, a dialog or the grid core itself.
 * Features from other units are reached through hooks that may be empty, so the bodies test them
 * and the conditions report whether they are filled. RegisterGridMoreCommands has to run before
 * these commands can be used.
 */
#include "forms/pickers/unGridMoreCommands.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unFillByValueForm.h"
#include "forms/pickers/unToArchiveForm.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

namespace {

constexpr TLocalizedString sGridMoreFilesCaption{u"Files for %1", u"Файлы для %1"};
constexpr TLocalizedString sGridMoreFilesInfo{u"All files attached to the records of table %1.",
                                              u"Все файлы, прикрепленные к записям таблицы %1."};
constexpr TLocalizedString sGridMoreTriggerCaption{
    u"Choose the event for the selected records (%1)",
    u"Выберите событие для выделенных записей (%1)"};
constexpr TLocalizedString sGridMoreArchive{u"Archive", u"Архив"};
// Ends in a space because the count is appended directly.
constexpr TLocalizedString sGridMoreMarked{u"Records marked: ", u"Отмечено записей: "};
// The caption image of the files sheet.
constexpr int GridMoreFilesImage = 164;

// The section of a table the user may open, nullptr for none.
TViewItem *GridMoreSection(TTlmFieldHostTable *ATable)
{
    // The cast gives nullptr for a null table as well as for one of another type, so both mean no
    // section.
    auto *table = dynamic_cast<TTlmTable *>(ATable);
    TMainForm *main = MainForm();
    if (!table || !main || !main->ViewsContainer())
        return nullptr;
    TViewItem *item = main->ViewsContainer()->FindItem(table);
    return item && item->HasReadAccess() ? item : nullptr;
}

// A new tab with the table's section showing only the records.
void GridMoreShowTable(TTlmFieldHostTable *ATable, const TIDs &AIDs)
{
    auto *table = dynamic_cast<TTlmTable *>(ATable);
    TMainForm *main = MainForm();
    if (!table || !main)
        return;
    // The returned page may be the grid itself or a container with the grid somewhere inside, so
    // both are tried. If neither yields a grid, the tab stays open without the filter.
    QWidget *page = main->ShowTable(table, {});
    TGridSubForm *grid = qobject_cast<TGridSubForm *>(page);
    if (!grid && page)
        grid = page->findChild<TGridSubForm *>();
    if (grid)
        grid->Core().GridFilters().AddIDs(AIDs, gfkUser, agfmInclude, false);
}

} // namespace

TGridMoreCommandsUI &GridMoreCommandsUI()
{
    // One instance for the whole program, created on the first call. While its members are empty
    // the commands use the real dialog and message.
    static TGridMoreCommandsUI ui;
    return ui;
}

QString GridArchiveMarkedText(int ACount)
{
    return LoadLocalizedString(sGridMoreMarked) + IntToGroupedStr(ACount);
}

void GridSendToChatCommand(TGridCore &AGrid)
{
    // Only the first selected record is sent, however many are selected.
    const TIDs selected = AGrid.SelectedIDs();
    if (!selected.isEmpty() && EditFormHooks().SendToChat)
        EditFormHooks().SendToChat(AGrid.Table(), selected.first());
}

void GridFilesCommand(TGridCore &AGrid)
{
    // Comes before the hook test, so the grid is posted even when no sheet is installed.
    AGrid.Post();
    const auto &sheet = GridMoreHooks().FilesSheet;
    if (!sheet)
        return;
    TTlmTable *table = AGrid.Table();
    // The path is the table's name with a fixed ending: a table named Abc gives AbcFiles/.
    sheet(table->TableName() + QStringLiteral("Files/"),
          FormatLocalizedString(sGridMoreFilesCaption, {table->TableCaption()}),
          FormatLocalizedString(sGridMoreFilesInfo, {table->TableCaption()}), GridMoreFilesImage);
}

void GridCallTriggerCommand(TGridCore &AGrid)
{
    AGrid.Post();
    const auto &picker = EditFormHooks().EventPicker;
    TTlmTable *base = AGrid.TriggersBaseTable();
    // A copy taken before the picker opens, so the count in its caption and the records that get
    // the event are the same set.
    const TIDs ids = AGrid.SelectedIDs();
    if (!picker || !base || ids.isEmpty())
        return;
    int event = 0;
    if (!picker(FormatLocalizedString(sGridMoreTriggerCaption, {IntToGroupedStr(ids.size())}),
                base, event))
        return;
    // The events were offered for the triggers' base table, but the calls go to the grid's own
    // table, one per record.
    for (const TID &id : ids)
        AGrid.Table()->CallTriggerFor(id, event, {}, tepkManual);
}

void GridArchiveCommand(TGridCore &AGrid)
{
    AGrid.Post();
    // Archiving is the direction proposed at first; the question may switch it to false, which is
    // passed on to the marking below.
    bool toArchive = true;
    const TGridMoreCommandsUI &ui = GridMoreCommandsUI();
    const QString caption = LoadLocalizedString(sGridMoreArchive);
    if (!(ui.AskToArchive ? ui.AskToArchive(caption, toArchive)
                          : ToArchiveFormExecute(caption, toArchive)))
        return;
    // The marking happens while this argument is evaluated, and its return value is the count
    // shown. It covers the shown records, not just the selected ones.
    const QString text = GridArchiveMarkedText(AGrid.MarkShownRecordsToArchive(toArchive));
    if (ui.Hint)
        ui.Hint(text);
    else
        MessageBoxHint(text);
}

void RegisterGridMoreCommands()
{
    // References to the shared arrays, so the assignments below take effect directly. Running this
    // again only writes the same entries once more.
    std::array<TGridCommandBody, GridActionCount> &bodies = GridCommandBodies();
    std::array<TGridCommandCondition, GridActionCount> &conditions = GridCommandConditions();
    bodies[gaSendToChat] = &GridSendToChatCommand;
    // The hook is read whenever the condition is asked, not at registration, so a hook filled
    // later still makes the command available.
    conditions[gaSendToChat] = [](const TGridCore &) { return bool(EditFormHooks().SendToChat); };
    bodies[gaFiles] = &GridFilesCommand;
    conditions[gaFiles] = [](const TGridCore &) { return bool(GridMoreHooks().FilesSheet); };
    bodies[gaCallTrigger] = &GridCallTriggerCommand;
    conditions[gaCallTrigger] = [](const TGridCore &) {
        return bool(EditFormHooks().EventPicker);
    };
    // From here on the bodies only forward to the grid core. No condition is set for them, so
    // whatever the array already holds stays in force.
    bodies[gaSaveTunedTable] = [](TGridCore &AGrid) { AGrid.SaveTunedTableLayout(); };
    bodies[gaInvertSelection] = [](TGridCore &AGrid) { AGrid.InvertSelection(); };
    bodies[gaHideSelected] = [](TGridCore &AGrid) { AGrid.HideSelected(); };
    bodies[gaHideUnselected] = [](TGridCore &AGrid) { AGrid.HideUnselected(); };
    bodies[gaInvertFilter] = [](TGridCore &AGrid) { AGrid.InvertFilter(); };
    bodies[gaSortByDefault] = [](TGridCore &AGrid) { AGrid.SortByDefault(); };
    bodies[gaArchive] = &GridArchiveCommand;
    bodies[gaLoadArchives] = [](TGridCore &AGrid) { AGrid.LoadArchives(); };

    TGridMoreHooks &hooks = GridMoreHooks();
    hooks.FillByValue = &FillByValueFormExecute;
    // Says yes only for a section the user may read, while GridMoreShowTable does not check that
    // itself; callers should ask here first.
    hooks.CanShowTable = [](TTlmFieldHostTable *ATable) {
        return GridMoreSection(ATable) != nullptr;
    };
    hooks.ShowTable = &GridMoreShowTable;
}
