#pragma once
// The record window: the one window in which any record of any table is
// added, copied or edited. Its tabs carry generated field rows (TWrapperDB),
// prepared panels, sub-table grids, user-defined fields, the record's files
// and its history; below them OK, Cancel and the "More" button with the
// record commands. Every control that shows a field is tied to it by a bind;
// the window shows the record through the binds, checks them and writes them
// back in one transaction that leaves nothing behind when a step fails.
//
// A small dialog derives from TSimpleEditForm:
//
//   auto *form = new TSimpleEditForm();
//   form->Initialize(table);
//   TWrapperDB *rows = form->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
//   AddField(rows, table->NameField(), woWidthFull);
//   form->ExecuteEdit(TEditFormParams(table, id), table->TableCaption());
//
// A large dialog creates a TEditForm, passes itself as the satellite form
// with its handlers (Initialize with the events), adds its tabs and calls
// ExecuteAdd or ExecuteEdit; it calls ApplyValues, NeedChangesApplied and
// NeedRecordExisting itself where its commands need the record stored.
#include "base/values/cuDateTime.h"
#include "engine/services/unRecordSaveConflict.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/pickers/unGridForm.h"

#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class TChromeTabs;
class TEditForm;
class TGridSubForm;
class TViewItem;
class TTlmCustomRefField;
class TUserButton;
class TUserDataFieldsSubForm;

enum TEditFormOption : unsigned {
    efoNoFiles = 1,       // no Files tab
    efoNoHistory = 2,     // no History tab
    efoMaximized = 4,     // centred at creation, maximised when shown
    efoPreMaximized = 8,  // the monitor's size less 100 by 120, not maximised
    efoHeightSmall = 16,  // the tab area starts 380 high
    efoDisableDelete = 32 // the delete command is always disabled
};
using TEditFormOptions = unsigned;

struct TEditFormViewParams {
    TEditFormOptions Options = 0;
    TDateTime ActualOnDate = 0; // 0: today by the corrected clock
    static TEditFormViewParams Create(TEditFormOptions AOptions, TDateTime AActualOnDate = 0)
    {
        return {AOptions, AActualOnDate};
    }
};

enum TEditFormState { efsPrepare, efsShowing };

using TEditFormNotifyEvent = std::function<void(TEditForm *ASender)>;
using TEditFormShowValuesEvent = std::function<void(TEditForm *ASender, bool AIsRecordCopy)>;
using TEditFormUpdateCaptionEvent = std::function<void(TEditForm *ASender, QString &ACaption)>;

class TEditFormTabObject;
using TEditFormTabEvent = std::function<void(TEditFormTabObject *ASender)>;

// One tab: its panel and its show and hide events.
class TEditFormTabObject
{
public:
    QWidget *Panel = nullptr;
    TWrapperDB *Wrapper = nullptr; // the field rows of a wrapper tab
    TEditFormTabEvent OnShow;
    TEditFormTabEvent OnHide;
};

// A tab listing the records of a sub-table that point to the edited record.
class TEditFormSubTable
{
public:
    TTlmCustomRefField *SubTableField = nullptr;
    std::function<void(TGridSubForm *AGrid)> InitProc;
    // May change the identifier the grid is filtered by.
    std::function<void(TGridSubForm *AGrid, TID &ARecordID)> RecordProc;
    // The grid's info text, options and columns kept hidden (besides the
    // link itself), given before the tab first shows.
    QString Info;
    TGridFormOptions Options;
    TTlmFieldDynArray HiddenFields;
    // The section item whose commands, filters and events the grid takes,
    // asked for when the tab first shows; none gives the table's plain grid.
    std::function<TViewItem *()> ViewItem;
    TGridSubForm *GridSubForm = nullptr;
};

