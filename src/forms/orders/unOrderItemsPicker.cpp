/*
 * Runs the choice of items for an order. OrderSelectItems fills a table of its own for the order's
 * period, opens the select form on it and hands back the confirmed identifiers. While the form is
 * open, gOipModel points to the caller's order model, so that a scan in the window can raise an
 * item's count there. Codes come to BarcodeNotifierBarcode through a key filter on the list and
 * the search box: the first scan of an item selects it, a repeated one counts it if the item is
 * countable.
 */
#include "forms/orders/unOrderItemsPicker.h"

#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baBarcodeNotifier.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "model/rights/unUserSession.h"
#include "model/settings/unRoomsTables.h"
#include "orders/form/unOrderFormModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>

namespace
{

constexpr int kOipModuleBarcodeScanner = 19;
// Not owned. Set only while SelectRecordsFormExecute runs, and null even then when the caller gave
// no model.
TOrderFormModel *gOipModel = nullptr;

} // namespace

TOrderFormModel *OrderItemsPickerModel()
{
    return gOipModel;
}

TGridFormEx::TGridFormEx(QWidget *AParent) : TGridForm(AParent)
{
    // With the module off the notifier stays null, which showEvent and the callers of
    // BarcodeNotifier() have to expect.
    if (OrderModuleOn(kOipModuleBarcodeScanner)) {
        FBarcodeNotifier = std::make_unique<TBarcodeNotifier>();
        FBarcodeNotifier->OnBarcode = [this](TBarcodeNotifier *, const QString &ACode) {
            BarcodeNotifierBarcode(ACode);
        };
    }
}

TGridFormEx::~TGridFormEx() = default;

void TGridFormEx::showEvent(QShowEvent *AEvent)
{
    TGridForm::showEvent(AEvent);
    // A window can be shown more than once; without the second test each showing would put one
    // more filter on the same widgets.
    if (!FBarcodeNotifier || FBarcodeFilter)
        return;
    FBarcodeFilter = new TBarcodeKeyFilter(FBarcodeNotifier.get(), this);
    FBarcodeFilter->Watch(GridSubForm()->TreeList());
    FBarcodeFilter->Watch(GridSubForm()->SearchBox());
}

QString TGridFormEx::GetStatusText()
{
    QString text = TGridForm::GetStatusText();
    auto *table = dynamic_cast<TFormItemsTable *>(GridSubForm()->Core().Table());
    if (!table)
        return text;
    qint64 places = 0;
    {
        // Locate moves the table's current record and Places() reads from that record, so both
        // stay under one lock.
        TTableReadLock lock(table);
        for (const TID &id : GridSubForm()->Core().SelectedIDs())
            if (table->Locate(id))
                places += table->Places()->Value();
    }
    // Items with 2 and 3 places add ", мест: 5"; a sum of zero leaves the inherited text
    // unchanged.
    if (places > 0)
        text += QStringLiteral(", мест: ") + IntToGroupedStr(places);
    return text;
}

