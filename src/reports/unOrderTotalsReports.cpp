/*
 * Fills the promo code, agent and client report tables from the order data and turns their rows
 * into chart sectors. The builds walk a source table under read locks, pass over records that fail
 * the read check, and keep a hash from key to row index so that later orders find the row made for
 * an earlier one. Promo code and agent rows are edited order by order, while client totals are
 * gathered in memory and written at the end. ReportProgress returning false ends a build early.
 * The sector calculators read the page's first grid table, so it must be filled before them.
 */
#include "reports/unOrderTotalsReports.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <optional>

namespace
{

const TLocalizedString sOtMarks{u"Marks", u"Метки"};
constexpr int kOtModulePartners = 32;
constexpr int kOtModuleCompanies = 8192;
constexpr int kOtModuleCampaigns = 590;

bool OtIncludeCancelled(QObject *APage)
{
    // A page that does not offer the interface gives nullptr here and counts as "no".
    auto *page = ReportPageAs<IIncludeCancelledReportPage>(APage);
    return page && page->IncludeCancelled();
}

// Repairs and temporary orders never count; cancelled ones on demand.
bool OtStateCounts(int AState, bool AIncludeCancelled)
{
    // With AIncludeCancelled false an osCancelled order fails the last test; with it true only
    // osRepair and osTemporary are turned away.
    return AState != osRepair && AState != osTemporary && (AIncludeCancelled || AState != osCancelled);
}

TMoney OtValue(TTlmCurrencyField *AField)
{
    // Reads a null amount as zero, so sums can start from a field that has not been written yet.
    return AField->IsNull() ? TMoney() : AField->Value();
}

// The report table of the page's first grid item.
TTlmReportTable *OtFirstTable(QObject *APage)
{
    auto *page = ReportPageAs<IReportPageItems>(APage);
    return page ? page->FirstItemTable() : nullptr;
}

// A reference field grouped under AGroup, hidden, needing a module.
TTlmRefField *OtAddAgentRef(TTlmReportTable *ATable, const QString &AName, const QString &ACaption,
                            TTlmTable *ARefTo, const QString &AMacro)
{
    // The reference is hidden because the agents report shows the agent through its Name column.
    // The module is not set here: callers add NeedModule themselves, and the employee reference
    // goes without one.
    TTlmRefField *ref = ATable->AddRefField(AName, ACaption, ARefTo, {foHidden});
    ref->SetMacro(AMacro);
    return ref;
}

} // namespace

// ---------------------------------------------------------------- promo codes

void TPromoCodeReportTable::Create()
{
    TCustomOrdersTotalReportTable::Create();
    SetTableCaption(QStringLiteral("Промокоды"));
    SetTableDescription(QStringLiteral("Для просмотра перечня заказов дважды щелкните на числе заказов."));
    if (PromoCodesTable)
        SetImageIndex(PromoCodesTable->ImageIndex());
}

void TPromoCodeReportTable::CreateKeyFields()
{
    FPromoCode = AddLookupOrRef(this, QStringLiteral("PromoCode"), QStringLiteral("Промокод"),
                                {foRequired, foKey}, PromoCodesTable);
    SetLookupMacro(FPromoCode, QStringLiteral("PROMOCODE"));
    FPromoDiscount = AddCurrencyField(QStringLiteral("PromoDiscount"),
                                      QStringLiteral("Предоставленная скидка"), {foFooterSummary});
    FPromoDiscount->SetMacro(QStringLiteral("PROMODISCOUNT"));
    SetSortFieldsByDefault(PresentFields({LookupName(FPromoCode)}));
}

void TPromoCodeReportTable::CreateFields()
{
    // The inherited fields come first, then the owners and the notes, which describe the code
    // itself and are filled once, when its row is made.
    TCustomOrdersTotalReportTable::CreateFields();
    FOwnerClient = AddLookupOrRef(this, QStringLiteral("OwnerClient"), QStringLiteral("Владелец клиент"),
                                  {foFilter}, ClientsTable);
    FOwnerClient.ID->NeedModule(ModuleClients);
    FOwnerPartner = AddLookupOrRef(this, QStringLiteral("OwnerPartner"),
                                   QStringLiteral("Владелец партнер"), {foFilter}, PartnersTable);
    FOwnerPartner.ID->NeedModule(kOtModulePartners);
    AddNotesField();
}

