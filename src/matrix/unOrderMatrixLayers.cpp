// The bars of the order matrix and the image layer: painting, the caption
// cache and the selection frame.
#include "unOrderMatrix.h"

#include "controls/images/baImageList.h"
#include "engine/storage/unBigArray.h"

#include <QFontMetrics>

#include <cmath>
#include <mutex>
#include <new>

namespace {
int OmlImageWidth(const TImageList *AImages)
{
    return AImages ? AImages->Width() : 16;
}

// The memory of the bars: blocks of 2 MiB marked for huge pages, cut into
// pieces of each bar class's size. A zoom out makes thousands of bars at
// once; on the heap each took fresh 4 KiB pages that faulted one by one as
// they were first written (tens of microseconds each on a virtual machine,
// a third of the zoom's time), where a block faults in a few huge pages.
// A bar's piece goes back to the list of its size for the next bar; the
// blocks go back to the system once no bar is left.
class TOmlBarMemory
{
public:
    static constexpr size_t BlockBytes = size_t(2) << 20;
    static constexpr size_t Align = alignof(std::max_align_t);
    // Larger pieces than this are the heap's.
    static constexpr size_t MaxPiece = 1024;

    void *Take(size_t ASize)
    {
        const size_t size = PieceSize(ASize);
        std::lock_guard<std::mutex> lock(FLock);
        ++FLive;
        for (TFree &list : FFree)
            if (list.Size == size && !list.Pieces.empty()) {
                void *piece = list.Pieces.back();
                list.Pieces.pop_back();
                return piece;
            }
        if (FBlocks.empty() || FUsed + size > FBlocks.back().Capacity) {
            TBlock block;
            bool mapped = false;
            try {
                block.Data = static_cast<char *>(BigMemory::Allocate(
                    BlockBytes, {BigMemory::MapFrom, true, false}, block.Capacity, mapped));
            } catch (...) {
                --FLive;
                throw;
            }
            block.Mapped = mapped;
            FBlocks.push_back(block);
            FUsed = 0;
        }
        void *piece = FBlocks.back().Data + FUsed;
        FUsed += size;
        return piece;
    }

    void Give(void *APiece, size_t ASize)
    {
        const size_t size = PieceSize(ASize);
        std::lock_guard<std::mutex> lock(FLock);
        if (--FLive == 0) {
            for (const TBlock &block : FBlocks)
                BigMemory::Free(block.Data, block.Capacity, block.Mapped);
            FBlocks.clear();
            FFree.clear();
            FUsed = 0;
            return;
        }
        for (TFree &list : FFree)
            if (list.Size == size) {
                list.Pieces.push_back(APiece);
                return;
            }
        FFree.push_back({size, {APiece}});
    }

private:
    static size_t PieceSize(size_t ASize) { return (ASize + Align - 1) / Align * Align; }

    struct TBlock {
        char *Data = nullptr;
        size_t Capacity = 0;
        bool Mapped = false;
    };
    struct TFree {
        size_t Size = 0;
        std::vector<void *> Pieces;
    };
    std::mutex FLock;
    std::vector<TBlock> FBlocks;
    size_t FUsed = 0; // in the last block
    std::vector<TFree> FFree;
    size_t FLive = 0;
};

TOmlBarMemory &OmlBarMemory()
{
    static TOmlBarMemory *memory = new TOmlBarMemory; // (bars may outlive statics)
    return *memory;
}
} // namespace

int OrderSelectionFrameWidth(TOrderSelectionStyle AStyle)
{
    switch (AStyle) {
    case ossSolid2:
    case ossBlink2:
        return 3;
    case ossSolid3:
        return 4;
    default:
        return 2;
    }
}

// ------------------------------------------------------------- TCustomOrderLayer

TCustomOrderLayer::TCustomOrderLayer() = default;
TCustomOrderLayer::~TCustomOrderLayer() = default;

void *TCustomOrderLayer::operator new(size_t ASize)
{
    if (ASize > TOmlBarMemory::MaxPiece)
        return ::operator new(ASize);
    return OmlBarMemory().Take(ASize);
}

void TCustomOrderLayer::operator delete(void *AData, size_t ASize)
{
    if (!AData)
        return;
    if (ASize > TOmlBarMemory::MaxPiece)
        ::operator delete(AData);
    else
        OmlBarMemory().Give(AData, ASize);
}

