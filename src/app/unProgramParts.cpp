/*
 * Connects the parts of the program at start and dismisses modal windows on demand. One function
 * calls the registration routines in turn and gives the documents part a callback for the start
 * and the end of a session. The callback reads the global table pointers when it runs, so it works
 * with the tables as they are then and not as they were at registration.
 */
#include "unProgramParts.h"

#include "backoffice/sections/unBackOffice.h"
#include "documents/office/unOfficeWarmUp.h"
#include "documents/unDocumentMacros.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/channels/unChannelForms.h"
#include "forms/channels/unTravelLineView.h"
#include "forms/chat/unChatView.h"
#include "forms/documents/unTemplateForms.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/files/unFilesView.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unPhoneView.h"
#include "forms/messaging/unSelectTriggerEventForm.h"
#include "forms/money/unCashRegisterView.h"
#include "forms/money/unMoneyForms.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/reports/analytics/unAnalyticsView.h"
#include "forms/reports/unReportView.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/sheets/unSheetForms.h"
#include "matrix/chessboard/unOrdersView.h"
#include "matrix/schedule/unEmployeeWorkScheduleMatrix.h"
#include "model/money/unInvoicesTable.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/dialogs/unConnectionSettingsForm.h"
#include "shell/main/unBusinessTables.h"
#include "shell/main/unMainFormHooks.h"
#include "shell/unDBServerView.h"
#include "shell/unOrdersProlongView.h"

#include <QApplication>
#include <QDialog>

void RegisterProgramParts()
{
    // Every business table, before any database opens.
    RegisterBusinessTables();
    RegisterGridForms();
    RegisterRecordForms();
    RegisterDBServerView();
    RegisterOrdersProlongView();
    RegisterOrdersView();
    RegisterBackOffice();
    RegisterReportViews();
    RegisterAnalyticsView();
    RegisterEmployeeWorkScheduleMatrix();
    RegisterSetupForms();
    RegisterSheetForms();
    RegisterConnectionSettingsForm();
    RegisterEditForms();
    RegisterOrderForms();
    RegisterPersonForms();
    RegisterDocuments();
    RegisterDocumentForms();
    RegisterFilesView();
    RegisterChatView();
    RegisterMessagingForms();
    RegisterCashRegisterForms();
    RegisterMoneyForms();
    RegisterPhoneForms();
    RegisterMessagingChannelViews();
    RegisterTravelLineView();
    RegisterChannelForms();
    // A user who may read the orders or the invoices prints their documents:
    // the office suite starts in the background as the work begins and is
    // held until the session ends.
    SetDocumentsSessionProc([](bool AStart) {
        // The end of a session does not ask whether a start was made: a user who could read
        // neither table ends here too.
        if (!AStart) {
            StopOfficeWarmUp();
            return;
        }
        // With no session object there are no rights to ask about, and an active table alone is
        // enough.
        ITlmUserSession *session = TableUserSession();
        for (TTlmTable *table : {OrdersTable, InvoicesTable})
            if (table && table->Active() && (!session || session->HasReadAccess(table))) {
                StartOfficeWarmUp();
                return;
            }
    });
}

void CloseModalWindows()
{
    // Qt is asked again on each pass, since closing one window brings up the one beneath. With a
    // message over a dialog, the first pass takes the message, the second the dialog, and the
    // third finds nothing.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        // The same window still on top has refused to go; without this test the loop would never
        // end. The pointers are just compared, which holds even if the window was deleted while
        // closing.
        if (QApplication::activeModalWidget() == modal)
            return;
    }
}
