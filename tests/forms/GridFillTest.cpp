// Filling: the record test, the tree, what survives a refill, following the
// table's changes, and the one-record update against a full refill.
#include "GridFixture.h"
#include "NaturalTexts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

namespace {

// Counts the model's signals.
struct ModelSignals {
    struct Counter {
        int Value = 0;
        int count() const { return Value; }
    };
    explicit ModelSignals(TGridModel &AModel)
    {
        QObject::connect(&AModel, &QAbstractItemModel::modelReset, &Guard, [this] { ++Resets.Value; });
        QObject::connect(&AModel, &QAbstractItemModel::dataChanged, &Guard,
                         [this] { ++Changes.Value; });
        QObject::connect(&AModel, &QAbstractItemModel::rowsInserted, &Guard,
                         [this] { ++Inserts.Value; });
        QObject::connect(&AModel, &QAbstractItemModel::rowsRemoved, &Guard,
                         [this] { ++Removes.Value; });
    }
    // The context object of the four connections. When it is destroyed with the struct, Qt drops
    // them, so the model may outlive the counters. It also keeps the struct from being copied,
    // which matters because the handlers hold its address.
    QObject Guard;
    Counter Resets, Changes, Inserts, Removes;
};

// A view that keeps its top row.
class TopRowView : public IGridView
{
public:
    // A persistent index follows inserted and removed rows but becomes invalid on a model reset,
    // so after a full refill it is valid only if the grid has set it again.
    QPersistentModelIndex Top;
    QModelIndex TopIndex() override { return Top; }
    void SetTopIndex(const QModelIndex &AIndex) override { Top = AIndex; }
    void ScrollTo(const QModelIndex &) override {}
    void ApplyExpanded() override {}
    void CloseEditor() override {}
    void ColumnsChanged() override {}
    void CommandsChanged() override {}
    void SetResetFilterVisible(bool) override {}
};

TEST(GridFill, FiltersAndTheRecordBeingAdded)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"), 1, true);
    d.AddRow(QStringLiteral("b"), 2, false);
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // Adding the filter is enough to refill the grid; the names are read right after it without a
    // call to Fill.
    grid.GridFilters().Add(d.rows->Flag, true, gfkInternal);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a"}));
    // A new record is shown whatever the filters say.
    d.rows->Append();
    d.rows->Name->SetValue(QStringLiteral("new"));
    d.rows->Flag->SetValue(false);
    // The record is still unposted and its flag is false, so it fails the filter and is shown only
    // because it is being added. Cancel below takes it out with no explicit fill.
    grid.Fill(false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a", "new"}));
    d.rows->Cancel();
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a"}));
}

TEST(GridFill, TreeKeepsParentsOfAcceptedAndPutsOrphansAtTheRoot)
{
    GridDataBase d;
    const TID top = d.AddNode(QStringLiteral("top"));
    const TID mid = d.AddNode(QStringLiteral("mid"), top);
    d.AddNode(QStringLiteral("leaf-x"), mid);
    d.AddNode(QStringLiteral("leaf-y"), top);
    // The parent ID belongs to no record, so this node has nowhere to hang and is expected at the
    // top level.
    d.AddNode(QStringLiteral("orphan-x"), QStringLiteral("missing"));
    TGridCore grid;
    ShowGrid(grid, d.tree);
    // GridNames puts two spaces before a name for each level, so one list checks both the order
    // and the depth.
    EXPECT_EQ(GridNames(grid, d.tree->Name),
              QStringList({"top", "  mid", "    leaf-x", "  leaf-y", "orphan-x"}));
    // A user filter that only the "x" leaves pass keeps their parents.
    auto *f = new TStringGridFilter(gfkUser);
    f->SetField(d.tree->Name);
    f->SetText(QStringLiteral("x"));
    grid.GridFilters().AddFilter(f);
    EXPECT_EQ(GridNames(grid, d.tree->Name), QStringList({"top", "  mid", "    leaf-x", "orphan-x"}));
}

TEST(GridFill, CollapsedNodesSurviveARefill)
{
    GridDataBase d;
    const TID a = d.AddNode(QStringLiteral("a"));
    const TID b = d.AddNode(QStringLiteral("b"));
    d.AddNode(QStringLiteral("a1"), a);
    d.AddNode(QStringLiteral("b1"), b);
    TGridCore grid;
    ShowGrid(grid, d.tree, {gfoKeepExpandCollapse});
    // Only the first node is collapsed; the second stays expanded, so the checks below would catch
    // a refill that gives every node the same state. The nodes are fetched from the root again
    // after the fill, since it may have replaced them.
    grid.Model().Root()->Children()[0]->Expanded = false;
    grid.Fill(false);
    EXPECT_FALSE(grid.Model().Root()->Children()[0]->Expanded);
    EXPECT_TRUE(grid.Model().Root()->Children()[1]->Expanded);
}

TEST(GridFill, HiddenSelectionsSurviveARefill)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"), 1, true);
    const TID b = d.AddRow(QStringLiteral("b"), 2, false);
    TGridCore grid;
    ShowGrid(grid, d.rows, {gfoKeepHiddenSelected});
    grid.SetSelectedIDs({a, b});
    EXPECT_EQ(grid.SelectedCount(), 2);
    // The filter hides b, which is selected. The count stays 2, made up of one shown and one
    // hidden record, and the list of all selected IDs puts a first.
    grid.GridFilters().Add(d.rows->Flag, true, gfkUser);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a"}));
    EXPECT_EQ(grid.SelectedCount(), 2);
    EXPECT_EQ(grid.SelectedIDs(), TIDs({a, b})) << "the hidden ones after the shown";
    EXPECT_EQ(grid.HiddenSelected(), TIDs({b}));
}

