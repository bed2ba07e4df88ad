#pragma once
// The bodies of the booking chessboard's commands: a new order, the order
// of a bar opened, split on a day, shown in the orders grid; a cleaning
// toggled on a cell; the free rooms and the orders of a day; the price and
// cleaning modes; bar captions; the period copied as a picture. The pieces
// with logic of their own are functions here, so they can be run without
// the page.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QImage>
#include <QString>

#include <functional>

class TCleaningTable;
class TGridFilters;
class TMatrixSubForm;
class TOrdersTable;

namespace Chessboard {

// Raises "Нельзя разделить заказ в день его начала или окончания" unless the
// day lies strictly between the order's first and last day.
void CheckSplitDate(TDateTime AOrderFrom, TDateTime AOrderTo, TDateTime ADate);
// Splits the order on the day (the new part on the same rooms) after the
// user confirmed it; answers the new part, empty when nothing was done.
TID SplitOrder(TOrdersTable *AOrders, const TID &AOrder, TDateTime ADate);

enum class TCleaningToggle { Appended, Deleted, MarkedReady };
// A cleaning of the type on the day of a room (AZone false) or a cleaning
// zone: a manual assignment not done yet is withdrawn; else one the rules
// made is marked done; else a manual assignment is added.
TCleaningToggle ToggleCleaning(TCleaningTable *ACleaning, TDateTime ADate, bool AZone,
                               const TID &APlace, const TID &AType);

enum class TDayOrders { Started, Working, Finished };
// "Начинаются", "Выполняются" or "Завершаются" and the day.
QString DayOrdersCaption(TDayOrders AKind, TDateTime ADate);
// The filters of an orders grid listing the orders of a day: those starting
// or finishing on it, or those running over it without starting or
// finishing on it.
void FilterDayOrders(TGridFilters &AFilters, TOrdersTable *AOrders, TDayOrders AKind,
                     TDateTime ADate);

// The shown day (in day-by-day navigation) or month of the page as a
// picture: the room column, the date header and the bars of the period.
QImage PeriodImage(TMatrixSubForm *APage);

} // namespace Chessboard

// The chessboard's day printout into a user template of the group "Matrix"
// (the template file, the date). Once it is set the "more" menu lists the
// group's templates; choosing one asks the date ("Печать Сводки на дату").
using TPrintMatrixByTemplateProc =
    std::function<void(const QString &ATemplateFile, TDateTime ADate)>;
TPrintMatrixByTemplateProc &PrintMatrixByTemplateProc();

// Fills the chessboard's command bodies; once.
void InstallChessboardCommands();
