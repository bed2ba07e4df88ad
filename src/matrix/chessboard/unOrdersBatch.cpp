/*
 * Carries out actions on a set of chosen orders: finishing, prolonging, recalculating and deleting
 * them, and cancelling temporary orders that have waited too long. Questions are asked before the
 * transaction opens, so a refusal leaves the data as it was, and the changes then run inside one
 * atomic transaction. The orders table has a single current record, which Locate and the ForEach
 * calls move and which the field accessors and Current methods work on, so the order of those
 * calls matters. Discount cuts met on the way are gathered in a list and shown after the
 * transaction ends. CancelsTemporaryOrders holds the conditions for the timed cancelling;
 * CancelTemporaryOrders does not repeat them, so the caller has to ask first.
 */
#include "unOrdersBatch.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmReferenceMove.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unOrderFigures.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/form/unOrderFormChecks.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/pricing/unOrderPriceRule.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QDate>
#include <QScopeGuard>

#include <algorithm>

namespace {

constexpr TLocalizedString sObConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sObWarning{u"Warning", u"Внимание"};
constexpr int ObOrderFinishedEvent = 407;
// Used when the settings table is absent, inactive or empty, or when its minutes field has no
// value.
constexpr int ObDefaultCancelMinutes = 180;

bool ObConfirm(const QString &AText)
{
    // Any answer but Yes counts as a refusal, closing the box included.
    return ShowMessageBox(AText, LoadLocalizedString(sObConfirmation),
                          MB_YESNO | MB_ICONWARNING) == IDYES;
}

QString ObDate(TDateTime ADate)
{
    return QDateFromDate(ADate).toString(QStringLiteral("dd.MM.yyyy"));
}

// Runs the change with the order lines and services tables in update.
template <class F> void ObWithLinesInUpdate(TOrdersTable *AOrders, F &&AChange)
{
    RunAtomicTransaction(AOrders->DataBase(), etpNormal, [&] {
        // Both locks live inside the transaction body, so they are released before the body
        // returns, also when AChange throws.
        TTableUpdateLock lines(OrderLivingTable, true);
        TTableUpdateLock services(OrderServicesTable, true);
        AChange();
    });
}

// A recalculation that cut the current order's fixed discount (its price
// would have fallen below nothing) is told once the work is stored.
void ObNoteDiscountCut(TOrdersTable *AOrders, TMoney ACut, QList<TOrderDiscountCut> &ACuts)
{
    // A zero cut means nothing was lost and adds no entry. The name is read from the current
    // record, so this has to be called before the table moves on to another order.
    if (ACut != TMoney())
        ACuts.append({AOrders->CurrentDisplayName(), ACut});
}

// Called after the transaction, so that no table lock is held while the message box waits for the
// user.
void ObTellDiscountCuts(const QList<TOrderDiscountCut> &ACuts)
{
    if (!ACuts.isEmpty())
        ShowMessageBox(OrdersRecalcDiscountCutText(ACuts), {}, MB_OK | MB_ICONINFORMATION);
}

// Takes APart out of its chain of parts (AOthers, the first one its
// successor): its named lines and the references to it go to the successor,
// the others link over it and cost what the stay's lines now do (a fixed
// amount cut that would leave them below nothing: its cut is noted in
// ACuts). Tables taken into use for the references are appended to AUsed.
void ObCloseChainOver(TOrdersTable *AOrders, const TID &APart, const TIDs &AOthers,
                      QList<TTlmTable *> &AUsed, QList<TOrderDiscountCut> &ACuts)
{
    // AOthers must not be empty; DeleteOrders checks that before calling.
    const TID successor = AOthers.first();
    AOrders->Locate(APart, TTlmTableLocateOptions(etloRaiseException));
    // Both links are read now because the loop further down moves the current record away from
    // APart.
    const TID bindFrom = AOrders->BindFromOrderID()->Value();
    const TID bindTo = AOrders->BindToOrderID()->Value();
    auto *lines = static_cast<TOrderLivingTable *>(OrderLivingTable);
    if (lines && lines->Active()) {
        TTableUpdateLock lock(lines, true);
        // The line IDs are gathered under a read lock and the lines edited only after it is
        // released, so the walk over the rows is not disturbed by its own changes. Lines without a
        // custom name are not gathered and stay with APart.
        TIDs named;
        {
            TTableReadLock read(lines);
            for (qint32 row : lines->LinesOf({APart})) {
                lines->SetCurrentRecordIndex(row);
                if (!lines->CustomName()->Value().isEmpty())
                    named.append(lines->Cur());
            }
        }
        for (const TID &line : std::as_const(named)) {
            lines->Locate(line, TTlmTableLocateOptions(etloRaiseException));
            lines->Edit();
            lines->OrderID()->SetValue(successor);
            lines->Post();
        }
    }
    MoveReferencesInDataBase(AOrders, APart, successor, {AOrders, lines}, false, AUsed);
    // Each neighbour that pointed at APart takes over APart's own link on that side. With parts A,
    // B and C linked in that order and B removed, A's BindTo changes from B to C and C's BindFrom
    // from B to A. Parts that did not point at B keep their links.
    for (const TID &other : AOthers) {
        if (!AOrders->Locate(other))
            continue;
        AOrders->Edit();
        if (AOrders->BindToOrderID()->Value() == APart)
            AOrders->BindToOrderID()->SetValue(bindTo);
        if (AOrders->BindFromOrderID()->Value() == APart)
            AOrders->BindFromOrderID()->SetValue(bindFrom);
        AOrders->Post();
    }
    // The loop has left another part current, so the successor is located again before its price
    // is settled.
    if (AOrders->Locate(successor))
        ObNoteDiscountCut(AOrders, SettleOrderPrice(AOrders), ACuts);
}

} // namespace

