/*
 * Builds and runs the chessboard page: the search box and toolbar, the menus, the notice bars and
 * the board of rooms and order bars. Commands look up their bodies in a shared table when
 * triggered, and a command without a body is hidden. While the page is shown it listens to the
 * tables the board is made from; their notices are collected and answered by a posted refill of
 * the rows, of all the bars or of the touched orders alone. Filter changes lead to FilterApplied,
 * which fills the rows first and then writes the notice that counts them.
 */
#include "unMatrixSubForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPhoneText.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unSearchText.h"
#include "engine/tables/unTlmTableFacade.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/print/unPrintByTemplate.h"
#include "matrix/chessboard/unChessboardCommands.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unClientsTable.h"
#include "model/rights/unUserSession.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/form/unOrderFormHooks.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/operations/unOrdersSearch.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/chrome/unMainBars.h"
#include "shell/unDateForms.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr TLocalizedString sMsfCaption{u"Matrix", u"Сводка"};
constexpr TLocalizedString sMsfSearch{u"Search", u"Поиск"};
constexpr TLocalizedString sMsfResetFilter{
    u"Click here to reset filter and show all records.",
    u"Нажмите здесь, чтобы сбросить фильтр и увидеть все записи."};

// The search box is 233 pixels wide and narrows (to 120) before the panel's
// period navigation gives way.
class MsfSearchBox : public TComEdit
{
public:
    explicit MsfSearchBox(QWidget *AParent) : TComEdit(AParent)
    {
        setMinimumWidth(120);
        setMaximumWidth(233);
    }
    // Only the width is fixed; the height follows the base edit.
    QSize sizeHint() const override { return {233, TComEdit::sizeHint().height()}; }
};

// The module numbers passed to MatrixModuleEnabled. They are not all single bits: 129 is 128 + 1
// and 258 is 256 + 2, so these two share a bit with the values 1 and 2.
enum : int {
    MsfModuleWebBooking = 1,
    MsfModuleResources = 2,
    MsfModuleParking = 4,
    MsfModuleCleaning = 8,
    MsfModuleUserFilial = 129,
    MsfModuleRosstat = 258,
    MsfModuleChannelManager = 2048,
    MsfModuleHourly = 0x8000,
    MsfModuleServiceOrders = 0x20000,
};

// Takes a null table as not active, so callers can pass a table without a check of their own.
bool MsfActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// The small dot of a planned cleaning, 3 × 3.
void MsfFillCleaningImages(TImageList &AList, qreal ARatio)
{
    AList.SetPixelRatio(ARatio);
    QImage image = BlankImage(3, 3, ARatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 120, 220));
    p.drawEllipse(QRectF(0, 0, 3, 3));
    // Painting ends before the image goes to the list, since an image should not be copied while a
    // painter is still active on it.
    p.end();
    AList.Add(image);
}

// A separator shows only between visible items.
void MsfTidySeparators(QMenu *AMenu)
{
    // Each separator is hidden when met, and the latest one after a visible item waits here until
    // another visible item follows. For item, separator, hidden item, separator, item, the second
    // separator is shown. One at the start or the end of the menu stays hidden.
    QAction *pending = nullptr;
    bool itemBefore = false;
    for (QAction *a : AMenu->actions()) {
        if (a->isSeparator()) {
            a->setVisible(false);
            if (itemBefore)
                pending = a;
            continue;
        }
        // A hidden item leaves the waiting separator alone, so a group hidden as a whole does not
        // bring up two separators in a row.
        if (!a->isVisible())
            continue;
        if (pending)
            pending->setVisible(true);
        pending = nullptr;
        itemBefore = true;
    }
}

// Gives SearchResult something that outlives the call, as it returns a reference.
const TIDs &MsfNoIDs()
{
    static const TIDs none;
    return none;
}

} // namespace

// The table is made on first use, so bodies can be installed from any unit whatever the order of
// start-up. A slot starts empty, and an empty slot keeps its command hidden; a body installed
// later shows its command once UpdateCommands has run again.
std::array<TChessboardCommandBody, ChessboardCommandCount> &ChessboardCommandBodies()
{
    static std::array<TChessboardCommandBody, ChessboardCommandCount> bodies;
    return bodies;
}

// Holds the call that opens the finder, so the page needs no knowledge of the dialog itself. While
// it is empty UpdateCommands hides the finder's button.
TMatrixFilterFormExecute &MatrixFilterFormExecuteHook()
{
    static TMatrixFilterFormExecute hook;
    return hook;
}

// ------------------------------------------------------------- TMatrixSubForm

TMatrixSubForm::TMatrixSubForm(QWidget *AParent) : QWidget(AParent)
{
    setWindowTitle(LoadLocalizedString(sMsfCaption));
    setFont(QApplication::font());
    CreateControls();
}

// The tables hold listeners that call into this page, and the page holds references to the tables;
// both are given back here while the child controls still exist. The list is closed separately
// because SetFormShowing returns at once when the page is already hidden.
TMatrixSubForm::~TMatrixSubForm()
{
    SetFormShowing(false);
    CloseSearchList();
}

// Null until CreateControls has made the form. The unchecked cast relies on Initialize having been
// given the class TOrderMatrixEx there.
TOrderMatrixEx *TMatrixSubForm::Matrix() const
{
    return FForm ? static_cast<TOrderMatrixEx *>(FForm->Matrix()) : nullptr;
}

// The bar is made by the factory passed to InitializeFilter; callers take null to mean that there
// are no quick filters.
TMatrixFilter *TMatrixSubForm::QuickFilters() const
{
    return FForm ? dynamic_cast<TMatrixFilter *>(FForm->Filter()) : nullptr;
}

// Makes the action of one command and records it in FCommands. UpdateCommands walks that array
// without null checks, so a new command has to be added here before the first update. A negative
// image number means no icon.
QAction *TMatrixSubForm::AddCommand(TChessboardCommand ACommand, QMenu *AMenu,
                                    const QString &ACaption, int AImage16)
{
    auto *action = new QAction(ACaption, this);
    if (AImage16 >= 0)
        action->setIcon(ProgramIconSet(pis16, AImage16));
    connect(action, &QAction::triggered, this, [this, ACommand] {
        // The body is looked up at the click and not captured now, so one installed after the page
        // was built is still found. An empty slot does nothing.
        if (const TChessboardCommandBody &body = ChessboardCommandBodies()[ACommand])
            body(this);
    });
    if (AMenu)
        AMenu->addAction(action);
    FCommands[ACommand] = action;
    return action;
}

