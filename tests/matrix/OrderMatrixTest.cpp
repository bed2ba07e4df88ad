// The order matrix: bars, overlaps, the unexecuted strip and the mark,
// cycling through stacked bars, selecting orders and the selection styles.
#include "MatrixTestUtil.h"
#include "controls/images/baImageList.h"
#include "matrix/unOrderMatrix.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// An empty subclass gives bars of a second class. Overlap checks and order selection both go by
// class, so the tests need bars that differ from the default ones in nothing else.
class TOtherBar : public TCustomOrderLayer
{
};

// Records the bars the matrix is told to execute instead of acting on them, so a test can check
// both how many were executed and which one a press or key reached.
class TExecutingMatrix : public TOrderMatrix
{
public:
    void ExecuteOrderLayer(TCustomOrderLayer *ALayer) override { Executed.push_back(ALayer); }
    std::vector<TCustomOrderLayer *> Executed;
};

// A small matrix with four rows: the floor at y 0, its two rooms at 22 and 44 and the unchecked
// row at 66. A day is 22 pixels wide, so day n starts at x = 22 * n, and the mouse points and
// image coordinates in the tests are worked out from that.
struct TOrderFixture {
    TOrderFixture()
    {
        TOrderMatrix *m = Host.Matrix;
        // Set explicitly because a new matrix takes its style from the global settings, which
        // would let those settings decide what the pixel tests see.
        m->SetSelectionStyle(ossSolid1);
        m->SetDateRange(skDayPerCol, Min);
        m->SetTableRange(130, 40, 31, 0, 22, 22);
        // With no grid options an empty cell shows just the window colour, which the caption test
        // relies on when it counts foreign pixels beside a bar.
        m->SetGridPaintOptions({});
        m->BeginNodesUpdate();
        Floor = m->AddNode(nullptr, {}, true, "Этаж 1", "F1", "1");
        // The rooms have rows on screen while their floor is expanded; collapsed, their bars are
        // hidden.
        Floor->SetExpanded(true);
        Room1 = m->AddNode(Floor, {}, false, "101", "R1", "1");
        Room2 = m->AddNode(Floor, {}, false, "102", "R2", "2");
        Unchecked = m->AddNode(nullptr, {}, false, "201", "R3", "3");
        Unchecked->SetNoCheckIntersection(true);
        m->EndNodesUpdate();
    }
    // The style test writes to the global settings, so the copy taken at the start is put back
    // here for the tests that follow.
    ~TOrderFixture() { GlobalSettings() = Saved; }
    // Places a bar by day offsets from Min, fractions included: 1 to 3 covers x 22 to 66. Bars
    // made without an order share order "1", so tests about selection pass their own IDs.
    TCustomOrderLayer *Bar(TMatrixNode *ANode, double AFrom, double ATo, const TID &AOrder = "1",
                           TOrderLayerClass AClass = {})
    {
        return Host.Matrix->AddOrderLayer(AOrder, ANode, {Min + AFrom, Min + ATo}, AClass);
    }
    // Declared before Host because members are initialised in order: the copy is taken before the
    // matrix is constructed.
    TGlobalSettings Saved = GlobalSettings();
    const TDateTime Min = EncodeDate(2026, 3, 1);
    TMatrixHost<TExecutingMatrix> Host;
    TMatrixNode *Floor = nullptr, *Room1 = nullptr, *Room2 = nullptr, *Unchecked = nullptr;
};

TEST(OrderMatrix, OverlappingBarsOfOneClassTurnRed)
{
    // Ends that merely touch do not overlap: 0-2 and 2-4 meet at day 2 and stay silver, while 0-3
    // and 2-4 share day 2 to 3. Two empty bars at the same point, 1-1 and 1-1, do not overlap
    // either. The swapped pair shows that the order in which bars were added does not matter.
    const struct {
        double A1, A2, B1, B2;
        bool Overlap;
    } cases[] = {{0, 2, 2, 4, false}, {0, 3, 2, 4, true}, {2, 4, 0, 3, true}, {1, 1, 1, 1, false},
                 {0, 10, 4, 5, true}};
    for (const auto &c : cases) {
        // A new fixture for each case, since bars left in Room1 by an earlier case would count as
        // overlaps too.
        TOrderFixture f;
        TCustomOrderLayer *a = f.Bar(f.Room1, c.A1, c.A2);
        TCustomOrderLayer *b = f.Bar(f.Room1, c.B1, c.B2);
        EXPECT_EQ(f.Host.Matrix->FindIntersectedOrderLayers(b).size(), c.Overlap ? 1u : 0u)
            << c.A1 << "-" << c.A2 << " " << c.B1 << "-" << c.B2;
        // Called for b alone, yet a must change colour as well: both bars of an overlapping pair
        // are painted red.
        f.Host.Matrix->SetRedColorForIntersectedOrderLayers(b);
        const TColor expected = c.Overlap ? OrderColorRed() : clSilver;
        EXPECT_EQ(a->BrushColor(), expected);
        EXPECT_EQ(b->BrushColor(), expected);
        if (c.Overlap) {
            EXPECT_EQ(b->PenColor(), DarkenColor(OrderColorRed(), 55));
        }
    }
}

