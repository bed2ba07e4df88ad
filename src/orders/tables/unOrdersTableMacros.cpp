// The macros an order offers to document templates: the joint period of its
// parts, the deposit, the first room, the clients, the invoices, the rooms
// and service lines as row blocks, and the totals of its services.
#include "orders/tables/unOrdersTable.h"

#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/operations/unOrderMacroRows.h"
#include "orders/tables/unServicesTables.h"

#include <QTime>

#include <optional>

namespace
{

// Running totals for one service or one mark. A default-made value serves a key that no service
// line mentions, so its macros still come out, with a count of 0.
struct OrdMacTotal {
    double Count = 0;
    TMoney Summ;
};

void OrdMacAddTotals(TMacros *AMacros, const QString &AKey, const OrdMacTotal &ATotal,
                     bool AWithOldNames)
{
    const QString name = QStringLiteral("TOTALCALCSERVICES[") + AKey + QStringLiteral("].");
    AMacros->Add(name + QStringLiteral("COUNT"), OrderCountText(ATotal.Count));
    AMacros->Add(name + QStringLiteral("SUMM"), CurrToDisplayStr(ATotal.Summ, false, false));
    AMacros->Add(name + QStringLiteral("SUMMTEXT"), CurrToWords(ATotal.Summ));
    if (!AWithOldNames)
        return;
    // The deprecated names repeat the same two figures for templates that still use them. Only the
    // service totals ask for them; mark totals pass false.
    AMacros->Add(QStringLiteral("SERVICECOUNT.") + AKey, OrderCountText(ATotal.Count), {},
                 moDeprecated);
    AMacros->Add(QStringLiteral("SERVICEPRICE.") + AKey,
                 CurrToDisplayStr(ATotal.Summ, false, false), {}, moDeprecated);
}

QString OrdMacTime(TDateTime AValue)
{
    return QTimeFromDateTime(AValue).toString(QStringLiteral("hh:mm"));
}

} // namespace

