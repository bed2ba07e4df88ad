#pragma once
// The services and goods picker of the order dialogs and the web-booking
// settings: the catalogue's grid with the services meant for orders of other
// marks left out, and a barcode scanner that selects what it scans.
#include "base/values/cuID.h"
#include "forms/pickers/unGridForm.h"

#include <memory>

class TBarcodeKeyFilter;
class TBarcodeNotifier;
class TServicesTable;

// The picker's window: with the scanner module on, scanned codes select their
// service (a multi-pick puts it first among the selected records).
class TGridFormWithBarcodeScanner : public TGridForm
{
    Q_OBJECT
public:
    explicit TGridFormWithBarcodeScanner(QWidget *AParent = nullptr);
    ~TGridFormWithBarcodeScanner() override;

    TBarcodeNotifier *BarcodeNotifier() const { return FBarcodeNotifier.get(); }
    // A finished code: a service of that barcode is selected; none beeps.
    void BarcodeNotifierBarcode(const QString &ACode);

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    std::unique_ptr<TBarcodeNotifier> FBarcodeNotifier;
    TBarcodeKeyFilter *FBarcodeFilter = nullptr;
};

// The services whose orders mark is set and is not among AOrderMarks (all
// services with a mark when AOrderMarks is empty).
TIDs ServicesHiddenByOrderMarks(TServicesTable *AServices, const TIDs &AOrderMarks);
// The service of that barcode, empty when none.
TID FindServiceByBarcode(TServicesTable *AServices, const QString &ACode);

// Picks services and goods: several into AIDs (pre-selected on entry) or one
// into AID. AIndependent limits the choice to those sold on their own.
bool SelectServicesFormExecuteEx(bool AMultiSelect, const QString &ACaption,
                                 bool AHideByOrderMarks, const TGridFormData *AFormData,
                                 TIDs &AIDs, TID &AID, const TIDs &AOrderMarks,
                                 bool AIndependent = false);
bool SelectServices(const QString &ACaption, bool AHideByOrderMarks, const TIDs &AOrderMarks,
                    const TGridFormData *AFormData, TIDs &AIDs, bool AIndependent = false);

// The grid data the picker runs with (for tests that make its window).
TGridFormData SelectServicesFormData(bool AMultiSelect, bool AHideByOrderMarks,
                                     const TGridFormData *AFormData, const TIDs &APreselected,
                                     const TIDs &AOrderMarks, bool AIndependent);

// Fills the order dialogs' picker hook.
void InstallSelectServices();
