/*
 * Loads the built-in icons from the compiled-in resources, singly or as a whole image list whose
 * indexes equal the icon numbers.
 */
#include "umProgramIcons.h"

#include "baImageList.h"

#include <QImage>

static void InitProgramIconResources()
{
    // The icons live in a static library: name the resource so that it links.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

QImage ProgramIcon(TImageSize ASize, int AIndex)
{
    if (AIndex < 0 || AIndex >= ProgramIconCount(ASize))
        return QImage();
    InitProgramIconResources();
    // The file number is padded to three digits: icon 7 of is16 is ":/icons/16/007.png".
    return QImage(QStringLiteral(":/icons/%1/%2.png")
                      .arg(ProgramIconSize(ASize))
                      .arg(AIndex, 3, 10, QLatin1Char('0')));
}

void LoadProgramIcons(TImageList &AList, TImageSize ASize)
{
    const int size = ProgramIconSize(ASize);
    AList.SetSize(size, size);
    // Emptied first, so that icon i lands at index i.
    AList.Clear();
    for (int i = 0; i < ProgramIconCount(ASize); ++i)
        AList.Add(ProgramIcon(ASize, i));
}
