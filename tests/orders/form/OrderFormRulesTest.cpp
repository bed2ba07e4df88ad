// The order dialog's rules that need no window.
#include "orders/form/unOrderFormRules.h"

#include "base/process/cuExceptions.h"

#include <gtest/gtest.h>

#include <QDate>

namespace
{

// Dates are counted in days, with the time of day as the fraction: +0.5 is noon and +1.0 / 24 is
// one hour later. A fixed day keeps the results independent of the clock.
constexpr TDateTime kOfrDay = 45292; // 2024-01-01

// The times go in as raw edit text, so the tests can pass empty masks and bad input. The finish
// day is ADays after the start, and 0 puts both on one day. The defaults are 14:00 for the start
// and 12:00 for the finish.
TOrderPeriodInput OfrInput(const QString &AFrom, const QString &ATo, TDateTime ADays = 1)
{
    TOrderPeriodInput in;
    in.DateFrom = kOfrDay;
    in.DateTo = kOfrDay + ADays;
    in.TimeFrom = AFrom;
    in.TimeTo = ATo;
    in.DefaultStartTime = EncodeTime(14, 0);
    in.DefaultFinishTime = EncodeTime(12, 0);
    return in;
}

} // namespace

TEST(OrderFormRules, NewOrdersEndTodayOnlyWithSettingOne)
{
    // The fraction 0.7 is 16:48, and both ends come out as whole days. Setting 1 ends the order on
    // the day it starts; 2 and 0 end it a day later.
    EXPECT_EQ(NewOrderPeriod(kOfrDay + 0.7, 1).Finish, kOfrDay);
    EXPECT_EQ(NewOrderPeriod(kOfrDay + 0.7, 2).Finish, kOfrDay + 1);
    EXPECT_EQ(NewOrderPeriod(kOfrDay + 0.7, 0).Finish, kOfrDay + 1); // unset
    EXPECT_EQ(NewOrderPeriod(kOfrDay + 0.7, 1).Start, kOfrDay);
}

TEST(OrderFormRules, NewOrderStatePriceNumberAndHourlyTariffication)
{
    // For services and goods the state is 1 even with setting 0 and a period of three days.
    EXPECT_EQ(NewOrderState(okServicesAndGoods, 0, kOfrDay, kOfrDay + 3), 1);
    EXPECT_EQ(NewOrderState(okItems, 0, kOfrDay, kOfrDay), 0);
    EXPECT_EQ(NewOrderState(okItems, 1, kOfrDay, kOfrDay + 3), 1);
    // Setting 2 looks at the period: an order that starts and ends on one day gets state 1, while
    // one that ends the next day gets 0. Setting 1 gives state 1 for a period of three days too.
    EXPECT_EQ(NewOrderState(okItems, 2, kOfrDay, kOfrDay), 1);
    EXPECT_EQ(NewOrderState(okItems, 2, kOfrDay, kOfrDay + 1), 0);
    // The text "1", "10", an empty text and a text that is no number all fall back to 0. The
    // values 5, 2 and -1 are kept.
    for (auto [text, number] : {std::pair{"5", 5}, {"-1", -1}, {"2", 2}, {"1", 0}, {"10", 0},
                                {"", 0}, {"x", 0}})
        EXPECT_EQ(DefaultOrderPriceNumber(QString::fromLatin1(text)), number) << text;
    const TDateTimePeriod fourHours{kOfrDay + 0.5, kOfrDay + 0.5 + 4.0 / 24};
    // Four hours are priced hourly only with both of the first two flags on. The last check has
    // the flags on but a period of a full 24 hours, and that is not priced hourly.
    EXPECT_TRUE(NewOrderPricedHourly(true, true, true, fourHours));
    EXPECT_FALSE(NewOrderPricedHourly(false, true, true, fourHours));
    EXPECT_FALSE(NewOrderPricedHourly(true, false, true, fourHours));
    EXPECT_FALSE(NewOrderPricedHourly(true, true, true, {kOfrDay + 0.5, kOfrDay + 1.5}));
}