// Walks the promo code lines rather than the orders, and looks up the order of each line. The
// tests run from order to period, and a row is made only after all of them pass, so a code without
// a counting order gets no row.
void TPromoCodeReportTable::DoBuild()
{
    TOrdersTable *orders = Orders();
    auto *lines = dynamic_cast<TCustomPromoCodeJobsTable *>(OrderPromoCodesTable);
    auto *codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
    if (!orders || !orders->Active() || !lines || !lines->Active())
        return;
    const bool cancelled = OtIncludeCancelled(ReportSubForm());
    // The table of codes is optional: it supplies only the owners and notes. When it is missing or
    // inactive, codes becomes nullptr, so the one test further down is enough and the rows are
    // still built. The optional keeps the lock until the build returns.
    std::optional<TTableReadLock> codesLock;
    if (codes && codes->Active())
        codesLock.emplace(codes);
    else
        codes = nullptr;
    TTableReadLock ordersLock(orders);
    TTableReadLock linesLock(lines);
    QHash<TID, qint32> rows;
    const qint32 count = lines->RecordCount();
    for (qint32 line = 0; line < count; ++line) {
        // Progress is reported on every 64th line (0, 64, 128 and so on). A false answer stops the
        // build and leaves the rows posted so far.
        if ((line & 63) == 0 && !ReportProgress(line, count))
            return;
        lines->SetCurrentRecordIndex(line);
        // Locate also makes the line's order the current record of orders, which the access check,
        // the field reads and AddCurrentOrder below depend on. A line whose order is not found is
        // skipped.
        if (!orders->Locate(lines->Order()->Value()) || !CurrentCheckReadAccess(orders, false) ||
            !OtStateCounts(orders->State()->Value(), cancelled))
            continue;
        const TDateTime created = orders->CreateDateTime()->Date()->Value();
        if (!FOnCreatePeriod.Contains(created))
            continue;
        TDatePeriod stay{orders->DateFrom()->Value(), orders->DateTo()->Value()};
        // The day of departure is not counted: a stay from the 10th to the 15th is tested as the
        // 10th to the 14th. Without an end date, or with one not after the start, the stay shrinks
        // to its start alone, so Finish never falls before Start.
        if (orders->DateTo()->IsNull() || stay.Finish <= stay.Start)
            stay.Finish = stay.Start;
        else
            stay.Finish -= 1;
        // A bound of 0 leaves that side of the period open. The ends are inclusive: a stay of the
        // 10th to the 14th passes for a period starting on the 14th and fails for one starting on
        // the 15th.
        if ((FOnExecutePeriod.Finish != 0 && stay.Start > FOnExecutePeriod.Finish) ||
            (FOnExecutePeriod.Start != 0 && stay.Finish < FOnExecutePeriod.Start))
            continue;
        const TID code = lines->PromoCode()->Value();
        // A code seen before makes its row current; a new one gets a row here, with the identifier
        // of the code as the identifier of the row.
        if (!LocateKeyedRow(this, rows, code)) {
            AppendWithID(code);
            FPromoCode.ID->SetValue(code);
            if (codes && codes->Locate(code)) {
                FOwnerClient.ID->Copy(codes->OwnerClient());
                FOwnerPartner.ID->Copy(codes->OwnerPartner());
                if (codes->Notes() && Notes())
                    Notes()->Copy(codes->Notes());
            }
            Post();
            // The index is taken after Post, when the new row is in the table and current.
            rows.insert(code, CurrentRecordIndex());
        }
        // Both paths arrive here with the code's row current and posted, so it is opened again to
        // add this order.
        Edit();
        AddCurrentOrder(orders);
        // Discount lines carry negative amounts, so subtracting them makes the total positive:
        // lines of -300 and -200 give 500. A null or zero amount leaves the field as it was,
        // rather than writing a zero into it.
        if (!lines->Summ()->IsNull() && lines->Summ()->Value() != TMoney())
            FPromoDiscount->SetValue(OtValue(FPromoDiscount) - lines->Summ()->Value());
        Post();
    }
}

