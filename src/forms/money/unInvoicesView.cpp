/*
 * Builds the invoices section and holds the bodies of its commands, which the order dialog and the
 * batch commands on orders reach too. A grid command takes the first selected ID, then runs its
 * body inside RunHandlingExceptions, because a body may throw, for instance when the invoice is
 * gone. The invoices table is shared and its current row can move, so printing and payment locate
 * the invoice under a read lock, copy what they need and release the lock before a dialog opens.
 * RegisterInvoicesView ties it together: it registers the view and points the order hooks at the
 * same bodies.
 */
#include "forms/money/unInvoicesView.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unInvoiceForm.h"
#include "forms/money/unPaymentForm.h"
#include "forms/orders/unOrderBatchHooks.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "forms/pickers/unSelectClient.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGenTable.h"
#include "money/unInvoice.h"
#include "money/unInvoiceUtils.h"
#include "money/unOrdersUtils.h"
#include "orders/tables/unBookingTables.h"
#include "shell/unInputQueries.h"

#include <QDir>
#include <QFile>

namespace
{

constexpr int kIvViewOrder = 550;
constexpr int kIvTopUpImage = 55;
constexpr int kIvPaymentImage = 27;
constexpr TLocalizedString kIvConfirmation{u"Confirmation", u"Подтверждение"};

// Null both when there is no table and when it is not active, so one test is enough before a
// caller touches its fields.
TInvoicesTable *IvInvoices()
{
    TInvoicesTable *invoices = Invoices();
    return invoices && invoices->Active() ? invoices : nullptr;
}

// Also false without an active invoices table or its database, so a command that depends on a
// module is left out then too.
bool IvModuleOn(int AModule)
{
    TInvoicesTable *invoices = IvInvoices();
    TTlmCustomDataBase *db = invoices ? invoices->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

// Makes the invoice current; an error when it is gone.
TInvoicesTable *IvLocate(const TID &AInvoice)
{
    TInvoicesTable *invoices = IvInvoices();
    if (!invoices)
        throw Exception(QStringLiteral("Счета недоступны"));
    // This lock ends on return, so the row may not stay current for the caller. A caller that
    // reads fields locates the invoice again under a lock of its own.
    TTableReadLock lock(invoices);
    if (AInvoice.isEmpty() || !invoices->Locate(AInvoice))
        throw Exception(QStringLiteral("Счет не найден. Возможно, он был удален."));
    return invoices;
}

// Gives an empty ID when the sender has no grid or nothing is selected, since value(0) of an empty
// list yields a default one. IvLocate turns that into its "not found" error.
TID IvFirstSelected(QObject *ASender)
{
    TGridSubForm *grid = GridSubFormFromSender(ASender);
    const TIDs selected = grid ? grid->Core().SelectedIDs() : TIDs();
    return selected.value(0);
}

} // namespace

// ---------------------------------------------------------------- the commands

void InvoicePrintFile(const TID &AInvoice)
{
    TInvoicesTable *invoices = IvLocate(AInvoice);
    LogInfo(QStringLiteral("Invoices.PrintFileByCurrentInvoice ") + AInvoice);
    auto *db = dynamic_cast<TTlmDataBase *>(invoices->DataBase());
    QString number;
    {
        TTableReadLock lock(invoices);
        invoices->Locate(AInvoice);
        number = invoices->Number()->Value();
    }
    // The name depends on the invoice number and the record. It stays empty when the database is
    // not a TTlmDataBase, and the question about an existing file is then skipped.
    const QString file =
        db ? db->AttachFileForRecordFileName(TInvoicesTable::GenerateInvoiceFileName(number),
                                             invoices, AInvoice)
           : QString();
    if (!file.isEmpty() && QFile::exists(file)) {
        // The second button, No, is the default, so a plain Enter opens the existing file and does
        // not overwrite it. Only Yes goes on to the printing below.
        const int answer = ShowMessageBox(
            QStringLiteral(
                "Файл счета уже существует. Сформировать файл снова и заменить им существующий?\n\n"
                "Да – сформировать файл снова.\n"
                "Нет – открыть ранее созданный файл для просмотра."),
            LoadLocalizedString(kIvConfirmation), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
        if (answer == IDCANCEL)
            return;
        if (answer == IDNO) {
            ExecuteFile(file);
            return;
        }
    }
    TInvoice invoice;
    {
        // The row may have moved while the question was open. FillByCurrentInvoice works on the
        // current row, so the invoice is located again and the lock held until the copy is
        // complete.
        TTableReadLock lock(invoices);
        invoices->Locate(AInvoice);
        invoice.FillByCurrentInvoice();
    }
    // With no file name there is nothing to open afterwards, so Print runs without
    // SetShowAtFinish(false) and the command ends here.
    if (file.isEmpty()) {
        invoice.Print(AInvoice, false, file);
        return;
    }
    // Made hidden, saved and closed in the suite (no lock file stays beside
    // it), then opened in its own program, in front; where that cannot be,
    // the user is told where the file is.
    invoice.SetShowAtFinish(false);
    // A failed or abandoned print ends the command here, because InvoiceShowFile throws when the
    // file does not exist.
    if (!invoice.Print(AInvoice, false, file))
        return;
    InvoiceShowFile(file);
}

void InvoiceShowFile(const QString &AFile)
{
    // Checked first so that a file that was not saved is reported as an error, and not as a file
    // no program could open.
    if (!QFile::exists(AFile))
        throw Exception(QStringLiteral("Файл счета не был сохранен: ") +
                        QDir::toNativeSeparators(AFile));
    int result = 0;
    // On failure the code in result goes to the log only; the user gets the path, to open the file
    // by hand.
    if (ExecuteFile(AFile, {}, QStringLiteral("open"), false, &result))
        return;
    LogWarning(QStringLiteral("Invoices.ShowFile ") + QString::number(result));
    ShowMessageBox(QStringLiteral("Файл счета сформирован и сохранен:\n") +
                       QDir::toNativeSeparators(AFile),
                   QString(), MB_OK | MB_ICONINFORMATION);
}

void InvoiceEmailFile(const TID &AInvoice)
{
    TInvoicesTable *invoices = IvLocate(AInvoice);
    TInvoiceEmailResult result;
    {
        TTableReadLock lock(invoices);
        invoices->Locate(AInvoice);
    }
    result = TInvoiceUtils::EmailFileOfCurrent(invoices);
    // Only a missing file and a missing rule are explained to the user; any other result ends
    // without a message.
    if (result == ierNoFile)
        ShowMessageBox(
            QStringLiteral(
                "Для выбранного счета не найден файл. Возможно, файл еще не был сформирован "
                "или создавался на другом компьютере"),
            QString(), MB_OK | MB_ICONINFORMATION);
    else if (result == ierNoRule)
        ShowMessageBox(
            QStringLiteral(
                "Для быстрой отправки счета предварительно создайте шаблон счета, а также "
                "правило отправки"),
            QString(), MB_OK | MB_ICONINFORMATION);
}

// Collects the sum, number and client under the lock, lets the user change the transaction in the
// dialog, then books it. Cancelling the dialog returns false with nothing booked.
bool InvoicePayment(const TID &AInvoice)
{
    TInvoicesTable *invoices = IvLocate(AInvoice);
    LogInfo(QStringLiteral("Invoices.PaymentClick ") + AInvoice);
    TMoneyTransaction transaction = TMoneyTransaction::Create();
    transaction.CashMode = cmBankTransfer;
    QString number;
    TIDs clients;
    {
        TTableReadLock lock(invoices);
        invoices->Locate(AInvoice);
        // An empty money field counts as zero: a price of 1500 with nothing received offers 1500,
        // and with 400 received it offers 1100.
        const auto money = [](TTlmCurrencyField *AField) {
            return AField->IsNull() ? TMoney() : AField->Value();
        };
        transaction.Money = money(invoices->Price()) - money(invoices->PriceReceived());
        number = invoices->Number()->Value();
        // The list stays empty for an invoice without a client, such as one whose payer is a
        // partner.
        if (!invoices->ClientID()->IsNull())
            clients << invoices->ClientID()->Value();
    }
    bool printCheck = false;
    if (!PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата по счету ") + number, {}, clients,
                                          printCheck, transaction))
        return false;
    TIDs added;
    // CashMode is read after the dialog, so the last argument follows the mode the user settled on
    // and not the bank transfer preset above.
    TInvoiceUtils::Payment(AInvoice, transaction, added, transaction.CashMode == cmClientBalance);
    return true;
}

// Cancelling the client picker or the amount query returns false before any invoice is started.
// The amount query opens with 1000 as its starting value.
bool InvoiceBalanceTopUp()
{
    TInvoicesTable *invoices = IvInvoices();
    if (!invoices)
        return false;
    TID client;
    if (!SelectClient(client) || client.isEmpty())
        return false;
    TMoney amount = TMoney::FromInt(1000);
    if (!CurrencyInputQuery(QStringLiteral("Сумма"), QStringLiteral("Пополнение на сумму"), amount))
        return false;
    TAddFormParams params(invoices);
    params.AddInitialValue(invoices->ClientID(), TVariant(client));
    // No order field and no orders are passed. The nonzero kind is what makes the dialog add a
    // line of its own, with this amount and text.
    return InvoiceFormExecuteAddEx(params, nullptr, {}, amount,
                                   QStringLiteral("Пополнение баланса"), iikBalanceTopUp);
}

// ---------------------------------------------------------------- batch commands

void TOrdersUtils::AddInvoice(TTlmCustomRefField *AOrderField, const TIDs &AOrders)
{
    LogInfo(QStringLiteral("Orders.AddInvoice ") + AOrders.join(u','));
    TInvoicesTable *invoices = IvInvoices();
    if (!invoices || AOrders.isEmpty())
        return;
    // Only the clients common to the orders are offered as payers. SelectPayer opens a window only
    // when several candidates remain.
    const TIDs clients = CommonClientsOfOrders(AOrders);
    TID partner, client;
    if (!SelectPayer({}, clients, partner, client))
        return;
    TAddFormParams params(invoices);
    if (!partner.isEmpty())
        params.AddInitialValue(invoices->PartnerID(), TVariant(partner));
    if (!client.isEmpty())
        params.AddInitialValue(invoices->ClientID(), TVariant(client));
    // Kind 0 asks for no line of its own, so the price and text stay empty and the invoice is made
    // for the orders alone.
    InvoiceFormExecuteAddEx(params, AOrderField, AOrders, TMoney(), {}, 0);
}

// Each path returns AOrders as it came, whether the payment was booked, cancelled or impossible,
// so the result does not tell which happened.
TIDs TOrdersUtils::MultiPay(const TIDs &AOrders)
{
    LogInfo(QStringLiteral("Orders.MultiPay ") + AOrders.join(u','));
    TMultiPayPlan plan = MultiPayPrepare(AOrders);
    if (plan.Orders.isEmpty()) {
        ShowMessageBox(
            QStringLiteral("Среди выбранных заказов нет ни одного, который можно оплатить: каждый "
                           "продолжается заказом, не выбранным перед ним."),
            QString(), MB_OK | MB_ICONINFORMATION);
        return AOrders;
    }
    TMoneyTransaction transaction = TMoneyTransaction::Create();
    // The default cash mode replaces the one from Create only when the settings table and the
    // field exist and the field is filled.
    if (TGenTable *gen = Gen(); gen && gen->DefaultCashMode() && !gen->DefaultCashMode()->IsNull())
        transaction.CashMode = gen->DefaultCashMode()->Value();
    transaction.Money = plan.Offered;
    bool printCheck = false;
    if (!PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата выбранных заказов (%1)")
                                              .arg(IntToGroupedStr(plan.Orders.size())),
                                          pfoUseLoyaltyCard, plan.Clients, printCheck, transaction))
        return AOrders;
    // The dialog opens with plan.Offered, but the sum spread is the one left in the transaction
    // after it. Spreading comes before booking, which takes the whole plan.
    MultiPaySpread(plan.Orders, transaction.Money);
    MultiPayBook(plan, transaction);
    return AOrders;
}

