#pragma once
// The working tables of the invoice dialog and their rules, without a
// window: the invoice's orders, the lines as they will be stored (the
// underlying items) and the lines as the grid shows them (one to one, or
// similar lines united). A change of the payer refills the orders, a change
// of the orders refills the lines (corrected against earlier invoices of the
// same orders), a change of the lines refills the shown lines; edits of a
// shown line go back to its underlying lines.
//
//   TInvoiceFormModel model(false);        // the payer is a client
//   model.SetPayer(client);
//   model.UpdateOrders();                  // the payer's uncovered orders
//   model.UpdateItems();
//   model.Save(invoice);                   // inside the edit window's transaction
//   model.Committed();                     // after it
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <QHash>

#include <functional>
#include <memory>

class TInvoiceFormModel;
class TInvoicesTable;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmRefField;
class TTlmRefsField;
class TTlmStringField;

// The invoice's orders: one reference per order list of the invoices.
class TInvoiceOrdersFormTable : public TTlmTable
{
public:
    explicit TInvoiceOrdersFormTable(TInvoiceFormModel *AOwner) : FOwner(AOwner) {}
    QString ClassName() const override { return QStringLiteral("TInvoiceOrdersFormTable"); }
    TTlmDateField *Date() const { return FDate; }
    const QList<TTlmRefField *> &Orders() const { return FOrders; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;
    void DataChanged() override;

private:
    TInvoiceFormModel *FOwner;
    TTlmDateField *FDate = nullptr;
    QList<TTlmRefField *> FOrders;
    TTlmStringField *FOrder = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
    TTlmCurrencyField *FPriceNeed = nullptr;
};

// The underlying items: the stored line each came from and its order.
class TInvoiceItemsFormTable : public TCustomInvoiceItemsTable
{
public:
    explicit TInvoiceItemsFormTable(TInvoiceFormModel *AOwner) : FOwner(AOwner) {}
    QString ClassName() const override { return QStringLiteral("TInvoiceItemsFormTable"); }
    TTlmRefField *ExistingItemID() const { return FExistingItemID; }
    const QList<TTlmRefField *> &Orders() const { return FOrders; }
    // While set, every posted line gets the order in the list of the index.
    void SetFillOrder(int AIndex, const TID &AOrder)
    {
        FFillOrdersFieldIndex = AIndex;
        FFillOrder = AOrder;
    }

protected:
    void CreateGeneralFields() override;
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    void DataChanged() override;

private:
    TInvoiceFormModel *FOwner;
    int FFillOrdersFieldIndex = -1;
    TID FFillOrder;
    TTlmRefField *FExistingItemID = nullptr;
    QList<TTlmRefField *> FOrders;
};

// The shown items: the underlying items each stands for.
class TInvoiceViewItemsFormTable : public TCustomInvoiceItemsTable
{
public:
    explicit TInvoiceViewItemsFormTable(TInvoiceFormModel *AOwner) : FOwner(AOwner) {}
    QString ClassName() const override { return QStringLiteral("TInvoiceViewItemsFormTable"); }
    TTlmRefsField *Items() const { return FItems; }
    // A united line's count is not edited.
    bool CanEditCell(TTlmField *AField);

protected:
    void Create() override;
    void CreateGeneralFields() override;
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    void DataChanged() override;

private:
    TInvoiceFormModel *FOwner;
    TTlmRefsField *FItems = nullptr;
};

class TInvoiceFormModel
{
public:
    explicit TInvoiceFormModel(bool APayerIsPartner);
    ~TInvoiceFormModel();
    TInvoiceFormModel(const TInvoiceFormModel &) = delete;
    TInvoiceFormModel &operator=(const TInvoiceFormModel &) = delete;

    TInvoicesTable *Invoices() const { return FInvoices; }
    TInvoiceOrdersFormTable *OrdersTable() const { return FOrders.get(); }
    TInvoiceItemsFormTable *ItemsTable() const { return FItems.get(); }
    TInvoiceViewItemsFormTable *ViewItemsTable() const { return FViewItems.get(); }

    bool PayerIsPartner() const { return FPayerIsPartner; }
    const TID &Payer() const { return FPayer; }
    void SetPayer(const TID &AValue) { FPayer = AValue; }
    // The invoice being edited (empty for a new one).
    const TID &EditedInvoice() const { return FEditedInvoice; }
    void SetEditedInvoice(const TID &AValue) { FEditedInvoice = AValue; }
    bool UnitedView() const { return FUnitedView; }
    void SetUnitedView(bool AValue);
    // While the dialog shows, a change of the orders refills the lines.
    bool Showing() const { return FShowing; }
    void SetShowing(bool AValue) { FShowing = AValue; }
    // Called after every change of the working tables.
    std::function<void()> OnChanged;
    // The total of the shown lines, and what was received.
    TMoney Price();
    TMoney PriceReceived() const { return FPriceReceived; }
    const TIDs &DeletedExistingItems() const { return FDeletedExistingItems; }

    // A row for the order of the list AIndex (found in its table).
    bool AddOrder(int AIndex, const TID &AOrder);
    // The sum of the earlier invoices' lines for the order.
    TMoney GetPrevInvoicesPrice(int AIndex, const TID &AOrder);
    void UpdateOrders();
    void UpdateItems();
    void UpdateViewItems();
    void DivideCounts(int ABy);
    void DividePrices(int ABy);
    // One line of a kind of its own (a prepayment, a top-up).
    void AddCustomItem(int AKind, const QString &AText, TMoney APrice, int AIndex, const TID &AOrder);

    // The stored invoice's orders and lines (its price as one line when it
    // has none).
    void Load(const TID &AInvoice);
    // The order lists of the invoices table's current record (being edited).
    void ApplyOrders();
    // The lines written to the invoice items table, inside the caller's
    // transaction; the dialog's tables are left as they are.
    void Save(const TID &AInvoice);
    // After the transaction of Save was committed: the new lines know their
    // stored records, the deleted ones are forgotten.
    void Committed();

private:
    friend class TInvoiceOrdersFormTable;
    friend class TInvoiceItemsFormTable;
    friend class TInvoiceViewItemsFormTable;
    struct TPrevItem {
        TID Item;
        TID Invoice;
    };
    // The stored lines by order list and order, in stored order.
    QList<TPrevItem> PrevItems(int AIndex, const TID &AOrder);
    void ComparePrevInvoiceItems(int AIndex, const TID &AOrder);
    void Changed();

    TInvoicesTable *FInvoices = nullptr;
    bool FPayerIsPartner = false;
    TID FPayer;
    TID FEditedInvoice;
    bool FUnitedView = false;
    bool FShowing = false;
    TMoney FPriceReceived;
    TIDs FDeletedExistingItems;
    // The lines Save appended: the dialog's line and its stored record.
    QList<QPair<TID, TID>> FSavedNewItems;
    int FItemsToViewLockCount = 0;
    int FViewToItemsLockCount = 0;
    std::unique_ptr<TInvoiceOrdersFormTable> FOrders;
    std::unique_ptr<TInvoiceItemsFormTable> FItems;
    std::unique_ptr<TInvoiceViewItemsFormTable> FViewItems;
};
