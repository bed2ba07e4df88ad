/*
 * Turns the rows of the filled analytics tables into chart series. The table routines walk the
 * records under a read lock by moving the current record, copy the values into local lists and
 * draw from those lists once the lock is released. Bar charts pass through SetAnalyticsBars, which
 * clears the chart, scales the axes and sets the no-data mark. Curves by date go through AsCurve
 * and the client pie is built apart. Labels and values are matched by position, so a row has to
 * add to its lists in step.
 */
#include "forms/reports/analytics/unAnalyticsSeries.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/reports/unReportCharts.h"
#include "reports/analytics/unAnalyticsClients.h"
#include "reports/analytics/unAnalyticsItems.h"
#include "reports/analytics/unAnalyticsOccupancy.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace
{

// A null counts as 0 rather than being skipped, so the row still gives a point or a bar and the
// lists stay as long as the labels.
qreal AsInt(TTlmCustomIntegerField *AField)
{
    return AField->IsNull() ? 0 : AField->Value();
}

// Null becomes 0 as in AsInt. The currency value is turned into a double for plotting; nothing is
// written back to the table.
qreal AsMoney(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? 0 : AField->Value().ToDouble();
}

// The axes must already belong to AChart when this is called.
QLineSeries *AsCurve(QChart *AChart, const QString &ATitle, TColor AColor,
                     const QList<QPointF> &APoints, QAbstractAxis *AX, QAbstractAxis *AY)
{
    QLineSeries *series = NewLineSeries(AChart, ATitle, AColor);
    series->append(APoints);
    // The series joins the chart before its axes are attached: Qt refuses to attach an axis to a
    // series that is not in a chart.
    AChart->addSeries(series);
    series->attachAxis(AX);
    series->attachAxis(AY);
    return series;
}

// Carries a maximum on from ATop, so calls can be nested to scale one axis for two curves. With
// locations peaking at 12 and clients at 30, AsTop(clients, AsTop(locations, 0)) gives 12 and then
// 30. An empty list returns ATop unchanged.
qreal AsTop(const QList<QPointF> &APoints, qreal ATop)
{
    for (const QPointF &point : APoints)
        ATop = std::max(ATop, point.y());
    return ATop;
}

} // namespace

