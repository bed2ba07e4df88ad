#pragma once
// What the tariff dialog edits, without its window: the periods in ascending
// start date, the texts of its lists and labels, the editing rules of its
// commands, the value check of OK and its result. The dialog renders this
// model and forwards the user's commands to it.
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmTypes.h"
#include "forms/prices/unPricePackets.h"
#include "orders/pricing/unPrices.h"

#include <array>
#include <memory>
#include <vector>

// A period of the dialog: a tariff with the day it starts.
class TPricesTableDateItemEx : public TPricesTableDateItem
{
public:
    TDateTime ActualFrom = 0;
};

// A period value that is missing or wrong: which period and which edit
// (0 the flat value, 1 to 7 the weekday values) the dialog shows.
class EPricesValue : public Exception
{
public:
    EPricesValue(const QString &AMessage, int APeriod, int AEdit)
        : Exception(AMessage), Period(APeriod), Edit(AEdit)
    {
    }
    QString ClassName() const override { return QStringLiteral("EPricesValue"); }
    int Period;
    int Edit;
};

extern const QString PricesValueRequiredMessage;  // "Значение нужно задать"
extern const QString PricesValueIncorrectMessage; // "Значение задано некорректно: "

class TPricesFormModel
{
public:
    TPricesFormModel(TPriceFieldMode AMode, const TTlmFieldOptions &AOptions);

    TPriceFieldMode Mode() const { return FMode; }
    const TTlmFieldOptions &Options() const { return FOptions; }
    bool IsPercent() const { return FOptions.Contains(foPriceIsPercent); }
    bool AllowNegative() const { return FOptions.Contains(foPriceAllowNegative); }
    bool Changed() const { return FChanged; }
    void SetChanged(bool AValue) { FChanged = AValue; }

    int PeriodCount() const { return int(FPeriods.size()); }
    TPricesTableDateItemEx *Periods(int AIndex) const { return FPeriods[size_t(AIndex)].get(); }

    // Replaces the periods by the packet's (sorted by date) and answers the
    // period to select: the last one starting on or before AToday, else the
    // first; -1 without periods.
    int ShowValues(const TPricePacket &APacket, TDateTime AToday);
    // The dialog shown without periods starts with an empty one from
    // 1 January 2010; answers the period to select. Leaves Changed() clear.
    int ShowDefaultPeriod();
    // A new period of ADate (with APackedText), placed before the first
    // period starting later; answers its index.
    int AddPeriod(TDateTime ADate, const QString &APackedText = {});
    // A one-day period on ADate: when a period starts on or before it, a copy
    // of the last such period starting the next day first; answers the index
    // of the empty period of ADate.
    int AddOneDayPeriod(TDateTime ADate);
    // Moves the period to its new date; answers its new index.
    int ChangePeriodDate(int AIndex, TDateTime ADate);
    void DeletePeriod(int AIndex);
    void Clear();
    // The clipboard's packet replaces every period.
    int Paste(const QString &AClipboardText, TDateTime AToday);

    // The last day of a period (the day before the next one starts), 0 for the last.
    TDateTime PeriodFinish(int AIndex) const;
    // "1 марта 2024" and "31 мая 2024" or "∞".
    static QString PeriodDateText(TDateTime ADate);
    QString PeriodStartText(int AIndex) const;
    QString PeriodFinishText(int AIndex) const;
    // The line of the period list.
    QString PeriodLine(int AIndex) const;
    // The caption over the value edits.
    QString ValueLabel(int AIndex) const;
    // The suffix of the value edits: "%" or the session's currency text.
    QString ValueSuffix() const;

    // The texts of the value edits: [0] the flat value, [1..7] the weekdays.
    std::array<QString, 8> EditTexts(int AIndex) const;
    // Stores the edits into the period; a text that does not parse stores an
    // empty value.
    void StoreEdits(int AIndex, bool AWeek, const std::array<QString, 8> &ATexts);

    // The line of a special condition (ANumber from 1); the last line has no
    // ", прервать"/", продолжить".
    QString ValueItemLine(const TPricesTableValueItem *AItem, int ANumber, bool ALast) const;
    // The captions of the commands adding conditions, by mode.
    QString AddMoreThanPiecesCaption() const;
    QString AddThPieceCaption() const;
    // Whether the weekday condition may be added (days and months).
    bool WeekDaysConditionAllowed() const { return FMode == pfmDays || FMode == pfmMonths; }

    // The value check of OK: every value a period uses must be given and a
    // number, not negative unless allowed; stores each as a number. Raises
    // EPricesValue on the first failure.
    void PreApplyValues();
    // One packet item per period, in order.
    TPricePacket ResultPacket() const;
    QString DisplayText() const;

private:
    int Insert(std::unique_ptr<TPricesTableDateItemEx> AItem);

    TPriceFieldMode FMode;
    TTlmFieldOptions FOptions;
    std::vector<std::unique_ptr<TPricesTableDateItemEx>> FPeriods;
    bool FChanged = false;
};
