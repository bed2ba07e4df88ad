/*
 * Builds the clients table: its fields, the money, debt and order figures of a client, the print
 * macros, and the registration with modules and trigger events. A figure field is calculated by an
 * event that asks the table's TClientsFigures object, which scans the orders or the cash box once,
 * keeps sums per client and scans again when its pass is stale. The amount to pay and the state of
 * settlements are then derived from those fields. The debt date feeds the collected orders and the
 * balance to a day-by-day calculation that touches no table. Order states work differently: an
 * explicit call clears them and writes them anew from the orders.
 */
#include "model/persons/unClientsTable.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplates.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/services/unTriggerEvents.h"
#include "model/money/unCashboxTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/persons/unOrderFigures.h"
#include "model/persons/unPartnersTable.h"
#include "engine/tables/unTableLinks.h"

#include <QHash>

#include <map>

// Starts null, and its address, not its value, goes to the module, table and trigger
// registrations. Code reached before the table exists must allow for null, as FillClientsMacros
// does.
TTlmTable *ClientsTable = nullptr;

namespace
{

constexpr TLocalizedString sClientsClients{u"Clients", u"Клиенты"};
// The module that the VerificationAct.doc template needs, in place of ModuleClients.
constexpr int kVerificationActs = 8194;
// Together with kClientsMaxInt this spans the whole qint32 range, so the count fields get no
// narrower limit of their own.
constexpr qint32 kClientsMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kClientsMaxInt = std::numeric_limits<qint32>::max();

// The money a quotient rounds to, halves to even.
TMoney DivideMoney(TMoney AValue, int ADivisor)
{
    // Works on raw units, so no floating point enters. ADivisor must be positive, because the
    // doubled remainder is compared with it directly; CalcMinusDate passes at least 1.
    const qint64 raw = AValue.Raw();
    qint64 quotient = raw / ADivisor;
    const qint64 remainder = raw % ADivisor;
    const qint64 twice = 2 * (remainder < 0 ? -remainder : remainder);
    // C++ division truncates toward zero, so rounding moves the quotient away from zero, by the
    // sign of raw. With divisor 2, raw 5 gives quotient 2 and an exact half: 2 is even and stays.
    // Raw 7 gives 3, which is odd and becomes 4; raw -7 gives -3 and becomes -4.
    if (twice > ADivisor || (twice == ADivisor && quotient % 2 != 0))
        quotient += raw < 0 ? -1 : 1;
    return TMoney::FromRaw(quotient);
}

// A missing sum becomes an empty variant, which keeps "no money recorded" apart from a sum that
// comes to zero.
TVariant MoneyOrNull(const TNullableMoney &AValue)
{
    return AValue.HasValue ? TVariant(AValue.Value) : TVariant();
}

} // namespace

// ---------------------------------------------------------------- rules

