#pragma once
// Expandable and split boxes: an aligned side panel that carries its own
// splitter bar along the side facing the rest of the form. Dragging the bar
// resizes the panel; a button with an arrow in the middle of the bar collapses
// the panel to the bar alone or expands it to its former size.
//
// TCustomExpandBox holds the collapse and expand logic (which side shrinks,
// the saved size, the events), TCustomExpandableBox keeps the bar outside the
// client area and handles the mouse there, and TSplitBox draws the bar, the
// arrow button and the grip dots. The geometry rules are plain functions.
#include "controls/widgets/baBorderedControl.h"
#include "controls/paint/baPainterStyles.h"

#include <QFlags>

#include <functional>

enum TSplitOption { soNoMouseResize = 1, soNoButton = 2 };
Q_DECLARE_FLAGS(TSplitOptions, TSplitOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSplitOptions)

// Where the bar is: the side facing the form.
enum TSplitBarSide { sbsLeft, sbsTop, sbsRight, sbsBottom };
TSplitBarSide SplitBarSide(TAlign AAlign);
// A box aligned top or bottom (or not left or right) collapses its height.
bool SplitBoxVertical(TAlign AAlign);
// 6 (4 without button), 2 more while collapsed, plus the background's border
// sizes across the bar.
int SplitBarThickness(TSplitOptions AOptions, bool AExpanded, TAlign AAlign,
                      const QMargins &ABackgroundBorders);
// The bar's strip along its side of a window of ASize.
QRect SplitBarRect(QSize ASize, TAlign AAlign, int AThickness);
// A 50-pixel piece in the middle of the bar; empty without a button or when
// the bar is 50 pixels long or less.
QRect SplitButtonRect(const QRect &ABarRect, TAlign AAlign, TSplitOptions AOptions);

enum TSplitArrow { saLeft, saUp, saRight, saDown };
TSplitArrow SplitArrowDirection(TAlign AAlign, bool AExpanded);

// What a point of the box is.
enum TSplitHitTest { shtClient, shtCollapseButton, shtExpandButton, shtBorder, shtSizeEdge };

class TCustomExpandBox : public TBorderedControl
{
    Q_OBJECT
public:
    explicit TCustomExpandBox(QWidget *AParent = nullptr);

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool AValue);
    // The size along the collapse axis: the current one while expanded, else
    // the one to restore.
    int ExpandedSize() const;
    void SetExpandedSize(int AValue);
    // Changes the alignment, and with it the collapse axis and the bar side.
    void SetAlign(TAlign AValue);
    // The size along the collapse axis, never below GetCollapsedSize.
    int AxisSize() const;
    void SetAxisSize(int AValue);

    std::function<void(TCustomExpandBox *ASender)> OnCollapse;
    std::function<void(TCustomExpandBox *ASender)> OnExpand;

protected:
    virtual void ExpandedChanged();
    virtual void DoCollapse();
    virtual void DoExpand();
    virtual int GetCollapsedSize() const { return 0; }
    virtual void AlignChanged() {}
    bool Vertical() const { return SplitBoxVertical(Align()); }

private:
    void ApplyAxisSize(int AValue);
    bool FExpanded = true;
    int FSavedSize = 0;
};

class TCustomExpandableBox : public TCustomExpandBox
{
    Q_OBJECT
public:
    explicit TCustomExpandableBox(QWidget *AParent = nullptr);

    // The widths of the frame on the four sides.
    virtual QMargins GetFrameSizes() const = 0;
    // The expander button in widget coordinates, empty when there is none.
    virtual QRect GetButtonRect() const = 0;
    // What the point (widget coordinates) is; the answer is remembered.
    TSplitHitTest HitTest(QPoint APos);
    TSplitHitTest LastHitTest() const { return FHitTest; }

protected:
    virtual TSplitHitTest DoHitTest(QPoint APos) const;
    virtual void PaintFrame(QPainter &APainter) = 0;
    // Recomputes the frame: the client area shrinks by the frame sizes.
    void FrameChanged();
    void ExpandedChanged() override;
    int GetCollapsedSize() const override;
    void AlignChanged() override { FrameChanged(); }
    void BorderChanged() override;

    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    // Where the frame lies (not the client area).
    bool InFrame(QPoint APos) const;
    // A drag of the bar asks for this size along the collapse axis.
    virtual void ResizeByBar(int ANewSize);

private:
    TSplitHitTest FHitTest = shtClient;
    bool FMouseInNC = false;
    bool FResizing = false;
    QPoint FResizeStart;
    int FResizeStartSize = 0;
};

class TSplitBox : public TCustomExpandableBox
{
    Q_OBJECT
public:
    // Aligned left, 105 x 105.
    explicit TSplitBox(QWidget *AParent = nullptr);

    TBackground &Background() { return FBackground; }
    void SetBackground(const TBackground &AValue) { FBackground.Assign(AValue); }
    TSplitOptions Options() const { return FOptions; }
    void SetOptions(TSplitOptions AValue);
    int BarThickness() const;
    QRect BarRect() const;

    QMargins GetFrameSizes() const override;
    QRect GetButtonRect() const override;

    // (sender, the size asked for along the collapse axis, whether to resize).
    std::function<void(TSplitBox *ASender, int &ANewSize, bool &AResize)> OnCanResize;

protected:
    // 30 while expanded, so that the bar cannot drag the panel smaller.
    int GetCollapsedSize() const override;
    TSplitHitTest DoHitTest(QPoint APos) const override;
    void PaintFrame(QPainter &APainter) override;
    void ResizeByBar(int ANewSize) override;

private:
    QMargins BordersAcrossBar() const;
    TBackground FBackground;
    TSplitOptions FOptions;
};