// ---------------------------------------------------------------- agents

QString PromouterReportNoAgentName()
{
    return QStringLiteral("Без агента");
}

void TPromouterReportTable::Create()
{
    TCustomOrdersTotalReportTable::Create();
    SetTableCaption(QStringLiteral("Агенты"));
    SetTableDescription(QStringLiteral("Для просмотра перечня заказов дважды щелкните на числе заказов."));
    if (PromoutersTable)
        SetImageIndex(PromoutersTable->ImageIndex());
}

void TPromouterReportTable::CreateKeyFields()
{
    // The four references together identify a row; Name is only their readable form and the
    // default sort order. Their order here matches the arrays in DoBuild.
    FPromoEmployeeID = OtAddAgentRef(this, QStringLiteral("PromoEmployeeID"),
                                     QStringLiteral("Агент сотрудник"), PersonsTable,
                                     QStringLiteral("PROMOEMPLOYEE"));
    FPromoPartnerID = OtAddAgentRef(this, QStringLiteral("PromouterID"),
                                    QStringLiteral("Агент партнер"), PartnersTable,
                                    QStringLiteral("PROMOPATNER"));
    FPromoPartnerID->NeedModule(kOtModulePartners);
    FPromoClientID = OtAddAgentRef(this, QStringLiteral("PromoClientID"),
                                   QStringLiteral("Агент клиент"), ClientsTable,
                                   QStringLiteral("PROMOCLIENT"));
    FPromoClientID->NeedModule(ModuleClients);
    FPromoAdvertisingCampaignID = OtAddAgentRef(
        this, QStringLiteral("PromoAdvertisingCampaignID"),
        QStringLiteral("Агент рекламная кампания"), AdvertisingCampaignsTable,
        QStringLiteral("PROMOADVERTISINGCAMPAING"));
    FPromoAdvertisingCampaignID->NeedModule(kOtModuleCampaigns);
    FName = AddStringField(QStringLiteral("Name"), QStringLiteral("Агент"),
                           {foReadOnly, foKey, foFixed});
    FName->SetMacro(QStringLiteral("NAME"));
    FName->NeedModule(ModulePromouters);
    SetSortFieldsByDefault({FName});
}

void TPromouterReportTable::CreateFields()
{
    TCustomOrdersTotalReportTable::CreateFields();
    AddNotesField();
}

