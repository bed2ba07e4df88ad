// The document reader's XML results: any text reads into a scan result (text
// fields and the document kind) without a crash or a hang, and the log's
// re-written form is made.
#include "model/persons/unPassportScanner.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    TPassportScanResult result;
    ReadDocumentTextFields(text, result);
    result.DocType = ReadDocumentType(text);
    if (result.DocType < dtUnknown || result.DocType > dtSNILS)
        std::abort();
    // A gender is one of the two words or nothing.
    if (!result.Gender.isEmpty() && result.Gender != QLatin1String("MALE") &&
        result.Gender != QLatin1String("FEMALE"))
        std::abort();
    (void)DocumentResultLogText(text);
    return 0;
}
