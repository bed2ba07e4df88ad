#pragma once
// Helpers of the matrix tests: a canvas painted into an image, and a matrix
// shown in a container of a given size.
#include "matrix/unCanvasOver32.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>

// Paints ARect (page coordinates) with ADraw and answers the result as an
// image of the rectangle's size (pixel (0, 0) is the rectangle's top-left).
inline QImage PaintOnCanvas(TCanvasOver32 &ACanvas, const QRect &ARect,
                            const std::function<void(TCanvasOver32 &)> &ADraw)
{
    QImage image(ARect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.translate(-ARect.topLeft());
    ACanvas.BeginPaint(ARect, ARect);
    ADraw(ACanvas);
    ACanvas.EndPaint(painter);
    return image;
}

inline QImage PaintOnCanvas(const QRect &ARect, const std::function<void(TCanvasOver32 &)> &ADraw)
{
    TCanvasOver32 canvas;
    return PaintOnCanvas(canvas, ARect, ADraw);
}

inline QRgb WindowRgb()
{
    return CanvasColor(clWindow).rgba();
}

inline QRgb Rgb(TColor AColor)
{
    return CanvasColor(AColor).rgba();
}

// A matrix of class T shown in a container.
template <class T> struct TMatrixHost {
    explicit TMatrixHost(QSize ASize = {600, 400})
    {
        Container.resize(ASize);
        Matrix = new T;
        Matrix->CreateEx(&Container);
        Container.show();
        QApplication::processEvents();
    }
    ~TMatrixHost() { delete Matrix; }
    TMatrixHost(const TMatrixHost &) = delete;
    TMatrixHost &operator=(const TMatrixHost &) = delete;

    // Paints an area's page rectangle as the box would.
    QImage PaintArea(bool ALeft, bool ATop, bool AClient, const QRect &ARect)
    {
        QImage image(ARect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(-ARect.topLeft());
        Matrix->Paint(ALeft, ATop, AClient, painter, 0, 0, ARect);
        return image;
    }

    QWidget Container;
    T *Matrix = nullptr;
};