TDateTime CalcMinusDate(const QList<TClientDebtOrder> &AOrders, TMoney ABalance)
{
    // Pool of money not tied to a day: the personal balance plus what orders were overpaid. A
    // negative balance reduces that pool, but creates no debt day by itself when the days are
    // paid.
    TMoney available = ABalance;
    // Keyed by whole day number, so orders that overlap add up on the same entry, and the sorted
    // map lets the second loop go from the earliest day to the latest.
    std::map<qint64, TDayValues> days;
    for (const TClientDebtOrder &order : AOrders) {
        const TDateTime start = order.DateFrom;
        // Equal dates would give the loop below no day at all, and the order's price would drop
        // out; such an order is treated as lasting one day.
        const TDateTime finish = order.DateTo == order.DateFrom ? start + 1 : order.DateTo;
        int count = order.Days;
        // The floors drop the time of day: a start of 10.6 and a finish of 13.4 give 13 - 10 = 3,
        // matching the loop's steps 10.6, 11.6 and 12.6. A positive Days from the order takes
        // precedence over the dates.
        if (count <= 0)
            count = std::max(1, int(std::floor(finish) - std::floor(start)));
        const TMoney share = DivideMoney(order.Price, count);
        // The order's own payment fills its days from the first onward. A price of 300 over 3 days
        // with 250 received puts 100, 100 and 50 on them, leaving the third day 50 short.
        TMoney received = order.PriceReceived;
        for (TDateTime d = start; d < finish; d += 1) {
            TDayValues &day = days[qint64(std::floor(d))];
            day.Day = std::floor(d);
            day.Price += share;
            if (share > received) {
                // The last partial amount goes to this day. A negative payment is not booked on a
                // day; it is set to zero on the next line and the remaining days get nothing.
                if (received > TMoney())
                    day.PriceReceived += received;
                received = TMoney();
            } else {
                day.PriceReceived += share;
                received -= share;
            }
        }
        // What is left after the order's last day is an overpayment and joins the pool. Rounding
        // can leave some too: 10 raw units over 3 days give shares of 3, so a full payment leaves
        // 1.
        if (received > TMoney())
            available += received;
    }
    // Days are settled in ascending order and money moves only to an earlier day, so a settled day
    // is not reopened and the first one left short is the answer. Example: day 1 costs 100 unpaid,
    // day 5 costs 100 fully paid, balance 0. Day 1 takes the 100 of day 5 and is covered; day 5
    // then has nothing to draw on and is returned. With a balance of 100 the result is 0.
    for (auto it = days.begin(); it != days.end(); ++it) {
        TDayValues &day = it->second;
        if (day.Price <= day.PriceReceived)
            continue;
        const TMoney debt = day.Price - day.PriceReceived;
        TMoney covered;
        // Payments of later days move to this one, the latest first.
        for (auto later = days.rbegin(); later != days.rend() && later->second.Day >= day.Day + 1;
             ++later) {
            // The whole payment of the later day may be taken, not just what exceeds its price.
            // That day can thereby fall into debt itself, which is found when the outer loop
            // reaches it.
            TDayValues &source = later->second;
            if (source.PriceReceived <= TMoney())
                continue;
            const TMoney toTake = debt - covered;
            // The source can cover all that is still missing: it keeps the rest and the search
            // ends. Otherwise it is emptied and the next earlier day is tried.
            if (toTake <= source.PriceReceived) {
                source.PriceReceived -= toTake;
                covered = debt;
                break;
            }
            covered += source.PriceReceived;
            source.PriceReceived = TMoney();
        }
        // The pool is used only after the later payments are exhausted, and what one day takes is
        // gone for the days after it. A pool of 30 against a missing 50 is spent in full and the
        // day stays 20 short.
        if (covered < debt) {
            if (available >= debt - covered) {
                available -= debt - covered;
                covered = debt;
            } else if (available > TMoney()) {
                covered += available;
                available = TMoney();
            }
        }
        day.PriceReceived += covered;
        if (day.Price > day.PriceReceived)
            return day.Day;
    }
    // Zero stands for "no debt" and is what CalcMinusDateField tests before it writes a date.
    return 0;
}

// Returns the position in the list, not a state: state 2 gives 0 and state 1 gives 6. An unlisted
// state gives -1, so a listed one replaces it in CalcOrderStates. The order of the array is the
// priority itself.
int OrderStateRank(int AState)
{
    static const int ranks[] = {2, 3, 4, 6, 5, 0, 1};
    for (int i = 0; i < int(std::size(ranks)); ++i)
        if (ranks[i] == AState)
            return i;
    return -1;
}

// ---------------------------------------------------------------- figures

// What the clients sum over the orders and the cash box, per client, from one
// pass over each; a pass is kept until its table changes.
class TClientsFigures
{
public:
    // The sums of one client. Price and PriceReceived may have no value while Counts is filled,
    // because an order's money goes to its first client and its count to all of its clients.
    struct TClientOrders {
        TNullableMoney Price;
        TNullableMoney PriceReceived;
        // Reserved, living, departed, cancelled.
        int Counts[4] = {};
        // One entry per order, or per split stay, on which this client comes first; empty for
        // someone who is only a further guest.
        QList<TClientDebtOrder> DebtOrders;
    };

    // Returns null for a client whom the pass added nothing for. The pointer leads into FOrders,
    // so it must be used at once and not kept: a later call may clear and refill the hash.
    const TClientOrders *OrdersOf(TTlmTable *AOrders, const TID &AClient)
    {
        if (FOrdersPass.Stale(AOrders)) {
            FOrders.clear();
            FillOrders(AOrders);
            // Marked done after the fill, so a scan that ends in an exception is not recorded as
            // complete.
            FOrdersPass.Done(AOrders);
        }
        auto it = FOrders.constFind(AClient);
        return it == FOrders.cend() ? nullptr : &it.value();
    }

