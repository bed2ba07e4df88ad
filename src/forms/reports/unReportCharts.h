#pragma once
// The chart helpers of every report chart (the report page's items and the
// analytics pages), on Qt Charts. Curves are QLineSeries (straight between
// the points: a curve never overshoots below 0 or above the top) over a
// date axis (X: milliseconds since the epoch of the local date); bars stand
// at their rows' indexes over an index axis, one QBarSet per bar "series" of
// the system, all in one QBarSeries so that the sets of a row stand side by
// side; pies are QPieSeries. Colours are the system's stored values
// ($00BBGGRR), chosen to stand out on white.
//
// Axes read as a current reporting tool's: the values from 0 to a rounded
// top with about five steps, digits grouped ("4 000 000 ₽"), the currency
// or "%" after them; the X labels thinned to what fits the plot's width,
// again whenever the chart is resized (at any scale), none cut to "…". A
// chart without data says "Нет данных".
//
//   QChart *chart = ...;
//   UseChartNumberLabels(chart);
//   QDateTimeAxis *x = NewChartDateAxis(chart, first, last);
//   QValueAxis *y = NewChartValueAxis(chart, top);
//   QLineSeries *load = NewLineSeries(chart, "Процент загрузки", ChartLinePaletteColor(0));
//   load->append(ChartDateX(date), 75);
//   chart->addSeries(load);
//   load->attachAxis(x);
//   load->attachAxis(y);
//   SetChartNoData(chart, load->count() == 0);
#include "base/values/cuColors.h"
#include "base/values/cuDateTime.h"

#include <QString>
#include <QStringList>

class QBarSet;
class QCategoryAxis;
class QChart;
class QColor;
class QDateTimeAxis;
class QLineSeries;
class QPieSeries;
class QValueAxis;

// The bar palette (four colours) and the line palette (six); the index
// wraps, so the fifth bar series and the seventh line series start again.
TColor ChartBarPaletteColor(int AIndex);
TColor ChartLinePaletteColor(int AIndex);
// A bar whose colour is the default colour.
constexpr TColor ChartDefaultBarColor = 0xA36644;
// The today line: olive, dotted.
constexpr TColor ChartTodayLineColor = 0x008080;
// The grid lines of the axes.
constexpr TColor ChartGridColor = 0xEBEBEB;
// A sector or series colour that lets the chart choose.
constexpr TColor ChartAutomaticColor = 0x20000000;
QColor ChartColor(TColor AColor);

// The X of a date on a date-time axis.
qreal ChartDateX(TDateTime ADate);

// A bar series (a set of the chart's bars) with its legend title; with a
// colour other than the automatic one, that colour with a gradient from it
// lightened by 10 in each channel, left to right, and an edge of the colour
// (so that a bar narrower than a pixel still shows). Owned by the chart
// until the caller appends it to the chart's bar series.
QBarSet *NewBarSeries(QChart *AChart, const QString &ATitle, TColor AColor);
// The colour a bar set was given: the end of its gradient, else its brush's
// colour.
QColor BarSetColor(const QBarSet *ASet);
// A curve with its legend title, pen width 2, the colour when given.
QLineSeries *NewLineSeries(QChart *AChart, const QString &ATitle, TColor AColor);
// A pie with its legend title.
QPieSeries *NewPieSeries(QChart *AChart, const QString &ATitle);

// Number axes of AChart write their labels through the chart's locale: the
// regional one, digits grouped by a no-break space and a decimal comma; the
// text around the number in a label format stands as written ("₽", "%",
// never doubled or turned into "?").
void UseChartNumberLabels(QChart *AChart);
// The system currency text as it stands in an axis label format.
QString CurrencyAxisText();
// The values format of number axes unless a chart sets its own.
QString ChartValuesFormat();
// Appends " " and CurrencyAxisText to the axis' format unless it already
// ends with exactly that.
void AddCurrencyToAxisFormat(QValueAxis *AAxis);

// A tick step of at least 1 that gives about five steps up to AMax.
qreal ChartTickStep(qreal AMax);
// A value axis of AChart (not yet added) from 0 to ATop rounded up to its
// step (ChartTickStep), labels in ChartValuesFormat, a dotted grid unless
// AGrid is false.
QValueAxis *NewChartValueAxis(QChart *AChart, qreal ATop, bool AGrid = true);
// A percent axis: from 0 to 100, or to the top rounded up to 20 above it
// (occupancy may pass 100 %), every 20 with "%".
QValueAxis *NewChartPercentAxis(QChart *AChart, qreal ATop);
// The X axis of bars by their indexes (0 to the count less one): the labels
// at their bars, as many as fit the plot's width (every k-th), refitted as
// the chart is resized; upright with AUpright (long names). Added at the
// bottom of AChart.
QCategoryAxis *NewChartIndexAxis(QChart *AChart, const QStringList &ALabels, bool AUpright);
// A date axis from AFirst to ALast (a day at least) with as many labels as
// fit, refitted as the chart is resized. Added at the bottom of AChart.
QDateTimeAxis *NewChartDateAxis(QChart *AChart, TDateTime AFirst, TDateTime ALast);
// The labels the index axis shows now and their step (tests).
QStringList ChartIndexAxisLabels(QCategoryAxis *AAxis);
// How many labels of an extent fit in ARoom: the step between the labels
// shown (1 shows all of ACount).
int ChartLabelStep(int ACount, qreal ARoom, qreal ALabelExtent);

// "Нет данных" in the middle of the chart while AEmpty (a chart with no
// point, or a pie with no slice), or while no series of the chart has a
// value other than 0: call it once the series are added.
void SetChartNoData(QChart *AChart, bool AEmpty);
// The text a chart says over its plot ("Нет данных"), empty when none.
QString ChartNoDataText(const QChart *AChart);

// A vertical dotted olive line at AX from 0 to the left axis' maximum,
// without a legend entry; on the chart's first axes. Over bars, AX is the
// edge of today's place (its index less 0.5), so that no bar is crossed.
QLineSeries *AddTodayLine(QChart *AChart, qreal AX);
// The left axis of a chart (nullptr when it has none).
QValueAxis *ChartLeftAxis(QChart *AChart);
// Frees every series and axis of a chart, and its "Нет данных".
void ClearChart(QChart *AChart);