void TGridFormEx::BarcodeNotifierBarcode(const QString &ACode)
{
    TGridCore &grid = GridSubForm()->Core();
    auto *table = dynamic_cast<TFormItemsTable *>(grid.Table());
    // Without an items table the identifier stays empty, so that case ends in the same beep as an
    // unknown code.
    const TID item = table ? table->FindBarcode(ACode) : TID();
    if (item.isEmpty()) {
        LogInfo(QStringLiteral("ItemsForm.BarcodeNotifierBarcode.NotFound ") + ACode);
        QApplication::beep();
        return;
    }
    LogInfo(QStringLiteral("ItemsForm.BarcodeNotifierBarcode.Item ") + item);
    TIDs selected = grid.SelectedIDs();
    if (selected.contains(item)) {
        TRoomsTable *rooms = Rooms();
        // Only an item with a nonzero use count is counted again; any other is selected already,
        // and a second scan changes nothing.
        if (rooms && rooms->GetItemUseCount(item)) {
            LogInfo(QStringLiteral("ItemsForm.BarcodeNotifierBarcode.Inc"));
            if (gOipModel) {
                gOipModel->CountScannedItem(item);
                // The two lists run in parallel: an item's position in SelectedItems is the index
                // of its count. The lookup follows CountScannedItem so that the hint shows the new
                // count.
                const int index = gOipModel->SelectedItems.indexOf(item);
                FLastHint = QString::number(gOipModel->SelectedItemCounts.value(index));
                QString name;
                {
                    TTableReadLock lock(table);
                    if (table->Locate(item))
                        name = table->CurrentDisplayName();
                }
                QToolTip::showText(GridSubForm()->TreeList()->mapToGlobal(QPoint(40, 40)),
                                   name + u'\n' + FLastHint,
                                   GridSubForm()->TreeList());
            } else {
                LogInfo(QStringLiteral("ItemsForm.BarcodeNotifierBarcode.NoOrderForm"));
            }
        } else {
            LogInfo(QStringLiteral("ItemsForm.BarcodeNotifierBarcode.Single"));
        }
    } else {
        LogInfo(QStringLiteral("ItemsForm.BarcodeNotifierBarcode.AddToSelection ") +
                QString::number(selected.size()));
        selected.prepend(item);
        grid.SetSelectedIDs(selected);
        grid.MakeCurrentVisible();
    }
    QLineEdit *search = GridSubForm()->SearchBox();
    // Reached for new and repeated items alike; an unknown code has returned earlier and leaves
    // the text and the focus as they were.
    if (search && search->hasFocus()) {
        search->clear();
        GridSubForm()->TreeList()->setFocus();
    }
}

bool OrderSelectItems(const TOrderItemsPick &APick, TIDs &AIDs)
{
    // Cleared together because they are matched by index. This happens before the form opens, so
    // cancelling does not bring the old counts back.
    if (APick.Model) {
        APick.Model->SelectedItems.clear();
        APick.Model->SelectedItemCounts.clear();
    }
    auto table = std::make_unique<TFormItemsTable>();
    table->CreateIndependent({});
    TFormItemsParams params;
    params.Period = APick.Period;
    params.PriceNumber = APick.PriceNumber;
    params.TimeMode = APick.TimeMode;
    params.TakenItems = APick.TakenItems;
    params.EditedOrder = APick.EditedOrder;
    table->Fill(params);
    if (!table->GenderModeUsed())
        table->GenderMode()->SetCustomActive(false);

    TGridFormData data = TGridFormData::CreateForSelectForm(true, gfoKeepHiddenSelected);
    data.GridFormClass = [] { return new TGridFormEx(QApplication::activeWindow()); };
    data.Info = QStringLiteral("Цветом отмечены занятые на выбранный период позиции. Можно выбрать "
                               "несколько позиций, удерживая Ctrl или Shift.");
    // Scans add to the selection, so a row selected by default would end up among the picked
    // items.
    if (AIDs.isEmpty() && OrderModuleOn(kOipModuleBarcodeScanner))
        data.Options.Include(gfoNoInitialSelected);
    // The table outlives the form, since the unique_ptr is released only when this function
    // returns.
    TFormItemsTable *raw = table.get();
    data.InitializingProc = [raw](TGridSubForm *AGrid) {
        TGridFilters &filters = AGrid->Core().GridFilters();
        filters.Add(raw->IsFree(), true, gfkUser);
        auto *session = dynamic_cast<TUserSession *>(TableUserSession());
        if (raw->Filial()->ID()->Active() && session && !session->UserFilial().isEmpty())
            filters.Add(raw->Filial()->ID(), session->UserFilial(), gfkUser);
    };
    gOipModel = APick.Model;
    bool confirmed = false;
    // The pointer is reset on both ways out; left set, it could outlive the order dialog's model.
    try {
        confirmed =
            SelectRecordsFormExecute(QStringLiteral("Выберите позиции"), raw, AIDs, false, &data);
    } catch (...) {
        gOipModel = nullptr;
        throw;
    }
    gOipModel = nullptr;
    return confirmed;
}
