// The SMTP account wizard (domain presets with their ports, the Google hint,
// the required login and server, the sender taken from the login) and the
// account window (the password shown as asterisks and stored as set); and
// their pictures.
#include "../messaging/MessagingFixture.h"
#include "../messaging/SmtpTestServer.h"
#include "../orders/MessageBoxRecorder.h"
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "OpenWindows.h"
#include "base/process/cuPasswords.h"
#include "controls/layout/baWizard.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baComEdit.h"
#include "forms/messaging/unEmailAccountForms.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBinds.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Runs the work and turns a thrown Exception into its message, so that a test can compare the
// error in one expectation. An empty string means nothing was thrown; an exception of an unrelated
// type passes through to the test.
QString AccountFormsError(const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QString();
}

// The wizard's try of the settings answers at once, without a server (no
// test reaches past this machine).
struct AccountFormsConnected {
    // The connection test is set through a static call, so it applies to a wizard made before or
    // after this object, also one that an executor creates itself. The empty string it returns
    // means success, and LeaveServerPage then goes on.
    AccountFormsConnected()
    {
        TEmailAccountWizardForm::SetConnectionTest([](const TEmailAccount &) { return QString(); });
    }
    // An empty function takes the replacement away again. Otherwise it would outlive this test,
    // and the test that runs a real local SMTP server would never connect to it.
    ~AccountFormsConnected() { TEmailAccountWizardForm::SetConnectionTest({}); }
};

} // namespace

TEST(EmailAccountWizard, TheLoginsDomainPresetsTheServerAndItsPort)
{
    struct Case {
        QString Login;
        QString Host;
        QString Port;
        bool GoogleHint;
    };
    // The capital letter in Yandex.ru checks that the domain is matched without regard to case.
    // Several domains can lead to one server: ya.ru goes to smtp.yandex.ru and bk.ru to
    // smtp.mail.ru.
    const QList<Case> cases{
        {QStringLiteral("office@Yandex.ru"), QStringLiteral("smtp.yandex.ru"), QStringLiteral("465"), false},
        {QStringLiteral("office@ya.ru"), QStringLiteral("smtp.yandex.ru"), QStringLiteral("465"), false},
        {QStringLiteral("office@bk.ru"), QStringLiteral("smtp.mail.ru"), QStringLiteral("465"), false},
        {QStringLiteral("office@ro.ru"), QStringLiteral("smtp.rambler.ru"), QStringLiteral("465"), false},
        {QStringLiteral("office@gmail.com"), QStringLiteral("smtp.gmail.com"), QStringLiteral("587"), true},
        {QStringLiteral("office@outlook.com"), QStringLiteral("smtp-mail.outlook.com"), QStringLiteral("587"), false},
        // Another domain leaves the server and port alone.
        {QStringLiteral("office@bereg.ru"), QStringLiteral("mx.bereg.ru"), QStringLiteral("25"), false},
    };
    for (const Case &c : cases) {
        // A new form for each case keeps the host, port and hint of one domain from passing for
        // the result of the next.
        TEmailAccountWizardForm form;
        // The starting host and port equal no preset, so a changed value must come from the
        // login's domain. The bereg.ru row expects exactly these two values back.
        form.cbHost->setCurrentText(QStringLiteral("mx.bereg.ru"));
        form.edPort->setText(QStringLiteral("25"));
        // The sender is filled beforehand to show that a login with an at sign replaces it, not
        // merely fills a gap.
        form.edFromEmail->setText(QStringLiteral("old@bereg.ru"));
        form.edLogin->setText(c.Login);
        form.LeaveLoginPage();
        EXPECT_EQ(form.cbHost->currentText(), c.Host) << c.Login.toStdString();
        EXPECT_EQ(form.edPort->text(), c.Port) << c.Login.toStdString();
        // isHidden is asked instead of isVisible because the form is never shown: a child of an
        // unshown window is not visible even when nothing has hidden it.
        EXPECT_EQ(!form.lbGoogleHint->isHidden(), c.GoogleHint) << c.Login.toStdString();
        // A login with an at sign is the sender address.
        EXPECT_EQ(form.edFromEmail->text(), c.Login);
    }
}

