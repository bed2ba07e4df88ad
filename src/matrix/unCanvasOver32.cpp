/*
 * Paints into an off-screen premultiplied ARGB image and then copies the finished part to the
 * target painter. BeginPaint sizes and clears the image and opens a painter on it, the drawing
 * calls follow, and EndPaint closes that painter before it shows the image. Solid fills write
 * straight into the image's memory when the pixel ratio is a whole number and direct fills are on;
 * other drawing goes through the painter, so both depend on the same origin and clip rectangle.
 * Text widths and laid-out texts are kept in one cache per font, which the canvases of a thread
 * share.
 */
#include "unCanvasOver32.h"

#include "controls/images/baImageList.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// clNone comes back with alpha 0 whatever AAlpha is, and Fill skips such a colour, so clNone draws
// nothing there.
QColor CanvasColor(TColor AColor, quint8 AAlpha)
{
    if (AColor == clNone)
        return QColor(0, 0, 0, 0);
    QColor c = ToQColor(AColor);
    c.setAlpha(AAlpha);
    return c;
}

// ------------------------------------------------------------- TCustomCanvasOver32

TCustomCanvasOver32::TCustomCanvasOver32() = default;

TCustomCanvasOver32::~TCustomCanvasOver32()
{
    AbortPaint();
}

// Callers go on drawing in the coordinates of APaintingRect; FOrigin, its top-left corner, is what
// maps them to the image's first pixel.
void TCustomCanvasOver32::BeginPaint(const QRect &AScreenRect, const QRect &APaintingRect,
                                     qreal APixelRatio, TColor ABackground)
{
    // A paint still open is dropped first, because its painter must not outlive the image that may
    // be replaced below.
    AbortPaint();
    FScreenRect = AScreenRect;
    FPaintingRect = APaintingRect;
    FClipRect = APaintingRect;
    FOrigin = APaintingRect.topLeft();
    // The painter opened below starts with a default font, so the next text has to set it again.
    FFontApplied = false;
    // Rounded up so that a partly covered last pixel has room: 101 units at a ratio of 1.25 make
    // 126.25, so 127 pixels.
    const QSize need(int(std::ceil(APaintingRect.width() * APixelRatio)),
                     int(std::ceil(APaintingRect.height() * APixelRatio)));
    // The image only grows; a paint uses its top-left part.
    if (FBitmap.isNull() || FBitmap.width() < need.width() || FBitmap.height() < need.height() ||
        FBitmap.devicePixelRatio() != APixelRatio) {
        // Width and height grow separately: an 800 x 200 image asked for 400 x 300 becomes 800 x
        // 300.
        const QSize size(std::max(need.width(), FBitmap.isNull() ? 0 : FBitmap.width()),
                         std::max(need.height(), FBitmap.isNull() ? 0 : FBitmap.height()));
        // At least one pixel each way, since an empty painting rectangle would otherwise give a
        // null image that no painter can open.
        FBitmap = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        FBitmap.setDevicePixelRatio(APixelRatio);
    }
    const int scale = int(APixelRatio);
    // Zero marks a fractional ratio: 2.0 gives 2, while 1.5 gives 0 and sends the fills through
    // the painter.
    FScale = scale >= 1 && scale == APixelRatio ? scale : 0;
    // Taken after any replacement of the image, as the pointer and the line length belong to the
    // current one. The line length is counted in pixels of four bytes, not in bytes.
    FPixels = reinterpret_cast<quint32 *>(FBitmap.bits());
    FPixelsPerLine = FBitmap.bytesPerLine() / 4;
    try {
        FPainter = std::make_unique<QPainter>(&FBitmap);
        FPainter->setRenderHint(QPainter::Antialiasing, false);
        FPainter->translate(-FOrigin);
        FPainter->setClipRect(APaintingRect);
        // Source mode overwrites what an earlier paint left in the reused image; blending would
        // let it show through a translucent background.
        FPainter->setCompositionMode(QPainter::CompositionMode_Source);
        FPainter->fillRect(APaintingRect, CanvasColor(ABackground == clNone ? clWindow : ABackground));
        FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    } catch (...) {
        // With no painter left, a failed start counts as no paint at all and EndPaint does
        // nothing.
        FPainter.reset();
        throw;
    }
}

