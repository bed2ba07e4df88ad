#pragma once
// The program's built-in icons: the images of the 16-, 32- and 40-pixel image
// lists (and the second drawing of the large icons) in the order the program
// addresses them. They are SVG drawings of the Breeze icon theme compiled into
// the controls library and rendered at the list's size times the screen's
// pixel ratio, so they stay sharp at any scale. Icons appended at run time
// (derived images, file and folder icons) come after them.
#include "controls/images/umLayerImages.h"

#include <QtGlobal>

#include <span>

class QImage;
class QString;
class TImageList;

// The four built-in sets: the three list sizes and the alternative drawing of
// the large icons.
enum TProgramIconSet { pis16, pis32, pis40, pis40New };

// One row of the icon table: set, index, Breeze icon name and what the index
// stands for where the program shows it (empty: no screen names the index; it
// shows a plain page).
struct TProgramIconEntry {
    TProgramIconSet Set;
    int Index;
    const char *Icon;
    const char *Meaning;
};

// The table of every built-in icon of pis16, pis32 and pis40, by set and index.
// pis40New draws the pis40 row of the same index in the theme's flat drawing.
std::span<const TProgramIconEntry> ProgramIconTable();

// How many built-in icons a list size has.
constexpr int ProgramIconCount(TImageSize ASize)
{
    return ASize == is16 ? 217 : ASize == is32 ? 23 : 101;
}
constexpr int ProgramIconCount(TProgramIconSet ASet)
{
    return ASet == pis16 ? 217 : ASet == pis32 ? 23 : 101;
}

// The pixel size of a list size.
constexpr int ProgramIconSize(TImageSize ASize)
{
    return ASize == is16 ? 16 : ASize == is32 ? 32 : 40;
}
constexpr int ProgramIconSize(TProgramIconSet ASet)
{
    return ASet == pis16 ? 16 : ASet == pis32 ? 32 : 40;
}

// The resource path of the drawing of icon AIndex of a set; empty when out of range.
QString ProgramIconFile(TProgramIconSet ASet, int AIndex);

// Icon AIndex rendered at the set's size times APixelRatio (the image carries
// that ratio); a null image when out of range.
QImage ProgramIcon(TProgramIconSet ASet, int AIndex, qreal APixelRatio = 1);
QImage ProgramIcon(TImageSize ASize, int AIndex, qreal APixelRatio = 1);

// Makes AList a list of the set's size holding exactly its built-in icons,
// rendered at the list's pixel ratio when each is first asked for.
void LoadProgramIcons(TImageList &AList, TProgramIconSet ASet);
void LoadProgramIcons(TImageList &AList, TImageSize ASize);
