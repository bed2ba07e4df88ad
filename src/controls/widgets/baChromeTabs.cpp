/*
 * Draws a QTabBar's tabs as slanted shapes and sizes them itself, keeping an image index for each
 * tab beside the tabs of the base class. tabSizeHint reserves the room that CaptionRect later
 * measures and PaintTab fills, so the three must agree on slants, offsets and image gap. Mouse
 * moves record the hot tab and the pointer's place, which the next paint uses for the hot colours
 * and the glow. The colours come from one look table, computed from the interface style and
 * replaced as a whole by SetLook.
 */
#include "controls/widgets/baChromeTabs.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baActions.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>

#include <algorithm>

namespace {
// The slant of a tab's sides and the room around its image and caption.
constexpr int ChromeTabsSlant = 6;
constexpr int ChromeTabsImageGap = 5;
// Length in pixels of the stretch at the right end over which a caption that is too wide fades to
// transparent.
constexpr int ChromeTabsFadeWidth = 18;
constexpr int ChromeTabsMinHeight = 28;

QColor ChromeTabsColor(TColor AColor, int AAlpha = 255)
{
    QColor color = ToQColor(AColor);
    color.setAlpha(AAlpha);
    return color;
}
} // namespace

TColor DarkenedButtonFace(TColor AButtonFace, int AAmount)
{
    // Each channel is clamped on its own: with an amount of 50, 240 becomes 190 and 30 becomes 0;
    // with -15, 240 becomes 255.
    const auto channel = [AAmount](int AValue) { return std::clamp(AValue - AAmount, 0, 255); };
    return RGBToColor(channel(GetRValue(AButtonFace)), channel(GetGValue(AButtonFace)),
                      channel(GetBValue(AButtonFace)));
}

TChromeTabsLook ChromeTabsLookFor(int AStyle, TColor AButtonFace, TColor AButtonText,
                                  TColor AWindowText, TColor AGrayText)
{
    const bool styled = AStyle != 0;
    const TColor outline = DarkenedButtonFace(AButtonFace, 50);
    TChromeTabsLook look;
    look.BaseLine = styled ? outline : TColor(0xA9886D);
    look.DefaultFont = AButtonText;
    look.ActiveFont = AWindowText;
    look.ActiveFill = DarkenedButtonFace(AButtonFace, -15);
    look.ActiveOutline = styled ? outline : TColor(0x9B7C5E);
    look.InactiveFont = AButtonText;
    // With alpha 0 the fill leaves the background visible; only the active tab is filled opaquely.
    look.InactiveFillAlpha = 0;
    look.InactiveOutline = styled ? outline : TColor(0xBDA995);
    look.HotFont = AButtonText;
    look.HotFillAlpha = 0;
    look.HotOutline = styled ? outline : TColor(0xBD9277);
    // Styled looks have no glow: at 0 PaintTab skips it, and mouseMoveEvent repaints only when the
    // hot tab changes.
    look.GlowCentreAlpha = styled ? 0 : 120;
    look.AddButtonOutline = look.InactiveOutline;
    look.AddButtonHotAlpha = styled ? 128 : 255;
    look.CloseCrossPen = AGrayText;
    return look;
}

