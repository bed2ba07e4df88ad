#pragma once
// Service badges: a 16-pixel image in a sign colour with a short sign text on
// it, drawn once per sign and colour on the badge template (whose alpha gives
// the outline) and appended to the 16-pixel list. The template is drawn here,
// a rounded square: the program's icon in the template's place of the list is
// an outlined symbol that leaves no field for the text.
#include "base/values/cuColors.h"

#include <QImage>
#include <QString>

class TImageList;

// The badge template at a pixel ratio: an opaque rounded square on a
// transparent ground, 16 x 16 logical pixels.
QImage ColoredSignTemplate(qreal APixelRatio);
// Sets the red, green and blue bytes of every pixel to those of AColor taken
// as it stands ($00BBGGRR, a system colour is not resolved); alpha stays.
void FillBitmapColor(QImage &AImage, TColor AColor);
// Copies the alpha byte of every pixel of ASource into ADest (same size).
void CopyBitmapAlpha(QImage &ADest, const QImage &ASource);
// Black on a colour whose mean of red, green and blue is above 128, white
// otherwise.
TColor SignTextColor(TColor AColor);
// The point size of a sign's text: 8 for a single character, 7 for more.
int SignFontSize(const QString &ASign);
// The badge drawn on a copy of ATemplate (ARGB32, the template's pixel ratio).
QImage CreateColoredSignImage(const QImage &ATemplate, const QString &ASign, TColor AColor);
// The index in AList16 of the badge of the sign and colour, drawing and
// appending it (counted as an image added at run time, without a change
// notice of the list) on the first request. The cache is process-wide and
// case-sensitive.
int GetColoredSignImageIndex(TImageList &AList16, const QString &ASign, TColor AColor);
