// A client's messages tab on the person card: the history of the card's
// phone and e-mail (the address in any letter case), one refill each time
// the tab comes back, and the card as the source and only person of a
// message sent from it.
#include "PersonFormFixture.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unTriggerEvents.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingTables.h"
#include "messaging/unMessagingWave.h"
#include "messaging/unRecipientsTable.h"
#include "messaging/unSMS.h"

#include <QThread>

namespace
{

// Opens real person cards over a database that also has the messaging tables, and checks the
// card's messages tab. CardMessagesDataBase switches on the SMS, e-mail and phone modules and
// writes calls and sent messages; the PersonCardMessages fixture registers the channel views and
// clears the global hooks afterwards. A test stores the history, opens the card and activates the
// tab, which creates the panel and fills it. Later records reach the panel through the event loop,
// so the test lets it run before counting refills.
struct CardMessagesDataBase : PersonFormDataBase {
    static TIntegerDynArray Modules()
    {
        TIntegerDynArray modules = DefaultModules();
        modules << ModuleSMS << ModuleEmail << ModulePhone;
        return modules;
    }
    // The comma operator registers the messaging tables while the base's argument is being
    // evaluated, so before the base constructor runs. Only the result of Modules() is passed on.
    CardMessagesDataBase() : PersonFormDataBase((RegisterMessagingTables(), Modules()))
    {
        // The base constructor has already made the person tables; this second call adds the
        // messaging ones under the same module list.
        Make({&SMSTemplatesTable, &SMSRulesTable, &SMSTasksTable, &SMSRecipientsTable,
              &EmailTemplatesTable, &EmailRulesTable, &EmailAccountsTable, &EmailTasksTable,
              &EmailRecipientsTable, &PhoneCallsTable},
             Modules());
    }
    void AddCall(const QString &APhone, double ATime)
    {
        TPhoneCallsTable *calls = PhoneCalls();
        AddIn(calls, [&] {
            calls->DBCallID()->SetValue(QStringLiteral("1"));
            // ATime is a fraction of the day before the fixture's today: 0.3 gives 45301 - 1 + 0.3
            // = 45300.3, which is 07:12 on 2024-01-09.
            calls->DateTime()->SetValueLocal(PersonFormToday - 1 + ATime);
            calls->Phone()->SetValue(APhone);
            calls->Answered()->SetValue(true);
        });
    }
    void AddMessage(TTlmTable *ATasks, TTlmTable *ARecipients, const QString &AContact,
                    double ATime)
    {
        // The casts are unchecked, so the caller must pass a tasks table and then the recipients
        // table of the same channel.
        auto *tasks = static_cast<TMessagingTasksTable *>(ATasks);
        auto *recipients = static_cast<TMessagingRecipientsTable *>(ARecipients);
        // One transaction covers both records, so no one sees a message without its recipient.
        // AddIn would have split them into two.
        BeginTransaction(etpNormal);
        // The task comes first because the recipient stores its ID.
        const TID task = AddRecord(tasks, [&] {
            tasks->Body()->SetValue(QStringLiteral("Ждём вас"));
            tasks->DateTime()->SetValueLocal(PersonFormToday - 1 + ATime);
            tasks->State()->SetValue(mtsFinished);
        });
        AddRecord(recipients, [&] {
            recipients->TaskID()->SetValue(task);
            recipients->Contact()->SetValue(AContact);
            recipients->SendStatus()->SetValue(mssSuccess);
        });
        EndTransaction();
    }
};

// Runs the event loop for a fixed time instead of waiting for a condition: the test must also show
// that no refill happens, and a wait for an unchanged count would end at once.
void CardMessagesSettle(int AMilliseconds = 120)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < AMilliseconds) {
        QApplication::processEvents();
        // The short sleep keeps the loop from using a whole processor core while it waits.
        QThread::msleep(5);
    }
}

struct PersonCardMessages : ::testing::Test {
    CardMessagesDataBase db;
    PersonCardMessages() { RegisterMessagingChannelViews(); }
    ~PersonCardMessages() override
    {
        // A destructor's body runs before the members are destroyed, so the trigger processors go
        // while the database still exists. The hooks are global and would otherwise stay set for
        // the next test.
        FreeTriggerProcessors();
        PersonFormHooks().MessagesPanel = {};
        OrderFormHooks().MessagesPanel = {};
    }
};

} // namespace

