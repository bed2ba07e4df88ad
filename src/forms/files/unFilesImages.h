#pragma once
// The pictures of stored files: thumbnails of pictures (a stored file is
// decoded first) and the turning of JPEG pictures by their Exif orientation,
// which the stored-file encoder asks for.
#include <QByteArray>
#include <QImage>
#include <QString>

// Only "png", "gif", "bmp", "jpg", "jpeg", "jpe" and "jfif" (any case).
bool IsThumbnailPictureName(const QString &AFileName);
// The picture shrunk proportionally into AWidth x AHeight, as PNG or JPEG,
// whichever is smaller (PNG when equal); a picture that fits is taken as it
// is. Empty for another file, a picture that cannot be loaded or a stored
// file that cannot be decoded.
QByteArray MakeImageThumbnail(const QString &AFileName, int AWidth, int AHeight);
// The picture of the file shrunk proportionally into AMaxWidth x AMaxHeight,
// encoded as PNG for a ".png" name and as JPEG otherwise; empty when the file
// holds no picture or the picture already fits.
QByteArray ShrinkImageFile(const QString &AFileName, int AMaxWidth, int AMaxHeight);
// The picture of thumbnail bytes, null when they are no picture.
QImage ThumbnailImage(const QByteArray &ABytes);
// Turns a JPEG file upright by an Exif orientation of 3, 6 or 8 (read
// through QImageReader) and saves it back as JPEG.
bool TurnJPEGFile(const QString &AFileName, int AOrientation);

// Installs the turner and the thumbnails of the panel.
void InstallFilesImages();
