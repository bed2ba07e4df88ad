// The layout a saved view keeps: widths, search text, user filters on one or
// more fields, the period filter and the sort, written and read back.
#include "GridFixture.h"
#include "../model/SettingsFixture.h"
#include "engine/tables/unTlmTableLocks.h"
#include "base/knots/cuKnot.h"
#include "model/settings/unTunedTables.h"

#include <gtest/gtest.h>

namespace {

// Checks that a grid's layout survives being written to text and read back, first as bare text and
// then through a stored view record. In the text tests, LayoutText or a hand-built knot supplies
// the settings and ApplyTunedTable puts them into a grid that was set up but not yet shown;
// SetFormShowing(true) follows, and then the filtered, sorted rows are compared. In the view
// tests, SaveTunedTableLayout writes into the record whose ID was given to InitializeEx, and a new
// grid set up with the same ID must look the same. The last test covers changes made to the view
// while a grid is showing it.
struct GridLayoutRows {
    GridDataBase d;
    GridLayoutRows()
    {
        d.AddRow(QStringLiteral("ab"), 1, true);
        // Each filter has a row of its own to drop: "ac" passes the text "a" but has no flag,
        // while "b" has the flag but not the text. Only "ab" passes both.
        d.AddRow(QStringLiteral("ac"), 2, false);
        d.AddRow(QStringLiteral("b"), 3, true);
    }
};

// The knot of a layout text.
std::unique_ptr<TKnot> GridLayoutKnot(const QString &AText)
{
    auto knot = std::make_unique<TKnot>();
    knot->SetAsText(AText);
    return knot;
}

TEST(GridLayout, RoundTripsFiltersSortWidthsAndSearch)
{
    GridLayoutRows t;
    QString text;
    {
        // This grid ends with the block, so the text is all that the second grid can get its state
        // from.
        TGridCore grid;
        ShowGrid(grid, t.d.rows);
        grid.Model().Columns(0)->Width = 211;
        auto *f = new TStringGridFilter(gfkUser);
        f->SetFields({t.d.rows->Name, t.d.rows->Extra});
        f->SetText(QStringLiteral("a"));
        grid.GridFilters().AddFilter(f);
        grid.GridFilters().Add(t.d.rows->Flag, true, gfkUser);
        // Internal filters and filters without a value are not kept.
        grid.GridFilters().AddNotEmpty(t.d.rows->Number, gfkInternal);
        // A user filter like the first one, but with no text set, so it must be missing from the
        // written knots.
        grid.GridFilters().AddFilter(new TStringGridFilter(gfkUser))->SetField(t.d.rows->Name);
        grid.SetSearchText(QStringLiteral("ab"));
        grid.Model().SetColumnSort(grid.FieldToColumn(t.d.rows->Number), gsoDescending, false);
        // The last argument, true, adds Name behind Number instead of replacing it; the sort knots
        // and the restored sort keep that order.
        grid.Model().SetColumnSort(grid.FieldToColumn(t.d.rows->Name), gsoAscending, true);
        text = grid.LayoutText();
    }
    auto knot = GridLayoutKnot(text);
    EXPECT_EQ(knot->Name(), QStringLiteral("Settings"));
    EXPECT_EQ(knot->ReadStr(QStringLiteral("TextFilter")), QStringLiteral("ab"));
    TKnot *filters = knot->FindKnot(QStringLiteral("Filters"));
    ASSERT_NE(filters, nullptr);
    TKnot *first = filters->FirstKnot();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ReadStr(QStringLiteral("Class")), QStringLiteral("String"));
    // One filter over several fields is a single knot with the field names joined by a comma, not
    // one knot for each field.
    EXPECT_EQ(first->ReadStr(QStringLiteral("Field")), QStringLiteral("Name,Extra"));
    ASSERT_NE(first->NextSiblingKnot(), nullptr);
    EXPECT_EQ(first->NextSiblingKnot()->ReadStr(QStringLiteral("Class")), QStringLiteral("Boolean"));
    // Four filters were added by hand and two are written: a third knot would mean that the
    // internal one or the one without text had slipped in.
    EXPECT_EQ(first->NextSiblingKnot()->NextSiblingKnot(), nullptr);
    TKnot *sort = knot->FindKnot(QStringLiteral("Sort"));
    ASSERT_NE(sort, nullptr);
    TKnot *byNumber = sort->FirstKnot();
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(byNumber->ReadStr(QStringLiteral("Field")), QStringLiteral("Number"));
    EXPECT_EQ(byNumber->ReadStr(QStringLiteral("Descending")), QStringLiteral("1"));
    ASSERT_NE(byNumber->NextSiblingKnot(), nullptr);
    // Ascending order is written by leaving the parameter out, not as a 0.
    EXPECT_FALSE(byNumber->NextSiblingKnot()->HasParam(QStringLiteral("Descending")));

