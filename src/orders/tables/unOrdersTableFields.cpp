// The fields of the Orders table: the face fields (period, locations,
// clients, places, price list, time unit), the price fields (the sums of the
// order's lines and the payment state) and the under fields (deposit note,
// agent, prolongation, chain links, channel identifier, building).
#include "orders/tables/unOrdersTable.h"
#include "orders/form/unOrderFormHooks.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unOrderLinesTables.h"

#include <cmath>

namespace
{

// These numbers are handed one at a time to NeedModule, NeedAnyModule and AddOrderTemplates.
// Although several are powers of two, nothing here combines them as bits: a field that depends on
// two modules calls NeedModule twice, as the agent fields do.
constexpr int kOrdFWebBooking = 1;
constexpr int kOrdFChannelManager = 2048;
constexpr int kOrdFCashbox = 16;
constexpr int kOrdFClients = 16777216;
constexpr int kOrdFCompanyPersons = 8192;
constexpr int kOrdFPartners = 32;
constexpr int kOrdFBuildings = 128;
constexpr int kOrdFAdvertisingCampaigns = 590;
constexpr int kOrdFPromouters = 8388607;
// The full qint32 range goes to AddIntegerField as its two limits, so the counts and day numbers
// get no narrower bounds of their own.
constexpr qint32 kOrdFMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kOrdFMaxInt = std::numeric_limits<qint32>::max();
constexpr TLocalizedString sOrdFOrders{u"Orders", u"Заказы"};
constexpr TLocalizedString sOrdFClients{u"Clients", u"Клиенты"};

// Finds the order lines table by its link name. The result is null when the table is absent, has
// another type or is not active, so each caller tests it and then leaves its field without a sum.
TOrderLivingTable *OrdFLiving(const TTlmCustomTable *AOrders)
{
    auto *living =
        dynamic_cast<TOrderLivingTable *>(LinkedTable(AOrders, QStringLiteral("OrderLiving")));
    return living && living->Active() ? living : nullptr;
}

// ALeft is taken by value, so the caller's sum stays as it was. An empty ARight changes nothing,
// which keeps "no amount" apart from zero. With ASign -1 the negated amount is added: 1000 and 300
// give 1000 + (0 - 300) = 700.
TNullableMoney OrdFSum(TNullableMoney ALeft, const TNullableMoney &ARight, int ASign = 1)
{
    if (ARight.HasValue)
        ALeft.Add(ASign < 0 ? TMoney() - ARight.Value : ARight.Value);
    return ALeft;
}

// Turns a currency field into a nullable sum that OrdFSum can take as an operand, so price
// arithmetic need not test the field for null first.
TNullableMoney OrdFValue(TTlmCurrencyField *AField)
{
    TNullableMoney value;
    AddFieldValue(value, AField);
    return value;
}

// AValue / ADays in 1/10,000, halves to even.
TMoney OrdFPerDay(TMoney AValue, int ADays)
{
    // Works on the raw integer to avoid floating-point error. ADays must be positive: zero would
    // divide by zero. The per-day fields keep to this by calling with 2 days or more.
    const qint64 raw = AValue.Raw();
    // Integer division cuts towards zero and the rest takes the sign of raw, which is why the rest
    // is made absolute before it is compared with half of ADays.
    qint64 quotient = raw / ADays;
    const qint64 rest = raw % ADays;
    const qint64 twice = 2 * std::abs(rest);
    // Rounds away from zero above a half, and at exactly a half only when the quotient is odd. Raw
    // 5 over 2 days gives 2 rest 1, a tie with an even quotient, so 2 stays; raw 7 gives 3 rest 1,
    // so it becomes 4; raw -7 becomes -4.
    if (twice > ADays || (twice == ADays && quotient % 2 != 0))
        quotient += raw < 0 ? -1 : 1;
    return TMoney::FromRaw(quotient);
}

} // namespace

TOrdersTable::TOrdersTable()
{
    SetImageIndex(42);
    SetTableCaption(LoadLocalizedString(sOrdFOrders));
    SetTableDescription(QStringLiteral("Таблица содержит данные об использовании апартаментов: "
                                       "бронирования, проживание гостей, оплата."));
    SetFacadeSearchOrder(100);
}

void TOrdersTable::Create()
{
    // The document templates are registered only when the table has a database. Without one the
    // table is still created, with its fields and form hooks but no templates.
    if (DataBase()) {
        AddOrderTemplates(InitTemplateGroup(QStringLiteral("Order")),
                          {QStringLiteral("Order.doc")});
        // Each row is a further template group beside Order. A group may hold several files, as
        // Matrix does with a .doc and an .xls. The module number is passed on with the whole
        // group, not with single files.
        const struct {
            const char *Name;
            const char *Caption;
            QStringList Files;
            int Module;
        } groups[] = {
            {"ClientOrder", "Клиент в заказе", {QStringLiteral("ClientOrder.doc")}, kOrdFClients},
            {"FMSNotify", "Уведомление о прибытии для ФМС", {QStringLiteral("FMSNotify.xls")}, 0},
            {"FMSOutNotify",
             "Уведомление об убытии для ФМС",
             {QStringLiteral("FMSOutNotify.xls")},
             0},
            {"Matrix",
             "Сводка на дату",
             {QStringLiteral("Matrix.doc"), QStringLiteral("Matrix.xls")},
             0},
            {"ClientOrderCard",
             "Данные по клиентам",
             {QStringLiteral("ClientOrderCard.doc")},
             kOrdFClients},
            {"Rosstat1KSR", "Форма 1-КСР для Росстат", {QStringLiteral("Rosstat1KSR.xls")}, 258},
        };
        // The group names are plain ASCII while the captions are Cyrillic text in UTF-8, so they
        // are decoded differently. Reading a caption with fromLatin1 would garble it.
        for (const auto &group : groups)
            AddOrderTemplates(Templates().NeedGroup(QString::fromLatin1(group.Name),
                                                    QString::fromUtf8(group.Caption)),
                              group.Files, group.Module);
    }
    TCustomOrders2Table::Create();
    // The form hooks are applied after the base class has run its Create. An unset hook is
    // skipped, which leaves whatever form handler the table already has.
    if (OrderFormExecuteAddHook())
        SetAddFormExecute(OrderFormExecuteAddHook());
    if (OrderFormExecuteEditHook())
        SetEditFormExecute(OrderFormExecuteEditHook());
}

void TOrdersTable::CreateFields()
{
    // The base class goes first because the code below uses fields that must exist by then: the
    // locations, the key, the state, the creation time and the full name.
    TCustomOrders2Table::CreateFields();
    // The marks and their names right after the locations.
    if (Marks() && FLocations) {
        // The order of the two moves matters: the mark names take their index from Marks(), so
        // Marks() must already stand at its new place. Tables without marks or locations skip the
        // step.
        Marks()->SetFieldIndex(FLocations->FieldIndex());
        if (MarkNames())
            MarkNames()->SetFieldIndex(Marks()->FieldIndex());
    }
    // The list holds the fields CalcDisplayName reads, plus FLocations behind the location names.
    // A field newly used in the name must be added here too, or its changes would not lead to a
    // new name.
    FullName()->InitCalcByEvent({FDateFrom, FTimeFrom, FDateTo, FTimeTo, FLocations, Key(),
                                 FLocationNames, FClientNames, State()},
                                [this] { CalcDisplayName(); });
    // Orders starting on the same day are put in the order of their creation, first by date and
    // then by time.
    SetSortFieldsByDefault({FDateFrom, CreateDateTime()->Date(), CreateDateTime()->Time()});
}