TEST(GridFill, TopRowAndTwoColumnSortSurviveARefill)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("b"), 1);
    d.AddRow(QStringLiteral("a"), 2);
    d.AddRow(QStringLiteral("a"), 1);
    d.AddRow(QStringLiteral("c"), 0);
    TGridCore grid;
    TopRowView view;
    grid.SetView(&view);
    ShowGrid(grid, d.rows);
    TGridModel &m = grid.Model();
    // The last argument tells whether the column joins the present sort: false starts a new one
    // with Name, true then adds Number as the second key, giving the two sort columns checked
    // below.
    m.SetColumnSort(grid.FieldToColumn(d.rows->Name), gsoAscending, false);
    m.SetColumnSort(grid.FieldToColumn(d.rows->Number), gsoDescending, true);
    const QStringList sorted = {"a", "a", "b", "c"};
    EXPECT_EQ(GridNames(grid, d.rows->Name), sorted);
    view.Top = m.index(2, 0);
    // Row 2 of the sorted grid is "b", which is record 0 of the table. The record is remembered
    // and not the row, because the top row is kept by what it shows.
    const qint32 topRecord = m.NodeOf(view.Top)->RecordIndex;
    grid.Fill(false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), sorted);
    ASSERT_EQ(m.SortColumns().size(), 2);
    EXPECT_EQ(m.SortColumns()[0]->Data.Field, d.rows->Name);
    EXPECT_TRUE(m.SortColumns()[1]->SortDescending);
    ASSERT_TRUE(view.Top.isValid());
    EXPECT_EQ(m.NodeOf(view.Top)->RecordIndex, topRecord);
    // Ties of the first column go by the second: 2 before 1.
    TGridNode *first = m.Root()->Children()[0].get();
    int number = 0;
    // Fields read the table's current record, so WithRecord makes the node's record current while
    // the value is taken.
    m.WithRecord(first->RecordIndex, [&] { number = d.rows->Number->AsVariant().ToInteger(); });
    EXPECT_EQ(number, 2);
    // The view is declared after the grid and so is destroyed before it; the grid has to let go of
    // the pointer first.
    grid.SetView(nullptr);
}

// The sort against the order computed straight from the records (name
// ascending, number descending, then the table's order), on random rows
// and on rows added already in order, after a fill and after a new sort.
TEST(GridFill, TwoColumnSortEqualsTheRecordsOrder)
{
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    QRandomGenerator random(110);
    for (const bool inOrder : {false, true}) {
        GridDataBase d;
        struct Row {
            QString Name;
            int Number;
            int Index;
        };
        std::vector<Row> rows;
        // Five letters and four numbers make only 20 different keys for 300 rows, about 15 rows to
        // a key, so the last rule, the table's order, decides very often.
        for (int i = 0; i < 300; ++i)
            rows.push_back(
                {QString(QChar(u'a' + int(random.bounded(5)))), int(random.bounded(4)), 0});
        auto expected = [](const Row &A, const Row &B) {
            if (A.Name != B.Name)
                return A.Name < B.Name;
            if (A.Number != B.Number)
                return A.Number > B.Number;
            return A.Index < B.Index;
        };
        // Every Index is still 0 here, so rows with equal keys compare as equal and may land in
        // any order. The real indexes are given below, once the order of adding is settled.
        if (inOrder)
            std::sort(rows.begin(), rows.end(), expected);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rows are added one by one to an empty table, so this position is also the record
            // index that the grid's nodes report and that ends each compared line.
            rows[i].Index = int(i);
            d.AddRow(rows[i].Name, rows[i].Number);
        }
        std::stable_sort(rows.begin(), rows.end(), expected);
        QStringList want;
        for (const Row &row : rows)
            want << QStringLiteral("%1 %2 %3").arg(row.Name).arg(row.Number).arg(row.Index);
        TGridCore grid;
        ShowGrid(grid, d.rows);
        TGridModel &m = grid.Model();
        auto shown = [&] {
            QStringList result;
            for (const auto &node : m.Root()->Children())
                m.WithRecord(node->RecordIndex, [&] {
                    result << QStringLiteral("%1 %2 %3")
                                  .arg(d.rows->Name->AsDisplayText())
                                  .arg(d.rows->Number->AsVariant().ToInteger())
                                  .arg(node->RecordIndex);
                });
            return result;
        };
        m.SetColumnSort(grid.FieldToColumn(d.rows->Name), gsoAscending, false);
        m.SetColumnSort(grid.FieldToColumn(d.rows->Number), gsoDescending, true);
        EXPECT_EQ(shown(), want) << (inOrder ? "added in order" : "random");
        grid.Fill(false);
        EXPECT_EQ(shown(), want) << (inOrder ? "added in order" : "random") << ", refilled";
        // A node stores its own row, and sorting moves nodes about, so the stored numbers have to
        // be renewed to match the positions.
        for (int row = 0; row < int(m.Root()->Children().size()); ++row)
            EXPECT_EQ(m.Root()->Children()[size_t(row)]->Row, row);
    }
}

