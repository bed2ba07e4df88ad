// The user-data tab of a record window: its editors by kind and order, the
// values offered by a text cell, and what is shown and stored.
#include "../model/SettingsFixture.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baComEdit.h"
#include "forms/binds/unBinds.h"
#include "forms/edit/unEditForm.h"
#include "forms/records/unUserDataFieldsSubForm.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedFieldsTableEx.h"
#include "model/settings/unTunedTables.h"

#include <QCheckBox>
#include <QKeySequence>

#include <gtest/gtest.h>

namespace
{

// The tables are registered before Make is given the two that this database needs.
struct UserDataTabDataBase : ModelDataBase {
    UserDataTabDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &RoomsTable}, {});
    }
    // AIndex counts from zero. A value read through the field is that of the current room, so the
    // tests call Locate first.
    TTlmStringField *Cell(int AIndex) { return Rooms()->UserDataFields()->Fields(AIndex); }
    // Adds the room in a transaction of its own and gives back the ID, by which the tests find the
    // record again.
    TID AddRoom(const QString &AName, int ACell, const QString &AValue)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(Rooms(), [&] {
            Rooms()->NameField()->SetValue(AName);
            Cell(ACell)->SetValue(AValue);
        });
        EndTransaction();
        return id;
    }
};

} // namespace

TEST(UserDataTab, EditorsByKindAndTheValuesStored)
{
    UserDataTabDataBase db;
    TTlmUserDataFieldsMeta meta;
    meta.Tabs = {TTlmUserDataFieldMetaTab{}, TTlmUserDataFieldMetaTab{QStringLiteral("Второй"), {}}};
    // The weights run against the cell numbers, so the expected order 3, 2, 1, 0 can't come from
    // the numbers alone. Cell 3 has no weight and cell 4 goes to the second tab.
    const struct {
        int Cell;
        int Kind;
        QString Weight;
        int Tab;
    } cells[] = {{0, udkBoolean, "3", 0}, {1, udkDate, "2", 0}, {2, udkTime, "1", 0},
                 {3, udkText, {}, 0},     {4, udkMemo, "4", 1}};
    for (const auto &c : cells) {
        // The index -1 adds a new item. The cells are listed from 0 upwards, so the item just
        // added is the one at Items[c.Cell], which gets its weight and tab next.
        UserDataFieldApply(meta, -1, {c.Cell, QStringLiteral("Поле %1").arg(c.Cell + 1), c.Kind, {}});
        meta.Items[size_t(c.Cell)].SortWeight = c.Weight;
        meta.Items[size_t(c.Cell)].TabIndex = c.Tab;
    }
    StoreUserDataScheme(Rooms(), meta);
    // The scheme has to be stored first; this call then makes the table's fields follow it, before
    // rooms are added and the tab is built.
    Rooms()->UpdateUserDataFieldsMeta();
    db.AddRoom(QStringLiteral("1"), 3, QStringLiteral("Море"));
    db.AddRoom(QStringLiteral("2"), 3, QStringLiteral("Горы"));
    // This room has no text in cell 3, so it adds nothing to the list of offered values; its "yes"
    // must show as a checked box.
    const TID room = db.AddRoom(QStringLiteral("3"), 0, QStringLiteral("yes"));

    QWidget window;
    TBinds binds;
    TUserDataFieldsSubForm tab(&window);
    tab.Init(&binds, Rooms()->UserDataFields(), 0, meta);
    // Without a weight first, then by weight; the memo lives on the other tab.
    EXPECT_EQ(tab.Cells(), (QList<int>{3, 2, 1, 0}));
    EXPECT_EQ(tab.Editor(4), nullptr);
    ASSERT_NE(dynamic_cast<TCheckBoxWrap *>(tab.Editor(0)), nullptr);
    auto *date = dynamic_cast<TEditWrap *>(tab.Editor(1));
    auto *time = dynamic_cast<TEditWrap *>(tab.Editor(2));
    auto *text = dynamic_cast<TEditWrap *>(tab.Editor(3));
    ASSERT_TRUE(date && time && text);
    EXPECT_GE(text->PreLabelMinWidth(), 130);
    // A text cell without values of its own offers those the records hold.
    text->Edit()->Items();
    // The rooms were added with these two values the other way round, so the list comes out
    // sorted.
    EXPECT_EQ(text->Items(), (QStringList{"Горы", "Море"}));

    ASSERT_TRUE(Rooms()->Locate(room));
    binds.ShowValues(false);
    tab.ShowValues();
    EXPECT_TRUE(static_cast<TCheckBoxWrap *>(tab.Editor(0))->Checked());
    // Both texts are typed in a loose form to see them stored in the full one: 1.2.2024 becomes
    // 01.02.2024, and 9:05:33 becomes 09:05.
    date->SetValue(QStringLiteral("1.2.2024"));
    time->SetValue(QStringLiteral("9:05:33"));
    static_cast<TCheckBoxWrap *>(tab.Editor(0))->SetChecked(false);
    tab.CheckValues();
    db.BeginTransaction(etpNormal);
    Rooms()->BeginUpdate();
    // Edit works on the current record, so the room is located again inside the update before its
    // cells are written.
    Rooms()->Locate(room);
    Rooms()->Edit();
    tab.ApplyValues();
    Rooms()->Post();
    Rooms()->EndUpdate();
    db.EndTransaction();
    ASSERT_TRUE(Rooms()->Locate(room));
    EXPECT_EQ(db.Cell(1)->Value(), QStringLiteral("01.02.2024"));
    EXPECT_EQ(db.Cell(2)->Value(), QStringLiteral("09:05")); // no seconds
    // An unchecked box is stored as empty text, not as a word or a digit for "no".
    EXPECT_TRUE(db.Cell(0)->Value().isEmpty());

    // An empty edit clears its cell; a wrong date or time stops the saving.
    date->SetValue(QString());
    EXPECT_TRUE(UserDataDateText(date->Value()).isEmpty());
    // The date is empty by now, so only the hour 25 can be the cause of the exception. Below, the
    // time is emptied in turn and 31 February is the only wrong value left.
    time->SetValue(QStringLiteral("25:00"));
    EXPECT_THROW(tab.CheckValues(), Exception);
    time->SetValue(QString());
    date->SetValue(QStringLiteral("31.02.2024"));
    EXPECT_THROW(tab.CheckValues(), Exception);
    // Together with "yes" and "1" in the rooms above and below, this shows that several texts
    // count as true, while "0" does not.
    EXPECT_TRUE(UserDataTextIsTrue(QStringLiteral("+")));
    EXPECT_FALSE(UserDataTextIsTrue(QStringLiteral("0")));
}

