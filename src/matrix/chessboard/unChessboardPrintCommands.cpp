/*
 * Adds the printing commands to the chessboard's table of bodies and sets the hook for printing by
 * template. Three of them offer a default period, let the user change it in a dialog and print
 * just when the dialog is confirmed.
 */
#include "matrix/chessboard/unChessboardPrintCommands.h"

#include "base/net/cuDateTimeObject.h"
#include "matrix/chessboard/unChessboardCommands.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unRosstat1KSR.h"
#include "shell/unDateForms.h"

#include <QDate>

void InstallChessboardPrintCommands()
{
    auto &bodies = ChessboardCommandBodies();
    bodies[cbcPrintClients] = [](TMatrixSubForm *) {
        const TDateTime today = LocalDateToday();
        // The dialog edits this variable in place, so it starts as today alone and holds the
        // user's choice afterwards.
        TDatePeriod period{today, today};
        if (DatePeriodFormExecute(QStringLiteral("Печать данных по клиентам"), period))
            PrintClientOrderCards(period);
    };
    bodies[cbcPrintOrders] = [](TMatrixSubForm *) {
        const TDateTime today = LocalDateToday();
        TDatePeriod period{today, today};
        if (DatePeriodFormExecute(QStringLiteral("Печать заказов"), period))
            PrintMatrixOrders(period);
    };
    bodies[cbcPrintRosstat1KSR] = [](TMatrixSubForm *) {
        const QDate today = QDateFromDate(LocalDateToday());
        // Proposes the whole current month: in a February of 28 days, the 1st to the 28th, both
        // included.
        TDatePeriod period{EncodeDate(today.year(), today.month(), 1),
                           EncodeDate(today.year(), today.month(), today.daysInMonth())};
        if (DatePeriodFormExecute(QStringLiteral("Выберите период для печати отчета"), period))
            PrintRosstat1KSR(period);
    };
    PrintMatrixByTemplateProc() = PrintMatrixByTemplate;
}