TEST_F(PersonCardMessages, TheTabListsTheCardsHistoryAndRefillsOnceOnComingBack)
{
    const TID anna = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Анна"));
        // The same number appears in three spellings: ten digits here, +7 in the call and a bare 7
        // in the SMS. All must match, as must the e-mail, whose letter case differs from the
        // stored message.
        db.clients->Phone()->SetValue(QStringLiteral("9991234567"));
        db.clients->Email()->SetValue(QStringLiteral("Anna@Example.ru"));
    });
    // Stored out of time order on purpose: the e-mail is at 12:00, the call at 07:12 and the SMS
    // at 09:36. The expected rows are therefore call, SMS, e-mail.
    db.AddMessage(EmailTasksTable, EmailRecipientsTable, QStringLiteral("anna@example.ru"), 0.5);
    db.AddCall(QStringLiteral("+79991234567"), 0.3);
    db.AddMessage(SMSTasksTable, SMSRecipientsTable, QStringLiteral("79991234567"), 0.4);
    db.AddCall(QStringLiteral("+79990000000"), 0.6);

    PersonCardWindow card = PersonCardWindow::Edit(db.clients, anna);
    ASSERT_NE(card.Form, nullptr);
    EXPECT_EQ(card->MessagingPhone(), QStringLiteral("+7 999 123-45-67"));
    EXPECT_EQ(card->MessagingEmail(), QStringLiteral("Anna@Example.ru"));
    TEditFormTabObject *tab = card->MessagingWaveTab();
    ASSERT_NE(tab, nullptr);
    // The panel is made only when its tab is first opened, so a card whose tab is never visited
    // does not fill it.
    EXPECT_EQ(card->MessagingWaveSubForm(), nullptr);
    card.Window()->SetActiveTab(tab);
    TMessagingWaveSubForm *panel = card->MessagingWaveSubForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->FormShowing());
    EXPECT_EQ(panel->FillCount(), 1);
    // The call, the SMS and the e-mail, oldest first; not the stranger's call.
    TMessagingWaveFormTable *table = panel->Table();
    ASSERT_EQ(table->RecordCount(), 3);
    table->SetCurrentRecordIndex(0);
    EXPECT_FALSE(table->PhoneCallID()->IsNull());
    table->SetCurrentRecordIndex(2);
    EXPECT_FALSE(table->EmailTaskID()->IsNull());

    // Away from the tab nothing refills; back on it, one refill.
    card.Window()->SetActiveTabIndex(0);
    EXPECT_FALSE(panel->FormShowing());
    db.AddCall(QStringLiteral("+79991234567"), 0.7);
    db.AddCall(QStringLiteral("+79991234567"), 0.8);
    CardMessagesSettle();
    // The call stored while the tab was hidden has been processed by now, yet the count must still
    // be 1.
    EXPECT_EQ(panel->FillCount(), 1);
    card.Window()->SetActiveTab(tab);
    CardMessagesSettle();
    // Two calls were added while away, but they cost a single refill: the count goes from 1 to 2,
    // and the rows from 3 to 5.
    EXPECT_EQ(panel->FillCount(), 2);
    EXPECT_EQ(panel->Table()->RecordCount(), 5);

    // A message from the card: the card is its source and only person.
    TTriggerEventParams params;
    // Checked first, since the next line calls the handler.
    ASSERT_TRUE(bool(panel->OnGetSendingParams));
    panel->OnGetSendingParams(panel, params);
    EXPECT_EQ(params.FPersonsTable, static_cast<TTlmTable *>(db.clients));
    EXPECT_EQ(params.FPersons, TIDs{anna});
    EXPECT_EQ(params.FSourceRecord, anna);
    card.Window()->SetActiveTabIndex(0);
}

TEST_F(PersonCardMessages, OnlyClientsHaveTheTabAndAnUnusableAddressIsLeftOut)
{
    const TID clerk = db.AddIn(db.persons, [&] {
        db.persons->NameField()->SetValue(QStringLiteral("Вера"));
    });
    {
        PersonCardWindow card = PersonCardWindow::Edit(db.persons, clerk);
        ASSERT_NE(card.Form, nullptr);
        // The modules are the same as for the client below, so it is the kind of person that
        // decides whether the tab exists.
        EXPECT_EQ(card->MessagingWaveTab(), nullptr);
    }
    const TID boris = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Борис"));
        // Text that is no address, with spaces around it; the phone is not set at all.
        db.clients->Email()->SetValue(QStringLiteral("  не адрес "));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, boris);
    ASSERT_NE(card.Form, nullptr);
    // The tab does not depend on having a usable contact: it is there although both values below
    // are empty.
    EXPECT_NE(card->MessagingWaveTab(), nullptr);
    EXPECT_EQ(card->MessagingPhone(), QString());
    EXPECT_EQ(card->MessagingEmail(), QString());
}