// Builds the page once, in an order the later steps rely on: the panel before the form takes it,
// all menus and commands before UpdateCommands reads them, and the matrix before its callbacks are
// set.
void TMatrixSubForm::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TGlobal *global = Global();
    // The notices take the height their wrapped text needs, so the filter's
    // two paragraphs push the panel down instead of painting over it.
    const auto bar = [&](const QString &ACaption) {
        // Without the global object the bar is still made, only with no painter. It stays hidden
        // until its mode or filter is switched on.
        auto *button = new TMainBar(global ? global->OrangeBarPainter : nullptr, this);
        button->SetText(ACaption);
        button->setVisible(false);
        layout->addWidget(button);
        return button;
    };
    // Starts without text, since the notice counts rows; RowsFilled writes it after a fill.
    FResetFilter = bar(QString());
    FResetFilter->OnClick = [this](QObject *) { ResetFilterClick(); };
    FResetPriceMode = bar(QStringLiteral("Нажмите здесь, чтобы скрыть цены."));
    FResetPriceMode->OnClick = [this](QObject *) { SetPriceMode(false); };
    FResetCleaningMode = bar(QStringLiteral("Нажмите здесь, чтобы выйти из режима уборки."));
    FResetCleaningMode->OnClick = [this](QObject *) { SetCleaningMode(false); };

    // The search box and the toolbar, placed by the panel into its top.
    FPanel = new QWidget(this);
    auto *panelLayout = new QHBoxLayout(FPanel);
    panelLayout->setContentsMargins(0, 0, 8, 0);
    panelLayout->setSpacing(8);
    FSearch = new MsfSearchBox(FPanel);
    FSearch->setToolTip(QStringLiteral("Введите номер заказа или контактные данные клиента"));
    FSearch->setPlaceholderText(LoadLocalizedString(sMsfSearch));
    {
        QFont font = FSearch->font();
        font.setPointSize(14);
        FSearch->setFont(font);
    }
    FSearch->SetOptions(TComEditOptions(eoImageRight) | eoSelectItemCallDelayedTyping);
    if (global) {
        FSearch->SetImages(global->iml16());
        // A magnifier (the 16-pixel list's "edit-find").
        FSearch->SetImageIndex(35);
    }
    FSearch->OnDelayedTyping = [this](TCustomComEdit *) { Search(); };
    // Emptying the box raises textChanged, and the handler below closes the result list.
    FSearch->OnImageClick = [this](TCustomComEdit *) { FSearch->clear(); };
    // Emptied text closes the list at once, while other text only notifies the edit, which then
    // calls Search through OnDelayedTyping.
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString &AText) {
        if (Global())
            FSearch->SetImageIndex(AText.isEmpty() ? 35 : 157);
        if (AText.isEmpty())
            CloseSearchList();
        else
            FSearch->NotifyDelayedTyping();
    });
    // Lets eventFilter see the box's keys, double clicks and losses of focus.
    FSearch->installEventFilter(this);
    panelLayout->addWidget(FSearch, 0, Qt::AlignVCenter);

    FToolBar = new QToolBar(FPanel);
    FToolBar->setIconSize(QSize(40, 40));
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    panelLayout->addWidget(FToolBar, 0, Qt::AlignVCenter);

    FCellMenu = new QMenu(this);
    FDateMenu = new QMenu(this);
    FMoreMenu = new QMenu(this);

    const auto toolAction = [&](TChessboardCommand ACommand, const QString &AHint, QIcon AIcon) {
        QAction *action = AddCommand(ACommand, nullptr, AHint);
        action->setIcon(AIcon);
        action->setToolTip(AHint);
        FToolBar->addAction(action);
        // The toolbar makes the button when the action is added, so its size can be set only after
        // that.
        if (QWidget *w = FToolBar->widgetForAction(action))
            w->setFixedSize(55, 46);
        return action;
    };
    toolAction(cbcAddOrder, QStringLiteral("Добавить заказ..."), ProgramIconSet(pis40, 0));
    toolAction(cbcAddServicesOrder, QStringLiteral("Добавить заказ на услуги и товары..."),
               ProgramIconSet(pis40, 0, 45));
    FSep2 = FToolBar->addSeparator();
    toolAction(cbcChannelManagerSync, QStringLiteral("Синхронизироваться с канал-менеджером"),
               ProgramIconSet(pis40, 50));
    FSep1 = FToolBar->addSeparator();
    // Not one of the chessboard commands, so it has no slot in FCommands. The finder edits the
    // matrix's own filter in place, and a true answer only needs FilterApplied to rebuild the
    // rows.
    FFilterAction = new QAction(ProgramIconSet(pis40, 21), QStringLiteral("Подбор апартаментов..."), this);
    FFilterAction->setToolTip(QStringLiteral("Подбор апартаментов..."));
    connect(FFilterAction, &QAction::triggered, this, [this] {
        TOrderMatrixEx *matrix = Matrix();
        if (matrix && MatrixFilterFormExecuteHook() && MatrixFilterFormExecuteHook()(matrix->Filter()))
            FilterApplied();
    });
    FToolBar->addAction(FFilterAction);
    if (QWidget *w = FToolBar->widgetForAction(FFilterAction))
        w->setFixedSize(55, 46);
    toolAction(cbcCleaning, QStringLiteral("Назначить уборку или отметить выполнение..."),
               ProgramIconSet(pis40, 29));
    FMoreButton = new QToolButton(FToolBar);
    FMoreButton->setIcon(ProgramIconSet(pis40, 15));
    FMoreButton->setIconSize(QSize(40, 40));
    FMoreButton->setToolTip(QStringLiteral("Дополнительные возможности"));
    FMoreButton->setMenu(FMoreMenu);
    FMoreButton->setPopupMode(QToolButton::InstantPopup);
    FMoreButton->setAutoRaise(true);
    FMoreButton->setFixedSize(55, 46);
    FMoreAction = FToolBar->addWidget(FMoreButton);

    AddCommand(cbcEdit, FCellMenu, QStringLiteral("Открыть..."));
    AddCommand(cbcResourcesParking, FCellMenu, QStringLiteral("Ресурсы..."));
    FCellMenu->addSeparator();
    AddCommand(cbcSeparateOrder, FCellMenu, QStringLiteral("Разделить в этот день..."));
    FCellMenu->addSeparator();
    AddCommand(cbcShowInTable, FCellMenu, QStringLiteral("Показать в таблице"), 35);
    // Marks the place above which RebuildCleaningItems inserts the cleaning types. Being last in
    // the menu, it is not shown itself.
    FCleaningItemsEnd = FCellMenu->addSeparator();
    // The entries depend on the selected bar and the focused cell, so they are settled each time
    // the menu opens.
    connect(FCellMenu, &QMenu::aboutToShow, this, [this] { PrepareCellMenu(); });

    AddCommand(cbcFilterFreeOnDate, FDateMenu, QStringLiteral("Показать свободные на этот день"));
    FDateMenu->addSeparator();
    AddCommand(cbcStartedOnDate, FDateMenu, QStringLiteral("Начинающиеся в этот день"));
    AddCommand(cbcWorkingOnDate, FDateMenu, QStringLiteral("Выполняющиеся в этот день"));
    AddCommand(cbcFinishedOnDate, FDateMenu, QStringLiteral("Завершающиеся в этот день"));
    FDateMenu->addSeparator();
    AddCommand(cbcCleaningOnDate, FDateMenu, QStringLiteral("Уборка на дату..."), 29);
    FDateMenu->addSeparator();
    AddCommand(cbcPrintServicesOnDate, FDateMenu, QStringLiteral("Услуги и товары..."), 6);

    FPriceMenu = FMoreMenu->addMenu(ProgramIconSet(pis16, 4), QStringLiteral("Показать цены"));
    AddCommand(cbcPriceDef, FPriceMenu, QStringLiteral("Основной прайс"));
    AddCommand(cbcPrice2, FPriceMenu, QStringLiteral("Прайс 2"));
    AddCommand(cbcPrice3, FPriceMenu, QStringLiteral("Прайс 3"));
    AddCommand(cbcPrice4, FPriceMenu, QStringLiteral("Прайс 4"));
    AddCommand(cbcPrice5, FPriceMenu, QStringLiteral("Прайс 5"));
    AddCommand(cbcPriceWeb, FPriceMenu, QStringLiteral("Интернет-прайс"));
    // The price commands are taken as an unbroken run of the enum from cbcPriceDef to cbcPriceWeb.
    // SetPriceMode counts on the same order, so a command put between them would become part of
    // the run.
    for (int c = cbcPriceDef; c <= cbcPriceWeb; ++c)
        FCommands[c]->setCheckable(true);
    FMoreMenu->addSeparator();
    AddCommand(cbcCleaningMode, FMoreMenu, QStringLiteral("Режим уборки"))->setCheckable(true);
    FMoreMenu->addSeparator();
    AddCommand(cbcPrintServices, FMoreMenu, QStringLiteral("Услуги и товары..."), 6);
    AddCommand(cbcPrintClients, FMoreMenu, QStringLiteral("Данные по клиентам..."), 6);
    AddCommand(cbcPrintOrders, FMoreMenu, QStringLiteral("Заказы..."), 6);
    AddCommand(cbcPrintRosstat1KSR, FMoreMenu, QStringLiteral("Форма 1-КСР для Росстат..."), 6);
    FMoreMenu->addSeparator();
    FMoreSubMenu = FMoreMenu->addMenu(QStringLiteral("Дополнительно"));
    AddCommand(cbcShowOrderKeys, FMoreSubMenu, QStringLiteral("Номера заказов"))->setCheckable(true);
    AddCommand(cbcShowOrderClients, FMoreSubMenu, QStringLiteral("Имена клиентов"))->setCheckable(true);
    FMoreSubMenu->addSeparator();
    AddCommand(cbcCopyMatrixImage, FMoreSubMenu, QStringLiteral("Скопировать изображение периода"));
    connect(FMoreMenu, &QMenu::aboutToShow, this, [this] { FillTemplateItems(); });

    FFindAction = new QAction(this);
    FFindAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The shortcut works only while the focus is on this page or inside it, so other pages can
    // have a Ctrl+F of their own.
    FFindAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // SetFormShowing switches it on and off with the page.
    FFindAction->setEnabled(false);
    connect(FFindAction, &QAction::triggered, this, [this] { FSearch->setFocus(Qt::ShortcutFocusReason); });
    addAction(FFindAction);

    FForm = new TOrderMatrixSubForm(this);
    layout->addWidget(FForm, 1);
    TOrdersTable *orders = Orders();
    const bool mayWriteOrders = orders && orders->UserHasWriteAccess();
    FForm->Initialize(QStringLiteral("Matrix"), MatrixClassOf<TOrderMatrixEx>(),
                      MatrixModuleEnabled(MsfModuleHourly),
                      mayWriteOrders && bool(OrderFormExecuteAddExHook()), dmsMiddleDayPerCol,
                      FPanel, QStringLiteral("Добавить апартаменты"), RoomsTable);
    FForm->InitializeFilter(
        [](QWidget *AContainer) -> TFastFiltersBar * {
            auto *filter = new TMatrixFilter(AContainer);
            filter->AddItems();
            return filter;
        },
        [this] {
            // Resetting can change several quick filters, and each may call this. ResetFilterClick
            // raises the flag meanwhile and fills the rows once by itself.
            if (!FResettingFilters)
                FilterApplied();
        });
    TOrderMatrixEx *matrix = Matrix();
    // GetFormStatus describes the selected layer, so a new selection is passed on to whoever shows
    // the status.
    matrix->OnLayersSelectionChanged = [this](TCustomMatrix *) {
        if (FOnFormStatusChange)
            FOnFormStatusChange(this);
    };
    // Remembers the table versions this fill was made from. SetFormShowing compares them later and
    // so avoids a refill when nothing changed while the page was hidden.
    matrix->OnFilled = [this] {
        FFilledVersions = ReadTableVersions();
        UpdateCreateRowsLink();
    };
    // The page owns the images and the matrix gets only a bare pointer, so the list has to live as
    // long as the matrix draws with it.
    FCleaningImages = std::make_unique<TImageList>(3, 3);
    MsfFillCleaningImages(*FCleaningImages, devicePixelRatioF());
    matrix->SetCleaningImages(FCleaningImages.get());
    FForm->SetCellPopupMenu(FCellMenu);
    FForm->SetTopFixedPopupMenu(FDateMenu);
    const TDateTime today = LocalDateToday();
    FForm->FillMonths({IncMonths(today, -12), IncMonths(today, 12)});
    UpdateCommands();
}

