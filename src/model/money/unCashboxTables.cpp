/*
 * Implements the cash box: the fields of a money movement, the ways of recording payments, balance
 * withdrawals and cash counts, and the queries other tables use for totals and last payments. A
 * new record is filled from a TMoneyTransaction and then completed by the method that adds it;
 * kind, full name, earlier payments and similar columns are calculated from the stored fields.
 * When records change, DataChanged drops those results here and in the orders, invoices, clients
 * and loyalty cards that depend on payments. A derived table adds references to resource orders,
 * and registration installs it as the live cash box.
 */
#include "model/money/unCashboxTables.h"

#include "base/process/cuLog.h"
#include "engine/tables/unTemplates.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/persons/unOrderInterfaces.h"
#include "engine/tables/unTableLinks.h"

// Filled through the descriptors registered at the end of the file, hence null until then;
// AnyCashboxRecord allows for that.
TTlmTable *CashboxTable = nullptr;
TTlmTable *CashboxOperationsTable = nullptr;
TTlmTable *CashboxSubtypesTable = nullptr;

namespace
{

constexpr int ModuleAgents = 8388607;

// Is the money of a record that is no cash count and moved in cash.
bool IsCashMovement(TCashboxTable *ATable)
{
    // AddExam stores the cash mode on a count as well, so testing the mode alone would let counts
    // into the cash total.
    return !ATable->Exam()->Value() && ATable->CashMode()->Value() == cmCash;
}

} // namespace

// Keeps the payments of a group in order of time by searching back from the end, which is quick
// when records arrive nearly sorted. With payments at 10:00 and 12:00, one at 11:00 stops the
// search at 10:00 and is placed before 12:00. The comparison is strict, so payments of the same
// moment stay in the order they were inserted.
void TOrderSB::InsertPayment(TPaymentSB *APayment)
{
    TNode *after = LastSub();
    while (after && static_cast<TPaymentSB *>(after)->DateTime > APayment->DateTime)
        after = after->PreviousSibling();
    APayment->SetLocation(this, after ? after->NextSibling() : FirstSub());
}

// ---- TCashboxTable

void TCashboxTable::FillCashModeEnum(TEnum &AEnum)
{
    TCustomCashboxTable::FillCashModeEnum(AEnum);
    // These two modes take no new money in: they pay from a client's balance or with card points.
    // Each depends on its module.
    AEnum.Add(cmClientBalance, 24, QStringLiteral("Баланс клиента"))
        .NeedModule(ModuleClientBalance);
    AEnum.Add(cmLoyaltyCard, 198, QStringLiteral("Карта лояльности"))
        .NeedModule(ModuleLoyaltyCards);
}

void TCashboxTable::Create()
{
    NeedModule(ModuleCashbox);
    SetImageIndex(23);
    SetTableCaption(QStringLiteral("Касса"));
    SetTableDescription(
        QStringLiteral("Таблица содержит информацию о поступлении и расходе средств."));
    SetTableUserAccessItemName(QStringLiteral("Cashbox"));
    // Print templates are set up only for a table that has a database. Each is added only when its
    // name is missing, so a template already there is left as it is.
    if (DataBase()) {
        TTemplateGroup *totals = Templates().NeedGroup(QStringLiteral("CashboxTotals"),
                                                       QStringLiteral("Итого по кассе"));
        if (!totals->TemplateByName(QStringLiteral("CashboxTotals.doc")))
            totals->AddTemplate(QStringLiteral("CashboxTotals.doc"))->NeedModule(ModuleCashbox);
        TTemplateGroup *own = InitTemplateGroup(QStringLiteral("Cashbox"));
        if (!own->TemplateByName(QStringLiteral("Cashbox.doc")))
            own->AddTemplate(QStringLiteral("Cashbox.doc"))->NeedModule(ModuleCashbox);
    }
    TCustomCashboxTable::Create();
}

void TCashboxTable::CreateSourceFields()
{
    // Only the invoice, the client balance and the order get an item in the list of source kinds
    // here. The receipt, slip, BSO and employee references are hidden fields without a kind of
    // their own.
    TCustomCashboxTable::CreateSourceFields();
    FInvoice = AddSourceLookup(QStringLiteral("InvoiceID"), QStringLiteral("Счет"),
                               {foHideByDefault}, QStringLiteral("Invoices"), {16384});
    FInvoice->SetMacro(QStringLiteral("INVOICE"));
    AddSourceKindItem(cskInvoice, 71, QStringLiteral("Счет"), {16384});
    FCashRegisterReceiptID =
        AddSourceRef(QStringLiteral("CashRegisterReceiptID"), QStringLiteral("Чек"), {foHidden},
                     QStringLiteral("CashRegisterReceipts"), {17});
    FCPOSCheckID = AddSourceRef(QStringLiteral("CPOSCheckID"), QStringLiteral("Слип"), {foHidden},
                                QStringLiteral("CPOSChecks"), {513});
    FBSOID = AddSourceRef(QStringLiteral("BSOID"), QStringLiteral("БСО"), {foHidden},
                          QStringLiteral("BSO"), {512});
    FEmployeeID = AddSourceRef(QStringLiteral("EmployeeID"), QStringLiteral("Сотрудник"),
                               {foHidden}, QStringLiteral("Persons"), {45});
    FClient = AddSourceLookup(QStringLiteral("Client"), QStringLiteral("Клиент"), {foFilter},
                              QStringLiteral("Clients"), {ModuleClientBalance});
    AddSourceKindItem(cskClientBalance, 24, QStringLiteral("Личная касса клиента"),
                      {ModuleClientBalance});
    // The order is the one source here that asks for no module.
    FOrder = AddSourceLookup(QStringLiteral("Order"), QStringLiteral("Заказ"), {foHideByDefault},
                             QStringLiteral("Orders"), {});
    FOrder->SetMacro(QStringLiteral("ORDER"));
    AddSourceKindItem(cskOrder, 42, QStringLiteral("Заказ"), {});
}

