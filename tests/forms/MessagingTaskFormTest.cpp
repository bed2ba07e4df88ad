// The send-task dialog: recipients picked once, stored recipients written
// back and removed, the task's counters, the questions before a mass send,
// the macro of the recipient's name and the test send to oneself.
#include "../messaging/MessagingFixture.h"
#include "../messaging/SmtpTestServer.h"
#include "../orders/MessageBoxRecorder.h"
#include "OpenWindows.h"
#include "engine/services/unStoredFilesAccess.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/messaging/unRichEditSubForm.h"
#include "messaging/unEmail.h"
#include "messaging/unEmailProcessor.h"
#include "messaging/unEmailThread.h"
#include "messaging/unRecipientsTable.h"
#include "messaging/unSMSProcessor.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

namespace
{

// Stored files are "ENC:" and the plain bytes.
class TaskFormStoredFiles : public IStoredFilesAccess
{
public:
    // Nothing to fetch: the fixture's files are already in a local temporary folder.
    void MakeLocalCopyActual(const QString &) override {}
    // Cuts the four bytes of the prefix off and writes the rest. A file without the prefix comes
    // out as "<not stored>", so a file that was never encoded makes a comparison of contents fail
    // instead of passing unnoticed.
    void DecodeToFile(const QString &AStoredFile, const QString &ADest) override
    {
        QFile in(AStoredFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        QFile out(ADest);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.startsWith("ENC:") ? bytes.mid(4) : QByteArray("<not stored>"));
    }
    // Reads the whole file into memory and writes it with the prefix in front, replacing a file
    // already at the destination. The destination's folder must exist, since opening a QFile does
    // not create folders.
    void EncodeFromFile(const QString &AFile, const QString &AStoredFile) override
    {
        QFile in(AFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(AStoredFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("ENC:" + in.readAll());
    }
};

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with contents that are not empty.
QByteArray TaskFormFileBytes(const QString &AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct MessagingTaskDialog : ::testing::Test {
    MessagingDataBase db;
    QTemporaryDir folder;
    TaskFormStoredFiles files;

    MessagingTaskDialog()
    {
        // QTemporaryDir::path() has no slash at its end, so one is added here.
        db.Folder = folder.path() + u'/';
        // The fixture's own object is handed over by pointer, so it has to be taken back before
        // the fixture is gone.
        SetStoredFilesAccess(&files);
    }
    ~MessagingTaskDialog() override
    {
        // The windows go first, while the access to stored files is still set. The two settings
        // after it are global and would otherwise outlive the fixture: one points at its member,
        // the other may hold a test's lambda.
        FreeRecordWindows();
        SetStoredFilesAccess(nullptr);
        TMessagingTaskForm::SetTestSendContactAnswer({});
    }
    // The tests pass an empty phone or e-mail for a client that lacks one; the field is then set
    // to the empty string.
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
    // Without AData the dialog opens for a task with no recipients or text given. The result is
    // null when no window of the type is visible, so callers check it before use.
    TMessagingTaskForm *OpenSMS(const TMessagingTaskAddData &AData = {})
    {
        TAddFormParams params(db.tasks);
        SMSTaskFormExecuteAdd(params, AData);
        return NewestVisibleWindow<TMessagingTaskForm>();
    }
    TMessagingTaskForm *OpenEmail(const TMessagingTaskAddData &AData = {})
    {
        TAddFormParams params(EmailTasksTable);
        EmailTaskFormExecuteAdd(params, AData);
        return NewestVisibleWindow<TMessagingTaskForm>();
    }
    // Opens a saved task by its ID. The channel follows from the table: db.tasks means SMS, and
    // whatever else is passed is taken as e-mail.
    TMessagingTaskForm *OpenStored(TTlmTable *ATasks, const TID &ATask)
    {
        TEditFormParams params(ATasks, ATask);
        MessagingTaskFormExecuteEdit(params, QStringLiteral("Задание"),
                                     ATasks == db.tasks ? SMSChannelView() : EmailChannelView());
        return NewestVisibleWindow<TMessagingTaskForm>();
    }
    // The task's stored recipients in table order get these statuses (and
    // reasons); the others stay as they are.
    void SetStatuses(const TID &ATask, const QList<int> &AStatuses, const QStringList &AReasons = {})
    {
        db.BeginTransaction(etpNormal);
        int n = 0;
        {
            // The block ends the lock before the transaction is ended.
            TTableUpdateLock lock(db.recipients, true);
            // n counts only the rows of this task, so AStatuses[n] goes to its n-th recipient even
            // with rows of other tasks in between. The walk stops at the end of the table or when
            // the statuses run out: five statuses for ten recipients leave the last five alone.
            for (db.recipients->First(); !db.recipients->Eof() && n < AStatuses.size();
                 db.recipients->Next()) {
                if (db.recipients->TaskID()->Value() != ATask)
                    continue;
                db.recipients->Edit();
                db.recipients->SendStatus()->SetValue(AStatuses[n]);
                // value(n) gives an empty string past the end of the list, so the reasons may be
                // fewer than the statuses or left out; AReasons[n] is read only when it exists.
                if (!AReasons.value(n).isEmpty())
                    db.recipients->SendError()->SetValue(AReasons[n]);
                db.recipients->Post();
                ++n;
            }
        }
        db.EndTransaction();
    }
    void SetState(TMessagingTaskForm *AForm, int AState)
    {
        AForm->State()->SetSelectedValue(AState);
    }
    // Gives the contact and status of each recipient of the task. The cast is not checked, so
    // ARecipients must be a recipients table.
    QList<std::pair<QString, int>> StoredRecipients(TTlmTable *ARecipients, const TID &ATask)
    {
        auto *recipients = static_cast<TMessagingRecipientsTable *>(ARecipients);
        QList<std::pair<QString, int>> result;
        recipients->ForEachRead(
            [&] {
                if (recipients->TaskID()->Value() == ATask)
                    result.append(
                        {recipients->Contact()->Value(), int(recipients->SendStatus()->Value())});
            },
            feoNoSetWaitCursor);
        // Sorted by contact and then status, so two results compare equal whatever the order of
        // the rows in the table.
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(MessagingTaskDialog, PickingAListedClientSelectsItsRowAndAddsNone)
{
    const TID anna = AddClient(QStringLiteral("Анна"), QStringLiteral("+79990000001"), QString());
    const TID boris = AddClient(QStringLiteral("Борис"), QStringLiteral("+79990000002"), QString());
    TMessagingTaskForm *form = OpenSMS();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Добавление задания отправки сообщения"));
    form->AddPersons(db.clients, {anna, boris});
    ASSERT_EQ(form->Recipients()->RecordCount(), 2);
    // The row's ID is taken before the second pick, so the check below shows that the old row was
    // selected and not a new one put in its place.
    const TID annaRow = form->Recipients()->FindPersonRow(db.clients, anna);
    // Picking the same client again leaves the count at 2, in the table and in the tab's caption,
    // and only moves the selection.
    form->AddPersons(db.clients, {anna});
    EXPECT_EQ(form->Recipients()->RecordCount(), 2);
    EXPECT_EQ(form->SelectedRows(), TIDs{annaRow});
    EXPECT_EQ(form->GetTabCaption(form->RecipientsTab()), QStringLiteral("Получатели (2)"));
}

TEST_F(MessagingTaskDialog, SavingWritesCountersAndTheRecipientsRemovedAndRestored)
{
    QStringList phones;
    // Ten different contacts, from 79990000000 to 79990000009.
    for (int i = 0; i < 10; ++i)
        phones << QStringLiteral("7999000000") + QString::number(i);
    const TID task = db.AddTask(phones);
    // Four sent, one failed, the rest not yet.
    SetStatuses(task, {mssSuccess, mssSuccess, mssSuccess, mssSuccess, mssFailure});
    TMessagingTaskForm *form = OpenStored(db.tasks, task);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Recipients()->RecordCount(), 10);
    // A paused task is saved without the questions asked before a mass send, and this test has no
    // recorder to answer them.
    SetState(form, mtsPaused);
    form->ApplyValues();
    // Of ten recipients four succeeded and one failed: the sent counter takes both kinds, 4 + 1 =
    // 5, the success counter only the 4.
    EXPECT_EQ(db.Counter(task, db.tasks->ToCount()), 10);
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 5);
    EXPECT_EQ(db.Counter(task, db.tasks->SuccessCount()), 4);
    // The window is closed so that the next one is filled from the stored records; the old pointer
    // must not be used after this.
    FreeRecordWindows();

    // "Восстановить" on the failed row and one row removed.
    form = OpenStored(db.tasks, task);
    ASSERT_NE(form, nullptr);
    form->SelectRows(TMessagingTaskForm::skFailed);
    // The failed row goes back to not done, which makes six such rows with the five never sent;
    // the last of them is the one deleted below.
    form->RestoreSelected();
    const TID last = form->Recipients()->RowsWithStatus({mssNotDone}).last();
    {
        TTableUpdateLock lock(form->Recipients(), true);
        ASSERT_TRUE(form->Recipients()->Locate(last));
        form->Recipients()->Delete();
    }
    // The row came from a stored record, so the form has to remember its ID until saving, when the
    // stored record is removed too.
    EXPECT_EQ(form->DeletedExistingRecipients().size(), 1);
    form->ApplyValues();
    // Ten less the one removed makes nine: four sent and five not done. The restored row no longer
    // counts as processed, so the sent counter falls from 5 to 4.
    const auto stored = StoredRecipients(db.recipients, task);
    EXPECT_EQ(stored.size(), 9);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const auto &r) { return r.second == mssFailure; }),
              0);
    EXPECT_EQ(db.Counter(task, db.tasks->ToCount()), 9);
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 4);
    // Saving again edits the same records.
    form->ApplyValues();
    EXPECT_EQ(StoredRecipients(db.recipients, task).size(), 9);

