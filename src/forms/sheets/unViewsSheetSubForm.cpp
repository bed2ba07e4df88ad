/*
 * Builds a scrolling page of link buttons from the views container and turns clicks, menu commands
 * and typed text into calls of OnNavigate and OnSearch. Initialize hands over the container; the
 * first SetFormShowing(true) then runs Fill, which discards the column panels, makes new ones and
 * records in FButtons what the section and view buttons stand for. Open, PreparePopup and the view
 * commands find their target through that list, so a button has a meaning until the next Fill.
 * While showing, the sheet listens to TunedTablesTable and posts a Fill when views change; after
 * being hidden it compares table versions instead. Layout places the finished panels under the
 * search box and does nothing while FResizeLockCount is raised.
 */
#include "forms/sheets/unViewsSheetSubForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapper.h"
#include "controls/paint/baColors.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/paint/baStylers.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unTunedTableForm.h"
#include "model/settings/unTunedTables.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace
{

// English text first, Russian second. The search box and menu texts are read once, in the
// constructor; the service captions are read again by each Fill, and the dialog texts when their
// dialog opens.
constexpr TLocalizedString sViewsSheetSearchHint{u"Enter text to search.",
                                                 u"Введите текст для поиска."};
constexpr TLocalizedString sViewsSheetSearch{u"Search", u"Поиск"};
constexpr TLocalizedString sViewsSheetOpen{u"Open", u"Открыть"};
constexpr TLocalizedString sViewsSheetOpenNewTab{u"Open in new tab", u"Открыть в новой вкладке"};
constexpr TLocalizedString sViewsSheetOpenBkTab{u"Open in background tab",
                                                u"Открыть в фоновой вкладке"};
constexpr TLocalizedString sViewsSheetCreateTuned{u"Create a view based on this table",
                                                  u"Создать представление на основе этой таблицы"};
constexpr TLocalizedString sViewsSheetEditTuned{u"Edit...", u"Изменить..."};
constexpr TLocalizedString sViewsSheetDeleteTuned{u"Delete...", u"Удалить..."};
constexpr TLocalizedString sViewsSheetDeleteQuestion{u"Do you really want to delete the view?",
                                                     u"Действительно удалить представление?"};
constexpr TLocalizedString sViewsSheetConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sViewsSheetAttention{u"Attention", u"Внимание"};
constexpr TLocalizedString sViewsSheetCompound{u"Compound the database",
                                               u"Скомпоновать базу данных"};
constexpr TLocalizedString sViewsSheetImport{u"Import tables from XML...",
                                             u"Импортировать таблицы из XML..."};
constexpr TLocalizedString sViewsSheetExport{u"Export tables to XML...",
                                             u"Экспортировать таблицы в XML..."};
constexpr TLocalizedString sViewsSheetShowInactive{u"Show inactive sections",
                                                   u"Показать неактивные разделы"};
constexpr TLocalizedString sViewsSheetExportFolder{u"Choose a folder for the export",
                                                   u"Выберите каталог для экспорта"};
constexpr TLocalizedString sViewsSheetImportFolder{u"Choose a folder holding the XML files",
                                                   u"Выберите каталог, содержащий файлы XML"};

// Distances in pixels. The search margins count on both sides of the box: 87 left and right, 40
// above and below.
constexpr int kViewsSheetSearchLeft = 87;
constexpr int kViewsSheetSearchTop = 40;
// Text buttons start here within their column panel; the strip to the left takes the picture
// button, which Fill puts at x 0.
constexpr int kViewsSheetItemLeft = 56;
constexpr int kViewsSheetColumnsLeft = 30;
constexpr int kViewsSheetColumnGap = 12;
constexpr TColor kViewsSheetTunedColor = 0x647030;
// In milliseconds, so a hint stays for ten seconds.
constexpr int kViewsSheetHintTime = 10000;

TTlmDataBase *ViewsSheetDataBase()
{
    // Gives nullptr when there is no active database or it is of another class, so callers test
    // the result before they use it.
    return dynamic_cast<TTlmDataBase *>(ActiveDataBase());
}

bool ViewsSheetGodMode()
{
    // Without a user session the answer is false, and Fill then leaves out the service tools.
    ITlmUserSession *session = TableUserSession();
    return session && session->GodMode();
}

bool ViewsSheetItemHasAction(const TViewItem *AItem)
{
    // An item with none of the three is a plain heading: it gets a static painter, no click
    // handler and no pop-up menu.
    return AItem->Table() || AItem->FormClass() || AItem->Proc();
}

// The hint as rich text, so that long hints wrap.
QString ViewsSheetToolTip(const QString &AHint)
{
    // An empty hint must stay empty: wrapped in a paragraph it would no longer count as "no tool
    // tip" for Qt.
    if (AHint.isEmpty())
        return {};
    // Escaping comes before the line breaks are put in, or the break tags would be escaped too and
    // show as text.
    QString html = AHint.toHtmlEscaped();
    // The two-character line end goes first. Were the single line feed replaced before it, the
    // pair would no longer be found and a stray carriage return would stay in the text.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + html + QStringLiteral("</p>");
}

} // namespace

