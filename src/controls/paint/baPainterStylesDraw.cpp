// Drawing of backgrounds: fills, patterns, edges and the nine-zone bitmap.
#include "controls/paint/baPainterStyles.h"

#include "controls/paint/baThemes.h"

#include <QLinearGradient>
#include <QPainter>

std::array<quint8, 8> FillPatternBytes(TFillKind AKind)
{
    switch (AKind) {
    case fkBDiagonal:
        return {0x70, 0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38};
    case fkFDiagonal:
        return {0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1, 0xE0, 0x70};
    case fkGrid:
        return {0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x22, 0x00};
    default:
        // The zeroed rows make FillPatternImage paint a tile of plain ABack.
        return {};
    }
}

QImage FillPatternImage(TFillKind AKind, const QColor &AFore, const QColor &ABack)
{
    const std::array<quint8, 8> rows = FillPatternBytes(AKind);
    QImage image(8, 8, QImage::Format_ARGB32);
    // Column x tests the bit 0x80 >> x: x = 0 reads the highest bit, x = 3 reads 0x10 and x = 7
    // the lowest.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixelColor(x, y, (rows[size_t(y)] & (0x80 >> x)) ? AFore : ABack);
    return image;
}

QImage DitherPatternImage(const QColor &AColor, const QColor &ASecondColor)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // Pixel (0, 0) gets ASecondColor and (1, 0) gets AColor. The side of 8 is even, so the
    // alternation goes on unbroken where tiles meet.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixelColor(x, y, (x + y) % 2 == 0 ? ASecondColor : AColor);
    return image;
}

namespace
{

// Cuts an extent into three parts by two margins; the first part takes at
// most its margin and the last what is left of its margin.
std::array<int, 4> ZoneBounds(int AStart, int ASize, int AFirst, int ALast)
{
    // The bounds never run backwards: start 0, size 10 and margins of 3 give 0, 3, 7, 10, while
    // size 5 gives 0, 3, 3, 5 with an empty middle. A negative margin counts as 0. ASize must not
    // be negative, as std::clamp needs its low limit at or below the high one.
    const int first = std::clamp(AFirst, 0, ASize);
    const int last = std::clamp(ALast, 0, ASize - first);
    return {AStart, AStart + first, AStart + ASize - last, AStart + ASize};
}

} // namespace

void DrawNineZoneBitmap(const TCanvas &ACanvas, const QImage &ABitmap, const QMargins &AZones,
                        const QRect &ATarget)
{
    QPainter *p = ACanvas.Painter();
    if (!p || ABitmap.isNull() || ATarget.isEmpty())
        return;
    // Bitmap and target are cut by the same margins, so the corners keep their size where both are
    // large enough, the sides stretch along one axis and the middle along both. With margins of 3,
    // a 10 x 10 bitmap on a 40 x 20 target has its 4 x 4 middle stretched to 34 x 14.
    const auto sx = ZoneBounds(0, ABitmap.width(), AZones.left(), AZones.right());
    const auto sy = ZoneBounds(0, ABitmap.height(), AZones.top(), AZones.bottom());
    const auto tx = ZoneBounds(ATarget.x(), ATarget.width(), AZones.left(), AZones.right());
    const auto ty = ZoneBounds(ATarget.y(), ATarget.height(), AZones.top(), AZones.bottom());
    p->save();
    // Keeps stretched pixels from blending into each other; the restore at the end gives the
    // painter its former hint back.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect source = RectFromBounds(sx[size_t(col)], sy[size_t(row)],
                                                sx[size_t(col) + 1], sy[size_t(row) + 1]);
            const QRect target = RectFromBounds(tx[size_t(col)], ty[size_t(row)],
                                                tx[size_t(col) + 1], ty[size_t(row) + 1]);
            // A bitmap 6 pixels wide with margins of 3 has no middle column, so that part of the
            // target is left as it was.
            if (source.isEmpty() || target.isEmpty())
                continue;
            p->drawImage(target, ABitmap, source);
        }
    p->restore();
}

void TBackground::Fill(TCanvas &ACanvas, const QRect &ARect, TColor AParentColor) const
{
    if (ARect.isEmpty())
        return;
    switch (FFillKind) {
    case fkParentColor:
        // With clNone there is no parent colour to paint, and what is already on the canvas stays.
        if (AParentColor != clNone)
            ACanvas.FillRect(ARect, ColorToRGB(AParentColor));
        break;
    case fkSolid:
        ACanvas.FillRect(ARect, ColorToRGB(FFillColor));
        break;
    case fkClear:
        break;
    case fkDither:
        ACanvas.FillRect(
            ARect, QBrush(DitherPatternImage(ToQColor(FFillColor), ToQColor(FFillSecondColor))));
        break;
    case fkGradientHorz:
    case fkGradientVert: {
        // The two end points differ in a single coordinate, which makes the colours run straight
        // across or straight down.
        const bool horz = FFillKind == fkGradientHorz;
        QLinearGradient gradient(ARect.topLeft(), horz ? QPointF(RectRight(ARect), ARect.y())
                                                       : QPointF(ARect.x(), RectBottom(ARect)));
        gradient.setColorAt(0, ToQColor(FFillColor));
        gradient.setColorAt(1, ToQColor(FFillSecondColor));
        ACanvas.FillRect(ARect, QBrush(gradient));
        break;
    }
    case fkBDiagonal:
    case fkFDiagonal:
    case fkGrid:
        ACanvas.FillRect(ARect, QBrush(FillPatternImage(FFillKind, ToQColor(FFillColor),
                                                        ToQColor(FFillSecondColor))));
        break;
    case fkBitmap:
        if (FBitmap.width() > 0 && FBitmap.height() > 0)
            DrawNineZoneBitmap(ACanvas, FBitmap, FBitmapZones, ARect);
        else if (AParentColor != clNone)
            ACanvas.FillRect(ARect, AParentColor);
        break;
    }
}