    // None processed: both counters empty.
    const TID fresh = db.AddTask({QStringLiteral("79990000001")});
    form = OpenStored(db.tasks, fresh);
    ASSERT_NE(form, nullptr);
    form->ApplyValues();
    // Tested with IsNull() because an empty counter is meant here, which is not the same as a
    // stored zero.
    EXPECT_TRUE(db.TaskValue<bool>(fresh, [&] { return db.tasks->SentCount()->IsNull(); }));
    EXPECT_TRUE(db.TaskValue<bool>(fresh, [&] { return db.tasks->SuccessCount()->IsNull(); }));
}

// A task stopped for its failed recipients says in its window how many
// failed and why; run again, it tries those recipients once more.
TEST_F(MessagingTaskDialog, TheFailuresAndTheirReasonShowAndRunningAgainRetriesThem)
{
    const TID task = db.AddTask({QStringLiteral("79990000001"), QStringLiteral("79990000002"),
                                 QStringLiteral("79990000003")});
    const QStringList reasons{QString(), QStringLiteral("Ошибка при обращении к сервису SMS.RU: "
                                                        "Не хватает средств на лицевом счету (код ошибки: 201)"),
                              QStringLiteral("Получатель не поддерживает этот метод отправки")};
    // One sent, one failed and one the channel does not support; the last two both count as not
    // sent in the text checked below.
    SetStatuses(task, {mssSuccess, mssFailure, mssNotSupported}, reasons);
    db.BeginTransaction(etpNormal);
    {
        TTableUpdateLock tasks(db.tasks, true);
        ASSERT_TRUE(db.tasks->Locate(task));
        db.tasks->Edit();
        db.tasks->State()->SetValue(mtsPaused);
        db.tasks->PauseMode()->SetValue(mpmFailedRecipients);
        // The sent counter holds all three processed recipients, the failed ones among them, and
        // the success counter one.
        db.tasks->SentCount()->SetValue(3);
        db.tasks->SuccessCount()->SetValue(1);
        db.tasks->Post();
    }
    db.EndTransaction();
    TMessagingTaskForm *form = OpenStored(db.tasks, task);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->FailuresLabel(), nullptr);
    EXPECT_FALSE(form->FailuresLabel()->isHidden());
    // A server's words never turn into markup.
    EXPECT_EQ(form->FailuresLabel()->textFormat(), Qt::PlainText);
    // The numbers are 3 - 1 = 2 not sent out of 3. The two reasons follow in the order of their
    // rows, parted by a semicolon, and the hint to run the task again is on its own line.
    EXPECT_EQ(form->FailuresLabel()->text(),
              QStringLiteral("Не отправлено 2 из 3. Причины: ") + reasons[1] + QStringLiteral("; ") +
                  reasons[2] + QStringLiteral("\nЧтобы отправить их еще раз, выберите \"Выполнение\"."));
    // mid(1) drops the empty entry of the recipient that was sent, since it has no reason to list.
    EXPECT_EQ(form->Recipients()->FailureReasons(), reasons.mid(1));
    // Takes the message boxes over from here on, so that a question asked when the running task is
    // saved does not wait for a user.
    MessageBoxRecorder boxes;
    // "Выполнение" chosen as the user chooses it.
    QRadioButton *running = nullptr;
    // The button is found by its caption among all the children of the form, so a changed caption
    // leaves the pointer null and the test stops at the check.
    for (QRadioButton *radio : form->findChildren<QRadioButton *>())
        if (radio->text() == QStringLiteral("Выполнение"))
            running = radio;
    ASSERT_NE(running, nullptr);
    // click() sends the button's signals as a press of the mouse does, and the form's reaction to
    // them is part of what is tested.
    running->click();
    EXPECT_EQ(form->State()->SelectedValue(), mtsRunning);
    form->ApplyValues();
    EXPECT_EQ(db.State(task), mtsRunning);
    // Both unsent recipients are back to not done, so of the three processed only the one success
    // is left in the counter, and the label has nothing more to tell.
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 1);
    EXPECT_EQ(db.Statuses(task), (QList<int>{mssSuccess, mssNotDone, mssNotDone}));
    EXPECT_TRUE(form->FailuresLabel()->isHidden());
    // The table holds this task's three recipients only, so three empty strings mean that the old
    // reasons were wiped along with the statuses.
    QStringList stored;
    db.recipients->ForEachRead([&] { stored << db.recipients->SendError()->Value(); },
                               feoNoSetWaitCursor);
    EXPECT_EQ(stored, (QStringList{QString(), QString(), QString()}));
}