// Cell values prepared once for a sort compare as the values themselves:
// every pair of random values of every kind (nulls, flags, numbers, money,
// numbers a double does not hold, texts with numbers and case, lists of
// texts, mixed kinds), and each gives its value back.
TEST(GridFill, SortValuesCompareAsTheirValues)
{
    QRandomGenerator random(110);
    std::vector<TVariant> values;
    for (int i = 0; i < 400; ++i) {
        // Cases 0 to 7 cover one kind each; 8 and 9 both fall to the default, so plain texts come
        // up twice as often as any other kind.
        switch (random.bounded(10)) {
        case 0:
            values.emplace_back();
            break;
        case 1:
            values.emplace_back(random.bounded(2) == 0);
            break;
        case 2:
            values.emplace_back(int(random.bounded(5)) - 2);
            break;
        // The same range as the plain integers above, from -2 to 2, so equal numbers of different
        // types meet in the comparison.
        case 3:
            values.emplace_back(qint64(random.bounded(5)) - 2);
            break;
        case 4:
            values.emplace_back(double(random.bounded(9)) / 4 - 1);
            break;
        // Money takes the same quarter steps from -1 to 1 as the doubles above. Quarters are exact
        // in binary, so equal amounts of the two kinds really are equal.
        case 5:
            values.emplace_back(TMoney::FromDouble(double(random.bounded(9)) / 4 - 1));
            break;
        case 6:
            values.emplace_back(QStringList{NaturalText(random), NaturalText(random)});
            break;
        // A double has 53 significant bits, so from 2^60 upwards its neighbours are 256 apart, and
        // 2^60, 2^60 + 1 and 2^60 + 2 all round to the same one.
        case 7:
            // Neighbours a double cannot tell apart, whose texts differ.
            values.emplace_back((qint64(1) << 60) + qint64(random.bounded(3)));
            break;
        default:
            values.emplace_back(NaturalText(random));
        }
    }
    TGridSortValues prepared;
    for (const TVariant &value : values)
        prepared.Append(value);
    ASSERT_EQ(prepared.Count(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The type is compared as well as the text, because values of different kinds, such as the
        // integer 2 and the text "2", can read the same.
        ASSERT_EQ(prepared.Value(i).Type(), values[i].Type());
        ASSERT_EQ(VarToText(prepared.Value(i)), VarToText(values[i]));
        // All 400 by 400 ordered pairs are taken, each value against itself and each pair both
        // ways round, so a comparison that is right in one direction only is caught.
        for (size_t j = 0; j < values.size(); ++j)
            ASSERT_EQ(prepared.Compare(i, j), CompareGridValues(values[i], values[j]))
                << VarToText(values[i]).toStdString() << " | "
                << VarToText(values[j]).toStdString();
    }
}

// A sort by a name column puts random names (ties, numbers inside, case,
// Cyrillic, empty names) in the order of comparing the shown values one pair
// at a time, ties in the table's order, ascending and descending, after a
// sort and after a refill.
TEST(GridFill, NameSortEqualsTheOrderOfComparingTheValues)
{
    QRandomGenerator random(1100);
    GridDataBase d;
    for (int i = 0; i < 600; ++i)
        d.AddRow(NaturalText(random), i);
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridModel &m = grid.Model();
    std::vector<TVariant> shown;
    for (const auto &node : m.Root()->Children())
        m.WithRecord(node->RecordIndex, [&] {
            // Values are stored by record index and not by row, and the list grows to the highest
            // index met. The size check after the loop confirms that it ends at 600.
            shown.resize(std::max(shown.size(), size_t(node->RecordIndex) + 1));
            shown[size_t(node->RecordIndex)] = d.rows->Name->AsDisplayVariant();
        });
    ASSERT_EQ(shown.size(), size_t(600));
    auto order = [&] {
        std::vector<qint32> result;
        for (const auto &node : m.Root()->Children())
            result.push_back(node->RecordIndex);
        return result;
    };
    for (const bool descending : {false, true}) {
        std::vector<qint32> want(shown.size());
        // Starting from the table's own order, the stable sort leaves equal names in that order,
        // which is the rule for ties.
        std::iota(want.begin(), want.end(), 0);
        std::stable_sort(want.begin(), want.end(), [&](qint32 A, qint32 B) {
            const int r = CompareGridValues(shown[size_t(A)], shown[size_t(B)]);
            // Descending swaps the test and does not reverse an ascending list, because reversing
            // would also turn the ties around.
            return descending ? r > 0 : r < 0;
        });
        m.SetColumnSort(grid.FieldToColumn(d.rows->Name), descending ? gsoDescending : gsoAscending,
                        false);
        EXPECT_EQ(order(), want) << descending;
        grid.Fill(false);
        EXPECT_EQ(order(), want) << descending << ", refilled";
    }
}

// A sort by several columns of different kinds (money with empty sums,
// numbers, flags, names with ties), each ascending or descending, puts the
// rows in the order of comparing the shown values column by column, ties in
// the table's order, after a sort and after a refill.
TEST(GridFill, SeveralColumnSortEqualsTheOrderOfComparingTheValues)
{
    QRandomGenerator random(1101);
    GridDataBase d;
    for (int i = 0; i < 500; ++i)
        AddRecord(d.rows, [&] {
            // About a third of the names are varied texts; the rest are just a, b or c, which
            // gives the later sort columns many ties to settle.
            d.rows->Name->SetValue(random.bounded(3) == 0 ? NaturalText(random)
                                                          : QString(QChar(u'a' + int(random.bounded(3)))));
            d.rows->Number->SetValue(int(random.bounded(6)));
            d.rows->Flag->SetValue(random.bounded(2) == 0);
            // About one record in four gets no amount, so empty sums take part in the sort.
            if (random.bounded(4) != 0)
                d.rows->Amount->SetValue(TMoney::FromDouble(double(random.bounded(7)) / 4));
        });
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridModel &m = grid.Model();
    const std::vector<TTlmField *> fields{d.rows->Amount, d.rows->Number, d.rows->Flag,
                                          d.rows->Name};
    // Filled by record number before any sort, so the expected order is computed from the values
    // alone and does not depend on what the model does later.
    std::vector<std::vector<TVariant>> shown(500, std::vector<TVariant>(fields.size()));
    for (qint32 record = 0; record < 500; ++record)
        m.WithRecord(record, [&] {
            for (size_t k = 0; k < fields.size(); ++k)
                shown[size_t(record)][k] = fields[k]->AsDisplayVariant();
        });
    auto order = [&] {
        std::vector<qint32> result;
        for (const auto &node : m.Root()->Children())
            result.push_back(node->RecordIndex);
        return result;
    };
    for (int round = 0; round < 12; ++round) {
        std::vector<size_t> columns(fields.size());
        std::iota(columns.begin(), columns.end(), size_t(0));
        std::shuffle(columns.begin(), columns.end(), random);
        // Two to four of the four fields are kept after the shuffle, so both the choice of columns
        // and their priority change from round to round.
        columns.resize(size_t(2 + random.bounded(3)));
        std::vector<bool> descending;
        for (size_t i = 0; i < columns.size(); ++i) {
            descending.push_back(random.bounded(2) == 0);
            // The first column of a round starts a new sort and drops the columns of the round
            // before; the later ones are added behind it.
            m.SetColumnSort(grid.FieldToColumn(fields[columns[i]]),
                            descending.back() ? gsoDescending : gsoAscending, i > 0);
        }
        const std::vector<qint32> want = GridOrderByShownValues(shown, columns, descending);
        EXPECT_EQ(order(), want) << "round " << round;
        grid.Fill(false);
        EXPECT_EQ(order(), want) << "round " << round << ", refilled";
    }
}

TEST(GridFill, TreeLevelsSortApart)
{
    GridDataBase d;
    const TID b = d.AddNode(QStringLiteral("b"));
    const TID a = d.AddNode(QStringLiteral("a"));
    d.AddNode(QStringLiteral("b2"), b);
    d.AddNode(QStringLiteral("b1"), b);
    d.AddNode(QStringLiteral("a1"), a);
    TGridCore grid;
    ShowGrid(grid, d.tree);
    // Sorting works among the children of one parent: "a1" stays under "a" and never mixes with
    // "b1". Descending turns both levels around, yet children still follow their parent.
    grid.Model().SetColumnSort(grid.FieldToColumn(d.tree->Name), gsoAscending, false);
    EXPECT_EQ(GridNames(grid, d.tree->Name), QStringList({"a", "  a1", "b", "  b1", "  b2"}));
    grid.Model().SetColumnSort(grid.FieldToColumn(d.tree->Name), gsoDescending, false);
    EXPECT_EQ(GridNames(grid, d.tree->Name), QStringList({"b", "  b2", "  b1", "a", "  a1"}));
}

TEST(GridFill, ReadOnlyMemoIsCut)
{
    GridDataBase d;
    AddRecord(d.rows, [&] {
        d.rows->Name->SetValue(QStringLiteral("a"));
        // 3000 characters are longer than the limit: the cell shows the first 2047 and then three
        // dots, 2050 in all.
        d.rows->Text->SetValue(QString(3000, QLatin1Char('m')));
    });
    TGridCore grid;
    ShowGrid(grid, d.rows);
    const QString text = grid.Model().CellText(grid.Model().Root()->Children()[0].get(),
                                               grid.FieldToColumn(d.rows->Text));
    EXPECT_EQ(text, QString(2047, QLatin1Char('m')) + QStringLiteral("..."));
}

TEST(GridFill, CurrentIndexAloneMovesTheFocus)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    ModelSignals s(grid.Model());
    // Moving the table's current record must only move the focus; a reset here would mean a
    // needless refill on each step through the table.
    d.rows->Locate(b);
    EXPECT_EQ(s.Resets.count(), 0);
    ASSERT_NE(grid.FocusedNode(), nullptr);
    EXPECT_EQ(grid.FocusedNode()->RecordIndex, d.rows->CurrentRecordIndex());
    // The focus moved in the grid moves the table.
    grid.SetFocusedNode(grid.Model().Root()->Children()[0].get());
    EXPECT_EQ(d.rows->CurrentRecordIndex(), 0);
}

