/*
 * Paints the program's icon from one number, how far its door is open, and runs the main button
 * that animates it. Entering, leaving or a change of the menu state starts a timer; each tick
 * moves the frame one step towards open or closed, depending on Hot(), and the timer stops itself
 * at the end. A custom image takes the place of the drawing and keeps the timer off.
 */
#include "unMainButton.h"

#include "unPaintedIcon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Weight 0 gives A and 1 gives B; a channel going from 0.2 to 0.6 is 0.4 at weight 0.5. The weight
// must lie within 0 to 1, or a channel could leave the range QColor accepts.
QColor MixedColor(const QColor &A, const QColor &B, qreal AWeight)
{
    return QColor::fromRgbF(A.redF() + (B.redF() - A.redF()) * AWeight,
                            A.greenF() + (B.greenF() - A.greenF()) * AWeight,
                            A.blueF() + (B.blueF() - A.blueF()) * AWeight,
                            A.alphaF() + (B.alphaF() - A.alphaF()) * AWeight);
}

} // namespace

void DrawProgramIcon(QPainter &APainter, const QRectF &ARect, qreal AOpen)
{
    // Keeps the colour weights and the door's width below within their ranges.
    AOpen = qBound<qreal>(0, AOpen, 1);
    // The icon fills the largest centred square: in a 40 by 30 area the side is 30 and the left
    // margin 5. All shapes below are given as fractions of it, so they scale together.
    const qreal side = qMin(ARect.width(), ARect.height());
    const QRectF r(ARect.x() + (ARect.width() - side) / 2, ARect.y() + (ARect.height() - side) / 2,
                   side, side);
    auto at = [&r](qreal AX, qreal AY) { return QPointF(r.x() + AX * r.width(), r.y() + AY * r.height()); };
    auto box = [&r](qreal AX1, qreal AY1, qreal AX2, qreal AY2) {
        return QRectF(QPointF(r.x() + AX1 * r.width(), r.y() + AY1 * r.height()),
                      QPointF(r.x() + AX2 * r.width(), r.y() + AY2 * r.height()));
    };
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);

    // The tile: a blue that brightens a little as the door opens.
    const QColor top = MixedColor(QColor(0x3D8BEB), QColor(0x5AA2F2), AOpen);
    const QColor bottom = MixedColor(QColor(0x1E5FB8), QColor(0x2C70CC), AOpen);
    QLinearGradient tile(r.topLeft(), r.bottomLeft());
    tile.setColorAt(0, top);
    tile.setColorAt(1, bottom);
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(tile);
    const qreal radius = side * 0.2;
    APainter.drawRoundedRect(box(0.02, 0.02, 0.98, 0.98), radius, radius);

    // The house: a white body under a roof drawn as one thick stroke.
    APainter.setBrush(Qt::white);
    APainter.drawRect(box(0.27, 0.48, 0.73, 0.80));
    QPen roof(Qt::white, side * 0.085, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    APainter.setPen(roof);
    // Without this the white brush would fill the triangle under the open path.
    APainter.setBrush(Qt::NoBrush);
    QPainterPath ridge;
    ridge.moveTo(at(0.17, 0.52));
    ridge.lineTo(at(0.50, 0.23));
    ridge.lineTo(at(0.83, 0.52));
    APainter.drawPath(ridge);

    // The doorway, lit as the door opens; the door swings on its left hinge.
    const QRectF doorway = box(0.43, 0.59, 0.57, 0.80);
    APainter.setPen(Qt::NoPen);
    // At 0 the doorway has the tile's lower colour and the door covers it entirely; the warm light
    // shows only as the door narrows.
    APainter.setBrush(MixedColor(bottom, QColor(0xFFC94A), AOpen));
    APainter.drawRect(doorway);
    QRectF door = doorway;
    // setWidth keeps the left edge in place, which makes it the hinge. Fully open, the door keeps
    // 28 percent of the doorway's width.
    door.setWidth(doorway.width() * (1 - 0.72 * AOpen));
    // darker(100) leaves the colour as it is; half open gives 115 and fully open 130.
    APainter.setBrush(bottom.darker(100 + int(30 * AOpen)));
    APainter.drawRect(door);
    APainter.restore();
}

QIcon ProgramIcon()
{
    return PaintedIcon([](QPainter &APainter, const QRectF &ARect, QIcon::Mode) {
        DrawProgramIcon(APainter, ARect);
    });
}

void DrawMainButtonShadow(QPainter &APainter, const QRectF &ARect)
{
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    // Shifted down by 4 percent of the height, 2 pixels for 50, so the shadow falls below the
    // centre.
    const QPointF centre(ARect.center().x(), ARect.center().y() + ARect.height() * 0.04);
    QRadialGradient shadow(centre, ARect.width() / 2);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 70));
    shadow.setColorAt(0.75, QColor(0, 0, 0, 28));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(shadow);
    APainter.drawEllipse(ARect);
    APainter.restore();
}

// ---------------------------------------------------------------- animation

bool TMainButtonAnimation::Tick(bool AHot)
{
    // Moves one frame and tells whether more remain. The frame stays within 0 to FrameCount - 1,
    // and a change of AHot halfway turns back from the frame reached, without a jump.
    if (AHot) {
        if (FFrame < FrameCount - 1)
            ++FFrame;
        return FFrame < FrameCount - 1;
    }
    if (FFrame > 0)
        --FFrame;
    return FFrame > 0;
}

// ---------------------------------------------------------------- button

TMainButton::TMainButton(QWidget *AParent) : QWidget(AParent)
{
    setFixedSize(Size, Size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Меню"));
    setAttribute(Qt::WA_Hover);
    FTimer.setInterval(TMainButtonAnimation::Interval);
    connect(&FTimer, &QTimer::timeout, this, &TMainButton::tmMainTimer);
}

void TMainButton::SetMenuDroppedDown(bool AValue)
{
    // Only a real change starts the timer; the direction is decided at each tick.
    if (FMenuDroppedDown == AValue)
        return;
    FMenuDroppedDown = AValue;
    StartAnimation();
}

void TMainButton::StartAnimation()
{
    if (!HasCustomImage())
        FTimer.start();
}

void TMainButton::tmMainTimer()
{
    // The repaint below follows the last tick too, so the end frame is shown after the timer has
    // stopped.
    if (!FAnimation.Tick(Hot()))
        FTimer.stop();
    update();
}

void TMainButton::SetCustomImage(const QImage &AImage)
{
    FCustomImage = AImage;
    // A running animation would only repaint the same image.
    FTimer.stop();
    update();
}

void TMainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area(rect());
    if (HasCustomImage()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the image by its logical size, so a high resolution one keeps its proportions: 64
        // by 32 in a 40 by 40 button becomes 40 by 20, centred.
        const QSizeF size = FCustomImage.deviceIndependentSize().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size),
                          FCustomImage);
        return;
    }
    DrawProgramIcon(painter, area.adjusted(2, 2, -2, -2), FAnimation.Openness());
}

void TMainButton::enterEvent(QEnterEvent *AEvent)
{
    QWidget::enterEvent(AEvent);
    StartAnimation();
}

void TMainButton::leaveEvent(QEvent *AEvent)
{
    QWidget::leaveEvent(AEvent);
    StartAnimation();
}

void TMainButton::mousePressEvent(QMouseEvent *AEvent)
{
    // Acts on the press, not on the release. Other buttons get the default handling of QWidget.
    if (AEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(AEvent);
        return;
    }
    AEvent->accept();
    if (FOnClick)
        FOnClick();
}
