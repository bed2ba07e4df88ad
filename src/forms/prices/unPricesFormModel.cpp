/*
 * Keeps a list of dated price periods sorted by start date and turns it into the texts, edit
 * values and packet that a dialog exchanges with its user. A period stores only its start; its end
 * is derived from the start of the period after it, so every insertion or date change goes through
 * Insert to keep the order. Packed text enters through ShowValues or Paste, is edited period by
 * period by index, and leaves through ResultPacket and DisplayText. PreApplyValues belongs before
 * those last two, since neither checks values itself. Indexes go stale once a period is added,
 * moved or deleted.
 */
#include "forms/prices/unPricesFormModel.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"

#include <QDate>

const QString PricesValueRequiredMessage = QStringLiteral("Значение нужно задать");
// Ends in a colon and a space because PreApplyValues appends the offending value to it.
const QString PricesValueIncorrectMessage = QStringLiteral("Значение задано некорректно: ");

namespace {

// The unit words of the condition lines, by mode: days, hours, things, months.
const char16_t *const PrcModelMoreThanWords[] = {u" или более дней, то ", u" или более часов, то ",
                                                 u" или более единиц, то ",
                                                 u" или более месяцев, то "};
const char16_t *const PrcModelNextWords[] = {u" для последующих дней", u" для последующих часов",
                                             u" для последующих единиц",
                                             u" для последующих месяцев"};
const char16_t *const PrcModelThWords[] = {u"-й день заказа, то ", u"-й час заказа, то ",
                                           u"-я единица заказа, то ", u"-й месяц заказа, то "};

} // namespace

TPricesFormModel::TPricesFormModel(TPriceFieldMode AMode, const TTlmFieldOptions &AOptions)
    : FMode(AMode), FOptions(AOptions)
{
}

// Passes every period starting on or before the new date, so a duplicate date lands after the
// existing one. With starts on days 1, 10 and 20, a new day 10 gets index 2.
int TPricesFormModel::Insert(std::unique_ptr<TPricesTableDateItemEx> AItem)
{
    auto it = FPeriods.begin();
    while (it != FPeriods.end() && (*it)->ActualFrom <= AItem->ActualFrom)
        ++it;
    const auto inserted = FPeriods.insert(it, std::move(AItem));
    return int(inserted - FPeriods.begin());
}

int TPricesFormModel::ShowValues(const TPricePacket &APacket, TDateTime AToday)
{
    FPeriods.clear();
    for (const TPricePackItem &packItem : APacket)
        AddPeriod(packItem.ActualFrom, packItem.PeriodValues);
    // AddPeriod has raised the flag for each loaded item, so it is lowered only after the loop;
    // freshly loaded data does not count as an edit.
    FChanged = false;
    if (FPeriods.empty())
        return -1;
    // The list is sorted, so the last match wins: starts on days 1, 10 and 20 with today 15 give
    // index 1. If all periods lie in the future, the first one is returned.
    int result = 0;
    for (int i = 0; i < PeriodCount(); ++i)
        if (Periods(i)->ActualFrom <= AToday)
            result = i;
    return result;
}

// Gives an empty list one period to edit without marking the model as changed. A list that already
// has periods is left alone.
int TPricesFormModel::ShowDefaultPeriod()
{
    if (!FPeriods.empty())
        return 0;
    const int result = AddPeriod(EncodeDate(2010, 1, 1));
    FChanged = false;
    return result;
}

int TPricesFormModel::AddPeriod(TDateTime ADate, const QString &APackedText)
{
    auto item = std::make_unique<TPricesTableDateItemEx>();
    item->ActualFrom = ADate;
    item->SetAsPackedString(APackedText);
    FChanged = true;
    return Insert(std::move(item));
}

// Splits the period that covers ADate. With starts on days 1 and 10 and ADate 5, the values of day
// 1 are copied to a period from day 6 and an empty one is added at day 5, giving 1, 5, 6, 10; day
// 5 then ends on day 5. If nothing starts by ADate, no copy is made and the new period runs up to
// the next start.
int TPricesFormModel::AddOneDayPeriod(TDateTime ADate)
{
    int last = -1;
    for (int i = 0; i < PeriodCount(); ++i)
        if (Periods(i)->ActualFrom <= ADate)
            last = i;
    if (last >= 0)
        AddPeriod(ADate + 1, Periods(last)->AsPackedString());
    return AddPeriod(ADate);
}

