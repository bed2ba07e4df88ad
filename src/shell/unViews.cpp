/*
 * Builds the main window's sections from registered view classes and passes the session's events
 * on to them. The registry keeps descriptors sorted by order; the container makes a view from
 * each, then lets the views fill the four columns with cells and items and the section tree with
 * nodes. A node points to its view and its item, and opening it makes a form from the item's form
 * class or table. The grid itself comes from a maker installed at run time, so table sections
 * yield no form until SetViewGridFormCreator has run.
 */
#include "shell/unViews.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baEmbeddedForm.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/rights/unAccessItems.h"
#include "shell/unNotifyItems.h"
#include "shell/unUserSessionForms.h"

#include <QWidget>

#include <algorithm>

namespace
{

constexpr TLocalizedString sReports{u"Reports", u"Отчеты"};
constexpr TLocalizedString sLoadArchives{u"Load archives", u"Доступ к архивным записям"};
constexpr TLocalizedString sToArchive{u"Move to archives", u"Помещение записей в архив"};

constexpr int kReportsImage16 = 28;
constexpr int kReportsImage40 = 46;
constexpr int kArchiveImage = 53;

// A function-local static is built on first use, so the maker can be installed whatever the order
// of static initialization. It starts empty, which CreateViewGridForm tests for.
TViewGridFormCreator &GridFormCreator()
{
    static TViewGridFormCreator creator;
    return creator;
}

// Without a user session nothing is restricted: the answer is true. SessionHasItemReadAccess
// follows the same rule.
bool SessionHasReadAccess(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccess(ATable);
}

bool SessionHasItemReadAccess(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(AItemName);
}

// Collects the direct subs into a list of their own. The cast is unchecked, so T must be the class
// of every sub: cells get items from NewItem, columns get cells from AddCell.
template <class T> QList<T *> SubsOf(const TNode *ANode)
{
    QList<T *> list;
    for (TNode *n = ANode->FirstSub(); n; n = n->NextSibling())
        list << static_cast<T *>(n);
    return list;
}

} // namespace

// ----------------------------------------------------------------- registry

TViewDescriptor *TViewDescriptors::Add(int AOrder, TViewClass AViewClass)
{
    // Each descriptor is allocated on its own, so the returned pointer, which views keep, stays
    // valid when later insertions move the vector's elements. Duplicate classes are not looked for
    // here; RegisterView does that.
    auto descriptor = std::make_unique<TViewDescriptor>();
    descriptor->Order = AOrder;
    descriptor->ViewClass = AViewClass;
    auto it = FItems.begin();
    // Passing equal orders keeps registration order: with 10, 20, 30 in the list, a new 20 skips
    // 10 and 20 and lands before 30.
    while (it != FItems.end() && (*it)->Order <= AOrder)
        ++it;
    return FItems.insert(it, std::move(descriptor))->get();
}

TViewDescriptor *TViewDescriptors::Find(TViewClass AViewClass) const
{
    for (const auto &d : FItems)
        if (d->ViewClass == AViewClass)
            return d.get();
    return nullptr;
}

// Frees the descriptor, so pointers from Add, Find or a view's Descriptor() end with it. Remove a
// class only while no view made from it is alive, since FindView reads the descriptor through the
// view.
bool TViewDescriptors::Remove(TViewClass AViewClass)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [&](const auto &d) { return d->ViewClass == AViewClass; });
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    return true;
}

TViewDescriptors &ViewDescriptors()
{
    static TViewDescriptors descriptors;
    return descriptors;
}

// For a class already registered AOrder is ignored: registered with 6000 and then with 10, it
// stays at 6000.
TViewDescriptor *RegisterView(int AOrder, TViewClass AViewClass)
{
    if (TViewDescriptor *d = ViewDescriptors().Find(AViewClass))
        return d;
    return ViewDescriptors().Add(AOrder, AViewClass);
}

// --------------------------------------------------------------------- TView

void TView::CreateEx(TViewDescriptor *ADescriptor, TViewsContainer *AContainer)
{
    FDescriptor = ADescriptor;
    FContainer = AContainer;
    Create();
}

// A null table or one the user may not read is passed over silently; without a session the reading
// goes ahead.
void TView::ReadTableFilesAhead(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    if (!ATable || (session && !session->HasReadAccess(ATable)))
        return;
    // Another kind of database, or a table without a storage, has nothing to read ahead.
    if (auto *dataBase = dynamic_cast<TTlmDataBase *>(ATable->DataBase()))
        if (TTlmTableStorage *storage = dataBase->Storage(ATable))
            storage->ReadFilesAhead();
}