// Decides which commands are shown and which can be used, from the modules, the active tables and
// the user's rights, and then settles separators, submenus and the toolbar from the result.
// Commands start as shown and enabled, so only the exceptions are listed. It runs when the page is
// built and again at each showing, which picks up rights and bodies that changed in between.
void TMatrixSubForm::UpdateCommands()
{
    const auto &bodies = ChessboardCommandBodies();
    TOrdersTable *orders = Orders();
    const bool mayWriteOrders = orders && orders->UserHasWriteAccess();
    const bool mayReadOrders = orders && orders->UserHasReadAccess();
    TTlmTable *services = ServicesTable;
    TTlmTable *cleaning = CleaningTable;
    const bool cleaningShown = MatrixModuleEnabled(MsfModuleCleaning);
    std::array<bool, ChessboardCommandCount> visible{};
    std::array<bool, ChessboardCommandCount> enabled{};
    visible.fill(true);
    enabled.fill(true);
    enabled[cbcAddOrder] = mayWriteOrders;
    visible[cbcAddServicesOrder] = MatrixModuleEnabled(MsfModuleServiceOrders);
    enabled[cbcAddServicesOrder] = mayWriteOrders && services && services->UserHasReadAccess();
    visible[cbcChannelManagerSync] = MatrixModuleEnabled(MsfModuleChannelManager);
    visible[cbcCleaning] = cleaningShown;
    enabled[cbcCleaning] = cleaning && cleaning->UserHasReadAccess();
    visible[cbcCleaningOnDate] = cleaningShown;
    // Copies the answer worked out above, so it has to stay below that line.
    enabled[cbcCleaningOnDate] = enabled[cbcCleaning];
    visible[cbcCleaningMode] = cleaningShown;
    visible[cbcPriceWeb] = MatrixModuleEnabled(MsfModuleWebBooking);
    visible[cbcResourcesParking] = MatrixModuleEnabled(MsfModuleResources);
    visible[cbcPrintServices] = MsfActive(services);
    enabled[cbcPrintServices] = mayReadOrders;
    visible[cbcPrintServicesOnDate] = visible[cbcPrintServices];
    visible[cbcPrintClients] = MsfActive(ClientsTable);
    visible[cbcPrintRosstat1KSR] = MatrixModuleEnabled(MsfModuleRosstat);
    FCommands[cbcResourcesParking]->setText(MatrixModuleEnabled(MsfModuleParking)
                                                ? QStringLiteral("Ресурсы и парковка...")
                                                : QStringLiteral("Ресурсы..."));
    for (int c = 0; c < ChessboardCommandCount; ++c) {
        // A command without an installed body stays hidden whatever the rules above say.
        FCommands[c]->setVisible(visible[c] && bool(bodies[c]));
        FCommands[c]->setEnabled(enabled[c]);
    }
    if (TOrderMatrixEx *matrix = Matrix()) {
        FCommands[cbcShowOrderKeys]->setChecked(matrix->ShowOrderKeys());
        FCommands[cbcShowOrderClients]->setChecked(matrix->ShowOrderClients());
        FCommands[cbcCleaningMode]->setChecked(matrix->ShowCleaning());
    }
    FFilterAction->setVisible(bool(MatrixFilterFormExecuteHook()));
    // Stands between the two order commands and the channel manager's button, so it needs
    // something visible on both sides.
    FSep2->setVisible(FCommands[cbcChannelManagerSync]->isVisible() &&
                      (FCommands[cbcAddOrder]->isVisible() ||
                       FCommands[cbcAddServicesOrder]->isVisible()));
    // A submenu's entry counts only while the submenu has something to show: QMenu::isEmpty looks
    // at visible actions, so a submenu with hidden entries alone is taken as empty.
    const auto anyVisible = [](const QMenu *AMenu) {
        for (const QAction *a : AMenu->actions())
            if (!a->isSeparator() && a->isVisible() && (!a->menu() || !a->menu()->isEmpty()))
                return true;
        return false;
    };
    // The submenus are settled before the menu that holds them, because both the separators of
    // FMoreMenu and the visibility of its button depend on whether these entries are shown.
    FPriceMenu->menuAction()->setVisible(anyVisible(FPriceMenu));
    FMoreSubMenu->menuAction()->setVisible(anyVisible(FMoreSubMenu));
    for (QMenu *menu : {FCellMenu, FDateMenu, FMoreMenu, FMoreSubMenu})
        MsfTidySeparators(menu);
    FMoreAction->setVisible(anyVisible(FMoreMenu));
    const bool left = FCommands[cbcAddOrder]->isVisible() ||
                      FCommands[cbcAddServicesOrder]->isVisible() ||
                      FCommands[cbcChannelManagerSync]->isVisible();
    const bool right = FFilterAction->isVisible() || FCommands[cbcCleaning]->isVisible() ||
                       FMoreAction->isVisible();
    // Divides the order and synchronising buttons from the finder, cleaning and additional ones.
    // With only one group left there is nothing to divide, and with neither the whole toolbar
    // goes.
    FSep1->setVisible(left && right);
    FToolBar->setVisible(left || right);
    // The set of visible buttons may have changed, so the panel is laid out again at the end.
    FForm->LayoutTopPanel();
}