TEST(GridFill, ShowingAnUnchangedTableAgainDoesNotRefill)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    // The marks table may be absent, so its reference count is read and checked only when there is
    // one.
    TTlmTable *marks = d.rows->MarksTable();
    const int refs = d.rows->RefCount();
    const int marksRefs = marks ? marks->RefCount() : 0;
    TGridCore grid;
    ShowGrid(grid, d.rows);
    EXPECT_EQ(d.rows->RefCount(), refs + 1);
    ModelSignals s(grid.Model());
    // A hidden form gives up its reference to the table but keeps the filled rows, which is why
    // showing it again with nothing changed needs no reset.
    grid.SetFormShowing(false);
    EXPECT_EQ(d.rows->RefCount(), refs);
    if (marks) {
        EXPECT_EQ(marks->RefCount(), marksRefs);
    }
    grid.SetFormShowing(true);
    EXPECT_EQ(s.Resets.count(), 0);
    grid.SetFormShowing(false);
    // The table changes while the form is hidden. The refill is made when the form is shown again,
    // and it is the only reset since the counters were set up.
    d.AddRow(QStringLiteral("b"));
    grid.SetFormShowing(true);
    EXPECT_EQ(s.Resets.count(), 1) << "a table changed meanwhile refills";
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a", "b"}));
    grid.SetFormShowing(false);
    EXPECT_EQ(d.rows->RefCount(), refs);
}

