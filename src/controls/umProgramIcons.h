#pragma once
// The program's built-in icons, compiled into the controls library: the
// images of the 16-, 32- and 40-pixel image lists in the order the program
// addresses them. Icons appended at run time (derived images, file and folder
// icons) come after them.
#include "umLayerImages.h"

class QImage;
class TImageList;

// How many built-in icons a list size has.
constexpr int ProgramIconCount(TImageSize ASize)
{
    return ASize == is16 ? 217 : ASize == is32 ? 2 : 101;
}

// The pixel size of a list size.
constexpr int ProgramIconSize(TImageSize ASize)
{
    return ASize == is16 ? 16 : ASize == is32 ? 32 : 40;
}

// Built-in icon AIndex of a list size; a null image when out of range.
QImage ProgramIcon(TImageSize ASize, int AIndex);

// Makes AList a list of the size's images holding exactly its built-in icons.
void LoadProgramIcons(TImageList &AList, TImageSize ASize);
