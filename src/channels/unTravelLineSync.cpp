/*
 * Brings the reservations of the channel manager into the local tables and sends back
 * confirmations, cancellations and free rooms. A run passes through fetch, import, upload and
 * finish: the exchanges go to a worker thread, the tables are read and written between them on the
 * synchroniser's side, and both sides hand one shared TRun to and fro. Reservations are imported
 * in short slices, each a transaction, with a transaction of its own for a reservation inside it,
 * so a refusal undoes that reservation and the rest go on. A changed reservation is not edited:
 * its earlier orders are deleted, new ones are built, and key, rooms, invoices and payments are
 * carried over. FBusy is held from the start to Finish, which gives the caller the count or -1.
 */
#include "channels/unTravelLineSync.h"

#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuFormatSettings.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unTravelLineTables.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <optional>

namespace
{

// The one reason reported whichever rule of CheckOrderLocked applied; the rule itself is told in
// the log.
const QString TlsLockedText = QStringLiteral(
    "Корректировки по заказу не приняты, т.к. заказ заблокирован (причина: заказ уже завершен "
    "либо осталось слишком мало времени до начала заказа)");

// A reservation that cannot be taken: its own changes are taken back and it
// is refused with the text.
class ETravelLineRefusal : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ETravelLineRefusal"); }
};

// Switches a watch of the orders table off for a scope.
class TlsWatchOff
{
public:
    // The former state is kept before switching off, so a scope opened while the watch was already
    // off leaves it off when it ends.
    explicit TlsWatchOff(TOrdersTable *AOrders)
        : FOrders(AOrders), FWas(AOrders->WatchLastCancelledOrders())
    {
        FOrders->SetWatchLastCancelledOrders(false);
    }
    // Runs on an exception too, so a failed Post does not leave the watch off.
    ~TlsWatchOff() { FOrders->SetWatchLastCancelledOrders(FWas); }
    TlsWatchOff(const TlsWatchOff &) = delete;
    TlsWatchOff &operator=(const TlsWatchOff &) = delete;

private:
    TOrdersTable *FOrders;
    bool FWas;
};

// The orders table's record of changed rooms taken aside for a scope: what
// the scope records goes into the record on Keep() and is dropped
// otherwise, whatever the size of the record.
class TlsRecordApart
{
public:
    // Has to be built before the first change of the scope: whatever the record holds at this
    // moment counts as earlier and survives a refusal.
    explicit TlsRecordApart(TOrdersTable *AOrders)
        : FOrders(AOrders), FBefore(AOrders->TakeChangedLocations())
    {
    }
    ~TlsRecordApart()
    {
        // Reached without Keep() also when an exception unwinds the scope, so the code that fails
        // has nothing to undo here.
        if (!FKept)
            FOrders->RestoreChangedLocations(std::move(FBefore));
    }
    TlsRecordApart(const TlsRecordApart &) = delete;
    TlsRecordApart &operator=(const TlsRecordApart &) = delete;

    void Keep()
    {
        // The scope's own changes are taken out first, because putting the earlier record back
        // replaces what is there. With A recorded before and B by the scope: B is taken out, A
        // goes back, B is merged, and the record holds A and B.
        const TOrdersTable::TChangedLocations own = FOrders->TakeChangedLocations();
        FOrders->RestoreChangedLocations(std::move(FBefore));
        FOrders->MergeChangedLocations(own);
        // FBefore has been moved away by now, so the destructor must not put it back a second
        // time.
        FKept = true;
    }

private:
    TOrdersTable *FOrders;
    TOrdersTable::TChangedLocations FBefore;
    bool FKept = false;
};

// Makes one null of a missing table and a closed one. A dynamic_cast of null is null again, so
// callers can wrap the result in a cast and test once.
TTlmTable *TlsActive(TTlmTable *ATable)
{
    return ATable && ATable->Active() ? ATable : nullptr;
}

QString TlsMoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, false, false);
}

// The reference field of a list that refers to the orders table.
TTlmCustomRefField *TlsOrdersRef(const QList<TTlmCustomRefField *> &AFields, TTlmTable *AOrders)
{
    // Null entries are passed over and the first field that refers to this very table object wins.
    // Null when there is none; Relink then leaves the table alone.
    for (TTlmCustomRefField *field : AFields)
        if (field && field->RefTo() == AOrders)
            return field;
    return nullptr;
}
TTlmRefField *TlsOrdersRef(const QList<TTlmRefField *> &AFields, TTlmTable *AOrders)
{
    for (TTlmRefField *field : AFields)
        if (field && field->RefTo() == AOrders)
            return field;
    return nullptr;
}

// One common identifier is enough, so an invoice for several orders counts as soon as one of them
// was replaced. An empty list on either side gives false.
bool TlsSharesID(const TIDs &A, const TIDs &B)
{
    for (const TID &id : A)
        if (B.contains(id))
            return true;
    return false;
}

// One reservation's import into the database.
class TlsImport
{
public:
    TlsImport(TTravelLineSync &ASync, TOrdersTable *AOrders) : FSync(ASync), FOrders(AOrders) {}

    bool CheckOrderLocked(const TOrder &AOrder);
    void AddOrder(TOrder &AOrder);

private:
    // The orders of the reservation, in table order.
    TIDs OrdersOf(const QString &AID);
    bool Untouched(const TOrder &AOrder, QString &AKey);
    void AddOrderBody(TOrder &AOrder);
    // Adds the orders it cancels or deletes to AReplaced and puts their key into AKey; both stay
    // as passed in when the reservation has no order here.
    void DeleteOrderByReservationID(const QString &AID, bool ACancelOnly, TIDs &AReplaced,
                                    QString &AKey);
    QString FindOrAddClient(const TOrderClient &AClient);
    TID MappedService(const QString &ATravelLineServiceID);
    int PriceNumberByTravelLinePriceID(const QString &ARoomTypeCode, const QString &APriceID);
    TID LocalRoomType(const QString &ACode, QString &AError);
    // Success is told by AError staying empty. With an error the returned list holds just the
    // rooms chosen before it and must not be used.
    TIDs FindFreeLocations(const TOrderRoomStay &AStay, const TIDs &APreferred, QString &AError);
    TID FindFreeLocation(const QString &ACode, const TDateTimePeriod &APeriod,
                         const TIDs &APreferred, const TIDs &AChosen, QString &AError);
    bool RoomsFree(const TIDs &ARooms, const TDateTimePeriod &APeriod);
    void Relink(const TIDs &AReplaced, const TID &AOrder);
    // Appends an accommodation line of the order; answers its sum as it is
    // stored (in whole kopecks).
    TMoney AddLivingLine(const TID &AOrder, const TID &ALocation, const QString &AName,
                         TMoney APrice);

    // Needed here for its random generator, which picks among equally good rooms.
    TTravelLineSync &FSync;
    TOrdersTable *FOrders;
};

