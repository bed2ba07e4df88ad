// The grid's further commands: the selection and filter helpers, the column
// header menu (fill by value, show in table, copy the macro), the trigger
// events, the archive commands.
#include "GridFixture.h"
#include "ProgressRecorder.h"
#include "../common/TestFolder.h"
#include "../engine/DataBaseTestTables.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "engine/tables/unTlmArchive.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unGridMoreCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Rows referring to the grid fixture's rows.
class MoreLinksTable : public TTlmTable
{
public:
    TTlmRefsField *Rows = nullptr;
    TTlmRefField *Row = nullptr;
    // CreateFields takes no argument for the referenced table, so it is read from here. A test has
    // to set it before it adds the links table, and to the table whose rows it will refer to.
    static inline TTlmTable *Target = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Rows = AddRefsField(QStringLiteral("Rows"), QStringLiteral("Строки"), Target);
        Row = AddRefField(QStringLiteral("Row"), QStringLiteral("Строка"), Target);
    }
};

// Archived rows: "ACH" comes with etoArchiving.
class MoreArchivedTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

// What the commands reach outside the grid, restored after each test.
struct GridMoreFixture : ::testing::Test {
    // The members are initialised when the fixture is built, before SetUp runs, so these copies
    // hold the state from before the commands are registered and before a test sets hooks of its
    // own.
    std::array<TGridCommandBody, GridActionCount> SavedBodies = GridCommandBodies();
    std::array<TGridCommandCondition, GridActionCount> SavedConditions = GridCommandConditions();
    TGridMoreHooks SavedHooks = GridMoreHooks();
    TEditFormHooks SavedEditHooks = EditFormHooks();
    TGridMoreCommandsUI SavedUI = GridMoreCommandsUI();
    QStringList Hints;
    // What the replaced archive question answers: this one goes into its out parameter, true to
    // put records into the archive and false to take them out.
    bool AskedToArchive = true;
    // The return value of the replaced question; false stands for a cancelled one.
    bool AskAnswer = true;

    void SetUp() override
    {
        // Runs after the saved copies were taken, so TearDown undoes the registration too.
        RegisterGridMoreCommands();
        // The lambda reads the two flags when it is called, not when it is set, so a test can
        // change them between two runs of the command on the same grid.
        GridMoreCommandsUI().AskToArchive = [this](const QString &, bool &AToArchive) {
            AToArchive = AskedToArchive;
            return AskAnswer;
        };
        // Hints are collected instead of shown; a test can then tell a hint about zero records
        // from no hint at all.
        GridMoreCommandsUI().Hint = [this](const QString &AText) { Hints << AText; };
    }
    void TearDown() override
    {
        // By now the test body has returned and its locals are gone, while hooks set there still
        // refer to them. Assigning the saved copies drops those lambdas before another test can
        // call them.
        GridCommandBodies() = SavedBodies;
        GridCommandConditions() = SavedConditions;
        GridMoreHooks() = SavedHooks;
        EditFormHooks() = SavedEditHooks;
        GridMoreCommandsUI() = SavedUI;
    }
};

// Keeps the order of the ids, so comparing with a list of names checks the order as well as the
// set.
QStringList MoreNames(TTlmTable *ATable, const TIDs &AIDs)
{
    QStringList names;
    for (const TID &id : AIDs)
        names << ATable->DisplayNameByID(id);
    return names;
}

TEST_F(GridMoreFixture, InvertSelectionSelectsTheOthersInGridOrder)
{
    GridDataBase d;
    TIDs ids;
    for (const char *name : {"a", "b", "c", "d", "e"})
        ids << d.AddRow(QString::fromLatin1(name));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // With "b" and "d" selected out of five, the first inversion must give "a", "c", "e".
    grid.SetSelectedIDs({ids[1], ids[3]});
    ASSERT_TRUE(grid.Action(gaInvertSelection).Visible);
    grid.ExecuteAction(gaInvertSelection);
    EXPECT_EQ(MoreNames(d.rows, grid.SelectedIDs()), QStringList({"a", "c", "e"}));
    // Starts from the result of the first inversion, so a second one has to lead back to "b" and
    // "d".
    grid.ExecuteAction(gaInvertSelection);
    EXPECT_EQ(MoreNames(d.rows, grid.SelectedIDs()), QStringList({"b", "d"}));
}

