// The login sheet and the password dialogs: the order and the choice of the
// accounts, the boxes a remembered login fills, one login per Enter with the
// button disabled meanwhile, random passwords, the checks of a new password
// and the user sheet storing the user's own new password.
#include "MainFormFixture.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuPasswords.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unLoginSheetSubForm.h"
#include "shell/sheets/unUserSheetSubForm.h"
#include "shell/unFieldRows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

class LoginSheetTest : public ::testing::Test, public MainFormFixture
{
};

TEST_F(LoginSheetTest, TheDemoAccountGoesLastAndARememberedPositionOutsideSelectsTheFirst)
{
    // The fixture starts with the demo account alone, so the menu is that one entry. The own
    // account is added after it, yet has to come out ahead of it in the menu.
    TDataBaseAccounts &accounts = global().DataBaseAccounts();
    ASSERT_EQ(accounts.Count(), 1);
    EXPECT_EQ(LoginMenuAccounts(accounts), QList<TDataBaseAccount *>({accounts.Items(0)}));
    TDataBaseAccount *own = AddLocalAccount("Own");
    EXPECT_EQ(LoginMenuAccounts(accounts),
              QList<TDataBaseAccount *>({own, accounts.InsideDemoAccount()}));

    // Stored before the sheet is built, because the selection is checked straight after
    // construction. The menu has positions 0 and 1, so 5 lies outside it and the sheet falls back
    // to position 0, the own account.
    global().IniFile().WriteInteger("Settings", "SelectedDataBase", 5);
    TLoginSheetSubForm sheet;
    EXPECT_EQ(sheet.SelectedDataBaseAccount(), own);
    EXPECT_EQ(sheet.MenuAccounts().size(), 2);
    // Choosing remembers the menu position; an added account is selected.
    sheet.SelectAccount(accounts.InsideDemoAccount(), true);
    // The stored number is the position in the menu and not the index in the accounts: the demo
    // account is Items(0) there but stands at 1 here. The default of 0 makes a value that was not
    // written fail the check.
    EXPECT_EQ(global().IniFile().ReadInteger("Settings", "SelectedDataBase", 0), 1);
    // Nothing is called on the sheet here; it has to notice the new account, select it and extend
    // its menu from 2 entries to 3 by itself.
    TDataBaseAccount *added = AddLocalAccount("Added");
    EXPECT_EQ(sheet.SelectedDataBaseAccount(), added);
    EXPECT_EQ(sheet.MenuAccounts().size(), 3);
}

TEST_F(LoginSheetTest, ARememberedLoginFillsTheBoxes)
{
    // No remembered login counts as "1" with the password "1", just like a remembered "1". Another
    // name is filled in with an empty password, which the user has to type.
    const struct {
        QString Remembered, Login, Password;
    } cases[] = {{"", "1", "1"}, {"1", "1", "1"}, {"anna", "anna", ""}};
    for (const auto &c : cases) {
        // The password starts as "x" so that the "anna" case shows the function clearing it, not
        // merely leaving it alone.
        QString login, password = "x";
        LoginBoxesForAccount(c.Remembered, login, password);
        EXPECT_EQ(login, c.Login) << c.Remembered.toStdString();
        EXPECT_EQ(password, c.Password) << c.Remembered.toStdString();
    }
    TDataBaseAccount *account = AddLocalAccount("Remembered");
    account->IniFile().WriteString("Login", "UserName", "anna");
    // The names are kept as one comma-separated value, and the box lists them in the stored order,
    // unsorted: anna, Иван Петров, 1.
    account->IniFile().WriteString("Settings", "Users", "anna,Иван Петров,1");
    TLoginSheetSubForm sheet;
    sheet.SelectAccount(account, false);
    EXPECT_EQ(sheet.LoginBox()->text(), "anna");
    EXPECT_EQ(sheet.PasswordBox()->text(), "");
    EXPECT_EQ(sheet.LoginBox()->Items(), QStringList({"anna", "Иван Петров", "1"}));
}

TEST_F(LoginSheetTest, EnterLogsInOnceWithTheButtonDisabledUntilTheHandlerReturns)
{
    TLoginSheetSubForm sheet;
    sheet.show();
    int calls = 0;
    // Starts as true, so the later check passes only if the handler ran and found the button
    // disabled.
    bool buttonEnabledInHandler = true;
    sheet.OnLogin = [&](QObject *, TDataBaseAccount *AAccount, const QString &ALogin,
                        const QString &APassword) {
        ++calls;
        buttonEnabledInHandler = sheet.LoginButton()->isEnabled();
        EXPECT_EQ(AAccount, sheet.SelectedDataBaseAccount());
        EXPECT_EQ(ALogin, "1");
        EXPECT_EQ(APassword, "1");
        // A second Enter while the login runs is not a second login.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Processing events inside the handler gives a login posted by this key the chance to run
        // at once, which would raise the count to 2.
        QApplication::sendEvent(sheet.PasswordBox(), &again);
        QApplication::processEvents();
    };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers directly, without the event loop, so both keys are handled before a
    // posted login can start.
    QApplication::sendEvent(sheet.PasswordBox(), &enter);
    QApplication::sendEvent(sheet.PasswordBox(), &enter);
    EXPECT_EQ(calls, 0); // posted, runs once the keys are handled
    // Two rounds, so that a second login left in the queue would also run and show in the count.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(buttonEnabledInHandler);
    EXPECT_TRUE(sheet.LoginButton()->isEnabled());

    // A failing handler enables the button again; an empty login asks first.
    sheet.OnLogin = [](QObject *, TDataBaseAccount *, const QString &, const QString &) {
        throw Exception("Неверный пароль");
    };
    // Login is called directly here, so the handler's exception reaches the test without passing
    // through Qt's event loop.
    EXPECT_THROW(sheet.Login(), Exception);
    EXPECT_TRUE(sheet.LoginButton()->isEnabled());
    // The throwing handler is still set. Login returning normally therefore shows that an empty
    // login stops before the handler is reached.
    sheet.LoginBox()->clear();
    sheet.Login();
    EXPECT_EQ(Boxes.Texts.value(0), "Укажите логин (имя пользователя).");
}