// Judges the first order that carries the identifier and is marked as a first part. Without such
// an order there is nothing to protect and the answer is false, so a new reservation passes. The
// rules are tested one after another with no early exit, so the log names each one that applied.
bool TlsImport::CheckOrderLocked(const TOrder &AOrder)
{
    const QString &id = AOrder.TravelLineReservationID;
    bool locked = false;
    {
        TTableReadLock lock(FOrders);
        if (FOrders->Locate2(FOrders->ExternalSystemID(), FOrders->IsFirstPart(), TVariant(id),
                             TVariant(true))) {
            const QString prefix =
                QStringLiteral("TravelLine modification %1 for order %2")
                    .arg(id, FOrders->Key()->Value());
            // These defaults mean no lock by settings; they stand when the settings table is
            // closed or empty, and a missing field falls back to the same values.
            bool lockAll = false;
            int lockHours = 0;
            bool lockPayed = false;
            if (TGenTable *gen = Gen(); gen && gen->Active()) {
                TTableReference reference(gen);
                TTableReadLock genLock(gen);
                if (!gen->IsEmpty()) {
                    gen->First();
                    lockAll = gen->TravelLineLockAll() && gen->TravelLineLockAll()->Value();
                    lockHours = gen->TravelLineLockHours() ? gen->TravelLineLockHours()->Value() : 0;
                    lockPayed = gen->TravelLineLockPayed() && gen->TravelLineLockPayed()->Value();
                }
            }
            // Independent of the settings: an order whose guest has departed takes no more
            // changes.
            if (FOrders->State()->Value() == osDeparted) {
                LogWarning(prefix + QStringLiteral(" ignored by state"));
                locked = true;
            }
            if (lockAll) {
                LogWarning(prefix + QStringLiteral(" ignored for all orders"));
                locked = true;
            }
            // Zero or less switches the rule off.
            if (lockHours > 0) {
                const TDateTime start = FOrders->CurrentPeriod().Start;
                const TDateTime now = TDateTimeObject::Instance().LocalDateTime();
                // Times count in days, hence hours / 24. With 12 hours and a start on the 10th at
                // 14:00 the limit is the 10th at 02:00: at 02:00 sharp the order is locked, a
                // minute before it is not. An order that has already begun is locked as well.
                if (now >= start - lockHours / 24.0) {
                    LogWarning(prefix + QStringLiteral(" ignored by start time. Order %1. Now %2")
                                            .arg(DateTimeToStr(start), DateTimeToStr(now)));
                    locked = true;
                }
            }
            // Neither an empty nor a zero received sum counts as a prepayment.
            if (lockPayed && !FOrders->PriceReceived()->IsNull() &&
                FOrders->PriceReceived()->Value() > TMoney()) {
                LogWarning(prefix + QStringLiteral(" ignored by order prepay"));
                locked = true;
            }
        }
    }
    LogInfo(QStringLiteral("CheckOrderLocked %1").arg(locked ? 1 : 0));
    return locked;
}

TIDs TlsImport::OrdersOf(const QString &AID)
{
    TIDs result;
    // An empty identifier names no reservation, and looking it up could find orders that came from
    // elsewhere.
    if (AID.isEmpty())
        return result;
    TTableReadLock lock(FOrders);
    bool found = FOrders->Locate1(FOrders->ExternalSystemID(), TVariant(AID));
    while (found) {
        result << FOrders->ID()->Value();
        // Steps off the order just taken before searching on from the current row; otherwise the
        // search would find the same order again and the loop would not end.
        FOrders->Next();
        found = !FOrders->Eof() &&
                FOrders->Locate1(FOrders->ExternalSystemID(), TVariant(AID), etloFromCurrent);
    }
    return result;
}

// A reservation that changes nothing here: it arrives as it was imported
// (the same modification stamp on every order of it), or the desk cancelled
// its orders and the service has not heard of it yet (the cancellation goes
// in this run). Either way the desk's work stands and the reservation is
// only reported delivered again, with the key it had.
bool TlsImport::Untouched(const TOrder &AOrder, QString &AKey)
{
    const QString &id = AOrder.TravelLineReservationID;
    const TIDs orders = OrdersOf(id);
    QString key;
    // A reservation without a stamp, or without an order here, cannot count as unchanged and goes
    // on to the import.
    bool same = !AOrder.LastModifyDateTime.isEmpty() && !orders.isEmpty();
    {
        TTableReadLock lock(FOrders);
        for (const TID &order : orders) {
            if (!FOrders->Locate(order))
                continue;
            // The first order's key stands for them all: AddOrderBody gives one key to all the
            // orders of a reservation.
            if (key.isEmpty())
                key = FOrders->Key()->Value();
            // One order with another stamp is enough to have the reservation imported anew.
            if (FOrders->ExternalSystemModified()->Value() != AOrder.LastModifyDateTime)
                same = false;
        }
    }
    QString pendingKey, pendingModified;
    TTravelLineCancellationsTable *queue = TravelLineCancellations();
    // Asked even when the stamps differ: a cancellation waiting to be sent outweighs a newer
    // version from the service. The key kept in the queue serves when no order is left here to
    // give one.
    if (queue && queue->FindPending(id, pendingKey, pendingModified)) {
        AKey = key.isEmpty() ? pendingKey : key;
        LogInfo(QStringLiteral("AddOrder.CancelledHere ") + id);
        return true;
    }
    if (same) {
        AKey = key;
        LogInfo(QStringLiteral("AddOrder.Unchanged ") + id);
        return true;
    }
    return false;
}

// Takes one reservation and writes the outcome into it for the delivery report: LocalKey when
// taken, Failed with FailedText when not. The checks run from cheap to costly, and those before
// the transaction change no table, so their refusals have nothing to take back.
void TlsImport::AddOrder(TOrder &AOrder)
{
    LogInfo(QStringLiteral("AddOrder.Begin ") + AOrder.TravelLineReservationID);
    if (AOrder.TravelLineReservationID.isEmpty())
        return;
    QString key;
    // Comes before the lock check on purpose: a departed or otherwise locked order that arrives
    // unchanged is confirmed with its key instead of being refused.
    if (Untouched(AOrder, key)) {
        AOrder.LocalKey = key;
        return;
    }
    if (CheckOrderLocked(AOrder)) {
        AOrder.Failed = true;
        AOrder.FailedText = TlsLockedText;
        return;
    }
    // A cancelled reservation cancels whatever its values; any other is
    // taken only with values that make sense.
    if (AOrder.ResStatus != orsCancelled && !AOrder.RoomStays.isEmpty() &&
        !AOrder.Problems.isEmpty()) {
        // The reasons collected by the reader are joined into one text, so the service and the log
        // get all of them at once.
        AOrder.Failed = true;
        AOrder.FailedText = AOrder.Problems.join(QStringLiteral("; "));
        LogWarning(QStringLiteral("AddOrder.Refused ") + AOrder.TravelLineReservationID + u' ' +
                   AOrder.FailedText);
        return;
    }
    // Its changes of rooms are recorded apart: a refusal leaves no trace of
    // them.
    TlsRecordApart record(FOrders);
    const auto refuse = [&](const QString &AText) {
        // Everything this reservation changed is back as it was, its earlier
        // orders with their invoices and payments included.
        AOrder.Failed = true;
        AOrder.FailedText = AText;
        // AddOrderBody sets the key before the steps that can still refuse, so a key set here
        // belongs to orders that no longer exist and must not be reported.
        AOrder.LocalKey.clear();
        LogWarning(QStringLiteral("AddOrder.Refused ") + AOrder.TravelLineReservationID + u' ' +
                   AText);
    };
    try {
        // Runs inside the transaction of the slice. An exception from the body undoes this
        // reservation, its deletions included, and leaves those imported before it in place.
        RunAtomicTransaction(FOrders->DataBase(), etpNormal, [&] { AddOrderBody(AOrder); });
        record.Keep();
    } catch (const ETravelLineRefusal &E) {
        refuse(E.Message());
    } catch (const EAbort &) {
        // An abort is no refusal: it leaves the slice too and ends the run. This handler has to
        // stand before the general one, which would otherwise take it for a refusal.
        throw;
    } catch (const Exception &E) {
        // One reservation the program cannot take stops no other.
        refuse(E.Message());
    }
}