    TNullableMoney BalanceOf(TCashboxTable *ACashbox, const TID &AClient)
    {
        if (FCashboxPass.Stale(ACashbox)) {
            FBalances.clear();
            TTableReadLock lock(ACashbox);
            TTlmRefField *client = ACashbox->Client();
            TTlmCurrencyField *money = ACashbox->Money();
            ACashbox->ForEachRead(
                [&] {
                    // Lines without an amount, and lines the cash box does not assign to the
                    // client balance, stay out of the sum.
                    if (money->IsNull() || !ACashbox->CurrentInClientBalance())
                        return;
                    FBalances[client->Value()].Add(money->Value());
                },
                {});
            FCashboxPass.Done(ACashbox);
        }
        // value() does not insert: a client without cash box lines gets a default-constructed sum
        // and the hash does not grow.
        return FBalances.value(AClient);
    }

private:
    void FillOrders(TTlmTable *AOrders)
    {
        TOrderFigureFields f(AOrders);
        // Without a clients field no order can be assigned to anyone. The pass still ends as done,
        // with an empty hash, so OrdersOf answers null.
        if (!f.Clients)
            return;
        TTableReadLock lock(AOrders);
        TIDs seen;
        AOrders->ForEachRead(
            [&] {
                const TIDs clients = f.Clients->Value();
                if (clients.isEmpty())
                    return;
                // Every part of a split stay carries the whole stay's money
                // (and its days): the stay counts once, on the part that
                // stands for it, as the orders' footer counts it, with the
                // stay's dates.
                const TID stay = f.Price ? AOrders->CurrentFooterGroup(f.Price) : TID();
                if (stay.isEmpty() || stay == AOrders->Cur()) {
                    // Money belongs to the first client alone, so adding up all clients does not
                    // count an order twice. An order of 1000 for A and B gives A 1000 and B no
                    // price. The reference is confined to this block because the counting loop
                    // below inserts into the same QHash, and growth may invalidate it.
                    TClientOrders &first = FOrders[clients.first()];
                    TClientDebtOrder debt;
                    if (f.Price && !f.Price->IsNull()) {
                        debt.Price = f.Price->Value();
                        first.Price.Add(debt.Price);
                    }
                    if (f.PriceReceived && !f.PriceReceived->IsNull()) {
                        debt.PriceReceived = f.PriceReceived->Value();
                        first.PriceReceived.Add(debt.PriceReceived);
                    }
                    // The stay's date is used when the record belongs to a stay and the stay field
                    // is filled; otherwise the record's own date is used, or 0 where the table
                    // lacks that field.
                    const auto date = [&](TTlmDateField *AStay, TTlmDateField *APart) {
                        TTlmDateField *field = !stay.isEmpty() && AStay && !AStay->IsNull() ? AStay : APart;
                        return field ? field->Value() : TDateTime(0);
                    };
                    debt.DateFrom = date(f.StayDateFrom, f.DateFrom);
                    debt.DateTo = date(f.StayDateTo, f.DateTo);
                    // 0 makes CalcMinusDate work out the number of days from the dates.
                    debt.Days = f.Days && !f.Days->IsNull() ? f.Days->Value() : 0;
                    first.DebtOrders.append(debt);
                }
                const int state = f.State && !f.State->IsNull() ? f.State->Value() : -1;
                // Maps states 0, 1, 4 and 3 to the slots of Counts, in that order. Other states,
                // or none, are not counted, though their money has been added above. This part
                // stands outside the stay check, so it runs for each part of a split stay.
                const int slot = state == 0 ? 0 : state == 1 ? 1 : state == 4 ? 2 : state == 3 ? 3 : -1;
                if (slot < 0)
                    return;
                // The list is shared by all records of the pass, so it is emptied for each one;
                // otherwise a client met in an earlier order would be skipped here.
                seen.clear();
                for (const TID &client : clients) {
                    // A client entered twice in one order is counted once.
                    if (seen.contains(client))
                        continue;
                    seen.append(client);
                    ++FOrders[client].Counts[slot];
                }
            },
            {});
    }

