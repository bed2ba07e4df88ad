// The date matrix: the time axis, period layers, snapping, selecting a
// period by dragging, and the header's hour labels.
#include "MatrixTestUtil.h"
#include "matrix/unDateMatrix.h"

#include <gtest/gtest.h>

namespace {

// Counts the calls of SelectionDone, so that a test can tell a completed selection from one that
// only appeared during the drag.
class TCountingDateMatrix : public TDateMatrix
{
public:
    void SelectionDone() override { ++Done; }
    int Done = 0;
};

// Thirty-one day columns from 1 March 2026, each 22 pixels wide, and two rows. An x position is
// therefore the day offset times 22, which the expected numbers of the tests rest on.
struct TDateFixture {
    TDateFixture()
    {
        TDateMatrix *m = Host.Matrix;
        m->SetDateRange(skDayPerCol, Min);
        m->SetTableRange(130, 40, 31, 0, 22, 22);
        m->BeginNodesUpdate();
        Room = m->AddNode(nullptr, {}, false, "101", "R1", "1");
        m->AddNode(nullptr, {}, false, "102", "R2", "2");
        m->EndNodesUpdate();
    }
    const TDateTime Min = EncodeDate(2026, 3, 1);
    TMatrixHost<TCountingDateMatrix> Host;
    TMatrixNode *Room = nullptr;
};

// A pixel counts only when all three channels are below 110, so text in a dark colour is counted
// while pale fills and bright colours are not: pure red has a red channel of 255 and is left out.
int DarkPixels(const QImage &AImage)
{
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const QRgb p = AImage.pixel(x, y);
            n += qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110;
        }
    return n;
}

TEST(DateMatrix, PositionsAndDateTimesConvertBothWays)
{
    TDateFixture f;
    TDateMatrix *m = f.Host.Matrix;
    EXPECT_EQ(m->DateTimeToPos(f.Min + 1.5, false), 33);
    EXPECT_DOUBLE_EQ(m->PosToDateTime(33, false), f.Min + 1.5);
    // With true as the second argument the result is held at the ends of the axis: -1 for a time
    // before it and the full width for one after it. With false it runs on past both ends, so a
    // day before gives -22 and day 40 gives 40 * 22 = 880.
    EXPECT_EQ(m->DateTimeToPos(f.Min - 1, true), -1);
    EXPECT_EQ(m->DateTimeToPos(f.Min + 40, true), m->RangeWidth());
    EXPECT_EQ(m->DateTimeToPos(f.Min - 1, false), -22);
    EXPECT_EQ(m->DateTimeToPos(f.Min + 40, false), 880);
    EXPECT_DOUBLE_EQ(m->PosToDateTime(-5, true), f.Min);
    EXPECT_DOUBLE_EQ(m->PosToDateTime(10000, true), f.Min + 31);
    // The result tells whether the range changed: the same step and start give false, a new step
    // gives true. After the change a column is an hour, so 1.5 hours lie at 33 just as 1.5 days
    // did.
    EXPECT_FALSE(m->SetDateRange(skDayPerCol, f.Min));
    EXPECT_TRUE(m->SetDateRange(skHourPerCol, f.Min));
    EXPECT_EQ(m->DateTimeToPos(f.Min + 1.5 / 24, false), 33);
}

TEST(DateMatrix, TheCentreOfTheViewScrollsToADateTime)
{
    TDateFixture f;
    TDateMatrix *m = f.Host.Matrix;
    // Day 100.5 lies 2211 pixels along the axis, past the 682 pixels of the fixture's 31 columns,
    // so the range is widened first.
    m->SetTableRange(130, 40, 365, 2, 22, 22);
    m->SetCenterDateTime(f.Min + 100.5);
    // One pixel is 1/22 of a day, and the centre may be off by that much.
    EXPECT_NEAR(m->CenterDateTime(), f.Min + 100.5, 1.0 / 22);
    EXPECT_GT(m->ScrollLeft(), 0);
    // Without columns there is no time under the centre, and the answer is 0.
    m->SetColCount(0);
    EXPECT_EQ(m->CenterDateTime(), 0);
}

TEST(DateMatrix, PeriodAndPointLayersOnTheAxis)
{
    TDateFixture f;
    TDateMatrix *m = f.Host.Matrix;
    auto *zero = new TTimePeriodLayer;
    zero->SetLayers(m->Layers());
    zero->SetPosition(f.Room, {f.Min + 2, f.Min + 2});
    // A period of no length still gets a bar 4 pixels wide, starting at 2 * 22 = 44. The height is
    // 21, one less than the row.
    EXPECT_EQ(zero->BoundsRect(), QRect(44, 0, 4, 21));
    auto *day = new TTimePeriodLayer;
    day->SetLayers(m->Layers());
    day->SetPosition(f.Room, {f.Min + 3, f.Min + 4});
    EXPECT_EQ(day->BoundsRect().left(), 66);
    EXPECT_EQ(RectRight(day->BoundsRect()), 66 + 21);
    auto *point = new TTimePointLayer;
    point->SetLayers(m->Layers());
    // A point before the axis is held at its left edge with no width, so the hit test there finds
    // nothing.
    point->SetPosition(f.Room, f.Min - 5);
    EXPECT_EQ(point->BoundsRect().left(), 0);
    EXPECT_EQ(point->BoundsRect().width(), 0);
    EXPECT_EQ(m->Layers()->HitTest(0, 5, true), nullptr);
    // A new cell width moves the layers.
    m->SetCellWidth(10);
    EXPECT_EQ(day->BoundsRect().left(), 30);
}