// Clears away the earlier orders, gathers sums, guests and the note, makes an order for each stay
// or run of like stays, adds the service lines, and last sets prices and bindings. Any step may
// simply throw: AddOrder's transaction takes everything back, so nothing is tidied up here.
void TlsImport::AddOrderBody(TOrder &AOrder)
{
    const QString &id = AOrder.TravelLineReservationID;
    const bool cancelled = AOrder.ResStatus == orsCancelled;
    TIDs replaced;
    QString key;
    // The rooms the desk gave the earlier orders, order by order: the new
    // ones keep them where they still fit.
    QList<TIDs> previous;
    if (!cancelled && !AOrder.RoomStays.isEmpty()) {
        // Must be read before DeleteOrderByReservationID, since the rooms go with the deleted
        // orders. The position in this list is later matched with the position of the new order.
        const TIDs earlier = OrdersOf(id);
        TTableReadLock lock(FOrders);
        for (const TID &order : earlier)
            if (FOrders->Locate(order))
                previous << FOrders->Locations()->Value();
    }
    // Without stays there is nothing to build from, so the orders are marked cancelled and kept;
    // with stays they are deleted. It has to precede the search for rooms, or the reservation's
    // own earlier orders would occupy the rooms it is to get again.
    DeleteOrderByReservationID(id, AOrder.RoomStays.isEmpty(), replaced, key);
    // A reservation seen before keeps its key through every change; only one without earlier
    // orders gets a new key.
    if (key.isEmpty())
        key = FOrders->GenerateNextOrderKey();
    AOrder.LocalKey = key;
    // The orders are cancelled by now, and the reservation is confirmed with the key they had.
    if (AOrder.RoomStays.isEmpty())
        return;

    TMoney stays, services, unmapped;
    for (const TOrderRoomStay &stay : AOrder.RoomStays)
        stays += stay.Summ;
    // Runs parallel to AOrder.Services, empty entries for unmapped services included, so one index
    // serves both lists further down.
    QList<TID> serviceIDs;
    for (const TOrderService &service : AOrder.Services) {
        services += service.Summ;
        const TID local = MappedService(service.TravelLineServiceID);
        serviceIDs << local;
        // The money of services with no local counterpart. They get no line, so their sum is left
        // out of the order's price and appears in the note.
        if (local.isEmpty())
            unmapped += service.Summ;
    }

    // Done within the transaction, so clients added for a reservation that is refused later on
    // vanish with it.
    for (TOrderClient &client : AOrder.Clients)
        client.LocalID = FindOrAddClient(client);

    QStringList note;
    note << QStringLiteral("Ваучер: ") + (AOrder.TravelLineReservationExternalID.isEmpty()
                                              ? id
                                              : AOrder.TravelLineReservationExternalID);
    // These services get no line of their own below, so the note is where the desk learns of them.
    for (qsizetype i = 0; i < AOrder.Services.size(); ++i)
        if (serviceIDs[i].isEmpty()) {
            // Each place filled once from the template: a "%1" in a name is
            // a name.
            const TOrderService &s = AOrder.Services[i];
            note << QStringLiteral("Заказанная услуга \"%1\" в количестве %2 на сумму %3 %4")
                        .arg(s.Name, QString::number(s.Count), TlsMoneyText(s.Summ),
                             s.CurrencyCode);
        }
    note << QStringLiteral("Общая сумма заказа: %1 %2")
                .arg(TlsMoneyText(AOrder.Summ), AOrder.CurrencyCode);
    for (const TOrderRoomStay &stay : AOrder.RoomStays) {
        QStringList days;
        for (TMoney day : stay.PricePerDays)
            days << TlsMoneyText(day);
        note << QStringLiteral("Цены по дням: %1 %2").arg(days.join(u'+'), AOrder.CurrencyCode);
    }
    // Indexed by the value of TOrderGuarantee, so the texts must keep the order of its members,
    // and a new member needs a text here.
    static const char *const guarantees[] = {"оплата при заселении", "гарантия банковской картой",
                                             "есть предоплата"};
    note << QStringLiteral("Гарантии: ") + QString::fromUtf8(guarantees[AOrder.Guarantee]);
    for (const TDepositPayment &payment : AOrder.DepositPayments)
        note << QStringLiteral("Внесена предоплата %1 %2 через \"%3\"")
                    .arg(TlsMoneyText(payment.Summ), payment.CurrencyCode, payment.PaymentProvider);
    note << QStringLiteral("Валюта заказа - ") + AOrder.CurrencyCode;
    if (!AOrder.Notes.isEmpty())
        note << QStringLiteral("Комментарий гостя: ") + AOrder.Notes;
    const QString noteText = note.join(QStringLiteral("\r\n"));

    // created and ownSums grow together and share an index; a joined stay adds to the last pair.
    TIDs created;
    QList<TMoney> ownSums; // per created order: the sum of its own lines
    // Null when accommodation lines cannot be written; the orders are then made without them.
    TTlmTable *living = TlsActive(OrderLivingTable);
    QList<TIDs> usedOfGroup; // per created order: the earlier rooms it took
    for (qsizetype i = 0; i < AOrder.RoomStays.size(); ++i) {
        const TOrderRoomStay &stay = AOrder.RoomStays[i];
        const TOrderRoomStay *before = i > 0 ? &AOrder.RoomStays[i - 1] : nullptr;
        // Neighbouring stays with the same dates and currency become one order with several rooms.
        // Stays of 1-3, 1-3 and 5-6 May give two orders, the first holding the rooms of two stays.
        // Just the stay right before is compared, so like stays with a different one between them
        // stay apart.
        const bool join = before && before->DateFrom == stay.DateFrom &&
                          before->DateTo == stay.DateTo &&
                          before->CurrencyCode == stay.CurrencyCode && !created.isEmpty();
        // The index this stay's order has, or will have, in created: the last one when joined, the
        // next free one otherwise. In the example above the groups are 0, 0 and 1.
        const qsizetype group = join ? created.size() - 1 : created.size();
        TIDs rooms;
        // A cancelled reservation that still lists stays is stored with its orders but occupies no
        // rooms.
        if (!cancelled) {
            // Rooms already used by an earlier stay of the same order are struck out. If the
            // earlier order had rooms R1 and R2 and two joined stays ask for one each, the first
            // may take R1; the second then sees R2 alone, as many as it asks, and keeps it. Past
            // the end of the list value() gives an empty list.
            TIDs preferred = previous.value(group);
            for (const TID &used : usedOfGroup.value(group))
                preferred.removeAll(used);
            QString error;
            rooms = FindFreeLocations(stay, preferred, error);
            LogInfo(QStringLiteral("FindFreeLocations.Result ") + error);
            // Also brings back the earlier orders deleted above, since the whole body is undone.
            if (!error.isEmpty())
                throw ETravelLineRefusal(error);
            // Grows the list up to this group, so that the index below exists.
            while (usedOfGroup.size() <= group)
                usedOfGroup << TIDs();
            usedOfGroup[group] << rooms;
        }
        LogInfo(QStringLiteral("AddOrder.IsEditOrder %1").arg(join ? 1 : 0));
        TID order;
        {
            TTableUpdateLock lock(FOrders, false);
            TIDs locations, clients;
            if (join) {
                // The order made for the stay before is opened again, and its rooms and guests are
                // the start of the lists extended below.
                if (!FOrders->Locate(created.last()))
                    throw Exception(QStringLiteral("Заказ %1 не найден").arg(created.last()));
                FOrders->Edit();
                locations = FOrders->Locations()->Value();
                clients = FOrders->Clients()->Value();
            } else {
                FOrders->Append();
                FOrders->ExternalSystemID()->SetValue(id);
                FOrders->ExternalSystemModified()->SetValue(AOrder.LastModifyDateTime);
                FOrders->Key()->SetValue(key);
                // Only the day is stored; the hour that came with the stay is dropped.
                FOrders->DateFrom()->SetValue(DateOf(stay.DateFrom));
                FOrders->DateTo()->SetValue(DateOf(stay.DateTo));
                FOrders->State()->SetValue(cancelled ? osCancelled : osUnprocessed);
                if (cancelled)
                    LogInfo(QStringLiteral("AddOrder.Cancel"));
                // Taken from the first room type of the stay that opens the order; stays joined to
                // it later do not change it.
                FOrders->PriceNumber()->SetValue(PriceNumberByTravelLinePriceID(
                    stay.RoomTypes.isEmpty() ? QString()
                                             : stay.RoomTypes.first().TravelLineRoomTypeID,
                    stay.TravelLinePriceID));
                // A first price, replaced below by the sum of the lines. With a total of 10000, of
                // which the stay is 8000, a mapped service 1500 and an unmapped one 500, this
                // gives 9500, and the lines later add up to the same 8000 + 1500.
                FOrders->Price()->SetValue(AOrder.Summ - unmapped);
                FOrders->Notes()->SetValue(noteText);
            }
            for (const TID &room : rooms)
                if (!locations.contains(room))
                    locations << room;
            // The stay names its guests by their numbers within the reservation; those are turned
            // into local clients here. Guests without a local client are passed over, and two
            // guests found to be the same client count once.
            for (const QString &guest : stay.ClientTravelLineIDs)
                for (const TOrderClient &client : AOrder.Clients)
                    if (client.TravelLineID == guest && !client.LocalID.isEmpty() &&
                        !clients.contains(client.LocalID))
                        clients << client.LocalID;
            FOrders->Locations()->SetValue(locations);
            FOrders->Clients()->SetValue(clients);
            // Counts the distinct local clients of the order, not the guests as sent.
            FOrders->Places()->SetValue(int(clients.size()));
            // Has to be in force while Post runs, and goes back to its former state at the end of
            // this block.
            TlsWatchOff watch(FOrders);
            FOrders->Post();
            order = FOrders->ID()->Value();
        }
        LogInfo(QStringLiteral("AddOrder.OrderCreated ") + order);
        // A joined stay answers with an order already listed, so its sums are added to the
        // existing entry.
        if (!created.contains(order)) {
            created << order;
            ownSums << TMoney();
        }
        // The first new order takes over what was attached to all the earlier ones. The list is
        // emptied so that the orders made after it do not take it away again.
        if (!replaced.isEmpty()) {
            Relink(replaced, order);
            replaced.clear();
        }
        if (living) {
            LogInfo(QStringLiteral("UpdateCalc"));
            TIDs locations;
            {
                TTableReadLock lock(FOrders);
                if (FOrders->Locate(order))
                    locations = FOrders->Locations()->Value();
            }
            // Empty when the order has no rooms; the line is then written without one. For a
            // joined order this is the first room of the whole order.
            const TID first = locations.value(0);
            TMoney &own = ownSums[created.indexOf(order)];
            // What each line adds as it is stored (in whole kopecks).
            if (AOrder.RoomStays.size() == 1 && stay.Summ == TMoney()) {
                // A single stay that came without a sum takes the total less all services: total
                // 10000 and services 2000 give 8000. No difference remains, so this branch needs
                // no line for it.
                own += AddLivingLine(order, first, {}, AOrder.Summ - services);
            } else {
                own += AddLivingLine(order, first, {}, stay.Summ);
                // The difference of the totals goes once, onto the first order.
                const TMoney delta = AOrder.Summ - stays - services;
                // A total of 9500 against stays of 6000 and 4000 without services gives a line of
                // -500 on the first order, so that the lines together come to the reservation's
                // total. Mapped and unmapped services alike are taken off before the comparison.
                if (i == 0 && delta != TMoney())
                    own += AddLivingLine(order, {}, QStringLiteral("Дельта"), delta);
            }
        }
    }

    TTlmTable *serviceLines = TlsActive(OrderServicesTable);
    auto *orderServices = dynamic_cast<TOrderServicesTable *>(serviceLines);
    if (!created.isEmpty() && orderServices)
        for (qsizetype i = 0; i < AOrder.Services.size(); ++i) {
            // Already told in the note, and its sum is left out of the price.
            if (serviceIDs[i].isEmpty())
                continue;
            TOrderService &service = AOrder.Services[i];
            // The service sends a sum for the whole quantity while the line wants a price for one:
            // 900 for 3 gives 300. A quantity below 1 divides by 1, so zero does no harm.
            const TMoney price = TMoney::FromDouble(
                double(service.Summ.Raw()) / TMoney::Scale / (service.Count < 1 ? 1 : service.Count));
            TTableUpdateLock lock(orderServices, false);
            orderServices->LockLogging();
            // Logging is locked by hand, so each way out has to unlock it, the failing one
            // included; the exception then goes on to undo the reservation.
            try {
                orderServices->Append();
                // Services belong to the reservation as a whole, so they go onto its first order
                // even when there are several.
                orderServices->Order()->SetValue(created.first());
                orderServices->Service()->SetValue(serviceIDs[i]);
                orderServices->Count()->SetValue(double(service.Count));
                orderServices->Price()->SetValue(price);
                orderServices->Post();
            } catch (...) {
                orderServices->UnlockLogging();
                throw;
            }
            orderServices->UnlockLogging();
            // Read while the lock is held and the table still stands on the line just posted.
            service.LocalID = orderServices->ID()->Value();
            // The line's sum as it is stored.
            ownSums[0] += MoneyOrZero(orderServices->Summ());
        }

    // Needs the accommodation lines: without them ownSums would hold services alone, and the price
    // set at creation stays.
    if (created.size() == 1 && living) {
        // The order costs what its lines do as they are stored, in whole
        // kopecks.
        if (FOrders->Locate(created.first()) && MoneyOrZero(FOrders->Price()) != ownSums[0]) {
            FOrders->Edit();
            FOrders->Price()->SetValue(ownSums[0]);
            FOrders->Post();
        }
    }
    if (created.size() >= 2) {
        // Several orders: each costs what its own lines do, and they are
        // bound from the earliest to the latest.
        TTableUpdateLock lock(FOrders, false);
        // Strict comparisons below, so of equal dates the order created first wins. Orders of 1-3,
        // 3-7 and 2-5 May give the first as earliest and the second as latest: the first is bound
        // to the second, the second back to the first, and the third to both.
        qsizetype earliest = 0, latest = 0;
        QList<TDateTime> from, to;
        for (const TID &order : created) {
            FOrders->Locate(order);
            from << FOrders->DateFrom()->Value();
            to << FOrders->DateTo()->Value();
        }
        for (qsizetype k = 1; k < created.size(); ++k) {
            if (from[k] < from[earliest])
                earliest = k;
            if (to[k] > to[latest])
                latest = k;
        }
        for (qsizetype k = 0; k < created.size(); ++k) {
            if (!FOrders->Locate(created[k]))
                continue;
            FOrders->Edit();
            FOrders->Price()->SetValue(ownSums[k]);
            // An order is not bound to itself; one that is both earliest and latest gets no
            // binding of its own.
            if (k != earliest)
                FOrders->BindFromOrderID()->SetValue(created[earliest]);
            if (k != latest)
                FOrders->BindToOrderID()->SetValue(created[latest]);
            FOrders->Post();
        }
    }
    LogInfo(QStringLiteral("AddOrder.End"));
}

