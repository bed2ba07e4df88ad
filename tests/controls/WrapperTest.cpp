// Row placement, rendering and dependencies of the declarative layout.
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapper.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <stdexcept>

namespace
{

// One panel to add: its size, its wrap options and the value passed to SetCustomVisible.
struct TPanelCase {
    int W, H;
    TWrapOptions Options = {};
    bool Visible = true;
};

// One layout to check. The fields after Expected have defaults, so a case spells them out just
// when it departs from a 400 x 300 parent with no paddings.
struct TRowCase {
    const char *Name;
    std::vector<TPanelCase> Panels;
    std::vector<QRect> Expected; // per panel; an invalid rect: not checked
    QSize Parent = {400, 300};
    TWrapOptions RootOptions = woNoScrollBox;
    QMargins Padding = {};
    // The value -1 turns the height check off.
    int ParentHeight = -1; // with woChangeParentHeight
};

TEST(WrapperTest, RowPlacementFollowsTheRules)
{
    const TWrapOptions cr = woContinuesRow;
    // Expected positions follow from a gap of 12 between wraps in a row, 4 between rows, and
    // vertical centring. In the first case the second panel is at x = 100 + 12 = 112 and y = (50 -
    // 30) / 2 = 10, and the next row at 50 + 4 = 54. Full width gives 400 - 12 - 60 = 328. Full
    // height gives 300 - 4 - 30 = 266, and the 10 high panel below sits at 270 + (30 - 10) / 2 =
    // 280. With paddings the parent becomes 16 + 50 + 8 = 74 high.
    const TRowCase cases[] = {
        {"a row continued, then a new row below the gap",
         {{100, 50}, {60, 30, cr}, {80, 20}},
         {{0, 0, 100, 50}, {112, 10, 60, 30}, {0, 54, 80, 20}}},
        {"woContinuesRow on the first wrap starts the first row",
         {{100, 50, cr}, {60, 30}},
         {{0, 0, 100, 50}, {0, 54, 60, 30}}},
        {"an invisible row-starter takes no room; the next joins the row before",
         {{100, 50}, {60, 30, {}, false}, {40, 20, cr}},
         {{0, 0, 100, 50}, QRect(), {112, 15, 40, 20}}},
        {"a custom-placed wrap without woContinuesRow closes the row",
         {{100, 50}, {60, 30, woCustomRenderBounds}, {40, 20, cr}},
         {{0, 0, 100, 50}, QRect(), {0, 54, 40, 20}}},
        {"a custom-placed wrap with woContinuesRow keeps the row",
         {{100, 50}, {60, 30, woCustomRenderBounds | cr}, {40, 20, cr}},
         {{0, 0, 100, 50}, QRect(), {112, 15, 40, 20}}},
        {"full width leaves room for the wraps continuing the row",
         {{100, 20, woWidthFull}, {60, 20, cr}},
         {{0, 0, 328, 20}, {340, 0, 60, 20}}},
        {"half width", {{100, 20, woWidthHalf}, {60, 20, cr}}, {{0, 0, 160, 20}, {172, 0, 60, 20}}},
        {"third width wins over half",
         {{100, 20, woWidthThird | woWidthHalf}, {60, 20, cr}},
         {{0, 0, 104, 20}, {116, 0, 60, 20}}},
        {"right alignment", {{100, 20, woAlignRight}}, {{300, 0, 100, 20}}},
        {"full height leaves the rows below",
         {{100, 20, woHeightFull}, {50, 30}, {40, 10, cr}},
         {{0, 0, 100, 266}, {0, 270, 50, 30}, {62, 280, 40, 10}}},
        {"paddings, and the parent takes the content height",
         {{100, 50}},
         {{8, 16, 100, 50}},
         {400, 300},
         woNoScrollBox | woChangeParentHeight,
         {8, 16, 8, 8},
         74},
    };
    for (const TRowCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget parent;
        parent.resize(c.Parent);
        TWrapper wrapper(&parent, c.RootOptions);
        // Paddings and visibility are set before the single Render below, so the geometry read
        // afterwards comes from one layout with the final settings.
        wrapper.SetPaddingLeft(c.Padding.left());
        wrapper.SetPaddingTop(c.Padding.top());
        wrapper.SetPaddingRight(c.Padding.right());
        wrapper.SetPaddingBottom(c.Padding.bottom());
        std::vector<TPanelWrap *> panels;
        for (const TPanelCase &p : c.Panels) {
            panels.push_back(wrapper.AddPanel(p.W, p.H, p.Options));
            panels.back()->SetCustomVisible(p.Visible);
        }
        wrapper.Render();
        for (size_t i = 0; i < panels.size(); ++i) {
            // A default QRect is invalid and marks panels the layout does not place, being hidden
            // or custom-placed; their geometry is left unchecked.
            if (c.Expected[i].isValid()) {
                EXPECT_EQ(panels[i]->Panel()->geometry(), c.Expected[i]) << "panel " << i;
            }
        }
        if (c.ParentHeight >= 0) {
            EXPECT_EQ(parent.height(), c.ParentHeight);
        }
    }
}

// The container is given a width but no height: its rows must supply 30 + 4 + 20 = 54. Its
// children's coordinates are relative to its own panel, so the first one is at (0, 0).
TEST(WrapperTest, NestedContainerTakesTheHeightOfItsRows)
{
    QWidget parent;
    parent.resize(400, 300);
    TWrapper wrapper(&parent, woNoScrollBox);
    TWrapContainer *box = wrapper.AddContainer(200);
    TPanelWrap *a = box->AddPanel(50, 30);
    TPanelWrap *b = box->AddPanel(50, 20);
    TPanelWrap *after = wrapper.AddPanel(10, 10);
    wrapper.Render();
    EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 50, 30));
    EXPECT_EQ(b->Panel()->geometry(), QRect(0, 34, 50, 20));
    EXPECT_EQ(box->Panel()->geometry(), QRect(0, 0, 200, 54));
    // The gap below a container is 16, not the 4 used between panel rows, so the next row starts
    // at 70.
    EXPECT_EQ(after->Panel()->y(), 54 + 16);
}

