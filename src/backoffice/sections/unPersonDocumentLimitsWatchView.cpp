/*
 * Finds persons whose documents run out soon and keeps a notification icon and two marker fields
 * in step with the result. CreateNodes makes the icon, and the timers call Process only while it
 * exists. Process compares table versions and the limit date with those of the last run, then lets
 * CheckPersons walk a table's records through CheckPersonDocumentLimits. A client must also have
 * an open order, which HasWorkingOrder looks up in guest lists that BuildWorkingClients caches for
 * each orders table. A click on the icon opens the persons left in the lists by the last run.
 */
#include "backoffice/sections/unPersonDocumentLimitsWatchView.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/main/unMainForm.h"
#include "shell/unNotifyItems.h"

namespace
{

constexpr int kWvViewOrder = 7900;
constexpr int kWvImageFound = 143;
constexpr int kWvImageNone = 144;
constexpr int kWvDefaultLeadDays = 7;
const QString kWvRight = QStringLiteral("PersonDocumentLimitsWatch");
const QString kWvLeadKey = QStringLiteral("110");

TCustomExtPersonsTable *WvClients()
{
    return dynamic_cast<TCustomExtPersonsTable *>(ClientsTable);
}

TEmployeesTable *WvEmployees()
{
    return dynamic_cast<TEmployeesTable *>(PersonsTable);
}

// A null or inactive table is not readable. Without a user session there are no rights to ask
// about, so an active table then counts as readable.
bool WvReadable(TTlmTable *ATable)
{
    if (!ATable || !ATable->Active())
        return false;
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccess(ATable);
}

// Prefers the database of the clients, then that of the employees, and falls back to the active
// one when neither table is made or attached. The result can still be null, so the callers test
// it.
TTlmCustomDataBase *WvDataBase()
{
    if (ClientsTable && ClientsTable->DataBase())
        return ClientsTable->DataBase();
    if (PersonsTable && PersonsTable->DataBase())
        return PersonsTable->DataBase();
    return ActiveDataBase();
}

bool WvModuleEnabled()
{
    TTlmCustomDataBase *db = WvDataBase();
    return db && db->EnabledModules().contains(ModuleDocumentLimitsWatchView);
}

bool WvRightGranted()
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode() || session->HasReadAccessItem(kWvRight);
}

// A date field that takes part: made and switched on.
TDateTime WvDate(TTlmDateField *AField)
{
    // A field that is missing, switched off or empty gives 0, and the callers read 0 as "no date".
    return AField && AField->Active() ? AField->Value() : 0;
}

int WvLeadDays()
{
    TGeneralValuesTable *values = GeneralValues();
    if (!values)
        return kWvDefaultLeadDays;
    bool ok = false;
    // Empty or non-numeric text fails the conversion and gives the default of 7. A stored "0"
    // converts, so it is kept and makes the limit today itself.
    const int days = values->GetValues(kWvLeadKey).trimmed().toInt(&ok);
    return ok ? days : kWvDefaultLeadDays;
}

// The days added to an order's end; 0 when the setting is off.
int WvIncOrderFinishDays()
{
    TGenTable *gen = Gen();
    if (!gen || !gen->PersonDocumentLimitsIncOrderFinishDays() ||
        !gen->PersonDocumentLimitsIncOrderFinishDays()->Active())
        return 0;
    TTableReadLock lock(gen);
    return gen->PersonDocumentLimitsIncOrderFinishDays()->Value();
}

// The version an order table has now.
int WvVersion(TTlmTable *ATable)
{
    return ATable ? ATable->TableVersion() : -1;
}

// One pending write, gathered while the table is only being read. Empty limits are valid here too:
// they clear the marks of a person who is no longer warned about.
struct TWvWarned {
    TID ID;
    TPersonDocumentLimits Limits;
};

} // namespace

