// The field rows: widths, the overrider's check box, the choice by exact
// class, radio groups and the groups that open around filled rows.
#include "RecordFormFixture.h"
#include "controls/widgets/baComEdit.h"
#include "forms/binds/unChoiceBinds.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unWrapperDB.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Holds what a row needs: the tables, a window, the binds and the wrapper that connects them. The
// wrapper gets pointers to window and binds, so both are declared before it. It is deleted in the
// destructor's body, which runs before the members are destroyed.
struct FieldRowsFixture : ::testing::Test {
    RecordFormDataBase db;
    QWidget window;
    TBinds binds;
    TWrapperDB *wrapper = new TWrapperDB(&window, &binds);

    // The size matters to the half-width check, which expects more than 200 from the layout.
    FieldRowsFixture() { window.resize(700, 900); }
    ~FieldRowsFixture() override { delete wrapper; }

    // The row must have come from this wrapper, since the control is reached through the bind
    // registered for it.
    QWidget *Control(TCustomWrap *AWrap) { return binds.Get(AWrap)->Control(); }
};

} // namespace

TEST_F(FieldRowsFixture, WidthsFollowTheBaseAndTheFieldOptions)
{
    EXPECT_EQ(Control(AddField(wrapper, db.things->Day))->width(), 150);
    // The short option leaves about 35 per cent of the base: 150 gives 52.5, rounded up to 53.
    EXPECT_EQ(Control(AddField(wrapper, db.things->ShortDay))->width(), 53);
    EXPECT_EQ(Control(AddField(wrapper, db.things->Hour))->width(), 70);
    EXPECT_EQ(Control(AddField(wrapper, db.things->Count))->width(), 100);
    EXPECT_EQ(Control(AddFieldAsPhone(wrapper, db.things->Phone))->width(), 150);
    // Through AddField a phone is a plain string row, of the edit's own width.
    TCustomWrap *phone = AddField(wrapper, db.things->Phone);
    // The type of bind shows which row was made: the same field gets a phone row only through
    // AddFieldAsPhone.
    EXPECT_NE(dynamic_cast<TStringInEditBind *>(binds.Get(phone)), nullptr);
    EXPECT_NE(Control(phone)->width(), 150);
    // A half-width row keeps the width the layout gives it.
    TCustomWrap *half = AddField(wrapper, db.things->Day, woWidthHalf);
    window.show();
    QApplication::processEvents();
    // The layout assigns widths only once the window is shown, so rendering and the check come
    // after the events.
    wrapper->Render(true);
    EXPECT_GT(Control(half)->width(), 200);

    EXPECT_EQ(FieldRowWidth(150, {foWidthShort}), 53);
    // With both options set, 100 becomes 35, the same share as for short alone, so the longer
    // option adds nothing.
    EXPECT_EQ(FieldRowWidth(100, {foWidthLonger, foWidthShort}), 35);
    EXPECT_EQ(FieldRowWidth(100, {foWidthSuperLong}), 500);
}

TEST_F(FieldRowsFixture, RowsWithoutBaseWidthKeepTheirSize)
{
    // The short option is set on fields whose rows have no base width to shorten, so it must
    // change nothing below: the formula stays full width and the image stays 274 by 150.
    db.things->Formula->SetOptions(db.things->Formula->Options() + foWidthShort);
    db.things->Photo->SetOptions(db.things->Photo->Options() + foWidthShort);
    auto *formula = static_cast<TEditWrap *>(AddField(wrapper, db.things->Formula));
    EXPECT_TRUE(formula->Options() & woWidthFull);
    TImageSubFormWrap *image = AddFieldAsImage(wrapper, db.things->Photo);
    EXPECT_EQ(image->ImageSubForm()->width(), 274);
    EXPECT_EQ(image->ImageSubForm()->height(), 150);
    // An image row is for a person unless woImageIsCompany is given.
    EXPECT_TRUE(image->ImageSubForm()->IsPerson());
    TImageSubFormWrap *company = AddFieldAsImage(wrapper, db.things->Photo, woImageIsCompany);
    EXPECT_FALSE(company->ImageSubForm()->IsPerson());
}

TEST_F(FieldRowsFixture, AnOverriderAddsAnEnablingCheckBox)
{
    // The count before the call is also the index of the first row it adds: the check box is at
    // before and the value row follows it.
    const int before = wrapper->SubCount();
    TCustomWrap *row = AddField(wrapper, db.things->Discount);
    ASSERT_EQ(wrapper->SubCount(), before + 2);
    auto *box = dynamic_cast<TCheckBoxWrap *>(wrapper->GetSub(before));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Caption().isEmpty());
    EXPECT_EQ(box->Box()->toolTip(),
              QStringLiteral(
                  "Использовать особое значение (иначе использовать значение по умолчанию)"));
    EXPECT_TRUE(row->Options() & woContinuesRow);
    // The box edits the overrider field, not the discount itself, so the choice between a special
    // and a default value is stored separately.
    EXPECT_EQ(binds.Get(box)->Field(), db.things->Discount->Overrider());
    EXPECT_FALSE(row->Enabled());
    // Setting the box from code is enough to enable the row; no separate notification is needed.
    box->SetChecked(true);
    EXPECT_TRUE(row->Enabled());
}