TViewsSheetSubForm::TViewsSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("ViewsSheetSubForm"));
    setAutoFillBackground(false);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("sbx1"));
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FScroll->setWidgetResizable(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    FContent = new QWidget();
    FContent->setObjectName(QStringLiteral("ViewsSheetContent"));
    FScroll->setWidget(FContent);
    InstallWheelLineScroll(FScroll, this);

    // A child of the content widget, not of the sheet, so the box scrolls away together with the
    // columns.
    FSearch = new TComEdit(FContent);
    FSearch->setObjectName(QStringLiteral("ceSearch"));
    QFont font = FSearch->font();
    font.setPointSize(14);
    FSearch->setFont(font);
    FSearch->setPlaceholderText(LoadLocalizedString(sViewsSheetSearch));
    FSearch->setToolTip(LoadLocalizedString(sViewsSheetSearchHint));
    FSearch->SetOptions(TComEditOptions(eoImageRight) | eoSelectItemCallDelayedTyping);
    if (Global())
        FSearch->SetImages(Global()->iml16());
    FSearch->SetImageIndex(SearchBoxImage);
    FSearch->OnDelayedTyping = [this](TCustomComEdit *) { SearchTyped(); };
    FSearch->OnImageClick = [this](TCustomComEdit *) { FSearch->clear(); };
    // The picture follows the text: the search sign while the box is empty, the clearing sign once
    // something is typed.
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString &AText) {
        FSearch->SetImageIndex(AText.isEmpty() ? SearchBoxImage : SearchBoxClearImage);
    });
    FSearch->installEventFilter(this);

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("pm1"));
    // Makes the handler for one open command. The command is captured by value, as the handler
    // outlives this call. Ctrl is passed as false: the chosen menu entry alone decides where the
    // page opens.
    auto open = [this](TViewsSheetOpenCommand ACommand) {
        return [this, ACommand] {
            // FPopupButton is a QPointer and turns null if a Fill destroys the button while the
            // menu is up. Qt does not support exceptions leaving a slot, hence the wrapper round
            // the command.
            if (FPopupButton)
                RunHandlingExceptions([&] { Open(FPopupButton, ACommand, false); });
        };
    };
    FOpen = FPopup->addAction(LoadLocalizedString(sViewsSheetOpen), this, open(vsoOpen));
    FPopup->setDefaultAction(FOpen);
    FOpenInNewTab =
        FPopup->addAction(LoadLocalizedString(sViewsSheetOpenNewTab), this, open(vsoOpenInNewTab));
    FOpenInBkTab =
        FPopup->addAction(LoadLocalizedString(sViewsSheetOpenBkTab), this, open(vsoOpenInBkTab));
    FPopup->addSeparator();
    // With a button that has gone, CreateTuned receives nullptr, finds no entry through InfoOf and
    // returns.
    FCreateTuned = FPopup->addAction(LoadLocalizedString(sViewsSheetCreateTuned), this, [this] {
        RunHandlingExceptions([&] { CreateTuned(FPopupButton); });
    });
    FPopup->addSeparator();
    FEditTuned = FPopup->addAction(LoadLocalizedString(sViewsSheetEditTuned), this, [this] {
        RunHandlingExceptions([&] { EditTuned(FPopupButton); });
    });
    FPopup->addSeparator();
    FDeleteTuned = FPopup->addAction(LoadLocalizedString(sViewsSheetDeleteTuned), this, [this] {
        RunHandlingExceptions([&] { DeleteTuned(FPopupButton); });
    });
    CreateStyles();
}

TViewsSheetSubForm::~TViewsSheetSubForm()
{
    // Takes the listener off the table and gives back the reference. Otherwise the table would go
    // on notifying an object that no longer exists.
    if (FFormShowing)
        SetFormShowing(false);
}

