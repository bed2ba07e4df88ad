#pragma once
// A list of equally sized images addressed by index, drawn normally, in the
// focus style (blended with the selection colour) or greyed. Users watch
// Changed; QObject::destroyed tells them the list went away. A list may keep
// its images at a pixel ratio above 1 (the screen's), so that they draw sharp
// on scaled screens: Width and Height stay in logical pixels. An image may be
// added as a recipe (AddMadeOnDemand): it is drawn the first time it is asked
// for and kept, so a list of hundreds of icons costs only those shown.
#include <QImage>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QPainter;

class TImageList : public QObject
{
    Q_OBJECT
public:
    explicit TImageList(int AWidth = 16, int AHeight = 16, QObject *AOwner = nullptr);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changes the image size, dropping every image.
    void SetSize(int AWidth, int AHeight);
    int Count() const { return int(FImages.size()); }
    // The pixel ratio the images are kept at (1 at first).
    qreal PixelRatio() const { return FPixelRatio; }
    // Changes the pixel ratio, dropping every image.
    void SetPixelRatio(qreal AValue);

    // Adds an image (scaled to the list's size times its pixel ratio when it
    // differs); answers its index.
    int Add(const QImage &AImage);
    // Draws an image of a group added by AddMadeOnDemand: AIndex counts from
    // the group's first image, APixelRatio is the list's.
    using TImageMaker = std::function<QImage(int AIndex, qreal APixelRatio)>;
    // Adds ACount images that AMaker draws when each is first asked for
    // (Image, Draw), fitted as Add fits them; answers the first one's index.
    // The maker must answer the same image for an index every time.
    int AddMadeOnDemand(int ACount, TImageMaker AMaker);
    // Image AIndex is kept drawn (an image added by Add, or one made on demand
    // and asked for since); false when out of range.
    bool IsMade(int AIndex) const;
    void Replace(int AIndex, const QImage &AImage);
    void Delete(int AIndex);
    void Clear();
    // The image at AIndex, a null image when out of range.
    QImage Image(int AIndex) const;

    // Draws image AIndex with its top-left corner at (X, Y); nothing when out of range.
    void Draw(QPainter &APainter, int X, int Y, int AIndex, bool AFocus = false,
              bool AEnabled = true) const;

Q_SIGNALS:
    void Changed();

private:
    // An image, or the recipe of one not yet drawn (Maker set).
    struct TEntry {
        QImage Image;
        std::shared_ptr<const TImageMaker> Maker;
        int MakerIndex = 0;
    };

    QImage Fit(const QImage &AImage) const;
    // The image at AIndex (in range), drawn now if it was only a recipe.
    const QImage &Made(int AIndex) const;

    int FWidth;
    int FHeight;
    qreal FPixelRatio = 1;
    // Drawing an image on demand keeps it: the list is logically unchanged.
    mutable QList<TEntry> FImages;
};
