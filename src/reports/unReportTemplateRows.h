#pragma once
// The report tables the day summary's templates ("Matrix") read as row
// blocks: each with its block name, a description and its class. The matrix
// printouts add them to their macros (they are built for the summary's date
// and month when a template reads them).
#include "engine/tables/unTlmTableDescriptors.h"

#include <QList>
#include <QString>

struct TReportTemplateRows {
    QString Name;
    QString Description;
    TTlmTableCreator Creator;
};
// The occupancy tables, the item reports and the services reports, in that
// order.
QList<TReportTemplateRows> ReportTemplateRows();
