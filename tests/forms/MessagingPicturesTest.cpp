// Pictures of the send-task dialog with its recipients, of the
// communication-history panel and of the SMS and e-mail sections.
#include "../messaging/MessagingFixture.h"
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"
#include "OpenWindows.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/messaging/unRichEditSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "messaging/unRecipientsTable.h"
#include "messaging/unSMSProcessor.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{

// Runs the event loop for 20 passes with a 10 ms sleep after each, so at least 200 ms go by and
// the timers, layouts and repaints that fall due in that time are handled before a picture is
// taken. One processEvents() call alone would miss work that a timer queues a few milliseconds
// later.
void MessagingPicturesSettle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

struct MessagingPictures : ::testing::Test {
    GlobalFixture global;
    MessagingDataBase db;
    ScreenshotSaver saver;

    MessagingPictures()
    {
        // The members are built before this body runs, so both registrations happen with the
        // global state and the database already in place.
        RegisterGridForms();
        RegisterMessagingProcessors();
    }
    ~MessagingPictures() override
    {
        // The body of the destructor runs before the members are destroyed, so the windows go
        // while db and global still exist.
        FreeRecordWindows();
        FreeTriggerProcessors();
    }
    // Adds one client in its own transaction and returns the new ID; the inner lambda sets the
    // fields of the record being added, and both calls pass the ID back out.
    TID AddClient(const QString &AName, const QString &APhone, const QString &AEmail)
    {
        return db.InTransaction([&] {
            return AddRecord(db.clients, [&] {
                db.clients->NameField()->SetValue(AName);
                db.clients->Phone()->SetValue(APhone);
                db.clients->FullPhoneSpecified()->SetValue(true);
                db.clients->Email()->SetValue(AEmail);
            });
        });
    }
};

TEST_F(MessagingPictures, TaskDialog)
{
    const TID anna = AddClient(QStringLiteral("Анна Соколова"), QStringLiteral("+79991234567"),
                               QStringLiteral("anna@bereg.ru"));
    const TID ivan = AddClient(QStringLiteral("Иван Петров"), QStringLiteral("+79167654321"),
                               QStringLiteral("ivan@mail.ru"));
    TMessagingTaskAddData data;
    // Two recipients come by client ID here, the third as a bare name and address through
    // AddFromRecords(), so the recipients picture is fed from both sources.
    data.Clients = {anna, ivan};
    data.Subject = QStringLiteral("Скидка 10% на летние даты");
    data.Body = QStringLiteral("Здравствуйте, {DESTNAME}!\n\nДарим скидку на проживание в июле.");
    TAddFormParams params(EmailTasksTable);
    EmailTaskFormExecuteAdd(params, data);
    // The form is picked out of the open windows by its type, which gives null if no such window
    // is visible.
    TMessagingTaskForm *form = NewestVisibleWindow<TMessagingTaskForm>();
    ASSERT_NE(form, nullptr);
    form->AddFromRecords(
        {{QStringLiteral("Гостевой дом «Берег»"), QStringLiteral("office@bereg.ru")}});
    // A fixed size keeps the pictures the same size from run to run.
    form->resize(900, 620);
    MessagingPicturesSettle();
    saver.Save(form, QStringLiteral("messaging-task-dialog"));
    form->SetActiveTab(form->RecipientsTab());
    // The page just switched to needs its own pass of the event loop, or the picture could show it
    // before it is laid out.
    MessagingPicturesSettle();
    saver.Save(form, QStringLiteral("messaging-task-recipients"));
}

// A task stopped for its failed recipients: the failures and their reasons
// over the message, and the recipients with their reasons.
TEST_F(MessagingPictures, FailedTaskDialog)
{
    const TID task = db.AddTask({QStringLiteral("79991234567"), QStringLiteral("79167654321")});
    db.BeginTransaction(etpNormal);
    {
        // Both update locks live in this block, so they are destroyed before EndTransaction() is
        // called.
        TTableUpdateLock lock(db.recipients, true);
        int n = 0;
        for (db.recipients->First(); !db.recipients->Eof(); db.recipients->Next(), ++n) {
            db.recipients->Edit();
            // The first recipient in table order is sent and the other fails: n == 0 gives
            // mssSuccess, n == 1 gives mssFailure and the reason below.
            db.recipients->SendStatus()->SetValue(n == 0 ? mssSuccess : mssFailure);
            if (n == 1)
                db.recipients->SendError()->SetValue(QStringLiteral(
                    "Ошибка при обращении к сервису SMS.RU: Не хватает средств на лицевом счету "
                    "(код ошибки: 201)"));
            db.recipients->Post();
        }
        TTableUpdateLock tasks(db.tasks, true);
        ASSERT_TRUE(db.tasks->Locate(task));
        db.tasks->Edit();
        db.tasks->State()->SetValue(mtsPaused);
        db.tasks->PauseMode()->SetValue(mpmFailedRecipients);
        // The counters have to agree with the statuses written above: two recipients processed,
        // one of them with success, which leaves one failure.
        db.tasks->SentCount()->SetValue(2);
        db.tasks->SuccessCount()->SetValue(1);
        db.tasks->Post();
    }
    db.EndTransaction();
    TEditFormParams params(db.tasks, task);
    MessagingTaskFormExecuteEdit(params, QStringLiteral("Задание отправки сообщения"), SMSChannelView());
    TMessagingTaskForm *form = NewestVisibleWindow<TMessagingTaskForm>();
    ASSERT_NE(form, nullptr);
    form->resize(900, 620);
    MessagingPicturesSettle();
    saver.Save(form, QStringLiteral("messaging-task-failed"));
    form->SetActiveTab(form->RecipientsTab());
    MessagingPicturesSettle();
    saver.Save(form, QStringLiteral("messaging-task-failed-recipients"));
}

