#pragma once
// The title bar the main window draws itself in place of the system's
// caption: the animated main button, the window's title, the place of the tab
// strip, the user button, and the minimise, maximise and close buttons.
// Dragging its free area moves the window and a double click maximises or
// restores it, through the window system (X11 and Wayland alike); the
// window's borders resize it through the same services (TFramelessFrame).
#include "base/process/cuApplicationSession.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class TMainButton;
class TUserWinButton;
class QMenu;

// A button of the title bar: 41 x 22, an icon of the small list, the title
// bar's fill, the highlight colour when hot (red for the close button).
class TTitleButton : public QAbstractButton
{
    Q_OBJECT
public:
    TTitleButton(int AImageIndex, bool AClose, QWidget *AParent);
    static constexpr int Width = 41;
    static constexpr int Height = 22;

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    void SetFillColor(TColor AValue);
    QSize sizeHint() const override { return QSize(Width, Height); }

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    int FImageIndex;
    bool FClose;
    TColor FFillColor = 0xEFDAC9;
};

class TTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TTitleBar(QWidget *AParent = nullptr);

    // The small list's images of the buttons: minimise, maximise, restore,
    // close.
    static constexpr int ImageMinimize = 192;
    static constexpr int ImageMaximize = 193;
    static constexpr int ImageRestore = 194;
    static constexpr int ImageClose = 195;
    // The bottom edge's colour until a style sets another.
    static constexpr TColor DefaultEdgeColor = 11110509;

    TMainButton *MainButton() const { return FMainButton; }
    TUserWinButton *UserButton() const { return FUserButton; }
    TTitleButton *MinimizeButton() const { return FMinimize; }
    TTitleButton *MaximizeButton() const { return FMaximize; }
    TTitleButton *CloseButton() const { return FClose; }

    // The tab strip (owned by the main window), placed along the bottom from
    // the main button to the right edge; its height sets the bar's height.
    void SetTabStrip(QWidget *AStrip);
    QWidget *TabStrip() const { return FTabStrip; }
    // What the strip keeps free at its right for the buttons above it.
    int TabStripRightPadding() const;

    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &AValue);
    // The user's caption; an empty one with AVisible false hides the button.
    void SetUserCaption(const QString &ACaption);
    void SetUserMenu(QMenu *AMenu);

    // The colours of a style, the program active or not, and the maximise
    // button's picture for a maximised or normal window
    // (UpdateFormTitleAttribs).
    void UpdateAttribs(int AStyle, bool AActive, bool AMaximized);
    TColor FillColor() const { return FFillColor; }
    TColor EdgeColor() const { return FEdgeColor; }
    void SetEdgeColor(TColor AValue);
    // Recomputes the places of the parts.
    void UpdateLayout();

    QSize sizeHint() const override;

Q_SIGNALS:
    // A double click on the free area (maximise or restore).
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;

private:
    int StripHeight() const;
    // The window's top border (and its corners) lies over the bar: the
    // edges under a point of the bar, none for a maximised window.
    Qt::Edges TopEdgesAt(const QPoint &APoint) const;

    TMainButton *FMainButton = nullptr;
    TUserWinButton *FUserButton = nullptr;
    TTitleButton *FMinimize = nullptr;
    TTitleButton *FMaximize = nullptr;
    TTitleButton *FClose = nullptr;
    QPointer<QWidget> FTabStrip;
    QString FTitle;
    int FStyle = 0;
    TColor FFillColor = 0xEFDAC9;
    TColor FEdgeColor = DefaultEdgeColor;
};

// Which borders of a frameless window of ASize a point is on: within
// ABorder of an edge; at the top, within 2 x ABorder of a side the corner.
Qt::Edges FramelessHitEdges(const QSize &ASize, const QPoint &APoint, int ABorder);

// Lets the borders of a frameless top window resize it: the cursor shows
// the direction and a press starts the window system's resize. Not for a
// maximised window.
class TFramelessFrame : public QObject
{
    Q_OBJECT
public:
    static constexpr int Border = 4;
    explicit TFramelessFrame(QWidget *AWindow);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QWidget *FWindow;
};