void TViewsSheetSubForm::CreateStyles()
{
    // May be null; the painters that borrow a shared styler or image list are then made without
    // it.
    TGlobal *global = Global();
    // Makes a painter owned by the sheet. The picture size comes from the image list, so a painter
    // without a list, such as FHeadItemPainter, gets no size set.
    auto painter = [this](TImageList *AImages, TStyler *AStyler, QMargins APadding) {
        auto *p = new TStyledPainter(this);
        if (AImages) {
            p->SetImages(AImages);
            p->SetImagesWidth(AImages->Width());
            p->SetImagesHeight(AImages->Height());
        }
        p->SetStyler(AStyler);
        p->SetPadding(APadding);
        p->SetAlignKind(akBegin);
        return p;
    };
    TImageList *i16 = global ? global->iml16() : nullptr;
    TImageList *i40 = global ? global->iml40() : nullptr;

    FHeadItemPainter = painter(nullptr, global ? global->LargeLinkStyler : nullptr, {0, 2, 8, 2});
    FHeadItemPainter->SetLayout(ilTop);
    FItemPainter = painter(i16, global ? global->LinkStyler : nullptr, {2, 2, 2, 2});

    // The static stylers and painters draw the headings that have no action; the push stylers
    // react to the mouse.
    FHeadStaticStyler = new TStaticStyler(this);
    FHeadStaticStyler->Style().SetFillKind(fkClear);
    FHeadStaticItemPainter = painter(i40, FHeadStaticStyler, {0, 2, 8, 2});

    FHeadImageStyler = new TPushStyler(this);
    FHeadImageStyler->SetCursor(Qt::PointingHandCursor);
    FHeadImageStyler->Styles().Adapt().SetFillKind(fkClear);
    FHeadImageStyler->Styles().Disabled().SetImageEffects(pieDisable);
    FHeadImagePainter = painter(i40, FHeadImageStyler, {10, 4, 10, 10});

    FHeadStaticImageStyler = new TStaticStyler(this);
    FHeadStaticImageStyler->Style().SetFillKind(fkClear);
    FHeadStaticImagePainter = painter(i40, FHeadStaticImageStyler, {10, 4, 10, 10});

    // A styler of its own with the look of LinkStyler. Setting the views' colour on the shared
    // styler would also recolour the section links that FItemPainter draws with it.
    FTunedStyler = new TPushStyler(this);
    if (global) {
        TPushStyler *link = global->LinkStyler;
        FTunedStyler->SetCursor(link->Cursor());
        FTunedStyler->SetMode(link->Mode());
        FTunedStyler->SetOptionsEx(link->OptionsEx());
        FTunedStyler->SetOptions(link->Options());
        FTunedStyler->SetFont(link->Font());
        FTunedStyler->SetStyles(link->Styles());
    }
    FTunedStyler->Font().SetColor(kViewsSheetTunedColor);
    FTunedItemPainter = painter(i16, FTunedStyler, {2, 2, 2, 2});
    ApplyStaticHeadStyle();
}

void TViewsSheetSubForm::ApplyStaticHeadStyle()
{
    // Built anew from the application's font, so that the family follows the current style while
    // size and colour are set here.
    TFont font;
    font.SetQFont(QApplication::font());
    font.SetSize(14);
    font.SetColor(clBtnText);
    FHeadStaticStyler->SetFont(font);
}

void TViewsSheetSubForm::changeEvent(QEvent *AEvent)
{
    // The base class handles the event first. The heading styler holds a font taken at one moment,
    // so it has to be set again after a change of style or palette.
    QWidget::changeEvent(AEvent);
    if (AEvent->type() == QEvent::StyleChange || AEvent->type() == QEvent::PaletteChange)
        ApplyStaticHeadStyle();
}

void TViewsSheetSubForm::Initialize(TViewsContainer *AContainer)
{
    // Kept as a plain pointer and not deleted here. FButtons later points at the container's
    // items, so the container must outlive the buttons. Nothing is laid out yet; with a null
    // container Fill makes empty columns.
    FContainer = AContainer;
}

// --------------------------------------------------------------- showing

void TViewsSheetSubForm::SetFormShowing(bool AValue)
{
    // Dropping repeated calls keeps the table's reference count and listener registration in
    // balance.
    if (AValue == FFormShowing)
        return;
    // Built the same way for showing and hiding, so that unregistering names the very listener
    // that registering added.
    const TItfNotifyEvent listener =
        TItfNotifyEvent::Method(this, &TViewsSheetSubForm::TunedTablesNotify);
    if (AValue) {
        // FTableHeld notes that a reference was really taken. If the sheet was shown before the
        // table existed and is hidden after it appeared, the flag is false and no reference is
        // given back that was never taken.
        if (TunedTablesTable) {
            TunedTablesTable->IncRefCount();
            TunedTablesTable->RegisterListener(listener);
            FTableHeld = true;
        }
        FFormShowing = true;
        const int version =
            TunedTablesTable ? static_cast<TTlmTable *>(TunedTablesTable)->TableVersion() : 0;
        // A count of 0 means not filled yet, or filled when there was no table version to note,
        // and leads to a Fill. Otherwise versions decide: filled at 7 and shown again at 9 fills
        // anew, shown again at 7 keeps the buttons and the scroll position.
        if (FTunedTablesChangeCount == 0 || FTunedTablesChangeCount != version)
            Fill();
    } else {
        FFormShowing = false;
        // The listener goes before the reference, while that reference still holds the table.
        if (FTableHeld && TunedTablesTable) {
            TunedTablesTable->UnregisterListener(listener);
            TunedTablesTable->DecRefCount();
        }
        FTableHeld = false;
    }
}

void TViewsSheetSubForm::TunedTablesNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                           NativeInt)
{
    // The low 32 bits of the first parameter carry the change flags. One of the three named kinds
    // is enough to go on; other notifications leave the buttons as they are.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    // The buttons are not rebuilt inside the notification itself, but later through the posted
    // procedure.
    ScheduleFill();
}

