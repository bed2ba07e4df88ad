#include "matrix/chessboard/unChessboardPrintCommands.h"

#include "base/cuDateTimeObject.h"
#include "engine/tables/unTemplates.h"
#include "forms/print/unPrintByTemplate.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unRosstat1KSR.h"
#include "shell/unDateForms.h"

#include <QAction>
#include <QDate>
#include <QMenu>

namespace
{

// Marks the template items so the next showing replaces them.
const char *const kCpcTemplateItem = "chessboardMatrixTemplate";

void CpcFillTemplates(TMatrixSubForm *APage)
{
    QMenu *menu = APage->MoreMenu();
    for (QAction *action : menu->actions())
        if (action->property(kCpcTemplateItem).toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    TTemplateGroup *group = Templates().GroupByName(QStringLiteral("Matrix"));
    QAction *printClients = APage->Command(cbcPrintClients);
    if (!group || !printClients)
        return;
    // After "Данные по клиентам...": before the next item of the menu.
    const QList<QAction *> actions = menu->actions();
    const qsizetype at = actions.indexOf(printClients);
    QAction *before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    const QList<QAction *> added =
        FillPrintByTemplateMenu(menu, before, group, false, [](const QString &AFile) {
            TDateTime date = LocalDateToday();
            if (DateFormExecute(QStringLiteral("Печать Сводки на дату"), QStringLiteral("Выберите дату."),
                                date))
                PrintMatrixByTemplate(AFile, date);
        });
    for (QAction *action : added)
        action->setProperty(kCpcTemplateItem, true);
}

} // namespace

void InstallChessboardPrintCommands()
{
    auto &bodies = ChessboardCommandBodies();
    bodies[cbcPrintClients] = [](TMatrixSubForm *) {
        const TDateTime today = LocalDateToday();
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
        TDatePeriod period{EncodeDate(today.year(), today.month(), 1),
                           EncodeDate(today.year(), today.month(), today.daysInMonth())};
        if (DatePeriodFormExecute(QStringLiteral("Выберите период для печати отчета"), period))
            PrintRosstat1KSR(period);
    };
    ChessboardMoreMenuHook() = CpcFillTemplates;
}
