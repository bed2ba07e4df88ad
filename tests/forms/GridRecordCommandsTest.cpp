// The grid's record commands: delete (or mark no longer actual), add a copy
// and unite, driven on the grid core with the dialogs replaced.
#include "GridFixture.h"
#include "ProgressRecorder.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"

#include <gtest/gtest.h>

namespace {

// Records valid for a period; marked ones end yesterday.
class GridRecActualTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        AddActualPeriodFields();
    }
};

// CreateFields takes no arguments, so the notes table learns which table its links point to
// through this pointer. SetUp fills it before it adds the notes table.
TTlmTable *GridRecRowsTable = nullptr;

// Notes that belong to a row (copied with it) and may name other rows.
class GridRecNotesTable : public TTlmTable
{
public:
    TTlmRefField *Row = nullptr;
    TTlmRefsField *Others = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        // The owner option is what ties a note to its row: a row with such a note brings up the
        // question about child information when it is copied, and a full copy takes the note
        // along.
        Row = AddRefField(QStringLiteral("Row"), QStringLiteral("Строка"), GridRecRowsTable,
                          {foLinkToOwnerTable});
        // This list names rows without the owner option. The unite test uses it to see references
        // move from the merged rows to the target.
        Others = AddRefsField(QStringLiteral("Others"), QStringLiteral("Прочие"),
                              GridRecRowsTable);
    }
};

// The message boxes the commands show: their texts, answered by kind.
class GridRecUI : public TSystemUIHandler
{
public:
    // Texts pile up over the whole test and are not cleared between commands, so a test that runs
    // several commands has to count the earlier boxes too.
    QStringList Texts;
    int Answer = IDOK;
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Texts << AText;
        return Answer;
    }
};

struct GridRecFixture : ::testing::Test {
    GridDataBase d;
    GridRecNotesTable *notes = nullptr;
    GridRecActualTable *actual = nullptr;
    GridRecUI ui;
    ProgressRecorder progress;
    // Read while the fixture is constructed, before SetUp installs the recorder, so TearDown can
    // put the earlier handler back.
    TProgressWindowHandler *oldProgress = TProgress::WindowHandler();
    // Declared after the database, so it is destroyed before the tables it shows.
    TGridCore grid;
    QList<TID> opened;

    void SetUp() override
    {
        // Must come before the notes table is added, because its CreateFields passes this pointer
        // on as the target of both links.
        GridRecRowsTable = d.rows;
        notes = d.db.Add<GridRecNotesTable>(QStringLiteral("Notes"), QStringLiteral("N"));
        actual = d.db.Add<GridRecActualTable>(QStringLiteral("Actual"), QStringLiteral("A"));
        // The counts taken here on both tables are given back in TearDown, so the two places have
        // to stay in step.
        notes->IncRefCount();
        actual->IncRefCount();
        SetSystemUIHandler(&ui);
        TProgress::SetWindowHandler(&progress);
        // No window is opened; the ID is noted instead, so a test can check which record a command
        // wanted to show. The lambda captures the fixture and must not outlive it.
        GridLinkOpeners().OpenRecord = [this](TTlmFieldHostTable *, const TID &AID) {
            opened << AID;
        };
    }
    void TearDown() override
    {
        // The grid is taken off show first, while the handlers are still installed and the tables
        // are still held.
        grid.SetFormShowing(false);
        // These hooks are global, and the lambdas in them capture the fixture or locals of a test.
        // Clearing them keeps the next test from calling into objects that are gone.
        GridLinkOpeners() = {};
        GridDeleteRecordForm() = {};
        TProgress::SetWindowHandler(oldProgress);
        SetSystemUIHandler(nullptr);
        actual->DecRefCount();
        notes->DecRefCount();
    }
    QStringList Names() { return GridNames(grid, d.rows->Name); }
    // Gives an empty ID when no node has the focus. Otherwise the table's current record is read
    // inside WithRecord, which is handed the record index of the focused node.
    TID Focused()
    {
        TGridNode *n = grid.FocusedNode();
        if (!n)
            return {};
        TID id;
        grid.Model().WithRecord(n->RecordIndex, [&] { id = d.rows->Cur(); });
        return id;
    }
    // Either link may be left empty: the unite test passes an empty row, so its note is tied to
    // the listed rows alone.
    TID AddNote(const TID &ARow, const TIDs &AOthers = {})
    {
        return AddRecord(notes, [&] {
            notes->Row->SetValue(ARow);
            notes->Others->SetValue(AOthers);
        });
    }
};

} // namespace

