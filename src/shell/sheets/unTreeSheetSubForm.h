#pragma once
// The section tree sheet: a page of the main window with the tree of
// sections on the left, inside a split box, and the form of the chosen
// section on the right. Under a section whose item names a tuned-tables root
// table the tree lists the user-defined views of that table marked to be
// shown. Each section's form is made once, on first use, and kept while the
// sheet lives; the sheet keeps its own back and forward history and passes
// the page interfaces on to the shown form.
#include "shell/sheets/unTreeSheetRules.h"
#include "shell/unTabFormInterfaces.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QScrollArea;
class TButtonsControl;
class TDifButton;
class TItfObject;
class TPushStyler;
class TSplitBox;
class TStyledPainter;
class TViewNode;
class TViewsContainer;

class TTreeSheetSubForm : public QWidget,
                          public ITabForm,
                          public ITabFormStatus,
                          public ITabFormHistory,
                          public ITabFormSettings,
                          public ITabFormEditing,
                          public ITabFormDateTimeChange
{
    Q_OBJECT
public:
    explicit TTreeSheetSubForm(QWidget *AParent = nullptr);
    ~TTreeSheetSubForm() override;

    // Sets the sheet up on the views of the session; in service mode every
    // table of the open database without a section gets one in the
    // container's administration cell.
    void Initialize(TViewsContainer *AViewsContainer);
    void SetActiveNode(TViewNode *ANode, const TID &ATunedTable, bool AManageNavigation,
                       bool AForceChanged);
    TViewNode *ActiveNode() const { return FActivePlace.second; }
    const TID &ActiveTunedTable() const { return FActivePlace.first; }
    // The cached form of the active node and tuned table.
    QWidget *ActiveForm() const;
    TSheetSubFormNavigateEvent OnNavigate;

    // The tree: fills it again now (the sheet does this when shown and after
    // a change of the user-defined views).
    void FillTree();
    const QList<TTreeSheetEntry> &Entries() const { return FEntries; }
    TButtonsControl *Buttons() const { return FButtons; }
    TSplitBox *SplitBox() const { return FSplit; }
    QWidget *EmptyCategoryPanel() const { return FEmpty; }
    // Expands or collapses an entry with subs, or all of them.
    void SetEntryExpanded(int AIndex, bool AValue);
    void SetAllExpanded(bool AValue);
    // The entry behind a button; -1 for none.
    int EntryOfButton(const TDifButton *AButton) const;
    int ButtonOfEntry(int AEntry) const { return AEntry; }

    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    // ITabFormStatus
    QString GetFormStatus() override;
    TTabFormNotifyEvent GetOnFormStatusChange() override { return FOnFormStatusChange; }
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override
    {
        FOnFormStatusChange = std::move(AValue);
    }
    // ITabFormHistory
    bool CanGoForward() override { return FHistory.CanGoForward(); }
    bool CanGoBack() override { return FHistory.CanGoBack(); }
    TTabFormNotifyEvent GetOnUpdateNavigationButtons() override
    {
        return FOnUpdateNavigationButtons;
    }
    void GoForward() override;
    void GoBack() override;
    void SetFreeTopLeftArea(int AWidth, int AHeight) override;
    void SetOnUpdateNavigationButtons(TTabFormNotifyEvent AValue) override
    {
        FOnUpdateNavigationButtons = std::move(AValue);
    }
    // ITabFormSettings, ITabFormEditing, ITabFormDateTimeChange: to the
    // active form when it offers them.
    void SettingsChange() override;
    void Cancel() override;
    void Post() override;
    void TodayChange() override;
    void MinutesChange() override;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    struct TCachedForm {
        TTreeSheetPlace Place;
        QPointer<QWidget> Form;
        bool Made = false;
    };

    void CreateControls();
    void RebuildButtons();
    void UpdateButtonsVisibility();
    void LayoutContent();
    void ReadTreeWidth();
    void WriteSettings();
    QWidget *FormOf(const TTreeSheetPlace &APlace, bool AMake);
    void TunedTablesNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);
    void ButtonClicked(TDifButton *AButton);
    void ShowContextMenu(TDifButton *AButton, const QPoint &AGlobalPos);
    void FireEvents();

    TViewsContainer *FViewsContainer = nullptr;
    TSplitBox *FSplit = nullptr;
    QScrollArea *FScroll = nullptr;
    TButtonsControl *FButtons = nullptr;
    TPushStyler *FStyler = nullptr;
    TStyledPainter *FPainter = nullptr;
    QWidget *FEmpty = nullptr;
    QMenu *FMenu = nullptr;
    QList<TTreeSheetEntry> FEntries;
    TTreeSheetPlace FActivePlace{TID(), nullptr};
    TTreeSheetHistory FHistory;
    QList<TCachedForm> FForms;
    bool FFormShowing = false;
    bool FShownBefore = false;
    bool FTableHeld = false;
    int FSeenTunedVersion = -1;
    int FTopMargin = 0;
    TTabFormNotifyEvent FOnFormStatusChange;
    TTabFormNotifyEvent FOnUpdateNavigationButtons;
};