// Works out what the focused cell stands for: the day of its column and the room or cleaning zone
// of its row. False when nothing is focused, when the row is beyond the visible nodes or is of
// another kind, and when the node has no ID. The outputs may be partly written by then, so they
// are to be used only after true.
bool TMatrixSubForm::FocusedPlace(TDateTime &ADate, bool &AZone, TID &APlace) const
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix || matrix->FocusedCol() < 0 || matrix->FocusedRow() < 0 ||
        matrix->FocusedRow() >= matrix->VisibleNodeCount())
        return false;
    const TMatrixNode *node = matrix->VisibleNodes(matrix->FocusedRow());
    if (dynamic_cast<const TMatrixNodeRoom *>(node))
        AZone = false;
    else if (dynamic_cast<const TMatrixNodeCleaningZone *>(node))
        AZone = true;
    else
        return false;
    // Only the day of the column's left edge is wanted, so a time of day in it is dropped.
    ADate = DateOf(matrix->ColLeftDateTime(matrix->FocusedCol()));
    APlace = node->Data();
    return !APlace.isEmpty();
}

// Replaces the cleaning types in the cell menu by those the table gives for the day, sorted by
// name. The types table is not checked here, so the caller has to make sure that it is active.
void TMatrixSubForm::RebuildCleaningItems(TDateTime ADate)
{
    auto *types = static_cast<TCleaningTypesTable *>(CleaningTypesTable);
    // Deleting an action also takes it out of its menu, so only the list is left to be cleared.
    qDeleteAll(FCleaningItems);
    FCleaningItems.clear();
    // The values are copied out during the walk, since the fields speak only for the current
    // record while the sort needs all of them together.
    struct Type {
        QString Name;
        TID ID;
        int Image;
    };
    QList<Type> list;
    {
        bool stop = false;
        types->ForEachRead(
            [&] {
                list.append({types->NameField()->Value(), types->ID()->Value(),
                             TCleaningTypesTable::ImageToImageIndex(types->Image()->Value())});
            },
            {}, stop, ADate);
    }
    // Compares by the rules of the user's locale. Types whose names compare equal keep the order
    // in which the table gave them.
    std::stable_sort(list.begin(), list.end(), [](const Type &A, const Type &B) {
        return QString::localeAwareCompare(A.Name, B.Name) < 0;
    });
    for (const Type &type : std::as_const(list)) {
        // Without the escaping an ampersand in a name would be taken as the mark of a menu
        // shortcut.
        auto *item = new QAction(ProgramIconSet(pis16, type.Image), EscapeMnemonics(type.Name), FCellMenu);
        item->setCheckable(true);
        // PrepareCellMenu reads the ID back from here to set the tick.
        item->setData(type.ID);
        // The cell is read again at the click, while the type's ID is captured by value because
        // the local list is gone by then.
        connect(item, &QAction::triggered, this, [this, id = type.ID] {
            TDateTime date;
            bool zone = false;
            TID place;
            auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
            if (!cleaning || !FocusedPlace(date, zone, place))
                return;
            Chessboard::ToggleCleaning(cleaning, date, zone, place, id);
            // A cleaning alters no rows, so only the layers are made again.
            if (TOrderMatrixEx *matrix = Matrix())
                matrix->FillLayers();
        });
        FCellMenu->insertAction(FCleaningItemsEnd, item);
        FCleaningItems.append(item);
    }
    // The version and the day are the key of the built entries; PrepareCellMenu rebuilds them when
    // either differs.
    FCleaningItemsVersion = types->TableVersion();
    FCleaningItemsDate = ADate;
}

// Makes the template entries anew each time the additional menu opens. Without a printing
// procedure the old entries are removed and none take their place.
void TMatrixSubForm::FillTemplateItems()
{
    qDeleteAll(FTemplateItems);
    FTemplateItems.clear();
    if (!PrintMatrixByTemplateProc())
        return;
    // After "Данные по клиентам...", before the next visible item.
    QAction *before = nullptr;
    const QList<QAction *> items = FMoreMenu->actions();
    // The index is -1 when the entry is not in the menu, and a last entry has no follower; in both
    // cases the insertion point stays null.
    const qsizetype at = items.indexOf(FCommands[cbcPrintClients]);
    if (at >= 0 && at + 1 < items.size())
        before = items[at + 1];
    FTemplateItems = FillPrintByTemplateMenu(
        FMoreMenu, before, Templates().NeedGroup(QStringLiteral("Matrix")), false,
        [](const QString &AFile) {
            // The date form starts at today, and a cancelled form prints nothing.
            TDateTime date = LocalDateToday();
            if (PrintMatrixByTemplateProc() &&
                DateFormExecute(QStringLiteral("Печать Сводки на дату"),
                                QStringLiteral("Выберите дату."), date))
                PrintMatrixByTemplateProc()(AFile, date);
        });
    for (QAction *item : std::as_const(FTemplateItems))
        if (!item->menu())
            item->setIcon(ProgramIconSet(pis16, 6));
}

