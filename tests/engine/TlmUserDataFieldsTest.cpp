/*
 * Checks the user-defined cells of a table and the two scheme texts, for user data fields and for
 * file cells. Cells start hidden under default captions. A scheme reaches them as text: a reader
 * registered on the table class returns it for the table's key, and UpdateUserDataFieldsMeta
 * applies it to the fields. The remaining tests need no table and take the scheme objects to text
 * and back.
 */
#include "TlmTableFixture.h"

#include "base/knots/cuKnot.h"
#include "engine/fields/unTlmUserDataFields.h"

#include <gtest/gtest.h>

namespace
{

// The key "UD" given here is what the scheme reader later receives as AKey.
class UserDataTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddNameField();
        AddUserDataFields("UD");
    }
};

TEST(UserDataFieldsTest, TheCellsStartHiddenAndSwitchedOff)
{
    FakeDataBase db;
    auto *table = db.Add<UserDataTable>("Things", "T");
    TTlmUserDataFields *cells = table->UserDataFields();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->GeneralValuesMeta(), "UD");
    EXPECT_EQ(cells->Fields(0)->FieldName(), "Info1");
    // Names count from 1 and indexes from 0, so index 23 is Info24.
    EXPECT_EQ(cells->Fields(23)->FieldName(), "Info24");
    EXPECT_EQ(cells->Fields(23)->Macro(), "INFO24");
    EXPECT_EQ(cells->Fields(2)->Caption(), "Информация 3");
    EXPECT_TRUE(cells->Fields(0)->Options().Contains(foHidden));
    EXPECT_FALSE(cells->Fields(0)->CustomActive());
    EXPECT_EQ(table->UserDataFieldsCell(), cells);
}

TEST(UserDataFieldsTest, ASchemeSwitchesCellsOnAndOff)
{
    FakeDataBase db;
    auto *table = db.Add<UserDataTable>("Things", "T");
    TTlmUserDataFields *cells = table->UserDataFields();
    TTlmUserDataFieldsMeta meta;
    meta.Items[0].Caption = "Паспорт";
    meta.Items[0].PredefinedValues = {"да", "нет, позже"};
    meta.Items[1].Caption = "Отключено";
    // A caption alone is not enough: with this kind the cell stays off.
    meta.Items[1].Kind = 100;
    meta.Items[2].Caption = "Информация 3"; // its own default caption
    // The reader is static and captures meta by reference, so each update serialises the scheme as
    // it stands at that moment.
    TTlmCustomTable::SetUserDataMetaReader(
        [&](const TID &AKey) { return AKey == "UD" ? meta.GetAsText() : QString(); });
    table->UpdateUserDataFieldsMeta();
    TTlmStringField *first = cells->Fields(0);
    EXPECT_TRUE(first->CustomActive());
    EXPECT_EQ(first->Caption(), "Паспорт");
    EXPECT_EQ(first->ControlCaption(), "Паспорт"); // the rows of record windows show it
    EXPECT_FALSE(first->Options().Contains(foHidden));
    EXPECT_TRUE(first->Options().Contains(foMinor));
    EXPECT_EQ(first->PredefinedValues(), QStringList({"да", "нет, позже"}));
    // Both have a caption in the scheme, yet stay off: item 1 for its kind, item 2 because its
    // caption equals the default.
    for (int i : {1, 2}) {
        EXPECT_FALSE(cells->Fields(i)->CustomActive()) << i;
        EXPECT_TRUE(cells->Fields(i)->Options().Contains(foHidden)) << i;
    }

    // Switching it off restores the default caption and hides it.
    meta.Items[0].Caption.clear();
    table->UpdateUserDataFieldsMeta();
    EXPECT_FALSE(first->CustomActive());
    EXPECT_EQ(first->Caption(), "Информация 1");
    EXPECT_EQ(first->ControlCaption(), "Информация 1");
    EXPECT_TRUE(first->Options().Contains(foHidden));
    EXPECT_FALSE(first->Options().Contains(foMinor));
    // The reader refers to the local meta, so it must be cleared before meta goes out of scope.
    TTlmCustomTable::SetUserDataMetaReader({});
}