void TViewsSheetSubForm::ScheduleFill()
{
    // Posting also serves ShowInactive, which runs from the click of a button that Fill discards:
    // the click handler returns before the rebuild starts.
    PostProc(this, 55, QByteArrayLiteral("TViewsSheetSubForm.Fill"), [this](QObject *) {
        RunHandlingExceptions([&] { Fill(); });
    });
}

void TViewsSheetSubForm::ShowInactive()
{
    // The switch goes one way: nothing in the class sets it back, and Fill no longer makes the
    // button once it is on.
    if (FShowInactiveItems)
        return;
    FShowInactiveItems = true;
    ScheduleFill();
}

// --------------------------------------------------------------- filling

TUserButton *TViewsSheetSubForm::AddButton(QWidget *AParent, TStyledPainter *APainter,
                                           const QString &ACaption, int AImageIndex)
{
    auto *button = new TUserButton(AParent);
    button->SetPainter(APainter);
    button->SetOptions(TButtonOptions(boAutoWidth) | boAutoHeight | boTransparent);
    button->SetCaption(ACaption);
    button->SetImageIndex(AImageIndex);
    // Comes after painter, options, caption and picture, which decide the size. Callers read the
    // geometry straight away to place the next button, so the size must be final on return.
    button->AdjustButtonSize();
    button->setToolTipDuration(kViewsSheetHintTime);
    // Lets eventFilter note the keys held during a press or release, which OnClick does not pass
    // on.
    button->installEventFilter(this);
    // Qt leaves a child hidden when it is added to a parent already on screen, and
    // ViewsSheetColumnNeeds skips hidden widgets, so the call is needed for both drawing and
    // measuring.
    button->show();
    return button;
}

void TViewsSheetSubForm::SetupItemButton(TUserButton *AButton, TViewItem *AItem)
{
    TTlmDataBase *base = ViewsSheetDataBase();
    // The enabled modules decide whether the button is enabled and which hint it has. Without a
    // database the module list is empty.
    const TViewsSheetItemState state =
        ViewsSheetItemState(AItem, base ? base->EnabledModules() : TIntegerDynArray());
    AButton->setEnabled(state.Enabled);
    AButton->setToolTip(ViewsSheetToolTip(state.Hint));
    // Headings leave here with their state and hint set, but without menu and click handler.
    if (!ViewsSheetItemHasAction(AItem))
        return;
    AButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // One menu serves the whole sheet, so it is prepared for this button at each request.
    connect(AButton, &QWidget::customContextMenuRequested, this, [this, AButton](const QPoint &APos) {
        ShowPopupMenu(PreparePopup(AButton), AButton->mapToGlobal(APos));
    });
    // The modifiers were stored by eventFilter, which sees the mouse or key event before the
    // button acts on it.
    AButton->OnClick = [this](QObject *ASender) {
        Open(static_cast<TUserButton *>(ASender), vsoOpen,
             FClickModifiers.testFlag(Qt::ControlModifier));
    };
}