TEST(OrderFormRules, ItemsButtonsBySetting)
{
    const TOrderItemsButtons b0 = OrderItemsButtons(0);
    EXPECT_TRUE(b0.Select && !b0.Add && !b0.Delete && !b0.ListDeleteButton);
    // Setting 3 drops Select, so Add moves into its place and Delete into the place of Add. With
    // setting 2 both Select and Add are shown, so Add stays where it is.
    const TOrderItemsButtons b3 = OrderItemsButtons(3);
    EXPECT_TRUE(!b3.Select && b3.Add && b3.Delete && b3.AddInSelectPlace && b3.DeleteInAddPlace &&
                b3.ListDeleteButton);
    const TOrderItemsButtons b2 = OrderItemsButtons(2);
    EXPECT_TRUE(b2.Select && b2.Add && !b2.AddInSelectPlace);
}

TEST(OrderFormRules, StoredStateLimitsTheRadiosAndPrepaidOrdersTheirHead)
{
    // State 2 is repair: the whole group of radios is hidden and the items are locked.
    const TOrderStateRadios repair = OrderStateRadios(false, 2);
    EXPECT_TRUE(repair.Hidden && repair.ItemsLocked);
    // In state 6 the group stays visible, but neither repair nor leaving can be chosen.
    const TOrderStateRadios temporary = OrderStateRadios(false, 6);
    EXPECT_TRUE(!temporary.Hidden && !temporary.RepairEnabled && !temporary.LeavedEnabled);
    EXPECT_FALSE(OrderStateRadios(false, 4).CancelledEnabled);
    // With the first argument true, cancelling is barred in state 0 while repair stays open.
    EXPECT_FALSE(OrderStateRadios(true, 0).CancelledEnabled);
    EXPECT_TRUE(OrderStateRadios(true, 0).RepairEnabled);

    // A prepaid amount locks the start date but leaves the finish date and cancelling free. The
    // second check clears the flags along with the amount, so it covers the case with nothing set.
    const TOrderPrepaidLocks paid = OrderPrepaidLocks(TMoney::FromDouble(100), false, true, true);
    EXPECT_TRUE(paid.DateFrom && !paid.DateTo && !paid.Cancel);
    EXPECT_FALSE(OrderPrepaidLocks(TMoney(), false, false, false).DateFrom);
}

TEST(OrderFormRules, PeriodTakesDefaultTimesForEmptyEditsAndRefusesBadOnes)
{
    TOrderPeriodParts parts;
    // Both an underscore mask and a blank mask count as empty, so the default times are used:
    // 14:00 on the first day to 12:00 on the next.
    ASSERT_TRUE(GetOrderPeriod(OfrInput(QStringLiteral("__:__"), QStringLiteral("  :  ")), true,
                               parts));
    EXPECT_DOUBLE_EQ(parts.Period.Start, kOfrDay + EncodeTime(14, 0));
    EXPECT_DOUBLE_EQ(parts.Period.Finish, kOfrDay + 1 + EncodeTime(12, 0));
    double hours = 0, count = 0;
    // From 14:00 to 12:00 the next day is 22 hours, which is charged as one day. Both results are
    // compared exactly, with no tolerance for the fractions of a day behind them.
    ASSERT_TRUE(OrderPeriodLength(true, parts.Period, otmDays, hours, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hours, 22);

    struct Case {
        const char *From, *To;
        int Days;
        QString Error;
    };
    // The half-typed "1_:3_" is an error and not an empty edit. On a single day a finish before
    // the start is refused, and so is one equal to it, since the period would have no length.
    const Case cases[] = {
        {"25:00", "", 1, OrderBadStartTimeMessage},
        {"10:00", "1_:3_", 1, OrderBadFinishTimeMessage},
        {"15:00", "11:00", 0, OrderBadIntervalMessage},
        {"12:00", "12:00", 0, OrderBadIntervalMessage},
    };
    for (const Case &c : cases) {
        const TOrderPeriodInput in =
            OfrInput(QString::fromLatin1(c.From), QString::fromLatin1(c.To), c.Days);
        // With the second argument false a bad period is reported by the result alone. With true
        // the same input throws, and the message must name the exact fault.
        EXPECT_FALSE(GetOrderPeriod(in, false, parts)) << c.From;
        try {
            GetOrderPeriod(in, true, parts);
            ADD_FAILURE() << c.From;
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message(), c.Error);
        }
    }
    // The fallback: the picker days with the default times.
    const TDateTimePeriod p = OrderPeriodOrDefault(OfrInput(QStringLiteral("99:99"), {}, 0));
    // "99:99" is not a time, so the default 14:00 replaces it and nothing is thrown.
    EXPECT_DOUBLE_EQ(p.Start, kOfrDay + EncodeTime(14, 0));
}

