#include "orders/unOrdersTable.h"

#include "base/cuLocalization.h"
#include "engine/unTlmDateFields.h"
#include "engine/unTlmNumberFields.h"
#include "engine/unTlmRefFields.h"
#include "engine/unTlmTableLocks.h"
#include "model/unCustomPersonsTable.h"
#include "model/unTableLinks.h"

TTlmTable *OrdersTable = nullptr;

namespace
{

constexpr int kWebBooking = 1;
constexpr int kChannelManager = 2048;
constexpr int kHourly = 32768;
constexpr int kAutoProlong = 32775;
constexpr int kClients = 16777216;

constexpr TLocalizedString sOrders{u"Orders", u"Заказы"};
constexpr TLocalizedString sClients{u"Clients", u"Клиенты"};

TDateTime &DefaultTime(int AIndex)
{
    static TDateTime times[2] = {0.5, 0.5};
    return times[AIndex];
}

} // namespace

TDateTime OrdersDefaultArrivalTime()
{
    return DefaultTime(0);
}

TDateTime OrdersDefaultDepartureTime()
{
    return DefaultTime(1);
}

void SetOrdersDefaultTimes(TDateTime AArrival, TDateTime ADeparture)
{
    DefaultTime(0) = AArrival;
    DefaultTime(1) = ADeparture;
}

// ---------------------------------------------------------------- bases

TCustomOrders1Table::TCustomOrders1Table()
{
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    SetImageIndex40(42);
}

void TCustomOrders1Table::CreateFields()
{
    TTlmTable::CreateFields();
    CreateOrderFaceFields();
    CreateOrderPriceFields();
    CreateOrderUnderFields();
}

void TCustomOrders2Table::CreateOrderFaceFields()
{
    TCustomOrders1Table::CreateOrderFaceFields();
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    FState->SetMacro(QStringLiteral("STATE"));
    FState->SetDescription(QStringLiteral("Текущий статус заказа."));
}

// ---------------------------------------------------------------- orders

TOrdersTable::TOrdersTable()
{
    SetImageIndex(42);
    SetTableCaption(LoadLocalizedString(sOrders));
    SetTableDescription(QStringLiteral("Таблица содержит данные об использовании апартаментов: "
                                       "бронирования, проживание гостей, оплата."));
    SetFacadeSearchOrder(100);
}

void TOrdersTable::CreateOrderFaceFields()
{
    TCustomOrders2Table::CreateOrderFaceFields();
    FDateFrom = AddDateField(
        QStringLiteral("DateFrom"), QStringLiteral("Дата заезда"),
        {foRequired, foFilter, foDateFuture, foDateIsPeriodStart, foShowInSelectForm}, true);
    FDateFrom->SetMacro(QStringLiteral("DATEFROM"));
    FTimeFrom = AddTimeField(QStringLiteral("TimeFrom"), QStringLiteral("Время заезда"), {foMinor});
    FTimeFrom->SetMacro(QStringLiteral("TIMEFROM"));
    FTimeFrom->NeedModule(kHourly);
    FDateTo =
        AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата выезда"),
                     {foFilter, foDateFuture, foDateIsPeriodFinish, foShowInSelectForm}, true);
    FDateTo->SetMacro(QStringLiteral("DATETO"));
    FTimeTo = AddTimeField(QStringLiteral("TimeTo"), QStringLiteral("Время выезда"), {foMinor});
    FTimeTo->SetMacro(QStringLiteral("TIMETO"));
    FTimeTo->NeedModule(kHourly);

    FLocations = AddRefsField(QStringLiteral("RoomID"), QStringLiteral("Позиции"),
                              LinkedTable(this, QStringLiteral("Rooms")),
                              {foHidden, foForceLogChanges, foFilter});
    FLocations->SetMacro(QStringLiteral("OBJECTIDS"));
    FClients =
        AddRefsField(QStringLiteral("Clients"), LoadLocalizedString(sClients),
                     LinkedTable(this, QStringLiteral("Clients")), {foHidden, foForceLogChanges});
    FClients->SetMacro(QStringLiteral("CLIENTIDS"));
    FClients->NeedModule(kClients);

    TEnum &states = State()->Enum();
    states.Add(osTemporary, 150, QStringLiteral("Временный заказ")).NeedModule(kWebBooking);
    states.Add(osUnprocessed, 74, QStringLiteral("Необработанный заказ"))
        .NeedAnyModule({kWebBooking, kChannelManager});
    states.Add(osReserved, 57, QStringLiteral("Бронь"));
    states.Add(osLiving, 42, QStringLiteral("Проживание"));
    states.Add(osDeparted, 64, QStringLiteral("Выезд"));
    states.Add(osCancelled, 63, QStringLiteral("Аннулированный"));
    states.Add(osRepair, 52, QStringLiteral("Ремонт"));
}

void TOrdersTable::CreateOrderUnderFields()
{
    TCustomOrders2Table::CreateOrderUnderFields();
    FAutoProlong = AddBooleanField(QStringLiteral("AutoProlong"),
                                   QStringLiteral("Продлять автоматически"), {foHideByDefault});
    FAutoProlong->NeedModule(kAutoProlong);
    FBindFromOrderID =
        AddRefField(QStringLiteral("BindFromOrderID"), QString(), this, {foHidden, foNoDuplicate});
    FBindToOrderID =
        AddRefField(QStringLiteral("BindToOrderID"), QString(), this, {foHidden, foNoDuplicate});
}

int TOrdersTable::CurrentOrderKind()
{
    return FLocations->IsNull() ? 5 : 0;
}

TDateTimePeriod TOrdersTable::CurrentPeriod()
{
    TDateTimePeriod period;
    period.Start = FDateFrom->Value();
    if (CurrentOrderKind() == 5) {
        period.Finish = period.Start;
        return period;
    }
    period.Finish = FDateTo->Value();
    if (FTimeFrom->HasValue())
        period.Start += FTimeFrom->Value();
    else
        period.Start += FBindFromOrderID->IsNull() ? OrdersDefaultArrivalTime() : 0.5;
    if (FTimeTo->HasValue())
        period.Finish += FTimeTo->Value();
    else
        period.Finish += FBindToOrderID->IsNull() ? OrdersDefaultDepartureTime() : 0.5;
    return period;
}

void TOrdersTable::CurrentOrderGender(int &AMen, int &AWomen, int &AOthers)
{
    AMen = AWomen = AOthers = 0;
    const TIDs clients = FClients->Value();
    auto *persons = dynamic_cast<TCustomPersonsTable *>(FClients->RefTo());
    if (!persons) {
        AOthers = int(clients.size());
        return;
    }
    TTableReadLock lock(persons);
    for (const TID &client : clients) {
        const int gender = persons->Locate(client) ? persons->Gender()->Value() : 0;
        if (gender == GenderMale)
            ++AMen;
        else if (gender == GenderFemale)
            ++AWomen;
        else
            ++AOthers;
    }
}

void RegisterOrdersTable()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&OrdersTable, TableCreatorOf<TOrdersTable>(),
                           TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks |
                               etoArchiving | etoAttachedFiles | etoUseInFacadeSearch |
                               etoShowFacadeSearchFilterButton | etoUseAccessCanRestrictBy,
                           QStringLiteral("Orders"), QStringLiteral("O"));
}
