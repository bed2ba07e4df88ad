// The grid's import command: after the wizard the grid shows and selects
// only the added records; a host that handles the import keeps the wizard
// closed.
#include "GridFixture.h"
#include "forms/pickers/unGridForm.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct GrdImportRows {
    GridDataBase d;
    TID a = d.AddRow(QStringLiteral("a"), 1, true);
    TID b = d.AddRow(QStringLiteral("b"), 2, false);
    TID c = d.AddRow(QStringLiteral("c"), 3, false);
    TGridCore grid;

    QStringList Names() { return GridNames(grid, d.rows->Name); }
};

} // namespace

TEST(GridImportCommand, AddedRecordsReplaceTheUserFiltersAndAreSelected)
{
    for (bool multi : {true, false}) {
        GrdImportRows t;
        ShowGrid(t.grid, t.d.rows, multi ? TGridFormOptions{} : TGridFormOptions{gfoNoMultiSelect});
        t.grid.GridFilters().Add(t.d.rows->Flag, true, gfkUser);
        ASSERT_EQ(t.Names(), QStringList({"a"})) << multi;
        GridShowImportedRecords(t.grid, {t.b, t.c});
        EXPECT_EQ(t.Names(), QStringList({"b", "c"})) << multi;
        EXPECT_EQ(t.grid.GridFilters().UserFilterCount(), 1) << multi;
        EXPECT_EQ(t.grid.SelectedIDs(), multi ? TIDs({t.b, t.c}) : TIDs({t.b})) << multi;
    }
}

TEST(GridImportCommand, HandledByTheHostWithoutTheWizard)
{
    GrdImportRows t;
    ShowGrid(t.grid, t.d.rows);
    bool asked = false;
    t.grid.OnImporting = [&](QObject *ASender, bool &AHandled) {
        asked = ASender == &t.grid;
        AHandled = true;
    };
    // A wizard that opened anyway would be closed here and noticed.
    bool wizardOpened = false;
    QTimer guard;
    guard.setInterval(0);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            wizardOpened = true;
            modal->close();
        }
    });
    guard.start();
    GridImportCommand(t.grid);
    guard.stop();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(wizardOpened);
    EXPECT_EQ(t.Names(), QStringList({"a", "b", "c"}));
}
