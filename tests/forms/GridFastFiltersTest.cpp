// The grid's quick filters: the items built from the fields that get one,
// and a filter chosen on the bar narrowing the grid after the filter timer.
#include "GridFixture.h"
#include "forms/grid/unFastFiltersBar.h"

#include <gtest/gtest.h>

namespace {

// Runs the grid over tables whose fields differ in filter and period options, and reads the bar's
// items back as plain captions for comparison. The first test varies the grouping captions of two
// reference fields and builds a fresh database, table and grid for each case. CreateFields reads
// the static RefTo, so that has to be set before the table is added to the database. The second
// test takes the fixture's own rows table and follows one filter from a bar item into the grid's
// filters, through the timer to the refill, and then through two ways of losing it.
class GridFastTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmRefField *Guest = nullptr, *Payer = nullptr, *Agent = nullptr;
    TTlmDateField *Arrival = nullptr, *Departure = nullptr, *Lone = nullptr, *Other = nullptr;
    // The table the references point to (set before the table is made).
    static inline TTlmFieldHostTable *RefTo = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        // AddNameField takes no options here, so the filter option is added to the set the field
        // already has instead of replacing it.
        TTlmFieldOptions o = Name->Options();
        Name->SetOptions(o.Include(foFilter));
        Guest = AddRefField(QStringLiteral("Guest"), QStringLiteral("Гость"), RefTo, {foFilter});
        Payer = AddRefField(QStringLiteral("Payer"), QStringLiteral("Плательщик"), RefTo, {foFilter});
        Agent = AddRefField(QStringLiteral("Agent"), QStringLiteral("Агент"), RefTo, {foFilter});
        Arrival = AddDateField(QStringLiteral("Arrival"), QStringLiteral("Заезд"),
                               {foFilter, foDateIsPeriodStart});
        Departure = AddDateField(QStringLiteral("Departure"), QStringLiteral("Выезд"),
                                 {foFilter, foDateIsPeriodFinish, foDateFuture});
        // A second period start with no finish of its own: Arrival and Departure join into the one
        // period item, while this field is expected as an ordinary item with one field.
        Lone = AddDateField(QStringLiteral("Lone"), QStringLiteral("Начало"),
                            {foFilter, foDateIsPeriodStart});
        Other = AddDateField(QStringLiteral("Other"), QStringLiteral("Другое"), {foFilter});
    }
};

QStringList GridFastCaptions(TGridCore &AGrid)
{
    QStringList result;
    TFastFiltersBar &bar = AGrid.FastFiltersBar();
    for (int i = 0; i < bar.Count(); ++i) {
        QString c = bar.Items(i)->Caption();
        // Only field items get the count, so two references sharing a caption read "Клиенты/2",
        // while the period item fails the cast and stays a bare "Период".
        if (auto *f = dynamic_cast<TFieldPopItem *>(bar.Items(i)))
            c += QStringLiteral("/") + QString::number(f->Fields().size());
        result << c;
    }
    return result;
}

TEST(GridFastFilters, ItemsFromTheFieldsThatGetOne)
{
    struct Case {
        const char *guestGroup, *payerGroup;
        QStringList items;
    };
    // Equal grouping captions merge Guest and Payer into one item, different ones give each its
    // own item, and empty ones fall back to the fields' own captions.
    const Case cases[] = {
        {"Клиенты", "Клиенты",
         {"Наименование/1", "Клиенты/2", "Агент/1", "Период", "Начало/1", "Другое/1"}},
        {"Клиенты", "Счета",
         {"Наименование/1", "Клиенты/1", "Счета/1", "Агент/1", "Период", "Начало/1", "Другое/1"}},
        {"", "",
         {"Наименование/1", "Гость/1", "Плательщик/1", "Агент/1", "Период", "Начало/1",
          "Другое/1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guestGroup + std::string("|") + c.payerGroup);
        GridDataBase d;
        d.AddRow(QStringLiteral("someone")); // the referenced table is not empty
        GridFastTable::RefTo = d.rows;
        auto *t = d.db.Add<GridFastTable>(QStringLiteral("Fast"), QStringLiteral("F"));
        // Cleared at once, because the table it points to goes away with this turn's database.
        GridFastTable::RefTo = nullptr;
        t->Guest->SetGroupingCaption(QString::fromUtf8(c.guestGroup));
        t->Payer->SetGroupingCaption(QString::fromUtf8(c.payerGroup));
        t->IncRefCount();
        {
            TGridCore grid;
            ShowGrid(grid, t);
            EXPECT_EQ(GridFastCaptions(grid), c.items);
            EXPECT_EQ(grid.PeriodStartField(), t->Arrival);
            EXPECT_EQ(grid.PeriodFinishField(), t->Departure);
            // The caption's place in the expected list doubles as its index on the bar: 3 in the
            // first case, 4 in the other two.
            auto *period = dynamic_cast<TSpecialPopItem *>(grid.FastFiltersBar().Items(c.items.indexOf("Период")));
            ASSERT_NE(period, nullptr);
            EXPECT_TRUE(period->DatePast());
            EXPECT_TRUE(period->DateFuture());
            EXPECT_TRUE(period->AcceptEmptyValues());
        }
        t->DecRefCount();
    }
}

TEST(GridFastFilters, BarFilterRefillsAfterTheTimerAndResetsWithTheGrid)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("ab"));
    d.AddRow(QStringLiteral("b"));
    TTlmFieldOptions o = d.rows->Name->Options();
    d.rows->Name->SetOptions(o.Include(foFilter));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    grid.SetFilterTimerInterval(10);
    ASSERT_EQ(grid.FastFiltersBar().Count(), 1);
    TPopItem *item = grid.FastFiltersBar().Items(0);
    auto *f = new TStringGridFilter(gfkUser);
    f->SetText(QStringLiteral("a"));
    // Taken before the filter is applied, so an equal count afterwards shows that nothing was
    // refilled yet.
    const int fills = grid.FillCount();
    item->ApplyFilter(f);
    // Hung into the grid's filters on the item's field; the refill waits.
    EXPECT_EQ(f->Filters(), &grid.GridFilters());
    EXPECT_EQ(f->Field(), d.rows->Name);
    EXPECT_EQ(grid.FillCount(), fills);
    EXPECT_TRUE(grid.FilterTimerActive());
    grid.FilterTimerFired();
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"ab"}));
    EXPECT_EQ(grid.FastFiltersBar().Buttons().size(), 2);
    // The grid's reset takes the item's filter too.
    grid.ResetUserFilters();
    EXPECT_EQ(item->GridFilter(), nullptr);
    EXPECT_EQ(grid.FastFiltersBar().Buttons().size(), 1);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"ab", "b"}));
    // A column's reset button deletes the filter: the item lets it go at once.
    item->ApplyFilter(new TStringGridFilter(gfkUser));
    ASSERT_NE(item->GridFilter(), nullptr);
    // The update is still open when the item is checked, so the item has to drop its pointer on
    // the deletion itself and not on the refresh that follows.
    grid.GridFilters().BeginUpdate();
    delete grid.GridFilters().Find(d.rows->Name, {gfkUser});
    EXPECT_EQ(item->GridFilter(), nullptr);
    grid.GridFilters().EndUpdate();
}

} // namespace
