// The back-office sections in the main window: where they stand, the users'
// commands and the test login, the protected account, the user dialog's
// rights, the restriction dialog, the service dialog and the services picker.
#include "MainFormFixture.h"
#include "backoffice/sections/unBackOffice.h"
#include "backoffice/services/unSelectServices.h"
#include "backoffice/services/unServiceForm.h"
#include "backoffice/services/unServicesView.h"
#include "backoffice/users/unQRCodeScannerView.h"
#include "backoffice/users/unUserAccessItemForm.h"
#include "backoffice/users/unUserForm.h"
#include "backoffice/users/unUsersView.h"
#include "base/process/cuPasswords.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baBarcodeNotifier.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Each test gets a fresh main window that is already logged in under a local account, and works
// through its views, tables and dialogs. The helpers add what a test needs: modules, a second
// user, an open user dialog. The tables are reached through globals such as UsersTable, so a test
// can read straight from the table what a dialog has saved.
class BackOfficeWindow : public ::testing::Test, public MainFormFixture
{
protected:
    // The sections are registered before the window logs in. The result of TrySetWorkingMode is
    // not looked at here, because a fatal gtest assertion cannot be used in a constructor. That is
    // why each test begins by asserting amWorking.
    BackOfficeWindow()
    {
        RegisterGridForms();
        RegisterPersonForms();
        RegisterBackOffice();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        Window.TrySetWorkingMode(AddLocalAccount(QStringLiteral("BackOffice")), QStringLiteral("1"),
                                 QStringLiteral("1"));
    }
    ~BackOfficeWindow() override
    {
        // Dialogs closed by the test go before the database they show.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            // processEvents() called outside an event loop leaves deleteLater() requests pending,
            // so they are sent by hand. The rounds repeat because deleting one object may post
            // further events or deletions.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Window.close();
    }

    TTlmDataBase *Db() const { return Window.DataBase(); }
    // The cast is not checked at run time: the global must really point to a TUsersTable.
    TUsersTable *Users() const { return static_cast<TUsersTable *>(UsersTable); }
    void EnableModules(const TIntegerDynArray &AModules)
    {
        // Adds to the enabled modules instead of replacing them, and takes no number twice. With
        // {1, 2} enabled, a call with {2, 5} sets {1, 2, 5}.
        TIntegerDynArray modules = Db()->EnabledModules();
        for (int m : AModules)
            if (!modules.contains(m))
                modules << m;
        Db()->SetEnabledModules(modules);
    }
    // Runs AMake between the begin and the end of one transaction and hands on the ID it returns,
    // so the record is already committed when the caller uses the ID.
    template <class F> TID InTransaction(F &&AMake)
    {
        Db()->BeginTransaction(etpNormal);
        const TID id = AMake();
        Db()->EndTransaction();
        return id;
    }
    // A second user with limited rights, for an employee of that name.
    TID AddUser(const QString &AName, const QString &ALogin, bool AProtected = false)
    {
        // The employee is posted in a transaction of its own first, because the user record refers
        // to it by ID.
        const TID employee = InTransaction([&] {
            return AppendPosted(PersonsTable, [&] { PersonsTable->NameField()->SetAsVariant(TVariant(AName)); });
        });
        return InTransaction([&] {
            return AppendPosted(Users(), [&] {
                Users()->EmployeeID()->SetValue(employee);
                Users()->Login()->SetAsVariant(TVariant(ALogin));
                // The password is stored encoded, so a test compares it through SamePasswords and
                // not as plain text.
                Users()->Password()->SetAsVariant(TVariant(EncodePassword(QStringLiteral("secret"))));
                // Just the read list is filled. The tests rely on this: the account counts as
                // limited, reads "Clients" and writes nothing.
                Users()->ReadItems()->SetAsVariant(TVariant(QStringLiteral("Clients")));
                Users()->BlockForOtherAdmins()->SetValue(AProtected);
            });
        });
    }
    // Initialize comes before the record is loaded. ExecuteEdit returns while the dialog is still
    // open, so the caller goes on working with the form and ends it through EditForm().
    TUserForm *OpenUser(const TID &AUser)
    {
        auto *form = new TUserForm;
        form->Initialize();
        form->EditForm()->ExecuteEdit(TEditFormParams(Users(), AUser), QStringLiteral("Пользователь"));
        return form;
    }

