/*
 * Builds the parts of a report chart on Qt Charts: colours, series, axes with rounded tops,
 * thinned X labels, the no-data text and the today line. Series and axes are created as children
 * of the chart. The index and date axes add themselves to it, while value and percent axes must be
 * added by the caller. Label fitters and the no-data text are also child objects, found again by
 * searching the chart's children. Add the series before calling SetChartNoData, and give the left
 * axis its final range before AddTodayLine, since both read the chart as it stands. ClearChart
 * undoes all of this.
 */
#include "forms/reports/unReportCharts.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "controls/paint/baColors.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QDate>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QLocale>
#include <QPen>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QSet>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <cmath>

namespace
{

// Colours that stand out on white, bars and curves alike.
constexpr TColor kRcBarPalette[] = {0xA7794E, 0x2B8EF2, 0x4FA159, 0x5957E1};
constexpr TColor kRcLinePalette[] = {0x8B008B, 0x507FFF, 0x008080, 0x228B22, 0x2F6B55, 0xED9564};

const QString kRcNoData = QStringLiteral("Нет данных");
// The room kept between two labels, and around a label shown alone.
constexpr qreal kRcLabelGap = 14;

QPen RcGridPen()
{
    QPen pen(ChartColor(ChartGridColor));
    pen.setStyle(Qt::DotLine);
    return pen;
}

// Keeps the X labels of a chart fitting its plot's width: on every change
// of the plot area it works out how many labels fit and shows those.
class TRcLabelFitter : public QObject
{
public:
    // Each constructor sets one of FIndex and FDates and leaves the other null, which is how Fit
    // knows the kind of axis. Connect runs in the body because it calls Fit at once, when the
    // fields must already be filled.
    TRcLabelFitter(QChart *AChart, QCategoryAxis *AAxis, const QStringList &ALabels, bool AUpright)
        : QObject(AChart), FChart(AChart), FIndex(AAxis), FLabels(ALabels), FUpright(AUpright)
    {
        Connect();
    }
    TRcLabelFitter(QChart *AChart, QDateTimeAxis *AAxis, int ADays)
        : QObject(AChart), FChart(AChart), FDates(AAxis), FDays(ADays)
    {
        Connect();
    }

    void Fit()
    {
        // Before the first layout the plot area has no usable width, so 80 % of the chart's width
        // stands in for it; the plot area's next change fits the labels again.
        const qreal room = FChart->plotArea().width() > 1 ? FChart->plotArea().width()
                                                          : FChart->size().width() * 0.8;
        if (FIndex) {
            const QFontMetricsF metrics(FIndex->labelsFont());
            // An upright label takes its text height along the axis, whatever its length. Labels
            // lying flat are measured by the widest one, so that one step suits them all.
            qreal extent = metrics.height();
            if (!FUpright)
                for (const QString &label : std::as_const(FLabels))
                    extent = std::max(extent, metrics.horizontalAdvance(label));
            const int step = ChartLabelStep(int(FLabels.size()), room, extent);
            // FStep starts at 0 and ChartLabelStep returns at least 1, so the first call always
            // fills the axis. Storing the new step before touching the labels also lets a nested
            // call, should the change of labels move the plot area, stop here.
            if (step == FStep)
                return;
            FStep = step;
            for (const QString &label : FIndex->categoriesLabels())
                FIndex->remove(label);
            FIndex->setStartValue(-0.5);
            // The axis takes each label once: a repeated one (an empty name)
            // is told apart by invisible spaces.
            QSet<QString> used;
            // Labels keep the index of their bar as their position: with a step of 4, the labels
            // 0, 4, 8 and so on stand at X 0, 4 and 8. Category ends must rise, which the growing
            // index ensures.
            for (int i = 0; i < FLabels.size(); i += step) {
                QString label = FLabels[i];
                while (used.contains(label))
                    label += QChar(0x200B);
                used.insert(label);
                FIndex->append(label, i);
            }
            FIndex->setRange(-0.5, std::max<qreal>(0.5, FLabels.size() - 0.5));
        } else if (FDates) {
            const QFontMetricsF metrics(FDates->labelsFont());
            const qreal extent = metrics.horizontalAdvance(QStringLiteral("00.00.0000"));
            // Ticks at the ends and between: as many as fit, no more than
            // the days.
            const int fit = std::max(2, int((room + kRcLabelGap) / (extent + kRcLabelGap)));
            // Three days allow at most 4 ticks, one for each day including both ends; more would
            // repeat dates in the labels. The lower bound of 2 keeps both ends labelled, and 12
            // caps wide charts.
            const int ticks = std::clamp(std::min(fit, FDays + 1), 2, 12);
            if (ticks != FDates->tickCount())
                FDates->setTickCount(ticks);
        }
    }

private:
    void Connect()
    {
        connect(FChart, &QChart::plotAreaChanged, this, [this] { Fit(); });
        Fit();
    }