TEST(UserDataTab, TheRecordWindowShowsChecksAndStoresIt)
{
    UserDataTabDataBase db;
    // No tabs are described in this scheme, yet the window must still get a tab with both fields.
    TTlmUserDataFieldsMeta meta;
    UserDataFieldApply(meta, -1, {0, QStringLiteral("Балкон"), udkBoolean, {}});
    UserDataFieldApply(meta, -1, {1, QStringLiteral("Ремонт"), udkDate, {}});
    StoreUserDataScheme(Rooms(), meta);
    Rooms()->UpdateUserDataFieldsMeta();
    const TID room = db.AddRoom(QStringLiteral("5"), 0, QStringLiteral("1"));

    auto *form = new TSimpleEditForm();
    form->Initialize(Rooms());
    form->AddWrapper(QStringLiteral("Основное"), -1, 0, true);
    // The tabs are added before ExecuteEdit, so that their editors exist when the room's values
    // are shown.
    form->AddUserDataFieldsTabs();
    form->ExecuteEdit(TEditFormParams(Rooms(), room), QStringLiteral("Номер"));
    auto *tab = form->findChild<TUserDataFieldsSubForm *>();
    ASSERT_NE(tab, nullptr);
    auto *balcony = static_cast<TCheckBoxWrap *>(tab->Editor(0));
    EXPECT_TRUE(balcony->Checked());
    balcony->SetChecked(false);
    EXPECT_TRUE(form->Binds()->Changed()); // the close question will ask
    auto *date = static_cast<TEditWrap *>(tab->Editor(1));
    date->SetValue(QStringLiteral("32.01.2024"));
    // The refused saving leaves the window usable: the same form saves below once the date is
    // corrected.
    EXPECT_THROW(form->ApplyValues(), Exception); // a wrong date stops the saving
    date->SetValue(QStringLiteral("5.3.2024"));
    form->ApplyValues();
    ASSERT_TRUE(Rooms()->Locate(room));
    EXPECT_TRUE(db.Cell(0)->Value().isEmpty());
    EXPECT_EQ(db.Cell(1)->Value(), QStringLiteral("05.03.2024"));
    delete form;
}

// A check box of a field the user named with "&" shows the name as it is
// and takes no shortcut letter from it.
TEST(UserDataTab, ACheckNamedWithAnAmpersandShowsTheName)
{
    UserDataTabDataBase db;
    TTlmUserDataFieldsMeta meta;
    UserDataFieldApply(meta, -1, {0, QStringLiteral("Балкон & терраса"), udkBoolean, {}});
    StoreUserDataScheme(Rooms(), meta);
    Rooms()->UpdateUserDataFieldsMeta();
    QWidget window;
    TBinds binds;
    TUserDataFieldsSubForm tab(&window);
    tab.Init(&binds, Rooms()->UserDataFields(), 0, meta);
    auto *box = dynamic_cast<TCheckBoxWrap *>(tab.Editor(0));
    ASSERT_NE(box, nullptr);
    // Qt reads a single "&" in a check box's text as the mark of a shortcut letter. The widget's
    // text may therefore differ from the name, so the test compares what the user sees and asks Qt
    // separately whether a shortcut was found.
    const QString shown = box->CheckBox()->text();
    EXPECT_EQ(CaptionShownText(shown), QStringLiteral("Балкон & терраса"));
    EXPECT_TRUE(QKeySequence::mnemonic(shown).isEmpty());
}