// Two saved rows stand beside the unfinished one, so a delete that hit a stored record instead of
// dropping the insert would show up in the names.
TEST_F(GridRecFixture, DeleteWhileAddingOnlyCancels)
{
    d.AddRow(QStringLiteral("a"));
    d.AddRow(QStringLiteral("b"));
    ShowGrid(grid, d.rows);
    // The transaction spans both commands: the insert is begun and dropped inside it, and the
    // checks on the result follow after it has ended.
    d.db.BeginTransaction(etpNormal);
    grid.ExecuteAction(gaAdd);
    ASSERT_TRUE(d.rows->IsInserting());
    grid.ExecuteAction(gaDelete);
    d.db.EndTransaction();
    EXPECT_FALSE(d.rows->IsInserting());
    EXPECT_EQ(Names(), QStringList({"a", "b"}));
    EXPECT_TRUE(ui.Texts.isEmpty()) << "nothing was asked";
}

TEST_F(GridRecFixture, FromAHundredRecordsDeletingShowsProgress)
{
    // The two counts sit on either side of the limit. Each pass deletes all it added, so the
    // second starts from an empty table and has exactly 100 records, not 199.
    for (int count : {99, 100}) {
        progress.Texts.clear();
        for (int i = 0; i < count; ++i)
            d.AddRow(QStringLiteral("r%1").arg(i));
        // Each pass shows a grid of its own over the rows just added. The option skips the
        // question, so the progress texts are the one thing that differs between the passes.
        TGridCore many;
        ShowGrid(many, d.rows, {gfoDeleteWithoutConfirm});
        many.SelectAll();
        many.ExecuteAction(gaDelete);
        EXPECT_EQ(d.rows->RecordCount(), 0) << count;
        EXPECT_EQ(progress.Texts, count < 100 ? QStringList()
                                              : QStringList({QStringLiteral("Подготовка к удалению..."),
                                                             QStringLiteral("Удаление записей...")}))
            << count;
        many.SetFormShowing(false);
    }
}

// Rows a, b, c, e lose b and c, so the focus goes down to e. Then e, the last row, is deleted and
// the focus has to go up to a.
TEST_F(GridRecFixture, FocusMovesToTheNextRecordKeptElseTheOneAbove)
{
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    const TID c = d.AddRow(QStringLiteral("c"));
    const TID e = d.AddRow(QStringLiteral("e"));
    ShowGrid(grid, d.rows);
    TIDs before, deleted;
    // Both hooks copy the list they get, so the IDs offered before the deletion can be compared
    // with those reported after it.
    grid.OnBeforeDeleting = [&](QObject *, TIDs &AIDs) { before = AIDs; };
    grid.OnDeleted = [&](QObject *, const TIDs &AIDs) { deleted = AIDs; };
    // The last of the list gets the focus: b, with c selected too.
    grid.SetSelectedIDs({c, b});
    ASSERT_EQ(Focused(), b);
    grid.ExecuteAction(gaDelete);
    EXPECT_EQ(ui.Texts, QStringList({QStringLiteral("Действительно удалить выделенные записи (2)?")}));
    // The selection was given as c, b, yet both hooks get b, c: the order of the rows in the grid,
    // not the order of selecting.
    EXPECT_EQ(before, TIDs({b, c}));
    EXPECT_EQ(deleted, TIDs({b, c}));
    EXPECT_EQ(Names(), QStringList({"a", "e"}));
    EXPECT_EQ(Focused(), e);

    grid.SetSelectedIDs({e});
    grid.ExecuteAction(gaDelete);
    EXPECT_EQ(Names(), QStringList({"a"}));
    EXPECT_EQ(Focused(), a) << "nothing below: the one above";

    // A host may empty the list; Cancel in the question keeps the record.
    grid.OnBeforeDeleting = [](QObject *, TIDs &AIDs) { AIDs.clear(); };
    // The answer is still IDOK here, so the emptied list alone is what saves the record.
    grid.ExecuteAction(gaDelete);
    grid.OnBeforeDeleting = {};
    // With the hook removed, the delete gets as far as the question, and now the cancel saves the
    // record. The check below covers both attempts.
    ui.Answer = IDCANCEL;
    grid.ExecuteAction(gaDelete);
    EXPECT_EQ(Names(), QStringList({"a"}));
}

