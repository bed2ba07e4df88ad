#pragma once
// The files sheet: the attached files of the open database as a folder tree
// on the left (the local folders and those the server-files table knows),
// the file panel of the chosen folder on the right, back and forward between
// folders, and a gauge of the space used on the server.
//
// The file panel belongs to the synchronisation's files subsystem; it comes
// through the narrow seam below, installed by that subsystem. Until it is
// installed the sheet is not offered (the grid's "Файлы" command stays
// hidden).
#include "forms/sheets/unFilesSheetRules.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unTabFormInterfaces.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TItfObject;
class TTableReference;

// The right-hand file panel as the sheet needs it.
class IFilesSheetPanel
{
public:
    virtual ~IFilesSheetPanel() = default;
    virtual QWidget *Widget() = 0;
    virtual void SetPath(const QString &APath) = 0;
    virtual QString Status() = 0;
    // The top of the panel's file list (the tree starts level with it).
    virtual int ListTop() { return 0; }
    // The sheet is shown or hidden (the panel listens to its tables only
    // while shown).
    virtual void SetShowing(bool) {}
    // The caption of the folder AName in APath (a table's caption for its
    // files folder, a template group's under "Templates/").
    virtual QString FolderCaption(const QString &, const QString &AName) { return AName; }
    // The panel tells: its status changed, the user opened a folder in it,
    // its folders changed.
    std::function<void()> OnStatusChange;
    std::function<void(const QString &APath)> OnPathChange;
    std::function<void()> OnFolderListChange;
};
// Makes the panel in AParent with the information text and the panel's own
// options (passed through as given to NavigateFiles).
using TFilesSheetPanelMaker = std::function<std::unique_ptr<IFilesSheetPanel>(
    QWidget *AParent, const QString &AInfo, quint32 APanelOptions)>;
// Installing the maker also offers the sheet to the grids ("Файлы").
void SetFilesSheetPanelMaker(TFilesSheetPanelMaker AMaker);
bool FilesSheetPanelInstalled();
// The local folders under a folder (relative path; the database folder's
// listing of the files subsystem when installed, else the sub-folders on
// disk).
using TFilesSheetFolderLister = std::function<QStringList(const QString &APath)>;
void SetFilesSheetFolderLister(TFilesSheetFolderLister ALister);

class TFilesSheetSubForm : public QWidget,
                           public ITabForm,
                           public ITabFormStatus,
                           public ITabFormHistory,
                           public IFilesPage
{
    Q_OBJECT
public:
    explicit TFilesSheetSubForm(QWidget *AParent = nullptr);
    ~TFilesSheetSubForm() override;

    // ANoLocalFiles, ANoServerFiles: which folders the tree shows.
    void Initialize(const QString &ARootPath, const QString &ARootCaption, const QString &AInfo,
                    bool ANoLocalFiles, bool ANoServerFiles, quint32 APanelOptions);
    // The panel's options decide which folders the tree shows too.
    void InitializeFiles(const QString &ARootPath, const QString &ARootCaption,
                         const QString &AInfo, quint32 APanelOptions) override;
    // Goes to a folder (recording history while shown).
    void SetPath(const QString &APath);
    const QString &Path() const { return FHistory.Current(); }
    // Rebuilds the tree (the deferred refill's work).
    void Fill();
    void RequestFill();

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    QString GetFormStatus() override;
    TTabFormNotifyEvent GetOnFormStatusChange() override { return FOnFormStatusChange; }
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override { FOnFormStatusChange = AValue; }
    bool CanGoForward() override { return FHistory.CanGoForward(); }
    bool CanGoBack() override { return FHistory.CanGoBack(); }
    TTabFormNotifyEvent GetOnUpdateNavigationButtons() override { return FOnUpdateNavigation; }
    void GoForward() override;
    void GoBack() override;
    void SetFreeTopLeftArea(int, int) override {}
    void SetOnUpdateNavigationButtons(TTabFormNotifyEvent AValue) override
    {
        FOnUpdateNavigation = AValue;
    }

    QTreeWidget *Tree() const { return FTree; }
    const TDirTree *DirTree() const { return FDirTree.get(); }
    QWidget *TotalsPanel() const { return FTotals; }
    QLabel *TotalsLabel() const { return FTotalsLabel; }
    QWidget *Gauge() const { return FGauge; }
    qint64 TotalFileSize() const { return FTotalFileSize; }
    int ServerDiskSpaceMB() const { return FServerDiskSpaceMB; }
    int FillCount() const { return FFillCount; }

private:
    void OpenPath(const QString &APath, bool ARecord);
    // The tree and the panel follow the folder now shown.
    void ShowHistoryPath(const QString &APath);
    void SelectNodeOfPath();
    void TreeSelectionChanged();
    void FilesNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    bool ServerFilesActive() const;
    bool TotalsShown() const;
    // The tree starts level with the panel's file list.
    void AlignTreeWithList();
    void FillTotals();

    QString FRootPath, FRootCaption;
    bool FNoLocalFiles = false, FNoServerFiles = false;
    bool FFormShowing = false;
    TFilesHistory FHistory;
    std::unique_ptr<TDirTree> FDirTree;
    std::unique_ptr<IFilesSheetPanel> FPanel;
    std::unique_ptr<TTableReference> FServerFilesReference;
    bool FListening = false;
    QSplitter *FSplitter = nullptr;
    QWidget *FLeft = nullptr;
    QTreeWidget *FTree = nullptr;
    QWidget *FTotals = nullptr;
    QLabel *FTotalsLabel = nullptr;
    QWidget *FGauge = nullptr;
    QTimer FFillTimer;
    int FTreeSelectLock = 0;
    qint64 FTotalFileSize = 0;
    int FServerDiskSpaceMB = 0;
    int FFillCount = 0;
    TTabFormNotifyEvent FOnFormStatusChange, FOnUpdateNavigation;
};