void TCustomCanvasOver32::EndPaint(QPainter &ADC)
{
    if (!FPainter)
        return;
    // The painter has to end before its image is read as the source of another drawing.
    FPainter.reset();
    const qreal ratio = FBitmap.devicePixelRatio();
    // The source rectangle is in image pixels and the target in logical units: a painting
    // rectangle 100 wide at ratio 2 reads 200 pixels. Giving it explicitly leaves out the unused
    // rest of a larger image.
    ADC.drawImage(QRectF(FPaintingRect),
                  FBitmap,
                  QRectF(0, 0, FPaintingRect.width() * ratio, FPaintingRect.height() * ratio));
}

void TCustomCanvasOver32::AbortPaint()
{
    FPainter.reset();
}

void TCustomCanvasOver32::SetClipRect(const QRect &ARect)
{
    // Kept within the painting rectangle, because direct fills turn clipped coordinates into
    // memory addresses with no bounds check of their own.
    FClipRect = ARect & FPaintingRect;
    if (FPainter)
        FPainter->setClipRect(FClipRect);
}

bool TCustomCanvasOver32::RectVisible(const QRect &ARect) const
{
    // Tests the whole painting rectangle, not the current clip, so the answer does not change
    // while a narrower clip is set.
    return ARect.intersects(FPaintingRect);
}

// ------------------------------------------------------------------- TCanvasOver32

struct TCanvasOver32::TTextCache {
    // Past this many texts a cache starts again (a paint's captions are a
    // few thousand at most).
    static constexpr qsizetype Limit = 8192;
    // The fonts whose caches are kept: a paint switches between a few
    // (the captions', the rows' in bold or italic, the small prices').
    static constexpr size_t Fonts = 8;
    explicit TTextCache(const QFont &AFont) : Font(AFont) {}
    const QFont Font;
    std::unique_ptr<QFontMetrics> Metrics;
    QHash<QString, int> Widths;
    QHash<QString, QStaticText> Texts;
    // The value kept for the text, made by AMake when there is none.
    template <class T, class F> static T Kept(QHash<QString, T> &AHash, const QString &AText, F &&AMake)
    {
        // On a miss at the limit the whole hash is emptied before the new value goes in, so it
        // never holds more than Limit entries. The result is returned by value, so a later
        // clearing does not touch what the caller holds.
        if (const auto found = AHash.constFind(AText); found != AHash.cend())
            return *found;
        if (AHash.size() >= Limit)
            AHash.clear();
        T value = AMake();
        AHash.insert(AText, value);
        return value;
    }
};

// The image a clipped text is drawn on in place of the canvas image: as
// wide as the canvas image and as high as the texts' clips (a band of the
// image's rows), with a painter of its own kept open.
struct TCanvasOver32::TTextBand {
    QImage Image;
    std::unique_ptr<QPainter> Painter; // (ends before its image goes)
    // Kept apart from the canvas's own flag, since the band's painter is a different one and stays
    // open across paints.
    bool FontApplied = false;
    // The colour last given to the band's painter; an invalid colour means none yet, so the first
    // text sets it.
    QColor Pen;
};

TCanvasOver32::TCanvasOver32()
{
    FFont.OnChange = [this] {
        // A change of the colour alone leaves the Qt font, so what is
        // measured and laid out in it: only another font takes its caches.
        if (FTextCache && FTextCache->Font == FFont.ToQFont())
            return;
        // Only the shortcut to the current cache is dropped. The cache itself stays in
        // FTextCaches, where TextCache finds it when the font comes back.
        FTextCache = nullptr;
        FFontApplied = false;
        if (FTextBand)
            FTextBand->FontApplied = false;
    };
}

TCanvasOver32::~TCanvasOver32() = default;

