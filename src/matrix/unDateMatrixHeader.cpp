// The date matrix's calendar: boundaries of days or months, and the header
// texts of the top row (column labels, day names and the bands of days or
// months).
#include "unDateMatrix.h"

#include <QDate>

#include <cmath>

namespace {
// The date of a date-time to the nearest minute (so that a column edge a
// hair before midnight counts as the next day).
QDate DmhDate(TDateTime ADateTime)
{
    // The value counts days, so rounding to whole minutes comes before the floor: 45000.99999 is
    // 64801439.99 minutes, rounds to 64801440 and gives day 45001, where a plain floor would give
    // 45000.
    const qint64 minutes = std::llround(ADateTime * 1440.0);
    return QDateFromDate(TDateTime(std::floor(double(minutes) / 1440.0)));
}

int DmhHour(TDateTime ADateTime)
{
    const qint64 minutes = std::llround(ADateTime * 1440.0);
    // The remainder of a negative count is negative in C++, so a day is added: -60 becomes 1380,
    // which is hour 23.
    qint64 ofDay = minutes % 1440;
    if (ofDay < 0)
        ofDay += 1440;
    return int(ofDay / 60);
}

constexpr TColor DmhWeekendColor = 0x008959DB;
constexpr TColor DmhNightHourColor = 0x00A0A0A0;
} // namespace

// ANight is set even when the result is false, while ALabel is then empty. Hours 9 to 21 count as
// day. With dpoHourOddOnly hour 8 gets no text and hour 9 gives "09", or "09:00" with
// dpoHourMinutes.
bool DateMatrixHourLabel(int AHour, TDateMatrixDatePaintOptions AOptions, QString &ALabel,
                         bool &ANight)
{
    ALabel.clear();
    ANight = AHour < 9 || AHour > 21;
    if (AHour == 0 || ((AOptions & dpoHourOddOnly) && AHour % 2 == 0))
        return false;
    ALabel = QStringLiteral("%1").arg(AHour, 2, 10, QLatin1Char('0'));
    if (AOptions & dpoHourMinutes)
        ALabel += QStringLiteral(":00");
    return true;
}

TDateTime TDateMatrix::FirstBoundary() const
{
    switch (FStepKind) {
    case skHourPerCol:
        return std::floor(FMinDateTime) + 1;
    case skDayPerCol:
    case skWeekPerCol: {
        const QDate d = DmhDate(FMinDateTime);
        // Going back to the 1st before adding the month makes 31 January give 1 February.
        return DateFromQDate(QDate(d.year(), d.month(), 1).addMonths(1));
    }
    default:
        return 0;
    }
}

// Expects a boundary from FirstBoundary or from itself: a month step keeps the day of the month,
// so only a 1st leads to the next 1st.
TDateTime TDateMatrix::NextBoundary(TDateTime ABoundary) const
{
    switch (FStepKind) {
    case skHourPerCol:
        return ABoundary + 1;
    case skDayPerCol:
    case skWeekPerCol:
        return DateFromQDate(DmhDate(ABoundary).addMonths(1));
    default:
        return 0;
    }
}

void TDateMatrix::PaintBoundaries(TCanvasOver32 &ACanvas, const QRect &APageRect, TColor AColor)
{
    const QRect clip = ACanvas.ClipRect();
    const TDateTime end = Period().Finish;
    for (TDateTime b = FirstBoundary(); b != 0 && b <= end; b = NextBoundary(b)) {
        // Boundaries come in rising order, so the first one past the range or the clip ends the
        // walk. The line goes on x - 1, the last pixel before the boundary, which also keeps a
        // boundary at the very end of the range visible.
        const int x = DateTimeToPos(b, false);
        if (x > RangeWidth() || x - 1 >= RectRight(clip))
            break;
        if (x - 1 >= clip.left())
            ACanvas.Line(x - 1, APageRect.top(), x - 1, RectBottom(APageRect), AColor);
    }
}

void TDateMatrix::PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    if (GridPaintOptions() & gpoVertLines) {
        // One pixel less in height leaves the bottom row free of the lines. They are drawn before
        // the inherited part, so what that paints lies over them.
        QRect r = APageRect;
        r.setBottom(r.bottom() - 1);
        ACanvas.VertLines(r, CellWidth(), DarkenColor(FixedColor(), 10));
    }
    TTreeMatrix::PaintTopFixedBack(ACanvas, APageRect);
    PaintMarker(ACanvas, APageRect);
}

void TDateMatrix::PaintTopFixedFront(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TTreeMatrix::PaintTopFixedFront(ACanvas, APageRect);
    PaintBoundaries(ACanvas, APageRect,
                    FStepKind == skWeekPerCol ? FixedLineColor() : DarkenColor(ClientColor(), 35));
    // Custom steps get no texts, and no boundary lines either, since FirstBoundary gives 0 for
    // them.
    if (FStepKind != skCustom)
        PaintHeaderTexts(ACanvas, APageRect);
    // The selected period is echoed as a strip two pixels high along the bottom edge, drawn after
    // the texts.
    if (FSelectionRow >= 0 && FSelection.Finish > FSelection.Start)
        ACanvas.Rectangle(RectFromBounds(DateTimeToPos(FSelection.Start, false),
                                         RectBottom(APageRect) - 2,
                                         DateTimeToPos(FSelection.Finish, false),
                                         RectBottom(APageRect)),
                          clNone, clMenuHighlight, 90);
    PaintMarker(ACanvas, APageRect);
}

