#pragma once
// Views: every section of the main window (orders, clients, cash box,
// reports, settings, ...) belongs to a view, an object of a class derived
// from TView. View classes register with an order; when a user session
// starts, the views container makes one view of every registered class, in
// registry order, and asks each for its sections: items grouped in cells
// inside the four columns of the sections panel, nodes of the section tree
// and notification icons. The container then passes the main window's timers
// and the session's close to every view.
//
//   void RegisterClientsView() { RegisterView(6000, ViewClassOf<TClientsView>()); }
//
//   void TClientsView::CreateNodes()
//   {
//       TViewCell *cell = Container()->Columns(1)->AddCell();
//       AddNode(cell->Add(ClientsTable, {gfoRefillByChanges}));
//   }
#include "base/knots/cuNode.h"
#include "base/process/cuEnum.h"
#include "base/values/cuID.h"
#include "shell/unGridFormTypes.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TAccessItems;
class TGridFilters;
class TNotifyItems;
class TTlmField;
class TTlmTable;
class TView;
class TViewCell;
class TViewColumn;
class TViewItem;
class TViewNode;
class TViewsContainer;

enum TViewItemOption : unsigned {
    vioHideInView = 1u << 0,
    vioLowLevel = 1u << 1,
    vioHideInFacadeSearch = 1u << 2,
};
Q_DECLARE_FLAGS(TViewItemOptions, TViewItemOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TViewItemOptions)

// A form class as a value: makes a new form of the class, not yet placed.
using TFormClass = QWidget *(*)();
template <class T> QWidget *CreateFormOfClass()
{
    return new T;
}
template <class T> constexpr TFormClass FormClassOf()
{
    return &CreateFormOfClass<T>;
}

// A view class as a value: makes a new view of the class (CreateEx follows).
using TViewClass = TView *(*)();
template <class T> TView *CreateViewOfClass()
{
    return new T;
}
template <class T> constexpr TViewClass ViewClassOf()
{
    return &CreateViewOfClass<T>;
}

// Run instead of showing a form: open in a new tab, in a background tab.
using TViewItemProc = std::function<void(bool ANewTab, bool ABkTab)>;
// Called with the form just made for the section.
using TViewItemInitializeProc = std::function<void(QWidget *AForm)>;

struct TViewDescriptor {
    int Order = 0;
    TViewClass ViewClass = nullptr;
};

// The registry of view classes, sorted by order; equal orders keep the order
// of registration.
class TViewDescriptors
{
public:
    // Inserted after every descriptor whose order is less or equal.
    TViewDescriptor *Add(int AOrder, TViewClass AViewClass);
    // The descriptor of the class, nullptr when it is not registered.
    TViewDescriptor *Find(TViewClass AViewClass) const;
    // Takes the class's descriptor out; false when it is not registered.
    bool Remove(TViewClass AViewClass);
    int Count() const { return int(FItems.size()); }
    TViewDescriptor *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }

private:
    std::vector<std::unique_ptr<TViewDescriptor>> FItems;
};

// The registry of the program.
TViewDescriptors &ViewDescriptors();
// Registers a view class once (a second call keeps the first registration);
// each view unit's Register…View() calls it.
TViewDescriptor *RegisterView(int AOrder, TViewClass AViewClass);

class TView : public TItfObject
{
public:
    TView() = default;
    ~TView() override = default;

    TViewDescriptor *Descriptor() const { return FDescriptor; }
    TViewsContainer *Container() const { return FContainer; }

    // Sets both, then runs Create.
    void CreateEx(TViewDescriptor *ADescriptor, TViewsContainer *AContainer);

    // Runs once the descriptor and the container are set.
    virtual void Create() {}
    // Adds the view's rights to the rights tree.
    virtual void FillAccessItems(TAccessItems &AItems) {}
    // Whether the session may close.
    virtual bool CanClose(bool AForceClose) { return true; }
    // Adds the view's items, cells, nodes, commands and notification icons.
    virtual void CreateNodes() {}
    // Once after the working mode started; on every tick of the often
    // (6,000 ms) and the seldom (300,000 ms) timer.
    virtual void FirstTimer() {}
    virtual void OftenTimer() {}
    virtual void SeldomTimer() {}
    // The session closes; the views are freed next.
    virtual void Terminate() {}

    // A node of this view: before AInsertBefore (under that node's owner),
    // else last under AOwner, else last at the top of the section tree.
    TViewNode *AddNode(TViewItem *AItem, TViewNode *AOwner = nullptr,
                       TViewNode *AInsertBefore = nullptr);
    // ATable's data files read ahead on a thread of their own (for a user
    // who may read it), so that its section's first opening finds them read
    // and their digests taken; the load's checks are its own as ever.
    static void ReadTableFilesAhead(TTlmTable *ATable);

private:
    TViewDescriptor *FDescriptor = nullptr;
    TViewsContainer *FContainer = nullptr;
};

// One section entry.
class TViewItem : public TNode
{
public:
    TViewItem();
    ~TViewItem() override;

