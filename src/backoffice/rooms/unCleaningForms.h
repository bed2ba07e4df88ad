#pragma once
// The daily cleaning work: the mode dialog asks for a date and whether to make
// a new assignment batch or open one made on that date; the cleaning dialog
// shows the plan of that date, in assign mode to change the rules' proposal
// and save it as one batch, in mark-done mode to mark the batch's cleanings
// done, naming the maid. Both open from the booking chessboard.
//
//   TDateTime date = LocalDateToday();
//   bool setMode;
//   TDateTime moment;
//   if (CleaningModeFormExecute("Уборка", date, setMode, moment))
//       CleaningFormExecute(setMode, date, moment);
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class TComEdit;
class TGridCore;
class TGridSubForm;
class TItemsTree;
class TLocationsCleaningTable;
class TTlmField;
class TUserButton;
class TWordWriter;

// What the dialogs ask the user; tests stand in for them.
struct TCleaningFormHooks {
    std::function<bool(const QString &AQuestion, bool ADefaultNo)> Confirm;
    // Several kinds of cleaning under the caption; AKinds holds the
    // preselected ones and receives the picked.
    std::function<bool(const QString &ACaption, TIDs &AKinds)> PickKinds;
    std::function<bool(TID &ACleaner)> PickCleaner;
    std::function<void(const QString &AText)> Inform;
    // mrYes, mrNo or mrCancel.
    std::function<int(const QString &AMessage)> PromptSave;
};
TCleaningFormHooks &CleaningFormHooks();

class TCleaningModeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCleaningModeForm(QWidget *AParent = nullptr);

    TComEdit *ceDate = nullptr;
    QListWidget *lbx1 = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

    // The entries of the typed date: a new batch (with the right to write)
    // and the batches made on it.
    void Refill();
    // The chosen entry: a new batch, or the moment of an existing one.
    bool NewBatchChosen() const;
    TDateTime ChosenSetDateTime() const;
    TDateTime TypedDate() const { return FTypedDate; }

private:
    void OKClick();
    TDateTime FTypedDate = 0;
};

// The mode dialog titled ACaption over ADate; true after OK with the typed
// date, the mode and the batch's moment (now for a new batch).
bool CleaningModeFormExecute(const QString &ACaption, TDateTime &ADate, bool &ASetMode,
                             TDateTime &ASetDateTime);

class TCleaningForm : public QDialog
{
    Q_OBJECT
public:
    TCleaningForm(bool ASetMode, TDateTime ADate, TDateTime ASetDateTime, QWidget *AParent = nullptr);
    ~TCleaningForm() override;

    TLocationsCleaningTable *Table() const { return FTable.get(); }
    TGridSubForm *Grid() const { return FGridSubForm; }
    QListWidget *SelectList() const { return lbxSelect; }
    QLabel *SelectedCountLabel() const { return lbSelectedCount; }
    TUserButton *InfoButton() const { return btInfo; }
    QToolButton *SetButton() const { return tbSet; }
    QToolButton *UnsetButton() const { return tbUnset; }
    QToolButton *ReadyButton() const { return tbReady; }
    QPushButton *OKButton() const { return btOK; }
    QPushButton *CancelButton() const { return btCancel; }
    QPushButton *CloseButton() const { return btClose; }
    bool Changed() const { return FChanged; }

    // Selects the entry of the quick-selection list as a click would.
    void ChooseSelectEntry(int ARow);
    // The commands of the toolbar.
    void Process(bool ASet);
    void MarkReady();
    void Print();
    // A double click on the focused row's cell of AField.
    void CellDoubleClick(TTlmField *AField);
    // Writes the batch (assign mode).
    void Save();
    // Cancel, Escape: asks to save changes first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void FillSelectList();
    void FillTable();
    void SelectionChanged();
    void SelectRows(const TIDs &AIDs);
    bool AskToClose();

    bool FSetMode;
    TDateTime FDate;
    TDateTime FSetDateTime;
    std::unique_ptr<TItemsTree> FItemsTree;
    std::unique_ptr<TItemsTree> FItemsTreeNextDay;
    std::unique_ptr<TLocationsCleaningTable> FTable;
    TGridSubForm *FGridSubForm = nullptr;
    int FSelectLockCount = 0;
    bool FChanged = false;
    bool FClosing = false;

    TUserButton *btInfo = nullptr;
    QListWidget *lbxSelect = nullptr;
    QToolButton *tbSet = nullptr;
    QToolButton *tbUnset = nullptr;
    QToolButton *tbReady = nullptr;
    QToolButton *tbPrint = nullptr;
    QLabel *lbSelectedCount = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btClose = nullptr;
};

// Raises "Виды уборки не определены..." without kinds of cleaning; else shows
// the cleaning dialog and answers true (also after cancel).
bool CleaningFormExecute(bool ASetMode, TDateTime ADate, TDateTime ASetDateTime);

// The printed sheet: "Уборка на" and the date, then the grid's selected rows
// as a table of its shown columns.
void WriteCleaningSheet(TWordWriter *AWord, TGridCore &AGrid, TDateTime ADate);

// Fills the chessboard's cleaning commands with the two dialogs; once.
void InstallChessboardCleaningCommands();