    QChart *FChart;
    // Guarded pointers, because ClearChart deletes the axes before the fitters; Fit does nothing
    // once its axis is gone.
    QPointer<QCategoryAxis> FIndex;
    QStringList FLabels;
    bool FUpright = false;
    int FStep = 0;
    QPointer<QDateTimeAxis> FDates;
    int FDays = 0;
};

// "Нет данных" over the middle of the plot.
class TRcNoData : public QObject
{
public:
    explicit TRcNoData(QChart *AChart) : QObject(AChart), FChart(AChart)
    {
        FText = new QGraphicsSimpleTextItem(kRcNoData, AChart);
        QFont font = FText->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        FText->setFont(font);
        FText->setBrush(QColor(0x70, 0x70, 0x70));
        FText->setZValue(10);
        connect(AChart, &QChart::plotAreaChanged, this, [this] { Place(); });
        connect(AChart, &QChart::geometryChanged, this, [this] { Place(); });
        // A chart frees its items before its objects: the text goes with it.
        connect(AChart, &QObject::destroyed, this, [this] { FText = nullptr; });
        Place();
    }
    // When SetChartNoData or ClearChart deletes this object, the chart lives on and the text must
    // be removed here. When the chart itself dies, FText is already null and the delete does
    // nothing.
    ~TRcNoData() override { delete FText; }
    QString Text() const { return FText ? FText->text() : QString(); }

private:
    void Place()
    {
        if (!FText)
            return;
        QRectF area = FChart->plotArea();
        // Without a laid-out plot area the text is centred on the whole chart, which is why
        // geometryChanged is followed as well as plotAreaChanged.
        if (area.width() < 2 || area.height() < 2)
            area = QRectF(QPointF(), FChart->size());
        const QRectF box = FText->boundingRect();
        FText->setPos(area.center() - box.center());
    }

    QChart *FChart;
    QGraphicsSimpleTextItem *FText;
};

TRcNoData *RcNoData(const QChart *AChart)
{
    // The class has no Q_OBJECT macro, so qobject_cast cannot find it and dynamic_cast is used.
    for (QObject *child : AChart->children())
        if (auto *shown = dynamic_cast<TRcNoData *>(child))
            return shown;
    return nullptr;
}

// The property that marks the today line among a chart's series.
const char *const kRcTodayLine = "tellomarTodayLine";

// Whether some series of the chart has a value other than 0 (the today line
// is no value).
bool RcHasValues(const QChart *AChart)
{
    // One value other than 0, negative ones included, is enough. Series that are neither curves,
    // bars nor pies are passed over and count as having no value.
    for (QAbstractSeries *series : AChart->series()) {
        if (series->property(kRcTodayLine).toBool())
            continue;
        if (auto *points = qobject_cast<QXYSeries *>(series)) {
            for (const QPointF &point : points->points())
                if (point.y() != 0)
                    return true;
        } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            for (const QBarSet *set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    if (set->at(i) != 0)
                        return true;
        } else if (auto *pie = qobject_cast<QPieSeries *>(series)) {
            for (const QPieSlice *slice : pie->slices())
                if (slice->value() != 0)
                    return true;
        }
    }
    return false;
}

} // namespace