void TViewsSheetSubForm::Fill()
{
    LogInfo(QStringLiteral("ViewsSheetSubForm.Fill.Begin"));
    ++FFillCount;
    // Restored at the end, after Layout: a scroll bar limits its value to its current range, and
    // that range is right again once the content has its new size.
    const int scroll = FScroll->verticalScrollBar()->value();
    // Holds back Layout while the columns are half built, should a resize arrive in between.
    ++FResizeLockCount;
    FScroll->verticalScrollBar()->setValue(0);
    // Noted before the views are read. A change that comes in during the filling then leaves an
    // older version here, and the next showing fills again.
    FTunedTablesChangeCount =
        TunedTablesTable ? static_cast<TTlmTable *>(TunedTablesTable)->TableVersion() : 0;
    // A click may be on its way from a button that goes: they go later.
    for (QWidget *panel : std::as_const(FColumnPanels)) {
        // Hidden at once, since deletion waits for the event loop and the old panel would
        // otherwise stay visible among the new ones.
        panel->hide();
        panel->deleteLater();
    }
    FColumnPanels.clear();
    // Emptied while the old buttons still exist. A late click on one of them finds no entry in
    // InfoOf, and Open returns without navigating.
    FButtons.clear();
    FServiceButtons.clear();
    FShowInactiveButton = nullptr;

    TTlmDataBase *db = ViewsSheetDataBase();
    const TIntegerDynArray modules = db ? db->EnabledModules() : TIntegerDynArray();
    const bool lowLevel = ApplicationSession()->LowLevelMode();
    QList<TViewsSheetTuned> tuned = ViewsSheetTunedTables();
    const int columnCount = TViewsContainer::ColumnCount;
    for (int c = 0; c < columnCount; ++c) {
        auto *panel = new QWidget(FContent);
        panel->setObjectName(QStringLiteral("pnColumn%1").arg(c));
        FColumnPanels << panel;
        // Top of the next free line, in the panel's own coordinates.
        int y = 0;
        // The button placed last in the column and its section (none for a view).
        TUserButton *previous = nullptr;
        TViewItem *previousItem = nullptr;
        TViewColumn *column = FContainer ? FContainer->Columns(c) : nullptr;
        for (int k = 0; column && k < column->CellCount(); ++k) {
            TViewCell *cell = column->Cells(k);
            // Tells whether the cell placed at least one section. A cell whose items are all
            // filtered out then adds no gap to the column.
            bool shown = false;
            for (int i = 0; i < cell->ItemCount(); ++i) {
                TViewItem *item = cell->Items(i);
                if (!ViewsSheetItemShown(item, modules, FShowInactiveItems, lowLevel))
                    continue;
                shown = true;
                const bool action = ViewsSheetItemHasAction(item);
                TUserButton *image = nullptr;
                // The test asks for the item's own previous sibling, not for the button placed
                // last. If the first section of a cell is filtered out, the next one does not
                // inherit the picture.
                if (!item->PreviousSibling()) {
                    image = AddButton(panel,
                                      action ? FHeadImagePainter : FHeadStaticImagePainter,
                                      QString(), item->ImageIndex40());
                    image->move(0, y);
                    SetupItemButton(image, item);
                    FButtons << TButtonInfo{image, item, {}, true};
                }
                // Three looks: a heading without action is static; a first section with an action
                // and a picture index of 0 or more gets the large link; other sections with an
                // action get the small one. So index 3 gives FHeadItemPainter and index -1 gives
                // FItemPainter.
                TStyledPainter *painter = FHeadStaticItemPainter;
                if (action)
                    painter = item->PreviousSibling() || item->ImageIndex40() < 0 ? FItemPainter
                                                                              : FHeadItemPainter;
                TUserButton *button = AddButton(panel, painter, item->Caption(), -1);
                SetupItemButton(button, item);
                // Linked in both directions. Both buttons were set up with the same item, so a
                // click on either opens the same section.
                if (image) {
                    button->SetPartnerButton(image);
                    image->SetPartnerButton(button);
                }
                FButtons << TButtonInfo{button, item, {}, false};
                // Joins the previous line when the button placed last belongs to the section this
                // one names as its sibling. If that section was filtered out, or views were placed
                // after it, the pointers differ and the section starts its own line.
                if (previous && item->SiblingTo() && previousItem == item->SiblingTo()) {
                    auto *bar = new QLabel(QStringLiteral("|"), panel);
                    QPalette palette = bar->palette();
                    palette.setColor(QPalette::WindowText, ToQColor(clGrayText));
                    bar->setPalette(palette);
                    bar->adjustSize();
                    // QRect::right() is the last pixel inside, hence the + 1 before the gap of 4.
                    // A previous button ending at pixel 199 puts the bar at 204; a bar 5 wide ends
                    // at 208 and the section starts at 213. The variable y stays, as the previous
                    // button has already moved it past this line.
                    bar->move(previous->geometry().right() + 1 + 4, previous->y() + 1 +
                                  (previous->height() - bar->height()) / 2);
                    bar->show();
                    // On the line of the previous section, centred on it.
                    button->move(bar->geometry().right() + 1 + 4,
                                 previous->y() + (previous->height() - button->height()) / 2);
                } else {
                    button->move(kViewsSheetItemLeft, y);
                    // Two pixels between lines: a button at 40 that is 20 high has its bottom at
                    // 59, so the next one starts at 62.
                    y = button->geometry().bottom() + 1 + 2;
                }
                previous = button;
                previousItem = item;
                if (TTlmTable *root = item->TunedTablesRootTable())
                    for (const TViewsSheetTuned &view : TakeViewsSheetTuned(tuned, root)) {
                        TUserButton *tunedButton = AddButton(panel, FTunedItemPainter, view.Name, -1);
                        // Copied out of the loop variable, because the drawing handler runs long
                        // after the loop has ended.
                        const TColor color = TColor(view.Color);
                        tunedButton->OnCustomDrawCaption =
                            [tunedButton, color](QObject *, TCanvas &ACanvas, QRect &, QString &,
                                                 bool &) {
                                const TPainterClientStates state =
                                    tunedButton->PainterClient()->ActualState();
                                // The view's own colour applies at rest. Hot, pressed and disabled
                                // buttons keep the font colour the styler gave them, so those
                                // states stay visible.
                                if (!(state & (psHot | psPressed)) && tunedButton->isEnabled())
                                    ACanvas.Font.SetColor(color);
                            };
                        tunedButton->setContextMenuPolicy(Qt::CustomContextMenu);
                        connect(tunedButton, &QWidget::customContextMenuRequested, this,
                                [this, tunedButton](const QPoint &APos) {
                                    ShowPopupMenu(PreparePopup(tunedButton),
                                                  tunedButton->mapToGlobal(APos));
                                });
                        tunedButton->OnClick = [this](QObject *ASender) {
                            Open(static_cast<TUserButton *>(ASender), vsoOpen,
                                 FClickModifiers.testFlag(Qt::ControlModifier));
                        };
                        tunedButton->move(kViewsSheetItemLeft, y);
                        y = tunedButton->geometry().bottom() + 1 + 2;
                        // A null item together with an identifier marks a view; Open and
                        // PreparePopup tell views from sections by this.
                        FButtons << TButtonInfo{tunedButton, nullptr, view.ID, false};
                        previous = tunedButton;
                        // No section can now match as the previous one, so a section after the
                        // views begins on a new line instead of joining a view's line.
                        previousItem = nullptr;
                    }
            }
            // Thirty pixels set one cell apart from the next.
            if (shown)
                y += 30;
        }
        // The tools go below the sections of the last column, continuing at the same y.
        if (c == columnCount - 1) {
            auto service = [&](const QString &ACaption, TStyledPainter *APainter,
                               std::function<void()> AOnClick) {
                TUserButton *button = AddButton(panel, APainter, ACaption, -1);
                button->move(kViewsSheetItemLeft, y);
                y = button->geometry().bottom() + 1 + 2;
                // The handler keeps its own copy of the action, as the parameter is gone once the
                // button has been made.
                button->OnClick = [AOnClick](QObject *) { AOnClick(); };
                return button;
            };
            // The order of the three additions is the index that ServiceButton takes. Without
            // service mode or a database the list stays empty.
            if (ViewsSheetGodMode() && db) {
                FServiceButtons << service(LoadLocalizedString(sViewsSheetCompound),
                                           FItemPainter, [this] { CompoundExecute(); });
                FServiceButtons << service(LoadLocalizedString(sViewsSheetImport), FItemPainter,
                                           [this] { ImportExecute(); });
                FServiceButtons << service(LoadLocalizedString(sViewsSheetExport), FItemPainter,
                                           [this] { ExportExecute(); });
            }
            if (!FShowInactiveItems)
                FShowInactiveButton =
                    service(LoadLocalizedString(sViewsSheetShowInactive),
                            Global() ? Global()->ExpandPainter : FItemPainter,
                            [this] { ShowInactive(); });
        }
        // Only the height is settled here, with 16 pixels to spare at the bottom; Layout sets the
        // width.
        panel->resize(panel->width(), y + 16);
        panel->show();
    }
    // Has to come before Layout, which returns at once while the count is above zero.
    --FResizeLockCount;
    Layout();
    FScroll->verticalScrollBar()->setValue(scroll);
    LogInfo(QStringLiteral("ViewsSheetSubForm.Fill.End"));
}

