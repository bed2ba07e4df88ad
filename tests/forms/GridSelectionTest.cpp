// Selection, status texts and the state of the commands.
#include "GridFixture.h"
#include "base/process/cuSystemUtils.h"
#include "shell/unViews.h"

#include <gtest/gtest.h>

namespace {

// Other tests of this program fill command bodies and conditions; a test that
// depends on which are present starts from none and leaves them as it found
// them.
struct NoGridCommandHooks {
    // These initializers run before the constructor body, so both members hold copies of the
    // arrays as they were before the clearing below.
    std::array<TGridCommandBody, GridActionCount> bodies = GridCommandBodies();
    std::array<TGridCommandCondition, GridActionCount> conditions = GridCommandConditions();
    NoGridCommandHooks()
    {
        // Assigning empty braces value-initializes every slot of the shared array, so an action
        // has no body until a test fills its slot.
        GridCommandBodies() = {};
        GridCommandConditions() = {};
    }
    ~NoGridCommandHooks()
    {
        // The destructor puts the copies back on any exit from the test's scope, an exception
        // included, so later tests find the hooks unchanged.
        GridCommandBodies() = bodies;
        GridCommandConditions() = conditions;
    }
};

TEST(GridSelection, OneSelectedWhileAnotherIsFocusedCountsNothing)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    d.AddRow(QStringLiteral("b"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridModel &m = grid.Model();
    QItemSelectionModel &s = grid.SelectionModel();
    s.setCurrentIndex(m.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(grid.SelectedCount(), 1);
    // NoUpdate moves only the current index. Row 0 stays selected in Qt's model, so the drop from
    // 1 to 0 comes from the grid's own counting, which gives nothing while the focused row is
    // outside the selection.
    s.setCurrentIndex(m.index(1, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(grid.SelectedCount(), 0);
    EXPECT_TRUE(grid.SelectedIDs().isEmpty());
}

TEST(GridSelection, SetSelectedIDsFocusesTheLastNamedAndClears)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    const TID c = d.AddRow(QStringLiteral("c"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // The list skips b, which shows that separate rows can be selected together. The focus goes to
    // c, the last ID, and the table's cursor follows it.
    grid.SetSelectedIDs({a, c});
    EXPECT_EQ(grid.SelectedIDs(), TIDs({a, c}));
    ASSERT_NE(grid.FocusedNode(), nullptr);
    EXPECT_EQ(d.rows->Cur(), c);
    // An empty list takes away the focus as well as the selection.
    grid.SetSelectedIDs({});
    EXPECT_EQ(grid.SelectedCount(), 0);
    EXPECT_EQ(grid.FocusedNode(), nullptr);
    (void)b;
}

TEST(GridSelection, StatusTexts)
{
    GridDataBase d;
    TIDs ids;
    for (int i = 0; i < 3; ++i)
        ids << d.AddRow(QStringLiteral("r%1").arg(i));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // With one row selected the status gives the plain total. With all three selected it changes
    // to the selected count out of the total.
    grid.SetSelectedIDs({ids[0]});
    EXPECT_EQ(grid.FormStatus(), QStringLiteral("Записей: 3"));
    grid.SetSelectedIDs(ids);
    EXPECT_EQ(grid.FormStatus(), QStringLiteral("Выделено: 3 из 3"));
}

TEST(GridSelection, NavigationInATree)
{
    GridDataBase d;
    const TID a = d.AddNode(QStringLiteral("a"));
    d.AddNode(QStringLiteral("a1"), a);
    d.AddNode(QStringLiteral("b"));
    TGridCore grid;
    ShowGrid(grid, d.tree);
    grid.SelectFirstRecord();
    grid.SelectNextRecord();
    QString name;
    // The text can be read only while the node's record is current, so the callback copies it out
    // to name. The focused node is dereferenced unchecked: a record must be focused before this is
    // called.
    auto focusedName = [&] {
        grid.Model().WithRecord(grid.FocusedNode()->RecordIndex,
                                [&] { name = d.tree->Name->AsDisplayText(); });
        return name;
    };
    EXPECT_EQ(focusedName(), QStringLiteral("a1")) << "next descends into children";
    grid.SelectNextRecord();
    EXPECT_EQ(focusedName(), QStringLiteral("b"));
    // Going back from b skips a1, though going forward passed through it, so a next followed by a
    // previous need not return to the same record.
    grid.SelectPrevRecord();
    EXPECT_EQ(focusedName(), QStringLiteral("a")) << "previous stays among siblings";
}

TEST(GridCommands, CtrlTextsForTheFirstFiveCommandsOnly)
{
    GridDataBase d;
    TGridCore grid;
    grid.InitializeEx({}, d.rows, {}, {}, {}, {});
    // Six commands are one more than there are letters, so index 5 tests the case without a
    // shortcut.
    for (int i = 0; i < 6; ++i)
        grid.AddCommand(QStringLiteral("C%1").arg(i), QStringLiteral("H%1").arg(i), -1, {},
                        cpAfterEdit);
    const char *letters = "GHJKL";
    // The letter is taken by the command's index: 0 gives "H0 (Ctrl+G)" and 4 gives "H4 (Ctrl+L)".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grid.CommandHintText(i, false),
                  QStringLiteral("H%1 (Ctrl+%2)").arg(i).arg(QLatin1Char(letters[i])));
    EXPECT_EQ(grid.CommandHintText(5, false), QStringLiteral("H5"));
    // The flag selects the caption in place of the hint: C5 rather than H5.
    EXPECT_EQ(grid.CommandHintText(5, true), QStringLiteral("C5"));
}

TEST(GridCommands, NoMainWindowCommandsInADialog)
{
    // Every body present, so only the place decides.
    NoGridCommandHooks hooks;
    // The loop takes each slot by reference, so the empty lambdas land in the shared array. The
    // guard above removes them at the end.
    for (auto &body : GridCommandBodies())
        body = [](TGridCore &) {};
    struct ImportTable : public TTlmTable {
        void CreateFields() override { AddNameField(); }
    };
    FakeDataBase db;
    db.Modules = {1024, 26};
    auto *t = db.Add<ImportTable>(QStringLiteral("Imp"), QStringLiteral("I"),
                                  {etoAllowImport, etoAttachedFiles});
    // Each pass builds a new grid on the same table and sets its place before showing it, so the
    // place is the only difference between the passes.
    for (bool main : {false, true}) {
        TGridCore grid;
        grid.SetInMainWindow(main);
        ShowGrid(grid, t);
        for (TGridAction a : {gaImport, gaSendToChat, gaFiles, gaFieldList})
            EXPECT_EQ(grid.Action(a).Visible, main) << int(a) << " main " << main;
        grid.SetFormShowing(false);
    }
}

TEST(GridCommands, CommandsWithoutBodiesStayHidden)
{
    // With both arrays emptied, the actions expected to be visible below cannot owe it to a
    // registered body.
    NoGridCommandHooks hooks;
    GridDataBase d;
    TGridCore grid;
    ShowGrid(grid, d.rows);
    EXPECT_TRUE(grid.Action(gaAdd).Visible);
    EXPECT_TRUE(grid.Action(gaEditing).Visible);
    EXPECT_TRUE(grid.Action(gaSelectAll).Visible);
    EXPECT_TRUE(grid.Action(gaShowMinorFields).Visible);
    EXPECT_TRUE(grid.Action(gaDelete).Visible);
    EXPECT_TRUE(grid.Action(gaAddCopy).Visible);
    for (TGridAction a : {gaPrint, gaInvertSelection, gaSortByDefault})
        EXPECT_FALSE(grid.Action(a).Visible) << int(a);
}

TEST(GridCommands, AddedCommandStates)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    d.AddRow(QStringLiteral("b"));
    TGridCore grid;
    // AddCommand returns the command's index, which CommandState, CommandClick and the update
    // handler use to tell the commands apart.
    const int single = grid.AddCommand({}, {}, -1, {}, cpAfterEdit, coNeedSingleSelected);
    const int any = grid.AddCommand({}, {}, -1, {}, cpAfterEdit, coNeedAnySelected);
    const int disabled = grid.AddCommand({}, {}, -1, {}, cpAfterEdit, coDisabled);
    QObject *data = &grid;
    QObject *seen = nullptr;
    // With coSenderAsData the handler receives the data object as its sender. The click below
    // passes nullptr, so seen can equal data only by this route.
    const int sender = grid.AddCommand(
        {}, {}, -1, [&](QObject *ASender) { seen = ASender; }, cpAfterEdit, coSenderAsData,
        nullptr, data);
    // AEnabled is a reference, so the handler can override the state worked out from the options.
    // Here it changes only the coDisabled command.
    grid.OnUpdateCommand = [&](QObject *, int AIndex, bool &, bool &AEnabled) {
        if (AIndex == disabled)
            AEnabled = true;
    };
    ShowGrid(grid, d.rows);
    // Two selected rows satisfy coNeedAnySelected but not coNeedSingleSelected; cutting the
    // selection to one row enables the latter.
    grid.SetSelectedIDs(d.rows->CollectAll());
    EXPECT_FALSE(grid.CommandState(single).Enabled);
    EXPECT_TRUE(grid.CommandState(any).Enabled);
    EXPECT_TRUE(grid.CommandState(disabled).Enabled) << "the host may enable it";
    grid.SetSelectedIDs({d.rows->CollectAll()[0]});
    EXPECT_TRUE(grid.CommandState(single).Enabled);
    grid.CommandClick(sender, nullptr);
    EXPECT_EQ(seen, data);
}

TEST(GridCommands, AddInTheGridAndPost)
{
    GridDataBase d;
    TGridCore grid;
    // The two lists are matched by position: Number starts at 7. Name gets its value from
    // OnInitValue instead.
    grid.AddingInitialValuesFields = {d.rows->Number};
    grid.AddingInitialValues = {TVariant(7)};
    grid.OnInitValue = [&](TGridCore *, TTlmField *AField, TVariant &AValue) {
        if (AField == d.rows->Name)
            AValue = QStringLiteral("added");
    };
    ShowGrid(grid, d.rows);
    // The transaction opens before the add and closes after Post, so the insert and its write
    // belong to the same one.
    d.db.BeginTransaction(etpNormal);
    grid.ExecuteAction(gaAdd);
    EXPECT_TRUE(d.rows->IsInserting());
    EXPECT_TRUE(grid.EditingMode());
    // The new row already shows in the grid while the record is still being inserted.
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"added"}));
    grid.Post();
    d.db.EndTransaction();
    EXPECT_FALSE(d.rows->IsInserting());
    EXPECT_FALSE(grid.EditingMode()) << "posting leaves the editing mode";
    d.rows->BeginRead();
    d.rows->First();
    EXPECT_EQ(d.rows->Number->AsVariant().ToInteger(), 7);
    d.rows->EndRead();
}

TEST(GridCommands, EditedValueIsWrittenThroughTheEditCycle)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"), 1);
    TGridCore grid;
    ShowGrid(grid, d.rows, {gfoForceEditing});
    // This is a plain pointer to a node the model owns. It is used again after Post, so it relies
    // on posting to keep the node alive.
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    TGridColumn *number = grid.FieldToColumn(d.rows->Number);
    const QModelIndex index = grid.Model().IndexOf(node, grid.Model().ColumnIndex(number));
    EXPECT_TRUE(grid.Model().flags(index).testFlag(Qt::ItemIsEditable));
    d.db.BeginTransaction(etpNormal);
    // The typed text starts an edit of the record, and Post completes it: the cell goes from 1 to
    // 15.
    EXPECT_TRUE(grid.Model().setData(index, QStringLiteral("15")));
    EXPECT_TRUE(d.rows->IsEditing());
    grid.Post();
    d.db.EndTransaction();
    EXPECT_EQ(grid.Model().CellText(node, number), QStringLiteral("15"));
    // A read-only field is not editable in place.
    const QModelIndex text =
        grid.Model().IndexOf(node, grid.Model().ColumnIndex(grid.FieldToColumn(d.rows->Text)));
    EXPECT_FALSE(grid.Model().flags(text).testFlag(Qt::ItemIsEditable));
}

} // namespace

