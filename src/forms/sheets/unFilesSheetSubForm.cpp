/*
 * Shows a folder tree beside a file panel that an installed maker supplies, and keeps both on the
 * folder held in FHistory. Initialize sets the root and creates the panel; SetFormShowing(true)
 * then does the first fill and starts listening to the server-files table. Later changes only
 * restart a timer, whose timeout rebuilds the whole tree from the disk and the table. Tree clicks
 * and folder changes in the panel go through OpenPath, back and forward straight to
 * ShowHistoryPath, where they all meet. FTreeSelectLock keeps selections made by the code from
 * being taken for the user's.
 */
#include "forms/sheets/unFilesSheetSubForm.h"

#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "forms/grid/unGridCore.h"
#include "model/settings/unGenTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "sync/files/unFilesPanel.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sFilesServerSpace{u"Server free space:", u"Место на сервере:"};
constexpr TLocalizedString sFilesFreeOf{u"%1 free from %2", u"Свободно %1 из %2"};
// Milliseconds of quiet before a requested refill runs.
constexpr int kFilesFillDelay = 55;

// A static inside the function is built on first use, so the maker can be installed before this
// unit's own globals would be ready.
TFilesSheetPanelMaker &FilesPanelMaker()
{
    static TFilesSheetPanelMaker maker;
    return maker;
}

TFilesSheetFolderLister &FilesFolderLister()
{
    static TFilesSheetFolderLister lister;
    return lister;
}