TEST(OrderMatrix, WhatCountsAsAnOverlap)
{
    TOrderFixture f;
    TOrderMatrix *m = f.Host.Matrix;
    // Another class never counts.
    TCustomOrderLayer *bar = f.Bar(f.Room1, 0, 3);
    // Lies wholly within the first bar's days, so its class is the one thing that keeps it from
    // counting.
    f.Bar(f.Room1, 1, 2, "2", OrderLayerClassOf<TOtherBar>());
    EXPECT_TRUE(m->FindIntersectedOrderLayers(bar).empty());
    // A sibling row does not count; the category row above does.
    f.Bar(f.Room2, 0, 3, "3");
    EXPECT_TRUE(m->FindIntersectedOrderLayers(bar).empty());
    // Shares days 2 to 3 with the bar in Room1. The check works in both directions: the room's bar
    // finds the floor's, and the floor's bar finds those of the rooms below.
    TCustomOrderLayer *onFloor = f.Bar(f.Floor, 2, 5, "4");
    ASSERT_EQ(m->FindIntersectedOrderLayers(bar).size(), 1u);
    EXPECT_EQ(m->FindIntersectedOrderLayers(bar)[0], onFloor);
    EXPECT_EQ(m->FindIntersectedOrderLayers(onFloor).size(), 2u); // both rooms' bars
    // A row that is not checked finds nothing.
    TCustomOrderLayer *u1 = f.Bar(f.Unchecked, 0, 3, "5");
    // Shares days 1 to 3 with u1 and has the same class, so in a checked row the two would
    // overlap.
    f.Bar(f.Unchecked, 1, 4, "6");
    EXPECT_TRUE(m->FindIntersectedOrderLayers(u1).empty());
}

// The bar's bottom pixel row and the column through its middle, painted alone.
struct TPaintedBar {
    TPaintedBar(TOrderFixture &AF, TCustomOrderLayer *ABar)
    {
        // The painted area starts at 0, 0, so these bounds can be used directly as pixel positions
        // in the image.
        Bounds = ABar->BoundsRect();
        // 66 pixels cover the floor and both rooms; a bar in the fourth row would fall outside the
        // image.
        Image = AF.Host.PaintArea(false, false, true, QRect(0, 0, 400, 66));
    }
    // Counts exact colour matches along the whole image row, so a blended or translucent pixel is
    // not counted.
    int CountOnRow(int Y, QRgb AColor) const
    {
        int n = 0;
        for (int x = 0; x < Image.width(); ++x)
            n += Image.pixel(x, Y) == AColor;
        return n;
    }
    QRect Bounds;
    QImage Image;
};