// Fits the cell menu to the moment it opens: the order commands follow the selected layer, the
// cleaning entries the focused cell. Visibility set here replaces what UpdateCommands chose, so
// the missing bodies are tested again.
void TMatrixSubForm::PrepareCellMenu()
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    const auto &bodies = ChessboardCommandBodies();
    const TLayer *selected = matrix->Layers()->Selected();
    const auto *bar = dynamic_cast<const TOrderLayer *>(selected);
    // A bar gives its own order and a strip the order it is attached to. The resources command
    // needs only an order and so works for both, while opening, splitting and showing in the table
    // ask for a bar.
    TID order = bar ? bar->Order() : TID();
    if (const auto *strip = dynamic_cast<const TAttachedOrdersLayer *>(selected))
        order = strip->AttachedToOrder;
    TOrdersTable *orders = Orders();
    const bool mayWriteOrders = orders && orders->UserHasWriteAccess();
    const auto show = [&](TChessboardCommand ACommand, bool AVisible) {
        FCommands[ACommand]->setVisible(AVisible && bool(bodies[ACommand]));
    };
    show(cbcEdit, bar != nullptr);
    show(cbcResourcesParking, !order.isEmpty() && MatrixModuleEnabled(MsfModuleResources));
    show(cbcSeparateOrder, bar != nullptr && mayWriteOrders);
    show(cbcShowInTable, bar != nullptr);
    // Opening comes first and the resources stand in for it on a strip. With neither shown, null
    // takes away the default left from the last time.
    QAction *byDefault = FCommands[cbcEdit]->isVisible()               ? FCommands[cbcEdit]
                         : FCommands[cbcResourcesParking]->isVisible() ? FCommands[cbcResourcesParking]
                                                                       : nullptr;
    FCellMenu->setDefaultAction(byDefault);

    auto *types = static_cast<TCleaningTypesTable *>(CleaningTypesTable);
    auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
    // Both tables have to be active before the entries are rebuilt or looked up below.
    if (MatrixModuleEnabled(MsfModuleCleaning) && MsfActive(types) && MsfActive(cleaning)) {
        TDateTime date = 0;
        bool zone = false;
        TID place;
        const bool focused = FocusedPlace(date, zone, place);
        // The types offered depend on the column alone, so they are listed for its day even when
        // the focused row is neither a room nor a zone. Without a focused column the day is 0.
        const TDateTime offeredOn = matrix->FocusedCol() >= 0
                                        ? DateOf(matrix->ColLeftDateTime(matrix->FocusedCol()))
                                        : 0;
        if (FCleaningItemsVersion != types->TableVersion() || FCleaningItemsDate != offeredOn)
            RebuildCleaningItems(offeredOn);
        const bool mayWrite = cleaning->UserHasWriteAccess();
        // One lock covers the lookups of the whole list.
        TTableReadLock lock(cleaning);
        for (QAction *item : std::as_const(FCleaningItems)) {
            const TID type = item->data().toString();
            // The lookup takes a zone and a room, of which one is always left empty: a zone Z is
            // asked for as (Z, empty), a room R as (empty, R). A tick therefore means that a
            // cleaning of this type, not yet ready, was found for the cell. Without a proper cell
            // there is no lookup and no tick.
            item->setChecked(focused && cleaning->LocateNonReady(date, zone ? place : TID(),
                                                                 zone ? TID() : place, type));
            item->setEnabled(focused && mayWrite);
        }
    }
    MsfTidySeparators(FCellMenu);
}

// ------------------------------------------------------------ the interfaces

bool TMatrixSubForm::ShowRecord(TTlmTable *ATable, const TID &AItem)
{
    if (!ATable || ATable != OrdersTable)
        return false;
    // The order shown is the table's current record; the ID passed in only names the room whose
    // row is preferred.
    return ShowCurrentOrder(AItem);
}

// Brings the current order of the orders table into view: scrolls to its start, expands the rows
// above its rooms and above those of the orders bound to it, selects its bar and focuses a row.
// False when there is no current order or none of its rooms has a row; in the latter case the
// board has already been scrolled.
bool TMatrixSubForm::ShowCurrentOrder(const TID &ARoom)
{
    TOrdersTable *orders = Orders();
    TOrderMatrixEx *matrix = Matrix();
    if (!orders || !matrix || orders->Cur().isEmpty())
        return false;
    TWaitCursor wait;
    // Kept now, because the walk over the bound orders moves the table to other records before the
    // bar is selected.
    const TID order = orders->Cur();
    const TDateTimePeriod period = orders->CurrentPeriod();
    FForm->ScrollToDateTime(period.Start, period.Start);
    TMatrixNodeRoom *row = nullptr;
    for (const TID &room : orders->Locations()->Value()) {
        TMatrixNodeRoom *node = matrix->RoomNode(room);
        if (!node)
            continue;
        node->ExpandOwners();
        // The first room with a row is the fallback, and ARoom takes its place when met. For rooms
        // 101, 102 and 103, all with rows, ARoom 102 ends at 102 and an empty ARoom at 101.
        if (!row || (!ARoom.isEmpty() && room == ARoom))
            row = node;
    }
    {
        // The list of bound orders is fetched once, before the first Locate leaves the current
        // order. Orders that are not found are skipped.
        TTableReadLock lock(orders);
        for (const TID &other : orders->GetBindedOrdersForCurrent())
            if (orders->Locate(other))
                for (const TID &room : orders->Locations()->Value())
                    if (TMatrixNodeRoom *node = matrix->RoomNode(room))
                        node->ExpandOwners();
    }
    if (!row)
        return false;
    matrix->SelectOrder(OrderLayerClassOf<TOrderLayer>(), order);
    // The index is asked for only after all the expanding, since opened groups can shift the rows.
    matrix->SetFocusedRow(row->RowIndex());
    return true;
}

// Focuses the room's row without moving to a date or selecting an order. False when the room has
// no row, for instance because a filter leaves it out.
bool TMatrixSubForm::FocusRoom(const TID &ARoom)
{
    TOrderMatrixEx *matrix = Matrix();
    TMatrixNodeRoom *node = matrix ? matrix->RoomNode(ARoom) : nullptr;
    if (!node)
        return false;
    node->ExpandOwners();
    matrix->SetFocusedRow(node->RowIndex());
    return true;
}

void TMatrixSubForm::TodayChange()
{
    FForm->TodayChange();
}

void TMatrixSubForm::MinutesChange()
{
    FForm->MinutesChange();
}

// Names the selected order and, when its group has two or more bars on the board, how many parts
// there are. Empty when nothing is selected.
QString TMatrixSubForm::GetFormStatus()
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return {};
    const TLayer *selected = matrix->Layers()->Selected();
    if (!selected)
        return {};
    QString key, group;
    if (const auto *bar = dynamic_cast<const TOrderLayer *>(selected)) {
        key = bar->OrderKey;
        group = bar->GroupKey();
    } else if (const auto *strip = dynamic_cast<const TAttachedOrdersLayer *>(selected)) {
        key = strip->AttachedToOrderKey;
        group = strip->GroupKey();
    }
    // Counts the order bars with the same group key. Three bars of order 15 give "Заказ 15 (3
    // части)"; a single bar, or an empty group key, gives "Заказ 15" alone.
    int parts = 0;
    if (!group.isEmpty())
        for (int i = 0; i < matrix->Layers()->Count(); ++i)
            if (const auto *bar = dynamic_cast<const TOrderLayer *>(matrix->Layers()->Items(i)))
                parts += bar->GroupKey() == group;
    if (parts >= 2)
        return QStringLiteral("Заказ %1 (%2 %3)")
            .arg(key, QString::number(parts),
                 GetPluralForm(parts, QStringLiteral("часть"), QStringLiteral("части"),
                               QStringLiteral("частей")));
    return QStringLiteral("Заказ %1").arg(key);
}