// The default lister, used while no other is installed. APath is appended without a separator, so
// the database folder has to bring its own trailing slash.
QStringList DiskFolders(const QString &APath)
{
    TTlmCustomDataBase *db = ActiveDataBase();
    const QString base = db ? db->FolderPath() : QString();
    // Without this exit a relative path would be resolved against the process's working directory
    // and list unrelated folders.
    if (base.isEmpty())
        return {};
    return QDir(base + APath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The gauge: grey, and the used part in blue.
class TFilesGauge : public QWidget
{
public:
    explicit TFilesGauge(TFilesSheetSubForm *ASheet, QWidget *AParent)
        : QWidget(AParent), FSheet(ASheet)
    {
        setFixedHeight(12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The space stays 0 until FillTotals has run once, and until then nothing is drawn.
        if (FSheet->ServerDiskSpaceMB() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
        // With a width of 200, 25 MB used and 100 MB of space, this gives 200 × 25 ÷ 100 = 50
        // pixels.
        const int used =
            FilesGaugeUsedWidth(width(), FSheet->TotalFileSize(), FSheet->ServerDiskSpaceMB());
        painter.fillRect(QRect(0, 0, used, height()), QColor(0, 153, 255));
    }

private:
    TFilesSheetSubForm *FSheet;
};

} // namespace

// The maker is stored first and the stored one is tested, since AMaker has been moved from. An
// empty maker withdraws the grids' hook again, so the hook is set exactly when a maker is.
void SetFilesSheetPanelMaker(TFilesSheetPanelMaker AMaker)
{
    FilesPanelMaker() = std::move(AMaker);
    auto &hook = GridMoreHooks().FilesSheet;
    if (!FilesPanelMaker()) {
        hook = nullptr;
        return;
    }
    // The main form is looked up at each call, not captured, so the hook does nothing when there
    // is none.
    hook = [](const QString &ARoot, const QString &ACaption, const QString &AInfo,
              int AImageIndex) {
        if (TMainForm *main = MainForm())
            main->AddTabSheet(true, true)->NavigateFiles(ACaption, AImageIndex, 0, AInfo, ACaption,
                                                         ARoot);
    };
}

bool FilesSheetPanelInstalled()
{
    return bool(FilesPanelMaker());
}

// No refill is requested here: a new lister takes effect at the next Fill, and an empty one brings
// back DiskFolders.
void SetFilesSheetFolderLister(TFilesSheetFolderLister ALister)
{
    FilesFolderLister() = std::move(ALister);
}

// Builds the left side only. The splitter's second place stays open until Initialize knows whether
// there is a panel.
TFilesSheetSubForm::TFilesSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("FilesSheetSubForm"));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setHandleWidth(6);
    FSplitter->setChildrenCollapsible(false);
    layout->addWidget(FSplitter);

    FLeft = new QWidget(FSplitter);
    auto *left = new QVBoxLayout(FLeft);
    // The top margin of 50 is provisional; AlignTreeWithList replaces it once the panel reports
    // where its list begins.
    left->setContentsMargins(0, 50, 0, 0);
    FTree = new QTreeWidget(FLeft);
    FTree->setObjectName(QStringLiteral("tv1"));
    FTree->setHeaderHidden(true);
    FTree->setFrameShape(QFrame::NoFrame);
    FTree->setRootIsDecorated(true);
    FTree->setIconSize(QSize(16, 16));
    // Qt sends this signal for selections made by code as well, which is why TreeSelectionChanged
    // looks at the lock.
    connect(FTree, &QTreeWidget::itemSelectionChanged, this, [this] { TreeSelectionChanged(); });
    left->addWidget(FTree, 1);

    FTotals = new QWidget(FLeft);
    auto *totals = new QVBoxLayout(FTotals);
    totals->setContentsMargins(20, 8, 20, 12);
    totals->addWidget(new QLabel(LoadLocalizedString(sFilesServerSpace), FTotals));
    FGauge = new TFilesGauge(this, FTotals);
    FGauge->setObjectName(QStringLiteral("pbTotals"));
    totals->addWidget(FGauge);
    FTotalsLabel = new QLabel(FTotals);
    FTotalsLabel->setObjectName(QStringLiteral("lbTotals"));
    totals->addWidget(FTotalsLabel);
    left->addWidget(FTotals);
    FLeft->setMinimumWidth(180);

    FFillTimer.setSingleShot(true);
    FFillTimer.setInterval(kFilesFillDelay);
    connect(&FFillTimer, &QTimer::timeout, this, [this] { Fill(); });
}

// Hiding first stops the timer and removes the table listener. The panel is then destroyed by
// hand, while the timer and the notify events its callbacks use still exist; as members declared
// after FPanel they would otherwise be gone before it.
TFilesSheetSubForm::~TFilesSheetSubForm()
{
    SetFormShowing(false);
    FPanel.reset();
}

// Has to run before the sheet is shown, because Fill reads the root and the two folder switches
// set here.
void TFilesSheetSubForm::Initialize(const QString &ARootPath, const QString &ARootCaption,
                                    const QString &AInfo, bool ANoLocalFiles,
                                    bool ANoServerFiles, quint32 APanelOptions)
{
    FRootPath = FilesSheetPath(ARootPath);
    FRootCaption = ARootCaption;
    FNoLocalFiles = ANoLocalFiles;
    FNoServerFiles = ANoServerFiles;
    // Not recorded, so the starting folder leaves nothing to go back to.
    FHistory.Go(FRootPath, false);
    IncFontSizeIfParentFont(FTree);
    if (FilesPanelMaker()) {
        FPanel = FilesPanelMaker()(FSplitter, AInfo, APanelOptions);
        if (FPanel) {
            FSplitter->addWidget(FPanel->Widget());
            // The path is set before the callbacks are attached, so nothing the panel reports
            // about it comes back here.
            FPanel->SetPath(Path());
            FPanel->OnStatusChange = [this] {
                if (FOnFormStatusChange)
                    FOnFormStatusChange(this);
            };
            // SetPath hands the path back to the panel. Should the panel report it again,
            // FHistory.Go returns false for the current folder and the round ends.
            FPanel->OnPathChange = [this](const QString &APath) { SetPath(APath); };
            FPanel->OnFolderListChange = [this] { RequestFill(); };
            AlignTreeWithList();
        }
    }
    // An empty widget takes the second place, so that the stretch factor and the two sizes below
    // still have something to apply to.
    if (!FPanel)
        FSplitter->addWidget(new QWidget(FSplitter));
    // Only the right side has a stretch factor, so it takes the extra width when the window grows.
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({260, 700});
    FTotals->setVisible(TotalsShown());
}

void TFilesSheetSubForm::InitializeFiles(const QString &ARootPath, const QString &ARootCaption,
                                         const QString &AInfo, quint32 APanelOptions)
{
    const auto options = TFilesFormOptions::fromInt(APanelOptions);
    Initialize(ARootPath, ARootCaption, AInfo, options.testFlag(ffoNoLocalFiles),
               options.testFlag(ffoNoServerFiles), APanelOptions);
}

// A list top of 40 gives a margin of 43. With no panel, or a top of 0, the present margin stays.
void TFilesSheetSubForm::AlignTreeWithList()
{
    if (FPanel && FPanel->ListTop() > 0)
        FLeft->layout()->setContentsMargins(0, FPanel->ListTop() + 3, 0, 0);
}

bool TFilesSheetSubForm::ServerFilesActive() const
{
    return FileServerFilesTable && FileServerFilesTable->Active();
}

bool TFilesSheetSubForm::TotalsShown() const
{
    return FilesTotalsShown(ServerFilesActive(), FRootPath, FilesOnExternalServer(fmAttachedFiles));
}

void TFilesSheetSubForm::SetFormShowing(bool AValue)
{
    // Repeated calls with the same value end here, so the listener is not registered twice.
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    // Built from the same object and method in both directions, so that the removal names the
    // target that was registered.
    const TItfNotifyEvent listener =
        TItfNotifyEvent::Method(this, &TFilesSheetSubForm::FilesNotify);
    if (AValue) {
        if (!FNoServerFiles && ServerFilesActive()) {
            FServerFilesReference = std::make_unique<TTableReference>(FileServerFilesTable);
            FileServerFilesTable->RegisterListener(listener);
            // Remembers that a listener was really registered; the table's active state may have
            // changed by the time the sheet is hidden.
            FListening = true;
        }
        // Fills at once and not through the timer, which also catches up on table changes missed
        // while hidden.
        Fill();
        if (FPanel) {
            FPanel->SetShowing(true);
            FPanel->Widget()->show();
            // The panel's list has its place once the sheet is laid out.
            QTimer::singleShot(0, this, [this] { AlignTreeWithList(); });
        }
    } else {
        // A refill still waiting must not run for a hidden sheet.
        FFillTimer.stop();
        if (FPanel) {
            FPanel->Widget()->hide();
            FPanel->SetShowing(false);
        }
        if (FListening)
            FileServerFilesTable->UnregisterListener(listener);
        FListening = false;
        FServerFilesReference.reset();
    }
}

void TFilesSheetSubForm::FilesNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges)
        return;
    const auto changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (changes & (etcRecordCount | etcCurrentRecordData | etcData))
        RequestFill();
}