    TTlmTable *Table() const { return FTable; }
    TTlmTable *TunedTablesRootTable() const { return FTunedTablesRootTable; }
    void SetTunedTablesRootTable(TTlmTable *ATable) { FTunedTablesRootTable = ATable; }
    TFormClass FormClass() const { return FFormClass; }
    const TViewItemProc &Proc() const { return FProc; }
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &AValue) { FHint = AValue; }
    int ImageIndex16() const { return FImageIndex16; }
    // A section that runs a procedure gets its small picture (the tree's and
    // the lists') this way.
    void SetImageIndex16(int AValue) { FImageIndex16 = AValue; }
    int ImageIndex40() const { return FImageIndex40; }
    TViewItemOptions Options() const { return FOptions; }
    TModuleDepending &ModuleDepending() { return FModuleDepending; }
    bool HasReadAccess() const { return FHasReadAccess; }
    const TViewItemInitializeProc &InitializeProc() const { return FInitializeProc; }
    void SetInitializeProc(TViewItemInitializeProc AProc) { FInitializeProc = std::move(AProc); }
    // The item after which this one stands on the same line of the panel.
    TViewItem *SiblingTo() const { return FSiblingTo; }
    void SetSiblingTo(TViewItem *AItem) { FSiblingTo = AItem; }
    const TGridFormOptions &GridFormOptions() const { return FGridFormOptions; }
    bool ForceReadOnly() const { return FForceReadOnly; }
    void SetReadOnly() { FForceReadOnly = true; }
    // The filters of the section's grid, bound to the table.
    TGridFilters &GridFilters() const { return *FGridFilters; }
    TViewCell *Cell() const;
    // The caption; after the first item of its cell, that item's caption,
    // " – " and the caption.
    QString FullCaption() const;

    // The grid's events.
    TGridSubFormAddingEvent OnAdding;
    TGridSubFormEditingEvent OnEditing;
    TGridSubFormBeforeDeleteEvent OnBeforeDeleting;
    TGridSubFormDeletingEvent OnDeleting;
    TGridSubFormImportingEvent OnImporting;
    TGridSubFormPrintEvent OnPrint;
    TGridSubFormUpdateCommandEvent OnUpdateCommand;
    TNotifyEvent OnUpdateCommands;

    // The commands in the order added; the index is what OnUpdateCommand gets.
    const std::vector<TCommand> &Commands() const { return FCommands; }
    std::vector<TCommand> &Commands() { return FCommands; }
    int AddCommand(const QString &ACaption, const QString &AHint, int AImageIndex,
                   TNotifyEvent AOnClick, TCommandPlace APlace, TCommandOptions AOptions = {},
                   QMenu *ADropDownMenu = nullptr, QObject *AData = nullptr);
    int AddMenuItemCommand(const QString &ACaption, int AImageIndex, TNotifyEvent AOnClick,
                           TCommandOptions AOptions = {}, QObject *AData = nullptr);

private:
    friend class TViewCell;

    TTlmTable *FTable = nullptr;
    TTlmTable *FTunedTablesRootTable = nullptr;
    TFormClass FFormClass = nullptr;
    TViewItemProc FProc;
    QString FCaption;
    QString FHint;
    int FImageIndex16 = -1;
    int FImageIndex40 = -1;
    TViewItemOptions FOptions;
    TModuleDepending FModuleDepending;
    bool FHasReadAccess = false;
    TViewItemInitializeProc FInitializeProc;
    TViewItem *FSiblingTo = nullptr;
    TGridFormOptions FGridFormOptions;
    bool FForceReadOnly = false;
    std::unique_ptr<TGridFilters> FGridFilters;
    std::vector<TCommand> FCommands;
};

class TViewCell : public TNode
{
public:
    // Every item is placed before AInsertBefore (last when nullptr) and gets
    // its caption as hint unless said otherwise.
    // A heading or a placeholder that a view completes.
    TViewItem *Add(const QString &ACaption, int AImageIndex16, int AImageIndex40,
                   bool AHasReadAccess, TViewItemOptions AOptions = {},
                   TViewItem *AInsertBefore = nullptr, TTlmTable *ATunedTablesRootTable = nullptr);
    // A section showing a form of the class.
    TViewItem *Add(TFormClass AFormClass, const QString &ACaption, int AImageIndex16,
                   int AImageIndex40, bool AHasReadAccess, TViewItemOptions AOptions = {},
                   TViewItem *AInsertBefore = nullptr, TTlmTable *ATunedTablesRootTable = nullptr);
    // A section showing the table's grid: caption, hint, images, modules and
    // the read access come from the table.
    TViewItem *Add(TTlmTable *ATable, TGridFormOptions AGridFormOptions = {},
                   TViewItemOptions AOptions = {}, TViewItem *AInsertBefore = nullptr);
    // A section that runs a procedure; no 16-pixel image.
    TViewItem *Add(const TViewItemProc &AProc, const QString &ACaption, int AImageIndex40,
                   bool AHasReadAccess, TViewItemOptions AOptions = {},
                   TViewItem *AInsertBefore = nullptr, TTlmTable *ATunedTablesRootTable = nullptr);

