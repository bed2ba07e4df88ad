/*
 * Builds a tree of access items from tables and named features and checks what each item takes
 * from its source. The tables come from a fake database and are added first, then the features,
 * which are looked up by name. The last step switches a table's module off and tries to add that
 * table again.
 */
#include "../engine/TlmTableFixture.h"

#include "model/rights/unAccessItems.h"

#include <gtest/gtest.h>

TEST(AccessItems, TablesAndFeaturesInTheTree)
{
    FakeDataBase db;
    auto *clients = db.Add<PersonsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    clients->SetTableCaption(QStringLiteral("Клиенты"));
    clients->SetImageIndex(24);
    auto *orders = db.Add<PersonsTestTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    // This table gets only view node settings and the one above only table settings, so the two
    // items show that the caption and image can come from either source.
    orders->SetViewNodeCaption(QStringLiteral("Заказы"));
    orders->SetViewNodeImageIndex(5);

    TAccessItems items;
    TAccessItem *ordersItem = items.Add(orders);
    ASSERT_NE(ordersItem, nullptr);
    EXPECT_EQ(ordersItem->ItemName, orders->TableUserAccessItemName());
    EXPECT_EQ(ordersItem->Caption, QStringLiteral("Заказы"));
    EXPECT_EQ(ordersItem->ImageIndex, 5);
    EXPECT_EQ(ordersItem->Mode, amReadWrite);
    // Passing ordersItem puts the new item ahead of it: clientsItem is the root's first sub-item
    // although it was added second.
    TAccessItem *clientsItem = items.Add(clients, nullptr, ordersItem);
    EXPECT_EQ(clientsItem->Caption, QStringLiteral("Клиенты"));
    EXPECT_EQ(clientsItem->ImageIndex, 24);
    EXPECT_EQ(items.FirstSub(), clientsItem);

    TAccessItem *del = items.AddWriteFeature(QStringLiteral("Orders.Delete"), "Удаление", 1);
    del->SetOwner(ordersItem);
    TAccessItem *analytics = items.AddReadFeature(QStringLiteral("All.Analytics"), "Анализ", 2,
                                                  aioNoDependentByOwner);
    EXPECT_EQ(del->Mode, amWriteAccess);
    EXPECT_EQ(analytics->Mode, amReadAccess);
    EXPECT_EQ(items.Find(QStringLiteral("Orders.Delete")), del);
    EXPECT_EQ(items.Find(QStringLiteral("All.Analytics")), analytics);
    // Names are matched with their letter case.
    EXPECT_EQ(items.Find(QStringLiteral("orders.delete")), nullptr);
    EXPECT_EQ(items.Add(QStringLiteral("Users"), "Пользователи", 3)->Owner(), &items);

    // A table whose module is off has no item.
    clients->NeedModule(999);
    // NeedModule alone is not relied on here; Active is worked out again by this call.
    clients->UpdateActiveByModules();
    ASSERT_FALSE(clients->Active());
    EXPECT_EQ(items.Add(clients), nullptr);
}
