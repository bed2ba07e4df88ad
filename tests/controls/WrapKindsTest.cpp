// Measuring and placing the wrap kinds, their values and events.
#include "controls/widgets/baComEdit.h"
#include "controls/images/baImageList.h" // before baComEdit.h, which needs it
#include "controls/widgets/baTreeViewEx.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapper.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{

// Parent comes first because the wrapper is built on its address and must be destroyed before it.
// The size is fixed so that the expected widths, such as 400 for a stretched control, can be
// written as numbers.
struct TRoot {
    explicit TRoot(QSize ASize = {400, 300}) { Parent.resize(ASize); }
    QWidget Parent;
    TWrapper Wrapper{&Parent, woNoScrollBox};
};

// The switch lies at a caption of 57 pixels, since 57 + 32 = 89.
TEST(WrapKindsTest, ButtonsAreAtLeast89WideElseTheirCaptionPlus32)
{
    TRoot root;
    const QString shortCaption = QStringLiteral("OK");
    const QString longCaption = QStringLiteral("Загрузить данные из файла на диске");
    // Caption widths depend on the font, so the test first makes sure that its two captions fall
    // on either side of the limit.
    ASSERT_LT(WrapCaptionWidth(&root.Parent, shortCaption), 57);
    ASSERT_GT(WrapCaptionWidth(&root.Parent, longCaption), 57);
    const struct {
        QString Caption;
        int Width;
    } cases[] = {{shortCaption, 89},
                 {longCaption, WrapCaptionWidth(&root.Parent, longCaption) + 32}};
    for (const auto &c : cases) {
        TStdButtonWrap *b = root.Wrapper.AddStdButton(c.Caption, {});
        EXPECT_EQ(b->Button()->width(), c.Width);
        EXPECT_EQ(b->GetWidth(), c.Width);
    }
}

TEST(WrapKindsTest, CheckBoxWidthIsCaptionPlusBoxPlus30)
{
    TRoot root;
    TCheckBoxWrap *cb = root.Wrapper.AddCheckBox(QStringLiteral("Запомнить"));
    root.Wrapper.Render();
    EXPECT_EQ(cb->CheckBox()->width(),
              WrapCaptionWidth(&root.Parent, QStringLiteral("Запомнить")) + cb->GetHeight() + 30);
}

// The box starts 6 pixels after the larger of label width and minimum: 120 + 6 = 126, 150 + 6 =
// 156 and, without a minimum, 40 + 6 = 46. The wrap's width adds the box's 250.
TEST(WrapKindsTest, PrefixLabelTakesAtLeastItsMinimumWidth)
{
    const struct {
        int LabelWidth, MinWidth, ControlLeft;
    } cases[] = {{40, 120, 126}, {150, 120, 156}, {40, 0, 46}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.LabelWidth);
        TRoot root;
        TComboBoxFixedWrap *w = root.Wrapper.AddComboBoxFixed(QStringLiteral("Тип"), woPrefixLabel);
        // Fixing the label's width by hand keeps the expected positions independent of the font;
        // it has to happen before Render, which does the placing.
        w->PreLabel()->resize(c.LabelWidth, w->PreLabel()->height());
        w->SetPreLabelMinWidth(c.MinWidth);
        root.Wrapper.Render();
        EXPECT_EQ(w->ComboBox()->x(), c.ControlLeft);
        EXPECT_EQ(w->PreLabel()->x(), 0);
        EXPECT_EQ(w->GetWidth(), c.ControlLeft + 250);
    }
}

