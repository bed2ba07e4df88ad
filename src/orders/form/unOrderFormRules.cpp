/*
 * Turns plain inputs of the order dialog into decisions, texts and small flag records through free
 * functions that keep no mutable state between calls. The caller carries values from one step to
 * the next: the validity and period read by GetOrderPeriod fit OrderPeriodLength, whose hours then
 * fit OrderFormCaption. The same state numbers run through the groups, among them 0 reserved, 1
 * living, 2 repair and 4 finished, so a change to one number touches the radios, the caption, the
 * head and the finishing questions together. Refusals come back as texts, empty meaning allowed,
 * while GetOrderPeriod can throw instead. OrderCancelEnabled also changes its input and belongs
 * before OrderCancelCheck.
 */
#include "orders/form/unOrderFormRules.h"

#include "base/formulas/cuVariant.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

// The header's extern declarations give these constants external linkage; a namespace-level const
// without them would be private to this source file.
const QString OrderBadStartTimeMessage = QStringLiteral("Время начала задано неверно");
const QString OrderBadFinishTimeMessage = QStringLiteral("Время окончания задано неверно");
const QString OrderBadIntervalMessage =
    QStringLiteral("Интервал задан неверно, время окончания должно быть позже времени начала");
const QString OrderPenaltyLineName = QStringLiteral("Неустойка за аннулирование заказа");

namespace
{

constexpr TLocalizedString kOfrDaysShort{u"d.", u"сут."};
const QString kOfrGap = QStringLiteral("        ");

} // namespace

// ---- opening

TDateTimePeriod NewOrderPeriod(TDateTime AToday, int ANewOrdersDateTo)
{
    const TDateTime start = DateOf(AToday);
    // Both edges are midnights, since the time of day was cut off above. With 1 the two are equal,
    // a period that OrderPeriodLength counts as empty until times are added.
    return {start, ANewOrdersDateTo == 1 ? start : start + 1};
}

int DefaultOrderPriceNumber(const QString &AValue)
{
    const QString v = AValue.trimmed();
    // The whole trimmed text has to match, so " 5 " gives 5 while "1", "05" and "5.0" give 0. The
    // conversion below therefore sees nothing but known numbers.
    for (const char *n : {"5", "4", "3", "2", "-1"})
        if (v == QLatin1String(n))
            return v.toInt();
    return 0;
}

int NewOrderState(int AKind, int ANewOrdersState, TDateTime AToday, TDateTime AStartDate)
{
    // The kind is tested first, so the setting and the start date have no say for other kinds.
    if (AKind != okItems)
        return 1;
    switch (ANewOrdersState) {
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        // Days are compared, not times: an order starting at 18:00 today is already living at
        // 9:00.
        return DateOf(AToday) >= DateOf(AStartDate) ? 1 : 0;
    }
}

bool NewOrderPricedHourly(bool AHourlyModule, bool ATimeSpecified, bool APeriodValid,
                          const TDateTimePeriod &APeriod)
{
    // Exactly one day is not hourly: 12:00 to 12:00 the next day gives 1 and fails the test. A
    // reversed period would give a negative difference and pass, so APeriodValid has to cover the
    // order of the edges.
    return AHourlyModule && ATimeSpecified && APeriodValid && APeriod.Finish - APeriod.Start < 1;
}

TOrderItemsButtons OrderItemsButtons(int ASetting)
{
    TOrderItemsButtons b;
    switch (ASetting) {
    case 1:
        b.Select = false;
        b.Add = true;
        b.AddInSelectPlace = true;
        break;
    case 2:
        b.Add = true;
        break;
    case 3:
        b.Select = false;
        b.Add = true;
        b.Delete = true;
        b.AddInSelectPlace = true;
        b.DeleteInAddPlace = true;
        b.ListDeleteButton = true;
        break;
    // 0 and unknown settings keep the defaults of the struct: the select button alone.
    default:
        break;
    }
    return b;
}

TOrderStateRadios OrderStateRadios(bool ANewOrder, int AStoredState)
{
    TOrderStateRadios r;
    // A new order leaves before AStoredState is looked at, so repair stays available to it.
    if (ANewOrder) {
        r.CancelledEnabled = false;
        return r;
    }
    if (AStoredState == 2) {
        r.Hidden = true;
        r.ItemsLocked = true;
        return r;
    }
    r.RepairEnabled = false;
    if (AStoredState == 5 || AStoredState == 6)
        r.LeavedEnabled = false;
    if (AStoredState == 4)
        r.CancelledEnabled = false;
    return r;
}

