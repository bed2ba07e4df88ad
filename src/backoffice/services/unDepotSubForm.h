#pragma once
// The warehouse page of the services section: the stock per good with its
// counts above, the receipts of the selected good below, receipts added
// through their dialog and moved by the page's commands.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unAddFormParams.h"
#include "shell/unTabFormInterfaces.h"

#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;
class TDepotInstsTable;
class TDepotStockTable;
class TGridSubForm;
class TRefGridFilter;
class TUserButton;

class TDepotSubForm : public QWidget, public ITabForm, public ITabFormStatus, public ITabFormSettings
{
    Q_OBJECT
public:
    explicit TDepotSubForm(QWidget *AParent = nullptr);
    ~TDepotSubForm() override;

    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    // ITabFormStatus: the receipts grid's
    QString GetFormStatus() override;
    TTabFormNotifyEvent GetOnFormStatusChange() override;
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override;
    // ITabFormSettings
    void SettingsChange() override;

    TDepotStockTable *Stock() const { return FStock.get(); }
    TGridSubForm *StockGrid() const { return FStockGridSubForm; }
    TGridSubForm *InstsGrid() const { return FDepotInstsGridSubForm; }
    bool Instances() const { return FInstances; }

    // The commands.
    void Recount();
    void AddReceipt();
    void StockCellDblClick(bool AEmployee, bool ADepot);
    void StockSelectionChanged();
    void Move(int AMove);

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void CreateGrids();
    void FitInfoHeight();
    TDepotInstsTable *Insts() const;

    bool FFormShowing = false;
    std::unique_ptr<TDepotStockTable> FStock;
    TUserButton *btInfo = nullptr;
    QSplitter *spl1 = nullptr;
    TGridSubForm *FStockGridSubForm = nullptr;
    TGridSubForm *FDepotInstsGridSubForm = nullptr;
    int FStockVersion = -1;
    bool FInstances = false;
    TRefGridFilter *FServiceGridFilter = nullptr;
    TTabFormNotifyEvent FOnFormStatusChange;
};

// The receipts' executors: adding only through the page; the record dialog.
bool DepotInstFormExecuteAdd(TAddFormParams &AParams);
bool DepotInstFormExecuteEdit(TEditFormParams &AParams);

// The dialog of a receipt; true on OK with the records added.
bool DepotAddFormExecute(const QString &ACaption, const TID &AService, TIDs &AAddedInsts);
// Tests replace the dialog and the questions of the moves.
struct TDepotFormHooks {
    std::function<bool(const QString &ACaption, const TID &AService, TIDs &AAdded)> AddForm;
    std::function<bool(TID &AEmployee)> PickEmployee;
    std::function<bool(double &ACount, double AMax)> AskCount;
    std::function<bool(const QString &AQuestion)> Confirm;
    std::function<bool(TMoney &APrice)> AskPrice;
    std::function<void(const QStringList &AMessages)> ShowMessages;
};
TDepotFormHooks &DepotFormHooks();