    TGridCore grid;
    grid.InitializeEx({}, t.d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid.ApplyTunedTable(text);
    grid.SetFormShowing(true);
    EXPECT_EQ(grid.Model().Columns(0)->Width, 211);
    EXPECT_EQ(grid.SearchText(), QStringLiteral("ab"));
    // Restoring the search text must also bring back the filter that does the searching, not just
    // the string.
    ASSERT_NE(grid.TextGridFilter(), nullptr);
    TGridFilter *two =
        grid.GridFilters().Find(TTlmFieldDynArray{t.d.rows->Name, t.d.rows->Extra}, {gfkUser});
    ASSERT_NE(two, nullptr);
    // The cast relies on the knot's class "String" having been read back as a TStringGridFilter.
    EXPECT_EQ(static_cast<TStringGridFilter *>(two)->Text(), QStringLiteral("a"));
    EXPECT_NE(grid.GridFilters().Find(t.d.rows->Flag, {gfkUser}), nullptr);
    const QList<TGridColumn *> sorted = grid.Model().SortColumns();
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0]->Data.Field, t.d.rows->Number);
    EXPECT_TRUE(sorted[0]->SortDescending);
    EXPECT_EQ(sorted[1]->Data.Field, t.d.rows->Name);
    EXPECT_FALSE(sorted[1]->SortDescending);
    // The search text filters as typed text does: "ab" with the flag set.
    EXPECT_EQ(GridNames(grid, t.d.rows->Name), QStringList({"ab"}));
}

TEST(GridLayout, MissingPartsAreSkipped)
{
    GridLayoutRows t;
    TGridCore grid;
    grid.InitializeEx({}, t.d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid.Model().SetColumnSort(grid.FieldToColumn(t.d.rows->Number), gsoDescending, false);
    // Taken before the layout is applied, to compare with the second column afterwards.
    const int width = grid.Model().Columns(1)->Width;
    // The second field is gone: the filter stays on the first; an unknown
    // class and a filter on unknown fields are skipped; no sort keeps the
    // sort the grid had; a width that is no number keeps the width.
    TKnot settings(QStringLiteral("Settings"));
    // The column knots carry no field name here, so they are matched by position: 77 goes to the
    // first column and "wide" to the second.
    TKnot *columns = settings.AddKnot(QStringLiteral("Columns"));
    columns->AddKnot(QStringLiteral("Column"))->WriteInt(QStringLiteral("Width"), 77);
    columns->AddKnot(QStringLiteral("Column"))->WriteStr(QStringLiteral("Width"), QStringLiteral("wide"));
    TKnot *filters = settings.AddKnot(QStringLiteral("Filters"));
    // Each row holds the class, the field names and the text of one filter knot.
    const char *const kinds[][3] = {
        {"String", "Name,Gone", "b"}, {"Nonsense", "Name", "b"}, {"String", "Gone", "x"}};
    for (const auto &k : kinds) {
        TKnot *f = filters->AddKnot(QStringLiteral("Filter"));
        f->WriteStr(QStringLiteral("Class"), QString::fromUtf8(k[0]));
        f->WriteStr(QStringLiteral("Field"), QString::fromUtf8(k[1]));
        f->WriteStr(QStringLiteral("Text"), QString::fromUtf8(k[2]));
    }
    grid.ApplyTunedTable(settings.AsText());
    grid.SetFormShowing(true);
    EXPECT_EQ(grid.Model().Columns(0)->Width, 77);
    EXPECT_EQ(grid.Model().Columns(1)->Width, width);
    ASSERT_EQ(grid.GridFilters().UserFilterCount(), 1);
    EXPECT_NE(grid.GridFilters().Find(t.d.rows->Name, {gfkUser}), nullptr);
    EXPECT_EQ(grid.SearchText(), QString());
    ASSERT_EQ(grid.Model().SortColumns().size(), 1);
    EXPECT_EQ(grid.Model().SortColumns()[0]->Data.Field, t.d.rows->Number);
    // The text "b" is found inside "ab" as well as in "b", and "ac" drops out. The kept descending
    // sort on Number puts 3 ("b") before 1 ("ab").
    EXPECT_EQ(GridNames(grid, t.d.rows->Name), QStringList({"b", "ab"}));
}

} // namespace

