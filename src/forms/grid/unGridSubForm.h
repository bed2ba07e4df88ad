#pragma once
// TGridSubForm: the grid that section pages and record dialogs embed to list
// one table. The host creates it, sets it up (Initialize, InitializeEx), adds
// its commands and handlers, and switches FormShowing on while it is visible.
// The widgets here only wire TGridCore (set-up, filling, selection, command
// state) to the view, the header, the footer and the command bar.
//
//   auto *grid = new TGridSubForm(page);
//   grid->Core().Initialize(ClientsTable, {gfoHideImportButton});
//   grid->Core().AddCommand(u"Звонок"_s, {}, 12, onCall, cpAfterEdit);
//   grid->SetFormShowing(true);
#include "forms/grid/unGridCore.h"
#include "shell/unTabFormInterfaces.h"

#include <QWidget>

class QMenu;
class QLabel;
class QLineEdit;
class TButtonsControl;
class TDifButton;
class TGridFooter;
class TGridTreeView;
class TUserButton;
class QEvent;
class TTlmField;

// The pictures of a search box in the 16-pixel list: the magnifier while the
// box is empty, the cross that empties it.
constexpr int SearchBoxImage = 35;
constexpr int SearchBoxClearImage = 157;

class TGridSubForm : public QWidget,
                     public ITabFormEditing,
                     public ITabFormStatus,
                     public ITabFormSettings,
                     public ITabForm
{
    Q_OBJECT
public:
    explicit TGridSubForm(QWidget *AParent = nullptr);
    ~TGridSubForm() override;

    TGridCore &Core() { return *FCore; }
    TGridTreeView *TreeList() const { return FTreeList; }
    TGridFooter *Footer() const { return FFooter; }
    TButtonsControl *CommandBar() const { return FCommandBar; }
    QLineEdit *SearchBox() const { return FTextFilter; }
    QMenu *MoreMenu() const { return FMoreMenu; }
    const QList<QAction *> &TemplateActions() const { return FTemplateActions; }
    // The control made for an added command (a bar button's action or a menu
    // item), nullptr before the first showing.
    QObject *Commands(int AIndex) const;
    // The command bar's button of an added command, nullptr when it has none
    // (a menu item, or before the first showing).
    TDifButton *CommandButton(int AIndex) const
    {
        return AIndex >= 0 && size_t(AIndex) < FCommandButtons.size() ? FCommandButtons[size_t(AIndex)]
                                                                      : nullptr;
    }
    // The command bar's button of a standard action, nullptr when not made.
    TDifButton *ActionButton(TGridAction AAction) const;

    // ITabFormEditing
    void Cancel() override { FCore->Cancel(); }
    void Post() override { FCore->Post(); }
    // ITabFormStatus
    QString GetFormStatus() override { return FCore->FormStatus(); }
    TTabFormNotifyEvent GetOnFormStatusChange() override { return FCore->OnFormStatusChange; }
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override;
    // ITabFormSettings
    void SettingsChange() override { FCore->SettingsChange(); }
    // ITabForm
    bool GetFormShowing() override { return FCore->FormShowing(); }
    void SetFormShowing(bool AValue) override;

    // The grid a command was sent from: the sender itself, or the nearest
    // grid that holds the sending control (a menu's button, a bar's button).
    static TGridSubForm *FromSender(QObject *ASender);

    // At least the width of the command bar and, right of it, a search box
    // with room to type in.
    QSize minimumSizeHint() const override;
    // The width at the info bar's right that the owner covers with its own
    // controls: the info's text stays left of it. Set before showing.
    void SetInfoReservedWidth(int AValue) { FInfoReservedWidth = AValue; }

    // Places the search box beside the command bar and tells the host's
    // layout the width they need; the owner calls it after it resized the
    // bar's buttons.
    void LayoutTopPanel();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void BuildCommandBar();
    void ApplyCommands();
    // The width the command bar and the search box need; 0 without a bar.
    int TopPanelWidth() const;
    void FitInfoHeight();
    void CreateSearchBox();
    // The box's image follows its text (clear while it holds text).
    void UpdateSearchBoxImage();
    TDifButton *AddActionButton(TGridAction AAction);
    TDifButton *AddCommandButton(int AIndex);
    void AddSeparator(bool AVisible = true);
    // "Открыть архив" gets its button once it shows.
    void UpdateLoadArchivesButton();

    std::unique_ptr<TGridCore> FCore;
    TUserButton *FInfo = nullptr;
    int FInfoReservedWidth = 0;
    QWidget *FTopPanel = nullptr;
    TButtonsControl *FCommandBar = nullptr;
    QLineEdit *FTextFilter = nullptr;
    QAction *FTextFilterImage = nullptr;
    TUserButton *FResetFilter = nullptr;
    TGridTreeView *FTreeList = nullptr;
    TGridFooter *FFooter = nullptr;
    QMenu *FMoreMenu = nullptr;
    bool FCommandBarBuilt = false;
    // The width the top panel's controls need, as last told to the layout.
    int FTopPanelWidth = 0;
    std::array<TDifButton *, GridActionCount> FActionButtons{};
    std::array<QAction *, GridActionCount> FMenuActions{};
    std::vector<QObject *> FCommandControls;
    std::vector<TDifButton *> FCommandButtons;
    // The print-by-template items (and folders) of the "more" menu.
    QList<QAction *> FTemplateActions;
    TDifButton *FSeparatorButton = nullptr;
    // The separator stands for the minor-fields toggle or the commands after
    // the "more" button.
    bool FSeparatorNeeded = false;
};

// The grid that holds the sender; nullptr when none.
TGridSubForm *GridSubFormFromSender(QObject *ASender);

// A left click on a cell of AField in the grid's list (an event its
// viewport's filter sees): true with the clicked record's identifier.
bool GridFieldCellClicked(TGridSubForm *AGrid, QObject *AWatched, QEvent *AEvent,
                          TTlmField *AField, TID &AID);