TEST_F(GridMoreFixture, HidingSelectedOrUnselectedRecords)
{
    // An empty Selected means that the selection is not checked for that case, not that it must be
    // empty.
    const struct {
        TGridAction Action;
        QStringList Shown;
        QStringList Selected;
    } cases[] = {
        {gaHideSelected, {"a", "c"}, {}},
        {gaHideUnselected, {"b", "d"}, {"b", "d"}},
    };
    // Each case gets its own database and grid, so the filter left by one command cannot count
    // towards the other's single user filter.
    for (const auto &c : cases) {
        GridDataBase d;
        TIDs ids;
        for (const char *name : {"a", "b", "c", "d"})
            ids << d.AddRow(QString::fromLatin1(name));
        TGridCore grid;
        ShowGrid(grid, d.rows);
        // The same two records, "b" and "d", are selected for both commands, which therefore leave
        // opposite halves of the grid.
        grid.SetSelectedIDs({ids[1], ids[3]});
        ASSERT_TRUE(grid.Action(c.Action).Visible) << int(c.Action);
        grid.ExecuteAction(c.Action);
        EXPECT_EQ(GridNames(grid, d.rows->Name), c.Shown) << int(c.Action);
        // However many records it hides, the command adds one user filter; the inversion below
        // works on that one.
        EXPECT_EQ(grid.GridFilters().UserFilterCount(), 1);
        if (!c.Selected.isEmpty()) {
            EXPECT_EQ(MoreNames(d.rows, grid.SelectedIDs()), c.Selected);
        }
        // Inverting the one user filter shows the hidden ones.
        grid.UpdateCommands();
        // The command states are refreshed just above, because the filter was added after the grid
        // was shown.
        ASSERT_TRUE(grid.Action(gaInvertFilter).Enabled);
        grid.ExecuteAction(gaInvertFilter);
        // Only the number is compared: four records less the two shown before leaves two in both
        // cases.
        EXPECT_EQ(GridNames(grid, d.rows->Name).size(), 4 - c.Shown.size());
    }
}

TEST_F(GridMoreFixture, SortByDefaultGoesBackToTheTablesSort)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("b"), 1);
    d.AddRow(QStringLiteral("a"), 2);
    // Set before the grid is shown, so that the grid starts with a default sort it can go back to.
    d.rows->SetSortFieldsByDefault({d.rows->Name});
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // Numbers are 1 for "b" and 2 for "a", so descending order gives "a", "b", the same as the
    // default sort by name.
    grid.Model().SetColumnSort(grid.FieldToColumn(d.rows->Number), gsoDescending, false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a", "b"}));
    // Ascending order gives "b", "a", which differs from the default. Without this step the reset
    // below would pass even if it did nothing.
    grid.Model().SetColumnSort(grid.FieldToColumn(d.rows->Number), gsoAscending, false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"b", "a"}));
    grid.ExecuteAction(gaSortByDefault);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a", "b"}));
}