// The panels of other units the window shows in its standard tabs, and the
// record commands they bring; each is empty until its unit installs it, and
// the tab or command stays away meanwhile. A panel widget that implements
// ITabForm is told when it shows; the files panel receives the drag and drop
// events the window gets.
struct TEditFormHooks {
    // The record's attached files (the folder is the table name + "Files/",
    // the names start with the record's identifier and "-"; before any change
    // it calls the window's NeedRecordExisting).
    std::function<QWidget *(TEditForm *AForm, QWidget *AParent)> FilesPanel;
    // The change history of the records (after an undo it closes the window;
    // before one it calls NeedChangesApplied).
    std::function<QWidget *(TEditForm *AForm, QWidget *AParent, TTlmTable *ATable,
                            const TIDs &AIDs)>
        HistoryPanel;
    // The event picker titled "Выберите событие"; true with the chosen event.
    std::function<bool(const QString &ACaption, TTlmTable *ATable, int &AEventID)> EventPicker;
    // Attaches the record to the chat view.
    std::function<void(TTlmTable *ATable, const TID &ARecord)> SendToChat;
    // The orders bound to the current order (the history of an order table).
    std::function<TIDs(TTlmTable *ATable)> BindedOrders;
};
TEditFormHooks &EditFormHooks();

// The question before leaving changed values: mrYes, mrNo or mrCancel.
// Tests replace it; empty: TGlobal::PromptSaveOnExit.
void SetEditFormPromptSaveOnExit(std::function<int(const QString &AMessage)> AProc);

class TEditForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TEditForm(QWidget *AParent = nullptr);
    ~TEditForm() override;

    void Initialize(QObject *ASatelliteForm, TTlmTable *ATable, TEditFormNotifyEvent AOnNewRecord,
                    TEditFormShowValuesEvent AOnShowValues, TEditFormNotifyEvent AOnCheckValues,
                    TEditFormNotifyEvent AOnApplyValues, TEditFormNotifyEvent AOnAfterApply,
                    TEditFormNotifyEvent AOnAfterTransaction,
                    const TEditFormViewParams &AViewParams = {});

    // ---- tabs (the window's panels)
    TEditFormTabObject *AddTab(const QString &ACaption, int AImageIndex, int AMinWidth,
                               TEditFormTabEvent AOnTabShow = {}, TEditFormTabEvent AOnTabHide = {});
    // A prepared panel moved into a new tab: the tab area takes its size.
    TEditFormTabObject *AddTab(const QString &ACaption, QWidget *ASource, int AImageIndex,
                               int AMinWidth, TEditFormTabEvent AOnTabShow = {},
                               TEditFormTabEvent AOnTabHide = {});
    // A tab with field rows; APaddings: paddings of two spacing units.
    TEditFormTabObject *AddWrapper(const QString &ACaption, int AImageIndex, int AMinWidth,
                                   bool APaddings, TEditFormTabEvent AOnTabShow = {},
                                   TEditFormTabEvent AOnTabHide = {});
    TWrapperDB *AddWrapper(QWidget *AParent, bool APaddings, TWrapOptions AOptions = {});
    TEditFormTabObject *AddSubTableTab(const QString &ACaption, int AImageIndex,
                                       TTlmCustomRefField *ASubTableField,
                                       std::function<void(TGridSubForm *)> AInitProc,
                                       std::function<void(TGridSubForm *, TID &)> ARecordProc = {},
                                       TEditFormTabObject *ATab = nullptr);
    void AddUserDataFieldsTabs();
    void AddFilesTab();
    QString GetTabCaption(TEditFormTabObject *ATab) const;
    void SetTabCaption(TEditFormTabObject *ATab, const QString &ACaption, int AImageIndex);
    void SetTabVisible(TEditFormTabObject *ATab, bool AVisible);
    bool TabVisible(TEditFormTabObject *ATab) const;
    QWidget *GetTabContainerControl(TEditFormTabObject *ATab) const { return ATab->Panel; }
    TEditFormTabObject *ActiveTab() const { return FActiveTab; }
    void SetActiveTab(TEditFormTabObject *ATab);
    int ActiveTabIndex() const;
    void SetActiveTabIndex(int AIndex);
    int TabCount() const { return int(FTabs.size()); }
    TEditFormTabObject *Tabs(int AIndex) const { return FTabs[size_t(AIndex)].get(); }
    bool TabsVisible() const { return FTabsVisible; }
    void SetTabsVisible(bool AValue);
    QWidget *BottomPanel() const { return FBottomPanel; }
    void SetBottomPanel(QWidget *APanel);
    TEditFormTabObject *FilesTab() const { return FFilesTab; }
    QWidget *FilesSubForm() const { return FFilesSubForm; }
    TEditFormTabObject *HistoryTab() const { return FHistoryTab; }
    QWidget *HistorySubForm() const { return FHistorySubForm; }
    int SubTableCount() const { return int(FSubTables.size()); }
    TEditFormSubTable *SubTables(int AIndex) const { return FSubTables[size_t(AIndex)].get(); }
    void InitTabFormMargins(QWidget *ATabForm);
    QSize InitialTabSize() const { return FInitialTabSize; }
    // The size the window takes where the screen has room for it: its pages
    // at their widest asked width (wider where their controls need it) and
    // as high as the fullest of them needs (a page made at a size of its own
    // keeps that height), its tabs, buttons and bottom panel.
    QSize NaturalSize() const;
    // The height of the tab area that shows every visible page whole at
    // AWidth, at least EditFormLeastTabHeight.
    int ContentTabHeight(int AWidth) const;
    // The width of the tab area, at least AWidth, that shows the controls of
    // a fixed width of every visible page of field rows side by side.
    int ContentTabWidth(int AWidth) const;
    TChromeTabs *TabStrip() const { return FChromeTabs; }
    // Lays the window's parts out (the strip, the panels, the buttons).
    void LayoutControls();

    // ---- running
    // Modal mode: true when the record was stored; modeless: false at once.
    bool ExecuteAdd(const TAddFormParams &AParams, const QString &ACaption);
    void ExecuteEdit(const TEditFormParams &AParams, const QString &ACaption);
    // Checks and stores; raises on any failure, and then nothing is stored.
    // A record another workstation (or window) changed since the window read
    // it: the fields the window left as they were keep the other's values;
    // where both changed the same field the user is asked (who changed it
    // and when) to keep the other's change, and the window reads the record
    // again keeping the user's other changes (then EAbort: nothing stored),
    // or to write over it.
    void ApplyValues();
    void btOKClick();
    void btCancelClick();
    void ForceClose();
    // Esc and the dialog's own rejection close the window as its X does:
    // the same question, and the window unregistered and freed.
    void reject() override;
    // A new record is stored first (after a question); an edited one with
    // changes likewise. No aborts silently.
    void NeedChangesApplied();
    void NeedRecordExisting();
    void LockCheckValues() { ++FCheckValuesLockCount; }
    void UnlockCheckValues() { --FCheckValuesLockCount; }
    void SetCaption(const QString &ACaption);
    void UpdateCaption();
    void SetChanged();
    void SetBarcodeControl(QWidget *AControl);

    // ---- the record commands
    void SendToChat();
    void CallTrigger();
    // Fires the event picked by "Вызвать событие..." for the record, run by
    // hand; dialogs with parameters of their own (the order) replace it.
    virtual void FireTrigger(int AEvent);
    void DeleteRecord();

    // ---- state
    const TAddFormParams &AddFormParams() const { return FAddFormParams; }
    const TEditFormParams &EditFormParams() const { return FEditFormParams; }
    bool Appending() const { return FAppending; }
    bool Editing() const { return !FAppending; }
    bool IsRecordCopy() const { return FIsRecordCopy; }
    bool Applyed() const { return FApplyed; }
    TBinds *Binds() const { return FBinds.get(); }
    TEditFormState FormState() const { return FFormState; }
    TCustomWrap *InitialControl() const { return FInitialControl; }
    void SetInitialControl(TCustomWrap *AValue) { FInitialControl = AValue; }
    QWidget *InitialControl2() const { return FInitialControl2; }
    void SetInitialControl2(QWidget *AValue) { FInitialControl2 = AValue; }
    bool ReadOnly() const;
    void SetReadOnly(bool AValue);
    const TID &RecordID() const { return FRecordID; }
    // The stored values of the edited record as the window last read or
    // saved it.
    const TRecordReadValues &ReadValues() const { return FReadValues; }
    QObject *SatelliteForm() const { return FSatelliteForm; }
    TTlmTable *Table() const { return FTable; }
    const TEditFormViewParams &ViewParams() const { return FViewParams; }
    TWrapperDB *Wrapper() const { return FWrapper; }
    QPushButton *OKButton() const { return FOK; }
    QPushButton *CancelButton() const { return FCancel; }
    TUserButton *MoreButton() const { return FMore; }
    QMenu *RecordMoreMenu() const { return FRecordMore; }
    QAction *SendToChatAction() const { return FSendToChat; }
    QAction *CallTriggerAction() const { return FCallTrigger; }
    QAction *RecordDeleteAction() const { return FRecordDelete; }
    TEditFormUpdateCaptionEvent OnUpdateCaption;
    // The record was replaced while the window was open (another's save took
    // it out and put another in its place, TTlmTable::ReplacementOf): the
    // save goes to ANew, as for a record changed by another, and the
    // satellite follows.
    std::function<void(TEditForm *ASender, const TID &AGone, const TID &ANew)> OnRecordReplaced;
    // What else the satellite saves that the user changed: asked with the
    // fields both changed when the record was replaced under the window.
    std::function<QList<TRecordSavePart>(TEditForm *ASender)> OnReplacedParts;
    // The save writes the window's value of AName over another's change
    // (the user's answer).
    bool Overwrites(const QString &AName) const { return FOverwrite.contains(AName); }
    // The window's record was replaced since the window read it.
    bool RecordReplaced() const { return FRecordReplaced; }

