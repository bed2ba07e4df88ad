/*
 * Turns the raw reply of a store script into lines and reads success, counts and file attributes
 * from them without throwing on malformed text. HTTPScriptReplyLines comes first; the other
 * readers take its result.
 */
#include "sync/workers/unHTTPScriptReplies.h"

#include "base/files/cuCodePage.h"
#include "base/knots/cuKnot.h"

#include <QCryptographicHash>

QStringList HTTPScriptReplyLines(QByteArrayView ABody)
{
    QStringList lines = DecodeWindows1251(ABody).split(u'\n');
    // An empty body splits into one empty line, which goes here too, so it yields an empty list
    // that the readers test for.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool HTTPScriptReplySucceeded(const QStringList &ALines)
{
    return !ALines.isEmpty() && ALines.first().trimmed() == u"1";
}

qint64 HTTPScriptReplyCount(const QStringList &ALines)
{
    if (ALines.isEmpty())
        return 0;
    bool ok = false;
    const qint64 count = ALines.first().trimmed().toLongLong(&ok);
    return ok ? count : 0;
}

bool ReadHTTPScriptFileAttributes(const QStringList &ALines, qint64 &ASize, TDateTime &ATime)
{
    ASize = 0;
    ATime = 0;
    if (ALines.size() < 3)
        return false;
    bool ok = false;
    const qint64 size = ALines[1].trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    ASize = size;
    ATime = TKnot::ExtractDateTime(ALines[2], 0, true, true);
    return true;
}

QString HTTPScriptPathCheck(const QString &APath)
{
    const QByteArray text = QByteArrayLiteral("Tellomar:") + APath.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
    // Four digest bytes give at most ffffffff, that is 4294967295, so the conversion cannot
    // overflow; 0000000a becomes "10", without leading zeros.
    return QString::number(digest.left(4).toHex().toULongLong(nullptr, 16));
}