TEST(GridFill, PostingOneRecordChangesOneRow)
{
    GridDataBase d;
    for (int i = 0; i < 5; ++i)
        d.AddRow(QStringLiteral("r%1").arg(i), i);
    const TID third = d.rows->CollectAll()[2];
    TGridCore grid;
    ShowGrid(grid, d.rows);
    ModelSignals s(grid.Model());
    // The number is neither a sort key nor filtered here, so the row keeps its place and one
    // change signal is enough.
    EditRecord(d.rows, third, [&] { d.rows->Number->SetValue(42); });
    EXPECT_EQ(s.Resets.count(), 0);
    EXPECT_EQ(s.Changes.count(), 1);
    EXPECT_EQ(s.Inserts.count() + s.Removes.count(), 0);
    // The grid has to take over the table's version after the small update too, or it would count
    // as out of date.
    EXPECT_EQ(grid.FilledVersion(), d.rows->TableVersion());
}

// The update of the touched records gives what a full refill gives, over
// random edits that move records in the sort and across the filter.
TEST(GridFill, OneRecordUpdateEqualsFullRefill)
{
    GridDataBase d;
    QRandomGenerator random(26);
    for (int i = 0; i < 40; ++i)
        d.AddRow(QStringLiteral("n%1").arg(random.bounded(10)), random.bounded(100),
                 random.bounded(2) == 1);
    const TIDs ids = d.rows->CollectAll();
    // Both grids show the same table with the same filter and sort. The first only follows the
    // table's changes; the second is refilled at every step and serves as the model answer.
    TGridCore incremental, full;
    ShowGrid(incremental, d.rows);
    ShowGrid(full, d.rows);
    for (TGridCore *g : {&incremental, &full}) {
        g->GridFilters().Add(d.rows->Flag, true, gfkUser);
        g->Model().SetColumnSort(g->FieldToColumn(d.rows->Name), gsoAscending, false);
        g->Model().SetColumnSort(g->FieldToColumn(d.rows->Number), gsoDescending, true);
    }
    // Connected only after the filter and the sort are set, so the resets these cause are not
    // counted.
    ModelSignals s(incremental.Model());
    for (int step = 0; step < 60; ++step) {
        // The IDs were collected once before the loop, which works because this test only edits
        // records and does not add or delete any. The chosen record may be one the filter hides.
        const TID id = ids[random.bounded(int(ids.size()))];
        EditRecord(d.rows, id, [&] {
            switch (random.bounded(3)) {
            case 0:
                d.rows->Name->SetValue(QStringLiteral("n%1").arg(random.bounded(10)));
                break;
            case 1:
                d.rows->Number->SetValue(random.bounded(100));
                break;
            default:
                d.rows->Flag->SetValue(random.bounded(2) == 1);
                break;
            }
        });
        full.Fill(false);
        ASSERT_EQ(incremental.VisibleIDs(), full.VisibleIDs()) << "step " << step;
        // -1 stands for no focused node, so the two grids must also agree on having no focus at
        // all.
        ASSERT_EQ(incremental.FocusedNode() ? incremental.FocusedNode()->RecordIndex : -1,
                  full.FocusedNode() ? full.FocusedNode()->RecordIndex : -1);
    }
    EXPECT_EQ(s.Resets.count(), 0) << "no step took the full pass";
}

