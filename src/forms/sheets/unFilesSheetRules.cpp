/*
 * Holds the window-free logic of a file sheet: a folder tree merged from server and local folders,
 * the back and forward history, and the figures of the space gauge. Folders are added in any
 * order; FindOrAdd creates the missing ancestors and marks nothing, while the two Add methods set
 * the origin flags. Nodes refer to each other by index in FNodes, with the root at 0, so nodes
 * must not be moved or removed.
 */
#include "forms/sheets/unFilesSheetRules.h"

#include "base/values/cuTextUtils.h"

#include <algorithm>

namespace
{

QString DirKey(const QString &APath, const QString &AName)
{
    // The separator keeps the border between path and name in the key, and lower case makes
    // lookups ignore case.
    return (APath + QChar(1) + AName).toLower();
}

} // namespace

QString FilesSheetPath(const QString &AStoredPath)
{
    // "Docs\2024" becomes "Docs/2024/", while an empty path stays empty.
    QString path = AStoredPath;
    path.replace(u'\\', u'/');
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool FilesPathInsideRoot(const QString &APath, const QString &ARootPath)
{
    // Both paths need their final "/": it keeps "Docs2/" from passing as a folder inside "Docs/".
    return ARootPath.isEmpty() || APath.startsWith(ARootPath, Qt::CaseInsensitive);
}

TDirTree::TDirTree(const QString &ARootPath, const QString &ARootCaption)
    : FRootPath(FilesSheetPath(ARootPath))
{
    TDirNode root;
    root.Caption = ARootCaption;
    root.FullPath = FRootPath;
    FNodes << root;
}

int TDirTree::FindOrAdd(const QString &APath, const QString &AName)
{
    const QString key = DirKey(APath, AName);
    if (auto found = FIndex.constFind(key); found != FIndex.constEnd())
        return *found;
    int parent = 0;
    if (!APath.isEmpty()) {
        // The path without its last "/" splits before its last name.
        const QString trimmed = APath.left(APath.size() - 1);
        const qsizetype slash = trimmed.lastIndexOf(u'/');
        const QString parentPath = slash < 0 ? QString() : trimmed.left(slash + 1);
        const QString lastName = trimmed.mid(slash + 1);
        // For path "A/B/" and name "C" this first adds "B" in "A/", which in turn adds "A". The
        // climb stops at the tree's root path, and the folder then hangs directly under node 0.
        if (FilesPathInsideRoot(parentPath, FRootPath) &&
            parentPath.size() >= FRootPath.size() && !lastName.isEmpty())
            parent = FindOrAdd(parentPath, lastName);
    }
    TDirNode node;
    node.RealName = AName;
    node.Path = APath;
    node.FullPath = APath + AName + u'/';
    node.Caption = FolderCaption ? FolderCaption(APath, AName) : AName;
    node.Parent = parent;
    const int index = int(FNodes.size());
    FNodes << node;
    // The parent is reached by index after the append, since growing the list may move the nodes
    // and would break a reference taken earlier.
    FNodes[parent].Children << index;
    FIndex.insert(key, index);
    return index;
}

void TDirTree::AddServerFolder(const QString &APath, const QString &AName, int AState)
{
    if (AState == 3 || AName.isEmpty())
        return;
    const QString path = FilesSheetPath(APath);
    if (!FilesPathInsideRoot(path, FRootPath))
        return;
    FNodes[FindOrAdd(path, AName)].Server = true;
}

int TDirTree::AddLocalFolder(const QString &APath, const QString &AName)
{
    const int index = FindOrAdd(FilesSheetPath(APath), AName);
    FNodes[index].Local = true;
    return index;
}

int TDirTree::NodeOfPath(const QString &APath) const
{
    const QString path = FilesSheetPath(APath);
    if (path.compare(FRootPath, Qt::CaseInsensitive) == 0)
        return 0;
    const QString trimmed = path.left(path.size() - 1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const auto found =
        FIndex.constFind(DirKey(slash < 0 ? QString() : trimmed.left(slash + 1), trimmed.mid(slash + 1)));
    // An unknown path falls back to the root node, so the result is always a usable index.
    return found == FIndex.constEnd() ? 0 : *found;
}

void TDirTree::Sort()
{
    // Only the child indices are reordered; the nodes stay in place, so FIndex and the parent
    // links remain valid.
    for (TDirNode &node : FNodes)
        std::stable_sort(node.Children.begin(), node.Children.end(), [this](int A, int B) {
            return CompareTextNumeric(FNodes[A].Caption, FNodes[B].Caption) < 0;
        });
}

bool TFilesHistory::Go(const QString &APath, bool ARecord)
{
    if (APath == FCurrent)
        return false;
    // A recorded move makes the old forward steps meaningless, so they are dropped; an unrecorded
    // one leaves both lists untouched.
    if (ARecord) {
        FBack << FCurrent;
        FForward.clear();
    }
    FCurrent = APath;
    return true;
}

QString TFilesHistory::GoBack()
{
    if (FBack.isEmpty())
        return FCurrent;
    // The nearest forward step is kept at the front. After A, B, C, going back twice leaves B, C
    // there, and GoForward takes B first.
    FForward.prepend(FCurrent);
    FCurrent = FBack.takeLast();
    return FCurrent;
}

QString TFilesHistory::GoForward()
{
    if (FForward.isEmpty())
        return FCurrent;
    FBack << FCurrent;
    FCurrent = FForward.takeFirst();
    return FCurrent;
}

int FilesGaugeUsedWidth(int AWidth, qint64 ATotalBytes, int ASpaceMB)
{
    if (ASpaceMB == 0)
        return 0;
    // Widened before multiplying, because 2048 MB in bytes no longer fits a 32-bit int.
    const qint64 space = qint64(ASpaceMB) * 1024 * 1024;
    qint64 used = qint64(AWidth) * ATotalBytes / space;
    // At width 200 and 100 MB, 50 MB gives 100 and exactly 100 MB gives 200. More than 1024 bytes
    // over the limit gives 197, leaving 3 pixels; the smallest result is 3.
    if (used >= AWidth - 3 && ATotalBytes - space > 1024)
        used = AWidth - 3;
    return int(std::max<qint64>(used, 3));
}

qint64 FilesFreeBytes(qint64 ATotalBytes, int ASpaceMB)
{
    // Usage above the limit counts as no free space, not as a negative amount.
    return std::max<qint64>(qint64(ASpaceMB) * 1024 * 1024 - ATotalBytes, 0);
}

bool FilesTotalsShown(bool AServerFilesActive, const QString &ARootPath, bool AExternalServer)
{
    return AServerFilesActive && ARootPath.isEmpty() && !AExternalServer;
}
