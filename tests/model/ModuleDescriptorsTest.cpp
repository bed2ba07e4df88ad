/*
 * Checks the module registry from three sides: the content and order of the shared list, the rules
 * for adding to a list, and the conversion between codes and comma text. The first test only reads
 * the global ModuleDescriptors(), to which other units can add modules of their own. The second
 * builds a local TModuleDescriptors, so its made-up modules do not reach the shared list.
 */
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

TEST(ModuleDescriptors, TheSystemModulesInTheirListOrder)
{
    // The codes of the module list, in its order.
    const TIntegerDynArray expected = {
        630,   16777216, 47,    8192,      22,        560,  32768, 32770, 28,   1073741824, 131072,
        24,    16,       18,    15,        16385,     17,   513,   512,   16386, 16384,      16387,
        8194,  40,       128,   8,         64,        19,   41,    2,     7,    256,        257,
        258,   640,      1048576, 32,      33554432,  590,  8388607, 536870912, 536870913, 4096,
        33,    50,       32778, 1,         6,         2048, 32775, 1024,  26,   29,         21};
    // Guards the table above against a code lost or doubled while it is edited.
    ASSERT_EQ(expected.size(), 54);
    const TModuleDescriptors &modules = ModuleDescriptors();
    // Codes not in the expected table are passed over, so a module added by another unit does not
    // break the comparison; only the relative order of the known ones counts.
    TIntegerDynArray listed;
    for (int i = 0; i < modules.Count(); ++i)
        if (expected.contains(modules.Items(i)->Code))
            listed << modules.Items(i)->Code;
    EXPECT_EQ(listed, expected);
    // Equal neighbours are allowed, since several modules may share a weight.
    for (int i = 1; i < modules.Count(); ++i)
        EXPECT_LE(modules.Items(i - 1)->SortWeight, modules.Items(i)->SortWeight);

    const int orders = modules.IndexOfModuleByCaption(QStringLiteral("Заказы на услуги и товары"));
    const int depot = modules.IndexOfModuleByCaption(QStringLiteral("Склад"));
    ASSERT_GE(orders, 0);
    EXPECT_EQ(depot, orders + 1);
    // The search by caption is case-sensitive, and -1 means not found.
    EXPECT_EQ(modules.IndexOfModuleByCaption(QStringLiteral("склад")), -1);
    EXPECT_EQ(modules.IndexOfModuleByCode(24), depot);
    EXPECT_EQ(modules.IndexOfModuleByCode(999), -1);
    EXPECT_EQ(modules.ItemByCode(999), nullptr);

    const TModuleDescriptor *act = modules.ItemByCode(8194);
    EXPECT_EQ(act->NeededModules(), TIntegerDynArray({16, 16384}));
    EXPECT_EQ(act->ImageIndex, 149);
    EXPECT_EQ(modules.ItemByCode(6)->OwnerCode, 1);
    EXPECT_EQ(modules.ItemByCode(26)->Link, QStringLiteral("fileserver"));
    EXPECT_TRUE(modules.ItemByCode(512)->Options.testFlag(moDeprecatedModule));
}

TEST(ModuleDescriptors, EqualWeightsKeepRegistrationOrderAndARepeatCompletesTheModule)
{
    // The weights 20, 10, 20 and 5 give Z, A, B, C. B and C are equal at 20 and stay in the order
    // they were added, so the sort has to be stable.
    TModuleDescriptors modules;
    modules.Add(0, 1, 20, 0, "B", "", "", {});
    modules.Add(0, 2, 10, 0, "A", "", "", {});
    modules.Add(0, 3, 20, 0, "C", "", "", {});
    modules.Add(0, 4, 5, 0, "Z", "", "", {});
    QStringList captions;
    for (int i = 0; i < modules.Count(); ++i)
        captions << modules.Items(i)->Caption;
    EXPECT_EQ(captions, QStringList({"Z", "A", "B", "C"}));

    // The implementing unit registers its module again: the place and
    // caption stay, its description and check join.
    TTlmTable *table = nullptr;
    // Code 1 is already there, so Add returns the existing descriptor. The new weight 99 and the
    // caption "Other" are ignored, and the empty description and link are filled in.
    TModuleDescriptor *again =
        modules.Add(0, 1, 99, 7, "Other", "Описание", "key", moRecommended, &table);
    EXPECT_EQ(modules.Count(), 4);
    EXPECT_EQ(again, modules.Items(2));
    EXPECT_EQ(again->Caption, QStringLiteral("B"));
    EXPECT_EQ(again->SortWeight, 20);
    EXPECT_EQ(again->Description, QStringLiteral("Описание"));
    EXPECT_EQ(again->Link, QStringLiteral("key"));
    EXPECT_EQ(again->TableVar, &table);
    // NeedModules returns the descriptor, so calls can be chained, and code 3 named twice is kept
    // once.
    again->NeedModules({3, 4})->NeedModule(3);
    EXPECT_EQ(again->NeededModules(), TIntegerDynArray({3, 4}));
}

TEST(ModuleDescriptors, ModuleCodesAsText)
{
    // The word "Recommended" stands for four codes, but only in this exact spelling. Anything else
    // that is not a number becomes 0 and keeps its place in the list, while an empty text gives an
    // empty list and not a single 0.
    const struct {
        const char *Text;
        TIntegerDynArray Codes;
    } cases[] = {
        {"Recommended", {16777216, 1073741824, 16, 26}},
        {"5,x,7", {5, 0, 7}},
        {"", {}},
        {"42", {42}},
        {"recommended", {0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommaTextToModuleCodes(QString::fromLatin1(c.Text)), c.Codes) << c.Text;
    // The way back writes plain codes: the four recommended ones do not turn into the word again.
    EXPECT_EQ(ModuleCodesToCommaText({16777216, 1073741824, 16, 26}),
              QStringLiteral("16777216,1073741824,16,26"));
    EXPECT_EQ(ModuleCodesToCommaText({}), QString());
    const TIntegerDynArray codes = {5, 0, 7, 2048};
    EXPECT_EQ(CommaTextToModuleCodes(ModuleCodesToCommaText(codes)), codes);
}