// Builds the text from the order number, locations, period and clients. It uses the display text
// of the fields, so dates and times look the same here as in their own columns.
void TOrdersTable::CalcDisplayName()
{
    QString name;
    // This kind gets a name without period and locations: the number followed by fixed words. The
    // client names and the repair prefix below still apply to it.
    if (CurrentOrderKind() == 5) {
        name = QStringLiteral("%1 услуги и товары").arg(Key()->Value());
    } else {
        QString start = FDateFrom->AsDisplayText();
        if (FTimeFrom->HasValue())
            start += QLatin1Char(' ') + FTimeFrom->AsDisplayText();
        // With an end time, the end date is added only if it differs from the start date. An order
        // within one day from 10:00 to 14:00 therefore shows its date once, before 10:00, and just
        // 14:00 as the end. Without an end time the end date is shown even if it repeats the
        // start.
        QString finish;
        if (FTimeTo->HasValue())
            finish = (FDateFrom->AsVariant() != FDateTo->AsVariant()
                          ? FDateTo->AsDisplayText() + QLatin1Char(' ')
                          : QString()) +
                     FTimeTo->AsDisplayText();
        else
            finish = FDateTo->AsDisplayText();
        name = QStringLiteral("%1 %2 с %3 по %4")
                   .arg(Key()->Value(), FLocationNames->AsDisplayText(), start, finish);
    }
    const QString clients = FClientNames ? FClientNames->AsDisplayText() : QString();
    if (!clients.isEmpty())
        name += QLatin1Char(' ') + clients;
    // The prefix is put on last so that it stands in front of the finished name, whichever branch
    // built it.
    if (State()->Value() == osRepair)
        name = QStringLiteral("Ремонт ") + name;
    FullName()->SetValue(name);
}

// ---------------------------------------------------------------- face fields

void TOrdersTable::CreateOrderFaceFields()
{
    TCustomOrders2Table::CreateOrderFaceFields();
    // The states first: a table made while the orders are being made copies
    // them.
    TEnum &states = State()->Enum();
    // A state that is tied to a module says so on its own entry, so the other states do not depend
    // on that module.
    states.Add(osTemporary, 150, QStringLiteral("Временный заказ")).NeedModule(kOrdFWebBooking);
    // Unprocessed orders can come from either of two sources, so one of the two modules is enough
    // here. Two NeedModule calls in a row, as used for the agent fields, name both modules
    // instead.
    states.Add(osUnprocessed, 74, QStringLiteral("Необработанный заказ"))
        .NeedAnyModule({kOrdFWebBooking, kOrdFChannelManager});
    states.Add(osReserved, 57, QStringLiteral("Бронь"));
    states.Add(osLiving, 42, QStringLiteral("Проживание"));
    states.Add(osDeparted, 64, QStringLiteral("Выезд"));
    states.Add(osCancelled, 63, QStringLiteral("Аннулированный"));
    states.Add(osRepair, 52, QStringLiteral("Ремонт"));

    // The period fields must come before the filter fields. The calculation lists there are filled
    // with the field pointers as they are at that moment, so FDateFrom, FDateTo and the two times
    // have to exist already.
    CreatePeriodFields();
    CreateFilterFields();
    FLocations = AddRefsField(QStringLiteral("RoomID"), QStringLiteral("Позиции"),
                              LinkedTable(this, QStringLiteral("Rooms")),
                              {foHidden, foForceLogChanges, foFilter});
    FLocations->SetMacro(QStringLiteral("OBJECTIDS"));
    // The cast gives null when there is no rooms table or it has another type; the names then fall
    // back to a plain string field.
    auto *rooms = dynamic_cast<TTlmTable *>(FLocations->RefTo());
    // Both branches make a field with the same name and caption, so CalcDisplayName can use
    // FLocationNames without a null test. The fallback is not stored, since it has no rooms table
    // to look its text up in.
    if (rooms && rooms->NameField())
        FLocationNames = AddLookupStringField(
            QStringLiteral("LocationNames"), QStringLiteral("Позиции"),
            {foUseInFacadeSearch, foShowInSelectForm}, FLocations, rooms->NameField());
    else
        FLocationNames = AddStringField(QStringLiteral("LocationNames"), QStringLiteral("Позиции"),
                                        {foUseInFacadeSearch, foShowInSelectForm, foNoStore});
    FLocationNames->SetMacro(QStringLiteral("OBJECTS"));
    CreateClientFields();
    FPlaces = AddIntegerField(QStringLiteral("Places"), QStringLiteral("Число мест"),
                              {foFooterSummary, foShowInSelectForm}, kOrdFMinInt, kOrdFMaxInt);
    FPlaces->SetMacro(QStringLiteral("PLACES"));

    FPriceNumber =
        AddEnumField(QStringLiteral("PriceNumber"), QStringLiteral("Прайс"), {foMinor, foRequired});
    FPriceNumber->SetMacro(QStringLiteral("PRICENUMBER"));
    // The price list values are explicit and have gaps: 1 and 6 to 9 do not occur, and -1 means a
    // manual calculation. Code that goes through the price lists must use the enum's entries, not
    // count from 0 to 13.
    TEnum &numbers = FPriceNumber->Enum();
    numbers.Add(-1, -1, QStringLiteral("Ручной расчет"));
    numbers.Add(0, -1, QStringLiteral("Основной прайс"));
    for (int n = 2; n <= 5; ++n)
        numbers.Add(n, -1, QStringLiteral("Прайс %1").arg(n));
    numbers.Add(10, -1, QStringLiteral("Интернет-прайс")).NeedModule(kOrdFWebBooking);
    numbers.Add(11, -1, QStringLiteral("Канал-менеджер основной прайс"))
        .NeedModule(kOrdFChannelManager);
    numbers.Add(12, -1, QStringLiteral("Канал-менеджер прайс 2")).NeedModule(kOrdFChannelManager);
    numbers.Add(13, -1, QStringLiteral("Канал-менеджер прайс 3")).NeedModule(kOrdFChannelManager);
    // Despite the stored name this is not a yes/no flag. It has three values, 0 by day, 1 by hour
    // and 2 by month, so a test for hourly orders must compare with 1 and not just with non-zero.
    FTimeMode = AddEnumField(QStringLiteral("UseHourPrices"), QStringLiteral("Тарификация"),
                             {foMinor, foRequired});
    FTimeMode->SetMacro(QStringLiteral("TIMEMODE"));
    FTimeMode->Enum().Add(0, -1, QStringLiteral("Посуточная"));
    FTimeMode->Enum().Add(1, -1, QStringLiteral("Почасовая")).NeedModule(ModuleHourlyOrders);
    FTimeMode->Enum().Add(2, -1, QStringLiteral("Помесячная")).NeedModule(ModuleMonthlyOrders);
}

