#pragma once
// How stored files are named and found, and how the server-files table
// (TFileServerFilesTable) is kept:
//
//   <table>Files\<record>-<name>                    a file of a record
//   <table>Files\<record>-CellFile-<n>-<name>      the file of cell n (1 … 16)
//   Templates\<group>\<name>                        a print template
//
// Catalogue paths keep "\" and compare without regard to case; they become
// local paths (with "/", letter case as found on disk) only at the file
// system's edge (LocalStoredPath).
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "sync/unServerProcessor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TFileServerFilesTable;
struct TTlmFileCellsMeta;

// The catalogue's folder of templates and its "Files" suffix of tables.
inline constexpr QStringView FilesTemplatesFolder = u"Templates";
inline constexpr QStringView FilesTableFolderSuffix = u"Files";

// The file cell (0 to 15) of a stored name, -1 for none.
int GetFileCellIndex(const QString &AStoredName);
// The name the user sees for a stored name: without its extension unless
// AWithExt; without APrefix when it starts with it; with ADecodeCell the
// record prefix goes and a cell file shows the cell's caption (ACells) or
// the name that was added into the cell.
QString GetFileItemCaption(const QString &AStoredName, const TTlmFileCellsMeta *ACells,
                           bool AWithExt, bool ADecodeCell, const QString &APrefix);

// A name a file or folder may have on every workstation: not empty, not "."
// or "..", without control characters, separators or " * : < > ? |.
bool IsValidStoredFileName(const QString &AName);

// fmTemplates for a folder inside a template group ("Templates\<group>\…"),
// fmAttachedFiles otherwise.
TFilesMode FilesModeOfPath(const QString &APath);
// The folders of a catalogue path, without empty parts.
QStringList FileServerPathParts(const QString &APath);
// The number of folders in a catalogue path ("A\B\" has 2).
int FileServerPathDepth(const QString &APath);
// The catalogue path of a file's parent folder ("A\B\" gives "A\"), empty at
// the first level.
QString FileServerParentPath(const QString &APath);

// Whether a catalogue path (and a name) has a place among the database's
// local copies: every folder and the name are plain names
// (TServerWorker::IsPlainStoreName: no separator, no "..", no control
// character), a name lies in a folder (a file is never directly in the
// database folder, beside its settings; a folder record is asked for as the
// path of the folder itself), and the first folder is none of the database's
// own ("Data", "Backups", "EmailTasks"). The root itself (no folder, no
// name) is the database folder. Records come from other workstations: a
// path that fails here never becomes a local path.
bool LocalStoredPathAllowed(const QString &APath, const QString &AName = {});
// The local path of a catalogue path (and a name) under the database folder
// ADataBaseFolder (with its trailing "/"): each folder and the name keep the
// letter case they have on disk when one of another case exists there.
// EFileError for a path LocalStoredPathAllowed refuses.
QString LocalStoredPath(const QString &ADataBaseFolder, const QString &APath,
                        const QString &AName = {});
// A local file or folder under the database folder as its catalogue folder
// (trailing "\", empty directly in the database folder) and its name; false
// for a name outside the folder.
bool SplitLocalStoredName(const QString &ADataBaseFolder, const QString &AFullName,
                          QString &APath, QString &AName);

// What is known of a file when it is registered.
struct TServerFileInfo {
    bool IsDirectory = false;
    qint64 Size = 0;
    QString CRC32;
    TDateTime ChangeDateTime = 0;
    QString Path;     // catalogue path, trailing "\"
    QString RealName; // stored name
    QByteArray Thumbnail;
};

// Registers a file or folder as present on the store (AExists) or deleted,
// inside an update of the table that the caller holds: at most one record
// per (folder flag, path, name) stays, the others go; a present file's
// parent folders are registered too, down to the second level.
void RegisterServerFile(TFileServerFilesTable *ATable, bool AExists, const TServerFileInfo &AInfo);
// Removes the tombstones (State 3) of a file so that its name can be
// registered again; inside an update of the table.
void RemoveServerFileTombstones(TFileServerFilesTable *ATable, const QString &APath,
                                const QString &ARealName);
