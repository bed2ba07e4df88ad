/*
 * Shows the users table in the administration cell and gives it commands that add a user or log in
 * as the selected one. CreateNodes builds the item and its command handlers. The login command
 * takes the selected ID and posts TestLoginAs to the main window. That function repeats the check
 * of CanTestLoginAs, reads the login name, ends the current session and starts the next one on the
 * same account. The table is reached through UvUsers, which may give null, so its callers test the
 * result.
 */
#include "backoffice/users/unUsersView.h"

#include "backoffice/users/unUserForm.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QApplication>

namespace
{

// The command bar's picture (the large list) of trying a user's rights.
constexpr int kUvCheckImage40 = 33;


// The cast gives null both when UsersTable is not set and when it is another type.
TUsersTable *UvUsers()
{
    return dynamic_cast<TUsersTable *>(UsersTable);
}

// Without a users table or its database a module counts as off.
bool UvModuleOn(int AModule)
{
    TTlmCustomDataBase *db = UsersTable ? UsersTable->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

TID UvCurrentUser()
{
    return Global() ? Global()->UserSession().User() : TID();
}

} // namespace

// There are two kinds of refusal. False with an empty AMessage is silent: no table, an empty ID or
// the own ID. False with a text is a protected account. An ID that is not in the table raises an
// exception instead.
bool CanTestLoginAs(const TID &AUser, QString &AMessage)
{
    AMessage.clear();
    TUsersTable *users = UvUsers();
    if (!users || AUser.isEmpty() || AUser == UvCurrentUser())
        return false;
    // The lock covers both Locate and the field read below, because the field gives the value of
    // the located record.
    TTableReadLock lock(users);
    if (!users->Locate(AUser))
        throw Exception(QStringLiteral("Пользователь не найден: ") + AUser);
    const bool god = Global() && Global()->UserSession().GodMode();
    if (users->BlockForOtherAdmins()->Value() && !god) {
        AMessage = sProtectedAccount;
        return false;
    }
    return true;
}

void TestLoginAs(const TID &AUser)
{
    LogInfo(QStringLiteral("TestUser ") + AUser);
    QString message;
    // The check runs again here because the command's update handler looks only at the selection
    // and the own ID. A refusal with a text becomes an exception, which the posted call handles in
    // RunHandlingExceptions.
    if (!CanTestLoginAs(AUser, message)) {
        if (!message.isEmpty())
            throw Exception(message);
        return;
    }
    TMainForm *main = MainForm();
    TUsersTable *users = UvUsers();
    if (!main || !users)
        return;
    QString login;
    {
        TTableReadLock lock(users);
        users->Locate(AUser);
        login = users->Login()->AsVariant().ToText();
    }
    // The account, the login name and the owner are all taken before CloseUserSession, since
    // UvCurrentUser reads the session that is about to end.
    TDataBaseAccount *account = main->Account();
    const TID owner = UvCurrentUser();
    // If the session does not close, nothing has been changed yet and the test login is dropped.
    if (!main->CloseUserSession(false))
        return;
    TWaitCursor wait;
    main->SetLoginMode(login);
    // repaint() draws at once, without waiting for the event loop, so the login mode shows before
    // the call below starts its work.
    main->repaint();
    main->TrySetWorkingMode(account, login, QString(), AUser, owner);
}

void TUsersView::Create()
{
    TView::Create();
    FTestButtonIndex = -1;
}

void TUsersView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (!UsersTable || !UsersTable->Active())
        return;
    // The lookup follows the base call, so it also sees items added there. Without GenTable or its
    // item, null is passed.
    TAccessItem *gen =
        GenTable ? AItems.Find(GenTable->TableUserAccessItemName()) : nullptr;
    AItems.Add(UsersTable, gen, nullptr, aioNoDependentByOwner);
}

void TUsersView::CreateNodes()
{
    TView::CreateNodes();
    TUsersTable *users = UvUsers();
    if (!users || !users->Active())
        return;
    // These handlers are set on the table itself, not on the item made below.
    users->SetAddFormExecute(&UserFormExecuteAdd);
    users->SetEditFormExecute(&UserFormExecuteEdit);
    // The grid's own add buttons are hidden because adding goes through the commands below, which
    // choose between an employee and a partner.
    TViewItem *item =
        Container()->AdminCell()->Add(users, {gfoHideAddButton, gfoHideAddCopyButton});
    item->AddCommand(
        QStringLiteral("Сотрудник"), QStringLiteral("Добавить сотрудника в качестве пользователя программы..."),
        PersonsTable ? PersonsTable->ImageIndex40() : -1,
        [](QObject *) {
            RunHandlingExceptions([] {
                TAddFormParams params(UsersTable);
                UserFormExecuteAdd(params);
            });
        },
        cpAfterAdd, coNeedWriteAccess);
    if (UvModuleOn(ModulePartners))
        item->AddCommand(
            QStringLiteral("Партнер"), QStringLiteral("Добавить партнера в качестве пользователя программы..."),
            PartnersTable ? PartnersTable->ImageIndex40() : -1,
            [](QObject *) {
                RunHandlingExceptions([] {
                    TAddFormParams params(UsersTable);
                    UserFormExecuteAddPartner(params);
                });
            },
            cpAfterAdd, coNeedWriteAccess);
    // The returned index is kept because the update handler below recognises the command by it.
    FTestButtonIndex = item->AddCommand(
        QStringLiteral("Проверить"),
        QStringLiteral("Войти под выбранным пользователем для проверки его прав доступа..."),
        kUvCheckImage40,
        [this](QObject *ASender) {
            TGridSubForm *grid = GridSubFormFromSender(ASender);
            if (!grid)
                return;
            const TIDs ids = grid->Core().SelectedIDs();
            if (ids.isEmpty())
                return;
            FTestUser = ids.first();
            // The posted lambda captures this local copy rather than the view, so it needs no
            // member of the view when it runs.
            const TID user = FTestUser;
            // The session (and this view) goes during the login: the rest
            // runs from the main window's queue.
            PostProc(MainForm(), 55, QByteArrayLiteral("UsersView.TestUser"),
                     [user](QObject *) { RunHandlingExceptions([&] { TestLoginAs(user); }); });
        },
        cpAfterMore, TCommandOptions(coNeedSingleSelected) | coNeedWriteAccess);
    const int test = FTestButtonIndex;
    // The handler can only take the enabled state away, and only for the test command. It disables
    // the command for an empty selection or the own record. A protected account stays enabled
    // here, and the user learns the reason when the command runs.
    item->OnUpdateCommand = [test](QObject *ASender, int ACommand, bool &, bool &AEnabled) {
        if (ACommand != test || !AEnabled)
            return;
        if (TGridSubForm *grid = GridSubFormFromSender(ASender)) {
            const TIDs ids = grid->Core().SelectedIDs();
            AEnabled = !ids.isEmpty() && ids.first() != UvCurrentUser();
        }
    };
    const QString employeesCaption = PersonsTable ? PersonsTable->TableCaption() : QString();
    // The parent node is found by the caption of the employees' table; without a caption null is
    // passed as the parent.
    AddNode(item, employeesCaption.isEmpty() ? nullptr : Container()->FindNode(employeesCaption));
}

void RegisterUsersView()
{
    RegisterView(4100, ViewClassOf<TUsersView>());
}
