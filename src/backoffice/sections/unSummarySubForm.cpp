/*
 * Builds the start page: a header with logo, caption, buttons and search box above a read-only
 * orders grid whose command bar carries the count tiles. SetFormShowing switches the page on and
 * off; switching on registers the listeners, fills the header, counts the orders and then shows
 * the grid. Table changes reach TableNotify, which posts a delayed FillHeader or Recount. Recount
 * stores the counts for drawing and refills FFilters, from which ApplyFilters copies the checked
 * tile's set into the grid. Typing leads through a timer to Search, which fills a second grid made
 * on demand and discarded by CloseSearch. FMenuGrid tells the shared context menu and the double
 * click which of the two grids they act on.
 */
#include "backoffice/sections/unSummarySubForm.h"

#include "backoffice/sections/unPersonDocumentLimitsWatchView.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unAddFormParams.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/print/unPrintByTemplate.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "model/persons/unClientsTable.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unGenTable.h"
#include "orders/operations/unOrdersSearch.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"
#include "shell/main/unMainForm.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QAction>
#include <QDate>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int kSsViewOrder = 0;
constexpr int kSsImage = 79;
constexpr int kSsImage40 = 54;
// LayoutTop divides this fixed height: less 24 pixels above and below, it leaves the logo a box
// 121 pixels high.
constexpr int kSsTopHeight = 169;
constexpr int kSsDocumentsImage = 143;
// The room either side of a count's caption on its tile: the widest, and
// the least the tiles keep when the page is too narrow for them.
constexpr int kSsTileSidePadding = 40;
constexpr int kSsTileSidePaddingMin = 4;
constexpr int kSsPrintImage = 94;
constexpr int kSsServicesImage = 45;
constexpr int kSsClientsImage = 24;
constexpr int kSsOrdersImage = 42;
constexpr int kSsRefreshDelay = 55;
// Milliseconds of quiet in the search box before a search starts.
constexpr int kSsTypingDelay = 400;
// The access item that guards the page. TSummaryView offers it to the administrator in
// FillAccessItems and tests it in CreateNodes, so both must use the same string.
const QString kSsRight = QStringLiteral("Summary");

const TLocalizedString sSsCaption{u"Summary", u"Старт"};
const TLocalizedString sSsSearch{u"Search", u"Поиск"};

// Null when the global table is missing, is of another type or is not active, so callers need one
// null check for the three cases.
TOrdersTable *SsOrders()
{
    auto *orders = dynamic_cast<TOrdersTable *>(OrdersTable);
    return orders && orders->Active() ? orders : nullptr;
}

ITlmUserSession *SsSession()
{
    return TableUserSession();
}

// A null or inactive table gives false. Without a user session an active table is readable, as
// there are no rights to ask about.
bool SsMayRead(TTlmTable *ATable)
{
    ITlmUserSession *s = SsSession();
    return ATable && ATable->Active() && (!s || s->HasReadAccess(ATable));
}

// Follows the same rule as SsMayRead, with the session's write access in place of read access.
bool SsMayWrite(TTlmTable *ATable)
{
    ITlmUserSession *s = SsSession();
    return ATable && ATable->Active() && (!s || s->HasWriteAccess(ATable));
}

// Without a session, or with one in GodMode, the answer is yes before the item is looked up, so an
// unknown item name does not lock such a user out.
bool SsHasItem(const QString &AItem)
{
    ITlmUserSession *s = SsSession();
    return !s || s->GodMode() || s->HasReadAccessItem(AItem);
}

// The application font at light weight, as large as the page's counts.
QFont SsLightFont(int APointSize)
{
    QFont font = QApplication::font();
    font.setWeight(QFont::Light);
    font.setPointSize(APointSize);
    return font;
}

// Null while the main form or its views container does not exist yet, or when the view is not
// among the container's views.
TPersonDocumentLimitsWatchView *SsWatchView()
{
    TMainForm *main = MainForm();
    TViewsContainer *views = main ? main->ViewsContainer() : nullptr;
    return views ? dynamic_cast<TPersonDocumentLimitsWatchView *>(
                       views->FindView(ViewClassOf<TPersonDocumentLimitsWatchView>()))
                 : nullptr;
}

// Both conditions are needed: the database must have the module enabled and the user must hold the
// access item. No orders table or no database counts as off.
bool SsWatchOn()
{
    TTlmTable *orders = OrdersTable;
    TTlmCustomDataBase *db = orders ? orders->DataBase() : nullptr;
    return db && db->EnabledModules().contains(ModuleDocumentLimitsWatchView) &&
           SsHasItem(QStringLiteral("PersonDocumentLimitsWatch"));
}

} // namespace