namespace {

// Records the message boxes instead of showing them.
class GridBoxRecorder : public TSystemUIHandler
{
public:
    // The recorder registers itself, and its destructor sets the handler to nullptr rather than to
    // an earlier one, so two recorders must not overlap.
    GridBoxRecorder() { SetSystemUIHandler(this); }
    ~GridBoxRecorder() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &ACaption, int) override
    {
        Texts << AText;
        Captions << ACaption;
        // Every question is answered with OK, so only the accepting path of a confirmation is
        // exercised.
        return IDOK;
    }
    QStringList Texts, Captions;
};

TEST(GridCommands, ConfirmDeleteRecordsNamesOneAndCountsMany)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("Иванов"));
    const TID b = d.AddRow(QStringLiteral("Петров"));
    GridBoxRecorder boxes;
    EXPECT_TRUE(ConfirmDeleteRecords(d.rows, {a}));
    EXPECT_TRUE(ConfirmDeleteRecords(d.rows, {a, b}));
    // This must stop the test on a mismatch, because the checks below index both entries.
    ASSERT_EQ(boxes.Texts.size(), 2);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Иванов...\r\n\r\nДействительно удалить запись?"));
    EXPECT_EQ(boxes.Texts[1], QStringLiteral("Действительно удалить выделенные записи (2)?"));
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Внимание"));
    // An ID with no record raises an exception instead of returning false.
    EXPECT_THROW(ConfirmDeleteRecords(d.rows, {QStringLiteral("missing")}), Exception);
}

} // namespace

