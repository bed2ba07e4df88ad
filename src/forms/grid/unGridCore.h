#pragma once
// The part of the grid sub-form that needs no widgets: its set-up on a table,
// the columns it builds from the table's fields or a saved view, the filling
// and the following of the table's changes, the attachment of its filters,
// the selection, the state of its commands and the status text. The grid's
// widgets (unGridSubForm) own one TGridCore and only wire it to the view;
// tests drive it alone.
//
//   TGridCore grid;
//   grid.InitializeEx({}, clients, {}, nullptr, nullptr, {});
//   grid.SetFormShowing(true);     // attached: listens and fills
//   TIDs ids = grid.SelectedIDs();
#include "base/formulas/cuVariant.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmFieldsContainer.h"
#include "engine/fields/unTlmTypes.h"
#include "forms/grid/unGridFooterSums.h"
#include "forms/grid/unGridModel.h"
#include "shell/unGridFormTypes.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QItemSelectionModel;
class QMenu;
class TMacros;
class QTimer;
class TGridFilter;
class TFastFiltersBar;
class TGridFilters;
class TStringGridFilter;
class TItfObject;
class TTlmFieldHostTable;
class TTlmPricesField;
class TTlmTable;
class TViewItem;
struct TTlmTableTouchedRecords;

// The grid's standard actions.
enum TGridAction {
    gaAdd,
    gaEdit,
    gaEditing,
    gaShowMinorFields,
    gaLoadArchives,
    gaAddCopy,
    gaImport,
    gaUniteSelectedRecords,
    gaDelete,
    gaEditTuned,
    gaSendToChat,
    gaFiles,
    gaMarksTable,
    gaFieldList,
    gaCreateTunedTable,
    gaSaveTunedTable,
    gaInvertSelection,
    gaSelectAll,
    gaHideSelected,
    gaHideUnselected,
    gaInvertFilter,
    gaSortByDefault,
    gaCallTrigger,
    gaArchive,
    gaPrint,
};
constexpr int GridActionCount = gaPrint + 1;

struct TGridActionState {
    bool Visible = false;
    bool Enabled = false;
    bool Checked = false;
};

// Caption, hint and image of an action (localised, shortcut texts appended).
struct TGridActionText {
    QString Caption;
    QString Hint;
    int ImageIndex = -1;
};
TGridActionText GridActionText(TGridAction AAction);

class TGridCore;
// The bodies of the commands that other units build (edit, delete, print,
// import and the "more" commands). A command without a body stays hidden.
using TGridCommandBody = std::function<void(TGridCore &AGrid)>;
std::array<TGridCommandBody, GridActionCount> &GridCommandBodies();
// A condition of an installed body: the command shows only while it holds
// when the grid is first shown (a body that waits for another unit's hook).
using TGridCommandCondition = std::function<bool(const TGridCore &AGrid)>;
std::array<TGridCommandCondition, GridActionCount> &GridCommandConditions();

// What the further commands and the column header menu need of later units;
// an item whose hook is empty stays hidden.
struct TGridMoreHooks {
    // The fill-by-value dialog titled ACaption over AField of the records
    // AIDs (the current record last); true when it changed them.
    std::function<bool(const QString &ACaption, TTlmField *AField, const TIDs &AIDs)> FillByValue;
    // Whether a section shows ATable to the user, and opening that section
    // in a new tab with only AIDs shown.
    std::function<bool(TTlmFieldHostTable *ATable)> CanShowTable;
    std::function<void(TTlmFieldHostTable *ATable, const TIDs &AIDs)> ShowTable;
    // The edit window of a user-defined field's record.
    std::function<void(const TID &ATunedField)> EditTunedField;
    // A new tab with the files sheet on the folder ARoot of the store,
    // titled ACaption, described AInfo, with the caption image AImageIndex.
    std::function<void(const QString &ARoot, const QString &ACaption, const QString &AInfo,
                       int AImageIndex)>
        FilesSheet;
    // The print-by-template items of the grid's table's template group,
    // added to the "more" menu at its end; the actions added are returned.
    std::function<QList<QAction *>(TGridCore &AGrid, QMenu *AMenu)> FillPrintByTemplateMenu;
};
TGridMoreHooks &GridMoreHooks();