// --------------------------------------------------------------- layout

// What each column needs: its widest button and a gap after it.
static QList<int> ViewsSheetColumnNeeds(const QList<QWidget *> &APanels)
{
    // Measured from the panel's left edge, so the indent counts. A button at 56 that is 120 wide
    // ends at pixel 175 and gives 176 + 12 = 188. A panel without shown children needs 0 and gets
    // no gap.
    QList<int> needs;
    for (QWidget *panel : APanels) {
        int need = 0;
        // Asks for isHidden, not isVisible: while the sheet itself is off screen its children
        // count as not visible, though they were not hidden, and the columns would be measured as
        // empty.
        for (QObject *child : panel->children())
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isHidden())
                need = qMax(need, widget->geometry().right() + 1);
        needs << (need > 0 ? need + kViewsSheetColumnGap : 0);
    }
    return needs;
}


void TViewsSheetSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // No Qt layout manages the scroll area, so it is fitted to the sheet by hand, before Layout
    // reads the width of its viewport.
    FScroll->setGeometry(rect());
    Layout();
}

void TViewsSheetSubForm::Layout()
{
    // Fill calls Layout itself once the columns are complete.
    if (FResizeLockCount > 0)
        return;
    // The viewport's width leaves out a vertical scroll bar that takes up room. At 1000 pixels the
    // search box is 1000 - 174 = 826 wide; at 250 the difference would be 76, so the minimum of
    // 100 applies.
    const int clientWidth = FScroll->viewport()->width();
    FSearch->setGeometry(kViewsSheetSearchLeft, kViewsSheetSearchTop,
                         qMax(100, clientWidth - 2 * kViewsSheetSearchLeft),
                         FSearch->sizeHint().height());
    // The columns start below the box and its two margins: a box 28 high puts them at 108.
    const int top = FSearch->height() + 2 * kViewsSheetSearchTop;
    // One width is read for each panel below, so the result must have as many entries as there are
    // panels. The left margin is taken off the space shared out.
    const QList<int> widths =
        ViewsSheetColumnWidths(ViewsSheetColumnNeeds(FColumnPanels), clientWidth - kViewsSheetColumnsLeft);
    // Starts at the top of the columns, so the content has room for the search box even when there
    // are no panels.
    int bottom = top;
    int left = kViewsSheetColumnsLeft;
    for (int i = 0; i < FColumnPanels.size(); ++i) {
        QWidget *panel = FColumnPanels[i];
        panel->setGeometry(left, top, widths[i], panel->height());
        left += widths[i];
        bottom = qMax(bottom, top + panel->height());
    }
    // Columns whose captions need more than the window has scroll sideways.
    FContent->resize(qMax(clientWidth, left), bottom);
}