TOrderMatrix *TCustomOrderLayer::OrderMatrix() const
{
    TTreeMatrix *matrix = Node() ? Node()->Matrix() : nullptr;
    return matrix ? matrix->AsOrderMatrix() : nullptr;
}

void TCustomOrderLayer::SetBrushColor(TColor AValue)
{
    if (FBrushColor == AValue)
        return;
    FBrushColor = AValue;
    Invalidate(false);
}

void TCustomOrderLayer::SetPenColor(TColor AValue)
{
    if (FPenColor == AValue)
        return;
    FPenColor = AValue;
    Invalidate(false);
}

void TCustomOrderLayer::SetAlpha(quint8 AValue)
{
    if (FAlpha == AValue)
        return;
    FAlpha = AValue;
    Invalidate(false);
}

void TCustomOrderLayer::SetText(const QString &AValue)
{
    if (FText == AValue)
        return;
    FText = AValue;
    FCaption.reset();
    Invalidate(false);
}

void TCustomOrderLayer::SetTextRightLimit(int AValue)
{
    if (FTextRightLimit == AValue)
        return;
    FTextRightLimit = AValue;
    IndexExtentChanged();
}

void TCustomOrderLayer::SetMarkColor(TColor AValue)
{
    if (FMarkColor == AValue)
        return;
    FMarkColor = AValue;
    Invalidate(false);
}

const QStaticText &TCustomOrderLayer::Caption(TCanvasOver32 &ACanvas, int AWidth)
{
    const QFont &font = ACanvas.QtFont();
    if (!FCaption)
        FCaption = std::make_unique<TCaption>();
    TCaption &caption = *FCaption;
    if (caption.Length < 0 || caption.Font != font) {
        caption.Font = font;
        caption.Length = -1;
        caption.Advances.assign(size_t(FText.size()) + 1, -1);
    }
    const auto advance = [&](qsizetype ALength) {
        int &width = caption.Advances[size_t(ALength)];
        if (width < 0)
            width = ACanvas.CachedTextWidth(FText.left(ALength));
        return width;
    };
    // The shortest start of the text that reaches the width, and one more
    // character (a glyph cut by the clip, or the second half of a pair).
    // The characters' own advances summed guess it: the guess holds when
    // its start reaches the width and the start one shorter does not (two
    // measures instead of a search's five or so, each a shaping of the
    // start); else the search finds it.
    qsizetype lo = 0, hi = FText.size();
    {
        const QFontMetrics &metrics = ACanvas.Metrics();
        qsizetype guess = 0;
        int sum = 0;
        for (; guess < hi && sum < AWidth; ++guess)
            sum += metrics.horizontalAdvance(FText.at(guess));
        if (sum < AWidth) {
            // The whole text short of the width: no start reaches it.
            if (advance(hi) < AWidth)
                lo = hi;
        } else if (guess > 0 && advance(guess) >= AWidth && advance(guess - 1) < AWidth) {
            lo = hi = guess;
        }
    }
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (advance(mid) >= AWidth)
            hi = mid;
        else
            lo = mid + 1;
    }
    const qsizetype length = std::min(lo + 1, FText.size());
    // A longer start laid out before draws the same pixels within the width
    // (the characters after these lie beyond it): it stays while it is not
    // much longer, so that a zoom out lays out again only the bars that
    // came or grew.
    if (caption.Length < length || caption.Length > 2 * length + 4) {
        caption.Text = ACanvas.CachedStaticText(FText.left(length));
        caption.Length = length;
    }
    return caption.Text;
}

QRect TCustomOrderLayer::PaintExtent() const
{
    QRect r = BoundsRect();
    int right = RectRight(r);
    if (FImageIndex >= 0) {
        const TOrderMatrix *matrix = OrderMatrix();
        right = std::max(right, r.left() + OmlImageWidth(matrix ? matrix->Images() : nullptr));
    }
    if (FTextRightLimit != 0)
        right = std::max(right, FTextRightLimit);
    return RectFromBounds(r.left(), r.top(), right, RectBottom(r));
}