// The count is fixed at 1, so the whole sum goes in as the price. An empty room or name leaves its
// field unset; the line for the difference has a name and no room. The table must be open, which
// the caller has checked through TlsActive.
TMoney TlsImport::AddLivingLine(const TID &AOrder, const TID &ALocation, const QString &AName,
                                TMoney APrice)
{
    auto *living = static_cast<TOrderLivingTable *>(OrderLivingTable);
    TTableUpdateLock lock(living, false);
    living->Append();
    try {
        living->OrderID()->SetValue(AOrder);
        if (!ALocation.isEmpty())
            living->LocationID()->SetValue(ALocation);
        if (!AName.isEmpty())
            living->CustomName()->SetValue(AName);
        living->Count()->SetValue(1);
        living->Price()->SetValue(APrice);
        living->Post();
    } catch (...) {
        // Drops the half-filled row, so the table is not left in the middle of an append when the
        // exception goes on.
        living->Cancel();
        throw;
    }
    // Valid only while the table stands on the line just posted, hence read before the lock goes.
    return living->CurrentSumm().Value;
}

// Points invoices, invoice items and payments from the replaced orders to the new one. The
// replaced rows may be deleted already, so it works by their identifiers alone, and the new order
// has to be posted before the call. A table that is closed, or has no reference to the orders, is
// skipped.
void TlsImport::Relink(const TIDs &AReplaced, const TID &AOrder)
{
    LogInfo(QStringLiteral("RelinkInvoices"));
    if (auto *invoices = dynamic_cast<TInvoicesTable *>(TlsActive(InvoicesTable)))
        if (TTlmCustomRefField *field = TlsOrdersRef(invoices->Orders(), FOrders)) {
            TTableUpdateLock lock(invoices, true);
            invoices->ForEach([&] {
                if (!TlsSharesID(field->GetIDs(), AReplaced))
                    return;
                LogInfo(QStringLiteral("RelinkInvoice ") + invoices->ID()->Value());
                invoices->Edit();
                field->SetAsVariant(TVariant(AOrder));
                invoices->Post();
            });
        }
    LogInfo(QStringLiteral("RelinkInvoiceItems"));
    if (auto *items = dynamic_cast<TInvoiceItemsTable *>(TlsActive(InvoiceItemsTable)))
        if (TTlmRefField *field = TlsOrdersRef(items->Orders(), FOrders)) {
            TTableUpdateLock lock(items, true);
            // An item refers to one order per field, so its value is compared directly, unlike the
            // list of orders an invoice holds.
            items->ForEach([&] {
                if (!AReplaced.contains(field->Value()))
                    return;
                LogInfo(QStringLiteral("RelinkInvoiceItem ") + items->ID()->Value());
                items->Edit();
                field->SetValue(AOrder);
                items->Post();
            });
        }
    LogInfo(QStringLiteral("RelinkPayments"));
    if (auto *cashbox = dynamic_cast<TCashboxTable *>(TlsActive(CashboxTable))) {
        TTableUpdateLock lock(cashbox, true);
        cashbox->ForEach([&] {
            if (!AReplaced.contains(cashbox->Order()->Value()))
                return;
            LogInfo(QStringLiteral("RelinkPayment ") + cashbox->ID()->Value());
            cashbox->Edit();
            cashbox->Order()->SetValue(AOrder);
            cashbox->Post();
        });
    }
}