TEST(OrderFormRules, LengthCountsDaysRoundedUpHoursAndMonths)
{
    double hours = 0, count = 0;
    // Noon to 13:00 the next day is 25 hours. By days the started second day counts in full, which
    // gives 2; by hours the count is 25.
    const TDateTimePeriod p25{kOfrDay + 0.5, kOfrDay + 1.5 + 1.0 / 24};
    ASSERT_TRUE(OrderPeriodLength(true, p25, otmDays, hours, count));
    EXPECT_EQ(hours, 25);
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(OrderPeriodLength(true, p25, otmHours, hours, count));
    EXPECT_EQ(count, 25);
    // 61 days from 1 January 2024 reach 2 March: 31 + 29 make two full months, and the extra day
    // starts a third.
    ASSERT_TRUE(OrderPeriodLength(true, {kOfrDay, kOfrDay + 61}, otmMonths, hours, count));
    EXPECT_EQ(count, 3);
    // With the first argument false the call fails and sets count to 0, so the 3 from the call
    // before does not remain.
    EXPECT_FALSE(OrderPeriodLength(false, p25, otmDays, hours, count));
    EXPECT_EQ(count, 0);
    // Full period: the bound orders widen both ends; open ends do not.
    const TDateTimePeriod full = OrderFullPeriod({kOfrDay + 3, kOfrDay + 5}, {kOfrDay, 0});
    // The bound period starts three days earlier, so its start wins. Its finish is 0, which means
    // an open end, so the order's own finish on day 5 stays.
    EXPECT_EQ(full.Start, kOfrDay);
    EXPECT_EQ(full.Finish, kOfrDay + 5);
    // A start on the finish date pushes the finish; before it nothing moves.
    EXPECT_EQ(OrderFinishAfterStartMoved(kOfrDay + 3, kOfrDay + 3), kOfrDay + 4);
    // The new finish is the day after the start's day, without the time: 4.5 becomes 5, not 5.5.
    EXPECT_EQ(OrderFinishAfterStartMoved(kOfrDay + 4.5, kOfrDay + 3), kOfrDay + 5);
    EXPECT_EQ(OrderFinishAfterStartMoved(kOfrDay + 1, kOfrDay + 3), kOfrDay + 3);
}

TEST(OrderFormRules, CaptionShowsStateKeyLengthPlacesAndPayment)
{
    TOrderCaptionData d;
    d.Key = QStringLiteral("123456");
    d.Hours = 24;
    d.Places = 2;
    d.Price = TMoney::FromDouble(3000);
    // The parts of the caption are set apart by eight spaces, and the expected texts are put
    // together with the same gap.
    const QString gap(8, QLatin1Char(' '));
    // State is left at its default, which reads as a booking. Nothing is paid, so the whole 3000
    // is due; the thousands are parted by a no-break space.
    EXPECT_EQ(OrderFormCaption(d), QStringLiteral("Бронь 123456") + gap + HoursToText(24) + gap +
                                       QStringLiteral("2 места") + gap +
                                       QStringLiteral("Оплачено 0 из 3\u00A0000, к оплате 3\u00A0000"));
    d.PeriodValid = false;
    d.BindedDayCount = 3;
    d.State = 1;
    d.Paid = d.Price;
    EXPECT_EQ(OrderFormCaption(d), QStringLiteral("Выполняемый заказ 123456") + gap +
                                       QStringLiteral("??? (+ еще 3 сут.) ") + gap +
                                       QStringLiteral("2 места") + gap +
                                       QStringLiteral("Оплачено полностью 3\u00A0000"));
    // Repair drops the places and the payment, although both are still set in the data.
    d.State = 2;
    EXPECT_EQ(OrderFormCaption(d), QStringLiteral("Ремонт 123456") + gap +
                                       QStringLiteral("??? (+ еще 3 сут.) "));
    // Services and goods show neither length nor places. The payment remains, and state 1 is set
    // again because repair would hide it.
    d.Kind = okServicesAndGoods;
    d.State = 1;
    EXPECT_EQ(OrderFormCaption(d),
              QStringLiteral("Выполняемый заказ 123456") + gap + "Оплачено полностью 3\u00A0000");
}