TOrderPrepaidLocks OrderPrepaidLocks(TMoney APriceReceived, bool ADateFromRight,
                                     bool ADateToRight, bool ACancelRight)
{
    TOrderPrepaidLocks l;
    // Without a positive received sum nothing is locked, whatever the rights. Past this point each
    // lock is the negation of its right.
    if (APriceReceived <= TMoney())
        return l;
    l.DateFrom = !ADateFromRight;
    l.DateTo = !ADateToRight;
    l.Cancel = !ACancelRight;
    return l;
}

// ---- period

bool OrderTimeTextEmpty(const QString &AText)
{
    for (QChar c : AText)
        if (c.isDigit())
            return false;
    return true;
}

bool TryOrderTimeText(const QString &AText, TDateTime &ATime)
{
    // Hours may have one digit, minutes need two. Being static, the expression is built once and
    // reused.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    QString text = AText;
    // Unfilled mask positions arrive as underscores. "_9:30" becomes "9:30" after trimming and is
    // accepted; "12:3_" becomes "12:3" and fails for want of a second minute digit. On failure
    // ATime is left untouched.
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const int h = m.captured(1).toInt();
    const int n = m.captured(2).toInt();
    if (h > 23 || n > 59)
        return false;
    ATime = EncodeTime(h, n);
    return true;
}

QString OrderTimeText(TDateTime ATime)
{
    return QTimeFromDateTime(ATime).toString(QStringLiteral("hh:mm"));
}

// With ARaise the first problem throws, in the order start time, finish time, interval, and AParts
// may be half filled. Without it every step runs: a bad time is replaced by its default, so
// AParts.Period is filled even when the answer is false.
bool GetOrderPeriod(const TOrderPeriodInput &AInput, bool ARaise, TOrderPeriodParts &AParts)
{
    bool ok = true;
    // The pickers' own time of day is dropped here; otherwise it would be added to the edited time
    // when the period is built.
    AParts.DateFrom = DateOf(AInput.DateFrom);
    AParts.DateTo = DateOf(AInput.DateTo);
    auto readTime = [&](const QString &AText, TDateTime ADefault, const QString &AError,
                        TDateTime &ATime) {
        ATime = ADefault;
        if (OrderTimeTextEmpty(AText))
            return;
        if (TryOrderTimeText(AText, ATime))
            return;
        ATime = ADefault;
        if (ARaise)
            throw EConvertError(AError);
        ok = false;
    };
    readTime(AInput.TimeFrom, AInput.DefaultStartTime, OrderBadStartTimeMessage, AParts.TimeFrom);
    readTime(AInput.TimeTo, AInput.DefaultFinishTime, OrderBadFinishTimeMessage, AParts.TimeTo);
    AParts.Period = {AParts.DateFrom + AParts.TimeFrom, AParts.DateTo + AParts.TimeTo};
    // Equal edges are refused too, such as 12:00 to 12:00 on one day.
    if (AParts.Period.Start >= AParts.Period.Finish) {
        if (ARaise)
            throw EConvertError(OrderBadIntervalMessage);
        ok = false;
    }
    return ok;
}

TDateTimePeriod OrderPeriodOrDefault(const TOrderPeriodInput &AInput)
{
    TOrderPeriodParts parts;
    if (GetOrderPeriod(AInput, false, parts))
        return parts.Period;
    // One unreadable time discards both typed times, unlike the parts of GetOrderPeriod, which
    // keep the good one. The result is not checked again: one day with both defaults at 0.5 gives
    // a period of zero length.
    return {DateOf(AInput.DateFrom) + AInput.DefaultStartTime,
            DateOf(AInput.DateTo) + AInput.DefaultFinishTime};
}

QString FormatPeriodEdge(bool AHourlyModule, bool AWithTime, TDateTime AValue, TDateTime AOther)
{
    QString text = DateToText(DateOf(AValue));
    // The times are compared as "hh:mm" texts, so edges that differ by seconds within the same
    // minute count as equal.
    if (AHourlyModule &&
        (AWithTime || OrderTimeText(TimeOf(AValue)) != OrderTimeText(TimeOf(AOther))))
        text += QLatin1Char(' ') + OrderTimeText(TimeOf(AValue));
    return text;
}

TDateTimePeriod OrderFullPeriod(const TDateTimePeriod &AOwn, const TDateTimePeriod &ABinded)
{
    // Each edge can move outwards only, so the own period is always contained in the result. A
    // zero edge means open and is skipped; without that test a zero start would win as the
    // earliest date.
    TDateTimePeriod p = AOwn;
    if (ABinded.Start != 0 && ABinded.Start <= p.Start)
        p.Start = ABinded.Start;
    if (ABinded.Finish != 0 && ABinded.Finish > p.Finish)
        p.Finish = ABinded.Finish;
    return p;
}

