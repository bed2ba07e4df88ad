// The history tab of a record window and the section of the action log:
// deferred filling, opening entries, the undo commands with their refusals
// and confirmation, the section's place and rights.
#include "../model/TestUserSession.h"
#include "../orders/BusinessFixture.h"
#include "../shell/ShellFixture.h"
#include "../shell/ShellFixture.h"
#include "LogFormsFixture.h"
#include "forms/grid/unGridTreeView.h"
#include "engine/fields/unTlmDateFields.h"
#include "forms/grid/unGridCellDrawing.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/records/unHistorySubForm.h"
#include "forms/records/unLogView.h"
#include "model/rights/unAccessItems.h"

#include <QApplication>
#include <QScrollBar>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace
{

// Runs the event loop for a while (deferred calls fire).
void HistoryTestWait(int AMilliseconds)
{
    // Unlike a wait for a condition, this runs for the full time, so it can also show that nothing
    // happened meanwhile.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < AMilliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

// Follows the history through its stages: no grid before the first showing, an empty grid right
// after it, and a filled one once the event loop has run.
TEST(HistorySubForm, FillsAMomentAfterShowingAndOpensEntries)
{
    LogFormsDataBase db;
    const TID anna = db.AddGuest(QStringLiteral("Анна"));
    // Adding the guest and editing her give two entries, so the selected one can be told to be the
    // last.
    EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("222"); });
    TIDs opened;
    // Replaces the entry's window with a note of the ID it was asked to open.
    db.Log->SetEditFormExecute([&](TEditFormParams &AParams) {
        opened << AParams.RecordID;
        return true;
    });

    THistorySubForm history;
    history.Initialize(db.Guests, {anna});
    EXPECT_EQ(history.GridSubForm(), nullptr); // made on the first showing
    history.SetFormShowing(true);
    ASSERT_NE(history.GridSubForm(), nullptr);
    EXPECT_EQ(history.Core().DataVersion(), -1); // not filled yet
    HistoryTestWait(120);
    // The fill records the log's version it was made from; -1 stands for no fill at all.
    EXPECT_EQ(history.Core().DataVersion(), db.Log->TableVersion());
    TGridCore &grid = history.GridSubForm()->Core();
    EXPECT_TRUE(grid.ReadOnly());
    // The result is an index into the grid's commands, or -1 when there is no undo command.
    EXPECT_GE(history.UndoCommand(), 0);
    // The last entry is selected; the edit command opens it in its window.
    const TIDs selected = grid.SelectedIDs();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first(), db.EntryOf(LogActionEdited, anna));
    grid.ExecuteAction(gaEdit);
    EXPECT_EQ(opened, selected);

    // Hidden and shown again without new entries: no refill.
    const int fills = grid.FillCount();
    history.SetFormShowing(false);
    history.SetFormShowing(true);
    // A deferred refill gets the same time as the first fill had, so an unchanged count means that
    // none was started.
    HistoryTestWait(120);
    EXPECT_EQ(grid.FillCount(), fills);
    // The handler refers to the local list, which is destroyed before the database, so it is
    // removed first.
    db.Log->SetEditFormExecute({});
}

TEST(HistorySubForm, UndoClosesTheWindowAfterConfirmation)
{
    LogFormsDataBase db;
    const TID anna = db.AddGuest(QStringLiteral("Анна"));
    EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("222"); });
    THistorySubForm history;
    history.Initialize(db.Guests, {anna});
    QStringList calls;
    // Both callbacks write to one list, which checks their order as well as that each ran once.
    history.OnBeforeUndo = [&] { calls << QStringLiteral("applied"); };
    history.OnUndo = [&] { calls << QStringLiteral("closed"); };
    history.SetFormShowing(true);
    // Fills at once, with no wait for the delay after showing.
    history.FillNow();
    TGridCore &grid = history.GridSubForm()->Core();
    // The commands are brought up to date for the selected entry before the state is read.
    grid.UpdateCommands();
    ASSERT_TRUE(grid.CommandState(history.UndoCommand()).Enabled);
    grid.Commands()[size_t(history.UndoCommand())].OnClick(history.GridSubForm());
    EXPECT_EQ(calls, (QStringList{"applied", "closed"}));
    // The window closes itself: no advice to close it.
    for (const QString &text : db.Boxes.Texts)
        EXPECT_FALSE(text.startsWith(QStringLiteral("Закройте"))) << text.toStdString();
    // first() needs a list that is not empty, so this has to stop the test before the next check.
    ASSERT_FALSE(db.Boxes.Texts.isEmpty());
    EXPECT_TRUE(db.Boxes.Texts.first().startsWith(
        QStringLiteral("Действительно отменить выбранные действия?")));
    // The reading of Phone below needs the table placed on the guest. Only her last entry was
    // undone: the phone goes from "222" back to empty, while she herself remains.
    ASSERT_TRUE(db.Guests->Locate(anna));
    EXPECT_TRUE(db.Guests->Phone->Value().isEmpty());
}

