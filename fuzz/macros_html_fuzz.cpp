// Replacing macros in HTML: any text (conditions, row conditions, blocks of
// rows, counts, sums, pictures, broken markers) is filled without a crash
// or a hang, and a text without "{" comes back unchanged.
#include "engine/tables/unMacros.h"

#include <cstdlib>

namespace
{

// Three rows of "NAME" values that hold macro texts themselves.
class FuzzMacroRows : public TMacroRows
{
public:
    bool Eof() override { return FIndex >= 3; }
    bool CanSumm(const QString &AFieldName) override { return AFieldName == QLatin1String("NAME"); }
    QString GetSumm(const QString &) override { return QStringLiteral("{R.NAME}"); }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        TMacroRows::GetFieldNames(ANames, ACaptions);
        ANames << QStringLiteral("NAME");
    }
    QString GetValue(const QString &AFieldName) override
    {
        if (AFieldName == QLatin1String("NAME"))
            return QStringLiteral("<tr>{R.#}</tr>{A}");
        return TMacroRows::GetValue(AFieldName);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    TMacros macros(mtHTML, mfmAll);
    macros.Add(QStringLiteral("A"), QStringLiteral("1"));
    macros.Add(QStringLiteral("EMPTY"), QString());
    macros.Add(QStringLiteral("LOOP"), QStringLiteral("{LOOP}{A}"));
    macros.AddRows(QStringLiteral("R"), std::make_unique<FuzzMacroRows>());
    macros.AddPictureCur(QStringLiteral("PIC"), nullptr, QString(), nullptr);
    const QString result = macros.ReplaceMacrosInHTML(text);
    if (!text.contains(QLatin1Char('{')) && result != text)
        std::abort();
    return 0;
}