TEST(OrderMatrix, UnexecutedStripsAndMarks)
{
    // The bar is painted one pixel narrower than its time span: 101 pixels give 100, and 7 give 6.
    // The strip is the unexecuted share of that width, 0.5 of 100 being 50, but a short one is
    // widened to 8 pixels as far as the bar allows: 0.05 of 100 would be 5 and becomes 8, half of
    // 6 would be 3 and becomes the full 6.
    const struct {
        double Days; // at 50 pixels a day
        double Unexecuted;
        int Width, Strip;
    } cases[] = {{101.0 / 50, 0.05, 100, 8}, {101.0 / 50, 0.5, 100, 50}, {7.0 / 50, 0.5, 6, 6}};
    for (const auto &c : cases) {
        TOrderFixture f;
        f.Host.Matrix->SetCellWidth(50);
        TCustomOrderLayer *bar = f.Bar(f.Room1, 0, c.Days);
        // Full opacity keeps the strip's colour unmixed, as CountOnRow needs an exact match.
        bar->SetAlpha(255);
        bar->SetUnexecuted(c.Unexecuted);
        const TPaintedBar painted(f, bar);
        EXPECT_EQ(painted.Bounds.width(), c.Width);
        const QRgb strip = Rgb(OrderColorUnexecuted());
        EXPECT_EQ(painted.CountOnRow(painted.Bounds.bottom(), strip), c.Strip) << c.Unexecuted;
        EXPECT_EQ(painted.CountOnRow(painted.Bounds.bottom() - 1, strip), c.Strip);
        // The strip is two pixels high, so the third row from the bottom has none of its colour.
        EXPECT_EQ(painted.CountOnRow(painted.Bounds.bottom() - 2, strip), 0);
    }
    TOrderFixture f;
    TCustomOrderLayer *bar = f.Bar(f.Room1, 1, 4);
    bar->SetAlpha(255);
    bar->SetMarkColor(clBlue);
    const TPaintedBar painted(f, bar);
    const int x = painted.Bounds.center().x();
    const int bottom = painted.Bounds.bottom();
    // The row just above the mark still shows the plain brush, which fixes the mark's upper edge.
    // The three rows below it are checked in the loop, which stops short of the bar's bottom row.
    EXPECT_EQ(painted.Image.pixel(x, bottom - 4), Rgb(clSilver));
    for (int y = bottom - 3; y < bottom; ++y) {
        const QRgb p = painted.Image.pixel(x, y);
        // Blue at two thirds over the silver brush.
        EXPECT_NEAR(qRed(p), 192 * 85 / 255, 3);
        // With 170 of 255 parts blue and 85 parts silver, red comes to 64 and blue to 170 + 64 =
        // 234. The tolerance of 3 leaves room for rounding in the blend.
        EXPECT_NEAR(qBlue(p), (255 * 170 + 192 * 85) / 255, 3);
    }
}

TEST(OrderMatrix, ClicksCycleThroughStackedBars)
{
    TOrderFixture f;
    TOrderMatrix *m = f.Host.Matrix;
    TCustomOrderLayer *bottom = f.Bar(f.Room1, 1, 5, "1");
    TCustomOrderLayer *middle = f.Bar(f.Room1, 2, 5, "2");
    TCustomOrderLayer *top = f.Bar(f.Room1, 3, 6, "3");
    // The point 93, 27 is in day 4 of Room1, which all three bars cover: 1-5, 2-5 and 3-6.
    const QPoint at(4 * 22 + 5, 22 + 5);
    // The first click takes the topmost bar, each further click at the same point the one below,
    // and after the lowest the cycle starts again at the top.
    const TCustomOrderLayer *expected[] = {top, middle, bottom, top};
    for (const TCustomOrderLayer *e : expected) {
        m->ClientMouseDown(Qt::LeftButton, {}, at.x(), at.y());
        m->ClientMouseUp(Qt::LeftButton, {}, at.x(), at.y());
        EXPECT_EQ(m->Layers()->Selected(), e);
        EXPECT_EQ(m->SelectedOrder(), e->Order());
    }
}

TEST(OrderMatrix, SelectingAnOrderSelectsItsBarsOfTheClass)
{
    TOrderFixture f;
    TExecutingMatrix *m = f.Host.Matrix;
    TCustomOrderLayer *a = f.Bar(f.Room1, 1, 3, "7");
    TCustomOrderLayer *b = f.Bar(f.Room2, 1, 3, "7");
    // Has the same order as the other two but another class, so selecting the order through a
    // default bar must leave it out.
    TCustomOrderLayer *other = f.Bar(f.Room2, 5, 7, "7", OrderLayerClassOf<TOtherBar>());
    // The point 30, 27 is in day 1 of Room1, on bar a. Bar b is selected along with it through the
    // shared order.
    m->ClientMouseDown(Qt::LeftButton, {}, 30, 22 + 5);
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(other->Selected());
    EXPECT_TRUE(m->Executed.empty());
    // A double click executes the bar; Enter on a focused cell too.
    m->ClientMouseDown(Qt::LeftButton, TMatrixShift{Qt::NoModifier, true}, 30, 27);
    ASSERT_EQ(m->Executed.size(), 1u);
    // Column 5, row 2 is day 5 of Room2, where the bar of the other class starts. Enter therefore
    // executes that bar and also moves the selection to its class, away from a and b.
    m->SetFocusedCell(5, 2);
    int key = Qt::Key_Return;
    m->ClientKeyDown(key, Qt::NoModifier);
    ASSERT_EQ(m->Executed.size(), 2u);
    EXPECT_EQ(m->Executed[1], other);
    EXPECT_TRUE(other->Selected());
    EXPECT_FALSE(a->Selected());
}