// The items of a column's header menu, as they show for a column.
struct TGridHeaderMenuState {
    TGridActionState CopyFieldMacro;
    TGridActionState EditTunedField;
    TGridActionState HideTunedField;
    TGridActionState FillByValue;
    TGridActionState ShowInTable;
};

// Opening a record from the grid: the edit window installs OpenRecord (it
// opens the record once, or brings its open window to the front) and the
// record picker PickRecord, which offers only AIDs under ACaption with
// AChosen proposed first (true with AChosen set, false when the user
// cancels). Without OpenRecord no link opens; without PickRecord a cell of
// several links opens none and uniting stays hidden.
struct TGridLinkOpeners {
    std::function<void(TTlmFieldHostTable *ATable, const TID &AID)> OpenRecord;
    std::function<bool(TTlmFieldHostTable *ATable, const QString &ACaption, const TIDs &AIDs,
                       TID &AChosen)>
        PickRecord;
};
TGridLinkOpeners &GridLinkOpeners();

// The delete dialog of tables with actual periods: true to go on, ADelete
// for deleting and otherwise the last day the records stay actual. Without
// it such tables can only be deleted from grids that delete without asking.
using TGridDeleteRecordForm = std::function<bool(TTlmTable *ATable, const TIDs &ARecords,
                                                 bool &ADelete, TDateTime &ALastActualDate)>;
TGridDeleteRecordForm &GridDeleteRecordForm();

// An entry of a lookup column's list: a record's text and identifier.
struct TGridLookupItem {
    QString Text;
    TID ID;
};

// What a double click on a data cell did.
enum TGridDoubleClick {
    gdcNone,          // nothing (a cancelled choice of the linked record)
    gdcLinkOpened,    // the linked record opened
    gdcEdit,          // the edit command ran for the selected record
    gdcPrices,        // the tariff editor of a price cell opened
    gdcCellDblClick,  // OnCellDblClick fired
};

// Asks before deleting the records of the table: one record by its name,
// several by their count; true for OK. Raises the table's locate error when
// the one record does not exist.
bool ConfirmDeleteRecords(TTlmTable *ATable, const TIDs &AIDs);

// Whether the user filters may be reset: at once when the program setting
// "GridFiltersResetConfirm" is off, otherwise the user's answer to the question.
bool ConfirmResetFilter();

// Where the grid shows its rows; the widgets implement it. Without one the
// grid keeps no top row and scrolls nowhere.
class IGridView
{
public:
    virtual ~IGridView() = default;
    virtual QModelIndex TopIndex() = 0;
    virtual void SetTopIndex(const QModelIndex &AIndex) = 0;
    virtual void ScrollTo(const QModelIndex &AIndex) = 0;
    // Shows the nodes' expanded flags.
    virtual void ApplyExpanded() = 0;
    // Closes an open in-place editor, keeping its value.
    virtual void CloseEditor() = 0;
    // The columns, their widths and the editing mode changed.
    virtual void ColumnsChanged() = 0;
    // The commands' states changed.
    virtual void CommandsChanged() = 0;
    // The reset bar is shown or hidden.
    virtual void SetResetFilterVisible(bool AVisible) = 0;
    // The first fill of a large table begins (true) and ends (false).
    virtual void SetLoading(bool ALoading) {}
    // Gives the keyboard focus to the grid when its form is visible.
    virtual void FocusGrid() {}
    // Opens the in-place editor of the focused cell.
    virtual void ShowEditor() {}
    // The text an open in-place editor holds becomes AText.
    virtual void SetEditorText(const QString &AText) {}
    // Whether the keyboard focus is in the grid or a control inside it.
    virtual bool FocusInGrid() const { return true; }
    // The info text above the grid changed.
    virtual void InfoChanged() {}
};

