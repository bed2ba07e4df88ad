/*
 * Counts orders for the buttons of a summary and builds the grid filters that show the same
 * orders. SummaryWindow turns a mode number into a date window, which CountSummaryOrders tests in
 * memory and FillSummaryFilters turns into a filter kind. The two functions state the rules of
 * each button separately, so a change to one has to be made in the other, or a button's number and
 * its list will differ. No state is kept between calls.
 */
#include "backoffice/sections/unSummaryCounts.h"

#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "orders/tables/unOrdersTable.h"

namespace
{

const TLocalizedString sSummaryHintSuffix{u"(number of orders / number of seats)",
                                          u"(число заказов / число мест)"};

struct TScButton {
    TLocalizedString Caption;
    TLocalizedString Hint;
};

// The button number is used directly as an index, so the rows must stay in the order of the button
// constants and AButton must be from 0 to SummaryButtonCount - 1.
const TScButton &ScButton(int AButton)
{
    static const TScButton buttons[SummaryButtonCount] = {
        {{u"Created", u"Оформлены"}, {u"Orders created today", u"Заказы, оформленные сегодня"}},
        {{u"Reservations", u"Бронирования"},
         {u"Orders due to start today", u"Заказы, которые должны начаться"}},
        {{u"In process", u"Действующие"},
         {u"Orders currently being processed", u"Заказы, выполняемые сейчас"}},
        {{u"Finishing", u"Завершаются"},
         {u"Ongoing orders due to end", u"Выполняемые заказы, которые должны завершиться"}},
        {{u"Finished", u"Завершились"}, {u"Orders finished today", u"Завершенные сегодня заказы"}},
    };
    return buttons[AButton];
}

// The same three states are listed in the sbReserved filter below; keep the two in step.
bool ScReservedState(int AState)
{
    return AState == osReserved || AState == osUnprocessed || AState == osTemporary;
}

// The date filter of a window on a field; none for the mode without bounds.
void ScAddWindowFilter(TGridFilters &AFilters, TTlmField *AField, const TSummaryWindow &AWindow)
{
    if (AWindow.HasFilter)
        AFilters.Add(AField, AWindow.FilterKind, gfkInternal);
}

} // namespace

TSummaryButtonTexts SummaryButtonTexts(int AButton)
{
    const TScButton &b = ScButton(AButton);
    return {LoadLocalizedString(b.Caption),
            LoadLocalizedString(b.Hint) + u' ' + LoadLocalizedString(sSummaryHintSuffix)};
}

// Gives the dates for counting together with the period kind for the grid. With today as 100, mode
// 1 spans 100 to 101, mode 2 100 to 102 and mode 5 100 to 109. Mode 3 leaves the end at 0, and
// mode 4 has no filter at all. A mode not listed here falls back to today alone.
TSummaryWindow SummaryWindow(int AMode, TDateTime AToday)
{
    switch (AMode) {
    case 1:
        return {AToday, AToday + 1, true, 71};
    case 2:
        return {AToday, AToday + 2, true, 72};
    case 3:
        return {AToday, 0, true, 31};
    case 4:
        return {0, 0, false, 0};
    case 5:
        return {AToday, AToday + 9, true, 78};
    default:
        return {AToday, AToday, true, 30};
    }
}

