#pragma once
// Atomic replacement of files: every file the system writes is written to a
// temporary file in the target's folder, flushed to disk and renamed over the
// target, so that a reader never sees a half-written file and a failed write
// leaves the old file whole. The folder is flushed after the rename, so that
// a committed file survives a power cut.
//
// Names are never followed through symbolic links: the temporary file is
// created new (O_EXCL, O_NOFOLLOW) and the rename replaces a link planted
// under the target's name by the file itself. The permissions are set on the
// open descriptor before the rename: 0660 and the folder's group in a
// group-shared folder (one with the set-group-ID bit or writable by its
// group), otherwise 0666 less the umask.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// Writes `data` as the whole content of `fileName`. Raises EFileError (with a
// Russian message naming the file) when the file cannot be written; the old
// file, if any, is then unchanged.
void ReplaceFileAtomically(const QString &fileName, const QByteArray &data);
// The same with the content in pieces, written one after another.
void ReplaceFileAtomically(const QString &fileName, const QList<QByteArrayView> &pieces);

// The same, with the content produced by `write` into the temporary file.
void ReplaceFileAtomically(const QString &fileName,
                           const std::function<void(QIODevice &)> &write);

// A file written piece by piece and put in place as ReplaceFileAtomically
// puts it: the pieces go into the temporary file as they come, WriteAt
// writes over bytes written before (a digest in front of what it covers),
// Commit flushes the file and renames it over the target. A writer dropped
// without Commit removes its temporary file and leaves the target as it was.
// Failures raise EFileError as ReplaceFileAtomically's do.
class TAtomicFileWriter
{
public:
    explicit TAtomicFileWriter(const QString &fileName);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter &) = delete;
    TAtomicFileWriter &operator=(const TAtomicFileWriter &) = delete;

    void Write(QByteArrayView data);
    void WriteAt(qint64 offset, QByteArrayView data);
    void Commit();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Copies the bytes of `source` over `dest` in the same way. Raises EFileError
// when the source cannot be read (the old `dest` is then unchanged).
void CopyFileAtomically(const QString &source, const QString &dest);

// Writes `data` as a new file `fileName`, never replacing a file (or link)
// of that name: the complete file appears under the name at once, or not at
// all. False when the name is taken; EFileError when it cannot be written.
// (On a file system with neither hard links nor a rename that refuses to
// replace, the name is checked and then taken.)
bool CreateFileAtomically(const QString &fileName, const QByteArray &data);

// Renames `from` over `to` (same folder) without following links, then
// flushes the folder. EFileError on failure.
void RenameFileDurably(const QString &from, const QString &to);
// Removes a file (never what a link points to) and flushes its folder; true
// when it was removed or was not there.
bool RemoveFileDurably(const QString &fileName);
// Flushes a folder's entries to disk; failures are ignored (some file systems
// cannot).
void SyncFolder(const QString &folder);

// The mode of new files in `folder`: 0660 when the folder is group-shared
// (set-group-ID bit, or writable by its group), otherwise 0666 less the umask.
unsigned SharedFileMode(const QString &folder);
// Gives the open new file `fd` in `folder` that mode and, in a group-shared
// folder, the folder's group (when the writer is in it). False when the mode
// cannot be set.
bool ShareFileWithFolder(int fd, const QString &folder);
// Makes a folder and its missing parents; a folder made inside a
// group-shared one is group-shared too (2770, the parent's group). False
// when it cannot be made.
bool MakeSharedPath(const QString &folder);