// Records added one change after another take their place in the sort as a
// full refill would put them; only a removal takes the full pass.
TEST(GridFill, AddedRecordsTakeTheirPlaceWithoutAFullPass)
{
    GridDataBase d;
    QRandomGenerator random(110);
    for (int i = 0; i < 30; ++i)
        d.AddRow(QStringLiteral("n%1").arg(random.bounded(10)), random.bounded(100),
                 random.bounded(2) == 1);
    TGridCore incremental, full;
    ShowGrid(incremental, d.rows);
    ShowGrid(full, d.rows);
    for (TGridCore *g : {&incremental, &full}) {
        g->GridFilters().Add(d.rows->Flag, true, gfkUser);
        g->Model().SetColumnSort(g->FieldToColumn(d.rows->Name), gsoAscending, false);
        g->Model().SetColumnSort(g->FieldToColumn(d.rows->Number), gsoDescending, true);
    }
    int countChanges = 0;
    // Expected once for each addition and each removal, even when the new record fails the flag
    // filter, and not for an edit.
    incremental.OnRecordCountChange = [&](QObject *) { ++countChanges; };
    ModelSignals s(incremental.Model());
    int removals = 0, additions = 0;
    for (int step = 0; step < 80; ++step) {
        // Collected anew at every step, since records come and go and an old list could name a
        // deleted one.
        const TIDs ids = d.rows->CollectAll();
        // 0 deletes, 1 edits and 2 to 4 add, so about 48 of the 80 steps are additions. The check
        // for more than 40 makes sure the run really exercised them.
        const int kind = random.bounded(5);
        if (kind == 0) {
            const TID id = ids[random.bounded(int(ids.size()))];
            // Moving to the record and deleting it are bracketed into one change; the totals below
            // allow one reset and one count change for each removal.
            d.rows->BeginUpdate();
            d.rows->Locate(id);
            d.rows->Delete();
            d.rows->EndUpdate(false);
            ++removals;
        } else if (kind == 1) {
            EditRecord(d.rows, ids[random.bounded(int(ids.size()))],
                       [&] { d.rows->Number->SetValue(random.bounded(100)); });
        } else {
            d.AddRow(QStringLiteral("n%1").arg(random.bounded(10)), random.bounded(100),
                     random.bounded(2) == 1);
            ++additions;
        }
        full.Fill(false);
        ASSERT_EQ(incremental.VisibleIDs(), full.VisibleIDs()) << "step " << step;
        ASSERT_EQ(incremental.FilledVersion(), d.rows->TableVersion()) << "step " << step;
    }
    EXPECT_GT(additions, 40);
    EXPECT_EQ(s.Resets.count(), removals) << "an addition took the full pass";
    EXPECT_EQ(countChanges, additions + removals) << "the count shown follows each change";
}

