#pragma once
// A list of equally sized images addressed by index, drawn normally, in the
// focus style (blended with the selection colour) or greyed. Users watch
// Changed; QObject::destroyed tells them the list went away. A list may keep
// its images at a pixel ratio above 1 (the screen's), so that they draw sharp
// on scaled screens: Width and Height stay in logical pixels.
#include <QImage>
#include <QList>
#include <QObject>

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
    QImage Fit(const QImage &AImage) const;

    int FWidth;
    int FHeight;
    qreal FPixelRatio = 1;
    QList<QImage> FImages;
};