TEST_F(MessagingTaskDialog, APausedTaskSavesWithoutQuestionsARunningOneAsksThemInOrder)
{
    MessageBoxRecorder boxes;
    TMessagingTaskForm *form = OpenEmail();
    ASSERT_NE(form, nullptr);
    // The subject, the body and the recipients are all empty, and still nothing is asked, because
    // a paused task sends nothing yet.
    SetState(form, mtsPaused);
    form->ApplyValues();
    EXPECT_TRUE(boxes.Texts.isEmpty());
    FreeRecordWindows();

    form = OpenEmail();
    ASSERT_NE(form, nullptr);
    SetState(form, mtsRunning);
    // The second recipient has no address on purpose: it brings up the question about missing
    // contacts.
    form->AddFromRecords({{QStringLiteral("Анна"), QStringLiteral("anna@bereg.ru")},
                          {QStringLiteral("Без адреса"), QString()}});
    // The answers are used in the order of the boxes: Yes to the empty subject, the empty body and
    // the missing contact, No to the start itself. That last No ends the save with EAbort.
    boxes.Answers = {IDYES, IDYES, IDYES, IDNO};
    EXPECT_THROW(form->ApplyValues(), EAbort);
    const QStringList expected{
        QStringLiteral("Действительно отправить сообщение с пустой темой?"),
        QStringLiteral("Действительно отправить пустое сообщение?"),
        QStringLiteral(
            "У некоторых получателей не задана контактная информация.\r\n\r\nПродолжить?"),
        QStringLiteral(
            "Убедитесь, что все данные верны.\r\n\r\nПеред массовой отправкой всегда желательно "
            "выполнить тестовую отправку.\r\n\r\nДействительно запустить массовую отправку?")};
    EXPECT_EQ(boxes.Texts, expected);
    EXPECT_EQ(boxes.Captions.value(0), QStringLiteral("Внимание"));
    // The contact question has No preselected.
    EXPECT_TRUE(boxes.Flags.value(2) & MB_DEFBUTTON2);
    // The refused start must leave the form as not applied, so that it can be saved again.
    EXPECT_FALSE(form->Applyed());
    boxes.Clear();
    // All four questions come again, so the answers given before the refusal are not remembered;
    // this time the save goes through.
    form->ApplyValues();
    EXPECT_EQ(boxes.Texts.size(), 4);
    EXPECT_TRUE(form->Applyed());
}

