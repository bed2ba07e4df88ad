// The SMS and e-mail sections: their tables and commands, the command states
// by selection, the journal.
#include "../messaging/MessagingFixture.h"
#include "../shell/ShellFixture.h"
#include "controls/layout/baWrappedForm.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "messaging/unMessagingSenderProcessor.h"
#include "model/rights/unAccessItems.h"
#include "messaging/unSMSProcessor.h"
#include "shell/unNotifyItems.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

// Exercises the SMS and e-mail views as the program assembles them: the fixture registers both
// view classes and the messaging processors, and each test then builds its own container from that
// registry. From the container a test reaches either an item, found by its table, or a whole view,
// found by its class, and checks commands, rights or the journal window on it. The registry has to
// be filled before CreateViewsAndForms reads it, which the fixture's constructor guarantees. The
// processors are shared by the whole program, so the destructor frees them after each test.
struct MessagingChannelSections : ::testing::Test {
    GlobalFixture global;
    MessagingDataBase db;
    TViewDescriptors registry;
    TNotifyItems notify;
    MessagingChannelSections()
    {
        registry.Add(8000, ViewClassOf<TSMSView>());
        registry.Add(8500, ViewClassOf<TEmailView>());
        RegisterMessagingProcessors();
    }
    ~MessagingChannelSections() override { FreeTriggerProcessors(); }
    static QStringList Captions(TViewItem *AItem)
    {
        QStringList list;
        for (const TCommand &c : AItem->Commands())
            list << c.Caption;
        return list;
    }
};

TEST_F(MessagingChannelSections, BothChannelsShowTheirTablesAndCommands)
{
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    TViewItem *sms = container.FindItem(SMSTasksTable);
    ASSERT_NE(sms, nullptr);
    // The whole list is compared, so a command added, dropped or moved fails the test just as a
    // renamed one does.
    EXPECT_EQ(Captions(sms), (QStringList{QStringLiteral("Настройки"), QStringLiteral("По шаблону"),
                                          QStringLiteral("Запуск"), QStringLiteral("Пауза"),
                                          QStringLiteral("Стоп"), QStringLiteral("Журнал"),
                                          QStringLiteral("Отправить еще раз...")}));
    TViewItem *email = container.FindItem(EmailTasksTable);
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(Captions(email).first(), QStringLiteral("По шаблону"));
    for (TTlmTable *table : {SMSTasksTable, EmailTasksTable, SMSTemplatesTable, SMSRulesTable,
                             EmailTemplatesTable, EmailRulesTable, EmailAccountsTable}) {
        SCOPED_TRACE(table->TableName().toStdString());
        EXPECT_NE(container.FindItem(table), nullptr);
        // Converting to bool only asks whether a handler is set; no window is opened here.
        EXPECT_TRUE(bool(table->AddFormExecute()));
        EXPECT_TRUE(bool(table->EditFormExecute()));
    }
    TViewItem *accounts = container.FindItem(EmailAccountsTable);
    EXPECT_EQ(Captions(accounts), QStringList{QStringLiteral("Добавить через мастер")});
    // The cast gives null both for a view that was not found and for one of another class, so the
    // asserts below cover both cases.
    auto *smsView = dynamic_cast<TSMSView *>(container.FindView(ViewClassOf<TSMSView>()));
    auto *emailView = dynamic_cast<TEmailView *>(container.FindView(ViewClassOf<TEmailView>()));
    ASSERT_NE(smsView, nullptr);
    ASSERT_NE(emailView, nullptr);
    EXPECT_EQ(smsView->MessagingProcessor(), SMSProcessor());
    EXPECT_EQ(emailView->SendInterval(), 10000);
    EXPECT_EQ(smsView->SendInterval(), 7000);
    // The templates and rules rights sit under their channel's tasks.
    TAccessItems items;
    container.FillAccessItems(items);
    // The tasks' right is looked up by the name its table reports, the dictionaries' right by a
    // fixed string. Owner is then compared by pointer, which proves the nesting itself and not
    // merely that both rights exist.
    for (const auto &[tasks, dicts] : {std::pair{SMSTasksTable, QStringLiteral("SMS.Dicts")},
                                       std::pair{EmailTasksTable, QStringLiteral("Email.Dicts")}}) {
        SCOPED_TRACE(dicts.toStdString());
        TAccessItem *tasksItem = items.Find(tasks->TableUserAccessItemName());
        TAccessItem *dictsItem = items.Find(dicts);
        ASSERT_NE(tasksItem, nullptr);
        ASSERT_NE(dictsItem, nullptr);
        EXPECT_EQ(dictsItem->Owner(), tasksItem);
        EXPECT_TRUE(tasksItem->Options.testFlag(aioCanRestrictByRecordDate));
    }
}

