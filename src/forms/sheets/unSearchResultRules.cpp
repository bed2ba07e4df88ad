/*
 * Turns a typed text into a merged list of hits, and that list into rows for display, with no
 * window involved. SearchResultSections picks and orders the sections, RunSearchResult queries
 * their tables and builds one flat Entries vector, and SearchResultRows reduces it to what is
 * shown. The order of that vector carries the structure: an entry without a record opens a section
 * and its records follow, which both SearchResultRows and SearchResultSectionRecords rely on. Rows
 * refer to entries by index, so they hold for the result they were made from.
 */
#include "forms/sheets/unSearchResultRules.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPhoneText.h"
#include "engine/fields/unTlmField.h"
#include "engine/services/unSearchText.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableReference.h"
#include "shell/unViews.h"

#include <QSet>

#include <algorithm>

namespace
{

constexpr TLocalizedString sSearchResultNotFound{u"Nothing was found for \"%1\".",
                                                 u"По запросу \"%1\" ничего не найдено."};
constexpr int kSearchResultShownRecords = 10;

// A section that fails this test gets no hits but can still be listed when its caption matches.
bool SearchResultSearched(const TViewItem *ASection)
{
    return ASection->Table() && ASection->Table()->HasOption(etoUseInFacadeSearch) &&
           ASection->Table()->Active();
}

} // namespace

TFacadeSearchTexts SearchResultTexts(const QString &AText)
{
    TFacadeSearchTexts texts;
    texts.TextLower = LocaleLower(AText);
    texts.TextLatinLower = LocaleLower(TSearchText::TextToLatinKeyboardLayout(AText));
    texts.TextCyrLower = LocaleLower(TSearchText::TextToCyrKeyboardLayout(AText));
    texts.TextPhone = PhoneToDigits(AText);
    return texts;
}

QList<TViewItem *> SearchResultSections(TViewsContainer *AContainer,
                                        const TIntegerDynArray &AEnabledModules,
                                        bool ALowLevelMode)
{
    QList<QPair<QString, TViewItem *>> keyed;
    for (int c = 0; AContainer && c < TViewsContainer::ColumnCount; ++c) {
        TViewColumn *column = AContainer->Columns(c);
        for (int k = 0; k < column->CellCount(); ++k) {
            TViewCell *cell = column->Cells(k);
            for (int i = 0; i < cell->ItemCount(); ++i) {
                TViewItem *item = cell->Items(i);
                if (item->Options().testFlag(vioHideInFacadeSearch) ||
                    (item->Options().testFlag(vioLowLevel) && !ALowLevelMode) ||
                    (!item->Table() && !item->FormClass() && !item->Proc()) ||
                    !item->ModuleDepending().ActiveForEnabledModules(AEnabledModules))
                    continue;
                // Zero means that the table has no search order; the section is then sorted by its
                // caption, like one without a table.
                const int order = item->Table() ? item->Table()->FacadeSearchOrder() : 0;
                keyed << qMakePair(order != 0 ? IntToSortKey(order) : item->Caption(), item);
            }
        }
    }
    // Sort keys of digits come before the captions' letters.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &A, const auto &B) {
        // Keys are compared without regard to case; the stable sort leaves sections with equal
        // keys in the order of the container.
        return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
    });
    QList<TViewItem *> sections;
    for (const auto &entry : std::as_const(keyed))
        sections << entry.second;
    return sections;
}