    int ItemCount() const { return int(SubCount()); }
    TViewItem *Items(int AIndex) const { return static_cast<TViewItem *>(GetSub(AIndex)); }
    TViewItem *FindItem(TTlmTable *ATable) const;
    TViewItem *FindItem(const QString &ACaption) const;

private:
    TViewItem *NewItem(const QString &ACaption, int AImageIndex16, int AImageIndex40,
                       bool AHasReadAccess, TViewItemOptions AOptions, TViewItem *AInsertBefore,
                       TTlmTable *ATunedTablesRootTable);
};

class TViewColumn : public TNode
{
public:
    // A new cell before AInsertBefore, or last.
    TViewCell *AddCell(TViewCell *AInsertBefore = nullptr);
    int CellCount() const { return int(SubCount()); }
    TViewCell *Cells(int AIndex) const { return static_cast<TViewCell *>(GetSub(AIndex)); }
    // The cell holding the matching item.
    TViewCell *FindCell(TTlmTable *ATable) const;
    TViewCell *FindCell(const QString &ACaption) const;
    TViewItem *FindItem(TTlmTable *ATable) const;
    TViewItem *FindItem(const QString &ACaption) const;
};

// A node of the section tree; it does not own its item.
class TViewNode : public TNode
{
public:
    TViewNode(TView *AView, TViewItem *AItem) : FView(AView), FItem(AItem) {}
    TView *View() const { return FView; }
    TViewItem *Item() const { return FItem; }

    // The form shown when the section opens, made hidden inside AParent and
    // filling it: the item's form class, else the grid of its table; then the
    // item's InitializeProc. nullptr for an item with neither (it runs its
    // Proc), or for a table item while no grid is installed.
    QWidget *CreateForm(QWidget *AParent, const TID &ATunedTable) const;

private:
    TView *FView;
    TViewItem *FItem;
};

// The grid a table section shows; the grid's unit installs the maker, which
// sets the grid up from the item (table, options, filters, events and
// commands) with the parameters and returns it placed in the parent.
using TViewFieldToShowProc = std::function<void(TTlmField *AField, bool &AShow)>;
struct TViewGridFormParams {
    TID TunedTable;
    // The table of a grid made without a section item.
    TTlmTable *Table = nullptr;
    // Asked for every field before it gets a column; empty: every field.
    TViewFieldToShowProc FieldToShow;
    // The grid shows the table's current record instead of choosing one.
    bool SkipSelectRecordOnFirstShowing = false;
    // The grid shows only the records IDs (an internal filter).
    bool LimitToIDs = false;
    TIDs IDs;
};
using TViewGridFormCreator = std::function<QWidget *(TViewItem *AItem, QWidget *AParent,
                                                     const TViewGridFormParams &AParams)>;
void SetViewGridFormCreator(TViewGridFormCreator ACreator);
// The section grid of a table item (or, without an item, of AParams.Table),
// hidden in AParent; nullptr while no maker is installed (logged).
QWidget *CreateViewGridForm(TViewItem *AItem, QWidget *AParent, const TViewGridFormParams &AParams);

class TViewsContainer
{
public:
    static constexpr int ColumnCount = 4;

    TViewsContainer(QWidget *AParentForm, TNotifyItems *ANotifyItems);
    // Frees the node tree, the views (last first), then the columns.
    ~TViewsContainer();
    TViewsContainer(const TViewsContainer &) = delete;
    TViewsContainer &operator=(const TViewsContainer &) = delete;

    // One view of every registered class, in registry order; then the
    // views' CreateNodes in the same order.
    void CreateViewsAndForms(const TViewDescriptors &ADescriptors = ViewDescriptors());
    void FirstTimer();
    void OftenTimer();
    void SeldomTimer();
    // Closes the session forms, then asks every view; false at the first refusal.
    bool CanClose(bool AForceClose);
    // Every view's Terminate, last created first.
    void Terminate();
    // Every view's rights, then the archive features.
    void FillAccessItems(TAccessItems &AItems);

    TViewColumn *Columns(int AIndex) const { return FColumns[size_t(AIndex)]; }
    // Made on first request as a new last cell of column 3.
    TViewCell *AdminCell();
    // Made on first request as a new last cell of column 3 with the reports item.
    TViewCell *ReportCell();
    QWidget *ParentForm() const { return FParentForm; }
    TNotifyItems *NotifyItems() const { return FNotifyItems; }
    int ViewCount() const { return int(FViews.size()); }
    TView *Views(int AIndex) const { return FViews[size_t(AIndex)].get(); }
    TNode *Nodes() const { return FNodes.get(); }

    // Look-ups; nullptr when nothing matches.
    TViewItem *FindItem(TTlmTable *ATable) const;
    TViewItem *FindItem(const QString &ACaption) const;
    TViewNode *FindNode(const QString &ACaption) const;
    TView *FindView(TViewClass AViewClass) const;

private:
    QWidget *FParentForm;
    TNotifyItems *FNotifyItems;
    std::vector<TViewColumn *> FColumns;
    std::vector<std::unique_ptr<TView>> FViews;
    std::unique_ptr<TNode> FNodes;
    TViewCell *FAdminCell = nullptr;
    TViewCell *FReportCell = nullptr;
};
