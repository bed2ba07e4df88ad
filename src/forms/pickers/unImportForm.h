#pragma once
// The import wizard: the first page describes the file the table expects and
// offers a sample, the second shows the chosen file, the third the records
// read from it with the remarks; Finish adds them to the table. Spreadsheets
// are converted to CSV by the office suite first.
#include "forms/pickers/unImportFormRules.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class TGridSubForm;
class TUserWinButton;
class TWizard;
class TWizardPage;

// The file dialogs and the column question, replaceable by tests. The open
// dialog answers the chosen file (empty when cancelled), the save dialog the
// file to write (empty when cancelled).
using TImportOpenFileProc = std::function<QString(QWidget *AParent)>;
using TImportSaveFileProc = std::function<QString(QWidget *AParent, const QString &AFileName)>;
void SetImportFileDialogs(TImportOpenFileProc AOpen, TImportSaveFileProc ASave);
void SetImportAskProc(TImportAskProc AAsk);

// The lines of a file: a CSV file as it is, any other file's first sheet
// converted to a temporary CSV file by the office suite
// (TCSVTableLoader::SheetsToCSVFilesByCalc), which is removed in every case.
// Raises TCSVTableLoader::ConversionErrorText when that fails; EAbort when
// the progress window is cancelled.
QStringList LoadImportFileContent(const QString &AFileName);

class TImportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportForm(const TImportFormParams &AParams, QWidget *AParent = nullptr);
    ~TImportForm() override;

    TWizard *Wizard() const { return FWizard; }
    TWizardPage *FirstPage() const { return FWp1; }
    TWizardPage *FileContentPage() const { return FWpFileContent; }
    TWizardPage *RecordsPage() const { return FWpRecords; }
    QLabel *DescriptionLabel() const { return FLb1; }
    QPlainTextEdit *FileMemo() const { return FFileMemo; }
    QPlainTextEdit *RemarksMemo() const { return FRemarksMemo; }
    QWidget *RemarksPanel() const { return FRemarksPanel; }
    // Where the records grid stands.
    QWidget *GridPanel() const { return FGridPanel; }
    // The records read, editable, on the temporary table.
    TGridSubForm *GridSubForm() const { return FTempGridSubForm; }
    TUserWinButton *SampleLink() const { return FSampleLink; }
    TUserWinButton *HelpLink() const { return FHelpLink; }
    TTlmTable *TempTable() const { return FTempTable; }
    const TIDs &AddedRecords() const { return FAddedRecords; }

    // The steps the buttons run: Next on the first page (the file), Next on
    // the second (the records), Finish, and the sample link.
    void LoadFileContent();
    void LoadRecords();
    void AddRecords();
    void SaveExample();

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void UpdateRemarksPanel();
    void CreateRecordsGrid();
    void RecordsPageShow();

    TImportFormParams FParams;
    TTlmTable *FTempTable = nullptr;
    std::unique_ptr<TTlmTable> FOwnTempTable;
    bool FNeedLoadRecords = true;
    bool FSelectFirstRecord = false;
    TIDs FAddedRecords;

    TWizard *FWizard = nullptr;
    TWizardPage *FWp1 = nullptr;
    TWizardPage *FWpFileContent = nullptr;
    TWizardPage *FWpRecords = nullptr;
    QLabel *FLb1 = nullptr;
    QLabel *FSampleLabel = nullptr;
    TUserWinButton *FSampleLink = nullptr;
    TUserWinButton *FHelpLink = nullptr;
    QPlainTextEdit *FFileMemo = nullptr;
    QWidget *FGridPanel = nullptr;
    TGridSubForm *FTempGridSubForm = nullptr;
    QWidget *FRemarksPanel = nullptr;
    QPlainTextEdit *FRemarksMemo = nullptr;
};

// Runs the wizard; true and the added records' identifiers when the user
// finished it, else false and an empty list.
bool ImportFormExecute(const TImportFormParams &AParams, TIDs &AAddedRecords);