// AInsertBefore wins over AOwner: when both are given, the node goes under the owner of
// AInsertBefore and AOwner is not looked at.
TViewNode *TView::AddNode(TViewItem *AItem, TViewNode *AOwner, TViewNode *AInsertBefore)
{
    auto *node = new TViewNode(this, AItem);
    if (AInsertBefore)
        node->SetLocation(AInsertBefore->Owner(), AInsertBefore);
    else
        node->SetLocation(AOwner ? static_cast<TNode *>(AOwner) : FContainer->Nodes(), nullptr);
    return node;
}

// ----------------------------------------------------------------- TViewItem

TViewItem::TViewItem() : FGridFilters(std::make_unique<TGridFilters>()) {}

// Defined here, where TGridFilters is a complete type: the header only declares it, and the
// unique_ptr member needs the full class to delete it.
TViewItem::~TViewItem() = default;

// The result is nullptr while the item is not placed, or when its owner is not a cell.
TViewCell *TViewItem::Cell() const
{
    return dynamic_cast<TViewCell *>(Owner());
}

// The first item acts as the heading of its cell: in a cell with Clients and Cards, the second
// gives "Clients – Cards" and the first plain "Clients". An item not yet placed also gives its
// plain caption.
QString TViewItem::FullCaption() const
{
    const TNode *first = Owner() ? Owner()->FirstSub() : nullptr;
    if (!first || first == this)
        return FCaption;
    return static_cast<const TViewItem *>(first)->Caption() + QStringLiteral(" – ") + FCaption;
}

// Returns the new command's position, 0 for the first. Removing or reordering entries through
// Commands() would change what the index means, and adding one may move the vector, so don't hold
// a reference to a command across calls.
int TViewItem::AddCommand(const QString &ACaption, const QString &AHint, int AImageIndex,
                          TNotifyEvent AOnClick, TCommandPlace APlace, TCommandOptions AOptions,
                          QMenu *ADropDownMenu, QObject *AData)
{
    TCommand command;
    command.Place = APlace;
    command.Caption = ACaption;
    command.ImageIndex = AImageIndex;
    command.Hint = AHint;
    command.Options = AOptions;
    command.OnClick = std::move(AOnClick);
    command.DropDownMenu = ADropDownMenu;
    command.Data = AData;
    FCommands.push_back(std::move(command));
    return int(FCommands.size()) - 1;
}

int TViewItem::AddMenuItemCommand(const QString &ACaption, int AImageIndex, TNotifyEvent AOnClick,
                                  TCommandOptions AOptions, QObject *AData)
{
    return AddCommand(ACaption, QString(), AImageIndex, std::move(AOnClick), cpMenuItem, AOptions,
                      nullptr, AData);
}

// ----------------------------------------------------------------- TViewCell

TViewItem *TViewCell::NewItem(const QString &ACaption, int AImageIndex16, int AImageIndex40,
                              bool AHasReadAccess, TViewItemOptions AOptions,
                              TViewItem *AInsertBefore, TTlmTable *ATunedTablesRootTable)
{
    // Common start of all Add overloads; each then sets what makes its kind of section: a form
    // class, a table or a procedure. The item is filled before SetLocation makes it part of the
    // cell.
    auto *item = new TViewItem;
    item->FCaption = ACaption;
    item->FHint = ACaption;
    item->FImageIndex16 = AImageIndex16;
    item->FImageIndex40 = AImageIndex40;
    item->FHasReadAccess = AHasReadAccess;
    item->FOptions = AOptions;
    item->FTunedTablesRootTable = ATunedTablesRootTable;
    item->SetLocation(this, AInsertBefore);
    return item;
}

TViewItem *TViewCell::Add(const QString &ACaption, int AImageIndex16, int AImageIndex40,
                          bool AHasReadAccess, TViewItemOptions AOptions,
                          TViewItem *AInsertBefore, TTlmTable *ATunedTablesRootTable)
{
    return NewItem(ACaption, AImageIndex16, AImageIndex40, AHasReadAccess, AOptions,
                   AInsertBefore, ATunedTablesRootTable);
}

