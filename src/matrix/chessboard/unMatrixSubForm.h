#pragma once
// The booking chessboard, the main page of bookings: rooms and places down
// the left, days or hours across the top, every order a bar. Around the
// matrix panel the page adds a search box for orders and clients, a toolbar,
// notice bars (filter, price mode, cleaning mode), menus of a cell and of a
// day and the quick filters of rooms; it keeps the matrix in step with the
// tables while it is visible (one refill 55 ms after a burst of changes) and
// answers the main window through the page interfaces.
//
// The commands of the toolbar and the menus are installed by their own unit
// (ChessboardCommandBodies); a command without a body stays hidden. The
// free-room finder comes through MatrixFilterFormExecuteHook likewise.
#include "forms/grid/unGridSubForm.h"
#include "matrix/chessboard/unOrderMatrixEx.h"
#include "shell/unTabFormInterfaces.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TComEdit;
class TGridSubForm;
class TGridFilter;
class TItfObject;
class TMatrixSubForm;
class TMainBar;
class TOrdersTable;

enum TChessboardCommand : int {
    // the toolbar
    cbcAddOrder,
    cbcAddServicesOrder,
    cbcChannelManagerSync,
    cbcCleaning,
    // the menu of a cell or bar
    cbcEdit,
    cbcResourcesParking,
    cbcSeparateOrder,
    cbcShowInTable,
    // the menu of a day
    cbcFilterFreeOnDate,
    cbcStartedOnDate,
    cbcWorkingOnDate,
    cbcFinishedOnDate,
    cbcCleaningOnDate,
    cbcPrintServicesOnDate,
    // the "more" menu
    cbcPriceDef,
    cbcPrice2,
    cbcPrice3,
    cbcPrice4,
    cbcPrice5,
    cbcPriceWeb,
    cbcCleaningMode,
    cbcPrintServices,
    cbcPrintClients,
    cbcPrintOrders,
    cbcPrintRosstat1KSR,
    cbcShowOrderKeys,
    cbcShowOrderClients,
    cbcCopyMatrixImage,
    ChessboardCommandCount
};

using TChessboardCommandBody = std::function<void(TMatrixSubForm *APage)>;
// The bodies of the chessboard's commands, by command.
std::array<TChessboardCommandBody, ChessboardCommandCount> &ChessboardCommandBodies();
// The free-room finder: edits the room filter; true when confirmed.
using TMatrixFilterFormExecute = std::function<bool(TMatrixFilterSpec &ASpec)>;
TMatrixFilterFormExecute &MatrixFilterFormExecuteHook();

// A list of orders found by a search, under a search box: read-only, its
// first shown column a little wider, its second sorted descending, no record
// chosen at first; the returned filter takes the found orders' identifiers.
TGridFilter *InitializeOrdersSearchList(TGridSubForm *AList, TOrdersTable *AOrders,
                                        TGridFormOptions AOptions);