// A cell's style and notes (the host may change them).
struct TGridSubFormGetCellOptions {
    QString Notes;
    TGridCellStyle Style = gcsContent;
};

class TGridCore : public QObject
{
    Q_OBJECT
public:
    using TFieldToShowProc = std::function<void(TTlmField *AField, bool &AShow)>;
    using TFilterFieldToShowEvent =
        std::function<void(TGridCore *ASender, TTlmField *AField, bool &AAllowShow)>;

    explicit TGridCore(QObject *AParent = nullptr);
    ~TGridCore() override;

    // ---- set-up
    void Initialize(TViewItem *AItem, const TFieldToShowProc &AFieldToShow,
                    const TID &ATunedTable, TGridFormOptions AIncludeOptions,
                    TGridFormOptions AExcludeOptions);
    void Initialize(TTlmTable *ATable, TGridFormOptions AOptions,
                    const TFieldToShowProc &AFieldToShow = {}, const TID &ATunedTable = {});
    void InitializeEx(const QString &AInfo, TTlmTable *ATable, TGridFormOptions AOptions,
                      const TFieldToShowProc &AFieldToShow,
                      const TFilterFieldToShowEvent &AOnFilterFieldToShow, const TID &ATunedTable);
    bool FormShowing() const { return FFormShowing; }
    void SetFormShowing(bool AValue);
    void SettingsChange();
    bool ReadOnly() const { return FReadOnly; }
    // Also sets the columns' editors, the editing mode and the commands
    // anew: a grid switched read-only offers no editing, switched back it
    // does again.
    void SetReadOnly(bool AValue);

    TTlmTable *Table() const { return FTable; }
    TTlmTable *TriggersBaseTable() const { return FTriggersBaseTable; }
    void SetTriggersBaseTable(TTlmTable *ATable) { FTriggersBaseTable = ATable; }
    const TID &TunedTable() const { return FTunedTable; }
    TGridFormOptions Options() const { return FOptions; }
    TGridFilters &GridFilters() const { return *FGridFilters; }
    TGridFilter *PeriodGridFilter() const { return FPeriodGridFilter; }
    const QString &Info() const { return FInfo; }
    // A caption of the grid's own, shown above it.
    void SetInfo(const QString &AInfo);
    bool SkipSelectRecordOnFirstShowing() const { return FSkipSelectRecordOnFirstShowing; }
    void SetSkipSelectRecordOnFirstShowing(bool AValue) { FSkipSelectRecordOnFirstShowing = AValue; }
    TGridModel &Model() const { return *FModel; }
    QItemSelectionModel &SelectionModel() const { return *FSelection; }
    IGridView *View() const { return FView; }
    void SetView(IGridView *AView) { FView = AView; }
    // The control the grid's listeners of its tables live in (the grid's
    // form): they hear no change once its window has closed. Without one,
    // the grid itself.
    void SetListenerHolder(QObject *AHolder);
    // The grid is in the main window (not in a dialog).
    bool InMainWindow() const { return FInMainWindow; }
    void SetInMainWindow(bool AValue) { FInMainWindow = AValue; }
    bool FormShowed() const { return FFormShowed; }
    int FilledVersion() const { return FFilledVersion; }

