/*
 * Leads the user through an import in a three-page wizard: an introduction, the file's text, and
 * the records found in it, shown in an editable grid over a temporary table. The work is done in
 * the pages' OnBeforeNext handlers: lines go from the file into a memo, from the memo into the
 * temporary table, and from there into the destination table. Spreadsheets are first converted to
 * CSV, so both kinds of file arrive as text lines. A caller can replace reading, parsing or adding
 * through FParams, and the file dialogs and the question through procs kept in function statics.
 */
#include "forms/pickers/unImportForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baPlatform.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "controls/layout/baWizard.h"
#include "documents/unCSVTableLoader.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

constexpr int ImpFormHeadImage = 75;
constexpr int ImpFormClientWidth = 976;
constexpr int ImpFormClientHeight = 701;

// Returns a reference, so the same function serves to read the replacement and to set it. An empty
// proc means the standard dialog.
TImportOpenFileProc &ImpFormOpenProc()
{
    static TImportOpenFileProc proc;
    return proc;
}

TImportSaveFileProc &ImpFormSaveProc()
{
    static TImportSaveFileProc proc;
    return proc;
}

TImportAskProc &ImpFormAskProc()
{
    static TImportAskProc proc;
    return proc;
}

// An empty result means that no file was chosen.
QString ImpFormOpenFile(QWidget *AParent)
{
    if (ImpFormOpenProc())
        return ImpFormOpenProc()(AParent);
    return QFileDialog::getOpenFileName(
        AParent, QStringLiteral("Открыть"), QString(),
        QStringLiteral("Файлы MS Excel и CSV (*.xls *.xlsx *.ods *.csv);;Все файлы (*)"));
}

