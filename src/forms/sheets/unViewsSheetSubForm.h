#pragma once
// The sections sheet: the page of a new tab. A search box on top and, below
// it, the sections of the program in the columns of the views container as
// link buttons (a large picture beside the first section of each cell), the
// user's own views under the section of their table, and in service mode the
// tools that compact the database and export and import every table as XML.
// A click opens a section in the current tab, with Ctrl in a background tab;
// typing and a pause in the search box opens the search result.
#include "forms/sheets/unViewsSheetRules.h"
#include "shell/unTabFormInterfaces.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QScrollArea;
class TComEdit;
class TItfObject;
class TPushStyler;
class TStaticStyler;
class TStyledPainter;
class TUserButton;
class TViewsContainer;

class TViewsSheetSubForm : public QWidget, public ITabForm, public ITabFormSettings
{
    Q_OBJECT
public:
    explicit TViewsSheetSubForm(QWidget *AParent = nullptr);
    ~TViewsSheetSubForm() override;

    void Initialize(TViewsContainer *AContainer);
    // Lays the buttons out anew (the sheet does this when shown after the
    // views changed, on settings change and 55 ms after a change of views).
    void Fill();
    int FillCount() const { return FFillCount; }

    // ITabForm, ITabFormSettings
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    void SettingsChange() override { Fill(); }

    TSheetSubFormNavigateEvent OnNavigate;
    TSheetSubFormSearchEvent OnSearch;

    // ---- what the buttons and commands do, as the controls call it
    bool ShowInactiveItems() const { return FShowInactiveItems; }
    void ShowInactive();
    // Opens what the button stands for (a section or a view).
    void Open(TUserButton *AButton, TViewsSheetOpenCommand ACommand, bool ACtrlHeld);
    // The pop-up menu as it shows for the button (actions enabled for it).
    QMenu *PreparePopup(TUserButton *AButton);
    void CreateTuned(TUserButton *AButton);
    void EditTuned(TUserButton *AButton);
    void DeleteTuned(TUserButton *AButton);
    void CompoundExecute();
    void ExportExecute();
    void ImportExecute();

    // ---- for the tests and the screenshots
    TComEdit *SearchBox() const { return FSearch; }
    QScrollArea *ScrollBox() const { return FScroll; }
    // The text button of a section, nullptr when the sheet does not show it.
    TUserButton *ItemButton(const TViewItem *AItem) const;
    // The picture button of a cell's first section, nullptr when none.
    TUserButton *ItemImageButton(const TViewItem *AItem) const;
    // The buttons of the views, in their order, and their identifiers.
    QList<TUserButton *> TunedButtons() const;
    TID TunedOfButton(const TUserButton *AButton) const;
    // The service tools: 0 compound, 1 import, 2 export (nullptr when absent).
    TUserButton *ServiceButton(int AIndex) const;
    TUserButton *ShowInactiveButton() const { return FShowInactiveButton; }
    QAction *CreateTunedAction() const { return FCreateTuned; }
    QAction *EditTunedAction() const { return FEditTuned; }
    QAction *DeleteTunedAction() const { return FDeleteTuned; }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    struct TButtonInfo {
        QPointer<TUserButton> Button;
        TViewItem *Item = nullptr; // a section's button
        TID TunedTable;            // a view's button
        bool Image = false;        // the picture beside the section
    };

    void CreateStyles();
    void ApplyStaticHeadStyle();
    TUserButton *AddButton(QWidget *AParent, TStyledPainter *APainter, const QString &ACaption,
                           int AImageIndex);
    void SetupItemButton(TUserButton *AButton, TViewItem *AItem);
    void Layout();
    void ScheduleFill();
    void TunedTablesNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);
    void SearchTyped();
    const TButtonInfo *InfoOf(const TUserButton *AButton) const;
    // The view of a button, located (raises when it is gone) and editable.
    TID LocateEditableTuned(TUserButton *AButton);

    TViewsContainer *FContainer = nullptr;
    QScrollArea *FScroll = nullptr;
    QWidget *FContent = nullptr;
    TComEdit *FSearch = nullptr;
    QList<QWidget *> FColumnPanels;
    QList<TButtonInfo> FButtons;
    QList<TUserButton *> FServiceButtons;
    TUserButton *FShowInactiveButton = nullptr;
    QMenu *FPopup = nullptr;
    QAction *FOpen = nullptr, *FOpenInNewTab = nullptr, *FOpenInBkTab = nullptr;
    QAction *FCreateTuned = nullptr, *FEditTuned = nullptr, *FDeleteTuned = nullptr;
    QPointer<TUserButton> FPopupButton;

    TPushStyler *FTunedStyler = nullptr, *FHeadImageStyler = nullptr;
    TStaticStyler *FHeadStaticStyler = nullptr, *FHeadStaticImageStyler = nullptr;
    TStyledPainter *FHeadItemPainter = nullptr, *FItemPainter = nullptr;
    TStyledPainter *FHeadStaticItemPainter = nullptr, *FHeadImagePainter = nullptr;
    TStyledPainter *FHeadStaticImagePainter = nullptr, *FTunedItemPainter = nullptr;

    Qt::KeyboardModifiers FClickModifiers;
    bool FFormShowing = false;
    bool FShowInactiveItems = false;
    bool FTableHeld = false;
    int FResizeLockCount = 0;
    int FTunedTablesChangeCount = 0;
    int FFillCount = 0;
};
