// The communication-history panel: it fills only while its tab shows, once
// per burst of changes, opens the source of a row and sends to the persons;
// and the order dialog's messages tab with its choice of recipients.
#include "../orders/MessageBoxRecorder.h"
#include "../orders/OrderFormFixture.h"
#include "OpenWindows.h"
#include "OrderFormWindow.h"
#include "../shell/ScreenshotSaver.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/messaging/unPhoneView.h"
#include "forms/orders/unOrderForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingTables.h"
#include "messaging/unMessagingWave.h"
#include "messaging/unRecipientsTable.h"
#include "messaging/unSMS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

// The order dialog's database with the calls and both messaging channels.
struct WaveDataBase : OrderFormDataBase {
    // Static because the constructor needs the list for its base, before the object itself exists.
    // The three messaging modules are added to the default ones.
    static TIntegerDynArray Modules()
    {
        TIntegerDynArray modules = DefaultModules();
        modules << ModuleSMS << ModuleEmail << ModulePhone;
        return modules;
    }
    // The comma inside the extra parentheses runs RegisterMessagingTables() first and then passes
    // the modules on as the single argument, so the tables are registered before the base is
    // built.
    WaveDataBase() : OrderFormDataBase((RegisterMessagingTables(), Modules()))
    {
        // The addresses of the global table pointers are passed, not their values.
        Make({&SMSTemplatesTable, &SMSRulesTable, &SMSTasksTable, &SMSRecipientsTable,
              &EmailTemplatesTable, &EmailRulesTable, &EmailAccountsTable, &EmailTasksTable,
              &EmailRecipientsTable, &PhoneCallsTable},
             Modules());
    }
    // The number is stored with its plus, while the messages below are written to the bare digits.
    TID AddClientWithPhone(const QString &AName, const QString &APhone)
    {
        return AddIn(clients, [&] {
            clients->NameField()->SetValue(AName);
            clients->Phone()->SetValue(APhone);
            clients->FullPhoneSpecified()->SetValue(true);
        });
    }
    // The call carries only a number and no client, so a panel that lists it must have matched it
    // by phone. Its time is 0.4 of a day, 9:36.
    TID AddCall(const QString &APhone)
    {
        TPhoneCallsTable *calls = PhoneCalls();
        return AddIn(calls, [&] {
            calls->DBCallID()->SetValue(QStringLiteral("1"));
            calls->DateTime()->SetValueLocal(OrderFormToday + 0.4);
            calls->Phone()->SetValue(APhone);
            calls->Answered()->SetValue(true);
        });
    }
    // Writes a finished task and its one sent recipient in the same transaction, as the recipient
    // needs the new task's ID. Returns the ID of the task, not of the recipient. The time is 0.45
    // of a day, 10:48, later than the calls of AddCall().
    TID AddSMS(const QString &AContact)
    {
        auto *tasks = static_cast<TMessagingTasksTable *>(SMSTasksTable);
        auto *recipients = static_cast<TMessagingRecipientsTable *>(SMSRecipientsTable);
        BeginTransaction(etpNormal);
        const TID task = AddRecord(tasks, [&] {
            tasks->Body()->SetValue(QStringLiteral("Код 1234"));
            tasks->DateTime()->SetValueLocal(OrderFormToday + 0.45);
            tasks->State()->SetValue(mtsFinished);
        });
        AddRecord(recipients, [&] {
            recipients->TaskID()->SetValue(task);
            recipients->Contact()->SetValue(AContact);
            recipients->SendStatus()->SetValue(mssSuccess);
        });
        EndTransaction();
        return task;
    }
};

// Runs the event loop until the given time has passed, so a delayed refill can fire. It waits the
// full time even if everything is done sooner, which the checks that nothing happened rely on.
void WaveSettle(int AMilliseconds = 120)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < AMilliseconds) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

struct MessagingWavePanel : ::testing::Test {
    WaveDataBase db;
    MessageBoxRecorder boxes;
    // Members are built in the order they are declared, so these two must stay below db, which
    // they use.
    TID anna = db.AddClientWithPhone(QStringLiteral("Анна"), QStringLiteral("+79991234567"));
    TID boris = db.AddClientWithPhone(QStringLiteral("Борис"), QStringLiteral("+79997654321"));