// Labels above their controls share one band at the top of the row, here 15 for the label plus 1.
// With a box 24 high the row is 40, the indented panel stands at 16 + (24 - 10) / 2 = 23 and the
// plain one at (40 - 10) / 2 = 15.
TEST(WrapKindsTest, PreLabelsAboveFormTheRowsLabelsBand)
{
    TRoot root;
    TComboBoxFixedWrap *a = root.Wrapper.AddComboBoxFixed(QStringLiteral("Город"));
    TComboBoxFixedWrap *b = root.Wrapper.AddComboBoxFixed(QStringLiteral("Улица"), woContinuesRow);
    TPanelWrap *indented = root.Wrapper.AddPanel(10, 10, woContinuesRow | woTopIndentLabelsHeight);
    TPanelWrap *plain = root.Wrapper.AddPanel(10, 10, woContinuesRow);
    a->PreLabel()->resize(40, 15);
    b->PreLabel()->resize(40, 15);
    root.Wrapper.Render();
    const int band = 16;
    // Read from the control because the height of a combo box depends on the style.
    const int boxHeight = a->ComboBox()->height();
    const int rowHeight = band + boxHeight;
    EXPECT_EQ(a->GetHeight(), rowHeight);
    EXPECT_EQ(a->ComboBox()->y(), band);
    EXPECT_EQ(b->ComboBox()->y(), band);
    EXPECT_EQ(b->PreLabel()->pos(), QPoint(b->ComboBox()->x(), 0));
    // A plain control with the option is centred below the band, level with
    // the boxes; without it, in the whole row.
    EXPECT_EQ(indented->Panel()->y(), band + (rowHeight - band - 10) / 2);
    EXPECT_EQ(plain->Panel()->y(), (rowHeight - 10) / 2);
}

// Without a width option a memo fills the row, 400; half of it is (400 - 8) / 2 = 196, leaving
// room for the gap. The height is 120 by default and the parent's with woHeightFull, but a parent
// of 30 still gives 48.
TEST(WrapKindsTest, MemoStretchesUnlessGivenAWidthAndKeeps48PixelsAtLeast)
{
    const struct {
        TWrapOptions Options;
        QSize Parent;
        QSize Memo;
    } cases[] = {
        {{}, {400, 300}, {400, 120}},
        {woWidthHalf, {400, 300}, {196, 120}},
        {woHeightFull, {400, 300}, {400, 300}},
        {woHeightFull, {400, 30}, {400, 48}},
    };
    for (const auto &c : cases) {
        TRoot root(c.Parent);
        TMemoWrap *memo = root.Wrapper.AddMemo(QString(), c.Options);
        root.Wrapper.Render();
        EXPECT_EQ(memo->Memo()->size(), c.Memo);
    }
}

TEST(WrapKindsTest, FullWidthLabelMeasures40AndGrowsToItsWrappedText)
{
    // Only 120 wide, so that the text surely needs several lines.
    TRoot root({120, 300});
    const QString text = QStringLiteral(
        "Длинный текст пояснения, который не помещается в одну строку узкого окна диалога");
    TLabelWrap *label = root.Wrapper.AddLabel(text, woWidthFull);
    TPanelWrap *next = root.Wrapper.AddPanel(10, 10);
    // Before Render the label counts as 40 high; its true height is known only once it has been
    // given a width and the text has wrapped. The next row must be placed by the true height, as
    // the last check shows.
    EXPECT_EQ(label->GetHeight(), 40);
    root.Wrapper.Render();
    EXPECT_EQ(label->Label()->width(), 120);
    EXPECT_GT(label->Label()->height(), 40);
    EXPECT_EQ(next->Panel()->y(), label->Label()->height() + 16);
}

TEST(WrapKindsTest, DescriptionLabelSitsBelowTheRowWithAGapOfAtLeast22)
{
    TRoot root;
    TCheckBoxWrap *cb = root.Wrapper.AddCheckBox(QStringLiteral("Отправлять"), {},
                                                 QStringLiteral("Письма уходят клиенту"));
    // A bottom margin of 4 is less than the 22 kept below a description, so the larger distance
    // wins.
    cb->SetMarginBottom(4);
    TPanelWrap *next = root.Wrapper.AddPanel(10, 10);
    root.Wrapper.Render();
    QLabel *d = cb->DescriptionLabel();
    ASSERT_NE(d, nullptr);
    // The description is indented by 32 and starts 8 below the check box; its width is what
    // remains of the row, 368.
    EXPECT_EQ(d->geometry().topLeft(), QPoint(32, cb->GetHeight() + 8));
    EXPECT_EQ(d->width(), 400 - 32);
    EXPECT_EQ(next->Panel()->y(), d->y() + d->height() + 22);
}