    // Each source has its own pass, so a change in the cash box does not force a new scan of the
    // orders, and the reverse.
    TSourcePass FOrdersPass;
    QHash<TID, TClientOrders> FOrders;
    TSourcePass FCashboxPass;
    QHash<TID, TNullableMoney> FBalances;
};

// ---------------------------------------------------------------- table

TClientsTable::TClientsTable() = default;
// Defined here because the header only forward-declares TClientsFigures, and std::unique_ptr needs
// the complete type to delete it.
TClientsTable::~TClientsTable() = default;

// The object is made on first use and lives as long as the table, which is what lets its passes
// serve later records.
TClientsFigures &TClientsTable::Figures()
{
    if (!FFigures)
        FFigures = std::make_unique<TClientsFigures>();
    return *FFigures;
}

void TClientsTable::Create()
{
    NeedModule(ModuleClients);
    SetImageIndex(24);
    SetTableCaption(LoadLocalizedString(sClientsClients));
    SetTableDescription(QStringLiteral("Таблица содержит данные обо всех клиентах."));
    SetTableUserAccessItemName(QStringLiteral("Clients"));
    SetFacadeSearchOrder(150);
    // Templates are set up only with a database. A template already in its group is left as it is,
    // so repeated runs add no duplicates.
    if (DataBase()) {
        TTemplateGroup *own = InitTemplateGroup(QStringLiteral("Client"));
        if (!own->TemplateByName(QStringLiteral("Client.doc")))
            own->AddTemplate(QStringLiteral("Client.doc"))->NeedModule(ModuleClients);
        TTemplateGroup *acts = Templates().NeedGroup(QStringLiteral("VerificationAct"),
                                                     QStringLiteral("Акт сверки"));
        if (!acts->TemplateByName(QStringLiteral("VerificationAct.doc")))
            acts->AddTemplate(QStringLiteral("VerificationAct.doc"))->NeedModule(kVerificationActs);
    }
    TCustomExtPersonsTable::Create();
}

TTlmTable *TClientsTable::CreateMarksTable()
{
    return CreateGroupsTable(QStringLiteral("ClientGroups"), QStringLiteral("C1"));
}

void TClientsTable::BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    TCustomExtPersonsTable::BeforeAddActualFromField(ACaption, AOptions);
    // Set after the base's call, so the filter option stands whatever the base does to the
    // options.
    AOptions.Include(foFilter);
}

void TClientsTable::CurrentMarksChanged()
{
    TCustomExtPersonsTable::CurrentMarksChanged();
    CallTriggerForCurrent(TriggerClientMarksChanged, tepkAutomatic);
}

void TClientsTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomExtPersonsTable::AfterPost(AInsertingIndex, AEditingIndex);
    if (AInsertingIndex >= 0 && !Loading() && !Importing())
        CallTriggerForCurrent(TriggerClientCreated);
}

void TClientsTable::CreateMainFields()
{
    TCustomExtPersonsTable::CreateMainFields();
    FPersonalDataAgreement =
        AddBooleanField(QStringLiteral("PersonalDataAgreement"),
                        QStringLiteral("Согласие на обработку персональных данных"), {foMinor});
    FPersonalDataAgreement->SetMacro(QStringLiteral("PDAGREEMENT"));
    FPersonalDataAgreement->SetDescription(
        QStringLiteral("Клиент предоставил согласие на обработку своих персональных данных."));
    FDiscount = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка на заказы"),
                                {foMinor});
    FDiscount->SetMacro(QStringLiteral("DISCOUNT"));
    FDiscount->SetDescription(QStringLiteral(
        "Здесь указывается значение, если клиент должен получать особую скидку на заказы."));
    FBlackList =
        AddBooleanField(QStringLiteral("BlackList"), QStringLiteral("В черном списке"),
                        {foHideByDefault, foFooterSummary, foFilter, foHideFilterInSelectForm});
    FBlackList->SetMacro(QStringLiteral("BLACKLIST"));
    FBlackList->SetDescription(
        QStringLiteral("Клиенты, находящиеся в черном списке, отмечаются особым значком. При "
                       "добавлении таких клиентов в заказ выдается предупреждение."));
    // The result field is this table's own name field, so a guardian is picked from the clients
    // themselves.
    FGuardian = AddLookupFieldByResultField(QStringLiteral("Guardian"),
                                            QStringLiteral("Законный представитель"),
                                            {foMinor, foLinkToSelfForceFillMacros}, NameField());
    FGuardian->ID()->SetMacro(QStringLiteral("GUARDIAN"));
    const QString guardian =
        QStringLiteral("Родитель или другой законный представитель. Указывается для ребенка.");
    FGuardian->ID()->SetDescription(guardian);
    FGuardian->Name()->SetDescription(guardian);
    AddUserDataFields(QStringLiteral("89"));
    CreateFigureFields();
}

