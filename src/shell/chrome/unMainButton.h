#pragma once
// The program's icon and the main button of the title bar, both drawn by the
// program itself at the screen's pixel ratio, so they stay sharp at any
// scale. The icon is a house with a door on a blue tile; the button's
// animation opens the door and lights the doorway while the mouse is over the
// button or its menu is open, and closes it again afterwards. A re-branded
// program shows its own picture instead, without animation or shadow.
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPainter;

// Draws the program's icon into ARect. AOpen (0 to 1) opens the door.
void DrawProgramIcon(QPainter &APainter, const QRectF &ARect, qreal AOpen = 0);
// The program's icon for windows and the task bar, drawn at any size.
QIcon ProgramIcon();
// The soft shadow under the main button, drawn into ARect (45 x 45 for the
// 40 x 40 button).
void DrawMainButtonShadow(QPainter &APainter, const QRectF &ARect);

// The animation's frames: the first shows the closed door, the last the
// open one. A tick moves one frame toward the last while the button is hot
// (mouse over it or its menu open), otherwise toward the first; the timer
// stops when it gets there.
class TMainButtonAnimation
{
public:
    static constexpr int FrameCount = 10;
    static constexpr int Interval = 40; // ms

    int Frame() const { return FFrame; }
    qreal Openness() const { return qreal(FFrame) / (FrameCount - 1); }
    // One step; false when the frame reached its end (the timer stops).
    bool Tick(bool AHot);

private:
    int FFrame = 0;
};

class TMainButton : public QWidget
{
    Q_OBJECT
public:
    explicit TMainButton(QWidget *AParent = nullptr);

    static constexpr int Size = 40;
    static constexpr int ShadowSize = 45;

    // The menu is open: the button stays hot (FMainMenuDroppedDown).
    bool MenuDroppedDown() const { return FMenuDroppedDown; }
    void SetMenuDroppedDown(bool AValue);
    bool Hot() const { return FMenuDroppedDown || underMouse(); }
    const TMainButtonAnimation &Animation() const { return FAnimation; }
    QTimer &AnimationTimer() { return FTimer; }
    // One animation tick (the timer's handler).
    void tmMainTimer();

    // A re-branded picture (48 x 48) replaces the drawn icon and animation.
    void SetCustomImage(const QImage &AImage);
    bool HasCustomImage() const { return !FCustomImage.isNull(); }

    // Runs when the button is clicked (the main window opens its menu).
    void SetOnClick(std::function<void()> AHandler) { FOnClick = std::move(AHandler); }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;

private:
    void StartAnimation();

    TMainButtonAnimation FAnimation;
    QTimer FTimer;
    bool FMenuDroppedDown = false;
    QImage FCustomImage;
    std::function<void()> FOnClick;
};