namespace {

TEST(GridCommands, InitializeForASectionTakesItsOptionsCommandsFiltersAndHandlers)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"), 1, true);
    d.AddRow(QStringLiteral("b"), 2, false);
    // The container is declared before the grid, so it is destroyed after it and the section
    // outlives the grid initialized from it.
    TViewsContainer container(nullptr, nullptr);
    TViewItem *item = container.Columns(0)->AddCell()->Add(d.rows, {gfoNoMultiSelect, gfoHideFooter});
    // Only the row whose Flag is true passes this filter, which is why the shown grid lists "a"
    // alone.
    item->GridFilters().Add(d.rows->Flag, true, gfkInternal);
    item->AddCommand(QStringLiteral("Звонок"), {}, -1, {}, cpAfterEdit);
    item->AddMenuItemCommand(QStringLiteral("Печать"), -1, {});
    item->OnEditing = {};
    TGridCore grid;
    grid.OnAdding = [](QObject *, bool, bool &) {};
    grid.OnEditing = [](QObject *, bool &) {};
    // The last two sets are added to and taken from the section's options: no-multi-select and
    // hide-footer, plus wait-for-records, minus hide-footer, leaves the first and the third.
    grid.Initialize(item, {}, {}, {gfoWaitForRecordsFilled}, {gfoHideFooter});
    EXPECT_TRUE(grid.Options().Contains(gfoNoMultiSelect));
    EXPECT_TRUE(grid.Options().Contains(gfoWaitForRecordsFilled));
    EXPECT_FALSE(grid.Options().Contains(gfoHideFooter));
    ASSERT_EQ(grid.Commands().size(), 2u);
    EXPECT_EQ(grid.Commands()[1].Place, cpMenuItem);
    EXPECT_TRUE(grid.OnAdding) << "a section without its own handler keeps the grid's";
    EXPECT_FALSE(grid.OnEditing) << "the editing handler is always the section's";
    grid.SetFormShowing(true);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a"}));
    EXPECT_FALSE(grid.MultiSelect());
    grid.SetFormShowing(false);
}

} // namespace

