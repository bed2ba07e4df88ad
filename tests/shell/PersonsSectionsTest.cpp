// The clients and partners sections in the main window: where they stand,
// their commands and the rights they declare.
#include "MainFormFixture.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/persons/unPersonForms.h"
#include "forms/persons/unPersonsViews.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unAccessItems.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <gtest/gtest.h>

namespace
{

QStringList PersonsSectionsCommands(const TViewItem *AItem)
{
    QStringList captions;
    for (const TCommand &c : AItem->Commands())
        captions << c.Caption;
    return captions;
}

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
        Window.TrySetWorkingMode(AddLocalAccount(QStringLiteral("Persons")), QStringLiteral("1"),
                                 QStringLiteral("1"));
    }
    ~PersonsSections() override { Window.close(); }
    TMainForm Window;
};

} // namespace

TEST_F(PersonsSections, ClientsAndPartnersStandInTheirColumnsWithTheirCommands)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TViewsContainer *views = Window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    TViewItem *clients = views->Columns(1)->FindItem(ClientsTable);
    ASSERT_NE(clients, nullptr);
    auto *table = dynamic_cast<TClientsTable *>(ClientsTable);
    ASSERT_NE(table, nullptr);
    QStringList expected;
    const bool companies = table->IsCompany()->Active();
    if (companies)
        expected << QStringLiteral("Организация");
    expected << QStringLiteral("Рассчитать статусы заказов")
             << QStringLiteral("Объединить дубликаты...");
    if (companies)
        expected << QStringLiteral("Преобразовать в организацию...");
    expected << QStringLiteral("Уменьшить размер изображений...");
    EXPECT_EQ(PersonsSectionsCommands(clients), expected);
    EXPECT_FALSE(clients->GridFormOptions().Contains(gfoDisablePrint));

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
    TClientsView().FillAccessItems(items);
    TAccessItem *clients = items.Find(ClientsTable->TableUserAccessItemName());
    ASSERT_NE(clients, nullptr);
    for (const char *name : {"Clients.Contact", "Clients.Birthday", "Clients.Notes",
                             "Clients.Print", "Clients.Unite"}) {
        TAccessItem *feature = items.Find(QString::fromLatin1(name));
        ASSERT_NE(feature, nullptr) << name;
        EXPECT_EQ(feature->Owner(), clients) << name;
    }
}