TViewItem *TViewCell::Add(TFormClass AFormClass, const QString &ACaption, int AImageIndex16,
                          int AImageIndex40, bool AHasReadAccess, TViewItemOptions AOptions,
                          TViewItem *AInsertBefore, TTlmTable *ATunedTablesRootTable)
{
    TViewItem *item = NewItem(ACaption, AImageIndex16, AImageIndex40, AHasReadAccess, AOptions,
                              AInsertBefore, ATunedTablesRootTable);
    // CreateForm looks at the form class before the table, so an item with a form class never
    // opens a grid.
    item->FFormClass = AFormClass;
    return item;
}

// ATable must not be null. It also becomes the root table for tuned tables, and the read access is
// taken now and stored, so a later change of rights doesn't reach the item.
TViewItem *TViewCell::Add(TTlmTable *ATable, TGridFormOptions AGridFormOptions,
                          TViewItemOptions AOptions, TViewItem *AInsertBefore)
{
    const QString caption =
        ATable->ViewNodeCaption().isEmpty() ? ATable->TableCaption() : ATable->ViewNodeCaption();
    // A negative view image means none was set: with -1 there and 12 as the table's image, the
    // item gets 12.
    const int image16 =
        ATable->ViewNodeImageIndex() < 0 ? ATable->ImageIndex() : ATable->ViewNodeImageIndex();
    TViewItem *item = NewItem(caption, image16, ATable->ImageIndex40(),
                              SessionHasReadAccess(ATable), AOptions, AInsertBefore, ATable);
    item->FTable = ATable;
    item->FGridFilters->SetTable(ATable);
    item->FGridFormOptions = AGridFormOptions;
    // Replaces the caption NewItem put here: the hint starts with the table's own caption even
    // when the section shows a different ViewNodeCaption.
    item->FHint = ATable->TableCaption();
    if (!ATable->TableDescription().isEmpty())
        item->FHint += QStringLiteral("\r\n") + ATable->TableDescription();
    if (const TModuleDepending *modules = ATable->ModuleDepending())
        item->FModuleDepending.Assign(*modules);
    return item;
}

TViewItem *TViewCell::Add(const TViewItemProc &AProc, const QString &ACaption, int AImageIndex40,
                          bool AHasReadAccess, TViewItemOptions AOptions,
                          TViewItem *AInsertBefore, TTlmTable *ATunedTablesRootTable)
{
    TViewItem *item = NewItem(ACaption, -1, AImageIndex40, AHasReadAccess, AOptions,
                              AInsertBefore, ATunedTablesRootTable);
    // With neither form class nor table, CreateForm gives nullptr for this item; whoever opens the
    // section has to call Proc().
    item->FProc = AProc;
    return item;
}

// Returns the first match in panel order. A null ATable matches the first item that shows no
// table, such as a heading.
TViewItem *TViewCell::FindItem(TTlmTable *ATable) const
{
    for (TViewItem *item : SubsOf<TViewItem>(this))
        if (item->Table() == ATable)
            return item;
    return nullptr;
}

// Compares the current caption exactly, including case, so a SetCaption call changes what is
// found.
TViewItem *TViewCell::FindItem(const QString &ACaption) const
{
    for (TViewItem *item : SubsOf<TViewItem>(this))
        if (item->Caption() == ACaption)
            return item;
    return nullptr;
}

// --------------------------------------------------------------- TViewColumn

TViewCell *TViewColumn::AddCell(TViewCell *AInsertBefore)
{
    auto *cell = new TViewCell;
    cell->SetLocation(this, AInsertBefore);
    return cell;
}

TViewCell *TViewColumn::FindCell(TTlmTable *ATable) const
{
    for (TViewCell *cell : SubsOf<TViewCell>(this))
        if (cell->FindItem(ATable))
            return cell;
    return nullptr;
}

TViewCell *TViewColumn::FindCell(const QString &ACaption) const
{
    for (TViewCell *cell : SubsOf<TViewCell>(this))
        if (cell->FindItem(ACaption))
            return cell;
    return nullptr;
}

// Searches twice: FindCell picks the first cell with a match, then the cell gives its first
// matching item. The two searches use the same test, so the second finds what the first saw.
TViewItem *TViewColumn::FindItem(TTlmTable *ATable) const
{
    TViewCell *cell = FindCell(ATable);
    return cell ? cell->FindItem(ATable) : nullptr;
}