// Two ways through the orders of a reservation. Cancelling walks the table once, because the rows
// keep their identifier and a repeated search would find the same one over and over. Deleting
// searches afresh each time, because the row just found is gone; it ends when no row is left.
void TlsImport::DeleteOrderByReservationID(const QString &AID, bool ACancelOnly,
                                           TIDs &AReplaced, QString &AKey)
{
    LogInfo(QStringLiteral("DeleteOrderByTravelLineReservationID.Begin %1 %2")
                .arg(AID, QString::number(ACancelOnly ? 1 : 0)));
    if (AID.isEmpty())
        return;
    TlsWatchOff watch(FOrders);
    TTableUpdateLock lock(FOrders, true);
    if (ACancelOnly) {
        FOrders->ForEach([&] {
            if (FOrders->ExternalSystemID()->Value() != AID)
                return;
            AReplaced << FOrders->ID()->Value();
            AKey = FOrders->Key()->Value();
            // An order cancelled before is still listed as replaced and gives its key, but is not
            // written again.
            if (FOrders->State()->Value() != osCancelled) {
                FOrders->Edit();
                FOrders->State()->SetValue(osCancelled);
                FOrders->Post();
            }
        });
    } else {
        // The key has to be read before the first deletion; afterwards no row is left to give it.
        if (FOrders->Locate1(FOrders->ExternalSystemID(), TVariant(AID)))
            AKey = FOrders->Key()->Value();
        while (FOrders->Locate1(FOrders->ExternalSystemID(), TVariant(AID))) {
            AReplaced << FOrders->ID()->Value();
            FOrders->DeleteWithSubRecords(feoNoSetWaitCursor);
        }
    }
    LogInfo(QStringLiteral("DeleteOrderByTravelLineReservationID.End %1 - %2")
                .arg(AReplaced.join(u','), AKey));
}

// Answers the local client of a guest, updating or adding it; empty when the clients table is
// closed, and the guest is then left off the order.
QString TlsImport::FindOrAddClient(const TOrderClient &AClient)
{
    TClientsTable *clients = Clients();
    if (!clients || !clients->Active())
        return {};
    // Search and storage use the same form, so a guest added now is found by the next reservation.
    // Parts "A", "B" and an empty third give "A B" with no blank at the end.
    const QString name =
        QString(AClient.SurName + u' ' + AClient.GivenName + u' ' + AClient.MiddleName).trimmed();
    QString nationality;
    if (!AClient.Country.isEmpty()) {
        // The code itself stands in when the dictionary is missing or does not know it.
        nationality = AClient.Country;
        QString countryName;
        if (TCountryDict *dict = CountryDict(); dict && dict->GetNameByCode(AClient.Country, countryName))
            nationality = countryName;
    }
    TTableUpdateLock lock(clients, false);
    // The same person is the same name with the same e-mail; without an
    // e-mail two guests of one name stay two clients.
    if (!AClient.Email.isEmpty() &&
        clients->Locate2(clients->NameField(), clients->Email(), TVariant(name),
                         TVariant(AClient.Email))) {
        // Only values that came are written to a client already known: an empty phone or country
        // does not wipe out what the desk entered. City and address of a known client are not
        // touched.
        if (!AClient.Phone.isEmpty()) {
            clients->Edit();
            clients->Phone()->SetValue(AClient.Phone);
            clients->FullPhoneSpecified()->SetValue(true);
            clients->Post();
        }
        if (!nationality.isEmpty()) {
            clients->Edit();
            clients->Nationality()->SetValue(nationality);
            clients->Post();
        }
        return clients->ID()->Value();
    }
    clients->Append();
    try {
        clients->NameField()->SetValue(name);
        clients->Email()->SetValue(AClient.Email);
        if (!AClient.Phone.isEmpty()) {
            clients->Phone()->SetValue(AClient.Phone);
            clients->FullPhoneSpecified()->SetValue(true);
        }
        clients->Nationality()->SetValue(nationality);
        // The address and its parts are optional in the table, so each is tested before use.
        if (clients->LAddr()) {
            if (clients->LAddr()->City())
                clients->LAddr()->City()->SetValue(AClient.City);
            if (clients->LAddr()->Address())
                clients->LAddr()->Address()->SetValue(AClient.Address);
        }
        clients->Post();
    } catch (...) {
        // Closes the unfinished append before the exception goes on, so the table can be used for
        // the next reservation.
        clients->Cancel();
        throw;
    }
    return clients->ID()->Value();
}

// Answers the local service, or empty when the code is unmapped or the mapped service no longer
// exists; the caller treats both as unmapped. The mapping is read and released before the services
// are locked, so the two locks are not held together.
TID TlsImport::MappedService(const QString &ATravelLineServiceID)
{
    auto *map = dynamic_cast<TTravelLineServicesTable *>(TlsActive(TravelLineServicesTable));
    TTlmTable *services = TlsActive(ServicesTable);
    if (!map || !services || ATravelLineServiceID.isEmpty())
        return {};
    TID local;
    {
        TTableReference reference(map);
        TTableReadLock lock(map);
        if (map->Locate1(map->TravelLineIdentifier(), TVariant(ATravelLineServiceID)))
            local = map->Service()->Value();
    }
    if (local.isEmpty())
        return {};
    TTableReference reference(services);
    TTableReadLock lock(services);
    return services->Locate(local) ? local : TID();
}

// Compares the rate plan with the three plan codes on the row of the room type, ignoring case, and
// answers 11, 12 or 13 by the first that matches. An empty plan, an unknown room type or an
// unknown plan falls back to 11, so the order gets a price number in each case.
int TlsImport::PriceNumberByTravelLinePriceID(const QString &ARoomTypeCode,
                                              const QString &APriceID)
{
    auto *map = dynamic_cast<TTravelLineRoomTypesTable *>(TlsActive(TravelLineRoomTypesTable));
    if (!map || APriceID.isEmpty())
        return 11;
    TTableReference reference(map);
    TTableReadLock lock(map);
    if (!map->Locate1(map->TravelLineIdentifier(), TVariant(ARoomTypeCode)))
        return 11;
    if (APriceID.compare(map->TravelLinePriceIdentifier()->Value(), Qt::CaseInsensitive) == 0)
        return 11;
    if (APriceID.compare(map->TravelLinePrice2Identifier()->Value(), Qt::CaseInsensitive) == 0)
        return 12;
    if (APriceID.compare(map->TravelLinePrice3Identifier()->Value(), Qt::CaseInsensitive) == 0)
        return 13;
    return 11;
}

