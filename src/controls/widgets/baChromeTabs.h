#pragma once
// The tab strip of the record edit window and the main window: tabs drawn as
// rounded trapezoids standing on a base line, each with an image of an image
// list and a caption that fades out when it does not fit. Tabs are 40 to 170
// pixels wide (a strip may allow wider ones), never dragged; a right click
// selects; dragging the empty strip moves the window. The colours come from
// a look table (standard, or the program's interface styles) applied by
// InitChromeTabsLookAndFeel.
#include "controls/images/baImageList.h"
#include "controls/paint/baColors.h"

#include <QPointer>
#include <QTabBar>


// The colours of the strip. Fills carry an alpha (0: transparent).
struct TChromeTabsLook {
    TColor BaseLine = clNone;
    TColor DefaultFont = clNone;
    TColor ActiveFont = clNone;
    TColor ActiveFill = clNone;
    TColor ActiveOutline = clNone;
    TColor InactiveFont = clNone;
    int InactiveFillAlpha = 0;
    TColor InactiveOutline = clNone;
    TColor HotFont = clNone;
    int HotFillAlpha = 0;
    TColor HotOutline = clNone;
    int GlowCentreAlpha = 0;
    // The add button (never shown by the strips of this program).
    TColor AddButtonOutline = clNone;
    int AddButtonHotAlpha = 0;
    TColor CloseCrossPen = clNone;

    bool operator==(const TChromeTabsLook &) const = default;
};

// The button face darkened by AAmount on each channel, clamped to 0..255
// (a negative amount lightens).
TColor DarkenedButtonFace(TColor AButtonFace, int AAmount);

// The look for an interface style (0 standard, else styled) and the active
// style's colours (all of them RGB values).
TChromeTabsLook ChromeTabsLookFor(int AStyle, TColor AButtonFace, TColor AButtonText,
                                  TColor AWindowText, TColor AGrayText);

class TChromeTabs : public QTabBar
{
    Q_OBJECT
public:
    explicit TChromeTabs(QWidget *AParent = nullptr);

    static constexpr int MinTabWidth = 40;
    static constexpr int MaxTabWidth = 170;
    static constexpr int TabOffsetLeft = 8;
    static constexpr int TabOffsetRight = 8;

    const TChromeTabsLook &Look() const { return FLook; }
    void SetLook(const TChromeTabsLook &ALook);
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *AImages);
    // -1: no image.
    int TabImageIndex(int AIndex) const;
    void SetTabImageIndex(int AIndex, int AImageIndex);
    // The tab under the hot (mouse) position, -1 for none.
    int HotTab() const { return FHotTab; }
    // The widest a tab grows for its caption (MaxTabWidth unless set).
    int TabWidthLimit() const { return FTabWidthLimit; }
    void SetTabWidthLimit(int AWidth);
    // Whether the tab's caption is wider than its room and fades out.
    bool TabCaptionCut(int AIndex) const;

protected:
    QSize tabSizeHint(int AIndex) const override;
    QSize minimumTabSizeHint(int AIndex) const override;
    void tabInserted(int AIndex) override;
    void tabRemoved(int AIndex) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;

private:
    void PaintTab(QPainter &APainter, int AIndex) const;
    // The room of a tab's caption, right of its image.
    QRect CaptionRect(int AIndex) const;

    TChromeTabsLook FLook;
    QPointer<TImageList> FImages;
    QList<int> FImageIndexes;
    int FHotTab = -1;
    QPoint FMousePos;
    int FTabWidthLimit = MaxTabWidth;
};

// Applies the look of the program's interface style ("Style" of the program
// settings) to a strip; run again when the style changes.
void InitChromeTabsLookAndFeel(TChromeTabs *ATabs);
