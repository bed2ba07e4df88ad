/*
 * Fills a wrapper with the logged-in user's name, phone and e-mail and lets that user change the
 * password. While showing, the sheet holds a reference on the users table and listens to it, and a
 * fitting change notice leads to a new Fill. Fill reads the user and employee records under read
 * locks and builds the controls anew, with a button that calls ChangePassword. That method has the
 * old password checked in a dialog and hands the new one to StorePassword, which raises a flag
 * around the write.
 */
#include "shell/sheets/unUserSheetSubForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuPasswords.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapper.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QApplication>

namespace
{

constexpr TLocalizedString sPhone{u"Phone", u"Телефон"};
constexpr TLocalizedString sChangeHere{
    u"These data can be changed in the Users section. If the section is not open to you "
    u"(not enough rights), ask the administrator of the program.",
    u"Изменить эти данные можно в разделе Пользователи. Если раздел недоступен (недостаточно "
    u"прав), обратитесь к администратору программы."};
constexpr TLocalizedString sChangePassword{u"Change password...", u"Сменить пароль..."};
constexpr TLocalizedString sChangePasswordCaption{u"Change of the user's password",
                                                  u"Смена пароля пользователя"};
constexpr TLocalizedString sUserNotFound{u"User not found", u"Пользователь не найден"};

TUsersTable *SheetUsers()
{
    // The cast is unchecked; a null table stays null, which is what Fill tests for.
    return static_cast<TUsersTable *>(UsersTable);
}

QString UserSheetFieldText(TTlmTable *ATable, const char *AName)
{
    TTlmField *field = ATable->FieldByName(QString::fromLatin1(AName));
    return field ? field->AsDisplayText() : QString();
}

} // namespace

TUserSheetSubForm::TUserSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("UserSheetSubForm"));
    setFont(QApplication::font());
    FWrapper = std::make_unique<TWrapper>(this);
    FWrapper->SetPaddingLeft(144);
    FWrapper->SetPaddingTop(40);
}

TUserSheetSubForm::~TUserSheetSubForm()
{
    // Takes the listener off the table and drops the reference; a listener left behind would call
    // a destroyed sheet.
    SetFormShowing(false);
    FWrapper.reset();
}

void TUserSheetSubForm::SetFormShowing(bool AValue)
{
    // A repeated call with the same value must do nothing, or the reference count and the listener
    // would lose their balance. Without a users table the flag keeps its value.
    if (AValue == FFormShowing || !UsersTable)
        return;
    FFormShowing = AValue;
    const TItfNotifyEvent listener = TItfNotifyEvent::Method(this, &TUserSheetSubForm::UsersNotify);
    if (AValue) {
        // The reference is taken before the listener is registered and dropped after it is
        // removed, so the sheet holds the table for as long as it listens.
        UsersTable->IncRefCount();
        UsersTable->RegisterListener(listener);
        Fill();
    } else {
        UsersTable->UnregisterListener(listener);
        UsersTable->DecRefCount();
    }
}

void TUserSheetSubForm::UsersNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) & (etcCurrentRecordData | etcData)))
        return;
    // Fill clears the wrapper and takes read locks on both tables, so it goes through PostProc
    // instead of running inside the table's notification.
    PostProc(this, 55, QByteArrayLiteral("TUserSheetSubForm.Fill"), [this](QObject *) { Fill(); });
}

void TUserSheetSubForm::Fill()
{
    const TWrapperFillScope fill(this, FWrapper.get());
    FWrapper->Clear(true);
    const TUserSession &session = Global()->UserSession();
    TUsersTable *users = SheetUsers();
    TTlmTable *persons = PersonsTable;
    // The wrapper is already cleared here, so a missing table or a record that is not found leaves
    // the sheet empty.
    if (users && persons) {
        // Locate moves the current record and the texts below are read from it, so both locks stay
        // until the controls are filled.
        TTableReadLock personsLock(persons);
        TTableReadLock usersLock(users);
        if (users->Locate(session.User()) && persons->Locate(session.UserEmployee())) {
            FWrapper->AddTitle(users->Name()->Value());
            TEditWrap *phone = FWrapper->AddEdit(LoadLocalizedString(sPhone));
            phone->SetValue(UserSheetFieldText(persons, "Phone"));
            phone->SetReadOnly(true);
            TEditWrap *email = FWrapper->AddEdit(QStringLiteral("E-mail"));
            email->SetValue(UserSheetFieldText(persons, "Email"));
            email->SetReadOnly(true);
            FWrapper->AddLabel(LoadLocalizedString(sChangeHere), woWidthFull);
            FWrapper->AddStdButton(LoadLocalizedString(sChangePassword), [this](TCustomWrap *) {
                // The click comes after Fill has returned and released its locks. An exception
                // ends here instead of leaving the callback.
                try {
                    ChangePassword();
                } catch (...) {
                    ApplicationHandleException();
                }
            });
        }
    }
}

void TUserSheetSubForm::ChangePassword()
{
    QString stored;
    {
        // The inner block releases the lock before the dialog opens, so the table is not locked
        // while the user types.
        TTableReadLock lock(SheetUsers());
        stored = VarToText(SheetUsers()->Lookup(Global()->UserSession().User(),
                                                SheetUsers()->Password()));
    }
    QString password;
    if (!SetNewPasswordFormExecuteCheckOldPassword(LoadLocalizedString(sChangePasswordCaption),
                                                   stored, password))
        return;
    StorePassword(password);
}

void TUserSheetSubForm::StorePassword(const QString &APassword)
{
    TUsersTable *users = SheetUsers();
    // The flag goes up before the lock and the write, so whoever is told of the change already
    // sees it set. Both the normal end and the outer handler put it down again.
    SetPasswordChanging(true);
    try {
        TTableUpdateLock lock(users, true);
        // The user is located anew under the update lock, as the record may have gone while the
        // dialog was open.
        if (!users->Locate(Global()->UserSession().User()))
            throw Exception(LoadLocalizedString(sUserNotFound));
        users->Edit();
        try {
            users->Password()->SetValue(EncodePassword(APassword));
            users->Post();
        } catch (...) {
            // Ends the edit state when encoding, setting or posting fails; the outer handler then
            // clears the flag.
            users->Cancel();
            throw;
        }
    } catch (...) {
        SetPasswordChanging(false);
        throw;
    }
    SetPasswordChanging(false);
}

void TUserSheetSubForm::SetPasswordChanging(bool AValue)
{
    // Set before the callback, so that a handler reading PasswordChanging gets the new value.
    FPasswordChanging = AValue;
    if (OnPasswordChanging)
        OnPasswordChanging(AValue);
}