TPersonDocumentLimits CheckPersonDocumentLimits(TCustomPersonsTable *APersons, TDateTime ALimit,
                                                TDateTime AToday)
{
    TPersonDocumentLimits result;
    if (!APersons->CurrentIsActualOnDate(false, ALimit))
        return result;
    // The delay works while its date lies after today: put off to day 105, the person is skipped
    // through day 104 and checked again on day 105.
    if (WvDate(APersons->DocumentLimitsDelay()) > AToday)
        return result;
    const bool foreign = APersons->IsForeign() && APersons->IsForeign()->Active() &&
                         APersons->IsForeign()->Value();
    auto check = [&](const QString &ACaption, TTlmDateField *AField) {
        const TDateTime date = WvDate(AField);
        // The limit itself counts and there is no lower bound, so documents that have already run
        // out are reported as well. With today 100 and a limit of 107, dates 90 and 107 count,
        // while 108 does not.
        if (date == 0 || date > ALimit)
            return;
        if (!result.Docs.isEmpty())
            result.Docs += QStringLiteral(", ");
        result.Docs += ACaption;
        // The first counted date replaces the 0; after that only an earlier one does. Dates 106
        // and 103 leave 103.
        if (result.NearDate == 0 || date < result.NearDate)
            result.NearDate = date;
    };
    check(QStringLiteral("Паспорт"), APersons->PassportTo());
    // These dates matter only while the foreigner flag is on; values left in the fields of other
    // persons are ignored.
    if (foreign) {
        check(QStringLiteral("Виза"), APersons->VisitDocTo());
        check(QStringLiteral("Срок пребывания"), APersons->VisitTo());
        check(QStringLiteral("Патент"), APersons->PatentTo());
    }
    // A clients table fails this cast, which keeps the medical certificate to employees.
    if (auto *employees = dynamic_cast<TEmployeesTable *>(APersons))
        check(QStringLiteral("Медсправка"), employees->MedicineTo());
    return result;
}

TPersonDocumentLimitsWatchView::~TPersonDocumentLimitsWatchView()
{
    // The icon goes with the bar when the bar went first.
    if (FNotifyItem && Container() && Container()->NotifyItems()) {
        TNotifyItems *items = Container()->NotifyItems();
        // Looks the pointer up in the bar's list instead of deleting it outright, since the bar
        // may have dropped the icon already. The comparison does not touch the icon's memory. The
        // loop stops after the deletion because the list may have changed under it.
        for (int i = 0; i < items->ItemCount(); ++i)
            if (items->Items(i) == FNotifyItem) {
                delete FNotifyItem;
                break;
            }
    }
}

void TPersonDocumentLimitsWatchView::Create()
{
    TView::Create();
    // No version has been seen yet, and -1 stands for that; it is also what WvVersion gives for a
    // null table.
    FClientsVersion = -1;
    FEmployeesVersion = -1;
    FOrdersTables.clear();
    TTlmCustomDataBase *db = WvDataBase();
    if (!db || !WvReadable(ClientsTable))
        return;
    // An orders table is never made on first need: the tables made hold them all.
    for (int i = 0; i < db->MadeTableCount(); ++i) {
        TTlmTable *table = db->MadeTables(i);
        auto *orders = dynamic_cast<IOrdersTable *>(table);
        auto *withClients = dynamic_cast<IOrdersWithClientsTable *>(table);
        // Both interfaces are needed: one tells whether an order is open and when it ends, the
        // other who its guests are. A table with just one of them is left out.
        if (!table->Active() || !orders || !withClients)
            continue;
        TOrdersTableInfo info;
        info.Table = table;
        info.OrdersTable = orders;
        info.OrdersWithClientsTable = withClients;
        FOrdersTables.push_back(std::move(info));
    }
}

void TPersonDocumentLimitsWatchView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (WvModuleEnabled())
        AItems.AddReadFeature(kWvRight, QStringLiteral("Контроль сроков действия документов"),
                              kWvImageFound);
}

