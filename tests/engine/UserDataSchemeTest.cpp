// Working on a user-data scheme: free cells and the cell list of the field
// dialog, what the dialog writes, deleting tabs and cells, the renumbering on
// every kind of drop, and the tabs and cell order of a record window.
#include "TlmTableFixture.h"
#include "base/process/cuExceptions.h"
#include "engine/services/unUserDataScheme.h"

#include <gtest/gtest.h>

namespace
{

// A scheme of the given tabs and cells: each cell as {index, tab, weight}.
struct SchemeCell {
    int Index;
    int Tab;
    QString Weight;
};
TTlmUserDataFieldsMeta MakeScheme(const QStringList &ATabs, const QList<SchemeCell> &ACells)
{
    TTlmUserDataFieldsMeta meta;
    for (const QString &tab : ATabs)
        meta.Tabs.append(TTlmUserDataFieldMetaTab{tab, QString()});
    for (const SchemeCell &cell : ACells) {
        TTlmUserDataFieldMetaItem &item = meta.Items[size_t(cell.Index)];
        item.Caption = QStringLiteral("Поле %1").arg(cell.Index + 1);
        item.TabIndex = cell.Tab;
        item.SortWeight = cell.Weight;
    }
    return meta;
}

// "cell:tab:weight" of every cell in use, in tree order.
QStringList CellPlaces(const TTlmUserDataFieldsMeta &AMeta)
{
    QStringList places;
    for (const QString &row : UserDataSchemeTreeOrder(AMeta))
        if (const int cell = UserDataRowCell(row); cell >= 0)
            places << QStringLiteral("%1:%2:%3")
                          .arg(cell)
                          .arg(AMeta.Items[size_t(cell)].TabIndex)
                          .arg(AMeta.Items[size_t(cell)].SortWeight);
    return places;
}

void Drop(TTlmUserDataFieldsMeta &AMeta, const QString &ADragged, const QString &ATarget)
{
    UserDataSchemeDrop(AMeta, ADragged, ATarget, UserDataSchemeTreeOrder(AMeta));
}

} // namespace

TEST(UserDataScheme, FreeCellsAndTheFieldDialogsChoices)
{
    TTlmUserDataFieldsMeta meta = MakeScheme({QString()}, {{0, 0, {}}, {1, 0, {}}, {3, 0, {}}});
    EXPECT_EQ(UserDataLowestFreeCell(meta), 2);
    const QList<int> choices = UserDataCellChoices(meta, 1);
    EXPECT_EQ(choices.first(), 1);
    EXPECT_FALSE(choices.contains(0));
    EXPECT_FALSE(choices.contains(3));
    EXPECT_TRUE(choices.contains(2) && choices.contains(23));
    EXPECT_EQ(choices.size(), 24 - 3 + 1);
    EXPECT_EQ(UserDataNewFieldCaption(2), QStringLiteral("Новое поле 3"));

    for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i)
        meta.Items[size_t(i)].Caption = QStringLiteral("П%1").arg(i);
    EXPECT_EQ(UserDataLowestFreeCell(meta), -1);
    meta.Items[5].Kind = udkNotUsed; // released cells are free again
    EXPECT_EQ(UserDataLowestFreeCell(meta), 5);
}

TEST(UserDataScheme, TheFieldDialogWritesItsCellAndReleasesTheFormerOne)
{
    TTlmUserDataFieldsMeta meta = MakeScheme({"А", "Б"}, {{0, 1, "4"}, {1, 0, {}}});
    UserDataFieldApply(meta, 0, {6, QStringLiteral("Этаж"), udkInteger, {}});
    EXPECT_EQ(meta.Items[0].Kind, udkNotUsed);
    EXPECT_FALSE(UserDataCellInUse(meta, 0));
    EXPECT_EQ(meta.Items[6].Caption, QStringLiteral("Этаж"));
    EXPECT_EQ(meta.Items[6].Kind, udkInteger);
    EXPECT_EQ(meta.Items[6].TabIndex, 1); // the field keeps its place
    EXPECT_EQ(meta.Items[6].SortWeight, QStringLiteral("4"));
    EXPECT_EQ(meta.Items[1].Caption, QStringLiteral("Поле 2"));

    // A new field in a scheme read from nothing gets the first tab.
    TTlmUserDataFieldsMeta empty;
    empty.SetAsText(QString());
    UserDataFieldApply(empty, -1, {0, QStringLiteral("Цвет"), udkText, {"красный", "синий"}});
    ASSERT_EQ(empty.Tabs.size(), 1);
    EXPECT_EQ(UserDataTabCells(empty, 0), QList<int>{0});
    EXPECT_EQ(empty.Items[0].PredefinedValues, (QStringList{"красный", "синий"}));
}

TEST(UserDataScheme, DeletingTabsAndCells)
{
    TTlmUserDataFieldsMeta only = MakeScheme({"А"}, {{0, 0, {}}});
    try {
        UserDataSchemeDelete(only, {QStringLiteral("G0")});
        FAIL();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Нельзя удалять единственную вкладку"));
    }
    EXPECT_EQ(only.Tabs.size(), 1);

    TTlmUserDataFieldsMeta meta =
        MakeScheme({"А", "Б", "В"}, {{0, 0, {}}, {1, 1, {}}, {2, 2, {}}, {3, 1, {}}});
    UserDataSchemeDelete(meta, {QStringLiteral("G1")});
    ASSERT_EQ(meta.Tabs.size(), 2);
    EXPECT_EQ(meta.Tabs[1].Caption, QStringLiteral("В"));
    EXPECT_EQ(meta.Items[1].TabIndex, 0); // the deleted tab's cells go to the first
    EXPECT_EQ(meta.Items[3].TabIndex, 0);
    EXPECT_EQ(meta.Items[2].TabIndex, 1); // later tabs move up
    UserDataSchemeDelete(meta, {QStringLiteral("2")});
    EXPECT_EQ(meta.Items[2].Kind, udkNotUsed);
    EXPECT_EQ(meta.Items[2].Caption, QStringLiteral("Поле 3")); // the cell keeps its values
    // The first tab may go while another remains.
    UserDataSchemeDelete(meta, {QStringLiteral("G0")});
    ASSERT_EQ(meta.Tabs.size(), 1);
    EXPECT_EQ(meta.Tabs[0].Caption, QStringLiteral("В"));
}

