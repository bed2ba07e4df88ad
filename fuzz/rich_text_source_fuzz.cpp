// Decoding the formatted-text editor's stored form: any text either decodes
// or raises the editor's own error, never crashes or hangs; what decodes
// encodes back to a form that decodes to the same HTML.
#include "base/process/cuExceptions.h"
#include "documents/unRichEditUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    QString html;
    try {
        html = DecodeRichViewSource(text);
    } catch (const Exception &) {
        return 0;
    }
    if (DecodeRichViewSource(EncodeRichViewSource(html)) != html)
        std::abort();
    (void)StripTagsInMacroBraces(html);
    (void)StripTagsInMacroBraces(text);
    return 0;
}
