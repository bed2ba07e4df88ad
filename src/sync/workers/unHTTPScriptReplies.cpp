#include "sync/workers/unHTTPScriptReplies.h"

#include "base/cuCodePage.h"
#include "base/cuKnot.h"

#include <QCryptographicHash>

namespace
{

int HTTPScriptHexDigit(QChar AChar)
{
    const char16_t c = AChar.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QStringList HTTPScriptReplyLines(QByteArrayView ABody)
{
    QStringList lines = DecodeWindows1251(ABody).split(u'\n');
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

bool DecodeHTTPScriptHex(QStringView AText, QByteArray &AData)
{
    AData.clear();
    if (AText.size() % 2 != 0)
        return false;
    QByteArray data(AText.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const int high = HTTPScriptHexDigit(AText[2 * i]);
        const int low = HTTPScriptHexDigit(AText[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        data[i] = char(high * 16 + low);
    }
    AData = std::move(data);
    return true;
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
    return QString::number(digest.left(4).toHex().toULongLong(nullptr, 16));
}