class TMatrixSubForm : public QWidget,
                       public ITabFormMatrix,
                       public ITabFormDateTimeChange,
                       public ITabFormStatus,
                       public ITabFormSettings,
                       public ITabForm
{
    Q_OBJECT
public:
    explicit TMatrixSubForm(QWidget *AParent = nullptr);
    ~TMatrixSubForm() override;

    TOrderMatrixSubForm *Form() const { return FForm; }
    TOrderMatrixEx *Matrix() const;
    TMatrixFilter *QuickFilters() const;

    // ITabFormMatrix: the orders table's current order (other tables: false).
    bool ShowRecord(TTlmTable *ATable, const TID &AItem) override;
    bool FocusItem(const TID &AItemID) override { return FocusRoom(AItemID); }
    // ITabFormDateTimeChange
    void TodayChange() override;
    void MinutesChange() override;
    // ITabFormStatus
    QString GetFormStatus() override;
    TTabFormNotifyEvent GetOnFormStatusChange() override { return FOnFormStatusChange; }
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override;
    // ITabFormSettings
    void SettingsChange() override;
    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;

    // Scrolls to the current order, expands and focuses its row (the one of
    // ARoom among its rooms when given) and selects its bars; false when
    // none of its rooms has a row.
    bool ShowCurrentOrder(const TID &ARoom);
    bool FocusRoom(const TID &ARoom);

    // A quick filter or the room filter changed: the notice, the rows.
    void FilterApplied();
    // The rows were made again: the notice counts them.
    void RowsFilled();
    // The notice bar's text.
    QString FilterNoticeText() const;
    // The notice's click: asks, then drops every filter.
    void ResetFilterClick();
    // Price mode (price list 0, 2 to 5, 10) and cleaning mode with their
    // notice bars; the bars' clicks leave the modes.
    void SetPriceMode(bool AShow, int APriceNumber = 0);
    void SetCleaningMode(bool AShow);

    // The search box: fills and shows the result list (an empty text clears).
    void Search();
    void CloseSearchList();
    TComEdit *SearchBox() const { return FSearch; }
    TGridSubForm *SearchList() const { return FSearchForm; }
    const TIDs &SearchResult() const;

    QAction *Command(TChessboardCommand ACommand) const { return FCommands[ACommand]; }
    QMenu *CellMenu() const { return FCellMenu; }
    QMenu *DateMenu() const { return FDateMenu; }
    QMenu *MoreMenu() const { return FMoreMenu; }
    QToolBar *ToolBar() const { return FToolBar; }
    QAction *FilterAction() const { return FFilterAction; }
    TMainBar *FilterNotice() const { return FResetFilter; }
    TMainBar *PriceModeNotice() const { return FResetPriceMode; }
    TMainBar *CleaningModeNotice() const { return FResetCleaningMode; }
    // The commands follow their bodies, the modules and the user's rights.
    void UpdateCommands();
    // The cell menu as it opens: the bar commands follow the selected bar,
    // the cleaning types (offered on the focused day, made again only when
    // the types or that day changed) are marked for the focused room or
    // zone where a cleaning of the type is pending.
    void PrepareCellMenu();
    QList<QAction *> CleaningItems() const { return FCleaningItems; }
    // The user's templates of the group "Matrix" in the "more" menu, after
    // "Данные по клиентам...", made again as the menu opens.
    void FillTemplateItems();
    QList<QAction *> TemplateItems() const { return FTemplateItems; }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void CreateControls();
    QAction *AddCommand(TChessboardCommand ACommand, QMenu *AMenu, const QString &ACaption,
                        int AImage16 = -1);
    void UpdateCreateRowsLink();
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void ListenTables(bool AListen);
    void ApplyUserFilial();
    void ShowSearchList();
    // The order of the results list's row at a point of its viewport.
    TID SearchResultAt(const QPoint &APosition);
    // A click shows the order on the chessboard, a double click opens it.
    void SearchResultClick(const QPoint &APosition, bool ADouble);

    TOrderMatrixSubForm *FForm = nullptr;
    bool FFormShowing = false;
    bool FNextShowing = false;
    bool FResettingFilters = false;
    QPointer<TGridSubForm> FSearchForm;
    TGridFilter *FSearchFormFilter = nullptr;
    TTabFormNotifyEvent FOnFormStatusChange;

    TMainBar *FResetFilter = nullptr;
    TMainBar *FResetPriceMode = nullptr;
    TMainBar *FResetCleaningMode = nullptr;
    QWidget *FPanel = nullptr; // the search box and the toolbar, in the panel's top
    TComEdit *FSearch = nullptr;
    QToolBar *FToolBar = nullptr;
    QAction *FFilterAction = nullptr;
    QAction *FMoreAction = nullptr;
    QAction *FSep1 = nullptr;
    QAction *FSep2 = nullptr;
    QToolButton *FMoreButton = nullptr;
    QMenu *FCellMenu = nullptr;
    QMenu *FDateMenu = nullptr;
    QMenu *FMoreMenu = nullptr;
    QMenu *FPriceMenu = nullptr;
    QMenu *FMoreSubMenu = nullptr;
    QAction *FFindAction = nullptr;
    std::array<QAction *, ChessboardCommandCount> FCommands{};
    std::unique_ptr<TImageList> FCleaningImages;
    QList<QAction *> FCleaningItems;
    QList<QAction *> FTemplateItems;
    QAction *FCleaningItemsEnd = nullptr;
    int FCleaningItemsVersion = -1;
    TDateTime FCleaningItemsDate = -1;
    void RebuildCleaningItems(TDateTime ADate);
    // The focused day and room or cleaning zone row; false without one.
    bool FocusedPlace(TDateTime &ADate, bool &AZone, TID &APlace) const;
    // The versions of the tables read, as the last fill found them: a page
    // shown again over unchanged tables is not filled again.
    QList<int> FFilledVersions;
    QList<int> ReadTableVersions() const;
    QList<TTlmTable *> FRowTables;
    QList<TTlmTable *> FBarTables;
    // The bars' changes waiting for the deferred refill: the orders rows
    // changed, or anything more.
    QList<qint32> FTouchedOrders;
    bool FAllBarsTouched = false;
};