TEST_F(MessagingTaskDialog, TheNameMacroGoesToTheFocusedFieldElseTheHintShows)
{
    MessageBoxRecorder boxes;
    TMessagingTaskForm *form = OpenEmail();
    ASSERT_NE(form, nullptr);
    // Qt gives the keyboard focus only to a widget in the active window, so without this the
    // setFocus() below might have no effect.
    form->activateWindow();
    // The control may be the line edit itself or a widget that holds one, so both are tried.
    auto *subject = qobject_cast<QLineEdit *>(form->Subject()->GetControl());
    if (!subject && form->Subject()->GetControl())
        subject = form->Subject()->GetControl()->findChild<QLineEdit *>();
    ASSERT_NE(subject, nullptr);
    subject->setFocus();
    QApplication::processEvents();
    form->InsertDestNameMacro();
    EXPECT_EQ(form->SubjectText(), QStringLiteral("{DESTNAME}"));
    EXPECT_TRUE(boxes.Texts.isEmpty());
    // The focus is moved from the subject to the grid before the tab changes, which leaves the
    // macro no text field to go to.
    form->GridSubForm()->setFocus();
    form->SetActiveTab(form->RecipientsTab());
    QApplication::processEvents();
    form->InsertDestNameMacro();
    EXPECT_TRUE(boxes.Texts.isEmpty());
    // The hint is a tooltip and not a message box, so that the user has nothing to close.
    EXPECT_TRUE(QToolTip::text().contains(
        QStringLiteral("Для вставки макроса установите фокус ввода в поле темы или сообщения")));
    // Still one macro: the second call has not added another to the subject.
    EXPECT_EQ(form->SubjectText(), QStringLiteral("{DESTNAME}"));
}