    // ---- columns
    void UpdateColumns(bool AUpdateFastFilters);
    TGridColumn *FieldToColumn(const TTlmField *AField) const { return FModel->FieldToColumn(AField); }
    void SetSortFields(const TTlmFieldDynArray &AFields);
    // The fields that get a quick filter (built by the last UpdateColumns).
    const TTlmFieldDynArray &FastFilterFields() const { return FFastFilterFields; }
    TGridSubFormGetCellOptions GetCellOptions(TTlmField *AField);
    // The font colour and styles of a cell of the current record: the table's
    // colouring, grey for an archived record, then the record's marks and,
    // for a reference, the referenced record's marks over them.
    TTlmTableColoringAttribs CellFontAttribs(TTlmField *AField);
    // The font colour of an archived record ($00BBGGRR).
    static constexpr qint32 GridArchivedColor = 0x808080;
    bool ColumnsHaveFooter() const;
    // The footer text of a column over all nodes.
    QString FooterText(TGridColumn *AColumn);
    // The same with the shown records' rows in their order (FooterRows()),
    // made once for all the columns of a footer (which also share what the
    // table tells of the rows' footer groups).
    QString FooterText(TGridColumn *AColumn, TGridFooterRows &ARows);
    TGridFooterRows FooterRows() const;
    // The summary of a column's field over all nodes (the table's custom
    // footer for foFooterCustom, else its normal one); empty for a field
    // without foFooterSummary, foFooterAverage or foFooterCustom.
    QString FooterSummary(TGridColumn *AColumn);
    // A click on a column's footer shows the summary in a message box; false
    // when there was none to show.
    bool FooterClick(TGridColumn *AColumn);

    // ---- filling
    void Fill(bool AMoreStrictFilterCondition);
    void FirstFill();
    // Starts decoding the kept blocks of the shown columns ahead of the fill.
    void DecodeShownColumnsAhead();
    // The fields whose kept blocks are decoded ahead of the first fill: the
    // shown ones and those their calculations read, less those of a kind
    // that decodes a record's own block which the fill does not read whole;
    // AEnds gets these, of which the first and the last block are decoded
    // ahead (a screen of the oldest or the newest records).
    TTlmFieldDynArray ShownFieldsToDecode(TTlmFieldDynArray *AEnds = nullptr) const;
    TGridNode *FindNodeByRecordIndex(qint32 AIndex) const;
    void MakeCurrentVisible();
    void FocusCurrentRecord();
    void DoSelect();
    // The filter collection changed (its change event).
    void GridFiltersChange(bool AMoreStrictCondition);
    void AttachFiltersToTable();
    void DetachFiltersFromTable();
    // While above zero, filter changes restart the timer instead of refilling.
    int DelayedFilterApplying() const { return FDelayedFilterApplying; }
    void BeginDelayedFilterApplying() { ++FDelayedFilterApplying; }
    void EndDelayedFilterApplying() { --FDelayedFilterApplying; }
    // The filter timer fired.
    void FilterTimerFired();
    bool FilterTimerActive() const;
    // 550 ms unless changed (tests use a short one).
    void SetFilterTimerInterval(int AMilliseconds);
    // How many times the grid was filled since it was made.
    int FillCount() const { return FFillCount; }

    // ---- quick filters
    // The bar of quick filters, built by UpdateColumns (the widgets give it
    // its container).
    TFastFiltersBar &FastFiltersBar() const { return *FFastFiltersBar; }
    // Every item shows the user filter of the grid on exactly its fields.
    void SyncFastFilterItems();

    // ---- saved layout of a view
    // The layout document of the grid; AFieldList receives the tuned fields
    // of the visible columns in their order.
    QString LayoutText(TIDs *AFieldList = nullptr) const;
    // Writes the layout into the grid's saved view; false when the view is
    // gone (nothing is written).
    bool SaveTunedTableLayout();
    // Applies a saved layout (at set-up, before the first fill).
    void ApplyTunedTable(const QString &ASettings);
    // While above zero the grid is writing its own view.
    int TunedTableSaving() const { return FTunedTableSaving; }
    // The two fields of the period quick filter (nullptr without one).
    TTlmField *PeriodStartField() const { return FPeriodStartField; }
    TTlmField *PeriodFinishField() const { return FPeriodFinishField; }

