#pragma once
// Filling one field of many records with a value: the fill modes a field's
// class offers, the fields a value may be copied from, the setup as a knot
// "Data", and the change itself, made record by record in one walk of the
// table (one update, one transaction) with the progress window.
//
//   TFillByValueParams params;
//   params.Mode = fbvfmNumberSetPercent;
//   params.Delta = 50;
//   FillByValueApply(table->Price(), ids, params);   // every price halved
#include "base/knots/cuNode.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmTypes.h"

#include <QList>
#include <QString>

#include <functional>

class TKnot;
class TTlmCustomRefField;
class TTlmField;
class TTlmTable;

enum TFillByValueFillMode {
    fbvfmReplace,
    fbvfmCopyFromField,
    fbvfmReplaceSubStr,
    fbvfmAddRefs,
    fbvfmDeleteRefs,
    fbvfmNumberAdd,
    fbvfmNumberIncrement,
    fbvfmNumberSetPercent,
};

// The mode's caption in the mode list ("Заменить", …).
QString FillByValueModeCaption(TFillByValueFillMode AMode);

// A fill setup as the knot "Data": "Mode" always, the texts when not empty,
// "CaseSensitive" "0" only when off, the numbers when not 0.
class TFillByValueData : public TNode
{
public:
    TFillByValueFillMode FMode = fbvfmReplace;
    QString FNewValue;
    QString FCopyFromFieldName;
    QString FSearchSubStr;
    bool FSearchSubStrCaseSensitive = true;
    double FNumberDelta = 0;
    double FStep = 0;

    // The replace mode, case-sensitive, both numbers 0; the texts stay.
    void Clear();
    void SaveToKnot(TKnot &AKnot) const;
    // Clears first; a missing param keeps its cleared value.
    void LoadFromKnot(const TKnot &AKnot);
    QString AsString() const;
    void SetAsString(const QString &AValue);
    // Applies the setup to the records without the dialog: the new value
    // (the replacement, the references as identifiers joined by commas, or
    // the first value of the steps) is read from FNewValue as text.
    void Execute(TTlmField *AField, const TIDs &AIDs) const;
};

// The field classes the modes are offered for.
bool FillByValueIsStringField(const TTlmField *AField);
bool FillByValueIsMultiRefField(const TTlmField *AField);
bool FillByValueIsNumberField(const TTlmField *AField);

// The fields of the target's table a value may be copied from, in field
// order (none for an enumeration): active and readable, shown (the lookup's
// name field of a reference) unless hidden, or technical outside the
// low-level mode; of the target's class, or any for a string or memo target;
// a reference to the same table for a reference target.
QList<TTlmField *> FillByValueSourceFields(TTlmField *ATarget, bool ALowLevelMode);
// The modes offered for the field, in the list's order.
QList<TFillByValueFillMode> FillByValueModes(TTlmField *AField, bool AHasSourceFields);

// Every occurrence of ASearch replaced by ANew; an empty ASearch changes
// nothing.
QString FillByValueReplaceSubStr(const QString &AText, const QString &ASearch,
                                 const QString &ANew, bool ACaseSensitive);
// A typed number ("," or "." as decimal point); the localised "not a number"
// error otherwise.
double FillByValueNumber(const QString &AText);
// The marks of a marks reference that the user may not set or take away:
// those whose access condition the user does not meet. Empty for any other
// reference.
TIDs FillByValueProtectedMarks(TTlmCustomRefField *AField);

// What the walk writes into each record.
struct TFillByValueParams {
    TFillByValueFillMode Mode = fbvfmReplace;
    TTlmField *SourceField = nullptr;   // copy
    QString SearchSubStr;               // substring
    bool CaseSensitive = true;
    QString NewText;                    // the substring's replacement
    TIDs Refs;                          // references added or taken away
    double Delta = 0;                   // added, or the percentage
    double First = 0;                   // steps: the first value and the step
    double Step = 0;
    // Replace: writes the new value into the current record.
    std::function<void()> WriteNewValue;
};

// Changes AField in each record of AIDs, in that order, under one update of
// the table with the cancellable progress window "Заполнение значением";
// records the user may not write are left as they are. Cancelling stops
// after the record being changed. Raises when a post fails (that record
// stays unchanged, the earlier ones changed).
void FillByValueApply(TTlmField *AField, const TIDs &AIDs, const TFillByValueParams &AParams);