void TOrdersTable::CreatePeriodFields()
{
    FDateFrom = AddDateField(
        QStringLiteral("DateFrom"), QStringLiteral("Дата заезда"),
        {foRequired, foFilter, foDateFuture, foDateIsPeriodStart, foShowInSelectForm}, true);
    FDateFrom->SetMacro(QStringLiteral("DATEFROM"));
    FTimeFrom = AddTimeField(QStringLiteral("TimeFrom"), QStringLiteral("Время заезда"), {foMinor});
    FTimeFrom->SetMacro(QStringLiteral("TIMEFROM"));
    FTimeFrom->NeedModule(ModuleHourlyOrders);
    // Unlike the start date, the end date is not marked as required. Calculations that need both
    // dates therefore test for null before they subtract.
    FDateTo =
        AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата выезда"),
                     {foFilter, foDateFuture, foDateIsPeriodFinish, foShowInSelectForm}, true);
    FDateTo->SetMacro(QStringLiteral("DATETO"));
    FTimeTo = AddTimeField(QStringLiteral("TimeTo"), QStringLiteral("Время выезда"), {foMinor});
    FTimeTo->SetMacro(QStringLiteral("TIMETO"));
    FTimeTo->NeedModule(ModuleHourlyOrders);

    FBindDateFrom = AddDateField(QStringLiteral("BindDateFrom"),
                                 QStringLiteral("Дата начала с учетом разрезанных"),
                                 {foHideByDefault, foDateFuture}, true);
    FBindDateFrom->SetMacro(QStringLiteral("BINDDATEFROM"));
    FBindDateFrom->SetDescription(QStringLiteral("Дата начала заказа (с учетом других частей "
                                                 "заказа, если заказ разделен на части)."));
    // Takes the start of the whole chain when an order is split into parts, so the parts show the
    // same date. The day count is not needed and its output is passed as null. A start of 0 stands
    // for no date and leaves the field empty; DateOf drops the time of day.
    FBindDateFrom->InitCalcByEvent({FDateFrom, FDateTo}, [this] {
        TDateTimePeriod period;
        GetCurrentAndBindedOrdersEx(&period, nullptr);
        if (period.Start != 0)
            FBindDateFrom->SetValue(DateOf(period.Start));
    });
    FBindDateTo = AddDateField(QStringLiteral("BindDateTo"),
                               QStringLiteral("Дата окончания с учетом разрезанных"),
                               {foHideByDefault, foDateFuture}, true);
    FBindDateTo->SetMacro(QStringLiteral("BINDDATETO"));
    FBindDateTo->SetDescription(QStringLiteral("Дата окончания заказа (с учетом других частей "
                                               "заказа, если заказ разделен на части)."));
    // The counterpart of FBindDateFrom, with the finish of the chain. An open end comes back as 0
    // and leaves the field empty.
    FBindDateTo->InitCalcByEvent({FDateFrom, FDateTo}, [this] {
        TDateTimePeriod period;
        GetCurrentAndBindedOrdersEx(&period, nullptr);
        if (period.Finish != 0)
            FBindDateTo->SetValue(DateOf(period.Finish));
    });
    FPartDays =
        AddIntegerField(QStringLiteral("PartDays"), QStringLiteral("Число дней в части заказа"),
                        {foHideByDefault, foFooterSummary}, kOrdFMinInt, kOrdFMaxInt);
    FPartDays->SetMacro(QStringLiteral("PARTDAYS"));
    FPartDays->SetDescription(QStringLiteral("Число дней в заказе (без учета других частей "
                                             "заказа, если заказ разделен на части)."));
    // Dates are day numbers with the time as a fraction, so floor compares whole days. From day 10
    // to day 13 gives 3; arrival and departure on the same day give 0, which is raised to 1. If
    // either date is missing, the field stays empty.
    FPartDays->InitCalcByEvent({FDateFrom, FDateTo}, [this] {
        if (FDateFrom->HasValue() && FDateTo->HasValue())
            FPartDays->SetValue(
                std::max(1, int(std::floor(FDateTo->Value()) - std::floor(FDateFrom->Value()))));
    });
    FDays = AddIntegerField(QStringLiteral("Days"), QStringLiteral("Число дней в заказе"),
                            {foHideByDefault, foFooterSummary}, kOrdFMinInt, kOrdFMaxInt);
    FDays->SetMacro(QStringLiteral("ORDERDAYS"));
    FDays->SetDescription(QStringLiteral("Число дней в заказе (с учетом других частей заказа, "
                                         "если заказ разделен на части)."));
    // Counts over all parts of a split order, where FPartDays counts just this part. The field
    // gets a value even when the count is 0; the per-day prices treat any count below 2 as "do not
    // divide".
    FDays->InitCalcByEvent({FDateFrom, FDateTo}, [this] {
        int days = 0;
        GetCurrentAndBindedOrdersEx(nullptr, &days);
        FDays->SetValue(days);
    });
}

void TOrdersTable::CreateFilterFields()
{
    // These values depend on the filter set in the grid and not on the order alone, so they are
    // marked as dependent on the filter and are not stored.
    const TTlmFieldOptions filterOptions{foHideByDefault, foFooterSummary, foDependentOnFilter,
                                         foNoStore};
    FFilterDays = AddIntegerField(QStringLiteral("FilterDays"),
                                  QStringLiteral("Пересечение числа дней с выбранным фильтром"),
                                  filterOptions, kOrdFMinInt, kOrdFMaxInt);
    FFilterDays->SetMacro(QStringLiteral("FILTERDAYS"));
    FFilterDays->SetDescription(
        QStringLiteral("Пересечение числа дней в заказе с включенным фильтром по периоду."));
    FFilterDays->InitCalcByEvent({FDateFrom, FDateTo}, [this] { CalcFilterDays(); });
    FFilterPayments =
        AddCurrencyField(QStringLiteral("FilterPayments"),
                         QStringLiteral("Платежи за выбранный период"), filterOptions);
    FFilterPayments->SetMacro(QStringLiteral("FILTERPAYMENTS"));
    FFilterPayments->SetDescription(
        QStringLiteral("Суммарные платежи по заказу за период, определяемый включенным фильтром."));
    FFilterPayments->NeedModule(kOrdFCashbox);
    // The first function computes the current order; the second fills the column for all orders at
    // once, reading the cash box in one pass instead of once per order. Both must give the same
    // amounts.
    FFilterPayments->InitCalcByEvent(
        {FDateFrom, FDateTo}, [this] { CalcFilterPayments(false); },
        [this] { CalcFilterPaymentsColumn(); });
    FFilterLivingPayments = AddCurrencyField(
        QStringLiteral("FilterLivingPayments"),
        QStringLiteral("Платежи за выбранный период на основные позиции"), filterOptions);
    FFilterLivingPayments->SetMacro(QStringLiteral("FILTERLIVINGPAYMENTS"));
    FFilterLivingPayments->SetDescription(QStringLiteral(
        "Суммарные платежи по заказу за период, определяемый включенным фильтром. Приоритет "
        "оплаты на основные позиции."));
    FFilterLivingPayments->NeedModule(kOrdFCashbox);
    // Shares its column function with FFilterPayments. That function asks each field whether it is
    // being calculated and writes only the one that is.
    FFilterLivingPayments->InitCalcByEvent(
        {FDateFrom, FDateTo}, [this] { CalcFilterPayments(true); },
        [this] { CalcFilterPaymentsColumn(); });
    FPartHours =
        AddFloatField(QStringLiteral("PartHours"), QStringLiteral("Число часов в части заказа"),
                      {foHideByDefault, foFooterSummary});
    FPartHours->SetMacro(QStringLiteral("PARTHOURS"));
    FPartHours->SetDescription(QStringLiteral("Число часов в заказе (без учета других частей "
                                              "заказа, если заказ разделен на части)."));
    FPartHours->NeedModule(ModuleHourlyOrders);
    // The times are in the list beside the dates because they move the ends of the period by parts
    // of a day.
    FPartHours->InitCalcByEvent({FDateFrom, FDateTo, FTimeFrom, FTimeTo}, [this] {
        if (FDateFrom->IsNull() || FDateTo->IsNull())
            return;
        const TDateTimePeriod period = CurrentPeriod();
        // A day has 1440 minutes. The small addition keeps floating-point noise from losing a
        // minute: 10:00 to 12:30 may come out as 149.9999999, which floor alone would cut to 149.
        const double minutes = std::floor((period.Finish - period.Start) * 1440.0 + 1e-6);
        // Hours are rounded to two decimals: 150 minutes give 2.5, and 20 minutes give 0.33.
        FPartHours->SetValue(std::round(minutes / 60.0 * 100.0) / 100.0);
    });
}

