#include "unOrdersView.h"

#include "base/cuLocalization.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "model/rights/unAccessItems.h"
#include "orders/unOrdersTable.h"
#include "shell/main/unMainForm.h"

namespace {

constexpr TLocalizedString sOvMatrix{u"Matrix", u"Сводка"};
const QString OvMatrixRight = QStringLiteral("All.Matrix");

bool OvHasReadAccessItem(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(AItemName);
}

} // namespace

void TForms::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    AItems.AddReadFeature(OvMatrixRight, LoadLocalizedString(sOvMatrix), 16);
}

void TForms::CreateNodes()
{
    TView::CreateNodes();
    TViewCell *cell = Container()->Columns(0)->AddCell();
    AddNode(cell->Add(FormClassOf<TMatrixSubForm>(), LoadLocalizedString(sOvMatrix), 16, 68,
                      OvHasReadAccessItem(OvMatrixRight)));
}

void RegisterOrdersView()
{
    RegisterView(10, ViewClassOf<TForms>());
    // The chessboard's link to the rooms, and its resources, open their
    // sections in the main window.
    OrderMatrixShowTableHook() = [](TTlmTable *ATable, const TID &AID, bool ATest) {
        TMainForm *main = MainForm();
        TViewsContainer *views = main ? main->ViewsContainer() : nullptr;
        if (!views || !views->FindItem(ATable))
            return false;
        if (!ATest)
            main->ShowTable(ATable, AID);
        return true;
    };
    // The order dialog shows its order on the chessboard.
    OrderFormHooks().ShowInMatrix = [](const TID &AOrder, const TID &AItem) {
        if (TMainForm *main = MainForm())
            main->ShowInMatrix(OrdersTable, AOrder, AItem, true, false, false);
    };
}