    // A member held by value: it is destroyed after the destructor's body has closed it and before
    // the MainFormFixture base, so the window may still use what that base holds while it goes.
    TMainForm Window;
};

// Keeps the order of the commands, so comparing the result with a list checks their order and also
// that there are no others.
QStringList BowCommands(const TViewItem *AItem)
{
    QStringList captions;
    for (const TCommand &c : AItem->Commands())
        captions << c.Caption;
    return captions;
}

} // namespace

TEST_F(BackOfficeWindow, TheSectionsStandWhereTheyBelong)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TViewsContainer *views = Window.ViewsContainer();
    TViewItem *users = views->FindItem(UsersTable);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->Cell(), views->AdminCell());
    EXPECT_TRUE(users->GridFormOptions().Contains(gfoHideAddButton));
    EXPECT_TRUE(users->GridFormOptions().Contains(gfoHideAddCopyButton));
    // Compares the whole list: a new command for users, or a changed order, fails here and has to
    // be entered.
    EXPECT_EQ(BowCommands(users), (QStringList{QStringLiteral("Сотрудник"), QStringLiteral("Проверить")}));
    TViewNode *employees = views->FindNode(PersonsTable->TableCaption());
    ASSERT_NE(employees, nullptr);
    bool underEmployees = false;
    // Walks the direct children of the employees' node and compares item pointers. Once a match is
    // found the flag stays true through the remaining siblings.
    for (TNode *n = employees->FirstSub(); n; n = n->NextSibling())
        underEmployees = underEmployees || static_cast<TViewNode *>(n)->Item() == users;
    EXPECT_TRUE(underEmployees);

    TViewItem *services = views->FindItem(ServicesTable);
    ASSERT_NE(services, nullptr);
    // The conversion to bool shows that a handler is set, without opening its form. The
    // SelectServices hook below is checked in the same way.
    EXPECT_TRUE(bool(ServicesTable->AddFormExecute()));
    TViewItem *depot = views->FindItem(QStringLiteral("Склад"));
    ASSERT_NE(depot, nullptr);
    // The depot section depends on its module alone: it is inactive for an empty list and active
    // when the list holds just ModuleDepot.
    EXPECT_FALSE(depot->ModuleDepending().ActiveForEnabledModules({}));
    EXPECT_TRUE(depot->ModuleDepending().ActiveForEnabledModules({ModuleDepot}));
    EXPECT_TRUE(bool(OrderFormHooks().SelectServices));
}

TEST_F(BackOfficeWindow, TheScannerRightOnlyWithItsModule)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    // Two separate lists are filled, one before and one after the module is enabled, so an item
    // found in the second cannot be left over from the first.
    TAccessItems without;
    TQRCodeScannerView().FillAccessItems(without);
    EXPECT_EQ(without.Find(QStringLiteral("QRCodeScanner")), nullptr);
    EnableModules({ModuleQRCodeScanner});
    TAccessItems with;
    TQRCodeScannerView().FillAccessItems(with);
    TAccessItem *item = with.Find(QStringLiteral("QRCodeScanner"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption, QStringLiteral("Сканер QR-кода"));
    EXPECT_EQ(item->Mode, amReadAccess);
}

TEST_F(BackOfficeWindow, TheTestLoginReturnsToTheOwnerWithoutAPassword)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    // Remembered before the switch, since the session's user changes with the test login and the
    // owner is needed for comparison afterwards.
    const TID owner = global().UserSession().User();
    const TID tester = AddUser(QStringLiteral("Петров Иван"), QStringLiteral("ivan"));
    QString message;
    EXPECT_FALSE(CanTestLoginAs(owner, message)) << "not the own record";
    ASSERT_TRUE(CanTestLoginAs(tester, message));
    // No password is handed over. While the test login lasts, the session belongs to the tester
    // and OwnedByUser() keeps the one to return to.
    TestLoginAs(tester);
    ASSERT_EQ(Window.AppMode(), amWorking);
    EXPECT_EQ(global().UserSession().User(), tester);
    EXPECT_EQ(Window.OwnedByUser(), owner);
    // The tester was given read access to "Clients" and nothing else, so a write right here would
    // mean the owner's rights had survived the switch.
    EXPECT_FALSE(global().UserSession().HasWriteAccess(UsersAccessItem));
    // Going back takes no password either, and it empties OwnedByUser(), which marks the end of
    // the test login.
    Window.lbResetOwnedByUserClick();
    EXPECT_EQ(global().UserSession().User(), owner);
    EXPECT_TRUE(Window.OwnedByUser().isEmpty());
}