TEST_F(GridMoreFixture, FillByValuePassesTheCurrentRecordLast)
{
    GridDataBase d;
    TIDs ids;
    for (const char *name : {"a", "b", "c", "d"})
        ids << d.AddRow(QString::fromLatin1(name));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    QString caption;
    TTlmField *field = nullptr;
    TIDs passed;
    // Stands in for the value dialog and notes what it is given. Returning true reports the fill
    // as done, and FillByValue passes that on to its caller.
    GridMoreHooks().FillByValue = [&](const QString &ACaption, TTlmField *AField,
                                      const TIDs &AIDs) {
        caption = ACaption;
        field = AField;
        passed = AIDs;
        return true;
    };
    // Three selected, the focus on the second of them.
    grid.SetSelectedIDs({ids[0], ids[2], ids[1]});
    TGridColumn *number = grid.FieldToColumn(d.rows->Number);
    ASSERT_TRUE(grid.HeaderMenuState(number).FillByValue.Enabled);
    EXPECT_TRUE(grid.FillByValue(number));
    EXPECT_EQ(caption, QStringLiteral("Изменение значений в Номер"));
    EXPECT_EQ(field, d.rows->Number);
    // The current record "b" is moved to the end: "a", "c", "b" instead of the grid's order "a",
    // "b", "c".
    EXPECT_EQ(passed, TIDs({ids[0], ids[2], ids[1]}));
    // They are selected again.
    EXPECT_EQ(grid.SelectedCount(), 3);

    // A current record outside the selection joins it at the end.
    QItemSelectionModel &s = grid.SelectionModel();
    // NoUpdate moves the current index to the fourth row, "d", and leaves the three selected rows
    // as they are.
    s.setCurrentIndex(grid.Model().index(3, 0), QItemSelectionModel::NoUpdate);
    // Qt emits no selectionChanged for a move with NoUpdate, so the grid is told by hand.
    grid.SelectionChanged();
    // Three selected records give four ids: the selected ones and then "d", which is current but
    // not selected.
    EXPECT_EQ(grid.FillByValueIDs(), TIDs({ids[0], ids[1], ids[2], ids[3]}));
}

TEST_F(GridMoreFixture, HeaderMenuItemsFollowTheFieldAndTheGrid)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"));
    d.AddRow(QStringLiteral("b"));
    // Only this field gets a macro here; the amount column, left without one, is the
    // counterexample for the copy item.
    d.rows->Name->SetMacro(QStringLiteral("ROW.NAME"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridColumn *name = grid.FieldToColumn(d.rows->Name);
    TGridColumn *amount = grid.FieldToColumn(d.rows->Amount);
    // No selection: nothing to fill.
    grid.SetSelectedIDs({});
    EXPECT_FALSE(grid.HeaderMenuState(name).FillByValue.Enabled);
    grid.SetSelectedIDs({a});
    // The state is worked out for one column at the moment of the call and kept as a value, so the
    // checks on it below describe the grid with "a" selected.
    TGridHeaderMenuState s = grid.HeaderMenuState(name);
    EXPECT_TRUE(s.FillByValue.Visible);
    EXPECT_TRUE(s.FillByValue.Enabled);
    EXPECT_TRUE(s.CopyFieldMacro.Enabled);
    EXPECT_FALSE(grid.HeaderMenuState(amount).CopyFieldMacro.Enabled);
    // No saved view: no view's field to edit or hide; no reference to show.
    EXPECT_FALSE(s.EditTunedField.Visible);
    EXPECT_FALSE(s.HideTunedField.Visible);
    EXPECT_FALSE(s.ShowInTable.Enabled);
    // A read-only field and a read-only grid fill nothing.
    TGridColumn *text = grid.FieldToColumn(d.rows->Text);
    EXPECT_FALSE(grid.HeaderMenuState(text).FillByValue.Enabled);
    // The name column could be filled a moment ago with the same selection, so the read-only grid
    // alone turns the item off.
    grid.SetReadOnly(true);
    EXPECT_FALSE(grid.HeaderMenuState(name).FillByValue.Enabled);

    // "Копировать макрос" puts the macro in braces on the clipboard.
    QGuiApplication::clipboard()->clear();
    grid.CopyFieldMacro(name);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{ROW.NAME}"));
    // A field without a macro gives an empty text, not a pair of empty braces.
    EXPECT_EQ(TGridCore::FieldMacroText(amount), QString());
}

TEST_F(GridMoreFixture, ShowInTableCollectsEachReferencedRecordOnce)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    const TID c = d.AddRow(QStringLiteral("c"));
    // Has to come before the links table is added, since its reference fields are created with
    // this target.
    MoreLinksTable::Target = d.rows;
    auto *links = d.db.Add<MoreLinksTable>(QStringLiteral("Links"), QStringLiteral("L"));
    // The reference is held for as long as the grid shows the table and is given back after the
    // grid's block has closed.
    links->IncRefCount();
    const TID first = AddRecord(links, [&] {
        links->NameField()->SetValue(QStringLiteral("1"));
        // The two records overlap on purpose: this one refers to "c" and "a", the next one to "a",
        // "b" and "c".
        links->Rows->SetValue({c, a});
    });
    const TID second = AddRecord(links, [&] {
        links->NameField()->SetValue(QStringLiteral("2"));
        links->Rows->SetValue({a, b, c});
    });
    TTlmFieldHostTable *shownTable = nullptr;
    TIDs shown;
    // Decides whether the menu item is enabled; here the rows table is the one table that can be
    // shown.
    GridMoreHooks().CanShowTable = [&](TTlmFieldHostTable *ATable) { return ATable == d.rows; };
    GridMoreHooks().ShowTable = [&](TTlmFieldHostTable *ATable, const TIDs &AIDs) {
        shownTable = ATable;
        shown = AIDs;
    };
    {
        TGridCore grid;
        ShowGrid(grid, links);
        grid.SetSelectedIDs({first, second});
        TGridColumn *column = grid.FieldToColumn(links->Rows);
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(grid.HeaderMenuState(column).ShowInTable.Enabled);
        grid.ShowInTable(column);
        EXPECT_EQ(shownTable, d.rows);
        // Records come in the order in which they are first met: "c" and "a" from the first
        // record, then only "b" from the second, whose "a" and "c" are already there.
        EXPECT_EQ(shown, TIDs({c, a, b}));
        // Showing the referenced records elsewhere leaves the selection in this grid alone.
        EXPECT_EQ(grid.SelectedIDs(), TIDs({first, second}));
        // A table no section shows cannot be shown.
        GridMoreHooks().CanShowTable = [](TTlmFieldHostTable *) { return false; };
        // The hook is asked again for each menu state, so the change takes effect without building
        // the grid anew.
        EXPECT_FALSE(grid.HeaderMenuState(column).ShowInTable.Enabled);
        grid.SetFormShowing(false);
    }
    links->DecRefCount();
}

