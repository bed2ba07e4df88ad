#pragma once
// Reading the files of a folder that others may write to (a database's data
// folder, a shared folder): a named pipe, a link to a device or a huge sparse
// file planted under a name the program reads must neither hang the reader
// nor exhaust its memory.
//
// A guarded file is opened without following a link at its name and without
// blocking (a pipe with no writer answers at once), accepted only when it is
// a regular file, and its size is checked against the limit of its kind
// before a byte is read; reading stops at that limit, so a file that grows
// while it is read is refused as well. Every reader of the data folder goes
// through this unit.
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A file refused before it was read: not a regular file (a link, a pipe, a
// device, a folder) or larger than its kind allows. Size() is what the file
// system reports for it (the bytes found so far for a file that grew while
// it was read); the message names the file and gives that size.
class EFileRefused : public EFileError
{
public:
    EFileRefused(const QString &AMessage, qint64 ASize) : EFileError(AMessage), FSize(ASize) {}
    QString ClassName() const override { return QStringLiteral("EFileRefused"); }
    qint64 Size() const { return FSize; }

private:
    qint64 FSize;
};

// An open guarded file. Raises EFileRefused for a refused file and
// EFileError when it cannot be opened (the message names the file; a
// missing file says so).
class TGuardedFile
{
public:
    TGuardedFile(const QString &AFileName, qint64 AMaxSize);
    ~TGuardedFile();
    TGuardedFile(const TGuardedFile &) = delete;
    TGuardedFile &operator=(const TGuardedFile &) = delete;

    const QString &FileName() const { return FFileName; }
    // The size when the file was opened.
    qint64 Size() const { return FSize; }
    // Reads the file from its start to its end into a buffer the caller
    // keeps: AGrow(n) makes it n bytes long (keeping what it holds) and
    // answers its start. Answers the bytes read (fewer than Size() when the
    // file shrank). EFileRefused when it grows past the limit, EFileError
    // when a read fails.
    qint64 ReadAll(const std::function<char *(qint64 ASize)> &AGrow);
    // At most ACount bytes from the start: for a format's first bytes.
    QByteArray ReadHead(qint64 ACount);
    // Gives the open descriptor to the caller (who closes it): to read the
    // file checked through another device. -1 once taken.
    int TakeHandle();

private:
    QString FFileName;
    qint64 FMaxSize;
    qint64 FSize = 0;
    int FHandle = -1;
};

// The whole file as TGuardedFile reads it.
QByteArray ReadGuardedFile(const QString &AFileName, qint64 AMaxSize);

// Whether the name is a regular file itself (not a link to one).
bool IsRegularFileName(const QString &AFileName);
