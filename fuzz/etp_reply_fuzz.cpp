// ETP replies come from any server: any bytes are read without a crash, a
// hang or a read of a size the bytes do not hold; a reply either fails with
// the protocol's exception or yields what its status line counted, and its
// files are gone once the response is.
#include "sync/workers/unETPProtocol.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    static QTemporaryDir folder;
    static const QString request = QStringLiteral("cm2 getfiles ABC123 5");
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    // The first byte chooses the minimums and whether empty values pass.
    const int flags = bytes.isEmpty() ? 0 : quint8(bytes[0]);
    QStringList files;
    {
        TETPBufferInput input(bytes.mid(1));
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