bool TCustomOrderLayer::IsVisibleOnCanvas(const TCanvasOver32 &ACanvas) const
{
    const QRect extent = PaintExtent();
    // A selection frame lies around the bar.
    return ACanvas.RectVisible(NeedPaintSelected() ? extent.adjusted(-4, -4, 4, 4) : extent);
}

void TCustomOrderLayer::GetIndexExtent(int &ALeft, int &ARight) const
{
    TTimePeriodLayer::GetIndexExtent(ALeft, ARight);
    // The selection frame may reach a few pixels beyond the bounds.
    ALeft -= 4;
    ARight = std::max(ARight, RectRight(PaintExtent())) + 4;
}

void TCustomOrderLayer::GetPaintColors(const QRect &, TColor &, TColor &) {}

void TCustomOrderLayer::DoPaint(TCanvasOver32 &ACanvas)
{
    PaintBody(ACanvas);
    PaintText(ACanvas);
    if (NeedPaintSelected())
        PaintSelection(ACanvas);
}

void TCustomOrderLayer::PaintBodyRect(TCanvasOver32 &ACanvas, const QRect &ARect,
                                      TColor APenColor, TColor ABrushColor, quint8 AAlpha)
{
    ACanvas.Rectangle(ARect, APenColor, ABrushColor, AAlpha);
}

void TCustomOrderLayer::PaintBody(TCanvasOver32 &ACanvas)
{
    const QRect r = BoundsRect();
    TColor pen = FPenColor;
    TColor brush = FBrushColor;
    GetPaintColors(r, pen, brush);
    PaintBodyRect(ACanvas, r, pen, brush, FAlpha);
    const int left = r.left(), top = r.top(), right = RectRight(r), bottom = RectBottom(r);
    if (r.width() > 2) {
        // Softened corners.
        const TColor corner = DarkenColor(MixColors(pen, brush), -15);
        if (GetLeftIndent() == 0) {
            ACanvas.SetPixels(left + 1, top + 1, corner);
            ACanvas.SetPixels(left + 1, bottom - 2, corner);
        }
        if (GetRightIndent() == 0) {
            ACanvas.SetPixels(right - 2, top + 1, corner);
            ACanvas.SetPixels(right - 2, bottom - 2, corner);
        }
    }
    if (FMarkColor != clNone)
        ACanvas.Rectangle(RectFromBounds(left, bottom - 4, right, bottom), clNone, FMarkColor,
                          quint8(FAlpha * 2 / 3));
    if (FUnexecuted > 0) {
        const int width = r.width();
        const int w = std::min(width, std::max(8, int(std::lround(width * FUnexecuted))));
        ACanvas.Rectangle(RectFromBounds(right - w, bottom - 2, right, bottom), clNone,
                          OrderColorUnexecuted(), FAlpha);
    }
}

void TCustomOrderLayer::PaintText(TCanvasOver32 &ACanvas)
{
    const QRect r = BoundsRect();
    const QRect text = RectFromBounds(r.left() + GetLeftIndent(), r.top(),
                                      RectRight(r) - GetRightIndent(), RectBottom(r));
    int x = text.left();
    const int screenLeft = ACanvas.ScreenRect().left();
    if (GetKeepTextInView() && screenLeft > x && screenLeft < RectRight(text) - 10)
        x = screenLeft;
    PaintImage(ACanvas, text, x);
    PaintTextLine(ACanvas, text, x);
}

void TCustomOrderLayer::PaintImage(TCanvasOver32 &ACanvas, const QRect &ARect, int &X)
{
    const TOrderMatrix *matrix = OrderMatrix();
    TImageList *images = matrix ? matrix->Images() : nullptr;
    if (FImageIndex < 0 || !images) {
        X += 2;
        return;
    }
    X -= 1;
    ACanvas.DrawImage(X, ARect.top() + (ARect.height() - images->Height()) / 2, images,
                      FImageIndex);
    X += images->Width();
}