// The number of places takes the Russian plural.
TEST(OrderFormRules, CaptionPlacesTakeThePlural)
{
    // The form depends on more than the last digit: 1 and 21 take the singular, but 11 takes the
    // same form as 5. 102 follows 2.
    const struct {
        int Places;
        const char *Text;
    } cases[] = {{1, "1 место"},   {2, "2 места"},   {4, "4 места"},   {5, "5 мест"},
                 {11, "11 мест"},  {21, "21 место"}, {22, "22 места"}, {0, "0 мест"},
                 {102, "102 места"}};
    const QString gap(8, QLatin1Char(' '));
    for (const auto &c : cases) {
        TOrderCaptionData d;
        d.Key = QStringLiteral("7");
        d.Hours = 24;
        d.Places = c.Places;
        // The gaps on both sides make the match exact. Without them "1 место" would also be found
        // in "21 место", and "5 мест" in "5 места".
        EXPECT_TRUE(OrderFormCaption(d).contains(gap + QString::fromUtf8(c.Text) + gap))
            << OrderFormCaption(d).toStdString();
    }
}

TEST(OrderFormRules, RepairHidesTheGuestsAgentAndCalculation)
{
    TOrderHeadInput in;
    in.State = 2;
    const TOrderHeadVisibility repair = OrderHeadVisibility(in);
    // Joined with "or", so a single visible part fails the check.
    EXPECT_FALSE(repair.Clients || repair.Places || repair.Promouter || repair.CalcTab ||
                 repair.PrePrice || repair.Tabs);
    // The input is reused with state 0, so the guests and the calculation come back. The places
    // stay hidden because of the kind, and the agent because its module is off.
    in.State = 0;
    in.Kind = okServicesAndGoods;
    in.PromoutersModule = false;
    const TOrderHeadVisibility v = OrderHeadVisibility(in);
    EXPECT_TRUE(v.Clients && !v.Places && !v.Promouter && v.CalcTab && v.PrePrice);
    // The first two calls differ only in the last argument, which here decides whether the tab is
    // shown. The third sets both leading flags and hides the tab even with that argument on.
    EXPECT_TRUE(OrderAdditsTabVisible(false, false, okItems, true, true));
    EXPECT_FALSE(OrderAdditsTabVisible(false, false, okItems, true, false));
    EXPECT_FALSE(OrderAdditsTabVisible(true, true, okItems, true, true));
}

TEST(OrderFormRules, NewOrdersRecalculateAtOnceStoredOnesShowTheBar)
{
    // The fourth argument marks a new order, which recalculates at once even with setting 0. A
    // stored order does so only with setting 2, while 0 and 1 show the bar.
    EXPECT_EQ(OrderRecalcAction(true, false, 0, true, 0), orcNow);
    EXPECT_EQ(OrderRecalcAction(true, false, 0, false, 0), orcStaleBar);
    EXPECT_EQ(OrderRecalcAction(true, false, 0, false, 1), orcStaleBar);
    EXPECT_EQ(OrderRecalcAction(true, false, 0, false, 2), orcNow);
    // This and the next two checks use a new order and setting 2, which would otherwise
    // recalculate. Repair, a non-zero third argument or a false first one each stops it.
    EXPECT_EQ(OrderRecalcAction(true, true, 0, true, 2), orcNothing); // repair
    EXPECT_EQ(OrderRecalcAction(true, false, 1, true, 2), orcNothing);
    EXPECT_EQ(OrderRecalcAction(false, false, 0, true, 2), orcNothing);
}

TEST(OrderFormRules, CalculationCells)
{
    // The two rights are separate. The table gives a discount line's price to the second one
    // alone: {false, true} can edit it and {true, false} cannot.
    const TOrderCalcRights all{true, true}, none{false, false};
    struct Case {
        TOrderCalcLineInfo Line;
        TOrderCalcColumn Column;
        TOrderCalcRights Rights;
        bool Editable;
    };
    // The braces hold the line's mode and then its kind. The variants below are copies with one
    // more flag set, so each pair of cases shows what that flag alone changes.
    TOrderCalcLineInfo living{1, 0};
    TOrderCalcLineInfo counted = living;
    counted.ItemUseCount = true;
    TOrderCalcLineInfo discount{1, 1}, fee{1, 22};
    TOrderCalcLineInfo goods{2};
    goods.ServiceUseInDepot = true;
    // Goods let the count be edited, but not when they are kept by instances: there the count
    // follows from the instances chosen.
    TOrderCalcLineInfo instances = goods;
    instances.ServiceByInstances = true;
    TOrderCalcLineInfo individual{2};
    // Price mode 4 opens the price even to a user with no rights, while ordinary goods keep it
    // closed.
    individual.ServicePriceMode = 4;
    const Case cases[] = {
        {living, occCount, all, false},      {counted, occCount, all, true},
        {living, occTimes, all, false},      {living, occPrice, all, true},
        {living, occPrice, none, false},     {discount, occPrice, {false, true}, true},
        {discount, occPrice, {true, false}, false},
        {discount, occDiscount, all, false}, {fee, occPrice, all, false},
        {fee, occDiscount, all, false},      {living, occDiscount, {true, false}, false},
        {goods, occCount, all, true},        {instances, occCount, all, false},
        {goods, occTimes, all, false},       {TOrderCalcLineInfo{2}, occTimes, all, true},
        {goods, occPrice, none, false},      {individual, occPrice, none, true},
        {goods, occDiscount, {true, false}, false},
        {TOrderCalcLineInfo{3}, occOther, none, true},
        {TOrderCalcLineInfo{3}, occSumm, all, false},
        {TOrderCalcLineInfo{4}, occPrice, all, false},
        {TOrderCalcLineInfo{6}, occCount, all, false},
    };
    int i = 0;
    for (const Case &c : cases)
        EXPECT_EQ(OrderCalcCellEditable(c.Line, c.Column, c.Rights), c.Editable) << "case " << i++;
}