namespace {

// A database with the saved views and a table they show.
struct GridLayoutViews {
    ModelDataBase db;
    GridRowsTable *rows = nullptr;
    TTunedTablesTable *views = nullptr;
    TTunedFieldsTable *fields = nullptr;
    TID view;
    TIDs fieldIDs;
    GridLayoutViews()
    {
        RegisterTunedTables();
        rows = db.Add<GridRowsTable>(QStringLiteral("Rows"), QStringLiteral("R"));
        // Make gets the addresses of the two global table pointers, so they are read into views
        // and fields only after it.
        db.Make({&TunedTablesTable, &TunedFieldsTable}, {});
        views = static_cast<TTunedTablesTable *>(TunedTablesTable);
        fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
        // The field records come first because the view's field list is made of their IDs. Only
        // Name and Number get one, so a grid on this view has two columns although the table has
        // more fields.
        for (const char *name : {"Name", "Number"})
            fieldIDs << AddRecord(fields, [&] {
                fields->BasedOnTable()->SetValue(QStringLiteral("Rows"));
                fields->Kind()->SetValue(tfkStandard);
                fields->BasedOnField()->SetValue(QString::fromUtf8(name));
                fields->DataType()->SetValue(1);
            });
        view = AddRecord(views, [&] {
            views->NameField()->SetValue(QStringLiteral("Мой вид"));
            views->BasedOnTable()->SetValue(QStringLiteral("Rows"));
            views->FieldList()->SetValue(fieldIDs);
        });
        AddRecord(rows, [&] { rows->Name->SetValue(QStringLiteral("a")); rows->Number->SetValue(1); });
        AddRecord(rows, [&] { rows->Name->SetValue(QStringLiteral("b")); rows->Number->SetValue(2); });
    }
    void Show(TGridCore &AGrid)
    {
        // The view's ID is the last argument; with it the grid takes its columns and saved layout
        // during set-up, with no call to ApplyTunedTable.
        AGrid.InitializeEx({}, rows, {gfoWaitForRecordsFilled}, {}, {}, view);
        AGrid.SetFormShowing(true);
    }
};

} // namespace

TEST(GridLayout, SavedIntoTheViewAndAppliedAtSetUp)
{
    GridLayoutViews t;
    {
        TGridCore grid;
        t.Show(grid);
        ASSERT_EQ(grid.Model().ColumnCount(), 2);
        grid.Model().Columns(1)->Width = 123;
        grid.Model().SetColumnSort(grid.FieldToColumn(t.rows->Number), gsoDescending, false);
        EXPECT_TRUE(grid.SaveTunedTableLayout());
        EXPECT_EQ(grid.TunedTableSaving(), 0);
    }
    {
        // The lock is held while the located record's values are read.
        TTableReadLock lock(t.views);
        ASSERT_TRUE(t.views->Locate(t.view));
        // Saving the layout must leave the view's list of fields as it was.
        EXPECT_EQ(t.views->FieldList()->Value(), t.fieldIDs);
        // This shows only that the width is somewhere in the text; the second grid below proves
        // that it returns to the right column.
        EXPECT_TRUE(t.views->Settings()->Value().contains(QStringLiteral("123")));
    }
    TGridCore grid;
    t.Show(grid);
    EXPECT_EQ(grid.Model().Columns(1)->Width, 123);
    // Number descending gives 2 before 1, hence "b" before "a".
    EXPECT_EQ(GridNames(grid, t.rows->Name), QStringList({"b", "a"}));
}

TEST(GridLayout, SavingOverADeletedViewWritesNothing)
{
    GridLayoutViews t;
    TGridCore grid;
    t.Show(grid);
    t.views->BeginUpdate();
    ASSERT_TRUE(t.views->Locate(t.view));
    t.views->Delete();
    t.views->EndUpdate(false);
    // Counted after the deletion, so that only writes made by the save itself could change it.
    const int written = t.db.WrittenCount();
    // Starts as true, so the false expected below can only come from the call.
    bool saved = true;
    EXPECT_NO_THROW(saved = grid.SaveTunedTableLayout());
    EXPECT_FALSE(saved);
    EXPECT_EQ(t.db.WrittenCount(), written);
}

TEST(GridLayout, TheViewsChangesReachItsGrid)
{
    GridLayoutViews t;
    TGridCore grid;
    t.Show(grid);
    EXPECT_TRUE(grid.TunedTableEditable());
    ASSERT_EQ(grid.Model().ColumnCount(), 2);
    // The grid's own saving changes nothing in it.
    const int fills = grid.FillCount();
    EXPECT_TRUE(grid.SaveTunedTableLayout());
    EXPECT_EQ(grid.FillCount(), fills);
    // Another window changes the description and the fields.
    EditRecord(t.views, t.view, [&] {
        t.views->Description()->SetValue(QStringLiteral("Только имена"));
        // Leaves Name alone in the view, dropping Number.
        t.views->FieldList()->SetValue({t.fieldIDs[0]});
    });
    EXPECT_EQ(grid.Info(), QStringLiteral("Только имена"));
    // Counts the visible columns rather than ColumnCount, so a column that is merely hidden passes
    // as well.
    int visible = 0;
    for (int i = 0; i < grid.Model().ColumnCount(); ++i)
        visible += grid.Model().Columns(i)->Visible ? 1 : 0;
    EXPECT_EQ(visible, 1);
    // Unlike the grid's own save, a change from outside must fill the grid again.
    EXPECT_GT(grid.FillCount(), fills);
    grid.SetFormShowing(false);
}