TEST(OrderMatrix, ADoubleClickOnTheSelectedBarsLeavesTheSelection)
{
    TOrderFixture f;
    TExecutingMatrix *m = f.Host.Matrix;
    TCustomOrderLayer *a = f.Bar(f.Room1, 1, 3, "7");
    TCustomOrderLayer *b = f.Bar(f.Room2, 1, 3, "7");
    TCustomOrderLayer *lower = f.Bar(f.Room1, 5, 8, "8");
    TCustomOrderLayer *upper = f.Bar(f.Room1, 6, 8, "9");
    int notices = 0;
    m->OnLayersSelectionChanged = [&](TCustomMatrix *) { ++notices; };
    const TMatrixShift twice{Qt::NoModifier, true};
    m->ClientMouseDown(Qt::LeftButton, {}, 30, 27);
    m->ClientMouseUp(Qt::LeftButton, {}, 30, 27);
    ASSERT_TRUE(a->Selected() && b->Selected());
    // How many notices one selection sends is left open. The count after the first click serves as
    // the base line that the double click must not raise.
    const int selected = notices;
    EXPECT_GT(selected, 0);
    m->ClientMouseDown(Qt::LeftButton, twice, 30, 27);
    EXPECT_EQ(notices, selected) << "the same bars are not selected again";
    EXPECT_TRUE(a->Selected() && b->Selected());
    ASSERT_EQ(m->Executed.size(), 1u);
    // Both bars of the order are selected, but the one under the mouse is executed, and just once.
    EXPECT_EQ(m->Executed[0], a);
    // On stacked bars the second press goes to the bar below, as a click does.
    const QPoint at(6 * 22 + 5, 22 + 5);
    m->ClientMouseDown(Qt::LeftButton, {}, at.x(), at.y());
    m->ClientMouseUp(Qt::LeftButton, {}, at.x(), at.y());
    EXPECT_TRUE(upper->Selected());
    // The first click selected the upper bar, so this press moves on to the lower one and executes
    // it. Double clicking a stack thus opens the bar that ends up selected, not the one first hit.
    m->ClientMouseDown(Qt::LeftButton, twice, at.x(), at.y());
    EXPECT_TRUE(lower->Selected());
    EXPECT_FALSE(upper->Selected());
    EXPECT_FALSE(a->Selected());
    ASSERT_EQ(m->Executed.size(), 2u);
    EXPECT_EQ(m->Executed[1], lower);
}

TEST(OrderMatrix, SelectionStylesAndTheirTimer)
{
    TOrderFixture f;
    TOrderMatrix *m = f.Host.Matrix;
    TCustomOrderLayer *bar = f.Bar(f.Room1, 1, 4);
    bar->SetSelected(true);
    const QRgb frame = Rgb(OrderSelectionColor());
    const QRect bounds = bar->BoundsRect();
    // Repaints the three upper rows and counts the frame's pixels in the column through the bar's
    // middle. That column crosses the upper and lower edge, so a frame n pixels thick gives 2 * n.
    auto frameRows = [&] {
        const QImage image = f.Host.PaintArea(false, false, true, QRect(0, 0, 400, 66));
        int n = 0;
        for (int y = 0; y < 66; ++y)
            n += image.pixel(bounds.center().x(), y) == frame;
        return n;
    };

    m->SetSelectionStyle(ossSolid2);
    // A solid frame does not change with time, so no timer runs for it.
    EXPECT_FALSE(m->SelectionTimer()->isActive());
    EXPECT_EQ(frameRows(), 2 * 3); // 3 pixels above and below the middle

    m->SetSelectionStyle(ossBlink1);
    EXPECT_TRUE(m->SelectionTimer()->isActive());
    EXPECT_EQ(m->SelectionTimer()->interval(), 330);
    EXPECT_EQ(m->SelectionTimerOffset(), 0);
    EXPECT_EQ(frameRows(), 0);
    // The tick is called directly, so the test need not wait for the timer. Blinking starts with
    // the frame off at offset 0, shows it at offset 1 and hides it again on the next tick.
    m->SelectionTimerTick();
    EXPECT_EQ(m->SelectionTimerOffset(), 1);
    EXPECT_EQ(frameRows(), 2 * 2);
    m->SelectionTimerTick();
    EXPECT_EQ(frameRows(), 0);

    m->SetSelectionStyle(ossMoveDash);
    EXPECT_EQ(m->SelectionTimer()->interval(), 110);
    for (int i = 0; i < 7; ++i)
        m->SelectionTimerTick();
    EXPECT_EQ(m->SelectionTimerOffset(), 0);

    // A new matrix takes its style from the setting.
    GlobalSettings().OrderSelectionStyle = ossSolid3;
    // Must be created after the setting is changed, as the style is taken over on construction.
    // The fixture's destructor restores the setting.
    TMatrixHost<TOrderMatrix> other;
    EXPECT_EQ(other.Matrix->SelectionStyle(), ossSolid3);
}

