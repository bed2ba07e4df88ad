/*
 * Wraps a drawing function in a QIcon engine, so the picture is drawn anew for each requested size
 * instead of being scaled.
 */
#include "unPaintedIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

class TPaintedIconEngine : public QIconEngine
{
public:
    explicit TPaintedIconEngine(TIconPaint APaint) : FPaint(std::move(APaint)) {}
    void paint(QPainter *APainter, const QRect &ARect, QIcon::Mode AMode, QIcon::State) override
    {
        // The painter may belong to the caller, so whatever the drawing function changes is undone
        // afterwards.
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing);
        FPaint(*APainter, QRectF(ARect), AMode);
        APainter->restore();
    }
    QPixmap pixmap(const QSize &ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        return scaledPixmap(ASize, AMode, AState, 1.0);
    }
    QPixmap scaledPixmap(const QSize &ASize, QIcon::Mode AMode, QIcon::State AState,
                         qreal AScale) override
    {
        // Size 16 by 16 at scale 2 gives 32 by 32 pixels, while the painter still works in 16 by
        // 16 units.
        QPixmap pixmap(ASize * AScale);
        pixmap.setDevicePixelRatio(AScale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), ASize), AMode, AState);
        return pixmap;
    }
    QIconEngine *clone() const override { return new TPaintedIconEngine(FPaint); }

private:
    TIconPaint FPaint;
};

} // namespace

QIcon PaintedIcon(TIconPaint APaint)
{
    // The QIcon owns the engine and deletes it.
    return QIcon(new TPaintedIconEngine(std::move(APaint)));
}
