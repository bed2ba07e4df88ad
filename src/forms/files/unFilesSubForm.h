#pragma once
// The files panel: the "Files" tab of record windows (the files of one
// record) and the body of the files sheet (every folder of attached files
// and templates). One list of entries (TFilesPanel) is shown as tiles in a
// QListView or as a table in a QTreeView; the command bar adds files,
// uploads them to the store and extracts them, the "More Features" menu and
// the list's menu hold the rest. Files dropped on the panel (or on the
// record window that holds it) are added.
//
//   auto *panel = new TFilesSubForm(parent);
//   panel->Initialize(QString(), {ffoUseCells, ffoShowLevelUpButton});
//   panel->SetPrefixOnly(record + "-");
//   panel->SetPath("OrdersFiles\\");
//   panel->SetFormShowing(true);
#include "base/knots/cuNode.h"
#include "shell/unTabFormInterfaces.h"
#include "sync/files/unFilesPanel.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractItemView;
class QAction;
class QHBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class TItfObject;

// The entries of a panel as rows of four columns (name, date, type, size).
class TFilesItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFilesItemModel(TFilesPanel &APanel, QObject *AParent = nullptr);

    // The entries changed as a whole.
    void Reset();
    TFileItem *Item(const QModelIndex &AIndex) const;
    QModelIndex IndexOf(const TFileItem *AItem, int AColumn = 0) const;
    // The tile of an entry at the panel's icon size (made once per fill).
    QPixmap Tile(TFileItem *AItem, qreal APixelRatio) const;
    int TileSize() const;

    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &AIndexes) const override;
    bool canDropMimeData(const QMimeData *AData, Qt::DropAction AAction, int ARow, int AColumn,
                         const QModelIndex &AParent) const override;
    bool dropMimeData(const QMimeData *AData, Qt::DropAction AAction, int ARow, int AColumn,
                      const QModelIndex &AParent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // Where dropped files go (set by the panel).
    std::function<void(const QStringList &AFiles)> OnDropFiles;
    std::function<void(TFileItem *AFolder)> OnMoveInto;

private:
    TFilesPanel &FPanel;
    mutable QHash<const TFileItem *, QPixmap> FTiles;
};

class TFilesSubForm : public QWidget, public ITabForm, public ITabFormStatus
{
    Q_OBJECT
public:
    explicit TFilesSubForm(QWidget *AParent = nullptr);
    ~TFilesSubForm() override;

    TFilesPanel &Panel() { return FPanel; }
    TFilesItemModel *Model() const { return FModel; }

    // The information text (hidden when empty) and the options; reads the
    // view kind of the program's settings.
    void Initialize(const QString &AInfoText, TFilesFormOptions AOptions);
    void SetPath(const QString &AValue);
    void SetPrefixOnly(const QString &AValue);
    void SetPrefixIgnore(const QString &AValue);
    void SetReadOnly(bool AValue);
    void SetFileCellsMeta(const QString &AValue);
    // Table view (fis16) or icons; stored as "FilesIconSize".
    void SetIconSize(TFilesSubFormIconSize AValue);

    void AddFile(const QString &AFileName, const QString &ANewName);
    void AddFiles(const QStringList &AFiles, const QStringList &ANewNames, QStringList *AErrors,
                  bool AAsk);
    // Refills now (the list, the selection, commands and status).
    void Fill();

    // ---- ITabForm, ITabFormStatus
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    QString GetFormStatus() override { return FPanel.FormStatus(); }
    TTabFormNotifyEvent GetOnFormStatusChange() override { return FOnFormStatusChange; }
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override
    {
        FOnFormStatusChange = std::move(AValue);
    }

    // Before every change of files; after folders changed; after the path.
    std::function<void()> OnBeforeChange;
    std::function<void()> OnDirsChange;
    std::function<void()> OnPathChange;

    // ---- parts, for the window's tests
    QListView *ListView() const { return FList; }
    QTreeView *TableView() const { return FTable; }
    // The view shown now.
    QAbstractItemView *CurrentView() const;
    QAction *Action(TFilesCommand ACommand) const { return FActions[size_t(ACommand)]; }
    QAction *ViewAction(TFilesSubFormIconSize ASize) const { return FViewActions[size_t(ASize)]; }
    QWidget *DownloadsPanel() const { return FDownloads; }
    QWidget *PathBar() const { return FPathBar; }
    QLabel *PathLabel() const { return FPathLabel; }
    QToolBar *CommandBar() const { return FCommandBar; }
    // Selects the entries in the view shown (and the panel).
    void SelectEntries(const QList<TFileItem *> &AItems);
    // Opens an entry as a double click does.
    void OpenEntry(TFileItem *AItem);
    // Runs a command as its action does; failures reach the application's
    // exception handler.
    void ExecuteCommand(TFilesCommand ACommand);
    // Scans one picture into the list (into the empty cell ACellIndex >= 0):
    // the source chosen before, the only one, or one the user picks.
    void Scan(int ACellIndex);
    // The folder extracted files go to (the desktop); tests set their own.
    static void SetExtractFolder(const QString &AFolder);
    // The list's menu as it would show now (for tests).
    QMenu *ListMenu() const { return FListMenu; }
    void UpdateListMenu();

protected:
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dragMoveEvent(QDragMoveEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;

private:
    void BuildCommands();
    void BuildLayout();
    void ApplyViewKind();
    void UpdateCommands();
    void UpdatePathBar();
    void SelectionChanged();
    void SyncSelectionFromView();
    void ShowSelection();
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void DeferredFill(QObject *);
    void DeferredUpdate(QObject *);
    void AddDownloadedButton(const QString &AFileName);
    void Run(const std::function<void()> &ACommand);
    void DropFiles(const QStringList &AFiles);

    TFilesPanel FPanel;
    TFilesItemModel *FModel = nullptr;
    bool FFormShowing = false;
    bool FListening = false;
    int FUpdating = 0;
    TTabFormNotifyEvent FOnFormStatusChange;
    QLabel *FInfo = nullptr;
    QToolBar *FCommandBar = nullptr;
    QWidget *FPathBar = nullptr;
    QToolButton *FLevelUp = nullptr;
    QLabel *FPathLabel = nullptr;
    QStackedWidget *FViews = nullptr;
    QListView *FList = nullptr;
    QTreeView *FTable = nullptr;
    QWidget *FDownloads = nullptr;
    QHBoxLayout *FDownloadButtons = nullptr;
    QMenu *FMoreMenu = nullptr;
    QMenu *FListMenu = nullptr;
    QMenu *FViewMenu = nullptr;
    QAction *FDisableRefreshing = nullptr;
    std::array<QAction *, fcCount> FActions{};
    std::array<QAction *, 3> FViewActions{};
    QList<QPointer<QToolButton>> FDownloadedButtons;
};

// The record window's Files tab and the hooks of the panel; once at start.
void RegisterFilesSubForm();
