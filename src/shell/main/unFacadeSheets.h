#pragma once
// The tabs of the main window. Each tab is backed by a facade sheet that
// holds the tab's current page: a form shown in the window's page area with
// its caption and image. Navigating a sheet puts a new page into it (the
// previous page goes); back and forward move inside the page's own history.
// The main window talks to a page only through the page interfaces.
#include "base/knots/cuNode.h"
#include "base/values/cuID.h"
#include "shell/unViews.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TFacadeSheet;
class TLoginSheetSubForm;
class TMainForm;

// The page kinds the main window keeps apart (reused pages survive being
// replaced; the login sheet gets the focus on its password).
enum TFacadePageKind {
    fpkOther,
    fpkSection, // a section item's form or grid
    fpkLogin,
    fpkTree,
    fpkUser,
    fpkSelfCheck,
    fpkWhatsNew,
    fpkTunedTable,
    fpkViews, // the sections sheet of a new tab
    fpkSearchResult,
    fpkAbout,
    fpkMacroList,
    fpkFiles,
};

// A page that searches for a text given to it (the search result sheet).
class ISearchPage
{
public:
    virtual ~ISearchPage() = default;
    // Puts the text into the page's search box and searches at once.
    virtual void SearchFor(const QString &AText) = 0;
};

class TTemplateGroup;

// A page that lists the macros of a template group (the macro list sheet).
class IMacroListPage
{
public:
    virtual ~IMacroListPage() = default;
    virtual void InitializeMacroList(TTemplateGroup *ATemplateGroup) = 0;
};

// A page that shows the files of a store folder (the files sheet).
class IFilesPage
{
public:
    virtual ~IFilesPage() = default;
    virtual void InitializeFiles(const QString &ARootPath, const QString &ARootCaption,
                                 const QString &AInfo, quint32 APanelOptions) = 0;
};

class TFacadeForm
{
public:
    explicit TFacadeForm(TFacadeSheet *ASheet) : FSheet(ASheet) {}
    // Frees the page's form unless the main window keeps it for reuse.
    ~TFacadeForm();
    TFacadeForm(const TFacadeForm &) = delete;
    TFacadeForm &operator=(const TFacadeForm &) = delete;

    TFacadeSheet *Sheet() const { return FSheet; }
    QWidget *Form() const { return FForm; }
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }
    int ImageIndex() const { return FImageIndex; }
    TFacadePageKind Kind() const { return FKind; }
    // The user-defined table a grid page shows (empty for others).
    const TID &TunedTable() const { return FTunedTable; }

private:
    friend class TFacadeSheet;

    TFacadeSheet *FSheet;
    QPointer<QWidget> FForm;
    bool FOwnsForm = true;
    bool FDeferDelete = false;
    QString FCaption;
    int FImageIndex = -1;
    TFacadePageKind FKind = fpkOther;
    TID FTunedTable;
};

class TFacadeSheet : public TNode
{
public:
    explicit TFacadeSheet(TMainForm *AMainForm);
    // Frees the page and takes the sheet's tab out of the strip.
    ~TFacadeSheet() override;

    TMainForm *MainForm() const { return FMainForm; }
    TFacadeForm *Form() const { return FForm.get(); }
    bool Pinned() const { return FPinned; }
    void SetPinned(bool AValue);

    // A section item: its form class's form, else a grid on its table.
    // With ALimitToIDs a table's grid shows only those records.
    void Navigate(TViewItem *AItem, const QString &ACaption = {},
                  const TViewFieldToShowProc &AFieldToShow = {},
                  bool ASkipSelectRecordOnFirstShowing = false,
                  const TIDs *ALimitToIDs = nullptr);
    // The login sheet; its login goes to the main window's working mode.
    void NavigateLogin(const QString &ALogin);
    // The section tree of the views container.
    void NavigateTree();
    // The reused user-profile sheet.
    void NavigateUser();
    // The self-check sheet and the sections sheet of a new tab, through their
    // installed makers (nothing without one).
    void NavigateSelfCheck();
    void NavigateViews();
    // The about page ("О программе …") and the what's-new page.
    void NavigateAbout();
    void NavigateWhatsNew();
    // The macros of a template group under ACaption.
    void NavigateMacroList(const QString &ACaption, TTemplateGroup *ATemplateGroup);
    // A new files sheet on the folder ARootPath (relative to the database
    // folder; empty: all files), its file panel given APanelOptions.
    void NavigateFiles(const QString &ACaption, int AImageIndex, quint32 APanelOptions,
                       const QString &AInfo, const QString &ARootCaption,
                       const QString &ARootPath);
    // A new search result sheet (through its installed maker); with a text
    // the search runs at once (its errors pass on).
    void NavigateSearchResult(const QString &ASearchText);
    // A grid on a user-defined view of a table; raises when the view's record
    // is missing, does nothing when its base table is.
    void NavigateTunedTable(const TID &ATunedTable, bool ASkipSelectRecordOnFirstShowing);

    bool CanNextForm() const;
    bool CanPrevForm() const;
    void NextForm();
    void PrevForm();

    // "Sheet.ApplyForm": the new page replaces the old, the tab takes its
    // caption and image, and an active sheet shows it.
    void ApplyForm(QWidget *AForm, const QString &ACaption, int AImageIndex,
                   TFacadePageKind AKind, bool AOwnsForm = true, const TID &ATunedTable = {});
    // The page's caption changed (a user-defined view renamed).
    void SetFormCaption(const QString &ACaption);

private:
    // APrepare sets the new page up before it is placed.
    QWidget *NavigateInstalled(TFacadePageKind AKind, const QString &ACaption,
                               int AImageIndex = -1,
                               const std::function<void(QWidget *)> &APrepare = {});

    TMainForm *FMainForm;
    std::unique_ptr<TFacadeForm> FForm;
    bool FPinned = false;
};

// The caption of a user-defined view's page: the view's name, " – ", the
// base table's caption.
QString TunedTablePageCaption(const QString &AName, const QString &ABaseTableCaption);

// The makers of the pages whose units come later (the self-check sheet, the
// sections sheet, the search result sheet); each unit installs its own. The page is made for the main
// window, which places it.
using TFacadePageCreator = std::function<QWidget *(TMainForm *AMainForm)>;
void SetFacadePageCreator(TFacadePageKind AKind, TFacadePageCreator ACreator);
bool FacadePageInstalled(TFacadePageKind AKind);
// The sheet whose page is AForm, nullptr when none.
TFacadeSheet *FacadeSheetOfForm(TMainForm *AMainForm, const QWidget *AForm);