TEST_F(FieldRowsFixture, AddFieldGoesByTheExactClass)
{
    struct Case {
        TTlmField *Field;
        // Tells whether AddField is expected to return a row; for a class it does not handle it
        // returns null and does not throw.
        bool Row;
    };
    // A class derived from the string field gets no row.
    class StringSubclassField : public TTlmStringField
    {
    public:
        using TTlmStringField::TTlmStringField;
    };
    auto *sub = new StringSubclassField(db.things, QStringLiteral("Sub"), QStringLiteral("Sub"), {});
    // The photo is refused here although it has a row of its own: that one comes only from
    // AddFieldAsImage.
    for (const Case &c : {Case{db.things->Photo, false}, Case{sub, false},
                          Case{db.things->Phone, true}, Case{db.things->Tags, true},
                          Case{db.things->TableName, true}, Case{db.things->Price, true}})
        EXPECT_EQ(AddField(wrapper, c.Field) != nullptr, c.Row) << c.Field->FieldName().toStdString();
    EXPECT_NE(dynamic_cast<TCheckListBoxWrap *>(AddField(wrapper, db.things->Tags)), nullptr);
    EXPECT_NE(dynamic_cast<TRefsSubFormWrap *>(AddField(wrapper, db.things->Links)), nullptr);
}

TEST_F(FieldRowsFixture, RadioRowsOfferNoValueOnlyWhenNotRequired)
{
    // Both calls pass 3, yet the buttons differ: the first field may be empty and gets "(не
    // выбрано)" in front, while the required one starts with its first real value and has two
    // buttons.
    TRadioButtonsWrap *level = AddEnumFieldAsRadio(wrapper, db.things->Level, 3);
    ASSERT_EQ(level->ButtonCount(), 3);
    EXPECT_EQ(level->Button(0)->text(), QStringLiteral("(не выбрано)"));
    TRadioButtonsWrap *kind = AddEnumFieldAsRadio(wrapper, db.things->Kind, 3);
    ASSERT_EQ(kind->ButtonCount(), 2);
    EXPECT_EQ(kind->Button(0)->text(), QStringLiteral("Квартира"));

    // No value checks "(не выбрано)"; it reads back as no value.
    auto *bind = static_cast<TEnumInRadioBind *>(binds.Get(level));
    bind->SetAsVariant(TVariant());
    EXPECT_TRUE(level->Button(0)->isChecked());
    EXPECT_TRUE(bind->AsVariant().IsNull());
    // Button 0 stands for no value, so value 2 is found at button 2 in this row.
    bind->SetAsVariant(TVariant(2));
    EXPECT_TRUE(level->Button(2)->isChecked());
    EXPECT_EQ(level->SelectedValue(), 2);
}

TEST_F(FieldRowsFixture, GroupsOpenAroundAChangedCheckBoxNotAroundAnEmptyMask)
{
    // The second group lies inside the first, so opening it is of use only if its parent opens
    // too.
    TExpandWrap *outer = AddExpand(wrapper, QStringLiteral("Дополнительно"));
    TExpandWrap *inner = AddExpand(outer, QStringLiteral("Ещё"));
    auto *flag = static_cast<TCheckBoxWrap *>(AddField(inner, db.things->Flag));
    TExpandWrap *dates = AddExpand(wrapper, QStringLiteral("Даты"));
    auto *day = static_cast<TEditWrap *>(AddField(dates, db.things->Day));

    // An empty date still leaves mask characters in the edit. A group must therefore judge by the
    // bind's value, or the dates would open for nothing.
    binds.Get(day)->SetAsVariant(TVariant());
    EXPECT_FALSE(day->Edit()->text().isEmpty()) << "the mask shows";
    wrapper->ExpandGroupsWithValues();
    // An unchecked box counts as unfilled, so the groups around it stay closed.
    EXPECT_FALSE(outer->Expanded());
    EXPECT_FALSE(dates->Expanded());

    flag->SetChecked(true);
    wrapper->ExpandGroupsWithValues();
    // One checked box opens the whole chain above it, inner and outer, and leaves the group of
    // dates beside it alone.
    EXPECT_TRUE(outer->Expanded());
    EXPECT_TRUE(inner->Expanded());
    EXPECT_FALSE(dates->Expanded());
}

TEST_F(FieldRowsFixture, RowsOfReadOnlyBindsStayReadOnly)
{
    TCustomWrap *name = AddField(wrapper, db.things->Name, woForceReadOnly);
    TCustomWrap *links = AddField(wrapper, db.things->Links, woForceReadOnly);
    TCustomWrap *price = AddField(wrapper, db.things->Price);
    // The states are read after rendering, so Render must not make the forced read-only rows
    // editable again.
    wrapper->Render(true);
    EXPECT_TRUE(static_cast<TComEdit *>(Control(name))->isReadOnly());
    EXPECT_TRUE(static_cast<TRefsSubForm *>(Control(links))->ReadOnly());
    // For a list of references read-only also covers adding, so its button is disabled too.
    EXPECT_FALSE(static_cast<TRefsSubFormWrap *>(links)->AddButton()->isEnabled());
    // The tariff edit is never typed into, but its button still opens the tariffs.
    EXPECT_TRUE(static_cast<TComEdit *>(Control(price))->isReadOnly());
    EXPECT_EQ(static_cast<TComEdit *>(Control(price))->EditKind(), ekEllipsis);
    // Outside a record container there are no binds to add to.
    TWrapper plain(&window);
    EXPECT_THROW(AddField(&plain, db.things->Name), Exception);
}
