/*
 * Checks the module conditions, the enumeration lists whose items can carry such a condition, and
 * the form in which access additions are kept in a knot. A TModuleDepending has one list of
 * modules that must all be enabled and one of which a single module is enough; an item with a
 * condition is active by the same rule. Copying an enumeration gives it items and conditions of
 * its own. The additions are written to knot parameters and loaded back to show that nothing is
 * lost.
 */
#include "base/knots/cuKnot.h"
#include "base/process/cuEnum.h"

#include <gtest/gtest.h>

TEST(ModuleDepending, Conditions)
{
    struct Case {
        TIntegerDynArray need, needAny, enabled;
        bool active;
        TIntegerDynArray missing;
    };
    // The missing list is not simply the reverse of active. With 1 or 6 needed and 6 enabled the
    // condition holds, yet 1 is still reported. In the failing mixed row 16 comes first, from the
    // required list, then 1 from the other.
    const Case cases[] = {
        {{}, {}, {}, true, {}},
        {{}, {}, {5}, true, {}},
        {{16}, {}, {16, 18}, true, {}},
        {{16}, {}, {18}, false, {16}},
        {{}, {1, 6}, {6}, true, {1}},
        {{}, {1, 6}, {16}, false, {1, 6}},
        {{16, 18}, {1, 6}, {18, 6}, false, {16, 1}},
        {{16, 16}, {}, {16}, true, {16}},
    };
    for (const Case &c : cases) {
        TModuleDepending d;
        for (int m : c.need)
            d.NeedModule(m);
        d.NeedAnyModule(c.needAny);
        EXPECT_EQ(d.ActiveForEnabledModules(c.enabled), c.active);
        EXPECT_EQ(d.CalcNeededModules(c.enabled), c.missing);
    }
    TModuleDepending a, b;
    a.NeedModule(1);
    b.NeedModule(1);
    b.NeedModule(2);
    b.NeedAnyModule({7, 7});
    // Add merges and drops duplicates: {1} with {1, 2} gives {1, 2}, and {7, 7} arrives as {7}.
    // Assign below copies the lists as they are, duplicates included.
    a.Add(b);
    EXPECT_EQ(a.Need(), TIntegerDynArray({1, 2}));
    EXPECT_EQ(a.NeedAny(), TIntegerDynArray({7}));
    a.Assign(b);
    EXPECT_EQ(a.NeedAny(), TIntegerDynArray({7, 7}));
}

