#pragma once
// The rules of the condition dialog without its window: which panels a mode
// and kind show, their captions, the edits' texts read from a condition and
// the checks that store them back.
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmPricesField.h"
#include "orders/pricing/unPrices.h"

#include <array>

// What the dialog's controls hold, as texts and indexes.
struct TPricesValueItemInput {
    std::array<bool, 8> WeekDaysTicked{}; // [1..7]: the rule works on that weekday
    QString PieceIndexFrom, PieceIndexTo;
    QString FromHour, ToHour;
    QString MoreThanPieces;
    bool NextPieces = false;
    QString ThPiece;
    std::array<bool, 8> WeekDaysUsed{}; // [1..7]
    QString Formula;
    QString Value;
    int ValueMode = 0; // 0 money, 1 percent of the value
    int ApplyMode = 0;
    int NextItemsMode = 0;
};

// The controls a failed check points at.
enum TPricesValueItemControl {
    pvicNone,
    pvicValue,
    pvicPieceIndexFrom,
    pvicPieceIndexTo,
    pvicFromHour,
    pvicToHour,
    pvicMoreThanPieces,
    pvicThPiece,
    pvicWeekDaysUsed,
    pvicFormula,
};

class EPricesValueItem : public Exception
{
public:
    EPricesValueItem(const QString &AMessage, TPricesValueItemControl AControl)
        : Exception(AMessage), Control(AControl)
    {
    }
    QString ClassName() const override { return QStringLiteral("EPricesValueItem"); }
    TPricesValueItemControl Control;
};

struct TPricesValueItemPanels {
    bool WeekDays = false;
    bool PieceIndex = false;
    bool Hours = false;
    bool MoreThanPieces = false;
    bool ThPiece = false;
    bool AllWeekDaysUsed = false;
    bool Custom = false;
    bool Value = false;
};
TPricesValueItemPanels PricesValueItemPanels(TPriceFieldMode AMode,
                                             TPricesTableValueItemKind AKind);

// The captions that follow the mode.
QString PricesMoreThanPiecesSuffix(TPriceFieldMode AMode); // "или более дней,"
QString PricesThPiecePrefix(TPriceFieldMode AMode);        // "Если каждый"
QString PricesThPieceSuffix(TPriceFieldMode AMode);        // "-й день заказа,"
QString PricesAllPiecesCaption(TPriceFieldMode AMode);     // "для всех дней заказа"
QString PricesNextPiecesCaption(TPriceFieldMode AMode);    // "для последующих дней"

TPricesValueItemInput PricesValueItemInputFrom(const TPricesTableValueItem &AItem,
                                               TPriceFieldMode AMode);
// Checks the input in the dialog's order and, when all pass, stores it into
// AItem. A failed check raises EPricesValueItem (or EFormula for a formula
// that does not parse) and leaves AItem as it was.
void ApplyPricesValueItemInput(const TPricesValueItemInput &AInput, TPriceFieldMode AMode,
                               TPricesTableValueItem &AItem);

extern const QString PricesPieceIntervalMessage; // "Интервал для номера дня задан некорректно"
extern const QString PricesHourIntervalMessage;  // "Интервал времени задан некорректно"
extern const QString PricesWeekDaysMessage;      // "Нужно выбрать дни недели"