void TCashboxTable::CreateMoneyFields()
{
    TCustomCashboxTable::CreateMoneyFields();
    FExam = AddBooleanField(QStringLiteral("Exam"), QStringLiteral("Сверка"), {foHideByDefault});
    FExam->SetMacro(QStringLiteral("EXAM"));
    FExamCalc = AddCurrencyField(QStringLiteral("ExamCalc"), QStringLiteral("Расчетная сумма"),
                                 {foMinor, foReadOnly});
    FExamCalc->SetDescription(QStringLiteral("Расчетная сумма при сверке."));
    FExamReal = AddCurrencyField(QStringLiteral("ExamReal"), QStringLiteral("Фактическая сумма"),
                                 {foMinor, foReadOnly});
    FExamReal->SetDescription(QStringLiteral("Фактическая сумма при сверке."));
    FExamDiff = AddCurrencyField(QStringLiteral("ExamDiff"), QStringLiteral("Разница"),
                                 {foMinor, foFooterSummary, foPositiveNegativeColoring});
    FExamDiff->SetDescription(
        QStringLiteral("Разница между расчетной суммой и фактической суммой при сверке."));
    // The difference is actual minus calculated: 950 counted against 1000 expected gives -50, a
    // shortage. A record that is no count, or a count that agrees, gets no value at all, so the
    // column stays blank instead of showing zero.
    FExamDiff->InitCalcByEvent({FExam, FExamCalc, FExamReal}, [this] {
        if (!FExam->Value())
            return;
        const TMoney diff = FExamReal->Value() - FExamCalc->Value();
        if (diff != TMoney())
            FExamDiff->SetValue(diff);
    });
    // The count fields are hidden together: all of them depend on the same module.
    for (TTlmField *field :
         {static_cast<TTlmField *>(FExam), static_cast<TTlmField *>(FExamCalc),
          static_cast<TTlmField *>(FExamReal), static_cast<TTlmField *>(FExamDiff)})
        field->NeedModule(ModuleCashboxExam);

    FLoyaltyCard = AddTableLookup(QStringLiteral("LoyaltyCard"), QStringLiteral("Карта лояльности"),
                                  {foMinor}, QStringLiteral("LoyaltyCards"), {ModuleLoyaltyCards});
    // Positive for points earned and negative for points spent, so a plain sum gives what remains;
    // FillLoyaltyScores sets the sign.
    FLoyaltyScores =
        AddFloatField(QStringLiteral("LoyaltyScores"), QStringLiteral("Баллы по карте лояльности"),
                      {foMinor, foFooterSummary, foPositiveNegativeColoring});
    FLoyaltyScores->SetDescription(
        QStringLiteral("Это значение рассчитывается на основе правил начислений "
                       "баллов на момент платежа. При "
                       "списании накопленных баллов в счет оплаты здесь "
                       "выводится отрицательное значение."));
    FLoyaltyScores->SetMacro(QStringLiteral("BONUSSCORES"));
    FLoyaltyScores->NeedModule(ModuleLoyaltyCards);
}

void TCashboxTable::InitKindField()
{
    TCustomCashboxTable::InitKindField();
    FKind->Enum().Add(ckExamSucceeded, 37, QStringLiteral("Успешная сверка")).NeedModule(18);
    FKind->Enum().Add(ckExamFailed, 7, QStringLiteral("Неуспешная сверка")).NeedModule(18);
    // A count succeeds only if both amounts are equal and both are present or both absent: a
    // calculated 0 against an actual amount never entered is a failed count. Any other record goes
    // by the sign of its money: -200 is an expense, while zero or an empty amount is income.
    FKind->InitCalcByEvent({FExam, FExamReal, FExamCalc, FMoney}, [this] {
        if (FExam->Value())
            FKind->SetValue(FExamCalc->IsNull() == FExamReal->IsNull() &&
                                    FExamCalc->Value() == FExamReal->Value()
                                ? ckExamSucceeded
                                : ckExamFailed);
        else
            FKind->SetValue(!FMoney->IsNull() && FMoney->Value() < TMoney() ? ckExpense : ckIncome);
    });
}

