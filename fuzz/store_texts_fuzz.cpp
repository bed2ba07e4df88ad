// The commit file, the record of merged transactions, the lock line and the request files come from the store,
// written by other workstations or cut by a broken transfer: any bytes read
// without a crash or a hang. What a commit yields names only plain files of
// the store's root with the extension of its kind, and writing it back gives
// the same entries; a lock's token has no "." and survives the line it is
// written in; a request reads its first line only.
#include "sync/unDBServerTexts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));

    const TDBServerCommit commit = ParseDBServerCommit(bytes);
    for (const TDBServerCommitEntry &entry : commit) {
        const QLatin1String extension(entry.Replace ? ".dax" : ".ts");
        if (!entry.Name.endsWith(extension) || entry.Name.size() <= extension.size())
            std::abort();
        for (const QChar c : entry.Name)
            if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
                std::abort();
    }
    if (ParseDBServerCommit(DBServerCommitText(commit)) != commit)
        std::abort();

    const QStringList merged = ParseDBServerMerged(bytes);
    for (const QString &name : merged)
        if (!DBServerCommitEntryValid({false, name}))
            std::abort();
    if (ParseDBServerMerged(DBServerMergedText(merged)) != merged)
        std::abort();

    const QString token = DBServerLockerToken(bytes);
    if (token.contains(u'.') || token != token.trimmed())
        std::abort();
    if (!token.isEmpty() &&
        DBServerLockerToken(DBServerLockerLine(QStringLiteral("1A2"), QStringLiteral("USER"), token)) != token)
        std::abort();

    const int days = DBServerRequestDays(bytes);
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0 && DBServerRequestDays(bytes.left(end)) != days)
        std::abort();
    if (DBServerRequestDays(QByteArray::number(days) + "\r\n") != days)
        std::abort();
    return 0;
}
