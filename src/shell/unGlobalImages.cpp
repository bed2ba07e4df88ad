// The image services of the global data module: the shared image lists,
// derived images, shell icons of files and folders, and fitted pictures.
#include "unGlobal.h"

#include "base/files/cuFileUtils.h"
#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"
#include "controls/images/umUniversalImage.h"

#include <QBuffer>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace {

// Any size other than is16 and is32 falls through to the counter of the 40-pixel list. The pointer
// answered lets AddShellIcon raise the shared counter itself.
int *DynamicCounter(TImageSize ASize)
{
    return ASize == is16 ? &DynamicallyAddedImages16
           : ASize == is32 ? &DynamicallyAddedImages32
                           : &DynamicallyAddedImages40;
}

// The screen's pixel ratio (1 without a GUI application).
qreal ScreenPixelRatio()
{
    // The cast yields null both for a console application and when no application object exists,
    // so qGuiApp is touched only when it is valid.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? qGuiApp->devicePixelRatio()
               : 1.0;
}

// A count badge: white digits in AFont's family on a red rounded field, 16 x 9.
QImage CounterImage(const QString &AText, QFont AFont, qreal ARatio)
{
    // The size is in device pixels: a ratio of 1.5 gives 24 x 14. The ratio has to be set before
    // the painter opens, because everything drawn below uses the logical 16 x 9 coordinates.
    QImage image(qRound(16 * ARatio), qRound(9 * ARatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ARatio);
    // A new QImage holds undefined pixels, so the area left of the badge must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    AFont.setPixelSize(8);
    AFont.setBold(true);
    painter.setFont(AFont);
    // The field grows with its text up to the full 16 and stays at the right edge: an advance of 5
    // gives a width of 9, starting at x = 7.
    const int width = qMin(16, QFontMetrics(AFont).horizontalAdvance(AText) + 4);
    const QRectF field(16 - width, 0, width, 9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD8, 0x32, 0x2C));
    painter.drawRoundedRect(field, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(field, Qt::AlignCenter, AText);
    return image;
}

// Converts to ARGB32 without premultiplied alpha, so that colour arithmetic on half-transparent
// pixels works on their true colours. Writing to the result leaves the list's picture untouched; a
// null picture stays null and the callers' loops then run zero times.
QImage Copy32(TImageList &AList, int AIndex)
{
    return AList.Image(AIndex).convertToFormat(QImage::Format_ARGB32);
}

double Sinc(double x)
{
    // The limit at zero; the division below would give NaN.
    if (x == 0)
        return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// Resamples one direction with a Lanczos window of 3 lobes (widened when
// shrinking, so that every source pixel counts).
QImage LanczosPass(const QImage &ASource, int ANewSize, bool AHorizontal)
{
    // The image is worked on as lines of oldSize pixels, with "other" such lines; both must be
    // positive, which LanczosScaled checks before it calls.
    const int oldSize = AHorizontal ? ASource.width() : ASource.height();
    const int other = AHorizontal ? ASource.height() : ASource.width();
    QImage result = AHorizontal ? QImage(ANewSize, other, QImage::Format_ARGB32_Premultiplied)
                                : QImage(other, ANewSize, QImage::Format_ARGB32_Premultiplied);
    // Shrinking 100 pixels to 50 gives scale 0.5, support 6 and filterScale 0.5, so the window
    // spans 12 source pixels; enlarging keeps the support at 3.
    const double scale = double(ANewSize) / oldSize;
    const double support = scale < 1 ? 3 / scale : 3;
    const double filterScale = scale < 1 ? scale : 1;
    for (int i = 0; i < ANewSize; ++i) {
        // Pixel centres lie at halves. In the 100 to 50 case target pixel 0 has its centre at
        // source position 1, and its window is cut to the source pixels 0 to 7.
        const double center = (i + 0.5) / scale;
        const int first = qMax(0, int(std::floor(center - support)));
        const int last = qMin(oldSize - 1, int(std::ceil(center + support)));
        std::vector<double> weights;
        double total = 0;
        for (int j = first; j <= last; ++j) {
            const double x = (j + 0.5 - center) * filterScale;
            // The rounded-out window may include pixels beyond the third lobe, which get weight 0:
            // pixel 7 of that example has x = 3.25.
            const double w = std::abs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0;
            weights.push_back(w);
            total += w;
        }
        // The weights depend only on i, so one set serves all the lines crossing this position.
        for (int k = 0; k < other; ++k) {
            double channel[4] = {0, 0, 0, 0};
            for (int j = first; j <= last; ++j) {
                const QRgb p = AHorizontal ? ASource.pixel(j, k) : ASource.pixel(k, j);
                // Dividing by the total makes the weights add up to 1, also at the edges where the
                // window is cut; otherwise borders would change brightness.
                const double w = weights[size_t(j - first)] / total;
                channel[0] += qRed(p) * w;
                channel[1] += qGreen(p) * w;
                channel[2] += qBlue(p) * w;
                channel[3] += qAlpha(p) * w;
            }
            // The negative lobes can push a sum below 0 or above 255 next to sharp edges.
            auto clamp = [](double v) { return qBound(0, int(std::lround(v)), 255); };
            const int a = clamp(channel[3]);
            // In a premultiplied pixel no colour may exceed the alpha, and rounding or overshoot
            // could break that.
            const QRgb value = qRgba(qMin(clamp(channel[0]), a), qMin(clamp(channel[1]), a),
                                     qMin(clamp(channel[2]), a), a);
            if (AHorizontal)
                result.setPixel(i, k, value);
            else
                result.setPixel(k, i, value);
        }
    }
    return result;
}

} // namespace

// Has to run before BuildLayerImages and any shell icon request, since those append to the lists
// made here. Each list gets its pixel ratio before it is filled.
void TGlobal::CreateImageLists()
{
    const qreal ratio = ScreenPixelRatio();
    for (TImageSize size : {is16, is32, is40}) {
        FImages[size] = std::make_unique<TImageList>();
        FImages[size]->SetPixelRatio(ratio);
        LoadProgramIcons(*FImages[size], size);
    }
    FIml40New = std::make_unique<TImageList>();
    FIml40New->SetPixelRatio(ratio);
    LoadProgramIcons(*FIml40New, pis40New);
    FRecordImages24 = std::make_unique<TImageList>(24, 24);
    FRecordImages24->SetPixelRatio(ratio);
    FImlCounters = std::make_unique<TImageList>(16, 9);
    FImlCounters->SetPixelRatio(ratio);
    // Drawn when first shown, in the font the program starts with.
    FImlCounters->AddMadeOnDemand(11, [font = QGuiApplication::font()](int AIndex, qreal ARatio) {
        // Indexes 0 to 9 show "1" to "10"; index 10 shows "10+".
        return CounterImage(AIndex < 10 ? QString::number(AIndex + 1) : QStringLiteral("10+"), font,
                            ARatio);
    });
}

// Inverts every colour, not just black. The lambda keeps a reference to ASource and reads the
// picture only when the image is drawn.
int TGlobal::AddBlackToWhiteImage(TImageList &ASource, int ASourceImageIndex, TImageList &ADest)
{
    return ADest.AddMadeOnDemand(1, [&ASource, ASourceImageIndex](int, qreal) {
        QImage image = Copy32(ASource, ASourceImageIndex);
        for (int y = 0; y < image.height(); ++y) {
            // The mask flips the three colour bytes and spares the alpha: 0x80102030 becomes
            // 0x80EFDFCF.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] ^= 0x00FFFFFF;
        }
        return image;
    });
}

int TGlobal::AddGrayscaleImage(TImageList &ASource, int ASourceImageIndex, TImageList &ADest)
{
    return ADest.AddMadeOnDemand(1, [&ASource, ASourceImageIndex](int, qreal) {
        QImage image = Copy32(ASource, ASourceImageIndex);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = line[x];
                // A plain mean without brightness weights: (200, 100, 30) becomes 110. The alpha
                // is kept, so soft edges survive.
                const int grey = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
                line[x] = qRgba(grey, grey, grey, qAlpha(c));
            }
        }
        return image;
    });
}