TEST_F(MessagingTaskDialog, ATestSendChangesNothingAndCarriesTheFilesDecoded)
{
    // Checked before a global setting is touched, so a skipped test leaves nothing to put back.
    if (!SmtpServerAvailable())
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    // The address is static and shared with other tests, so the old value is kept and set again at
    // the end.
    const QString savedPage = TEmailThread::CheckPageURL();
    TEmailThread::SetCheckPageURL({});
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    // The fixture does not register the processors, so this test does it and frees them itself at
    // its end.
    RegisterMessagingProcessors();
    auto *accounts = static_cast<TEmailAccountsTable *>(EmailAccountsTable);
    db.InTransaction([&] {
        return AddRecord(accounts, [&] {
            accounts->UserName()->SetValue(QStringLiteral("office@bereg.ru"));
            accounts->FromEmail()->SetValue(QStringLiteral("office@bereg.ru"));
            accounts->Host()->SetValue(QStringLiteral("127.0.0.1"));
            // The port is asked of the server that was just started, so the test depends on no
            // fixed number.
            accounts->Port()->SetValue(server.Port());
            accounts->TLS()->SetValue(3);
        });
    });
    // A task saved with a file keeps it in its stored form.
    const QString source = folder.path() + QStringLiteral("/прайс.txt");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Цены на лето");
    }
    TMessagingTaskForm *form = OpenEmail();
    ASSERT_NE(form, nullptr);
    form->SetSubjectText(QStringLiteral("Цены"));
    form->BodySubForm()->SetAsHTMLCode(QStringLiteral("Здравствуйте!"));
    form->AddFile(source);
    form->AddFromRecords({{QStringLiteral("Анна"), QStringLiteral("anna@bereg.ru")}});
    // Paused, so that saving neither asks questions nor starts the task; the only letter is then
    // the test one.
    SetState(form, mtsPaused);
    form->ApplyValues();
    // Read after saving, when the new task has its record.
    const TID task = form->RecordID();
    auto *tasks = static_cast<TEmailTasksTable *>(EmailTasksTable);
    QString stored;
    {
        // The path belongs to the current record, so the task is located first, under a read lock
        // that ends with the block.
        TTableReadLock read(tasks);
        ASSERT_TRUE(tasks->Locate(task));
        stored = tasks->CurrentAttachedFilesPath() + QStringLiteral("прайс.txt");
    }
    // The prefix shows that the file went through EncodeFromFile() and was not merely copied.
    EXPECT_EQ(TaskFormFileBytes(stored),
              QByteArray("ENC:") + QStringLiteral("Цены на лето").toUtf8());
    FreeRecordWindows();

    // The task is opened again from its record, so the attachment to be sent is the stored,
    // encoded file and not the source.
    form = OpenStored(EmailTasksTable, task);
    ASSERT_NE(form, nullptr);
    // Taken before the test send, to be compared with the same list afterwards.
    const auto before = StoredRecipients(EmailRecipientsTable, task);
    // Stands in for asking the user where to send the test: the lambda fills in the address and
    // returns true to go on. The fixture's destructor clears it.
    TMessagingTaskForm::SetTestSendContactAnswer([](QString &AContact) {
        AContact = QStringLiteral("me@bereg.ru");
        return true;
    });
    MessageBoxRecorder boxes;
    form->TestSend();
    // The one box is the result; none of the questions that come before a mass send are asked.
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts.first().startsWith(QStringLiteral("Тестовая отправка выполнена")));
    // One letter, and it goes to the address given above and not to the task's own recipient.
    ASSERT_EQ(server.LetterCount(), 1);
    const QJsonObject letter = server.Letter(1);
    EXPECT_EQ(letter.value(QStringLiteral("rcpt_tos")).toArray().first().toString(),
              QStringLiteral("me@bereg.ru"));
    EXPECT_EQ(letter.value(QStringLiteral("subject")).toString(), QStringLiteral("Цены"));
    // Stays empty if no part of the letter has the file's name, and the comparison below then
    // fails.
    QByteArray attached;
    for (const QJsonValue &part : letter.value(QStringLiteral("parts")).toArray())
        if (part.toObject().value(QStringLiteral("filename")).toString() ==
            QStringLiteral("прайс.txt"))
            attached = QByteArray::fromBase64(
                part.toObject().value(QStringLiteral("data")).toString().toLatin1());
    // The plain text without the prefix: the file was decoded on its way into the letter.
    EXPECT_EQ(attached, QStringLiteral("Цены на лето").toUtf8());
    // Nothing changed: the recipients, their statuses, the counters.
    EXPECT_EQ(StoredRecipients(EmailRecipientsTable, task), before);
    // tasks is the e-mail table here, so the lambda locates the record in it before reading the
    // counter, which must still be empty.
    EXPECT_TRUE(db.TaskValue<bool>(task, [&] {
        tasks->Locate(task);
        return tasks->SentCount()->IsNull();
    }));
    FreeRecordWindows();
    FreeTriggerProcessors();
    TEmailThread::SetCheckPageURL(savedPage);
}