TColor ChartBarPaletteColor(int AIndex)
{
    constexpr int count = int(std::size(kRcBarPalette));
    // The second remainder brings negative indexes into range too: with four colours, -1 becomes
    // 3, the last one.
    return kRcBarPalette[((AIndex % count) + count) % count];
}

TColor ChartLinePaletteColor(int AIndex)
{
    constexpr int count = int(std::size(kRcLinePalette));
    return kRcLinePalette[((AIndex % count) + count) % count];
}

QColor ChartColor(TColor AColor)
{
    // The automatic colour must be caught first, since its marker bit lies above the three colour
    // bytes and would be lost below. Red is the lowest byte: 0xA36644 gives red 0x44, green 0x66
    // and blue 0xA3.
    if (AColor == ChartAutomaticColor)
        return QColor();
    return QColor(GetRValue(AColor), GetGValue(AColor), GetBValue(AColor));
}

qreal ChartDateX(TDateTime ADate)
{
    // The time of day is dropped, so two moments of one day share an X. Taking each day's local
    // midnight keeps points on their dates across clock changes, when a day does not last 24
    // hours.
    return qreal(QDateFromDate(ADate).startOfDay().toMSecsSinceEpoch());
}

QBarSet *NewBarSeries(QChart *AChart, const QString &ATitle, TColor AColor)
{
    auto *set = new QBarSet(ATitle, AChart);
    set->setPen(Qt::NoPen);
    if (AColor != ChartAutomaticColor) {
        const QColor color = ChartColor(AColor);
        set->setColor(color);
        QLinearGradient gradient(0, 0, 1, 0);
        // The gradient's coordinates run from 0 to 1 across each bar, so it fits bars of any
        // width.
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, ChartColor(DarkenColor(AColor, -10)));
        gradient.setColorAt(1, color);
        QBrush brush(gradient);
        set->setBrush(brush);
        // A cosmetic edge: a bar of less than a pixel still shows.
        QPen edge(color);
        edge.setWidth(0);
        set->setPen(edge);
    }
    return set;
}

