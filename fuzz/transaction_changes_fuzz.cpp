// The changes of a transaction text read straight from its bytes: any bytes
// parse without a crash or a hang, and whatever the byte reader takes reads
// exactly as the knot reader reads it, parameter by parameter too, and
// split by table and decoded all at once the same; each table's part holds
// the table's actions where they stood.
#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "engine/storage/unTlmTransactionChanges.h"

#include <cstdlib>
#include <utility>
#include <vector>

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
QString FuzzDumpChanges(const TTlmTransactionChanges &AChanges, int AKnot, bool ASubtree = true)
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
    if (!ASubtree)
        return out;
    for (int k = AChanges.FirstChild(AKnot); k >= 0; k = AChanges.Next(k))
        out += FuzzDumpChanges(AChanges, k);
    return out + u'/';
}

// Each table's part as the split should make it, told from the whole: the
// root, then the table's actions where they stood, those under "Temporary"
// gathered under the first "Temporary" that holds one of them.
std::vector<std::pair<QString, QString>> FuzzExpectedParts(const TTlmTransactionChanges &AChanges)
{
    struct TPart {
        QString Table;
        std::vector<QString> Items;
        int Holder = -1;
        QString HolderKids;
    };
    std::vector<TPart> parts;
    auto partOf = [&](int AKnot) -> TPart * {
        const QString &name = AChanges.Name(AKnot);
        const qsizetype dot = name.indexOf(u'.');
        if (dot <= 0 || dot + 1 >= name.size())
            return nullptr;
        for (TPart &part : parts)
            if (part.Table == name.left(dot))
                return &part;
        return &parts.emplace_back(TPart{name.left(dot), {}, -1, {}});
    };
    for (int k = AChanges.FirstChild(0); k >= 0; k = AChanges.Next(k)) {
        if (AChanges.Name(k) != QLatin1String("Temporary")) {
            if (TPart *part = partOf(k))
                part->Items.push_back(FuzzDumpChanges(AChanges, k));
            continue;
        }
        for (int a = AChanges.FirstChild(k); a >= 0; a = AChanges.Next(a))
            if (TPart *part = partOf(a)) {
                if (part->Holder < 0) {
                    part->Holder = int(part->Items.size());
                    part->Items.push_back(FuzzDumpChanges(AChanges, k, false));
                }
                part->HolderKids += FuzzDumpChanges(AChanges, a);
            }
    }
    std::vector<std::pair<QString, QString>> expected;
    for (TPart &part : parts) {
        if (part.Holder >= 0)
            part.Items[size_t(part.Holder)] += part.HolderKids + u'/';
        QString text = FuzzDumpChanges(AChanges, 0, false);
        for (const QString &item : part.Items)
            text += item;
        expected.emplace_back(part.Table, text + u'/');
    }
    return expected;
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
    const auto parts = changes->SplitByTable();
    const auto expected = FuzzExpectedParts(*changes);
    if (parts.size() != expected.size())
        std::abort();
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].first != expected[i].first ||
            FuzzDumpChanges(*parts[i].second, 0) != expected[i].second)
            std::abort();
    for (auto &part : parts) {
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
