#pragma once
// What the files sheet decides without a window: the folder tree made of
// the local folders and of the server-files table's folders (a folder's
// node found through a hash of its path and name, missing ancestors added),
// the back and forward history of the folders shown, and the server-space
// gauge. Paths are relative to the database folder, use "/" and end with
// it; stored paths with "\" are read alike.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One folder of the tree.
struct TDirNode {
    bool Local = false;  // exists on the local disk
    bool Server = false; // known to the server-files table
    QString RealName;    // the folder's own name
    QString Path;        // the containing folder's path, with "/" ("" at the top)
    QString FullPath;    // Path + RealName + "/"; the root's is the root path
    QString Caption;
    int Parent = -1;     // index of the parent node; -1 for the root
    QList<int> Children;
};

class TDirTree
{
public:
    // The root node (index 0) with its caption and path.
    TDirTree(const QString &ARootPath, const QString &ARootCaption);

    const QList<TDirNode> &Nodes() const { return FNodes; }
    const TDirNode &Node(int AIndex) const { return FNodes[AIndex]; }
    const QString &RootPath() const { return FRootPath; }

    // The node of (path, name), found without regard to case or added with
    // its missing ancestors (those inside the root); its index.
    int FindOrAdd(const QString &APath, const QString &AName);
    // A folder of the server-files table: not deleted (state 3) and inside
    // the root; marked Server.
    void AddServerFolder(const QString &APath, const QString &AName, int AState);
    int AddLocalFolder(const QString &APath, const QString &AName);
    // The node whose full path is APath (without regard to case), else the
    // root.
    int NodeOfPath(const QString &APath) const;
    // The children of every node in natural order of their captions.
    void Sort();
    // The caption of a new folder node (the folder's name by default).
    std::function<QString(const QString &APath, const QString &AName)> FolderCaption;

private:
    QString FRootPath;
    QList<TDirNode> FNodes;
    QHash<QString, int> FIndex; // lower(path + name)
};

// A stored path with "/" and a trailing "/" (empty stays empty).
QString FilesSheetPath(const QString &AStoredPath);
// The path lies inside the root: the root is empty or begins the path.
bool FilesPathInsideRoot(const QString &APath, const QString &ARootPath);

// The folders shown: going to a folder while the sheet is shown records the
// one left on the back list and clears the forward list.
class TFilesHistory
{
public:
    const QString &Current() const { return FCurrent; }
    const QStringList &Back() const { return FBack; }
    const QStringList &Forward() const { return FForward; }
    bool CanGoBack() const { return !FBack.isEmpty(); }
    bool CanGoForward() const { return !FForward.isEmpty(); }
    // False when APath is the current folder (nothing happens).
    bool Go(const QString &APath, bool ARecord);
    // The folder to open (without recording), or nothing when the list is
    // empty.
    QString GoBack();
    QString GoForward();

private:
    QString FCurrent;
    QStringList FBack, FForward;
};

// The used part of the gauge in pixels: width × total ÷ space (space in
// megabytes), cut to width − 3 when the total exceeds the space by more than
// 1 KiB, at least 3; 0 for no space.
int FilesGaugeUsedWidth(int AWidth, qint64 ATotalBytes, int ASpaceMB);
// The totals show for the whole database (no root) while the server-files
// table is active and the attached files are not kept on an external server
// (the space is then not ours to count).
bool FilesTotalsShown(bool AServerFilesActive, const QString &ARootPath, bool AExternalServer);
// The free bytes of the space, never below 0.
qint64 FilesFreeBytes(qint64 ATotalBytes, int ASpaceMB);