void TOrdersTable::CreateClientFields()
{
    // The clients table may be missing, so clients can be null, and every helper and calculation
    // below that uses it tests for that. The lambdas keep a copy of this pointer, so the table
    // must live as long as these fields are calculated.
    auto *clients =
        dynamic_cast<TCustomPersonsTable *>(LinkedTableOrInMaking(this, QStringLiteral("Clients")));
    const QString caption = LoadLocalizedString(sOrdFClients);
    FClients =
        AddRefsField(QStringLiteral("Clients"), caption, clients, {foHidden, foForceLogChanges});
    FClients->SetMacro(QStringLiteral("CLIENTIDS"));
    FClients->NeedModule(kOrdFClients);
    // Makes a name field for a list of client identifiers. Without a clients table it falls back
    // to a plain string field that is not stored, so the field exists in either case.
    const auto names = [this, clients](const char *AName, const QString &ACaption,
                                       TTlmFieldOptions AOptions, TTlmRefsField *AIDs) {
        TTlmStringField *field =
            clients && clients->NameField()
                ? AddLookupStringField(QString::fromLatin1(AName), ACaption, AOptions, AIDs,
                                       clients->NameField())
                : AddStringField(QString::fromLatin1(AName), ACaption, AOptions + foNoStore);
        field->NeedModule(kOrdFClients);
        return field;
    };
    // Makes a field that counts the identifiers in another field. An empty list sets no value, so
    // the cell stays blank and does not show 0.
    const auto count = [this](const char *AName, const char *ACaption, const char *AMacro,
                              TTlmRefsField *AIDs) {
        TTlmIntegerField *field =
            AddIntegerField(QString::fromLatin1(AName), QString::fromUtf8(ACaption),
                            {foHideByDefault, foFooterSummary}, kOrdFMinInt, kOrdFMaxInt);
        field->SetMacro(QString::fromLatin1(AMacro));
        field->NeedModule(kOrdFClients);
        // The field pointers are captured by value because the calculation runs long after this
        // helper has returned.
        field->InitCalcByEvent({AIDs}, [field, AIDs] {
            const TIDs ids = AIDs->Value();
            if (!ids.isEmpty())
                field->SetValue(int(ids.size()));
        });
        return field;
    };
    // Whether the client is a company; empty when not known.
    const auto isCompany = [clients](const TID &AClient) -> std::optional<bool> {
        if (!clients || !clients->Locate(AClient))
            return std::nullopt;
        return clients->CurrentIsCompany();
    };

    FClientNames =
        names("ClientNames", caption, {foUseInFacadeSearch, foShowInSelectForm}, FClients);
    FClientNames->SetMacro(QStringLiteral("CLIENTS"));
    FClientNames->SetDescription(
        QStringLiteral("Имена всех клиентов заказа, разделенные запятыми."));
    FClientCount = count("ClientCount", "Число клиентов", "CLIENTCOUNT", FClients);
    FPhClients = AddRefsField(QStringLiteral("PhClients"), QStringLiteral("Клиенты физ.лица"),
                              clients, {foHidden});
    FPhClients->NeedModule(kOrdFClients);
    // A client that cannot be found counts as a person here, while the "first person" field below
    // skips it. With a company A, an unknown B and a person C, this list is B and C, the first
    // company is A and the first person is C.
    FPhClients->InitCalcByEvent({FClients}, [this, clients, isCompany] {
        TIDs persons;
        if (clients) {
            TTableReadLock lock(clients);
            for (const TID &client : FClients->Value())
                if (!isCompany(client).value_or(false))
                    persons.append(client);
        }
        // The list is set even when it is empty, so an order that has companies alone as clients
        // gets an empty list of persons.
        FPhClients->SetValue(persons);
    });
    FPhClientNames =
        names("PhClientNames", QStringLiteral("Клиенты физ.лица"), {foHideByDefault}, FPhClients);
    FPhClientNames->SetMacro(QStringLiteral("PCLIENTS"));
    FPhClientCount = count("PhClientCount", "Число клиентов физ.лиц", "PCLIENTCOUNT", FPhClients);

    // The three "first client" fields differ only in these values. The member pointer says which
    // field of the table receives the new field at the end of the loop.
    const struct {
        TTlmRefField *TOrdersTable::*Field;
        const char *Name;
        const char *Caption;
        const char *Macro;
        int Company; // -1 any client, 0 a person, 1 a company
    } firsts[] = {
        {&TOrdersTable::FFirstClient, "FirstClient", "Первый клиент", "FIRSTCLIENT", -1},
        {&TOrdersTable::FFirstCClient, "FirstCClient", "Первое юр.лицо из клиентов", "FIRSTCCLIENT",
         1},
        {&TOrdersTable::FFirstPClient, "FirstPClient", "Первое физ.лицо из клиентов",
         "FIRSTPCLIENT", 0},
    };
    for (const auto &first : firsts) {
        const TLookupOrRef lookup =
            AddLookupOrRef(this, QString::fromLatin1(first.Name), QString::fromUtf8(first.Caption),
                           {foHideByDefault}, clients);
        TTlmRefField *field = lookup.ID;
        field->SetMacro(QString::fromLatin1(first.Macro));
        // The module requirement goes on the visible cell, while the macro and the calculation
        // belong to the identifier field behind it. The company field asks for a second module as
        // well.
        lookup.Cell->NeedModule(kOrdFClients);
        if (first.Company == 1)
            lookup.Cell->NeedModule(kOrdFCompanyPersons);
        // Copied into a local so that the calculation does not refer to the array row, which is
        // gone once this method returns.
        const int company = first.Company;
        field->InitCalcByEvent({FClients}, [this, field, company, clients, isCompany] {
            const TIDs ids = FClients->Value();
            // The first client of any sort is simply the head of the list, so this case needs no
            // clients table and works when that table is missing.
            if (company < 0) {
                if (!ids.isEmpty())
                    field->SetValue(ids.first());
                return;
            }
            if (!clients)
                return;
            TTableReadLock lock(clients);
            // The order of FClients decides which client is first. If none has the wanted sort,
            // the field stays empty.
            for (const TID &client : ids)
                if (const std::optional<bool> is = isCompany(client); is && *is == (company == 1)) {
                    field->SetValue(client);
                    return;
                }
        });
        this->*first.Field = field;
    }
    FClientToItemsAssocs =
        AddCommaSeparatedStringField(QStringLiteral("CTIAssocs"), QString(), {foHidden});
    FClientToItemsAssocs->NeedModule(kOrdFClients);
}

// Gives two answers, because callers treat them differently: AHasGridFilters says whether the
// table has grid filters at all, and the result says whether a period is set in them. APeriod is
// written only when the result is true. In the period, a Start or Finish of 0 means that side is
// open.
bool TOrdersTable::FilterPeriod(TDatePeriod &APeriod, bool &AHasGridFilters)
{
    AHasGridFilters = GridFilters() != nullptr;
    auto *filter = dynamic_cast<TDateGridFilter *>(PeriodGridFilter());
    if (!AHasGridFilters || !filter || !filter->HasFilterValue())
        return false;
    APeriod = filter->Period();
    return true;
}