// One table goes through three grids after the dialog is set: x is marked and leaves the list, a
// grid with the setting on still lists it, and y is then removed for good.
TEST_F(GridRecFixture, MarkingRecordsNotActualRefillsThemAway)
{
    const TID x = AddRecord(actual, [&] { actual->Name->SetValue(QStringLiteral("x")); });
    const TID y = AddRecord(actual, [&] { actual->Name->SetValue(QStringLiteral("y")); });
    ShowGrid(grid, actual);
    EXPECT_FALSE(grid.Action(gaDelete).Visible) << "no delete dialog to ask with";
    grid.SetFormShowing(false);

    TIDs asked;
    const TDateTime yesterday = LocalDateToday() - 1;
    // Plays the user's part in the dialog: returning true confirms, ADelete set to false chooses
    // marking over deletion, and ALastActual becomes the end of the record's period.
    GridDeleteRecordForm() = [&](TTlmTable *, const TIDs &AIDs, bool &ADelete,
                                 TDateTime &ALastActual) {
        asked = AIDs;
        ADelete = false;
        ALastActual = yesterday;
        return true;
    };
    TGridCore marking;
    ShowGrid(marking, actual);
    ASSERT_TRUE(marking.Action(gaDelete).Visible);
    marking.SetSelectedIDs({x});
    marking.ExecuteAction(gaDelete);
    EXPECT_EQ(asked, TIDs({x}));
    EXPECT_EQ(GridNames(marking, actual->Name), QStringList({"y"}));
    EXPECT_EQ(actual->RecordCount(), 2) << "marked, not deleted";
    // Stays zero if the record is not found, so a missing x fails the comparison with yesterday
    // instead of slipping through.
    TDateTime actualTo = 0;
    actual->BeginRead();
    if (actual->Locate(x))
        actualTo = actual->ActualTo()->Value();
    actual->EndRead();
    EXPECT_EQ(actualTo, yesterday);
    marking.SetFormShowing(false);

    // A grid that shows records no longer actual keeps them.
    GlobalSettings().ShowDeletedRecords = true;
    TGridCore all;
    ShowGrid(all, actual);
    EXPECT_EQ(GridNames(all, actual->Name), QStringList({"x", "y"}));
    all.SetFormShowing(false);
    // The setting is global, so it is switched back before the next grid; otherwise the marked x
    // would be listed there and the last check would fail.
    GlobalSettings().ShowDeletedRecords = false;

    // Without asking, a table with actual periods is deleted for real.
    GridDeleteRecordForm() = {};
    TGridCore plain;
    ShowGrid(plain, actual, {gfoDeleteWithoutConfirm});
    plain.SetSelectedIDs({y});
    plain.ExecuteAction(gaDelete);
    // Two records less y leaves x, which is stored but marked, so the count is 1 while the grid is
    // empty.
    EXPECT_EQ(actual->RecordCount(), 1);
    EXPECT_TRUE(GridNames(plain, actual->Name).isEmpty());
    plain.SetFormShowing(false);
}

