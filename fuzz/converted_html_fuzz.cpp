// Cleaning the word processor's HTML: any text (broken tags, braces without
// ends, src attributes without quotes) is cleaned without a crash or a hang;
// a text without "{", "src=" and the section class comes back unchanged.
#include "documents/unRichEditUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const auto picture = [](const QString &AName) {
        return AName.endsWith(QLatin1String(".png")) ? QStringLiteral("data:image/png;base64,AA==")
                                                      : QString();
    };
    const QString once = CleanConvertedHTML(text, picture);
    if (!text.contains(u'{') && !text.contains(QLatin1String("src="), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String(" class=WordSection1")) && once != text)
        std::abort();
    return 0;
}