TEST(EmailAccountWizard, ALoginWithoutAnAtSignFillsOnlyAnEmptySender)
{
    TEmailAccountWizardForm form;
    // The login of a new form is empty, so leaving the page must fail before anything is preset.
    EXPECT_EQ(AccountFormsError([&] { form.LeaveLoginPage(); }), QStringLiteral("Нужно указать логин"));
    form.cbHost->setCurrentText(QStringLiteral("smtp.mail.ru"));
    form.edLogin->setText(QStringLiteral("bereg"));
    // The login "bereg" has no domain, so it neither replaces this sender nor touches the chosen
    // server.
    form.edFromEmail->setText(QStringLiteral("office@bereg.ru"));
    form.LeaveLoginPage();
    EXPECT_EQ(form.edFromEmail->text(), QStringLiteral("office@bereg.ru"));
    EXPECT_EQ(form.cbHost->currentText(), QStringLiteral("smtp.mail.ru"));
    // With the sender emptied, the same login is taken over as it is, "bereg", although it is no
    // full address.
    form.edFromEmail->clear();
    form.LeaveLoginPage();
    EXPECT_EQ(form.edFromEmail->text(), QStringLiteral("bereg"));
}

TEST(EmailAccountWizard, ChoosingAServerSetsItsPortAndTheGoogleHintFollowsIt)
{
    AccountFormsConnected connected;
    TEmailAccountWizardForm form;
    // 2525 belongs to no preset, so the 587 that follows can only come from HostChosen.
    form.edPort->setText(QStringLiteral("2525"));
    form.HostChosen(QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(form.edPort->text(), QStringLiteral("587"));
    EXPECT_FALSE(form.lbGoogleHint->isHidden());
    form.HostChosen(QStringLiteral("smtp.rambler.ru"));
    EXPECT_EQ(form.edPort->text(), QStringLiteral("465"));
    EXPECT_TRUE(form.lbGoogleHint->isHidden());
    // A server without a preset keeps the port that is there: 465 stays from the Rambler choice
    // and does not go back to 2525.
    form.HostChosen(QStringLiteral("mx.bereg.ru"));
    EXPECT_EQ(form.edPort->text(), QStringLiteral("465"));
    // The server page needs a server and an integer port.
    form.cbHost->setCurrentText(QString());
    // The port still holds a valid 465 here, so the missing server is the only possible cause of
    // the error.
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }),
              QStringLiteral("Нужно указать почтовый сервер SMTP"));
    form.cbHost->setCurrentText(QStringLiteral("mx.bereg.ru"));
    // The text starts with digits, which shows that the whole of it must convert: "46x" is refused
    // and not read as 46.
    form.edPort->setText(QStringLiteral("46x"));
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }),
              QStringLiteral("Не удается преобразовать текст \"46x\" в целое число"));
    form.edPort->setText(QStringLiteral("465"));
    // With both fields valid the page also tries the connection. It succeeds because of the
    // replaced test above; mx.bereg.ru is not contacted.
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }), QString());
}

