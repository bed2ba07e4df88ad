// The search box and the reset of the user filters: one refill after a
// typing burst, the searched fields, the reset bar's question, and the
// header's button strip and the other plain rules of the mouse.
#include "GridFixture.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuSystemUtils.h"
#include "forms/grid/unGridHitTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until the grid's filter timer has fired.
void GridSearchWaitForTimer(TGridCore &AGrid)
{
    QElapsedTimer guard;
    guard.start();
    // The timer fires from the event loop, so events are pumped between short sleeps. The
    // five-second limit turns a timer that never stops into a failure instead of a hang.
    while (AGrid.FilterTimerActive() && guard.elapsed() < 5000) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    // A failed ASSERT leaves this helper but not the test that called it, which goes on to its own
    // checks.
    ASSERT_FALSE(AGrid.FilterTimerActive());
}

// Counts the questions and keeps the last text and caption. The answer is No unless a test sets
// another, so a reset that asks is refused by default.
class GridSearchAnswer : public TSystemUIHandler
{
public:
    int Answer = IDNO;
    int Asked = 0;
    QString Text, Caption;
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &ACaption, int) override
    {
        ++Asked;
        Text = AText;
        Caption = ACaption;
        return Answer;
    }
};

// Changes global state for as long as it lives and restores it when it goes out of scope, even if
// an ASSERT leaves the test early.
struct GridSearchSettings {
    // The old values are read in the initializer list, before the body overwrites them.
    GridSearchSettings(TSystemUIHandler *AHandler, bool AConfirm)
        : Old(GlobalSettings().GridFiltersResetConfirm), OldSilent(ApplicationSession()->Silent())
    {
        GlobalSettings().GridFiltersResetConfirm = AConfirm;
        ApplicationSession()->SetSilent(false);
        SetSystemUIHandler(AHandler);
    }
    ~GridSearchSettings()
    {
        // The handler is unhooked first. It has to be declared before this object, so that it is
        // still alive when this destructor runs.
        SetSystemUIHandler(nullptr);
        ApplicationSession()->SetSilent(OldSilent);
        GlobalSettings().GridFiltersResetConfirm = Old;
    }
    bool Old, OldSilent;
};

// The names overlap so that each search gives a different list: "a" finds ab and ac, "b" finds ab
// and b, "ac" finds one row.
struct GridSearchRows {
    GridDataBase d;
    TGridCore grid;
    GridSearchRows()
    {
        d.AddRow(QStringLiteral("ab"), 1);
        d.AddRow(QStringLiteral("ac"), 2);
        d.AddRow(QStringLiteral("b"), 3);
        ShowGrid(grid, d.rows);
        // A short interval keeps the tests that wait for the real timer quick.
        grid.SetFilterTimerInterval(10);
    }
    QStringList Names() { return GridNames(grid, d.rows->Name); }
};

TEST(GridSearch, TypingBurstRefillsOnceAfterThePause)
{
    GridSearchRows t;
    // Showing the grid has already filled it, so the test compares with this count rather than
    // with zero.
    const int fills = t.grid.FillCount();
    t.grid.SetSearchText(QStringLiteral("a"));
    t.grid.SetSearchText(QStringLiteral("ab"));
    // Nothing refills while the user types.
    EXPECT_EQ(t.grid.FillCount(), fills);
    EXPECT_TRUE(t.grid.FilterTimerActive());
    EXPECT_EQ(t.Names(), QStringList({"ab", "ac", "b"}));
    GridSearchWaitForTimer(t.grid);
    // Two changes of the text give one fill, and it uses the later text: "ab" finds one row where
    // "a" would find two.
    EXPECT_EQ(t.grid.FillCount(), fills + 1);
    EXPECT_EQ(t.Names(), QStringList({"ab"}));
    EXPECT_EQ(t.grid.DelayedFilterApplying(), 0);
}

TEST(GridSearch, EmptyBoxFreesTheFilterAndShowsAllAfterTheTimer)
{
    GridSearchRows t;
    t.grid.SetSearchText(QStringLiteral("b"));
    GridSearchWaitForTimer(t.grid);
    EXPECT_EQ(t.Names(), QStringList({"ab", "b"}));
    ASSERT_NE(t.grid.TextGridFilter(), nullptr);
    EXPECT_TRUE(t.grid.ResetFilterShown());
    t.grid.SetSearchText({}); // Escape empties the box
    // The filter goes at once, but the rows stay as they were until the timer fires. The two
    // checks of the names, before and after the wait, hold that order.
    EXPECT_EQ(t.grid.TextGridFilter(), nullptr);
    EXPECT_EQ(t.grid.GridFilters().UserFilterCount(), 0);
    EXPECT_EQ(t.Names(), QStringList({"ab", "b"}));
    GridSearchWaitForTimer(t.grid);
    EXPECT_EQ(t.Names(), QStringList({"ab", "ac", "b"}));
    EXPECT_FALSE(t.grid.ResetFilterShown());
}