// One method serves three modes. With mfmDefine it declares names without reading the order, with
// mfmPlainValues it gives values but no row blocks, and otherwise it gives both. The order's parts
// are collected once at the top, and the same orders and locations lists then feed the rooms,
// invoices, calculation and services.
void TOrdersTable::CurrentFillMacros(TMacros *AMacros)
{
    TCustomOrders2Table::CurrentFillMacros(AMacros);
    const bool values = AMacros->FillMode() != mfmDefine;
    const bool rows = AMacros->FillMode() != mfmPlainValues;
    TIDs orders, locations;
    TDateTimePeriod period;
    // The current order comes first in orders, followed by its bound parts. In mfmDefine mode the
    // lists stay empty and the period keeps its default, so the code below must cope with both.
    if (values)
        orders = GetCurrentAndBindedOrdersEx(&period, nullptr, &locations);
    AMacros->AddDate(QStringLiteral("ORDER"), QStringLiteral("FROM"), DateOf(period.Start));
    AMacros->AddDate(QStringLiteral("ORDER"), QStringLiteral("TO"), DateOf(period.Finish));
    AMacros->Add(QStringLiteral("ORDERTIMEFROM"), OrdMacTime(period.Start));
    AMacros->Add(QStringLiteral("ORDERTIMETO"), OrdMacTime(period.Finish));
    AMacros->Add(QStringLiteral("ORDERDAYS+1"), values ? FDays->Value() + 1 : 0,
                 QStringLiteral("Число дней в заказе + 1"));
    AMacros->AddCur(QStringLiteral("CLIENTNAMES"), FClientNames, moDeprecated);
    // As an invoice of the order names them: the rooms of the whole stay and
    // its price.
    QString items;
    if (values && Rooms() && Rooms()->Active()) {
        TIDs unique;
        // Locations are gathered part by part, so a room kept over two parts is listed twice.
        // Rooms A, B, A become A, B, in order of first appearance.
        for (const TID &location : std::as_const(locations))
            if (!unique.contains(location))
                unique << location;
        items = Rooms()->DisplayNameByIDs(unique, QStringLiteral(", "));
    }
    AMacros->Add(QStringLiteral("ORDERITEM"), items, QStringLiteral("Позиции заказа"));
    AMacros->Add(QStringLiteral("ORDERSUMM"),
                 values ? CurrToDisplayStr(MoneyOrZero(PriceField()), false, true) : QString(),
                 QStringLiteral("Стоимость заказа"));
    if (FPledge->Active()) {
        // The field's own macro gives way to the amount.
        for (const QString &name : {QStringLiteral("PLEDGE"), QStringLiteral("PLEDGETEXT")})
            delete AMacros->Find(name);
        TMoney pledge;
        // The deposit is kept as text. If it reads as money, PLEDGE gets the formatted amount and
        // PLEDGETEXT the amount in words; otherwise both names show the field as it stands. In
        // mfmDefine mode the second branch runs too, so the names are still declared.
        if (values && TryTextToCurr(FPledge->Value(), pledge)) {
            AMacros->Add(QStringLiteral("PLEDGE"), CurrToDisplayStr(pledge, false, false),
                         FPledge->Caption());
            AMacros->Add(QStringLiteral("PLEDGETEXT"), CurrToWords(pledge), FPledge->Caption());
        } else {
            AMacros->AddCur(QStringLiteral("PLEDGE"), FPledge);
            AMacros->AddCur(QStringLiteral("PLEDGETEXT"), FPledge);
        }
    }
    if (FPromoName->Active()) {
        AMacros->AddCur(QStringLiteral("ORDERPROMOUTER"), FPromoName, moDeprecated);
        AMacros->AddCur(QStringLiteral("ORDERPARTNER"), FPromoName, moDeprecated);
    }
    // Macro numbers start at 1 and field indexes at 0, so ORDERINFO1 reads Fields(0) and
    // ORDERINFO24 reads Fields(23). Absent or inactive fields are skipped without renumbering the
    // rest.
    if (TTlmUserDataFields *user = UserDataFields())
        for (int n = 1; n <= 24; ++n)
            if (user->Fields(n - 1) && user->Fields(n - 1)->Active())
                AMacros->AddCur(QStringLiteral("ORDERINFO") + QString::number(n),
                                user->Fields(n - 1), moDeprecated);
    FillFirstLocationMacros(AMacros, values);

    auto *clients = dynamic_cast<TTlmTable *>(FClients->RefTo());
    if (rows && clients && clients->Active()) {
        AMacros->AddRows(
            QStringLiteral("CLIENTRS"),
            std::make_unique<TTableMacroRows>(clients, values ? FClients->Value() : TIDs(), false),
            QStringLiteral("Клиенты"));
        AMacros->AddRows(QStringLiteral("PCLIENTRS"),
                         std::make_unique<TTableMacroRows>(
                             clients, values ? FPhClients->Value() : TIDs(), false),
                         QStringLiteral("Клиенты физ.лица"));
    }
    auto *invoices =
        dynamic_cast<TInvoicesTable *>(ExistingTable(this, QStringLiteral("Invoices")));
    // Collecting the numbers takes a pass over the invoices table, which mfmPlainValues does
    // without because rows is false there. In mfmDefine mode the macro is added with an empty
    // value.
    if (rows && invoices && invoices->Active()) {
        QStringList numbers;
        if (values) {
            TTableReadLock lock(invoices);
            invoices->ForEachRead(
                [&] {
                    // An invoice can refer to orders through several fields. A match with any part
                    // of the stay is enough, and the break keeps its number from being listed
                    // twice.
                    for (TTlmCustomRefField *field : invoices->Orders()) {
                        const TIDs ids = field->GetIDs();
                        if (std::any_of(ids.begin(), ids.end(),
                                        [&](const TID &AID) { return orders.contains(AID); })) {
                            numbers << invoices->Number()->Value();
                            break;
                        }
                    }
                },
                feoNoSetWaitCursor);
        }
        AMacros->Add(QStringLiteral("INVOICENUMBERS"), numbers.join(QStringLiteral(", ")),
                     QStringLiteral("Номера выставленных на этот заказ счетов (через запятую)"));
    }
    // The rows get the locations list as collected, repeats included, not the reduced one used for
    // ORDERITEM.
    if (rows && Rooms() && Rooms()->Active())
        AMacros->AddRows(QStringLiteral("ITEMS"),
                         std::make_unique<TOrderItemsMacroRows>(orders, locations),
                         QStringLiteral("Заказанные позиции"));
    if (rows) {
        // The calculation of the order (listed first) with its bound orders.
        const TID order = orders.isEmpty() ? TID() : orders.first();
        TIDs binded = orders;
        binded.removeAll(order);
        // The deprecated CALC and the current JOBS offer the same calculation, each through a row
        // object of its own. In mfmDefine mode both are made from an empty ID and an empty list.
        AMacros->AddRows(QStringLiteral("CALC"), CreateOrderCalcMacroRows(order, binded),
                         QStringLiteral("Расчет"), moDeprecated);
        AMacros->AddRows(QStringLiteral("JOBS"), CreateOrderCalcMacroRows(order, binded),
                         QStringLiteral("Расчет"));
    }
    FillServicesMacros(AMacros, orders);
}