void TMatrixSubForm::SetOnFormStatusChange(TTabFormNotifyEvent AValue)
{
    FOnFormStatusChange = std::move(AValue);
}

void TMatrixSubForm::SettingsChange()
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    matrix->FillMatrix();
    matrix->Invalidate(true, true, true);
    FForm->SettingsChange();
}

// ------------------------------------------------------------------ showing

void TMatrixSubForm::TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                                 NativeInt AParam2)
{
    // Notes what changed and posts the refill, so that the board is not rebuilt in the middle of
    // the table's own notice. A change in a row table leads to new rows, one in another table as a
    // rule only to new bars.
    if (ANotify != TlmTableNotifyChanges)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    // Changes that touch neither the number of records nor their data leave the board as it is.
    if (!(changes & (TTlmTableChanges(etcRecordCount) | etcCurrentRecordData | etcData)))
        return;
    auto *table = static_cast<TTlmTable *>(ASender);
    const bool rows = FRowTables.contains(table);
    if (!rows) {
        // Orders changed or added one by one: only their bars are made
        // again (when nothing else the bars read changed meanwhile). A
        // count that changed with no row named is any change.
        const auto *touched = reinterpret_cast<const TTlmTableTouchedRecords *>(AParam2);
        // One edited order adds its row to FTouchedOrders. Removed rows, too many rows, a notice
        // without details or a change in another table set FAllBarsTouched, which overrides the
        // collected rows.
        if (table == OrdersTable && touched && !touched->Many && !touched->RowsRemoved &&
            !(changes.testFlag(etcRecordCount) && touched->Rows.isEmpty()))
            FTouchedOrders += touched->Rows;
        else
            FAllBarsTouched = true;
    }
    PostProc(this, 55, rows ? QByteArrayLiteral("Chessboard.Rows") : QByteArrayLiteral("Chessboard.Bars"),
             [this, rows](QObject *) {
                 TOrderMatrixEx *matrix = Matrix();
                 // Both notes are emptied before the early return, so what was collected before
                 // the page was hidden does not linger. The next showing finds such changes by the
                 // table versions.
                 const QList<qint32> touched = std::exchange(FTouchedOrders, {});
                 const bool all = std::exchange(FAllBarsTouched, false);
                 if (!FFormShowing || !matrix)
                     return;
                 // Rooms asked free in a period: a change of the orders may
                 // take a room off the list or put one on it, as a fresh
                 // search would.
                 if (rows || !matrix->FreeRoomsHold()) {
                     matrix->FillMatrix();
                     RowsFilled();
                 } else if (all || !matrix->RefillRecords(touched)) {
                     // Also reached when RefillRecords reports that it could not deal with the
                     // touched orders alone.
                     matrix->FillLayers();
                 }
             });
}

// Starts or ends listening to the tables the board is made from. A reference to each table is held
// for exactly as long as its listener is registered.
void TMatrixSubForm::ListenTables(bool AListen)
{
    // Made afresh for registering and for unregistering. Lambdas cannot be compared, so the page
    // and the table's address, the same both times, are what ties the two together.
    const auto listener = [this](TTlmTable *ATable) {
        return TItfNotifyEvent::Make(this, quintptr(ATable),
                                     [this](TItfObject *S, NativeInt N, NativeInt P1, NativeInt P2) {
                                         TableNotify(S, N, P1, P2);
                                     });
    };
    if (!AListen) {
        for (TTlmTable *table : FRowTables + FBarTables) {
            // The listener goes before the reference, as the table might go with its last
            // reference.
            table->UnregisterListener(listener(table));
            table->DecRefCount();
        }
        FRowTables.clear();
        FBarTables.clear();
        return;
    }
    const auto add = [&](QList<TTlmTable *> &AList, TTlmTable *ATable) {
        // Absent and closed tables are left out, and a table is never taken twice. One opened
        // while the page is shown is picked up at the next showing.
        if (!MsfActive(ATable) || AList.contains(ATable))
            return;
        AList.append(ATable);
        ATable->IncRefCount();
        ATable->RegisterListener(listener(ATable));
    };
    // The list a table joins decides what its changes cost: the first makes TableNotify rebuild
    // the rows, the second usually only the bars.
    add(FRowTables, BuildingsTable);
    add(FRowTables, RoomTypesTable);
    add(FRowTables, RoomsTable);
    add(FRowTables, CleaningZonesTable);
    add(FRowTables, RoomInventoryTable);
    add(FBarTables, OrdersTable);
    add(FBarTables, ClientsTable);
    add(FBarTables, ServicesTable);
    add(FBarTables, OrderServicesTable);
    add(FBarTables, CleaningTable);
    add(FBarTables, CleaningTypesTable);
    add(FBarTables, ResourceExecutionTable);
}

// Ties the page to the tables while it is shown and lets go of them when it is hidden. A repeated
// call with the same value does nothing.
void TMatrixSubForm::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    TOrderMatrixEx *matrix = Matrix();
    if (AValue) {
        FFindAction->setEnabled(true);
        // Has to come before the versions are read, since ReadTableVersions walks the lists filled
        // here.
        ListenTables(true);
        UpdateCommands();
        if (matrix) {
            // Shown again over the tables as they were filled: nothing to do.
            const QList<int> versions = ReadTableVersions();
            // Versions 4, 9 against remembered 4, 8 ask for a refill, and so does a different
            // number of tables. An empty list means that no table is active and proves nothing, so
            // it counts as changed too.
            matrix->SetFillFromDataBase(true, versions.isEmpty() || versions != FFilledVersions);
        }
        UpdateCreateRowsLink();
        ApplyUserFilial();
        return;
    }
    FFindAction->setEnabled(false);
    CloseSearchList();
    // The matrix stops reading from the tables before their references are given back.
    if (matrix)
        matrix->SetFillFromDataBase(false);
    ListenTables(false);
}

// Gives one version for each listened table, in the order of registration. While the page is
// hidden the lists are empty, so a fill made then does not later pass for a current one.
QList<int> TMatrixSubForm::ReadTableVersions() const
{
    QList<int> versions;
    for (TTlmTable *table : FRowTables + FBarTables)
        versions << table->TableVersion();
    return versions;
}

// Starts the board with the building of the user who is logged in, through the quick filter.
void TMatrixSubForm::ApplyUserFilial()
{
    if (FNextShowing || !MatrixModuleEnabled(MsfModuleUserFilial))
        return;
    const auto *session = dynamic_cast<TUserSession *>(TableUserSession());
    TMatrixFilter *quick = QuickFilters();
    if (!session || session->UserFilial().isEmpty() || !quick || !quick->Filial)
        return;
    // Set only when the filter is really applied: a showing without a session or a building leaves
    // the next one to try again. Once set, later showings do not overwrite what the user has
    // chosen since.
    FNextShowing = true;
    auto *filter = new TRefGridFilter(gfkUser);
    filter->SetID(session->UserFilial());
    quick->Filial->ApplyFilter(filter);
}

