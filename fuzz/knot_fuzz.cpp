// Knot text reader and writer: any bytes load without a crash or a hang, and
// a valid text written back reads again to the same text.
#include "base/knots/cuKnot.h"
#include "base/values/cuCodeWriter.h"
#include "base/values/cuLocalization.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));

    TKnot knot;
    knot.LoadFromBuffer(bytes);
    const QString input = QString::fromUtf8(bytes);

    // Full escaping always reads back to the original.
    if (TXmlCodeWriter::XmlStringToString(TXmlCodeWriter::StringToXmlString(input, false)) != input)
        std::abort();
    TXmlCodeWriter::XmlStringToString(input, int(ASize % 7) - 1, int(ASize % 3) - 1);
    TKnot::ExtractDateTime(input, 0, true, true);

    if (knot.InvalidStructure())
        return 0;
    knot.IsEmptyStructure();
    knot.WriteStr(QStringLiteral("v"), input);
    for (TKnot *k = knot.FirstKnot(); k; k = k->NextSiblingKnot()) {
        k->ReadInt(k->Name(), 0, 1, 10);
        k->ReadFloat(k->Name(), 0);
        k->ReadDateTime(k->Name(), 0);
        k->Path();
    }
    // Names are written as they are, so a first generation may not read back
    // (a name starting with "?", say); from a valid second generation on,
    // the text is stable.
    TKnot second;
    second.SetAsText(knot.AsText());
    if (second.InvalidStructure())
        return 0;
    // The parameter written last (the text may hold a "v" of its own).
    if (!second.LastParam() || second.LastParam()->StringValue() != input)
        std::abort();
    const QString text = second.AsText();
    TKnot third;
    third.SetAsText(text);
    if (third.InvalidStructure() || third.AsText() != text)
        std::abort();
    return 0;
}