bool OrderPeriodLength(bool APeriodValid, const TDateTimePeriod &APeriod, int ATimeMode,
                       double &AHours, double &ACount)
{
    AHours = 0;
    ACount = 0;
    if (!APeriodValid || APeriod.Finish <= APeriod.Start)
        return false;
    // Rounding to whole minutes removes the noise of fractional days: 0.520833 of a day is
    // 749.9995 minutes, rounded to 750, which gives 12.5 hours.
    AHours = double(std::llround((APeriod.Finish - APeriod.Start) * 24 * 60)) / 60;
    switch (ATimeMode) {
    case otmMonths:
        // 30 days give 0 + 1 = 1, 31 days give 1 + 1 = 2.
        ACount = std::floor((APeriod.Finish - APeriod.Start) / 30.4375) + 1;
        break;
    case otmHours:
        ACount = AHours;
        break;
    default:
        // A started day counts in full: 24 hours give 1, 25 hours give 2. The tiny subtraction
        // keeps a floating-point excess over a whole day from adding another; a real minute, about
        // 0.0007 of a day, still counts.
        ACount = std::ceil(AHours / 24 - 1e-9);
        break;
    }
    return true;
}

TDateTime OrderFinishAfterStartMoved(TDateTime ANewDateFrom, TDateTime ADateTo)
{
    // With the finish on the 10th, a start moved to the 10th gives the 11th, and a start on the
    // 9th leaves ADateTo as it was, including any time part. A moved finish is a bare date.
    return DateOf(ANewDateFrom) >= DateOf(ADateTo) ? DateOf(ANewDateFrom) + 1 : ADateTo;
}

// ---- caption

QString OrderStateCaptionWord(int AState)
{
    switch (AState) {
    case 6:
        return QStringLiteral("Временный заказ");
    case 5:
        return QStringLiteral("Необработанный заказ");
    case 0:
        return QStringLiteral("Бронь");
    case 3:
        return QStringLiteral("Аннулированный заказ");
    case 4:
        return QStringLiteral("Заказ");
    case 2:
        return QStringLiteral("Ремонт");
    // Covers state 1 and any number not listed above.
    default:
        return QStringLiteral("Выполняемый заказ");
    }
}

QString OrderFormCaption(const TOrderCaptionData &AData)
{
    // Stays empty for other kinds, so it can be appended below without a test.
    QString length;
    if (AData.Kind == okItems) {
        length = kOfrGap + (AData.PeriodValid ? HoursToText(AData.Hours) : QStringLiteral("???"));
        if (AData.BindedDayCount > 0)
            length += QStringLiteral(" (+ еще ") + QString::number(AData.BindedDayCount) +
                      QLatin1Char(' ') + LoadLocalizedString(kOfrDaysShort) + QStringLiteral(") ");
    }
    // Repair ends the caption here, without places or payment.
    if (AData.State == 2)
        return QStringLiteral("Ремонт ") + AData.Key + length;
    QString caption = OrderStateCaptionWord(AData.State) + QLatin1Char(' ') + AData.Key + length;
    if (AData.Kind == okItems)
        caption += kOfrGap + QString::number(AData.Places) + u' ' +
                   GetPluralForm(AData.Places, QStringLiteral("место"), QStringLiteral("места"),
                                 QStringLiteral("мест"));
    auto money = [](TMoney AValue) { return CurrToDisplayStr(AValue, false, false); };
    caption += kOfrGap;
    // An overpaid order takes this branch as well, with a negative remainder: 3000 - 3500 = -500.
    // Equal sums, two zeros included, count as fully paid. The three texts go into one arg call,
    // so a percent sign in one of them is not taken for a placeholder.
    if (AData.Price != AData.Paid)
        caption += QStringLiteral("Оплачено %1 из %2, к оплате %3")
                       .arg(money(AData.Paid), money(AData.Price), money(AData.Price - AData.Paid));
    else
        caption += QStringLiteral("Оплачено полностью %1").arg(money(AData.Paid));
    return caption;
}

// ---- what a state shows

TOrderHeadVisibility OrderHeadVisibility(const TOrderHeadInput &AInput)
{
    // In repair every flag below ends up false, PrePrice included, because it needs state 0.
    const bool repair = AInput.State == 2;
    TOrderHeadVisibility v;
    v.Clients = !repair && AInput.ClientsModule;
    v.Places = AInput.Kind == okItems && !repair;
    v.Promouter = !repair && AInput.PromoutersModule;
    v.PromoSalaryOnSale = !repair && AInput.PromoSalaryOnSaleActive;
    v.CalcTab = !repair;
    v.PrePrice = AInput.State == 0;
    v.Tabs = !repair;
    return v;
}

