// The SMTP account wizard (domain presets with their ports, the Google hint,
// the required login and server, the sender taken from the login) and the
// account window (the password shown as asterisks and stored as set); and
// their pictures.
#include "../messaging/MessagingFixture.h"
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "OpenWindows.h"
#include "base/cuPasswords.h"
#include "controls/layout/baWizard.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baComEdit.h"
#include "forms/messaging/unEmailAccountForms.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

QString AccountFormsError(const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QString();
}

} // namespace

TEST(EmailAccountWizard, TheLoginsDomainPresetsTheServerAndItsPort)
{
    struct Case {
        QString Login;
        QString Host;
        QString Port;
        bool GoogleHint;
    };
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
        TEmailAccountWizardForm form;
        form.cbHost->setCurrentText(QStringLiteral("mx.bereg.ru"));
        form.edPort->setText(QStringLiteral("25"));
        form.edFromEmail->setText(QStringLiteral("old@bereg.ru"));
        form.edLogin->setText(c.Login);
        form.LeaveLoginPage();
        EXPECT_EQ(form.cbHost->currentText(), c.Host) << c.Login.toStdString();
        EXPECT_EQ(form.edPort->text(), c.Port) << c.Login.toStdString();
        EXPECT_EQ(!form.lbGoogleHint->isHidden(), c.GoogleHint) << c.Login.toStdString();
        // A login with an at sign is the sender address.
        EXPECT_EQ(form.edFromEmail->text(), c.Login);
    }
}

TEST(EmailAccountWizard, ALoginWithoutAnAtSignFillsOnlyAnEmptySender)
{
    TEmailAccountWizardForm form;
    EXPECT_EQ(AccountFormsError([&] { form.LeaveLoginPage(); }), QStringLiteral("Нужно указать логин"));
    form.cbHost->setCurrentText(QStringLiteral("smtp.mail.ru"));
    form.edLogin->setText(QStringLiteral("bereg"));
    form.edFromEmail->setText(QStringLiteral("office@bereg.ru"));
    form.LeaveLoginPage();
    EXPECT_EQ(form.edFromEmail->text(), QStringLiteral("office@bereg.ru"));
    EXPECT_EQ(form.cbHost->currentText(), QStringLiteral("smtp.mail.ru"));
    form.edFromEmail->clear();
    form.LeaveLoginPage();
    EXPECT_EQ(form.edFromEmail->text(), QStringLiteral("bereg"));
}

TEST(EmailAccountWizard, ChoosingAServerSetsItsPortAndTheGoogleHintFollowsIt)
{
    TEmailAccountWizardForm form;
    form.edPort->setText(QStringLiteral("2525"));
    form.HostChosen(QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(form.edPort->text(), QStringLiteral("587"));
    EXPECT_FALSE(form.lbGoogleHint->isHidden());
    form.HostChosen(QStringLiteral("smtp.rambler.ru"));
    EXPECT_EQ(form.edPort->text(), QStringLiteral("465"));
    EXPECT_TRUE(form.lbGoogleHint->isHidden());
    form.HostChosen(QStringLiteral("mx.bereg.ru"));
    EXPECT_EQ(form.edPort->text(), QStringLiteral("465"));
    // The server page needs a server and an integer port.
    form.cbHost->setCurrentText(QString());
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }),
              QStringLiteral("Нужно указать почтовый сервер SMTP"));
    form.cbHost->setCurrentText(QStringLiteral("mx.bereg.ru"));
    form.edPort->setText(QStringLiteral("46x"));
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }),
              QStringLiteral("Не удается преобразовать текст \"46x\" в целое число"));
    form.edPort->setText(QStringLiteral("465"));
    EXPECT_EQ(AccountFormsError([&] { form.LeaveServerPage(); }), QString());
}

