#pragma once
// File and folder helpers: the program and temporary folders, temporary and
// unique files, file lists and sizes, valid file names, zlib streams, inline
// images for HTML, and the files to delete when the program ends.
#include <QString>
#include <QStringList>

#include <memory>

class QFile;
class QIODevice;

// The folder of the running program and the system temporary folder, each
// with a trailing "/".
QString GetApplicationFolder();
QString GetTempFolder();

// With AExt: the temporary folder + six hex digits of a new GUID + "." + AExt
// (not created). Without: a new empty file "File…" in the temporary folder,
// created; EOSError when that fails.
QString MakeTempFileName(const QString &AExt = {});
// ATemplate holds "%s" or "%d", replaced by six hex digits of a new GUID; the
// name lies in AFolder (the temporary folder when empty) with "." + AExt when
// given. A new name is drawn while the file exists. Returns the new file,
// created empty and open for writing; EOSError when it cannot be created.
std::unique_ptr<QFile> CreateUniqueFile(const QString &ATemplate, const QString &AExt,
                                        const QString &AFolder, QString &AFileName);

QString ExtractFileExtWithoutDot(const QString &AFileName);
// The name without folder and without extension.
QString ExtractFileNameWithoutExt(const QString &AFileName);
// The same file by the file-system rules (on Linux the names are
// case-sensitive; "." and ".." parts and doubled "/" do not count).
bool SameFileNames(const QString &A, const QString &B);

// The files (not folders) of AFolder matching AMask (wildcards "*" and "?",
// ignoring case), in name order, appended to AList when given: without
// extension unless AWithExt, with AFolder in front when AWithFolder. The count.
int GetFileList(const QString &AFolder, const QString &AMask, QStringList *AList, bool AWithExt,
                bool AWithFolder);
// The number of files GetFileList finds.
int CountFiles(const QString &AFolder, const QString &AMask);
// The sub-folders of AFolder whose names do not start with ".", in name order.
void GetFolderList(const QString &AFolder, QStringList &AList);
// The size in bytes; -1 when the file cannot be opened for reading.
qint64 GetFileSizeByName(const QString &AFileName);
// What tells one version of a file from another: device, inode, size and
// change time; empty when the file is not there.
QString FileVersionIdentity(const QString &AFileName);
// S cut to 260 characters without control characters and " * / : < > ? \ |.
QString MakeValidFileName(const QString &S);
// Whether S names a file or folder inside a folder and nothing else: not
// empty, not "." or "..", no "/" or "\", no control character, no half of
// a surrogate pair. Names from outside (another workstation's records, a
// store's listing) are joined to a local folder only when they pass.
bool IsPlainFileName(const QString &S);

// Raise the localised "File not found: %1" and "Path not found: %1" (EFileError).
[[noreturn]] void RaiseFileNotFound(const QString &AFileName);
[[noreturn]] void RaisePathNotFound(const QString &AFileName);

// Compresses all of ASource (from its start) into ADest as a zlib stream, at
// the default level or at level 9 with AMaxLevel; ADest is rewound. An empty
// source writes nothing. EFileError on failure.
void CompressStream(QIODevice &ASource, QIODevice &ADest, bool AMaxLevel);
// Inflates the zlib stream from ASource's position (when before its end) into
// ADest and rewinds ADest. EFileError for a damaged stream.
void DecompressStream(QIODevice &ASource, QIODevice &ADest);

// "data:" + AMimeType + ";base64," + the file's bytes in MIME Base64 (CR LF
// after every 76 characters). A file that cannot be read is logged and gives
// an empty Base64 part.
QString GetHTMLInlineImageFromFile(const QString &AFileName, const QString &AMimeType);

// Files deleted (failures ignored) when the program ends, or earlier by
// DeleteTemporaryFiles.
void AddTemporaryFileToDelete(const QString &AFileName);
void DeleteTemporaryFiles();
