/*
 * Asks for passwords in modal forms and hands the text back only after OK. Each form does its
 * checks in DoOK, where a refusal is an exception: a message for a wrong entry, a silent abort
 * when the user does not confirm an empty password. The free functions at the end log the call,
 * run a form and copy its value into the caller's string, which stays as it was on cancel. The
 * checks of the new-password form sit in CheckNewPassword, which takes plain strings and needs no
 * form.
 */
#include "shell/dialogs/unPasswordForms.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "shell/unFieldRows.h"

#include <QRandomGenerator>

namespace
{

constexpr TLocalizedString sEmptyPassword{u"Do you really want to set an empty password?",
                                          u"Действительно установить пустой пароль?"};
constexpr TLocalizedString sWarning{u"Warning", u"Внимание"};
constexpr TLocalizedString sSetPassword{u"Set password", u"Установка пароля"};
constexpr TLocalizedString sPassword{u"Password", u"Пароль"};
constexpr TLocalizedString sWrongCurrent{u"Wrong current password",
                                         u"Неправильный текущий пароль"};
constexpr TLocalizedString sNotSame{u"The new password and its confirmation differ",
                                    u"Новый пароль и его подтверждение не совпадают"};
constexpr TLocalizedString sCareful{
    u"Be careful when setting the password. Check the keyboard language and the Caps Lock key.",
    u"При установке пароля будьте внимательны. Проверьте, какой язык включен и зажата ли "
    u"клавиша CapsLock."};
constexpr TLocalizedString sCurrentPassword{u"Enter the current password",
                                            u"Введите текущий пароль"};
constexpr TLocalizedString sNewPassword{u"Enter the new password", u"Введите новый пароль"};
constexpr TLocalizedString sRepeatPassword{u"Enter the new password again",
                                           u"Введите новый пароль еще раз"};
constexpr TLocalizedString sRandomPassword{u"Generate a random password",
                                           u"Сгенерировать случайный пароль"};
constexpr int kRandomPasswordImage = 81;

} // namespace

QString RandomPasswordText(int AValue)
{
    return QStringLiteral("%1").arg(AValue, 4, 10, QLatin1Char('0'));
}

// The clock value is in days, so multiplying by 86,400,000 gives milliseconds. Their low 32 bits
// are combined by XOR with a number from the system generator, so two calls within the same
// millisecond still start from different seeds as a rule.
QString NewRandomPassword()
{
    // Seeded from the clock, as the wizard and the dialog ask.
    QRandomGenerator generator(quint32(qint64(LocalDateTimeNow() * 86400000.0)) ^
                               quint32(QRandomGenerator::system()->generate()));
    // bounded() excludes its limit, so 99999 is the largest value and no result has more than five
    // digits.
    return RandomPasswordText(int(generator.bounded(100000)));
}

