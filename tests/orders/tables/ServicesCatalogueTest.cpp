// The catalogue of services and goods: its price rule, badges and the
// warehouse mends.
#include "../PricingFixture.h"

#include "base/process/cuLayerImageIndexes.h"
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

namespace
{

// Runs the services table through arrays of cases and compares what it stores or returns with the
// expected values. The price cases go through this helper, which adds a record and returns its ID,
// so that the test can locate the record and read back its mode and derived name. The badge case
// swaps two shared hooks, the image indexes and the sign adder, and puts them back before it ends.
// The module case edits the database's module list and then refreshes each table itself.
TID SrvAddPriced(PricingDataBase &ADb, int AMode, int APercent)
{
    TServicesTable *s = ADb.services;
    return ADb.AddIn(s, [&] {
        s->NameField()->SetValue(QStringLiteral("Завтрак"));
        s->PriceMode()->SetValue(AMode);
        // A negative percent leaves PricePercent untouched. The first case relies on this: a
        // percent mode without a percent is read back as spmFixed with an empty name.
        if (APercent >= 0)
            s->PricePercent()->SetValue(APercent);
    });
}

} // namespace

TEST(ServicesCatalogue, ThePriceRuleAndItsName)
{
    PricingDataBase db;
    TServicesTable *s = db.services;
    struct Case {
        int Mode, Percent;
        int StoredMode;
        const char16_t *Name;
    };
    const Case cases[] = {
        {spmPercentOfMain, -1, spmFixed, u""},
        {spmPercentOfMain, 20, spmPercentOfMain, u"20% от основной стоимости заказа"},
        {spmPercentOfFirstDay, 50, spmPercentOfFirstDay, u"50% от стоимости первых суток"},
        {spmPercentOfLastDay, 5, spmPercentOfLastDay, u"5% от стоимости последних суток"},
        {spmIndividual, -1, spmIndividual, u"Рассчитывается индивидуально"},
    };
    for (const Case &c : cases) {
        const TID id = SrvAddPriced(db, c.Mode, c.Percent);
        ASSERT_TRUE(s->Locate(id));
        EXPECT_EQ(s->PriceMode()->Value(), c.StoredMode) << c.Mode;
        EXPECT_EQ(s->PriceName()->Value(), QString::fromUtf16(c.Name)) << c.Mode;
    }
    // A new record is priced by its price list.
    s->Append();
    EXPECT_EQ(s->PriceMode()->Value(), spmFixed);
    s->Cancel();
}

namespace
{

// Stands for the widget layer: badges and composed images by their keys.
class SrvImagesStandIn : public TLayerImageIndexes
{
public:
    int WithOver16(int ABase, int AOver, TLayerOverCorner) override
    {
        // Both parts stay readable in the result: base 21 with overlay 151 gives 1000 * 21 + 151 =
        // 21151.
        return 1000 * ABase + AOver;
    }
    int Grayscale(int AImageIndex) override { return AImageIndex; }
    int StyleDependent(int AImageIndex) override { return AImageIndex; }
};

} // namespace

TEST(ServicesCatalogue, ASignShowsItsBadgeWhateverTheFlags)
{
    SrvImagesStandIn images;
    SetLayerImageIndexes(&images);
    QStringList badges;
    TServicesTable::SetColoredSignImageAdder([&](const QString &ASign, TColor AColor) {
        badges << ASign + QLatin1Char('/') + QString::number(AColor);
        return 500;
    });
    struct Case {
        bool Depot, Hidden;
        const char *Sign;
        int Image;
    };
    // A non-empty sign wins over both flags. Without one, Hidden picks 21 instead of 45, and Depot
    // lays 151 over it.
    const Case cases[] = {
        {true, true, "B", 500},      {false, false, "B", 500}, {true, true, "", 21151},
        {true, false, "", 45151},    {false, true, "", 21},    {false, false, "", 45},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TServicesTable::GetImageIndexEx({}, c.Depot, 0xFF, QString::fromLatin1(c.Sign),
                                                  c.Hidden),
                  c.Image)
            << c.Depot << c.Hidden << c.Sign;
    // Two entries after six calls show that the adder is asked only when there is a sign. The
    // colour 0xFF is written in decimal, hence 255.
    EXPECT_EQ(badges, QStringList({"B/255", "B/255"}));
    // The adder captures the local badges by reference, so it must not stay installed after the
    // test.
    TServicesTable::SetColoredSignImageAdder({});
    // Without the widget layer a badge is the table's image.
    EXPECT_EQ(TServicesTable::GetImageIndexEx({}, false, 0xFF, QStringLiteral("B"), false), 45);
    // images lives on the stack, so its address is withdrawn before the test returns.
    SetLayerImageIndexes(nullptr);
}

TEST(ServicesCatalogue, RulesAndTheirModules)
{
    {
        PricingDataBase db;
        const TTlmTableDescriptor *rules = TableDescriptors().Find(&ServiceRulesTable);
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(rules->TableName(), QStringLiteral("ServiceRules"));
        EXPECT_EQ(rules->CharName(), QStringLiteral("D2"));
        EXPECT_EQ(rules->Options(), TTlmTableOptions(etoAllowImport));
        db.CheckTableCreated(&ServiceRulesTable);
        ServiceRulesTable->IncRefCount();
        auto *table = static_cast<TServiceRulesTable *>(ServiceRulesTable);
        EXPECT_EQ(table->TableCaption(), QStringLiteral("Правила прихода/расхода товара"));
        EXPECT_EQ(table->Service()->Caption(), QStringLiteral("Товар"));
        EXPECT_TRUE(db.services->UseInDepot()->Active());
        // Without the warehouse module its switches and rules are off.
        db.Modules.removeAll(ModuleDepot);
        // The module list is edited first and each table is refreshed after it; the Active checks
        // below depend on both calls.
        db.services->UpdateActiveByModules();
        table->UpdateActiveByModules();
        EXPECT_FALSE(db.services->DepotInstances()->Active());
        EXPECT_FALSE(table->Active());
    }
}