TEST(EmailAccountWizard, TheExecutorGivesBackWhatTheUserEntered)
{
    QString login, password, from, host, name;
    int port = 0;
    SetEmailAccountWizardAnswer([](TEmailAccountWizardForm &AForm) {
        EXPECT_EQ(AForm.edPort->text(), QStringLiteral("0"));
        EXPECT_EQ(AForm.windowTitle(), QStringLiteral("Добавление аккаунта"));
        AForm.edLogin->setText(QStringLiteral("office@gmail.com"));
        AForm.edPassword->setText(QStringLiteral("секрет"));
        AForm.LeaveLoginPage();
        AForm.edFromName->setText(QStringLiteral("Гостевой дом"));
        AForm.LeaveServerPage();
        return true;
    });
    EXPECT_TRUE(EmailAccountWizardFormExecute(login, password, from, port, host, name));
    EXPECT_EQ(login, QStringLiteral("office@gmail.com"));
    EXPECT_EQ(password, QStringLiteral("секрет"));
    EXPECT_EQ(from, QStringLiteral("office@gmail.com"));
    EXPECT_EQ(host, QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(port, 587);
    EXPECT_EQ(name, QStringLiteral("Гостевой дом"));
    SetEmailAccountWizardAnswer([](TEmailAccountWizardForm &) { return false; });
    login = QStringLiteral("keep");
    EXPECT_FALSE(EmailAccountWizardFormExecute(login, password, from, port, host, name));
    EXPECT_EQ(login, QStringLiteral("keep"));
    SetEmailAccountWizardAnswer({});
}

TEST(EmailAccountForm, ThePasswordShowsAsAsterisksAndIsStoredAsSet)
{
    MessagingDataBase db;
    auto *accounts = static_cast<TEmailAccountsTable *>(EmailAccountsTable);
    accounts->SetAddFormExecute(&EmailAccountFormExecuteAdd);
    accounts->SetEditFormExecute(&EmailAccountFormExecuteEdit);
    const TID id = db.InTransaction([&] {
        return AddRecord(accounts, [&] {
            accounts->UserName()->SetValue(QStringLiteral("office@bereg.ru"));
            accounts->Password()->SetValue(EncodePassword(QStringLiteral("12345678")));
        });
    });
    // A new account has preset 2's server and port 465.
    ASSERT_TRUE(accounts->Locate(id));
    EXPECT_EQ(accounts->Host()->Value(), QStringLiteral("smtp.mail.ru"));
    EXPECT_EQ(int(accounts->Port()->Value()), 465);
    TEditFormParams params(accounts, id);
    accounts->EditFormExecute()(params);
    auto *form = NewestVisibleWindow<TEmailAccountForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Аккаунт")));
    EXPECT_EQ(form->PasswordEdit()->Value(), QStringLiteral("********"));
    EXPECT_TRUE(form->PasswordEdit()->Edit()->isReadOnly());
    form->SetPasswordString(QStringLiteral("abc"));
    EXPECT_EQ(form->PasswordEdit()->Value(), QStringLiteral("***"));
    form->ApplyValues();
    ASSERT_TRUE(accounts->Locate(id));
    EXPECT_EQ(accounts->Password()->Value(), QStringLiteral("abc"));
    FreeRecordWindows();
    // A new account's window shows the default server, port and certificate,
    // and stores them.
    TAddFormParams add(accounts);
    add.AddInitialValue(accounts->UserName(), TVariant(QStringLiteral("new@mail.ru")));
    accounts->AddFormExecute()(add);
    auto *added = NewestVisibleWindow<TEmailAccountForm>();
    ASSERT_NE(added, nullptr);
    added->ApplyValues();
    ASSERT_TRUE(accounts->Locate(added->RecordID()));
    EXPECT_EQ(accounts->Host()->Value(), QStringLiteral("smtp.mail.ru"));
    EXPECT_EQ(int(accounts->Port()->Value()), 465);
    EXPECT_EQ(int(accounts->TLS()->Value()), 0);
    FreeRecordWindows();
}

TEST(EmailAccountPictures, WizardPagesAndAccountWindow)
{
    TestFolder temp;
    TEmailAccountWizardForm wizard;
    wizard.Wizard()->Execute();
    wizard.edLogin->setText(QStringLiteral("office@gmail.com"));
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-login"), temp.path());
    wizard.Wizard()->NextButtonClick();
    wizard.edFromName->setText(QStringLiteral("Гостевой дом «Берег»"));
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-sender"), temp.path());
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-server"), temp.path());
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, QStringLiteral("email-account-wizard-warning"), temp.path());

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