TEST_F(GridMoreFixture, CallTriggerShowsOnlyWithAnEventPicker)
{
    // The event registry is given the address of this pointer and outlives the test, so the
    // variable must be static. A local one would leave the registry with a dangling address.
    static TTlmTable *moreRows = nullptr;
    GridDataBase d;
    // Points the registered event at this test's table, also when the event was registered by an
    // earlier run of the test.
    moreRows = d.rows;
    const TID a = d.AddRow(QStringLiteral("a"));
    d.AddRow(QStringLiteral("b"));
    const TID c = d.AddRow(QStringLiteral("c"));
    // Registered once for the test program (as the program registers its
    // events); freeing the registry would drop other tests' events.
    if (!TriggerEvents().ItemByID(9901))
        TriggerEvents().Add(&moreRows, 9901, QStringLiteral("Проверка"));
    QList<QPair<int, TID>> fired;
    // Receives the events instead of real processing. It writes to a local list, which is why it
    // is taken off again at the end of the test.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind AKind) {
            EXPECT_EQ(AKind, tepkManual);
            fired.append({AEvent, AParams.FSourceRecord});
        });
    // Without a picker there is no way to choose an event, and the command must stay hidden.
    EditFormHooks().EventPicker = {};
    {
        TGridCore grid;
        ShowGrid(grid, d.rows);
        EXPECT_FALSE(grid.Action(gaCallTrigger).Visible);
    }
    QString asked;
    // The chosen event goes back through the reference parameter, and true means that a choice was
    // made.
    EditFormHooks().EventPicker = [&](const QString &ACaption, TTlmTable *ATable, int &AEvent) {
        asked = ACaption;
        EXPECT_EQ(ATable, d.rows);
        AEvent = 9901;
        return true;
    };
    {
        // A new grid is built now that the picker is set; apart from the picker it is shown in the
        // same way as the one before.
        TGridCore grid;
        ShowGrid(grid, d.rows);
        ASSERT_TRUE(grid.Action(gaCallTrigger).Visible);
        // "b" lies between the two selected records and must not get the event.
        grid.SetSelectedIDs({a, c});
        grid.ExecuteAction(gaCallTrigger);
        EXPECT_EQ(asked, QStringLiteral("Выберите событие для выделенных записей (2)"));
        // One event for each selected record. It is an assertion because the next lines index into
        // the list.
        ASSERT_EQ(fired.size(), 2);
        EXPECT_EQ(fired[0], qMakePair(9901, a));
        EXPECT_EQ(fired[1], qMakePair(9901, c));
    }
    // Removes the lambda before the list it refers to goes out of scope.
    TTlmTable::SetTriggerProcessor({});
    // The table goes away with the database at the end of the test, while the registry keeps the
    // address of this pointer.
    moreRows = nullptr;
}