bool TViewsSheetSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // A click opens by the keys held at its mouse release.
    if (AEvent->type() == QEvent::MouseButtonRelease || AEvent->type() == QEvent::MouseButtonPress)
        FClickModifiers = static_cast<QMouseEvent *>(AEvent)->modifiers();
    else if (AEvent->type() == QEvent::KeyPress)
        FClickModifiers = static_cast<QKeyEvent *>(AEvent)->modifiers();
    // For the buttons the filter just notes the keys and lets the event pass. In the search box Up
    // and Down scroll the page by 16 pixels while the focus stays in the box.
    if (AWatched == FSearch && AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            QScrollBar *bar = FScroll->verticalScrollBar();
            bar->setValue(bar->value() + (key->key() == Qt::Key_Up ? -16 : 16));
            return true;
        }
        // Consumed here, so Enter does not reach the edit control.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TViewsSheetSubForm::SearchTyped()
{
    // Copied before clear() empties the box. An empty text is no search, so a call after clearing
    // ends here.
    const QString text = FSearch->text();
    if (text.isEmpty())
        return;
    FSearch->clear();
    if (OnSearch)
        RunHandlingExceptions([&] { OnSearch(this, text); });
}

// --------------------------------------------------------------- commands

const TViewsSheetSubForm::TButtonInfo *
TViewsSheetSubForm::InfoOf(const TUserButton *AButton) const
{
    // The test for a null button matters: the stored pointers turn null when their button is
    // destroyed, and nullptr would match such an entry. The result points into FButtons and holds
    // until the next Fill changes the list.
    for (const TButtonInfo &info : FButtons)
        if (AButton && info.Button == AButton)
            return &info;
    return nullptr;
}

TUserButton *TViewsSheetSubForm::ItemButton(const TViewItem *AItem) const
{
    // Entries of views have a null item, so AItem must be a real section. The picture button
    // shares the item and is skipped here.
    for (const TButtonInfo &info : FButtons)
        if (info.Item == AItem && !info.Image)
            return info.Button;
    return nullptr;
}

TUserButton *TViewsSheetSubForm::ItemImageButton(const TViewItem *AItem) const
{
    for (const TButtonInfo &info : FButtons)
        if (info.Item == AItem && info.Image)
            return info.Button;
    return nullptr;
}

QList<TUserButton *> TViewsSheetSubForm::TunedButtons() const
{
    QList<TUserButton *> buttons;
    for (const TButtonInfo &info : FButtons)
        if (!info.TunedTable.isEmpty())
            buttons << info.Button;
    return buttons;
}

TID TViewsSheetSubForm::TunedOfButton(const TUserButton *AButton) const
{
    const TButtonInfo *info = InfoOf(AButton);
    // An empty identifier stands for a section's button as well as for a button not in the list.
    return info ? info->TunedTable : TID();
}

TUserButton *TViewsSheetSubForm::ServiceButton(int AIndex) const
{
    // QList::value gives nullptr for an index outside the list, which covers a sheet without
    // service tools.
    return FServiceButtons.value(AIndex);
}

void TViewsSheetSubForm::Open(TUserButton *AButton, TViewsSheetOpenCommand ACommand,
                              bool ACtrlHeld)
{
    // Service buttons are not in FButtons, and neither are buttons from an earlier Fill; for both
    // nothing is opened.
    const TButtonInfo *info = InfoOf(AButton);
    if (!info || !OnNavigate)
        return;
    // Turns the command and the Ctrl key into the two tab flags. Menu commands come with ACtrlHeld
    // false, clicks with the key noted by eventFilter.
    const TViewsSheetOpening opening = ViewsSheetOpening(ACommand, ACtrlHeld);
    // The handler may replace this sheet: nothing of it is used afterwards.
    const TSheetSubFormNavigateEvent navigate = OnNavigate;
    if (info->Item)
        navigate(this, opening.NewTab, opening.BkTab, info->Item, {}, {}, true);
    else
        navigate(this, opening.NewTab, opening.BkTab, nullptr, info->TunedTable, {}, true);
}

QMenu *TViewsSheetSubForm::PreparePopup(TUserButton *AButton)
{
    // Remembered for the menu actions, which do not know the button they were opened for.
    FPopupButton = AButton;
    const TButtonInfo *info = InfoOf(AButton);
    const bool tunedButton = info && !info->TunedTable.isEmpty();
    TTlmTable *table = info && info->Item ? info->Item->Table() : nullptr;
    const bool mayWrite = TunedTablesTable && TunedTablesTable->CheckWriteAccess(false);
    // A new view needs write access and something to build on: another view, or a section whose
    // table has etoAllowTune. A section that opens a form without a table therefore has the action
    // disabled, as well as Edit and Delete, which need a view.
    FCreateTuned->setEnabled(mayWrite && (tunedButton || (table && table->HasOption(etoAllowTune))));
    FEditTuned->setEnabled(tunedButton);
    FDeleteTuned->setEnabled(tunedButton);
    return FPopup;
}