void TCashboxTable::InitFullNameField()
{
    // The creation date and time are among the sources because the text contains them, and every
    // source reference is added since it may supply an order key.
    TTlmFieldDynArray sources{FKind, FExamCalc, FMoney, CreateDateTime()->Date(),
                              CreateDateTime()->Time()};
    for (TTlmRefField *field : FSources)
        sources.append(field);
    FFullName->InitCalcByEvent(sources, [this] {
        const int kind = FKind->Value();
        const QString moment = CreateDateTime()->AsDisplayText();
        if (kind == ckExamSucceeded || kind == ckExamFailed) {
            // The name of a count shows the calculated amount, not the one actually found.
            FFullName->SetValue(
                QStringLiteral("Сверка на %1 %2").arg(AmountText(FExamCalc->Value()), moment));
            return;
        }
        // Collects the keys of all orders the record refers to, whatever field they come from.
        // Only references to a table that is an IOrdersTable with a key field take part. Keys are
        // compared as text, so an order reached through two fields is named once.
        QStringList keys;
        for (TTlmRefField *field : FSources) {
            if (field->IsNull())
                continue;
            auto *orders = dynamic_cast<IOrdersTable *>(field->RefTo());
            TTlmField *key = orders ? orders->KeyField() : nullptr;
            if (!key)
                continue;
            auto *table = static_cast<TTlmTable *>(field->RefTo());
            TTableReadLock lock(table);
            // An id whose order can no longer be found is passed over, so the name simply lacks
            // that key.
            for (const TID &id : field->GetIDs())
                if (table->Locate(id)) {
                    const QString text = key->AsDisplayText();
                    if (!keys.contains(text))
                        keys.append(text);
                }
        }
        const QString action = kind == ckIncome    ? QStringLiteral("Приход")
                               : kind == ckExpense ? QStringLiteral("Расход")
                                                   : QString();
        // All three parts go into one arg call: chained calls would search text already inserted
        // for further place marks.
        QString name = QStringLiteral("%1 %2 %3").arg(action, AmountText(FMoney->Value()), moment);
        if (!FInvoice->IsNull()) {
            auto *invoices = dynamic_cast<TTlmTable *>(FInvoice->RefTo());
            // If the invoice reference leads to no usable table, the bare id is shown rather than
            // nothing.
            name += QStringLiteral(" счет ") +
                    (invoices ? invoices->DisplayNameByID(FInvoice->Value()) : FInvoice->Value());
        }
        if (!keys.isEmpty())
            name += QStringLiteral(" заказ ") + keys.join(QStringLiteral(", "));
        FFullName->SetValue(name);
    });
}

