// The tab strip: the look table of the two looks, tab widths (and a wider
// limit), images that follow their tabs, cut captions and the right click.
#include "controls/images/baImageList.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baChromeTabs.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace
{

void CtAddRedDot(TImageList &AImages)
{
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    AImages.Add(dot);
}

} // namespace

TEST(ChromeTabsTest, LookTableOfBothLooks)
{
    const TColor face = RGBToColor(240, 240, 240);
    // Three distinct colours, so each expectation shows which argument a field was taken from.
    const TColor text = RGBToColor(1, 2, 3);
    const TColor window = RGBToColor(4, 5, 6);
    const TColor gray = RGBToColor(7, 8, 9);
    const TChromeTabsLook plain = ChromeTabsLookFor(0, face, text, window, gray);
    EXPECT_EQ(plain.BaseLine, TColor(0xA9886D));
    EXPECT_EQ(plain.ActiveOutline, TColor(0x9B7C5E));
    EXPECT_EQ(plain.InactiveOutline, TColor(0xBDA995));
    EXPECT_EQ(plain.HotOutline, TColor(0xBD9277));
    // The active tab takes the panel's colour: the face lightened by 15.
    EXPECT_EQ(plain.ActiveFill, RGBToColor(255, 255, 255));
    // The active caption takes the window argument, the inactive one the text argument.
    EXPECT_EQ(plain.ActiveFont, window);
    EXPECT_EQ(plain.InactiveFont, text);
    EXPECT_EQ(plain.GlowCentreAlpha, 120);
    EXPECT_EQ(plain.AddButtonHotAlpha, 255);
    EXPECT_EQ(plain.CloseCrossPen, gray);
    EXPECT_EQ(plain.InactiveFillAlpha, 0);

    // A nonzero first argument selects the other look. Its four lines share one colour, the face
    // darkened by 50 with each channel stopped at 0: 60, 40, 30 becomes 10, 0, 0.
    const TChromeTabsLook styled = ChromeTabsLookFor(3, RGBToColor(60, 40, 30), text, window, gray);
    for (TColor line : {styled.BaseLine, styled.ActiveOutline, styled.InactiveOutline,
                        styled.HotOutline})
        EXPECT_EQ(line, RGBToColor(10, 0, 0));
    // Lightened by 15 as in the plain look: 60 + 15, 40 + 15, 30 + 15.
    EXPECT_EQ(styled.ActiveFill, RGBToColor(75, 55, 45));
    EXPECT_EQ(styled.GlowCentreAlpha, 0);
    EXPECT_EQ(styled.AddButtonHotAlpha, 128);
}

TEST(ChromeTabsTest, WidthsImagesAndRightClick)
{
    // Declared before the tabs, so it outlives the strip that was given its address.
    TImageList images(16, 16);
    CtAddRedDot(images);
    TChromeTabs tabs;
    tabs.SetImages(&images);
    // With no caption the tab falls back to the minimum width, which makes the left offset
    // measurable below.
    tabs.addTab(QString());
    tabs.addTab(QStringLiteral("Очень длинное название вкладки, которое никак не помещается"));
    tabs.addTab(QStringLiteral("Б"));
    tabs.resize(800, 40);
    tabs.show();
    QApplication::processEvents();
    EXPECT_EQ(tabs.tabRect(1).width(), TChromeTabs::MaxTabWidth);
    // Only a lower bound, because the width of a short caption depends on the font.
    EXPECT_GE(tabs.tabRect(2).width(), TChromeTabs::MinTabWidth);
    // The first tab also holds the strip's left offset.
    EXPECT_EQ(tabs.tabRect(0).width(), TChromeTabs::MinTabWidth + TChromeTabs::TabOffsetLeft);

    const int before = tabs.tabRect(2).width();
    tabs.SetTabImageIndex(2, 0);
    EXPECT_GT(tabs.tabRect(2).width(), before);
    // Inserting in front moves the tab from 2 to 3. Its image has to move along, and the new tab
    // starts with -1, no image.
    tabs.insertTab(0, QStringLiteral("Новая"));
    EXPECT_EQ(tabs.TabImageIndex(3), 0);
    EXPECT_EQ(tabs.TabImageIndex(0), -1);
    // Removing a tab before it brings it back from 3 to 2, again with its image.
    tabs.removeTab(1);
    EXPECT_EQ(tabs.TabImageIndex(2), 0);

    // Another tab is made current first, so the right press has a selection to change.
    tabs.setCurrentIndex(0);
    const QPoint at = tabs.tabRect(2).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tabs.mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &press);
    EXPECT_EQ(tabs.currentIndex(), 2);
}

TEST(ChromeTabsTest, WiderLimitShowsWholeCaptions)
{
    TImageList images(16, 16);
    CtAddRedDot(images);
    TChromeTabs tabs;
    tabs.SetImages(&images);
    const QString longCaption = QStringLiteral("Услуги и товары в категориях позиций");
    tabs.addTab(QStringLiteral("Параметры"));
    tabs.addTab(longCaption);
    tabs.SetTabImageIndex(1, 0);
    tabs.resize(1200, 40);
    tabs.show();
    QApplication::processEvents();
    // The rest makes sense only if the caption is wider than the default limit in the font at
    // hand, so the test stops here otherwise.
    ASSERT_GT(QFontMetrics(tabs.font()).horizontalAdvance(longCaption), TChromeTabs::MaxTabWidth);
    EXPECT_FALSE(tabs.TabCaptionCut(0));
    EXPECT_TRUE(tabs.TabCaptionCut(1));
    EXPECT_EQ(tabs.tabRect(1).width(), TChromeTabs::MaxTabWidth);

    // A wider limit: the tab takes its caption's width, no more.
    tabs.SetTabWidthLimit(600);
    QApplication::processEvents();
    EXPECT_FALSE(tabs.TabCaptionCut(1));
    EXPECT_LT(tabs.tabRect(1).width(), 600);
    EXPECT_GT(tabs.tabRect(1).width(), TChromeTabs::MaxTabWidth);
    // A caption longer than even that still fades out.
    tabs.setTabText(1, longCaption.repeated(4));
    QApplication::processEvents();
    // Four copies of the caption exceed the new limit too, so the width stops exactly at 600 and
    // the caption counts as cut again.
    EXPECT_EQ(tabs.tabRect(1).width(), 600);
    EXPECT_TRUE(tabs.TabCaptionCut(1));
}

// A name with "&" on a tab: the tab shows it as it is and takes no shortcut
// letter from it.
TEST(ChromeTabsTest, NamesWithAmpersandsShowAsTheyAre)
{
    // The names cover a mark before a space, one before a letter, a pair, and none at all.
    // Unescaped, "&Ко" would claim a shortcut letter and "&&" would show as a single mark.
    const struct {
        const char *name;
    } cases[] = {{"Иванов & Ко"}, {"Акт &Ко"}, {"&&"}, {"Без знака"}};
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        TChromeTabs tabs;
        // The strip stores the escaped text; CaptionShownText has to turn it back into the exact
        // name.
        tabs.addTab(EscapeMnemonics(name));
        EXPECT_EQ(CaptionShownText(tabs.tabText(0)), name);
        EXPECT_TRUE(QKeySequence::mnemonic(tabs.tabText(0)).isEmpty());
        // QAction strips mnemonics by Qt's own rules, a check that does not rely on the project's
        // helpers.
        QAction action(tabs.tabText(0));
        EXPECT_EQ(action.iconText(), name) << "what Qt shows of the caption";
    }
}