TEST_F(GridRecFixture, AddCopyOpensTheAddFormForOneAndCopiesThreeDirectly)
{
    const TID a = d.AddRow(QStringLiteral("a"), 1);
    const TID b = d.AddRow(QStringLiteral("b"), 2);
    const TID c = d.AddRow(QStringLiteral("c"), 3);
    QList<TAddFormParams> forms;
    // Keeps the parameters and reports success without adding a record, which is why the count is
    // still 3 after the first copy.
    d.rows->SetAddFormExecute([&](TAddFormParams &AParams) {
        forms << AParams;
        return true;
    });
    ShowGrid(grid, d.rows);
    // Fields and values pair up by position. Record b has number 2, so the 7 found in the form's
    // parameters can come from this list and not from the copied record.
    grid.AddingCopyInitialValuesFields = {d.rows->Number};
    grid.AddingCopyInitialValues = {TVariant(7)};
    grid.SetSelectedIDs({b});
    grid.ExecuteAction(gaAddCopy);
    ASSERT_EQ(forms.size(), 1);
    EXPECT_EQ(forms[0].CopyBasedOn, b);
    EXPECT_EQ(forms[0].GetInitialValue(d.rows->Number).ToInteger(), 7);
    EXPECT_EQ(d.rows->RecordCount(), 3);

    grid.SetSelectedIDs({a, b, c});
    grid.ExecuteAction(gaAddCopy);
    EXPECT_EQ(forms.size(), 1) << "three are copied without the form";
    EXPECT_EQ(Names(), QStringList({"a", "b", "c", "a", "b", "c"}));
    // After a direct copy the selection has moved to the new records; the loop checks that none of
    // the originals is among them.
    const TIDs copies = grid.SelectedIDs();
    EXPECT_EQ(copies.size(), 3);
    for (const TID &id : copies)
        EXPECT_FALSE(ContainsID({a, b, c}, id));
    EXPECT_FALSE(grid.EditingMode());

    // Without an add form the copy is edited in place.
    d.rows->SetAddFormExecute({});
    grid.SetSelectedIDs({a});
    grid.ExecuteAction(gaAddCopy);
    // Three originals, three direct copies and this one make seven.
    EXPECT_EQ(d.rows->RecordCount(), 7);
    EXPECT_TRUE(grid.EditingMode());
}

// The same command runs three times with a different answer each: Cancel does nothing, No opens
// the add form, Yes copies the row with its note and opens the result.
TEST_F(GridRecFixture, AFullCopyWithSubRecordsOpensTheCopy)
{
    const TID a = d.AddRow(QStringLiteral("a"));
    AddNote(a);
    int forms = 0;
    // Counts the call and returns true in one expression, since the incremented counter is above
    // zero.
    d.rows->SetAddFormExecute([&](TAddFormParams &) { return ++forms > 0; });
    d.rows->SetEditFormExecute([](TEditFormParams &) { return true; });
    ShowGrid(grid, d.rows);
    grid.SetSelectedIDs({a});
    ui.Answer = IDCANCEL;
    grid.ExecuteAction(gaAddCopy);
    ASSERT_EQ(ui.Texts.size(), 1);
    EXPECT_TRUE(ui.Texts[0].startsWith(
        QStringLiteral("У текущей записи есть дочерняя информация в других таблицах.")));
    EXPECT_EQ(forms, 0);
    EXPECT_EQ(d.rows->RecordCount(), 1);

    ui.Answer = IDNO;
    grid.ExecuteAction(gaAddCopy);
    EXPECT_EQ(forms, 1) << "No: the add window with a partial copy";

    ui.Answer = IDYES;
    grid.ExecuteAction(gaAddCopy);
    // Still 1 from the answer No: the full copy bypasses the add form and is handed to the record
    // opener instead.
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(d.rows->RecordCount(), 2);
    EXPECT_EQ(notes->RecordCount(), 2) << "the note was copied with its row";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_NE(opened[0], a);
}