// The fields are created in dependency order: the lists given to InitCalcByEvent hold pointers, so
// a source field must exist before the field that names it.
void TClientsTable::CreateFigureFields()
{
    const TTlmFieldOptions hidden{foHideByDefault, foFooterSummary};
    const TTlmFieldOptions colored{foHideByDefault, foFooterSummary, foPositiveNegativeColoring};
    const auto money = [&](const char *AName, const QString &ACaption,
                           const TTlmFieldOptions &AOptions, const char *AMacro) {
        TTlmCurrencyField *field =
            AddCurrencyField(QString::fromLatin1(AName), ACaption, AOptions);
        field->SetMacro(QString::fromLatin1(AMacro));
        return field;
    };
    const auto count = [&](const char *AName, const QString &ACaption, const char *AMacro,
                           const QString &ADescription) {
        TTlmIntegerField *field =
            AddIntegerField(QString::fromLatin1(AName), ACaption, hidden, kClientsMinInt, kClientsMaxInt);
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetDescription(ADescription);
        // One handler serves all the counts and tells them apart by the pointer. The pointer is
        // captured by value because the local variable is gone when the event runs.
        field->InitCalcByEvent({}, [this, field] { CalcOrderFigure(field); });
        return field;
    };

    FOrdersPrice = money("OrdersPrice", QStringLiteral("Стоимость заказов"), hidden, "ORDERSSUMM");
    FOrdersPrice->SetDescription(QStringLiteral("Суммарная стоимость заказов этого клиента."));
    FOrdersPrice->InitCalcByEvent({}, [this] { CalcOrderFigure(FOrdersPrice); });
    FOrdersPriceReceived = money("OrdersPriceReceived", QStringLiteral("Оплачено по заказам"),
                                 colored, "ORDERSSUMMRECEIVED");
    FOrdersPriceReceived->InitCalcByEvent({}, [this] { CalcOrderFigure(FOrdersPriceReceived); });
    FOrdersToPay =
        money("OrdersToPay", QStringLiteral("К оплате по заказам"), hidden, "ORDERSSUMMTOPAY");
    // With a price of 1000 and 400 received, 600 is left to pay. Both operands go in as variants,
    // so a missing sum reaches NullableSub as null and not as 0.
    FOrdersToPay->InitCalcByEvent({FOrdersPrice, FOrdersPriceReceived}, [this] {
        FOrdersToPay->SetAsVariant(
            NullableSub(FOrdersPrice->AsVariant(), FOrdersPriceReceived->AsVariant()));
    });

    FOrdersReservedCount =
        count("OrdersReservedCount", QStringLiteral("Число броней"), "ORDERSRESERVED",
              QStringLiteral("Общее число заказов со статусом \"Бронь\" этого клиента."));
    FOrdersActiveCount =
        count("OrdersActiveCount", QStringLiteral("Число активных заказов"), "ORDERSACTIVE",
              QStringLiteral("Общее число выполняемых сейчас заказов этого клиента."));
    FOrdersFinishedCount =
        count("OrdersFinishedCount", QStringLiteral("Число завершенных заказов"), "ORDERSFINISHED",
              QStringLiteral("Общее число завершенных заказов этого клиента."));
    FOrdersCancelledCount = count(
        "OrdersCancelledCount", QStringLiteral("Число аннулированных заказов"), "ORDERSCANCELLED",
        QStringLiteral("Общее число заказов со статусом \"Аннулированный\" этого клиента."));

    FBalance = money("Balance", QStringLiteral("Баланс"), colored, "BALANCE");
    FBalance->NeedModule(ModuleClientBalances);
    FBalance->SetDescription(QStringLiteral("Средства в личной кассе клиента."));
    FBalance->InitCalcByEvent({}, [this] { CalcBalance(); });
    FBalanceDelta = money("BalanceDelta", QStringLiteral("Состояние расчетов"), colored,
                          "BALANCEDELTA");
    FBalanceDelta->NeedModule(ModuleClientBalances);
    FBalanceDelta->SetDescription(
        QStringLiteral("Разница между балансом и неоплаченной суммой по заказам клиента."));
    // Negative when the orders need more than the balance holds: a balance of 500 with 700 to pay
    // gives -200.
    FBalanceDelta->InitCalcByEvent({FBalance, FOrdersToPay}, [this] {
        FBalanceDelta->SetAsVariant(NullableSub(FBalance->AsVariant(), FOrdersToPay->AsVariant()));
    });
    FMinusDate = AddDateField(QStringLiteral("MinusDate"),
                              QStringLiteral("Дата образования задолженности"), {foHideByDefault},
                              true);
    FMinusDate->SetMacro(QStringLiteral("MINUSDATE"));
    FMinusDate->NeedModule(ModuleClientBalances);
    FMinusDate->InitCalcByEvent({FBalance}, [this] { CalcMinusDateField(); });

    FOrderState = AddEnumField(QStringLiteral("OrderState"), QStringLiteral("Статус заказа"),
                               {foMinor, foNoStore});
    FOrderState->SetMacro(QStringLiteral("ORDERSTATE"));
    FOrderState->SetDescription(QStringLiteral(
        "Значение рассчитывается по команде через меню дополнительных возможностей. Если у "
        "клиента несколько заказов, то отображается наиболее приоритетный статус заказа."));
    // Takes over the values of the orders' State, because CalcOrderStates writes that field's
    // numbers here unchanged. Without such a field the enum is left as created.
    if (TTlmTable *orders = LinkedTableOrInMaking(this, QStringLiteral("Orders")))
        if (auto *state = dynamic_cast<TTlmEnumField *>(orders->FieldByName(QStringLiteral("State"))))
            FOrderState->Enum().Assign(state->Enum());
}

