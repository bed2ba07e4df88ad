/*
 * Shows the map page in the view of the rooms: a toolbar and a scrolling box that paints the
 * picture with the rooms over it. The box hands its mouse and key events to the page, which passes
 * them to the position state, repaints, and reloads the items after a write. While shown, the page
 * listens to the rooms and general values tables, whose changes lead to a reload through PostProc.
 * SetFormShowing starts and ends that listening. The module's registration and the access checks
 * for the page's right stand here too.
 */
#include "backoffice/rooms/unItemPositionsView.h"

#include "backoffice/rooms/unFilialsView.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "controls/images/umProgramIcons.h"
#include "controls/widgets/baPlatform.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmNumberFields.h"
#include "base/process/cuExceptions.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unRoomsTables.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace
{

const QString kIpRight = QStringLiteral("ItemPositions");
const QString kIpCaption = QStringLiteral("Расположение позиций");
constexpr int kIpImage = 8;

TItemPositionsMapPicker &IpMapPicker()
{
    // The static local is built on first use, so a picker can be installed before a page exists;
    // the returned reference lets the setter replace it.
    static TItemPositionsMapPicker picker;
    return picker;
}

bool IpModuleOn()
{
    // The rooms table's own database decides, the active one only when there is no such table;
    // without a database the module counts as off.
    TTlmCustomDataBase *db = RoomsTable ? RoomsTable->DataBase() : ActiveDataBase();
    return db && db->EnabledModules().contains(ModuleItemPositions);
}

bool IpHasAccess(bool AWrite)
{
    ITlmUserSession *session = TableUserSession();
    // Without a user session there are no rights to ask, so reading and writing are both allowed.
    if (!session)
        return true;
    return AWrite ? session->HasWriteAccessItem(kIpRight) : session->HasReadAccessItem(kIpRight);
}

QIcon IpIcon(int AIndex)
{
    return QIcon(ProgramIconFile(pis40, AIndex));
}

} // namespace

// ---------------------------------------------------------------- the view

void TItemPositionsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // The right is offered for assignment only while the module is on.
    if (IpModuleOn())
        AItems.AddWriteFeature(kIpRight, kIpCaption, kIpImage);
}

void TItemPositionsView::CreateNodes()
{
    TView::CreateNodes();
    // The page joins the cell that already holds the rooms item; where the view has no such item,
    // it is not added.
    TViewCell *cell = Container()->Columns(2)->FindCell(RoomsTable);
    TViewItem *rooms = cell ? cell->FindItem(RoomsTable) : nullptr;
    if (!rooms)
        return;
    TViewItem *item = cell->Add(FormClassOf<TItemPositionsSubForm>(), kIpCaption, kIpImage, kIpImage,
                                IpHasAccess(false));
    item->ModuleDepending().NeedModule(ModuleItemPositions);
    AddNode(item, FindViewNodeOfItem(Container(), rooms));
}

// ---------------------------------------------------------------- the box

TItemPositionsBox::TItemPositionsBox(TItemPositionsSubForm *AForm) : TRangeBox(AForm), FForm(AForm)
{
    // The box needs the keyboard focus, by click or Tab, for the arrow keys to reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    SetScrollBars(ssBoth);
    SetClipping(rbcTopLeft);
}

void TItemPositionsBox::DoPaint(QPainter &ADC, const QRect &APageRect)
{
    Q_UNUSED(APageRect);
    FForm->Paint(ADC);
}

void TItemPositionsBox::DoCancelMode(QObject *ACancelModeSender)
{
    TRangeBox::DoCancelMode(ACancelModeSender);
    FForm->BoxCancelMode();
}

void TItemPositionsBox::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers,
                                  QPoint APos)
{
    TRangeBox::MouseDown(AButton, AModifiers, APos);
    // The flag is copied and reset before the page is called, since opening a room from there may
    // handle further events, and those presses must not count as double clicks.
    const bool doubleClick = FDoubleClick;
    FDoubleClick = false;
    FForm->BoxMouseDown(AButton, APos, doubleClick);
}