// Only builds the widgets; listening, counting and the tiles wait for SetFormShowing(true). The
// grid is made only if the orders table is active at this moment. Otherwise FGridSubForm stays
// null for the life of the page, which is why the other methods test it.
TSummarySubForm::TSummarySubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("TSummarySubForm"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTop = new QWidget(this);
    FTop->setObjectName(QStringLiteral("pnTop"));
    FTop->setFixedHeight(kSsTopHeight);
    layout->addWidget(FTop);

    FLogo = new QLabel(FTop);
    FLogo->setObjectName(QStringLiteral("imLogo"));
    FLogo->setAlignment(Qt::AlignCenter);
    FLogo->hide();
    FCaption = new QLabel(FTop);
    FCaption->setObjectName(QStringLiteral("lb1"));
    FCaption->setFont(SsLightFont(32));
    FCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FCaption->setTextFormat(Qt::PlainText);

    FAddOrder = new TUserButton(FTop);
    FAddOrder->setObjectName(QStringLiteral("btAddOrder"));
    FAddOrder->SetPainter(Global()->LargeButtonPainter);
    FAddOrder->SetCaption(QStringLiteral("    Заказ    "));
    FAddOrder->setToolTip(QStringLiteral("Добавить заказ..."));
    FAddOrder->SetImageIndex(0);
    // Besides hiding the command from users who may not write orders, this decides how far the
    // caption may reach: LayoutTop gives it the button's room when the button is hidden.
    FAddOrder->setVisible(SsMayWrite(SsOrders()));
    FAddOrder->OnClick = [](QObject *) {
        RunHandlingExceptions([] {
            TOrdersTable *orders = SsOrders();
            // The table supplies its add form as a callable, which may be unset; the click then
            // does nothing.
            if (!orders || !orders->AddFormExecute())
                return;
            TAddFormParams params(orders);
            orders->AddFormExecute()(params);
        });
    };

    FMoreMenu = new QMenu(this);
    FMoreMenu->setObjectName(QStringLiteral("pmMore"));
    QAction *print = FMoreMenu->addAction(QStringLiteral("Печать..."));
    print->setObjectName(QStringLiteral("miPrint"));
    connect(print, &QAction::triggered, this, [this] { RunHandlingExceptions([&] { PrintGrid(); }); });
    FMoreMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
    QAction *services = FMoreMenu->addAction(QStringLiteral("Услуги и товары..."));
    services->setObjectName(QStringLiteral("miPrintServices"));
    // An inactive services table hides the command, while missing read access to the orders leaves
    // it visible but disabled.
    services->setVisible(ServicesTable && ServicesTable->Active());
    services->setEnabled(SsMayRead(SsOrders()));
    connect(services, &QAction::triggered, this,
            [] { RunHandlingExceptions([] { PrintMatrixServices(LocalDateToday()); }); });
    QAction *clients = FMoreMenu->addAction(QStringLiteral("Данные по клиентам..."));
    clients->setObjectName(QStringLiteral("miPrintClients"));
    clients->setVisible(ClientsTable && ClientsTable->Active());
    connect(clients, &QAction::triggered, this, [] {
        RunHandlingExceptions([] {
            const TDateTime today = LocalDateToday();
            // A period of one day has the same date at both ends. The date is taken at the click,
            // so a page left open past midnight prints the new day.
            PrintClientOrderCards(TDatePeriod{today, today});
        });
    });
    QAction *ordersPrint = FMoreMenu->addAction(QStringLiteral("Заказы..."));
    ordersPrint->setObjectName(QStringLiteral("miPrintOrders"));
    connect(ordersPrint, &QAction::triggered, this, [] {
        RunHandlingExceptions([] {
            const TDateTime today = LocalDateToday();
            PrintMatrixOrders(TDatePeriod{today, today});
        });
    });
    // The user's "Matrix" templates, each printing today's occupancy.
    FillPrintByTemplateMenu(FMoreMenu, ordersPrint, Templates().NeedGroup(QStringLiteral("Matrix")), false,
                            [](const QString &AFile) {
                                RunHandlingExceptions(
                                    [&] { PrintMatrixByTemplate(AFile, LocalDateToday()); });
                            });
    // Each command its own picture; the templates keep those of their files.
    const auto icon = [](int AImage) {
        return QIcon(QPixmap::fromImage(Global()->iml16()->Image(AImage)));
    };
    print->setIcon(icon(kSsPrintImage));
    services->setIcon(icon(kSsServicesImage));
    clients->setIcon(icon(kSsClientsImage));
    ordersPrint->setIcon(icon(kSsOrdersImage));

    FMore = new TUserButton(FTop);
    FMore->setObjectName(QStringLiteral("btMore"));
    FMore->SetPainter(Global()->LargeButtonPainter);
    FMore->SetImageIndex(15);
    FMore->setToolTip(QStringLiteral("Дополнительные возможности"));
    FMore->SetDropdownMenu(FMoreMenu);

    FSearch = new QLineEdit(FTop);
    FSearch->setObjectName(QStringLiteral("ceSearch"));
    FSearch->setPlaceholderText(LoadLocalizedString(sSsSearch));
    FSearch->setToolTip(QStringLiteral("Введите номер заказа или контактные данные клиента"));
    QFont searchFont = QApplication::font();
    searchFont.setPointSize(14);
    FSearch->setFont(searchFont);
    // The icon is set by UpdateSearchImage below. Clearing runs through textChanged, so this click
    // also closes the result list.
    FSearchImage = FSearch->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(FSearchImage, &QAction::triggered, this, [this] { FSearch->clear(); });
    // Lets eventFilter see the keys before the line edit does, so that Up and Down can move
    // through the results while the focus stays in the box.
    FSearch->installEventFilter(this);
    FSearchDelay = new QTimer(this);
    // start() on a running single-shot timer begins the wait anew, so a burst of typing gives one
    // search: keys at 0, 200 and 300 ms search once at 700 ms.
    FSearchDelay->setSingleShot(true);
    FSearchDelay->setInterval(kSsTypingDelay);
    connect(FSearchDelay, &QTimer::timeout, this, [this] { RunHandlingExceptions([&] { Search(); }); });
    // Emptying the box takes effect at once. The timer is stopped first, so no search pending from
    // earlier text is left to fire after the list has closed.
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString &AText) {
        UpdateSearchImage();
        if (AText.isEmpty()) {
            FSearchDelay->stop();
            CloseSearch();
        } else
            FSearchDelay->start();
    });
    UpdateSearchImage();

    // One menu serves both grids. Its commands ask CurrentOrder for the record, so whoever pops it
    // up must set FMenuGrid first.
    FGridMenu = new QMenu(this);
    FGridMenu->setObjectName(QStringLiteral("pm1"));
    FMiEdit = FGridMenu->addAction(QStringLiteral("Открыть..."));
    FMiEdit->setObjectName(QStringLiteral("miEdit"));
    // The default entry matches what a double click on a row does through eventFilter.
    FGridMenu->setDefaultAction(FMiEdit);
    FGridMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    FMiShowInMatrix = FGridMenu->addAction(QStringLiteral("Показать в сводке"));
    FMiShowInMatrix->setObjectName(QStringLiteral("miShowInMatrix"));
    FMiShowInTable = FGridMenu->addAction(QStringLiteral("Показать в таблице"));
    FMiShowInTable->setObjectName(QStringLiteral("miShowInTable"));
    const QIcon show(QPixmap::fromImage(Global()->iml16()->Image(35)));
    FMiShowInMatrix->setIcon(show);
    FMiShowInTable->setIcon(show);
    connect(FMiEdit, &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { OpenOrder(CurrentOrder()); }); });
    connect(FMiShowInMatrix, &QAction::triggered, this, [this] {
        RunHandlingExceptions([&] {
            // Both are looked up again at the click, since the main form or the active orders
            // table may be gone by then.
            if (TMainForm *main = MainForm(); main && SsOrders())
                main->ShowInMatrix(SsOrders(), CurrentOrder(), {}, true, false, true);
        });
    });
    connect(FMiShowInTable, &QAction::triggered, this, [this] {
        RunHandlingExceptions([&] {
            if (TMainForm *main = MainForm(); main && SsOrders())
                main->ShowTable(SsOrders(), CurrentOrder());
        });
    });

    // The tiles share this one painter, so FitCountButtons changes the padding of the whole row by
    // setting it here once.
    FLargeButtonPainter = new TStyledPainter(this);
    FLargeButtonPainter->SetImages(Global()->iml40());
    FLargeButtonPainter->SetImagesWidth(40);
    FLargeButtonPainter->SetImagesHeight(40);
    FLargeButtonPainter->SetLayout(ilBottom);
    FLargeButtonPainter->SetOptions(poWordWrap);
    FLargeButtonPainter->SetPadding(QMargins(kSsTileSidePadding, 4, kSsTileSidePadding, 6));
    FLargeButtonPainter->SetSpacing(2);
    FLargeButtonPainter->SetStyler(Global()->ButtonStyler);

    // The sets are created empty; they get their table at the first showing and their contents
    // from each Recount.
    for (auto &filters : FFilters)
        filters = std::make_unique<TGridFilters>();

    if (TOrdersTable *orders = SsOrders()) {
        FGridSubForm = new TGridSubForm(this);
        FGridSubForm->setObjectName(QStringLiteral("OrdersGrid"));
        // The grid's own double-click editing is switched off because eventFilter opens the order
        // itself; without that option two handlers would answer one click.
        FGridSubForm->Core().InitializeEx(
            {}, orders,
            {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideMoreCommandsButton,
             gfoHideShowMinorFieldsButton, gfoHideLoadArchivesButton, gfoHideSearchBox,
             gfoRefillByChanges, gfoNoEditFormByDblClick},
            {},
            [orders](TGridCore *, TTlmField *AField, bool &AAllow) {
                // The answer is yes for the Marks field alone, whatever AAllow held before.
                AAllow = AField == orders->Marks();
            },
            {});
        FGridSubForm->Core().SetReadOnly(true);
        // Kept hidden until SetFormShowing has counted the orders and applied the filters, so the
        // first view of the grid is already filtered.
        FGridSubForm->hide();
        layout->addWidget(FGridSubForm, 1);
        FGridSubForm->TreeList()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(FGridSubForm->TreeList(), &QWidget::customContextMenuRequested, this,
                [this](const QPoint &APos) {
                    // Must come before CurrentOrder, which reads the selection of the grid named
                    // here.
                    FMenuGrid = FGridSubForm;
                    FMiEdit->setEnabled(!CurrentOrder().isEmpty());
                    // Builds on the state just given to FMiEdit: a row must be selected, and the
                    // user also needs the access item of the matrix.
                    FMiShowInMatrix->setEnabled(FMiEdit->isEnabled() && SsHasItem(QStringLiteral("All.Matrix")));
                    FMiShowInTable->setEnabled(FMiEdit->isEnabled());
                    FGridMenu->popup(FGridSubForm->TreeList()->viewport()->mapToGlobal(APos));
                });
        // In a scroll area the mouse events go to the viewport, so the filter has to sit there to
        // see double clicks on rows.
        FGridSubForm->TreeList()->viewport()->installEventFilter(this);
        // Puts the count where a button's image would be. Without a painter AHandled is left
        // alone; with one it is set even for a command that DrawCommandImage does not know and
        // draws nothing for.
        FGridSubForm->CommandBar()->OnCustomDrawImage =
            [this](QObject *, TDifButton *AButton, TCanvas &ACanvas, QRect &ARect, int, bool &AHandled) {
                if (!ACanvas.Painter())
                    return;
                AHandled = true;
                DrawCommandImage(AButton, *ACanvas.Painter(), ARect);
            };
    } else
        layout->addStretch(1);
}