TEST(EmailAccountWizard, TheExecutorGivesBackWhatTheUserEntered)
{
    AccountFormsConnected connected;
    QString login, password, from, host, name;
    int port = 0;
    // The starting 3 differs from the expected 0, as port 0 differs from 587, so both results must
    // have been written by the executor.
    int tls = 3;
    // The callback plays the user: it gets the form the executor made, and the value it returns
    // becomes the executor's result. The port edit shows "0" at this point because the caller's
    // variables are loaded into the form first.
    SetEmailAccountWizardAnswer([](TEmailAccountWizardForm &AForm) {
        EXPECT_EQ(AForm.edPort->text(), QStringLiteral("0"));
        EXPECT_EQ(AForm.windowTitle(), QStringLiteral("Добавление аккаунта"));
        AForm.edLogin->setText(QStringLiteral("office@gmail.com"));
        AForm.edPassword->setText(QStringLiteral("секрет"));
        // Leaving the login page fills in the sender, server and port for gmail.com. It has to
        // come before LeaveServerPage, which refuses an empty server.
        AForm.LeaveLoginPage();
        AForm.edFromName->setText(QStringLiteral("Гостевой дом"));
        AForm.LeaveServerPage();
        return true;
    });
    EXPECT_TRUE(EmailAccountWizardFormExecute(login, password, from, port, host, name, tls));
    EXPECT_EQ(login, QStringLiteral("office@gmail.com"));
    EXPECT_EQ(password, QStringLiteral("секрет"));
    EXPECT_EQ(from, QStringLiteral("office@gmail.com"));
    EXPECT_EQ(host, QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(port, 587);
    // Google's port secures the connection after connecting (STARTTLS).
    EXPECT_EQ(tls, 0);
    EXPECT_EQ(name, QStringLiteral("Гостевой дом"));
    // Returning false stands for a cancelled wizard: the executor reports false and the caller's
    // login reads as before.
    SetEmailAccountWizardAnswer([](TEmailAccountWizardForm &) { return false; });
    login = QStringLiteral("keep");
    EXPECT_FALSE(EmailAccountWizardFormExecute(login, password, from, port, host, name, tls));
    EXPECT_EQ(login, QStringLiteral("keep"));
    // The answer is held outside the form, so it must be cleared or the next wizard run in this
    // process would be answered by it.
    SetEmailAccountWizardAnswer({});
}

// The wizard asks for the connection's security, preset by the server's
// port, and tries the settings before it goes on: a server that cannot do
// what was chosen is named with the reason in Russian, and the user decides.
TEST(EmailAccountWizard, TheSecurityFollowsThePortAndTheSettingsAreTriedFirst)
{
    // AccountFormsConnected is left out on purpose: further down LeaveServerPage has to make a
    // real connection.
    TEmailAccountWizardForm form;
    // The numbers are the security values expected for each server: 1 where the preset port is
    // 465, 0 where it is 587.
    const QList<std::pair<const char *, int>> presets{
        {"smtp.yandex.ru", 1}, {"smtp.gmail.com", 0}, {"smtp-mail.outlook.com", 0}};
    for (const auto &[host, tls] : presets) {
        form.HostChosen(QString::fromLatin1(host));
        EXPECT_EQ(form.TLSValue(), tls) << host;
    }
    form.edPort->setText(QStringLiteral("465"));
    // The loop ended with security 0, so port 465 has to move it to 1, and port 25 then has to
    // bring it back to 0.
    form.PortChanged();
    EXPECT_EQ(form.TLSValue(), 1);
    form.edPort->setText(QStringLiteral("25"));
    form.PortChanged();
    EXPECT_EQ(form.TLSValue(), 0);
    EXPECT_EQ(form.cbTLS->itemText(3), QStringLiteral("Без поддержки сертификата"));

    // The checks above need no server and run everywhere. Only the rest is skipped when the Python
    // module is missing.
    if (!SmtpServerAvailable())
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    // If the server did not start, its port means nothing and the errors below would mislead, so
    // the test stops here.
    ASSERT_TRUE(server.Ready());
    form.edLogin->setText(QStringLiteral("office@bereg.ru"));
    form.LeaveLoginPage();
    form.cbHost->setCurrentText(QStringLiteral("127.0.0.1"));
    form.edPort->setText(QString::number(server.Port()));
    // The security is now 0, STARTTLS, which the plain server does not offer. That mismatch is
    // what the first try runs into.
    form.PortChanged();
    MessageBoxRecorder boxes;
    // The plain server offers no STARTTLS: the user reads why and stays.
    boxes.Answers = {IDNO};
    // Answering No stops the page change by EAbort, so the flag tells a refused step from one that
    // returned normally.
    bool aborted = false;
    try {
        form.LeaveServerPage();
    } catch (const EAbort &) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    // This must stop the test on a wrong count, since the next lines index the first text and
    // caption.
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(
        QStringLiteral("не поддерживает защищенное соединение (STARTTLS)")))
        << boxes.Texts[0].toStdString();
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Проверка подключения"));
    // Yes keeps the settings as they are.
    boxes.Clear();
    // The connection fails as before, but Yes lets the step finish without an exception.
    boxes.Answers = {IDYES};
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }), QString());
    // One new box shows that the settings were tried again and that the earlier No was not
    // remembered.
    EXPECT_EQ(boxes.Texts.size(), 1);
    // The security the server can do goes on without a word; nothing was sent.
    boxes.Clear();
    form.SetTLSValue(3);
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }), QString());
    EXPECT_TRUE(boxes.Texts.isEmpty());
    // The tries so far only talked to the server; a count of zero proves that none of them
    // delivered a letter.
    EXPECT_EQ(server.LetterCount(), 0);
    // A server nobody listens at is named.
    form.edPort->setText(QString::number(TestServers::FreePort()));
    // The recorder needs no clearing here: the texts were just found empty, so the count of 1
    // below belongs to this try alone.
    boxes.Answers = {IDNO};
    EXPECT_THROW(form.LeaveServerPage(), EAbort);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("Не удалось подключиться к почтовому серверу 127.0.0.1:")))
        << boxes.Texts[0].toStdString();
}

