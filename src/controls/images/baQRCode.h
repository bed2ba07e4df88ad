#pragma once
// QR codes: the symbol of a text (the module matrix libqrencode makes) and its
// drawing into an image or any rectangle of a painter.
//
//   QString file;
//   CreateQRCodeImageFile(text, 4, file);   // a JPEG, deleted when the program ends
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>

class QImage;
class QPainter;

// A QR-code symbol: its module counts and which modules are dark.
class TQRSymbol
{
public:
    TQRSymbol() = default;
    // ADark holds AColumns × ARows values, row by row.
    TQRSymbol(int AColumns, int ARows, QList<bool> ADark);
    // The symbol of the bytes in byte mode at error-correction level M, in the
    // smallest version that holds them. Raises when the text is too long.
    static TQRSymbol Encode(const QByteArray &AData);

    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    bool IsDark(int ARow, int AColumn) const { return FDark[ARow * FColumns + AColumn]; }

private:
    int FColumns = 0;
    int FRows = 0;
    QList<bool> FDark;
};

// 0: one pixel per module, stretched; 1: a filled rectangle per run of dark
// modules; 2: the runs as one region filled at once.
enum TQRDrawMode { qdmPixels = 0, qdmRectangles = 1, qdmRegion = 2 };

// Draws the symbol into ARect: the pen colour for dark modules, the brush
// colour for the background. Squares the area when asked (the longer side
// shrinks, centred, its odd pixel off the right or bottom), leaves a border of
// ABorder pixels with a corner mark at the bottom right, and in the rectangle
// and region modes shrinks the area to whole module sizes. The brush is left
// as it was.
void DrawQR(QPainter &ACanvas, QRect ARect, const TQRSymbol &ASymbol, bool ASquare,
            TQRDrawMode AMode, int ABorder);

// An image of AModuleSize pixels a module plus ABorder on every side; 1 bit a
// pixel when the colours are black on white.
void MakeQRBitmap(QImage &ABitmap, int AModuleSize, const TQRSymbol &ASymbol, int ABorder,
                  QColor AForeground = Qt::black, QColor ABackground = Qt::white);

// Encodes the text (UTF-8 with a byte-order mark), draws it black on white
// without border at AModuleSize pixels a module and saves it as a JPEG in the
// temporary folder; the file is deleted when the program ends.
void CreateQRCodeImageFile(const QString &AText, int AModuleSize, QString &AFileName);