TEST(HistorySubForm, NoUndoWithoutTheRights)
{
    LogFormsDataBase db;
    TestUserSession session;
    // The rights are denied before the history is shown, because its grid is made on the first
    // showing.
    session.DeniedWrite = {QStringLiteral("All.UndoOwn"), QStringLiteral("All.UndoOther")};
    const TID anna = db.AddGuest(QStringLiteral("Анна"));
    THistorySubForm history;
    history.Initialize(db.Guests, {anna});
    history.SetFormShowing(true);
    // Without either right the command is left out altogether, not just disabled.
    EXPECT_EQ(history.UndoCommand(), -1);
}

TEST(HistorySubForm, AnOrdersWindowShowsTheHistoryOfItsBoundOrders)
{
    BusinessDataBase db;
    // The first order gets bound to the second; the third stays unbound and must not turn up in
    // the history.
    const TID first = db.AddOrder({});
    const TID second = db.AddOrder({});
    const TID alone = db.AddOrder({});
    db.InTransaction([&] {
        EditRecord(db.orders, first, [&] { db.orders->BindToOrderID()->SetValue(second); });
        return first;
    });
    RegisterRecordForms();
    // The window is deleted by hand below, before the hooks are emptied and before the database it
    // works with goes.
    auto *form = new TSimpleEditForm();
    form->Initialize(db.orders);
    form->AddWrapper(QStringLiteral("Основное"), -1, 0, true);
    form->ExecuteEdit(TEditFormParams(db.orders, first), QStringLiteral("Заказ"));
    ASSERT_NE(form->HistoryTab(), nullptr);
    // Making the tab active is enough to show the sub-form; the test never calls SetFormShowing on
    // it.
    form->SetActiveTab(form->HistoryTab());
    auto *history = dynamic_cast<THistorySubForm *>(form->HistorySubForm());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->FormShowing());
    const TIDs records = history->Core().Records();
    EXPECT_TRUE(records.contains(first));
    EXPECT_TRUE(records.contains(second));
    EXPECT_FALSE(records.contains(alone));
    // HistoryBindedOrders is given only the table and works from its current record, so the order
    // has to be located first. The result holds the other orders and not the record itself: for
    // the first order, just the second.
    db.orders->Locate(first);
    EXPECT_EQ(HistoryBindedOrders(db.orders), TIDs{second});
    EXPECT_TRUE(HistoryBindedOrders(db.clients).isEmpty());
    delete form;
    // These hooks are global. They are emptied so that the tests that follow do not run with the
    // forms registered here.
    EditFormHooks() = {};
    TunedFieldFormProcs() = {};
    GridCommandBodies()[gaFieldList] = {};
    GridCommandBodies()[gaMarksTable] = {};
    TTlmCustomTable::SetUniFormExecutors({}, {});
}

namespace
{

// The log's section made by a container of its own.
struct LogViewFixture {
    // Declared first and so destroyed last: the container and the registry go before the database
    // their section shows.
    LogFormsDataBase db;
    TViewDescriptors registry;
    std::unique_ptr<TViewsContainer> container;
    // Points into the container and is null until Make has run.
    TViewItem *item = nullptr;
    // Kept apart from construction so that a test can set up a session first: the section's
    // commands depend on the rights in force when it is made. The registry must be filled before
    // the container builds from it.
    void Make()
    {
        registry.Add(4200, ViewClassOf<TLogView>());
        container = std::make_unique<TViewsContainer>(nullptr, nullptr);
        container->CreateViewsAndForms(registry);
        item = container->FindItem(db.Log);
    }
    // Finds the undo command by its image index and returns its place among the section's
    // commands, or -1 if it was not made. Needs Make to have run, as it reads item.
    int UndoCommand() const
    {
        for (size_t i = 0; i < item->Commands().size(); ++i)
            if (item->Commands()[i].ImageIndex == 51)
                return int(i);
        return -1;
    }
};

} // namespace