TEST(DateMatrix, SnappingToBordersAndHalves)
{
    TDateFixture f;
    TDateMatrix *m = f.Host.Matrix;
    m->SetCellWidth(20);
    // With both flags the nearest of border, middle and next border wins, so the result changes at
    // x 25 and 35. Borders alone change at the middle, x 30; halves alone give the middle for the
    // whole column; no flag gives the exact time.
    const TDateTime c = f.Min + 1; // the column under x 20 ... 39
    const struct {
        int X;
        bool Border, Half;
        TDateTime Expected;
    } cases[] = {
        {24, true, true, c},         {26, true, true, c + 0.5}, {36, true, true, c + 1},
        {29, true, false, c},        {31, true, false, c + 1},  {21, false, true, c + 0.5},
        {38, false, true, c + 0.5},  {30, false, false, c + 0.5},
    };
    for (const auto &cs : cases)
        EXPECT_DOUBLE_EQ(m->PosToSnappedDateTime(cs.X, cs.Border, cs.Half), cs.Expected)
            << cs.X << " " << cs.Border << cs.Half;
}

TEST(DateMatrix, OnlyADragToTheRightSelectsAPeriod)
{
    TDateFixture f;
    TCountingDateMatrix *m = f.Host.Matrix;
    m->SetSelectionOptions(soAllowSelect | soSnapToCellBorder);

    // To the left: never a selection.
    m->ClientMouseDown(Qt::LeftButton, {}, 200, 5);
    m->ClientMouseMove({}, 100, 5);
    EXPECT_FALSE(m->HasSelection());
    m->ClientMouseUp(Qt::LeftButton, {}, 100, 5);
    EXPECT_EQ(m->Done, 0);

    // To the right: a selection snapped to the borders, on the pressed row.
    m->ClientMouseDown(Qt::LeftButton, {}, 50, 5);
    // The x values 50 and 100 are 2.27 and 4.55 columns, which snap to borders 2 and 5. The y of
    // 30 is already over the second row, yet the selection stays on the row that was pressed.
    m->ClientMouseMove({}, 100, 30);
    ASSERT_TRUE(m->HasSelection());
    EXPECT_EQ(m->SelectionRow(), 0);
    EXPECT_EQ(m->FocusedRow(), 0); // the focus cannot leave the row
    EXPECT_DOUBLE_EQ(m->Selection().Start, f.Min + 2);
    EXPECT_DOUBLE_EQ(m->Selection().Finish, f.Min + 5);
    m->ClientMouseUp(Qt::LeftButton, {}, 100, 30);
    EXPECT_EQ(m->Done, 1);
    EXPECT_TRUE(m->HasSelection());

    // Right and back past the start: cancelled on release.
    m->ClientMouseDown(Qt::LeftButton, {}, 100, 5);
    // The press alone drops the earlier selection, before any movement.
    EXPECT_FALSE(m->HasSelection());
    m->ClientMouseMove({}, 150, 5);
    m->ClientMouseMove({}, 30, 5);
    m->ClientMouseUp(Qt::LeftButton, {}, 30, 5);
    EXPECT_EQ(m->Done, 1);
    EXPECT_FALSE(m->HasSelection());

    // Without soAllowSelect nothing is selected.
    m->SetSelectionOptions({});
    m->ClientMouseDown(Qt::LeftButton, {}, 50, 5);
    m->ClientMouseMove({}, 150, 5);
    EXPECT_FALSE(m->HasSelection());
}

TEST(DateMatrix, HourLabels)
{
    for (int hour = 0; hour < 24; ++hour) {
        QString label;
        bool night = false;
        const bool shown = DateMatrixHourLabel(hour, {}, label, night);
        EXPECT_EQ(shown, hour != 0) << hour;
        // Hours 9 to 21 count as day; the rest are night, including hour 0, which has no label.
        EXPECT_EQ(night, hour < 9 || hour > 21) << hour;
        if (shown) {
            EXPECT_EQ(label, QString::asprintf("%02d", hour));
        }
    }
    QString label;
    bool night = false;
    EXPECT_FALSE(DateMatrixHourLabel(8, dpoHourOddOnly, label, night));
    EXPECT_TRUE(DateMatrixHourLabel(9, dpoHourOddOnly | dpoHourMinutes, label, night));
    EXPECT_EQ(label, QStringLiteral("09:00"));
    EXPECT_FALSE(night);
}

TEST(DateMatrix, ACustomStepShowsNoHeaderTexts)
{
    TDateFixture f;
    TDateMatrix *m = f.Host.Matrix;
    const QRect top(0, 0, 300, 40);
    EXPECT_GT(DarkPixels(f.Host.PaintArea(false, true, false, top)), 20);
    m->SetDateRange(skCustom, f.Min, 0.5);
    EXPECT_EQ(DarkPixels(f.Host.PaintArea(false, true, false, top)), 0);
}

TEST(DateMatrix, ASelectionShorterThanAMinuteShowsNoDuration)
{
    TDateFixture f;
    TDateMatrix *m = f.Host.Matrix;
    m->SetCellWidth(60);
    const QRect row(0, 0, 400, 22);
    m->SetSelection({f.Min, f.Min + 3}, 0);
    EXPECT_GT(DarkPixels(f.Host.PaintArea(false, false, true, row)), 10);
    // Thirty seconds at 60 pixels a day is far less than a pixel wide, and the painted row covers
    // x 60 where it starts, so any duration text there would be counted.
    m->SetSelection({f.Min + 1, f.Min + 1 + 30.0 / 86400}, 0);
    EXPECT_EQ(DarkPixels(f.Host.PaintArea(false, false, true, row)), 0);
}

} // namespace