void TCashboxTable::CreateFields()
{
    TCustomCashboxTable::CreateFields();
    // May be null; the fields below are then still made, but without their link to the order.
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));

    // The agent of the payment's order, looked up through the order.
    const struct {
        // A pointer to member lets the loop below store each created field in its own member, so a
        // new agent kind needs just one more row here.
        TTlmRefField *TCashboxTable::*Field;
        const char *Name;
        const char *Caption;
        const char *Table;
        int Module;
        const char *OrderField; // the order's field (the partner is "PartnerID" there)
    } agents[] = {
        {&TCashboxTable::FPromoEmployeeID, "PromoEmployeeID", "Агент сотрудник", "Persons", 0,
         "PromoEmployeeID"},
        {&TCashboxTable::FPromoPartnerID, "PromoPartnerID", "Агент партнер", "Partners", 32,
         "PartnerID"},
        {&TCashboxTable::FPromoClientID, "PromoClientID", "Агент клиент", "Clients", 16777216,
         "PromoClientID"},
        {&TCashboxTable::FPromoAdvertisingCampaignID, "PromoAdvertisingCampaignID",
         "Агент рекламная кампания", "AdvertisingCampaigns", 590, "PromoAdvertisingCampaignID"},
    };
    TTlmFieldDynArray agentFields;
    for (const auto &agent : agents) {
        const QString name = QString::fromLatin1(agent.Name);
        TTlmRefField *field =
            AddRefField(name, QString::fromUtf8(agent.Caption),
                        LinkedTable(this, QString::fromLatin1(agent.Table)), {foHidden, foFilter});
        field->SetGroupingCaption(QStringLiteral("Агент"));
        field->NeedModule(ModuleAgents);
        // Zero means no module besides ModuleAgents, which is required for every agent field.
        if (agent.Module)
            field->NeedModule(agent.Module);
        // With a matching field in orders the agent follows the payment's order. Without one the
        // reference is made all the same, but nothing fills it from the order.
        if (TTlmField *source =
                orders ? orders->FieldByName(QString::fromLatin1(agent.OrderField)) : nullptr)
            field->InitLookup(FOrder, source);
        this->*agent.Field = field;
        agentFields.append(field);
    }
    FPromoName =
        AddStringField(QStringLiteral("PromoName"), QStringLiteral("Агент"), {foMinor, foReadOnly});
    FPromoName->NeedModule(ModuleAgents);
    // The array is captured by copy because the local one is gone by the time the calculation
    // runs.
    FPromoName->InitCalcByEvent(agentFields, [this, agentFields] {
        for (TTlmField *field : agentFields) {
            auto *ref = static_cast<TTlmRefField *>(field);
            // The first agent present wins, in the order of the rows above: employee, partner,
            // client, advertising campaign. The search ends there even if no name can be read, so
            // a later agent is never shown in its place.
            if (ref->IsNull())
                continue;
            auto *table = dynamic_cast<TTlmTable *>(ref->RefTo());
            if (TTlmField *name = table ? table->FieldByName(QStringLiteral("Name")) : nullptr)
                FPromoName->SetValue(VarToText(table->Lookup(ref->Value(), name)));
            return;
        }
    });

    FOrderSummBefore = AddCurrencyField(QStringLiteral("OrderSummBefore"),
                                        QStringLiteral("Предыдущие платежи за заказ"), {foHidden});
    FOrderSummBefore->SetMacro(QStringLiteral("ORDERSUMMBEFORE"));
    // Two ways to the same column: the first calculation serves one record by scanning the table,
    // the second fills the whole column in one pass. A change of the rule for earlier payments has
    // to be made in both.
    FOrderSummBefore->InitCalcByEvent(
        {FOrder, FMoney, CreateDateTime()->Date(), CreateDateTime()->Time()},
        [this] {
            bool has = false;
            const TMoney before = CurrentOrderSummBefore(has);
            if (has)
                FOrderSummBefore->SetValue(before);
        },
        [this] { CalcOrderSummBeforeColumn(); });

    FOrderLiving =
        AddCurrencyField(QStringLiteral("OrderLiving"),
                         QStringLiteral("Стоимость основных позиций заказа"), {foHidden});
    FOrderLiving->SetMacro(QStringLiteral("ORDERLIVING"));
    // Taken from the order by lookup; if orders have no such field the value stays null and the
    // payment part below is not calculated.
    if (TTlmField *price = orders ? orders->FieldByName(QStringLiteral("PriceLiving")) : nullptr)
        FOrderLiving->InitLookup(FOrder, price);

    FOrderLivingPaymentPart = AddCurrencyField(QStringLiteral("OrderLivingPaymentPart"),
                                               QStringLiteral("Платежи на основные позиции заказа"),
                                               {foHidden, foFooterSummary});
    FOrderLivingPaymentPart->SetDescription(
        QStringLiteral("При оплате за заказ какая часть платежа пошла на основные позиции."));
    FOrderLivingPaymentPart->SetMacro(QStringLiteral("ORDERLIVINGPAYMENTPART"));
    // Payments are taken to cover the main items first and anything else afterwards. With main
    // items of 1000 and 700 paid before, a payment of 500 gives 300 to them; a payment of 200 goes
    // to them entirely; once 1000 has been paid the part is 0.
    FOrderLivingPaymentPart->InitCalcByEvent(
        {FMoney, FOrder, FOrderSummBefore, FOrderLiving}, [this] {
            // No price, or one that is not positive, leaves the field without a value, which
            // differs from the 0 set when the main items are already paid.
            if (FOrderLiving->IsNull())
                return;
            const TMoney p = FOrderLiving->Value();
            const TMoney b = FOrderSummBefore->Value();
            const TMoney m = FMoney->Value();
            if (p <= TMoney())
                return;
            if (p <= b)
                FOrderLivingPaymentPart->SetValue(TMoney());
            else if (p >= b + m)
                FOrderLivingPaymentPart->SetValue(m);
            else
                FOrderLivingPaymentPart->SetValue(std::min(p - b, m));
        });

    FReceiveDateTime = AddDateTimeFields(QStringLiteral("Receive"), QStringLiteral("Дата сдачи"),
                                         QStringLiteral("Время сдачи"), {foHideByDefault});
    FReceiveDateTime->Date()->SetMacro(QStringLiteral("RECEIVEDATE"));
    FReceiveDateTime->Time()->SetMacro(QStringLiteral("RECEIVETIME"));
}

int TCashboxTable::CurrentSourceKind()
{
    // The order of the tests is the priority of the sources. A payment with both an invoice and an
    // order counts as an invoice payment, and a client decides only when neither is filled.
    if (!FInvoice->IsNull())
        return cskInvoice;
    if (!FOrder->IsNull())
        return cskOrder;
    if (!FClient->IsNull())
        return cskClientBalance;
    return TCustomCashboxTable::CurrentSourceKind();
}

int TCashboxTable::CurrentImageIndex()
{
    // The same icons that InitKindField gives to successful and failed counts; keep the two places
    // in step.
    if (FExam->Value())
        return FExamCalc->Value() == FExamReal->Value() ? 37 : 7;
    return TCustomCashboxTable::CurrentImageIndex();
}

void TCashboxTable::CurrentFillByTransaction(const TMoneyTransaction &ATransaction)
{
    // The general part is filled first, then what only this table knows. Form and client are
    // written even when empty in the transaction; loyalty is touched only when a card is named.
    TCustomCashboxTable::CurrentFillByTransaction(ATransaction);
    FBSOID->SetValue(ATransaction.BSO);
    FClient->SetValue(ATransaction.BalanceClient);
    if (!ATransaction.LoyaltyCard.isEmpty())
        FillLoyaltyScores(ATransaction);
}