TChromeTabs::TChromeTabs(QWidget *AParent) : QTabBar(AParent)
{
    setDrawBase(false);
    setExpanding(false);
    setMovable(false);
    setTabsClosable(false);
    setUsesScrollButtons(false);
    setDocumentMode(true);
    // QTabBar must not shorten captions itself, since PaintTab fades the ones that do not fit.
    setElideMode(Qt::ElideNone);
    // Without tracking, moves would arrive only while a button is held, and the hot tab could not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void TChromeTabs::SetLook(const TChromeTabsLook &ALook)
{
    FLook = ALook;
    update();
}

void TChromeTabs::SetImages(TImageList *AImages)
{
    // The strip does not own the list; the QPointer becomes null when the list is destroyed, and
    // the tabs are then measured and painted without images.
    FImages = AImages;
    update();
}

int TChromeTabs::TabImageIndex(int AIndex) const
{
    return AIndex >= 0 && AIndex < FImageIndexes.size() ? FImageIndexes[AIndex] : -1;
}

void TChromeTabs::SetTabImageIndex(int AIndex, int AImageIndex)
{
    if (AIndex < 0 || AIndex >= FImageIndexes.size() || FImageIndexes[AIndex] == AImageIndex)
        return;
    FImageIndexes[AIndex] = AImageIndex;
    // The width follows the image: the layout asks the size hints again.
    setTabText(AIndex, tabText(AIndex));
    update();
}

void TChromeTabs::tabInserted(int AIndex)
{
    // The list keeps one entry per tab in tab order, so an insertion shifts the images of the
    // later tabs along with them; the new tab starts without one.
    FImageIndexes.insert(AIndex, -1);
    QTabBar::tabInserted(AIndex);
}

void TChromeTabs::tabRemoved(int AIndex)
{
    if (AIndex >= 0 && AIndex < FImageIndexes.size())
        FImageIndexes.removeAt(AIndex);
    QTabBar::tabRemoved(AIndex);
}

// A later tab with a 16 pixel image and a 60 pixel caption gets 12 + 8 + 8 for slants and offsets,
// 16 + 5 for the image and 60 for the caption: 109. The first tab adds 8 more and gets 117.
QSize TChromeTabs::tabSizeHint(int AIndex) const
{
    const QFontMetrics metrics(font());
    int width = 2 * ChromeTabsSlant + TabOffsetLeft + TabOffsetRight;
    if (AIndex == 0)
        width += TabOffsetLeft;
    if (TabImageIndex(AIndex) >= 0 && FImages)
        width += FImages->Width() + ChromeTabsImageGap;
    width += metrics.horizontalAdvance(CaptionShownText(tabText(AIndex)).trimmed());
    const int imageHeight = FImages ? FImages->Height() : 16;
    const int height = std::max({ChromeTabsMinHeight, metrics.height() + 12, imageHeight + 12});
    // The first tab's extra offset is added to both bounds, so its range is 48 to 178 with the
    // default limit, where the others have 40 to 170.
    const int min = MinTabWidth + (AIndex == 0 ? TabOffsetLeft : 0);
    // A limit below MinTabWidth is raised to it, because std::clamp requires that the lower bound
    // does not exceed the upper one.
    const int max = std::max(FTabWidthLimit, MinTabWidth) + (AIndex == 0 ? TabOffsetLeft : 0);
    return {std::clamp(width, min, max), height};
}

void TChromeTabs::SetTabWidthLimit(int AWidth)
{
    if (FTabWidthLimit == AWidth)
        return;
    FTabWidthLimit = AWidth;
    // The layout asks the size hints again.
    for (int i = 0; i < count(); ++i)
        setTabText(i, tabText(i));
    update();
}

// Mirrors the sums of tabSizeHint. A later tab at x 100, 109 wide, with a 16 pixel image: the
// caption starts at 100 + 6 + 4 + 2 + 21 = 133 and ends at 208 - 6 - 2 = 200, which leaves 67
// pixels for a 60 pixel caption.
QRect TChromeTabs::CaptionRect(int AIndex) const
{
    QRectF rect = tabRect(AIndex);
    if (AIndex == 0)
        rect.setLeft(rect.left() + TabOffsetLeft);
    const qreal top = rect.top() + 3.5;
    const qreal bottom = rect.bottom() + 1;
    int x = int(rect.left() + 0.5) + ChromeTabsSlant + TabOffsetLeft / 2 + 2;
    if (TabImageIndex(AIndex) >= 0 && FImages)
        x += FImages->Width() + ChromeTabsImageGap;
    const int textRight = int(rect.right() - 0.5) - ChromeTabsSlant - 2;
    return QRect(x, int(top), textRight - x, int(bottom - top));
}

// Trims and measures the caption as PaintTab does, so the answer matches what is seen.
bool TChromeTabs::TabCaptionCut(int AIndex) const
{
    const QString caption = CaptionShownText(tabText(AIndex)).trimmed();
    return !caption.isEmpty() &&
           QFontMetrics(font()).horizontalAdvance(caption) > CaptionRect(AIndex).width();
}

QSize TChromeTabs::minimumTabSizeHint(int AIndex) const
{
    // The minimum equals the wanted size, so QTabBar does not squeeze tabs when the strip is
    // narrow.
    return tabSizeHint(AIndex);
}

void TChromeTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inactive tabs first, the active one over them and over the base line.
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex() && isTabVisible(i))
            PaintTab(painter, i);
    painter.setPen(QPen(ChromeTabsColor(FLook.BaseLine), 1));
    // The half pixel puts the one pixel line on the centre of the bottom pixel row, so
    // antialiasing does not spread it over two.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    if (currentIndex() >= 0 && isTabVisible(currentIndex()))
        PaintTab(painter, currentIndex());
}