TEST(GridFill, WholeColumnCalculationsRunBeforeTheNodesAreRead)
{
    // The last callback given to InitCalcByEvent is the whole-column one. Here it only counts its
    // calls, and the values themselves still come from the callback that works on one record.
    struct CalcTable : public TTlmTable {
        TTlmIntegerField *Base = nullptr;
        TTlmIntegerField *Twice = nullptr;
        TTlmIntegerField *Hidden = nullptr;
        int TwiceColumns = 0, HiddenColumns = 0;
        void CreateFields() override
        {
            AddNameField();
            Base = AddIntegerField(QStringLiteral("Base"), {}, {}, 0, 100);
            Twice = AddIntegerField(QStringLiteral("Twice"), {}, {}, 0, 1000);
            Twice->InitCalcByEvent(
                {Base}, [this] { Twice->SetValue(Base->Value() * 2); },
                [this] { ++TwiceColumns; });
            Hidden = AddIntegerField(QStringLiteral("Hidden"), {}, {foHidden}, 0, 1000);
            Hidden->InitCalcByEvent(
                {Base}, [this] { Hidden->SetValue(Base->Value()); },
                [this] { ++HiddenColumns; });
        }
    };
    FakeDataBase db;
    auto *t = db.Add<CalcTable>(QStringLiteral("Calc"), QStringLiteral("K"));
    t->IncRefCount();
    AddRecord(t, [&] { t->Base->SetValue(3); });
    {
        TGridCore grid;
        ShowGrid(grid, t);
        EXPECT_EQ(t->TwiceColumns, 1);
        EXPECT_EQ(t->HiddenColumns, 0) << "no column, not a sort field";
        // Setting the sort fields does not run the column callbacks by itself: the count for Twice
        // goes from 1 to 2, one step for each fill.
        grid.SetSortFields({t->Hidden});
        grid.Fill(false);
        EXPECT_EQ(t->TwiceColumns, 2);
        EXPECT_EQ(t->HiddenColumns, 0) << "a hidden sort column added later is not filled";
        // The grid lets go of the table here and is destroyed at the end of the block, before the
        // test's own reference is given back.
        grid.SetFormShowing(false);
    }
    t->DecRefCount();
}

