#pragma once
// The start page "Старт": the organisation's logo and name, the order
// search, the add-order button and today's printouts above five buttons that
// count today's orders by situation, each filtering the orders grid below;
// with the document watch on, a sixth button counts the persons whose
// documents run out. The counts follow the orders and the settings through a
// deferred recount, so a burst of changes recounts once.
#include "backoffice/sections/unSummaryCounts.h"
#include "base/knots/cuNode.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unViews.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class TDifButton;
class TGridFilter;
class TGridFilters;
class TGridSubForm;
class TPersonDocumentLimitsWatchView;
class TStyledPainter;
class TTlmTable;
class TUserButton;

class TSummarySubForm : public QWidget, public ITabFormDateTimeChange, public ITabForm
{
    Q_OBJECT
public:
    explicit TSummarySubForm(QWidget *AParent = nullptr);
    ~TSummarySubForm() override;

    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    // ITabFormDateTimeChange
    void TodayChange() override;
    void MinutesChange() override {}

    // Counts, filters and the checked button's filters on the grid.
    void Recount();
    // The search of the box's text into the results list.
    void Search();
    void CloseSearch();

    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    TGridSubForm *SearchForm() const { return FSearchForm; }
    QLineEdit *SearchBox() const { return FSearch; }
    QLabel *CaptionLabel() const { return FCaption; }
    QMenu *MoreMenu() const { return FMoreMenu; }
    TUserButton *AddOrderButton() const { return FAddOrder; }
    const TSummaryCounts &Counts() const { return FCounts; }
    int RecountCount() const { return FRecountCount; }
    // The grid command of a count button; -1 before the first showing.
    int CountCommand(int AButton) const { return FCountCommands[size_t(AButton)]; }
    // -1 without the documents button.
    int PersonDocumentLimitsButtonIndex() const { return FPersonDocumentLimitsButtonIndex; }
    // The checked count button (the first when none is).
    int CheckedButton() const;
    // Checks a count button and filters the grid by it.
    void CheckButton(int AButton);

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void Listen(bool AListen);
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void FillHeader();
    void LayoutTop();
    // The count tiles narrowed to the page's width.
    void FitCountButtons();
    void ApplyFilters(int AButton);
    void DrawCommandImage(TDifButton *AButton, QPainter &APainter, const QRect &ARect);
    void UpdateSearchImage();
    void ShowSearchForm();
    // The focused order of the grid the menu was opened on.
    TID CurrentOrder() const;
    void OpenOrder(const TID &AID);
    void PrintGrid();

    bool FFormShowing = false;
    bool FCommandsAdded = false;
    bool FPaintersSet = false;
    QWidget *FTop = nullptr;
    QLabel *FLogo = nullptr;
    QLabel *FCaption = nullptr;
    TUserButton *FAddOrder = nullptr;
    TUserButton *FMore = nullptr;
    QLineEdit *FSearch = nullptr;
    QAction *FSearchImage = nullptr;
    QTimer *FSearchDelay = nullptr;
    TStyledPainter *FLargeButtonPainter = nullptr;
    QMenu *FGridMenu = nullptr;
    QAction *FMiEdit = nullptr;
    QAction *FMiShowInMatrix = nullptr;
    QAction *FMiShowInTable = nullptr;
    QMenu *FMoreMenu = nullptr;
    TGridSubForm *FSearchForm = nullptr;
    TGridFilter *FSearchFormFilter = nullptr;
    TGridSubForm *FGridSubForm = nullptr;
    // The grid whose menu is open.
    TGridSubForm *FMenuGrid = nullptr;
    std::array<std::unique_ptr<TGridFilters>, SummaryButtonCount> FFilters;
    std::array<int, SummaryButtonCount> FCountCommands{-1, -1, -1, -1, -1};
    TSummaryCounts FCounts;
    int FPersonDocumentLimitsButtonIndex = -1;
    int FRecountCount = 0;
    QList<TTlmTable *> FListened;
    TPersonDocumentLimitsWatchView *FWatch = nullptr;
};

// The view of the start page: the read right "Summary" and the first section.
class TSummaryView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

void RegisterSummaryView();