void TItemPositionsBox::MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    TRangeBox::MouseUp(AButton, AModifiers, APos);
    FForm->BoxMouseUp(AButton);
}

void TItemPositionsBox::MouseMove(Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    TRangeBox::MouseMove(AModifiers, APos);
    FForm->BoxMouseMove(APos);
}

void TItemPositionsBox::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // MouseDown has no parameter for a double click, so this flag carries it while the base class
    // handles the event. The reset afterwards covers the case where MouseDown was not reached.
    FDoubleClick = true;
    TRangeBox::mouseDoubleClickEvent(AEvent);
    FDoubleClick = false;
}

void TItemPositionsBox::keyPressEvent(QKeyEvent *AEvent)
{
    // A key the page used stops here, so the base class does not act on it as well; others go on
    // to it.
    if (FForm->BoxArrowKey(AEvent->key(), AEvent->modifiers() & Qt::ControlModifier)) {
        AEvent->accept();
        return;
    }
    TRangeBox::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------- the page

TItemPositionsSubForm::TItemPositionsSubForm(QWidget *AParent)
    : QWidget(AParent), FMap(1, 1, QImage::Format_ARGB32)
{
    // A white image of one pixel stands for "no map"; Paint draws the picture only when it is
    // larger.
    FMap.fill(Qt::white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    btInfo = new TUserButton(this);
    btInfo->SetOptions(boAutoHeight);
    if (Global())
        btInfo->SetPainter(Global()->InfoPainter);
    btInfo->SetCaption(QStringLiteral("Расположение позиций на карте."));
    layout->addWidget(btInfo);

    auto *pn1 = new QWidget(this);
    auto *bar = new QHBoxLayout(pn1);
    bar->setContentsMargins(4, 4, 4, 4);
    tbr1 = new QToolBar(pn1);
    tbr1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbr1->setIconSize(QSize(24, 24));
    tbOpenMap = tbr1->addAction(IpIcon(33), QStringLiteral(" Установить карту "));
    tbOpenMap->setToolTip(QStringLiteral("Выбрать изображение карты из файла..."));
    tbr1->addSeparator();
    tbAddItem = tbr1->addAction(IpIcon(0), QStringLiteral(" Добавить позицию "));
    tbAddItem->setToolTip(QStringLiteral("Добавить позицию на карту..."));
    pm1 = new QMenu(this);
    miDeleteItem = pm1->addAction(QStringLiteral("Удалить позицию"));
    btMore = new QToolButton(tbr1);
    btMore->setIcon(IpIcon(15));
    btMore->setToolTip(QStringLiteral("Дополнительные возможности"));
    btMore->setPopupMode(QToolButton::InstantPopup);
    btMore->setMenu(pm1);
    tbr1->addWidget(btMore);
    bar->addWidget(tbr1);
    bar->addStretch(1);
    layout->addWidget(pn1);

    rb1 = new TItemPositionsBox(this);
    layout->addWidget(rb1, 1);

    // The two toolbar actions get their state once, here; the delete action also depends on the
    // selection, so UpdateDeleteAction sets it again later.
    const bool write = MayWrite();
    tbOpenMap->setEnabled(write);
    tbAddItem->setEnabled(write);
    miDeleteItem->setEnabled(false);
    // The handlers run inside RunHandlingExceptions because reading the file, checking its size
    // and writing tables can throw, and an exception must not escape into Qt's event loop.
    connect(tbOpenMap, &QAction::triggered, this, [this] {
        RunHandlingExceptions([this] {
            QString file;
            // An installed picker replaces the file dialog; its false answer ends the action just
            // as an empty file name from the dialog does.
            if (const TItemPositionsMapPicker &picker = IpMapPicker()) {
                if (!picker(file))
                    return;
            } else {
                file = QFileDialog::getOpenFileName(
                    this, QString(), QString(),
                    QStringLiteral("Картинки (*.bmp);;Картинки (*.jpeg);;Картинки (*.jpg);;"
                                   "Картинки (*.png)"));
                if (file.isEmpty())
                    return;
            }
            SetMapFile(file);
        });
    });
    connect(tbAddItem, &QAction::triggered, this, [this] { RunHandlingExceptions([this] { AddItem(); }); });
    connect(miDeleteItem, &QAction::triggered, this,
            [this] { RunHandlingExceptions([this] { DeleteItems(); }); });
}

TItemPositionsSubForm::~TItemPositionsSubForm()
{
    // The listeners capture this page, so they must be gone from the tables before it is
    // destroyed, even if it was never hidden.
    ListenTables(false);
}

void TItemPositionsSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The caption wraps by width, so the button's height is fitted again after each resize.
    FitUserButtonHeight(btInfo, width());
}

bool TItemPositionsSubForm::MayWrite() const
{
    return IpHasAccess(true);
}

void TItemPositionsSubForm::SetFormShowing(bool AValue)
{
    // A repeated call with the same value does nothing. Each real showing loads everything anew,
    // because changes made while the page was hidden were not heard.
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    if (AValue) {
        LoadMap();
        UpdateItems();
        ListenTables(true);
    } else {
        ListenTables(false);
    }
}

void TItemPositionsSubForm::ListenTables(bool AListen)
{
    // Registering and unregistering each build a fresh listener object. What the two share is this
    // page and the table's address, so both have to go through this one lambda.
    const auto listener = [this](TTlmTable *ATable) {
        return TItfNotifyEvent::Make(this, quintptr(ATable),
                                     [this](TItfObject *, NativeInt N, NativeInt P1, NativeInt) {
                                         TableNotify(N, P1);
                                     });
    };
    if (!AListen) {
        // Only tables that were really registered are released, each giving back the one reference
        // taken below.
        for (TTlmTable *table : std::as_const(FListened)) {
            table->UnregisterListener(listener(table));
            table->DecRefCount();
        }
        FListened.clear();
        return;
    }
    for (TTlmTable *table : {RoomsTable, GeneralValuesTable}) {
        // A table already listened to is skipped, so its listener and its reference are never
        // doubled. The reference is held for as long as the table stands in FListened.
        if (!table || FListened.contains(table))
            continue;
        FListened << table;
        table->IncRefCount();
        table->RegisterListener(listener(table));
    }
}

void TItemPositionsSubForm::TableNotify(NativeInt ANotify, NativeInt AParam1)
{
    if (ANotify != TlmTableNotifyChanges)
        return;
    // The parameter carries the set of changes as a number; changes that touch neither the record
    // count nor data cause no reload.
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (!(changes & (TTlmTableChanges(etcRecordCount) | etcCurrentRecordData | etcData)))
        return;
    // The reload is handed to PostProc instead of running inside the table's notification. The
    // page may be hidden by the time it runs, hence the second look at FFormShowing.
    PostProc(this, 55, QByteArrayLiteral("ItemPositions.Reload"), [this](QObject *) {
        if (!FFormShowing)
            return;
        LoadMap();
        UpdateItems();
    });
}

void TItemPositionsSubForm::LoadMap()
{
    // The map is blanked first, so a text that is empty, cannot be decoded or holds no readable
    // picture leaves a white page and not the previous map.
    FMap = QImage(1, 1, QImage::Format_ARGB32);
    FMap.fill(Qt::white);
    TGeneralValuesTable *values = GeneralValues();
    const QByteArray file = values ? DecodeItemPositionsMap(values->GetValues(ItemPositionsMapKey))
                                   : QByteArray();
    QImage picture;
    if (!file.isEmpty() && picture.loadFromData(file) && !picture.isNull()) {
        // The picture is drawn onto white, so its transparent parts show white, and Paint gets the
        // same pixel format for every file type.
        FMap = QImage(picture.size(), QImage::Format_ARGB32);
        FMap.fill(Qt::white);
        QPainter painter(&FMap);
        painter.drawImage(0, 0, picture);
    }
    // One page unit is one map pixel: an 800 by 600 picture gives a page of 800 by 600, the same
    // measure as the rooms' rectangles.
    rb1->SetPageSize(QPoint(FMap.width(), FMap.height()));
    rb1->viewport()->update();
}

void TItemPositionsSubForm::UpdateItems()
{
    // Loading comes first because it can drop selected indexes, and the delete action depends on
    // what remains.
    FState.LoadItems(Rooms(), LocalDateToday());
    UpdateDeleteAction();
    rb1->viewport()->update();
}

void TItemPositionsSubForm::UpdateDeleteAction()
{
    miDeleteItem->setEnabled(!FState.Selected().isEmpty() && MayWrite());
}

void TItemPositionsSubForm::SetMapFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл \"%1\".").arg(AFileName));
    const QByteArray bytes = file.readAll();
    // The size is checked before anything is written, so a file that is too large leaves the
    // stored map as it was.
    CheckItemPositionsMapSize(bytes.size());
    TGeneralValuesTable *values = GeneralValues();
    if (!values)
        return;
    LogInfo(QStringLiteral("ItemPositions.SetMap %1").arg(bytes.size()));
    RunAtomicTransaction(values->DataBase(), etpNormal, [&] {
        // Hexadecimal text doubles the size: the largest file of 512000 bytes is stored as 1024000
        // characters.
        values->SetValues(ItemPositionsMapKey, EncodeItemPositionsMap(bytes));
    });
    LoadMap();
}