TEST(OrderMatrix, ALongCaptionContinuesInGreyUpToItsLimit)
{
    TOrderFixture f;
    TCustomOrderLayer *bar = f.Bar(f.Room1, 1, 2);
    // Far wider than the one-day bar of about 22 pixels and the 40 pixels allowed beyond it, so
    // the caption has to be cut at the limit.
    bar->SetText(QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"));
    const int barRight = RectRight(bar->BoundsRect());
    bar->SetTextRightLimit(barRight + 40);
    const QImage image = f.Host.PaintArea(false, false, true, QRect(0, 0, 400, 66));
    int beyondBar = 0, beyondLimit = 0;
    // Scans the band of Room1 from the bar's right edge on. A pixel counts if it differs from the
    // window colour, whatever its own colour is.
    for (int y = 22; y < 44; ++y)
        for (int x = barRight; x < 400; ++x)
            if (image.pixel(x, y) != WindowRgb())
                (x < barRight + 40 ? beyondBar : beyondLimit)++;
    // A loose bound, as the exact number of pixels depends on the font; beyond the limit not one
    // is allowed.
    EXPECT_GT(beyondBar, 10);
    EXPECT_EQ(beyondLimit, 0);
}

// Captions that begin alike share their measures and layouts on the canvas:
// each paints as it does alone on a fresh one, at any width, the first
// paint and again.
TEST(OrderMatrix, CaptionsThatBeginAlikePaintAsEachAlone)
{
    // The first two share everything up to the number, the third just the first six letters, so
    // the common beginnings end at different places.
    const QString texts[] = {QStringLiteral("Иванов Иван 1"), QStringLiteral("Иванов Иван 22"),
                             QStringLiteral("Иванова Анна")};
    // Covers a narrow bar with and without room beyond it, one that starts at a fraction of a
    // pixel (0.3 days is 6.6 pixels), one wide enough for more text, and a very narrow one with a
    // far limit.
    const struct {
        double From, To;
        int Limit; // beyond the bar's right edge, 0: none
    } shapes[] = {{1, 2, 0}, {1, 2, 40}, {0.3, 1.1, 0}, {2, 6, 0}, {1, 1.6, 90}};
    // 88 pixels take in the fourth row, since the third caption is in the unchecked one.
    const QRect area(0, 0, 400, 88);
    // Cuts the band at the bar's height but over the full image width, so text beyond the bar is
    // compared as well.
    const auto row = [](const QImage &AImage, const QRect &ABar) {
        return AImage.copy(0, ABar.top(), AImage.width(), ABar.height());
    };
    for (const auto &shape : shapes) {
        TOrderFixture all;
        std::vector<TCustomOrderLayer *> bars;
        TMatrixNode *rows[] = {all.Room1, all.Room2, all.Unchecked};
        for (int i = 0; i < 3; ++i) {
            TCustomOrderLayer *bar = all.Bar(rows[i], shape.From, shape.To, QString::number(i));
            bar->SetText(texts[i]);
            if (shape.Limit)
                bar->SetTextRightLimit(RectRight(bar->BoundsRect()) + shape.Limit);
            bars.push_back(bar);
        }
        const QImage first = all.Host.PaintArea(false, false, true, area);
        const QImage again = all.Host.PaintArea(false, false, true, area);
        for (int i = 0; i < 3; ++i) {
            TOrderFixture alone;
            // The same row, days and order ID as in the shared matrix, so the other captions are
            // the one difference between the two images.
            TMatrixNode *aloneRows[] = {alone.Room1, alone.Room2, alone.Unchecked};
            TCustomOrderLayer *bar = alone.Bar(aloneRows[i], shape.From, shape.To, QString::number(i));
            bar->SetText(texts[i]);
            if (shape.Limit)
                bar->SetTextRightLimit(RectRight(bar->BoundsRect()) + shape.Limit);
            const QImage expected = row(alone.Host.PaintArea(false, false, true, area), bar->BoundsRect());
            EXPECT_EQ(row(first, bars[size_t(i)]->BoundsRect()), expected) << i << " " << shape.To;
            EXPECT_EQ(row(again, bars[size_t(i)]->BoundsRect()), expected) << i << " " << shape.To;
        }
    }
}

TEST(OrderMatrix, CollapsingARowHidesItsBars)
{
    TOrderFixture f;
    TCustomOrderLayer *bar = f.Bar(f.Room2, 1, 3);
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->BoundsRect().top(), 44);
    f.Floor->SetExpanded(false);
    EXPECT_FALSE(bar->Visible());
    f.Floor->SetExpanded(true);
    EXPECT_TRUE(bar->Visible());
    // The bar comes back to its old place in the third row, 2 * 22 = 44.
    EXPECT_EQ(bar->BoundsRect().top(), 44);
}

} // namespace