// Starting a running timer begins its wait anew. Requests at 0, 30 and 60 ms give a single Fill,
// at 115 ms.
void TFilesSheetSubForm::RequestFill()
{
    FFillTimer.start();
}

// Builds a new TDirTree from the sources, then new tree items from its nodes. Node indexes do not
// survive a refill, so the expanded folders and the current one are carried over by path.
void TFilesSheetSubForm::Fill()
{
    ++FFillCount;
    // The expanded folders stay expanded.
    QStringList expanded;
    if (FDirTree)
        for (QTreeWidgetItemIterator it(FTree); *it; ++it)
            if ((*it)->isExpanded())
                expanded << (*it)->data(0, Qt::UserRole).toString().toLower();
    FDirTree = std::make_unique<TDirTree>(FRootPath, FRootCaption);
    // Set before any folder is added, so that the captions can come from the panel.
    if (FPanel)
        FDirTree->FolderCaption = [this](const QString &APath, const QString &AName) {
            return FPanel->FolderCaption(APath, AName);
        };
    if (!FNoLocalFiles) {
        const TFilesSheetFolderLister lister =
            FilesFolderLister() ? FilesFolderLister() : TFilesSheetFolderLister(DiskFolders);
        // Walks the disk level by level: the names found under "Docs/", say "A", join the queue as
        // "Docs/A/" and are listed in their turn. The lister returns bare names, not paths.
        QStringList pending{FRootPath};
        while (!pending.isEmpty()) {
            const QString path = pending.takeFirst();
            for (const QString &name : lister(path)) {
                FDirTree->AddLocalFolder(path, name);
                pending << path + name + u'/';
            }
        }
    }
    if (!FNoServerFiles && ServerFilesActive()) {
        auto *files = static_cast<TFileServerFilesTable *>(FileServerFilesTable);
        TTableReadLock lock(files);
        files->ForEachRead(
            [&] {
                if (files->IsDirectory->Value())
                    FDirTree->AddServerFolder(files->Path->Value(), files->RealName->Value(),
                                              files->State->Value());
            },
            {});
    }
    FDirTree->Sort();

    // Clearing the tree can empty the selection. Without the lock TreeSelectionChanged would then
    // hide the panel and lose the current folder.
    ++FTreeSelectLock;
    FTree->setUpdatesEnabled(false);
    FTree->clear();
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    // Items are kept by node index, so a child finds its parent's item directly.
    QList<QTreeWidgetItem *> items(FDirTree->Nodes().size(), nullptr);
    const QList<TDirNode> &nodes = FDirTree->Nodes();
    auto *root = new QTreeWidgetItem(FTree, {nodes[0].Caption});
    root->setIcon(0, folder);
    root->setData(0, Qt::UserRole, nodes[0].FullPath);
    items[0] = root;
    // Parents come before their children in a walk from the root.
    QList<int> pending{0};
    while (!pending.isEmpty()) {
        const int index = pending.takeFirst();
        for (int child : nodes[index].Children) {
            auto *item = new QTreeWidgetItem(items[index], {nodes[child].Caption});
            item->setIcon(0, folder);
            item->setData(0, Qt::UserRole, nodes[child].FullPath);
            item->setData(0, Qt::UserRole + 1, child);
            // The item already belongs to the tree here, which setExpanded needs to have an
            // effect. Paths are compared in lower case, as they were collected.
            if (expanded.contains(nodes[child].FullPath.toLower()))
                item->setExpanded(true);
            items[child] = item;
            pending << child;
        }
    }
    root->setExpanded(true);
    FTree->setUpdatesEnabled(true);
    --FTreeSelectLock;
    // When the current folder has vanished, the root is selected, while the history keeps the
    // path.
    SelectNodeOfPath();
    if (FPanel)
        FPanel->SetPath(Path());
    if (TotalsShown())
        FillTotals();
}