void TItemPositionsSubForm::AddItem()
{
    TRoomsTable *rooms = Rooms();
    if (!rooms)
        return;
    TID id;
    if (!SelectRecordFormExecute(QStringLiteral("Выберите позицию"), rooms, id) || id.isEmpty())
        return;
    // The items are reloaded before SelectID, which searches only the loaded list. A room with
    // filled fields that is not actual today is neither listed nor written, so SelectID then
    // leaves nothing selected.
    if (FState.IndexOf(id) < 0 && TItemPositionsState::PlaceItem(rooms, id))
        UpdateItems();
    FState.SelectID(id);
    UpdateDeleteAction();
    rb1->viewport()->update();
}

void TItemPositionsSubForm::DeleteItems()
{
    if (!FFormShowing)
        return;
    FState.RemoveSelected(Rooms());
    UpdateItems();
}

void TItemPositionsSubForm::OpenSelected()
{
    // Opening needs exactly one selected room and the right to read the rooms table; a double
    // click on empty ground has cleared the selection and ends here.
    if (FState.Selected().size() != 1 || !RoomsTable || !RoomsTable->UserHasReadAccess())
        return;
    const TID id = FState.SelectedIDs().value(0);
    if (!id.isEmpty())
        ExecuteEditFormOnce(RoomsTable->EditFormExecute(), TEditFormParams(RoomsTable, id));
}

