#pragma once
// An icon drawn by code at whatever size and pixel ratio it is asked for, so
// it stays sharp at any scale.
#include <QIcon>

#include <functional>

class QPainter;

using TIconPaint = std::function<void(QPainter &APainter, const QRectF &ARect, QIcon::Mode AMode)>;
QIcon PaintedIcon(TIconPaint APaint);
