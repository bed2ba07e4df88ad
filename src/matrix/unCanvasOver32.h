#pragma once
// The drawing surface of the matrix controls: one 32-bit image (ARGB,
// premultiplied) kept and reused for every paint. A paint begins with the
// rectangle to repaint in page coordinates; the painter on the image is
// shifted so that every primitive takes page coordinates too, and at the end
// the painted part is copied into the caller's painter in one step.
//
// Pixel rules: a line leaves out its end point; a rectangle with a pen gets a
// one-pixel frame on its edge and its fill shrinks by one on every side;
// opacity 255 copies, anything lower blends; clNone draws nothing.
//
// At a whole pixel ratio the solid fills (rectangles, lines, pixels) are
// written into the image directly, by the arithmetic Qt's raster engine uses
// for a solid colour over a premultiplied image, so the pixels are the same
// as through the painter without its cost for every call (a chessboard paint
// makes some fifteen thousand small fills).
#include "controls/paint/baCanvas.h"

#include <QFlags>
#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

class QPainter;
class QStaticText;
class TImageList;

enum TCanvasOver32TextOption {
    ctoLeft = 1 << 0,
    ctoCenter = 1 << 1,
    ctoRight = 1 << 2,
    ctoTop = 1 << 3,
    ctoVCenter = 1 << 4,
    ctoBottom = 1 << 5,
    ctoClip = 1 << 6,
    ctoEndEllipsis = 1 << 7,
    ctoWordWrap = 1 << 8,
};
Q_DECLARE_FLAGS(TCanvasOver32TextOptions, TCanvasOver32TextOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCanvasOver32TextOptions)

// A colour with an opacity as Qt takes it (clNone: fully transparent).
QColor CanvasColor(TColor AColor, quint8 AAlpha = 255);

// A translucent premultiplied colour over ACount pixels as the raster engine
// blends it: the colour plus each pixel times the colour's transparency.
// AAvx2 takes eight pixels at a time where the processor has AVX2 (the
// same pixels as four at a time with SSE2).
void CanvasBlendSpan(quint32 *ADest, int ACount, quint32 AColor, bool AAvx2 = true);

class TCustomCanvasOver32
{
public:
    TCustomCanvasOver32();
    virtual ~TCustomCanvasOver32();
    TCustomCanvasOver32(const TCustomCanvasOver32 &) = delete;
    TCustomCanvasOver32 &operator=(const TCustomCanvasOver32 &) = delete;

    // Both rectangles in page coordinates; APixelRatio is the screen's (the
    // image keeps that many pixels per page pixel). Clears the painted part
    // to ABackground (clNone: the window colour), as a fill of the whole
    // painting rectangle in that colour would.
    void BeginPaint(const QRect &AScreenRect, const QRect &APaintingRect, qreal APixelRatio = 1,
                    TColor ABackground = clNone);
    // Copies the painted part into ADC (already shifted to page coordinates)
    // with its top-left at the origin, and ends the paint.
    void EndPaint(QPainter &ADC);
    // Ends a paint without copying (a paint that failed).
    void AbortPaint();
    bool Painting() const { return FPainter != nullptr; }

    // The painter on the image, in page coordinates.
    QPainter &DC() const { return *FPainter; }
    QPoint Origin() const { return FOrigin; }
    QRect PaintingRect() const { return FPaintingRect; }
    QRect ScreenRect() const { return FScreenRect; }
    QRect ClipRect() const { return FClipRect; }
    // Limits drawing to the rectangle (within the painting rectangle).
    void SetClipRect(const QRect &ARect);
    // Whether the rectangle overlaps the painting rectangle.
    bool RectVisible(const QRect &ARect) const;
    // The image: its top-left PaintingRect().size() (times the pixel ratio)
    // pixels hold the last paint.
    const QImage &Bitmap() const { return FBitmap; }

protected:
    QImage FBitmap;
    std::unique_ptr<QPainter> FPainter;
    QPoint FOrigin;
    QRect FScreenRect;
    QRect FPaintingRect;
    QRect FClipRect;
    bool FFontApplied = false; // the painter holds the canvas font
    // The image's pixels and the pixels per page pixel when fills are
    // written directly (0: through the painter, at a fractional ratio).
    quint32 *FPixels = nullptr;
    qsizetype FPixelsPerLine = 0;
    int FScale = 0;
};