// The options work against visibility: Tech has no column but is searched, Number has a column but
// is not.
TEST(GridSearch, SearchedFieldsFollowTheirOptions)
{
    GridDataBase d;
    // The options are changed in a local copy and take effect through SetOptions; the same
    // variable then serves the second field.
    TTlmFieldOptions o = d.rows->Tech->Options();
    o.Include(foForceSearchInHiddenField);
    d.rows->Tech->SetOptions(o);
    o = d.rows->Number->Options();
    o.Include(foNoSearchInVisibleField);
    d.rows->Number->SetOptions(o);
    AddRecord(d.rows, [&] {
        d.rows->Name->SetValue(QStringLiteral("one"));
        d.rows->Number->SetValue(77);
        d.rows->Tech->SetValue(QStringLiteral("hidden word"));
    });
    d.AddRow(QStringLiteral("two"), 5);
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // Checks the starting point: if Tech had a column or Number had none, the searches below would
    // prove nothing about the options.
    ASSERT_EQ(grid.FieldToColumn(d.rows->Tech), nullptr);
    ASSERT_NE(grid.FieldToColumn(d.rows->Number), nullptr);
    grid.SetSearchText(QStringLiteral("hidden"));
    // Calls the timer's handler directly, so the refill happens here without waiting for the event
    // loop.
    grid.FilterTimerFired();
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"one"}));
    grid.SetSearchText(QStringLiteral("77"));
    grid.FilterTimerFired();
    // The record with number 77 exists, but no searched field holds that text, so the list is
    // empty.
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList());
    ASSERT_NE(grid.TextGridFilter(), nullptr);
    EXPECT_FALSE(grid.TextGridFilter()->Fields().contains(d.rows->Number));
    EXPECT_TRUE(grid.TextGridFilter()->Fields().contains(d.rows->Name));
}