// Five buttons in two columns need three rows of 30, so the group is 90 high. Values are looked up
// by position: 14 is the fourth, hence button 3.
TEST(WrapKindsTest, RadioGroupRowsAndValues)
{
    TRoot root;
    TRadioButtonsWrap *r =
        root.Wrapper.AddRadioButtons({"1", "2", "3", "4", "5"}, {11, 12, 13, 14, 15}, 2);
    EXPECT_EQ(r->Rows(), 3);
    EXPECT_EQ(r->GetHeight(), 90);
    int changes = 0;
    r->OnChange = [&](TCustomWrap *ASender) {
        EXPECT_EQ(ASender, r);
        ++changes;
    };
    // With nothing selected the answer is -1, so that number cannot serve as the value of a real
    // choice.
    EXPECT_EQ(r->SelectedValue(), -1);
    r->SetSelectedValue(14);
    EXPECT_EQ(r->SelectedValue(), 14);
    EXPECT_TRUE(r->Button(3)->isChecked());
    r->Button(1)->click();
    EXPECT_EQ(r->SelectedValue(), 12);
    // A value that is not in the list clears the selection instead of keeping the old one. It
    // counts as a change as well: 14, the click and 99 make the 3 checked below.
    r->SetSelectedValue(99);
    EXPECT_EQ(r->SelectedValue(), -1);
    for (int i = 0; i < r->ButtonCount(); ++i)
        EXPECT_FALSE(r->Button(i)->isChecked());
    EXPECT_EQ(changes, 3);
    root.Wrapper.Render();
    // Button i in column i mod 2, row i div 2.
    const int half = r->Panel()->width() / 2;
    EXPECT_EQ(r->Button(3)->x(), half);
    EXPECT_EQ(r->Button(4)->x(), 0);
    // Button 4 is in the third row, which begins at 2 * 30 = 60, and is centred within its 30
    // pixels.
    EXPECT_EQ(r->Button(4)->y(), 60 + (30 - r->Button(4)->height()) / 2);
    EXPECT_EQ(r->Panel()->height(), 90);
}

// Dependents are told before OnClick runs, so a click handler already finds them up to date.
TEST(WrapKindsTest, AClickTellsTheDependentsFirstThenTheWrapsOwnEvent)
{
    TRoot root;
    TCheckBoxWrap *cb = root.Wrapper.AddCheckBox(QStringLiteral("Да"));
    QStringList order;
    cb->RegisterListener(
        TItfNotifyEvent::Make(&order, 1, [&](TItfObject *, NativeInt n, NativeInt, NativeInt) {
            order.append(QStringLiteral("notify %1").arg(n));
        }));
    cb->OnClick = [&](TCustomWrap *ASender) {
        EXPECT_EQ(ASender, cb);
        order.append(QStringLiteral("click"));
    };
    cb->CheckBox()->click();
    EXPECT_EQ(order, QStringList({"notify 1", "click"}));
}

TEST(WrapKindsTest, FixedComboValueMayBeReplacedForDependencies)
{
    TRoot root;
    TComboBoxFixedWrap *c = root.Wrapper.AddComboBoxFixed(QString());
    c->SetItems({"a", "b", "c"});
    // The handler turns the item's index into the value that dependents compare with. Index 1
    // gives 10, which is not the 20 asked for below, so the panel hides; index 2 gives 20 and it
    // shows.
    c->OnGetValue = [](TCustomWrap *, TVariant &AValue) { AValue = AValue.AsInteger() * 10; };
    TPanelWrap *p = root.Wrapper.AddPanel(10, 10);
    p->SetVisibleDependent(c, 20);
    c->SetItemIndex(1);
    EXPECT_FALSE(p->Visible());
    c->SetItemIndex(2);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(c->Value(), TVariant(20));
}