TIDs TlsImport::FindFreeLocations(const TOrderRoomStay &AStay, const TIDs &APreferred,
                                  QString &AError)
{
    // The days get the usual hours of arrival and departure. With hours of 14:00 and 12:00 a stay
    // of 1-3 May is searched from the 1st at 14:00 to the 3rd at 12:00, so a guest who leaves by
    // noon on the 1st does not block the room.
    const TDateTimePeriod period{DateOf(AStay.DateFrom) + OrdersDefaultArrivalTime(),
                                 DateOf(AStay.DateTo) + OrdersDefaultDepartureTime()};
    int asked = 0;
    for (const TOrderRoomType &type : AStay.RoomTypes)
        asked += type.Count;
    // The desk's rooms of the order this stay replaces, when they are as
    // many as the stay asks and all free for its dates, stay as the desk
    // chose them (another category the desk gave the guest included).
    if (asked > 0 && asked == APreferred.size() && RoomsFree(APreferred, period)) {
        LogInfo(QStringLiteral("FindFreeLocations.Kept ") + APreferred.join(u','));
        return APreferred;
    }
    TIDs chosen;
    for (const TOrderRoomType &type : AStay.RoomTypes)
        for (int n = 0; n < type.Count; ++n) {
            // The rooms chosen so far are passed along: they are not yet stored in an order, so
            // nothing else would show them as taken. With a count of 2, the second pass cannot get
            // the room of the first.
            const TID room =
                FindFreeLocation(type.TravelLineRoomTypeID, period, APreferred, chosen, AError);
            if (!AError.isEmpty())
                return chosen;
            chosen << room;
        }
    return chosen;
}

// True when each room exists, is in use throughout the period and is free. Unlike FindFreeLocation
// it asks neither for the category nor whether the room is hidden from the channel manager,
// because the list is the desk's own choice.
bool TlsImport::RoomsFree(const TIDs &ARooms, const TDateTimePeriod &APeriod)
{
    TRoomsTable *rooms = Rooms();
    if (!rooms || !rooms->Active())
        return false;
    {
        TTableReference reference(rooms);
        TTableReadLock lock(rooms);
        for (const TID &room : ARooms)
            if (!rooms->Locate(room) || !rooms->CurrentIsActualOnPeriod(APeriod.Start, APeriod.Finish))
                return false;
    }
    // Works on a copy from which the occupied rooms are struck out; the same length afterwards
    // means that none was.
    TIDs left = ARooms;
    FOrders->DeleteOccupiedLocations(left, APeriod);
    return left.size() == ARooms.size();
}

// Translates the service's room type into the local one. On failure the answer is empty and AError
// names the code.
TID TlsImport::LocalRoomType(const QString &ACode, QString &AError)
{
    // Codes compare as numbers ("07" is 7); a code that is no number matches
    // only the same text.
    int number = 0;
    const bool numeric = TryTextToInt(ACode, number);
    if (numeric)
        LogInfo(QStringLiteral("TravelLineRoomTypeID %1").arg(number));
    auto *map = dynamic_cast<TTravelLineRoomTypesTable *>(TlsActive(TravelLineRoomTypesTable));
    TID roomType;
    int rowCount = 0;
    if (map) {
        TTableReference reference(map);
        bool stop = false;
        // The walk is not stopped at a match, so of several rows with the same code the last one
        // decides.
        map->ForEachRead(
            [&] {
                ++rowCount;
                const QString identifier = map->TravelLineIdentifier()->Value();
                int value = 0;
                const bool isNumber = TryTextToInt(identifier, value);
                LogInfo(QStringLiteral("TravelLineIdentifier ") + identifier);
                if (numeric ? isNumber && value == number
                            : identifier.trimmed() == ACode.trimmed())
                    roomType = map->RoomType()->Value();
            },
            feoNoSetWaitCursor, stop);
    }
    if (!roomType.isEmpty())
        return roomType;
    // From here on the code has no match; the mapping is written to the log row by row, to show
    // what it was compared with.
    LogInfo(QStringLiteral("TravelLineRoomTypes.Count %1").arg(rowCount));
    if (map) {
        TTableReference reference(map);
        bool stop = false;
        map->ForEachRead(
            [&] { LogInfo(map->ID()->Value() + u' ' + map->TravelLineIdentifier()->Value()); },
            feoNoSetWaitCursor, stop);
    }
    AError = QStringLiteral("В программе не назначено соответствие категории номеров %1 "
                            "сервиса TravelLine")
                 .arg(ACode);
    return {};
}

// Picks one room of the category for the period: gathers the suitable ones, strikes out the chosen
// and the occupied, then prefers a room of the earlier order and otherwise draws one at random. On
// failure AError is set and the answer is empty.
TID TlsImport::FindFreeLocation(const QString &ACode, const TDateTimePeriod &APeriod,
                                const TIDs &APreferred, const TIDs &AChosen, QString &AError)
{
    LogInfo(QStringLiteral("FindFreeLocation.Begin ") + ACode);
    const auto fail = [&](const QString &AText) {
        AError = AText;
        LogInfo(AText);
        return TID();
    };
    QString error;
    const TID roomType = LocalRoomType(ACode, error);
    if (roomType.isEmpty())
        return fail(error);
    TRoomsTable *rooms = Rooms();
    TIDs candidates;
    if (rooms && rooms->Active()) {
        TTableReference reference(rooms);
        bool stop = false;
        rooms->ForEachRead(
            [&] {
                // A room qualifies by category, by not being hidden from the channel manager and
                // by being in use throughout the period. Whether it is occupied is tested later,
                // so that the two failures get different texts.
                if (rooms->RoomType()->ID()->Value() == roomType &&
                    !(rooms->HideForChannelManager() && rooms->HideForChannelManager()->Value()) &&
                    rooms->CurrentIsActualOnPeriod(APeriod.Start, APeriod.Finish))
                    candidates << rooms->ID()->Value();
            },
            feoNoSetWaitCursor, stop);
    }
    // No room of the category is set up for these dates at all, as opposed to all of them being
    // occupied, which is told below.
    if (candidates.isEmpty())
        return fail(QStringLiteral("Для категории %1 не заданы номера").arg(ACode));
    // A room already chosen for the stay counts as occupied.
    for (const TID &room : AChosen)
        candidates.removeAll(room);
    FOrders->DeleteOccupiedLocations(candidates, APeriod);
    if (candidates.isEmpty())
        return fail(QStringLiteral("Нет свободных номеров категории %1 на период с %2 по %3")
                        .arg(ACode, DateToStr(DateOf(APeriod.Start)),
                             DateToStr(DateOf(APeriod.Finish))));
    // A room of this category the desk gave the earlier order comes first.
    for (const TID &room : APreferred)
        if (candidates.contains(room)) {
            LogInfo(QStringLiteral("FindFreeLocation.Kept %1 %2").arg(ACode, room));
            return room;
        }
    // Both bounds are inclusive, hence the size less one; the list is known not to be empty here.
    std::uniform_int_distribution<qsizetype> pick(0, candidates.size() - 1);
    const TID room = candidates[pick(FSync.Random())];
    LogInfo(QStringLiteral("FindFreeLocation.End %1 %2").arg(ACode, room));
    return room;
}

} // namespace

// ---------------------------------------------------------------- the synchroniser

namespace
{

const QString TlsFetching = QStringLiteral("Получение новых заказов из TravelLine...");
const QString TlsImporting = QStringLiteral("Загрузка заказов из TravelLine...");
const QString TlsUploading =
    QStringLiteral("Отправка подтверждений, отмен и свободных номеров в TravelLine...");

} // namespace

