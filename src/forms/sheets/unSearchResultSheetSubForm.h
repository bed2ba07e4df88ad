#pragma once
// The search result sheet: the page a tab shows after a search typed on the
// sections sheet or on this sheet. Large buttons above the list show only
// one table's hits; the list holds the sections and the records found, ten
// per section with "Еще..." for the rest. A click opens the section
// (filtered to the records found) or the record; with Ctrl held it opens in
// a background tab. An empty search box, a click on its picture or Escape go
// back to the sections sheet.
#include "forms/sheets/unSearchResultRules.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unTabFormInterfaces.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class TCanvas;
class TButtonsControl;
class TComEdit;
class TDifButton;
class TStyledPainter;
class TUserButton;
class TViewsContainer;

class TSearchResultSheetSubForm : public QWidget, public ITabForm, public ISearchPage
{
    Q_OBJECT
public:
    explicit TSearchResultSheetSubForm(QWidget *AParent = nullptr);
    ~TSearchResultSheetSubForm() override;

    void Initialize(TViewsContainer *AContainer);
    // Searches for the text of the search box.
    void Search();
    // ISearchPage: the text into the box, selected whole, and the search.
    void SearchFor(const QString &AText) override;

    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override { FFormShowing = AValue; }

    TSheetSubFormNavigateEvent OnNavigate;
    // Back to the sections sheet.
    std::function<void(QObject *ASender)> OnBack;

    // ---- what the controls do, as they call it
    void ShowOnlyTable(TTlmTable *ATable);
    void ExpandTable(TTlmTable *ATable);
    // Builds the list anew from the result.
    void BuildList();
    void OpenRow(int ARow, bool ACtrlHeld);

    // ---- for the tests and the screenshots
    TComEdit *SearchBox() const { return FSearch; }
    QScrollArea *ScrollBox() const { return FScroll; }
    TButtonsControl *List() const { return FList; }
    QLabel *NotFoundLabel() const { return FNotFound; }
    const QList<TUserButton *> &LargeButtons() const { return FLargeButtons; }
    const QList<TSearchResultRow> &Rows() const { return FRows; }
    const TSearchResult &Result() const { return FResult; }
    TTlmTable *TableOnly() const { return FTableOnly; }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateLargeButtons(const QList<TViewItem *> &ASections);
    void Layout();
    void SearchTyped();
    void MoveHot(bool AForward);
    void DrawRecordCaption(TDifButton *AButton, TCanvas &ACanvas, QRect &ARect, bool &AHandled);

    TViewsContainer *FContainer = nullptr;
    QScrollArea *FScroll = nullptr;
    QWidget *FContent = nullptr;
    TComEdit *FSearch = nullptr;
    QWidget *FLargeButtonsPanel = nullptr;
    QList<TUserButton *> FLargeButtons;
    QLabel *FNotFound = nullptr;
    TButtonsControl *FList = nullptr;
    TStyledPainter *FGroupPainter = nullptr, *FItemPainter = nullptr,
                   *FLargeButtonPainter = nullptr;
    TSearchResult FResult;
    QList<TSearchResultRow> FRows;
    TTlmTable *FTableOnly = nullptr;
    QList<TTlmTable *> FExpandedTables;
    Qt::KeyboardModifiers FClickModifiers;
    int FSavedScrollPos = 0;
    int FResizeLockCount = 0;
    bool FFormShowing = false;
};
