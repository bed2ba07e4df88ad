#pragma once
// The rules of the order dialog that need no window: the period read from the
// date pickers and time edits and its length, the caption, which head
// controls a state shows, when a stale calculation is refreshed at once,
// which cells of the calculation may be edited and which lines deleted, the
// loyalty discount, birthdays, the questions on finishing an order, and the
// rules of the cancel dialog. The dialog (src/forms/orders) renders them.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "orders/pricing/unOrderPricing.h"

#include <QRect>
#include <QString>

// Kinds of orders the dialog edits.
enum : int {
    okItems = 0,            // rooms or beds over a period
    okServicesAndGoods = 5, // services and goods only, one day, no items
};

// ---- opening

// A new order from the orders section: today to today when "NewOrdersDateTo"
// is 1, else to the same time tomorrow.
TDateTimePeriod NewOrderPeriod(TDateTime AToday, int ANewOrdersDateTo);
// The price number of a new order from the general value "42": "5", "4",
// "3", "2" and "-1" give that number, anything else 0.
int DefaultOrderPriceNumber(const QString &AValue);
// The state of a new order by "NewOrdersState": 0 reserved, 1 living,
// otherwise living once the order has started. A services-and-goods order
// is living.
int NewOrderState(int AKind, int ANewOrdersState, TDateTime AToday, TDateTime AStartDate);
// A new order opens priced by the hour when the hourly module is on, times
// were given and the valid period is shorter than a day.
bool NewOrderPricedHourly(bool AHourlyModule, bool ATimeSpecified, bool APeriodValid,
                          const TDateTimePeriod &APeriod);

// Which of the items buttons show, by the program setting
// "OrderFormSelectItemsButton" (0 to 3).
struct TOrderItemsButtons {
    bool Select = true;
    bool Add = false;
    bool Delete = false;
    // "Добавить" takes the place of "Выбрать"; "Удалить" the old place of
    // "Добавить".
    bool AddInSelectPlace = false;
    bool DeleteInAddPlace = false;
    // The list shows a delete button of its own.
    bool ListDeleteButton = false;
};
TOrderItemsButtons OrderItemsButtons(int ASetting);

// What the order's stored state leaves of the state radios: repair hides
// them all and locks the items; other states may not become repair;
// unprocessed and temporary orders may not be finished, finished ones not
// cancelled; a new order may not be cancelled.
struct TOrderStateRadios {
    bool Hidden = false;
    bool ItemsLocked = false;
    bool RepairEnabled = true;
    bool LeavedEnabled = true;
    bool CancelledEnabled = true;
};
TOrderStateRadios OrderStateRadios(bool ANewOrder, int AStoredState);

// A prepaid order keeps its start, end and cancel state for the users who
// hold the rights "Orders.DateFrom", "Orders.DateTo" and "Orders.Cancel".
struct TOrderPrepaidLocks {
    bool DateFrom = false;
    bool DateTo = false;
    bool Cancel = false;
};
TOrderPrepaidLocks OrderPrepaidLocks(TMoney APriceReceived, bool ADateFromRight,
                                     bool ADateToRight, bool ACancelRight);

// ---- period

// The head's inputs: the picker days and the texts of the time edits (a
// text without a digit is an empty edit).
struct TOrderPeriodInput {
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    QString TimeFrom;
    QString TimeTo;
    TDateTime DefaultStartTime = 0.5;
    TDateTime DefaultFinishTime = 0.5;
};
struct TOrderPeriodParts {
    TDateTime DateFrom = 0;
    TDateTime TimeFrom = 0;
    TDateTime DateTo = 0;
    TDateTime TimeTo = 0;
    TDateTimePeriod Period;
};
extern const QString OrderBadStartTimeMessage;  // "Время начала задано неверно"
extern const QString OrderBadFinishTimeMessage; // "Время окончания задано неверно"
extern const QString OrderBadIntervalMessage;
// Reads the period; a bad time or a finish not after the start raises
// (EConvertError) with ARaise, else answers false with the parts read.
bool GetOrderPeriod(const TOrderPeriodInput &AInput, bool ARaise, TOrderPeriodParts &AParts);
// Whether the edit's text holds a digit (an edit showing only its mask is
// empty).
bool OrderTimeTextEmpty(const QString &AText);
// The time of an edit's text ("hh:nn"); false for a text that is no time.
bool TryOrderTimeText(const QString &AText, TDateTime &ATime);
// "hh:nn".
QString OrderTimeText(TDateTime ATime);
// The period, or, when it does not read, the picker days with the default
// times.
TDateTimePeriod OrderPeriodOrDefault(const TOrderPeriodInput &AInput);
// A period's edge as documents write it: the short date, and with the
// hourly module the time "hh:nn" when asked or when the two edges' times
// differ.
QString FormatPeriodEdge(bool AHourlyModule, bool AWithTime, TDateTime AValue, TDateTime AOther);
// The period widened by the bound orders' joint period (open ends ignored).
TDateTimePeriod OrderFullPeriod(const TDateTimePeriod &AOwn, const TDateTimePeriod &ABinded);
// The period's hours and its count in the tariffication's units (TimeMode): whole
// months plus one, hours, or days rounded up. False (both 0) for an invalid
// or empty period.
bool OrderPeriodLength(bool APeriodValid, const TDateTimePeriod &APeriod, int ATimeMode,
                       double &AHours, double &ACount);
// A start moved onto or past the finish date pushes the finish to a day
// after the start; answers the finish day.
TDateTime OrderFinishAfterStartMoved(TDateTime ANewDateFrom, TDateTime ADateTo);