// Returns the new index, which may differ from AIndex because the period is sorted in again.
int TPricesFormModel::ChangePeriodDate(int AIndex, TDateTime ADate)
{
    std::unique_ptr<TPricesTableDateItemEx> item = std::move(FPeriods[size_t(AIndex)]);
    // The moved-from slot must go before Insert runs, because Insert dereferences the pointers it
    // walks past.
    FPeriods.erase(FPeriods.begin() + AIndex);
    item->ActualFrom = ADate;
    FChanged = true;
    return Insert(std::move(item));
}

void TPricesFormModel::DeletePeriod(int AIndex)
{
    FPeriods.erase(FPeriods.begin() + AIndex);
    FChanged = true;
}

void TPricesFormModel::Clear()
{
    FPeriods.clear();
    FChanged = true;
}

// Replaces the whole list instead of merging into it. The flag is raised after ShowValues, which
// lowers it.
int TPricesFormModel::Paste(const QString &AClipboardText, TDateTime AToday)
{
    const TPricePacket packet = PricePacketFromKnotText(AClipboardText);
    const int result = ShowValues(packet, AToday);
    FChanged = true;
    return result;
}

// The end is the day before the next start, so a next start on day 10 gives 9. Zero means the last
// period, which has no end.
TDateTime TPricesFormModel::PeriodFinish(int AIndex) const
{
    return AIndex + 1 < PeriodCount() ? Periods(AIndex + 1)->ActualFrom - 1 : 0;
}

QString TPricesFormModel::PeriodDateText(TDateTime ADate)
{
    const QDate date = QDateFromDate(ADate);
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(GenitiveMonthNames().value(date.month() - 1))
        .arg(date.year());
}

QString TPricesFormModel::PeriodStartText(int AIndex) const
{
    return PeriodDateText(Periods(AIndex)->ActualFrom);
}

QString TPricesFormModel::PeriodFinishText(int AIndex) const
{
    return AIndex + 1 < PeriodCount() ? PeriodDateText(PeriodFinish(AIndex))
                                      : QStringLiteral("∞");
}

QString TPricesFormModel::PeriodLine(int AIndex) const
{
    return PeriodStartText(AIndex) + QStringLiteral("  –  ") + PeriodFinishText(AIndex);
}

// An index outside the list, such as -1 for no selection, gives the general label. The last period
// gets no end date.
QString TPricesFormModel::ValueLabel(int AIndex) const
{
    if (AIndex < 0 || AIndex >= PeriodCount())
        return QStringLiteral("Значение");
    QString result = QStringLiteral("Значение на период с ") + PeriodStartText(AIndex);
    if (AIndex + 1 < PeriodCount())
        result += QStringLiteral(" по ") + PeriodFinishText(AIndex);
    return result;
}

QString TPricesFormModel::ValueSuffix() const
{
    if (IsPercent())
        return QStringLiteral("%");
    const QString &currency = ApplicationSession()->CurrencyString();
    return currency.isEmpty() ? FormatSettings().CurrencyString : currency;
}

// Slot 0 holds the flat value and slots 1 to 7 the weekdays. StoreEdits and the edit number in
// EPricesValue use the same layout.
std::array<QString, 8> TPricesFormModel::EditTexts(int AIndex) const
{
    std::array<QString, 8> result;
    const TPricesTableDateItemEx *item = Periods(AIndex);
    result[0] = PriceValueText(item->Value, IsPercent(), false);
    for (int d = 1; d <= 7; ++d)
        result[size_t(d)] = PriceValueText(item->WeekValues[size_t(d)], IsPercent(), false);
    return result;
}

// Stores the flat and the weekday values whatever AWeek says, so toggling the mode loses neither
// set. Text that does not parse becomes an empty variant, which PreApplyValues refuses if that
// value is in use.
void TPricesFormModel::StoreEdits(int AIndex, bool AWeek, const std::array<QString, 8> &ATexts)
{
    TPricesTableDateItemEx *item = Periods(AIndex);
    auto parse = [this](const QString &AText) -> TVariant {
        if (IsPercent()) {
            double value = 0;
            return TryTextToFloat(AText, value) ? TVariant(value) : TVariant();
        }
        TMoney money;
        return TryTextToCurr(AText, money) ? TVariant(money.ToDouble()) : TVariant();
    };
    item->Week = AWeek;
    item->Value = parse(ATexts[0]);
    for (int d = 1; d <= 7; ++d)
        item->WeekValues[size_t(d)] = parse(ATexts[size_t(d)]);
    FChanged = true;
}

