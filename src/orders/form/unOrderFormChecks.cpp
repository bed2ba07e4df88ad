/*
 * Tests whether an order's clients fit the chosen rooms and whether those rooms are free in its
 * period. CountOrderCapacity and OrderIntersectingItems only calculate, while CheckOrderCapacity
 * and CheckOrderIntersections turn their results into questions. A check returns true when there
 * is nothing to ask or the user agrees, and false when the user does not confirm. The questions of
 * both checks have No as the default button.
 */
#include "orders/form/unOrderFormChecks.h"

#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

namespace
{

constexpr TLocalizedString kOfcConfirmation{u"Confirmation", u"Подтверждение"};

} // namespace

bool OrderConfirm(const QString &AText, bool ADefaultNo)
{
    // Only an explicit Yes confirms. With ADefaultNo the second button, No, has the focus, so
    // pressing Enter by habit declines.
    return ShowMessageBox(AText, LoadLocalizedString(kOfcConfirmation),
                          MB_YESNO | MB_ICONWARNING | (ADefaultNo ? MB_DEFBUTTON2 : 0)) == IDYES;
}

QString OrderContinueText(const QString &AText)
{
    return AText + QStringLiteral("\r\n\r\nПродолжить?");
}

TOrderCapacity CountOrderCapacity(const TOrderCapacityInput &AInput)
{
    TOrderCapacity c;
    if (TClientsTable *clients = Clients()) {
        TTableReadLock lock(clients);
        for (const TID &id : AInput.Clients) {
            // Companies and clients that are not found take no bed here, so Men plus Women can be
            // less than the number of clients given.
            if (!clients->Locate(id) || clients->IsCompany()->Value())
                continue;
            const int gender = clients->Gender()->IsNull() ? 0 : clients->Gender()->Value();
            if (gender == GenderMale)
                ++c.Men;
            else if (gender == GenderFemale)
                ++c.Women;
        }
    }
    // Additional places belong to no room with a gender mode, so they start off the mixed count.
    // Without a rooms table they are the only places counted.
    c.MixedPlaces = AInput.AdditPlaces;
    if (TRoomsTable *rooms = Rooms()) {
        TTableReadLock lock(rooms);
        for (const TID &id : AInput.Items) {
            if (!rooms->Locate(id))
                continue;
            const int places = rooms->Places()->Value();
            switch (rooms->GenderMode()->Value()) {
            case gmMale:
                c.MalePlaces += places;
                break;
            case gmFemale:
                c.FemalePlaces += places;
                break;
            // Any mode other than male or female counts as mixed.
            default:
                c.MixedPlaces += places;
                break;
            }
        }
    }
    return c;
}

bool CheckOrderCapacity(const TOrderCapacityInput &AInput)
{
    const TOrderCapacity c = CountOrderCapacity(AInput);
    const int all = c.MalePlaces + c.FemalePlaces + c.MixedPlaces;
    // Three people on two places bring up this question. Agreeing does not end the check: the
    // gender questions below still follow.
    if (AInput.Places > all &&
        !OrderConfirm(OrderContinueText(
                          QStringLiteral("Клиенты (%1 чел.) не вмещаются на выбранные места: %2.")
                              .arg(QString::number(AInput.Places),
                                   PluralCountText(all, QStringLiteral("место"),
                                                   QStringLiteral("места"), QStringLiteral("мест")))),
                      true))
        return false;
    // A single mixed place, additional ones included, is enough to drop the gender questions.
    if (c.MixedPlaces != 0)
        return true;
    // Two women with one female and one male place bring up the question. Without male places
    // there is no male room to put a woman in, so nothing is asked. Since each question returns at
    // once, at most one of the two gender questions appears.
    if (c.Women > c.FemalePlaces && c.MalePlaces > 0)
        return OrderConfirm(QStringLiteral("Действительно поселить женщину в мужской номер?"),
                            true);
    if (c.Men > c.MalePlaces && c.FemalePlaces > 0)
        return OrderConfirm(QStringLiteral("Действительно поселить мужчину в женский номер?"),
                            true);
    return true;
}

TIDs OrderIntersectingItems(const TIDs &AItems, const TDateTimePeriod &APeriod, const TID &AOrder)
{
    TIDs check;
    if (TRoomsTable *rooms = Rooms()) {
        TTableReadLock lock(rooms);
        // Rooms marked as always free cannot collide and are dropped. A room that is not found
        // stays in the list and is checked like the others.
        for (const TID &item : AItems)
            if (!rooms->Locate(item) || !rooms->AlwaysFree()->Value())
                check << item;
    } else {
        check = AItems;
    }
    TIDs found;
    TOrdersTable *orders = Orders();
    if (check.isEmpty() || !orders)
        return found;
    TTableReadLock lock(orders);
    const auto overlaps = [&](const TDateTimePeriod &AOther) {
        // Touching periods do not overlap: an order from day 10 to 12 and one from 12 to 15 share
        // a boundary only, because 12 is not greater than 12.
        return AOther.Start < APeriod.Finish && AOther.Finish > APeriod.Start;
    };
    // The periods read by row first (those a chessboard read, while they
    // are the table's): only the few orders of the same days are read
    // further (their rooms' list, the costliest part).
    const std::shared_ptr<const std::vector<TDateTimePeriod>> kept = orders->KeptPeriodsByRow();
    // The kept periods are used when present, otherwise they are prepared by row. If that fails
    // too, byRow is false and the period is tested further down on the current record.
    const bool byRow = kept || orders->PreparePeriodsByRow();
    const qint32 count = orders->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        // Tested before the record is selected, so rows of other days cost no field reads.
        if (byRow && !overlaps(kept ? (*kept)[size_t(row)] : orders->PeriodAt(row)))
            continue;
        orders->SetCurrentRecordIndex(row);
        const TIDs locations = orders->Locations()->Value();
        if (locations.isEmpty())
            continue;
        const int state = orders->State()->Value();
        // Cancelled and departed orders no longer hold their rooms.
        if (state == osCancelled || state == osDeparted)
            continue;
        // The order being checked must not collide with itself. An empty AOrder excludes nothing.
        if (!AOrder.isEmpty() && orders->Cur() == AOrder)
            continue;
        if (!byRow && !overlaps(orders->CurrentPeriod()))
            continue;
        for (const TID &item : check)
            if (locations.contains(item) && !found.contains(item))
                found << item;
    }
    return found;
}

bool CheckOrderIntersections(const TIDs &AItems, const TDateTimePeriod &APeriod, const TID &AOrder)
{
    const TIDs found = OrderIntersectingItems(AItems, APeriod, AOrder);
    if (found.isEmpty())
        return true;
    QStringList names;
    if (TRoomsTable *rooms = Rooms()) {
        TTableReadLock lock(rooms);
        // A room that is not found is shown by its ID, so the question still names each collision.
        for (const TID &item : found)
            names << (rooms->Locate(item) ? rooms->CurrentDisplayName() : item);
    }
    return OrderConfirm(
        OrderContinueText(QStringLiteral("Период у этого заказа пересекается с периодом другого "
                                         "заказа.\r\nЭто допустимо только в том случае, если вы "
                                         "собираетесь скорректировать период другого заказа."
                                         "\r\n\r\nПересекающиеся позиции: ") +
                          names.join(QStringLiteral(", "))),
        true);
}