TEST_F(GridMoreFixture, ChatAndFilesWaitForTheirUnits)
{
    FakeDataBase db;
    db.Modules = {1024, 26};
    auto *t = db.Add<MoreArchivedTable>(QStringLiteral("Docs"), QStringLiteral("D"),
                                        {etoAttachedFiles});
    t->IncRefCount();
    const TID a = AddRecord(t, [&] { t->NameField()->SetValue(QStringLiteral("a")); });
    // Both hooks are cleared explicitly, so the outcome does not depend on what was registered
    // before.
    EditFormHooks().SendToChat = {};
    GridMoreHooks().FilesSheet = {};
    {
        TGridCore grid;
        // Set before the grid is shown, and in the same way in both blocks, so that the hooks make
        // the difference between hidden and visible commands.
        grid.SetInMainWindow(true);
        ShowGrid(grid, t);
        EXPECT_FALSE(grid.Action(gaSendToChat).Visible);
        EXPECT_FALSE(grid.Action(gaFiles).Visible);
    }
    TID chatted;
    EditFormHooks().SendToChat = [&](TTlmTable *, const TID &AID) { chatted = AID; };
    QStringList sheet;
    GridMoreHooks().FilesSheet = [&](const QString &ARoot, const QString &ACaption,
                                     const QString &AInfo, int AImage) {
        sheet = QStringList{ARoot, ACaption, AInfo, QString::number(AImage)};
    };
    // The caption differs from the table's name "Docs", which lets the check below tell which of
    // the two is used where.
    t->SetTableCaption(QStringLiteral("Документы"));
    {
        TGridCore grid;
        grid.SetInMainWindow(true);
        ShowGrid(grid, t);
        ASSERT_TRUE(grid.Action(gaSendToChat).Visible);
        ASSERT_TRUE(grid.Action(gaFiles).Visible);
        grid.SetSelectedIDs({a});
        grid.ExecuteAction(gaSendToChat);
        EXPECT_EQ(chatted, a);
        grid.ExecuteAction(gaFiles);
        // The folder is made from the table's name, "Docs" plus "Files/", while the caption and
        // the description use the table's caption.
        EXPECT_EQ(sheet, QStringList({"DocsFiles/", "Файлы для Документы",
                                      "Все файлы, прикрепленные к записям таблицы Документы.",
                                      "164"}));
    }
    t->DecRefCount();
}