QString ImpFormSaveFile(QWidget *AParent, const QString &AFileName)
{
    if (ImpFormSaveProc())
        return ImpFormSaveProc()(AParent, AFileName);
    QFileDialog dialog(AParent, QStringLiteral("Сохранить"), AFileName,
                       QStringLiteral("CSV (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: list becomes list.csv.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

bool ImpFormAsk(const QString &AText)
{
    if (ImpFormAskProc())
        return ImpFormAskProc()(AText);
    return ShowMessageBox(AText, QStringLiteral("Внимание"), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Reads the whole file into memory and throws EFileError, with the system's reason, when it cannot
// be opened.
QStringList ImpFormReadLines(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                             .arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    return SplitTextLines(DecodeTextWithBom(file.readAll()));
}

// A page's content area as a layout's margins.
QVBoxLayout *ImpFormPageLayout(TWizardPage *APage)
{
    auto *layout = new QVBoxLayout(APage);
    const QRect content = APage->ContentRect();
    // QRect::right() and bottom() are the last pixel inside the rectangle, hence the - 1. On a
    // page 976 wide with content from 20 to 955, the right margin is 976 - 955 - 1 = 20.
    layout->setContentsMargins(content.left(), content.top(), APage->width() - content.right() - 1,
                               APage->height() - content.bottom() - 1);
    return layout;
}

TUserWinButton *ImpFormLink(QWidget *AParent, const QString &ACaption)
{
    auto *button = new TUserWinButton(AParent);
    button->SetCaption(ACaption);
    button->SetOptions(button->Options() | boAutoWidth | boAutoHeight | boTransparent);
    if (Global())
        button->SetPainter(Global()->WebLinkPainter);
    button->AdjustButtonSize();
    // The size is frozen at what the caption needs now; after a caption change it has to be
    // adjusted and fixed again, as the constructor does for the help link.
    button->setFixedSize(button->size());
    return button;
}

} // namespace

// Both procs are replaced together; an empty one brings back the standard dialog.
void SetImportFileDialogs(TImportOpenFileProc AOpen, TImportSaveFileProc ASave)
{
    ImpFormOpenProc() = std::move(AOpen);
    ImpFormSaveProc() = std::move(ASave);
}

void SetImportAskProc(TImportAskProc AAsk)
{
    ImpFormAskProc() = std::move(AAsk);
}

QStringList LoadImportFileContent(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    // The extension alone decides, in any letter case. Everything that does not end in csv goes
    // through the spreadsheet conversion.
    if (info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return ImpFormReadLines(AFileName);
    TProgressSession progress(QStringLiteral("Подготовка файла"),
                              poAllowCancel | poNoInformCancelled);
    TProgress::SetProgress(QStringLiteral("Конвертация в формат CSV..."));
    // The first sheet as a temporary CSV file, which goes whatever happens.
    QStringList files;
    // Calc is tried only when the conversion by Excel reports failure.
    const bool converted = TCSVTableLoader::SheetsToCSVFilesByExcel(AFileName, 1, files) ||
                           TCSVTableLoader::SheetsToCSVFilesByCalc(AFileName, 1, files);
    // The list is captured by reference and read on leaving the function. That covers the cancel,
    // the conversion error and the normal return, where the lines have been read before the file
    // is removed.
    const auto removeFiles = qScopeGuard([&] {
        for (const QString &file : std::as_const(files))
            QFile::remove(file);
    });
    // Asked before the result is looked at, so a cancelled conversion ends as an abort and not
    // with the conversion error.
    if (!TProgress::Ping())
        throw EAbort();
    if (!converted || files.isEmpty())
        throw Exception(TCSVTableLoader::ConversionErrorText());
    return ImpFormReadLines(files.first());
}

TImportForm::TImportForm(const TImportFormParams &AParams, QWidget *AParent)
    : QDialog(AParent), FParams(AParams)
{
    setWindowTitle(QStringLiteral("Импорт"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // A table passed by the caller is used but not owned. Otherwise one is made for the
    // destination and kept in FOwnTempTable, which later code also tests to tell the two cases
    // apart. No table from ImportCreateTempTable means that the destination cannot be imported
    // into.
    FTempTable = FParams.TempTable;
    if (!FTempTable) {
        FOwnTempTable.reset(ImportCreateTempTable(FParams.DestTable));
        FTempTable = FOwnTempTable.get();
        if (!FTempTable)
            throw Exception(QStringLiteral("Импорт в таблицу %1 не поддерживается.")
                                .arg(FParams.DestTable->TableCaption()));
    }
    // Must stay after the throw above: the destructor does not run for a constructor that throws,
    // so a reference taken earlier would not be given back.
    FTempTable->IncRefCount();

    FWizard = new TWizard(this);
    FWizard->SetPagesWidth(ImpFormClientWidth);
    // The pages get 701 - 43 = 658 pixels of the window's height.
    FWizard->SetPagesHeight(ImpFormClientHeight - 43);
    FWizard->HeadCaptionFont().SetSize(14);
    if (Global())
        FWizard->SetHeadImage(Global()->iml40()->Image(ImpFormHeadImage));
    FWp1 = new TWizardPage(this, FWizard);
    FWp1->SetCaption(QStringLiteral("Импорт"));
    FWp1->SetSubCaption(QStringLiteral("Импорт записей из файла."));
    FWp1->SetNoteText(QStringLiteral("Нажмите Далее для выбора файла."));
    FWpFileContent = new TWizardPage(this, FWizard);
    FWpFileContent->SetCaption(QStringLiteral("Содержимое файла"));
    FWpFileContent->SetSubCaption(
        QStringLiteral("Здесь можно просмотреть содержимое выбранного файла."));
    FWpFileContent->SetNoteText(QStringLiteral("Для продолжения нажмите Далее."));
    FWpRecords = new TWizardPage(this, FWizard);
    FWpRecords->SetCaption(QStringLiteral("Обнаруженные записи"));
    FWpRecords->SetSubCaption(QStringLiteral("В файле обнаружены следующие записи. При "
                                             "необходимости отредактируйте их, удалите лишние."));
    FWpRecords->SetNoteText(QStringLiteral("Нажмите Готово для добавления записей в таблицу."));
    // The records page has no next page; its OnBeforeNext handler, set below, is what adds the
    // records to the destination.
    FWp1->SetNextPage(FWpFileContent);
    FWpFileContent->SetNextPage(FWpRecords);
    FWizard->SetStartPage(FWp1);
    FWizard->Loaded();

    // The first page.
    QVBoxLayout *first = ImpFormPageLayout(FWp1);
    FLb1 = new QLabel(FWp1);
    FLb1->setWordWrap(true);
    FLb1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    first->addWidget(FLb1);
    first->addSpacing(16);
    FSampleLabel = new QLabel(
        QStringLiteral("В качестве примера вы можете скачать образец такого файла:"), FWp1);
    first->addWidget(FSampleLabel);
    FSampleLink = ImpFormLink(FWp1, QStringLiteral("Скачать образец"));
    FSampleLink->OnClick = [this](QObject *) { SaveExample(); };
    first->addWidget(FSampleLink, 0, Qt::AlignLeft);
    FHelpLink = ImpFormLink(FWp1, QStringLiteral("Подробнее"));
    first->addWidget(FHelpLink, 0, Qt::AlignLeft);
    // SetupHelpButton may change the button, so its fixed size is worked out again. Without web
    // links the button stays hidden.
    if (ApplicationSession()->ShowWebLinks()) {
        SetupHelpButton(FHelpLink, QStringLiteral("gridimport"), QStringLiteral("Подробнее"));
        FHelpLink->AdjustButtonSize();
        FHelpLink->setFixedSize(FHelpLink->size());
    }
    else
        FHelpLink->hide();
    first->addStretch(1);

    // The file's content.
    QVBoxLayout *content = ImpFormPageLayout(FWpFileContent);
    FFileMemo = new QPlainTextEdit(FWpFileContent);
    FFileMemo->setReadOnly(true);
    FFileMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FFileMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FFileMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (Global())
        FFileMemo->setFont(MonospaceFont());
    content->addWidget(FFileMemo);

    // The records and the remarks.
    QVBoxLayout *records = ImpFormPageLayout(FWpRecords);
    FGridPanel = new QWidget(FWpRecords);
    // With the remarks visible, the stretch factors 3 and 1 share the spare height; with them
    // hidden, the grid has the page to itself.
    records->addWidget(FGridPanel, 3);
    // Needs FGridPanel, FTempTable and FWizard, which are all set by now.
    CreateRecordsGrid();
    FRemarksPanel = new QWidget(FWpRecords);
    auto *remarks = new QVBoxLayout(FRemarksPanel);
    remarks->setContentsMargins(0, 8, 0, 0);
    remarks->addWidget(new QLabel(QStringLiteral("Замечания"), FRemarksPanel));
    FRemarksMemo = new QPlainTextEdit(FRemarksPanel);
    FRemarksMemo->setReadOnly(true);
    FRemarksMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    remarks->addWidget(FRemarksMemo);
    records->addWidget(FRemarksPanel, 1);
    FRemarksPanel->hide();

    FWp1->OnBeforeNext = [this](TWizardPage *) { LoadFileContent(); };
    // Parses only when a file has been read since the last parsing. Going back from the records
    // and forward again therefore keeps the user's edits in the temporary table.
    FWpFileContent->OnBeforeNext = [this](TWizardPage *) {
        if (FNeedLoadRecords)
            LoadRecords();
    };
    FWpRecords->OnBeforeNext = [this](TWizardPage *) { AddRecords(); };
    FWpRecords->OnShow = [this](TWizardPage *) { RecordsPageShow(); };
    // Done is unavailable on the records page while the temporary table is empty; on the other
    // pages the state is left as the wizard passes it.
    FWizard->OnGetButtonsState = [this](TWizard *, TWizardButtonState &, TWizardButtonState &,
                                        TWizardButtonState &ADone, TWizardButtonState &) {
        if (FWizard->ActivePage() == FWpRecords)
            ADone.Enabled = FTempTable->RecordCount() > 0;
    };
    setFixedSize(ImpFormClientWidth, ImpFormClientHeight);
}

TImportForm::~TImportForm()
{
    // The grid lets go of the temporary table before the table can go.
    delete FTempGridSubForm;
    // Gives back the constructor's reference. A table owned by the form is still alive here, since
    // members are destroyed after the destructor's body.
    FTempTable->DecRefCount();
}

void TImportForm::CreateRecordsGrid()
{
    auto *layout = new QVBoxLayout(FGridPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    FTempGridSubForm = new TGridSubForm(FGridPanel);
    // A widget paints its palette's Window colour only with this switched on, so the colour set
    // below depends on it.
    FTempGridSubForm->setAutoFillBackground(true);
    QPalette pal = FTempGridSubForm->palette();
    pal.setColor(QPalette::Window, ToQColor(clBtnFace));
    FTempGridSubForm->setPalette(pal);
    layout->addWidget(FTempGridSubForm);
    // Takes away the ways to add or import rows and the search and filter controls. Deleting asks
    // nothing, and it concerns only rows of the temporary table.
    TGridFormOptions options{gfoHideAddButton,         gfoHideLoadArchivesButton,
                             gfoHideAddCopyButton,     gfoHideImportButton,
                             gfoHideSearchBox,         gfoHideFastFilters,
                             gfoHideHeaderFilters,     gfoHideFooter,
                             gfoNoHorzLinesForGroupedSort, gfoDeleteWithoutConfirm};
    // The button is not needed for the form's own table, because RecordsPageShow turns the minor
    // fields on. With a caller's table the user keeps the choice.
    if (FOwnTempTable)
        options.Include(gfoHideShowMinorFieldsButton);
    TGridCore &core = FTempGridSubForm->Core();
    core.InitializeEx(QString(), FTempTable, options, {}, {}, {});
    // Deleting the last row has to disable Done at once, and UpdateButtons makes the wizard ask
    // for the states again.
    core.OnRecordCountChange = [this](QObject *) { FWizard->UpdateButtons(); };
}

// Runs whenever the page appears, so it has to bear repetition: the minor fields command is
// executed only while unchecked, and the first record is selected once per parsing.
void TImportForm::RecordsPageShow()
{
    TGridCore &core = FTempGridSubForm->Core();
    FTempGridSubForm->SetFormShowing(true);
    // The wizard's own table shows all its fields: the file may fill any.
    if (FOwnTempTable && !core.Action(gaShowMinorFields).Checked)
        core.ExecuteAction(gaShowMinorFields);
    if (FSelectFirstRecord) {
        // Cleared here and set again only by LoadRecords, so coming back to the page without new
        // records leaves the selection alone.
        FSelectFirstRecord = false;
        core.SelectFirstRecord();
    }
}

// Puts the caller's texts in place of the constructor's defaults just before the window appears.
// An empty text keeps the default, or for the description the one made for the destination table.
void TImportForm::showEvent(QShowEvent *AEvent)
{
    TTlmTable *dest = FParams.DestTable;
    if (Global() && dest->ImageIndex() >= 0)
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(dest->ImageIndex()))));
    if (!FParams.WizardCaption.isEmpty()) {
        setWindowTitle(FParams.WizardCaption);
        FWp1->SetCaption(FParams.WizardCaption);
    }
    if (!FParams.WizardSubCaption.isEmpty())
        FWp1->SetSubCaption(FParams.WizardSubCaption);
    FLb1->setText(FParams.WizardDescription.isEmpty() ? ImportDescriptionText(dest)
                                                       : FParams.WizardDescription);
    // Hides the help link as well, even where web links are shown.
    if (FParams.HideSaveExample) {
        FSampleLabel->hide();
        FSampleLink->hide();
        FHelpLink->hide();
    }
    QDialog::showEvent(AEvent);
}

// Fills the memo and marks the records as outdated. Both happen last, so after a cancelled dialog
// or a failed read the previous text and flag are unchanged.
void TImportForm::LoadFileContent()
{
    QStringList lines;
    if (FParams.GetFileContentProc) {
        FParams.GetFileContentProc(lines);
    } else {
        const QString fileName = ImpFormOpenFile(this);
        if (fileName.isEmpty())
            throw EAbort();
        // Created after the file dialog has closed, so the wait cursor covers only the reading and
        // conversion.
        TWaitCursor wait;
        lines = LoadImportFileContent(fileName);
    }
    FFileMemo->setPlainText(lines.join(QLatin1Char('\n')));
    FNeedLoadRecords = true;
}

void TImportForm::LoadRecords()
{
    FRemarksMemo->clear();
    QStringList remarks;
    // The lines are taken back from the memo, which is their only store between the two pages.
    const QStringList lines = SplitTextLines(FFileMemo->toPlainText());
    // The caller's proc gets the lines and the remarks list but not the temporary table, so it
    // must know by itself where the records go. The default receives the table and a way to ask
    // the user.
    if (FParams.GetRecordsProc)
        FParams.GetRecordsProc(lines, remarks);
    else
        ImportDefaultGetRecords(FParams, FTempTable, lines, remarks, &ImpFormAsk);
    FRemarksMemo->setPlainText(remarks.join(QLatin1Char('\n')));
    // Reached only when parsing did not throw; after an exception the next attempt parses again.
    FNeedLoadRecords = false;
    FSelectFirstRecord = true;
    UpdateRemarksPanel();
    FWizard->UpdateButtons();
}

void TImportForm::UpdateRemarksPanel()
{
    // Blank remarks hide the panel, including one left visible by an earlier file.
    FRemarksPanel->setVisible(!FRemarksMemo->toPlainText().isEmpty());
}

// Leaves the new records' IDs in FAddedRecords, where ImportFormExecute picks them up after the
// window closes.
void TImportForm::AddRecords()
{
    TWaitCursor wait;
    if (FParams.AddRecordsProc)
        FParams.AddRecordsProc(FAddedRecords);
    else
        ImportDefaultAddRecords(FParams.DestTable, FTempTable, FAddedRecords);
}

void TImportForm::SaveExample()
{
    // The destination table supplies the proposed file name; an empty answer writes nothing.
    const QString fileName = ImpFormSaveFile(this, ImportSampleFileName(FParams.DestTable));
    if (!fileName.isEmpty())
        ImportSaveSampleFile(FParams.DestTable, fileName);
}

bool ImportFormExecute(const TImportFormParams &AParams, TIDs &AAddedRecords)
{
    LogInfo(QStringLiteral("ImportFormExecute"));
    // Cleared first, so a cancelled import leaves an empty list and not the caller's old IDs.
    AAddedRecords.clear();
    TImportForm form(AParams, QApplication::activeWindow());
    if (form.exec() != mrOk)
        return false;
    // Copied while the form still exists, since it is a local object. The result is true even if
    // no record was added, so a caller that needs records has to check the list.
    AAddedRecords = form.AddedRecords();
    return true;
}