void TChromeTabs::PaintTab(QPainter &APainter, int AIndex) const
{
    QRectF rect = tabRect(AIndex);
    if (AIndex == 0)
        rect.setLeft(rect.left() + TabOffsetLeft);
    const bool active = AIndex == currentIndex();
    const bool hot = !active && AIndex == FHotTab;
    const qreal top = rect.top() + 3.5;
    const qreal bottom = rect.bottom() + 1;
    const qreal left = rect.left() + 0.5;
    const qreal right = rect.right() - 0.5;
    constexpr qreal radius = 3;
    // The path stays open at the foot: filling closes it, but the outline draws no bottom edge, so
    // the active tab runs into the area below without a line.
    QPainterPath path;
    path.moveTo(left, bottom);
    path.lineTo(left + ChromeTabsSlant - radius / 2, top + radius);
    path.quadTo(left + ChromeTabsSlant, top, left + ChromeTabsSlant + radius, top);
    path.lineTo(right - ChromeTabsSlant - radius, top);
    path.quadTo(right - ChromeTabsSlant, top, right - ChromeTabsSlant + radius / 2, top + radius);
    path.lineTo(right, bottom);

    TColor outline = FLook.InactiveOutline;
    QColor fill = ChromeTabsColor(FLook.ActiveFill, FLook.InactiveFillAlpha);
    TColor font = FLook.InactiveFont;
    if (active) {
        outline = FLook.ActiveOutline;
        fill = ChromeTabsColor(FLook.ActiveFill);
        font = FLook.ActiveFont;
    } else if (hot) {
        outline = FLook.HotOutline;
        fill = ChromeTabsColor(FLook.ActiveFill, FLook.HotFillAlpha);
        font = FLook.HotFont;
    }
    APainter.fillPath(path, fill);
    if (hot && FLook.GlowCentreAlpha > 0) {
        // The glow is centred on the pointer, fades out at a radius of one tab height, and stays
        // inside the tab because it is painted through the same path.
        QRadialGradient glow(FMousePos, rect.height());
        glow.setColorAt(0, QColor(255, 255, 255, FLook.GlowCentreAlpha));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        APainter.fillPath(path, glow);
    }
    APainter.setPen(QPen(ChromeTabsColor(outline), 1));
    APainter.drawPath(path);

    const QRect textRect = CaptionRect(AIndex);
    // CaptionRect already left room for the image, so its place is found by stepping back from the
    // caption by the image width and the gap.
    if (const int image = TabImageIndex(AIndex); image >= 0 && FImages)
        FImages->Draw(APainter, textRect.left() - FImages->Width() - ChromeTabsImageGap,
                      int(top + (bottom - top - FImages->Height()) / 2), image, false,
                      isTabEnabled(AIndex));
    const QString caption = CaptionShownText(tabText(AIndex)).trimmed();
    if (caption.isEmpty() || textRect.width() <= 0)
        return;
    // A disabled tab takes its caption colour from CloseCrossPen, which ChromeTabsLookFor sets to
    // the grey text colour.
    QColor color = ChromeTabsColor(isTabEnabled(AIndex) ? font : FLook.CloseCrossPen);
    if (QFontMetrics(APainter.font()).horizontalAdvance(caption) > textRect.width()) {
        // A caption that does not fit fades out towards the right edge.
        QLinearGradient fade(textRect.right() - ChromeTabsFadeWidth, 0, textRect.right(), 0);
        fade.setColorAt(0, color);
        QColor clear = color;
        clear.setAlpha(0);
        fade.setColorAt(1, clear);
        APainter.setPen(QPen(QBrush(fade), 1));
    } else {
        APainter.setPen(color);
    }
    APainter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

void TChromeTabs::mousePressEvent(QMouseEvent *AEvent)
{
    const int tab = tabAt(AEvent->position().toPoint());
    // A right press is dealt with here and not passed on, and on the empty strip it does nothing.
    if (AEvent->button() == Qt::RightButton) {
        if (tab >= 0)
            setCurrentIndex(tab);
        AEvent->accept();
        return;
    }
    if (AEvent->button() == Qt::LeftButton && tab < 0) {
        // The empty strip moves the window as its title bar would.
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
        AEvent->accept();
        return;
    }
    QTabBar::mousePressEvent(AEvent);
}

void TChromeTabs::mouseMoveEvent(QMouseEvent *AEvent)
{
    FMousePos = AEvent->position().toPoint();
    const int hot = tabAt(FMousePos);
    // With a glow each move needs a repaint, because the glow follows the pointer; without one
    // only a change of the hot tab does.
    if (hot != FHotTab || FLook.GlowCentreAlpha > 0) {
        FHotTab = hot;
        update();
    }
    QTabBar::mouseMoveEvent(AEvent);
}

void TChromeTabs::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // Not passed to QTabBar, so the second press of a double click neither selects a tab nor
    // starts a window move.
    AEvent->accept();
}

void TChromeTabs::leaveEvent(QEvent *AEvent)
{
    FHotTab = -1;
    update();
    QTabBar::leaveEvent(AEvent);
}

void InitChromeTabsLookAndFeel(TChromeTabs *ATabs)
{
    LogInfo(QStringLiteral("InitChromeTabsLookAndFeel"));
    // System colours are resolved first, because DarkenedButtonFace splits the value into its red,
    // green and blue channels.
    ATabs->SetLook(ChromeTabsLookFor(GlobalSettings().Style, ColorToRGB(clBtnFace),
                                     ColorToRGB(clBtnText), ColorToRGB(clWindowText),
                                     ColorToRGB(clGrayText)));
}