// The vertical shift comes before the horizontal one here, while Draw takes x first; swapping them
// at a call still compiles.
int TGlobal::AddLayerImage(TImageList &ASource, int ASourceImageIndex, TImageList &ADest,
                           int AShiftY, int AShiftX, int AOverImageIndex, TImageList &AOver)
{
    return ADest.AddMadeOnDemand(1, [&ASource, ASourceImageIndex, AShiftY, AShiftX, AOverImageIndex,
                                     &AOver](int, qreal) {
        QImage image =
            ASource.Image(ASourceImageIndex).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A painter cannot open on a null image, so a missing base is passed on as null without
        // the overlay.
        if (!image.isNull()) {
            // Logical coordinates: the painter follows the image's pixel ratio.
            QPainter painter(&image);
            AOver.Draw(painter, AShiftX, AShiftY, AOverImageIndex);
        }
        return image;
    });
}

// The list is found by the identity of AImages, and the derived image is appended to the same list
// that holds its base. A layer set other than the three shared ones gives -1.
int TGlobal::LayerImageAdded(TLayerImages &AImages, TLayerImage &AImage)
{
    TImageList *list = &AImages == &LayerImages16()   ? iml16()
                       : &AImages == &LayerImages32() ? iml32()
                       : &AImages == &LayerImages40() ? iml40()
                                                       : nullptr;
    if (!list)
        return -1;
    switch (AImage.Modification()) {
    case limBlackToWhite:
        return AddBlackToWhiteImage(*list, AImage.BaseImageIndex(), *list);
    case limGrayscale:
        return AddGrayscaleImage(*list, AImage.BaseImageIndex(), *list);
    case limOver:
        // A non-negative Over16 wins over Over32 and takes the overlay from the small list;
        // otherwise the overlay comes from the 32-pixel list, whatever the size of the base.
        if (AImage.Over16() >= 0)
            return AddLayerImage(*list, AImage.BaseImageIndex(), *list, AImage.ShiftY(),
                                 AImage.ShiftX(), AImage.Over16(), *iml16());
        return AddLayerImage(*list, AImage.BaseImageIndex(), *list, AImage.ShiftY(),
                             AImage.ShiftX(), AImage.Over32(), *iml32());
    }
    return -1;
}

