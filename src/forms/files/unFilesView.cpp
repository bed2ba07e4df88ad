/*
 * Adds two views to the program, one for files kept on the file server and one for print
 * templates. Both build their nodes only while the server's files table is present and active. The
 * first view also runs a timer that clears local copies of deleted files step by step; changes in
 * the table start it and a finished round stops it. Its grid command for batch renaming goes
 * through FilesViewRenameOnServer, which takes the two substrings from a replaceable query or from
 * a dialog. RegisterFilesView has to run at start for any of this to appear.
 */
#include "forms/files/unFilesView.h"
#include "forms/files/unFilesSheetPanel.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/documents/unTemplateForms.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/rights/unAccessItems.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unLocalCopies.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>

namespace
{

constexpr int kFvOrder = 4050;
constexpr int kFvImage = 164;
// In milliseconds, as QTimer counts, so the steps are 15 seconds apart.
constexpr int kFvTimerInterval = 15000;
constexpr TLocalizedString sFvFiles{u"Files", u"Файлы"};
constexpr TLocalizedString sFvInfo{u"Files management.", u"Управление файлами."};
constexpr TLocalizedString sFvWarning{u"Warning", u"Внимание"};
// FillAccessItems registers the right under this key and CreateNodes asks the session for it, so
// both must use the same string.
const QString kFvAccessItem = QStringLiteral("FileServer");
constexpr int kTvOrder = 4060;
constexpr int kTvImage = 163;
constexpr TLocalizedString sTvTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sTvInfo{u"Templates used for documents print.",
                                   u"Шаблоны, используемые в программе при печати документов."};
const QString kTvAccessItem = QStringLiteral("Templates");

// The static is built at the first call, so it doesn't depend on the order in which globals are
// initialised. While it is empty, FilesViewRenameOnServer shows the dialog instead.
TFilesRenameQuery &FvRenameQuery()
{
    static TFilesRenameQuery query;
    return query;
}

// Gives null both for a missing table and for one that isn't active, so callers need a single
// check before they build nodes or rename.
TFileServerFilesTable *FvTable()
{
    TFileServerFilesTable *table = FileServerFiles();
    return table && table->Active() ? table : nullptr;
}

// Both arguments prefill the edits and are written back only after OK; on Cancel they stay as they
// were and the result is false. The widgets are children of the dialog on the stack and go away
// with it.
bool FvRenameDialog(QString &AFind, QString &AReplace)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Переименование файлов"));
    auto *layout = new QFormLayout(&dialog);
    auto *find = new QLineEdit(AFind, &dialog);
    auto *replace = new QLineEdit(AReplace, &dialog);
    layout->addRow(QStringLiteral("Найти подстроку"), find);
    layout->addRow(QStringLiteral("Заменить на подстроку"), replace);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AFind = find->text();
    AReplace = replace->text();
    return true;
}

} // namespace

// ---- TFilesView

TFilesView::~TFilesView()
{
    // FTimer is set only when Create found an active table, so it also tells whether there is a
    // listener and a reference to give back.
    if (!FTimer)
        return;
    delete FTimer;
    // Asks FileServerFiles() and not FvTable(), because a table that has become inactive since
    // Create must still lose the listener and the reference.
    if (TFileServerFilesTable *table = FileServerFiles()) {
        table->UnregisterListener(TItfNotifyEvent::Method(this, &TFilesView::TableNotify));
        table->DecRefCount();
    }
}

// Takes the timer, the table reference and the listener together or not at all; the destructor
// undoes them as one set. With no active table at this moment the view stays without clean-up,
// since nothing here tries again later.
void TFilesView::Create()
{
    TView::Create();
    TFileServerFilesTable *table = FvTable();
    if (!table)
        return;
    // Has no parent, so the view owns it and deletes it itself.
    FTimer = new QTimer;
    FTimer->setInterval(kFvTimerInterval);
    QObject::connect(FTimer, &QTimer::timeout, [this] { TimerStep(); });
    FTimer->start();
    table->IncRefCount();
    table->RegisterListener(TItfNotifyEvent::Method(this, &TFilesView::TableNotify));
}

// Wakes the clean-up when the change flags in AParam1 touch the record count, the current record's
// data or the data as a whole; other notifications are ignored. Calling start() on a running timer
// restarts its interval: with changes at 0 s and 10 s, the step runs at 25 s, not at 15 s.
void TFilesView::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (FTimer && ANotify == TlmTableNotifyChanges &&
        (TTlmTableChanges::fromInt(quint32(AParam1)) &
         (etcRecordCount | etcCurrentRecordData | etcData)))
        FTimer->start();
}

void TFilesView::TimerStep()
{
    if (!FTimer || !FTimer->isActive())
        return;
    try {
        // One step is done per tick. A false result stops the timer until TableNotify starts it
        // again, while an exception skips the stop and leaves it running.
        if (!RemoveDeletedLocalCopiesStep(FileServerFiles()))
            FTimer->stop();
    } catch (...) {
        // Tried again at the next tick.
        ApplicationHandleException();
    }
}

void TFilesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // The list may already hold this key, and the check keeps it from being added twice.
    if (!AItems.Find(kFvAccessItem))
        AItems.Add(kFvAccessItem, LoadLocalizedString(sFvFiles), kFvImage);
}

void TFilesView::CreateNodes()
{
    TView::CreateNodes();
    TFileServerFilesTable *table = FvTable();
    if (!table)
        return;
    table->SetAddFormExecute(&FileFormExecuteAdd);
    table->SetEditFormExecute(&FileFormExecuteEdit);
    TViewCell *cell = Container()->AdminCell();
    TViewItem *item = cell->Add(table, {}, vioLowLevel);
    item->AddMenuItemCommand(
        QStringLiteral("Переименовать файлы на сервере..."), -1,
        [](QObject *ASender) {
            TGridSubForm *grid = GridSubFormFromSender(ASender);
            if (!grid)
                return;
            // The ids are read before the rename and selected again after it, so the user keeps
            // the same selection in the grid.
            const TIDs ids = grid->Core().SelectedIDs();
            RunHandlingExceptions([&] { FilesViewRenameOnServer(ids); });
            grid->Core().SetSelectedIDs(ids);
        },
        coNeedWriteAccess);
    ITlmUserSession *session = TableUserSession();
    // Without a user session the node counts as readable; with one, the session's read right for
    // the key decides.
    const bool readable = !session || session->HasReadAccessItem(kFvAccessItem);
    // The files sheet: every folder of attached files and templates as a
    // tree beside the panel, browsed from the root.
    TViewItem *files = cell->Add(
        [](bool ANewTab, bool ABkTab) {
            // Looked up at each click, not when the node is built, so the command does nothing if
            // there is no main window at that time.
            TMainForm *main = MainForm();
            if (!main)
                return;
            const QString caption = LoadLocalizedString(sFvFiles);
            if (TFacadeSheet *sheet = main->NeedTabSheet(ANewTab, ABkTab))
                sheet->NavigateFiles(caption, kFvImage, 0, LoadLocalizedString(sFvInfo), caption,
                                     QString());
        },
        LoadLocalizedString(sFvFiles), kFvImage, readable);
    files->SetImageIndex16(kFvImage);
    AddNode(files);
}

// ---- the templates

void TTemplatesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (!AItems.Find(kTvAccessItem))
        AItems.Add(kTvAccessItem, LoadLocalizedString(sTvTemplates), kTvImage);
}

void TTemplatesView::CreateNodes()
{
    TView::CreateNodes();
    // The templates node depends on the same files table as the files view, so it is left out when
    // that table isn't active.
    if (!FvTable())
        return;
    ITlmUserSession *session = TableUserSession();
    const bool readable = !session || session->HasReadAccessItem(kTvAccessItem);
    AddNode(Container()->AdminCell()->Add(FormClassOf<TTemplatesSheetForm>(),
                                          LoadLocalizedString(sTvTemplates), kTvImage, kTvImage,
                                          readable));
}

TTemplatesSheetForm::TTemplatesSheetForm(QWidget *AParent) : TFilesSubForm(AParent)
{
    // The first option is wrapped in the set type so that the | joins option sets and not bare
    // enum values.
    Initialize(LoadLocalizedString(sTvInfo),
               TFilesFormOptions(ffoShowLevelUpButton) | ffoShowTemplateCommands);
    // The path is the folder's name with a closing backslash, the form in which the panel's paths
    // are written.
    SetPath(FilesTemplatesFolder.toString() + u'\\');
}

// ---- batch rename

void SetFilesRenameQuery(TFilesRenameQuery AQuery)
{
    // Replaces the dialog for all later renames; passing an empty query brings the dialog back.
    FvRenameQuery() = std::move(AQuery);
}

// Does nothing without an active table. The notice only informs and has just an OK button, so the
// way to back out is the query that follows: when it returns false, nothing is logged or renamed.
void FilesViewRenameOnServer(const TIDs &AIDs)
{
    TFileServerFilesTable *table = FvTable();
    if (!table)
        return;
    ShowMessageBox(
        QStringLiteral("Данная операция переименует файлы на сервере. Папки не переименовываются. "
                       "Локально файлы не переименовываются. Операция будет выполнена только для "
                       "выделенных записей (%1).")
            .arg(IntToGroupedStr(AIDs.size())),
        LoadLocalizedString(sFvWarning), MB_OK | MB_ICONINFORMATION);
    QString find, replace;
    const TFilesRenameQuery &query = FvRenameQuery();
    if (!(query ? query(find, replace) : FvRenameDialog(find, replace)))
        return;
    LogInfo(QStringLiteral("FilesView.RenameOnServer ") + QString::number(AIDs.size()));
    RenameServerFiles(table, AIDs, find, replace);
}

void RegisterFilesView()
{
    // The panel's own registration is meant to run once at start, so this function should also be
    // called only once.
    RegisterFilesSubForm();
    RegisterFilesSheetPanel();
    RegisterView(kFvOrder, ViewClassOf<TFilesView>());
    RegisterView(kTvOrder, ViewClassOf<TTemplatesView>());
}