TEST_F(GridMoreFixture, ArchivingMarksOnlyTheShownRecordsThatDiffer)
{
    FakeDataBase db;
    auto *t = db.Add<MoreArchivedTable>(QStringLiteral("Old"), QStringLiteral("O"), etoArchiving);
    t->IncRefCount();
    TIDs ids;
    for (const char *name : {"a", "b", "c", "d"})
        ids << AddRecord(t, [&] { t->NameField()->SetValue(QString::fromLatin1(name)); });
    // "a" is archived already, "d" is hidden by a filter.
    EditRecord(t, ids[0], [&] { t->InArchive()->SetValue(1); });
    // Adding the records and archiving "a" also went through the database, so both journals are
    // emptied to count the command's own work alone.
    db.Log.clear();
    db.Written.clear();
    {
        TGridCore grid;
        ShowGrid(grid, t);
        // Includes "a", "b" and "c", which leaves "d" in the table but out of the grid.
        grid.GridFilters().AddIDs({ids[0], ids[1], ids[2]}, gfkUser, agfmInclude, false);
        ASSERT_TRUE(grid.Action(gaArchive).Visible);
        ASSERT_TRUE(grid.Action(gaArchive).Enabled);
        grid.ExecuteAction(gaArchive);
    }
    // Three records are shown, but "a" already has the wanted mark, so two are changed.
    EXPECT_EQ(Hints, QStringList({"Отмечено записей: 2"}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(t->Locate(ids[i]));
        // A field that was never set counts as 0, and index 3 is "d", the one record that must
        // stay out of the archive.
        EXPECT_EQ(t->InArchive()->IsNull() ? 0 : t->InArchive()->Value(), i == 3 ? 0 : 1) << i;
    }
    // One transaction and one summary entry in the action log.
    EXPECT_EQ(db.Written.size(), 1u);
    ASSERT_EQ(db.Log.size(), 1);
    EXPECT_EQ(db.Log[0].Action, 5);
    EXPECT_EQ(db.Log[0].Details, QStringLiteral("Помещение записей в архив"));
    // Whatever the command switches on the table while it marks the records, the table must end
    // without the no-cancel mode and with no logging lock held.
    EXPECT_FALSE(t->NoCancelOnEdit());
    EXPECT_EQ(t->LoggingLockCount(), 0);

    // Everything shown is archived already: nothing is marked or logged.
    Hints.clear();
    db.Log.clear();
    db.Written.clear();
    {
        TGridCore grid;
        ShowGrid(grid, t);
        // Both records shown are archived by now, so there is nothing left to differ.
        grid.GridFilters().AddIDs({ids[0], ids[1]}, gfkUser, agfmInclude, false);
        grid.ExecuteAction(gaArchive);
    }
    EXPECT_EQ(Hints, QStringList({"Отмечено записей: 0"}));
    EXPECT_TRUE(db.Log.isEmpty());
    EXPECT_TRUE(db.Written.empty());

    // Taking records out; a cancelled question does nothing.
    AskedToArchive = false;
    // The first run below is cancelled: the direction is already "take out", but the question
    // returns false.
    AskAnswer = false;
    Hints.clear();
    {
        TGridCore grid;
        ShowGrid(grid, t);
        grid.ExecuteAction(gaArchive);
        // A cancelled command gives no hint at all, unlike a run that finds nothing to change and
        // reports 0.
        EXPECT_TRUE(Hints.isEmpty());
        AskAnswer = true;
        grid.ExecuteAction(gaArchive);
    }
    // This grid has no user filter, so all four records are shown; "a", "b" and "c" are archived
    // and get changed, "d" is not and is left out of the count.
    EXPECT_EQ(Hints, QStringList({"Отмечено записей: 3"}));
    ASSERT_FALSE(db.Log.isEmpty());
    EXPECT_EQ(db.Log.last().Details, QStringLiteral("Извлечение записей из архива"));
    t->DecRefCount();
}

// The message boxes, answered OK.
class GridMoreUI : public TSystemUIHandler
{
public:
    QStringList Texts;
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    // Returns at once without opening a box, which would block the test, and keeps the text for
    // the checks.
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Texts << AText;
        return IDOK;
    }
};