namespace {
// x * a / 255 in each byte of a pixel, rounded as Qt's raster engine does.
inline quint32 CanvasByteMul(quint32 x, quint32 a)
{
    // Two channels are multiplied at once, each in its own 16 bits: the largest product, 255 * 255
    // = 65025, still fits after the rounding terms. For 200 * 128 = 25600 the sum 25600 + 100 +
    // 128 = 25828, shifted by 8, gives 100.
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

#if defined(__x86_64__) || defined(__i386__)
// The blend of CanvasBlendSpan eight pixels at a time; returns the pixels done.
__attribute__((target("avx2"))) int CanvasBlendSpanAvx2(quint32 *ADest, int ACount, quint32 AColor)
{
    // Runs only on a processor with AVX2, so the caller must check gCanvasHasAvx2 first. Up to
    // seven pixels at the end are left to the caller, which continues from the returned index.
    const __m256i color = _mm256_set1_epi32(int(AColor));
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i alpha = _mm256_set1_epi16(short(255 - qAlpha(AColor)));
    int i = 0;
    for (; i + 8 <= ACount; i += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ADest + i));
        __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), alpha);
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(pixels, mask), alpha);
        rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
        // The alpha and green results already sit in the high bytes of their 16-bit lanes, so
        // masking the low bytes replaces the shift that red and blue need.
        ag = _mm256_andnot_si256(mask,
                                 _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
        // The byte additions cannot overflow with a premultiplied colour: each channel is at most
        // alpha, and the scaled pixel beneath is at most 255 - alpha.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ADest + i),
                            _mm256_add_epi8(color, _mm256_or_si256(ag, rb)));
    }
    return i;
}

// Asked once at start-up; without this check the AVX2 instructions would stop the program on an
// older processor.
const bool gCanvasHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// A premultiplied colour over ACount pixels: copied when opaque.
void CanvasFillSpan(quint32 *ADest, int ACount, quint32 AColor)
{
    if (qAlpha(AColor) != 255) {
        CanvasBlendSpan(ADest, ACount, AColor, true);
        return;
    }
    int i = 0;
#ifdef __SSE2__
    const __m128i color = _mm_set1_epi32(int(AColor));
    // Blocks of sixteen, then of four, then single pixels: a span of 37 takes two large blocks,
    // one small block and one last pixel.
    for (; i + 16 <= ACount; i += 16) {
        auto *dest = reinterpret_cast<__m128i *>(ADest + i);
        _mm_storeu_si128(dest, color);
        _mm_storeu_si128(dest + 1, color);
        _mm_storeu_si128(dest + 2, color);
        _mm_storeu_si128(dest + 3, color);
    }
    for (; i + 4 <= ACount; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ADest + i), color);
#endif
    std::fill(ADest + i, ADest + ACount, AColor);
}
} // namespace

// AColor must be premultiplied. AAvx2 only permits the wider path, which is still taken only when
// the processor has it; the result is the same either way.
void CanvasBlendSpan(quint32 *ADest, int ACount, quint32 AColor, bool AAvx2)
{
    const quint32 inverse = 255 - qAlpha(AColor);
    int i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (AAvx2 && gCanvasHasAvx2)
        i = CanvasBlendSpanAvx2(ADest, ACount, AColor);
#else
    Q_UNUSED(AAvx2);
#endif
#ifdef __SSE2__
    const __m128i color = _mm_set1_epi32(int(AColor));
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i alpha = _mm_set1_epi16(short(inverse));
    // Goes on where the AVX2 part stopped: of 15 pixels that part does 8, this loop 4 and the last
    // loop 3.
    for (; i + 4 <= ACount; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ADest + i));
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(pixels, 8), alpha);
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(pixels, mask), alpha);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(mask, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ADest + i),
                         _mm_add_epi8(color, _mm_or_si128(ag, rb)));
    }
#endif
    // Black at alpha 128 (0x80000000) over white leaves 127 in each channel of the pixel, and
    // adding the colour gives 0xff7f7f7f, opaque grey.
    for (; i < ACount; ++i)
        ADest[i] = AColor + CanvasByteMul(ADest[i], inverse);
}