namespace {

TEST(OrderMatrix, FreeingARowFreesItsBars)
{
    TOrderFixture f;
    f.Bar(f.Room1, 1, 3);
    f.Bar(f.Room2, 1, 3);
    f.Bar(f.Floor, 1, 3);
    EXPECT_EQ(f.Host.Matrix->Layers()->Count(), 3);
    f.Host.Matrix->BeginNodesUpdate();
    // Removes the two rooms and with them their bars. The floor itself stays with its own bar,
    // which leaves one layer and two rows, the floor and the unchecked one.
    f.Floor->Clear();
    f.Host.Matrix->EndNodesUpdate();
    EXPECT_EQ(f.Host.Matrix->Layers()->Count(), 1);
    EXPECT_EQ(f.Host.Matrix->RowCount(), 2);
}

} // namespace

namespace {

TEST(OrderMatrix, AnImageLayerSitsAQuarterRowBelowTheMiddle)
{
    TOrderFixture f;
    TImageList images(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    images.Add(red);
    f.Host.Matrix->SetImages(&images);
    auto *mark = new TImageLayer;
    mark->SetLayers(f.Host.Matrix->Layers());
    mark->SetImageIndex(0);
    // Day 2 starts at x = 44 and the image is centred on it, so 16 pixels of width start at 36.
    // The divisions are whole numbers: 22 / 4 gives 5.
    mark->SetPosition(f.Room1, f.Min + 2);
    // x 44 less half the image; row 1 at 22: 22 + (22 - 16) / 2 + 22 / 4 + 1.
    EXPECT_EQ(mark->BoundsRect(), QRect(36, 22 + 3 + 5 + 1, 16, 16));
    const QImage image = f.Host.PaintArea(false, false, true, QRect(0, 0, 100, 66));
    // The point lies inside the expected rectangle, which spans x 36 to 51 and y 31 to 46.
    EXPECT_EQ(image.pixel(40, 35), qRgb(255, 0, 0));
    // The list is a local declared after the fixture and is destroyed first, so the matrix must
    // let go of it before the test ends.
    f.Host.Matrix->SetImages(nullptr);
}

} // namespace

namespace {

TEST(OrderMatrix, AFreedSelectedBarLeavesTheAnimation)
{
    TOrderFixture f;
    TOrderMatrix *m = f.Host.Matrix;
    m->SetSelectionStyle(ossMoveDash);
    TCustomOrderLayer *bar = f.Bar(f.Room1, 1, 3, "8");
    f.Bar(f.Room2, 1, 3, "8");
    // Selects through the order, with the default class, so both bars enter the list of painted
    // selected bars.
    m->SelectOrder({}, "8");
    EXPECT_EQ(m->PaintedSelected().size(), 2u);
    // Deleted directly while still selected. The bar has to leave the list at once, or the next
    // tick would work with a freed object.
    delete bar;
    EXPECT_EQ(m->PaintedSelected().size(), 1u);
    m->SelectionTimerTick();
    EXPECT_EQ(m->SelectionTimerOffset(), 1);
}

} // namespace