// Walks the orders and groups them by their four agent references. Both branches of the lookup
// leave the right row open for editing, so adding the order and posting are shared at the end of
// the loop.
void TPromouterReportTable::DoBuild()
{
    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return;
    const bool cancelled = OtIncludeCancelled(ReportSubForm());
    std::optional<TTableReadLock> agentsLock;
    if (PromoutersTable && PromoutersTable->Active())
        agentsLock.emplace(PromoutersTable);
    TTableReadLock ordersLock(orders);
    QHash<QString, qint32> rows;
    const qint32 count = orders->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        if ((row & 63) == 0 && !ReportProgress(row, count))
            return;
        orders->SetCurrentRecordIndex(row);
        if (!CurrentCheckReadAccess(orders, false) ||
            !OtStateCounts(orders->State()->Value(), cancelled) ||
            !OrderIntersects(GetOrderPeriod(orders), FOnPeriod))
            continue;
        // sources and keys run in parallel: entry i of one is copied to entry i of the other, and
        // the order also decides which agent names the row. A source may be nullptr, which the
        // code below treats as an empty reference.
        TTlmRefField *sources[] = {orders->PromoEmployeeID(), orders->PromoPartnerID(),
                                         orders->PromoClientID(),
                                         orders->PromoAdvertisingCampaignID()};
        TTlmRefField *keys[] = {FPromoEmployeeID, FPromoPartnerID, FPromoClientID,
                                FPromoAdvertisingCampaignID};
        // Each identifier is followed by a bar, even an empty one, so its position counts: A as
        // employee alone gives "A||||", A as partner alone gives "|A|||", and the two get separate
        // rows.
        QString key;
        for (TTlmRefField *source : sources)
            key += (source ? QString(source->Value()) : QString()) + QLatin1Char('|');
        const auto found = rows.constFind(key);
        if (found != rows.cend()) {
            SetCurrentRecordIndex(*found);
            Edit();
        } else {
            Append();
            QString name;
            // All four references are stored, but the name comes from the first set one that
            // yields a non-empty name. With a partner and a campaign set, the partner's name is
            // used; if that is empty, the campaign's is tried.
            for (int i = 0; i < 4; ++i) {
                const TID id = sources[i] ? sources[i]->Value() : TID();
                keys[i]->SetValue(id);
                if (name.isEmpty() && !id.isEmpty())
                    if (auto *table = dynamic_cast<TTlmTable *>(keys[i]->RefTo()))
                        name = table->DisplayNameByID(id);
            }
            // The orders that name no agent: a row of their own, named so.
            bool none = true;
            // Judged by the references and not by the name, so an order whose agent has no name to
            // show is not put down as having no agent.
            for (TTlmRefField *source : sources)
                none = none && (!source || source->IsNull());
            FName->SetValue(none ? PromouterReportNoAgentName() : name);
            // The new row is posted first so that its index can be remembered, then reopened to
            // match the state the other branch leaves.
            Post();
            rows.insert(key, CurrentRecordIndex());
            Edit();
        }
        AddCurrentOrder(orders);
        Post();
    }
}

namespace
{

// One sector per agents row: its name and AValue of it.
void OtAddAgentSectors(TSectorCalculator *ACalculator,
                       const std::function<double(TPromouterReportTable *)> &AValue)
{
    // Without a page, or with another kind of table in its first grid, no sector is added. The
    // lock stays held while AValue reads the current row, so AValue must not move the table.
    auto *table = dynamic_cast<TPromouterReportTable *>(OtFirstTable(ACalculator->ReportSubForm()));
    if (!table)
        return;
    TTableReadLock lock(table);
    for (qint32 row = 0; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        ACalculator->AddSector(table->Name()->Value(), SectorDefaultColor, AValue(table));
    }
}

} // namespace

void TOrderCountSectorCalculator::Build()
{
    TSectorCalculator::Build();
    OtAddAgentSectors(this, [](TPromouterReportTable *ATable) {
        // A null count gives a sector of zero, so the agent is still listed.
        return ATable->OrderCount()->IsNull() ? 0.0 : double(ATable->OrderCount()->Value());
    });
}

void TOrdersPriceSectorCalculator::Build()
{
    TSectorCalculator::Build();
    OtAddAgentSectors(this, [](TPromouterReportTable *ATable) {
        return OtValue(ATable->OrdersPrice()).ToDouble();
    });
}

// ---------------------------------------------------------------- clients

void TClientReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Каждый клиент"));
    SetTableDescription(QStringLiteral("Итоги по каждому клиенту."));
    if (ClientsTable)
        SetImageIndex(ClientsTable->ImageIndex());
}

void TClientReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // The clients table is needed here only for the captions of two of its fields, so the report
    // words them alike; without the table or the field a fixed caption is used.
    auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    FClient = AddLookupOrRef(this, QStringLiteral("Client"), QStringLiteral("Клиент"),
                             {foRequired, foKey}, ClientsTable);
    SetLookupMacro(FClient, QStringLiteral("CLIENT"));
    // Holds the image of each client as it was at the build, so that drawing a row needs no lookup
    // in the clients table.
    FClientImageIndex =
        AddUnboundedIntegerField(this, QStringLiteral("ClientImageIndex"), QString(), {foHidden});
    FClientMarks = AddLookupArrOrRefs(this, QStringLiteral("ClientMarks"), LoadLocalizedString(sOtMarks),
                                      {foMinor, foFilter}, MarksTableOf(ClientsTable));
    SetLookupMacro(FClientMarks, QStringLiteral("CLIENTMARKS"));
    FIsCompany = AddBooleanField(QStringLiteral("IsCompany"),
                                 clients && clients->IsCompany() ? clients->IsCompany()->Caption()
                                                                 : QStringLiteral("Организация"),
                                 {foHidden, foFilter});
    FIsCompany->NeedModule(kOtModuleCompanies);
    FBlackList = AddBooleanField(QStringLiteral("BlackList"),
                                 clients && clients->BlackList() ? clients->BlackList()->Caption()
                                                                 : QStringLiteral("В черном списке"),
                                 {foHidden, foFilter});
    FOrders = AddUnboundedIntegerField(this, QStringLiteral("Orders"), QStringLiteral("Число заказов"),
                                       {foFooterSummary});
    FOrdersPrice = AddCurrencyField(QStringLiteral("OrdersPrice"), QStringLiteral("Стоимость заказов"),
                                    {foFooterSummary});
    FOrdersPriceReceived = AddCurrencyField(QStringLiteral("OrdersPriceReceived"),
                                            QStringLiteral("Оплачено по заказам"), {foFooterSummary});
    SetSortFieldsByDefault(PresentFields({LookupName(FClient)}));
}

int TClientReportTable::CurrentImageIndex()
{
    // The value is set during the build; a row without one falls back to the image of the whole
    // table.
    return FClientImageIndex->IsNull() ? ImageIndex() : FClientImageIndex->Value();
}

void TClientReportTable::CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs)
{
    TTlmReportTable::CurrentColoringAttribs(AField, AAttribs);
    const TIDs marks = FClientMarks.IDs->Value();
    // A client without marks keeps the inherited colouring untouched.
    if (marks.isEmpty())
        return;
    if (TMarksTable *table = MarksTableOf(ClientsTable)) {
        TMarksStyle style;
        table->GetMarksStyle(marks, style);
        style.ApplyFor(AAttribs);
    }
}