// Switching off first takes this object out of the tables' and the watch view's listeners;
// otherwise they would go on calling a destroyed page. On a page already off the call returns at
// once. The grids are child widgets and are deleted later, by the QWidget destructor.
TSummarySubForm::~TSummarySubForm()
{
    SetFormShowing(false);
    for (auto &filters : FFilters)
        filters.reset();
}

// Registers or removes the page's listeners. Registering skips tables already in FListened, so a
// repeated call with true does not add a table twice. Removal goes by FListened rather than by the
// global table pointers, which may have changed in the meantime.
void TSummarySubForm::Listen(bool AListen)
{
    // Used for registering and unregistering alike, so that the owner and the key, here the
    // table's address, are the same both times.
    const auto listener = [this](TTlmTable *ATable) {
        return TItfNotifyEvent::Make(this, quintptr(ATable),
                                     [this](TItfObject *S, NativeInt N, NativeInt P1, NativeInt P2) {
                                         TableNotify(S, N, P1, P2);
                                     });
    };
    // The key is constant, as there is one watch view to listen to. A repaint is enough, because
    // DrawCommandImage reads the number of persons when it paints.
    const auto watchListener = [this] {
        return TItfNotifyEvent::Make(this, quintptr(0x5157), [this](TItfObject *, NativeInt N, NativeInt,
                                                                   NativeInt) {
            if (N == PersonDocumentLimitsWatchNotify && FGridSubForm)
                FGridSubForm->CommandBar()->update();
        });
    };
    if (!AListen) {
        if (FWatch)
            FWatch->UnregisterListener(watchListener());
        FWatch = nullptr;
        // The reference is given back after unregistering, because the table must still exist for
        // that call.
        for (int i = int(FListened.size()) - 1; i >= 0; --i) {
            FListened[i]->UnregisterListener(listener(FListened[i]));
            FListened[i]->DecRefCount();
        }
        FListened.clear();
        return;
    }
    for (TTlmTable *table : {GenTable, GeneralValuesTable, static_cast<TTlmTable *>(SsOrders())}) {
        if (!table || !table->Active() || FListened.contains(table))
            continue;
        // Counted before the listener is added and released in the branch above, so each entry of
        // FListened stands for one reference and one listener.
        table->IncRefCount();
        table->RegisterListener(listener(table));
        FListened.append(table);
    }
    // FWatch stays null when the module is off, the right is missing or the view is not found.
    // SetFormShowing relies on this to decide about the documents tile.
    if (SsWatchOn() && (FWatch = SsWatchView()))
        FWatch->RegisterListener(watchListener());
}