// Draws one of the two edges and moves ARect inside it, so that the next edge or the fill starts
// there. The lowered and raised kinds skip the shrinking at the end and leave ARect to
// DrawEdgeBorder.
void TBackground::DrawEdge(TCanvas &ACanvas, QRect &ARect, TEdgeKind AKind, bool AOuter) const
{
    const int edges = int(FEdges);
    const int l = ARect.x(), t = ARect.y(), r = RectRight(ARect), b = RectBottom(ARect);
    switch (AKind) {
    case ekNone:
        return;
    case ekLowered:
        DrawEdgeBorder(ACanvas, ARect, AOuter ? ebSunkenOuter : ebSunkenInner, edges);
        return;
    case ekRaised:
        DrawEdgeBorder(ACanvas, ARect, AOuter ? ebRaisedOuter : ebRaisedInner, edges);
        return;
    // Paints nothing, yet still takes a pixel from each side in FEdges below.
    case ekSpace:
        break;
    case ekDot:
    case ekSolid:
    case ekRound: {
        const bool dotted = AKind == ekDot;
        const bool round = AKind == ekRound;
        const bool hasL = FEdges.testFlag(eLeft), hasT = FEdges.testFlag(eTop);
        const bool hasR = FEdges.testFlag(eRight), hasB = FEdges.testFlag(eBottom);
        // ekRound shortens a line by one pixel at an end where it would meet another edge. On a
        // rectangle from 0 to 10 with all edges the left line runs from y = 1 to y = 9; without a
        // top edge it starts at 0.
        const int vt = t + (round && hasT ? 1 : 0), vb = b - (round && hasB ? 1 : 0);
        const int hl = l + (round && hasL ? 1 : 0), hr = r - (round && hasR ? 1 : 0);
        if (hasL)
            ACanvas.Line({l, vt}, {l, vb}, FEdgeColor, dotted);
        if (hasT)
            ACanvas.Line({hl, t}, {hr, t}, FEdgeColor, dotted);
        if (hasR)
            ACanvas.Line({r - 1, vt}, {r - 1, vb}, FEdgeColor, dotted);
        if (hasB)
            ACanvas.Line({hl, b - 1}, {hr, b - 1}, FEdgeColor, dotted);
        break;
    }
    }
    ARect = RectFromBounds(l + ((edges & eLeft) ? 1 : 0), t + ((edges & eTop) ? 1 : 0),
                           r - ((edges & eRight) ? 1 : 0), b - ((edges & eBottom) ? 1 : 0));
}

void TBackground::DrawPlain(TCanvas &ACanvas, const QRect &ARect, TColor AParentColor) const
{
    QRect r = ARect;
    // Just one of the two fills runs. Under the edges it covers the whole rectangle before they
    // are drawn; otherwise it comes last and covers what they left of r, so gaps in an edge show
    // what was behind.
    if (FillsUnderEdges())
        Fill(ACanvas, r, AParentColor);
    if (FEdges != TEdges()) {
        // The raised and the lowered frame use the same colour pairs with the two colours of each
        // pair swapped. Mixed kinds or a partial set of sides go through DrawEdge.
        if (FEdges == AllEdges && FEdgeOuter == ekRaised && FEdgeInner == ekRaised) {
            // The push-button frame.
            DrawEdgeLines(ACanvas, r, clBtnHighlight, cl3DDkShadow, int(AllEdges));
            DrawEdgeLines(ACanvas, r, cl3DLight, clBtnShadow, int(AllEdges));
        } else if (FEdges == AllEdges && FEdgeOuter == ekLowered && FEdgeInner == ekLowered) {
            // The pushed push-button frame.
            DrawEdgeLines(ACanvas, r, cl3DDkShadow, clBtnHighlight, int(AllEdges));
            DrawEdgeLines(ACanvas, r, clBtnShadow, cl3DLight, int(AllEdges));
        } else {
            DrawEdge(ACanvas, r, FEdgeOuter, true);
            DrawEdge(ACanvas, r, FEdgeInner, false);
        }
    }
    if (!FillsUnderEdges())
        Fill(ACanvas, r, AParentColor);
}

QRect TBackground::DrawBackground(TCanvas &ACanvas, const QRect &ARect, TColor AParentColor,
                                  bool ADrawFrameDefault, const TThemedElementDetails *ADetails,
                                  TPainterDrawFlags) const
{
    QRect r = ARect;
    if (ADetails) {
        DrawThemedElement(ACanvas, *ADetails, r);
    } else {
        if (ADrawFrameDefault) {
            ACanvas.PenColor = clWindowFrame;
            // A clear brush gives the outline alone, without filling the inside.
            ACanvas.BrushClear = true;
            ACanvas.Rectangle(r);
            ACanvas.BrushClear = false;
            r = r.marginsRemoved(QMargins(1, 1, 1, 1));
        }
        DrawPlain(ACanvas, r, AParentColor);
    }
    // The borders also come off after themed drawing, where the style's own edges are not drawn.
    // For a plain 100 x 30 rectangle at 0, 0 the default frame leaves 98 x 28 at 1, 1, and two
    // edges on all sides then leave 94 x 24 at 3, 3.
    const QMargins borders = BorderSizes();
    return RectFromBounds(r.x() + borders.left(), r.y() + borders.top(),
                          RectRight(r) - borders.right(), RectBottom(r) - borders.bottom());
}
