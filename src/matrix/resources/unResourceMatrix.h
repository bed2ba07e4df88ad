#pragma once
// The resource matrix "Сводка по ресурсам": the resources (a sauna, parking
// places) down the left, grouped by resource type when there are types,
// time across the top, and every resource-use order a bar. Selecting a
// period on a resource makes a new resource-use order; the attachments of a
// booking can send the user here, and the next order made is then charged
// to that booking and the user returns to the chessboard.
//
// Its classes bear the names of the chessboard's (TOrderMatrixEx,
// TOrderLayer) in a namespace of their own.
#include "base/values/cuMoney.h"
#include "matrix/panel/unOrderMatrixSubForm.h"
#include "shell/unTabFormInterfaces.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class TItfObject;
class TTlmTable;

namespace ResourceMatrix
{

// A resource type group.
class TMatrixNodeCategory : public TMatrixNodeWithActualPeriod
{
public:
    using TMatrixNodeWithActualPeriod::TMatrixNodeWithActualPeriod;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeCategory"); }
};

// One resource.
class TMatrixNodeLeaf : public TMatrixNodeWithActualPeriod
{
public:
    using TMatrixNodeWithActualPeriod::TMatrixNodeWithActualPeriod;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeLeaf"); }
};

// A resource-use order.
class TOrderLayer : public TCustomOrderLayer
{
public:
    TMoney FPrice;
    TMoney FPriceReceived;
    QString FNotes;
    QString Hint() const override;
};

// The unpaid share of an order charged to nobody, by the mode of
// "OrderLayerUnexecutedFull": none in mode 3 or when fully paid; all in mode
// 1, for a price of 0 or an overpaid order; else the unpaid share.
double ResourceBarUnexecuted(int AMode, bool AFullPriceReceived, TMoney ASumm, TMoney AReceived);
// "• 10:00 10.03.2026 – 12:00 10.03.2026", the text and the notes below.
QString ResourceBarHint(const TDateTimePeriod &APeriod, const QString &AText, const QString &ANotes);

class TOrderMatrixEx : public TFormOrderMatrix
{
public:
    TOrderMatrixEx();
    // The booking the next order made here is charged to; empty normally.
    const TID &AutoAttachToOrder() const { return FAutoAttachToOrder; }
    void SetAutoAttachToOrder(const TID &AValue) { FAutoAttachToOrder = AValue; }

    void DoFillNodes(const QStringList &ACollapsed) override;
    void DoFillLayers() override;
    void SelectionDone() override;
    void ExecuteOrderLayer(TCustomOrderLayer *ALayer) override;

    // The row of a resource; nullptr when it has none.
    TMatrixNodeLeaf *LeafNode(const TID &AResource) const;
    // After a new order was saved (the resource-use orders table on it): the
    // bars again, the order selected, and back to the chessboard when the
    // order was to be charged to a booking.
    void OrderAdded();

private:
    TID FAutoAttachToOrder;
};

// What the page asks of the main window; empty until the orders view sets it.
struct TResourceMatrixHooks {
    // Makes the first sheet active with the section of that caption; the
    // section's page, nullptr when there is no such section.
    std::function<QWidget *(const QString &ACaption)> ShowSection;
};
TResourceMatrixHooks &ResourceMatrixHooks();

} // namespace ResourceMatrix

class TResourceMatrixSubForm : public QWidget,
                               public ITabFormDateTimeChange,
                               public ITabFormSettings,
                               public ITabForm
{
    Q_OBJECT
public:
    explicit TResourceMatrixSubForm(QWidget *AParent = nullptr);
    ~TResourceMatrixSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    void SettingsChange() override;
    void TodayChange() override;
    void MinutesChange() override;

    // The next order made on this page is charged to the booking.
    void SetAutoAttachToOrder(const TID &AOrder);
    void FillMonths() {}

    TOrderMatrixSubForm *Form() const { return FForm; }
    ResourceMatrix::TOrderMatrixEx *Matrix() const;
    QToolBar *ToolBar() const { return tbr1; }
    QAction *AddOrderAction() const { return tbAddOrder; }
    QAction *PrintAction() const { return tbPrint; }
    QMenu *CellMenu() const { return pm1; }
    QAction *EditAction() const { return miEdit; }
    QAction *ShowInTableAction() const { return miShowInTable; }
    // The toolbar's commands.
    void AddOrderClick();
    void PrintClick();
    void UpdateCellMenu();

private:
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1);
    void ListenTables(bool AListen);
    void UpdateCreateRowsLink();
    ResourceMatrix::TOrderLayer *SelectedLayer() const;

    TOrderMatrixSubForm *FForm = nullptr;
    bool FFormShowing = false;
    QList<TTlmTable *> FListened;
    QToolBar *tbr1 = nullptr;
    QAction *tbAddOrder = nullptr;
    QAction *tbPrint = nullptr;
    QMenu *pm1 = nullptr;
    QAction *miEdit = nullptr;
    QAction *miShowInTable = nullptr;
};

// The caption of the resource matrix's section.
extern const QString ResourceMatrixCaption;