// Does no work itself but posts it, so the table is not read from inside its own notification.
void TSummarySubForm::TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    // Lets through changes of the record count, of the current record's data and of data in
    // general; other kinds cannot alter the counts or the header.
    if (!(changes & (TTlmTableChanges(etcRecordCount) | etcCurrentRecordData | etcData)))
        return;
    auto *table = static_cast<TTlmTable *>(ASender);
    // GenTable appears in both tests: it holds the logo and caption for the header and also the
    // two modes that Recount reads. GeneralValuesTable can only affect the caption, and the orders
    // only the counts.
    if (table == GenTable || table == GeneralValuesTable)
        PostProc(this, kSsRefreshDelay, QByteArrayLiteral("Summary.Header"), [this](QObject *) {
            // Asked again when the posted call runs, since the page may have been switched off
            // during the delay.
            if (FFormShowing)
                RunHandlingExceptions([&] { FillHeader(); });
        });
    if (table == GenTable || table == OrdersTable)
        PostProc(this, kSsRefreshDelay, QByteArrayLiteral("Summary.Recount"), [this](QObject *) {
            if (FFormShowing)
                RunHandlingExceptions([&] { Recount(); });
        });
}

// Repeated calls with the same value do nothing, so Listen(true) and Listen(false) stay paired.
// The flag is set before the work because FillHeader returns at once while it is false.
void TSummarySubForm::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    if (!AValue) {
        CloseSearch();
        if (FGridSubForm) {
            FGridSubForm->SetFormShowing(false);
            FGridSubForm->hide();
        }
        Listen(false);
        return;
    }
    // Comes before filling and counting so that a change made meanwhile is still notified, and
    // before the commands are added because it sets FWatch.
    Listen(true);
    FillHeader();
    TOrdersTable *orders = SsOrders();
    if (!FGridSubForm || !orders)
        return;
    // The commands belong to the grid and outlive a hiding of the page, so a second showing must
    // not add them again. The block is reached only with an active orders table, which the filters
    // need.
    if (!FCommandsAdded) {
        FCommandsAdded = true;
        for (int b = 0; b < SummaryButtonCount; ++b) {
            FFilters[size_t(b)]->SetTable(orders);
            const TSummaryButtonTexts texts = SummaryButtonTexts(b);
            // The returned number is the tile's identity from here on: CommandButton finds the
            // button by it, and DrawCommandImage compares it with the button's Tag.
            FCountCommands[size_t(b)] = FGridSubForm->Core().AddCommand(
                texts.Caption, texts.Hint, 0,
                [this, b](QObject *) { RunHandlingExceptions([&] { CheckButton(b); }); }, cpBeforeAdd);
        }
        // Tested within the one-time block, so the documents tile depends on the watch view being
        // found at the first full showing.
        if (FWatch)
            FPersonDocumentLimitsButtonIndex = FGridSubForm->Core().AddCommand(
                QStringLiteral("Документы"),
                QStringLiteral("Клиенты/сотрудники, у которых заканчивается срок действия документов"),
                kSsDocumentsImage,
                [](QObject *) {
                    RunHandlingExceptions([] {
                        if (TPersonDocumentLimitsWatchView *watch = SsWatchView())
                            watch->ShowWarnPersonsInNewTabs();
                    });
                },
                cpAfterAdd, coLeftSeparator);
        LayoutTop();
    }
    // Precedes show() so that the grid appears with its filters set. At the first showing there
    // are no buttons yet, so CheckedButton gives 0 and the filters of sbCreated are applied.
    Recount();
    FGridSubForm->show();
    FGridSubForm->SetFormShowing(true);
    // The bar's buttons are made at the grid's first showing.
    if (!FPaintersSet && FGridSubForm->CommandButton(FCountCommands[0])) {
        FPaintersSet = true;
        for (int b = 0; b < SummaryButtonCount; ++b)
            if (TDifButton *button = FGridSubForm->CommandButton(FCountCommands[size_t(b)])) {
                button->SetPainter(FLargeButtonPainter);
                // The five count tiles share a group; the documents tile below stays out of it, as
                // it opens tabs and is no filter. Checking tile 0 agrees with the filters Recount
                // has just applied.
                button->SetGroupIndex(1);
                button->SetChecked(b == 0);
            }
        if (TDifButton *button = FGridSubForm->CommandButton(FPersonDocumentLimitsButtonIndex))
            button->SetPainter(FLargeButtonPainter);
    }
    // At the first showing the call made inside Recount returned early, because FPaintersSet was
    // still false.
    FitCountButtons();
}

