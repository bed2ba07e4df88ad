#pragma once
// What the files panel needs of the desktop for files it extracted: showing a
// file selected in the file manager, a small menu of a file (Open, Show in
// folder, Copy path), and file lists on the clipboard in the form file
// managers copy and paste (text/uri-list with x-special/gnome-copied-files,
// "copy" or "cut").
#include <QPoint>
#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

// A "file:" address as a local path (percent escapes decoded); any other
// text unchanged.
QString FileURLToPath(const QString &AText);

// Shows the file (or, with AFolder, the folder) selected in the file manager
// (org.freedesktop.FileManager1.ShowItems over D-Bus), else opens its folder;
// false when it does not exist.
bool ShowFileInExplorer(const QString &APath, bool AFolder);
// The file's menu at a screen point: Open, Show in folder, Copy path.
void ShowShellContextMenu(QWidget *AOwner, const QString &AFileName, QPoint AScreenPoint);

// The clipboard contents of a file list (AMove: offered for moving).
QMimeData *MakeFilesMimeData(const QStringList &AFileNames, bool AMove);
// The local files of mime data; AMove when they were offered for moving.
QStringList FilesOfMimeData(const QMimeData *AData, bool *AMove = nullptr);
// Replaces the clipboard's contents with the file list.
void CopyFilesToClipboard(const QStringList &AFileNames, bool AMove);
// Appends the clipboard's local files; true when there was at least one.
bool PasteFilesFromClipboard(QStringList &AFileNames, bool *AMove = nullptr);