// Covers a new task opened with a name and a contact, first alone and then together with a client.
TEST_F(MessagingTaskDialog, GivenPersonsNameAndBodyFillANewTask)
{
    const TID anna = AddClient(QStringLiteral("Анна"), QString(), QStringLiteral("anna@bereg.ru"));
    TMessagingTaskAddData data;
    data.RecipientName = QStringLiteral("Гость");
    data.RecipientContact = QStringLiteral("guest@bereg.ru");
    TMessagingTaskForm *form = OpenEmail(data);
    ASSERT_NE(form, nullptr);
    // The name and the contact alone make one recipient. No body was given, so the form writes a
    // greeting with that name.
    ASSERT_EQ(form->Recipients()->RecordCount(), 1);
    // The plain editor keeps its line ends as line feeds.
    EXPECT_EQ(form->BodySubForm()->GetAsHTMLCode().remove(u'\r'),
              QStringLiteral("Здравствуйте, Гость!\n"));
    FreeRecordWindows();
    // The name and the contact stay in data, so this time they come along with a client.
    data.Clients = {anna};
    form = OpenEmail(data);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Recipients()->RecordCount(), 1);
    TTableReadLock read(form->Recipients());
    form->Recipients()->First();
    EXPECT_EQ(form->Recipients()->ClientID()->Value(), anna);
    EXPECT_EQ(form->Recipients()->Email()->Value(), QStringLiteral("guest@bereg.ru"));
}

TEST_F(MessagingTaskDialog, ANewTaskStartsRunningAndItsRecipientsHaveNoEditCommand)
{
    // The same rules are checked for both channels, first SMS and then e-mail.
    for (const bool email : {false, true}) {
        TMessagingTaskForm *form = email ? OpenEmail() : OpenSMS();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->State()->SelectedValue(), int(mtsRunning));
        TGridCore &grid = form->GridSubForm()->Core();
        // The commands are brought up to date first, so that Visible is read for the grid's
        // present state.
        grid.UpdateCommands();
        EXPECT_FALSE(grid.Action(gaEdit).Visible);
        EXPECT_FALSE(grid.Action(gaAdd).Visible);
        // Closed before the next round, so that the search for the newest window cannot find this
        // one.
        FreeRecordWindows();
    }
    // A stored paused task keeps its state.
    const TID task = db.InTransaction([&] {
        // The record is written directly with its state, so the paused state comes from the table
        // and not from a form.
        return AddRecord(db.tasks, [&] {
            db.tasks->Body()->SetValue(QStringLiteral("Пауза"));
            db.tasks->State()->SetValue(mtsPaused);
        });
    });
    TMessagingTaskForm *form = OpenStored(db.tasks, task);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->State()->SelectedValue(), int(mtsPaused));
}

} // namespace