TEST_F(MessagingChannelSections, CommandsFollowTheSelectionAndTheTaskState)
{
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    auto *view = dynamic_cast<TSMSView *>(container.FindView(ViewClassOf<TSMSView>()));
    ASSERT_NE(view, nullptr);
    // Both flags start as true, so a false can only have been written by UpdateTaskCommand. The
    // enabled flag is returned and the visible one comes back through the reference.
    auto state = [&](int ACommand, int ASelected, int AState, bool &AVisible) {
        bool enabled = true;
        AVisible = true;
        view->UpdateTaskCommand(ACommand, ASelected, AState, AVisible, enabled);
        return enabled;
    };
    bool visible = true;
    // The same paused state gives opposite answers for one and for two selected tasks, so the
    // state passed in does not decide alone: with 1 selected Stop is off, with 2 it is on.
    EXPECT_FALSE(state(view->TaskStopButtonIndex(), 1, mtsPaused, visible));
    EXPECT_TRUE(state(view->TaskStopButtonIndex(), 2, mtsPaused, visible));
    EXPECT_TRUE(state(view->TaskStartButtonIndex(), 1, mtsPaused, visible));
    EXPECT_FALSE(state(view->TaskPauseButtonIndex(), 1, mtsPaused, visible));
    for (const int taskState : {int(mtsRunning), int(mtsPaused), int(mtsFinished)}) {
        // Only visibility matters in this loop, so the returned enabled flag is dropped.
        state(view->SendAgainButtonIndex(), 1, taskState, visible);
        EXPECT_EQ(visible, taskState == mtsFinished) << taskState;
    }
}

TEST_F(MessagingChannelSections, TheJournalOpensScrolledToItsLastLine)
{
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    auto *view = dynamic_cast<TSMSView *>(container.FindView(ViewClassOf<TSMSView>()));
    ASSERT_NE(view, nullptr);
    // Enough lines to overflow the window; a journal that fitted whole would have nothing to
    // scroll.
    for (int i = 1; i <= 300; ++i)
        SMSProcessor()->Log().Add(QStringLiteral("строка %1").arg(i));
    view->ShowJournal();
    QWidget *journal = nullptr;
    // The window is picked out of the application's top-level widgets by its title and visibility.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Журнал"))
            journal = w;
    ASSERT_NE(journal, nullptr);
    // Layout and scrolling may be finished by posted events, and handling one can post another,
    // hence several passes before the bar is read.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QScrollBar *bar = nullptr;
    // Neither of the two Qt editors derives from the other, so each has to be searched for
    // separately.
    if (auto *plain = journal->findChild<QPlainTextEdit *>())
        bar = plain->verticalScrollBar();
    else if (auto *rich = journal->findChild<QTextEdit *>())
        bar = rich->verticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // Without this check the next one would also pass on a bar that cannot move, as 0 equals 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Closing may or may not delete the window. The deferred deletes are delivered by hand, and
    // the guard turns null if the window went with them, so the final delete either frees it or
    // does nothing.
    QPointer<QWidget> guard(journal);
    journal->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete guard.data();
}

} // namespace