void TDateMatrix::PaintHeaderTexts(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    const QRect clip = ACanvas.ClipRect();
    const int th = ACanvas.TextHeight();
    const int bandY = 7;
    // Rows are laid out from the bottom up: with a height of 60 and a text height of 13 the column
    // labels start at 44 and the day names at 29.
    const int dayNameY = TopFixedHeight() - 3 - 2 * th - 2;
    const int colY = TopFixedHeight() - 3 - th;
    const int cw = CellWidth();
    const TColor fontColor = FontColor();
    auto text = [&](const QString &AText, const QRect &ARect, int Y, TColor AColor) {
        ACanvas.Font().SetColor(AColor);
        ACanvas.TextRect(AText, ARect, ctoCenter, 0, Y);
    };

    // Column labels.
    if (cw > 0 && ColCount() > 0) {
        // Two spare columns on each side take in labels whose own column is outside the clip, as
        // each label's rectangle is three columns wide and hour labels are shifted as well.
        const int first = std::max(clip.left() / cw - 2, 0);
        const int last = std::min(RectRight(clip) / cw + 2, ColCount() - 1);
        for (int col = first; col <= last; ++col) {
            QRect r = RectFromBounds(ColLeft(col) - cw, APageRect.top(), ColLeft(col) + 2 * cw,
                                     RectBottom(APageRect));
            // An hour names a moment, so its label is centred on the column's left edge: with
            // width 20, column 3 has the rectangle 40 to 100, moved to 30 to 90 around 60.
            if (FStepKind == skHourPerCol)
                r.translate(-(cw / 2), 0);
            if (!ACanvas.RectVisible(r))
                continue;
            const TDateTime at = ColLeftDateTime(col);
            if (FStepKind == skHourPerCol) {
                QString label;
                bool night = false;
                if (DateMatrixHourLabel(DmhHour(at), FDatePaintOptions, label, night))
                    text(label, r, colY, night ? DmhNightHourColor : fontColor);
            } else if (FStepKind == skDayPerCol) {
                const QDate d = DmhDate(at);
                const int day = d.day();
                if ((FDatePaintOptions & dpoDayEvenOnly) && day % 2 == 1)
                    continue;
                // Leaves days 2, 6, 10 and so on up to 30; a skipped day loses its day name too.
                if ((FDatePaintOptions & dpoDayFourthOnly) && day % 4 != 2)
                    continue;
                if (FDatePaintOptions & dpoDayOfTheWeek) {
                    // Qt counts Monday as 1 and Sunday as 7, hence the index dow - 1 and the
                    // weekend from 6 on.
                    const int dow = d.dayOfWeek();
                    text(ShortDayNames().value(dow - 1), r, dayNameY,
                         dow >= 6 ? DmhWeekendColor : ColorToRGB(clGrayText));
                }
                text(QString::number(day), r, colY, fontColor);
            } else {
                const QDate d = DmhDate(at);
                // A week column shows its first and last day, so one that starts on 29 April reads
                // "29-5".
                text(QString::number(d.day()) + QLatin1Char('-') + QString::number(d.addDays(6).day()),
                     r, colY, fontColor);
            }
        }
    }

    // Bands of days (hours) or months (days, weeks).
    TDateTime start = FMinDateTime;
    // The first band runs from the start of the range, not from a boundary, so a range that opens
    // on 20 March still gets a March band up to 1 April.
    TDateTime finish = FirstBoundary();
    const TDateTime end = Period().Finish;
    while (finish != 0 && start < end) {
        const int left = std::max(DateTimeToPos(start, true), 0);
        if (left >= RectRight(APageRect) || left >= RangeWidth())
            break;
        const int right = std::min(DateTimeToPos(finish, true), RangeWidth());
        if (right > clip.left() && left < RectRight(clip)) {
            const QDate d = DmhDate(start);
            QString label = FStepKind == skHourPerCol
                                ? QString::number(d.day()) + QLatin1Char(' ') +
                                      GenitiveMonthNames().value(d.month() - 1)
                                : LongMonthNames().value(d.month() - 1);
            if ((FDatePaintOptions & dpoCurrentYear) || d.year() != FCurrentYear)
                label += QLatin1Char(' ') + QString::number(d.year());
            const bool dayName = FStepKind == skHourPerCol && (FDatePaintOptions & dpoDayOfTheWeek);
            const int dow = d.dayOfWeek();
            const TColor dayColor = dow >= 6 ? DmhWeekendColor : ColorToRGB(clGrayText);
            const int w = std::max(ACanvas.TextWidth(label), 1);
            const int width = right - left;
            // A wide band repeats its label once per five label widths: width 700 and a label of
            // 60 give two slots of 300, starting 50 pixels in. A single slot takes the whole band.
            // The minimum of 1 for w keeps the division valid for an empty text width.
            const int slots = width < 5 * w ? 1 : width / (5 * w);
            const int slotWidth = slots == 1 ? width : 5 * w;
            const int slotLeft = left + (width - slots * slotWidth) / 2;
            for (int i = 0; i < slots; ++i) {
                const QRect r(slotLeft + i * slotWidth, APageRect.top(), slotWidth,
                              APageRect.height());
                if (!ACanvas.RectVisible(r))
                    continue;
                text(label, r, bandY, ColorToRGB(clGrayText));
                if (dayName)
                    text(LongDayNames().value(dow - 1), r, dayNameY, dayColor);
            }
        }
        start = finish;
        finish = NextBoundary(finish);
    }
    // The text helper leaves its last colour in the canvas font, so the normal one is put back.
    ACanvas.Font().SetColor(fontColor);
}