TEST_F(BackOfficeWindow, AnotherUsersProtectedAccountIsReadOnlyAndCannotBeTried)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    const TID guarded = AddUser(QStringLiteral("Сидорова Анна"), QStringLiteral("anna"), true);
    QString message;
    // The refusal is checked twice: the question returns false with the reason in message, and the
    // login itself throws even if nobody asked first.
    EXPECT_FALSE(CanTestLoginAs(guarded, message));
    EXPECT_EQ(message, sProtectedAccount);
    EXPECT_THROW(TestLoginAs(guarded), Exception);

    TUserForm *form = OpenUser(guarded);
    EXPECT_TRUE(form->EditForm()->ReadOnly());
    // The texts of the message boxes are joined before the search, so the warning is found
    // whichever box showed it.
    EXPECT_TRUE(Boxes.Texts.join(u'\n').contains(QStringLiteral("Данная учетная запись защищена от изменений и удаления")));
    EXPECT_FALSE(form->BlockForOtherAdmins()->CustomVisible());
    form->EditForm()->ForceClose();

    // The own record shows the protection box and opens for changes.
    TUserForm *own = OpenUser(global().UserSession().User());
    EXPECT_FALSE(own->EditForm()->ReadOnly());
    EXPECT_TRUE(own->BlockForOtherAdmins()->CustomVisible());
    own->EditForm()->ForceClose();
}

TEST_F(BackOfficeWindow, TheUserDialogStoresTheRightsAndPastesOnlyItsOwnFormat)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    const TID user = AddUser(QStringLiteral("Петров Иван"), QStringLiteral("ivan"));
    TUserForm *form = OpenUser(user);
    // The mode is not set by AddUser: the dialog derives it from the stored rights, here a read
    // list with one item.
    EXPECT_EQ(form->RightsMode()->SelectedValue(), urmLimited);
    ASSERT_GT(form->List()->count(), 3);
    TAccessItem *clients = nullptr;
    // The item is looked up by name because its place in the list depends on which sections are
    // registered.
    for (int i = 0; i < form->List()->count(); ++i)
        if (form->List()->ItemAt(i)->ItemName == QStringLiteral("Clients"))
            clients = form->List()->ItemAt(i);
    ASSERT_NE(clients, nullptr);
    EXPECT_TRUE(clients->Read);
    EXPECT_FALSE(clients->Write);

    // Granting everything gives the longest write list to compare with. Everything is then denied,
    // so a paste that works, or one that wrongly changes something, shows up in WriteItems.
    form->AllowDenyAll(true);
    const QString allowed = form->RightsTexts().WriteItems;
    form->CopyRights();
    form->AllowDenyAll(false);
    QApplication::clipboard()->setText(QStringLiteral("не права"));
    try {
        form->PasteRights();
        // Reached when PasteRights accepts the foreign text without throwing.
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Буфер обмена не содержит данных в требуемом формате"));
    }
    EXPECT_TRUE(form->RightsTexts().WriteItems.isEmpty()) << "the rights stay as they were";
    // The text is built directly from the full list, so this paste does not depend on the earlier
    // copy. WriteItems was empty until now and must equal the full list afterwards.
    QApplication::clipboard()->setText(UserRightsToClipboardText({allowed, allowed, QString()}));
    form->PasteRights();
    EXPECT_EQ(form->RightsTexts().WriteItems, allowed);
    form->EditForm()->ApplyValues();
    // The lock is held from Locate to the last read, so the table stays on this user's record
    // while its fields are compared.
    TTableReadLock lock(Users());
    ASSERT_TRUE(Users()->Locate(user));
    EXPECT_EQ(Users()->WriteItems()->AsVariant().ToText(), allowed);
    // Saving the rights must leave the password alone: the stored value still matches the one
    // AddUser encoded.
    EXPECT_TRUE(SamePasswords(Users()->Password()->AsVariant().ToText(), QStringLiteral("secret")));
}