// The view adds an icon here and no tree node of its own. Without the module, the right or a
// notification bar FNotifyItem stays null, and that is what keeps both timers from starting a run.
void TPersonDocumentLimitsWatchView::CreateNodes()
{
    TView::CreateNodes();
    if (!WvModuleEnabled() || !WvRightGranted() || !Container() || !Container()->NotifyItems())
        return;
    FNotifyItem = Container()->NotifyItems()->Add();
    FNotifyItem->SetImageIndex(kWvImageNone);
    FNotifyItem->SetHint(
        QStringLiteral("Пока не найдено документов, у которых заканчивается срок действия"));
    // The handler captures the view, so the icon must not outlive it; the destructor removes the
    // icon for that reason.
    FNotifyItem->SetOnExecute(
        [this](TNotifyItem *) { RunHandlingExceptions([&] { ShowWarnPersonsInNewTabs(); }); });
}

void TPersonDocumentLimitsWatchView::FirstTimer()
{
    TView::FirstTimer();
    if (FNotifyItem)
        Process();
}

void TPersonDocumentLimitsWatchView::SeldomTimer()
{
    TView::SeldomTimer();
    if (FNotifyItem)
        Process();
}

// Rebuilds the guest lists of one orders table when its version has moved on since the last build;
// otherwise the cached lists are used. WorkingClients and WorkingClientsDates run in parallel, and
// the index maps a guest to positions in them: a guest in two open orders may have entries 0 and
// 3, each with its own end date.
void TPersonDocumentLimitsWatchView::BuildWorkingClients(TOrdersTableInfo &AInfo)
{
    const int version = WvVersion(AInfo.Table);
    if (AInfo.WorkingClientsVersion == version)
        return;
    AInfo.WorkingClients.clear();
    AInfo.WorkingClientsDates.clear();
    AInfo.WorkingClientsIndex.clear();
    const double incDays = WvIncOrderFinishDays();
    TTlmCustomRefField *clientsField = AInfo.OrdersWithClientsTable->ClientsField();
    {
        TTableReadLock lock(AInfo.Table);
        const int count = AInfo.Table->RecordCount();
        for (int i = 0; i < count; ++i) {
            AInfo.Table->SetCurrentRecordIndex(i);
            if (!AInfo.OrdersTable->CurrentIsOpen() || !clientsField)
                continue;
            const TIDs guests = clientsField->GetIDs();
            if (guests.isEmpty())
                continue;
            TDateTime dateTo = 0, occupiedTo = 0;
            // An order that reports no end gets 0, which HasWorkingOrder takes as an open-ended
            // stay.
            TDateTime date =
                AInfo.OrdersTable->CurrentDateTo(dateTo, occupiedTo) ? occupiedTo : 0;
            // The extra days go only onto a real date. Added to 0 they would turn an open-ended
            // stay into one that ended long ago.
            if (date != 0)
                date += incDays;
            for (const TID &guest : guests) {
                AInfo.WorkingClientsIndex[guest].append(int(AInfo.WorkingClients.size()));
                AInfo.WorkingClients.append(guest);
                AInfo.WorkingClientsDates.append(date);
            }
        }
    }
    // Set last, so that a build broken off by an exception is not taken for a finished one.
    AInfo.WorkingClientsVersion = version;
}

// Tells whether a client has an open order during which a document runs out. AClients must stand
// on that client's record, because the document check reads the current one. One matching order in
// one table is enough.
bool TPersonDocumentLimitsWatchView::HasWorkingOrder(TCustomPersonsTable *AClients,
                                                     const TID &AClient, TDateTime AToday)
{
    for (TOrdersTableInfo &info : FOrdersTables) {
        BuildWorkingClients(info);
        const auto found = info.WorkingClientsIndex.constFind(AClient);
        if (found == info.WorkingClientsIndex.constEnd())
            continue;
        for (const int entry : *found) {
            // The limit is one day before the extended end. An order ending on day 110 with 2
            // extra days is stored as 112 and checked against 111, so a passport valid to 111
            // counts and one valid to 112 does not.
            const TDateTime date = info.WorkingClientsDates[entry];
            // An open-ended stay; otherwise a document that runs out before
            // the last day of the stay.
            if (date == 0 || CheckPersonDocumentLimits(AClients, date - 1, AToday).Counts())
                return true;
        }
    }
    return false;
}

