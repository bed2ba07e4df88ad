/*
 * Builds a reconciliation act in two stages: collecting dated entries into a temporary items
 * table, then filling a document template from them. CollectVerificationAct turns invoice payments
 * into credit entries and invoiced orders into debit entries, cuts the table to the period and
 * returns the balances. DoPrintVerificationActForCurrentPerson passes entries and balances to the
 * writer as macros, and PrintVerificationAct surrounds it with the template choice, the progress
 * window and the lookup of the person. Invoices, cash box records and orders are checked for read
 * access by table and by record, so the totals depend on what the current user may read.
 */
#include "money/unVerificationAct.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuMoneyText.h"
#include "documents/unOfficeWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/settings/unModuleDescriptors.h"

#include <QDate>

#include <memory>

namespace
{

// Of two sides the larger keeps the difference, the other is 0.
void VaNet(TMoney &ADebit, TMoney &ACredit)
{
    // Debit 500 and credit 800 become 0 and 300, and equal sides both become 0. Afterwards at most
    // one side differs from zero.
    if (ACredit < ADebit) {
        ADebit -= ACredit;
        ACredit = TMoney();
    } else if (ACredit > ADebit) {
        ACredit -= ADebit;
        ADebit = TMoney();
    } else {
        ADebit = ACredit = TMoney();
    }
}

} // namespace

void TVerificationActItemsTable::CreateFields()
{
    FDate = AddDateField(QStringLiteral("Date"), QStringLiteral("Дата"));
    FDate->SetMacro(QStringLiteral("DATE"));
    AddNameField()->SetMacro(QStringLiteral("NAME"));
    // Creates a money column together with its text twin, whose name and macro carry an extra S:
    // Minus with MINUS, and MinusS with MINUSS. The field pointers go back through the reference
    // parameters into the members.
    const auto pair = [this](const char *AName, const char *AMacro, TTlmCurrencyField *&AMoney,
                             TTlmStringField *&AText) {
        AMoney = AddCurrencyField(QString::fromLatin1(AName), QString::fromLatin1(AName));
        AMoney->SetMacro(QString::fromLatin1(AMacro));
        AText = AddStringField(QString::fromLatin1(AName) + QLatin1Char('S'), QString::fromLatin1(AName) + QLatin1Char('S'));
        AText->SetMacro(QString::fromLatin1(AMacro) + QLatin1Char('S'));
        TTlmCurrencyField *money = AMoney;
        TTlmStringField *text = AText;
        // The text follows the money column by calculation. An entry fills only one of the two
        // sides, and for a side without a value no text is set.
        text->InitCalcByEvent({money}, [money, text] {
            if (money->HasValue())
                text->SetValue(money->AsDisplayText());
        });
    };
    pair("Minus", "MINUS", FMinus, FMinusS);
    pair("Plus", "PLUS", FPlus, FPlusS);
}