// Sets nothing when the orders or, for the money figures, the source column may not be read, so a
// user cannot see through a total what the orders themselves withhold.
void TClientsTable::CalcOrderFigure(TTlmField *AField)
{
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    if (!orders || !orders->UserHasReadAccess())
        return;
    const bool money = AField == FOrdersPrice || AField == FOrdersPriceReceived;
    if (money) {
        TTlmField *source = orders->FieldByName(AField == FOrdersPrice
                                                    ? QStringLiteral("Price")
                                                    : QStringLiteral("PriceReceived"));
        if (!source || !source->UserHasReadAccess())
            return;
    }
    const TClientsFigures::TClientOrders *figures = Figures().OrdersOf(orders, Cur());
    if (!figures)
        return;
    if (AField == FOrdersPrice) {
        FOrdersPrice->SetAsVariant(MoneyOrNull(figures->Price));
        return;
    }
    if (AField == FOrdersPriceReceived) {
        FOrdersPriceReceived->SetAsVariant(MoneyOrNull(figures->PriceReceived));
        return;
    }
    // The order must match the slots of TClientOrders::Counts, since the index is shared. A count
    // of 0 is not written, which leaves the field without a value from here.
    const TTlmIntegerField *slots[] = {FOrdersReservedCount, FOrdersActiveCount,
                                       FOrdersFinishedCount, FOrdersCancelledCount};
    for (int i = 0; i < 4; ++i)
        if (slots[i] == AField && figures->Counts[i] > 0)
            static_cast<TTlmIntegerField *>(AField)->SetValue(figures->Counts[i]);
}

void TClientsTable::CalcBalance()
{
    // The cast also gives null for a missing table, so one test covers both an absent cash box and
    // one of another type.
    auto *cashbox = dynamic_cast<TCashboxTable *>(LinkedTable(this, QStringLiteral("Cashbox")));
    if (!cashbox || !cashbox->UserHasReadAccess())
        return;
    FBalance->SetAsVariant(MoneyOrNull(Figures().BalanceOf(cashbox, Cur())));
}