// Read-only has two forms: check boxes and buttons are disabled, while a memo stays enabled so
// that its text can still be scrolled and copied. Disabling it through SetCustomEnabled is
// separate and takes the label along.
TEST(WrapKindsTest, ReadOnlyDisablesButtonsAndChecksButLeavesMemosEnabled)
{
    TRoot root;
    TCheckBoxWrap *cb = root.Wrapper.AddCheckBox(QStringLiteral("Флаг"));
    TMemoWrap *memo = root.Wrapper.AddMemo(QStringLiteral("Текст"));
    TStdButtonWrap *b = root.Wrapper.AddStdButton(QStringLiteral("Пуск"), {});
    for (TCustomWrap *w : std::initializer_list<TCustomWrap *>{cb, memo, b})
        w->SetReadOnly(true);
    EXPECT_FALSE(cb->CheckBox()->isEnabled());
    EXPECT_FALSE(b->Button()->isEnabled());
    EXPECT_TRUE(memo->Memo()->isEnabled());
    EXPECT_TRUE(memo->Memo()->isReadOnly());
    memo->SetCustomEnabled(false);
    EXPECT_FALSE(memo->Memo()->isEnabled());
    EXPECT_FALSE(memo->PreLabel()->isEnabled());
}

// Qt keeps the checked button of an exclusive group down, so the wrap has to make sure that code
// can clear it. Setting and clearing each raise OnClick, hence 2.
TEST(WrapKindsTest, RadioButtonWrapCanBeUncheckedByCode)
{
    TRoot root;
    TRadioButtonWrap *a = root.Wrapper.AddRadioButton(QStringLiteral("Один"));
    int clicks = 0;
    a->OnClick = [&](TCustomWrap *) { ++clicks; };
    a->SetChecked(true);
    a->SetChecked(false);
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(clicks, 2);
}

TEST(WrapKindsTest, EditValueRaisesChangeOnlyWhenItDiffers)
{
    TRoot root;
    TEditWrap *e = root.Wrapper.AddEdit(QStringLiteral("Фамилия"), woWidthFull);
    // The edit starts 250 wide even with woWidthFull; it takes the full 400 only when Render runs.
    EXPECT_EQ(e->Edit()->width(), 250);
    QStringList log;
    e->OnChange = [&](TCustomWrap *ASender) {
        EXPECT_EQ(ASender, e);
        log.append(e->Value());
    };
    e->SetValue(QStringLiteral("Иванов"));
    // Setting the same value again must stay silent, otherwise handlers that write the value back
    // could keep triggering each other.
    e->SetValue(QStringLiteral("Иванов"));
    e->Edit()->setText(QStringLiteral("Петров")); // typing counts as well
    EXPECT_EQ(log, QStringList({"Иванов", "Петров"}));
    e->SetPassword(true);
    EXPECT_TRUE(e->Password());
    e->SetReadOnly(true);
    EXPECT_TRUE(e->Edit()->isReadOnly());
    EXPECT_TRUE(e->Edit()->isEnabled());
    int asked = 0;
    // The items are asked for only when someone reads them, so a costly list need not be built
    // beforehand. The handler fills the edit's own list, which Items then returns.
    e->OnInitItems = [&](TCustomWrap *) {
        ++asked;
        e->Edit()->Items() = QStringList({"a", "b"});
    };
    EXPECT_EQ(e->Items(), QStringList({"a", "b"}));
    EXPECT_EQ(asked, 1);
    root.Wrapper.Render();
    EXPECT_EQ(e->Edit()->width(), 400);
}