// ---------------------------------------------------------------- the view

void TInvoicesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TInvoicesTable *invoices = IvInvoices())
        AItems.Add(invoices, nullptr, nullptr, {});
}

void TInvoicesView::CreateNodes()
{
    TView::CreateNodes();
    TInvoicesTable *invoices = IvInvoices();
    if (!invoices)
        return;
    TViewCell *cell = Container()->Columns(0)->AddCell();
    SetInvoiceFormExecutors(&InvoiceFormExecuteAdd, &InvoiceFormExecuteEdit);
    FItem = cell->Add(invoices, {});
    // Modules are asked while the nodes are built, so a module switched on later does not add its
    // command until they are built again.
    if (IvModuleOn(ModuleClientBalance))
        FItem->AddCommand(
            QStringLiteral("Пополнение баланса"),
            QStringLiteral("Добавить счет на пополнение баланса клиента..."), kIvTopUpImage,
            [](QObject *) { RunHandlingExceptions([] { InvoiceBalanceTopUp(); }); }, cpAfterAdd,
            coNeedWriteAccess);
    FItem->AddCommand(
        QStringLiteral("Сформировать"),
        QStringLiteral("Сформировать файл счета или открыть его, если уже существует"), 6,
        [](QObject *ASender) {
            // The selection is read before the body starts, and the ID is captured by value, so
            // later changes of selection do not affect the command.
            const TID invoice = IvFirstSelected(ASender);
            RunHandlingExceptions([invoice] { InvoicePrintFile(invoice); });
        },
        cpAfterMore, coNeedSingleSelected);
    if (IvModuleOn(4096))
        FItem->AddCommand(
            QStringLiteral("Отправить"), QStringLiteral("Отправить счет плательщику..."), 89,
            [](QObject *ASender) {
                const TID invoice = IvFirstSelected(ASender);
                RunHandlingExceptions([invoice] { InvoiceEmailFile(invoice); });
            },
            cpAfterMore, coNeedSingleSelected);
    FItem->AddCommand(
        QStringLiteral("Оплата"), QStringLiteral("Оплата по счету..."), kIvPaymentImage,
        [](QObject *ASender) {
            const TID invoice = IvFirstSelected(ASender);
            RunHandlingExceptions([invoice] { InvoicePayment(invoice); });
        },
        cpAfterMore, TCommandOptions(coNeedSingleSelected | coNeedWriteAccess));
    TViewNode *before = nullptr;
    // The captions are tried in order and the first node found wins: without "БСО" but with
    // "Уборка", the section goes before "Уборка". When none is found, before ends up null and
    // AddNode gets neither an owner nor a neighbour.
    for (const QString &caption :
         {QStringLiteral("БСО"), QStringLiteral("Уборка"), QStringLiteral("Номера")})
        if ((before = Container()->FindNode(caption)))
            break;
    AddNode(FItem, before ? dynamic_cast<TViewNode *>(before->Owner()) : nullptr, before);
}

