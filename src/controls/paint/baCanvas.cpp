/*
 * Paints and measures through a QPainter with right and bottom edges exclusive. Font setters store
 * a value and then report through Changed(), while the canvas takes its font from ToQFont() both
 * for measuring and for drawing, so the two agree. Frames and 3D edges are built from Line(),
 * which fills one-pixel-thick rectangles for axis-parallel lines. Without a painter the drawing
 * methods return at once, yet TextRect() and FontMetrics() still work.
 */
#include "controls/paint/baCanvas.h"

#include <QApplication>
#include <QBrush>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>

// ---------------------------------------------------------------- TFont

TFont::TFont()
{
    // The cast gives null when there is no application or only a console one; FFont then stays
    // default-constructed.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        FFont = QGuiApplication::font();
}

TFont::TFont(const TFont &AOther)
    : FFont(AOther.FFont), FColor(AOther.FColor), FStyle(AOther.FStyle)
{
}

// Keeps this object's own OnChange and does not call it; Assign() is the way to copy values and
// notify.
TFont &TFont::operator=(const TFont &AOther)
{
    FFont = AOther.FFont;
    FColor = AOther.FColor;
    FStyle = AOther.FStyle;
    return *this;
}

void TFont::Changed()
{
    // Calling an empty std::function throws, so a font without a handler has to be tested for.
    if (OnChange)
        OnChange();
}

void TFont::SetName(const QString &AValue)
{
    if (FFont.family() == AValue)
        return;
    FFont.setFamily(AValue);
    Changed();
}

void TFont::SetSize(int AValue)
{
    // Zero and negative sizes are ignored. A font sized in pixels reports a point size of -1, so a
    // positive value still gets through.
    if (FFont.pointSize() == AValue || AValue <= 0)
        return;
    FFont.setPointSize(AValue);
    Changed();
}

void TFont::SetColor(TColor AValue)
{
    if (FColor == AValue)
        return;
    FColor = AValue;
    Changed();
}

void TFont::SetStyle(TFontStyles AValue)
{
    if (FStyle == AValue)
        return;
    FStyle = AValue;
    Changed();
}

void TFont::SetQFont(const QFont &AValue)
{
    // Colour and FStyle are left alone. Bold, italic, underline and strikeout set in AValue do not
    // reach painted text, because ToQFont() overwrites all four from FStyle.
    if (FFont == AValue)
        return;
    FFont = AValue;
    Changed();
}

void TFont::Assign(const TFont &ASource)
{
    // Also covers self-assignment. Below, all three values are stored before Changed(), so the
    // handler sees a complete font.
    if (SameAs(ASource))
        return;
    FFont = ASource.FFont;
    FColor = ASource.FColor;
    FStyle = ASource.FStyle;
    Changed();
}

bool TFont::SameAs(const TFont &AOther) const
{
    return FFont == AOther.FFont && FColor == AOther.FColor && FStyle == AOther.FStyle;
}

QFont TFont::ToQFont() const
{
    // Works on a copy, and sets each attribute on or off, so a bold FFont comes out plain when
    // fsBold is absent.
    QFont f = FFont;
    f.setBold(FStyle.testFlag(fsBold));
    f.setItalic(FStyle.testFlag(fsItalic));
    f.setUnderline(FStyle.testFlag(fsUnderline));
    f.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    return f;
}

// ---------------------------------------------------------------- accelerators

QChar AcceleratorChar(const QString &ACaption)
{
    // Stopping one short of the end keeps the look-ahead in range and makes a trailing ampersand
    // count as no accelerator. "Save && &Exit" skips the pair and gives "E".
    for (qsizetype i = 0; i + 1 < ACaption.size(); ++i) {
        if (ACaption[i] != QLatin1Char('&'))
            continue;
        if (ACaption[i + 1] != QLatin1Char('&'))
            return ACaption[i + 1];
        // Steps over the second half of the pair; otherwise "A&&B" would report "B".
        ++i;
    }
    return QChar();
}