TEST_F(BackOfficeWindow, TheRestrictionDialogOffersWhatTheItemAllows)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    {
        TAccessItems items;
        // The item's flags decide which rows the dialog makes. With the execution period as its
        // one flag, the rows for owner, creation date and mark do not exist and their accessors
        // return null.
        TAccessItem *item = items.Add(QStringLiteral("Orders"), QStringLiteral("Заказы"), 5,
                                      aioCanRestrictByExecutionPeriod);
        item->Read = true;
        TAccessItemAddits addits;
        // A day count without the period itself being switched on: the dialog must keep the 3 but
        // hide its row.
        addits.ExecutionDaysBefore = 3;
        TUserAccessItemForm form(QStringLiteral("Просмотр Заказы"));
        // OKClick later writes into this same addits object, so it has to outlive the form.
        // Declaring it before the form ensures that.
        form.Setup(*item, addits);
        EXPECT_EQ(form.OwnerOnlyRow(), nullptr);
        EXPECT_EQ(form.CreateDateOnlyRow(), nullptr);
        EXPECT_EQ(form.MarkOnlyRow(), nullptr);
        ASSERT_NE(form.ExecutionPeriodRow(), nullptr);
        EXPECT_FALSE(form.ExecutionDaysBeforeRow()->Visible());
        form.ExecutionPeriodRow()->SetChecked(true);
        EXPECT_TRUE(form.ExecutionDaysBeforeRow()->Visible());
        EXPECT_TRUE(form.ExecutionDaysAfterRow()->Visible());
        // Entered while the row is shown, then hidden by unticking the period. OK still stores the
        // 2 beside the untouched 3, and IsEmpty() ignores both counts because ExecutionPeriod is
        // false.
        form.ExecutionDaysAfterRow()->SetValue(QStringLiteral("2"));
        form.ExecutionPeriodRow()->SetChecked(false);
        EXPECT_FALSE(form.ExecutionDaysAfterRow()->Visible());
        form.OKClick();
        EXPECT_FALSE(addits.ExecutionPeriod);
        EXPECT_EQ(addits.ExecutionDaysBefore, 3);
        EXPECT_EQ(addits.ExecutionDaysAfter, 2);
        EXPECT_TRUE(addits.IsEmpty()) << "the hidden day counts are no restriction";
    }
    {
        TAccessItems items;
        TAccessItem *item = items.Add(ClientsTable, nullptr, nullptr, aioCanRestrictByMark);
        ASSERT_NE(item, nullptr);
        item->Write = true;
        TAccessItemAddits addits;
        TUserAccessItemForm form(QStringLiteral("Редактирование Клиенты"));
        form.Setup(*item, addits);
        EXPECT_NE(form.MarkOnlyRow(), nullptr);
        EXPECT_NE(form.ExceptMarkRow(), nullptr);
        EXPECT_EQ(form.OrMarksRow(), nullptr) << "only marks: no alternative marks";
        EXPECT_EQ(form.OwnerOnlyRow(), nullptr);
    }
    {
        // With the owner flag added to the mark flag there are two kinds of restriction to
        // combine, and the row for alternative marks appears.
        TAccessItems items;
        TAccessItem *item = items.Add(ClientsTable, nullptr, nullptr,
                                      aioCanRestrictByMark | aioCanRestrictByRecordOwner);
        TAccessItemAddits addits;
        addits.OwnerOnly = true;
        TUserAccessItemForm form(QStringLiteral("Просмотр Клиенты"));
        form.Setup(*item, addits);
        EXPECT_NE(form.OrMarksRow(), nullptr);
        // A set OwnerOnly is shown as choice 1. Choosing 0 and pressing OK clears it again.
        EXPECT_EQ(form.OwnerOnlyRow()->SelectedValue(), 1);
        form.OwnerOnlyRow()->SetSelectedValue(0);
        form.OKClick();
        EXPECT_FALSE(addits.OwnerOnly);
    }
}