protected:
    virtual void DoAfterApply();
    virtual void DoAfterTransaction();
    virtual void DoApplyValues();
    virtual void DoCheckValues();
    virtual void DoNewRecord();
    virtual void DoAfterAppend() {}
    virtual void DoShowValues(bool AIsRecordCopy);
    virtual void DoUpdateCaption(QString &ACaption);

    void showEvent(QShowEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dragMoveEvent(QDragMoveEvent *AEvent) override;
    void dragLeaveEvent(QDragLeaveEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;

private:
    void Log(const QString &AStep) const;
    void PrepareNewRecord();
    void ShowValues(bool AIsRecordCopy);
    void FirstShow();
    void PlaceOnScreen(const QRect &AArea);
    void SizeWindow();
    // Stores the record inside the open transaction (the atomic part).
    void StoreRecord();
    // The record's stored values as read now (the current record of the
    // table, under its read lock at least).
    void TakeReadValues();
    // The other's change kept: the record shown as it is now, with the
    // user's changes of the fields not in the conflict.
    void ReloadAfterConflict(const TRecordSaveConflict &AConflict);
    // The edited record replaced while the window was open
    // (TTlmTable::ReplacementOf): the window edits the replacement from now
    // on, the satellite told. True when it was.
    bool FollowReplacement();
    void DeleteRecordReal();
    void DeleteLinkedRecord(TDateTime ALastActualDate);
    void PostClose();
    bool CloseQuery();
    void TabBarChanged(int AIndex);
    int TabIndexOf(TEditFormTabObject *ATab) const;
    void ApplyLook();
    void SubTableShow(TEditFormSubTable *ASubTable, TEditFormTabObject *ATab);
    void SubTableRefreshFilter(TEditFormSubTable *ASubTable);
    void FilesTabShow(TEditFormTabObject *ATab);
    void AddHistoryTab();
    void HistoryTabShow(TEditFormTabObject *ATab);
    void CaptionBindNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);
    void UpdateDeleteAction(bool ACurrentRecordDeletable);
    void UpdateMoreCommands();

    QPointer<QObject> FSatelliteForm;
    QString FCaption;
    TEditFormViewParams FViewParams;
    TEditFormState FFormState = efsPrepare;
    TChromeTabs *FChromeTabs = nullptr;
    std::vector<std::unique_ptr<TEditFormTabObject>> FTabs;
    TEditFormTabObject *FActiveTab = nullptr;
    QSize FInitialTabSize;
    // A page made at a size of its own keeps the window at its height;
    // otherwise the window is as high as its fullest page needs.
    bool FDesignedTabHeight = false;
    bool FTrackResize = false;
    bool FTabsVisible = true;
    TAddFormParams FAddFormParams;
    TEditFormParams FEditFormParams;
    TTlmTable *FTable = nullptr;
    QString FTableName; // for the log lines
    bool FAppending = false;
    bool FIsRecordCopy = false;
    TID FRecordID;
    TRecordReadValues FReadValues;
    QSet<QString> FOverwrite; // fields the user chose to write over another's change
    bool FOthersKept = false; // the save kept another's change the window did not show
    bool FRecordReplaced = false;
    std::vector<std::unique_ptr<TEditFormSubTable>> FSubTables;
    std::unique_ptr<TBinds> FBinds;
    QList<TBind *> FCaptionBinds;
    std::vector<TWrapperDB *> FWrappers;
    TWrapperDB *FWrapper = nullptr;
    QPointer<QWidget> FBottomPanel;
    QList<QPointer<QWidget>> FBarcodeControls;
    TCustomWrap *FInitialControl = nullptr;
    QPointer<QWidget> FInitialControl2;
    int FCheckValuesLockCount = 0;
    bool FApplyed = false;
    bool FSaveOnClose = false;
    bool FForceClose = false;
    bool FReadOnly = false;
    bool FClosing = false;
    bool FForwardingDrop = false;
    QList<TUserDataFieldsSubForm *> FUserDataFieldsSubForms;
    QString FFileCellsMeta;
    TEditFormTabObject *FFilesTab = nullptr;
    QPointer<QWidget> FFilesSubForm;
    TEditFormTabObject *FHistoryTab = nullptr;
    QPointer<QWidget> FHistorySubForm;
    TEditFormNotifyEvent FOnNewRecord, FOnCheckValues, FOnApplyValues, FOnAfterApply,
        FOnAfterTransaction;
    TEditFormShowValuesEvent FOnShowValues;

    QPushButton *FOK = nullptr;
    QPushButton *FCancel = nullptr;
    TUserButton *FMore = nullptr;
    QMenu *FRecordMore = nullptr;
    QAction *FSendToChat = nullptr;
    QAction *FCallTrigger = nullptr;
    QAction *FRecordDelete = nullptr;
};

