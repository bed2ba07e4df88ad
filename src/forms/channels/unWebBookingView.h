#pragma once
// The web-booking sections: the positions and services offered on the
// booking page with the settings command, the position dialog, and the
// guests' online accounts with their dialog.
#include "base/values/cuID.h"
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

#include <functional>

class TCheckBoxWrap;
class TEditWrap;
class TInternetItemsTable;
class TOnlineAccountsTable;

// The pickers the commands open; tests replace them.
struct TWebBookingHooks {
    // Several records of a table under a caption.
    std::function<bool(TTlmTable *ATable, const QString &ACaption, TIDs &AIDs)> SelectRecords;
    // Services and goods under a caption (the back office fills it).
    std::function<bool(const QString &ACaption, TIDs &AIDs)> SelectServices;
    // One employee, partner or client.
    std::function<bool(TID &AID)> SelectEmployee;
    std::function<bool(TID &AID)> SelectPartner;
    std::function<bool(TID &AID)> SelectClient;
    // The new password typed twice under a caption.
    std::function<bool(const QString &ACaption, QString &APassword)> SetNewPassword;
};
TWebBookingHooks &WebBookingHooks();

class TInternetItemForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TInternetItemsTable *ATable);

    TCustomWrap *NameRow() const { return FName; }
    TCustomWrap *Row(const QString &AFieldName) const { return FRows.value(AFieldName); }

private:
    TCustomWrap *AddRow(TWrapperDB *AWrapper, const QString &AFieldName, TWrapOptions AOptions = {});
    TCustomWrap *FName = nullptr;
    QHash<QString, TCustomWrap *> FRows;
};

// A new position for the room (or the room type when no room is given).
bool InternetItemFormExecuteAdd(TAddFormParams &AParams, const TID &AItem, const TID &AItemType);
bool InternetItemFormExecuteEdit(TEditFormParams &AParams);
// "Добавить позиции" / "Добавить категории": the picked rooms (or room
// types), one in the dialog, several at once; the new positions.
TIDs AddInternetItems(bool ACategories);
// "Добавить": the picked services as services of the page; the new rows.
TIDs AddInternetServices();

class TWebBookingView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

class TOnlineAccountForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TOnlineAccountsTable *ATable);

    TEditWrap *PasswordRow() const { return FPassword; }
    const QString &PasswordString() const { return FPasswordString; }
    // "Установить пароль...".
    void SetPassword();

protected:
    void DoShowValues(bool AIsRecordCopy) override;
    void DoApplyValues() override;

private:
    TOnlineAccountsTable *FAccounts = nullptr;
    TEditWrap *FPassword = nullptr;
    QString FPasswordString;
};

bool OnlineAccountFormExecuteAdd(TAddFormParams &AParams);
bool OnlineAccountFormExecuteEdit(TEditFormParams &AParams);

class TOnlineAccountsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// Registers both sections (once).
void RegisterWebBookingViews();