TEST(LogView, TheSectionAndItsRights)
{
    {
        // The session is created before Make, and each case has its own block, so the first
        // session has ended when the second begins.
        LogViewFixture view;
        TestUserSession session;
        view.Make();
        ASSERT_NE(view.item, nullptr);
        // An ordinary user gets a section that cannot be edited but still offers the undo.
        EXPECT_TRUE(view.item->ForceReadOnly());
        EXPECT_GE(view.UndoCommand(), 0);
        EXPECT_TRUE(view.item->Commands()[size_t(view.UndoCommand())].Options.testFlag(
            coNeedAnySelected));
        EXPECT_NE(view.container->FindNode(view.db.Log->TableCaption()), nullptr);
        TAccessItems items;
        view.container->FillAccessItems(items);
        // The undo rights are items of their own. The one for own actions asks for write access
        // and hangs below the log's item, which itself asks only for reading.
        TAccessItem *own = items.Find(QStringLiteral("All.UndoOwn"));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->Mode, amWriteAccess);
        TAccessItem *log = items.Find(view.db.Log->TableUserAccessItemName());
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->Mode, amReadAccess);
        EXPECT_EQ(own->Owner(), log);
        EXPECT_NE(items.Find(QStringLiteral("All.UndoOther")), nullptr);
    }
    {
        LogViewFixture view;
        TestUserSession session;
        // This flag lifts the forced read-only state, yet the denied undo rights still count: the
        // command is missing.
        session.God = true;
        session.DeniedWrite = {QStringLiteral("All.UndoOwn"), QStringLiteral("All.UndoOther")};
        view.Make();
        EXPECT_FALSE(view.item->ForceReadOnly());
        EXPECT_EQ(view.UndoCommand(), -1);
    }
}

// The same entry goes through a refused confirmation, an accepted one and a second undo that is
// turned down; then another user's entry is tried without the right to it.
TEST(LogView, UndoRefusesWithTheTextsAndAsksWithTheList)
{
    LogViewFixture view;
    view.Make();
    LogFormsDataBase &db = view.db;
    const TID anna = db.AddGuest(QStringLiteral("Анна"));
    const TID entry = db.EntryOf(LogActionAdded, anna);
    TGridSubForm grid;
    grid.Core().InitializeEx({}, db.Log, gfoWaitForRecordsFilled, {}, {}, {});
    grid.SetFormShowing(true);
    grid.Core().SetSelectedIDs({entry});
    ASSERT_EQ(grid.Core().SelectedIDs(), TIDs{entry});

    // One No is queued for the first click. The second click finds no queued answer left and gets
    // Yes.
    db.Boxes.Answers = {IDNO};
    view.item->Commands()[size_t(view.UndoCommand())].OnClick(&grid);
    ASSERT_EQ(db.Boxes.Texts.size(), 1);
    // The date and the transaction below are read from the log's current record, so the entry has
    // to be located first.
    ASSERT_TRUE(db.Log->Locate(entry));
    const QString when = db.Log->CreateDateTime()->AsDisplayText();
    // The heading of the list shows the time of the transaction's file, kept in GMT and shown in
    // local time. The expected text is built from the same source, so it holds in any time zone.
    const QString fileTime =
        QDateTimeFromDateTime(TDateTimeObject::GMTToLocal(
                                  TransactionFileGMTTime(db.Log->Transaction()->Value())))
            .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    EXPECT_EQ(db.Boxes.Texts[0],
              QStringLiteral("Действительно отменить выбранные действия?\n\n"
                             "Следует учитывать, что это не отменит возможные связанные действия "
                             "(если они были): отправленные письма, удаленные файлы и т.п. На "
                             "конечный результат могут повлиять действия, произведенные позже "
                             "отменяемых действий. Отмененные действия не пропадут из журнала, а "
                             "станут отображаться зачеркнутыми.\n\nБудет отменено:\n\n") +
                  fileTime + u'\n' + db.Guests->TableCaption() + QStringLiteral(": Добавление\n"));
    EXPECT_EQ(db.Boxes.Captions[0], QStringLiteral("Подтверждение"));
    // After No the guest is still there, and declining is not reported as an error.
    EXPECT_TRUE(db.Guests->Locate(anna));
    EXPECT_TRUE(db.Errors.isEmpty());

    view.item->Commands()[size_t(view.UndoCommand())].OnClick(&grid); // Yes this time
    // Undoing an entry about adding removes the record that was added.
    EXPECT_FALSE(db.Guests->Locate(anna));
    // The entry already undone is chosen again. This time the refusal arrives as an error naming
    // the entry's time.
    grid.Core().SetSelectedIDs({entry});
    view.item->Commands()[size_t(view.UndoCommand())].OnClick(&grid);
    EXPECT_EQ(db.Errors, QStringList{QStringLiteral("Нельзя отменить запись об отмене действий - ") +
                                     when});

    // Another user's entry without the right to undo others' actions.
    const TID boris = [&] {
        // This session exists only inside the lambda, so just the adding of this guest is logged
        // under E2. It ends before the session of E1 starts.
        TestUserSession other;
        other.Employee = QStringLiteral("E2");
        return db.AddGuest(QStringLiteral("Борис"));
    }();
    TestUserSession session;
    session.Employee = QStringLiteral("E1");
    session.DeniedWrite = {QStringLiteral("All.UndoOther")};
    // The log asks this callback whether an undo is allowed; AOwn tells own entries from those of
    // others. It holds a reference to the session and is therefore removed before the session
    // ends.
    TLogTable::SetUndoAccess([&](bool AOwn) {
        return session.HasWriteAccessItem(AOwn ? QStringLiteral("All.UndoOwn")
                                               : QStringLiteral("All.UndoOther"));
    });
    const TID borisEntry = db.EntryOf(LogActionAdded, boris);
    ASSERT_TRUE(db.Log->Locate(borisEntry));
    const QString borisWhen = db.Log->CreateDateTime()->AsDisplayText();
    grid.Core().SetSelectedIDs({borisEntry});
    // Drops the earlier refusal, as the list is compared whole with a single message.
    db.Errors.clear();
    view.item->Commands()[size_t(view.UndoCommand())].OnClick(&grid);
    EXPECT_EQ(db.Errors, QStringList{QStringLiteral("Нельзя отменить ") + borisWhen +
                                     QStringLiteral(". У вас нет прав на отмену действий других "
                                                    "пользователей")});
    TLogTable::SetUndoAccess({});
    grid.SetFormShowing(false);
}