TViewItem *TViewColumn::FindItem(const QString &ACaption) const
{
    TViewCell *cell = FindCell(ACaption);
    return cell ? cell->FindItem(ACaption) : nullptr;
}

// ----------------------------------------------------------------- TViewNode

void SetViewGridFormCreator(TViewGridFormCreator ACreator)
{
    // Replaces an earlier maker; an empty function takes the grid away again, and
    // CreateViewGridForm then logs and returns nullptr.
    GridFormCreator() = std::move(ACreator);
}

QWidget *CreateViewGridForm(TViewItem *AItem, QWidget *AParent, const TViewGridFormParams &AParams)
{
    // An item takes precedence and AParams.Table is then ignored. One of the two must supply a
    // table, because its caption is read for the window title.
    TTlmTable *table = AItem ? AItem->Table() : AParams.Table;
    if (!GridFormCreator()) {
        LogWarning(QStringLiteral("ViewNode.CreateForm.NoGrid ") +
                   (AItem ? AItem->Caption() : table->TableCaption()));
        return nullptr;
    }
    QWidget *form = GridFormCreator()(AItem, AParent, AParams);
    if (form)
        form->setWindowTitle(table->TableCaption());
    return form;
}

// The node must have an item. ATunedTable reaches the grid only; a form made from a form class
// doesn't get it. The title differs too: the item's caption for a form class, the table's caption
// for a grid.
QWidget *TViewNode::CreateForm(QWidget *AParent, const TID &ATunedTable) const
{
    QWidget *form = nullptr;
    if (FItem->FormClass()) {
        form = FItem->FormClass()();
        PlaceEmbeddedForm(form, AParent, false, true);
        form->setWindowTitle(FItem->Caption());
    } else if (FItem->Table()) {
        TViewGridFormParams params;
        params.TunedTable = ATunedTable;
        form = CreateViewGridForm(FItem, AParent, params);
    }
    // Runs last, so the procedure finds the form placed and titled and may override both.
    if (form && FItem->InitializeProc())
        FItem->InitializeProc()(form);
    return form;
}

// ----------------------------------------------------------- TViewsContainer

TViewsContainer::TViewsContainer(QWidget *AParentForm, TNotifyItems *ANotifyItems)
    : FParentForm(AParentForm), FNotifyItems(ANotifyItems), FNodes(std::make_unique<TNode>())
{
    LogInfo(QStringLiteral("ViewsContainer.CreateEx"));
    // The columns exist from construction on, so Columns(0) to Columns(3) are valid before any
    // view is made. They stand outside the section tree and are freed separately in the
    // destructor.
    for (int i = 0; i < ColumnCount; ++i)
        FColumns.push_back(new TViewColumn);
}

TViewsContainer::~TViewsContainer()
{
    LogInfo(QStringLiteral("ViewsContainer.Destroy.Begin"));
    // Nodes point to views and items, so they go first; the columns with their items go last, so a
    // view's destructor can still reach its items.
    FNodes.reset();
    // Popped one by one because a vector doesn't promise the order in which it destroys its
    // elements.
    while (!FViews.empty())
        FViews.pop_back();
    for (TViewColumn *column : FColumns)
        delete column;
    LogInfo(QStringLiteral("ViewsContainer.Destroy.End"));
}

// Works in two passes: all views exist before the first CreateNodes, so a view can find another
// there even if that one has a higher order. Nothing is cleared first; a second call would add a
// second set of views.
void TViewsContainer::CreateViewsAndForms(const TViewDescriptors &ADescriptors)
{
    LogInfo(QStringLiteral("ViewsContainer.CreateViewsAndForms.Begin"));
    for (int i = 0; i < ADescriptors.Count(); ++i) {
        TViewDescriptor *descriptor = ADescriptors.Items(i);
        std::unique_ptr<TView> view(descriptor->ViewClass());
        // The view joins FViews after this call, so during its Create, FindView finds the views of
        // earlier descriptors but not this one.
        view->CreateEx(descriptor, this);
        FViews.push_back(std::move(view));
    }
    LogInfo(QStringLiteral("CreateNodes"));
    for (const auto &view : FViews)
        view->CreateNodes();
    LogInfo(QStringLiteral("ViewsContainer.CreateViewsAndForms.End"));
}

void TViewsContainer::FirstTimer()
{
    LogInfo(QStringLiteral("ViewsContainer.FirstTimer.Begin"));
    for (const auto &view : FViews)
        view->FirstTimer();
    LogInfo(QStringLiteral("ViewsContainer.FirstTimer.End"));
}