TSearchResult RunSearchResult(const QList<TViewItem *> &ASections, const QString &AText)
{
    LogInfo(QStringLiteral("SearchResult.Search"));
    TSearchResult result;
    result.Texts = SearchResultTexts(AText);
    // The hits of each searched section.
    std::vector<TFacadeSearchResultItems> hits(size_t(ASections.size()));
    // Held until the function returns, so the references taken for the direct search also cover
    // the sub-searches and the sorting below.
    std::vector<std::unique_ptr<TTableReference>> references;
    for (qsizetype i = 0; i < ASections.size(); ++i)
        if (SearchResultSearched(ASections[i])) {
            references.push_back(std::make_unique<TTableReference>(ASections[i]->Table()));
            ASections[i]->Table()->FacadeSearch(result.Texts, hits[size_t(i)]);
        }
    // Goes through ordered pairs: the hits of section a are offered to the table of section b,
    // which may add to its own. Additions count at once: with sections 0, 1 and 2, what 1 gains
    // from 0 is passed on to 2 when a reaches 1, but what 0 gains from 2 comes after the turn of 0
    // and goes no further. The order of the sections therefore affects the hits.
    for (qsizetype a = 0; a < ASections.size(); ++a)
        for (qsizetype b = 0; b < ASections.size(); ++b) {
            if (a == b || !SearchResultSearched(ASections[a]) ||
                !SearchResultSearched(ASections[b]) ||
                ASections[a]->Table() == ASections[b]->Table())
                continue;
            ASections[b]->Table()->FacadeSubSearch(ASections[a]->Table(), hits[size_t(a)],
                                                   hits[size_t(b)]);
        }
    const QString lower = result.Texts.TextLower;
    for (qsizetype i = 0; i < ASections.size(); ++i) {
        TViewItem *section = ASections[i];
        const QString caption = LocaleLower(section->Caption());
        bool sectionAdded = false;
        // contains() is true for an empty string, so without these checks an empty text would list
        // every section by its caption.
        if ((!lower.isEmpty() && caption.contains(lower)) ||
            (!result.Texts.TextLatinLower.isEmpty() &&
             caption.contains(result.Texts.TextLatinLower)) ||
            (!result.Texts.TextCyrLower.isEmpty() && caption.contains(result.Texts.TextCyrLower))) {
            result.Entries.push_back({section, nullptr});
            sectionAdded = true;
        }
        TFacadeSearchResultItems &found = hits[size_t(i)];
        if (found.empty())
            continue;
        if (!sectionAdded)
            result.Entries.push_back({section, nullptr});
        // A record found twice (by its own fields and through another table)
        // stands once, where it was found first.
        QSet<TID> seen;
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&seen](const auto &AItem) {
                                       if (seen.contains(AItem->ID()))
                                           return true;
                                       seen.insert(AItem->ID());
                                       return false;
                                   }),
                    found.end());
        // Sorted ascending, with equal Sort values left in the order they were found; the reversal
        // below turns these round too, so 1, 2, 3 becomes 3, 2, 1.
        std::stable_sort(found.begin(), found.end(), [](const auto &A, const auto &B) {
            return A->Sort < B->Sort;
        });
        if (section->Table()->CreateDateTime())
            std::reverse(found.begin(), found.end());
        // Ownership of the records moves into Entries; hits keeps empty pointers from here on.
        for (auto &record : found)
            result.Entries.push_back({section, std::move(record)});
        if (!result.TablesWithHits.contains(section->Table()))
            result.TablesWithHits << section->Table();
    }
    return result;
}

QList<TSearchResultRow> SearchResultRows(const TSearchResult &AResult, TTlmTable *AOnlyTable,
                                         const QList<TTlmTable *> &AExpanded)
{
    QList<TSearchResultRow> rows;
    int shown = 0;
    for (size_t i = 0; i < AResult.Entries.size(); ++i) {
        const TSearchResultEntry &entry = AResult.Entries[i];
        TTlmTable *table = entry.Section->Table();
        if (AOnlyTable && table != AOnlyTable)
            continue;
        if (!entry.Record) {
            shown = 0;
            rows << TSearchResultRow{srrSection, int(i), nullptr};
            continue;
        }
        // With 13 hits, records 0 to 9 give ten rows, record 10 gives the "Еще..." row and records
        // 11 and 12 give nothing, while an expanded table gives 13 record rows. The count restarts
        // at the next section entry.
        if (shown < kSearchResultShownRecords || AExpanded.contains(table))
            rows << TSearchResultRow{srrRecord, int(i), nullptr};
        else if (shown == kSearchResultShownRecords)
            rows << TSearchResultRow{srrMore, -1, table};
        ++shown;
    }
    return rows;
}

QString SearchResultRecordCaption(const TFacadeSearchResultItem &ARecord)
{
    const QString found = ARecord.Prefix + ARecord.Found + ARecord.Suffix;
    // A record named "Invoice 7" whose field "Note" holds "urgent" reads "Invoice 7    Note:
    // urgent"; when the found text is the name itself, it reads "Invoice 7".
    if (ARecord.DisplayName == found)
        return ARecord.DisplayName;
    QString caption = ARecord.DisplayName + QStringLiteral("    ") +
                      (ARecord.Field ? ARecord.Field->Caption() : QString());
    if (!found.isEmpty())
        caption += QStringLiteral(": ") + found;
    return caption;
}

// ASectionEntry is an index into Entries, not a row number. Records held back behind "Еще..." are
// included, and a section listed for its caption alone gives an empty list.
TIDs SearchResultSectionRecords(const TSearchResult &AResult, int ASectionEntry)
{
    TIDs ids;
    for (size_t i = size_t(ASectionEntry) + 1; i < AResult.Entries.size(); ++i) {
        const TSearchResultEntry &entry = AResult.Entries[i];
        if (!entry.Record)
            break;
        ids << entry.Record->ID();
    }
    return ids;
}

QString SearchResultNotFoundText(const QString &AText)
{
    return FormatLocalizedString(sSearchResultNotFound, {AText});
}
