// The command scripts' replies come from any web server: any bytes read as
// lines without a crash, a hexadecimal line decodes to half its length or
// to nothing, and what decodes encodes back to the same digits. No line
// holds a line break.
#include "engine/fields/unTlmBlobFields.h"
#include "sync/workers/unHTTPScriptReplies.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QStringList lines = HTTPScriptReplyLines(bytes);
    for (const QString &line : lines) {
        if (line.contains(u'\n'))
            std::abort();
    }
    HTTPScriptReplySucceeded(lines);
    HTTPScriptReplyCount(lines);
    qint64 size = 0;
    TDateTime time = 0;
    if (ReadHTTPScriptFileAttributes(lines, size, time) && lines.size() < 3)
        std::abort();
    if (lines.size() > 1) {
        const QString hex = lines[1].trimmed();
        QByteArray data;
        if (HexToBytes(hex, data)) {
            if (data.size() * 2 != hex.size() ||
                QString::fromLatin1(data.toHex()).compare(hex, Qt::CaseInsensitive) != 0)
                std::abort();
        } else if (!data.isEmpty()) {
            std::abort();
        }
    }
    return 0;
}
