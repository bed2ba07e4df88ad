#pragma once
// A drawing surface in the manner the toolkit's painters expect: a font with
// its colour and style, pixel-exact lines and rectangles whose right and
// bottom edges are exclusive, edges of the classic 3D look, and text drawn or
// measured with the window system's text flags. Without a QPainter the canvas
// only measures.
#include "controls/paint/baColors.h"

#include <QFlags>
#include <QFont>
#include <QRect>
#include <QString>

#include <functional>

class QBrush;
class QFontMetrics;
class QPainter;

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// A font with its colour. Copies take the values, never the change handler.
class TFont
{
public:
    TFont();
    TFont(const TFont &AOther);
    TFont &operator=(const TFont &AOther);

    QString Name() const { return FFont.family(); }
    void SetName(const QString &AValue);
    int Size() const { return FFont.pointSize(); }
    void SetSize(int AValue);
    TColor Color() const { return FColor; }
    void SetColor(TColor AValue);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles AValue);
    void SetQFont(const QFont &AValue);
    // Copies every value and reports one change.
    void Assign(const TFont &ASource);
    bool SameAs(const TFont &AOther) const;

    // The Qt font with the style applied.
    QFont ToQFont() const;

    std::function<void()> OnChange;

private:
    void Changed();

    QFont FFont;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
};

// The text-drawing flags of the window system that the painters use.
enum TTextFlag {
    tfExpandTabs = 0x1,
    tfNoClip = 0x2,
    tfNoPrefix = 0x4, // "&" is a plain character; otherwise it marks an accelerator
    tfWordBreak = 0x8,
    tfEditControl = 0x10,
    tfEndEllipsis = 0x20,
    tfCenter = 0x40,
};
Q_DECLARE_FLAGS(TTextFlags, TTextFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTextFlags)

// The right and bottom edges of a rectangle taken as exclusive bounds.
inline int RectRight(const QRect &R)
{
    return R.x() + R.width();
}
inline int RectBottom(const QRect &R)
{
    return R.y() + R.height();
}
// A rectangle from exclusive bounds; negative extents become empty.
inline QRect RectFromBounds(int L, int T, int R, int B)
{
    return QRect(L, T, R > L ? R - L : 0, B > T ? B - T : 0);
}

// The accelerator character of a caption ("&Ок" gives "О"), 0 when none.
QChar AcceleratorChar(const QString &ACaption);
// The caption as shown: "&&" becomes "&", a single "&" disappears.
QString StripAccelerators(const QString &ACaption);

class TCanvas
{
public:
    explicit TCanvas(QPainter *APainter = nullptr) : FPainter(APainter) {}

    QPainter *Painter() const { return FPainter; }

    TFont Font;
    TColor BrushColor = clWhite;
    bool BrushClear = false;
    TColor PenColor = clBlack;

    QFontMetrics FontMetrics() const;

    // Fills with a colour (system colours resolved); clNone fills nothing.
    void FillRect(const QRect &ARect, TColor AColor) const;
    void FillRect(const QRect &ARect, const QBrush &ABrush) const;
    // A one-pixel frame in the pen colour, the inside in the brush colour
    // unless the brush is clear.
    void Rectangle(const QRect &ARect) const;
    // An axis-parallel line, the end point excluded; dotted lines light every
    // other pixel from the start.
    void Line(QPoint AFrom, QPoint ATo, TColor AColor, bool ADotted = false) const;
    void SetPixel(int X, int Y, TColor AColor) const;
    // The dotted frame that marks the focus: every other pixel inverted.
    void DrawFocusRect(const QRect &ARect) const;

    // The rectangle a text needs when laid out from the top-left of ARect
    // (ARect's width limits word-wrapped text).
    QRect TextRect(const QRect &ARect, const QString &AText, TTextFlags AFlags) const;
    // Draws the text in the font's colour.
    void DrawText(const QRect &ARect, const QString &AText, TTextFlags AFlags) const;
    void DrawText(const QRect &ARect, const QString &AText, TTextFlags AFlags, TColor AColor) const;

private:
    QPainter *FPainter;
};

// Qt's text flags for the window system's ones.
int QtTextFlags(TTextFlags AFlags);

// The two-line edges of the classic look on the sides in AEdges (the bits of
// TEdges: 1 left, 2 top, 4 right, 8 bottom); each moves ARect inward by 1 on
// the sides it draws.
enum TEdgeBorder { ebRaisedOuter, ebRaisedInner, ebSunkenOuter, ebSunkenInner };
void DrawEdgeBorder(const TCanvas &ACanvas, QRect &ARect, TEdgeBorder ABorder, int AEdges);
// Draws with two colours: the left and top lines in ATopLeft, the right and
// bottom ones in ABottomRight; moves ARect inward on the sides drawn.
void DrawEdgeLines(const TCanvas &ACanvas, QRect &ARect, TColor ATopLeft, TColor ABottomRight,
                   int AEdges);
