#include "unOrdersBatch.h"

#include "base/cuDateTimeObject.h"
#include "base/cuExceptions.h"
#include "base/cuLocalization.h"
#include "base/cuLog.h"
#include "base/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "orders/unOrderLinesTables.h"
#include "orders/unOrdersTable.h"

#include <QDate>

#include <algorithm>

namespace {

constexpr TLocalizedString sObConfirmation{u"Confirmation", u"Подтверждение"};
constexpr int ObOrderFinishedEvent = 407;
constexpr int ObDefaultCancelMinutes = 180;

bool ObConfirm(const QString &AText)
{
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
        TTableUpdateLock lines(OrderLivingTable, true);
        TTableUpdateLock services(OrderServicesTable, true);
        AChange();
    });
}

} // namespace

namespace OrdersBatch {

QString GroupedCount(qsizetype ACount)
{
    QString digits = QString::number(ACount < 0 ? -ACount : ACount);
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
            if (state == osDeparted || state == osRepair)
                return;
            AOrders->Edit();
            AOrders->State()->SetValue(osDeparted);
            AOrders->Post();
            AOrders->CallTriggerForCurrent(ObOrderFinishedEvent, tepkAutomatic);
            ++finished;
        });
    });
    return finished;
}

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
    return DateOf(latest);
}

bool ProlongOrders(TOrdersTable *AOrders, const TIDs &AIDs, const TAskDate &AAskDate)
{
    LogInfo(QStringLiteral("OrdersSubFormProlongClick"));
    if (AIDs.isEmpty())
        return false;
    const TDateTime latest = ProlongableUntil(AOrders, AIDs);
    TDateTime date = std::max(latest, LocalDateToday());
    if (!AAskDate || !AAskDate(date))
        return false;
    date = DateOf(date);
    if (date < latest)
        throw Exception(QStringLiteral("Невозможно установить дату завершения %1. Для выбранных "
                                       "заказов допустимо продление до %2 или позднее")
                            .arg(ObDate(date), ObDate(latest)));
    ObWithLinesInUpdate(AOrders, [&] {
        AOrders->ForEach(AIDs, [&] {
            const int days = int(date - DateOf(AOrders->DateTo()->Value()));
            AOrders->ProlongCurrent(days);
            AOrders->CurrentUpdateCalc(false);
        });
    });
    return true;
}

bool RecalculateOrders(TOrdersTable *AOrders, const TIDs &AIDs)
{
    LogInfo(QStringLiteral("OrdersSubFormUpdateOrderCalcsClick"));
    if (AIDs.isEmpty())
        return false;
    CheckRecordsWriteAccess(AOrders, AIDs);
    if (!ObConfirm(QStringLiteral(
            "Действительно полностью обновить расчет во всех выделенных заказах?")))
        return false;
    ObWithLinesInUpdate(AOrders, [&] {
        AOrders->ForEach(AIDs, [&] { AOrders->CurrentUpdateCalc(false); });
    });
    return true;
}

bool CancelsTemporaryOrders(TOrdersTable *AOrders, const QString &AMachineID)
{
    TGenTable *gen = Gen();
    if (!AOrders || !AOrders->Active() || !gen || !AOrders->UserHasWriteAccess())
        return false;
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