void TOrdersTable::CalcFilterDays()
{
    TDatePeriod filter;
    bool hasGridFilters = false;
    const bool usable = FilterPeriod(filter, hasGridFilters);
    // Without grid filters the field is left empty, since there is nothing to intersect with.
    if (!hasGridFilters)
        return;
    // With grid filters but no period chosen, the days of the order part stand in unchanged. The
    // same goes for an order with a missing date, where FPartDays is itself empty.
    if (!usable || FDateFrom->IsNull() || FDateTo->IsNull()) {
        FFilterDays->SetAsVariant(FPartDays->AsVariant());
        return;
    }
    const TDateTime from = std::floor(FDateFrom->Value());
    const TDateTime to = std::floor(FDateTo->Value());
    // An order wholly outside the period leaves the field empty and does not set 0. The zero tests
    // must come first, as an open side would otherwise be compared as a real date.
    if ((filter.Finish != 0 && filter.Finish < from) || (filter.Start != 0 && filter.Start > to))
        return;
    // Cuts the order to the period. An order from day 10 to 15 with a filter from 12 to 20 gives
    // start 12 and finish 15, so 3 days. If the filter starts on day 15, both ends are 15 and the
    // result is 0.
    const TDateTime start = filter.Start != 0 ? std::max(from, filter.Start) : from;
    const TDateTime finish = filter.Finish != 0 ? std::min(to, filter.Finish) : to;
    FFilterDays->SetValue(int(finish - start));
}

namespace
{

// Both ends belong to the period, and an end of 0 sets no limit.
bool OrdFInPeriod(const TDatePeriod &APeriod, TDateTime ADate)
{
    return (APeriod.Start == 0 || ADate >= APeriod.Start) &&
           (APeriod.Finish == 0 || ADate <= APeriod.Finish);
}

// Sorts the payment on the cash box's current record, so the caller must have placed the table on
// it. With a period from day 10 to 20, a payment of day 8 goes to Before, one of day 20 to Within,
// and one of day 21 to neither. Without a start nothing can count as Before.
void OrdFAddPayment(TOrderFilterPayments &ASums, const TDatePeriod &APeriod,
                    TCashboxTable *ACashbox)
{
    const TDateTime date = ACashbox->CreateDateTime()->Date()->Value();
    TNullableMoney money;
    AddFieldValue(money, ACashbox->Money());
    if (!money.HasValue)
        return;
    if (APeriod.Start != 0 && date < APeriod.Start)
        ASums.Before += money.Value;
    else if (OrdFInPeriod(APeriod, date))
        ASums.Within.Add(money.Value);
}

// The part of the payments that covers the main positions.
void OrdFSetLivingPayments(TTlmCurrencyField *AField, TMoney ALiving, TMoney ABefore,
                           TMoney AWithin)
{
    // Payments are taken to cover the main positions first, in order of time. With a main price of
    // 1000, 700 paid before the period and 500 within it, 1000 - 700 = 300 of the payments count.
    // If 1000 or more was paid before, the result is 0; if the main price is 1200 or more, all 500
    // count.
    if (ALiving <= ABefore)
        AField->SetValue(TMoney());
    else if (ALiving >= ABefore + AWithin)
        AField->SetValue(AWithin);
    else
        AField->SetValue(ALiving - ABefore);
}

} // namespace

// Computes one order. Payments are gathered over all parts of a split order, because the main
// price they are compared with also covers the whole chain.
void TOrdersTable::CalcFilterPayments(bool ALiving)
{
    TDatePeriod filter;
    bool hasGridFilters = false;
    const bool usable = FilterPeriod(filter, hasGridFilters);
    TOrderFilterPayments sums;
    // The cash box is read only when there is a period. Otherwise the totals the order already
    // holds are used below.
    if (usable)
        ForEachPaymentOf(GetCurrentAndBindedOrders(),
                         [&](TCashboxTable *ACashbox) { OrdFAddPayment(sums, filter, ACashbox); });
    if (!ALiving) {
        if (usable)
            SetFieldSum(FFilterPayments, sums.Within);
        else
            FFilterPayments->SetAsVariant(CashboxPayments()->AsVariant());
        return;
    }
    // An order without a positive main price gets no value, so the cell stays blank.
    if (FPriceLiving->IsNull() || FPriceLiving->Value() <= TMoney())
        return;
    const TMoney within = usable ? sums.Within.Value : MoneyOrZero(PriceReceived());
    OrdFSetLivingPayments(FFilterLivingPayments, FPriceLiving->Value(), sums.Before, within);
}

// Works in two stages: it sums the payments by order, then adds up these sums for each order's
// chain. The sums are kept in FFilterSums, so the second filter column can use them without
// reading the cash box again.
void TOrdersTable::CalcFilterPaymentsColumn()
{
    TDatePeriod filter;
    bool hasGridFilters = false;
    const bool usable = FilterPeriod(filter, hasGridFilters);
    // One pass over the cash box: the sums of every order, kept for the
    // other filter column.
    const QHash<TID, QList<qint32>> *rows = nullptr;
    // PaymentsByOrder points rows at the record numbers of each order's payments. The map is only
    // borrowed here, and rows may be used only if a cash box was returned.
    TCashboxTable *cashbox = usable ? PaymentsByOrder(rows) : nullptr;
    // The kept sums are valid for one state of the cash box and one period. A change in either one
    // forces a new pass, so both must be recorded after the pass is done.
    if (cashbox && (FFilterSumsPass.Stale(cashbox) || !FFilterSumsPeriod.Equal(filter))) {
        FFilterSums.clear();
        TTableReadLock lock(cashbox);
        for (auto it = rows->constBegin(); it != rows->constEnd(); ++it) {
            TOrderFilterPayments &sums = FFilterSums[it.key()];
            for (qint32 row : it.value()) {
                // OrdFAddPayment reads the current record, so the table has to be moved first.
                cashbox->SetCurrentRecordIndex(row);
                OrdFAddPayment(sums, filter, cashbox);
            }
        }
        FFilterSumsPass.Done(cashbox);
        FFilterSumsPeriod = filter;
    }
    // With no period or no cash box the kept sums are thrown away and the pass is marked as not
    // done, so the next usable period starts with a fresh pass.
    if (!cashbox) {
        FFilterSums.clear();
        FFilterSumsPass.Drop();
    }
    const QHash<TID, TOrderFilterPayments> &byOrder = FFilterSums;
    // Then each order takes the sums of its group.
    TTableReadLock lock(this);
    const qint32 count = RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        SetCurrentRecordIndex(row);
        // Each part of a split order shows the sum of the whole chain. If two bound parts have
        // payments of 200 and 300 within the period, both rows show 500. Orders without payments
        // have no entry and add nothing.
        TOrderFilterPayments group;
        if (usable)
            for (const TID &order : GetCurrentAndBindedOrders())
                if (auto found = byOrder.constFind(order); found != byOrder.constEnd()) {
                    if (found->Within.HasValue)
                        group.Within.Add(found->Within.Value);
                    group.Before += found->Before;
                }
        // Writes a column only if it is the one being calculated, since this function serves two
        // fields. The rules for the values repeat those of CalcFilterPayments and must be kept in
        // step with them.
        if (FFilterPayments->Calc()->Calculating()) {
            if (usable)
                SetFieldSum(FFilterPayments, group.Within);
            else
                FFilterPayments->SetAsVariant(CashboxPayments()->AsVariant());
        }
        if (FFilterLivingPayments->Calc()->Calculating() && FPriceLiving->HasValue() &&
            FPriceLiving->Value() > TMoney()) {
            const TMoney within = usable ? group.Within.Value : MoneyOrZero(PriceReceived());
            OrdFSetLivingPayments(FFilterLivingPayments, FPriceLiving->Value(), group.Before,
                                  within);
        }
    }
}