void TGlobal::BuildLayerImages(TLayerImages &AImages, TImageList &AList)
{
    Q_UNUSED(AList);
    // Registration order decides the order in which the images are appended. LayerImageAdded picks
    // the target list from AImages itself.
    for (int i = 0; i < AImages.Count(); ++i)
        LayerImageAdded(AImages, *AImages.Items(i));
}

int TGlobal::AddShellIcon(TImageSize AImageSize, const QIcon &AIcon)
{
    if (AIcon.isNull())
        return -1;
    TImageList &list = *GetImageList(AImageSize);
    const QPixmap pixmap = AIcon.pixmap(QSize(list.Width(), list.Height()), list.PixelRatio());
    if (pixmap.isNull())
        return -1;
    // The counter rises only after an image was really added; both failures above leave it alone.
    const int index = list.Add(pixmap.toImage());
    ++*DynamicCounter(AImageSize);
    return index;
}

// One icon per size serves all folders: APath matters only until the first success. A failure is
// not remembered, so the next call tries again.
int TGlobal::GetImageIndexForDirectory(TImageSize AImageSize, const QString &APath)
{
    int &cached = FDirectoryImageIndex[AImageSize];
    if (cached >= 0)
        return cached;
    // A path that is not an existing folder is replaced by the program's own folder, which still
    // yields a folder icon.
    const QFileInfo info(QFileInfo(APath).isDir() ? APath : GetApplicationFolder());
    const int index = AddShellIcon(AImageSize, QFileIconProvider().icon(info));
    if (index >= 0)
        cached = index;
    return index;
}