void RegisterInvoicesView()
{
    RegisterInvoiceEvents();
    // Repeated calls register the view once, while the hooks below are simply assigned again.
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterView(kIvViewOrder, ViewClassOf<TInvoicesView>());
    }
    TOrderInvoiceHooks &hooks = OrderInvoiceHooks();
    hooks.PrintFile = [](TTlmTable *AInvoices) {
        TID invoice;
        {
            // The lock covers only the reading of the current ID. It is released before the body
            // runs, since that takes its own locks and may wait on a message box.
            TTableReadLock lock(AInvoices);
            invoice = AInvoices->Cur();
        }
        InvoicePrintFile(invoice);
    };
    hooks.EmailFile = [](TTlmTable *AInvoices) {
        TID invoice;
        {
            TTableReadLock lock(AInvoices);
            invoice = AInvoices->Cur();
        }
        InvoiceEmailFile(invoice);
    };
    TOrderBatchHooks &batch = OrderBatchHooks();
    batch.AddInvoice = [](const TIDs &AOrders) {
        // OrderIDs is reached through TBookingInvoicesTable. The cast of a null pointer is null as
        // well, so one test covers a missing table and one of another class.
        auto *invoices = dynamic_cast<TBookingInvoicesTable *>(IvInvoices());
        if (invoices)
            TOrdersUtils::AddInvoice(invoices->OrderIDs(), AOrders);
    };
    batch.MultiPay = [](const TIDs &AOrders) { return TOrdersUtils::MultiPay(AOrders); };
    batch.InvoicesAvailable = [] { return IvInvoices() != nullptr; };
}