    MessagingWavePanel() { RegisterMessagingChannelViews(); }
    ~MessagingWavePanel() override
    {
        // Windows go first, then the hooks. The hooks are global and may hold lambdas that refer
        // to a test's local variables, so each is emptied before the next test.
        FreeRecordWindows();
        FreeTriggerProcessors();
        OrderFormHooks().MessagesPanel = {};
        SetSelectRecordFormExecute({});
        SetRecordsPickerExecute({});
    }
};

TEST_F(MessagingWavePanel, FillsOnlyWhileShowingAndOncePerBurstOfChanges)
{
    TMessagingWaveSubForm panel;
    panel.Initialize();
    // Without a persons table the list stays empty.
    panel.SetFormShowing(true);
    EXPECT_EQ(panel.Table()->RecordCount(), 0);
    panel.SetFormShowing(false);
    // Given while the panel is hidden, the persons are only kept for later: the fill count is
    // still 0, which also shows that the earlier showing without a table was not a fill.
    panel.ShowValues(db.clients, {anna}, {}, {});
    EXPECT_EQ(panel.FillCount(), 0);
    db.AddCall(QStringLiteral("+79991234567"));
    panel.SetFormShowing(true);
    // Checked with no wait in between: switching the panel on fills it at once, whereas changes
    // made while it shows are gathered and need WaveSettle().
    EXPECT_EQ(panel.FillCount(), 1);
    EXPECT_EQ(panel.Table()->RecordCount(), 1);
    // Three changes in a row: one refill.
    db.AddSMS(QStringLiteral("79991234567"));
    db.AddSMS(QStringLiteral("79991234567"));
    // The third change is a call from a stranger's number. It belongs to the burst but not to the
    // list, which grows from 1 to 3 rows and not to 4.
    db.AddCall(QStringLiteral("+79990000000"));
    WaveSettle();
    EXPECT_EQ(panel.FillCount(), 2);
    EXPECT_EQ(panel.Table()->RecordCount(), 3);
    // Hidden: no refills; shown again: one.
    panel.SetFormShowing(false);
    db.AddCall(QStringLiteral("+79991234567"));
    WaveSettle();
    EXPECT_EQ(panel.FillCount(), 2);
    // The call added while hidden is picked up by this single fill: 3 + 1 = 4 rows.
    panel.SetFormShowing(true);
    EXPECT_EQ(panel.FillCount(), 3);
    EXPECT_EQ(panel.Table()->RecordCount(), 4);
    panel.SetFormShowing(false);
}

TEST_F(MessagingWavePanel, ADoubleClickOpensTheSourceAndSendingFillsThePersons)
{
    TMessagingWaveSubForm panel;
    panel.Initialize();
    const TID sms = db.AddSMS(QStringLiteral("79991234567"));
    panel.ShowValues(db.clients, {anna}, {}, {});
    panel.SetFormShowing(true);
    ASSERT_EQ(panel.Table()->RecordCount(), 1);
    // OpenCurrentSource() works on the grid's current record, so one has to be selected first.
    panel.GridSubForm()->Core().SelectFirstRecord();
    panel.OpenCurrentSource();
    TMessagingTaskForm *task = NewestVisibleWindow<TMessagingTaskForm>();
    ASSERT_NE(task, nullptr);
    // The row opens the message's task, whose ID AddSMS() returned.
    EXPECT_EQ(task->RecordID(), sms);
    FreeRecordWindows();

    // Takes the place of the template picker. Returning false is the user's Cancel, which by the
    // caption means sending without a template, so the dialog must open all the same.
    SetSelectRecordFormExecute([](const QString &ACaption, TTlmTable *, TID &, int) {
        EXPECT_EQ(
            ACaption,
            QStringLiteral("Выберите шаблон. Либо нажмите Отмена, чтобы отправить без шаблона"));
        return false;
    });
    // The persons to send to come from this handler and not from the panel's own list: the panel
    // shows one client, the handler names two, and the dialog gets two recipients.
    panel.OnGetSendingParams = [&](QObject *, TTriggerEventParams &AParams) {
        AParams.FPersonsTable = db.clients;
        AParams.FPersons = {anna, boris};
    };
    panel.SendClick(false);
    task = NewestVisibleWindow<TMessagingTaskForm>();
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->IsSMS());
    EXPECT_EQ(task->Recipients()->RecordCount(), 2);
    EXPECT_FALSE(task->Recipients()->FindPersonRow(db.clients, boris).isEmpty());
    panel.SetFormShowing(false);
}