// Works in two passes: the first reads the records under a read lock and gathers the warned
// persons and the marks to change, the second writes those marks under an update lock. AClients
// turns on the rules for clients: companies are skipped and an open order is required.
void TPersonDocumentLimitsWatchView::CheckPersons(TCustomPersonsTable *ATable, TIDs &AWarned,
                                                  bool AClients, TDateTime AToday)
{
    auto *ext = AClients ? dynamic_cast<TCustomExtPersonsTable *>(ATable) : nullptr;
    TTlmStringField *docsField = ATable->DocumentLimitsDocs();
    TTlmDateField *dateField = ATable->DocumentLimitsNearDate();
    // Without both mark fields the warned list is still built, but nothing is written to the
    // table.
    const bool marks = docsField && dateField && docsField->Active() && dateField->Active();
    TIDs warned;
    // Only the persons whose marks differ from what they must show are written.
    std::vector<TWvWarned> writes;
    {
        TTableReadLock lock(ATable);
        const int count = ATable->RecordCount();
        for (int i = 0; i < count; ++i) {
            ATable->SetCurrentRecordIndex(i);
            TPersonDocumentLimits limits;
            // A company keeps empty limits and is never warned about, yet it still reaches the
            // comparison below, so marks left on it are cleared.
            const bool company = ext && ext->IsCompany() && ext->IsCompany()->Value();
            if (!company) {
                limits = CheckPersonDocumentLimits(ATable, FLimitDate, AToday);
                // The cheap document check comes first, so orders are searched only for clients
                // who have something to warn about. The order check merely confirms the warning;
                // the marks keep the result for FLimitDate.
                if (limits.Counts() && AClients) {
                    // Checking the stays moves the table's cursor.
                    const TID id = ATable->Cur();
                    const bool staying = HasWorkingOrder(ATable, id, AToday);
                    // Puts the cursor back on the record under check, since the lines below read
                    // its ID and its marks.
                    ATable->SetCurrentRecordIndex(i);
                    if (!staying)
                        limits = {};
                }
            }
            if (limits.Counts())
                warned.append(ATable->Cur());
            if (!marks)
                continue;
            if (docsField->Value() != limits.Docs || dateField->Value() != limits.NearDate)
                writes.push_back({ATable->Cur(), limits});
        }
    }
    // Handed over before the early return and the writes, so the caller gets the new list even
    // when no mark has to change.
    AWarned = warned;
    if (writes.empty())
        return;
    TTableUpdateLock lock(ATable, true);
    for (const TWvWarned &w : writes) {
        // The read lock has been released by now, so each record is found again by its ID, and one
        // that is gone is skipped.
        if (!ATable->Locate(w.ID))
            continue;
        ATable->Edit();
        // A failed write leaves edit mode before the exception goes on; the writes still waiting
        // are then not made.
        try {
            docsField->SetValue(w.Limits.Docs);
            dateField->SetValue(w.Limits.NearDate);
            ATable->Post();
        } catch (...) {
            ATable->Cancel();
            throw;
        }
        ++FWriteCount;
    }
}