// The link to create rooms is offered only on an empty board with no filter notice, since under a
// filter an empty board may just mean that nothing matched. The notice is tested by isHidden, its
// own state, because isVisible would also be false whenever the page itself is not on screen.
void TMatrixSubForm::UpdateCreateRowsLink()
{
    TOrderMatrixEx *matrix = Matrix();
    FForm->SetCreateRowsVisible(FFormShowing && matrix && matrix->RowCount() == 0 &&
                                FResetFilter->isHidden());
}

// ------------------------------------------------------------------ filters

void TMatrixSubForm::FilterApplied()
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    TMatrixFilter *quick = QuickFilters();
    const TMatrixFilterSpec &spec = matrix->Filter();
    // Settled before the rows are filled, because RowsFilled writes the text only when the bar is
    // not hidden.
    FResetFilter->setVisible((quick && quick->AnyFilterActive()) || !spec.IsEmpty());
    // Brings the start of the asked period into view, so that the rooms found are seen on the days
    // in question.
    if (spec.NeedFree)
        FForm->ScrollToDateTime(spec.FreeFromDate, spec.FreeFromDate);
    matrix->FillMatrix();
    RowsFilled();
}

void TMatrixSubForm::RowsFilled()
{
    // The banner counts the rows made.
    if (!FResetFilter->isHidden())
        FResetFilter->SetText(FilterNoticeText());
    UpdateCreateRowsLink();
}

// Five rows with twelve places in an asked period end in "Свободных апартаментов: 5, можно
// поселить 12 чел."; without a period only the number of rows is given. The counts are those of
// the last fill, so the text has to be made after it.
QString TMatrixSubForm::FilterNoticeText() const
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return {};
    const TMatrixFilterSpec &spec = matrix->Filter();
    const auto date = [](TDateTime ADate) {
        return QDateFromDate(ADate).toString(QStringLiteral("dd.MM.yyyy"));
    };
    QString text;
    if (spec.NeedFree) {
        text = QStringLiteral("Выбран период с ") + date(spec.FreeFromDate) + QStringLiteral(" по ") +
               date(spec.FreeToDate) + QStringLiteral(". ");
        text += QStringLiteral("Свободных апартаментов: %1, можно поселить %2 чел.")
                    .arg(matrix->RoomRowCount())
                    .arg(matrix->RoomRowPlaces());
    } else {
        text += QStringLiteral("Выведено апартаментов: %1.").arg(matrix->RoomRowCount());
    }
    return text + QStringLiteral("\n\n") + LoadLocalizedString(sMsfResetFilter);
}

void TMatrixSubForm::ResetFilterClick()
{
    // A refusal leaves the filter and the rows untouched.
    if (!ConfirmResetFilter())
        return;
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    // Silences the quick filters' callback, which would otherwise fill the rows while the finder's
    // part of the filter is still in force.
    FResettingFilters = true;
    try {
        if (TMatrixFilter *quick = QuickFilters())
            quick->Reset();
    } catch (...) {
        // The flag is lowered on a failure too, or later changes of the quick filters would be
        // ignored.
        FResettingFilters = false;
        throw;
    }
    FResettingFilters = false;
    matrix->Filter().Clear();
    matrix->FreeFilterItemsTree();
    // Hidden before UpdateCreateRowsLink, which takes a notice on show to mean that a filter is
    // active.
    FResetFilter->setVisible(false);
    matrix->FillMatrix();
    UpdateCreateRowsLink();
}

// Shows the prices of one price list or hides them, and keeps the notice bar and the menu's ticks
// in step. The number matters only when prices are being shown.
void TMatrixSubForm::SetPriceMode(bool AShow, int APriceNumber)
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    TWaitCursor wait;
    // The list is chosen before the prices are switched on, so they do not first appear with the
    // former list's figures.
    if (AShow)
        matrix->SetPriceNumber(APriceNumber);
    matrix->SetShowPrices(AShow);
    FResetPriceMode->setVisible(AShow);
    // Finds the one command to tick: 10 gives cbcPriceWeb, 3 gives cbcPrice2 + 1, which is
    // cbcPrice3, and 0 or 1 give cbcPriceDef. When the prices are hidden, -1 matches no command
    // and every tick goes.
    const int checked = !AShow                ? -1
                        : APriceNumber == 10  ? int(cbcPriceWeb)
                        : APriceNumber >= 2   ? int(cbcPrice2) + APriceNumber - 2
                                              : int(cbcPriceDef);
    for (int c = cbcPriceDef; c <= cbcPriceWeb; ++c)
        FCommands[c]->setChecked(c == checked);
}

// The notice bar also calls this to leave the mode, so the menu's tick is set here and not left to
// the action's own toggling.
void TMatrixSubForm::SetCleaningMode(bool AShow)
{
    TOrderMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    matrix->SetShowCleaning(AShow);
    FResetCleaningMode->setVisible(AShow);
    FCommands[cbcCleaningMode]->setChecked(AShow);
}

// ------------------------------------------------------------------- search

TGridFilter *InitializeOrdersSearchList(TGridSubForm *AList, TOrdersTable *AOrders,
                                        TGridFormOptions AOptions)
{
    AList->Core().Initialize(AOrders, AOptions);
    AList->Core().SetReadOnly(true);
    AList->Core().SetSkipSelectRecordOnFirstShowing(true);
    // The first shown column a little wider, the second sorted descending.
    TGridModel &model = AList->Core().Model();
    int shown = 0;
    for (int i = 0; i < model.ColumnCount() && shown < 2; ++i) {
        TGridColumn *column = model.Columns(i);
        if (!column->Visible)
            continue;
        // Counts visible columns only: with a hidden column followed by A and B, the extra width
        // goes to A and the sorting to B. The loop ends after the second.
        if (shown++ == 0)
            column->Width += 20;
        else
            model.SetColumnSort(column, gsoDescending, false);
    }
    model.ColumnsChanged();
    // Starts with no IDs and is returned so that the caller can put in the result of each search.
    return AList->Core().GridFilters().AddIDs(TIDs(), gfkInternal, agfmInclude, false);
}

// With no list open the filter is null and the answer is an empty list. A reference taken from an
// open list is good only until that list closes.
const TIDs &TMatrixSubForm::SearchResult() const
{
    const auto *filter = dynamic_cast<const TRefGridFilter *>(FSearchFormFilter);
    return filter ? filter->IDs() : MsfNoIDs();
}