// One import, from the fetch to the last push; shared by the steps.
struct TTravelLineSync::TRun {
    // Filled by the fetch on the worker, then marked by the import with keys and refusals, then
    // read by the worker again for the delivery report.
    TOrders Orders;
    qsizetype Next = 0;            // the next reservation to import
    // Stays false when the fetch throws, so such a run ends as a failed one.
    bool Fetched = false;
    bool Deliver = false;          // the reservations were imported: report them
    QStringList Cancellations;     // the reservations cancelled here, to send
    QStringList Answered;          // those the service answered
    bool PushAvailability = false; // the record of changed rooms was taken out
    // Held back until the push is over, so that it can be merged into the record again if the push
    // fails.
    TOrdersTable::TChangedLocations Changed;
    TRoomsAvailabilityData Availability;
    bool AvailabilitySent = false;
    QList<TTravelLineError> Errors; // of the step that ran last
};

// The procs keep a plain pointer to the connector, so the connector has to exist before them and
// outlive them.
TTravelLineSync::TTravelLineSync()
    : FConnector(std::make_unique<TTravelLineConnector>()),
      FProcs(std::make_unique<TTravelLineProcs>(FConnector.get())),
      FRandom(QRandomGenerator::global()->generate()), FContext(std::make_unique<QObject>())
{
}

TTravelLineSync::~TTravelLineSync()
{
    // The worker's calls end soon; its result is dropped with the context.
    FBreakOff = true;
    // Joined before anything is released: the worker uses the procs and the connector and posts
    // its continuation to the context. Releasing the context next drops a continuation still
    // waiting in the event queue.
    JoinWorker();
    FContext.reset();
    FProcs.reset();
    FConnector.reset();
}

// Called just before work is handed over, so an account changed in the meantime applies from the
// next exchange on and not in the middle of one.
void TTravelLineSync::ApplyAccount()
{
    FProcs->SetHotelCode(FHotelCode);
    FConnector->SetUserName(FUserName);
    FConnector->SetPassword(FPassword);
}

void TTravelLineSync::Progress(const QString &AStatus)
{
    if (OnProgress)
        OnProgress(AStatus);
}

// A thread that has finished still has to be joined: assigning a new one to FWorker before that
// would end the program.
void TTravelLineSync::JoinWorker()
{
    if (FWorker.joinable())
        FWorker.join();
}

// Returns at once: AWork runs on the worker, and AThen follows through the event loop on the
// thread of the context object. Without an application there is no loop to deliver it, so both run
// here, one after the other, before the return.
void TTravelLineSync::OffThread(std::function<void()> AWork, std::function<void()> AThen)
{
    JoinWorker();
    if (!QCoreApplication::instance()) {
        AWork();
        AThen();
        return;
    }
    QObject *context = FContext.get();
    FWorker = std::thread([this, context, work = std::move(AWork), then = std::move(AThen)] {
        {
            // Ties the web calls made in this scope to FBreakOff, which the destructor sets before
            // it waits for the thread.
            TWebBreakOffScope breakOff(FBreakOff);
            try {
                // An exception is logged and the continuation still runs, so the run gets to
                // Finish and FBusy does not stay set. The results keep their initial values, which
                // read as failure.
                work();
            } catch (const std::exception &E) {
                LogErrorEx(QStringLiteral("TravelLineSync.Worker"), E);
            }
        }
        // Nothing is posted once the synchroniser is going.
        if (!FBreakOff.load())
            QMetaObject::invokeMethod(context, then, Qt::QueuedConnection);
    });
}

// Runs AWork off the main thread while the caller waits, and rethrows its exception here. A run
// under way is waited for first, for at most 15 minutes (900000 ms). Called from another thread,
// or without an application, it simply does the work in place.
void TTravelLineSync::WaitOffThread(const std::function<void()> &AWork)
{
    if (FBusy && !WaitIdle(15 * 60 * 1000))
        throw Exception(QStringLiteral("Обмен с TravelLine еще не завершен. Повторите попытку позже."));
    ApplyAccount();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        AWork();
        return;
    }
    JoinWorker();
    // The loop below handles events, and one of them may ask for a synchronisation; the flag makes
    // StartSynchronizeOrders turn it away.
    FBusy = true;
    std::atomic<bool> done{false};
    std::exception_ptr error;
    // Capturing the locals by reference holds because this method joins the thread before it
    // returns.
    FWorker = std::thread([&] {
        TWebBreakOffScope breakOff(FBreakOff);
        try {
            AWork();
        } catch (...) {
            error = std::current_exception();
        }
        // Set last, after the exception has been stored: the waiting side stops on this flag and
        // then reads the error.
        done = true;
    });
    // The desk goes on meanwhile (the progress window of the caller too).
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        if (!done.load())
            QThread::msleep(5);
    }
    JoinWorker();
    // Cleared before the rethrow, so a failed exchange does not block the next one.
    FBusy = false;
    if (error)
        std::rethrow_exception(error);
}

// The steps of a run arrive as events, so waiting has to process them; sleeping alone would never
// see FBusy go off. Answers true at once when idle, and without an application does not wait at
// all.
bool TTravelLineSync::WaitIdle(int AMSecs)
{
    QElapsedTimer timer;
    timer.start();
    while (FBusy && timer.elapsed() < AMSecs && QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        if (FBusy)
            QThread::msleep(5);
    }
    return !FBusy;
}

void TTravelLineSync::ReportErrors()
{
    ReportErrors(FProcs->Errors());
}

void TTravelLineSync::ReportErrors(const QList<TTravelLineError> &AErrors)
{
    QStringList lines;
    // Stays true only when there is at least one error and each has the transport tag: a transport
    // error together with one of the service's gives false. It is passed on to tell a lost
    // connection from a real refusal.
    bool connection = !AErrors.isEmpty();
    for (const TTravelLineError &error : AErrors) {
        lines << error.Text;
        connection = connection && error.Tag == TravelLineTransportError;
    }
    QString text = lines.join(QStringLiteral("\r\n"));
    // The trailing white space is cut for the log alone; the handler gets the lines as they came.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    LogError(QStringLiteral("TravelLineSyncErrors: ") + text);
    if (OnErrors && !lines.isEmpty())
        OnErrors(this, lines, connection);
}

// Starts a run and returns without waiting. False means one is under way already, and ADone is
// then not called; otherwise it gets the number of reservations fetched, or -1.
bool TTravelLineSync::StartSynchronizeOrders(std::function<void(int ACount)> ADone)
{
    if (FBusy) {
        LogInfo(QStringLiteral("GetUndeliveredOrders.Busy"));
        return false;
    }
    FBusy = true;
    FDone = std::move(ADone);
    ApplyAccount();
    LogInfo(QStringLiteral("GetUndeliveredOrders.Begin"));
    Progress(TlsFetching);
    // Shared by the closures of the steps, so it lives until the last of them is gone, also when a
    // run is dropped halfway.
    auto run = std::make_shared<TRun>();
    OffThread(
        [this, run] {
            // The errors are copied on the worker straight away, as the list in the procs belongs
            // to whatever operation comes next.
            run->Fetched = FProcs->GetUndeliveredOrders(run->Orders);
            run->Errors = FProcs->Errors();
        },
        [this, run] { AfterFetch(run); });
    return true;
}

// The waiting form of StartSynchronizeOrders; -1 also when a run is already under way. It stays in
// its own event loop until the callback arrives, which is why the callback may refer to the
// locals.
int TTravelLineSync::SynchronizeOrders()
{
    int result = -1;
    bool done = false;
    QEventLoop loop;
    if (!StartSynchronizeOrders([&](int ACount) {
            result = ACount;
            done = true;
            loop.quit();
        }))
        return -1;
    // Without an application the callback has already run by now; quitting a loop before it starts
    // has no effect, so entering it would wait for ever.
    if (!done)
        loop.exec();
    return result;
}