namespace Analytics
{

void ClearAnalyticsChart(QChart *AChart)
{
    ClearChart(AChart);
}

// A plain true or false lands here, while an enumerator such as abvPercent matches the other
// overload exactly. Percent bars therefore have to be asked for by enumerator.
void SetAnalyticsBars(QChart *AChart, const QStringList &ALabels,
                      const QList<TAnalyticsBars> &ASeries, bool AMoney)
{
    SetAnalyticsBars(AChart, ALabels, ASeries, AMoney ? abvMoney : abvCount);
}

void SetAnalyticsBars(QChart *AChart, const QStringList &ALabels,
                      const QList<TAnalyticsBars> &ASeries, TAnalyticsBarValues AValues)
{
    ClearAnalyticsChart(AChart);
    // Upright labels: item, partner and month names are long.
    QCategoryAxis *axis = NewChartIndexAxis(AChart, ALabels, true);
    // Starting from 0 gives the value axis a defined top even when there are no series or no
    // values.
    qreal top = 0;
    auto *bars = new QBarSeries(AChart);
    // Value number i of a set stands over label number i. The maximum runs over the whole list of
    // series, because they share the left axis.
    for (const TAnalyticsBars &series : ASeries) {
        QBarSet *set = NewBarSeries(AChart, series.Title, series.Color);
        set->append(series.Values);
        for (qreal value : series.Values)
            top = std::max(top, value);
        bars->append(set);
    }
    QValueAxis *left =
        AValues == abvPercent ? NewChartPercentAxis(AChart, top) : NewChartValueAxis(AChart, top);
    if (AValues == abvMoney)
        AddCurrencyToAxisFormat(left);
    AChart->addAxis(left, Qt::AlignLeft);
    // A percent bar says its value above it: "33,3 %" (three significant
    // digits in the chart's Russian number format). The axis goes a tenth
    // past its last tick so that the highest bar's value has room above
    // the bar rather than being pushed down onto it.
    if (AValues == abvPercent && ALabels.size() <= AnalyticsBarValuesLimit) {
        // The limit counts labels: 40 still show their values, 41 do not. An axis that ended at
        // 100 now ends at 110.
        left->setMax(left->max() * 1.1);
        bars->setLabelsVisible(true);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        bars->setLabelsFormat(QStringLiteral("@value %"));
        bars->setLabelsPrecision(3);
        // The label colour belongs to the bar set and not to the series, so it is set on them one
        // by one.
        for (QBarSet *set : bars->barSets())
            set->setLabelColor(QColor(0x33, 0x33, 0x33));
    }
    // The bars join the chart first, as in AsCurve, so that both axes can be attached.
    AChart->addSeries(bars);
    bars->attachAxis(axis);
    bars->attachAxis(left);
    // The labels decide the mark, not the values: a chart whose rows are all zero still counts as
    // having data.
    SetChartNoData(AChart, ALabels.isEmpty());
}

// Draws two charts from one pass over the table: counts and money on AOccupancy, percent on ALoad.
// AFill is needed just for the today line.
void AddTotalsByDateSeries(QChart *AOccupancy, QChart *ALoad, TTotalsByDateTable *ATable,
                           const TTotalsByDateFill &AFill)
{
    ClearAnalyticsChart(AOccupancy);
    ClearAnalyticsChart(ALoad);
    QList<QPointF> locations, clients, percent, money, received;
    // Today stands for both ends until a row is found, so an empty table still gives the date axes
    // a valid range.
    TDateTime first = LocalDateToday(), last = first;
    {
        TTableReadLock lock(ATable);
        struct TRow {
            TDateTime Date;
            qint32 Index;
        };
        // Sorts record numbers by date instead of touching the order of the table. A line series
        // joins its points in the order they were appended, so unsorted dates would draw the curve
        // back and forth.
        QList<TRow> rows;
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            rows.append({ATable->Date()->Value(), row});
        }
        // Rows of the same date keep their record order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TRow &A, const TRow &B) { return A.Date < B.Date; });
        if (!rows.isEmpty()) {
            first = rows.first().Date;
            last = rows.last().Date;
        }
        // This second pass runs under the same lock as the first, because the saved record numbers
        // must still mean the same rows.
        for (const TRow &row : rows) {
            ATable->SetCurrentRecordIndex(row.Index);
            const qreal x = ChartDateX(row.Date);
            locations << QPointF(x, AsInt(ATable->LocationCount()));
            clients << QPointF(x, AsInt(ATable->ClientCount()));
            percent << QPointF(x, AsInt(ATable->Percent()));
            money << QPointF(x, AsMoney(ATable->Money()));
            received << QPointF(x, AsMoney(ATable->MoneyReceived()));
        }
    }
    QDateTimeAxis *x = NewChartDateAxis(AOccupancy, first, last);
    // Locations and clients share the left scale, so its top is the higher of the two peaks; the
    // two money curves share the right one in the same way.
    QValueAxis *left = NewChartValueAxis(AOccupancy, AsTop(clients, AsTop(locations, 0)));
    AOccupancy->addAxis(left, Qt::AlignLeft);
    QValueAxis *right = NewChartValueAxis(AOccupancy, AsTop(received, AsTop(money, 0)), false);
    AddCurrencyToAxisFormat(right);
    AOccupancy->addAxis(right, Qt::AlignRight);
    // The legend titles are the captions of the table's fields, so the chart and the grid below it
    // use the same words.
    AsCurve(AOccupancy, ATable->LocationCount()->Caption(), AnalyticsRgb(0x2CA02C), locations, x,
            left);
    AsCurve(AOccupancy, ATable->ClientCount()->Caption(), AnalyticsRgb(0x1F4EBF), clients, x, left);
    // AnalyticsRgb swaps the outer bytes: 0xD62728 is stored as 0x2827D6.
    AsCurve(AOccupancy, ATable->Money()->Caption(), AnalyticsRgb(0xD62728), money, x, right);
    AsCurve(AOccupancy, ATable->MoneyReceived()->Caption(), AnalyticsRgb(0x800000), received, x,
            right);

    // An axis belongs to one chart, so the load chart gets a date axis of its own. It spans the
    // same dates, which keeps the two charts comparable.
    QDateTimeAxis *loadX = NewChartDateAxis(ALoad, first, last);
    QValueAxis *loadLeft = NewChartPercentAxis(ALoad, AsTop(percent, 0));
    ALoad->addAxis(loadLeft, Qt::AlignLeft);
    AsCurve(ALoad, ATable->Percent()->Caption(), AnalyticsRgb(0x1F4EBF), percent, loadX, loadLeft);

    const TDateTime today = LocalDateToday();
    // A First of 0 is taken as no range. Both ends count: with a range of 1 to 31 March the line
    // is drawn on 31 March and is gone on 1 April.
    if (!AFill.Cancelled && AFill.First != 0 && today >= AFill.First && today <= AFill.Last) {
        AddTodayLine(AOccupancy, ChartDateX(today));
        AddTodayLine(ALoad, ChartDateX(today));
    }
    // A row adds one point to all five lists, so an empty locations list means the percent list is
    // empty too.
    SetChartNoData(AOccupancy, locations.isEmpty());
    SetChartNoData(ALoad, locations.isEmpty());
}

