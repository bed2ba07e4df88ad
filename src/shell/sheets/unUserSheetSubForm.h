#pragma once
// The user sheet: the start-page sheet about the logged-in user (name, phone
// and e-mail of the user's employee) with the command that changes the
// user's own password. The new password is stored in its stored form, and
// the sheet says while it writes it, so that the main window does not take
// the user's own change for a change made elsewhere.
#include "base/knots/cuNode.h"
#include "shell/unTabFormInterfaces.h"

#include <QWidget>

#include <functional>
#include <memory>

class TWrapper;

class TUserSheetSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TUserSheetSubForm(QWidget *AParent = nullptr);
    ~TUserSheetSubForm() override;

    // ITabForm: while showing, the sheet holds and watches the users table.
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;

    bool PasswordChanging() const { return FPasswordChanging; }
    // Told when PasswordChanging changes.
    std::function<void(bool AValue)> OnPasswordChanging;
    TWrapper *Wrapper() const { return FWrapper.get(); }

    void Fill();
    // "Сменить пароль...": the dialog, then the new password stored.
    void ChangePassword();
    // Stores a new password of the session's user in its stored form.
    void StorePassword(const QString &APassword);

private:
    void UsersNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void SetPasswordChanging(bool AValue);

    std::unique_ptr<TWrapper> FWrapper;
    bool FFormShowing = false;
    bool FPasswordChanging = false;
};