// An edit's maximum length never keeps half of an emoji, whether the text is
// set, typed over or pasted in; a combining mark may stay without its
// letter's company. Each change reaches the wrap once, whole.
TEST(WrapKindsTest, EditMaximumLengthKeepsWholeCharacters)
{
    // In UTF-16 this character takes two units, and the maximum length counts units. Text of "ab"
    // plus it is therefore 4 long: a limit of 4 keeps it, a limit of 3 would split the pair and so
    // drops it whole.
    const QString smile = QStringLiteral("\U0001F600");
    struct Case {
        int max;
        QString before;
        int cursor; // where the text is inserted; -1: set as the value
        QString text, shown;
        int shownCursor;
    };
    // Inserting two emoji into "ab" at 1 with a limit of 4 leaves room for 2 units, so one fits:
    // a, emoji, b, with the cursor at 3. With a limit of 3 there is room for 1, nothing goes in
    // and the cursor stays at 1.
    const Case cases[] = {
        {3, QString(), -1, QStringLiteral("ab") + smile, QStringLiteral("ab"), 2},
        {4, QString(), -1, QStringLiteral("ab") + smile, QStringLiteral("ab") + smile, 4},
        {3, QString(), -1, QStringLiteral("Ёжик"), QStringLiteral("Ёжи"), 3},
        {2, QString(), -1, QStringLiteral("e\u0301x"), QStringLiteral("e\u0301"), 2},
        {3, QStringLiteral("ab"), 1, smile, QStringLiteral("ab"), 1},
        {4, QStringLiteral("ab"), 1, smile + smile,
         QStringLiteral("a") + smile + QStringLiteral("b"), 3},
        {3, QStringLiteral("a"), 1, smile + smile, QStringLiteral("a") + smile, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.max));
        TRoot root;
        TEditWrap *e = root.Wrapper.AddEdit(QStringLiteral("Код"));
        e->SetMaxLength(c.max);
        EXPECT_EQ(e->MaxLength(), c.max);
        e->SetValue(c.before);
        QStringList changes;
        // Attached after the starting value is set, so that only the tested change is recorded.
        e->OnChange = [&](TCustomWrap *) { changes << e->Value(); };
        if (c.cursor < 0) {
            e->SetValue(c.text);
        } else {
            e->Edit()->setCursorPosition(c.cursor);
            e->Edit()->insert(c.text);
        }
        EXPECT_EQ(e->Value(), c.shown);
        EXPECT_EQ(e->Edit()->cursorPosition(), c.shownCursor);
        if (c.shown != c.before) {
            // A single entry with the final text shows that no half-cut intermediate value reached
            // the handler.
            EXPECT_EQ(changes, QStringList{c.shown});
        }
    }
}

TEST(WrapKindsTest, CheckListStretchesAndReportsCheckClicks)
{
    const struct {
        TWrapOptions Options;
        // A third of the row loses two gaps of 8 first: (400 - 16) / 3 = 128.
        int Width;
    } cases[] = {{{}, 400}, {woWidthThird, (400 - 16) / 3}};
    for (const auto &c : cases) {
        TRoot root;
        TCheckListBoxWrap *list = root.Wrapper.AddCheckListBox(QString(), c.Options);
        TTreeViewEx *tree = list->TheCheckListBox();
        auto *a = new QTreeWidgetItem(tree, {"Первый"});
        new QTreeWidgetItem(a, {"Вложенный"});
        new QTreeWidgetItem(tree, {"Второй"});
        // Nested items count too: two at the top and one below the first.
        EXPECT_EQ(list->ItemCount(), 3);
        root.Wrapper.Render();
        EXPECT_EQ(tree->width(), c.Width);
        EXPECT_EQ(tree->height(), 120);
        int changes = 0;
        list->OnChange = [&](TCustomWrap *) { ++changes; };
        // Reports a check click as the tree would for the user, which the wrap has to pass on as
        // one change.
        tree->CheckClick(a);
        EXPECT_EQ(changes, 1);
        list->SetReadOnly(true);
        EXPECT_FALSE(tree->isEnabled());
    }
}

TEST(WrapKindsTest, ColorBoxSelectsListedAndCustomColours)
{
    TRoot root;
    TColorBoxWrap *c = root.Wrapper.AddColorBox(QStringLiteral("Цвет"));
    EXPECT_EQ(c->ColorBox()->width(), 150);
    EXPECT_EQ(c->Value(), clNone);
    c->SetValue(clRed);
    EXPECT_EQ(c->Value(), clRed);
    // Counted after red has been set, so the difference below comes from the custom colour alone.
    const int listed = c->ColorBox()->count();
    // A colour that is not listed gets an entry of its own, since the box can only select what it
    // contains.
    c->SetValue(0x123456);
    EXPECT_EQ(c->Value(), TColor(0x123456));
    EXPECT_EQ(c->ColorBox()->count(), listed + 1);
}

} // namespace