// Fills its lists in one pass and then draws up to four bar charts over the same labels.
void AddPeriodsReportSeries(QChart *AOrders, QChart *ADays, QChart *AClients, QChart *AMoney,
                            TPeriodsReportTable *ATable, bool AWithClients)
{
    QStringList labels;
    TAnalyticsBars started{ATable->StartedOrders()->Caption(), AnalyticsRgb(0x4466A3), {}};
    TAnalyticsBars days{ATable->OrderDays()->Caption(), AnalyticsRgb(0xF39C35), {}};
    TAnalyticsBars clients{ATable->ClientCount()->Caption(), AnalyticsRgb(0x008000), {}};
    TAnalyticsBars money{ATable->Money()->Caption(), AnalyticsRgb(0x4466A3), {}};
    TAnalyticsBars received{ATable->MoneyReceived()->Caption(), AnalyticsRgb(0xF14C14), {}};
    {
        TTableReadLock lock(ATable);
        QList<QPair<TDateTime, qint32>> rows;
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            rows.append({ATable->PeriodFrom()->Value(), row});
        }
        // The order comes from the start date of the period, since month names sorted as text
        // would not follow the calendar.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &A, const auto &B) { return A.first < B.first; });
        for (const auto &row : rows) {
            ATable->SetCurrentRecordIndex(row.second);
            labels << ATable->PeriodName()->Value();
            started.Values << AsInt(ATable->StartedOrders());
            days.Values << AsInt(ATable->OrderDays());
            clients.Values << AsInt(ATable->ClientCount());
            money.Values << AsMoney(ATable->Money());
            received.Values << AsMoney(ATable->MoneyReceived());
        }
    }
    SetAnalyticsBars(AOrders, labels, {started}, false);
    SetAnalyticsBars(ADays, labels, {days}, false);
    // Without clients the chart is cleared, so bars of an earlier build do not stay. The client
    // values were collected above all the same.
    if (AWithClients)
        SetAnalyticsBars(AClients, labels, {clients}, false);
    else
        ClearAnalyticsChart(AClients);
    // Money due and money received go in as two series of one chart and so are measured on one
    // scale.
    SetAnalyticsBars(AMoney, labels, {money, received}, true);
}

void AddClientsGenderPie(QChart *AChart, const TClientsGenders &AGenders,
                         const QString &AMaleCaption, const QString &AFemaleCaption)
{
    ClearAnalyticsChart(AChart);
    QPieSeries *pie = NewPieSeries(AChart, QStringLiteral("Всего %1").arg(AGenders.Total()));
    // Adds a slice titled with its caption and count, so a caption X with 7 people reads "X (7)".
    // The label of an empty slice is hidden, since slices without width would pile their labels on
    // one spot.
    const auto slice = [pie](const QString &ACaption, int ACount) {
        QPieSlice *added = pie->append(QStringLiteral("%1 (%2)").arg(ACaption).arg(ACount), ACount);
        added->setLabelVisible(ACount > 0);
    };
    slice(AMaleCaption, AGenders.Men);
    slice(AFemaleCaption, AGenders.Women);
    slice(QStringLiteral("Нет данных"), AGenders.NoData);
    // Companies get a slice just when the fill counted them apart from people.
    if (AGenders.WithCompanies)
        slice(QStringLiteral("Организации"), AGenders.Companies);
    AChart->addSeries(pie);
    SetChartNoData(AChart, AGenders.Total() == 0);
}

// Keeps the record order of the table; there is no sorting here.
void AddPartnersSeries(QChart *AOrders, QChart *ADays, QChart *AMoney, TCalcPartnersTable *ATable)
{
    QStringList labels;
    TAnalyticsBars orders{ATable->Orders()->Caption(), AnalyticsRgb(0x4466A3), {}};
    TAnalyticsBars days{ATable->Days()->Caption(), AnalyticsRgb(0xF39C35), {}};
    TAnalyticsBars money{ATable->Money()->Caption(), AnalyticsRgb(0xF14C14), {}};
    {
        TTableReadLock lock(ATable);
        // The name field is looked up once, and its value is read again after the current record
        // has moved.
        TTlmStringField *name = LookupName(ATable->Partner());
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            labels << (name ? name->Value() : QString());
            orders.Values << AsInt(ATable->Orders());
            // The same null rule as AsInt, written out for this field.
            days.Values << (ATable->Days()->IsNull() ? 0 : ATable->Days()->Value());
            money.Values << AsMoney(ATable->Money());
        }
    }
    SetAnalyticsBars(AOrders, labels, {orders}, false);
    SetAnalyticsBars(ADays, labels, {days}, false);
    SetAnalyticsBars(AMoney, labels, {money}, true);
}