// Goes through the table once and tests each order against all the buttons. A null table gives
// zero counts. Cancelled orders and those the user may not read are left out of every count.
TSummaryCounts CountSummaryOrders(TOrdersTable *AOrders, TDateTime AToday, int AReservedMode,
                                  int AFinishingMode)
{
    TSummaryCounts counts;
    if (!AOrders)
        return counts;
    const TSummaryWindow reserved = SummaryWindow(AReservedMode, AToday);
    const TSummaryWindow finishing = SummaryWindow(AFinishingMode, AToday);
    TTlmEnumField *stateField = AOrders->State();
    TTlmDateField *fromField = AOrders->DateFrom();
    TTlmDateField *toField = AOrders->DateTo();
    TTlmDateField *createField = AOrders->CreateDateField();
    TTlmIntegerField *placesField = AOrders->Places();
    TTableReadLock lock(AOrders);
    const int count = AOrders->RecordCount();
    for (int i = 0; i < count; ++i) {
        AOrders->SetCurrentRecordIndex(i);
        const int state = stateField->Value();
        if (state == osCancelled || !CurrentCheckReadAccess(AOrders, false))
            continue;
        const int places = placesField->Value();
        // The buttons are not exclusive. An order for 3 places that was created today and is
        // already running today adds 1 order and 3 places to both sbCreated and sbInProcess.
        auto add = [&](int AButton) {
            ++counts.Values[size_t(AButton)];
            counts.Places[size_t(AButton)] += places;
        };
        const TDateTime from = fromField->Value();
        const TDateTime to = toField->Value();
        if (createField && createField->ValueLocal() == AToday)
            add(sbCreated);
        if (from != 0 && reserved.Contains(from) && ScReservedState(state))
            add(sbReserved);
        if (state == osLiving) {
            // Both ends are inclusive, so an order that starts or ends today is in process. A
            // missing date, stored as 0, keeps the order out.
            if (from != 0 && from <= AToday && to != 0 && to >= AToday)
                add(sbInProcess);
            if (to != 0 && finishing.Contains(to))
                add(sbFinishing);
        }
        if (state == osDeparted && to == AToday)
            add(sbFinished);
    }
    return counts;
}

void FillSummaryFilters(TOrdersTable *AOrders, int AButton, int AReservedMode,
                        int AFinishingMode, TGridFilters &AFilters)
{
    // Groups the changes to the filters into one update that ends with the function.
    const TUpdateScope update(AFilters);
    // Filters left from another button would narrow the new list, so the set starts empty.
    AFilters.Clear();
    // The windows' own dates are relative; today only fixes their kind.
    const TSummaryWindow reserved = SummaryWindow(AReservedMode, 0);
    const TSummaryWindow finishing = SummaryWindow(AFinishingMode, 0);
    switch (AButton) {
    case sbCreated:
        if (TTlmDateField *created = AOrders->CreateDateField())
            AFilters.Add(static_cast<TTlmField *>(created), TPeriodKind(30), gfkInternal);
        // Inverted, the filter keeps every state except cancelled, as the count does.
        AFilters.Add(AOrders->State(), int(osCancelled), gfkInternal)->SetInverted(true);
        break;
    case sbReserved:
        ScAddWindowFilter(AFilters, AOrders->DateFrom(), reserved);
        AFilters.Add(AOrders->State(), TIntegerDynArray{osTemporary, osUnprocessed, osReserved},
                     gfkInternal);
        break;
    case sbInProcess: {
        AFilters.Add(AOrders->State(), int(osLiving), gfkInternal);
        TGridFilter *period =
            AFilters.Add(static_cast<TTlmField *>(AOrders->DateFrom()), TPeriodKind(30), gfkInternal);
        // Ties the period to both dates, to match the count's test that today lies between them;
        // the start date alone would not describe a stay begun earlier.
        period->SetFields({AOrders->DateFrom(), AOrders->DateTo()});
        break;
    }
    case sbFinishing:
        ScAddWindowFilter(AFilters, AOrders->DateTo(), finishing);
        AFilters.Add(AOrders->State(), int(osLiving), gfkInternal);
        break;
    case sbFinished:
        AFilters.Add(static_cast<TTlmField *>(AOrders->DateTo()), TPeriodKind(30), gfkInternal);
        AFilters.Add(AOrders->State(), int(osDeparted), gfkInternal);
        break;
    default:
        break;
    }
}

// Leaves the places out when they add nothing: 0 orders give an empty text, 3 orders with 3 places
// give "3", and 3 orders with 7 places give "3/7".
QString SummaryCountText(int AValue, int APlaces)
{
    if (AValue == 0)
        return {};
    if (AValue == APlaces)
        return QString::number(AValue);
    return QString::number(AValue) + u'/' + QString::number(APlaces);
}
