/*
 * Turns a set and an index into a rendered icon. The index is looked up in a table, the row gives
 * a resource path, and a renderer kept for that path draws the SVG into a transparent square.
 * Image lists are filled with a callback to this path instead of finished pictures. Out-of-range
 * indexes travel through as a null entry, an empty path and a null image.
 */
#include "controls/images/umProgramIcons.h"

#include "controls/images/baImageList.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Must stay outside any namespace, because Q_INIT_RESOURCE refers to functions at global scope.
static void InitProgramIconResources()
{
    // The icons live in a static library: name the resource so that it links.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

static const TProgramIconEntry *FindEntry(TProgramIconSet ASet, int AIndex)
{
    if (AIndex < 0 || AIndex >= ProgramIconCount(ASet))
        return nullptr;
    // The alternative set has no rows of its own and borrows those of pis40; just the folder
    // differs.
    const TProgramIconSet tableSet = ASet == pis40New ? pis40 : ASet;
    // The table is ordered by set, then index, without gaps.
    int offset = 0;
    // Adds up the sizes of the sets before the wanted one: index 5 of pis40 is row 217 + 23 + 5 =
    // 245.
    for (TProgramIconSet s : {pis16, pis32, pis40}) {
        if (s == tableSet)
            break;
        offset += ProgramIconCount(s);
    }
    const auto table = ProgramIconTable();
    if (offset + AIndex >= int(table.size()))
        return nullptr;
    const TProgramIconEntry &entry = table[size_t(offset + AIndex)];
    // Confirms that the computed row is the one asked for, so a table out of order gives no icon
    // instead of a wrong one.
    return entry.Set == tableSet && entry.Index == AIndex ? &entry : nullptr;
}

QString ProgramIconFile(TProgramIconSet ASet, int AIndex)
{
    // Indexed by the enum value, so the order must follow TProgramIconSet.
    static const char *const folders[] = {"16", "32", "40", "40new"};
    const TProgramIconEntry *entry = FindEntry(ASet, AIndex);
    if (!entry)
        return {};
    return QStringLiteral(":/icons/%1/%2.svg")
        .arg(QLatin1String(folders[ASet]), QLatin1String(entry->Icon));
}

QImage ProgramIcon(TProgramIconSet ASet, int AIndex, qreal APixelRatio)
{
    const QString file = ProgramIconFile(ASet, AIndex);
    if (file.isEmpty())
        return QImage();
    // The resource has to be registered before a renderer opens its path.
    InitProgramIconResources();
    // One renderer per drawing: several indexes share a drawing.
    static QHash<QString, QSvgRenderer *> renderers;
    // A reference to the hash slot, null when new, so the assignment below stores the renderer.
    // Renderers are kept until the process ends.
    QSvgRenderer *&renderer = renderers[file];
    if (!renderer)
        renderer = new QSvgRenderer(file);
    const qreal ratio = APixelRatio > 0 ? APixelRatio : 1;
    const int side = qRound(ProgramIconSize(ASet) * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A drawing that failed to load leaves the square transparent.
    if (renderer->isValid()) {
        // The drawing keeps its proportions, centred in the square.
        QSizeF size = renderer->defaultSize();
        if (size.isEmpty())
            size = QSizeF(side, side);
        // A drawing of 32 x 16 in a 16-pixel square becomes 16 x 8 and is placed 4 pixels down.
        size.scale(side, side, Qt::KeepAspectRatio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(QPointF((side - size.width()) / 2,
                                                  (side - size.height()) / 2),
                                          size));
    }
    // Set after painting, because the drawing above is measured in device pixels; set earlier, the
    // painter would apply the ratio a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage ProgramIcon(TImageSize ASize, int AIndex, qreal APixelRatio)
{
    // The cast relies on both enums listing the three sizes in the same order from 0.
    return ProgramIcon(TProgramIconSet(ASize), AIndex, APixelRatio);
}

void LoadProgramIcons(TImageList &AList, TProgramIconSet ASet)
{
    const int size = ProgramIconSize(ASet);
    AList.SetSize(size, size);
    AList.Clear();
    // Each icon is drawn when first shown: a start shows a few dozen of them.
    AList.AddMadeOnDemand(ProgramIconCount(ASet), [ASet](int AIndex, qreal APixelRatio) {
        // Runs after LoadProgramIcons has returned, hence the set captured by value.
        return ProgramIcon(ASet, AIndex, APixelRatio);
    });
}

void LoadProgramIcons(TImageList &AList, TImageSize ASize)
{
    LoadProgramIcons(AList, TProgramIconSet(ASize));
}