// ---------------------------------------------------------------- price fields

void TOrdersTable::CreateOrderPriceFields()
{
    // The required prepayment is made ahead of the base class's price fields. CalcPayState and
    // CalcFullPriceReceived compare it with the money received.
    FPrePrice = AddCurrencyField(QStringLiteral("PrePrice"), QStringLiteral("Предоплата"),
                                 {foFooterSummary});
    FPrePrice->SetMacro(QStringLiteral("PREPRICE"));
    FPrePrice->SetDescription(QStringLiteral("Требуемая предоплата."));
    // The calculation lists below take the pointers of Price(), PriceReceived() and State() at
    // once, so those fields have to exist by then.
    TCustomOrders2Table::CreateOrderPriceFields();

    const auto money = [this](const char *AName, const char *ACaption, const char *AMacro,
                              const char *ADescription) {
        TTlmCurrencyField *field =
            AddCurrencyField(QString::fromLatin1(AName), QString::fromUtf8(ACaption),
                             {foHideByDefault, foFooterSummary});
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetDescription(QString::fromUtf8(ADescription));
        return field;
    };
    FPriceLiving = money("PriceLiving", "Основная стоимость заказа", "LIVINGSUMM",
                         "Основная стоимость заказа без учета дополнительных услуг, товаров и "
                         "особых записей.");
    // There are two ways to the same amount: CalcLivingSumm for one order and
    // CalcPriceLivingColumn for the whole column. A change to which lines count must be made in
    // both.
    FPriceLiving->InitCalcByEvent(
        {Price()},
        [this] {
            SetGroupSum(FPriceLiving, [](TOrderLivingTable *ALiving, const TIDs &AGroup) {
                return ALiving->CalcLivingSumm(AGroup);
            });
        },
        [this] { CalcPriceLivingColumn(); });
    FPricePreLiving =
        money("PricePreLiving", "Основная стоимость заказа без учета скидки", "LIVINGPRESUMM",
              "Основная стоимость заказа без учета скидки на саму основную "
              "стоимость.");
    FPricePreLiving->InitCalcByEvent({Price()}, [this] {
        SetGroupSum(FPricePreLiving, [](TOrderLivingTable *ALiving, const TIDs &AGroup) {
            return ALiving->CalcLivingPreSumm(AGroup);
        });
    });
    FPriceDiscount = money("PriceDiscount", "Скидка", "DISCOUNTSUMM",
                           "Суммарная скидка по всем позициям в заказе.");
    // Adds the discounts of the order lines and of the services. The lines are asked for the whole
    // chain in one call, the services for each order in turn. A table that is absent or inactive
    // adds nothing, and if neither gives an amount the sum stays empty.
    FPriceDiscount->InitCalcByEvent({Price()}, [this] {
        const TIDs group = GetCurrentAndBindedOrders();
        TNullableMoney sum;
        if (TOrderLivingTable *living = OrdFLiving(this))
            sum = living->CalcDiscountSumm(group);
        auto *services =
            dynamic_cast<TCustomJobsTable *>(ExistingTable(this, QStringLiteral("OrderServices")));
        if (services && services->Active())
            for (const TID &order : group)
                sum = OrdFSum(sum, services->CalcDiscountSumm(order));
        SetFieldSum(FPriceDiscount, sum);
    });
    FPriceSubDiscount = money("PriceSubDiscount", "Стоимость без скидки", "SUBDISCOUNTSUMM",
                              "Стоимость заказа без учета скидок.");
    // Price() is already reduced by the discount, so adding it back gives the price before it: 900
    // with a discount of 100 gives 1000. FPriceDiscount is in the list and must therefore be
    // created above.
    FPriceSubDiscount->InitCalcByEvent({Price(), FPriceDiscount}, [this] {
        SetFieldSum(FPriceSubDiscount, OrdFSum(OrdFValue(Price()), OrdFValue(FPriceDiscount)));
    });
    FPriceDeposit = money("PriceDeposit", "Сумма залогов", "DEPOSITSUMM",
                          "Суммарная стоимость всех залогов в заказе.");
    FPriceDeposit->InitCalcByEvent({Price()}, [this] {
        SetGroupSum(FPriceDeposit, [](TOrderLivingTable *ALiving, const TIDs &AGroup) {
            return ALiving->CalcDepositSumm(AGroup);
        });
    });
    FPriceDepositWithBack =
        money("PriceDepositWithBack", "Сумма залогов с возвратами", "DEPOSITWITHBACKSUMM",
              "Суммарная стоимость всех залогов в заказе с учетом возвратов "
              "залогов.");
    FPriceDepositWithBack->InitCalcByEvent({Price()}, [this] {
        SetGroupSum(FPriceDepositWithBack, [](TOrderLivingTable *ALiving, const TIDs &AGroup) {
            return ALiving->CalcDepositWithBackSumm(AGroup);
        });
    });
    FPriceWithoutDeposit =
        money("PriceWithoutDeposit", "Стоимость без учета залогов", "SUMMWITHOUTDEPOSIT",
              "Стоимость заказа без учета всех залогов в заказе.");
    // Subtracts the deposits from the price: 1000 with deposits of 300 gives 700. An order without
    // deposits keeps its price unchanged.
    FPriceWithoutDeposit->InitCalcByEvent({Price(), FPriceDeposit}, [this] {
        SetFieldSum(FPriceWithoutDeposit,
                    OrdFSum(OrdFValue(Price()), OrdFValue(FPriceDeposit), -1));
    });
    FPricePromoSalary = money("PricePromoSalary", "Вознаграждение агенту", "PROMOSALARY",
                              "Вознаграждение, полученное агентом в момент оформления заказа.");
    FPricePromoSalary->NeedModule(kOrdFPromouters);
    // The switch FPromoSalaryOnSale is read when the calculation runs and is not in this list. Its
    // link is made from the other side, in CreateOrderUnderFields. While the switch is missing or
    // off, the fee stays empty.
    FPricePromoSalary->InitCalcByEvent({Price()}, [this] {
        if (!FPromoSalaryOnSale || !FPromoSalaryOnSale->Value())
            return;
        SetGroupSum(FPricePromoSalary, [](TOrderLivingTable *ALiving, const TIDs &AGroup) {
            return ALiving->CalcPromoSalary(AGroup);
        });
    });
    // Makes a daily average of another price field. It has no footer sum, unlike the fields made
    // by the helper above, since averages of different orders do not add up to anything useful.
    const auto perDay = [this](const char *AName, const char *ACaption, const char *AMacro,
                               const char *ADescription, TTlmCurrencyField *ASource) {
        TTlmCurrencyField *field = AddCurrencyField(QString::fromLatin1(AName),
                                                    QString::fromUtf8(ACaption), {foHideByDefault});
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetDescription(QString::fromUtf8(ADescription));
        field->InitCalcByEvent({ASource, FDays}, [this, field, ASource] {
            if (ASource->IsNull())
                return;
            // One day or an unknown count gives the whole price, which also keeps the divisor at 2
            // or more. A price of 1000 over 3 days gives 333.3333. Both the source prices and
            // FDays cover the whole chain, so the two belong together.
            const int days = FDays->IsNull() ? 0 : FDays->Value();
            field->SetValue(days < 2 ? ASource->Value() : OrdFPerDay(ASource->Value(), days));
        });
        return field;
    };
    FPriceLivingPerDay =
        perDay("PriceLivingPerDay", "Средняя стоимость заказа в день", "SUMMPERDAY",
               "Средняя стоимость заказа в день от основной стоимости.", FPriceLiving);
    FPricePreLivingPerDay = perDay(
        "PricePreLivingPerDay", "Средняя стоимость заказа в день без учета скидки", "PRESUMMPERDAY",
        "Средняя стоимость заказа в день от основной стоимости без учета скидки.", FPricePreLiving);
    FPriceCustoms =
        money("PriceCustoms", "Особые записи", "CUSTOMSSUMM", "Стоимость всех особых записей.");
    FPriceCustoms->InitCalcByEvent({Price()}, [this] {
        SetGroupSum(FPriceCustoms, [](TOrderLivingTable *ALiving, const TIDs &AGroup) {
            return ALiving->CalcCustomsSumm(AGroup);
        });
    });

    FPayState = AddEnumField(QStringLiteral("PayState"), QStringLiteral("Статус оплаты"),
                             {foHideByDefault, foRequired, foFilter});
    FPayState->SetMacro(QStringLiteral("PAYSTATE"));
    TEnum &payStates = FPayState->Enum();
    payStates.Add(opsNone, 132, QStringLiteral("Нет оплаты"));
    payStates.Add(opsPartPrePay, 132, QStringLiteral("Частичная предоплата"));
    payStates.Add(opsFullPrePay, 131, QStringLiteral("Полная предоплата"));
    payStates.Add(opsPartPay, 131, QStringLiteral("Частичная оплата"));
    payStates.Add(opsPaid, 23, QStringLiteral("Оплачено полностью"));
    payStates.Add(opsOverPaid, 132, QStringLiteral("Переплата"));
    // The list names the four fields that CalcPayState reads. FFullPriceReceived depends on the
    // same four.
    FPayState->InitCalcByEvent({State(), PriceReceived(), Price(), FPrePrice},
                               [this] { CalcPayState(); });
    FFullPriceReceived = AddBooleanField(QStringLiteral("FullPriceReceived"),
                                         QStringLiteral("Оплачен"), {foHidden, foFilter});
    FFullPriceReceived->SetMacro(QStringLiteral("FULLSUMMRECEIVED"));
    FFullPriceReceived->SetDescription(QStringLiteral("Заказ полностью оплачен."));
    FFullPriceReceived->InitCalcByEvent({State(), Price(), PriceReceived(), FPrePrice},
                                        [this] { CalcFullPriceReceived(); });
}