void TClientsTable::CalcMinusDateField()
{
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    if (!orders || !orders->UserHasReadAccess())
        return;
    const TClientsFigures::TClientOrders *figures = Figures().OrdersOf(orders, Cur());
    if (!figures || figures->DebtOrders.isEmpty())
        return;
    // An inactive or empty balance field counts as zero; the date then rests on the orders'
    // payments alone.
    const TMoney balance = FBalance->Active() && !FBalance->IsNull() ? FBalance->Value() : TMoney();
    const TDateTime day = CalcMinusDate(figures->DebtOrders, balance);
    if (day != 0)
        FMinusDate->SetValue(day);
}

void TClientsTable::CalcOrderStates()
{
    TTableUpdateLock update(this, true);
    // Old states are removed first because the pass below only ever raises a client's rank: a
    // state left from an earlier run would outlive the order it came from. Records already empty
    // are not edited.
    ForEach([this] {
        if (FOrderState->IsNull())
            return;
        Edit();
        FOrderState->Clear();
        Post();
    });
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    TOrderFigureFields f(orders);
    if (!f.Clients || !f.State)
        return;
    TTableReadLock lock(orders);
    orders->ForEachRead(
        [&] {
            if (f.State->IsNull())
                return;
            const int state = f.State->Value();
            for (const TID &client : f.Clients->Value()) {
                // Moves this table to the client, which the reads and writes of FOrderState below
                // rely on. An identifier not found here is skipped.
                if (!Locate(client))
                    continue;
                // Keeps the highest rank whatever the order of the records. For orders in states 4
                // and 0 the ranks are 2 and 5, so 0 wins whether it comes first or second; equal
                // ranks cause no needless edit.
                if (!FOrderState->IsNull() &&
                    OrderStateRank(state) <= OrderStateRank(FOrderState->Value()))
                    continue;
                Edit();
                FOrderState->SetValue(state);
                Post();
            }
        },
        {});
}

int TClientsTable::GetImageIndexEx(bool AIsCompany, bool ABlackList)
{
    const int base = AIsCompany ? 83 : 24;
    return ABlackList ? ImageIndexWithOver16(base, 177, locTopLeft) : base;
}

int TClientsTable::CurrentImageIndex()
{
    // An inactive company field means the person's image; its value is not read then.
    return GetImageIndexEx(IsCompany()->Active() && IsCompany()->Value(), FBlackList->Value());
}

QString TClientsTable::CurrentFileCellsMeta()
{
    TGenTable *gen = Gen();
    if (!gen || !gen->ClientFileCells())
        return QString();
    TTableReadLock lock(gen);
    return gen->Locate(GenRecordID) ? gen->ClientFileCells()->Value() : QString();
}

// ---------------------------------------------------------------- macros

void DefineTableMacros(TMacros *AMacros, TTlmTable *ATable)
{
    if (ATable->Cur().isEmpty())
        return;
    // The mode belongs to the shared macros object, so it is put back on both the normal and the
    // exception path. Left at mfmDefine, later fills would only declare macros.
    const TMacrosFillMode mode = AMacros->FillMode();
    AMacros->SetFillMode(mfmDefine);
    try {
        ATable->CurrentFillMacros(AMacros);
    } catch (...) {
        AMacros->SetFillMode(mode);
        throw;
    }
    AMacros->SetFillMode(mode);
}

void FillTableMacrosByID(TMacros *AMacros, TTlmTable *ATable, const TID &AID)
{
    // The table is not moved for an empty identifier: the declaration uses the record it happens
    // to stand on, and on an empty table nothing is declared.
    if (AID.isEmpty()) {
        DefineTableMacros(AMacros, ATable);
        return;
    }
    TTableReadLock lock(ATable);
    if (ATable->Locate(AID))
        ATable->CurrentFillMacros(AMacros);
    else
        DefineTableMacros(AMacros, ATable);
}