void TCustomOrderLayer::PaintTextLine(TCanvasOver32 &ACanvas, const QRect &ARect, int &X)
{
    const int reach = std::max(RectRight(ARect), FTextRightLimit) - X;
    if (FText.isEmpty() || reach <= 0)
        return;
    const QStaticText &caption = Caption(ACanvas, reach);
    const int y = ARect.top() + (ARect.height() - ACanvas.TextHeight()) / 2;
    ACanvas.DrawStaticText(caption, X, y, ARect, ColorToRGB(clWindowText));
    if (RectRight(ARect) < FTextRightLimit) {
        const int right = std::min(FTextRightLimit, RectRight(ACanvas.PaintingRect()));
        const int barRight = RectRight(BoundsRect());
        ACanvas.DrawStaticText(caption, X, y,
                               RectFromBounds(barRight, ARect.top(), right, RectBottom(ARect)),
                               ColorToRGB(clGrayText));
    }
}

void TCustomOrderLayer::PaintSelection(TCanvasOver32 &ACanvas)
{
    const TOrderMatrix *matrix = OrderMatrix();
    if (!matrix)
        return;
    const TOrderSelectionStyle style = matrix->SelectionStyle();
    const int n = OrderSelectionFrameWidth(style);
    const int phase = matrix->SelectionTimerOffset();
    const TColor color = OrderSelectionColor();
    QRect r = BoundsRect();
    const int rowBottom = matrix->RowTop(Node()->RowIndex()) + matrix->CellHeight() - 1;
    if (RectBottom(r) != rowBottom)
        r.setHeight(r.height() - 1);
    switch (style) {
    case ossBlink1:
    case ossBlink2:
        if (phase == 0)
            return;
        [[fallthrough]];
    case ossSolid1:
    case ossSolid2:
    case ossSolid3:
        for (int i = 0; i < n; ++i)
            ACanvas.Rectangle(r.adjusted(-i, -i, i, i), color, clNone);
        return;
    case ossMoveDash:
        break;
    }
    // Running dashes: squares of n pixels, 4 on and 3 off, moving clockwise.
    r = r.adjusted(1, 1, -1, -1);
    const int l = r.left(), t = r.top(), rt = RectRight(r), b = RectBottom(r);
    auto horz = [&](int AFrom, int ATo, int AStart, int Y) {
        for (int k = 0, p = AStart; p < ATo; ++k, p += n)
            if (k % 7 < 4 && p + n > AFrom)
                ACanvas.Rectangle(RectFromBounds(std::max(p, AFrom), Y, std::min(p + n, ATo), Y + n),
                                  clNone, color);
    };
    auto vert = [&](int AFrom, int ATo, int AStart, int X) {
        for (int k = 0, p = AStart; p < ATo; ++k, p += n)
            if (k % 7 < 4 && p + n > AFrom)
                ACanvas.Rectangle(RectFromBounds(X, std::max(p, AFrom), X + n, std::min(p + n, ATo)),
                                  clNone, color);
    };
    horz(l, rt + n, l - (7 - phase) * n, t - n);
    vert(t, b + n, t - (7 - phase) * n, rt);
    horz(l - n, rt, l - phase * n, b);
    vert(t - n, b, t - phase * n, l - n);
}

// ------------------------------------------------------------------- TImageLayer

TImageList *TImageLayer::Images() const
{
    if (FImages)
        return FImages;
    TTreeMatrix *tree = Node() ? Node()->Matrix() : nullptr;
    const TOrderMatrix *matrix = tree ? tree->AsOrderMatrix() : nullptr;
    return matrix ? matrix->Images() : nullptr;
}

void TImageLayer::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    Invalidate(false);
}

void TImageLayer::SetImages(TImageList *AValue)
{
    if (FImages == AValue)
        return;
    FImages = AValue;
    Invalidate(false);
}

QRect TImageLayer::CalcBoundsRect() const
{
    const QRect point = TTimePointLayer::CalcBoundsRect();
    const TDateMatrix *matrix = DateMatrix();
    if (!matrix)
        return point;
    const TImageList *images = Images();
    const int iw = OmlImageWidth(images);
    const int ih = images ? images->Height() : 16;
    const int h = matrix->CellHeight();
    const int left = point.left() - iw / 2;
    const int top = point.top() + (h - ih) / 2 + h / 4 + 1;
    return QRect(left, top, iw, ih);
}

void TImageLayer::DoPaint(TCanvasOver32 &ACanvas)
{
    if (FImageIndex >= 0)
        ACanvas.DrawImage(BoundsRect().left(), BoundsRect().top(), Images(), FImageIndex);
}
