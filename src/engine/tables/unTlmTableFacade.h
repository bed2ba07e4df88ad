#pragma once
// What every table gives the user interface beside its records: the items of
// the global search (the text found in a record, cut into prefix, found part
// and suffix) and the figures of a grid column's footer.
#include "base/values/cuID.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class TTlmField;

class TFacadeSearchResultItem : public TIDObject
{
public:
    using TIDObject::TIDObject;

    int ImageIndex = -1;
    QString DisplayName;
    TTlmField *Field = nullptr;
    // At most 20 characters before the match, "..." in front when cut.
    QString Prefix;
    QString Found;
    // At most 20 characters after the match, "..." behind when cut.
    QString Suffix;
    // The record's creation moment as "yyyyMMddhhmmss" when the table keeps
    // one, else the display name.
    QString Sort;
};

using TFacadeSearchResultItems = std::vector<std::unique_ptr<TFacadeSearchResultItem>>;

// The texts of one search, prepared by the search window: the typed text in
// lower case, the same typed in the Latin and in the Cyrillic keyboard layout
// (lower case), and the text as phone digits (empty when it is none).
struct TFacadeSearchTexts {
    QString TextLower;
    QString TextLatinLower;
    QString TextPhone;
    QString TextCyrLower;
};

// The running figures of one footer, zeroed at its start.
struct TFooterAccumulator {
    double Min = 0;
    double Max = 0;
    double Summ = 0;
    int EmptyCount = 0;
    int NotEmptyCount = 0;
    // The groups counted so far (TTlmTable::CurrentFooterGroup).
    QSet<QString> Groups;
};