// The card is stored before anything can fail, so a payment for which no points can be worked out
// still names its card.
void TCashboxTable::FillLoyaltyScores(const TMoneyTransaction &ATransaction)
{
    FLoyaltyCard->SetValue(ATransaction.LoyaltyCard);
    switch (ATransaction.CashMode) {
    // Only these ways of paying earn points. The rule is found by card type, way of paying, amount
    // and day of the payment; if none fits, the points stay unset rather than zero.
    case cmCash:
    case cmBankTransfer:
    case cmCard: {
        auto *cards = dynamic_cast<TLoyaltyCardsTable *>(FLoyaltyCard->RefTo());
        auto *chargers = dynamic_cast<TLoyaltyCardChargersTable *>(
            LinkedTable(this, QStringLiteral("LoyaltyCardChargers")));
        if (!cards || !chargers)
            return;
        // The type is copied out in a block of its own, so the lock on the cards is released
        // before the chargers are locked.
        TID cardType;
        {
            TTableReadLock lock(cards);
            if (!cards->Locate(ATransaction.LoyaltyCard))
                return;
            cardType = cards->LoyaltyCardType()->Value();
        }
        TTableReadLock lock(chargers);
        if (chargers->LocateChargerFor(cardType, ATransaction.CashMode, ATransaction.Money,
                                       DateOf(ATransaction.DateTime)))
            FLoyaltyScores->SetValue(chargers->CalcScoresByCurrent(ATransaction.Money).ToDouble());
        return;
    }
    case cmLoyaltyCard:
        // One point pays one unit of money.
        FLoyaltyScores->SetValue(-ATransaction.Money.ToDouble());
        return;
    // Paying from the client balance, for instance, neither earns nor spends points.
    default:
        return;
    }
}

TID TCashboxTable::AddOrderPayment(const TMoneyTransaction &ATransaction, const TID &AOrder,
                                   const TID &AResourceExecution, const TID &AParkingExecution)
{
    LogInfo(QStringLiteral("Cashbox.AddOrderPayment ") + AOrder);
    return AppendRecord([&] {
        // The transaction is written first and the references after it, so the order given as an
        // argument is the one that stays.
        CurrentFillByTransaction(ATransaction);
        FOrder->SetValue(AOrder);
        // The field is made by TBookingCashboxTable. In a table without it the payment is still
        // recorded, and the resource order that could not be stored is left in the log as an
        // error.
        if (FResourceExecutionID)
            FResourceExecutionID->SetValue(AResourceExecution);
        else if (!AResourceExecution.isEmpty())
            LogError(QStringLiteral("Cashbox.AddOrderPayment ResourceExecution ") +
                     AResourceExecution);
    });
}

// Records money taken from a client's balance. The transaction carries the amount as positive, so
// the sign is turned after the fill: 500 is stored as -500. Turning it before would be undone by
// the fill.
TID TCashboxTable::AddBalancePopForPayment(const TMoneyTransaction &ATransaction)
{
    LogInfo(QStringLiteral("Cashbox.AddBalancePopForPayment"));
    return AppendRecord([&] {
        CurrentFillByTransaction(ATransaction);
        FMoney->SetValue(-FMoney->Value());
    });
}

// Records a cash count. Both amounts go into the count fields and Money is not set, so kind and
// difference follow from the calculations above and the count itself moves no money.
void TCashboxTable::AddExam(const TID &AUserEmployee, const TID &AUserPartner, TMoney ACalc,
                            TMoney AReal, const QString &ANotes)
{
    LogInfo(QStringLiteral("Cashbox.AddExam"));
    AppendRecord([&] {
        // The owner fields may be missing, and a count is then stored without naming who made it.
        if (OwnerEmployee())
            OwnerEmployee()->ID()->SetValue(AUserEmployee);
        if (OwnerPartner())
            OwnerPartner()->ID()->SetValue(AUserPartner);
        FExamCalc->SetValue(ACalc);
        FExamReal->SetValue(AReal);
        // Counts deal with cash only, in line with the total from TotalCash they are compared
        // with.
        FCashMode->SetValue(cmCash);
        FExam->SetValue(true);
        FProcessDateTime->SetValue(CurrentDateTime());
        Notes()->SetValue(ANotes);
    });
}

void TCashboxTable::DataChanged()
{
    TCustomCashboxTable::DataChanged();
    // One changed payment alters the earlier sum of every later payment of its order, so whole
    // columns are dropped, not single values. The payment part is built on that sum and has to go
    // with it.
    FOrderSummBefore->ResetAllValuesCalculated();
    FOrderLivingPaymentPart->ResetAllValuesCalculated();
    // Drops the calculated values of the named columns in another table. A name that table does
    // not have, or a field not in use, is skipped, so the lists below may name fields of optional
    // modules.
    const auto stale = [this](const QString &ATableName, std::initializer_list<const char *> ANames,
                              bool AHoldNotifies) {
        // Only tables already made: a table made later has nothing stale.
        TTlmTable *table = ExistingTable(this, ATableName);
        if (!table || !table->Active())
            return;
        // With many columns to drop, notifications are held back until the last one is done
        // instead of going out for each. The unlock below must be reached for every lock.
        if (AHoldNotifies)
            table->LockNotifies();
        for (const char *name : ANames)
            if (TTlmField *field = table->FieldByName(QString::fromLatin1(name));
                field && field->Active())
                field->ResetAllValuesCalculated();
        if (AHoldNotifies)
            table->UnlockNotifies();
    };
    stale(QStringLiteral("Clients"), {"Balance"}, false);
    stale(QStringLiteral("Invoices"),
          {"LastPaySumm", "LastPayCashMode", "LastPayDate", "LastPayTime", "CashboxPayments"},
          true);
    // A new column in orders that is calculated from payments must be added to this list, or it
    // will go on showing old values after a change in the cash box.
    stale(QStringLiteral("Orders"),
          {"LastPaySumm", "LastPayCashMode", "LastPayInvoice", "LastPayBalanceClient",
           "LastPayDate", "LastPayTime", "CashboxPayments", "CashboxPaymentsCash",
           "CashboxPaymentsCard", "CashboxPaymentsInvoice", "CashboxPaymentsBalance",
           "CashboxPaymentsLoyaltyCardScores", "FilterPayments", "FilterLivingPayments"},
          true);
    stale(QStringLiteral("LoyaltyCards"), {"Scores"}, false);
}

