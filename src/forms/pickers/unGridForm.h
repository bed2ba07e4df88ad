#pragma once
// The record picker: a modal window that shows a table's grid with OK and
// Cancel (or Close when it only shows the table), and optionally a button
// that creates a new record instead. TBaseForm is the base of the ordinary
// dialogs.
#include "forms/pickers/unGridFormRules.h"

#include <QDialog>

class QLabel;
class TGridCore;
class TTlmFieldHostTable;
class QPushButton;
class QRadioButton;

// Minimising a modal dialog minimises the whole application.
class TBaseForm : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void changeEvent(QEvent *AEvent) override;
};

class TGridForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TGridForm(QWidget *AParent = nullptr);
    ~TGridForm() override;

    void Initialize(const QString &ACaption, TTlmTable *ATable, bool AShowAddNewButton,
                    bool AShowSelectAllCommand, const TGridFormData &AData);
    // The text of the selected-count label.
    virtual QString GetStatusText();

    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    QPushButton *OKButton() const { return FBtOK; }
    QPushButton *CancelButton() const { return FBtCancel; }
    QPushButton *CloseButton() const { return FBtClose; }
    QPushButton *NewButton() const { return FBtNew; }
    QRadioButton *IndividualButton() const { return FRb1; }
    QRadioButton *CompanyButton() const { return FRb2; }
    QLabel *SelectedCountLabel() const { return FLbSelectedCount; }
    QWidget *ToolsPanel() const { return FPnTools; }

    // What the window selects when shown (none: nothing; one: located).
    void SetNeedSelectOnShow(const TIDs &AIDs)
    {
        FNeedSelectOnShow = true;
        FIDsToSelect = AIDs;
    }
    void SetSelectFirstRecord(bool AValue) { FSelectFirstRecord = AValue; }
    void UpdateSelection();
    // The text typed in the grid's search box.
    QString SearchText() const;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CompanyFilterClick();
    // Escape: leaves an edit, else clears the focused search box's text,
    // else closes with Cancel.
    void EscapePressed();

    TGridSubForm *FGridSubForm = nullptr;
    QWidget *FPn1 = nullptr;
    QLabel *FLbSelectedCount = nullptr;
    QPushButton *FBtOK = nullptr;
    QPushButton *FBtCancel = nullptr;
    QPushButton *FBtClose = nullptr;
    QWidget *FPnTools = nullptr;
    QPushButton *FBtNew = nullptr;
    QRadioButton *FRb1 = nullptr;
    QRadioButton *FRb2 = nullptr;
    TTlmTable *FTable = nullptr;
    TGridFormData FData;
    bool FNeedSelectOnShow = false;
    bool FSelectFirstRecord = false;
    TIDs FIDsToSelect;
    int FMinWidth = 0;
    int FMaxWidth = 0;
};

// AData nullptr: the defaults of a single (or multiple) choice.
bool SelectRecordFormExecute(const QString &ACaption, TTlmTable *ATable, TID &AID,
                             const TGridFormData *AData);
bool SelectRecordsFormExecute(const QString &ACaption, TTlmTable *ATable, TIDs &AIDs,
                              bool AShowSelectAllCommand, const TGridFormData *AData);
void GridFormExecute(const QString &ACaption, TTlmTable *ATable, const TGridFormData *AData);

// The record picker limited to AIDs, AChosen proposed first; true with the
// picked record in AChosen.
bool PickRecordAmong(TTlmFieldHostTable *ATable, const QString &ACaption, const TIDs &AIDs,
                     TID &AChosen);
// The grid's import command: the wizard for the grid's table, then only the
// added records shown and selected (the first of them in a single-choice
// grid).
void GridImportCommand(TGridCore &AGrid);
// After an import: the user filters give way to one that shows only the
// added records, which are selected.
void GridShowImportedRecords(TGridCore &AGrid, TIDs AAdded);

// Installs the picker and the links list of the delete dialog for the
// dialogs that call them through their hooks, and the column filter pop-up
// for the quick-filter bars' buttons.
void RegisterGridForms();