void TCanvasOver32::Fill(const QRect &ARect, const QColor &AColor)
{
    if (ARect.isEmpty() || AColor.alpha() == 0)
        return;
    const QRect r = ARect & FClipRect;
    if (r.isEmpty())
        return;
    FillClipped(r, AColor);
}

// ARect must be non-empty and already lie inside FClipRect; Fill and GridLines see to that before
// calling.
void TCanvasOver32::FillClipped(const QRect &ARect, const QColor &AColor)
{
    if (FScale == 0 || !FDirectFills) {
        FPainter->fillRect(ARect, AColor);
        return;
    }
    // The colour premultiplied as the raster engine takes it.
    const quint32 color = AColor.rgba64().premultiplied().toArgb32();
    // From logical units to image pixels: with the origin at 100 and a scale of 2, a left edge of
    // 110 becomes pixel 20.
    const int left = (ARect.left() - FOrigin.x()) * FScale;
    const int top = (ARect.top() - FOrigin.y()) * FScale;
    const int width = ARect.width() * FScale;
    const int height = ARect.height() * FScale;
    // The product is widened before the multiplication, so a large image cannot overflow an int.
    quint32 *row = FPixels + qsizetype(top) * FPixelsPerLine + left;
    if (width < 4) {
        // A vertical line or a few pixels: pixel by pixel down the rows.
        const quint32 inverse = 255 - qAlpha(color);
        for (int y = 0; y < height; ++y, row += FPixelsPerLine)
            for (int x = 0; x < width; ++x)
                row[x] = inverse == 0 ? color : color + CanvasByteMul(row[x], inverse);
        return;
    }
    for (int y = 0; y < height; ++y, row += FPixelsPerLine)
        CanvasFillSpan(row, width, color);
}

void TCanvasOver32::Line(int X1, int Y1, int X2, int Y2, TColor AColor, quint8 AAlpha)
{
    if (AColor == clNone || (X1 == X2 && Y1 == Y2))
        return;
    const QColor c = CanvasColor(AColor, AAlpha);
    if (Y1 == Y2) {
        // The start is drawn and the end left out in both directions: from 10 to 5 the rectangle
        // starts at 6 and is 5 wide, covering 6 to 10.
        Fill(X2 > X1 ? QRect(X1, Y1, X2 - X1, 1) : QRect(X2 + 1, Y1, X1 - X2, 1), c);
        return;
    }
    if (X1 == X2) {
        Fill(Y2 > Y1 ? QRect(X1, Y1, 1, Y2 - Y1) : QRect(X1, Y2 + 1, 1, Y1 - Y2), c);
        return;
    }
    // A slanted line, pixel by pixel along its longer axis, the end left out.
    const int dx = X2 - X1;
    const int dy = Y2 - Y1;
    const int n = std::max(std::abs(dx), std::abs(dy));
    // Each step moves one pixel along the longer axis, so no pixel is blended twice. From (0,0) to
    // (4,2) it draws (0,0), (1,1), (2,1) and (3,2).
    for (int i = 0; i < n; ++i) {
        const int x = X1 + int(std::lround(double(dx) * i / n));
        const int y = Y1 + int(std::lround(double(dy) * i / n));
        Fill(QRect(x, y, 1, 1), c);
    }
}

void TCanvasOver32::HorzLines(const QRect &ARect, int AStep, TColor AColor, quint8 AAlpha)
{
    GridLines(ARect, AStep, AColor, AAlpha, true);
}

void TCanvasOver32::VertLines(const QRect &ARect, int AStep, TColor AColor, quint8 AAlpha)
{
    GridLines(ARect, AStep, AColor, AAlpha, false);
}