bool OrderAdditsTabVisible(bool ARepair, bool AAgreementActive, int AKind, bool AProlongModule,
                           bool AAutoProlong)
{
    return !ARepair && (AAgreementActive || (AKind == okItems && AProlongModule && AAutoProlong));
}

// ---- the calculation

TOrderRecalc OrderRecalcAction(bool AShowing, bool ARepair, int ALockCount, bool ANewOrder,
                               int ANeedUpdateCalcSetting)
{
    // These blocks come before the reasons to recalculate, so even a new order waits while
    // ALockCount is above zero.
    if (!AShowing || ARepair || ALockCount > 0)
        return orcNothing;
    return ANewOrder || ANeedUpdateCalcSetting == 2 ? orcNow : orcStaleBar;
}

// The line's mode picks the rule set and the column picks the rule within it. Modes and columns
// without a rule are read-only.
bool OrderCalcCellEditable(const TOrderCalcLineInfo &ALine, TOrderCalcColumn AColumn,
                           const TOrderCalcRights &ARights)
{
    switch (ALine.Mode) {
    case 1:
        switch (AColumn) {
        case occCount:
            return ALine.ItemUseCount;
        case occPrice:
            // For living kind 1 the price cell follows the discount right and the discount cell is
            // closed. Kind 22 has both closed whatever the rights.
            if (ALine.LivingKind == 1)
                return ARights.Discounts;
            return ALine.LivingKind != 22 && ARights.Prices;
        case occDiscount:
            return ALine.LivingKind != 1 && ALine.LivingKind != 22 && ARights.Discounts;
        default:
            return false;
        }
    case 2:
        switch (AColumn) {
        case occCount:
            // The count closes when both flags are set, while the times below close on
            // ServiceUseInDepot alone.
            return !(ALine.ServiceUseInDepot && ALine.ServiceByInstances);
        case occTimes:
            return !ALine.ServiceUseInDepot;
        case occPrice:
            // Price mode 4 opens the price even to users without the price right.
            return ARights.Prices || ALine.ServicePriceMode == 4;
        case occDiscount:
            return ARights.Discounts;
        default:
            return false;
        }
    case 3:
        // Mode 3 lines ignore the rights altogether; the sum is the one closed column.
        return AColumn != occSumm;
    default:
        return false;
    }
}

QString OrderCalcLineDeleteRefusal(int AMode, int ALivingKind)
{
    // In mode 1 just living kinds 1 and 3 may go. Modes other than 1 and 4 are not refused.
    if (AMode == 1 && ALivingKind != 1 && ALivingKind != 3)
        return QStringLiteral("Эту запись нельзя удалить, т.к. она установлена автоматически по "
                              "выбранному прайсу. Вы можете использовать команду \"Добавить "
                              "особое\" для корректировки общей цены. Либо сменить прайс на "
                              "\"Ручной расчет\" и задать все позиции расчета самостоятельно");
    if (AMode == 4)
        return QStringLiteral("Эту запись нельзя удалить");
    return {};
}

QRect OrderFastSelectBoxRect(int AIndex, int AHeadWidth, int ABoxHeight)
{
    const int column = AIndex % 3;
    const int row = AIndex / 3;
    const int third = AHeadWidth / 3;
    // The 8 pixels are the gap between boxes, taken out of each box's width and added to each
    // row's step. Index 4 with a head width of 300 and a box height of 20 is column 1, row 1: x
    // 100, y 28, width 92.
    return QRect(column * third, row * (ABoxHeight + 8), third - 8, ABoxHeight);
}

// ---- clients

int OrderClientDiscount(int AOwnDiscount, qint64 AFinishedHours, int A61, int A62, int A63,
                        int A64)
{
    // Any non-zero own discount wins, even one smaller than the loyalty discount.
    if (AOwnDiscount != 0)
        return AOwnDiscount;
    int discount = 0;
    if (A61 != 0 && A62 != 0 && AFinishedHours >= A61)
        discount = A62;
    if (A63 != 0 && A64 != 0 && AFinishedHours >= A63)
        discount = std::max(A64, discount);
    return discount;
}

