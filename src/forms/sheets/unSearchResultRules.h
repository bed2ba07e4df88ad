#pragma once
// The search over every section, without a window: the texts of a search
// (the typed text in both keyboard layouts, and as a phone number), the
// sections that take part in their order, the hits of their tables merged
// per section, and the rows of the result list with the "Еще..." row of a
// table that has more than ten hits.
//
//   TSearchResult result = RunSearchResult(container, QStringLiteral("иван"));
//   const QList<TSearchResultRow> rows = SearchResultRows(result, nullptr, {});
#include "base/values/cuArrays.h"
#include "engine/tables/unTlmTableFacade.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TTlmTable;
class TViewItem;
class TViewsContainer;

// The four texts of a search: lower case, retyped in the Latin and in the
// Cyrillic layout (lower case), and the phone digits (empty when the text
// holds a letter; 8 and ten digits become 7 and ten digits).
TFacadeSearchTexts SearchResultTexts(const QString &AText);

// The sections that take part, in order: sections whose table has a search
// order first (by that order), then the others by caption. Left out: items
// hidden from the search, low-level items outside the low-level mode, items
// that open nothing and items whose modules are off.
QList<TViewItem *> SearchResultSections(TViewsContainer *AContainer,
                                        const TIntegerDynArray &AEnabledModules,
                                        bool ALowLevelMode);

// One entry of a result: a section row (Record empty) or a found record of
// that section.
struct TSearchResultEntry {
    TViewItem *Section = nullptr;
    std::unique_ptr<TFacadeSearchResultItem> Record;
};
struct TSearchResult {
    TFacadeSearchTexts Texts;
    std::vector<TSearchResultEntry> Entries;
    // The tables that found something.
    QList<TTlmTable *> TablesWithHits;
};

// Searches the sections' tables (each searched table then adds what follows
// from the others' hits) and lists, per section in order: a section row when
// its caption holds the text or its table found something, then the table's
// hits sorted, newest first for tables that keep their creation moment.
TSearchResult RunSearchResult(const QList<TViewItem *> &ASections, const QString &AText);

enum TSearchResultRowKind { srrSection, srrRecord, srrMore };
struct TSearchResultRow {
    TSearchResultRowKind Kind = srrSection;
    int Entry = -1;             // the entry of a section or record row
    TTlmTable *Table = nullptr; // the table of a "Еще..." row
};
// The list: with AOnlyTable only that table's entries; ten records per
// section, the next one standing as "Еще..." unless the table is expanded.
QList<TSearchResultRow> SearchResultRows(const TSearchResult &AResult, TTlmTable *AOnlyTable,
                                         const QList<TTlmTable *> &AExpanded);
// How a record row reads: the record's name alone when it is the found
// text, else the name, four blanks, the field's caption and, when there is
// a found text, ": " and the text around the match.
QString SearchResultRecordCaption(const TFacadeSearchResultItem &ARecord);
// The record identifiers listed after a section row up to the next one.
TIDs SearchResultSectionRecords(const TSearchResult &AResult, int ASectionEntry);
// "По запросу "%s" ничего не найдено."
QString SearchResultNotFoundText(const QString &AText);