TEST_F(GridRecFixture, UniteReportsThreeAndMergesTwo)
{
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    const TID c = d.AddRow(QStringLiteral("c"));
    const TID other = d.AddRow(QStringLiteral("other"));
    // The note names two of the rows to be merged, a and c, but not the target b. After the merge
    // both references have to end as a single b, not as b twice.
    const TID note = AddNote({}, {a, c});
    ShowGrid(grid, d.rows);
    EXPECT_FALSE(grid.Action(gaUniteSelectedRecords).Visible) << "no picker";
    grid.SetFormShowing(false);

    TIDs offered;
    TID proposed;
    QString caption;
    TID pick;
    // AChosen comes in as the grid's proposal and goes out as the choice. While pick is empty the
    // function returns false, which stands for cancelling the picker.
    GridLinkOpeners().PickRecord = [&](TTlmFieldHostTable *, const QString &ACaption,
                                       const TIDs &AIDs, TID &AChosen) {
        caption = ACaption;
        offered = AIDs;
        proposed = AChosen;
        AChosen = pick;
        return !pick.isEmpty();
    };
    TGridCore unite;
    ShowGrid(unite, d.rows);
    unite.SetSelectedIDs({a, b, c});
    unite.ExecuteAction(gaUniteSelectedRecords);
    EXPECT_EQ(offered, TIDs({a, b, c}));
    EXPECT_EQ(proposed, a);
    EXPECT_EQ(caption, QStringLiteral("Выберите запись, в которую следует объединить выделенные"));
    EXPECT_TRUE(ui.Texts.isEmpty()) << "cancelled in the picker";
    EXPECT_EQ(d.rows->RecordCount(), 4);

    pick = b;
    // Now the picker returns b but the question is refused, so all four records must still be
    // there.
    ui.Answer = IDCANCEL;
    unite.ExecuteAction(gaUniteSelectedRecords);
    EXPECT_EQ(d.rows->RecordCount(), 4);
    ui.Answer = IDOK;
    unite.ExecuteAction(gaUniteSelectedRecords);
    // The refused question is the first text and the accepted one the second; the run cancelled in
    // the picker added none.
    ASSERT_EQ(ui.Texts.size(), 2);
    EXPECT_EQ(ui.Texts[1], QStringLiteral("Действительно объединить выделенные записи (3) в "
                                          "одну?\r\n\r\nОбъединение будет выполнено во всей "
                                          "базе данных."));
    EXPECT_EQ(GridNames(unite, d.rows->Name), QStringList({"b", "other"}));
    EXPECT_EQ(unite.SelectedIDs(), TIDs({b}));
    TIDs others;
    notes->BeginRead();
    if (notes->Locate(note))
        others = notes->Others->Value();
    notes->EndRead();
    EXPECT_EQ(others, TIDs({b})) << "the references moved to the target";
    (void)other;
    unite.SetFormShowing(false);
}

TEST_F(GridRecFixture, FooterClickShowsTheSummaryOfSummedFields)
{
    // The two amounts, 150 and 50, add up to the 200 looked for in the message.
    AddRecord(d.rows, [&] { d.rows->Amount->SetValue(TMoney::FromInt(150)); });
    AddRecord(d.rows, [&] { d.rows->Amount->SetValue(TMoney::FromInt(50)); });
    ShowGrid(grid, d.rows);
    EXPECT_TRUE(grid.FooterClick(grid.FieldToColumn(d.rows->Amount)));
    ASSERT_EQ(ui.Texts.size(), 1);
    EXPECT_TRUE(ui.Texts[0].contains(QStringLiteral("200"))) << ui.Texts[0].toStdString();
    // Name has no sum, so the click is reported as not handled and the number of boxes stays at
    // one.
    EXPECT_FALSE(grid.FooterClick(grid.FieldToColumn(d.rows->Name))) << "no footer";
    EXPECT_EQ(ui.Texts.size(), 1);
}

TEST_F(GridRecFixture, EditOpensTheFirstSelectedRecordUnlessTheHostHandlesIt)
{
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    d.rows->SetEditFormExecute([](TEditFormParams &) { return true; });
    ShowGrid(grid, d.rows);
    ASSERT_TRUE(grid.Action(gaEdit).Visible);
    // Selected in reverse on purpose: the command has to open a, which stands first in the grid,
    // not b, which was named first.
    grid.SetSelectedIDs({b, a});
    grid.ExecuteAction(gaEdit);
    EXPECT_EQ(opened, QList<TID>({a})) << "the first in grid order";
    bool asked = false;
    // Setting AHandled tells the grid that the host took over, so the list of opened records keeps
    // the single entry from the first edit.
    grid.OnEditing = [&](QObject *, bool &AHandled) { asked = AHandled = true; };
    grid.ExecuteAction(gaEdit);
    EXPECT_TRUE(asked);
    EXPECT_EQ(opened.size(), 1);
}
