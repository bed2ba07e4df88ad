// Advertising campaigns: the root of a campaign through its parents.
#include "MoneyTablesFixture.h"

#include <gtest/gtest.h>

namespace
{

TEST(CampaignsTest, RootFollowsParentsAndStopsOnLoopsAndMissingParents)
{
    MoneyTablesDataBase db;
    auto *campaigns = static_cast<TAdvertisingCampaignsTable *>(AdvertisingCampaignsTable);
    const auto add = [&](const QString &AName) { return db.AddNamed(campaigns, AName); };
    const auto setParent = [&](const TID &AID, const TID &AParent) {
        EditRecord(campaigns, AID, [&] { campaigns->ParentAdvertisingCampaign()->SetValue(AParent); });
    };
    const TID top = add(QStringLiteral("Весна")), middle = add(QStringLiteral("Радио")),
              leaf = add(QStringLiteral("Утро"));
    setParent(middle, top);
    setParent(leaf, middle);
    const TID a = add(QStringLiteral("A")), b = add(QStringLiteral("B"));
    // Two campaigns that are each other's parent: a walk without a check for loops would never
    // end.
    setParent(a, b);
    setParent(b, a);
    const TID self = add(QStringLiteral("Сама"));
    setParent(self, self);
    const TID gone = add(QStringLiteral("Удаленная")), orphan = add(QStringLiteral("Сирота"));
    setParent(orphan, gone);
    // The parent is deleted after the link was made, so the orphan keeps an ID that no record has.
    campaigns->BeginUpdate();
    ASSERT_TRUE(campaigns->Locate(gone));
    campaigns->Delete();
    campaigns->EndUpdate();

    // The expected roots of a loop fit a walk that counts from the first parent: from a it meets
    // b, a, b, so b is the first one repeated. For the orphan the root is the missing parent's ID
    // itself, not the orphan.
    const struct {
        TID Campaign, Root;
    } cases[] = {{top, top}, {middle, top}, {leaf, top}, {a, b},
                 {b, a},     {self, self},  {orphan, gone}};
    const auto root = [&](const TID &ACampaign) {
        TTableReadLock lock(campaigns);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // lambda that returns one.
        EXPECT_TRUE(campaigns->Locate(ACampaign));
        const TID result = campaigns->RootAdvertisingCampaign()->Value();
        EXPECT_EQ(campaigns->Cur(), ACampaign); // the walk puts the cursor back
        return result;
    };
    for (const auto &c : cases)
        EXPECT_EQ(root(c.Campaign), c.Root) << c.Campaign.toStdString();
    // A new parent makes the root computed again.
    setParent(middle, a);
    EXPECT_EQ(root(middle), a); // into the loop: the first campaign met twice
}

} // namespace
