// ETP replies come from any server: any bytes are read without a crash, a
// hang or a read of a size the bytes do not hold; a reply either fails with
// the protocol's exception or yields what its status line counted, and its
// files are gone once the response is. The lines "WAIT <n>" before the
// answer to a greeting are told apart from any other line and give no
// negative place in line.
#include "sync/workers/unETPProtocol.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    static QTemporaryDir folder;
    static const QString request = QStringLiteral("cm2 getfiles ABC123 5");
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    // The first byte chooses the minimums, whether empty values pass and
    // whether "WAIT" lines may come first.
    const int flags = bytes.isEmpty() ? 0 : quint8(bytes[0]);
    QByteArray reply = bytes.mid(1);
    while (flags & 32) {
        const qsizetype end = reply.indexOf('\n');
        const int ahead = ETPWaitLineAhead(QByteArrayView(reply).first(end < 0 ? reply.size() : end));
        if (ahead < -1)
            std::abort();
        if (ahead < 0 || end < 0)
            break;
        reply.remove(0, end + 1);
    }
    QStringList files;
    {
        TETPBufferInput input(reply);
        TETPResponse response;
        try {
            ReadETPReply(input, request, flags & 3, (flags >> 2) & 3, (flags & 16) != 0, response,
                         folder.path());
            if (response.Values.size() < (flags & 3) || response.TempFiles.size() < ((flags >> 2) & 3))
                std::abort();
            if (!(flags & 16)) {
                for (const QString &value : std::as_const(response.Values)) {
                    if (value.isEmpty())
                        std::abort();
                }
            }
        } catch (const EETPException &) {
        } catch (const Exception &) {
        }
        files = response.TempFiles;
    }
    for (const QString &file : std::as_const(files)) {
        if (QFile::exists(file))
            std::abort();
    }
    return 0;
}