TEST(OrderFormRules, AutomaticLinesRefuseDeletion)
{
    // The refusal text doubles as the verdict: an empty one means the line may be deleted. For
    // kinds 0 and 22 of mode 1 the text also names the command to use instead.
    EXPECT_TRUE(OrderCalcLineDeleteRefusal(1, 0).contains(QStringLiteral("\"Добавить особое\"")));
    EXPECT_TRUE(OrderCalcLineDeleteRefusal(1, 2).startsWith(QStringLiteral("Эту запись нельзя")));
    EXPECT_TRUE(OrderCalcLineDeleteRefusal(1, 22).contains(QStringLiteral("\"Ручной расчет\"")));
    EXPECT_EQ(OrderCalcLineDeleteRefusal(4, 0), QStringLiteral("Эту запись нельзя удалить"));
    // These are the lines a user may remove. In mode 1 that is kinds 1 and 3, and modes 2, 3 and 6
    // are tried with kind 0.
    for (auto [mode, kind] : {std::pair{1, 1}, {1, 3}, {2, 0}, {3, 0}, {6, 0}})
        EXPECT_TRUE(OrderCalcLineDeleteRefusal(mode, kind).isEmpty()) << mode << kind;
    // Boxes: three to a row.
    EXPECT_EQ(OrderFastSelectBoxRect(4, 900, 20), QRect(300, 28, 292, 20));
}

TEST(OrderFormRules, LoyaltyDiscountFromFinishedHours)
{
    // After the client's own discount and the finished hours come two pairs of threshold and
    // percent. 100 hours reach both 50 and 80, so 10 beats 5. With the second threshold at 200
    // only 5 is left, and 40 hours reach neither.
    EXPECT_EQ(OrderClientDiscount(0, 100, 50, 5, 80, 10), 10);
    EXPECT_EQ(OrderClientDiscount(0, 100, 50, 5, 200, 10), 5);
    EXPECT_EQ(OrderClientDiscount(0, 40, 50, 5, 80, 10), 0);
    EXPECT_EQ(OrderClientDiscount(0, 100, 50, 0, 80, 10), 10); // pair one unset
    EXPECT_EQ(OrderClientDiscount(3, 100, 50, 5, 80, 10), 3);  // its own
    // When both thresholds are reached the larger percent wins, not the later pair: 15 against 10
    // gives 15.
    EXPECT_EQ(OrderClientDiscount(0, 100, 50, 15, 80, 10), 15);
}