// Runs after each recount, resize and showing, since both the counts and the page width decide the
// layout. It does nothing until the tiles have their painter, whose padding is what it adjusts.
void TSummarySubForm::FitCountButtons()
{
    if (!FGridSubForm || !FPaintersSet)
        return;
    TButtonsControl *bar = FGridSubForm->CommandBar();
    // A tile is never narrower than the count it shows.
    const QFontMetrics countMetrics(SsLightFont(32));
    // The text is measured in the font DrawCommandImage uses, plus 4 pixels on each side: a count
    // 60 pixels wide gives a minimum of 68. If the two fonts differed, long counts would spill out
    // of their tiles.
    for (int b = 0; b < SummaryButtonCount; ++b)
        if (TDifButton *button = FGridSubForm->CommandButton(FCountCommands[size_t(b)]))
            button->SetMinWidth(countMetrics.horizontalAdvance(SummaryCountText(
                                    FCounts.Values[size_t(b)], FCounts.Places[size_t(b)])) +
                                2 * kSsTileSidePaddingMin);
    // The tiles narrow (the room beside their captions first) until the row
    // of them fits the page; a wider page gives the room back. Where even
    // the narrowest row does not fit, they go on in a second row.
    const int available = std::max(width() - bar->x(), 1);
    // Undoes the wrapped layout an earlier call may have left, so that the loop measures a single
    // row.
    bar->SetAlign(alNone);
    bar->SetDirection(bdHorz);
    QMargins padding = FLargeButtonPainter->Padding();
    // Starts from the widest padding on each call, which is how a wider page gets its room back.
    // It goes 40, 38 and so on down to 4 and stops at the first value that fits; going from 40 to
    // 20 saves up to 40 pixels per tile.
    for (int side = kSsTileSidePadding; side >= kSsTileSidePaddingMin; side -= 2) {
        padding.setLeft(side);
        padding.setRight(side);
        FLargeButtonPainter->SetPadding(padding);
        if (bar->width() <= available)
            break;
    }
    // True only when even the padding of 4 was too wide, for the loop breaks as soon as the row
    // fits.
    if (bar->width() > available) {
        bar->SetAlign(alTop);
        bar->SetDirection(bdHorzWrapable);
        bar->resize(available, bar->height());
        bar->Rearrange();
        bar->AdjustBarSize();
    }
    FGridSubForm->LayoutTopPanel();
}

// For the change of the calendar day. The relative filters are moved to the new date at once,
// while the counts follow with the posted Recount, which asks for today's date itself.
void TSummarySubForm::TodayChange()
{
    for (auto &filters : FFilters)
        filters->UpdateByDateChange();
    PostProc(this, kSsRefreshDelay, QByteArrayLiteral("Summary.Recount"), [this](QObject *) {
        if (FFormShowing)
            RunHandlingExceptions([&] { Recount(); });
    });
}

// Gives 0 when there is no grid, when its buttons are not made yet or when none is checked, so the
// result can be used as an index without a test.
int TSummarySubForm::CheckedButton() const
{
    if (FGridSubForm)
        for (int b = 0; b < SummaryButtonCount; ++b)
            if (TDifButton *button = FGridSubForm->CommandButton(FCountCommands[size_t(b)]);
                button && button->Checked())
                return b;
    return 0;
}

// AButton indexes the arrays directly and must lie within 0 to SummaryButtonCount - 1. The button
// is checked here too, so that CheckedButton, and with it the next Recount, keeps to this choice.
void TSummarySubForm::CheckButton(int AButton)
{
    if (TDifButton *button = FGridSubForm ? FGridSubForm->CommandButton(FCountCommands[size_t(AButton)])
                                          : nullptr)
        button->SetChecked(true);
    ApplyFilters(AButton);
}

