/*
 * Runs the picker for services and goods and lets a scanned barcode select a record in it.
 * SelectServicesFormData prepares the form data, with the scanner-aware window and the internal
 * filters; SelectServicesFormExecuteEx opens the picker for one or several records, and
 * SelectServices is its form for several. InstallSelectServices hands the picker to the order form
 * and to web booking, so it has to run before their hooks are used. Scanning depends on a module
 * being enabled in the database.
 */
#include "backoffice/services/unSelectServices.h"

#include "base/process/cuLog.h"
#include "controls/widgets/baBarcodeNotifier.h"
#include "forms/channels/unWebBookingView.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/orders/unOrderForm.h"
#include "orders/tables/unServicesTables.h"

#include <QApplication>
#include <QLineEdit>

namespace
{

// Looked up in EnabledModules(); it decides whether a window gets a barcode notifier and whether a
// picker may open with nothing selected.
constexpr int kSsModuleBarcodeScanner = 19;

TServicesTable *SsServices()
{
    return dynamic_cast<TServicesTable *>(ServicesTable);
}

// Prefers the database of the services table and falls back on the active one. With neither, the
// module counts as off.
bool SsModuleOn(int AModule)
{
    TTlmCustomDataBase *db = ServicesTable ? ServicesTable->DataBase() : nullptr;
    if (!db)
        db = ActiveDataBase();
    return db && db->EnabledModules().contains(AModule);
}

} // namespace

// Collects services whose mark is set but not among AOrderMarks. With marks {A}, a service marked
// B is listed, while one marked A or without a mark is not. An empty AOrderMarks therefore lists
// every marked service.
TIDs ServicesHiddenByOrderMarks(TServicesTable *AServices, const TIDs &AOrderMarks)
{
    TIDs hidden;
    if (!AServices || !AServices->OrdersMark())
        return hidden;
    // The loop moves the table's current record, so the lock covers the whole pass.
    TTableReadLock lock(AServices);
    for (AServices->First(); !AServices->Eof(); AServices->Next()) {
        const TID mark = AServices->OrdersMark()->Value();
        if (!mark.isEmpty() && !AOrderMarks.contains(mark))
            hidden << AServices->Cur();
    }
    return hidden;
}

TID FindServiceByBarcode(TServicesTable *AServices, const QString &ACode)
{
    // An empty code is turned away before the search, as it could otherwise match a service that
    // has no barcode.
    if (!AServices || !AServices->Barcode() || ACode.isEmpty())
        return {};
    TTableReadLock lock(AServices);
    // Cur() is read while the lock is still held, so it is the record that Locate1 has just found.
    return AServices->Locate1(AServices->Barcode(), TVariant(ACode)) ? AServices->Cur() : TID();
}

// ---------------------------------------------------------------- the window

TGridFormWithBarcodeScanner::TGridFormWithBarcodeScanner(QWidget *AParent) : TGridForm(AParent)
{
    // With the module off the notifier stays null, and showEvent then sets up no key filter.
    if (SsModuleOn(kSsModuleBarcodeScanner)) {
        FBarcodeNotifier = std::make_unique<TBarcodeNotifier>();
        FBarcodeNotifier->OnBarcode = [this](TBarcodeNotifier *, const QString &ACode) {
            BarcodeNotifierBarcode(ACode);
        };
    }
}

TGridFormWithBarcodeScanner::~TGridFormWithBarcodeScanner() = default;

void TGridFormWithBarcodeScanner::showEvent(QShowEvent *AEvent)
{
    TGridForm::showEvent(AEvent);
    // A window can be shown many times; the key filter is created on the first show only.
    if (!FBarcodeNotifier || FBarcodeFilter)
        return;
    FBarcodeFilter = new TBarcodeKeyFilter(FBarcodeNotifier.get(), this);
    // Keys go to whichever control has the focus, so both the list and the search box are watched.
    FBarcodeFilter->Watch(GridSubForm()->TreeList());
    if (GridSubForm()->SearchBox())
        FBarcodeFilter->Watch(GridSubForm()->SearchBox());
}