// Opens the result list over the page, just below the search box. Search calls it each time, and a
// list that is already open is kept.
void TMatrixSubForm::ShowSearchList()
{
    TOrdersTable *orders = Orders();
    if (FSearchForm || !orders)
        return;
    auto *list = new TGridSubForm(this);
    FSearchForm = list;
    FSearchFormFilter = InitializeOrdersSearchList(
        list, orders,
        {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideMoreCommandsButton,
         gfoHideShowMinorFieldsButton, gfoHideLoadArchivesButton, gfoHideAddCopyButton,
         gfoHideImportButton, gfoHideSearchBox, gfoHideFastFilters, gfoHideFooter, gfoNoMultiSelect,
         gfoNoEditFormByDblClick});
    const QPoint at = FSearch->mapTo(this, QPoint(0, FSearch->height()));
    // The list starts 2 pixels left of the box, though not beyond the page's edge, and runs to the
    // right edge; it takes a third of the height. On a page of 900 by 600 with the box at 400 that
    // gives left 398, width 502 and height 200. The lower limits of 100 and 80 serve very small
    // pages.
    const int left = std::max(at.x() - 2, 0);
    list->setGeometry(left, at.y(), std::max(width() - left, 100), std::max(height() / 3, 80));
    // For the loss of focus, which eventFilter answers by closing the list.
    list->TreeList()->installEventFilter(this);
    // The clicks on the rows are taken before the cells' own handling (a
    // link, an editor): any cell of a result shows its order.
    list->TreeList()->viewport()->installEventFilter(this);
    // A click elsewhere on the page closes the list.
    qApp->installEventFilter(this);
    list->SetFormShowing(true);
    list->show();
    list->raise();
}

// Turns a point of the list's viewport into the order shown there, making it the table's current
// record on the way. Empty when the list is closed or the point is on no record.
TID TMatrixSubForm::SearchResultAt(const QPoint &APosition)
{
    TOrdersTable *orders = Orders();
    if (!FSearchForm || !orders)
        return {};
    const QModelIndex index = FSearchForm->TreeList()->indexAt(APosition);
    const TGridNode *node = FSearchForm->Core().Model().NodeOf(index);
    if (!node || node->RecordIndex < 0)
        return {};
    TTableReadLock lock(orders);
    // The row may have been made before the table shrank, so the index is checked again, under the
    // same lock that covers its use.
    if (node->RecordIndex >= orders->RecordCount())
        return {};
    orders->SetCurrentRecordIndex(node->RecordIndex);
    return orders->Cur();
}

// A single click shows the order on the board, a double click opens it for editing. A click beside
// the records does nothing.
void TMatrixSubForm::SearchResultClick(const QPoint &APosition, bool ADouble)
{
    const TID order = SearchResultAt(APosition);
    if (order.isEmpty())
        return;
    if (ADouble) {
        TOrderMatrixEx::ExecuteEdit(OrdersTable, order);
        return;
    }
    // The lock of the lookup is released by now, so the order is located again: ShowCurrentOrder
    // works on the table's current record. The empty room lets it take the order's first room that
    // has a row.
    if (Orders()->Locate(order))
        ShowCurrentOrder(TID());
}

// Takes the list down and undoes the event filters set in ShowSearchList. With no list open it
// does nothing, so it can be called freely.
void TMatrixSubForm::CloseSearchList()
{
    if (!FSearchForm)
        return;
    TGridSubForm *list = FSearchForm;
    // The members are emptied first, because hiding the list can move the focus and bring events
    // back into eventFilter, which must then find no list.
    FSearchForm = nullptr;
    FSearchFormFilter = nullptr;
    qApp->removeEventFilter(this);
    list->TreeList()->viewport()->removeEventFilter(this);
    list->TreeList()->removeEventFilter(this);
    disconnect(list->TreeList(), nullptr, this, nullptr);
    list->SetFormShowing(false);
    list->hide();
    // Deletion waits for the event loop, as the call may come while an event is still being
    // handled.
    list->deleteLater();
}

// Looks up the orders for the typed text and hands their IDs to the list's filter. A list that is
// already open is reused, so only its contents change as the user types on.
void TMatrixSubForm::Search()
{
    const QString typed = FSearch->text();
    if (typed.isEmpty()) {
        FSearch->clear();
        CloseSearchList();
        return;
    }
    TOrdersTable *orders = Orders();
    if (!orders)
        return;
    // Comes first, since it makes the filter that receives the result.
    ShowSearchList();
    const TIDs ids = SearchOrdersByText(orders, typed);
    if (auto *filter = dynamic_cast<TRefGridFilter *>(FSearchFormFilter))
        filter->SetIDs(ids);
}

// Handles clicks on the results, presses elsewhere on the page, the keys of the search box and the
// losses of focus. While the list is open the filter also sits on the application and sees events
// of unrelated objects, so each branch tests the watched object or the event's type before it
// acts.
bool TMatrixSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (FSearchForm && AWatched == FSearchForm->TreeList()->viewport()) {
        // The cast pointer is read only once the type is known to be a mouse event, since other
        // events of the viewport pass here as well.
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        if (AEvent->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // Copied, because the event no longer exists when the timer fires.
            const QPoint at = mouse->position().toPoint();
            // After the view's own selection of the row.
            QTimer::singleShot(0, this, [this, at] { SearchResultClick(at, false); });
        } else if (AEvent->type() == QEvent::MouseButtonDblClick &&
                   mouse->button() == Qt::LeftButton) {
            SearchResultClick(mouse->position().toPoint(), true);
            // Keeps the view from acting on the double click as well.
            return true;
        }
        // Returning here keeps a press on a result from reaching the test below for presses
        // outside the list.
        return false;
    }
    if (FSearchForm && AEvent->type() == QEvent::MouseButtonPress) {
        // A press on the page outside the list and the search box.
        auto *widget = qobject_cast<QWidget *>(AWatched);
        // isAncestorOf is true only within the same window, so presses in dialogs and menus leave
        // the list open. The closing is put off so that the pressed control gets its event first.
        if (widget && widget != FSearch && isAncestorOf(widget) && widget != FSearchForm &&
            !FSearchForm->isAncestorOf(widget))
            QTimer::singleShot(0, this, [this] { CloseSearchList(); });
        return false;
    }
    if (AWatched == FSearch) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The search already follows the typing, so Enter is only swallowed.
                return true;
            case Qt::Key_Escape:
                // Clearing raises textChanged, which closes the list.
                FSearch->clear();
                return true;
            // The arrows move the selection in the list while the focus, and with it the typing,
            // stays in the box.
            case Qt::Key_Up:
                if (FSearchForm)
                    FSearchForm->Core().SelectPrevRecord();
                return true;
            case Qt::Key_Down:
                if (FSearchForm)
                    FSearchForm->Core().SelectNextRecord();
                return true;
            default:
                break;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick) {
            // Brings the list back for text still in the box, for instance after a press elsewhere
            // has closed it.
            Search();
        } else if (AEvent->type() == QEvent::FocusOut) {
            // The new focus is settled only after this event, so the test waits. The list stays
            // when the focus went into it and closes when it went elsewhere or nowhere; it may
            // also have been closed meanwhile, hence the check for null.
            QTimer::singleShot(0, this, [this] {
                QWidget *focus = QApplication::focusWidget();
                if (FSearchForm && focus != FSearch && !FSearchForm->isAncestorOf(focus))
                    CloseSearchList();
            });
        }
    } else if (FSearchForm && AWatched == FSearchForm->TreeList() &&
               AEvent->type() == QEvent::FocusOut) {
        // The same test from the list's side, so the focus can pass between the list and the box
        // without closing anything.
        QTimer::singleShot(0, this, [this] {
            QWidget *focus = QApplication::focusWidget();
            if (FSearchForm && focus != FSearch && !FSearchForm->isAncestorOf(focus))
                CloseSearchList();
        });
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TMatrixSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The list was placed by the page's size at the time it was opened, so it is closed rather
    // than left out of place; the text stays in the box.
    CloseSearchList();
}
