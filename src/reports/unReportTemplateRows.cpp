/*
 * Lists the report tables a template can use as row blocks, tying an upper-case Latin name and a
 * Russian caption to a creator of the matching table class.
 */
#include "reports/unReportTemplateRows.h"

#include "reports/unDayReports.h"
#include "reports/unItemReports.h"
#include "reports/unServiceReports.h"

// Builds the list anew on each call and returns it by value, so a caller may reorder or filter its
// copy without affecting later calls.
QList<TReportTemplateRows> ReportTemplateRows()
{
    // Entries are filled by position: name, caption, creator. Both texts are QString, so swapping
    // them would still compile. The names are distinct, and a new entry must keep them so to be
    // told apart by name.
    return {
        {QStringLiteral("ITEMTYPESONDATEREPORT"), QStringLiteral("Категории позиций"),
         TableCreatorOf<TItemTypesOnDateReportTable>()},
        {QStringLiteral("CASHBOXONDATEREPORT"), QStringLiteral("Касса"),
         TableCreatorOf<TCashboxOnDateReportTable>()},
        {QStringLiteral("DAYREPORT"), QStringLiteral("Заселение апартаментов и поступление средств"),
         TableCreatorOf<TDayReportTable>()},
        {QStringLiteral("MONTHDAYSREPORT"), QStringLiteral("Сводка на месяц"),
         TableCreatorOf<TMonthDaysReportTable>()},
        {QStringLiteral("ITEMSREPORT"), QStringLiteral("Позиции"), TableCreatorOf<TItemReportTable>()},
        {QStringLiteral("ITEMTYPESREPORT"), QStringLiteral("Категории позиций за месяц"),
         TableCreatorOf<TItemTypeReportTable>()},
        {QStringLiteral("SERVICESREPORT"), QStringLiteral("Услуги и товары"),
         TableCreatorOf<TServiceReportTable>()},
        {QStringLiteral("SERVICEMARKSREPORT"), QStringLiteral("Метки услуг и товаров"),
         TableCreatorOf<TServiceMarksReportTable>()},
        {QStringLiteral("SERVICEINITEMSREPORT"), QStringLiteral("Услуги и товары в позициях"),
         TableCreatorOf<TServiceInItemReportTable>()},
        {QStringLiteral("SERVICEINITEMTYPESREPORT"),
         QStringLiteral("Услуги и товары в категориях позиций"),
         TableCreatorOf<TServiceInItemTypeReportTable>()},
    };
}
