// The quick-filter bar: its buttons follow the items and their filters, and
// applying, replacing and resetting a filter fire the events in order.
#include "GridFixture.h"
#include "controls/widgets/baButtonsControl.h"
#include "forms/grid/unFastFiltersBar.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The bar's buttons as "caption", "caption*" (active) and "x" (reset).
QStringList FastBarButtons(const TFastFiltersBar &ABar)
{
    QStringList result;
    for (const TFastFilterButton &b : ABar.Buttons())
        result << (b.Reset ? QStringLiteral("x") : b.Caption + (b.Active ? QStringLiteral("*") : QString()));
    return result;
}

struct FastBarEvents {
    QStringList Log;
    void Attach(TFastFiltersBar &ABar)
    {
        ABar.OnFiltering = [this](TFastFiltersBar *) { Log << QStringLiteral("filtering"); };
        ABar.OnFiltered = [this](TFastFiltersBar *) { Log << QStringLiteral("filtered"); };
        ABar.OnFilter = [this](TFastFiltersBar *, TPopItem *AItem, TGridFilter *) {
            Log << QStringLiteral("filter ") + AItem->Caption();
        };
        ABar.OnReset = [this](TFastFiltersBar *, TPopItem *AItem, TGridFilter *) {
            Log << QStringLiteral("reset ") + AItem->Caption();
        };
    }
};

TGridFilter *FastBarFilter(TTlmField *AField)
{
    auto *f = new TStringGridFilter(gfkUser);
    f->SetField(AField);
    f->SetText(QStringLiteral("a"));
    return f;
}

TEST(FastFiltersBar, ButtonsAndEventsFollowTheFilters)
{
    GridDataBase d;
    TFastFiltersBar bar;
    EXPECT_FALSE(bar.BarVisible());
    bar.BeginUpdate();
    bar.Add({d.rows->Name});
    bar.AddNumber(QStringLiteral("Число"), true);
    EXPECT_TRUE(bar.Buttons().isEmpty()); // locked
    bar.Add({d.rows->Extra});
    bar.EndUpdate();
    EXPECT_EQ(FastBarButtons(bar), QStringList({"Наименование", "Число", "Доп."}));
    FastBarEvents events;
    events.Attach(bar);

    bar.Items(1)->ApplyFilter(FastBarFilter(d.rows->Number));
    EXPECT_EQ(FastBarButtons(bar), QStringList({"Наименование", "Число*", "x", "Доп."}));
    EXPECT_EQ(events.Log, QStringList({"filtering", "filter Число", "filtered"}));
    EXPECT_TRUE(bar.AnyFilterActive());

    events.Log.clear();
    bar.Items(1)->ApplyFilter(FastBarFilter(d.rows->Number)); // replaced
    EXPECT_EQ(events.Log, QStringList({"filtering", "filter Число", "filtered"}));

    events.Log.clear();
    bar.ButtonClick(2); // the reset button
    EXPECT_EQ(events.Log, QStringList({"filtering", "reset Число", "filtered"}));
    EXPECT_EQ(FastBarButtons(bar), QStringList({"Наименование", "Число", "Доп."}));
    EXPECT_EQ(bar.Items(1)->GridFilter(), nullptr);

    // Nothing to drop: no events at all.
    events.Log.clear();
    bar.Items(0)->ApplyFilter(nullptr);
    bar.Reset();
    EXPECT_TRUE(events.Log.isEmpty());

    bar.Items(0)->ApplyFilter(FastBarFilter(d.rows->Name));
    bar.Items(2)->ApplyFilter(FastBarFilter(d.rows->Extra));
    events.Log.clear();
    bar.Reset();
    EXPECT_EQ(events.Log, QStringList({"filtering", "reset Наименование", "reset Доп.", "filtered"}));
    EXPECT_FALSE(bar.AnyFilterActive());
}

TEST(FastFiltersBar, ItemOverAnEmptyReferencedTableIsHidden)
{
    GridDataBase d;
    TFastFiltersBar bar;
    bar.BeginUpdate();
    bar.Add({d.tree->Parent});      // the tree table refers to itself: empty
    bar.Add({d.tree->Parent, d.tree->Parent});
    bar.EndUpdate();
    EXPECT_EQ(bar.Buttons().size(), 1);
    EXPECT_EQ(bar.Buttons()[0].Item, bar.Items(1));
    d.AddNode(QStringLiteral("root"));
    bar.RefreshButtons();
    EXPECT_EQ(bar.Buttons().size(), 2);
}

TEST(FastFiltersBar, ButtonsLiveInTheContainerAndFollowItsWidth)
{
    GridDataBase d;
    QWidget container;
    container.resize(400, 60);
    TFastFiltersBar bar(&container);
    bar.SetBottom(50);
    bar.Add({d.rows->Name});
    ASSERT_TRUE(bar.BarVisible());
    auto *buttons = container.findChild<TButtonsControl *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->Buttons().Count(), 1);
    EXPECT_EQ(buttons->geometry().left(), 16);
    EXPECT_EQ(buttons->geometry().bottom() + 1, 50);
    // The grid lays its top panel out again on every resize: the buttons take
    // the new width even when their bottom stays, so that a window shown
    // narrow and widened after (a picker) does not keep them cut to "Д...".
    container.resize(600, 60);
    bar.SetBottom(50);
    EXPECT_EQ(buttons->geometry().right() + 1, 600);
}

} // namespace