// Brings counts and filters up to date together. Both are made from the same two modes, so that
// the number on a tile and the rows behind it follow the same settings.
void TSummarySubForm::Recount()
{
    TOrdersTable *orders = SsOrders();
    if (!orders)
        return;
    ++FRecountCount;
    // Mode 0 means today and stays in force when there is no settings table.
    int reservedMode = 0, finishingMode = 0;
    if (TGenTable *gen = Gen()) {
        // The lock ends with this block, so the settings are not held during the walk over the
        // orders.
        TTableReadLock lock(gen);
        reservedMode = gen->SummaryReservedMode()->Value();
        finishingMode = gen->SummaryFinishingMode()->Value();
    }
    FCounts = CountSummaryOrders(orders, LocalDateToday(), reservedMode, finishingMode);
    // The sets of the unchecked tiles are refilled as well, since CheckButton later copies from
    // them without counting again.
    for (int b = 0; b < SummaryButtonCount; ++b)
        FillSummaryFilters(orders, b, reservedMode, finishingMode, *FFilters[size_t(b)]);
    if (FGridSubForm) {
        FGridSubForm->CommandBar()->update();
        ApplyFilters(CheckedButton());
        // A new count may be wider than the last, as when "9" becomes "10/12".
        FitCountButtons();
    }
}

void TSummarySubForm::ApplyFilters(int AButton)
{
    if (!FGridSubForm)
        return;
    TGridFilters &filters = FGridSubForm->Core().GridFilters();
    // Holds the removal and the adding together as one update, so the grid need not refill in
    // between with no internal filters.
    const TUpdateScope update(filters);
    filters.DeleteInternalFilters();
    // The grid gets a copy; the page's own set stays as the source for the next click or recount.
    filters.AddFiltersCopy(*FFilters[size_t(AButton)]);
}

// Draws a tile's number, or a short dash where the text is empty. The numbers were prepared by
// Recount or come from the watch view, so painting does not walk the orders.
void TSummarySubForm::DrawCommandImage(TDifButton *AButton, QPainter &APainter, const QRect &ARect)
{
    const int command = int(AButton->Tag());
    QString text;
    bool known = false;
    for (int b = 0; b < SummaryButtonCount; ++b)
        if (FCountCommands[size_t(b)] == command) {
            text = SummaryCountText(FCounts.Values[size_t(b)], FCounts.Places[size_t(b)]);
            known = true;
        }
    // The index is also tested for being set, so that an unset negative value cannot match a
    // button.
    if (!known && command == FPersonDocumentLimitsButtonIndex && FPersonDocumentLimitsButtonIndex >= 0) {
        // Clients and employees are added up; without a watch view the sum is 0, which shows as
        // the dash.
        const int persons = FWatch ? int(FWatch->WarnClients().size() + FWatch->WarnEmployees().size()) : 0;
        text = persons ? QString::number(persons) : QString();
        known = true;
    }
    if (!known)
        return;
    // The painter belongs to the button being drawn, so its font, pen and brush are put back at
    // the end.
    APainter.save();
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    if (text.isEmpty()) {
        const QPoint c = ARect.center();
        APainter.fillRect(QRect(c.x() - 7, c.y(), 14, 1), grey);
    } else {
        APainter.setFont(SsLightFont(32));
        APainter.setPen(grey);
        APainter.setBrush(Qt::NoBrush);
        // The large digits need more room than the image gets. The area grows evenly, so the
        // centre stays: an image 40 pixels high gives 120, beginning 40 above it.
        const QRect area(ARect.center().x() - 200, ARect.top() - 40, 400, ARect.height() + 80);
        APainter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    }
    APainter.restore();
}

// Takes the first caption that is not empty: that of the settings table, then general value "1",
// then the account's display name. With none of them the caption stays empty.
void TSummarySubForm::FillHeader()
{
    if (!FFormShowing)
        return;
    // Cleared first, so that a picture since removed or no longer readable does not stay on the
    // page.
    FLogo->clear();
    FLogo->hide();
    QString caption;
    if (TGenTable *gen = Gen()) {
        TTableReadLock lock(gen);
        const QByteArray image = gen->DataBaseImage()->AsStream();
        if (!image.isEmpty()) {
            QImage picture;
            if (picture.loadFromData(image)) {
                FLogo->setPixmap(QPixmap::fromImage(picture));
                // The original size is kept apart because LayoutTop replaces the pixmap by a
                // scaled one, whose size would no longer tell the proportions.
                FLogo->setProperty("ImageSize", picture.size());
                FLogo->show();
            } else
                LogError(QStringLiteral("Summary.Logo"));
        }
        caption = gen->DataBaseCaption()->Value();
    }
    if (caption.isEmpty())
        if (TGeneralValuesTable *values = GeneralValues())
            caption = values->GetValues(QStringLiteral("1"));
    if (caption.isEmpty())
        if (TMainForm *main = MainForm(); main && main->Account())
            caption = main->Account()->DisplayName();
    // The whole text is kept here, since LayoutTop puts a shortened one into the label.
    FCaption->setProperty("FullText", caption);
    FCaption->setText(caption);
    LayoutTop();
}

