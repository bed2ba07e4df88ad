// The stored map of the rooms' page: any stored text decodes to the file's
// bytes or to nothing, and what decodes encodes back to the same digits.
#include "backoffice/rooms/unItemPositions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QByteArray file = DecodeItemPositionsMap(text);
    if (file.isEmpty())
        return 0;
    if (file.size() * 2 != text.size() || EncodeItemPositionsMap(file) != text.toUpper())
        std::abort();
    return 0;
}