    // ---- search box and user filters
    const QString &SearchText() const { return FSearchText; }
    // The search box's text changed: the text filter follows it and the
    // refill waits for the filter timer.
    void SetSearchText(const QString &AText);
    // The text filter follows the search text; ARebuild collects the
    // searched fields again (the columns changed).
    void UpdateTextFilter(bool ARebuild);
    // The search box's filter; nullptr while the box is empty.
    TStringGridFilter *TextGridFilter() const { return FTextGridFilter; }
    // Whether the last fill showed the reset bar (the grid had user filters).
    bool ResetFilterShown() const { return FResetFilterShown; }
    // Empties the search box and deletes every user filter, in one change;
    // nothing while the reset bar is hidden.
    void ResetUserFilters();
    // The click of the reset bar: asks when the settings say so, then resets.
    void ResetFilterClick();
    // The field a column's filter acts on: a lookup column that shows the
    // referenced table's name filters by its own reference.
    static TTlmField *ColumnDataField(TGridColumn *AColumn);
    // A column's filter changed in its pop-up: the user filter on exactly
    // AField gives way to AFilter (taken over; nullptr: none); the refill waits
    // for the filter timer.
    void ReplaceColumnFilter(TTlmField *AField, TGridFilter *AFilter);

    // ---- selection
    bool MultiSelect() const { return !FOptions.Contains(gfoNoMultiSelect); }
    TGridNode *FocusedNode() const;
    void SetFocusedNode(TGridNode *ANode, bool AClearSelection = true);
    QList<TGridNode *> SelectedNodes() const;
    int SelectedCount() const;
    TIDs SelectedIDs();
    void SetSelectedIDs(const TIDs &AValue);
    TIDs VisibleIDs();
    TIDs GetUnselectedIDs();
    const TIDs &HiddenSelected() const { return FHiddenSelected; }
    void ClearHiddenSelected();
    void SelectAll();
    void SelectFirstRecord();
    void SelectLastRecord();
    void SelectNextRecord();
    void SelectPrevRecord();
    void FullExpand();
    void FullCollapse();
    void FullAutoExpandCollpace();
    QString FormStatus() const;
    // The focus or the selection moved in the view.
    void SelectionChanged();

    // ---- commands
    int AddCommand(const QString &ACaption, const QString &AHint, int AImageIndex,
                   TNotifyEvent AOnClick, TCommandPlace APlace, TCommandOptions AOptions = {},
                   QMenu *ADropDownMenu = nullptr, QObject *AData = nullptr);
    int AddMenuItemCommand(const QString &ACaption, int AImageIndex, TNotifyEvent AOnClick,
                           TCommandOptions AOptions = {}, QObject *AData = nullptr);
    std::vector<TCommand> &Commands() { return FCommands; }
    const TGridActionState &Action(TGridAction AAction) const { return FActions[AAction]; }
    // Visible and enabled of an added command after the last update.
    const TGridActionState &CommandState(int AIndex) const { return FCommandStates[size_t(AIndex)]; }
    // The hint (or menu caption) of an added command with its Ctrl text.
    QString CommandHintText(int AIndex, bool AMenuItem) const;
    void InitCommands();
    void UpdateCommands();
    // Runs an action: its body here or the one another unit installed.
    void ExecuteAction(TGridAction AAction);
    // The click of an added command's control (ASender is the control).
    void CommandClick(int AIndex, QObject *ASender);
    bool TableHasMinorFields() const;
    // Whether an action has a body: one another unit installed, or its own.
    bool ActionHasBody(TGridAction AAction) const;

    // ---- record commands (each first posts a pending edit; delete cancels it)
    // A copy of the selected record through the add window, or copies of the
    // selected records made at once.
    void AddCopyRecords();
    // The edit window of the first selected record.
    void EditRecord();
    // Switches the in-place editing mode.
    void ToggleEditing();
    // Unites the selected records into the one the user picks among them.
    void UniteSelectedRecords();
    // Deletes the selected records (the current one when none is selected), or
    // marks them no longer actual; only cancels a record being added.
    void DeleteRecords();
    // Deleting for real: the record after the deleted ones becomes current.
    // For a deleting event that deletes the records itself.
    void DeleteRecordsReal(const TIDs &AIDs);
    // Shows or hides the columns of the minor fields.
    void ToggleMinorFields();
    // The tariff editor of a price field of the current record.
    void EditPricesField(TTlmPricesField *AField);
    // The columns fill the grid's width.
    bool ColumnAutoWidth() const;
    // From 100 records on, deleting shows the progress window.
    static constexpr int DeleteProgressCount = 100;