namespace
{

// The shown name of the key and a money field of every row of a table.
void AsNamedMoney(TTlmTable *ATable, TTlmStringField *AName, TTlmCurrencyField *AMoney,
                  QStringList &ALabels, QList<qreal> &AValues)
{
    // Appends to both lists without clearing them, so the caller passes empty ones.
    TTableReadLock lock(ATable);
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        // Without a name field the label is blank rather than left out, so labels and values stay
        // equal in number.
        ALabels << (AName ? AName->Value() : QString());
        AValues << AsMoney(AMoney);
    }
}

} // namespace

// The item rows feed two charts with shared labels and the category rows feed the third.
void AddItemsSeries(QChart *AItems, QChart *AOccupancy, QChart *ATypes, TTotalsByItemTable *AItemRows,
                    TTotalsByItemTypeTable *ATypeRows, const TTotalsByItemFill &AFill)
{
    QStringList labels;
    TAnalyticsBars money{AItemRows->PriceReceived()->Caption(), AnalyticsRgb(0xF14C14), {}};
    TAnalyticsBars occupancy{QStringLiteral("Средняя занятость"), AnalyticsRgb(0x1F4EBF), {}};
    // 999 rows are drawn, 1000 are not. The lists then stay empty, and both item charts show the
    // no-data mark.
    if (AItemRows->RecordCount() < AnalyticsItemChartLimit) {
        TTableReadLock lock(AItemRows);
        TTlmStringField *name = LookupName(AItemRows->Room());
        const qint64 days = AFill.DayCount();
        for (qint32 row = 0; row < AItemRows->RecordCount(); ++row) {
            AItemRows->SetCurrentRecordIndex(row);
            labels << (name ? name->Value() : QString());
            money.Values << AsMoney(AItemRows->PriceReceived());
            // 15 work days out of 30 give 50. AsInt returns a qreal, so the division keeps its
            // fraction. With no days in the period nothing is appended, which avoids a division by
            // zero while the money chart still gets its bars.
            if (days > 0)
                occupancy.Values << AsInt(AItemRows->WorkDays()) * 100 / qreal(days);
        }
    }
    SetAnalyticsBars(AItems, labels, {money}, abvMoney);
    SetAnalyticsBars(AOccupancy, labels, {occupancy}, abvPercent);
    QStringList typeLabels;
    TAnalyticsBars types{ATypeRows->PriceReceived()->Caption(), AnalyticsRgb(0x008000), {}};
    // The category chart is filled without the row limit above.
    AsNamedMoney(ATypeRows, LookupName(ATypeRows->RoomType()), ATypeRows->PriceReceived(),
                 typeLabels, types.Values);
    SetAnalyticsBars(ATypes, typeLabels, {types}, true);
}

void AddServicesSeries(QChart *AServices, QChart *ARooms, QChart *ATypes,
                       TCustomTotalsByServiceTable *AServiceRows, TCustomTotalsByServiceTable *ARoomRows,
                       TCustomTotalsByServiceTable *ATypeRows)
{
    // Ties a chart to its table and colour, so one loop draws all three the same way.
    const QList<std::tuple<QChart *, TCustomTotalsByServiceTable *, TColor>> charts = {
        {AServices, AServiceRows, AnalyticsRgb(0x4466A3)},
        {ARooms, ARoomRows, AnalyticsRgb(0xF39C35)},
        {ATypes, ATypeRows, AnalyticsRgb(0x008000)}};
    for (const auto &[chart, table, color] : charts) {
        QStringList labels;
        TAnalyticsBars bars{table->PriceReceived()->Caption(), color, {}};
        // The first field of a row is its key.
        TTlmStringField *name = nullptr;
        // The name column depends on the concrete table, so the type is tested at run time. A
        // table of another type leaves the name null and its labels blank.
        if (auto *services = dynamic_cast<TTotalsByServiceTable *>(table))
            name = LookupName(services->Service());
        else if (auto *rooms = dynamic_cast<TTotalsByServiceInRoomTable *>(table))
            name = LookupName(rooms->Room());
        else if (auto *types = dynamic_cast<TTotalsByServiceInRoomTypeTable *>(table))
            name = LookupName(types->RoomType());
        AsNamedMoney(table, name, table->PriceReceived(), labels, bars.Values);
        SetAnalyticsBars(chart, labels, {bars}, true);
    }
}

} // namespace Analytics