// Works in steps that must keep their order: a row for each client in the period, totals from the
// orders, the totals written to the rows, and last the removal of clients without orders. Stopping
// before the third step leaves client rows with empty totals.
void TClientReportTable::DoBuild()
{
    auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    if (!clients || !clients->Active())
        return;
    QHash<TID, qint32> rows;
    {
        TTableReadLock lock(clients);
        // An open period also keeps clients without a start date. A bounded one drops them, since
        // a from of 0 stands for a missing field or date.
        const bool open = FOnPeriod.IsFullInifinity();
        for (qint32 row = 0; row < clients->RecordCount(); ++row) {
            if ((row & 63) == 0 && !ReportProgress(row, clients->RecordCount()))
                return;
            clients->SetCurrentRecordIndex(row);
            if (!CurrentCheckReadAccess(clients, false))
                continue;
            const TDateTime from = clients->ActualFrom() ? clients->ActualFrom()->Value() : 0;
            if (!open && (from == 0 || !FOnPeriod.Contains(from)))
                continue;
            AppendWithID(clients->Cur());
            FClient.ID->SetValue(clients->Cur());
            FClientImageIndex->SetValue(clients->CurrentImageIndex());
            FClientMarks.IDs->SetValue(clients->Marks() ? clients->Marks()->Value() : TIDs());
            if (clients->IsCompany())
                FIsCompany->SetValue(clients->IsCompany()->Value());
            FBlackList->SetValue(clients->BlackList() && clients->BlackList()->Value());
            Post();
            // Only clients that got a row enter the hash; the order pass uses it to tell whose
            // share to count.
            rows.insert(clients->Cur(), CurrentRecordIndex());
        }
    }

    // The orders, gathered per row and written once.
    struct TTotals {
        qint64 Orders = 0;
        TMoney Price, Received;
    };
    // Slot i belongs to row i, so no row may be added, removed or moved between here and the loop
    // that writes the totals back.
    std::vector<TTotals> totals(static_cast<size_t>(RecordCount()));
    // Without an active orders table the totals stay at zero and the client rows remain, unless
    // the page asks for clients with orders only.
    if (TOrdersTable *orders = ::Orders(); orders && orders->Active()) {
        TTableReadLock lock(orders);
        for (qint32 row = 0; row < orders->RecordCount(); ++row) {
            if ((row & 63) == 0 && !ReportProgress(row, orders->RecordCount()))
                return;
            orders->SetCurrentRecordIndex(row);
            const TIDs clientsOf = orders->Clients()->Value();
            // An order without clients has nobody to share among and would make the divisor below
            // zero. Neither the state nor the period of the order is tested: FOnPeriod selects
            // clients, not orders.
            if (clientsOf.isEmpty() || !orders->BindFromOrderID()->IsNull() ||
                !CurrentCheckReadAccess(orders, false))
                continue;
            // Divided by all clients of the order, including those without a row here. A price of
            // 1000 among three gives 333.3333 each; if one of them is not in the report, that
            // share is left out of the totals.
            const TMoney share = ReportMoneyDiv(OtValue(orders->Price()), clientsOf.size());
            const TMoney received = ReportMoneyDiv(OtValue(orders->PriceReceived()), clientsOf.size());
            for (const TID &client : clientsOf) {
                const auto found = rows.constFind(client);
                if (found == rows.cend())
                    continue;
                TTotals &total = totals[size_t(*found)];
                // The count is not shared: an order with three clients adds 1 to each, so the
                // footer sum of this column can exceed the number of orders.
                ++total.Orders;
                total.Price += share;
                total.Received += received;
            }
        }
    }
    for (qint32 row = 0; row < qint32(totals.size()); ++row) {
        const TTotals &total = totals[size_t(row)];
        // Rows without orders keep a null count instead of 0; the removal below and the chart of
        // returning clients both read null as "no orders".
        if (total.Orders == 0)
            continue;
        SetCurrentRecordIndex(row);
        Edit();
        FOrders->SetValue(total.Orders);
        FOrdersPrice->SetValue(total.Price);
        FOrdersPriceReceived->SetValue(total.Received);
        Post();
    }

    auto *page = ReportPageAs<IClientsReportPage>(ReportSubForm());
    // Without a page every row stays. Rows are visited from last to first, so a deletion does not
    // shift the ones still to be checked.
    if (page && page->ClientsMode() == crmInOrders)
        for (qint32 row = RecordCount() - 1; row >= 0; --row) {
            SetCurrentRecordIndex(row);
            if (FOrders->IsNull())
                Delete();
        }
}

// ---------------------------------------------------------------- client sectors

TClientReportTable *TCustomClientsSectorCalculator::ClientsReport() const
{
    return dynamic_cast<TClientReportTable *>(OtFirstTable(ReportSubForm()));
}

void TCustomClientsSectorCalculator::ForEachClient(bool AWithCompanies,
                                                   const std::function<void(TClientsTable *)> &AProc)
{
    // Rows come from the report, but the client's details come from the clients table, which is
    // moved to the matching record before each call. AProc can therefore read its fields directly
    // and must not move either table.
    TClientReportTable *table = ClientsReport();
    auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    if (!table || !clients || !clients->Active())
        return;
    TTableReadLock lock(table);
    TTableReadLock clientsLock(clients);
    for (qint32 row = 0; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        if (!clients->Locate(table->Client().ID->Value()))
            continue;
        // A clients table without the IsCompany field treats everyone as a person.
        if (!AWithCompanies && clients->IsCompany() && clients->IsCompany()->Value())
            continue;
        AProc(clients);
    }
}

void TGenderClientsSectorCalculator::Build()
{
    TCustomClientsSectorCalculator::Build();
    double counts[3] = {};
    ForEachClient(false, [&](TClientsTable *AClients) {
        const int gender = AClients->Gender() && !AClients->Gender()->IsNull()
                               ? AClients->Gender()->Value()
                               : 0;
        // Slot 0 takes value 1, slot 1 takes value 2, and slot 2 takes everything else, including
        // the 0 used for a missing or null field.
        ++counts[gender == 1 ? 0 : gender == 2 ? 1 : 2];
    });
    AddSector(QStringLiteral("Мужской"), SectorDefaultColor, counts[0]);
    AddSector(QStringLiteral("Женский"), SectorDefaultColor, counts[1]);
    AddSector(QStringLiteral("Неизвестно"), SectorDefaultColor, counts[2]);
}