// Works only when values are wanted, the order has a location and the rooms table is active; in
// mfmDefine mode these names are not declared here. Only the first location of the current order
// counts, not those of its bound parts.
void TOrdersTable::FillFirstLocationMacros(TMacros *AMacros, bool AValues)
{
    TRoomsTable *rooms = Rooms();
    if (!AValues || FLocations->IsNull() || !rooms || !rooms->Active())
        return;
    // Locate moves the current record of the rooms table and the values below are read from that
    // record, so the lock must last until the end of the method.
    TTableReadLock lock(rooms);
    if (!rooms->Locate(FLocations->Value().first()))
        return;
    if (TTlmUserDataFields *user = rooms->UserDataFields())
        for (int n = 1; n <= 24; ++n)
            if (user->Fields(n - 1) && user->Fields(n - 1)->Active())
                AMacros->Add(QStringLiteral("ITEMINFO") + QString::number(n),
                             user->Fields(n - 1)->AsDisplayText(),
                             QStringLiteral("Информация %1 о позиции").arg(n));
    AMacros->Add(QStringLiteral("ROOMADDRESS"), rooms->Address()->Value());
    AMacros->Add(QStringLiteral("ITEMPARTNER"), rooms->Partner()->AsDisplayText(),
                 QStringLiteral("Партнер, предоставляющий позицию"));
}

// Adds the row blocks first, then the totals. The totals take two passes: one over the service
// lines to sum them by service and by mark, and one over the services to write them out.
void TOrdersTable::FillServicesMacros(TMacros *AMacros, const TIDs &AOrders)
{
    auto *services =
        dynamic_cast<TServicesTable *>(ExistingTable(this, QStringLiteral("Services")));
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(
        ExistingTable(this, QStringLiteral("OrderServices")));
    // The lines table only has to exist here. If it is inactive, the first pass is skipped and the
    // totals come out as zeros.
    if (!services || !services->Active() || !lines)
        return;
    const TMacrosFillMode mode = AMacros->FillMode();
    TTlmTable *marks = services->MarksTable();
    if (mode != mfmPlainValues)
        AMacros->AddRows(QStringLiteral("CALCSERVICES"),
                         std::make_unique<TOrderCalcServicesMacroRows>(AOrders),
                         QStringLiteral("Услуги и товары в расчете"));
    TIDs markIDs;
    if (marks && marks->Active())
        markIDs = marks->CollectAll();
    if (mode == mfmAll)
        for (const TID &mark : markIDs)
            AMacros->AddRows(QStringLiteral("CALCSERVICES[") + mark + u']',
                             std::make_unique<TOrderCalcServicesMacroRows>(AOrders, mark));
    // No real IDs are used in this mode: the two keys are placeholders that show a template writer
    // where a service ID or a mark ID goes. The return keeps the passes below from running.
    if (mode == mfmDefine) {
        for (const QString &key : {QStringLiteral("ИДЕНТИФИКАТОР_УСЛУГИ_ИЛИ_ТОВАРА"),
                                   QStringLiteral("ИДЕНТИФИКАТОР_МЕТКИ_УСЛУГИ_ИЛИ_ТОВАРА")}) {
            const QString name = QStringLiteral("TOTALCALCSERVICES[") + key + QStringLiteral("].");
            AMacros->Add(name + QStringLiteral("COUNT"), QString(),
                         QStringLiteral("Общее количество услуг/товаров в заказе"));
            AMacros->Add(name + QStringLiteral("SUMM"), QString(),
                         QStringLiteral("Общая стоимость услуг/товаров в заказе"));
            AMacros->Add(name + QStringLiteral("SUMMTEXT"), QString(),
                         QStringLiteral("Общая стоимость услуг/товаров в заказе прописью"));
        }
        return;
    }
    QHash<TID, OrdMacTotal> byService, byMark;
    // Held over both passes, since the first one moves the services table with Locate while it
    // walks the lines.
    TTableReadLock servicesLock(services);
    if (!AOrders.isEmpty() && lines->Active())
        lines->ForEachRead(
            [&] {
                if (!AOrders.contains(lines->Order()->Value()))
                    return;
                const double count = lines->Count()->IsNull() ? 0 : lines->Count()->Value();
                const TMoney summ = lines->Summ()->IsNull() ? TMoney() : lines->Summ()->Value();
                const TID service = lines->Service()->Value();
                OrdMacTotal &total = byService[service];
                total.Count += count;
                total.Summ += summ;
                // The marks belong to the service, not to the line, so a line whose service is not
                // found cannot add to any mark.
                if (!services->Locate(service))
                    return;
                // A service with several marks adds its full figures to each. A line with count 2
                // and sum 100 under marks A and B gives 2 and 100 to both, so mark totals must not
                // be added together.
                for (const TID &mark : services->Marks()->Value()) {
                    byMark[mark].Count += count;
                    byMark[mark].Summ += summ;
                }
            },
            feoNoSetWaitCursor);
    // Walks the services rather than byService, so a readable service without lines in this order
    // still gets its macros, with zeros. Services the user may not read are left out.
    services->ForEachRead(
        [&] {
            if (CurrentCheckReadAccess(services, false))
                OrdMacAddTotals(AMacros, services->ID()->Value(),
                                byService.value(services->ID()->Value()), true);
        },
        feoNoSetWaitCursor);
    for (const TID &mark : markIDs)
        OrdMacAddTotals(AMacros, mark, byMark.value(mark), false);
}
