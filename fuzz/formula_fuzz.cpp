// Parses and evaluates any text as a formula: whatever the input, the engine
// answers with a value or a formula error, never a crash.
#include "base/formulas/cuFormula.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    // Every link exists; its value is its own name, so links feed texts and
    // numbers into the functions.
    QList<QString> names;
    TFormula formula;
    formula.SetOnGetLinkByName([&](TFormula *, const QString &AName, const void *&ALink) {
        names.append(AName);
        ALink = &names.last();
    });
    formula.SetOnGetLinkValue([](TFormula *, const void *ALink, TVariant &AValue) {
        AValue = TVariant(*static_cast<const QString *>(ALink));
    });
    names.reserve(qsizetype(ASize) + 1);
    formula.SetFormula(text);
    try {
        const TVariant value = formula.CalcValue();
        (void)FaVarToStr(value);
    } catch (const EFormula &) {
    }
    formula.Clear();
    return 0;
}