int TGlobal::GetImageIndexForFile(TImageSize AImageSize, const QString &APath)
{
    // Only the last suffix counts, in lower case: "A.PDF" and "b.pdf" share an entry, and
    // "x.tar.gz" is filed under "gz".
    const QString ext = QFileInfo(APath).suffix().toLower();
    QHash<QString, int> &exts = FFileExts[AImageSize];
    const auto found = exts.constFind(ext);
    if (found != exts.constEnd())
        return *found;
    // The icon of the file's type: the theme's icon of its MIME type, else
    // the system's plain file icon.
    QIcon icon;
    try {
        // An existing file may be judged by its content too; for a missing one a made-up name
        // carries the extension and only that is matched. The first file asked for thus settles
        // the icon of its extension.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(
            QFileInfo::exists(APath) ? APath : QStringLiteral("File.") + ext,
            QFileInfo::exists(APath) ? QMimeDatabase::MatchDefault
                                     : QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        if (icon.isNull())
            icon = QFileIconProvider().icon(QFileIconProvider::File);
    } catch (...) {
        icon = QIcon();
    }
    const int index = AddShellIcon(AImageSize, icon);
    // A failure is stored as -1 as well, so unlike for folders it is not tried again during the
    // run.
    exts.insert(ext, index);
    return index;
}

QImage LanczosScaled(const QImage &AImage, int AWidth, int AHeight)
{
    const QImage source = AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Guards the passes against dividing by a zero size. Callers get a null image and must allow
    // for it.
    if (source.isNull() || AWidth <= 0 || AHeight <= 0)
        return QImage();
    // The filter is separable: 400 x 300 to 100 x 75 goes through 100 x 300. Proportions are the
    // caller's concern.
    return LanczosPass(LanczosPass(source, AWidth, true), AHeight, false);
}

// Sizes are device pixels. A smaller picture is centred without enlarging, and a null one leaves a
// plain white image.
void FitBitmap32(QImage &ABitmap, int AWidth, int AHeight)
{
    QImage result(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::white);
    QImage picture = ABitmap;
    if (picture.width() > AWidth || picture.height() > AHeight) {
        QSize size = picture.size();
        size.scale(AWidth, AHeight, Qt::KeepAspectRatio);
        // A very flat picture would round to nothing: 1000 x 10 fitted into 24 x 24 gives a height
        // of 0, which LanczosScaled refuses, so at least 1 is kept.
        picture = LanczosScaled(picture, qMax(1, size.width()), qMax(1, size.height()));
    }
    {
        // The inner block ends the painter before the result is assigned. A 400 x 100 picture in
        // 24 x 24 becomes 24 x 6, drawn at y = 9.
        QPainter painter(&result);
        painter.drawImage((AWidth - picture.width()) / 2, (AHeight - picture.height()) / 2,
                          picture);
    }
    ABitmap = result;
}

int AddCenteredSmallImage(TImageList &AList, int AIndex)
{
    TGlobal *global = Global();
    QImage image(qRound(AList.Width() * AList.PixelRatio()),
                 qRound(AList.Height() * AList.PixelRatio()), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(AList.PixelRatio());
    image.fill(Qt::transparent);
    // Global() is null until the constructor of TGlobal reaches its end; a call before that still
    // appends an image, but a transparent one.
    if (global) {
        QPainter painter(&image);
        const TImageList &small = *global->iml16();
        // Offsets are logical: a 16-wide icon in a 40-wide list starts at 12.
        small.Draw(painter, (AList.Width() - small.Width()) / 2,
                   (AList.Height() - small.Height()) / 2, AIndex);
    }
    return AList.Add(image);
}

int AddImageFieldToImageList(TImageList &AList, const QByteArray &AStream)
{
    if (AStream.isEmpty())
        return -1;
    TUniversalImage picture;
    try {
        QByteArray bytes = AStream;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        picture.LoadFromStream(buffer);
    } catch (const std::exception &) {
        return -1;
    }
    if (picture.IsEmpty())
        return -1;
    // Fitting works in device pixels: a 24-pixel list at ratio 1.5 needs 36. The ratio is
    // therefore set on the image only after FitBitmap32, which makes a new image without it.
    const int width = qRound(AList.Width() * AList.PixelRatio());
    const int height = qRound(AList.Height() * AList.PixelRatio());
    QImage image = picture.Images(0);
    FitBitmap32(image, width, height);
    image.setDevicePixelRatio(AList.PixelRatio());
    return AList.Add(image);
}