namespace
{

// The birthday's date in a year; 29 February is 28 February in a common year.
QDate OfrBirthdayIn(const QDate &ABirthday, int AYear)
{
    int day = ABirthday.day();
    // Without this the date would be invalid, and daysTo answers 0 for an invalid date, which
    // OrderBirthdayAnnounced would take for a birthday today.
    if (ABirthday.month() == 2 && day == 29 && !QDate::isLeapYear(AYear))
        day = 28;
    return QDate(AYear, ABirthday.month(), day);
}

} // namespace

bool OrderBirthdayAnnounced(TDateTime ABirthday, TDateTime AToday)
{
    // Zero stands for a birthday that is not set.
    if (ABirthday == 0)
        return false;
    const QDate birthday = QDateFromDate(ABirthday);
    const QDate today = QDateFromDate(AToday);
    if (!birthday.isValid() || !today.isValid())
        return false;
    // The neighbouring years catch the turn of the year: on 31 December a birthday on 1 January is
    // 364 or 365 days back in this year but 1 day ahead in the next.
    for (int year = today.year() - 1; year <= today.year() + 1; ++year) {
        const qint64 days = today.daysTo(OfrBirthdayIn(birthday, year));
        if (days >= -1 && days <= 1)
            return true;
    }
    return false;
}

QString OrderBirthdayMessage(TDateTime ABirthday)
{
    // The date is not tested here; a true answer from OrderBirthdayAnnounced guarantees that it is
    // set and valid. Months count from 1 and the list of names from 0, hence the subtraction.
    const QDate birthday = QDateFromDate(ABirthday);
    return QStringLiteral("У клиента день рождения - %1 %2")
        .arg(birthday.day())
        .arg(GenitiveMonthNames().value(birthday.month() - 1));
}

// ---- finishing and cancelling

bool OrderFinishWarnsUnpaid(int AState, int APrevState, TMoney APrice, TMoney APaid)
{
    // Asks on the change into state 4, not again for an order already finished. Overpayment warns
    // too, since any difference counts.
    return AState == 4 && APrevState != 4 && APrice != APaid;
}

bool OrderFinishOffersToday(TDateTime AToday, TDateTime ADateTo)
{
    // Compares days, so a finish later today offers nothing.
    return DateOf(AToday) < DateOf(ADateTo);
}

TOrderCancelEnabled OrderCancelEnabled(TOrderCancelInput &AInput)
{
    TOrderCancelEnabled e;
    e.PenaltyEdit = AInput.Penalty;
    e.AddPenaltyBSO = AInput.Penalty && AInput.BSOModule;
    // Has to come before BSOEdit is worked out: with the module on, unchecking the penalty would
    // otherwise leave a checked box behind and the form choice enabled.
    if (!e.AddPenaltyBSO)
        AInput.AddPenaltyBSO = false;
    e.BSOEdit = AInput.BSOModule && AInput.AddPenaltyBSO;
    return e;
}

QString OrderCancelCheck(const TOrderCancelInput &AInput, TOrderCancelResult &AResult,
                         TOrderCancelFocus &AFocus)
{
    AFocus = ocfNone;
    // Cleared first and filled after the last check, so a refusal leaves an empty result.
    AResult = {};
    const QString text = AInput.PenaltyText.trimmed();
    TMoney amount;
    // The text is tested even when Penalty is off, so an unreadable amount left in the edit still
    // refuses.
    if (!text.isEmpty() && !TryTextToCurr(text, amount)) {
        AFocus = ocfPenalty;
        try {
            // Called for the wording of its exception; the text below serves if it does not throw.
            TextToCurr(text);
        } catch (const Exception &E) {
            return E.Message();
        }
        return QStringLiteral("Не удается преобразовать текст \"%1\" в денежное значение")
            .arg(text);
    }
    if (AInput.Penalty && text.isEmpty()) {
        AFocus = ocfPenalty;
        return QStringLiteral("Значение нужно задать");
    }
    // Repeats the full condition instead of relying on OrderCancelEnabled having cleared the box,
    // so a leftover check mark asks for no form.
    const bool addBSO = AInput.BSOModule && AInput.Penalty && AInput.AddPenaltyBSO;
    if (addBSO && AInput.BSO.isEmpty()) {
        AFocus = ocfBSO;
        return QStringLiteral("Нужно выбрать БСО");
    }
    AResult.Penalty = AInput.Penalty;
    // An amount typed while Penalty is off is dropped, and PenaltyAmount keeps its default.
    if (AInput.Penalty)
        AResult.PenaltyAmount = amount;
    AResult.BackBSO = AInput.BSOModule && AInput.BackBSO;
    if (addBSO)
        AResult.PenaltyBSO = AInput.BSO;
    return {};
}