void TFilesSheetSubForm::FillTotals()
{
    // The sum starts afresh at each call and leaves out folders and files in state 3.
    FTotalFileSize = 0;
    if (ServerFilesActive()) {
        auto *files = static_cast<TFileServerFilesTable *>(FileServerFilesTable);
        TTableReadLock lock(files);
        files->ForEachRead(
            [&] {
                if (!files->IsDirectory->Value() && files->State->Value() != 3)
                    FTotalFileSize += files->FileSize->Value();
            },
            {});
    }
    int extra = 0;
    // The extra space stays 0 when the settings table is absent, inactive, empty or has no such
    // field.
    if (Gen() && Gen()->Active() && Gen()->ExtraServerDiskSpaceMB()) {
        TTableReadLock lock(Gen());
        if (!Gen()->IsEmpty()) {
            Gen()->First();
            extra = Gen()->ExtraServerDiskSpaceMB()->Value();
        }
    }
    // 100 MB are always granted: an extra of 400 gives 500, and so the space is never 0 after
    // this.
    FServerDiskSpaceMB = extra + 100;
    // The space is widened to 64 bits before multiplying; as an int the product would overflow
    // from 2048 MB on.
    FTotalsLabel->setText(FormatLocalizedString(
        sFilesFreeOf, {FileSizeToText(FilesFreeBytes(FTotalFileSize, FServerDiskSpaceMB)),
                       FileSizeToText(qint64(FServerDiskSpaceMB) * 1024 * 1024)}));
    FGauge->update();
}

void TFilesSheetSubForm::SelectNodeOfPath()
{
    if (!FDirTree)
        return;
    const int node = FDirTree->NodeOfPath(Path());
    ++FTreeSelectLock;
    // The root item carries no index under this role. Its missing value reads as 0, which is the
    // root's node index.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() == node) {
            FTree->setCurrentItem(*it);
            break;
        }
    --FTreeSelectLock;
}

void TFilesSheetSubForm::TreeSelectionChanged()
{
    if (FTreeSelectLock > 0)
        return;
    const QList<QTreeWidgetItem *> selected = FTree->selectedItems();
    // With nothing selected the panel is hidden and the current path emptied, without a history
    // entry.
    if (selected.isEmpty()) {
        if (FPanel)
            FPanel->Widget()->hide();
        FHistory.Go(QString(), false);
        return;
    }
    SetPath(selected.first()->data(0, Qt::UserRole).toString());
    // Shown even if the path did not change, since an empty selection may have hidden the panel
    // before.
    if (FPanel)
        FPanel->Widget()->show();
}

// Before the sheet is shown, moves change the folder without filling the back list.
void TFilesSheetSubForm::SetPath(const QString &APath)
{
    OpenPath(APath, FFormShowing);
}

void TFilesSheetSubForm::OpenPath(const QString &APath, bool ARecord)
{
    if (FHistory.Go(APath, ARecord))
        ShowHistoryPath(APath);
}

// The history must already stand on APath, because SelectNodeOfPath reads the folder from there
// and not from the argument.
void TFilesSheetSubForm::ShowHistoryPath(const QString &APath)
{
    SelectNodeOfPath();
    if (FPanel)
        FPanel->SetPath(APath);
    if (FOnUpdateNavigation)
        FOnUpdateNavigation(this);
}

void TFilesSheetSubForm::GoBack()
{
    // The list is checked first because an empty result could not be told from a root whose path
    // is empty.
    if (FHistory.CanGoBack())
        ShowHistoryPath(FHistory.GoBack());
}

void TFilesSheetSubForm::GoForward()
{
    if (FHistory.CanGoForward())
        ShowHistoryPath(FHistory.GoForward());
}

QString TFilesSheetSubForm::GetFormStatus()
{
    return FPanel ? FPanel->Status() : QString();
}