// ---- queries

QList<TTlmRefField *> TCashboxTable::OrderRefs() const
{
    // The plain cash box has no resource reference, so the list holds the pointers that exist and
    // callers need no null test.
    QList<TTlmRefField *> refs;
    for (TTlmRefField *field : {FOrder, FResourceExecutionID})
        if (field)
            refs << field;
    return refs;
}

bool TCashboxTable::CurrentInClientBalance() const
{
    // A record belongs to the balance when it names a client and no order of any sort; as soon as
    // an order is filled, the money is a payment for that order.
    if (!FClient || FClient->IsNull())
        return false;
    for (TTlmRefField *field : OrderRefs())
        if (!field->IsNull())
            return false;
    return true;
}

// Gives the orders whose payments are counted together. It moves the current record of AOrders, so
// callers take a read lock on that table first. An order that cannot be found gives an empty list,
// which callers treat as no value.
TIDs TCashboxTable::OrderGroup(TTlmTable *AOrders, const TID &AOrder)
{
    if (!AOrders->Locate(AOrder))
        return {};
    if (auto *binded = dynamic_cast<IBindedOrdersTable *>(AOrders))
        return binded->GetCurrentAndBindedOrders();
    return {AOrder};
}

TMoney TCashboxTable::CurrentOrderSummBefore(bool &AHasValue)
{
    // The flag separates two cases a bare zero would merge: the first payment of an order has a
    // sum of 0 and a value, while a record without an order, or with one not found, has no value.
    AHasValue = false;
    const TID order = FOrder->Value();
    TTlmTable *orders = order.isEmpty() ? nullptr : LinkedTable(this, QStringLiteral("Orders"));
    if (!orders)
        return {};
    TTableReadLock ordersLock(orders);
    const TIDs group = OrderGroup(orders, order);
    if (group.isEmpty())
        return {};
    // The moment is read before the scan, because inside it CurrentDateTime() speaks of the record
    // being visited.
    const TDateTime moment = CurrentDateTime();
    TMoney sum;
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            // The strict comparison keeps the payment itself out of its own earlier sum.
            if (group.contains(FOrder->Value()) && CurrentDateTime() < moment)
                sum += FMoney->Value();
        },
        feoNoSetWaitCursor);
    AHasValue = true;
    return sum;
}

// Reads the table once, sorting payments into groups of orders, and then walks each group with a
// running sum. This spares a scan of the whole table for every record, which
// CurrentOrderSummBefore would need.
void TCashboxTable::CalcOrderSummBeforeColumn()
{
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    if (!orders)
        return;
    TTableReadLock ordersLock(orders);
    // Held over both passes: the first one notes row indexes, and the second uses them to return
    // to the records.
    TTableReadLock lock(this);
    TNode groups;
    QHash<TID, TOrderSB *> groupOfOrder;
    ForEachRead(
        [&] {
            const TID order = FOrder->Value();
            if (order.isEmpty())
                return;
            // A group is registered under each of its orders, so a payment for any of them finds
            // it without asking the orders table again.
            TOrderSB *group = groupOfOrder.value(order);
            if (!group) {
                const TIDs ids = OrderGroup(orders, order);
                if (ids.isEmpty())
                    return;
                group = new TOrderSB;
                group->Orders = ids;
                group->SetLocation(&groups, nullptr);
                // An order already in a group keeps it; an overlapping list met later does not
                // move it.
                for (const TID &id : ids)
                    if (!groupOfOrder.contains(id))
                        groupOfOrder.insert(id, group);
            }
            auto *payment = new TPaymentSB;
            payment->Payment = Cur();
            payment->DateTime = CurrentDateTime();
            payment->Money = FMoney->Value();
            // The row serves to go straight back to the record when its sum is written.
            payment->Row = CurrentRecordIndex();
            group->InsertPayment(payment);
        },
        feoNoSetWaitCursor);
    for (TNode *group = groups.FirstSub(); group; group = group->NextSibling()) {
        TMoney sum;
        for (TNode *node = group->FirstSub(); node; node = node->NextSibling()) {
            auto *payment = static_cast<TPaymentSB *>(node);
            SetCurrentRecordIndex(payment->Row);
            // Written before the record's own money is added. Payments of 300, 200 and 500 get 0,
            // 300 and 500.
            FOrderSummBefore->SetValue(sum);
            sum += payment->Money;
        }
    }
}