TVerificationActSums CollectVerificationAct(const TID &APerson, const TDatePeriod &APeriod,
                                            TVerificationActItemsTable *AItems)
{
    TInvoicesTable *invoices = Invoices();
    // When this is false, neither payments nor orders are added, since both are reached through
    // the invoices.
    const bool invoicesOn = invoices && invoices->Active() && invoices->UserHasReadAccess();
    // Tests the current invoice, so the invoices table has to stand on the right record before
    // each call.
    const auto ofPerson = [&] {
        return invoices->ClientID()->Value() == APerson || invoices->PartnerID()->Value() == APerson;
    };
    // The orders of the counterparty's invoices, per order list.
    QList<QPair<TTlmTable *, TIDs>> orders;
    if (invoicesOn) {
        // One pair is added per order list field, in the same sequence, so that index i below
        // means the same list in both containers.
        for (TTlmCustomRefField *list : invoices->Orders())
            orders.append({dynamic_cast<TTlmTable *>(list->RefTo()), TIDs()});
        invoices->ForEachRead(
            [&] {
                if (!ofPerson() || !invoices->CurrentCheckReadAccessEx())
                    return;
                // An order named by several invoices, or by several lines, is kept once; otherwise
                // its price would be debited repeatedly.
                for (int i = 0; i < invoices->Orders().size(); ++i)
                    for (const TID &order : invoices->Orders()[i]->GetIDs())
                        if (!orders[i].second.contains(order))
                            orders[i].second.append(order);
            },
            feoNoSetWaitCursor);
    }
    // AField chooses the side of the entry, and the other side stays unset. AItems should be empty
    // on entry to the function, because the closing loop counts all records it holds.
    const auto add = [AItems](TDateTime ADate, const QString &AName, TTlmCurrencyField *AField, TMoney AValue) {
        AItems->Append();
        AItems->Date()->SetValue(ADate);
        AItems->NameField()->SetValue(AName);
        AField->SetValue(AValue);
        AItems->Post();
    };
    auto *cashbox = dynamic_cast<TCashboxTable *>(ExistingTable(invoices, QStringLiteral("Cashbox")));
    if (invoicesOn && cashbox && cashbox->Active() && cashbox->UserHasReadAccess()) {
        // Held over the whole pass, because each cash box record moves the invoices table to its
        // own invoice and then reads from it.
        TTableReadLock lock(invoices);
        cashbox->ForEachRead(
            [&] {
                const TID invoice = cashbox->Invoice()->Value();
                // The order of these tests matters: Locate has to come before the access check and
                // ofPerson, which both look at the current invoice. Payments without an invoice
                // are left out.
                if (invoice.isEmpty() || !cashbox->CurrentCheckReadAccessEx() || !invoices->Locate(invoice) ||
                    !invoices->CurrentCheckReadAccessEx() || !ofPerson())
                    return;
                TTlmDateField *dateField = cashbox->CreateDateTime()->Date();
                // The time is dropped because the period is compared by day. A payment at 45000.75
                // would otherwise fall after a period that finishes on 45000.
                const TDateTime date = DateOf(dateField->Value());
                add(date,
                    QStringLiteral("Оплата ") + dateField->AsDisplayText() + QStringLiteral(" по счету ") +
                        invoices->Number()->Value(),
                    AItems->Plus(), MoneyOrZero(cashbox->Money()));
            },
            feoNoSetWaitCursor);
    }
    for (const auto &[table, ids] : orders) {
        auto *asOrders = dynamic_cast<IOrdersTable *>(table);
        auto *prices = dynamic_cast<IOrdersWithPricesTable *>(table);
        // Only tables that offer both the order and the price interface can supply a sale entry;
        // other lists are passed over.
        if (!table || !table->Active() || !asOrders || !prices || !table->UserHasReadAccess())
            continue;
        TTableReadLock lock(table);
        for (const TID &order : ids) {
            // An order enters the act once some money has been received for it, and then with its
            // full price. With a price of 10000 and 3000 received, the debit is 10000.
            if (!table->Locate(order) || !table->CurrentCheckReadAccessEx() ||
                MoneyOrZero(prices->PriceReceivedField()) <= TMoney())
                continue;
            TDateTime to = 0, occupied = 0;
            // Tables with invoice parameters supply the end of the invoiced period; the others
            // supply the order's own end date.
            if (auto *invoiced = dynamic_cast<IOrdersWithInvoicesTable *>(table)) {
                TOrdersWithInvoicesParams params;
                invoiced->CurrentGetInvoicesParams(params);
                to = params.Period.Finish;
            } else {
                asOrders->CurrentDateTo(to, occupied);
            }
            to = DateOf(to);
            TTlmField *key = asOrders->KeyField();
            add(to,
                QStringLiteral("Продажа ") + QDateFromDate(to + 1).toString(QStringLiteral("dd.MM.yyyy")) +
                    QStringLiteral(" заказ ") + (key ? key->AsDisplayText() : QString()),
                AItems->Minus(), MoneyOrZero(prices->PriceField()));
        }
    }

    TVerificationActSums sums;
    TMoney deltaDebit, deltaCredit;
    TIDs dropped;
    AItems->ForEachRead(
        [&] {
            const TDateTime date = AItems->Date()->Value();
            const TMoney minus = MoneyOrZero(AItems->Minus());
            const TMoney plus = MoneyOrZero(AItems->Plus());
            // A bound of 0 leaves that side of the period open, and entries dated exactly on Start
            // or Finish belong to the period.
            if (APeriod.Finish != 0 && date > APeriod.Finish) {
                dropped << AItems->Cur();
            } else if (APeriod.Start != 0 && date < APeriod.Start) {
                sums.InitDebit += minus;
                sums.InitCredit += plus;
                // Records are only noted here and deleted after the loop, so the table does not
                // shrink while it is being walked.
                dropped << AItems->Cur();
            } else {
                deltaDebit += minus;
                deltaCredit += plus;
            }
        },
        feoNoSetWaitCursor);
    AItems->DeleteRecords(dropped, feoNoSetWaitCursor);
    VaNet(sums.InitDebit, sums.InitCredit);
    // The opening balance is already netted here, and the sum is netted again below. An opening
    // 500 against 800 becomes 0 and 300; with period sums of 1000 and 400 that makes 1000 and 700,
    // so the closing debit is 300 and the credit 0.
    sums.FinalDebit = sums.InitDebit + deltaDebit;
    sums.FinalCredit = sums.InitCredit + deltaCredit;
    VaNet(sums.FinalDebit, sums.FinalCredit);
    return sums;
}