void TItemPositionsSubForm::BoxMouseDown(Qt::MouseButton AButton, QPoint APos, bool ADoubleClick)
{
    // The right button only breaks off a drag; it neither selects a room nor writes.
    if (AButton == Qt::RightButton) {
        if (FState.Cancel())
            rb1->viewport()->update();
        return;
    }
    if (AButton != Qt::LeftButton)
        return;
    // The state takes the press before OpenSelected runs, so a double click opens the room under
    // the pointer and not the one selected earlier.
    if (FState.MouseDown(APos, ADoubleClick)) {
        UpdateDeleteAction();
        rb1->viewport()->update();
    }
    if (ADoubleClick)
        RunHandlingExceptions([this] { OpenSelected(); });
}

void TItemPositionsSubForm::BoxMouseMove(QPoint APos)
{
    // Without the write right the drag never starts, though rooms can still be selected.
    if (FState.MouseMove(APos, QApplication::startDragDistance(), MayWrite()))
        rb1->viewport()->update();
}

void TItemPositionsSubForm::BoxMouseUp(Qt::MouseButton AButton)
{
    if (AButton != Qt::LeftButton)
        return;
    RunHandlingExceptions([this] {
        // A plain click answers false and writes nothing. After a drag the items are read again,
        // as the move went to the table and not to the loaded rectangles.
        if (FState.MouseUp(Rooms())) {
            rb1->viewport()->update();
            UpdateItems();
        }
    });
}

void TItemPositionsSubForm::BoxCancelMode()
{
    if (FState.Cancel())
        rb1->viewport()->update();
}

