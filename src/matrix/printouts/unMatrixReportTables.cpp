/*
 * Copies the report rows into MatrixReportRows() once at registration, while the lambda in
 * ItemTypesOnDateHook() asks for the category rows afresh on each call, since they depend on the
 * date passed to it.
 */
#include "matrix/printouts/unMatrixReportTables.h"

#include "matrix/printouts/unMatrixDayPrint.h"
#include "reports/unDayReports.h"
#include "reports/unReportTemplateRows.h"

void RegisterMatrixReportTables()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const TReportTemplateRows &rows : ReportTemplateRows())
        MatrixReportRows().append({rows.Name, rows.Description, rows.Creator});
    ItemTypesOnDateHook() = [](TDateTime ADate) {
        QList<TItemTypeOnDate> types;
        for (const TItemTypeOnDateRow &row : ItemTypesOnDateRows(ADate))
            types.append({row.RoomType, row.ItemCount, row.OccupiedItems, row.AveMoney});
        return types;
    };
}