TEST_F(GridMoreFixture, OpenArchiveShowsWhileArchivedRecordsWereLeftOut)
{
    TestFolder folder;
    TID current, archived;
    // Writes the database into the folder first; it is then opened from there, so that the
    // archived record is left out on loading.
    SaveStaysWithOneArchived(folder.path(), current, archived);
    auto db = OpenTestDataBase(folder.path());
    auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
    GridMoreUI ui;
    SetSystemUIHandler(&ui);
    ProgressRecorder progress;
    // The previous handler is kept to be put back at the end, because the recorder is a local of
    // this test.
    TProgressWindowHandler *oldProgress = TProgress::WindowHandler();
    TProgress::SetWindowHandler(&progress);
    {
        TGridCore grid;
        ShowGrid(grid, stays);
        // Two records were saved, but only the one outside the archive has been loaded.
        EXPECT_EQ(grid.Model().NodeCount(), 1);
        EXPECT_TRUE(grid.Action(gaLoadArchives).Visible);
        EXPECT_TRUE(grid.Action(gaLoadArchives).Enabled);
        grid.ExecuteAction(gaLoadArchives);
        ASSERT_EQ(ui.Texts.size(), 1);
        // Only the beginning is compared, as the message goes on after the question.
        EXPECT_TRUE(ui.Texts[0].startsWith(
            QStringLiteral("Действительно загрузить записи, находящиеся в архиве?\r\n")));
        EXPECT_EQ(stays->RecordCount(), 2);
        // The button goes as soon as the command has run, and the refresh below must not bring it
        // back.
        EXPECT_FALSE(grid.Action(gaLoadArchives).Visible);
        grid.UpdateCommands();
        EXPECT_FALSE(grid.Action(gaLoadArchives).Visible);
        EXPECT_EQ(grid.Model().NodeCount(), 2);
    }
    // A grid that hides the button offers nothing; nor does a table whose
    // archives are loaded.
    {
        TGridCore grid;
        ShowGrid(grid, stays, {gfoHideLoadArchivesButton});
        EXPECT_FALSE(grid.Action(gaLoadArchives).Visible);
    }
    // Both handlers are locals, so they are detached before the test returns.
    TProgress::SetWindowHandler(oldProgress);
    SetSystemUIHandler(nullptr);
}

TEST_F(GridMoreFixture, SelectAllOnlyWhileTheFocusIsInTheGrid)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    d.AddRow(QStringLiteral("b"));
    // A real window is needed, since the command depends on which widget has the keyboard focus.
    // Being declared after the database, it is destroyed before it, along with its child widgets.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *outside = new QLineEdit(&window);
    auto *grid = new TGridSubForm(&window);
    layout->addWidget(outside);
    layout->addWidget(grid);
    grid->Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    window.show();
    window.activateWindow();
    grid->SetFormShowing(true);
    // Showing and activating the window take effect through events, which have to be handled
    // before the focus can be moved reliably.
    QApplication::processEvents();
    // Starts from an empty selection, so the zero below shows that the command did nothing.
    grid->Core().SetSelectedIDs({});
    outside->setFocus();
    QApplication::processEvents();
    // If the edit did not really have the focus, the check that nothing gets selected would prove
    // nothing.
    ASSERT_EQ(QApplication::focusWidget(), outside);
    grid->Core().ExecuteAction(gaSelectAll);
    EXPECT_EQ(grid->Core().SelectedCount(), 0);
    // The focus goes to the tree itself; the same command on the same grid now selects both rows.
    grid->TreeList()->setFocus();
    QApplication::processEvents();
    grid->Core().ExecuteAction(gaSelectAll);
    EXPECT_EQ(grid->Core().SelectedCount(), 2);
    grid->SetFormShowing(false);
}

TEST_F(GridMoreFixture, TheHeaderMenuListsItsItems)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    auto grid = std::make_unique<TGridSubForm>();
    grid->Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid->SetFormShowing(true);
    grid->Core().SetSelectedIDs(d.rows->CollectAll());
    TGridColumn *name = grid->Core().FieldToColumn(d.rows->Name);
    const int section = grid->Core().Model().ColumnIndex(name);
    // The caller owns the menu that is returned. It is declared after the grid and so is destroyed
    // before it.
    std::unique_ptr<QMenu> menu(grid->TreeList()->Header()->CreateColumnHeaderMenu(section));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // Takes visible items whether enabled or not: showing in a table is listed although the name
    // column is no reference. The items for a saved view's field are missing because the grid has
    // no such view.
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            items << a->text();
    EXPECT_EQ(items, QStringList({"Копировать макрос", "Заполнить столбец значением...",
                                  "Показать в таблице"}));
    grid->SetFormShowing(false);
}

} // namespace