void TCanvasOver32::GridLines(const QRect &ARect, int AStep, TColor AColor, quint8 AAlpha,
                              bool AHorz)
{
    if (AStep < 1 || AColor == clNone || ARect.isEmpty())
        return;
    const QColor c = CanvasColor(AColor, AAlpha);
    // Along the lines (a) and across them (b), limited to the clip rectangle.
    auto swap = [AHorz](const QRect &R) {
        return AHorz ? R : QRect(R.y(), R.x(), R.height(), R.width());
    };
    const QRect r = swap(ARect);
    const QRect clip = swap(FClipRect);
    const int from = std::max(r.left(), clip.left());
    const int to = std::min(RectRight(r), RectRight(clip));
    if (from >= to)
        return;
    // A line lies on the last pixel of each step: from top 0 with a step of 20 the lines are at
    // 19, 39, 59.
    int at = r.top() + AStep - 1;
    // Jumps over the lines above the clip in whole steps, so the grid keeps its phase: with the
    // clip starting at 50, 19 moves on by 40 to 59.
    if (at < clip.top())
        at += (clip.top() - at + AStep - 1) / AStep * AStep;
    const int end = std::min(RectBottom(r), RectBottom(clip));
    if (c.alpha() == 0)
        return;
    // Both directions are already limited to the clip, so the lines skip Fill and its second
    // intersection.
    for (; at < end; at += AStep)
        FillClipped(AHorz ? QRect(from, at, to - from, 1) : QRect(at, from, 1, to - from), c);
}

void TCanvasOver32::Rectangle(const QRect &ARect, TColor APenColor, TColor ABrushColor,
                              quint8 AAlpha)
{
    QRect r = ARect;
    if (r.isEmpty())
        return;
    if (APenColor != clNone) {
        const QColor c = CanvasColor(APenColor, AAlpha);
        const int l = r.left(), t = r.top(), rt = RectRight(r), b = RectBottom(r);
        // The four edges share no pixel, so a translucent pen does not darken the corners. The
        // height and width checks keep that true for a rectangle one pixel high or wide.
        Fill(QRect(l, t, rt - l, 1), c);
        if (b - t > 1)
            Fill(QRect(l, b - 1, rt - l, 1), c);
        if (b - t > 2) {
            Fill(QRect(l, t + 1, 1, b - t - 2), c);
            if (rt - l > 1)
                Fill(QRect(rt - 1, t + 1, 1, b - t - 2), c);
        }
        // The brush fills only inside the frame, so it never shows beneath a translucent pen; a 2
        // x 2 rectangle has nothing left to fill.
        r = r.adjusted(1, 1, -1, -1);
    }
    if (ABrushColor != clNone && r.isValid() && !r.isEmpty())
        Fill(r, CanvasColor(ABrushColor, AAlpha));
}

void TCanvasOver32::SetPixels(int X, int Y, TColor AValue)
{
    if (AValue == clNone)
        return;
    Fill(QRect(X, Y, 1, 1), CanvasColor(AValue)); // opaque: a copy
}

void TCanvasOver32::Draw(int X, int Y, const QImage &ABitmap, quint8 AAlpha)
{
    if (ABitmap.isNull() || AAlpha == 0)
        return;
    // Saved and restored so that the opacity does not carry over to later drawing.
    FPainter->save();
    FPainter->setOpacity(AAlpha / 255.0);
    FPainter->drawImage(QPoint(X, Y), ABitmap);
    FPainter->restore();
}

void TCanvasOver32::DrawImage(int X, int Y, const TImageList *AImages, int AIndex)
{
    if (AImages)
        AImages->Draw(*FPainter, X, Y, AIndex);
}