// A small record dialog: the window owned by the application, no satellite,
// no events.
class TSimpleEditForm : public TEditForm
{
    Q_OBJECT
public:
    explicit TSimpleEditForm(QWidget *AParent = nullptr) : TEditForm(AParent) {}
    void Initialize(TTlmTable *ATable, const TEditFormViewParams &AViewParams = {});
};

// Installs the message box that asks a record window's save conflict (at
// start, with the record windows).
void InstallRecordSaveConflictQuestion();

// The message of OK on a read-only window.
QString EditFormReadOnlyMessage();

// A new dialog of the class prepared on the table (its Prepare) and run by
// ARun; the dialog is freed when preparing or running raises, and the error
// passes on. False without a table of the class.
template <class TForm, class TTable, class TRun>
bool RunPreparedEditForm(TTlmTable *ATable, const TRun &ARun)
{
    auto *table = dynamic_cast<TTable *>(ATable);
    if (!table)
        return false;
    auto *form = new TForm();
    try {
        form->Prepare(table);
        return ARun(form);
    } catch (...) {
        delete form;
        throw;
    }
}

// The section item of a table in the main window while the user may open
// it, for a list tab that takes the section's commands and filters.
std::function<TViewItem *()> EditFormSectionItem(TTlmTable *ATable);
