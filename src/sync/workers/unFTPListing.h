#pragma once
// Reading the detailed folder listings of FTP servers (the LIST reply): the
// Unix "ls -l" form of most servers, the MS-DOS form of Windows servers and
// the fact lines of RFC 3659 (MLSD). Names stay bytes: the worker decodes them
// in the server's encoding.
#include <QByteArray>
#include <QList>

struct TFTPListEntry {
    QByteArray Name;
    bool IsDirectory = false;
    qint64 Size = -1; // -1 when the line gives none
};

// One line (without its line end); false for lines that name no entry
// ("total 12", blank lines, "." and "..", lines of no known form).
bool ParseFTPListLine(const QByteArray &ALine, TFTPListEntry &AEntry);
// Every entry of a whole listing; lines end in CR LF or LF.
QList<TFTPListEntry> ParseFTPListing(const QByteArray &AListing);