    // ---- further commands (unGridCoreMore.cpp); each first posts a pending edit
    // The unselected nodes become the selection, the selected ones leave it.
    void InvertSelection();
    // A user filter keeps only the records not selected.
    void HideSelected();
    // A user filter keeps only the selected records, which stay selected.
    void HideUnselected();
    void InvertFilter();
    // The sort by the table's default sort fields.
    void SortByDefault();
    // The records fill by value changes: the selected ones in grid order
    // with the current record moved to the end (added when not selected).
    TIDs FillByValueIDs();
    // The header menu of a column (nullptr: every item hidden).
    TGridHeaderMenuState HeaderMenuState(TGridColumn *AColumn);
    // "{" + the macro of the column's data field + "}" (empty without one).
    static QString FieldMacroText(TGridColumn *AColumn);
    // The header menu's commands.
    void CopyFieldMacro(TGridColumn *AColumn);
    void EditTunedField(TGridColumn *AColumn);
    void HideTunedField(TGridColumn *AColumn);
    // The fill-by-value dialog over the column's data field; true when the
    // records changed (they are selected again).
    bool FillByValue(TGridColumn *AColumn);
    // The records the column's reference field points to in the selected
    // records, each once, in the order of the selection.
    TIDs ReferencedIDs(TGridColumn *AColumn);
    // Opens the referenced table showing the referenced records.
    void ShowInTable(TGridColumn *AColumn);
    // Whether the grid's saved view exists and the user may change it.
    bool TunedTableEditable() const { return FTunedTableEditable; }
    // Marks the shown records whose archive flag differs from the target for
    // the archive (AToArchive) or out of it, in one transaction with one
    // entry of the action log; the number of records marked.
    int MarkShownRecordsToArchive(bool AToArchive);
    // Asks, then loads the table's archived records.
    void LoadArchives();
    // "Открыть архив" shows while the table's archived records were left
    // out at load (and the grid lets it), enabled with "All.LoadArchives".
    void UpdateLoadArchivesCommand();