TEST(OrderFormRules, BirthdaysYesterdayTodayTomorrowAcrossTheYear)
{
    struct Case {
        QDate Birthday, Today;
        bool Announced;
    };
    // Only day and month count, one day either way, also across New Year. In 2023 a birthday on 29
    // February is announced on 27 February and 1 March, so it is treated as the 28th. In 2024 the
    // 29th exists, so the 27th is two days early.
    const Case cases[] = {
        {{1990, 5, 10}, {2024, 5, 11}, true},  {{1990, 5, 10}, {2024, 5, 9}, true},
        {{1990, 5, 10}, {2024, 5, 8}, false},  {{1990, 5, 10}, {2024, 5, 12}, false},
        {{1990, 1, 1}, {2024, 12, 31}, true},  {{1990, 12, 31}, {2024, 1, 1}, true},
        {{1990, 1, 2}, {2024, 12, 31}, false}, {{1992, 2, 29}, {2023, 2, 27}, true},
        {{1992, 2, 29}, {2023, 3, 1}, true},   {{1992, 2, 29}, {2024, 3, 1}, true},
        {{1992, 2, 29}, {2024, 2, 27}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrderBirthdayAnnounced(DateFromQDate(c.Birthday), DateFromQDate(c.Today)),
                  c.Announced)
            << c.Birthday.toString().toStdString() << " " << c.Today.toString().toStdString();
    // The message has the day without a leading zero and leaves out the year of birth.
    EXPECT_EQ(OrderBirthdayMessage(DateFromQDate({1990, 1, 5})),
              QStringLiteral("У клиента день рождения - 5 января"));
}

TEST(OrderFormRules, FinishingUnpaidWarnsAndOffersToday)
{
    const TMoney price = TMoney::FromDouble(3000);
    EXPECT_TRUE(OrderFinishWarnsUnpaid(4, 1, price, TMoney()));
    EXPECT_FALSE(OrderFinishWarnsUnpaid(4, 1, price, price));
    // With both state arguments at 4 the order is not being finished now, so there is no warning
    // although nothing is paid.
    EXPECT_FALSE(OrderFinishWarnsUnpaid(4, 4, price, TMoney()));
    // Today is offered only when the finish lies ahead; an order that ends today has nothing to
    // shorten.
    EXPECT_TRUE(OrderFinishOffersToday(kOfrDay, kOfrDay + 2));
    EXPECT_FALSE(OrderFinishOffersToday(kOfrDay, kOfrDay));
}

TEST(OrderFormRules, CancelDialog)
{
    TOrderCancelInput in;
    in.BSOModule = true;
    in.AddPenaltyBSO = true;
    // The call also corrects its input, so it has to run before AddPenaltyBSO is read below.
    TOrderCancelEnabled e = OrderCancelEnabled(in);
    EXPECT_FALSE(e.PenaltyEdit || e.AddPenaltyBSO || e.BSOEdit);
    EXPECT_FALSE(in.AddPenaltyBSO); // unchecked with the penalty

    TOrderCancelResult r;
    // r and focus are shared by the checks that follow, so each call has to set what its outcome
    // needs.
    TOrderCancelFocus focus = ocfNone;
    in.Penalty = true;
    // The returned text is the error, and an empty one means the input is accepted. On an error
    // focus names the field to return to. A penalty that is switched on needs an amount.
    EXPECT_EQ(OrderCancelCheck(in, r, focus), QStringLiteral("Значение нужно задать"));
    EXPECT_EQ(focus, ocfPenalty);
    in.PenaltyText = QStringLiteral("сто");
    EXPECT_FALSE(OrderCancelCheck(in, r, focus).isEmpty());
    EXPECT_EQ(focus, ocfPenalty);
    // The amount may hold a space between the thousands and a comma before the decimals: this text
    // is read as 1500.5.
    in.PenaltyText = QStringLiteral("1 500,50");
    // Set a second time because the first OrderCancelEnabled call cleared it while there was no
    // penalty.
    in.AddPenaltyBSO = true;
    e = OrderCancelEnabled(in);
    EXPECT_TRUE(e.PenaltyEdit && e.AddPenaltyBSO && e.BSOEdit);
    // The amount is valid now, so the check moves on to the form, which is required once
    // AddPenaltyBSO is on.
    EXPECT_EQ(OrderCancelCheck(in, r, focus), QStringLiteral("Нужно выбрать БСО"));
    EXPECT_EQ(focus, ocfBSO);
    in.BSO = QStringLiteral("bso1");
    EXPECT_TRUE(OrderCancelCheck(in, r, focus).isEmpty());
    EXPECT_TRUE(r.Penalty && r.BackBSO);
    EXPECT_EQ(r.PenaltyAmount, TMoney::FromDouble(1500.5));
    EXPECT_EQ(r.PenaltyBSO, QStringLiteral("bso1"));
    // Without the forms module: no forms either way.
    in.BSOModule = false;
    // The input still asks for a form and names one, and r still holds the last result. The check
    // must ignore the first and overwrite the second.
    EXPECT_TRUE(OrderCancelCheck(in, r, focus).isEmpty());
    EXPECT_FALSE(r.BackBSO);
    EXPECT_TRUE(r.PenaltyBSO.isEmpty());
}
