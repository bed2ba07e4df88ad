#pragma once
// What the command scripts of an HTTP store answer, and the path check value
// they expect. A reply is plain text in Windows-1251, one item a line (LF or
// CR LF); its first line is "1" when the command succeeded. The readers here
// take any bytes: they come from outside.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "base/values/cuDateTime.h"

// A download's bytes come as hexadecimal text on the second line, read by
// HexToBytes (engine/fields/unTlmBlobFields.h).

// The reply body as lines: Windows-1251, a CR before each LF dropped, a line
// break at the end closing the last line rather than starting an empty one.
QStringList HTTPScriptReplyLines(QByteArrayView ABody);

// The result check: the first line, trimmed, is "1".
bool HTTPScriptReplySucceeded(const QStringList &ALines);

// The answer of "deletefiles.php": the trimmed first line as a number, 0
// when it is none.
qint64 HTTPScriptReplyCount(const QStringList &ALines);

// "getfileattribs.php": line 2 the size, line 3 the GMT time as numbers
// separated by anything else. False when the reply has fewer than three
// lines or the size is no number; an unreadable time gives 0.
bool ReadHTTPScriptFileAttributes(const QStringList &ALines, qint64 &ASize, TDateTime &ATime);

// The path check value of a store folder path as the worker sends it after
// "?dir=": the first eight hexadecimal digits of the SHA-1 digest of
// "Tellomar:" followed by the path in UTF-8, read as a decimal number. The
// scripts compute the same from the "dir" they receive.
QString HTTPScriptPathCheck(const QString &APath);
