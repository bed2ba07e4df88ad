#pragma once
// The invoices tab of an order: the invoices that name the order or one of
// its bound orders, with commands to add an invoice or a prepayment invoice,
// to make an invoice's file and to send it to the payer. The invoice dialog,
// the payer choice and the invoice files come with the invoices section;
// until it installs them (OrderInvoiceHooks) their commands stay hidden.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unAddFormParams.h"

#include <QWidget>

#include <functional>

class TGridSubForm;
class TGridFilter;
class TTlmCustomRefField;
class TTlmTable;

struct TOrderInvoiceHooks {
    // The payer among the candidates: a partner or a client (one of the two
    // comes back set); false when the user cancelled.
    std::function<bool(const TIDs &APartners, const TIDs &AClients, TID &APartner, TID &AClient)>
        SelectPayer;
    // The invoice dialog in add mode for the orders (through AOrderField);
    // a prepayment invoice starts with the amount and the item text. True
    // when an invoice was added.
    std::function<bool(TAddFormParams &AParams, TTlmCustomRefField *AOrderField,
                       const TIDs &AOrders, TMoney APrePrice, const QString &APrePriceItem,
                       bool APrePriceInvoice)>
        AddInvoice;
    // The invoices table's current invoice: its file made (or opened), or
    // sent to the payer.
    std::function<void(TTlmTable *AInvoices)> PrintFile;
    std::function<void(TTlmTable *AInvoices)> EmailFile;
};
TOrderInvoiceHooks &OrderInvoiceHooks();

// The owner's defaults of a new invoice.
using TOrderInvoicesSubFormAddingEvent =
    std::function<void(QObject *ASender, bool AIsPrePrice, TID &AAgreement, TIDs &APartners,
                       TIDs &AClients, QString &APrePriceItem, TMoney &APrePrice)>;

class TOrderInvoicesSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOrderInvoicesSubForm(QWidget *AParent = nullptr);
    ~TOrderInvoicesSubForm() override;

    // The invoices' reference list to the owner's records.
    void Initialize(TTlmCustomRefField *AOrderField);
    void SetOrders(const TIDs &AOrders);
    // The invoices whose order list shares an identifier with the orders.
    TIDs GetOrdersInvoices();
    // Asks the owner, then the payer, then opens the invoice dialog; true
    // when an invoice was added.
    bool AddInvoice(bool AIsPrePrice);

    TGridSubForm *GridSubForm() const { return FGrid; }
    TOrderInvoicesSubFormAddingEvent OnAdding;
    // The indexes of the added commands (-1 for one not added).
    int PrePriceCommand() const { return FPrePriceCommand; }
    int PrintCommand() const { return FPrintCommand; }
    int EmailCommand() const { return FEmailCommand; }

private:
    TTlmCustomRefField *FOrderField = nullptr;
    TIDs FOrders;
    TGridSubForm *FGrid = nullptr;
    TGridFilter *FIDFilter = nullptr;
    int FPrePriceCommand = -1;
    int FPrintCommand = -1;
    int FEmailCommand = -1;
};
