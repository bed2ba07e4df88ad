#pragma once
// What the column filter pop-up holds, without its window: the layout chosen
// for a field, the state of its inputs and buttons, how each user action
// changes them, and the grid filter built from them (or shown in them).
//
//   TFilterPopupModel m;
//   m.InitializeAsDate(true, true, false, true);
//   m.ItemClicked(m.IndexOfTag(18), false);   // "Последние 30 дней"
//   std::unique_ptr<TGridFilter> f(m.ApplyFilterValues());
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unFilterKinds.h"

#include <QList>
#include <QString>

class TEnum;
class TEnumItem;
class TTlmCustomRefField;
class TTlmField;

// The string comparison modes in button order.
enum TFilterStringMode { fsmContains, fsmFullValue, fsmAllWords, fsmAnyWords };

// One button of the item list (boolean, enumeration and date layouts).
struct TFilterPopupItem {
    QString Caption;
    int ImageIndex = -1;
    bool Separator = false;    // a separator button, not an item
    int Tag = 0;               // the enumeration value or the period code
    const TEnumItem *EnumItem = nullptr;
    QString Hint;              // the date buttons' right-aligned hint
    bool Down = false;
};

// The period codes the date layout offers, in order.
QList<TPeriodKind> FilterPopupDateCodes(bool APast, bool AFuture, bool AOverYears);
// A date button's hint ("2023", "Ноябрь", "10 декабря, Чт"…), empty for
// codes without one.
QString FilterPopupDateHint(TPeriodKind ACode, TDateTime AToday);

// The layout a field's column gets, and whether its date layout offers past,
// future and over-years periods.
struct TFilterPopupLayout {
    TFilterKind Kind = fkString;
    bool Past = true;
    bool Future = false;
    bool OverYears = false;
};
TFilterPopupLayout FilterPopupLayoutOf(TTlmField *AField);

// The identifiers a reference field's column may filter by: the referenced
// records in use by the field among the records of its table the user may
// read.
TIDs FilterPopupUsedRefIDs(TTlmCustomRefField *AField);
// The identifiers the field holds in the records of its table the user may
// read, each once, in table order.
TIDs FilterPopupHeldRefIDs(TTlmCustomRefField *AField);

class TFilterPopupModel
{
public:
    TFilterKind Kind() const { return FKind; }
    bool AcceptEmptyValues() const { return FAcceptEmptyValues; }

    void InitializeAsString(bool AAcceptEmptyValues);
    void InitializeAsBoolean();
    void InitializeAsEnum(const TEnum &AEnum, bool AAcceptEmptyValues);
    void InitializeAsNumber(bool AAcceptEmptyValues);
    // AAllArrayModes: the first field is a list of references, so every mode
    // button shows; otherwise only "Содержит" and "Не содержит".
    void InitializeAsRef(bool AAcceptEmptyValues, bool AAcceptArrayMode, bool AAllArrayModes);
    void InitializeAsDate(bool APast, bool AFuture, bool ADateOverYears, bool AAcceptEmptyValues);
    void InitializeAsTime(bool AAcceptEmptyValues);
    void InitializeAsTableName(bool AAcceptEmptyValues);

    // ---- the inputs
    QString Text;
    bool CaseSensitive = false;
    TFilterStringMode StringMode = fsmContains;
    QString FromText;
    QString ToText;
    QList<TFilterPopupItem> Items;
    bool EmptyDown = false;
    bool NotEmptyDown = false;
    bool ArrayModeShown = false;
    TArrayGridFilterMode ArrayMode = agfmInclude;
    // The array modes shown, in button order.
    QList<TArrayGridFilterMode> ArrayModes() const;
    TIDs SelectedIDs;          // the embedded list's selection
    QString SelectedTableName; // the table-name layout's current table
    TPeriodKind DateFastFilter = 0;

    int IndexOfTag(int ATag) const;

    // ---- user actions (each one report of a change)
    // A text edit was typed in (or the case box or string mode changed).
    void TextEdited(bool AEditHasText);
    // An item button was clicked; ACtrl with Ctrl held.
    void ItemClicked(int AIndex, bool ACtrl);
    void ArrayModeClicked(TArrayGridFilterMode AMode);
    void SelectionChanged(const TIDs &AIDs);
    // "Пусто" (AEmpty) or "Задано" clicked: toggles it and clears the other
    // inputs of the layout.
    void EmptyClicked(bool AEmpty);

    // Puts a filter's values into the inputs.
    void ShowFilterValues(const TGridFilter *AFilter);
    // A new user filter from the inputs (no fields, no owner), nullptr when
    // they hold no condition; the caller owns it.
    TGridFilter *ApplyFilterValues() const;

private:
    void Start(TFilterKind AKind, bool AAcceptEmptyValues);

    TFilterKind FKind = fkString;
    bool FAcceptEmptyValues = false;
    bool FAllArrayModes = false;
};
