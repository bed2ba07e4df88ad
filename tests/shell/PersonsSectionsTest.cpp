// The clients and partners sections in the main window: where they stand,
// their commands (the send commands open the task dialog for the selected
// persons) and the rights they declare.
#include "../forms/OpenWindows.h"
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "messaging/unEmail.h"
#include "messaging/unMessaging.h"
#include "messaging/unRecipientsTable.h"
#include "messaging/unSMS.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/persons/unPersonForms.h"
#include "forms/persons/unPersonsViews.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace
{

// Logs in to a main window and checks what the client and partner sections offer there, both as
// data and by running it. The fixture's constructor brings the window up to working mode, and the
// tests then read the view items: captions are compared as lists, and a command is run by calling
// its click handler with a grid. That grid's selection decides who receives a message, so persons
// are added and selected first. Tests of the send commands log in a second time with more modules
// on, and put a function in place of the template picker so that no dialog waits for a user.
QStringList PersonsSectionsCommands(const TViewItem *AItem)
{
    QStringList captions;
    for (const TCommand &c : AItem->Commands())
        captions << c.Caption;
    return captions;
}

// The login runs in the constructor, where fatal assertions cannot be used, so each test begins by
// asserting amWorking itself.
class PersonsSections : public ::testing::Test, public MainFormFixture
{
protected:
    PersonsSections()
    {
        RegisterGridForms();
        RegisterPersonForms();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        Account = AddLocalAccount(QStringLiteral("Persons"));
        Window.TrySetWorkingMode(Account, QStringLiteral("1"), QStringLiteral("1"));
    }
    ~PersonsSections() override
    {
        // A test may have set a function that refers to its own local variables, which are gone by
        // now, so it is cleared before the windows close.
        SetSelectRecordFormExecute({});
        CloseRecordWindows();
        Window.close();
    }
    // Logs in again with the SMS, e-mail and partners modules on.
    void ReloginWithChannels()
    {
        // The new modules are added to those already enabled, so what the first login offered
        // stays on.
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        modules << ModuleSMS << ModuleEmail << ModulePartners;
        // The list is stored while the session is still open; the login below then picks it up.
        GeneralValues()->SetValues(GeneralValueModules, ModuleCodesToCommaText(modules));
        ASSERT_TRUE(Window.CloseUserSession(false));
        Window.SetLoginMode();
        Window.TrySetWorkingMode(Account, QStringLiteral("1"), QStringLiteral("1"));
        // A fatal assertion leaves only this helper and not the calling test, which goes on with
        // its own checks.
        ASSERT_EQ(Window.AppMode(), amWorking);
    }
    // Persons of those names.
    TIDs AddPersons(TTlmTable *ATable, const QStringList &ANames)
    {
        TIDs ids;
        Window.DataBase()->BeginTransaction(etpNormal);
        for (const QString &name : ANames)
            ids << AppendPosted(ATable, [&] { ATable->NameField()->SetAsVariant(TVariant(name)); });
        Window.DataBase()->EndTransaction();
        return ids;
    }
    // Selects the records once the grid shows them (it takes new records in
    // as its events come).
    static void SelectWhenShown(TGridSubForm *AGrid, const TIDs &AIDs)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            AGrid->Core().SetSelectedIDs(AIDs);
        } while (AGrid->Core().SelectedIDs().size() < AIDs.size() && waited.elapsed() < 5000);
        // Turns a timeout into a failure. Only the counts are compared, not the IDs.
        ASSERT_EQ(AGrid->Core().SelectedIDs().size(), AIDs.size());
    }
    // The caption must match exactly, dots included, and the first match wins. Null means the item
    // has no such command, so callers assert the result before they use it.
    static const TCommand *FindCommand(const TViewItem *AItem, const QString &ACaption)
    {
        for (const TCommand &c : AItem->Commands())
            if (c.Caption == ACaption)
                return &c;
        return nullptr;
    }
    TMainForm Window;
    // Kept so that the second login uses the same account as the first.
    TDataBaseAccount *Account = nullptr;
};

} // namespace

TEST_F(PersonsSections, ClientsAndPartnersStandInTheirColumnsWithTheirCommands)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TViewsContainer *views = Window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    // Only this one column is searched, so a section standing in another column gives null and
    // fails the test.
    TViewItem *clients = views->Columns(1)->FindItem(ClientsTable);
    ASSERT_NE(clients, nullptr);
    auto *table = dynamic_cast<TClientsTable *>(ClientsTable);
    ASSERT_NE(table, nullptr);
    QStringList expected;
    // This setting decides three expectations: clients have five commands with companies and three
    // without, partners have two or none.
    const bool companies = table->IsCompany()->Active();
    if (companies)
        expected << QStringLiteral("Организация");
    expected << QStringLiteral("Рассчитать статусы заказов")
             << QStringLiteral("Объединить дубликаты...");
    if (companies)
        expected << QStringLiteral("Преобразовать в организацию...");
    expected << QStringLiteral("Уменьшить размер изображений...");
    // The whole list is compared, so order counts too. No send command is expected here, because
    // this login runs without the modules that ReloginWithChannels adds.
    EXPECT_EQ(PersonsSectionsCommands(clients), expected);
    EXPECT_FALSE(clients->GridFormOptions().Contains(gfoDisablePrint));

    // Partners are optional after the plain login, so their part is skipped when the table is null
    // or inactive.
    if (PartnersTable && PartnersTable->Active()) {
        TViewItem *partners = views->Columns(2)->FindItem(PartnersTable);
        ASSERT_NE(partners, nullptr);
        EXPECT_EQ(PersonsSectionsCommands(partners).size(), companies ? 2 : 0);
    }
}