TEST(UserDataFieldsTest, SchemeTextsRoundTrip)
{
    TTlmUserDataFieldsMeta meta;
    meta.SetAsText("");
    EXPECT_TRUE(meta.Tabs.isEmpty());
    // Unlike the empty text, a root without children yields one unnamed tab, and the scheme still
    // counts as empty.
    meta.SetAsText("<Meta/>");
    ASSERT_EQ(meta.Tabs.size(), 1);
    EXPECT_TRUE(meta.Tabs[0].Caption.isEmpty());
    EXPECT_TRUE(meta.IsEmpty());

    // One tab and no items in use: only the tabs.
    TKnot knot;
    knot.SetAsText(meta.GetAsText());
    EXPECT_NE(knot.FindKnot("Tabs"), nullptr);
    EXPECT_EQ(knot.SubCount(), 1);

    TTlmUserDataFieldsMeta full;
    full.Tabs = {{"Основное", "2"}, {"Ещё", ""}};
    full.Items[4] = {7, "Цвет", {"красный", "a,b", "\"c\""}, 1, "5"};
    full.Items[23].Caption = "Последняя";
    // Values without a caption must survive too, and "x,y" must come back as one value, not two.
    full.Items[10].PredefinedValues = {"x,y"};
    TTlmUserDataFieldsMeta read;
    read.SetAsText(full.GetAsText());
    ASSERT_EQ(read.Tabs.size(), 2);
    EXPECT_EQ(read.Tabs[0].Caption, "Основное");
    EXPECT_EQ(read.Tabs[0].SortWeight, "2");
    EXPECT_EQ(read.Items[4].Kind, 7);
    EXPECT_EQ(read.Items[4].Caption, "Цвет");
    EXPECT_EQ(read.Items[4].PredefinedValues, QStringList({"красный", "a,b", "\"c\""}));
    EXPECT_EQ(read.Items[4].TabIndex, 1);
    EXPECT_EQ(read.Items[4].SortWeight, "5");
    EXPECT_EQ(read.Items[23].Caption, "Последняя");
    EXPECT_EQ(read.Items[10].PredefinedValues, QStringList{"x,y"});
    EXPECT_FALSE(read.IsEmpty());
}

TEST(UserDataFieldsTest, FileCellTexts)
{
    TTlmFileCellsMeta cells;
    // A count alone does not put a cell in use, so the text stays empty.
    cells.Items[3].MaxCount = 5;
    EXPECT_TRUE(cells.IsEmpty());
    EXPECT_EQ(cells.GetAsText(), "");

    cells.Items[0] = {true, "Паспорт", 2};
    TKnot knot;
    knot.SetAsText(cells.GetAsText());
    EXPECT_EQ(knot.Name(), "FileCellsMeta");
    // One cell in use writes a knot for all 16, which keeps position equal to index.
    EXPECT_EQ(knot.SubCount(), 16);

    TTlmFileCellsMeta read;
    // Stale content shows that reading resets items beyond the knots in the text.
    read.Items[5] = {true, "stale", 9};
    // Knots are matched by position, not name: B is second, so its MaxCount lands in Items[1].
    read.SetAsText("<X><A Enabled=\"1\" Caption=\"a\"/><B MaxCount=\"3\"/><C Caption=\"c\"/></X>");
    EXPECT_TRUE(read.Items[0].Enabled);
    EXPECT_EQ(read.Items[0].Caption, "a");
    EXPECT_EQ(read.Items[1].MaxCount, 3);
    EXPECT_EQ(read.Items[2].Caption, "c");
    EXPECT_FALSE(read.Items[5].Enabled);
    EXPECT_TRUE(read.Items[5].Caption.isEmpty());
    EXPECT_EQ(read.Items[5].MaxCount, 0);
}

} // namespace