void TCanvasOver32::DrawFocusRect(const QRect &ARect)
{
    if (ARect.isEmpty())
        return;
    FPainter->save();
    // Combining white with the pixels by exclusive or inverts them, which keeps the frame visible
    // on both light and dark backgrounds.
    FPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(255, 255, 255);
    const int l = ARect.left(), t = ARect.top(), r = RectRight(ARect) - 1, b = RectBottom(ARect) - 1;
    // A checkered frame: the edge pixels with an even distance from the
    // corner, through the painter (its composition mode inverts).
    auto invert = [&](int X, int Y) {
        if (((X - l + Y - t) & 1) == 0 && FClipRect.contains(X, Y))
            FPainter->fillRect(QRect(X, Y, 1, 1), white);
    };
    // The rows take the corners and the columns start one pixel further in. A pixel inverted twice
    // would turn back, which is also why a frame one pixel high or wide draws only one of its two
    // sides.
    for (int x = l; x <= r; ++x) {
        invert(x, t);
        if (b > t)
            invert(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        invert(l, y);
        if (r > l)
            invert(r, y);
    }
    FPainter->restore();
}

// Looks in three places: the current cache, this canvas's recent ones, then those of the thread's
// other canvases. The reference holds until the font changes, so fetch it again after that.
TCanvasOver32::TTextCache &TCanvasOver32::TextCache()
{
    if (FTextCache)
        return *FTextCache;
    const QFont font = FFont.ToQFont();
    auto found = std::find_if(FTextCaches.begin(), FTextCaches.end(),
                              [&](const auto &ACache) { return ACache->Font == font; });
    if (found == FTextCaches.end()) {
        // The least recently used cache stands last and is let go. FTextCache is null at this
        // point, so it cannot be left pointing to the one removed.
        if (FTextCaches.size() >= TTextCache::Fonts)
            FTextCaches.pop_back();
        // The font's cache another canvas of this thread holds, else a new
        // one offered to them. The list only looks: the canvases own the
        // caches (none outlives them, so none outlives the application).
        thread_local std::vector<std::weak_ptr<TTextCache>> shared;
        // Entries whose canvases have let go of them are dropped here, or the list would keep
        // growing with every font used.
        std::erase_if(shared, [](const auto &ACache) { return ACache.expired(); });
        std::shared_ptr<TTextCache> cache;
        for (const auto &candidate : shared)
            if (auto held = candidate.lock(); held && held->Font == font) {
                cache = std::move(held);
                break;
            }
        if (!cache) {
            cache = std::make_shared<TTextCache>(font);
            shared.push_back(cache);
        }
        found = FTextCaches.insert(FTextCaches.begin(), std::move(cache));
    } else {
        // The most recently used first.
        std::rotate(FTextCaches.begin(), found, found + 1);
        found = FTextCaches.begin();
    }
    FTextCache = found->get();
    return *FTextCache;
}

const QFont &TCanvasOver32::QtFont()
{
    return TextCache().Font;
}

const QFontMetrics &TCanvasOver32::Metrics()
{
    TTextCache &cache = TextCache();
    if (!cache.Metrics)
        cache.Metrics = std::make_unique<QFontMetrics>(cache.Font);
    return *cache.Metrics;
}

// Needs an open paint. The font is set only when a text is about to be drawn, so changing it
// several times in between costs nothing.
void TCanvasOver32::ApplyFont()
{
    if (FFontApplied)
        return;
    FPainter->setFont(QtFont());
    FFontApplied = true;
}

// Measures afresh each time; CachedTextWidth suits captions that come back from paint to paint.
int TCanvasOver32::TextWidth(const QString &AText)
{
    return Metrics().horizontalAdvance(AText);
}

int TCanvasOver32::CachedTextWidth(const QString &AText)
{
    return TTextCache::Kept(TextCache().Widths, AText,
                            [&] { return Metrics().horizontalAdvance(AText); });
}

QStaticText TCanvasOver32::CachedStaticText(const QString &AText)
{
    return TTextCache::Kept(TextCache().Texts, AText, [&] {
        QStaticText text(AText);
        // Plain text is forced, because the default format would read a caption with tags in it as
        // rich text.
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        return text;
    });
}

int TCanvasOver32::TextHeight()
{
    return Metrics().height();
}

void TCanvasOver32::TextOut(const QString &AText, int X, int Y)
{
    if (AText.isEmpty())
        return;
    ApplyFont();
    FPainter->setPen(CanvasColor(FFont.Color()));
    // Y is the top of the text, while drawText with a point expects the baseline: a top of 10 with
    // an ascent of 12 draws at 22.
    FPainter->drawText(QPoint(X, Y + Metrics().ascent()), AText);
}

void TCanvasOver32::TextRect(const QString &AText, const QRect &ARect,
                             TCanvasOver32TextOptions AOptions, int X, int Y, quint8 AAlpha)
{
    if (AText.isEmpty())
        return;
    int left = ARect.left(), top = ARect.top(), right = RectRight(ARect), bottom = RectBottom(ARect);
    // X and Y are insets from the edge the text is aligned to, or absolute coordinates when no
    // alignment is given. For a rectangle from 10 to 110, ctoRight with X = 4 ends the text at
    // 106. The clip passed on remains the whole ARect.
    if (AOptions & (ctoLeft | ctoCenter))
        left = ARect.left() + X;
    else if (AOptions & ctoRight)
        right = RectRight(ARect) - X;
    else
        left = X;
    if (AOptions & (ctoTop | ctoVCenter))
        top = ARect.top() + Y;
    else if (AOptions & ctoBottom)
        bottom = RectBottom(ARect) - Y;
    else
        top = Y;
    TextRectEx(AText, RectFromBounds(left, top, right, bottom), ARect, AOptions, AAlpha);
}

void TCanvasOver32::TextRectEx(const QString &AText, const QRect &AAlignRect,
                               const QRect &AClipRect, TCanvasOver32TextOptions AOptions,
                               quint8 AAlpha)
{
    if (AText.isEmpty() || FFont.Color() == clNone)
        return;
    const bool multiLine = (AOptions & ctoWordWrap) || AText.contains(QLatin1Char('\r'));
    int flags = 0;
    if (AOptions & ctoCenter)
        flags |= Qt::AlignHCenter;
    else if (AOptions & ctoRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (AOptions & ctoWordWrap)
        flags |= Qt::TextWordWrap;
    QRect align = AAlignRect;
    QString text = AText;
    if (multiLine) {
        // A carriage return is the line break here, so a CR LF pair becomes one break instead of
        // two.
        text.remove(QLatin1Char('\n'));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        flags |= Qt::AlignTop;
        if (AOptions & (ctoVCenter | ctoBottom)) {
            // Without word wrap the width is practically unlimited, so only the explicit breaks
            // count when the height is measured.
            const int width = (AOptions & ctoWordWrap) ? std::max(align.width(), 1) : 0x7FFFFF;
            const int height =
                Metrics().boundingRect(QRect(0, 0, width, 0x7FFFFF), flags, text).height();
            // Qt aligns only single-line text vertically, so the top is moved by hand: a text 40
            // high in a rectangle of 100 starts 30 down.
            if (AOptions & ctoVCenter)
                align.setTop(align.top() + (align.height() - height) / 2);
            else
                align.setTop(RectBottom(align) - height);
            // A text of 140 centred in 100 starts 20 above the rectangle and would reach past its
            // end; the height is raised to 140 so that all its lines fit.
            align.setHeight(std::max(height, RectBottom(AAlignRect) - align.top()));
        }
    } else {
        flags |= Qt::TextSingleLine;
        if (AOptions & ctoVCenter)
            flags |= Qt::AlignVCenter;
        else if (AOptions & ctoBottom)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
        if (AOptions & ctoEndEllipsis)
            text = Metrics().elidedText(text, Qt::ElideRight, align.width());
    }
    const bool clip = AOptions & ctoClip;
    if (!clip)
        flags |= Qt::TextDontClip;
    const QRect savedClip = FClipRect;
    // Intersected with the clip in force, so a text can narrow that clip but not draw outside it.
    if (clip)
        SetClipRect(AClipRect & savedClip);
    // An empty clip skips only the drawing; the saved clip is still put back below.
    if (!FClipRect.isEmpty()) {
        ApplyFont();
        FPainter->setPen(CanvasColor(FFont.Color(), AAlpha));
        FPainter->drawText(align, flags, text);
    }
    if (clip)
        SetClipRect(savedClip);
}

void TCanvasOver32::DrawStaticText(const QStaticText &AText, int X, int Y, const QRect &AClip,
                                   TColor AColor)
{
    const QRect clip = AClip & FClipRect;
    if (clip.isEmpty() || AColor == clNone)
        return;
    const QColor color = CanvasColor(AColor);
    // The band is tried first; when it declines, nothing has been drawn yet and the canvas's own
    // painter does the work.
    if (DrawStaticTextInBand(AText, X, Y, clip, color))
        return;
    FPainter->setClipRect(clip);
    ApplyFont();
    FPainter->setPen(color);
    FPainter->drawStaticText(QPoint(X, Y), AText);
    // Only the painter's clip was narrowed, FClipRect was not, so the two have to be brought
    // together again.
    FPainter->setClipRect(FClipRect);
}

bool TCanvasOver32::DrawStaticTextInBand(const QStaticText &AText, int X, int Y,
                                         const QRect &AClip, const QColor &AColor)
{
    // The clip's pixels of the canvas image go into the band's top rows, the
    // text is drawn there by the same rules at a whole number of pixels'
    // shift, and the clip's pixels come back. Every pixel a clipped draw
    // touches lies in the clip and is blended with the pixel beneath it,
    // which the band holds as the image does: the result is the same.
    const qreal ratio = FBitmap.devicePixelRatio();
    const int scale = int(ratio);
    // With a fractional ratio the clip's edges can fall inside a pixel, and whole pixels could not
    // be copied there and back.
    if (scale < 1 || scale != ratio)
        return false;
    const int height = AClip.height() * scale;
    // Past a quarter of the image the band saves little.
    if (height * 4 > FBitmap.height())
        return false;
    const int left = (AClip.left() - FOrigin.x()) * scale;
    const int top = (AClip.top() - FOrigin.y()) * scale;
    const int width = AClip.width() * scale;
    // The copies below work on raw memory, so a clip reaching outside the image must not get that
    // far.
    if (left < 0 || top < 0 || left + width > FBitmap.width() || top + height > FBitmap.height())
        return false;
    if (!FTextBand)
        FTextBand = std::make_unique<TTextBand>();
    TTextBand &band = *FTextBand;
    if (band.Image.isNull() || band.Image.width() < FBitmap.width() ||
        band.Image.height() < height || band.Image.devicePixelRatio() != ratio) {
        // The painter has to end while its image still exists; a new one is opened below, with its
        // font and pen marked as not set.
        band.Painter.reset();
        band.Image = QImage(std::max(FBitmap.width(), band.Image.isNull() ? 0 : band.Image.width()),
                            std::max(height, band.Image.isNull() ? 0 : band.Image.height()),
                            QImage::Format_ARGB32_Premultiplied);
        band.Image.setDevicePixelRatio(ratio);
    }
    if (!band.Painter) {
        band.Painter = std::make_unique<QPainter>(&band.Image);
        band.Painter->setRenderHint(QPainter::Antialiasing, false);
        band.FontApplied = false;
        band.Pen = QColor();
    }
    QPainter &painter = *band.Painter;
    if (!band.FontApplied) {
        painter.setFont(QtFont());
        band.FontApplied = true;
    }
    if (band.Pen != AColor) {
        painter.setPen(AColor);
        band.Pen = AColor;
    }
    uchar *image = FBitmap.bits();
    uchar *rows = band.Image.bits();
    const qsizetype imageLine = FBitmap.bytesPerLine(), bandLine = band.Image.bytesPerLine();
    const size_t bytes = size_t(width) * 4;
    // The columns are the same in both images and only the rows move, so the band needs the
    // image's full width but just the clip's height.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + y * bandLine + left * 4, image + (top + y) * imageLine + left * 4, bytes);
    // In the band's coordinates: the canvas's shifted by its origin's left
    // and the clip's top.
    painter.setClipRect(QRect(AClip.left() - FOrigin.x(), 0, AClip.width(), AClip.height()));
    // With the origin's left at 100 and the clip's top at 300, a text at (120, 305) is drawn at
    // (20, 5) in the band.
    painter.drawStaticText(QPoint(X - FOrigin.x(), Y - AClip.top()), AText);
    // Only the clip's columns go back, since the rest of the band's rows still holds pixels of
    // earlier texts.
    for (int y = 0; y < height; ++y)
        std::memcpy(image + (top + y) * imageLine + left * 4, rows + y * bandLine + left * 4, bytes);
    return true;
}