void FillClientsMacros(TMacros *AMacros, const TIDs &AClients)
{
    TClientsTable *clients = Clients();
    if (!clients)
        return;
    TTableReadLock lock(clients);
    const TID first = AClients.isEmpty() ? TID() : AClients.first();
    TID company, person;
    // One pass finds both, stopping once it has them. For person X, company Y and person Z it ends
    // at Y, and the levels get X as first, Y for "C", X for "P" and Y for "F". Unknown identifiers
    // are passed over.
    for (const TID &id : AClients) {
        if (!clients->Locate(id))
            continue;
        const bool isCompany = clients->IsCompany()->Value();
        if (isCompany && company.isEmpty())
            company = id;
        else if (!isCompany && person.isEmpty())
            person = id;
        if (!company.isEmpty() && !person.isEmpty())
            break;
    }
    // Closes the level on an exception too, so that BeginLevel and EndLevel stay paired for the
    // caller.
    const auto level = [&](const QString &APrefix, const QString &ACaption, const TID &AID) {
        AMacros->BeginLevel(APrefix, ACaption);
        try {
            FillTableMacrosByID(AMacros, clients, AID);
        } catch (...) {
            AMacros->EndLevel();
            throw;
        }
        AMacros->EndLevel();
    };
    level(QString(), QStringLiteral("Первый клиент"), first);
    // A false answer from the ping ends the work here; levels already filled stay and the later
    // ones are not opened.
    if (!TTlmTable::ProgressPing())
        return;
    level(QStringLiteral("C"), QStringLiteral("Первое юр.лицо"), company);
    if (!TTlmTable::ProgressPing())
        return;
    level(QStringLiteral("P"), QStringLiteral("Первое физ.лицо"), person);
    if (!TTlmTable::ProgressPing())
        return;
    level(QStringLiteral("F"), QStringLiteral("Первое юр.лицо либо первый клиент"),
          company.isEmpty() ? first : company);
}

// ---------------------------------------------------------------- registration

void RegisterClientsTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work starts, so a further call returns at once and adds no second set of
    // descriptors.
    registered = true;
    RegisterCustomPersonsModules();
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleClients, 100, 24, LoadLocalizedString(sClientsClients),
                QStringLiteral("Ведение таблицы клиентов (имена, контактные данные, паспортные "
                               "данные, черный список и др.). Добавление клиентов в заказы."),
                QStringLiteral("clients"), moRecommended, &ClientsTable);
    modules.Add(0, ModuleCompanyPersons, 104, 83, QStringLiteral("Организации"),
                QStringLiteral("Возможность добавлять организации (юридические лица и ИП) в "
                               "перечень клиентов и партнеров, помимо физических лиц."),
                QStringLiteral("companypersons"), {}, nullptr,
                [] {
                    // The table pointers are read when the function is called, not at
                    // registration, when they may still be null.
                    return AnyRecordTrue(ClientsTable, QStringLiteral("IsCompany")) ||
                           AnyRecordTrue(PartnersTable, QStringLiteral("IsCompany"));
                });
    modules.Add(0, ModuleForeign, 106, 24, QStringLiteral("Иностранцы"),
                QStringLiteral("Учет иностранных граждан среди клиентов, сотрудников и "
                               "партнеров. Ввод миграционной карты, цели прибытия, периода "
                               "нахождения в стране и др."),
                QStringLiteral("foreign"), {}, nullptr,
                [] { return AnyRecordTrue(ClientsTable, QStringLiteral("IsForeign")); });
    modules.Add(0, ModulePassportScanner, 1040, 94,
                QStringLiteral("Сканер документов, удостоверяющих личность"),
                QStringLiteral("Подключение к компьютеру специального сканера паспортов, а также "
                               "других документов, удостоверяющих личность, для автоматического "
                               "заполнения данных по клиентам."),
                QStringLiteral("passportscanner"), {});
    TableDescriptors().Add(&ClientsTable, TableCreatorOf<TClientsTable>(),
                           TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks |
                               etoArchiving | etoAllowImport | etoAttachedFiles |
                               etoUseInFacadeSearch | etoShowFacadeSearchFilterButton |
                               etoForceTreeDotLines | etoForceAllowUniteSelectedRecords |
                               etoUseAccessCanRestrictBy,
                           QStringLiteral("Clients"), QStringLiteral("C"));
    TriggerEvents()
        .Add(&ClientsTable, TriggerClientCreated, QStringLiteral("Создан клиент"),
             meoRecordCreation)
        .NeedModule(ModuleClients);
    TriggerEvents()
        .Add(&ClientsTable, TriggerClientMarksChanged,
             QStringLiteral("Изменились метки клиента"))
        .NeedModule(ModuleClients);
}
