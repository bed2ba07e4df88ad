#pragma once
// The password dialogs: setting one password, and setting a new password
// typed twice (optionally after the current one, compared with its stored
// form). Both keep their window open on every refusal; an empty password is
// set only after the user confirms it.
#include "controls/layout/baWrappedForm.h"

#include <QString>

class TPasswordWrap;
class TButtonWrap;

// A random password: an integer from 0 to 99,999 with leading zeros to at
// least four digits (7 gives "0007", 12345 gives "12345").
QString RandomPasswordText(int AValue);
// A new random password from the clock-seeded generator.
QString NewRandomPassword();

// Asks "Действительно установить пустой пароль?"; anything but Yes aborts
// silently (EAbort).
void ConfirmEmptyPassword();
// The checks of the new-password dialog's OK, in order: the current password
// (when asked for) against the stored one, the repetition, then an empty
// new password confirmed. Raises the message (or aborts silently).
void CheckNewPassword(bool ACheckCurrent, const QString &AStoredPassword, const QString &ACurrent,
                      const QString &ANew, const QString &ARepeat);

class TSetPasswordForm : public TWrappedForm
{
public:
    TSetPasswordForm();
    TPasswordWrap *Password() const { return FPassword; }

protected:
    void DoOK() override;

private:
    TPasswordWrap *FPassword = nullptr;
};

class TSetNewPasswordForm : public TWrappedForm
{
public:
    // AStoredPassword is compared with the current password when
    // ACheckCurrent (a stored form or a plain text).
    TSetNewPasswordForm(const QString &ACaption, bool ACheckCurrent,
                        const QString &AStoredPassword);
    TPasswordWrap *Current() const { return FCurrent; }
    TPasswordWrap *NewPassword() const { return FNew; }
    TPasswordWrap *Repeat() const { return FRepeat; }
    TButtonWrap *RandomButton() const { return FRandom; }
    // The random button: a new random password in both rows, shown.
    void SetRandomPassword(const QString &APassword);

protected:
    void DoOK() override;

private:
    bool FCheckCurrent;
    QString FStoredPassword;
    TPasswordWrap *FCurrent = nullptr;
    TPasswordWrap *FNew = nullptr;
    TPasswordWrap *FRepeat = nullptr;
    TButtonWrap *FRandom = nullptr;
};

bool SetPasswordFormExecute(QString &APassword);
bool SetNewPasswordFormExecute(const QString &ACaption, QString &APassword);
bool SetNewPasswordFormExecuteCheckOldPassword(const QString &ACaption,
                                               const QString &AOldPassword, QString &APassword);