// Places the header's widgets by hand: the logo from the left, the buttons from the right, the
// caption between them and the search box below. It must run again whenever the width, the logo or
// the caption changes.
void TSummarySubForm::LayoutTop()
{
    const int w = FTop->width();
    const int h = FTop->height();
    int left = 0;
    if (FLogo->isVisible()) {
        // Margins 32/24/32/24; the picture scaled into the box keeping its shape.
        const QSize size = FLogo->property("ImageSize").toSize();
        const int boxH = h - 48;
        // The width follows the picture's shape but takes at most a third of the header. In a box
        // 121 high a square picture is 121 wide; one of 300 x 100 would need 363 and is cut to 300
        // on a page 900 wide. A height of 0 falls back to a square, which avoids dividing by zero.
        const int boxW = size.height() > 0 ? std::min(boxH * size.width() / size.height(), w / 3) : boxH;
        FLogo->setGeometry(32, 24, std::max(boxW, 1), boxH);
        if (!size.isEmpty())
            FLogo->setPixmap(FLogo->pixmap().scaled(FLogo->size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
        // QRect::right() is x + width - 1, hence the 1. A logo 121 wide at x = 32 ends at 152, so
        // the caption begins at 185.
        left = FLogo->geometry().right() + 1 + 32;
    } else
        left = 32;
    // Large buttons: the 40-pixel image above the caption.
    const QFontMetrics metrics(FAddOrder->font());
    const int buttonsTop = 24;
    const int buttonH = 40 + metrics.height() + 20;
    const int moreW = 40 + 24;
    const int addW = std::max(metrics.horizontalAdvance(QStringLiteral("    Заказ    ")) + 16, moreW);
    // Set first, as the add button is placed from its x: with w = 1000 it stands at 920, 64 wide,
    // with 16 to the edge.
    FMore->setGeometry(w - moreW - 16, buttonsTop, moreW, buttonH);
    FAddOrder->setGeometry(FMore->x() - addW - 4, buttonsTop, addW, buttonH);
    const int captionRight = FAddOrder->isVisible() ? FAddOrder->x() - 8 : FMore->x() - 8;
    const int captionH = FCaption->sizeHint().height();
    // The minimum of 10 keeps the width positive on a page too narrow for the logo and buttons.
    FCaption->setGeometry(left, buttonsTop, std::max(captionRight - left, 10), captionH);
    // Shortened from the stored full text and not from the label's present one, so a wider page
    // brings the cut words back.
    FCaption->setText(FCaption->fontMetrics().elidedText(FCaption->property("FullText").toString(),
                                                         Qt::ElideRight, FCaption->width()));
    // Below whichever reaches lower, the caption or the buttons. The next lines also hold the box
    // at least 12 pixels above the header's lower edge, even if it then moves up towards them.
    const int searchTop = std::max(buttonsTop + captionH + 8, buttonsTop + buttonH + 8);
    const int searchH = FSearch->sizeHint().height() + 6;
    FSearch->setGeometry(left, std::min(searchTop, h - searchH - 12), std::max(w - 16 - left, 10), searchH);
}

void TSummarySubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutTop();
    FitCountButtons();
    // The result list is placed once, when it is made, and would not follow the new size, so it is
    // closed. While a modal window is open it stays.
    if (!QApplication::activeModalWidget())
        CloseSearch();
}

void TSummarySubForm::UpdateSearchImage()
{
    const int image = FSearch->text().isEmpty() ? SearchBoxImage : SearchBoxClearImage;
    FSearchImage->setIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(image))));
}

// Returning true consumes an event, false passes it on. The filter sits on the search box and on
// the grids' viewports; what belongs to none of its cases goes to QWidget.
bool TSummarySubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FSearch) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            switch (key->key()) {
            case Qt::Key_Escape:
                // Clearing closes the result list through textChanged.
                FSearch->clear();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter is swallowed; the search is started by the typing timer and needs no
                // confirmation.
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                // Moves the selection in the results without taking the focus from the box. The
                // key is consumed even when no list is open.
                if (FSearchForm) {
                    if (key->key() == Qt::Key_Up)
                        FSearchForm->Core().SelectPrevRecord();
                    else
                        FSearchForm->Core().SelectNextRecord();
                }
                return true;
            default:
                break;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick) {
            // Searches at once for the text already there, which reopens a list that was closed on
            // losing the focus.
            RunHandlingExceptions([&] { Search(); });
        } else if (AEvent->type() == QEvent::FocusOut) {
            // The list keeps the results while it takes the focus.
            QTimer::singleShot(0, this, [this] {
                QWidget *focus = QApplication::focusWidget();
                if (FSearchForm && !(focus && (focus == FSearch || FSearchForm->isAncestorOf(focus))))
                    CloseSearch();
            });
        }
        return false;
    }
    if (AEvent->type() == QEvent::MouseButtonDblClick &&
        ((FGridSubForm && AWatched == FGridSubForm->TreeList()->viewport()) ||
         (FSearchForm && AWatched == FSearchForm->TreeList()->viewport()))) {
        // Records which grid was clicked before the delayed CurrentOrder reads it.
        FMenuGrid = FGridSubForm && AWatched == FGridSubForm->TreeList()->viewport() ? FGridSubForm
                                                                                       : FSearchForm;
        // After the view's own selection of the row.
        QTimer::singleShot(0, this, [this] { RunHandlingExceptions([&] { OpenOrder(CurrentOrder()); }); });
        // The view still receives the double click, so its usual handling of the row goes on.
        return false;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// Does nothing when the list is already open, so Search can call it for each new text and merely
// exchange the IDs.
void TSummarySubForm::ShowSearchForm()
{
    TOrdersTable *orders = SsOrders();
    if (FSearchForm || !orders)
        return;
    auto *list = new TGridSubForm(this);
    list->setObjectName(QStringLiteral("SearchGrid"));
    FSearchForm = list;
    // The returned filter is kept so that Search can set the found orders in it without building
    // the list again.
    FSearchFormFilter = InitializeOrdersSearchList(
        list, orders,
        {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideMoreCommandsButton,
         gfoHideShowMinorFieldsButton, gfoHideLoadArchivesButton, gfoHideSearchBox, gfoHideFastFilters,
         gfoHideHeaderFilters, gfoHideFooter, gfoNoHorzLinesForGroupedSort, gfoNoMultiSelect, gfoSelectForm,
         gfoNoEditFormByDblClick});
    // The list is a child of the page but in no layout, so it lies over the grid just below the
    // box. It takes a third of the page's height and at least 80 pixels: 600 gives 200, 210 gives
    // 80.
    const QPoint at = FSearch->mapTo(this, QPoint(0, FSearch->height()));
    const int left = std::max(at.x() - 2, 0);
    list->setGeometry(left, at.y(), std::max(width() - left, 100), std::max(height() / 3, 80));
    list->TreeList()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list->TreeList(), &QWidget::customContextMenuRequested, this, [this, list](const QPoint &APos) {
        FMenuGrid = list;
        FMiEdit->setEnabled(!CurrentOrder().isEmpty());
        FMiShowInMatrix->setEnabled(FMiEdit->isEnabled() && SsHasItem(QStringLiteral("All.Matrix")));
        FMiShowInTable->setEnabled(FMiEdit->isEnabled());
        FGridMenu->popup(list->TreeList()->viewport()->mapToGlobal(APos));
    });
    list->TreeList()->viewport()->installEventFilter(this);
    list->TreeList()->installEventFilter(this);
    list->SetFormShowing(true);
    list->show();
    // Sibling widgets stack in order, so this puts the list above the orders grid.
    list->raise();
}