// Gives the cash in the box, the cash reckoned from the last count, and the movement since that
// count. With a building given, only payments for its orders are included.
void TCashboxTable::TotalCash(const TID *AFilial, TMoney &ACash, TMoney &ACashFromLastExam,
                              TMoney &ADiffFromLastExam)
{
    // Cleared first, so the early return below leaves zeros and not what the caller had in its
    // variables.
    ACash = ACashFromLastExam = ADiffFromLastExam = TMoney();
    TWaitCursor wait;
    const bool byFilial = AFilial && !AFilial->isEmpty();
    TTlmTable *orders = byFilial ? LinkedTable(this, QStringLiteral("Orders")) : nullptr;
    // The building reference of orders: "FilialByItemID" beside its shown name,
    // or a plain reference "FilialByItem".
    TTlmField *filialField = orders ? orders->FieldByName(QStringLiteral("FilialByItemID")) : nullptr;
    if (orders && !filialField)
        filialField = orders->FieldByName(QStringLiteral("FilialByItem"));
    if (byFilial && !filialField) {
        // Without the building of orders no payment is known to be the building's.
        LogWarning(QStringLiteral("Cashbox.TotalCash FilialByItem"));
        return;
    }
    // The lock is needed only when orders are searched for their building, and it must then last
    // until the function ends; hence the optional.
    std::optional<TTableReadLock> ordersLock;
    if (byFilial)
        ordersLock.emplace(orders);
    // Remembers the answer for each order, as several payments often belong to one and each miss
    // costs a search in orders.
    QHash<TID, bool> orderInFilial;
    const auto inFilial = [&]() {
        const TID order = FOrder->Value();
        // Cash without an order, such as change money, belongs to no building and is left out of a
        // building's totals.
        if (order.isEmpty())
            return false;
        auto found = orderInFilial.constFind(order);
        if (found != orderInFilial.constEnd())
            return *found;
        const bool result =
            orders->Locate(order) && VarToText(filialField->AsVariant()) == *AFilial;
        orderInFilial.insert(order, result);
        return result;
    };

    TTableReadLock lock(this);
    bool hasExam = false;
    TDateTime examMoment = 0;
    // The last count must be known before the summing starts, so it takes a pass of its own. For a
    // building counts are ignored, and all three results then come out equal.
    if (!byFilial)
        ForEachRead(
            [&] {
                if (!FExam->Value())
                    return;
                const TDateTime moment = CurrentDateTime();
                if (!hasExam || moment > examMoment) {
                    hasExam = true;
                    examMoment = moment;
                    // The amount actually found is the new starting point, not the calculated one,
                    // so an earlier shortage is not carried along.
                    ACashFromLastExam = FExamReal->Value();
                }
            },
            feoNoSetWaitCursor);
    ForEachRead(
        [&] {
            if (!IsCashMovement(this) || (byFilial && !inFilial()))
                return;
            const TMoney money = FMoney->Value();
            ACash += money;
            // Say movements before the count come to 950, the count found 1000, and 200 came in
            // and 50 went out since. Then the cash is 1100, the cash from the last count 1150 and
            // the movement since it 150. Without a count every movement is included.
            if (!hasExam || CurrentDateTime() > examMoment) {
                ACashFromLastExam += money;
                ADiffFromLastExam += money;
            }
        },
        feoNoSetWaitCursor);
}

// Finds the latest record that passes the test and makes it the current one. When nothing matches
// it returns false, and the current record must not be used as a result.
bool TCashboxTable::LocateLastPay(const std::function<bool()> &AMatches)
{
    TID last;
    TDateTime lastMoment = 0;
    ForEachRead(
        [&] {
            if (!AMatches())
                return;
            // Of payments at one moment the one recorded later is the last.
            const TDateTime moment = CurrentDateTime();
            // The test for an empty id lets the first match in whatever its moment is, so the
            // starting value of lastMoment never decides.
            if (last.isEmpty() || moment >= lastMoment) {
                last = Cur();
                lastMoment = moment;
            }
        },
        feoNoSetWaitCursor);
    return !last.isEmpty() && Locate(last);
}

bool TCashboxTable::LocateLastPayByOrder(const TIDs &AOrders)
{
    // An empty list is refused before the scan, and payments without an order are skipped during
    // it.
    return !AOrders.isEmpty() && LocateLastPay([&] {
        const TID order = FOrder->Value();
        return !order.isEmpty() && AOrders.contains(order);
    });
}

bool TCashboxTable::LocateLastPayByInvoice(const TID &AInvoice)
{
    // An empty invoice must be refused here, since it would equal the empty field of every payment
    // made without one.
    return !AInvoice.isEmpty() && LocateLastPay([&] { return FInvoice->Value() == AInvoice; });
}

bool TCashboxTable::LocateLastPayByResourceOrder(const TID &AOrder)
{
    // Null in a cash box without resource orders; the answer is then simply that there is no
    // payment.
    TTlmRefField *field = ResourceExecutionID();
    return field && !AOrder.isEmpty() && LocateLastPay([&] { return field->Value() == AOrder; });
}

// ---- TBookingCashboxTable