// Imports reservations in one transaction until the time for a slice is used up. At least one is
// taken whatever the limit, so a slow reservation cannot stall the run; the caller has to make
// sure that one is left.
void TTravelLineSync::ImportSlice(TRun &ARun)
{
    TOrdersTable *table = Orders();
    // The slice's changes of rooms join the record once it is committed.
    TlsRecordApart record(table);
    TTableReference reference(table);
    QElapsedTimer slice;
    slice.start();
    RunAtomicTransaction(table->DataBase(), etpNormal, [&] {
        TTableUpdateLock clientsLock(TlsActive(ClientsTable), true);
        TTableUpdateLock ordersLock(table, true);
        TTableUpdateLock livingLock(TlsActive(OrderLivingTable), true);
        TTableUpdateLock servicesLock(TlsActive(OrderServicesTable), true);
        TlsImport import(*this, table);
        do
            import.AddOrder(ARun.Orders[ARun.Next++]);
        while (ARun.Next < ARun.Orders.size() && slice.elapsed() < FImportSliceMs);
    });
    // Each taken reservation has merged its changes of rooms into this slice's record; only now do
    // they join those recorded before the slice.
    record.Keep();
}

// Imports a slice, then posts itself to the event loop for the next one, so the window stays
// responsive during a long list. Without an application it loops straight on.
void TTravelLineSync::ImportSlices(const std::shared_ptr<TRun> &ARun)
{
    do {
        // Fetched anew for each slice, as the events handled between two slices may close the
        // database.
        TOrdersTable *orders = Orders();
        if (!orders || !orders->Active()) {
            // The database went between slices: nothing is confirmed.
            LogWarning(QStringLiteral("GetUndeliveredOrders.Import.NoOrders"));
            LogInfo(QStringLiteral("GetUndeliveredOrders.End"));
            Finish(ARun, -1);
            return;
        }
        try {
            ImportSlice(*ARun);
        } catch (const std::exception &E) {
            // The slice under way is taken back, nothing is confirmed: every
            // reservation comes again next time, and those the slices before
            // imported are only reported delivered again.
            LogErrorEx(QStringLiteral("GetUndeliveredOrders.Import"), E);
            ReportErrors({{ExceptionText(E), TravelLineServiceError}});
            LogInfo(QStringLiteral("GetUndeliveredOrders.End"));
            Finish(ARun, -1);
            return;
        }
        if (ARun->Next < ARun->Orders.size() && QCoreApplication::instance()) {
            // The desk's events go first; the synchroniser's going drops the
            // rest.
            QMetaObject::invokeMethod(
                FContext.get(), [this, run = ARun] { ImportSlices(run); }, Qt::QueuedConnection);
            return;
        }
    } while (ARun->Next < ARun->Orders.size());
    // Reached only after the last slice, so a run that broke off confirms none of its
    // reservations.
    ARun->Deliver = true;
    AfterImport(ARun);
}

void TTravelLineSync::AfterFetch(const std::shared_ptr<TRun> &ARun)
{
    if (!ARun->Fetched) {
        ReportErrors(ARun->Errors);
        LogInfo(QStringLiteral("GetUndeliveredOrders.End"));
        Finish(ARun, -1);
        return;
    }
    LogInfo(QStringLiteral("GetUndeliveredOrders.Orders %1").arg(ARun->Orders.size()));
    TOrdersTable *orders = Orders();
    // With the orders table closed the import is skipped and Deliver stays false, so the
    // reservations are not confirmed. An empty list goes straight on too, as cancellations and
    // free rooms may still have to be sent.
    if (!ARun->Orders.isEmpty() && orders && orders->Active()) {
        Progress(TlsImporting);
        ImportSlices(ARun);
        return;
    }
    AfterImport(ARun);
}

// Gathers from the tables, on this side, all that the uploads need, so the worker deals with the
// data of the run and opens no table.
void TTravelLineSync::AfterImport(const std::shared_ptr<TRun> &ARun)
{
    TOrdersTable *orders = Orders();
    if (TTravelLineCancellationsTable *queue = TravelLineCancellations())
        ARun->Cancellations = queue->Pending();
    const qsizetype recorded = orders ? orders->ChangedLocations().Size() : 0;
    LogInfo(QStringLiteral("SynchronizeLivingParts %1").arg(recorded));
    if (recorded > 0) {
        // Taken out for the push: what changes meanwhile is recorded anew,
        // and a push that fails gives these back.
        ARun->Availability = AvailabilityData();
        ARun->Changed = orders->TakeChangedLocations();
        ARun->PushAvailability = true;
    }
    // Nothing to send: the run ends here without another exchange.
    if (!ARun->Deliver && ARun->Cancellations.isEmpty() && !ARun->PushAvailability) {
        LogInfo(QStringLiteral("GetUndeliveredOrders.End"));
        Finish(ARun, int(ARun->Orders.size()));
        return;
    }
    Progress(TlsUploading);
    ApplyAccount();
    OffThread(
        [this, run = ARun] {
            // Drops what the fetch left, so that the errors reported at the end are those of the
            // uploads.
            run->Errors.clear();
            // Covers refused reservations as well as taken ones; a failure here does not hold up
            // the cancellations and free rooms that follow.
            if (run->Deliver && !FProcs->InformOrdersDelivered(run->Orders))
                run->Errors << FProcs->Errors();
            // A cancellation leaves the queue once the service answered it;
            // one that did not reach the service waits for the next run.
            for (const QString &id : std::as_const(run->Cancellations)) {
                if (FProcs->InformOrderCancelled(id)) {
                    run->Answered << id;
                    continue;
                }
                run->Errors << FProcs->Errors();
                // A cancellation counts as answered only if there are errors and each came from
                // the service itself. A SOAP fault takes it off the queue, as asking again would
                // hardly change the answer; a transport error or a missing account leaves it for
                // the next run.
                bool answered = !FProcs->Errors().isEmpty();
                for (const TTravelLineError &error : FProcs->Errors())
                    answered = answered && (error.Tag == TravelLineServiceError ||
                                            error.Tag == TravelLineSoapFault);
                if (answered)
                    run->Answered << id;
            }
            if (run->PushAvailability)
                run->AvailabilitySent = FProcs->SetAvailability(run->Availability);
        },
        [this, run = ARun] { AfterUploads(run); });
}

void TTravelLineSync::AfterUploads(const std::shared_ptr<TRun> &ARun)
{
    if (!ARun->Answered.isEmpty())
        if (TTravelLineCancellationsTable *queue = TravelLineCancellations()) {
            // A failure here is logged and no more: the cancellations stay queued and are sent
            // again by the next run.
            try {
                queue->Forget(ARun->Answered);
            } catch (const std::exception &E) {
                LogErrorEx(QStringLiteral("GetUndeliveredOrders.ForgetCancellations"), E);
            }
        }
    // Merged rather than put back, because rooms changed during the upload have been recorded in
    // the meantime and must not be lost.
    if (ARun->PushAvailability && !ARun->AvailabilitySent)
        if (TOrdersTable *orders = Orders())
            orders->MergeChangedLocations(ARun->Changed);
    // Failed uploads are reported but do not turn the result into -1: the reservations have been
    // imported, and their number is what the caller gets.
    if (!ARun->Errors.isEmpty())
        ReportErrors(ARun->Errors);
    LogInfo(QStringLiteral("GetUndeliveredOrders.End"));
    Finish(ARun, int(ARun->Orders.size()));
}

// The single end of a run, whether it succeeded or not. The flag is cleared and the callback moved
// out before it is called, so the callback may start the next run at once without its own callback
// being wiped out.
void TTravelLineSync::Finish(const std::shared_ptr<TRun> &, int AResult)
{
    FBusy = false;
    // An empty status tells the listener that the work is over.
    Progress({});
    const std::function<void(int)> done = std::move(FDone);
    FDone = {};
    if (done)
        done(AResult);
}