TEST_F(MessagingPictures, HistoryPanel)
{
    const TID anna = AddClient(QStringLiteral("Анна Соколова"), QStringLiteral("+79991234567"),
                               QStringLiteral("anna@bereg.ru"));
    TPhoneCallsTable *calls = PhoneCalls();
    db.InTransaction([&] {
        return AddRecord(calls, [&] {
            calls->DBCallID()->SetValue(QStringLiteral("1"));
            // The fraction is a part of a day: 0.4 * 24 h = 9.6 h, so the call is on 4 March 2024
            // at 9:36.
            calls->DateTime()->SetValueLocal(EncodeDate(2024, 3, 4) + 0.4);
            calls->Incoming()->SetValue(true);
            calls->Answered()->SetValue(true);
            calls->Client()->SetValue(anna);
            calls->Phone()->SetValue(QStringLiteral("+79991234567"));
            calls->Duration()->SetValue(125);
        });
    });
    // The contact is the client's number without the plus, so the panel has a message for her
    // beside the call.
    db.AddTask({QStringLiteral("79991234567")}, QStringLiteral("A1B"),
               QStringLiteral("Ваша бронь подтверждена"));
    // The host is on the stack and owns the panel as its child, so the panel is deleted with it at
    // the end of the test, before the fixture's database goes.
    QWidget host;
    host.resize(900, 320);
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new TMessagingWaveSubForm(&host);
    panel->Initialize();
    layout->addWidget(panel);
    panel->ShowValues(db.clients, {anna}, {}, {});
    host.show();
    // No tab is there to tell the panel that it shows, and it fills only while showing, so the
    // test switches it on itself.
    panel->SetFormShowing(true);
    MessagingPicturesSettle();
    saver.Save(&host, QStringLiteral("messaging-history-panel"));
    // Switched off while the host and the database are still alive.
    panel->SetFormShowing(false);
}

TEST_F(MessagingPictures, Sections)
{
    db.AddTask({QStringLiteral("79991234567"), QStringLiteral("79167654321")}, QStringLiteral("A1B"),
               QStringLiteral("Ваша бронь подтверждена"));
    TViewDescriptors registry;
    registry.Add(8000, ViewClassOf<TSMSView>());
    registry.Add(8500, ViewClassOf<TEmailView>());
    TNotifyItems notify;
    // The container gets a pointer to notify, which is declared first and so outlives it.
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    const struct {
        TTlmTable *Table;
        const char *Name;
    } sections[] = {{SMSTasksTable, "messaging-sms-section"},
                    {EmailTasksTable, "messaging-email-section"}};
    for (const auto &section : sections) {
        TViewItem *item = container.FindItem(section.Table);
        ASSERT_NE(item, nullptr) << section.Name;
        QWidget host;
        host.resize(1000, 420);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *form = CreateViewGridForm(item, &host, {});
        ASSERT_NE(form, nullptr) << section.Name;
        layout->addWidget(form);
        // The initializing procedure is optional; when there is one it runs after the form is in
        // the layout and before anything is shown.
        if (item->InitializeProc())
            item->InitializeProc()(form);
        host.show();
        form->show();
        // The cast gives null for a form of another type, and then the calls that switch the
        // showing on and off are left out.
        auto *grid = qobject_cast<TGridSubForm *>(form);
        if (grid)
            grid->SetFormShowing(true);
        MessagingPicturesSettle();
        saver.Save(&host, QString::fromLatin1(section.Name));
        if (grid)
            grid->SetFormShowing(false);
        // Deleting a child takes it off its parent's list, so the host does not delete the form a
        // second time.
        delete form;
    }
}

} // namespace