TEST_F(BackOfficeWindow, TheServiceDialogKeepsPricesOnlyWhereTheyMeanSomething)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    auto *services = static_cast<TServicesTable *>(ServicesTable);
    // One row of the table: what is entered in the dialog (Mode, Hidden, WithPrice), then whether
    // the save goes through and whether a price is left in the record.
    struct Case {
        int Mode;
        bool Hidden;
        bool WithPrice;
        bool Saves;
        bool PriceKept;
    };
    // An individual price drops the amount entered, a fixed one keeps it. A hidden service with a
    // fixed price is saved without an amount and refused with one. The percentage modes are saved
    // with no price.
    const Case cases[] = {
        {spmIndividual, false, true, true, false},
        {spmFixed, false, true, true, true},
        {spmFixed, true, false, true, false},
        {spmFixed, true, true, false, false},
        {spmPercentOfMain, true, false, false, false},
        {spmPercentOfFirstDay, true, false, false, false},
    };
    // Answers in place of the price dialog, which would otherwise wait for a user: one price of
    // 500 from 1 January 2024, confirmed by returning true.
    SetPriceBindDialog([](const QString &, TPriceFieldMode, const TTlmFieldOptions &,
                          QString &AValueStr, TPricePacket &APacket, bool) {
        AValueStr = QStringLiteral("500");
        APacket = {{EncodeDate(2024, 1, 1), QStringLiteral("500")}};
        return true;
    });
    for (const Case &c : cases) {
        // Gives each case its own number in a failure message: ten times the mode, plus 2 if
        // hidden, plus 1 if priced. A hidden service with a price thus ends in 3 more than its
        // mode's base.
        SCOPED_TRACE(c.Mode * 10 + int(c.Hidden) * 2 + int(c.WithPrice));
        auto *form = new TServiceForm;
        form->Prepare(services);
        form->ExecuteAdd(TAddFormParams(services), QStringLiteral("Добавление услуги или товара"));
        form->Binds()->FindByField(services->NameField())
            ->SetAsVariant(TVariant(QStringLiteral("Уборка")));
        form->Binds()->Get(form->PriceModeRow())->SetAsVariant(TVariant(c.Mode));
        if (c.WithPrice) {
            auto *price = dynamic_cast<TPriceInEditBind *>(form->Binds()->FindByField(services->Price()));
            ASSERT_NE(price, nullptr);
            // The price goes in through the bind's own editing path, which calls the function set
            // above, so the bind receives both the text and the price packet.
            ASSERT_TRUE(price->EditPrices());
        }
        // Filled in for all modes on purpose: after saving in the individual or fixed mode the
        // percentage must be null, which proves that the save cleared it.
        form->Binds()->FindByField(services->PricePercent())->SetAsVariant(TVariant(10.0));
        form->Binds()->FindByField(services->Hidden())->SetAsVariant(TVariant(c.Hidden));
        // Both outcomes share one block. A save that goes through must be expected by the case,
        // and a refusal must be expected and carry the message about hidden services with a price.
        try {
            form->ApplyValues();
            EXPECT_TRUE(c.Saves);
            // Ends with the try block, so the table is unlocked again before the form is closed.
            TTableReadLock lock(services);
            ASSERT_TRUE(services->Locate(form->RecordID()));
            EXPECT_EQ(!services->Price()->IsNull(), c.PriceKept);
            if (c.Mode == spmIndividual || c.Mode == spmFixed) {
                EXPECT_TRUE(services->PricePercent()->IsNull());
            }
        } catch (const Exception &e) {
            EXPECT_FALSE(c.Saves);
            EXPECT_EQ(e.Message(), sHiddenServiceWithPrice) << e.Message().toStdString();
        }
        // Closes the form after a refused save too, so no case leaves its dialog open for the next
        // one.
        form->ForceClose();
    }
    // The function is set globally and would otherwise stay in place for tests run later in the
    // same process.
    SetPriceBindDialog({});
}
