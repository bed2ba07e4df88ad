// Stored files come from the file store and other workstations: any bytes
// decode without a crash or a hang, either into plain content or with the
// file error of a damaged stored file. A stored file enciphered under one
// password never decodes under another into something else silently: what
// decodes is re-encoded and decoded back unchanged.
#include "base/process/cuExceptions.h"
#include "sync/files/unStoredFiles.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    static const QString password = QStringLiteral("FUZZ-DATABASE");
    QByteArray plain;
    {
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        try {
            DecodeStoredBytes(bytes, password, out);
        } catch (const EFileError &) {
            return 0;
        }
    }
    if (StoredFileFormOf(bytes) == sffPlain && plain != bytes)
        std::abort();
    // What decoded round-trips through the enciphered form.
    const QByteArray stored = EncodeStoredBytes(plain, false, password);
    if (StoredFileFormOf(stored) != sffEnciphered)
        std::abort();
    QByteArray again;
    QBuffer out(&again);
    out.open(QIODevice::WriteOnly);
    DecodeStoredBytes(stored, password, out);
    if (again != plain)
        std::abort();
    return 0;
}