TEST(GridFill, ColumnsDecodedAheadAreThoseTheFillReadsWholeAndTheSourcesOfCalculations)
{
    // Each field stands for one reason to decode or not: Details is an ordinary shown column, Base
    // is hidden but feeds Twice, Twice is calculated, and Unused is hidden with nothing reading
    // it.
    struct AheadTable : public TTlmTable {
        TTlmStringField *Details = nullptr;
        TTlmIntegerField *Base = nullptr;
        TTlmIntegerField *Twice = nullptr;
        TTlmIntegerField *Unused = nullptr;
        void CreateFields() override
        {
            AddNameField();
            Details = AddStringField(QStringLiteral("Details"), QStringLiteral("Подробности"));
            Base = AddIntegerField(QStringLiteral("Base"), {}, {foHidden}, 0, 100);
            Twice = AddIntegerField(QStringLiteral("Twice"), {}, {}, 0, 1000);
            Twice->InitCalcByEvent({Base}, [this] { Twice->SetValue(Base->Value() * 2); });
            Unused = AddIntegerField(QStringLiteral("Unused"), {}, {foHidden}, 0, 100);
        }
    };
    FakeDataBase db;
    // The archiving option is what gives the table its archive mark, which is checked further
    // down.
    auto *t = db.Add<AheadTable>(QStringLiteral("Ahead"), QStringLiteral("A"),
                                 TTlmTableOptions(etoArchiving));
    t->IncRefCount();
    AddRecord(t, [&] {
        t->Details->SetValue(QStringLiteral("подробно"));
        t->Base->SetValue(3);
    });
    {
        TGridCore grid;
        ShowGrid(grid, t);
        // The grid is asked again on every call, so the same helper shows the effect of each
        // change to the sort and the filters.
        auto ahead = [&](TTlmField *AField) {
            return grid.ShownFieldsToDecode().contains(AField);
        };
        // The optional list receives the fields for which only the blocks at the two ends are
        // wanted. A field in full decoding is not expected in it.
        auto ends = [&](TTlmField *AField) {
            TTlmFieldDynArray atEnds;
            grid.ShownFieldsToDecode(&atEnds);
            return atEnds.contains(AField);
        };
        // A precondition: the difference between whole and end blocks means something only for a
        // field that decodes by blocks.
        ASSERT_TRUE(t->Details->DecodesBlockOfRecord());
        // Read by record: the first and the last block ahead, the rest when
        // a screen of theirs is painted.
        EXPECT_FALSE(ahead(t->Details));
        EXPECT_TRUE(ends(t->Details));
        EXPECT_FALSE(ends(t->Twice));
        // A calculated column reads its sources at every shown record.
        EXPECT_TRUE(ahead(t->Twice));
        EXPECT_TRUE(ahead(t->Base));
        EXPECT_FALSE(ahead(t->Unused));
        // The archive mark colours every painted cell.
        ASSERT_NE(t->InArchive(), nullptr);
        EXPECT_TRUE(ahead(t->InArchive()));
        // Sorted or filtered by it, the fill reads every record's value.
        grid.SetSortFields({t->Details});
        EXPECT_TRUE(ahead(t->Details));
        EXPECT_FALSE(ends(t->Details));
        // Without the sort the field drops back to its end blocks, so the answer follows the
        // present state and is not remembered.
        grid.SetSortFields({});
        EXPECT_FALSE(ahead(t->Details));
        // A text filter without its text tests nothing yet.
        auto *text = new TStringGridFilter(gfkUser);
        text->SetField(t->Details);
        grid.GridFilters().AddFilter(text);
        EXPECT_FALSE(ahead(t->Details));
        EXPECT_TRUE(ends(t->Details));
        // The filter is already in the grid, so giving it a text is enough to make the fill read
        // every value of the field.
        text->SetText(QStringLiteral("под"));
        EXPECT_TRUE(ahead(t->Details));
        // This deletes the text filter, so its pointer must not be used from here on.
        grid.GridFilters().DeleteUserFilters();
        // Unlike the text filter, this one has a test to make from the start: it needs each
        // record's value to tell whether it is empty.
        grid.GridFilters().AddNotEmpty(t->Details, gfkUser);
        EXPECT_TRUE(ahead(t->Details));
        grid.GridFilters().DeleteUserFilters();
        EXPECT_FALSE(ahead(t->Details));
        grid.SetFormShowing(false);
    }
    t->DecRefCount();
}

TEST(GridFill, RecordCountChangeRefills)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    d.AddRow(QStringLiteral("b"));
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a", "b"}));
    // The first ID is that of "a", the record deleted below, so "b" has to be the one that stays.
    const TID a = d.rows->CollectAll()[0];
    d.rows->BeginUpdate();
    d.rows->Locate(a);
    d.rows->Delete();
    d.rows->EndUpdate(false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"b"}));
}

TEST(GridFill, FiltersAreAttachedOnlyWhileFilling)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    EXPECT_EQ(d.rows->GridFilters(), nullptr);
    TGridFilters *seen = nullptr;
    // WithRecord hangs the grid's filters on the table while the callback runs and takes them off
    // afterwards, so the pointer is caught inside and found to be null again outside.
    grid.Model().WithRecord(0, [&] { seen = d.rows->GridFilters(); });
    EXPECT_EQ(seen, &grid.GridFilters());
    EXPECT_EQ(d.rows->GridFilters(), nullptr);
}

TEST(GridFill, StricterFilterOnlyRemovesNodes)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("ab"));
    d.AddRow(QStringLiteral("ac"));
    d.AddRow(QStringLiteral("b"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    auto *f = new TStringGridFilter(gfkUser);
    f->SetField(d.rows->Name);
    f->SetText(QStringLiteral("a"));
    grid.GridFilters().AddFilter(f);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"ab", "ac"}));
    // Outside a delayed stretch a new text acts at once: "ac" no longer fits and is gone before
    // any timer.
    f->SetText(QStringLiteral("ab"));
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"ab"}));
    // While typing, the refill waits for the timer.
    grid.BeginDelayedFilterApplying();
    f->SetText(QStringLiteral("a"));
    // Ending the delay starts the timer and does not fill. The text "a" would bring "ac" back, so
    // the unchanged list below proves that the refill is still to come.
    grid.EndDelayedFilterApplying();
    EXPECT_TRUE(grid.FilterTimerActive());
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"ab"}));
    // Called by hand in place of the timer, so the test needs neither an event loop nor a wait.
    grid.FilterTimerFired();
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"ab", "ac"}));
}

} // namespace