TEST(Enum, ItemsAndLookups)
{
    TEnum e;
    e.Add(1, 5, "Наличные");
    // Add returns the new item, so its conditions can be chained onto the call.
    e.Add(2, -1, "Карта", cioSeparatorBefore).NeedModule(16).NeedAnyModule({1, 6});
    TEnumItem &u = e.Add(3, -1, "Все");
    u.SetIsUnion(true);
    u.SetUnionIDs({1, 2});
    e.Add(2, -1, "Карта (старое)", cioDeprecated);
    // The position comes first. Inserting at 0 moves the first added item to index 1; with -1 the
    // item goes behind the union item, which stays at index 3.
    e.Insert(0, 0, -1, "Нет");
    e.Insert(-1, 3, -1, "Три");

    EXPECT_EQ(e.Count(), 6);
    EXPECT_EQ(e.Items(0).Caption(), "Нет");
    EXPECT_EQ(e.ItemByID(2)->Caption(), "Карта"); // the first of equal identifiers
    EXPECT_EQ(e.ItemByID(3)->Caption(), "Три");   // union items are skipped
    EXPECT_EQ(e.ItemByID(9), nullptr);
    EXPECT_EQ(e.ItemByCaption("карта"), nullptr); // exact comparison
    EXPECT_EQ(e.ItemByCaption("Карта")->ID(), 2);
    EXPECT_EQ(e.Items(1).ImageIndex(), 5);
    EXPECT_TRUE(e.Items(1).Active());

    TEnumItem &card = *e.ItemByID(2);
    // Both lists must be satisfied: 16 alone lacks one of 1 and 6.
    EXPECT_FALSE(card.ActiveForEnabledModules({16}));
    EXPECT_TRUE(card.ActiveForEnabledModules({16, 6}));
    EXPECT_TRUE(e.Items(1).ActiveForEnabledModules({}));
    card.SetCustomCaption("Банковская карта");
    EXPECT_EQ(card.Caption(), "Банковская карта");
    // An empty custom caption brings the item's own caption back.
    card.SetCustomCaption("");
    EXPECT_EQ(card.Caption(), "Карта");

    TEnum copy;
    copy.Assign(e);
    EXPECT_EQ(copy.Count(), 6);
    const TEnumItem &copied = *copy.ItemByID(2);
    EXPECT_NE(&copied, &card);
    EXPECT_EQ(copied.Options(), TEnumItemOptions(cioSeparatorBefore));
    ASSERT_NE(copied.ModuleDepending(), nullptr);
    EXPECT_NE(copied.ModuleDepending(), card.ModuleDepending());
    EXPECT_EQ(copied.ModuleDepending()->NeedAny(), TIntegerDynArray({1, 6}));
    EXPECT_EQ(copy.Items(3).UnionIDs(), TIntegerDynArray({1, 2}));
    copy.Items(2).Assign(e.Items(1)); // a plain item replaces the condition by none
    EXPECT_EQ(copy.Items(2).ModuleDepending(), nullptr);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(AccessItemAddits, KnotForm)
{
    TAccessItemAddits empty;
    TKnot knot("Right");
    empty.SaveToKnot(knot);
    EXPECT_EQ(knot.FirstParam(), nullptr);
    TAccessItemAddits loaded;
    // Set beforehand to show that loading resets a field whose parameter the knot lacks.
    loaded.OwnerOnly = true;
    loaded.LoadFromKnot(knot);
    EXPECT_TRUE(loaded.IsEmpty());

    TAccessItemAddits days;
    days.ExecutionDaysBefore = 3;
    days.ExecutionDaysAfter = 4;
    // The day counts matter only together with ExecutionPeriod: without it the additions count as
    // empty and the days are not written.
    EXPECT_TRUE(days.IsEmpty());
    TKnot noPeriod("Right");
    days.SaveToKnot(noPeriod);
    EXPECT_FALSE(noPeriod.HasParam("EB"));
    EXPECT_FALSE(noPeriod.HasParam("EA"));

    TAccessItemAddits full;
    full.OwnerOnly = true;
    full.CreateDateOnly = 2;
    full.ExecutionPeriod = true;
    full.ExecutionDaysBefore = -1;
    full.ExecutionDaysAfter = 7;
    full.MarkOnly = "m1";
    full.ExceptMark = "m2";
    full.OrMarks = {"a", "b"};
    TKnot written("Right");
    full.SaveToKnot(written);
    EXPECT_EQ(written.ReadStr("UO"), "1");
    EXPECT_EQ(written.ReadStr("LM"), "2");
    EXPECT_EQ(written.ReadStr("EB"), "-1");
    EXPECT_EQ(written.ReadStr("OrMarks"), "a,b");
    TAccessItemAddits back;
    back.LoadFromKnot(written);
    EXPECT_FALSE(back.IsEmpty());
    EXPECT_TRUE(back.OwnerOnly);
    EXPECT_EQ(back.CreateDateOnly, 2);
    EXPECT_TRUE(back.ExecutionPeriod);
    EXPECT_EQ(back.ExecutionDaysBefore, -1);
    EXPECT_EQ(back.ExecutionDaysAfter, 7);
    EXPECT_EQ(back.MarkOnly, "m1");
    EXPECT_EQ(back.ExceptMark, "m2");
    EXPECT_EQ(back.OrMarks, TIDs({"a", "b"}));
    back.Clear();
    EXPECT_TRUE(back.IsEmpty());
}