namespace {

TEST(GridCommands, MarksOnlyInTheMainWindowAndTheirReferenceComesBack)
{
    auto saved = GridCommandBodies();
    GridCommandBodies()[gaMarksTable] = [](TGridCore &) {};
    // The class is registered before the table asks for its marks table. The inner block destroys
    // the database before the class is reset.
    TTlmCustomTable::SetMarksTableClass(TableCreatorOf<MarksTestTable>());
    {
        struct MarkedTable : public TTlmTable {
            void CreateFields() override { AddNameField(); }
        };
        FakeDataBase db;
        auto *t = db.Add<MarkedTable>(QStringLiteral("Marked"), QStringLiteral("M"),
                                      {etoUseMarksTable});
        TTlmTable *marks = t->MarksTable();
        ASSERT_NE(marks, nullptr);
        // The baseline is taken after the marks table has been obtained, so the loop measures only
        // what a grid adds.
        const int marksRefs = marks->RefCount();
        for (bool main : {false, true}) {
            TGridCore grid;
            grid.SetInMainWindow(main);
            ShowGrid(grid, t);
            EXPECT_EQ(grid.Action(gaMarksTable).Visible, main);
            // A shown grid holds one reference even outside the main window, where the command is
            // hidden. Hiding the form gives it back, before the grid is destroyed.
            EXPECT_EQ(marks->RefCount(), marksRefs + 1);
            grid.SetFormShowing(false);
            EXPECT_EQ(marks->RefCount(), marksRefs);
        }
    }
    TTlmCustomTable::SetMarksTableClass(nullptr);
    GridCommandBodies() = saved;
}

} // namespace