void TBookingCashboxTable::CreateSourceFields()
{
    TCashboxTable::CreateSourceFields();
    // Setting this member is what switches on the resource branches of the base class:
    // AddOrderPayment stores the reference, and OrderRefs includes it.
    FResourceExecutionID =
        AddSourceRef(QStringLiteral("ResourceExecutionID"), QStringLiteral("Ресурс"), {},
                     QStringLiteral("ResourceExecution"), {2});
    FResourceExecutionID->SetMacro(QStringLiteral("RESOURCEORDER"));
    AddSourceKindItem(cskResourceExecution, 55, QStringLiteral("Ресурсы"), {2});
}

int TBookingCashboxTable::CurrentSourceKind()
{
    // An invoice still comes first, but a resource order goes ahead of a plain order and of the
    // client balance, which the inherited method tests.
    if (FInvoice->IsNull() && !FResourceExecutionID->IsNull())
        return cskResourceExecution;
    return TCashboxTable::CurrentSourceKind();
}

// ---- registration

namespace
{

// Whether some record of the open cash box passes the test.
bool AnyCashboxRecord(const std::function<bool(TCashboxTable *)> &ATest)
{
    // A cash box that has not been made, or is of another class, gives false, the same answer as
    // one with no matching record.
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    if (!cashbox)
        return false;
    // The table is held for the length of the scan. The count is given back on both ways out,
    // after the loop and in the handler, which passes the exception on.
    cashbox->IncRefCount();
    bool found = false;
    bool stop = false;
    try {
        cashbox->ForEachRead(
            [&] {
                found = ATest(cashbox);
                // ForEachRead watches this flag, so the scan ends at the first match and does not
                // read the rest.
                stop = found;
            },
            feoNoSetWaitCursor, stop);
    } catch (...) {
        cashbox->DecRefCount();
        throw;
    }
    cashbox->DecRefCount();
    return found;
}

void RegisterCashboxModules()
{
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleCashbox, 350, 23, QStringLiteral("Касса"),
                QStringLiteral("Виртуальная касса позволяет учитывать весь приход и расход "
                               "средств: откуда пришли деньги и на что были потрачены. Нажатием "
                               "одной кнопки можно узнать, сколько наличности в кассе в данный "
                               "момент."),
                QStringLiteral("cashbox"), moRecommended, &CashboxTable);
    // The function passed last tells whether the data already makes use of the module: here,
    // whether some record is a count. The modules below the cash box also require it through
    // NeedModule.
    modules
        .Add(ModuleCashbox, ModuleCashboxExam, 355, 37, QStringLiteral("Сверка"),
             QStringLiteral("Модуль используется для сверки фактической (реальной) суммы денег в "
                            "кассе с расчетной суммой в программе. Сверка производится "
                            "периодически, обычно, по началу и/или окончанию смены сотрудника."),
             QStringLiteral("cashboxexam"), {}, nullptr,
             [] { return AnyCashboxRecord([](TCashboxTable *T) { return T->Exam()->Value(); }); })
        ->NeedModule(ModuleCashbox);
    modules
        .Add(16777216, ModuleClientBalance, 102, 24, QStringLiteral("Личные кассы клиентов"),
             QStringLiteral("Личные кассы клиентов. Учет поступлений денежных средств на баланс и "
                            "списаний для исполнения заказов."),
             QStringLiteral("clientbalance"), {}, nullptr,
             [] {
                 // Asks the calculated source kind rather than the client field, so a payment that
                 // names a client but belongs to an order or invoice does not count.
                 return AnyCashboxRecord(
                     [](TCashboxTable *T) { return T->SourceKind()->Value() == cskClientBalance; });
             })
        ->NeedModule(ModuleCashbox);
    modules
        .Add(ModuleCashbox, 16385, 370, 23, QStringLiteral("Импорт реестра платежей из банка"),
             QStringLiteral("Загрузка реестра платежей из банка в программу, добавление в Кассу, "
                            "привязка платежей к заказам. Импорт осуществляется из файла *.txt, "
                            "выгруженного из банковской системы: файл обмена "
                            "1CClientBankExchange, версия 1.02."),
             QStringLiteral("importpaymentsfrombank"), {})
        ->NeedModule(ModuleCashbox);
}

} // namespace

void RegisterCashboxTables()
{
    // Guards against a second call, which would add every module and descriptor again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterCashboxModules();
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // This name must match the one TCashboxSubtypesTable passes to LinkedTable for its list of
    // operations; if they differ, that list is not made.
    descriptors.Add(&CashboxOperationsTable, TableCreatorOf<TCashboxOperationsTable>(),
                    etoAllowImport | etoSmallDictionary, QStringLiteral("CashboxDeletionTypes"),
                    QStringLiteral("M2"));
    descriptors.Add(&CashboxSubtypesTable, TableCreatorOf<TCashboxSubtypesTable>(),
                    etoAllowImport | etoSmallDictionary, QStringLiteral("CashboxSubtypes"),
                    QStringLiteral("M3"));
    // Put in first because Replace below works on an entry that is already there, found by the
    // same pointer; the name and options given here go with that entry.
    descriptors.Add(&CashboxTable, TableCreatorOf<TCashboxTable>(),
                    etoAllowTune | etoUseMarksTable | etoArchiving | etoUseAccessCanRestrictBy,
                    QStringLiteral("Cashbox"), QStringLiteral("M"));
    // The live cash box also ties payments to resource orders.
    descriptors.Replace(&CashboxTable, TableCreatorOf<TBookingCashboxTable>());
}