TEST(GridSearch, ResetAsksWhenTheSettingSaysSo)
{
    // One row of the table gives the setting, the answer to the question, how often it is asked
    // and whether the filters are gone afterwards. With the setting off, the answer No plays no
    // part.
    struct Case {
        bool confirm;
        int answer;
        int asked;
        bool reset;
    };
    for (const Case &c : {Case{false, IDNO, 0, true}, Case{true, IDNO, 1, false},
                          Case{true, IDYES, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.confirm << " " << c.answer);
        GridSearchRows t;
        GridSearchAnswer ui;
        ui.Answer = c.answer;
        // Declared after the handler it installs, so it is destroyed first and unhooks the handler
        // while that still exists.
        GridSearchSettings settings(&ui, c.confirm);
        t.grid.GridFilters().Add(t.d.rows->Flag, false, gfkUser);
        // All three rows have a name, so this filter hides none of them. It is not of the user
        // kind, and so does not count in HasUserFilters below.
        t.grid.GridFilters().AddNotEmpty(t.d.rows->Name, gfkInternal);
        t.grid.SetSearchText(QStringLiteral("ac"));
        t.grid.FilterTimerFired();
        EXPECT_EQ(t.Names(), QStringList({"ac"}));
        t.grid.ResetFilterClick();
        EXPECT_EQ(ui.Asked, c.asked);
        if (c.asked) {
            EXPECT_EQ(ui.Text, QStringLiteral("Действительно сбросить фильтры?"));
            EXPECT_EQ(ui.Caption, QStringLiteral("Подтверждение"));
        }
        EXPECT_EQ(t.grid.GridFilters().HasUserFilters(), !c.reset);
        EXPECT_EQ(t.grid.SearchText().isEmpty(), c.reset);
        EXPECT_EQ(t.grid.TextGridFilter() == nullptr, c.reset);
        // A reset brings back all three rows; a refused one leaves the single row that matches
        // "ac".
        EXPECT_EQ(t.Names().size(), c.reset ? 3 : 1);
    }
}

TEST(GridSearch, ResetDoesNothingWithoutTheResetBar)
{
    GridSearchRows t;
    // Typed but not yet refilled: the bar is still hidden, a reset is refused.
    t.grid.SetSearchText(QStringLiteral("a"));
    EXPECT_FALSE(t.grid.ResetFilterShown());
    t.grid.ResetUserFilters();
    EXPECT_EQ(t.grid.SearchText(), QStringLiteral("a"));
    EXPECT_NE(t.grid.TextGridFilter(), nullptr);
}

TEST(GridSearch, FilterDeletedElsewhereLeavesNoTextFilter)
{
    GridSearchRows t;
    t.grid.SetSearchText(QStringLiteral("a"));
    ASSERT_NE(t.grid.TextGridFilter(), nullptr);
    // Deletes the filter without going through the search box. The grid must then report none,
    // rather than a pointer to the deleted filter.
    t.grid.GridFilters().DeleteUserFilters();
    EXPECT_EQ(t.grid.TextGridFilter(), nullptr);
    // Typing again makes a new filter.
    t.grid.SetSearchText(QStringLiteral("ac"));
    ASSERT_NE(t.grid.TextGridFilter(), nullptr);
    t.grid.FilterTimerFired();
    EXPECT_EQ(t.Names(), QStringList({"ac"}));
}

TEST(GridSearch, HeaderButtonStrip)
{
    // A section from 100 to 199: the reset button is the rightmost 22 pixels,
    // the filter button the 22 left of it.
    struct Case {
        // The position of the mouse, which of the two buttons are shown, and the part of the
        // header expected there.
        int x;
        bool reset, filter;
        TGridHeaderHit hit;
    };
    // With both buttons the strip takes 44 pixels, so it starts at 200 - 44 = 156 and the reset
    // button at 178. A button shown alone takes the right end, so 178 then belongs to the filter
    // button. Positions 99 and 200 lie just outside the section.
    const Case cases[] = {
        {99, true, true, ghhNone},          {200, true, true, ghhNone},
        {100, true, true, ghhSort},         {155, true, true, ghhSort},
        {156, true, true, ghhFilterButton}, {177, true, true, ghhFilterButton},
        {178, true, true, ghhResetButton},  {199, true, true, ghhResetButton},
        {178, false, true, ghhFilterButton}, {177, false, true, ghhSort},
        {178, true, false, ghhResetButton}, {177, true, false, ghhSort},
        {199, false, false, ghhSort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(GridHeaderHitTest(100, 100, c.x, c.reset, c.filter), c.hit);
    }
    EXPECT_EQ(GridHeaderStripWidth(true, true), 44);
    EXPECT_EQ(GridHeaderStripWidth(false, true), 22);
}

TEST(GridSearch, LinkAreaAndDoubleClickPause)
{
    // Measured from 50, offsets 2 to 15 are inside the link area, while 1 and 16 fall just
    // outside.
    EXPECT_FALSE(GridInLinkArea(50, 51));
    EXPECT_TRUE(GridInLinkArea(50, 52));
    EXPECT_TRUE(GridInLinkArea(50, 65));
    EXPECT_FALSE(GridInLinkArea(50, 66));
    EXPECT_FALSE(GridDoubleClickMayOpenLink(200));
    EXPECT_FALSE(GridDoubleClickMayOpenLink(299));
    // The limit itself counts as long enough: 299 is refused and 300 accepted.
    EXPECT_TRUE(GridDoubleClickMayOpenLink(300));
}

TEST(GridSearch, GroupingFieldNames)
{
    const QStringList oneKey{QStringLiteral("ClientID")};
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Имя"), QStringLiteral("Name"), {}));
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Гость"), QStringLiteral("ClientName"), {}));
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Адрес"), QStringLiteral("Address"), {}));
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Дата"), QStringLiteral("Birthday"), {}));
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Почта"), QStringLiteral("Email"), {}));
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Номер БСО"), QStringLiteral("Num"), {}));
    EXPECT_FALSE(GridIsGroupingFieldName(QStringLiteral("Клиент"), QStringLiteral("Client"), oneKey));
    EXPECT_TRUE(GridIsGroupingFieldName(QStringLiteral("Дата"), QStringLiteral("Date"), {}));
    // The same caption and name were refused above with one key; the second key in the list is
    // what changes the result.
    EXPECT_TRUE(GridIsGroupingFieldName(QStringLiteral("Клиент"), QStringLiteral("Client"),
                                        {QStringLiteral("ClientID"), QStringLiteral("RoomID")}));
}

} // namespace