namespace
{

// The log's grid shown at a size, as its section shows it.
void ShowLogGrid(TGridSubForm &AGrid, LogFormsDataBase &ADb, int AWidth, int AHeight)
{
    // The size is set before showing, and the events are processed at the end, so callers measure
    // a finished layout.
    AGrid.resize(AWidth, AHeight);
    AGrid.Core().InitializeEx({}, ADb.Log, {gfoWaitForRecordsFilled}, {}, {}, {});
    AGrid.SetFormShowing(true);
    AGrid.show();
    QApplication::processEvents();
}

} // namespace

TEST(LogView, TheDateColumnHasRoomForTheDateAndItsWeekday)
{
    GlobalFixture global;
    LogFormsDataBase db;
    db.Db->BeginTransaction(etpNormal);
    db.AddGuest(QStringLiteral("Иванов"));
    db.Db->EndTransaction();
    TGridSubForm grid;
    ShowLogGrid(grid, db, 1000, 300);
    TGridModel &model = grid.Core().Model();
    // Takes the first visible date column; the loop stops as soon as date is no longer negative.
    int date = -1;
    for (int i = 0; i < model.ColumnCount() && date < 0; ++i)
        if (model.Columns(i)->Visible && dynamic_cast<TTlmDateField *>(model.Columns(i)->Data.Field))
            date = i;
    ASSERT_GE(date, 0);
    // Columns of band 1 are drawn by the fixed view beside the main one, so the width has to be
    // asked of the view that shows the column.
    QTreeView *view = model.Columns(date)->Band == 1
                          ? static_cast<QTreeView *>(grid.TreeList()->FixedView())
                          : grid.TreeList();
    // Text widths depend on the font, so they are measured with that of the same view.
    const QFontMetrics fm(view->font());
    // The record's picture with room around it stands in the first column,
    // then the date, the gap and the weekday, within the text's margins.
    const int picture = date == 0 ? 16 + 8 : 0;
    EXPECT_GE(view->columnWidth(date),
              picture + 2 * GridDelegateTextMargin +
                  fm.horizontalAdvance(QStringLiteral("30.10.2000")) + GridWeekdayGap +
                  fm.horizontalAdvance(QStringLiteral("Сб")));
    grid.SetFormShowing(false);
}