TEST(EmailAccountForm, ThePasswordShowsAsAsterisksAndIsStoredAsSet)
{
    MessagingDataBase db;
    auto *accounts = static_cast<TEmailAccountsTable *>(EmailAccountsTable);
    // The table opens its windows through these two hooks. They must be set before
    // AddFormExecute() and EditFormExecute() are called further down.
    accounts->SetAddFormExecute(&EmailAccountFormExecuteAdd);
    accounts->SetEditFormExecute(&EmailAccountFormExecuteEdit);
    const TID id = db.InTransaction([&] {
        return AddRecord(accounts, [&] {
            accounts->UserName()->SetValue(QStringLiteral("office@bereg.ru"));
            // The password goes in through EncodePassword. Its eight characters, 12345678, are
            // what the window shows as eight asterisks.
            accounts->Password()->SetValue(EncodePassword(QStringLiteral("12345678")));
        });
    });
    // A new account has preset 2's server and port 465.
    ASSERT_TRUE(accounts->Locate(id));
    // The record was added with only a login and a password, so the server and port read here are
    // the table's defaults.
    EXPECT_EQ(accounts->Host()->Value(), QStringLiteral("smtp.mail.ru"));
    EXPECT_EQ(int(accounts->Port()->Value()), 465);
    TEditFormParams params(accounts, id);
    // The executor returns while its window stays open, so the test looks the window up afterwards
    // instead of getting it as a result.
    accounts->EditFormExecute()(params);
    auto *form = NewestVisibleWindow<TEmailAccountForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Аккаунт")));
    EXPECT_EQ(form->PasswordEdit()->Value(), QStringLiteral("********"));
    // The asterisks only stand for the password. Typing into them would mix the two, so a new
    // password goes through SetPasswordString.
    EXPECT_TRUE(form->PasswordEdit()->Edit()->isReadOnly());
    form->SetPasswordString(QStringLiteral("abc"));
    EXPECT_EQ(form->PasswordEdit()->Value(), QStringLiteral("***"));
    // SetPasswordString changes the window; the record gets the new password when the values are
    // applied. The row is then located again, because the fields read the table's current row.
    form->ApplyValues();
    ASSERT_TRUE(accounts->Locate(id));
    EXPECT_EQ(accounts->Password()->Value(), QStringLiteral("abc"));
    // The first window has to go before the next one opens, so that the lookup by type cannot find
    // the old one.
    FreeRecordWindows();
    // A new account's window shows the default server, port and certificate,
    // and stores them.
    TAddFormParams add(accounts);
    // Only the login is given, which leaves the server, port and security to the defaults.
    add.AddInitialValue(accounts->UserName(), TVariant(QStringLiteral("new@mail.ru")));
    accounts->AddFormExecute()(add);
    auto *added = NewestVisibleWindow<TEmailAccountForm>();
    ASSERT_NE(added, nullptr);
    added->ApplyValues();
    // The new record's id is taken from the window, the only place this test can learn it from.
    ASSERT_TRUE(accounts->Locate(added->RecordID()));
    EXPECT_EQ(accounts->Host()->Value(), QStringLiteral("smtp.mail.ru"));
    EXPECT_EQ(int(accounts->Port()->Value()), 465);
    EXPECT_EQ(int(accounts->TLS()->Value()), 0);
    FreeRecordWindows();
}