QColor BarSetColor(const QBarSet *ASet)
{
    const QBrush brush = ASet->brush();
    // Relies on NewBarSeries placing the plain colour at the last stop and the lightened one at
    // the first. A gradient brush does not carry that colour in color(), so the stops are read
    // first.
    if (const QGradient *gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        return gradient->stops().constLast().second;
    return brush.color();
}

QLineSeries *NewLineSeries(QChart *AChart, const QString &ATitle, TColor AColor)
{
    auto *series = new QLineSeries(AChart);
    series->setName(ATitle);
    QPen pen = series->pen();
    pen.setWidth(2);
    if (AColor != ChartAutomaticColor)
        pen.setColor(ChartColor(AColor));
    series->setPen(pen);
    return series;
}

QPieSeries *NewPieSeries(QChart *AChart, const QString &ATitle)
{
    auto *series = new QPieSeries(AChart);
    series->setName(ATitle);
    return series;
}

void UseChartNumberLabels(QChart *AChart)
{
    // The regional formats are Russian ones: a no-break space between
    // thousands and a decimal comma, as the Russian locale writes them.
    AChart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Without this switch the axes ignore the locale set above.
    AChart->setLocalizeNumbers(true);
}

QString CurrencyAxisText()
{
    QString text = ApplicationSession()->CurrencyString();
    if (text.isEmpty())
        text = FormatSettings().CurrencyString;
    return text;
}

QString ChartValuesFormat()
{
    return QStringLiteral("%.0f");
}

void AddCurrencyToAxisFormat(QValueAxis *AAxis)
{
    const QString tail = QLatin1Char(' ') + CurrencyAxisText();
    QString format = AAxis->labelFormat();
    if (format.isEmpty())
        format = ChartValuesFormat();
    // The check makes repeated calls harmless: "%.0f" becomes "%.0f ₽" with the rouble sign as
    // currency text, and a second call leaves it so.
    if (!format.endsWith(tail))
        format += tail;
    AAxis->setLabelFormat(format);
}

qreal ChartTickStep(qreal AMax)
{
    // Written as a negation so that NaN also ends here, with a step of 1.
    if (!(AMax > 5))
        return 1;
    const qreal raw = AMax / 5;
    const qreal magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Takes the smallest round step that covers a fifth of the maximum. For 1200 the fifth is 240
    // and the magnitude 100, so 250 is chosen. For 12 the fifth is 2.4 and the magnitude 1; 2.5 is
    // not whole, so the step is 5.
    for (const qreal step : {1.0, 2.0, 2.5, 5.0, 10.0})
        // Steps stay whole numbers: labels are written without decimals.
        if (step * magnitude >= raw && std::floor(step * magnitude) == step * magnitude)
            return std::max<qreal>(1, step * magnitude);
    return std::max<qreal>(1, 10 * magnitude);
}

QValueAxis *NewChartValueAxis(QChart *AChart, qreal ATop, bool AGrid)
{
    auto *axis = new QValueAxis(AChart);
    axis->setLabelFormat(ChartValuesFormat());
    // Negative, infinite and NaN tops all become 0, which keeps them out of the step and the
    // range.
    const qreal top = std::isfinite(ATop) ? std::max<qreal>(0, ATop) : 0;
    const qreal step = ChartTickStep(top);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // A top of 0 still gets one step, so the axis runs from 0 to 1 and not over an empty range. A
    // top of 1200 with a step of 250 is rounded up to 1250.
    axis->setRange(0, std::max(step, std::ceil(top / step) * step));
    if (AGrid)
        axis->setGridLinePen(RcGridPen());
    else
        axis->setGridLineVisible(false);
    return axis;
}

QValueAxis *NewChartPercentAxis(QChart *AChart, qreal ATop)
{
    QValueAxis *axis = NewChartValueAxis(AChart, 0);
    // A top of 113 gives 120; 100 or less, or a top that is not finite, gives 100. The interval
    // and range set here replace those made for a top of 0.
    const qreal top = std::isfinite(ATop) && ATop > 100 ? std::ceil(ATop / 20) * 20 : 100;
    axis->setTickInterval(20);
    axis->setRange(0, top);
    axis->setLabelFormat(ChartValuesFormat() + QStringLiteral(" %"));
    return axis;
}

int ChartLabelStep(int ACount, qreal ARoom, qreal ALabelExtent)
{
    if (ACount <= 1)
        return 1;
    // The last label needs no gap after it, so one gap is added to the room. With 30 labels of 66
    // in a room of 600, 614 / 80 lets 7 fit, and 30 / 7 rounded up gives a step of 5. A label
    // wider than the room still counts as one that fits, which leaves just the first.
    const qreal each = ALabelExtent + kRcLabelGap;
    const int fit = std::max(1, int((ARoom + kRcLabelGap) / each));
    return std::max(1, (ACount + fit - 1) / fit);
}

QCategoryAxis *NewChartIndexAxis(QChart *AChart, const QStringList &ALabels, bool AUpright)
{
    auto *axis = new QCategoryAxis(AChart);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(false);
    if (AUpright)
        axis->setLabelsAngle(-90);
    axis->setStartValue(-0.5);
    // Half a place is kept on either side, so the first and last bars are not cut; an empty list
    // still gets a range of one place.
    axis->setRange(-0.5, std::max<qreal>(0.5, ALabels.size() - 0.5));
    AChart->addAxis(axis, Qt::AlignBottom);
    new TRcLabelFitter(AChart, axis, ALabels, AUpright);
    return axis;
}

QDateTimeAxis *NewChartDateAxis(QChart *AChart, TDateTime AFirst, TDateTime ALast)
{
    auto *axis = new QDateTimeAxis(AChart);
    axis->setFormat(QStringLiteral("dd.MM.yyyy"));
    axis->setGridLinePen(RcGridPen());
    // A single day would give an axis of no width, so it is stretched to the next day, and the
    // fitter then shows two ticks.
    const TDateTime last = std::max(ALast, AFirst + 1);
    axis->setMin(QDateTime::fromMSecsSinceEpoch(qint64(ChartDateX(AFirst))));
    axis->setMax(QDateTime::fromMSecsSinceEpoch(qint64(ChartDateX(last))));
    AChart->addAxis(axis, Qt::AlignBottom);
    new TRcLabelFitter(AChart, axis, int(last - AFirst));
    return axis;
}

// Repeated labels come back with the invisible spaces that Fit added to them, so they differ from
// the source texts.
QStringList ChartIndexAxisLabels(QCategoryAxis *AAxis)
{
    return AAxis ? AAxis->categoriesLabels() : QStringList();
}

void SetChartNoData(QChart *AChart, bool AEmpty)
{
    // AEmpty can force the text on but not off: false still shows it when each value is 0. The
    // function can be called again after the series change, since it adds or removes the text only
    // when the state differs.
    AEmpty = AEmpty || !RcHasValues(AChart);
    TRcNoData *shown = RcNoData(AChart);
    if (AEmpty && !shown)
        new TRcNoData(AChart);
    else if (!AEmpty && shown)
        delete shown;
}

QString ChartNoDataText(const QChart *AChart)
{
    const TRcNoData *shown = RcNoData(AChart);
    return shown ? shown->Text() : QString();
}

QValueAxis *ChartLeftAxis(QChart *AChart)
{
    const QList<QAbstractAxis *> axes = AChart->axes(Qt::Vertical);
    // Value axes on the right are skipped. An axis has its alignment from being added to the
    // chart, so one not yet added is not found.
    for (QAbstractAxis *axis : axes)
        if (auto *values = qobject_cast<QValueAxis *>(axis);
            values && values->alignment() == Qt::AlignLeft)
            return values;
    return nullptr;
}

QLineSeries *AddTodayLine(QChart *AChart, qreal AX)
{
    QValueAxis *left = ChartLeftAxis(AChart);
    // The height is read once: a later change of the axis range does not lengthen the line.
    // Without a left axis it runs from 0 to 1.
    const qreal top = left ? left->max() : 1;
    auto *line = new QLineSeries(AChart);
    // Without this mark RcHasValues would take the line's upper point for data, and an empty chart
    // would lose its no-data text.
    line->setProperty(kRcTodayLine, true);
    line->append(AX, 0);
    line->append(AX, top);
    QPen pen(ChartColor(ChartTodayLineColor));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    line->setPen(pen);
    // The series must belong to the chart before axes can be attached to it and before the legend
    // has a marker to hide.
    AChart->addSeries(line);
    const QList<QAbstractAxis *> horizontal = AChart->axes(Qt::Horizontal);
    if (!horizontal.isEmpty())
        line->attachAxis(horizontal.first());
    if (left)
        line->attachAxis(left);
    for (QLegendMarker *marker : AChart->legend()->markers(line))
        marker->setVisible(false);
    return line;
}

void ClearChart(QChart *AChart)
{
    AChart->removeAllSeries();
    const QList<QAbstractAxis *> axes = AChart->axes();
    for (QAbstractAxis *axis : axes) {
        // removeAxis hands ownership back to the caller, so each axis has to be deleted here.
        AChart->removeAxis(axis);
        delete axis;
    }
    // The label fitters of the axes go with them.
    QList<QObject *> fitters;
    // The fitters are collected first, because deleting a child changes the list of children being
    // walked.
    for (QObject *child : AChart->children())
        if (dynamic_cast<TRcLabelFitter *>(child))
            fitters << child;
    qDeleteAll(fitters);
    delete RcNoData(AChart);
}
