#pragma once
// Tariffs. A tariff is valid from a date and says how the value of one piece
// of a period is found: one day of a stay, one hour of an hourly booking, one
// month of a monthly booking, or one counted thing. Its date item holds the
// base value (one, or one per weekday) and the value items, conditions tested
// in order that replace the running value when they match.
//
// The date item travels as a packed text: the text form of a knot
// <Prices Value="…"> (or Week="1" W1…W7) with one <Item …/> child per value
// item. Numbers are written with "." in their shortest general form; empty
// values write nothing. The packed text is what the tariff table stores.
#include "base/formulas/cuFormula.h"
#include "base/formulas/cuVariant.h"
#include "base/knots/cuNode.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmPricesField.h"

#include <array>

class TKnot;

enum TPricesTableValueItemKind {
    pikMoreThanPieces,  // N or more pieces in the period
    pikThPiece,         // every N-th piece
    pikAllWeekDaysUsed, // the period holds every chosen weekday
    pikCustom,          // a formula decides
};

enum TPricesTableValueItemApplyMode {
    pamAppy,     // always replaces the running value
    pamLowOnly,  // only when lower
    pamHighOnly, // only when higher
};

enum TPricesTableValueItemNextItemsMode { pnimBreak, pnimContinue };

// One condition of a tariff.
class TPricesTableValueItem : public TNode
{
public:
    TPricesTableValueItemKind Kind = pikMoreThanPieces;
    TWeekDays WeekDaysIgnored;
    // Bounds on the zero-based piece index; 0 is no bound.
    int PieceIndexFrom = 0;
    int PieceIndexTo = 0;
    // Hours of the day within which the item applies; 0 is no bound.
    int FromHour = 0;
    int ToHour = 0;
    // The N of "N or more pieces" and of "every N-th piece".
    int Pieces = 10;
    TWeekDays WeekDaysUsed;
    // "N or more": the first N pieces keep the base value.
    bool NextPiecesOnly = false;
    QString Formula;
    // A number or Null.
    TVariant Value;
    bool ValueIsPercent = false;
    TPricesTableValueItemApplyMode ApplyMode = pamAppy;
    TPricesTableValueItemNextItemsMode NextItemsMode = pnimBreak;

    // The params of one "Item" knot, in their fixed order.
    void SaveToKnot(TKnot &AKnot) const;
    // Reads the params; a missing one keeps the item's value or its default.
    void LoadFromKnot(const TKnot &AKnot);
};

// A tariff valid from one date.
class TPricesTableDateItem : public TNode
{
public:
    // The base value depends on the weekday.
    bool Week = false;
    // The base value when Week is clear: a number or Null.
    TVariant Value;
    // The base values when Week is set, indexed 1 = Monday to 7 = Sunday.
    std::array<TVariant, 8> WeekValues;

    // A new value item, appended as the last sub.
    TPricesTableValueItem *AddValueItem();
    int ValueItemCount() const { return int(SubCount()); }
    TPricesTableValueItem *ValueItems(int AIndex) const;

    // The packed text, without trailing blanks and line breaks.
    QString AsPackedString() const;
    // Drops the value items and reads the packed text; an empty text gives an
    // empty tariff.
    void SetAsPackedString(const QString &AText);
    // Every value (base, weekday and item values) is a finite number a money
    // amount can hold.
    bool ValuesInMoneyRange() const;

    // The value of one piece of APeriod: the piece at AOnDateTime (for
    // pfmThings the piece AThingIndex of AThingCount). Null when nothing
    // applies; otherwise a double, rounded to cents unless a breaking item
    // gave it.
    TVariant ValueOn(const TDateTimePeriod &APeriod, TDateTime AOnDateTime,
                     TPriceFieldMode APriceFieldMode, int AThingIndex, double AThingCount) const;
};

// The number of pieces of a period. AHourRoundMode is the hourly rounding
// setting: -1 no rounding, 1 to 999 a step in minutes rounded up to, any
// other value whole hours rounded up. The day count ignores ADayRoundMode.
double PeriodPiecesCount(const TDateTimePeriod &APeriod, TPriceFieldMode AMode, int ADayRoundMode,
                         int AHourRoundMode);

// The formula of a pikCustom item: the database's formula with the six
// variables of the piece being priced.
class TTlmPricesFormula : public TTlmCustomFormula
{
public:
    using TTlmCustomFormula::TTlmCustomFormula;

    TDateTimePeriod FPeriod;
    double FCount = 0;
    int FIndex = 0; // one-based
    int FWeekDay = 0;
    TVariant FDefValue;

    void GetLinkNames(QStringList &AList) override;
    const void *GetLinkByName(const QString &ALinkName) override;
    void GetLinkValue(const void *ALink, TVariant &AValue) override;
};

// The weekday a tariff prices a date as: the day's override in the database's
// days table when it has one, else the ISO weekday (1 = Monday).
int PricesDayOfTheWeek(TDateTime ADate);