void DoPrintVerificationActForCurrentPerson(TOfficeWriter *AWriter, TTlmTable *APersons,
                                            const TDatePeriod &APeriod)
{
    auto items = std::make_unique<TVerificationActItemsTable>();
    items->CreateIndependent({});
    // Takes the person from the current record, so APersons must be positioned and stay there
    // until its macros are filled.
    const TVerificationActSums sums = CollectVerificationAct(APersons->Cur(), APeriod, items.get());
    TMacros *macros = AWriter->Macros();
    // The person's macros are filled between BeginLevel and EndLevel, which keeps them under
    // CONTRA. and apart from the act's own names.
    macros->BeginLevel(QStringLiteral("CONTRA."), QStringLiteral("Контрагент"));
    APersons->CurrentFillMacros(macros);
    macros->EndLevel();
    TIDs ids;
    {
        TTableReadLock lock(items.get());
        // The entries were appended with all payments first and the sales after them, so sorting
        // by date is what puts them in sequence.
        ids = items->SortIDs(items->CollectAll(), {items->Date()});
    }
    // The items table is handed over here and the local pointer is null afterwards. The code below
    // may use only the sums, which were calculated before.
    macros->AddRows(QStringLiteral("VERA"), std::make_unique<TTableMacroRows>(items.release(), ids, true));
    macros->AddDate(QStringLiteral("FROM"), QString(), APeriod.Start);
    macros->AddDate(QStringLiteral("TO"), QString(), APeriod.Finish);
    macros->Add(QStringLiteral("INITDEBIT"), CurrToDisplayStr(sums.InitDebit, false, false));
    macros->Add(QStringLiteral("INITCREDIT"), CurrToDisplayStr(sums.InitCredit, false, false));
    macros->Add(QStringLiteral("FINALDEBIT"), CurrToDisplayStr(sums.FinalDebit, false, false));
    macros->Add(QStringLiteral("FINALCREDIT"), CurrToDisplayStr(sums.FinalCredit, false, false));
    macros->Add(QStringLiteral("FINALDEBITTEXT"), CurrToWords(sums.FinalDebit));
    macros->Add(QStringLiteral("FINALCREDITTEXT"), CurrToWords(sums.FinalCredit));
    AWriter->ReplaceMacros(true, QStringLiteral("Акт сверки"));
}

void PrintVerificationAct(TTlmTable *APersons, const TID &APerson, const TDatePeriod &APeriod)
{
    LogInfo(QStringLiteral("PrintVerificationAct ") + APerson);
    TTemplateGroup *group = Templates().NeedGroup(QStringLiteral("VerificationAct"), QStringLiteral("Акт сверки"));
    QString stored;
    // Declining the template choice ends the call before a progress window is opened.
    if (!group->AskUserTemplateFile(QString(), stored))
        return;
    const QString file = Templates().DecodeUserTemplateFile(stored);
    TProgress::Show(QString(), {poAllowCancel, poShowImmediately}, nullptr, 149);
    // The destructor hides the progress window on each way out, including the exception for a
    // person who is not found.
    struct HideProgress {
        ~HideProgress() { TProgress::Hide(); }
    } hide;
    TProgress::SetProgress(QStringLiteral("Акт сверки..."));
    // Kept until the end, because the printing reads the record that Locate selects here.
    TTableReadLock lock(APersons);
    if (!APersons->Locate(APerson))
        throw Exception(QStringLiteral("Запись не найдена"));
    std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file);
    // A cancel noticed at this point leaves the template unfilled.
    if (!TProgress::Cancelled())
        DoPrintVerificationActForCurrentPerson(writer.get(), APersons, APeriod);
}

void RegisterVerificationActs()
{
    // Makes a repeated call harmless: the module descriptor is added once per run of the program.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModuleVerificationActs, 463, 149, QStringLiteral("Акт сверки"),
                            QStringLiteral("Печать акта сверки с контрагентом (клиентом или партнером). Акт "
                                           "сверки основывается на оплатах по выставленным счетам, а также на "
                                           "завершенных заказах, на которые выставлены счета."),
                            QString(), {})
        ->NeedModules({16, 16384});
}