TEST(LogView, TheFixedDateAndTimeStayOnTheRowsOfTheirEntries)
{
    GlobalFixture global;
    LogFormsDataBase db;
    // Forty entries do not fit into the height of 420, so there is something to scroll.
    for (int i = 0; i < 40; ++i)
        db.AddGuest(QStringLiteral("Гость %1").arg(i));
    TGridSubForm grid;
    ShowLogGrid(grid, db, 700, 420);
    TGridTreeView *main = grid.TreeList();
    QTreeView *fixed = main->FixedView();
    // The case needs both views: the main one loses height to its horizontal scroll bar. Were the
    // fixed viewport left taller, the two would stop at different rows at the end of the list.
    ASSERT_TRUE(fixed && fixed->isVisible());
    ASSERT_TRUE(main->horizontalScrollBar()->isVisible()) << "the details are wider than the grid";
    // At the end of the list, as after the newest entry was chosen.
    main->verticalScrollBar()->setValue(main->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(fixed->viewport()->height(), main->viewport()->height());
    // The topmost row of each view must belong to the same record.
    EXPECT_EQ(fixed->indexAt(QPoint(1, 1)).data(TGridModel::RecordIndexRole),
              main->indexAt(QPoint(1, 1)).data(TGridModel::RecordIndexRole));
    grid.SetFormShowing(false);
}

namespace
{

// The log's tables as the program's own database names them, without table
// variables: a second database on the same folder.
const TTlmTableDescriptors &LogAheadDescriptors()
{
    // Static, because the database gets a pointer to it. The list is filled on the first call
    // only, so repeated calls add no duplicates.
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<PersonsTestTable>(), {}, QStringLiteral("Persons"),
                        QStringLiteral("P"));
        descriptors.Add(nullptr, TableCreatorOf<TLogTable>(), LogTableOptions,
                        QStringLiteral("Log"), QStringLiteral("L"));
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                        QStringLiteral("G"));
    }
    return descriptors;
}

} // namespace

// The start's first timer has the log's data file read ahead when the log
// is not loaded yet, and the section's first opening takes it: the entries
// are those of the log saved.
TEST(LogView, TheFirstTimerReadsTheLogAheadForTheFirstOpening)
{
    LogFormsDataBase made;
    for (int i = 0; i < 5; ++i)
        made.AddGuest(QStringLiteral("Гость %1").arg(i));
    TTlmTableStorage *madeStorage = made.Db->Storage(made.Log);
    // Writes the log's data to file number 0, so the second database on this folder has something
    // to read.
    madeStorage->SaveToFile(madeStorage->DataFiles()->GenerateFileName(0), {});
    const int entries = made.Log->DataTable()->RecordCount();
    ASSERT_EQ(entries, 5);

    TTlmDataBase db(made.Folder.path(), QStringLiteral("Data"), nullptr, &LogAheadDescriptors());
    db.SetDataBaseID(QStringLiteral("LOGFORMS"));
    auto *log = static_cast<TLogTable *>(db.TableByName(QStringLiteral("Log"), false));
    TTlmTableStorage *storage = db.Storage(log);
    // The descriptors set no table variable, so the global one is pointed at the second database's
    // log by hand before the section is made.
    LogTable = log;
    {
        TestUserSession session;
        TViewDescriptors registry;
        registry.Add(4200, ViewClassOf<TLogView>());
        TViewsContainer container(nullptr, nullptr);
        container.CreateViewsAndForms(registry);
        EXPECT_FALSE(storage->ReadingFilesAhead());
        // The timer's work is called directly, with no event loop. The reading it starts outlasts
        // the container, which ends with this block.
        container.FirstTimer();
        EXPECT_TRUE(storage->ReadingFilesAhead());
    }
    // The first reference loads the log. One file counted as taken shows that the load used what
    // had been read ahead, and the five entries show that nothing was lost.
    log->IncRefCount();
    EXPECT_FALSE(storage->ReadingFilesAhead());
    EXPECT_EQ(storage->FilesTakenAhead(), 1);
    EXPECT_EQ(log->DataTable()->RecordCount(), entries);
    log->DecRefCount();
    // The second database is destroyed before the first, so the global goes back to the log that
    // outlives it.
    LogTable = made.Log;
}