QString TPricesFormModel::ValueItemLine(const TPricesTableValueItem *AItem, int ANumber,
                                        bool ALast) const
{
    // The mode indexes the word tables directly, so their order must follow TPriceFieldMode, and a
    // new mode needs an entry in each.
    const int mode = int(FMode);
    // A condition can be a percentage even when the field itself holds money.
    const bool percent = AItem->ValueIsPercent || IsPercent();
    const QString value = percent ? PriceValueText(AItem->Value, true, true)
                                  : PriceValueText(AItem->Value, false, true);
    QString text;
    switch (AItem->Kind) {
    case pikMoreThanPieces:
        text = QStringLiteral("Если в заказе ") + QString::number(AItem->Pieces) +
               QString::fromUtf16(PrcModelMoreThanWords[mode]) + value;
        if (AItem->NextPiecesOnly)
            text += QString::fromUtf16(PrcModelNextWords[mode]);
        break;
    case pikThPiece:
        // The adjective must agree in gender with the noun in PrcModelThWords, and only the word
        // for things is feminine.
        text = (FMode == pfmThings ? QStringLiteral("Если каждая ")
                                   : QStringLiteral("Если каждый ")) +
               QString::number(AItem->Pieces) + QString::fromUtf16(PrcModelThWords[mode]) + value;
        break;
    case pikAllWeekDaysUsed: {
        QStringList days;
        for (int d = 1; d <= 7; ++d)
            if (AItem->WeekDaysUsed[d])
                days << ShortDayNames().value(d - 1);
        text = QStringLiteral("Если в заказе присутствуют дни недели ") +
               days.join(QLatin1Char(',')) + QStringLiteral(", то ") + value;
        break;
    }
    case pikCustom:
        text = AItem->Formula;
        break;
    }
    QString result = QString::number(ANumber) + QStringLiteral(". ") + text;
    // The last condition has no successor, so whether to break or continue is left unsaid.
    if (!ALast)
        result += AItem->NextItemsMode == pnimBreak ? QStringLiteral(", прервать")
                                                    : QStringLiteral(", продолжить");
    return result;
}

QString TPricesFormModel::AddMoreThanPiecesCaption() const
{
    switch (FMode) {
    case pfmHours:
        return QStringLiteral("Если в заказе N или более часов...");
    case pfmThings:
        return QStringLiteral("Если в заказе N или более единиц...");
    case pfmMonths:
        return QStringLiteral("Если в заказе N или более месяцев...");
    default:
        return QStringLiteral("Если в заказе N или более дней...");
    }
}

QString TPricesFormModel::AddThPieceCaption() const
{
    switch (FMode) {
    case pfmHours:
        return QStringLiteral("Если N-й час заказа...");
    case pfmThings:
        return QStringLiteral("Если N-я единица заказа...");
    case pfmMonths:
        return QStringLiteral("Если N-й месяц заказа...");
    default:
        return QStringLiteral("Если N-й день заказа...");
    }
}

// Checks only the values in use, seven weekdays or one flat value, and throws at the first failure
// with the period and edit index, so the caller can focus it. Periods before the failing one are
// already converted.
void TPricesFormModel::PreApplyValues()
{
    for (int i = 0; i < PeriodCount(); ++i) {
        TPricesTableDateItemEx *item = Periods(i);
        auto check = [&](TVariant &AValue, int AEdit) {
            if (AValue.IsEmpty())
                throw EPricesValue(PricesValueRequiredMessage, i, AEdit);
            const QString text = AValue.ToText();
            double number = 0;
            if (AValue.IsNumeric())
                number = VarToFloatOrZero(AValue);
            else if (!TryTextToFloat(text, number))
                throw EPricesValue(PricesValueIncorrectMessage + text, i, AEdit);
            // Zero passes; -5 is refused unless the field allows negative values.
            if (number < 0 && !AllowNegative())
                throw EPricesValue(PricesValueIncorrectMessage +
                                       PriceValueText(TVariant(number), IsPercent(), false),
                                   i, AEdit);
            // Writes the number back, so a value held as text is packed as a number by
            // ResultPacket.
            AValue = TVariant(number);
        };
        if (item->Week) {
            for (int d = 1; d <= 7; ++d)
                check(item->WeekValues[size_t(d)], d);
        } else {
            check(item->Value, 0);
        }
    }
}

TPricePacket TPricesFormModel::ResultPacket() const
{
    TPricePacket result;
    for (const auto &item : FPeriods)
        result.append({item->ActualFrom, item->AsPackedString()});
    return result;
}

QString TPricesFormModel::DisplayText() const
{
    // The list only borrows the pointers; FPeriods keeps ownership.
    QList<const TPricesTableDateItem *> items;
    for (const auto &item : FPeriods)
        items.append(item.get());
    return PricesDisplayText(items, IsPercent());
}
