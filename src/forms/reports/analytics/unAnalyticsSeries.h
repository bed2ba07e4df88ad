#pragma once
// The charts of the analytics pages, made from the rows of their filled
// tables with the report chart helpers: curves by date with the money on a
// right axis ("За период"), bars by label ("По месяцам" and the pages of
// items, services and partners). Every routine clears the chart first; a
// chart without data says "Нет данных".
//
//   AddTotalsByDateSeries(occupancy, load, table, fill);
#include "base/values/cuColors.h"
#include "base/values/cuDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

class QChart;
class QValueAxis;

namespace Analytics
{

class TCalcPartnersTable;
class TCustomTotalsByServiceTable;
class TTotalsByItemTable;
class TTotalsByItemTypeTable;
struct TTotalsByItemFill;
class TTotalsByDateTable;
struct TClientsGenders;
class TPeriodsReportTable;
struct TTotalsByDateFill;

// A colour given as #RRGGBB as the stored $00BBGGRR.
constexpr TColor AnalyticsRgb(unsigned ARgb)
{
    return TColor(((ARgb & 0xFF) << 16) | (ARgb & 0xFF00) | ((ARgb >> 16) & 0xFF));
}

// Frees every series and axis of a chart.
void ClearAnalyticsChart(QChart *AChart);

// One bar series of a bar chart: its legend title, colour and values.
struct TAnalyticsBars {
    QString Title;
    TColor Color = 0;
    QList<qreal> Values;
};
// What the bars of a chart count: numbers, money (grouped digits and the
// currency) or percents (0 to 100 or the rounded top above it, a tenth more
// above the last tick for the bars' values).
enum TAnalyticsBarValues { abvCount, abvMoney, abvPercent };
// Bars by label over an index axis with upright labels, as many as fit;
// the left axis from 0 to a rounded top; "Нет данных" without labels.
// Percent bars carry their values above them while they are few.
void SetAnalyticsBars(QChart *AChart, const QStringList &ALabels,
                      const QList<TAnalyticsBars> &ASeries, TAnalyticsBarValues AValues);
void SetAnalyticsBars(QChart *AChart, const QStringList &ALabels,
                      const QList<TAnalyticsBars> &ASeries, bool AMoney);

// "За период": the items occupied and the guests by date, the money on a
// right axis; the percent on the load chart up to 102; the today line on
// both when today lies between the first and the last date touched.
void AddTotalsByDateSeries(QChart *AOccupancy, QChart *ALoad, TTotalsByDateTable *ATable,
                           const TTotalsByDateFill &AFill);
// "По месяцам": the orders, days, guests (when AWithClients) and money by
// month name in date order.
void AddPeriodsReportSeries(QChart *AOrders, QChart *ADays, QChart *AClients, QChart *AMoney,
                            TPeriodsReportTable *ATable, bool AWithClients);

// "Пол": a pie titled "Всего N" with a slice "caption (count)" per gender,
// "Нет данных" and, while companies count apart, "Организации".
void AddClientsGenderPie(QChart *AChart, const TClientsGenders &AGenders,
                         const QString &AMaleCaption, const QString &AFemaleCaption);
// "Партнеры": the orders, days and money by partner name in row order.
void AddPartnersSeries(QChart *AOrders, QChart *ADays, QChart *AMoney, TCalcPartnersTable *ATable);

// Above this many bars a percent chart's bars no longer carry their values:
// they would run into one another.
constexpr int AnalyticsBarValuesLimit = 40;
// From this many item rows on, the item charts stay empty.
constexpr int AnalyticsItemChartLimit = 1000;
// "Позиции": the received money and the average occupancy by item (the work
// days over the days from the earliest start to the period end), the money
// by category.
void AddItemsSeries(QChart *AItems, QChart *AOccupancy, QChart *ATypes, TTotalsByItemTable *AItemRows,
                    TTotalsByItemTypeTable *ATypeRows, const TTotalsByItemFill &AFill);
// "Услуги и товары": the money by service, item and category.
void AddServicesSeries(QChart *AServices, QChart *ARooms, QChart *ATypes,
                       TCustomTotalsByServiceTable *AServiceRows, TCustomTotalsByServiceTable *ARoomRows,
                       TCustomTotalsByServiceTable *ATypeRows);

} // namespace Analytics
