#pragma once
// The invoice dialog: the main tab with agreement, number, date, payer, the
// invoice's orders and notes; the lines with their totals; the payments made
// against the invoice. Before a new invoice opens its payer is settled: from
// the caller, from an agreement, or in the payer picker. The working tables
// and their rules are TInvoiceFormModel's.
//
//   TID partner, client;
//   if (SelectPayer({}, clients, partner, client)) ...
//   InvoiceFormExecuteAddEx(params, ordersField, orders, TMoney(), {}, 0);
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentsSubForm.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include <memory>

class QCheckBox;
class QLabel;
class TEditForm;
class TEditFormTabObject;
class TGridSubForm;
class TInvoiceFormModel;
class TItfObject;
class TPaymentsSubForm;
class TTlmCustomRefField;
class TTlmTable;

// The payer among the candidates (all partners and clients when a list is
// absent): none or exactly one settles it without a window. True with the
// payer (one of the two set).
bool SelectPayerFormExecuteEx(const TIDs *APartners, const TIDs *AClients, TID &APartner, TID &AClient);
bool SelectPayer(const TIDs &APartners, const TIDs &AClients, TID &APartner, TID &AClient);

// A new invoice for the orders of AOrderField (when given); a line of its
// own when AKind is not 0. True when the invoice was stored.
bool InvoiceFormExecuteAddEx(TAddFormParams &AParams, TTlmCustomRefField *AOrderField, const TIDs &AOrders,
                             TMoney APrice, const QString &AText, int AKind);
bool InvoiceFormExecuteAdd(TAddFormParams &AParams);
bool InvoiceFormExecuteEdit(TEditFormParams &AParams);

// The payer picker of several candidates; tests answer it (the picked
// partner or client), or nothing for the grid picker.
using TPayerPickerProc = std::function<bool(const TIDs &APartners, const TIDs &AClients, TID &APartner, TID &AClient)>;
void SetPayerPicker(TPayerPickerProc AProc);

class TInvoiceForm : public QObject
{
    Q_OBJECT
public:
    explicit TInvoiceForm(bool APayerIsPartner);
    ~TInvoiceForm() override;
    // Opens the current row's order (its first filled reference) in the
    // dialog of its own table.
    void OrdersGridCellDblClick();

    void Initialize(TTlmCustomRefField *AOrderField, const TIDs &AOrders, TMoney APrice, const QString &AText,
                    int AKind);
    TEditForm *EditForm() const { return FEditForm; }
    TInvoiceFormModel *Model() const { return FModel.get(); }
    TGridSubForm *OrdersGrid() const { return FOrdersGrid; }
    TGridSubForm *ItemsGrid() const { return FItemsGrid; }
    QLabel *PriceLabel() const { return FPriceLabel; }

private:
    void NewRecord();
    void ShowValues();
    void ApplyValues();
    void AfterApply();
    void UpdatePrice();
    void PayerNotify(TItfObject *ASender, qint64 ANotify, qint64 AParam1, qint64 AParam2);
    void AddOrdersClick(int AIndex);
    void RemoveOrdersAfterClick();
    void PaymentsTabShow();

    bool FPayerIsPartner;
    TEditForm *FEditForm = nullptr;
    std::unique_ptr<TInvoiceFormModel> FModel;
    TTlmCustomRefField *FAddingOrderField = nullptr;
    TIDs FAddingOrders;
    int FAddingCustomItemKind = 0;
    QString FAddingCustomItemText;
    TMoney FAddingCustomItemPrice;
    QPointer<TGridSubForm> FOrdersGrid;
    QPointer<TGridSubForm> FItemsGrid;
    QCheckBox *FUnitedView = nullptr;
    QLabel *FPriceLabel = nullptr;
    QLabel *FPriceReceivedLabel = nullptr;
    QLabel *FPriceNeedLabel = nullptr;
    TEditFormTabObject *FPaymentsTab = nullptr;
    QPointer<TPaymentsSubForm> FPaymentsSubForm;
};

// Installs the dialog as the invoices' add and edit executors and the order
// dialog's invoice hooks.
void RegisterInvoiceForms();
