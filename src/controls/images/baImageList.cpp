/*
 * Keeps a list of images of one size, each entry either a finished picture or a recipe run on
 * first use. Pictures pass through Fit on their way in, and Image and Draw read them through Made,
 * which swaps a recipe for its result. Edits emit Changed after the list is updated; making a
 * picture on demand emits nothing, as the list stays logically the same. Indexes are positions, so
 * a deletion moves the later ones down.
 */
#include "controls/images/baImageList.h"

#include "controls/paint/baColors.h"

#include <QPainter>

TImageList::TImageList(int AWidth, int AHeight, QObject *AOwner)
    : QObject(AOwner), FWidth(AWidth), FHeight(AHeight)
{
}

void TImageList::SetSize(int AWidth, int AHeight)
{
    // An unchanged size returns here, so repeating the call does not lose the images.
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    FImages.clear();
    Q_EMIT Changed();
}

void TImageList::SetPixelRatio(qreal AValue)
{
    if (AValue <= 0 || qFuzzyCompare(AValue, FPixelRatio))
        return;
    FPixelRatio = AValue;
    FImages.clear();
    Q_EMIT Changed();
}

QImage TImageList::Fit(const QImage &AImage) const
{
    QImage image = AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Physical pixels: 16 at a ratio of 1.25 gives 20, and 16 at 1.1 gives 17.6, rounded to 18.
    const int width = qRound(FWidth * FPixelRatio);
    const int height = qRound(FHeight * FPixelRatio);
    if (image.width() != width || image.height() != height)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(FPixelRatio);
    return image;
}

int TImageList::Add(const QImage &AImage)
{
    FImages.append(TEntry{Fit(AImage), nullptr, 0});
    Q_EMIT Changed();
    return int(FImages.size()) - 1;
}

int TImageList::AddMadeOnDemand(int ACount, TImageMaker AMaker)
{
    const int first = int(FImages.size());
    // With nothing to add, the answer is the current count and Changed is not emitted.
    if (ACount <= 0 || !AMaker)
        return first;
    const auto maker = std::make_shared<const TImageMaker>(std::move(AMaker));
    FImages.reserve(first + ACount);
    // Recipes count from 0 within their group: five added to a list of ten take indexes 10 to 14
    // and maker indexes 0 to 4.
    for (int i = 0; i < ACount; ++i)
        FImages.append(TEntry{QImage(), maker, i});
    Q_EMIT Changed();
    return first;
}

const QImage &TImageList::Made(int AIndex) const
{
    if (FImages[AIndex].Maker) {
        // The maker may ask this list for other images: nothing here is held
        // across its call.
        const std::shared_ptr<const TImageMaker> maker = FImages[AIndex].Maker;
        QImage image = Fit((*maker)(FImages[AIndex].MakerIndex, FPixelRatio));
        TEntry &entry = FImages[AIndex];
        entry.Image = std::move(image);
        // The entry counts as a recipe until here, so a maker that asks for its own index would
        // call itself without end.
        entry.Maker.reset();
    }
    return FImages[AIndex].Image;
}

bool TImageList::IsMade(int AIndex) const
{
    return AIndex >= 0 && AIndex < FImages.size() && !FImages[AIndex].Maker;
}

void TImageList::Replace(int AIndex, const QImage &AImage)
{
    if (AIndex < 0 || AIndex >= FImages.size())
        return;
    FImages[AIndex] = TEntry{Fit(AImage), nullptr, 0};
    Q_EMIT Changed();
}

void TImageList::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= FImages.size())
        return;
    FImages.removeAt(AIndex);
    Q_EMIT Changed();
}

void TImageList::Clear()
{
    if (FImages.isEmpty())
        return;
    FImages.clear();
    Q_EMIT Changed();
}

QImage TImageList::Image(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FImages.size())
        return QImage();
    return Made(AIndex);
}

void TImageList::Draw(QPainter &APainter, int X, int Y, int AIndex, bool AFocus,
                      bool AEnabled) const
{
    if (AIndex < 0 || AIndex >= FImages.size())
        return;
    QImage image = Made(AIndex);
    if (AFocus || !AEnabled) {
        // Straight alpha lets the colours be mixed apart from their opacity; the work is done on a
        // copy, so the kept image stays unchanged.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QColor highlight = ToQColor(clHighlight);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = line[x];
                int r = qRed(c), g = qGreen(c), b = qBlue(c), a = qAlpha(c);
                if (AFocus) {
                    r = (r * 3 + highlight.red()) / 4;
                    g = (g * 3 + highlight.green()) / 4;
                    b = (b * 3 + highlight.blue()) / 4;
                }
                if (!AEnabled) {
                    // Channels 200, 100 and 50 give 12450 / 100 = 124; below, alpha 255 becomes
                    // 127.
                    const int grey = (r * 30 + g * 59 + b * 11) / 100;
                    r = g = b = grey;
                    a /= 2;
                }
                line[x] = qRgba(r, g, b, a);
            }
        }
    }
    APainter.drawImage(QRect(X, Y, FWidth, FHeight), image);
}