// Returning normally means consent, so callers have no result to test; after a refusal the code
// behind the call does not run.
void ConfirmEmptyPassword()
{
    if (ShowMessageBox(LoadLocalizedString(sEmptyPassword), LoadLocalizedString(sWarning),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        Abort();
}

void CheckNewPassword(bool ACheckCurrent, const QString &AStoredPassword, const QString &ACurrent,
                      const QString &ANew, const QString &ARepeat)
{
    // Comes first, so a wrong current password is reported even when the two new entries differ as
    // well. The typed text goes first and the stored form second.
    if (ACheckCurrent && !SamePasswords(ACurrent, AStoredPassword))
        throw Exception(LoadLocalizedString(sWrongCurrent));
    // An exact comparison: "Abc" and "abc" differ, and so do "abc" and "abc ".
    if (ANew != ARepeat)
        throw Exception(LoadLocalizedString(sNotSame));
    // Both entries are equal by now, so testing one covers the other. The question comes last, so
    // nobody confirms an empty password that another check would then refuse.
    if (ANew.isEmpty())
        ConfirmEmptyPassword();
}

// ----------------------------------------------------------- one password

TSetPasswordForm::TSetPasswordForm() : TWrappedForm(LoadLocalizedString(sSetPassword), 300, 170)
{
    FPassword = AddPassword(Wrapper(), LoadLocalizedString(sPassword), woWidthFull, {});
    SetInitialControl(FPassword);
    AddFooterWithOKCancelButtons();
}

// A normal return accepts the entry; the abort raised by ConfirmEmptyPassword is what stops an
// unconfirmed empty one.
void TSetPasswordForm::DoOK()
{
    if (FPassword->Value().isEmpty())
        ConfirmEmptyPassword();
}

// ------------------------------------------------------------ new password

TSetNewPasswordForm::TSetNewPasswordForm(const QString &ACaption, bool ACheckCurrent,
                                         const QString &AStoredPassword)
    : TWrappedForm(ACaption, 420, 400), FCheckCurrent(ACheckCurrent),
      FStoredPassword(AStoredPassword)
{
    TWrapper *w = Wrapper();
    w->AddLabel(LoadLocalizedString(sCareful), woWidthFull);
    // Without the check this row is not made and FCurrent stays null, so code using it must test
    // for that, as DoOK does.
    if (FCheckCurrent) {
        FCurrent = AddPassword(w, LoadLocalizedString(sCurrentPassword), {}, {});
        w->AddSpace(32, 22, woContinuesRow);
    }
    FNew = AddPassword(w, LoadLocalizedString(sNewPassword), {}, {});
    // The password is drawn at the click, not when the form is built, so each press gives a new
    // one.
    FRandom = AddLargeButton(w, {}, kRandomPasswordImage, nullptr,
                             LoadLocalizedString(sRandomPassword), {}, woContinuesRow,
                             [this](QObject *) { SetRandomPassword(NewRandomPassword()); });
    FRepeat = AddPassword(w, LoadLocalizedString(sRepeatPassword), {}, {});
    // Showing the characters of one new row shows them in the other.
    FNew->OnPasswordShowingChange = [this](QObject *) {
        FRepeat->SetPasswordShowing(FNew->PasswordShowing());
    };
    FRepeat->OnPasswordShowingChange = [this](QObject *) {
        FNew->SetPasswordShowing(FRepeat->PasswordShowing());
    };
    // The focus starts in the first row the user has to fill in.
    SetInitialControl(FCheckCurrent ? FCurrent : FNew);
    AddFooterWithOKCancelButtons();
}

// Filling both rows with the same text lets the repetition check pass without typing. Only FNew is
// switched to showing here; the other row is left to the handler set in the constructor.
void TSetNewPasswordForm::SetRandomPassword(const QString &APassword)
{
    FNew->SetValue(APassword);
    FRepeat->SetValue(APassword);
    FNew->SetPasswordShowing(true);
}

void TSetNewPasswordForm::DoOK()
{
    // A missing current row is passed as an empty string, which CheckNewPassword does not look at
    // because FCheckCurrent is false then.
    CheckNewPassword(FCheckCurrent, FStoredPassword, FCurrent ? FCurrent->Value() : QString(),
                     FNew->Value(), FRepeat->Value());
}

// ------------------------------------------------------------------ calls

bool SetPasswordFormExecute(QString &APassword)
{
    LogInfo(QStringLiteral("SetPasswordFormExecute"));
    TSetPasswordForm form;
    if (form.ShowModal() != mrOk)
        return false;
    // This is the value of the row as it stands; nothing here encodes it before the caller gets
    // it.
    APassword = form.Password()->Value();
    return true;
}

namespace
{

// Runs the form for both public calls below. AOld matters only when ACheck is set, and APassword
// is written only after OK.
bool RunNewPasswordForm(const QString &ACaption, bool ACheck, const QString &AOld,
                        QString &APassword)
{
    TSetNewPasswordForm form(ACaption, ACheck, AOld);
    if (form.ShowModal() != mrOk)
        return false;
    APassword = form.NewPassword()->Value();
    return true;
}

} // namespace

bool SetNewPasswordFormExecute(const QString &ACaption, QString &APassword)
{
    LogInfo(QStringLiteral("SetNewPasswordFormExecute"));
    // No current password is asked for, so the stored form is passed empty.
    return RunNewPasswordForm(ACaption, false, {}, APassword);
}

bool SetNewPasswordFormExecuteCheckOldPassword(const QString &ACaption,
                                               const QString &AOldPassword, QString &APassword)
{
    LogInfo(QStringLiteral("SetNewPasswordFormExecuteCheckOldPassword"));
    return RunNewPasswordForm(ACaption, true, AOldPassword, APassword);
}