class TCanvasOver32 : public TCustomCanvasOver32
{
public:
    TCanvasOver32();
    ~TCanvasOver32() override;

    void Line(int X1, int Y1, int X2, int Y2, TColor AColor, quint8 AAlpha = 255);
    // Lines on the last pixel row (column) of every AStep from the
    // rectangle's top (left); a step below 1 draws nothing.
    void HorzLines(const QRect &ARect, int AStep, TColor AColor, quint8 AAlpha = 255);
    void VertLines(const QRect &ARect, int AStep, TColor AColor, quint8 AAlpha = 255);
    void Rectangle(const QRect &ARect, TColor APenColor, TColor ABrushColor, quint8 AAlpha = 255);
    void SetPixels(int X, int Y, TColor AValue);
    // Blends an image with its top-left at (X, Y) at a master opacity.
    void Draw(int X, int Y, const QImage &ABitmap, quint8 AAlpha = 255);
    void DrawImage(int X, int Y, const TImageList *AImages, int AIndex);
    // The dotted focus frame: every other pixel of the edge inverted.
    void DrawFocusRect(const QRect &ARect);

    // Whether solid fills are written into the image directly at a whole
    // pixel ratio (the default) or always go through the painter, the way
    // the direct fills are compared with.
    void SetDirectFills(bool AValue) { FDirectFills = AValue; }

    TFont &Font() { return FFont; }
    // The canvas font as Qt's, and its metrics (both kept until it changes).
    const QFont &QtFont();
    const QFontMetrics &Metrics();
    int TextWidth(const QString &AText);
    // The height of the text "0" (the font's line height).
    int TextHeight();
    void TextOut(const QString &AText, int X, int Y);
    void TextRect(const QString &AText, const QRect &ARect, TCanvasOver32TextOptions AOptions, int X,
                  int Y, quint8 AAlpha = 255);
    void TextRectEx(const QString &AText, const QRect &AAlignRect, const QRect &AClipRect,
                    TCanvasOver32TextOptions AOptions, quint8 AAlpha = 255);
    // A text laid out beforehand, its top-left at (X, Y), clipped to AClip, in
    // a colour of its own. At a whole pixel ratio a clip much lower than the
    // image is drawn through a band image of the clip's rows (the pixels as
    // drawn on the image itself): Qt builds a clipped draw's clip data over
    // the whole height of the image it paints on.
    void DrawStaticText(const QStaticText &AText, int X, int Y, const QRect &AClip, TColor AColor);
    // The width of a text in the canvas font (TextWidth), and the text laid
    // out for DrawStaticText, both kept per Qt font (the last few fonts'): the
    // captions of many bars begin alike, and each is measured start by start;
    // a change of the font's colour, or to another font and back, keeps them.
    int CachedTextWidth(const QString &AText);
    QStaticText CachedStaticText(const QString &AText);

private:
    struct TTextCache;
    struct TTextBand;
    // The canvas font's cache (its Qt font, metrics, widths and layouts).
    TTextCache &TextCache();
    void ApplyFont();
    // DrawStaticText through the band; false when the band does not fit.
    bool DrawStaticTextInBand(const QStaticText &AText, int X, int Y, const QRect &AClip,
                              const QColor &AColor);
    void GridLines(const QRect &ARect, int AStep, TColor AColor, quint8 AAlpha, bool AHorz);
    void Fill(const QRect &ARect, const QColor &AColor);
    // A rectangle already within the clip rectangle.
    void FillClipped(const QRect &ARect, const QColor &AColor);

    TFont FFont;
    bool FDirectFills = true;
    // The caches this canvas holds, the most recently used first; a font's
    // cache is shared with the other canvases of the thread that hold it
    // (the chessboard's and another matrix's captions are the same texts).
    std::vector<std::shared_ptr<TTextCache>> FTextCaches;
    TTextCache *FTextCache = nullptr; // the canvas font's, once asked for
    std::unique_ptr<TTextBand> FTextBand;
};