// A port is a number of its own: no digit groups in the window or the list.
TEST(EmailAccountForm, APortShowsWithoutDigitGroups)
{
    MessagingDataBase db;
    auto *accounts = static_cast<TEmailAccountsTable *>(EmailAccountsTable);
    accounts->SetEditFormExecute(&EmailAccountFormExecuteEdit);
    const TID id = db.InTransaction([&] {
        return AddRecord(accounts, [&] {
            accounts->UserName()->SetValue(QStringLiteral("office@bereg.ru"));
            // Four digits are the fewest that grouping would split, so 2561 would show a separator
            // where 465 could not.
            accounts->Port()->SetValue(2561);
        });
    });
    {
        // The braces end the read lock before the window opens and ApplyValues writes the record.
        TTableReadLock lock(accounts);
        ASSERT_TRUE(accounts->Locate(id));
        EXPECT_EQ(accounts->Port()->AsDisplayText(), QStringLiteral("2561"));
    }
    TEditFormParams params(accounts, id);
    accounts->EditFormExecute()(params);
    auto *form = NewestVisibleWindow<TEmailAccountForm>();
    ASSERT_NE(form, nullptr);
    TBind *port = form->Binds()->FindByField(accounts->Port());
    ASSERT_NE(port, nullptr);
    // The cast gives null if the port is bound to another kind of control, and the assertion below
    // then stops the test.
    auto *edit = qobject_cast<QLineEdit *>(port->Control());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("2561"));
    // Saved without a change, it stays the same number.
    form->ApplyValues();
    // The lock is taken only now because ApplyValues above had to write to the table first.
    TTableReadLock lock(accounts);
    ASSERT_TRUE(accounts->Locate(id));
    EXPECT_EQ(int(accounts->Port()->Value()), 2561);
    FreeRecordWindows();
}

TEST(EmailAccountPictures, WizardPagesAndAccountWindow)
{
    // The third Next leaves the server page, which tries the settings. Without this object it
    // would reach out to smtp.gmail.com.
    AccountFormsConnected connected;
    TestFolder temp;
    TEmailAccountWizardForm wizard;
    wizard.Wizard()->Execute();
    wizard.edLogin->setText(QStringLiteral("office@gmail.com"));
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-login"), temp.path());
    // The login must be typed before this click, since an empty one is refused; its domain also
    // fills the server page pictured later.
    wizard.Wizard()->NextButtonClick();
    wizard.edFromName->setText(QStringLiteral("Гостевой дом «Берег»"));
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-sender"), temp.path());
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-server"), temp.path());
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-warning"), temp.path());

    // The database is made only for the account window; the wizard above works without one.
    MessagingDataBase db;
    auto *accounts = static_cast<TEmailAccountsTable *>(EmailAccountsTable);
    accounts->SetAddFormExecute(&EmailAccountFormExecuteAdd);
    TAddFormParams params(accounts);
    accounts->AddFormExecute()(params);
    auto *form = NewestVisibleWindow<TEmailAccountForm>();
    ASSERT_NE(form, nullptr);
    SaveScreenshot(form, QStringLiteral("email-account-window"), temp.path());
    FreeRecordWindows();
}