TEST_F(PersonsSections, TheClientsRightsHoldTheirFeatures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TAccessItems items;
    // The view is a temporary made just to fill the list; the window's own sections take no part.
    TClientsView().FillAccessItems(items);
    TAccessItem *clients = items.Find(ClientsTable->TableUserAccessItemName());
    ASSERT_NE(clients, nullptr);
    for (const char *name : {"Clients.Contact", "Clients.Birthday", "Clients.Notes",
                             "Clients.Print", "Clients.Unite"}) {
        TAccessItem *feature = items.Find(QString::fromLatin1(name));
        ASSERT_NE(feature, nullptr) << name;
        // Compares pointers: the owner must be the very item found above, not another one of the
        // same name.
        EXPECT_EQ(feature->Owner(), clients) << name;
    }
}

TEST_F(PersonsSections, TheSendCommandsOpenTheTaskDialogForTheSelectedPersons)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    // The commands come with the channels' modules, at the next login.
    ReloginWithChannels();
    // Shows that the second login really switched the channels on, before any command is looked
    // for.
    ASSERT_TRUE(SMSTasksTable && SMSTasksTable->Active());
    ASSERT_TRUE(EmailTasksTable && EmailTasksTable->Active());
    QString asked;
    // Returning false stands for a cancelled choice, after which the dialog is still expected to
    // open. The caption is kept to prove that the question was asked.
    SetSelectRecordFormExecute([&](const QString &ACaption, TTlmTable *, TID &, int) {
        asked = ACaption;
        return false;
    });
    for (TTlmTable *persons : {ClientsTable, PartnersTable}) {
        ASSERT_TRUE(persons && persons->Active());
        SCOPED_TRACE(persons->TableName().toStdString());
        const QString whom = persons == ClientsTable ? QStringLiteral("клиентам") : QStringLiteral("партнерам");
        TIDs chosen = AddPersons(persons, {QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Вера")});
        // The third person stays in the table but is not selected, so a count of two recipients
        // shows that the selection was used and not the whole table.
        chosen.removeLast();
        auto *grid = qobject_cast<TGridSubForm *>(Window.ShowTable(persons, {}));
        ASSERT_NE(grid, nullptr);
        SelectWhenShown(grid, chosen);
        TViewItem *item = Window.ViewsContainer()->FindItem(persons);
        ASSERT_NE(item, nullptr);
        for (const bool email : {false, true}) {
            SCOPED_TRACE(email ? "e-mail" : "SMS");
            const TCommand *command =
                FindCommand(item, email ? QStringLiteral("Отправить e-mail") : QStringLiteral("Отправить сообщение"));
            ASSERT_NE(command, nullptr);
            // For clients and SMS the placeholder gives "Отправить сообщение выбранным
            // клиентам...".
            EXPECT_EQ(command->Hint, (email ? QStringLiteral("Отправить электронное письмо выбранным %1...")
                                            : QStringLiteral("Отправить сообщение выбранным %1..."))
                                         .arg(whom));
            EXPECT_TRUE(command->Options.testFlag(coNeedAnySelected));
            // Emptied on each pass, so the caption checked below can only come from this click.
            asked.clear();
            command->OnClick(grid);
            EXPECT_EQ(asked, QStringLiteral("Выберите шаблон. Либо нажмите Отмена, чтобы отправить без шаблона"));
            auto *task = NewestVisibleWindow<TMessagingTaskForm>();
            ASSERT_NE(task, nullptr);
            EXPECT_EQ(task->IsEmail(), email);
            EXPECT_EQ(task->Recipients()->RecordCount(), 2);
            // Together with the count of two, finding both persons shows that the recipients are
            // exactly the chosen ones.
            for (const TID &id : chosen)
                EXPECT_FALSE(task->Recipients()->FindPersonRow(persons, id).isEmpty());
            // Closed on each pass, so the next search for the newest window cannot return this
            // dialog.
            CloseRecordWindows();
        }
    }
}

// The clients section with its send commands, and the e-mail dialog they
// open.
TEST_F(PersonsSections, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ReloginWithChannels();
    ScreenshotSaver shots;
    const TIDs clients = AddPersons(ClientsTable, {QStringLiteral("Анна Иванова"), QStringLiteral("Борис Петров"),
                                                   QStringLiteral("Вера Сидорова")});
    auto *grid = qobject_cast<TGridSubForm *>(Window.ShowTable(ClientsTable, {}));
    ASSERT_NE(grid, nullptr);
    // Two of the three are selected, so the picture shows both selected and unselected rows.
    SelectWhenShown(grid, clients.mid(0, 2));
    shots.Save(&Window, QStringLiteral("section-clients-send"));
    // Without a replacement the click would ask for a template; false lets it go straight on to
    // the dialog.
    SetSelectRecordFormExecute([](const QString &, TTlmTable *, TID &, int) { return false; });
    const TCommand *command = FindCommand(Window.ViewsContainer()->FindItem(ClientsTable),
                                          QStringLiteral("Отправить e-mail"));
    ASSERT_NE(command, nullptr);
    command->OnClick(grid);
    auto *task = NewestVisibleWindow<TMessagingTaskForm>();
    ASSERT_NE(task, nullptr);
    task->resize(900, 640);
    shots.Save(task, QStringLiteral("email-task-from-clients"));
}
