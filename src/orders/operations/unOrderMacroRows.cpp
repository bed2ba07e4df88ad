/*
 * Fills row blocks of order documents from the accommodation, service and calculation tables. The
 * row classes decide which records form the rows, at construction or afresh in BeginRead, and
 * leave the walk over them to TTableMacroRows. For the current row, GetMacroValue answers the
 * three LIVING names from the orders' accommodation lines and hands other names to the base. The
 * calculation block works on a table of its own instead, filled by a callback that receives the
 * owner order.
 */
#include "orders/operations/unOrderMacroRows.h"

#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unServicesTables.h"

#include <optional>

namespace
{

QString OrdRowsMoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, false, false, QString());
}

} // namespace

// Fifteen significant digits hide binary rounding: with a comma as separator, 0.1 + 0.2 gives
// "0,3" without a long tail, and 2.0 gives plain "2".
QString OrderCountText(double AValue)
{
    return QString::number(AValue, 'g', 15).replace(u'.', FormatSettings().DecimalSeparator);
}

TOrderItemsMacroRows::TOrderItemsMacroRows(const TIDs &AOrders, const TIDs &AItems)
    : TTableMacroRows(Rooms(), AItems, false), FOrders(AOrders)
{
}

void TOrderItemsMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    TTableMacroRows::GetFieldNames(ANames, ACaptions);
    // Names and captions are parallel lists, so the two empty captions below keep the third one in
    // step with LIVINGSUMM.
    ANames << QStringLiteral("LIVINGCOUNT") << QStringLiteral("LIVINGPRICE")
           << QStringLiteral("LIVINGSUMM");
    if (ACaptions)
        *ACaptions << QString() << QString() << QStringLiteral("Основная стоимость");
}

bool TOrderItemsMacroRows::GetMacroValue(const QString &AFieldName, QString &AValue)
{
    const bool count = AFieldName == QLatin1String("LIVINGCOUNT");
    const bool price = AFieldName == QLatin1String("LIVINGPRICE");
    const bool summ = AFieldName == QLatin1String("LIVINGSUMM");
    if (!count && !price && !summ)
        return TTableMacroRows::GetMacroValue(AFieldName, AValue);
    const TID location = Table() ? Table()->ID()->Value() : TID();
    TOrderLivingTable *lines = OrderLiving();
    // The sum is taken over the lines of all FOrders for this location, while count and price
    // further down come from a single line.
    if (summ) {
        TNullableMoney sum;
        if (lines && lines->Active())
            sum = lines->CalcLivingSumm(FOrders, location);
        AValue = OrdRowsMoneyText(sum.Value);
        return true;
    }
    std::optional<double> lineCount;
    TMoney linePrice;
    if (lines && lines->Active()) {
        bool stop = false;
        lines->ForEachRead(
            [&] {
                // The first matching line wins and stop ends the walk: with lines of count 2 and
                // then 1 for the same room, LIVINGCOUNT is "2".
                if (lines->LivingKind()->Value() != olkLocation ||
                    lines->LocationID()->Value() != location ||
                    !FOrders.contains(lines->OrderID()->Value()))
                    return;
                // An empty count reads as 0, so it prints the same "0" as a location without a
                // line.
                lineCount = lines->Count()->IsNull() ? 0.0 : lines->Count()->Value();
                linePrice = lines->Price()->IsNull() ? TMoney() : lines->Price()->Value();
                stop = true;
            },
            feoNoSetWaitCursor, stop);
    }
    if (count)
        AValue = lineCount ? OrderCountText(*lineCount) : QStringLiteral("0");
    else
        AValue = OrdRowsMoneyText(linePrice);
    return true;
}

TOrderCalcServicesMacroRows::TOrderCalcServicesMacroRows(const TIDs &AOrders,
                                                         const TID &AServicesMark)
    : TTableMacroRows(OrderServicesTable, {}, false), FOrders(AOrders), FServicesMark(AServicesMark)
{
}

void TOrderCalcServicesMacroRows::BeginRead()
{
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(Table());
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    TIDs chosen;
    if (lines && lines->Active()) {
        // Locate moves the services table's current row for each order line, so its read lock is
        // held around the whole walk.
        std::optional<TTableReadLock> servicesLock;
        if (services && services->Active())
            servicesLock.emplace(services);
        bool stop = false;
        lines->ForEachRead(
            [&] {
                if (!FOrders.contains(lines->Order()->Value()))
                    return;
                // With a mark set and the services table closed, servicesLock stays empty and no
                // line passes; without a mark the service is not looked up.
                if (!FServicesMark.isEmpty() &&
                    !(servicesLock && services->Locate(lines->Service()->Value()) &&
                      services->Marks()->Value().contains(FServicesMark)))
                    return;
                chosen.append(lines->ID()->Value());
            },
            feoNoSetWaitCursor, stop);
    }
    // The ids must be set before the base starts reading, since it reads the rows chosen here.
    SetIDs(chosen);
    TTableMacroRows::BeginRead();
}

std::unique_ptr<TTableMacroRows> CreateOrderCalcMacroRows(const TID &AOrder,
                                                          const TIDs &ABindedOrders)
{
    auto calc = std::make_unique<TOrderCalcTable>();
    calc->CreateIndependent({});
    // The callbacks need the table after calc has given it up with release(), so its plain pointer
    // is taken first.
    TOrderCalcTable *table = calc.get();
    return TTableMacroRows::CreateCur(
        calc.release(), AOrder,
        [table, ABindedOrders](const TID &AOwner) {
            table->ShowValues(AOwner, ABindedOrders);
            // The key is one text of mode, accommodation kind and name joined by underscores, so a
            // name only decides between rows equal in the first two.
            return table->SortIDs(table->CollectAll(), [table]() -> QString {
                return table->Mode()->AsSortValue() + u'_' + table->LivingKind()->AsSortValue() +
                       u'_' + table->ViewName()->Value();
            });
        },
        true);
}