void TAgeClientsSectorCalculator::Build()
{
    TCustomClientsSectorCalculator::Build();
    // One slot per age from 0 to 99, and the last, 100, for everyone older too.
    double counts[101] = {};
    ForEachClient(false, [&](TClientsTable *AClients) {
        if (!AClients->Birthday() || AClients->Birthday()->IsNull() || !AClients->Age() ||
            AClients->Age()->IsNull())
            return;
        const qint64 age = AClients->Age()->Value();
        // Capping keeps the index inside the array: an age of 104 is counted in slot 100.
        if (age >= 0)
            ++counts[std::min<qint64>(age, 100)];
    });
    // Ages nobody has still get a sector of zero, so the scale has no gaps. The colour changes at
    // 18 and at 60: 17 takes the first, 18 to 59 the second, 60 and over the third.
    for (int age = 0; age <= 100; ++age) {
        const TColor color = age < 18 ? TColor(0x359CF3) : age < 60 ? TColor(0xA36644) : TColor(0xA8974E);
        AddSector(age == 100 ? QStringLiteral("100+") : QString::number(age), color, counts[age]);
    }
}

void TCustomClientsSectorCalculator::AddFlagSectors(bool AWithCompanies,
                                                    TTlmBooleanField *(TClientsTable::*AFlag)() const,
                                                    const QString &ANo, const QString &AYes)
{
    double counts[2] = {};
    ForEachClient(AWithCompanies, [&](TClientsTable *AClients) {
        // AFlag is a pointer to the getter of the field, which lets one method serve different
        // flags. A getter that returns nullptr counts the client under ANo.
        TTlmBooleanField *flag = (AClients->*AFlag)();
        ++counts[flag && flag->Value() ? 1 : 0];
    });
    AddSector(ANo, SectorDefaultColor, counts[0]);
    AddSector(AYes, SectorDefaultColor, counts[1]);
}

void TForeignClientsSectorCalculator::Build()
{
    TCustomClientsSectorCalculator::Build();
    AddFlagSectors(false, &TClientsTable::IsForeign, QStringLiteral("Соотечественники"),
                   QStringLiteral("Иностранцы"));
}

void TCompanyClientsSectorCalculator::Build()
{
    TCustomClientsSectorCalculator::Build();
    // Companies must be let through here, otherwise the second sector would always be zero.
    AddFlagSectors(true, &TClientsTable::IsCompany, QStringLiteral("Физ. лица"),
                   QStringLiteral("Организации"));
}

void TBackClientsSectorCalculator::Build()
{
    TCustomClientsSectorCalculator::Build();
    // Counts straight from the report rows without looking the client up, so companies are
    // included, and so are clients no longer found in the clients table.
    TClientReportTable *table = ClientsReport();
    double counts[5] = {};
    if (table) {
        TTableReadLock lock(table);
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            const qint64 orders = table->OrdersCount()->IsNull() ? 0 : table->OrdersCount()->Value();
            // The number of orders is itself the slot for 0 to 3; anything above goes to slot 4,
            // so 7 orders land there. A negative value is held at slot 0 to keep the index in
            // range.
            ++counts[orders > 3 ? 4 : orders < 0 ? 0 : orders];
        }
    }
    // The five sectors are added even without a table, then with zeros.
    AddSector(QStringLiteral("Нет заказов"), SectorDefaultColor, counts[0]);
    AddSector(QStringLiteral("1 заказ"), SectorDefaultColor, counts[1]);
    AddSector(QStringLiteral("2 заказа"), SectorDefaultColor, counts[2]);
    AddSector(QStringLiteral("3 заказа"), SectorDefaultColor, counts[3]);
    AddSector(QStringLiteral("4 и более заказов"), SectorDefaultColor, counts[4]);
}