    // ---- mouse and keyboard (the widgets pass their events on)
    // When the focus or the selection last moved (ms since the epoch).
    qint64 SelectionChangeTime() const { return FSelectionChangeTime; }
    void SetSelectionChangeTime(qint64 AMsSinceEpoch) { FSelectionChangeTime = AMsSinceEpoch; }
    // A double click on a cell; AInLinkArea when it lies in the cell's link
    // area. Soon after the selection moved it opens the selected record,
    // otherwise the record the cell links to (asking which of several).
    TGridDoubleClick CellDoubleClick(TGridNode *ANode, TGridColumn *AColumn, bool AInLinkArea);
    // The table and records a cell links to that may be opened; nullptr when
    // the cell opens nothing.
    TTlmFieldHostTable *CellLink(TGridNode *ANode, TGridColumn *AColumn, TIDs &AIDs) const;
    // Whether Enter or a double click runs the edit command.
    bool EditByDoubleClick() const;
    // The grid's Ctrl shortcuts; true when the key was taken.
    bool ShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers);
    // Escape: cancels the record being added or edited; true when it did.
    bool EscapeKey();
    std::function<void(TGridCore *ASender, TTlmField *AField)> OnCellDblClick;

    // ---- lookup list of a lookup column
    // The referenced records to choose from, and in ASelected the one the
    // node's reference holds (the first entry when it is not listed, -1
    // without a value or a lookup).
    QList<TGridLookupItem> LookupListItems(TGridNode *ANode, TGridColumn *AColumn,
                                           int &ASelected) const;
    // Writes the chosen record into the column's reference of the node's
    // record (the edit cycle starts when needed); without a choice or a lookup
    // the in-place edit is cancelled and false returned.
    bool ApplyLookupChoice(TGridNode *ANode, TGridColumn *AColumn, const TID *AChoice);

    // ---- editing
    bool EditingMode() const { return FEditingMode; }
    // The session's low-level mode as the grid last took it.
    bool LowLevelMode() const { return FLowLevelMode; }
    void UpdateEditingMode();
    void Post();
    // Posts the record being added or edited without leaving the editing mode.
    void PostPending();
    void Cancel();
    void StartEditing();
    // The in-place editor of the cell changed its value.
    bool WriteEditedValue(TGridNode *ANode, TGridColumn *AColumn, const QVariant &AValue);
    bool CanEditCell(TGridNode *ANode, TGridColumn *AColumn);
    // The field whose column the view focuses while adding (the first visible).
    TGridColumn *FirstVisibleColumn() const;
    std::function<void(TGridColumn *AColumn)> OnFocusColumn;

    // ---- public data of the grid
    // The grid's caption (the title of its table print; a section's grid
    // takes its item's caption) and the key under which the print dialog
    // remembers its columns (derived when empty).
    QString Caption;
    QString PrintStoreName;
    TTlmFieldDynArray AddingInitialValuesFields;
    QList<TVariant> AddingInitialValues;
    TTlmFieldDynArray AddingCopyInitialValuesFields;
    QList<TVariant> AddingCopyInitialValues;

    // ---- events (Sender is the grid core)
    TGridSubFormAddingEvent OnAdding;
    TGridSubFormEditingEvent OnEditing;
    TGridSubFormBeforeDeleteEvent OnBeforeDeleting;
    TGridSubFormDeletingEvent OnDeleting;
    TGridSubFormDeletedEvent OnDeleted;
    TGridSubFormImportingEvent OnImporting;
    TGridSubFormPrintEvent OnPrint;
    // Macros the host adds before a template is filled with the records.
    std::function<void(TGridCore *ASender, TMacros *AMacros)> OnFillMacros;
    TGridSubFormUpdateCommandEvent OnUpdateCommand;
    TNotifyEvent OnUpdateCommands;
    TNotifyEvent OnSelect;
    TNotifyEvent OnFormStatusChange;
    TNotifyEvent OnRecordCountChange;
    // The search text was changed by the grid itself (a reset).
    TNotifyEvent OnSearchTextChange;
    std::function<void(TGridCore *ASender, TTlmField *AField, bool &ACanEdit)> OnCanEditCell;
    std::function<void(TGridCore *ASender, TTlmField *AField, const TVariant &ANewValue)>
        OnEditValueChange;
    std::function<void(TGridCore *ASender, TTlmField *AField, TGridSubFormGetCellOptions &AOptions)>
        OnGetCellOptions;
    std::function<void(TGridCore *ASender, TTlmField *AField, TVariant &AValue)> OnInitValue;
    TFilterFieldToShowEvent OnFilterFieldToShow;