// The common way of the price fields that come from the order lines: ASum gets the active lines
// table and the identifiers of the whole chain, so all parts of a split order show the same total.
// Without such a table the field is not touched.
void TOrdersTable::SetGroupSum(
    TTlmCurrencyField *AField,
    const std::function<TNullableMoney(TOrderLivingTable *, const TIDs &)> &ASum)
{
    if (TOrderLivingTable *living = OrdFLiving(this))
        SetFieldSum(AField, ASum(living, GetCurrentAndBindedOrders()));
}

// Fills the main price for all orders with one pass over the lines and then one over the orders,
// where the single calculation would go to the lines table for each order.
void TOrdersTable::CalcPriceLivingColumn()
{
    TOrderLivingTable *living = OrdFLiving(this);
    if (!living)
        return;
    // (a) Each order's own item-use lines.
    QHash<TID, TNullableMoney> own;
    {
        // The inner block ends the lock on the lines before the orders are locked, so the two
        // locks are not held together. What is needed later is kept in own.
        TTableReadLock lock(living);
        const qint32 count = living->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            living->SetCurrentRecordIndex(row);
            // Only lines for the use of a location make up the main price. Lines without an amount
            // are skipped too, so an order with no amounts gets no entry and can stay blank where
            // 0 would mislead.
            if (!living->CurrentIsLocationUse())
                continue;
            const TNullableMoney summ = living->CurrentSumm();
            if (summ.HasValue)
                own[living->OrderID()->Value()].Add(summ.Value);
        }
    }
    // (b) Combined over each group of bound orders.
    TTableReadLock lock(this);
    const qint32 count = RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        SetCurrentRecordIndex(row);
        TNullableMoney sum;
        // Two bound parts with lines of 1000 and 500 both end up with 1500, the same total the
        // single calculation gives for the chain.
        for (const TID &order : GetCurrentAndBindedOrders())
            if (auto found = own.constFind(order); found != own.constEnd())
                sum = OrdFSum(sum, *found);
        SetFieldSum(FPriceLiving, sum);
    }
}

// The order of the tests matters. For a reservation with price 1000 and prepayment 300: 0 received
// is no payment, 100 a part prepayment, 300 a full prepayment, 500 a part payment, 1000 paid and
// 1200 overpaid.
void TOrdersTable::CalcPayState()
{
    const TMoney price = MoneyOrZero(Price());
    const TMoney received = MoneyOrZero(PriceReceived());
    const TMoney prePrice = MoneyOrZero(FPrePrice);
    const int state = State()->Value();
    int payState = opsPartPay;
    // Equality is tested before the test for nothing received, so an order with price 0 and no
    // payments counts as paid. Repairs count as paid whatever the amounts are.
    if (state == osRepair || received == price)
        payState = opsPaid;
    else if (received > price)
        payState = opsOverPaid;
    else if (received <= TMoney())
        payState = opsNone;
    else if ((state == osReserved || state == osUnprocessed || state == osTemporary) &&
             prePrice != TMoney())
        payState = received < prePrice    ? opsPartPrePay
                   : received == prePrice ? opsFullPrePay
                                          : opsPartPay;
    FPayState->SetValue(payState);
}

// Reduces the payment state to a yes or no, with a milder rule for orders not yet started: a
// reservation counts as paid once its prepayment is reached. With price 1000 and prepayment 300,
// receiving 300 sets true. In the cases that no branch covers, such as 100 received, the field
// gets no value.
void TOrdersTable::CalcFullPriceReceived()
{
    const TMoney price = MoneyOrZero(Price());
    const TMoney received = MoneyOrZero(PriceReceived());
    const TMoney prePrice = MoneyOrZero(FPrePrice);
    const int state = State()->Value();
    if (state == osRepair || received == price)
        FFullPriceReceived->SetValue(true);
    else if (received > price)
        FFullPriceReceived->SetValue(DepositMode());
    else if (received > TMoney() &&
             (state == osReserved || state == osUnprocessed || state == osTemporary) &&
             prePrice != TMoney() && received >= prePrice)
        FFullPriceReceived->SetValue(true);
}

// To be called when the order lines change. The calculated prices depend on Price(), which can
// stay the same while its make-up changes, for example when 100 moves from a main position to a
// custom record. So the fields are reset directly, and a new field computed from the lines belongs
// in this list.
void TOrdersTable::LinesChanged()
{
    // The list type is spelled out because the pointers have different field types.
    // FFilterLivingPayments is included since it is limited by the main price; FFilterPayments is
    // not, as it rests on payments alone. Fields that were not created are null and are skipped.
    for (TTlmField *field : std::initializer_list<TTlmField *>{
             FPriceLiving, FPricePreLiving, FPriceDiscount, FPriceSubDiscount, FPriceDeposit,
             FPriceDepositWithBack, FPriceWithoutDeposit, FPricePromoSalary, FPriceLivingPerDay,
             FPricePreLivingPerDay, FPriceCustoms, FFilterLivingPayments, ServicesPrice(),
             ServiceJobs()})
        if (field)
            field->ResetAllValuesCalculated();
}

// ---------------------------------------------------------------- under fields