// Selects the scanned service. An unknown code only beeps and leaves the selection as it was.
void TGridFormWithBarcodeScanner::BarcodeNotifierBarcode(const QString &ACode)
{
    TGridCore &grid = GridSubForm()->Core();
    const TID service = FindServiceByBarcode(dynamic_cast<TServicesTable *>(grid.Table()), ACode);
    if (service.isEmpty()) {
        LogInfo(QStringLiteral("ServicesForm.Barcode.NotFound"));
        QApplication::beep();
        return;
    }
    QLineEdit *search = GridSubForm()->SearchBox();
    // A scan made while the search box has the focus can leave the code there as search text, so
    // the box is cleared and the focus goes to the list.
    if (search && search->hasFocus()) {
        search->clear();
        GridSubForm()->TreeList()->setFocus();
    }
    // In a picker for several records scans add up: with 5 and 8 selected, scanning 3 gives 3, 5,
    // 8, and scanning 8 again changes nothing. In a picker for one record the scan replaces the
    // selection.
    if (!GridSubForm()->Core().Options().Contains(gfoNoMultiSelect)) {
        TIDs selected = grid.SelectedIDs();
        if (selected.contains(service))
            return;
        selected.prepend(service);
        grid.SetSelectedIDs(selected);
        grid.MakeCurrentVisible();
    } else {
        grid.SetSelectedIDs({service});
        TTableReadLock lock(grid.Table());
        grid.Table()->Locate(service);
    }
}

// ---------------------------------------------------------------- the picker

TGridFormData SelectServicesFormData(bool AMultiSelect, bool AHideByOrderMarks,
                                     const TGridFormData *AFormData, const TIDs &APreselected,
                                     const TIDs &AOrderMarks, bool AIndependent)
{
    // Works on a copy, so the caller's form data is not altered. The window class is replaced even
    // if the caller had set one.
    TGridFormData data = AFormData ? *AFormData : TGridFormData::CreateForSelectForm(AMultiSelect);
    data.GridFormClass = [] { return new TGridFormWithBarcodeScanner(); };
    data.Options.Include(gfoKeepHiddenSelected);
    // Scans add to the selection, so a row selected just by opening the window would end up in the
    // result next to the scanned ones.
    if (AMultiSelect && APreselected.isEmpty() && SsModuleOn(kSsModuleBarcodeScanner))
        data.Options.Include(gfoNoInitialSelected);
    TServicesTable *services = SsServices();
    // Worked out once, when the form data is built; marks changed while the picker is open are not
    // taken into account.
    const TIDs hidden =
        AHideByOrderMarks ? ServicesHiddenByOrderMarks(services, AOrderMarks) : TIDs();
    // The filter for independent sale is applied only if the table has that field and it is
    // active; otherwise the request is dropped.
    const bool independent =
        AIndependent && services && services->IndepSale() && services->IndepSale()->Active();
    if (!hidden.isEmpty() || independent) {
        // The caller's procedure is kept and runs first, ahead of the filters added here. The
        // lambda runs after this function has returned, so it captures copies.
        const TGridFormDataProc former = data.InitializingProc;
        data.InitializingProc = [former, hidden, independent,
                                 services](TGridSubForm *AGridSubForm) {
            if (former)
                former(AGridSubForm);
            TGridFilters &filters = AGridSubForm->Core().GridFilters();
            if (!hidden.isEmpty())
                filters.AddIDs(hidden, gfkInternal, agfmInclude, true);
            if (independent)
                filters.Add(services->IndepSale(), true, gfkInternal);
        };
    }
    return data;
}

// AMultiSelect decides which result is filled: AIDs for several records, AID for one. In both
// cases AIDs also serves as the preselection when the form data is built. False also means that
// there is no services table.
bool SelectServicesFormExecuteEx(bool AMultiSelect, const QString &ACaption,
                                 bool AHideByOrderMarks, const TGridFormData *AFormData,
                                 TIDs &AIDs, TID &AID, const TIDs &AOrderMarks, bool AIndependent)
{
    TServicesTable *services = SsServices();
    if (!services)
        return false;
    const TGridFormData data = SelectServicesFormData(AMultiSelect, AHideByOrderMarks, AFormData,
                                                      AIDs, AOrderMarks, AIndependent);
    if (AMultiSelect)
        return SelectRecordsFormExecute(ACaption, services, AIDs, false, &data);
    return SelectRecordFormExecute(ACaption, services, AID, &data);
}

bool SelectServices(const QString &ACaption, bool AHideByOrderMarks, const TIDs &AOrderMarks,
                    const TGridFormData *AFormData, TIDs &AIDs, bool AIndependent)
{
    // Only fills the parameter for a single record, which a picker for several does not use.
    TID id;
    return SelectServicesFormExecuteEx(true, ACaption, AHideByOrderMarks, AFormData, AIDs, id,
                                       AOrderMarks, AIndependent);
}

void InstallSelectServices()
{
    // The order form passes its marks and has services with other marks hidden, while web booking
    // below passes none and hides nothing by mark.
    OrderFormHooks().SelectServices = [](const TIDs &AMarks, bool AIndependent, TIDs &AServices) {
        return SelectServices(QStringLiteral("Выберите услуги и товары"), true, AMarks, nullptr,
                              AServices, AIndependent);
    };
    WebBookingHooks().SelectServices = [](const QString &ACaption, TIDs &AServices) {
        return SelectServices(ACaption, false, {}, nullptr, AServices);
    };
}
