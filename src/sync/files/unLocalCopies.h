#pragma once
// The local copies of stored files. Every workstation keeps copies of the
// stored files under its database folder; the server-files table says what
// the file store holds. Before a stored file is read its copy is made
// current: downloaded when it is missing, or when its size or CRC-32 differ
// from the file's record. Copies of files that another workstation deleted
// are removed in the background, one per step.
#include "base/values/cuID.h"
#include "sync/unServerProcessor.h"

#include <QString>

#include <exception>
#include <functional>

class TFileServerFilesTable;

// Makes the local copy of one stored file current (APath: catalogue folder
// with its trailing "\", AName: stored name), downloading it from the store
// with the progress window (cancelling leaves the copy as it was). With
// AHandleErrors a failure goes to the installed error handler; without, it
// is raised.
void CheckLocalFileActual(const QString &APath, const QString &AName, bool AHandleErrors);
// The same for a full local name under the database folder; errors are
// handled.
void CheckLocalFileActual(const QString &AFullName);
// Whether the local copy must be downloaded: it is missing, or an available
// record of the file differs from it in size or CRC-32. A copy without a
// record counts as current.
bool LocalFileNeedsDownload(TFileServerFilesTable *ATable, const QString &ADataBaseFolder,
                            const QString &APath, const QString &AName);

// Where handled errors go: the widget layer installs the application's
// exception handler; without one they are logged and shown in a message box.
using TFilesErrorHandler = std::function<void(std::exception_ptr AError)>;
void SetFilesErrorHandler(TFilesErrorHandler AHandler);
void HandleFilesError(std::exception_ptr AError);

// The access of the documents to stored files through the store (local
// copies made current, stored forms decoded); installed once at start.
void InstallStoredFilesAccess();

// One step of removing the local copies of deleted files: the first of the
// deleted records whose copy still exists, files first, then folders from
// the deepest (a folder that still holds files of its own is left); false
// when nothing was left to remove. A failure to remove raises.
bool RemoveDeletedLocalCopiesStep(TFileServerFilesTable *ATable);

// Renames the files of the selected records on the store: every occurrence
// of AFind in the stored name becomes AReplace (folders, deleted records and
// names without AFind are left; an empty AFind leaves all), with the
// progress window. The first failure stops with "<name>: <message>"; the
// records done before keep their new names. Local copies keep their names.
// The number of records renamed.
int RenameServerFiles(TFileServerFilesTable *ATable, const TIDs &AIDs, const QString &AFind,
                      const QString &AReplace);