namespace OrdersBatch {

QString GroupedCount(qsizetype ACount)
{
    QString digits = QString::number(ACount < 0 ? -ACount : ACount);
    // Spaces go in from the right, so the positions still to come on the left stay valid: 1234567
    // becomes "1234 567" and then "1 234 567". Stopping above zero keeps 123456 from getting a
    // leading space. The sign is added last, since counting it as a digit would give "- 123 456".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return ACount < 0 ? QLatin1Char('-') + digits : digits;
}

int FinishOrders(TOrdersTable *AOrders, const TIDs &AIDs)
{
    LogInfo(QStringLiteral("OrdersSubFormFinishClick"));
    if (AIDs.isEmpty())
        return 0;
    CheckRecordsWriteAccess(AOrders, AIDs);
    if (!ObConfirm(QStringLiteral("Действительно завершить выбранные заказы (%1)?")
                       .arg(GroupedCount(AIDs.size()))))
        return 0;
    int finished = 0;
    RunAtomicTransaction(AOrders->DataBase(), etpNormal, [&] {
        AOrders->ForEach(AIDs, [&] {
            const int state = AOrders->State()->Value();
            // Orders already departed or in repair are passed over: they are not edited, fire no
            // trigger and are not counted.
            if (state == osDeparted || state == osRepair)
                return;
            AOrders->Edit();
            AOrders->State()->SetValue(osDeparted);
            AOrders->Post();
            // The trigger runs after Post, so it meets the order with its new state stored, and
            // still inside the transaction.
            AOrders->CallTriggerForCurrent(ObOrderFinishedEvent, tepkAutomatic);
            ++finished;
        });
    });
    return finished;
}

// Returns the latest end day among the orders, which is the earliest day they can all be prolonged
// to. The first order that has no end date, or that is continued by another part through BindTo,
// stops the whole batch with an exception.
TDateTime ProlongableUntil(TOrdersTable *AOrders, const TIDs &AIDs)
{
    TDateTime latest = 0;
    bool stop = false;
    AOrders->ForEachRead(
        AIDs,
        [&] {
            CurrentCheckWriteAccess(AOrders, true);
            if (AOrders->DateTo()->IsNull() || !AOrders->BindToOrderID()->IsNull())
                throw Exception(QStringLiteral("Заказ \"%1\" нельзя продлить")
                                    .arg(AOrders->CurrentDisplayName()));
            latest = std::max(latest, AOrders->DateTo()->Value());
        },
        stop);
    // The time of day is dropped so that days are compared with days: with a latest end of 14 June
    // 12:00, choosing 14 June is still accepted.
    return DateOf(latest);
}

bool ProlongOrders(TOrdersTable *AOrders, const TIDs &AIDs, const TAskDate &AAskDate)
{
    LogInfo(QStringLiteral("OrdersSubFormProlongClick"));
    if (AIDs.isEmpty())
        return false;
    const TDateTime latest = ProlongableUntil(AOrders, AIDs);
    // The date offered is never in the past, though the lower limit stays at the latest end. If
    // the orders ended by 10 June and today is 20 June, 20 June is offered but 10 June is still
    // allowed.
    TDateTime date = std::max(latest, LocalDateToday());
    if (!AAskDate || !AAskDate(date))
        return false;
    date = DateOf(date);
    if (date < latest)
        throw Exception(QStringLiteral("Невозможно установить дату завершения %1. Для выбранных "
                                       "заказов допустимо продление до %2 или позднее")
                            .arg(ObDate(date), ObDate(latest)));
    // Overlaps are looked for before anything is changed, so answering No leaves the orders at
    // their old dates.
    const QStringList overlaps = ProlongOverlaps(AOrders, AIDs, date);
    if (!overlaps.isEmpty() && !OrderConfirm(ProlongOverlapsQuestion(overlaps), true))
        return false;
    QList<TOrderDiscountCut> cuts;
    ObWithLinesInUpdate(AOrders, [&] {
        // Emptied at the start of the body, so that running it again would not list the same cuts
        // twice.
        cuts.clear();
        AOrders->ForEach(AIDs, [&] {
            // Each order gets its own number of days to reach the common date: for 16 June, an
            // order ending on 10 June gets 6 and one ending on 14 June gets 2.
            const int days = int(date - DateOf(AOrders->DateTo()->Value()));
            TMoney prolongCut, recalcCut;
            AOrders->ProlongCurrent(days, &prolongCut);
            AOrders->CurrentUpdateCalc(false, &recalcCut);
            // Prolonging and recalculating can each cut the discount; the sum is noted so that the
            // user sees one amount per order.
            ObNoteDiscountCut(AOrders, prolongCut + recalcCut, cuts);
        });
    });
    ObTellDiscountCuts(cuts);
    return true;
}

QStringList ProlongOverlaps(TOrdersTable *AOrders, const TIDs &AIDs, TDateTime ADate)
{
    struct TObProlonged {
        TID Order;
        QString Name;
        TIDs Items;
        TDateTimePeriod Period;
    };
    // The data needed is copied out under the read lock, so the search below does not depend on
    // which order is current. Orders that cannot be found or have no end date are left out.
    QList<TObProlonged> prolonged;
    {
        TTableReadLock lock(AOrders);
        for (const TID &id : AIDs) {
            if (!AOrders->Locate(id) || AOrders->DateTo()->IsNull())
                continue;
            const int days = int(DateOf(ADate) - DateOf(AOrders->DateTo()->Value()));
            // An order that already ends on the chosen day or later gains no days and cannot cause
            // a new overlap.
            if (days <= 0)
                continue;
            TDateTimePeriod period = AOrders->CurrentPeriod();
            // Only the added days are new; the order's own days were checked
            // when it was saved.
            period.Start = period.Finish;
            // For an order whose period finishes on 10 June at 12:00 and is prolonged to 13 June,
            // the span checked runs from 10 June 12:00 to 13 June 12:00.
            period.Finish += days;
            prolonged.append({id, AOrders->CurrentDisplayName(), AOrders->Locations()->Value(),
                              period});
        }
    }
    QStringList lines;
    for (const TObProlonged &order : std::as_const(prolonged)) {
        const TIDs found = OrderIntersectingItems(order.Items, order.Period, order.Order);
        if (found.isEmpty())
            continue;
        QStringList names;
        if (TRoomsTable *rooms = Rooms()) {
            TTableReadLock lock(rooms);
            for (const TID &item : found)
                names << (rooms->Locate(item) ? rooms->CurrentDisplayName() : item);
        }
        lines << order.Name + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return lines;
}

QString ProlongOverlapsQuestion(const QStringList &AOverlaps)
{
    return OrderContinueText(
        QStringLiteral("Продленные заказы пересекутся с другими заказами.\r\nЭто допустимо "
                       "только в том случае, если вы собираетесь скорректировать период другого "
                       "заказа.\r\n\r\nПересекающиеся позиции:\r\n") +
        AOverlaps.join(QStringLiteral("\r\n")));
}

bool RecalculateOrders(TOrdersTable *AOrders, const TIDs &AIDs)
{
    LogInfo(QStringLiteral("OrdersSubFormUpdateOrderCalcsClick"));
    if (AIDs.isEmpty())
        return false;
    // Write access is checked before the question, so the user is not asked to confirm something
    // that would then be refused.
    CheckRecordsWriteAccess(AOrders, AIDs);
    if (!ObConfirm(QStringLiteral(
            "Действительно полностью обновить расчет во всех выделенных заказах?")))
        return false;
    QList<TOrderDiscountCut> cuts;
    ObWithLinesInUpdate(AOrders, [&] {
        cuts.clear();
        AOrders->ForEach(AIDs, [&] {
            TMoney cut;
            AOrders->CurrentUpdateCalc(false, &cut);
            ObNoteDiscountCut(AOrders, cut, cuts);
        });
    });
    ObTellDiscountCuts(cuts);
    return true;
}

// APart is the chosen order when it may be one part of a divided stay; when it is empty, no
// question is asked and ADelete alone decides what goes. Returns false only when the user backs
// out of the question.
bool DeleteOrders(TOrdersTable *AOrders, const TID &APart, const std::function<void()> &ADelete)
{
    bool split = false;
    if (!APart.isEmpty()) {
        TTableReadLock lock(AOrders);
        split = AOrders->Locate(APart) &&
                (!AOrders->BindFromOrderID()->IsNull() || !AOrders->BindToOrderID()->IsNull());
    }
    int answer = IDYES;
    if (split) {
        answer = ShowMessageBox(
            QStringLiteral("Удаляемый заказ состоит из нескольких частей, т.к. заказ был "
                           "разделен.\r\nУдалить все эти части вместе?\r\n\r\nДа – удалить "
                           "заказ полностью.\r\nНет – удалить только выбранную часть заказа, "
                           "сохранив остальные части."),
            LoadLocalizedString(sObWarning), MB_YESNOCANCEL | MB_ICONWARNING);
        // Cancel, or closing the box, ends here with nothing touched. Yes and No both go on and
        // are told apart inside the transaction.
        if (answer != IDYES && answer != IDNO)
            return false;
    }
    QList<TTlmTable *> used;
    QList<TOrderDiscountCut> cuts;
    // Releases the tables that moving the references took into use, on every way out, exceptions
    // included. Unlike the cuts, this list is not emptied inside the transaction, because each
    // entry stands for a reference still to be given back.
    const auto release = qScopeGuard([&used] {
        for (TTlmTable *table : std::as_const(used))
            table->DecRefCount();
    });
    TWaitCursor wait;
    RunAtomicTransaction(AOrders->DataBase(), etpNormal, [&] {
        cuts.clear();
        TTableUpdateLock lock(AOrders, true);
        if (split) {
            // The part is located again under the update lock, because the first look was made
            // before the question and the current record may have moved since.
            AOrders->Locate(APart, TTlmTableLocateOptions(etloRaiseException));
            const TIDs others = AOrders->GetBindedOrdersForCurrent();
            if (answer == IDYES)
                AOrders->DeleteRecords(others);
            else if (!others.isEmpty())
                ObCloseChainOver(AOrders, APart, others, used, cuts);
        }
        // Runs last and in the same transaction, so the references and named lines have left the
        // part before it is deleted, and a failure here undoes the relinking as well.
        if (ADelete)
            ADelete();
    });
    ObTellDiscountCuts(cuts);
    return true;
}

bool CancelsTemporaryOrders(TOrdersTable *AOrders, const QString &AMachineID)
{
    TGenTable *gen = Gen();
    if (!AOrders || !AOrders->Active() || !gen || !AOrders->UserHasWriteAccess())
        return false;
    // Cancelling takes an update lock on the orders, so it is put off while read locks are held on
    // them.
    if (AOrders->ReadLockCount() > 0 || AMachineID.isEmpty())
        return false;
    if (!gen->Active())
        return false;
    QString machines;
    {
        TTableReadLock lock(gen);
        gen->First();
        if (!gen->Eof())
            machines = gen->AutoCancelTemporaryOrders()->Value();
    }
    // The synchronization check comes last and is reached only when this machine is in the
    // configured list.
    return !machines.trimmed().isEmpty() && CommaTextContains(machines, AMachineID) &&
           CheckDataBaseUpdatesSynchronized(false);
}

int CancelTemporaryOrders(TOrdersTable *AOrders, TDateTime ANow)
{
    TGenTable *gen = Gen();
    int minutes = ObDefaultCancelMinutes;
    bool deleting = false;
    if (gen && gen->Active()) {
        TTableReadLock lock(gen);
        gen->First();
        if (!gen->Eof()) {
            if (gen->CancelTemporaryOrdersMinutes()->HasValue())
                minutes = gen->CancelTemporaryOrdersMinutes()->Value();
            // Only the value 1 deletes the orders; any other setting marks them as cancelled and
            // keeps them.
            deleting = gen->CancelTemporaryOrdersMethod()->Value() == 1;
        }
    }
    // Nothing due: no transaction at all.
    TIDs due;
    {
        bool stop = false;
        AOrders->ForEachRead(
            [&] {
                if (AOrders->State()->Value() != osTemporary)
                    return;
                const TDateTime created = AOrders->CreateDateTime()->ValueLocal();
                // An order whose creation time reads as zero is never due. Without this test zero
                // would count as long past, and the order would be cancelled at once.
                if (created != 0 && created + minutes / MinsPerDay < ANow)
                    due.append(AOrders->ID()->Value());
            },
            {}, stop);
    }
    if (due.isEmpty())
        return 0;
    RunAtomicTransaction(AOrders->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(AOrders, true);
        for (const TID &id : std::as_const(due)) {
            // The list was made before the update lock was taken, so an order may have been
            // confirmed or removed in the meantime; such an order is left alone.
            if (!AOrders->Locate(id) || AOrders->State()->Value() != osTemporary)
                continue;
            if (deleting) {
                AOrders->DeleteWithSubRecords();
            } else {
                AOrders->Edit();
                AOrders->State()->SetValue(osCancelled);
                AOrders->Post();
            }
        }
    });
    return int(due.size());
}

} // namespace OrdersBatch