bool TItemPositionsSubForm::BoxArrowKey(int AKey, bool ACtrl)
{
    QPoint step;
    switch (AKey) {
    case Qt::Key_Left: step = QPoint(-1, 0); break;
    case Qt::Key_Right: step = QPoint(1, 0); break;
    case Qt::Key_Up: step = QPoint(0, -1); break;
    case Qt::Key_Down: step = QPoint(0, 1); break;
    default: return false;
    }
    // False passes the key on to the base class. While the left button holds a room the arrows do
    // not move it, so a drag and a key step cannot mix.
    if (FState.Clicking() || FState.Selected().isEmpty() || !MayWrite())
        return false;
    // Ctrl with the left arrow gives (-10, 0), without it (-1, 0).
    step *= ACtrl ? 10 : 1;
    RunHandlingExceptions([&] {
        FState.MoveSelected(Rooms(), step.x(), step.y());
        UpdateItems();
    });
    // The key counts as used even when the write failed, since the error was already handled
    // above.
    return true;
}

void TItemPositionsSubForm::Paint(QPainter &ADC)
{
    // The background reaches 100000 pixels from the origin to each side, so the area beyond the
    // picture is filled as well.
    const QRect all(QPoint(-100000, -100000), QPoint(100000, 100000));
    ADC.fillRect(all, palette().color(QPalette::Base));
    if (FMap.width() > 1 || FMap.height() > 1)
        ADC.drawImage(0, 0, FMap);
    const QList<TItemIDObject> &items = FState.Items();
    const QList<int> &selected = FState.Selected();
    const QColor tipBack = QToolTip::palette().color(QPalette::ToolTipBase);
    const QColor tipText = QToolTip::palette().color(QPalette::ToolTipText);
    for (int i = 0; i < items.size(); ++i) {
        const QRect r = items[i].Bounds;
        ADC.setPen(QColor(128, 128, 128));
        ADC.setBrush(selected.contains(i) ? QColor(166, 202, 240) : tipBack);
        // A one pixel pen draws an outline one pixel wider and higher than the rectangle given, so
        // 100 by 50 is drawn as 99 by 49 to cover exactly the room's bounds.
        ADC.drawRect(r.adjusted(0, 0, -1, -1));
        ADC.save();
        // A long name is cut at the room's edge; the save and restore around it end the clipping
        // before the next room is drawn.
        ADC.setClipRect(r);
        ADC.setPen(tipText);
        ADC.drawText(QRect(r.left() + 2, r.top(), r.width() - 2, r.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, items[i].Name);
        ADC.restore();
    }
    // During a drag the rooms stay where they are and black outlines show where they would land;
    // the positions change only on release.
    if (FState.Moving()) {
        ADC.setPen(Qt::black);
        ADC.setBrush(Qt::NoBrush);
        const QPoint offset = FState.MoveOffset();
        for (int i : selected)
            if (i < items.size())
                ADC.drawRect(items[i].Bounds.translated(offset).adjusted(0, 0, -1, -1));
    }
}

void SetItemPositionsMapPicker(TItemPositionsMapPicker APicker)
{
    // Passing an empty picker brings the file dialog back.
    IpMapPicker() = std::move(APicker);
}

void RegisterItemPositionsView()
{
    static bool registered = false;
    // The descriptor is added on the first call alone, so repeated registration does not list the
    // module twice.
    if (!registered) {
        registered = true;
        ModuleDescriptors().Add(
            0, ModuleItemPositions, 560, kIpImage, kIpCaption,
            QStringLiteral("Расположение позиций на карте, изображение которой можно выбрать "
                           "самостоятельно."),
            QStringLiteral("itempositions"), {}, nullptr, [] {
                TRoomsTable *rooms = Rooms();
                if (!rooms)
                    return false;
                TTableReadLock lock(rooms);
                // Answers whether some room has a left position, stopping at the first one. This
                // field is enough to tell, as PlaceItem fills it and RemoveSelected clears it.
                for (rooms->First(); !rooms->Eof(); rooms->Next())
                    if (rooms->PositionLeft()->HasValue())
                        return true;
                return false;
            });
    }
    RegisterView(7150, ViewClassOf<TItemPositionsView>());
}