private:
    struct TFieldLists;
    static bool FieldReadable(TTlmField *AField);
    void GetStdFields(TFieldLists &ALists, bool AUpdateFastFilters);
    void GetTunedFields(TFieldLists &ALists, bool AUpdateFastFilters);
    void TableChanged(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void TableChanges(TTlmTableChanges AChanges, const TTlmTableTouchedRecords *ATouched);
    bool UpdateTouched(const TTlmTableTouchedRecords &ATouched);
    // Only rows added at the end since the grid was in step, each touched.
    bool OnlyTouchedRowsAdded(const TTlmTableTouchedRecords &ATouched) const;
    bool RecordAccepted(bool AActuality, TDateTime AToday, bool AInternalOnly,
                        bool AClassCheckOnly = false);
    bool TableHasActuality() const;
    bool EveryRecordAccepted(bool AActuality) const;
    void CalcWholeColumns();
    std::unique_ptr<TGridNode> BuildFlat(bool AActuality, TDateTime AToday);
    std::unique_ptr<TGridNode> BuildNarrowed();
    std::unique_ptr<TGridNode> BuildTree(bool AActuality, TDateTime AToday);
    void FillFrame(bool AMoreStrictFilterCondition);
    void ApplyFirstRecordChoice();
    void FreeColumnOfField(TTlmField *AField);
    void AddRecordInGrid();
    // The record to make current after AIDs are deleted: the first following
    // node's record that is kept, else the nearest preceding one.
    TID RecordKeptAfterDeletion(const TIDs &AIDs);
    bool CurrentHasSubRecords();
    // The table's footer operations (custom or normal) over all nodes.
    QString WalkFooter(TTlmField *AField, bool ACustom);
    // Switches the in-place editing on and opens the focused column's editor.
    void EditInPlace();
    void SetFocusSilently(TGridNode *ANode);
    void SelectStep(bool ANext);
    // After the nodes were built: the kept selection or the table's record.
    void RestoreSelection(const TIDs &AKeep);
    // The grid shows the table's present version.
    void FilledInStep();
    // Posting or cancelling leaves the in-place editing mode.
    void LeaveEditingMode();
    // The bar's items from the fields that get a quick filter.
    void BuildFastFilters();
    void BindFastFiltersBar();
    // Whether the saved view is found and the user may change it.
    bool CheckTunedTableEditable() const;
    // The saved views changed: the info and the columns follow.
    void TunedTablesChanged(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                            NativeInt AParam2);
    // The collected nodes become the whole selection (runs of one parent make
    // one range each); the focus stays.
    void SelectNodes(const QList<TGridNode *> &ANodes);

    TTlmTable *FTable = nullptr;
    TTlmTable *FTriggersBaseTable = nullptr;
    TID FTunedTable;
    QString FInfo;
    TGridFormOptions FOptions;
    bool FSkipSelectRecordOnFirstShowing = false;
    TTlmFieldDynArray FForceShowFields, FForceHideFields, FFillHiddenFields;
    TTlmFieldDynArray FFastFilterFields;
    bool FFormShowing = false;
    bool FFormShowed = false;
    TGridFilter *FPeriodGridFilter = nullptr;
    std::unique_ptr<TGridFilters> FGridFilters;
    int FDelayedFilterApplying = 0;
    bool FMoreStrictFilterCondition = false;
    QTimer *FFilterTimer = nullptr;
    int FFillCount = 0;
    QString FSearchText;
    TStringGridFilter *FTextGridFilter = nullptr;
    bool FResetFilterShown = false;
    int FTunedTableSaving = 0;
    TTlmField *FPeriodStartField = nullptr;
    TTlmField *FPeriodFinishField = nullptr;
    std::unique_ptr<TFastFiltersBar> FFastFiltersBar;
    std::vector<TCommand> FCommands;
    std::vector<TGridActionState> FCommandStates;
    std::array<TGridActionState, GridActionCount> FActions{};
    bool FReadOnly = false;
    bool FTunedTableEditable = false;
    bool FLowLevelMode = false;
    bool FShowInactualRecords = false;
    TIDs FHiddenSelected;
    qint64 FSelectionChangeTime = 0;
    bool FFirstColumnWidthInited = false;
    int FSelectLockCount = 0;
    int FTableChangesLockCount = 0;
    int FTableTunedFieldsUpdating = 0;
    int FLockMakeCurrentVisible = 0;
    int FTunedTableVersion = -1;
    int FFilledVersion = -1;
    qint32 FFilledRecordCount = -1; // the table's record count when in step
    int FLockExitEditingMode = 0;
    bool FEditingMode = false;
    bool FInMainWindow = false;
    // The tables held in use while the grid shows (the marks table only
    // watched for its life).
    TItfListening FTableHeld;
    TItfListening FMarksTableHeld;
    TItfListening FTunedTablesHeld;
    QPointer<QObject> FListenerHolder;
    std::unique_ptr<TGridModel> FModel;
    std::unique_ptr<QItemSelectionModel> FSelection;
    IGridView *FView = nullptr;
};
