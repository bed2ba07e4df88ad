/*
 * Shows the invoices that belong to a set of orders in an embedded grid, and lets the user add,
 * print and e-mail them through hooks that other code installs. The constructor builds the grid
 * and its commands, Initialize supplies the order field and creates an ID filter, and SetOrders
 * then fills that filter with the matching invoice IDs. Adding an invoice runs SetOrders again, so
 * the grid follows the new data. The hooks must be in place before a form is constructed, because
 * the constructor decides then which buttons exist.
 */
#include "forms/orders/unOrderInvoicesSubForm.h"

#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridSubForm.h"
#include "model/money/unInvoicesTable.h"
#include "orders/form/unOrderFormModel.h"

#include <QVBoxLayout>

namespace
{

constexpr int kOisModuleEmail = 4096;

} // namespace

TOrderInvoiceHooks &OrderInvoiceHooks()
{
    // One instance is created on the first call and shared by every form; callers get a reference,
    // so assigning a hook changes it for all of them.
    static TOrderInvoiceHooks hooks;
    return hooks;
}

TOrderInvoicesSubForm::TOrderInvoicesSubForm(QWidget *AParent) : QWidget(AParent)
{
    setMinimumSize(200, 100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGrid = new TGridSubForm(this);
    layout->addWidget(FGrid);
    TGridCore &grid = FGrid->Core();
    const TOrderInvoiceHooks &hooks = OrderInvoiceHooks();
    // Adding needs both hooks: one picks the payer, the other creates the invoice. With either one
    // unset the add button is hidden and the prepayment command is not created.
    const bool canAdd = hooks.SelectPayer && hooks.AddInvoice;
    TGridFormOptions options{gfoHideImportButton, gfoHideAddCopyButton};
    if (!canAdd)
        options.Include(gfoHideAddButton);
    grid.InitializeEx(QStringLiteral("Счета, выставленные на этот заказ."),
                      static_cast<TTlmTable *>(InvoicesTable), options,
                      [](TTlmField *AField, bool &AShow) {
                          if (AField->FieldName() == QLatin1String("Order"))
                              AShow = false;
                      },
                      {}, {});
    grid.OnAdding = [this](QObject *, bool AIsDuplicate, bool &AHandled) {
        // Leaving AHandled untouched passes a duplicate request back to the grid; a plain add is
        // taken over here.
        if (AIsDuplicate)
            return;
        AHandled = true;
        AddInvoice(false);
    };
    auto *invoices = static_cast<TTlmTable *>(InvoicesTable);
    if (canAdd && invoices && invoices->UserHasWriteAccess())
        FPrePriceCommand = grid.AddCommand(
            QStringLiteral("Предоплата"), QStringLiteral("Создать счет на предоплату..."), -1,
            [this](QObject *) { AddInvoice(true); }, cpAfterAdd);
    auto current = [this]() -> TTlmTable * {
        const TIDs selected = FGrid->Core().SelectedIDs();
        auto *table = static_cast<TTlmTable *>(InvoicesTable);
        // The size test comes first so that first() is not called on an empty selection. Locate
        // also moves the table to the selected row, which the print and e-mail commands then read
        // through Cur().
        if (selected.size() != 1 || !table->Locate(selected.first()))
            throw Exception(QStringLiteral("Счет не найден"));
        return table;
    };
    if (hooks.PrintFile)
        FPrintCommand = grid.AddCommand(
            QStringLiteral("Сформировать"),
            QStringLiteral("Сформировать файл счета или открыть его, если уже существует"), 6,
            [current](QObject *) {
                RunHandlingExceptions([&current] {
                    TTlmTable *table = current();
                    LogInfo(QStringLiteral("Invoices.PrintFileByCurrentInvoice ") + table->Cur());
                    OrderInvoiceHooks().PrintFile(table);
                });
            },
            cpAfterMore, coNeedSingleSelected);
    if (hooks.EmailFile && OrderModuleOn(kOisModuleEmail))
        FEmailCommand = grid.AddCommand(
            QStringLiteral("Отправить"), QStringLiteral("Отправить счет плательщику..."), 59,
            [current](QObject *) {
                RunHandlingExceptions([&current] {
                    TTlmTable *table = current();
                    LogInfo(QStringLiteral("Invoices.EmailFile ") + table->Cur());
                    OrderInvoiceHooks().EmailFile(table);
                });
            },
            cpAfterMore, coNeedSingleSelected);
}

TOrderInvoicesSubForm::~TOrderInvoicesSubForm()
{
    FGrid->SetFormShowing(false);
}

void TOrderInvoicesSubForm::Initialize(TTlmCustomRefField *AOrderField)
{
    FOrderField = AOrderField;
    FIDFilter = FGrid->Core().GridFilters().AddIDs({}, gfkInternal, agfmInclude, false);
}

void TOrderInvoicesSubForm::SetOrders(const TIDs &AOrders)
{
    FOrders = AOrders;
    // The filter holds invoice IDs, not order IDs, so the orders have to be translated first.
    if (auto *filter = dynamic_cast<TRefGridFilter *>(FIDFilter))
        filter->SetIDs(GetOrdersInvoices());
}

TIDs TOrderInvoicesSubForm::GetOrdersInvoices()
{
    TIDs found;
    auto *invoices = static_cast<TTlmTable *>(InvoicesTable);
    if (!invoices || !FOrderField || FOrders.isEmpty())
        return found;
    TTableReadLock lock(invoices);
    // An invoice may refer to several orders, and one in common is enough: with orders {A, B}, an
    // invoice for {B, C} is listed and one for {C} is not. Each row is tested once, so matching
    // two orders does not add it twice. The loop moves the table's current row.
    for (invoices->First(); !invoices->Eof(); invoices->Next())
        if (IDsIntersect(FOrderField->GetIDs(), FOrders))
            found << invoices->Cur();
    return found;
}

bool TOrderInvoicesSubForm::AddInvoice(bool AIsPrePrice)
{
    const TOrderInvoiceHooks &hooks = OrderInvoiceHooks();
    if (!hooks.SelectPayer || !hooks.AddInvoice)
        return false;
    TID agreement;
    TIDs partners, clients;
    QString item;
    TMoney prePrice;
    // The owner's handler may fill in the agreement, payer candidates, item and prepayment sum;
    // without a handler they keep their default values.
    if (OnAdding)
        OnAdding(this, AIsPrePrice, agreement, partners, clients, item, prePrice);
    TID partner, client;
    // A false result ends the operation before any invoice form is prepared.
    if (!hooks.SelectPayer(partners, clients, partner, client))
        return false;
    auto *invoices = static_cast<TTlmTable *>(InvoicesTable);
    TAddFormParams params(invoices);
    params.ModalMode = true;
    if (!agreement.isEmpty())
        if (TTlmField *field = invoices->FieldByName(QStringLiteral("Agreement")))
            params.AddInitialValue(field, TVariant(agreement));
    if (TTlmField *field = invoices->FieldByName(QStringLiteral("PartnerID")))
        params.AddInitialValue(field, TVariant(partner));
    if (TTlmField *field = invoices->FieldByName(QStringLiteral("ClientID")))
        params.AddInitialValue(field, TVariant(client));
    // Item and sum reach the hook only for a prepayment; an ordinary invoice gets empty ones, even
    // if the handler set them.
    const bool added = AIsPrePrice
                           ? hooks.AddInvoice(params, FOrderField, FOrders, prePrice, item, true)
                           : hooks.AddInvoice(params, FOrderField, FOrders, TMoney(), {}, false);
    // The filter's ID list was computed before this invoice existed, so it is rebuilt for the same
    // orders.
    if (added)
        SetOrders(FOrders);
    return added;
}