QString StripAccelerators(const QString &ACaption)
{
    QString result;
    result.reserve(ACaption.size());
    for (qsizetype i = 0; i < ACaption.size(); ++i) {
        // For a pair, the index moves to the second ampersand, which is then appended; a lone or
        // trailing one is dropped. "R&&D &Now&" becomes "R&D Now".
        if (ACaption[i] == QLatin1Char('&')) {
            if (i + 1 < ACaption.size() && ACaption[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        result += ACaption[i];
    }
    return result;
}

// ---------------------------------------------------------------- TCanvas

int QtTextFlags(TTextFlags AFlags)
{
    // tfEndEllipsis adds no Qt flag, since DrawText() shortens the text itself before drawing.
    int q = Qt::AlignTop;
    q |= AFlags.testFlag(tfCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (AFlags.testFlag(tfExpandTabs))
        q |= Qt::TextExpandTabs;
    if (AFlags.testFlag(tfNoClip))
        q |= Qt::TextDontClip;
    if (AFlags.testFlag(tfWordBreak))
        q |= Qt::TextWordWrap;
    if (!AFlags.testFlag(tfNoPrefix))
        q |= Qt::TextHideMnemonic;
    return q;
}

QFontMetrics TCanvas::FontMetrics() const
{
    return QFontMetrics(Font.ToQFont());
}

void TCanvas::FillRect(const QRect &ARect, TColor AColor) const
{
    if (!FPainter || AColor == clNone || ARect.isEmpty())
        return;
    FPainter->fillRect(ARect, ToQColor(AColor));
}

void TCanvas::FillRect(const QRect &ARect, const QBrush &ABrush) const
{
    if (!FPainter || ARect.isEmpty())
        return;
    FPainter->fillRect(ARect, ABrush);
}

void TCanvas::Rectangle(const QRect &ARect) const
{
    if (!FPainter || ARect.isEmpty())
        return;
    const int l = ARect.x(), t = ARect.y(), r = RectRight(ARect), b = RectBottom(ARect);
    // The fill is inset by one pixel so it never lies under the frame: a 10 by 5 rectangle at the
    // origin fills 8 by 3 from (1, 1). At two pixels wide or high the inside is empty and
    // FillRect() returns.
    if (!BrushClear)
        FillRect(RectFromBounds(l + 1, t + 1, r - 1, b - 1), BrushColor);
    Line({l, t}, {r, t}, PenColor);
    Line({l, b - 1}, {r, b - 1}, PenColor);
    Line({l, t}, {l, b}, PenColor);
    Line({r - 1, t}, {r - 1, b}, PenColor);
}

void TCanvas::Line(QPoint AFrom, QPoint ATo, TColor AColor, bool ADotted) const
{
    if (!FPainter || AColor == clNone || AFrom == ATo)
        return;
    const QColor color = ToQColor(AColor);
    if (AFrom.y() == ATo.y()) {
        const int step = ATo.x() > AFrom.x() ? 1 : -1;
        if (!ADotted) {
            // Leftward lines are filled from their lowest lit pixel. From 5 to 2 the lit pixels
            // are 5, 4 and 3, so x0 is 3 and the width 3.
            const int x0 = step > 0 ? AFrom.x() : ATo.x() + 1;
            FPainter->fillRect(QRect(x0, AFrom.y(), std::abs(ATo.x() - AFrom.x()), 1), color);
            return;
        }
        // The counter starts at AFrom, so the pattern follows the direction drawn: from 2 to 7 it
        // lights 2, 4 and 6.
        for (int x = AFrom.x(), i = 0; x != ATo.x(); x += step, ++i)
            if (i % 2 == 0)
                FPainter->fillRect(QRect(x, AFrom.y(), 1, 1), color);
    } else if (AFrom.x() == ATo.x()) {
        const int step = ATo.y() > AFrom.y() ? 1 : -1;
        if (!ADotted) {
            const int y0 = step > 0 ? AFrom.y() : ATo.y() + 1;
            FPainter->fillRect(QRect(AFrom.x(), y0, 1, std::abs(ATo.y() - AFrom.y())), color);
            return;
        }
        for (int y = AFrom.y(), i = 0; y != ATo.y(); y += step, ++i)
            if (i % 2 == 0)
                FPainter->fillRect(QRect(AFrom.x(), y, 1, 1), color);
    } else {
        // Slanted lines need a real pen; width 0 is cosmetic, one pixel at any scale. Saving and
        // restoring keeps the pen and render hint from leaking to the caller.
        FPainter->save();
        FPainter->setRenderHint(QPainter::Antialiasing, false);
        FPainter->setPen(QPen(color, 0, ADotted ? Qt::DotLine : Qt::SolidLine));
        FPainter->drawLine(AFrom, ATo);
        FPainter->restore();
    }
}

void TCanvas::SetPixel(int X, int Y, TColor AColor) const
{
    if (FPainter && AColor != clNone)
        FPainter->fillRect(QRect(X, Y, 1, 1), ToQColor(AColor));
}

void TCanvas::DrawFocusRect(const QRect &ARect) const
{
    if (!FPainter || ARect.isEmpty())
        return;
    FPainter->save();
    // XOR with white inverts the colour bits, so drawing the same frame again removes it. This
    // raster operation is used only on the raster engine; others get plain black dots.
    const bool raster =
        FPainter->paintEngine() && FPainter->paintEngine()->type() == QPaintEngine::Raster;
    if (raster)
        FPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor color = raster ? QColor(Qt::white) : QColor(Qt::black);
    const int l = ARect.x(), t = ARect.y(), r = RectRight(ARect), b = RectBottom(ARect);
    auto dot = [&](int x, int y) {
        // Parity comes from absolute coordinates, so the dots run on evenly around the corners.
        if ((x + y) % 2 == 0)
            FPainter->fillRect(QRect(x, y, 1, 1), color);
    };
    for (int x = l; x < r; ++x) {
        dot(x, t);
        // In a one-row rectangle top and bottom coincide, and a second XOR would erase the dots
        // just drawn.
        if (b - 1 > t)
            dot(x, b - 1);
    }
    // The corners already belong to the horizontal sides; visiting them again would invert them
    // back.
    for (int y = t + 1; y < b - 1; ++y) {
        dot(l, y);
        if (r - 1 > l)
            dot(r - 1, y);
    }
    FPainter->restore();
}

QRect TCanvas::TextRect(const QRect &ARect, const QString &AText, TTextFlags AFlags) const
{
    if (AText.isEmpty())
        return QRect(ARect.topLeft(), QSize(0, 0));
    const QFontMetrics fm = FontMetrics();
    const int flags = (QtTextFlags(AFlags) & ~int(Qt::AlignHCenter)) | Qt::AlignLeft;
    // Unwrapped text gets a practically endless width; wrapped text gets at least one pixel, even
    // from an empty ARect.
    const int width = AFlags.testFlag(tfWordBreak) ? std::max(ARect.width(), 1) : 0x7FFFFFF;
    const QRect bounds = fm.boundingRect(QRect(0, 0, width, 0x7FFFFFF), flags, AText);
    int textWidth = bounds.width();
    // An elided text takes no more than the room given: 120 pixels of text in an 80-pixel ARect
    // report 80. The height stays that of the full text.
    if (AFlags.testFlag(tfEndEllipsis) && !AFlags.testFlag(tfWordBreak))
        textWidth = std::min(textWidth, std::max(ARect.width(), 0));
    return QRect(ARect.topLeft(), QSize(textWidth, bounds.height()));
}

void TCanvas::DrawText(const QRect &ARect, const QString &AText, TTextFlags AFlags) const
{
    DrawText(ARect, AText, AFlags, Font.Color());
}

void TCanvas::DrawText(const QRect &ARect, const QString &AText, TTextFlags AFlags,
                       TColor AColor) const
{
    if (!FPainter || AText.isEmpty() || AColor == clNone)
        return;
    const int flags = QtTextFlags(AFlags);
    QString text = AText;
    if (AFlags.testFlag(tfEndEllipsis) && !AFlags.testFlag(tfWordBreak)) {
        const QFontMetrics fm = FontMetrics();
        // Each line is shortened separately, since eliding the whole string would treat it as one
        // line. Word-wrapped text is not elided.
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines) {
            // Lets the measuring disregard ampersands that drawText() will hide; with tfNoPrefix
            // they are visible and must count.
            const int mnemonic = AFlags.testFlag(tfNoPrefix) ? 0 : int(Qt::TextShowMnemonic);
            line = fm.elidedText(line, Qt::ElideRight, ARect.width(), mnemonic);
        }
        text = lines.join(QLatin1Char('\n'));
    }
    FPainter->save();
    FPainter->setFont(Font.ToQFont());
    FPainter->setPen(ToQColor(AColor));
    FPainter->drawText(ARect, flags, text);
    FPainter->restore();
}

// ---------------------------------------------------------------- edges

void DrawEdgeLines(const TCanvas &ACanvas, QRect &ARect, TColor ATopLeft, TColor ABottomRight,
                   int AEdges)
{
    // An empty rectangle draws nothing and stays unmoved. Bottom and right lines come last, so
    // with all sides on, the top-right and bottom-left corners take ABottomRight.
    const int l = ARect.x(), t = ARect.y(), r = RectRight(ARect), b = RectBottom(ARect);
    if (r <= l || b <= t)
        return;
    if (AEdges & 2)
        ACanvas.Line({l, t}, {r, t}, ATopLeft);
    if (AEdges & 1)
        ACanvas.Line({l, t}, {l, b}, ATopLeft);
    if (AEdges & 8)
        ACanvas.Line({l, b - 1}, {r, b - 1}, ABottomRight);
    if (AEdges & 4)
        ACanvas.Line({r - 1, t}, {r - 1, b}, ABottomRight);
    // With all four bits, a 10 by 10 rectangle at the origin becomes 8 by 8 at (1, 1); with only
    // bit 2 it becomes 10 by 9 at (0, 1).
    ARect = RectFromBounds(l + ((AEdges & 1) ? 1 : 0), t + ((AEdges & 2) ? 1 : 0),
                           r - ((AEdges & 4) ? 1 : 0), b - ((AEdges & 8) ? 1 : 0));
}

// Since ARect shrinks, a double edge is made by calling with the outer border first and the inner
// one next on the same rectangle. Each sunken pair is a raised pair with its two colours swapped.
void DrawEdgeBorder(const TCanvas &ACanvas, QRect &ARect, TEdgeBorder ABorder, int AEdges)
{
    switch (ABorder) {
    case ebRaisedOuter:
        DrawEdgeLines(ACanvas, ARect, cl3DLight, cl3DDkShadow, AEdges);
        break;
    case ebRaisedInner:
        DrawEdgeLines(ACanvas, ARect, clBtnHighlight, clBtnShadow, AEdges);
        break;
    case ebSunkenOuter:
        DrawEdgeLines(ACanvas, ARect, clBtnShadow, clBtnHighlight, AEdges);
        break;
    case ebSunkenInner:
        DrawEdgeLines(ACanvas, ARect, cl3DDkShadow, cl3DLight, AEdges);
        break;
    }
}