TEST_F(MessagingWavePanel, TheOrdersMessagesTabListsItsClientsAndAsksForRecipients)
{
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID order = db.AddOrder(
        {{room}, OrderFormToday, OrderFormToday + 1, -1, -1, osReserved, {anna, boris}});
    // One event for each guest, a call for the first and a message for the second, so two rows
    // mean that the tab lists both.
    db.AddCall(QStringLiteral("+79991234567"));
    db.AddSMS(QStringLiteral("79997654321"));
    OrderFormWindow dialog = OrderFormWindow::Edit(order);
    ASSERT_NE(dialog.Form, nullptr);
    TEditFormTabObject *tab = dialog->MessagingWaveTab();
    ASSERT_NE(tab, nullptr);
    dialog.Window()->SetActiveTab(tab);
    // Lets the dialog handle the change of tab before the panel is looked at.
    WaveSettle(30);
    TMessagingWaveSubForm *panel = dialog->MessagingWaveSubForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->FormShowing());
    EXPECT_EQ(panel->Table()->RecordCount(), 2);

    QString caption;
    TIDs offered;
    // Takes the place of the recipients picker. AIDs goes both ways: on entry it holds what the
    // dialog offers, on return what the user picked.
    SetRecordsPickerExecute(
        [&](const QString &ACaption, TTlmTable *, TIDs &AIDs, bool, const TGridFormData &) {
            caption = ACaption;
            offered = AIDs;
            AIDs = {boris};
            return true;
        });
    TTriggerEventParams params;
    ASSERT_TRUE(dialog->FillTriggerEventParams(params, true));
    EXPECT_EQ(caption, QStringLiteral("Выберите получателей"));
    // Only the first guest is offered although the order has two, and the pick of the other one
    // replaces the offer instead of adding to it.
    EXPECT_EQ(offered, TIDs{anna});
    EXPECT_EQ(params.FPersons, TIDs{boris});
    EXPECT_EQ(params.FSourceRecord, order);
    EXPECT_EQ(params.FPersonsTable, static_cast<TTlmTable *>(db.clients));
    // Without asking, every guest.
    TTriggerEventParams all;
    dialog->FillTriggerEventParams(all, false);
    EXPECT_EQ(all.FPersons, (TIDs{anna, boris}));
    // Leaving the tab switches the panel off; coming back refills once.
    dialog.Window()->SetActiveTabIndex(0);
    EXPECT_FALSE(panel->FormShowing());
    // The count is taken as a base because the number of fills made while the dialog opened does
    // not matter here.
    const int fills = panel->FillCount();
    db.AddCall(QStringLiteral("+79997654321"));
    db.AddCall(QStringLiteral("+79991234567"));
    WaveSettle();
    EXPECT_EQ(panel->FillCount(), fills);
    dialog.Window()->SetActiveTab(tab);
    WaveSettle();
    EXPECT_TRUE(panel->FormShowing());
    // Two calls came in while the tab was hidden, yet coming back makes one fill, and the list
    // goes from 2 to 4 rows.
    EXPECT_EQ(panel->FillCount(), fills + 1);
    EXPECT_EQ(panel->Table()->RecordCount(), 4);
    // The tab is left before the dialog goes, which switches the panel off as in the tests above.
    dialog.Window()->SetActiveTabIndex(0);
}

// Adds nothing to the fixture but a suite name of its own, by which a test filter can pick the
// pictures or leave them out.
struct MessagingWavePictures : MessagingWavePanel {
};

TEST_F(MessagingWavePictures, OrderMessagesTab)
{
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID order = db.AddOrder(
        {{room}, OrderFormToday, OrderFormToday + 1, -1, -1, osReserved, {anna, boris}});
    db.AddCall(QStringLiteral("+79991234567"));
    db.AddSMS(QStringLiteral("79997654321"));
    OrderFormWindow dialog = OrderFormWindow::Edit(order);
    ASSERT_NE(dialog.Form, nullptr);
    ASSERT_NE(dialog->MessagingWaveTab(), nullptr);
    dialog.Window()->SetActiveTab(dialog->MessagingWaveTab());
    // Longer than the default wait, so that the panel is filled and painted before the picture is
    // taken.
    WaveSettle(200);
    ScreenshotSaver saver;
    saver.Save(dialog.Window(), QStringLiteral("order-messages-tab"));
    dialog.Window()->SetActiveTabIndex(0);
}

} // namespace
