#pragma once
// The chart helpers of every report chart (the report page's items and the
// analytics pages), on Qt Charts. A chart draws its curves as QSplineSeries
// over a QDateTimeAxis (X: milliseconds since the epoch of the local date);
// bars stand on a QBarCategoryAxis of the rows' labels, one QBarSet per bar
// "series" of the system, all in one QBarSeries so that the sets of a
// category stand side by side; pies are QPieSeries. Colours are the system's
// stored values ($00BBGGRR).
//
//   QChart *chart = ...;
//   QSplineSeries *load = NewLineSeries(chart, "Процент загрузки", ChartLineColor(0));
//   load->append(ChartDateX(date), 75);
//   chart->addSeries(load);
//   AddTodayLine(chart, ChartDateX(LocalDateToday()));
#include "base/values/cuColors.h"
#include "base/values/cuDateTime.h"

#include <QString>

class QBarSet;
class QChart;
class QColor;
class QLineSeries;
class QPieSeries;
class QSplineSeries;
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
// lightened by 10 in each channel, left to right. Owned by the chart until
// the caller appends it to the chart's bar series.
QBarSet *NewBarSeries(QChart *AChart, const QString &ATitle, TColor AColor);
// The colour a bar set was given: the end of its gradient, else its brush's
// colour.
QColor BarSetColor(const QBarSet *ASet);
// A curve with its legend title, pen width 1, the colour when given.
QSplineSeries *NewLineSeries(QChart *AChart, const QString &ATitle, TColor AColor);
// A pie with its legend title.
QPieSeries *NewPieSeries(QChart *AChart, const QString &ATitle);

// Number axes of AChart write their labels through the chart's locale, so
// that a label format's text around the number stays as written (a printf
// format would turn "₽" into "?"): the C locale without group separators,
// numbers as printf writes them. A format's text is then taken literally
// ("%" stands as it is, never doubled).
void UseLiteralAxisLabels(QChart *AChart);
// The system currency text as it stands in an axis label format.
QString CurrencyAxisText();
// The values format of number axes unless a chart sets its own.
QString ChartValuesFormat();
// Appends " " and CurrencyAxisText to the axis' format unless it already
// ends with exactly that.
void AddCurrencyToAxisFormat(QValueAxis *AAxis);
// Bottom axis labels standing upright in a small font (for many labels).
void SetupVerticalLabelsAxis(QChart *AChart);
// A vertical dotted olive line at AX from 0 to the left axis' maximum,
// without a legend entry; on the chart's first axes.
QLineSeries *AddTodayLine(QChart *AChart, qreal AX);
// The left axis of a chart (nullptr when it has none).
QValueAxis *ChartLeftAxis(QChart *AChart);
// A tick step of at least 1 that gives about five steps up to AMax.
qreal ChartTickStep(qreal AMax);