TEST(UserDataScheme, DropsRenumberTheTree)
{
    struct Case {
        const char *Name;
        QString Dragged;
        QString Target;
        QStringList Expected; // cells as "cell:tab:weight" in tree order
    };
    // Tab 0: cells 0 (1), 1 (2), 2 (3); tab 1: cells 3 (1), 4 (2).
    const TTlmUserDataFieldsMeta start = MakeScheme(
        {"А", "Б"}, {{0, 0, "1"}, {1, 0, "2"}, {2, 0, "3"}, {3, 1, "1"}, {4, 1, "2"}});
    const Case cases[] = {
        {"the last cell of tab 1 on tab 0",
         "4",
         "G0",
         {"4:0:0", "0:0:1", "1:0:2", "2:0:3", "3:1:1"}},
        {"a cell of another tab on a cell",
         "3",
         "1",
         {"0:0:1", "3:0:2", "1:0:3", "2:0:4", "4:1:2"}},
        {"a cell down its own tab",
         "0",
         "1",
         {"1:0:2", "0:0:3", "2:0:4", "3:1:1", "4:1:2"}},
        {"a cell up its own tab",
         "2",
         "0",
         {"2:0:1", "0:0:2", "1:0:3", "3:1:1", "4:1:2"}},
        {"a cell on itself", "1", "1", {"0:0:1", "1:0:2", "2:0:3", "3:1:1", "4:1:2"}},
        {"a cell on empty space", "1", "", {"0:0:1", "1:0:2", "2:0:3", "3:1:1", "4:1:2"}},
    };
    for (const Case &c : cases) {
        TTlmUserDataFieldsMeta meta = start;
        Drop(meta, c.Dragged, c.Target);
        EXPECT_EQ(CellPlaces(meta), c.Expected) << c.Name;
    }
}

TEST(UserDataScheme, TabDrops)
{
    // Tabs by weight: G0 (0), G1 (1), G2 (2).
    auto tabs = [] {
        TTlmUserDataFieldsMeta meta = MakeScheme({"А", "Б", "В"}, {});
        for (int t = 0; t < 3; ++t)
            meta.Tabs[t].SortWeight = QString::number(t);
        return meta;
    };
    auto weights = [](const TTlmUserDataFieldsMeta &AMeta) {
        QStringList result;
        for (const TTlmUserDataFieldMetaTab &tab : AMeta.Tabs)
            result << tab.SortWeight;
        return result;
    };
    TTlmUserDataFieldsMeta up = tabs();
    Drop(up, QStringLiteral("G2"), QStringLiteral("G0")); // takes the first place
    EXPECT_EQ(weights(up), (QStringList{"1", "2", "0"}));
    TTlmUserDataFieldsMeta down = tabs();
    Drop(down, QStringLiteral("G0"), QStringLiteral("G1")); // goes after the target
    EXPECT_EQ(weights(down), (QStringList{"2", "1", "3"}));
    TTlmUserDataFieldsMeta last = tabs();
    Drop(last, QStringLiteral("G0"), QString()); // empty space: last
    EXPECT_EQ(weights(last), (QStringList{"2", "0", "1"}));
    EXPECT_EQ(UserDataSchemeTreeOrder(last), (QStringList{"G1", "G2", "G0"}));
    // A tab is never dropped on a cell.
    EXPECT_FALSE(UserDataSchemeCanDrop(QStringLiteral("G0"), QStringLiteral("3")));
    EXPECT_TRUE(UserDataSchemeCanDrop(QStringLiteral("3"), QStringLiteral("4")));
}

TEST(UserDataScheme, TheCellOrderOfARecordWindowsTab)
{
    TTlmUserDataFieldsMeta meta = MakeScheme({"Второй", "Первый", "Пустой"},
                                             {{0, 0, "2"}, {5, 0, {}}, {3, 0, "-1"}, {1, 1, {}}});
    // A negative weight goes first, then a cell without one, then by weight.
    EXPECT_EQ(UserDataTabCells(meta, 0), (QList<int>{3, 5, 0}));
    EXPECT_EQ(UserDataCellSortKey(meta.Items[0], 0), QStringLiteral("000000000002-000000000000"));
    EXPECT_EQ(UserDataTabCells(meta, 1), QList<int>{1});
}

TEST(UserDataScheme, TheWorkingTableHoldsTabsAndCellsInUse)
{
    TTlmUserDataFieldsMeta meta = MakeScheme({"А", "Б"}, {{0, 1, "3"}, {2, 0, {}}});
    meta.Items[2].Kind = udkNotUsed;
    TUserDataFieldsFormsTable table;
    table.CreateIndependent({});
    table.Fill(meta);
    QStringList rows;
    table.ForEachRead(
        [&] {
            rows << table.Cur() + u':' + table.NameField()->Value() + u':' +
                        table.OwnerGroupID()->Value() + u':' + QString::number(table.CurrentImageIndex());
        },
        feoNoSetWaitCursor);
    EXPECT_EQ(rows, (QStringList{"G0:А::186", "G1:Б::186", "0:Поле 1:G1:171"}));
}
