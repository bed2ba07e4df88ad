// The e-mail processor end to end: tasks of the e-mail tables sent through
// accounts of the accounts table to a real aiosmtpd on 127.0.0.1, body kinds
// chosen from the task, accounts picked among those with the task's mark and
// actual today, templates and macros applied, and missing accounts pausing a
// task.
#include "MessagingFixture.h"
#include "SmtpTestServer.h"
#include "base/net/cuWeb.h"
#include "engine/services/unTriggerEvents.h"
#include "messaging/unEmailProcessor.h"
#include "messaging/unEmailThread.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace
{

// Runs e-mail tasks stored in the database through the processor to a local SMTP server, then
// compares the letters received and the records left behind. A test adds accounts, describes a
// task with EmailTaskSpec, stores it with AddTask and runs it with Send; Statuses and TaskState
// read the outcome back. These helpers share the fixture's database, processor and server, and
// accounts take their port from the server, so it must be running before one is added. The last
// two tests skip AddTask and Send and let the processor handle a template or a rule itself.
struct EmailTaskSpec {
    EmailTaskSpec(QStringList AContacts, QString ASubject, QString ABody, int AMode = -1,
                  QString APrepared = {})
        : Contacts(std::move(AContacts)), Subject(std::move(ASubject)), Body(std::move(ABody)),
          Mode(AMode), Prepared(std::move(APrepared))
    {
    }
    QStringList Contacts;
    QString Subject;
    QString Body;
    int Mode; // -1: no value
    QString Prepared;
    // Not a constructor argument, so a test sets it afterwards. Left empty, the task is stored
    // without a mark.
    TID Mark;
};

class EmailProcessorTest : public ::testing::Test
{
protected:
    // GTEST_SKIP returns from here at once, so on a machine without the server nothing below has
    // run and no setting has been changed.
    void SetUp() override
    {
        if (!SmtpServerAvailable())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        // The page address is static in TEmailThread and outlives the test, so the old value is
        // kept for TearDown to put back.
        FSavedPage = TEmailThread::CheckPageURL();
        TEmailThread::SetCheckPageURL({});
        FServer = std::make_unique<SmtpTestServer>(QStringLiteral("plain"), nullptr);
        ASSERT_TRUE(FServer->Ready());
        db.Folder = FFolder.path() + u'/';
    }
    // GoogleTest calls TearDown even after a skipped SetUp. Without the check, the never-filled
    // FSavedPage would overwrite the real setting.
    void TearDown() override
    {
        if (IsSkipped())
            return;
        TEmailThread::SetCheckPageURL(FSavedPage);
        // The dialog handler is global too. The last test installs a lambda that refers to its own
        // local list, so it must not stay installed once that test has returned.
        SetEmailTaskDialog({});
    }

    TEmailAccountsTable *Accounts() { return static_cast<TEmailAccountsTable *>(EmailAccountsTable); }
    TEmailTasksTable *Tasks() { return static_cast<TEmailTasksTable *>(EmailTasksTable); }
    TEmailRecipientsTable *Recipients()
    {
        return static_cast<TEmailRecipientsTable *>(EmailRecipientsTable);
    }

    // Stores one account that points at the test server; AFrom serves as both the login name and
    // the sender address. Empty AMarks or a zero AActualTo leave their fields unset, which gives
    // an account without marks or without a last day.
    TID AddAccount(const QString &AFrom, const TIDs &AMarks = {}, TDateTime AActualTo = 0)
    {
        TEmailAccountsTable *a = Accounts();
        return db.InTransaction([&] {
            return AddRecord(a, [&] {
                a->UserName()->SetValue(AFrom);
                a->FromName()->SetValue(QStringLiteral("Гостевой дом"));
                a->FromEmail()->SetValue(AFrom);
                a->Host()->SetValue(QStringLiteral("127.0.0.1"));
                a->Port()->SetValue(FServer->Port());
                // With this value the letters go through to the server started as "plain"; the
                // STARTTLS test overwrites it with 0 to get a refusal.
                a->TLS()->SetValue(3);
                if (!AMarks.isEmpty())
                    a->Marks()->SetValue(AMarks);
                if (AActualTo != 0)
                    a->ActualTo()->SetValue(AActualTo);
            });
        });
    }
    TID AddMark(const QString &AName)
    {
        TTlmTable *marks = Accounts()->MarksTable();
        return db.InTransaction(
            [&] { return AddRecord(marks, [&] { marks->NameField()->SetValue(AName); }); });
    }
    // Stores the task and one recipient record per contact in a single transaction. The task comes
    // first because the recipients refer to its ID. A contact is used both as the recipient's name
    // and as its address.
    TID AddTask(const EmailTaskSpec &ASpec)
    {
        TEmailTasksTable *tasks = Tasks();
        TEmailRecipientsTable *recipients = Recipients();
        const TEmailBodyFields &f = tasks->EmailFields();
        db.BeginTransaction(etpLow);
        const TID task = AddRecord(tasks, [&] {
            f.Subject->SetValue(ASpec.Subject);
            tasks->Body()->SetValue(ASpec.Body);
            // Optional values are written only when given, so that a test can tell an unset field
            // from a set one. A mode of -1 leaves the field without a value.
            if (ASpec.Mode >= 0)
                f.BodyTextMode->SetValue(ASpec.Mode);
            if (!ASpec.Prepared.isEmpty())
                f.BodyPreparedHTML->SetValue(ASpec.Prepared);
            if (!ASpec.Mark.isEmpty())
                f.AccountsMark->SetValue(ASpec.Mark);
            tasks->MachineID()->SetValue(QStringLiteral("A1B"));
            // The task is stored as already running, because Send hands it straight to the
            // processor without a step that starts it.
            tasks->State()->SetValue(mtsRunning);
            // Must agree with the number of recipient records added below; the STARTTLS test reads
            // a state text with "1 из 1" in it.
            tasks->ToCount()->SetValue(int(ASpec.Contacts.size()));
        });
        for (const QString &contact : ASpec.Contacts)
            AddRecord(recipients, [&] {
                recipients->TaskID()->SetValue(task);
                recipients->ToName()->SetValue(contact);
                recipients->Contact()->SetValue(contact);
                recipients->SendStatus()->SetValue(mssNotDone);
            });
        db.EndTransaction();
        return task;
    }
    // The processor works on the table's current record, so the task is located first and the
    // table stays locked while it runs. With three recipients one call sends one letter, which is
    // why the test of marks calls this three times. A failed Locate ends only this helper, not the
    // test.
    void Send(const TID &ATask)
    {
        TTableUpdateLock lock(Tasks(), true);
        ASSERT_TRUE(Tasks()->Locate(ATask));
        processor.ExecuteForCurrentTask(true);
    }
    // Reads through the whole recipients table and keeps the statuses of this task, one entry per
    // recipient in the order the table is read. Other tasks of the same test are skipped by their
    // ID.
    QList<int> Statuses(const TID &ATask)
    {
        QList<int> result;
        Recipients()->ForEachRead(
            [&] {
                if (Recipients()->TaskID()->Value() == ATask)
                    result << Recipients()->SendStatus()->Value();
            },
            feoNoSetWaitCursor);
        return result;
    }
    // Returns the state and hands the pause mode back through APauseMode; both are read under one
    // lock and so belong to the same moment.
    int TaskState(const TID &ATask, int &APauseMode)
    {
        TTableReadLock lock(Tasks());
        Tasks()->Locate(ATask);
        APauseMode = Tasks()->PauseMode()->Value();
        return Tasks()->State()->Value();
    }

    MessagingDataBase db;
    TEmailProcessor processor;
    // Created in SetUp rather than with the fixture, because it can be started only once the
    // Python module is known to be there.
    std::unique_ptr<SmtpTestServer> FServer;
    QTemporaryDir FFolder;
    QString FSavedPage;
};

TEST_F(EmailProcessorTest, EachRecipientGetsOneLetterOfTheTasksBodyKind)
{
    AddAccount(QStringLiteral("office@bereg.ru"));
    // Type and Text are what the server must report for the only part of the letter.
    struct Case {
        EmailTaskSpec Spec;
        QString Type;
        QString Text;
    };
    // What an HTML fragment becomes: it is put inside a page, and its line break turns into <br>,
    // so "<b>Ждём</b>\r\nвас" arrives as "<b>Ждём</b><br>вас".
    const QString wrapped = QStringLiteral(
        "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><body>\r\n"
        "<b>Ждём</b><br>вас\r\n</body></html>");
    // Four ways to a body kind: no mode gives plain text; HTML code that is a fragment is wrapped;
    // HTML code that already is a page, even with its tag in capitals, goes unchanged; and a
    // prepared HTML wins over both the body and the plain mode.
    const QList<Case> cases{
        {{{QStringLiteral("a@b.ru Иван")}, QStringLiteral("Бронь"), QStringLiteral("Ждём\r\nвас")},
         QStringLiteral("text/plain"),
         QStringLiteral("Ждём\r\nвас")},
        {{{QStringLiteral("a@b.ru")}, QStringLiteral("Бронь"), QStringLiteral("<b>Ждём</b>\r\nвас"),
          tmHTMLCode},
         QStringLiteral("text/html"),
         wrapped},
        {{{QStringLiteral("a@b.ru")}, QStringLiteral("Бронь"),
          QStringLiteral("<HTML><body>x</body></HTML>"), tmHTMLCode},
         QStringLiteral("text/html"),
         QStringLiteral("<HTML><body>x</body></HTML>")},
        {{{QStringLiteral("a@b.ru")}, QStringLiteral("Бронь"), QStringLiteral("не это"), tmPlain,
          QStringLiteral("<p>Готово</p>")},
         QStringLiteral("text/html"),
         QStringLiteral("<p>Готово</p>")},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const TID task = AddTask(cases[i].Spec);
        Send(task);
        EXPECT_EQ(Statuses(task), QList<int>{mssSuccess}) << i;
        // The server lives through the whole loop and numbers letters from 1, so case 0 is letter
        // 1 and case 3 is letter 4. A case that sent nothing or sent twice would shift the later
        // ones.
        const QJsonObject letter = FServer->Letter(i + 1);
        EXPECT_EQ(letter[u"rcpt_tos"].toArray(), QJsonArray{QStringLiteral("a@b.ru")}) << i;
        EXPECT_EQ(letter[u"subject"].toString(), QStringLiteral("Бронь")) << i;
        const QJsonArray parts = letter[u"parts"].toArray();
        // Fatal, because the next lines read the first part.
        ASSERT_EQ(parts.size(), 1) << i;
        EXPECT_EQ(parts[0][u"type"].toString(), cases[i].Type) << i;
        EXPECT_EQ(parts[0][u"text"].toString(), cases[i].Text) << i;
    }
}

TEST_F(EmailProcessorTest, AccountsArePickedAtRandomAmongThoseWithTheMarkActualToday)
{
    const TID mark = AddMark(QStringLiteral("Рассылки"));
    AddAccount(QStringLiteral("x@bereg.ru"), {mark});
    AddAccount(QStringLiteral("y@bereg.ru"), {mark});
    // Its last day was yesterday, so it drops out although it has the mark. The account z is valid
    // today but has no mark, which leaves x and y as candidates.
    AddAccount(QStringLiteral("old@bereg.ru"), {mark}, LocalDateToday() - 1);
    AddAccount(QStringLiteral("z@bereg.ru"));
    QList<int> counts;
    int next = 0;
    // Replaces the random choice by a counter. The processor passes the number of candidates and
    // uses the result as an index, so it must lie between 0 and ACount - 1. Recording ACount shows
    // how many accounts were left after filtering.
    processor.SetRandom([&](int ACount) {
        counts << ACount;
        return next++ % ACount;
    });
    EmailTaskSpec spec{{QStringLiteral("g1@mail.ru"), QStringLiteral("g2@mail.ru"),
                        QStringLiteral("g3@mail.ru")},
                       QStringLiteral("Тема"),
                       QStringLiteral("Текст")};
    spec.Mark = mark;
    const TID task = AddTask(spec);
    // One account is chosen per letter: 0 % 2, 1 % 2 and 2 % 2 give the indexes 0, 1, 0, hence the
    // senders x, y, x below.
    for (int i = 0; i < 3; ++i)
        Send(task);
    EXPECT_EQ(counts, (QList<int>{2, 2, 2}));
    QStringList senders;
    for (int i = 1; i <= 3; ++i)
        senders << FServer->Letter(i)[u"mail_from"].toString();
    EXPECT_EQ(senders, (QStringList{QStringLiteral("x@bereg.ru"), QStringLiteral("y@bereg.ru"),
                                    QStringLiteral("x@bereg.ru")}));
    EXPECT_EQ(Statuses(task), (QList<int>{mssSuccess, mssSuccess, mssSuccess}));
    // Without a mark every account actual today may be picked.
    counts.clear();
    const TID plain = AddTask({{QStringLiteral("g4@mail.ru")}, QStringLiteral("T"), QStringLiteral("B")});
    Send(plain);
    // x, y and z are candidates now and the expired account still is not. The counter stands at 3,
    // and 3 % 3 gives index 0.
    EXPECT_EQ(counts, QList<int>{3});
}

TEST_F(EmailProcessorTest, WithoutAnAccountActualTodayTheTaskPausesForItsSettings)
{
    // An expired account counts as none, so CheckParams answers with its message although the
    // table is not empty.
    AddAccount(QStringLiteral("old@bereg.ru"), {}, LocalDateToday() - 1);
    EXPECT_EQ(processor.CheckParams(),
              QStringLiteral("Необходимо задать хотя бы один почтовый аккаунт в разделе Рассылка "
                             "E-mail - Аккаунты"));
    const TID task = AddTask({{QStringLiteral("a@b.ru")}, QStringLiteral("T"), QStringLiteral("B")});
    Send(task);
    int pause = 0;
    EXPECT_EQ(TaskState(task, pause), mtsPaused);
    EXPECT_EQ(pause, mpmNoSettings);
    // The pause comes before anything is sent, unlike the refusal in the next test, which pauses
    // with a different mode.
    EXPECT_EQ(FServer->LetterCount(), 0);
    // A mark no actual account carries lets the send run without settings
    // and fail.
    AddAccount(QStringLiteral("office@bereg.ru"));
    EmailTaskSpec spec{{QStringLiteral("a@b.ru")}, QStringLiteral("T"), QStringLiteral("B")};
    spec.Mark = AddMark(QStringLiteral("Никто"));
    const TID marked = AddTask(spec);
    Send(marked);
    EXPECT_EQ(Statuses(marked), QList<int>{mssFailure});
    EXPECT_EQ(FServer->LetterCount(), 0);
}

// The account's security asks for STARTTLS and the plain server has none:
// no letter goes, the task is not done, and the recipient keeps the reason
// in Russian.
TEST_F(EmailProcessorTest, ASendThePlainServerRefusesLeavesTheTaskNotDoneWithTheReason)
{
    const TID account = AddAccount(QStringLiteral("office@bereg.ru"));
    db.InTransaction([&] {
        // AddAccount stored 3; 0 asks for STARTTLS, which a server started as "plain" does not
        // offer.
        EditRecord(Accounts(), account, [&] { Accounts()->TLS()->SetValue(0); });
        return TID();
    });
    const TID task = AddTask({{QStringLiteral("guest@mail.ru")}, QStringLiteral("T"), QStringLiteral("B")});
    Send(task);
    int pause = 0;
    EXPECT_EQ(TaskState(task, pause), mtsPaused);
    // The pause mode tells a failed delivery from missing settings: here an account was found, but
    // its recipient failed.
    EXPECT_EQ(pause, mpmFailedRecipients);
    EXPECT_EQ(FServer->LetterCount(), 0);
    EXPECT_EQ(Statuses(task), QList<int>{mssFailure});
    QString reason;
    // The table holds a single recipient in this test, so the last value read is that recipient's
    // reason.
    Recipients()->ForEachRead([&] { reason = Recipients()->SendError()->Value(); },
                              feoNoSetWaitCursor);
    EXPECT_EQ(reason, QStringLiteral("Почтовый сервер 127.0.0.1:%1 не поддерживает защищенное "
                                     "соединение (STARTTLS). Выберите в настройках аккаунта "
                                     "другую защиту соединения")
                          .arg(FServer->Port()));
    TTableReadLock lock(Tasks());
    ASSERT_TRUE(Tasks()->Locate(task));
    EXPECT_EQ(Tasks()->StateText()->Value(), QStringLiteral("Не отправлено 1 из 1"));
}

TEST_F(EmailProcessorTest, TemplatesAndMacrosFillTheTaskBeforeItIsSent)
{
    AddAccount(QStringLiteral("office@bereg.ru"));
    auto *templates = static_cast<TEmailTemplatesTable *>(EmailTemplatesTable);
    const TEmailBodyFields &tf = templates->EmailFields();
    // This template has a prepared HTML and no plain body, in the rich text mode. The next one is
    // the opposite: a body of HTML code and no prepared HTML.
    const TID prepared = db.InTransaction([&] {
        return AddRecord(templates, [&] {
            templates->NameField()->SetValue(QStringLiteral("Готовый"));
            tf.Subject->SetValue(QStringLiteral("Счёт для {GUEST}"));
            tf.BodyPreparedHTML->SetValue(QStringLiteral("<p>Здравствуйте, {GUEST}!</p>"));
            tf.BodySource->SetValue(QStringLiteral("rvf"));
            tf.BodyTextMode->SetValue(tmRichView);
        });
    });
    const TID html = db.InTransaction([&] {
        return AddRecord(templates, [&] {
            templates->NameField()->SetValue(QStringLiteral("Код"));
            tf.Subject->SetValue(QStringLiteral("Привет"));
            templates->Body()->SetValue(QStringLiteral("<p>{GUEST}</p>"));
            tf.BodyTextMode->SetValue(tmHTMLCode);
        });
    });
    for (const TID &tpl : {prepared, html}) {
        TTriggerEventParams params;
        // The recipient comes as a bare address, with no person record behind it.
        params.FEmails = {QStringLiteral("guest@mail.ru")};
        params.AddMacros()->Add(QStringLiteral("GUEST"), QStringLiteral("Анна"));
        // This call both creates the task and sends it: the test never calls Send, yet the server
        // holds two letters after the loop.
        const TID task =
            processor.AddTaskByEvent(nullptr, params, tpl, false, {}, false, false, true, true);
        ASSERT_FALSE(task.isEmpty());
        TTableReadLock lock(Tasks());
        Tasks()->Locate(task);
        const TEmailBodyFields &f = Tasks()->EmailFields();
        // Whatever mode the template had, the task ends up as HTML code; for the first template
        // that is a change from tmRichView.
        EXPECT_EQ(int(f.BodyTextMode->Value()), int(tmHTMLCode));
        if (tpl == prepared) {
            EXPECT_EQ(f.Subject->Value(), QStringLiteral("Счёт для Анна"));
            // The first template sets no body, so this text can only come from its prepared HTML,
            // with the macro already replaced.
            EXPECT_EQ(Tasks()->Body()->Value(), QStringLiteral("<p>Здравствуйте, Анна!</p>"));
            EXPECT_EQ(f.BodyPreparedHTML->Value(), QStringLiteral("<p>Здравствуйте, Анна!</p>"));
        } else {
            EXPECT_EQ(Tasks()->Body()->Value(), QStringLiteral("<p>Анна</p>"));
            // Either form of "nothing" will do here. What matters is that no prepared HTML
            // appears, since it would win over the body when sending.
            EXPECT_TRUE(f.BodyPreparedHTML->IsNull() || f.BodyPreparedHTML->Value().isEmpty());
        }
    }
    ASSERT_EQ(FServer->LetterCount(), 2);
    EXPECT_EQ(FServer->Letter(1)[u"subject"].toString(), QStringLiteral("Счёт для Анна"));
    EXPECT_EQ(FServer->Letter(1)[u"parts"].toArray()[0][u"text"].toString(),
              QStringLiteral("<p>Здравствуйте, Анна!</p>"));
    // Compared by content only: the template's body is a fragment, so it travels inside a page, as
    // the first test shows.
    EXPECT_TRUE(FServer->Letter(2)[u"parts"].toArray()[0][u"text"].toString().contains(
        QStringLiteral("<p>Анна</p>")));
}

TEST_F(EmailProcessorTest, ARuleOutsideBackgroundModeGoesToTheTaskDialogWithItsPersons)
{
    const TID ann = db.AddClient(QStringLiteral("Анна"));
    const TID tpl = db.InTransaction([&] {
        return AddRecord(EmailTemplatesTable, [&] {
            EmailTemplatesTable->NameField()->SetValue(QStringLiteral("Т"));
        });
    });
    auto *rules = static_cast<TEmailRulesTable *>(EmailRulesTable);
    db.InTransaction([&] {
        return AddRecord(rules, [&] {
            rules->Event()->SetValue(TriggerEmailTaskState);
            rules->ProcessKind()->SetValue(0);
            rules->Templates()->SetValue(TIDs{tpl});
            // Switching the background mode off is what sends the rule to the dialog instead of
            // making a task.
            rules->BackgroundMode()->SetValue(false);
        });
    });
    // Builds new parameters on each call, so the run without a dialog leaves nothing behind for
    // the run with one.
    const auto fire = [&] {
        TTriggerEventParams params;
        params.FPersonsTable = db.clients;
        params.FPersons = {ann};
        return processor.Process(tepkAutomatic, TriggerEvents().ItemByID(TriggerEmailTaskState),
                                 TID(), params);
    };
    // No dialog installed: nothing is made.
    fire();
    EXPECT_EQ(Tasks()->RecordCount(), 0);
    QList<TEmailTaskDialogParams> calls;
    SetEmailTaskDialog([&](const TEmailTaskDialogParams &AParams) { calls << AParams; });
    // Handing over to the dialog counts as one processed rule although no task is stored; the
    // record count below stays 0.
    EXPECT_EQ(fire(), 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Template, tpl);
    EXPECT_EQ(calls[0].Clients, TIDs{ann});
    // The person's table decides the list: ann comes from the clients table, so the employees and
    // partners stay empty.
    EXPECT_TRUE(calls[0].Employees.isEmpty() && calls[0].Partners.isEmpty());
    EXPECT_NE(calls[0].Macros, nullptr);
    EXPECT_EQ(Tasks()->RecordCount(), 0);
}

} // namespace