// ---- caption

struct TOrderCaptionData {
    int Kind = okItems;
    // The state of the selected radio (2 when the repair radio is).
    int State = 0;
    QString Key;
    bool PeriodValid = true;
    double Hours = 0;
    int BindedDayCount = 0;
    int Places = 0;
    TMoney Price;
    TMoney Paid;
};
// "Бронь 123456        1 сут.        2 места        Оплачено 0 из 3 000, к
// оплате 3 000" and the like.
QString OrderFormCaption(const TOrderCaptionData &AData);
// The word of a state in the caption.
QString OrderStateCaptionWord(int AState);

// ---- what a state shows

struct TOrderHeadInput {
    int Kind = okItems;
    int State = 0;
    bool ClientsModule = true;
    bool PromoutersModule = true;
    bool PromoSalaryOnSaleActive = true;
};
struct TOrderHeadVisibility {
    bool Clients = true;
    bool Places = true;
    bool Promouter = true;
    bool PromoSalaryOnSale = true;
    bool CalcTab = true;
    bool PrePrice = false;
    // The tabs of invoices, forms, payments, messages, additional values,
    // each also under the condition it was made under.
    bool Tabs = true;
};
TOrderHeadVisibility OrderHeadVisibility(const TOrderHeadInput &AInput);
// The additional tab shows, unless in repair, with the agreement field or
// for an auto-prolonged ordinary order with the prolongation module.
bool OrderAdditsTabVisible(bool ARepair, bool AAgreementActive, int AKind, bool AProlongModule,
                           bool AAutoProlong);

// ---- the calculation

// What a change of the head does to a stale calculation.
enum TOrderRecalc {
    orcNothing,  // not showing, in repair or locked
    orcNow,      // a new order, or "NeedUpdateCalc" 2
    orcStaleBar, // the pink bar asks for it
};
TOrderRecalc OrderRecalcAction(bool AShowing, bool ARepair, int ALockCount, bool ANewOrder,
                               int ANeedUpdateCalcSetting);

// A calculation line as the cell rules see it.
struct TOrderCalcLineInfo {
    int Mode = 0;
    int LivingKind = 0;
    bool ItemUseCount = false;       // the line's item exists and is counted
    bool ServiceUseInDepot = false;  // kept in the warehouse
    bool ServiceByInstances = false; // kept by instances
    int ServicePriceMode = 0;        // 4: priced individually
};
enum TOrderCalcColumn { occCount, occTimes, occPrice, occDiscount, occSumm, occOther };
struct TOrderCalcRights {
    bool Prices = true;    // "Orders.Prices"
    bool Discounts = true; // "Orders.Discounts"
};
bool OrderCalcCellEditable(const TOrderCalcLineInfo &ALine, TOrderCalcColumn AColumn,
                           const TOrderCalcRights &ARights);
// Why a line may not be deleted; empty when it may.
QString OrderCalcLineDeleteRefusal(int AMode, int ALivingKind);

// At most six services get fast-select boxes, three to a row across the
// head's width.
constexpr int OrderFastSelectLimit = 6;
QRect OrderFastSelectBoxRect(int AIndex, int AHeadWidth, int ABoxHeight);

// ---- clients

// A client's discount: its own, else the loyalty discount earned by the
// whole hours of its finished orders against the general values "61"/"62"
// and "63"/"64" (a pair counts when both are set).
int OrderClientDiscount(int AOwnDiscount, qint64 AFinishedHours, int A61, int A62, int A63,
                        int A64);
// Whether the birthday falls yesterday, today or tomorrow (calendar days,
// across the new year; 29 February counts as 28 February in a common year).
bool OrderBirthdayAnnounced(TDateTime ABirthday, TDateTime AToday);
// "У клиента день рождения - 5 января".
QString OrderBirthdayMessage(TDateTime ABirthday);

// ---- finishing and cancelling

// Finishing an order whose price differs from what was paid warns; the
// finish may then move to today when it lies ahead.
bool OrderFinishWarnsUnpaid(int AState, int APrevState, TMoney APrice, TMoney APaid);
bool OrderFinishOffersToday(TDateTime AToday, TDateTime ADateTo);
extern const QString OrderPenaltyLineName; // "Неустойка за аннулирование заказа"

// The cancel dialog's controls and its answer.
struct TOrderCancelInput {
    bool Penalty = false;
    QString PenaltyText;
    bool BSOModule = false;
    bool BackBSO = true;
    bool AddPenaltyBSO = false;
    TID BSO;
};
struct TOrderCancelEnabled {
    bool PenaltyEdit = false;
    bool AddPenaltyBSO = false;
    bool BSOEdit = false;
};
// The enabled controls; an "add a form" box that becomes disabled is
// unchecked in AInput.
TOrderCancelEnabled OrderCancelEnabled(TOrderCancelInput &AInput);
struct TOrderCancelResult {
    bool Penalty = false;
    TMoney PenaltyAmount;
    bool BackBSO = false;
    TID PenaltyBSO;
};
// The control OK refuses on.
enum TOrderCancelFocus { ocfNone, ocfPenalty, ocfBSO };
// OK: a penalty without an amount refuses with "Значение нужно задать", an
// amount that is no money with the conversion error, a form asked for and
// not chosen with "Нужно выбрать БСО". Answers the error (empty when the
// dialog may close) and fills AResult.
QString OrderCancelCheck(const TOrderCancelInput &AInput, TOrderCancelResult &AResult,
                         TOrderCancelFocus &AFocus);