// Writes no log lines, unlike the other timers: at a tick every 6,000 ms a begin and end pair
// would add 20 lines a minute.
void TViewsContainer::OftenTimer()
{
    for (const auto &view : FViews)
        view->OftenTimer();
}

void TViewsContainer::SeldomTimer()
{
    LogInfo(QStringLiteral("ViewsContainer.SeldomTimer.Begin"));
    for (const auto &view : FViews)
        view->SeldomTimer();
    LogInfo(QStringLiteral("ViewsContainer.SeldomTimer.End"));
}

// The windows close before the views are asked, so a view's refusal keeps the session but doesn't
// bring closed windows back. If a window stays, the answer is false even with AForceClose, and no
// view is asked.
bool TViewsContainer::CanClose(bool AForceClose)
{
    LogInfo(QStringLiteral("ViewsContainer.CanClose %1").arg(FViews.size()));
    if (!CloseUserSessionForms(AForceClose))
        return false;
    for (const auto &view : FViews)
        if (!view->CanClose(AForceClose))
            return false;
    LogInfo(QStringLiteral("ViewsContainer.CanClose.OK"));
    return true;
}

void TViewsContainer::Terminate()
{
    LogInfo(QStringLiteral("ViewsContainer.Terminate"));
    // With views A, B and C the calls go C, B, A, so a view ends before those created ahead of it.
    // The objects stay in FViews until the destructor.
    for (auto it = FViews.rbegin(); it != FViews.rend(); ++it)
        (*it)->Terminate();
}

void TViewsContainer::FillAccessItems(TAccessItems &AItems)
{
    for (const auto &view : FViews)
        view->FillAccessItems(AItems);
    // The feature name is a fixed key and only the caption is localized, so the key is the same in
    // both languages.
    AItems.AddReadFeature(QStringLiteral("All.LoadArchives"), LoadLocalizedString(sLoadArchives),
                          kArchiveImage);
    AItems.AddWriteFeature(QStringLiteral("All.ToArchive"), LoadLocalizedString(sToArchive),
                           kArchiveImage);
}

// Made on demand, so column 3 has no empty cell when nobody asks. Its place depends on the moment
// of the first call: asked for before ReportCell, it stands ahead of the reports.
TViewCell *TViewsContainer::AdminCell()
{
    if (!FAdminCell)
        FAdminCell = FColumns[3]->AddCell();
    return FAdminCell;
}

TViewCell *TViewsContainer::ReportCell()
{
    if (!FReportCell) {
        FReportCell = FColumns[3]->AddCell();
        // Added once, as the cell's heading: an item Sales that a view appends later has the full
        // caption "Reports – Sales". The access is evaluated at the first request and kept.
        FReportCell->Add(LoadLocalizedString(sReports), kReportsImage16, kReportsImage40,
                         SessionHasItemReadAccess(QStringLiteral("All.Analytics")));
    }
    return FReportCell;
}

// Goes through the columns from 0 to 3; for a table shown by several items the leftmost column
// wins, then the first cell in it.
TViewItem *TViewsContainer::FindItem(TTlmTable *ATable) const
{
    for (TViewColumn *column : FColumns)
        if (TViewItem *item = column->FindItem(ATable))
            return item;
    return nullptr;
}

TViewItem *TViewsContainer::FindItem(const QString &ACaption) const
{
    for (TViewColumn *column : FColumns)
        if (TViewItem *item = column->FindItem(ACaption))
            return item;
    return nullptr;
}

TViewNode *TViewsContainer::FindNode(const QString &ACaption) const
{
    // The root is a plain TNode, so the walk starts at its first sub; the cast passes over nodes
    // of other classes, and nodes without an item are skipped.
    for (TNode *n = FNodes->FirstSub(); n; n = n->NextAbsolute())
        if (auto *node = dynamic_cast<TViewNode *>(n);
            node && node->Item() && node->Item()->Caption() == ACaption)
            return node;
    return nullptr;
}

// Compares the function pointer that ViewClassOf gives for a class, so a base class doesn't find a
// view of a derived one.
TView *TViewsContainer::FindView(TViewClass AViewClass) const
{
    for (const auto &view : FViews)
        if (view->Descriptor() && view->Descriptor()->ViewClass == AViewClass)
            return view.get();
    return nullptr;
}