TEST(WrapperTest, ScrollBoxLaysOutAgainAtTheNarrowerWidthWhenContentOverflows)
{
    // One height fits into the 200 pixel viewport and the other overflows it.
    for (const int contentHeight : {150, 500}) {
        SCOPED_TRACE(contentHeight);
        QWidget parent;
        parent.resize(300, 200);
        TWrapper wrapper(&parent);
        ASSERT_NE(wrapper.ScrollBox(), nullptr);
        // The parent is never shown here, so the scroll box gets its size explicitly; the widths
        // and heights below depend on it.
        wrapper.ScrollBox()->setGeometry(0, 0, 300, 200);
        TPanelWrap *panel = wrapper.AddPanel(10, contentHeight, woWidthFull);
        wrapper.Render();
        const bool overflows = contentHeight > 200;
        // The first pass uses the full width. When the content turns out too high, the scroll bar
        // takes some of that width, so a second pass is needed for full-width wraps.
        EXPECT_EQ(wrapper.LastPassCount(), overflows ? 2 : 1);
        // The bar's thickness depends on the platform style, so it is asked for instead of being
        // written as a number.
        const int extent = wrapper.ScrollBox()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        EXPECT_EQ(panel->Panel()->width(), overflows ? 300 - extent : 300);
        // The content widget is as high as its content but at least fills the viewport: 500 for
        // the tall panel, 200 for the one of 150.
        EXPECT_EQ(wrapper.GetParentControl()->height(), std::max(contentHeight, 200));
        EXPECT_EQ(wrapper.ScrollBox()->verticalScrollBarPolicy(),
                  overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

TEST(WrapperTest, RenderRequestedUnderALockRunsOnceAtTheLastUnlock)
{
    QWidget parent;
    parent.resize(200, 200);
    TWrapper wrapper(&parent, woNoScrollBox);
    wrapper.AddPanel(10, 10);
    // Locks nest. Two are taken so that the first unlock can be seen to leave rendering blocked.
    wrapper.LockRender();
    wrapper.LockRender();
    wrapper.Render();
    wrapper.Render();
    EXPECT_EQ(wrapper.RenderCount(), 0);
    wrapper.UnlockRender();
    // The request is remembered while a lock remains; the last unlock carries it out and clears
    // it, turning two Render calls into one layout.
    EXPECT_TRUE(wrapper.NeedRender());
    EXPECT_EQ(wrapper.RenderCount(), 0);
    wrapper.UnlockRender();
    EXPECT_FALSE(wrapper.NeedRender());
    EXPECT_EQ(wrapper.RenderCount(), 1);
}

// ------------------------------------------------------------------ dependencies

struct TDriver {
    // The wrap that takes up the first row. Its height and margin give the expected position of
    // what follows, so it may be a container around the watched wrap.
    TCustomWrap *Wrap = nullptr;
    std::function<void(TCustomWrap *)> Attach; // makes the wrap depend on the driver
    std::function<void(int)> Set;              // writes the driver's value
};

// One kind of dependency, with the steps that switch it on and off.
struct TDependencyCase {
    const char *Name;
    bool Visibility; // else enabled
    // Builds the driver inside the given wrapper, so each case starts from fresh controls.
    std::function<TDriver(TWrapper &)> Make;
    // State expected before a value has been written.
    bool Initial;
    std::vector<std::pair<int, bool>> Steps; // value written, dependent state expected
};

TEST(WrapperTest, DependentWrapsFollowTheWatchedWrapAndTheFormLaysOutAgain)
{
    // The outer call fixes the kind of dependency and the returned function creates the control.
    // The inner lambdas copy the pointer, since they are used after that function has returned.
    auto checkBox = [](bool AVisibility) {
        return [AVisibility](TWrapper &W) {
            TCheckBoxWrap *cb = W.AddCheckBox(QStringLiteral("Показать"));
            return TDriver{cb,
                           [=](TCustomWrap *D) {
                               AVisibility ? D->SetVisibleDependent(cb, true)
                                           : D->SetEnabledDependent(cb, true);
                           },
                           [=](int V) { cb->SetChecked(V != 0); }};
        };
    };
    auto combo = [](bool AVisibility, TIntegerDynArray AValues, bool AInverted) {
        return [=](TWrapper &W) {
            TComboBoxFixedWrap *c = W.AddComboBoxFixed(QStringLiteral("Вид"));
            c->SetItems({"0", "1", "2", "3", "4"});
            // Starts on item 0, which none of the cases lists, so the plain dependencies begin off
            // and the inverted one begins on.
            c->SetItemIndex(0);
            return TDriver{c,
                           [=](TCustomWrap *D) {
                               // A single value goes through the overload taking one integer and
                               // several go through the array overload, so the cases cover both.
                               if (AValues.size() == 1) {
                                   AVisibility ? D->SetVisibleDependent(c, AValues[0], AInverted)
                                               : D->SetEnabledDependent(c, AValues[0], AInverted);
                               } else {
                                   AVisibility ? D->SetVisibleDependent(c, AValues, AInverted)
                                               : D->SetEnabledDependent(c, AValues, AInverted);
                               }
                           },
                           [=](int V) { c->SetItemIndex(V); }};
        };
    };
    auto radios = [](TIntegerDynArray AValues, bool AInverted) {
        return [=](TWrapper &W) {
            // The group must start on none of its values: the inverted case over 10 and 30 expects
            // its dependent to be visible at first. Likewise 99 in the steps matches no button and
            // hides the dependent.
            TRadioButtonsWrap *r = W.AddRadioButtons({"A", "B", "C"}, {10, 20, 30}, 0);
            return TDriver{r,
                           [=](TCustomWrap *D) {
                               if (AValues.size() == 1)
                                   D->SetVisibleDependent(r, AValues[0], AInverted);
                               else
                                   D->SetVisibleDependent(r, AValues, AInverted);
                           },
                           [=](int V) { r->SetSelectedValue(V); }};
        };
    };
    auto radioButton = [](TWrapper &W) {
        // The two buttons share a container, so checking the second unchecks the first. That is
        // how Set(0) switches the dependency off without writing to the watched button.
        TWrapContainer *box = W.AddContainer(300);
        TRadioButtonWrap *a = box->AddRadioButton(QStringLiteral("Да"));
        TRadioButtonWrap *b = box->AddRadioButton(QStringLiteral("Нет"), woContinuesRow);
        // The driver is the container, because that is what fills the row, while the dependency
        // watches button a inside it.
        return TDriver{box, [=](TCustomWrap *D) { D->SetVisibleDependent(a, true); },
                       [=](int V) { (V ? a : b)->SetChecked(true); }};
    };
    const TDependencyCase cases[] = {
        {"visible while a check box is checked",
         true,
         checkBox(true),
         false,
         {{1, true}, {0, false}, {1, true}}},
        {"enabled while a check box is checked",
         false,
         checkBox(false),
         false,
         {{1, true}, {0, false}}},
        {"visible while a combo box is on item 1 or 3",
         true,
         combo(true, {1, 3}, false),
         false,
         {{1, true}, {2, false}, {3, true}, {4, false}}},
        {"inverted: hidden on items 1 and 3",
         true,
         combo(true, {1, 3}, true),
         true,
         {{1, false}, {2, true}, {3, false}}},
        {"enabled while a combo box is on item 2",
         false,
         combo(false, {2}, false),
         false,
         {{2, true}, {1, false}}},
        {"visible while a radio group is on 20",
         true,
         radios({20}, false),
         false,
         {{20, true}, {30, false}, {20, true}, {99, false}}},
        {"inverted over an array of a radio group",
         true,
         radios({10, 30}, true),
         true,
         {{10, false}, {20, true}, {30, false}}},
        {"visible while one radio button of a pair is checked",
         true,
         radioButton,
         false,
         {{1, true}, {0, false}, {1, true}}},
    };
    for (const TDependencyCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget parent;
        parent.resize(500, 400);
        TWrapper wrapper(&parent, woNoScrollBox);
        // Creation order is layout order: driver, dependent, follower. The follower's position
        // shows whether the dependent takes up room.
        TDriver driver = c.Make(wrapper);
        TPanelWrap *dependent = wrapper.AddPanel(50, 40);
        TPanelWrap *follower = wrapper.AddPanel(10, 10);
        driver.Attach(dependent);
        wrapper.Render();
        wrapper.Render(); // a nested container's row takes its new height at the second

        auto state = [&] { return c.Visibility ? dependent->Visible() : dependent->Enabled(); };
        auto check = [&](bool AExpected) {
            EXPECT_EQ(state(), AExpected);
            if (c.Visibility) {
                // The parent is never shown, so isVisible() would be false for all its children;
                // isHidden() tells whether the panel itself was hidden.
                EXPECT_EQ(dependent->Panel()->isHidden(), !AExpected);
                const int top = driver.Wrap->GetHeight() + driver.Wrap->MarginBottom();
                // A visible dependent pushes the follower down by its height of 40 plus the gap of
                // 4. A hidden one must leave neither, so the follower moves up to the dependent's
                // place.
                EXPECT_EQ(follower->Panel()->y(), top + (AExpected ? 40 + 4 : 0));
            }
        };
        check(c.Initial);
        for (const auto &[value, expected] : c.Steps) {
            SCOPED_TRACE(value);
            // Both values are read before Set, which updates the dependent and the layout before
            // it returns.
            const bool before = state();
            const int renders = wrapper.RenderCount();
            driver.Set(value);
            check(expected);
            // A change of visibility lays the form out exactly once.
            EXPECT_EQ(wrapper.RenderCount() - renders, c.Visibility && before != expected ? 1 : 0);
        }
    }
}

TEST(WrapperTest, OneClickThatHidesSeveralWrapsLaysOutOnce)
{
    QWidget parent;
    parent.resize(400, 300);
    TWrapper wrapper(&parent, woNoScrollBox);
    TCheckBoxWrap *cb = wrapper.AddCheckBox(QStringLiteral("Подробно"));
    // The box is checked before the dependencies are added, so the panels start visible and the
    // click below hides all three.
    cb->SetChecked(true);
    std::vector<TPanelWrap *> panels;
    for (int i = 0; i < 3; ++i) {
        panels.push_back(wrapper.AddPanel(20, 20));
        panels.back()->SetVisibleDependent(cb, true);
    }
    wrapper.Render();
    const int renders = wrapper.RenderCount();
    // Clicking the real QCheckBox takes the path of a user's click rather than the wrap's
    // SetChecked.
    cb->CheckBox()->click();
    // The three panels react to the same change, so a layout for each of them would give 3 here.
    EXPECT_EQ(wrapper.RenderCount() - renders, 1);
    for (TPanelWrap *p : panels)
        EXPECT_FALSE(p->Visible());
}

TEST(WrapperTest, CustomVisibleBeforeTheFirstRenderLaysNothingOut)
{
    QWidget parent;
    parent.resize(400, 300);
    TWrapper wrapper(&parent, woNoScrollBox);
    TPanelWrap *p = wrapper.AddPanel(20, 20);
    // Until the first Render a change of visibility is just recorded, so a form can be set up
    // without a layout for every call.
    p->SetCustomVisible(false);
    EXPECT_EQ(wrapper.RenderCount(), 0);
    wrapper.Render();
    p->SetCustomVisible(true);
    // One render is the explicit call; the other comes from SetCustomVisible itself, which lays
    // out again once the form has been rendered.
    EXPECT_EQ(wrapper.RenderCount(), 2);
    EXPECT_FALSE(p->Panel()->isHidden());
}

TEST(WrapperTest, DependenciesAddedAfterAnOverriderAlsoGoToTheOverrider)
{
    QWidget parent;
    TWrapper wrapper(&parent, woNoScrollBox);
    TCheckBoxWrap *master = wrapper.AddCheckBox(QStringLiteral("Все"));
    TCheckBoxWrap *overrider = wrapper.AddCheckBox(QStringLiteral("Своё"));
    TPanelWrap *row = wrapper.AddPanel(20, 20);
    // An overrider is a check box that enables the row: the row gains an enabled dependency on it
    // and is disabled while it is unchecked.
    row->SetOverrider(overrider);
    EXPECT_FALSE(row->Enabled()); // the overrider is unchecked
    // This comes after SetOverrider on purpose: the dependency has to be passed on to the
    // overrider, or its check box would stay visible beside a hidden row.
    row->SetVisibleDependent(master, true);
    ASSERT_EQ(overrider->VisibleDependent().size(), 1u);
    EXPECT_EQ(overrider->VisibleDependent()[0].Wrap, master);
    EXPECT_TRUE(overrider->EnabledDependent().empty()); // not a dependency on itself
    EXPECT_FALSE(row->Visible());
    EXPECT_FALSE(overrider->Visible());
    // One change of the master must show both the row and its overrider; the row stays disabled
    // until the overrider is checked as well.
    master->SetChecked(true);
    EXPECT_TRUE(row->Visible());
    EXPECT_TRUE(overrider->Visible());
    overrider->SetChecked(true);
    EXPECT_TRUE(row->Enabled());
}

TEST(WrapperTest, AWatchedWrapFreedFirstLeavesNoDanglingDependency)
{
    QWidget parent;
    TWrapper wrapper(&parent, woNoScrollBox);
    TPanelWrap *row = wrapper.AddPanel(20, 20);
    TCheckBoxWrap *cb = wrapper.AddCheckBox(QStringLiteral("Флаг"));
    row->SetVisibleDependent(cb, true);
    // The row now refers to the check box in three ways: as a visible dependency, as an enabled
    // dependency and as its overrider. Deleting the check box has to clear each of them.
    row->SetOverrider(cb);
    delete cb;
    EXPECT_TRUE(row->VisibleDependent().empty());
    EXPECT_TRUE(row->EnabledDependent().empty());
    EXPECT_EQ(row->Overrider(), nullptr);
    row->RemoveEnabledVisibleDependencies(true); // must not touch the freed wrap
    // The wrapper must have dropped the deleted check box from its own list as well; otherwise
    // clearing would delete it a second time.
    wrapper.Clear(true);
    EXPECT_EQ(wrapper.SubCount(), 0);
}

TEST(WrapperTest, FreeingTheParentFirstRaisesNoLateUpdates)
{
    // Held by a unique_ptr so that it can be destroyed before the wrapper; as plain locals they
    // would go in the reverse order.
    auto parent = std::make_unique<QWidget>();
    TWrapper wrapper(parent.get(), woNoScrollBox);
    TCheckBoxWrap *cb = wrapper.AddCheckBox(QStringLiteral("Флаг"));
    TPanelWrap *row = wrapper.AddPanel(20, 20);
    // Visible while the box is unchecked, so the row starts visible and must still report that at
    // the end.
    row->SetVisibleDependent(cb, false);
    wrapper.Render();
    // Destroys the parent with its child widgets, while the wrap objects live on and can still be
    // called.
    parent.reset();
    cb->NotifyChange(); // the parent is gone: nothing to update
    EXPECT_TRUE(row->Visible());
}

} // namespace

// A sheet whose filling fails (the error is shown and the program runs on)
// is not left frozen: its painting and the wrapper's rendering come back, the
// part filled renders, and the next filling renders as usual.
TEST(WrapperTest, AFillThatFailsLeavesTheSheetPaintingAndRendering)
{
    QWidget parent;
    parent.resize(300, 200);
    TWrapper wrapper(&parent, woNoScrollBox);
    // Declared outside the try block so that the panel can be examined after the exception.
    TPanelWrap *first = nullptr;
    try {
        // The scope turns off the parent's updates and takes one render lock; its destructor
        // undoes both, during stack unwinding too. It needs a name, since an unnamed temporary
        // would end at once.
        const TWrapperFillScope fill(&parent, &wrapper);
        EXPECT_FALSE(parent.updatesEnabled());
        EXPECT_EQ(wrapper.RenderLockCount(), 1);
        first = wrapper.AddPanel(50, 30);
        // Under the lock this is just a request, which is carried out when the scope ends, here
        // because of the throw.
        wrapper.Render();
        throw std::runtime_error("Ошибка чтения");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(parent.updatesEnabled());
    EXPECT_EQ(wrapper.RenderLockCount(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Panel()->geometry(), QRect(0, 0, 50, 30)) << "the part filled rendered";
    const int renders = wrapper.RenderCount();
    {
        // No Render is called in this block, yet the count must have gone up by the time the scope
        // closes.
        const TWrapperFillScope fill(&parent, &wrapper, true);
        wrapper.AddPanel(50, 20);
    }
    // Compares with the count taken after the failed filling, so the render that followed the
    // exception cannot satisfy it.
    EXPECT_GT(wrapper.RenderCount(), renders);
    EXPECT_TRUE(parent.updatesEnabled());
}