TID TViewsSheetSubForm::LocateEditableTuned(TUserButton *AButton)
{
    const TID id = TunedOfButton(AButton);
    auto *tuned = static_cast<TTunedTablesTable *>(TunedTablesTable);
    // The lock lasts until the function returns and covers both locating the record and checking
    // it. Just the identifier leaves, so a caller that needs the record again has to locate it
    // anew, as DeleteTuned does.
    TTableReadLock lock(tuned);
    tuned->Locate(id, etloRaiseException);
    tuned->CheckCurrentEditable(true);
    return id;
}

void TViewsSheetSubForm::CreateTuned(TUserButton *AButton)
{
    const TButtonInfo *info = InfoOf(AButton);
    if (!info)
        return;
    // From a section the new view starts from its table alone; from a view, the code below also
    // passes on that view's identifier.
    if (info->Item && info->Item->Table()) {
        AddTunedTableBasedOn(info->Item->Table(), {}, false, false);
        return;
    }
    auto *tuned = static_cast<TTunedTablesTable *>(TunedTablesTable);
    TTlmTable *base = nullptr;
    {
        // The inner block ends the lock before AddTunedTableBasedOn is called, so the table is not
        // kept locked during that call. If the view has no base table, nothing is created.
        TTableReadLock lock(tuned);
        tuned->Locate(info->TunedTable, etloRaiseException);
        base = tuned->CurrentBasedOnTable();
    }
    if (base)
        AddTunedTableBasedOn(base, info->TunedTable, false, false);
}

void TViewsSheetSubForm::EditTuned(TUserButton *AButton)
{
    // Locating comes first, so a view that has gone raises an error before a form is opened.
    const TID id = LocateEditableTuned(AButton);
    ExecuteEditFormOnce(&TunedTableFormExecuteEdit, TEditFormParams(TunedTablesTable, id));
}

void TViewsSheetSubForm::DeleteTuned(TUserButton *AButton)
{
    const TID id = LocateEditableTuned(AButton);
    // Read before the question is asked, and AButton is not used after it: posted work such as
    // Fill can run while the message box is up and discard the button.
    const QString caption = AButton->Caption();
    if (ShowMessageBox(caption + QStringLiteral("...\r\n\r\n") +
                           LoadLocalizedString(sViewsSheetDeleteQuestion),
                       LoadLocalizedString(sViewsSheetConfirmation),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    TTlmTable *tuned = TunedTablesTable;
    // The record is located again under the update lock, as the table may have changed while the
    // question was open. Only the identifier from before is relied on.
    TTableUpdateLock lock(tuned, false);
    if (tuned->Locate(id, etloRaiseException))
        tuned->DeleteWithSubRecords();
}

void TViewsSheetSubForm::CompoundExecute()
{
    TTlmDataBase *db = ViewsSheetDataBase();
    if (!db)
        return;
    LogInfo(QStringLiteral("ViewsSheetSubForm.Compound"));
    // A shared database is compacted on its store, under the store's lock,
    // by the synchronisation thread, which the request wakes.
    if (db->ServerConfigured())
        db->SetForceCompound(true);
    else
        Compound(db, false, false, 0);
}

void TViewsSheetSubForm::ExportExecute()
{
    TTlmDataBase *db = ViewsSheetDataBase();
    if (!db)
        return;
    // Cancelling the folder choice or the question ends the command before the export is started.
    QString folder;
    if (!BrowseForFolder(LoadLocalizedString(sViewsSheetExportFolder), {}, folder))
        return;
    if (ShowMessageBox(ViewsSheetExportQuestion(folder), LoadLocalizedString(sViewsSheetAttention),
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    ExportTablesToXML(db, folder);
}

void TViewsSheetSubForm::ImportExecute()
{
    TTlmDataBase *db = ViewsSheetDataBase();
    if (!db)
        return;
    QString folder;
    if (!BrowseForFolder(LoadLocalizedString(sViewsSheetImportFolder), {}, folder))
        return;
    // The tables are found before the question, which states their number, and the same list then
    // goes to the import. With 3 matching tables the user is asked about 3; with none the command
    // ends with a message.
    const QList<TTlmTable *> tables = TablesWithXMLFiles(db, folder);
    if (tables.isEmpty()) {
        ShowMessageBox(ViewsSheetNoImportFilesText(), {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ShowMessageBox(ViewsSheetImportQuestion(int(tables.size())),
                       LoadLocalizedString(sViewsSheetAttention),
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    // Filled in by ImportTablesFromXML, so the closing message can give both the imported and the
    // skipped count.
    int skipped = 0;
    const int imported = ImportTablesFromXML(db, tables, folder, skipped);
    ShowMessageBox(ViewsSheetImportDoneText(imported, skipped), {}, MB_OK | MB_ICONINFORMATION);
}