TEST(PasswordFormsTest, RandomPasswordsHaveAtLeastFourDigits)
{
    // Shorter numbers are padded with zeros to four digits, 7 giving 0007, while longer ones such
    // as 12345 keep their full length.
    EXPECT_EQ(RandomPasswordText(7), "0007");
    EXPECT_EQ(RandomPasswordText(42), "0042");
    EXPECT_EQ(RandomPasswordText(12345), "12345");
    const QString random = NewRandomPassword();
    EXPECT_GE(random.size(), 4);
    EXPECT_LE(random.size(), 5);
}

TEST(PasswordFormsTest, NewPasswordChecksInOrder)
{
    RecordedBoxes boxes;
    const QString stored = EncodePassword("old");
    // Turns each outcome into a text that can be compared: "abort" for a silent refusal, the
    // message for an error and an empty string for a password that passes.
    auto error = [&](bool ACheck, const QString &ACurrent, const QString &ANew,
                     const QString &ARepeat) -> QString {
        try {
            CheckNewPassword(ACheck, stored, ACurrent, ANew, ARepeat);
        } catch (const EAbort &) {
            return QStringLiteral("abort");
        } catch (const Exception &e) {
            return e.Message();
        }
        return {};
    };
    // Both the current password and the repeat are wrong here, so the message shows which check
    // comes first.
    EXPECT_EQ(error(true, "bad", "a", "b"), "Неправильный текущий пароль");
    EXPECT_EQ(error(true, "old", "a", "b"), "Новый пароль и его подтверждение не совпадают");
    // With the first argument false the current password is not compared, so an empty one passes
    // although a password is stored.
    EXPECT_EQ(error(false, "", "a", "a"), "");
    EXPECT_EQ(error(false, "", "", ""), "abort"); // the empty password refused
    // Without a queued answer the question above counted as refused. With IDYES the same call
    // accepts the empty password.
    boxes.Answers.push_back(IDYES);
    EXPECT_EQ(error(false, "", "", ""), "");
    EXPECT_EQ(boxes.Texts.value(0), "Действительно установить пустой пароль?");

    TSetNewPasswordForm form("Смена пароля", false, {});
    // A generated password goes into both boxes, so the repeat matches, and it is shown in
    // readable form.
    form.SetRandomPassword(RandomPasswordText(7));
    EXPECT_EQ(form.NewPassword()->Value(), "0007");
    EXPECT_EQ(form.Repeat()->Value(), "0007");
    EXPECT_TRUE(form.Repeat()->PasswordShowing());
}

TEST_F(LoginSheetTest, TheUserSheetStoresTheStoredFormAsTheUsersOwnChange)
{
    TMainForm window;
    window.SetLoginMode();
    window.TrySetWorkingMode(AddLocalAccount("Profile"), "1", "1");
    auto *sheet = static_cast<TUserSheetSubForm *>(window.UserSheet());
    bool flaggedWhileWriting = false;
    // The function refers to locals of this test, so the listener has to be removed before they
    // go. The removal below passes the same owner and number with an empty function.
    UsersTable->RegisterListener(TItfNotifyEvent::Make(this, 1, [&](TItfObject *, NativeInt,
                                                                     NativeInt, NativeInt) {
        // Several notifications may arrive, so a later one without the flag must not undo an
        // earlier one that had it.
        flaggedWhileWriting = flaggedWhileWriting || sheet->PasswordChanging();
    }));
    sheet->StorePassword("новый");
    UsersTable->UnregisterListener(TItfNotifyEvent::Make(this, 1, {}));
    EXPECT_TRUE(flaggedWhileWriting);
    EXPECT_FALSE(sheet->PasswordChanging());
    auto *users = static_cast<TUsersTable *>(UsersTable);
    TTableReadLock lock(users);
    ASSERT_TRUE(users->Locate(global().UserSession().User()));
    int length = 0;
    EXPECT_TRUE(IsEncodedPassword(users->Password()->Value(), length));
    // The table holds the encoded form, so the plain text is matched through SamePasswords and not
    // by comparing strings.
    EXPECT_TRUE(SamePasswords("новый", users->Password()->Value()));
    // The user's own password change must not leave the window with a reason to restart.
    EXPECT_EQ(window.NeedRestartReason(), nrrNone);
}

} // namespace
