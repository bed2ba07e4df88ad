// The changes of a transaction text read straight from its bytes: any bytes
// parse without a crash or a hang, and whatever the byte reader takes reads
// exactly as the knot reader reads it, parameter by parameter too, and
// split by table and decoded all at once the same.
#include "base/cuKnot.h"
#include "base/cuLocalization.h"
#include "engine/storage/unTlmTransactionChanges.h"

#include <cstdlib>

namespace
{

QString FuzzDumpKnot(const TKnot &AKnot)
{
    QString out = u'<' + AKnot.Name();
    for (const TKnotParam *p = AKnot.FirstParam(); p; p = p->Next())
        out += u' ' + p->Name() +
               (p->ValueMode() == kpvmNone ? QStringLiteral("!") : u'=' + p->StringValue() + u'|');
    out += u'>';
    for (const TNode *sub = AKnot.FirstSub(); sub; sub = sub->NextSibling())
        out += FuzzDumpKnot(*static_cast<const TKnot *>(sub));
    return out + u'/';
}

// The parameters one by one give what the knot filled with them holds.
QString FuzzDumpChanges(const TTlmTransactionChanges &AChanges, int AKnot)
{
    TKnot params;
    AChanges.FillKnot(AKnot, params);
    QString out = u'<' + AChanges.Name(AKnot);
    QString text;
    int j = 0;
    for (const TKnotParam *p = params.FirstParam(); p; p = p->Next(), ++j) {
        AChanges.ParamText(AKnot, j, text);
        if (j >= AChanges.ParamCount(AKnot) ||
            AChanges.NameText(AChanges.ParamName(AKnot, j)) != p->Name() ||
            text != p->StringValue())
            std::abort();
        out += u' ' + p->Name() +
               (p->ValueMode() == kpvmNone ? QStringLiteral("!") : u'=' + p->StringValue() + u'|');
    }
    if (j != AChanges.ParamCount(AKnot))
        std::abort();
    out += u'>';
    for (int k = AChanges.FirstChild(AKnot); k >= 0; k = AChanges.Next(k))
        out += FuzzDumpChanges(AChanges, k);
    return out + u'/';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") +
                             QByteArray(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const auto changes = TTlmTransactionChanges::Parse(bytes);
    if (!changes)
        return 0;
    TKnot knot;
    knot.LoadFromBuffer(bytes);
    if (knot.InvalidStructure() || FuzzDumpChanges(*changes, 0) != FuzzDumpKnot(knot))
        std::abort();
    // Each table's part, its texts decoded at once, gives each text as
    // decoded one by one.
    for (auto &part : changes->SplitByTable()) {
        part.second->DecodeTexts();
        QString one, ahead;
        for (int k = 0; k < part.second->KnotCount(); ++k)
            for (int j = 0; j < part.second->ParamCount(k); ++j) {
                part.second->ParamText(k, j, one);
                if (!part.second->DecodedText(k, j, ahead) || ahead != one)
                    std::abort();
            }
    }
    return 0;
}