// Makes one run if something has changed since the last one. Clients and employees are judged
// apart, so a change in the employees table alone does not cause the clients to be walked again.
void TPersonDocumentLimitsWatchView::Process()
{
    const TDateTime today = LocalDateToday();
    const TDateTime limit = today + WvLeadDays();
    TCustomExtPersonsTable *clients = WvClients();
    TEmployeesTable *employees = WvEmployees();
    bool clientsDue = false;
    if (clients && WvReadable(clients)) {
        // A new day or a new lead time shifts the limit and makes both tables due: with 7 days,
        // day 100 gives 107 and day 101 gives 108. A changed orders table makes only the clients
        // due, as employees are not checked against orders.
        clientsDue = limit != FLimitDate || clients->TableVersion() != FClientsVersion;
        for (const TOrdersTableInfo &info : FOrdersTables)
            clientsDue = clientsDue || WvVersion(info.Table) != info.TableVersion;
    }
    const bool employeesDue = employees && WvReadable(employees) &&
                              (limit != FLimitDate || employees->TableVersion() != FEmployeesVersion);
    if (!clientsDue && !employeesDue)
        return;
    LogInfo(QStringLiteral("PersonDocumentLimitsWatch.Process"));
    // Must follow the due checks, which compare with the old limit, and precede CheckPersons,
    // which reads the new one from this field.
    FLimitDate = limit;
    ++FRunCount;
    TWaitCursor wait;
    if (clientsDue) {
        CheckPersons(clients, FWarnClients, true, today);
        // After the writes, so that they do not make the next run due.
        FClientsVersion = clients->TableVersion();
        for (TOrdersTableInfo &info : FOrdersTables)
            info.TableVersion = WvVersion(info.Table);
    }
    if (employeesDue) {
        CheckPersons(employees, FWarnEmployees, false, today);
        FEmployeesVersion = employees->TableVersion();
    }
    if (FNotifyItem) {
        // A table that was not due keeps its list from an earlier run, so the sum covers both
        // tables either way.
        const int count = int(FWarnClients.size() + FWarnEmployees.size());
        FNotifyItem->SetCount(count);
        if (count < 1) {
            FNotifyItem->SetImageIndex(kWvImageNone);
            FNotifyItem->SetHint(
                QStringLiteral("Пока не найдено документов, у которых заканчивается срок действия"));
        } else {
            FNotifyItem->SetImageIndex(kWvImageFound);
            FNotifyItem->SetHint(
                QStringLiteral("Обнаружены документы, у которых заканчивается срок действия"));
        }
    }
    Notify(PersonDocumentLimitsWatchNotify, 0, 0);
}

void TPersonDocumentLimitsWatchView::ShowWarnPersonsInNewTabs()
{
    TMainForm *main = MainForm();
    // The empty case is answered first and needs no main window, only the notification bar.
    if (FWarnClients.isEmpty() && FWarnEmployees.isEmpty()) {
        if (Container() && Container()->NotifyItems())
            Container()->NotifyItems()->Notify(
                QStringLiteral("Не найдено документов, у которых заканчивается срок действия"));
        return;
    }
    if (!main)
        return;
    auto show = [main](TCustomPersonsTable *ATable, const TIDs &AIDs, const QString &ACaption) {
        TTlmField *docs = ATable->DocumentLimitsDocs();
        TTlmField *date = ATable->DocumentLimitsNearDate();
        // Shows the two mark columns even if they would otherwise be hidden. The field pointers
        // are captured by value, because the locals of this lambda end with the call.
        main->ShowTableFiltered(ATable, AIDs, ACaption, [docs, date](TTlmField *AField, bool &AShow) {
            if (AField == docs || AField == date)
                AShow = true;
        });
    };
    // Each list that is not empty gets its own call, so a run that warned about clients alone
    // opens no employees list.
    if (!FWarnClients.isEmpty() && WvClients())
        show(WvClients(), FWarnClients,
             QStringLiteral("Клиенты, у которых заканчивается срок действия документов"));
    if (!FWarnEmployees.isEmpty() && WvEmployees())
        show(WvEmployees(), FWarnEmployees,
             QStringLiteral("Сотрудники, у которых заканчивается срок действия документов"));
}

void RegisterPersonDocumentLimitsWatchView()
{
    RegisterView(kWvViewOrder, ViewClassOf<TPersonDocumentLimitsWatchView>());
}