void TOrdersTable::CreateOrderUnderFields()
{
    TCustomOrders2Table::CreateOrderUnderFields();
    FPledge = AddStringField(QStringLiteral("Pledge"), QStringLiteral("Залог"),
                             {foMinor, foDuplicatedValues});
    FPledge->SetMacro(QStringLiteral("PLEDGE"));
    FPledge->SetDescription(QStringLiteral("Обеспечительный платеж или материальный залог."));
    FPledge->NeedModule(ModuleDeposits);
    // The agent can come from four tables, each with its own hidden reference field. They share
    // one grouping caption, and FPromoName shows the result as a single text.
    const auto agent = [this](const char *AName, const char *ACaption, const char *AMacro,
                              TTlmTable *ARefTo, std::initializer_list<int> AModules) {
        TTlmRefField *field = AddRefField(QString::fromLatin1(AName), QString::fromUtf8(ACaption),
                                          ARefTo, {foHidden, foFilter});
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetGroupingCaption(QStringLiteral("Агент"));
        for (int module : AModules)
            field->NeedModule(module);
        return field;
    };
    FPromoEmployeeID = agent("PromoEmployeeID", "Агент сотрудник", "PROMOEMPLOYEEID",
                             LinkedTable(this, QStringLiteral("Persons")), {kOrdFPromouters});
    FPromoPartnerID =
        agent("PartnerID", "Агент партнер", "PROMOPATNERID",
              LinkedTable(this, QStringLiteral("Partners")), {kOrdFPartners, kOrdFPromouters});
    FPromoClientID = agent("PromoClientID", "Агент клиент", "PROMOCLIENTID",
                           LinkedTableOrInMaking(this, QStringLiteral("Clients")),
                           {kOrdFClients, kOrdFPromouters});
    FPromoAdvertisingCampaignID =
        agent("PromoAdvertisingCampaignID", "Агент рекламная кампания", "PROMOADVERTISINGCAMPAING",
              LinkedTable(this, QStringLiteral("AdvertisingCampaigns")),
              {kOrdFAdvertisingCampaigns, kOrdFPromouters});
    FPromoName = AddStringField(QStringLiteral("PromoName"), QStringLiteral("Агент"),
                                {foReadOnly, foShowInSelectForm});
    FPromoName->SetMacro(QStringLiteral("PROMOUTER"));
    FPromoName->NeedModule(kOrdFPromouters);
    FPromoName->InitCalcByEvent(
        {FPromoEmployeeID, FPromoPartnerID, FPromoClientID, FPromoAdvertisingCampaignID}, [this] {
            // The first filled reference in this order wins: employee, partner, client, campaign.
            // The search stops there even if its table cannot be reached, in which case the name
            // stays empty and no later reference is tried.
            for (TTlmRefField *ref :
                 {FPromoEmployeeID, FPromoPartnerID, FPromoClientID, FPromoAdvertisingCampaignID}) {
                if (ref->IsNull())
                    continue;
                if (auto *table = dynamic_cast<TTlmTable *>(ref->RefTo()))
                    FPromoName->SetValue(table->DisplayNameByID(ref->Value()));
                return;
            }
        });
    FPromoSalaryOnSale = AddBooleanField(
        QStringLiteral("PromoSalaryOnSale"),
        QStringLiteral("Агент получает агентское вознаграждение в момент оформления заказа"),
        {foHideByDefault});
    FPromoSalaryOnSale->NeedModule(kOrdFPromouters);
    // The fee counts only while it is paid on sale.
    FPromoSalaryOnSale->AddDependentField(FPricePromoSalary);
    FAutoProlong = AddBooleanField(QStringLiteral("AutoProlong"),
                                   QStringLiteral("Продлять автоматически"), {foHideByDefault});
    FAutoProlong->NeedModule(ModuleOrdersProlong);
    FProlongCalcMode =
        AddEnumField(QStringLiteral("ProlongCalcMode"), QStringLiteral("Пересчет стоимости заказа"),
                     {foHideByDefault, foRequired});
    FProlongCalcMode->Enum().Add(0, -1, QStringLiteral("Увеличивать на фиксированное значение"));
    FProlongCalcMode->Enum().Add(1, -1, QStringLiteral("Полностью обновлять расчет"));
    FProlongCalcMode->NeedModule(ModuleOrdersProlong);
    FProlongPrice =
        AddCurrencyField(QStringLiteral("ProlongPrice"),
                         QStringLiteral("Ежедневное увеличение стоимости"), {foHideByDefault});
    FProlongPrice->NeedModule(ModuleOrdersProlong);
    FProlongPriceToDate =
        AddDateField(QStringLiteral("ProlongPriceToDate"),
                     QStringLiteral("Увеличение стоимости до даты"), {foHideByDefault}, true);
    FProlongPriceToDate->NeedModule(ModuleOrdersProlong);
    // Both links point back into this same table and join the parts of a split order. They are
    // marked foNoDuplicate because a copied order must not become part of the original's chain.
    FBindFromOrderID =
        AddRefField(QStringLiteral("BindFromOrderID"), QString(), this, {foHidden, foNoDuplicate});
    FBindToOrderID =
        AddRefField(QStringLiteral("BindToOrderID"), QString(), this, {foHidden, foNoDuplicate});
    FIsFirstPart = AddBooleanField(QStringLiteral("IsFirstPart"), QStringLiteral("Начало заказа"),
                                   {foHideByDefault, foFilter});
    FIsFirstPart->SetMacro(QStringLiteral("ISFIRSTPART"));
    // The first part is the one whose FBindToOrderID is empty, which also holds for an order that
    // was never split. Later parts get no value, not an explicit false.
    FIsFirstPart->InitCalcByEvent({FBindToOrderID}, [this] {
        if (FBindToOrderID->IsNull())
            FIsFirstPart->SetValue(true);
    });
    FExternalSystemID = AddStringField(QStringLiteral("TravelLineIdentifier"),
                                       QStringLiteral("Идентификатор заказа в сторонней системе"),
                                       {foMinor, foUseInFacadeSearch});
    FExternalSystemID->SetMacro(QStringLiteral("EXTERNALID"));
    FExternalSystemID->SetDescription(QStringLiteral(
        "Идентификатор заказа в сторонней системе, например, в TravelLine. Используется при "
        "автоматизированном поступлении заказов из стороннего источника."));
    // The time of the last external change is kept as hidden text and not as a date field, so it
    // cannot be used in date arithmetic without being parsed first.
    FExternalSystemModified = AddStringField(QStringLiteral("TravelLineModifyDateTime"),
                                             QStringLiteral("Время изменения заказа в сторонней системе"),
                                             {foHidden});
    const TLookupOrRef filial =
        AddLookupOrRef(this, QStringLiteral("FilialByItem"), QStringLiteral("Расчетный филиал"),
                       {foHideByDefault}, LinkedTable(this, QStringLiteral("Buildings")));
    filial.Cell->NeedModule(kOrdFBuildings);
    FFilialByItem = filial.ID;
    FFilialByItem->SetMacro(QStringLiteral("FILIALBYITEM"));
    FFilialByItem->SetDescription(QStringLiteral(
        "Рассчитывается на основе того, к какому филиалу относится первая позиция заказе в данный "
        "момент."));
    // The first location alone decides, even if the others belong to different buildings. The
    // field stays empty when the order has no location, when the referenced table is not a rooms
    // table, or when that table has no building field.
    FFilialByItem->InitCalcByEvent({FLocations}, [this] {
        const TID first = FLocations->GetFirstID();
        auto *rooms = dynamic_cast<TRoomsTable *>(FLocations->RefTo());
        if (!first.isEmpty() && rooms && rooms->Filial())
            FFilialByItem->SetValue(rooms->GetItemFilial(first));
    });
    AddUserDataFields(QStringLiteral("86"));
}