// The list is opened before the search because FSearchFormFilter exists only together with it.
// Empty text closes the list instead of searching.
void TSummarySubForm::Search()
{
    const QString typed = FSearch->text();
    if (typed.isEmpty()) {
        CloseSearch();
        return;
    }
    TOrdersTable *orders = SsOrders();
    if (!orders)
        return;
    ShowSearchForm();
    const TIDs ids = SearchOrdersByText(orders, typed);
    if (auto *filter = dynamic_cast<TRefGridFilter *>(FSearchFormFilter))
        filter->SetIDs(ids);
}

void TSummarySubForm::CloseSearch()
{
    TGridSubForm *list = FSearchForm;
    if (!list)
        return;
    // The members are cleared before the list is hidden. Hiding can move the focus and lead back
    // here, and such a call then ends at the null test above.
    FSearchForm = nullptr;
    FSearchFormFilter = nullptr;
    // Otherwise CurrentOrder would read a deleted grid.
    if (FMenuGrid == list)
        FMenuGrid = nullptr;
    list->SetFormShowing(false);
    list->hide();
    // Deferred, as the call may come from an event of the list itself, which must not be destroyed
    // while it is still handling it.
    list->deleteLater();
}

// Reads the grid last used for a menu or double click, or the main grid when there is none. With
// several rows selected the first counts; with none the ID is empty, which the callers use to
// disable the menu or skip opening.
TID TSummarySubForm::CurrentOrder() const
{
    TGridSubForm *grid = FMenuGrid ? FMenuGrid : FGridSubForm;
    if (!grid)
        return {};
    const TIDs ids = grid->Core().SelectedIDs();
    return ids.isEmpty() ? TID() : ids.first();
}

// An empty ID, no active orders table or a table without an edit form makes this a quiet no-op.
void TSummarySubForm::OpenOrder(const TID &AID)
{
    TOrdersTable *orders = SsOrders();
    if (AID.isEmpty() || !orders || !orders->EditFormExecute())
        return;
    ExecuteEditFormOnce(orders->EditFormExecute(), TEditFormParams(orders, AID));
}

void TSummarySubForm::PrintGrid()
{
    if (!FGridSubForm)
        return;
    TGridCore &core = FGridSubForm->Core();
    // The caption is exchanged just for the printing, so that the printout carries the checked
    // tile's name and today's date. It is restored on both ways out, and an exception goes on to
    // the caller's handler.
    const QString saved = core.Caption;
    core.Caption = SummaryButtonTexts(CheckedButton()).Caption + u' ' +
                   QDateFromDate(LocalDateToday()).toString(QStringLiteral("dd.MM.yyyy"));
    try {
        core.ExecuteAction(gaPrint);
    } catch (...) {
        core.Caption = saved;
        throw;
    }
    core.Caption = saved;
}

// ------------------------------------------------------------------ the view

void TSummaryView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // Makes the page's read right appear among the access items, under the name that CreateNodes
    // tests.
    AItems.AddReadFeature(kSsRight, LoadLocalizedString(sSsCaption), kSsImage);
}

void TSummaryView::CreateNodes()
{
    TView::CreateNodes();
    TViewCell *cell = Container()->Columns(0)->AddCell();
    // The last argument carries the user's right to the page; it is decided when the nodes are
    // created.
    TViewItem *item = cell->Add(FormClassOf<TSummarySubForm>(), LoadLocalizedString(sSsCaption), kSsImage,
                                kSsImage40, SsHasItem(kSsRight));
    AddNode(item);
}

// Must be called once at start-up for the page to become known to the views.
void RegisterSummaryView()
{
    RegisterView(kSsViewOrder, ViewClassOf<TSummaryView>());
}
