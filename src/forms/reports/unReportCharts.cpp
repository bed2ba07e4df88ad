#include "forms/reports/unReportCharts.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "controls/paint/baColors.h"

#include <QBarSet>
#include <QChart>
#include <QDate>
#include <QDateTime>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QLocale>
#include <QPen>
#include <QPieSeries>
#include <QSplineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace
{

constexpr TColor kRcBarPalette[] = {0xB3DEF5, 0xFAE6E6, 0x90EE90, 0xEBCE87};
constexpr TColor kRcLinePalette[] = {0x8B008B, 0x507FFF, 0x008080, 0x228B22, 0x2F6B55, 0xED9564};

} // namespace

TColor ChartBarPaletteColor(int AIndex)
{
    constexpr int count = int(std::size(kRcBarPalette));
    return kRcBarPalette[((AIndex % count) + count) % count];
}

TColor ChartLinePaletteColor(int AIndex)
{
    constexpr int count = int(std::size(kRcLinePalette));
    return kRcLinePalette[((AIndex % count) + count) % count];
}

QColor ChartColor(TColor AColor)
{
    if (AColor == ChartAutomaticColor)
        return QColor();
    return QColor(GetRValue(AColor), GetGValue(AColor), GetBValue(AColor));
}

qreal ChartDateX(TDateTime ADate)
{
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
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, ChartColor(DarkenColor(AColor, -10)));
        gradient.setColorAt(1, color);
        QBrush brush(gradient);
        set->setBrush(brush);
    }
    return set;
}

QColor BarSetColor(const QBarSet *ASet)
{
    const QBrush brush = ASet->brush();
    if (const QGradient *gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        return gradient->stops().constLast().second;
    return brush.color();
}

QSplineSeries *NewLineSeries(QChart *AChart, const QString &ATitle, TColor AColor)
{
    auto *series = new QSplineSeries(AChart);
    series->setName(ATitle);
    QPen pen = series->pen();
    pen.setWidth(1);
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

void UseLiteralAxisLabels(QChart *AChart)
{
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    AChart->setLocale(numbers);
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
    if (!format.endsWith(tail))
        format += tail;
    AAxis->setLabelFormat(format);
}

void SetupVerticalLabelsAxis(QChart *AChart)
{
    const QList<QAbstractAxis *> axes = AChart->axes(Qt::Horizontal);
    for (QAbstractAxis *axis : axes) {
        axis->setLabelsAngle(-90);
        QFont font = axis->labelsFont();
        font.setPointSizeF(6.5);
        axis->setLabelsFont(font);
        axis->setLineVisible(false);
    }
}

QValueAxis *ChartLeftAxis(QChart *AChart)
{
    const QList<QAbstractAxis *> axes = AChart->axes(Qt::Vertical);
    for (QAbstractAxis *axis : axes)
        if (auto *values = qobject_cast<QValueAxis *>(axis);
            values && values->alignment() == Qt::AlignLeft)
            return values;
    return nullptr;
}

qreal ChartTickStep(qreal AMax)
{
    if (!(AMax > 5))
        return 1;
    const qreal raw = AMax / 5;
    const qreal magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const qreal step : {1.0, 2.0, 2.5, 5.0, 10.0})
        // Steps stay whole numbers: labels are written without decimals.
        if (step * magnitude >= raw && std::floor(step * magnitude) == step * magnitude)
            return std::max<qreal>(1, step * magnitude);
    return std::max<qreal>(1, 10 * magnitude);
}

QLineSeries *AddTodayLine(QChart *AChart, qreal AX)
{
    QValueAxis *left = ChartLeftAxis(AChart);
    const qreal top = left ? left->max() : 1;
    auto *line = new QLineSeries(AChart);
    line->append(AX, 0);
    line->append(AX, top);
    QPen pen(ChartColor(ChartTodayLineColor));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    line->setPen(pen);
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
