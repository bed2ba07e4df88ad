#pragma once
// The order dialog's item picker: every item with its price for the order's
// period, busy items coloured and filtered away at first; scanned barcodes
// select items, and a countable item scanned again counts once more.
#include "forms/pickers/unGridForm.h"
#include "orders/tables/unFormItemsTable.h"

class TBarcodeKeyFilter;
class TBarcodeNotifier;
class TOrderFormModel;

// The picker's window: the selected count with the places of the selected
// items, and the barcode scanner.
class TGridFormEx : public TGridForm
{
    Q_OBJECT
public:
    explicit TGridFormEx(QWidget *AParent = nullptr);
    ~TGridFormEx() override;

    QString GetStatusText() override;
    // A finished code: selects its item, or counts a countable item again.
    void BarcodeNotifierBarcode(const QString &ACode);
    TBarcodeNotifier *BarcodeNotifier() const { return FBarcodeNotifier.get(); }
    // The count shown last for a scanned item (its balloon hint).
    const QString &LastHint() const { return FLastHint; }

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    std::unique_ptr<TBarcodeNotifier> FBarcodeNotifier;
    // Installed on the list and the search box once the window shows; a
    // child of the window.
    TBarcodeKeyFilter *FBarcodeFilter = nullptr;
    QString FLastHint;
};

struct TOrderItemsPick {
    TDateTimePeriod Period;
    int PriceNumber = 0;
    int TimeMode = 0;
    TIDs TakenItems;
    TID EditedOrder;
    // The order dialog's data: receives the counts of scanned items.
    TOrderFormModel *Model = nullptr;
};

// Shows the picker with AIDs selected; true when confirmed, AIDs then the
// picked items.
bool OrderSelectItems(const TOrderItemsPick &APick, TIDs &AIDs);
// The order dialog whose picker is open (nullptr otherwise).
TOrderFormModel *OrderItemsPickerModel();
