/*
 * Runs the data exchange with the TravelLine channel manager and shows the sheet with its
 * settings. The view owns the sync object, starts it from its timers on the machines listed in the
 * general values, and turns its progress and errors into a notification item and a single error
 * window. The sheet reads and writes the same general values and reaches the live view through
 * Running(), so a stored change is handed to the sync at once. While the sheet writes, FLockCount
 * keeps the table's change notice from refilling its edits.
 */
#include "forms/channels/unTravelLineView.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "channels/unTravelLineSync.h"
#include "controls/images/umProgramIcons.h"
#include "controls/layout/baWrappedForm.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baClickFilter.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/persons/unTravelLineTables.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGeneralValues.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

constexpr int TlvOrder = 9500;
constexpr int TlvImage = 73;
const QString TlvAccessItem = QStringLiteral("TravelLine");
const QString TlvCaption = QStringLiteral("Канал-менеджер");
// The keys of the general values that hold the comma-separated machine list, the hotel code, the
// login and the password. The view and the sheet share them; changing one would leave the values
// already stored under it unread.
const QString TlvMachines = QStringLiteral("31");
const QString TlvHotelCode = QStringLiteral("32");
const QString TlvUserName = QStringLiteral("33");
const QString TlvPassword = QStringLiteral("34");

// The view whose sync is in use: set by CreateNodes when the module is on, cleared by that view's
// destructor, otherwise nullptr.
TTravelLineView *TlvRunning = nullptr;

// The module counts as on when its room types table exists and is active; the access item, the
// sync object and the watches on the orders all hang on this test.
bool TlvModuleEnabled()
{
    return TravelLineRoomTypesTable && TravelLineRoomTypesTable->Active();
}

// A missing or inactive table gives an empty string, so callers cannot tell that case from a value
// that was never set.
QString TlvValue(const QString &AKey)
{
    TGeneralValuesTable *values = GeneralValues();
    return values && values->Active() ? values->GetValues(AKey) : QString();
}

// Empty and blank parts are dropped and the rest trimmed: "A1, B2,,  " gives A1 and B2. An unset
// value gives an empty list.
QStringList TlvMachineList()
{
    QStringList list;
    for (const QString &id : TlvValue(TlvMachines).split(u',', Qt::SkipEmptyParts))
        if (!id.trimmed().isEmpty())
            list << id.trimmed();
    return list;
}

QString TlvMachineID()
{
    TApplicationSession *session = ApplicationSession();
    return session ? session->MachineID() : QString();
}

// Leaving an edit.
class TlvExitFilter : public QObject
{
public:
    // The edit is the filter's parent, so the filter is freed together with it and needs no owner
    // of its own.
    TlvExitFilter(QWidget *AWidget, std::function<void()> AOnExit)
        : QObject(AWidget), FOnExit(std::move(AOnExit))
    {
        AWidget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::FocusOut)
            FOnExit();
        // Returning false passes the event on; the edit still has to handle the loss of focus
        // itself.
        return false;
    }

private:
    std::function<void()> FOnExit;
};

// The channel manager's picture (the module's image) of ASide logical pixels,
// drawn for the pixel ratio.
QPixmap TlvPicture(int ASide, qreal ARatio)
{
    // The scale is counted from the 16-pixel icon. For 32 logical pixels at a ratio of 1.5 it is
    // 1.5 * 32 / 16 = 3, that is 48 device pixels, and the ratio set on the image brings it back
    // to 32 logical ones.
    QImage image = ProgramIcon(pis16, TlvImage, ARatio * ASide / 16.0);
    image.setDevicePixelRatio(ARatio);
    return QPixmap::fromImage(image);
}

QLabel *TlvNote(const QString &AText, QWidget *AParent)
{
    auto *label = new QLabel(AText, AParent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// A build can define the macro to send the link elsewhere; it has to expand to a string literal,
// since QStringLiteral accepts nothing else.
QString TravelLineSiteURL()
{
#ifdef TELLOMAR_TRAVELLINE_SITE
    return QStringLiteral(TELLOMAR_TRAVELLINE_SITE);
#else
    return QStringLiteral("https://www.travelline.ru");
#endif
}

// ---------------------------------------------------------------- the view

TTravelLineView::~TTravelLineView()
{
    // Another view may have taken the place since, so the pointer is cleared only when it still
    // names this one.
    if (TlvRunning == this)
        TlvRunning = nullptr;
    if (FErrorDialog)
        FErrorDialog->close();
}

// Once FSync is null the timers, ApplySyncSettings and ChannelManagerSync return early, so a late
// tick does nothing. Running() still gives this view until it is destroyed, which is why its users
// must test Sync() as well.
void TTravelLineView::Terminate()
{
    TView::Terminate();
    // Its worker's calls end at once, its results are dropped.
    FSync.reset();
}

TTravelLineView *TTravelLineView::Running()
{
    return TlvRunning;
}

void TTravelLineView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TlvModuleEnabled())
        AItems.Add(TlvAccessItem, TlvCaption, TlvImage);
}

void TTravelLineView::CreateNodes()
{
    TView::CreateNodes();
    // With the module off no sync object is made and TlvRunning is not set; the page is added all
    // the same and declares its need for the module below.
    if (TlvModuleEnabled()) {
        FSync = std::make_unique<TTravelLineSync>();
        FSync->OnErrors = [this](TTravelLineSync *, const QStringList &AErrors, bool AConnection) {
            SyncErrors(AErrors, AConnection);
        };
        FSync->OnProgress = [this](const QString &AStatus) { SyncProgress(AStatus); };
        if (TNotifyItems *items = Container()->NotifyItems()) {
            FNotifyItem = items->Add();
            // Starts hidden; SyncProgress shows the item while there is a status text and hides it
            // when the text is empty.
            FNotifyItem->SetVisible(false);
            FNotifyItem->SetImageIndex(TlvImage);
            FNotifyItem->SetBlink(true);
        }
        // The account goes into the sync object before the view is published through TlvRunning,
        // so whoever finds the view finds a sync that has been set up.
        ApplySyncSettings();
        if (TOrdersTable *orders = Orders()) {
            orders->SetWatchLastCancelledOrders(true);
            orders->SetWatchLastChangedLocationsAndPeriod(true);
        }
        TlvRunning = this;
    }
    ITlmUserSession *session = TableUserSession();
    TViewCell *cell = Container()->Columns(1)->AddCell();
    // Without a user session there are no rights to ask about, and the page is allowed.
    TViewItem *page = cell->Add(FormClassOf<TTravelLineSubForm>(), TlvCaption, TlvImage, 50,
                                !session || session->HasReadAccessItem(TlvAccessItem));
    page->ModuleDepending().NeedModule(ModuleChannelManager);
    TViewNode *node = AddNode(page);
    for (TTlmTable *table : {TravelLineRoomTypesTable, TravelLineServicesTable})
        if (table && table->Active()) {
            TViewItem *item = cell->Add(table);
            // The tables' pages are siblings of the settings page in the cell, but their nodes
            // hang under its node. Tables that are missing or inactive get neither.
            item->SetSiblingTo(page);
            AddNode(item, node);
        }
}

// Reads the three account values afresh each time. CreateNodes calls it at the start and
// StoreValue after each stored change, so the sync needs no restart to get a new login or
// password.
void TTravelLineView::ApplySyncSettings()
{
    if (!FSync)
        return;
    FSync->SetHotelCode(TlvValue(TlvHotelCode));
    FSync->SetUserName(TlvValue(TlvUserName));
    FSync->SetPassword(TlvValue(TlvPassword));
}

// The setting belongs to the computer, not to the user: this machine's identifier must stand in
// the stored list. A machine without an identifier counts as switched off.
bool TTravelLineView::MachineSyncEnabled()
{
    const QString machine = TlvMachineID();
    return !machine.isEmpty() && TlvMachineList().contains(machine);
}

void TTravelLineView::ChannelManagerSync()
{
    if (!FSync)
        return;
    try {
        // A false result means that an earlier run is still going; it is only logged, and no
        // second run is queued.
        if (!FSync->StartSynchronizeOrders())
            LogInfo(QStringLiteral("ChannelManagerSync.AlreadyRunning"));
    } catch (const std::exception &E) {
        // The exception is logged and shown here rather than passed on to the timer methods that
        // call this.
        LogErrorEx(QStringLiteral("ChannelManagerSync"), E);
        ApplicationHandleException();
    }
}

bool TTravelLineView::AutomaticRunAllowed() const
{
    if (!FSync || FSync->Busy())
        return false;
    // A box waiting for an answer holds the desk: the run waits for the
    // next tick rather than pile up behind it.
    return !QApplication::activeModalWidget() && !TProgress::Visible();
}

void TTravelLineView::FirstTimer()
{
    TView::FirstTimer();
    if (!FSync || !MachineSyncEnabled())
        return;
    LogInfo(QStringLiteral("ChannelManagerSync.First"));
    // Called before the test below, so the orders are marked as changed for all locations and the
    // whole period even when the first run has to wait for a later SeldomTimer tick.
    if (TOrdersTable *orders = Orders())
        orders->OrdersAllLocationsAndAllPeriodChanged();
    if (AutomaticRunAllowed())
        ChannelManagerSync();
}

void TTravelLineView::SeldomTimer()
{
    TView::SeldomTimer();
    if (!FSync || !MachineSyncEnabled())
        return;
    // A skipped run is not made up for separately; the next tick simply tries again.
    if (!AutomaticRunAllowed()) {
        LogInfo(QStringLiteral("ChannelManagerSync.Auto.Skipped"));
        return;
    }
    LogInfo(QStringLiteral("ChannelManagerSync.Auto"));
    ChannelManagerSync();
}

void TTravelLineView::SyncProgress(const QString &AStatus)
{
    // The item is missing when the module is off or the container has no notification items.
    if (!FNotifyItem)
        return;
    FNotifyItem->SetHint(AStatus);
    FNotifyItem->SetVisible(!AStatus.isEmpty());
}

QDialog *TTravelLineView::ErrorWindow() const
{
    return FErrorDialog;
}

void TTravelLineView::SyncErrors(const QStringList &AErrors, bool AIsConnectionError)
{
    const QString text =
        AIsConnectionError
            ? QStringLiteral("Не удалось обратиться к серверу TravelLine.\r\n\r\nЭто может быть "
                             "вызвано низким качеством соединения с интернетом или отсутствием "
                             "подключения к интернету. В последнем случае отключите "
                             "автоматическую синхронизацию с канал-менеджером TravelLine.")
            : QStringLiteral("Обнаружены ошибки или предупреждения при синхронизации данных с "
                             "канал-менеджером TravelLine.");
    // One window: a later error replaces what it shows and brings it up (a
    // window closed a moment ago goes on its own).
    if (FErrorDialog && FErrorDialog->isVisible()) {
        // The open window is reused, so a run of failures does not pile up windows. FErrorForm is
        // used only under the visibility test above, since the form may be gone once its window
        // has closed.
        FErrorForm->SetText(text);
        FErrorForm->FillMemo(AErrors);
        FErrorDialog->raise();
        FErrorDialog->activateWindow();
        return;
    }
    TMemoFormParams params;
    ClearMemoFormParams(params);
    // Set after ClearMemoFormParams, which prepares the whole structure first. The window is
    // asynchronous so that an error from a background run does not stop the desk until it is
    // answered.
    params.Options = mfoAsync;
    auto *form = new TMemoForm(TlvCaption, false, text, &params);
    form->FillMemo(AErrors);
    FErrorForm = form;
    FErrorDialog = form->Form();
    form->Show(true);
}

// ---------------------------------------------------------------- the sheet

TTravelLineSubForm::TTravelLineSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("TravelLineSubForm"));
    setFont(QApplication::font());
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    ITlmUserSession *session = TableUserSession();
    // Read-only means a session that lacks the write right; with no session at all the sheet can
    // be edited.
    FReadOnly = session && !session->HasWriteAccessItem(TlvAccessItem);
    QFont larger = font();
    larger.setPointSizeF(larger.pointSizeF() + 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 28, 24, 16);
    outer->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    auto *holder = new QHBoxLayout;
    holder->addLayout(column);
    holder->addStretch(1);
    outer->addLayout(holder);
    outer->addStretch(1);

    auto *info = new QLabel(QStringLiteral("Настройки интеграции с канал-менеджером."), this);
    QFont header = font();
    header.setPointSizeF(header.pointSizeF() + 3);
    info->setFont(header);
    column->addWidget(info);

    auto *service = new QFormLayout;
    cbService = new QComboBox(this);
    cbService->addItem(QStringLiteral("TravelLine"));
    cbService->setCurrentIndex(0);
    cbService->setFont(larger);
    cbService->setMinimumWidth(260);
    service->addRow(QStringLiteral("Сервис"), cbService);
    column->addLayout(service);

    auto *gb1 = new QGroupBox(QStringLiteral("Аккаунт TravelLine"), this);
    auto *account = new QGridLayout(gb1);
    account->setHorizontalSpacing(12);
    edHotelCode = new QLineEdit(gb1);
    edHotelCode->setObjectName(QStringLiteral("edHotelCode"));
    edHotelCode->setFont(larger);
    edUserName = new QLineEdit(gb1);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edUserName->setFont(larger);
    edPassword = new QLineEdit(gb1);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setFont(larger);
    // The edit shows asterisks only; a new password comes in through the button's dialog.
    edPassword->setReadOnly(true);
    btSetPassword = new QPushButton(QStringLiteral("Ввести пароль..."), gb1);
    account->addWidget(new QLabel(QStringLiteral("Код отеля"), gb1), 0, 0);
    account->addWidget(edHotelCode, 0, 1);
    im1 = new QLabel(gb1);
    im1->setObjectName(QStringLiteral("im1"));
    im1->setToolTip(TravelLineSiteURL());
    im1->setPixmap(TlvPicture(32, devicePixelRatioF()));
    new TClickFilter(im1, [] { OpenDocument(TravelLineSiteURL()); });
    // Spans the first two rows, so the picture stands beside both the hotel code and the note
    // under it.
    account->addWidget(im1, 0, 2, 2, 1, Qt::AlignCenter);
    account->addWidget(
        TlvNote(QStringLiteral("Чтобы узнать ваш код отеля, обратитесь в службу поддержки TravelLine."),
                gb1),
        1, 1);
    account->addWidget(new QLabel(QStringLiteral("Логин"), gb1), 2, 0);
    account->addWidget(edUserName, 2, 1);
    account->addWidget(new QLabel(QStringLiteral("Пароль"), gb1), 3, 0);
    account->addWidget(edPassword, 3, 1);
    account->addWidget(btSetPassword, 3, 2);
    column->addWidget(gb1);

    auto *gb2 = new QGroupBox(QStringLiteral("Полная синхронизация"), this);
    auto *resync = new QVBoxLayout(gb2);
    resync->addWidget(TlvNote(
        QStringLiteral("Нажмите эту кнопку после изменения настроек канал-менеджера TravelLine, "
                       "после изменения категорий номеров или перечня номеров, после изменения "
                       "прайсов либо после отсутствия соединения с сервером TravelLine."),
        gb2));
    auto *resyncRow = new QHBoxLayout;
    btResync = new QPushButton(QStringLiteral("Синхронизировать"), gb2);
    btResync->setToolTip(
        QStringLiteral("Синхронизировать все данные по доступности номеров, ценам и др."));
    btResync->setMinimumHeight(40);
    btResync->setMinimumWidth(190);
    QIcon resyncIcon;
    // One pixmap for each common screen ratio (16, 24, 32 and 48 device pixels), so that the icon
    // has a sharp one to choose on a scaled display.
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0})
        resyncIcon.addPixmap(TlvPicture(16, ratio));
    btResync->setIcon(resyncIcon);
    resyncRow->addWidget(btResync);
    auto *options = new QVBoxLayout;
    cbRoomTypePrices = new QCheckBox(QStringLiteral("Прайсы на номера"), gb2);
    cbServicePrices = new QCheckBox(QStringLiteral("Прайсы на услуги"), gb2);
    cbLivingParts = new QCheckBox(QStringLiteral("Доступность номеров"), gb2);
    for (QCheckBox *box : {cbRoomTypePrices, cbServicePrices, cbLivingParts}) {
        // Ticked before the signal is connected, so cbResyncOptionClick does not run while the
        // later boxes are still being made; the button starts enabled, which fits three ticked
        // boxes.
        box->setChecked(true);
        options->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { cbResyncOptionClick(); });
    }
    resyncRow->addSpacing(16);
    resyncRow->addLayout(options);
    resyncRow->addStretch(1);
    resync->addLayout(resyncRow);
    column->addWidget(gb2);

    auto *gb3 = new QGroupBox(QStringLiteral("Автоматическая синхронизация"), this);
    auto *automatic = new QVBoxLayout(gb3);
    cbEnabled = new QCheckBox(QStringLiteral("Проверка новых заказов каждые 5 минут"), gb3);
    automatic->addWidget(cbEnabled);
    automatic->addWidget(TlvNote(
        QStringLiteral("Включите этот флаг, если требуется автоматическая синхронизация заказов с "
                       "сервером TravelLine."),
        gb3));
    automatic->addWidget(TlvNote(
        QStringLiteral("Внимание! Настройка задается отдельно для каждого компьютера организации. "
                       "Рекомендуется включить флаг только на одном компьютере (обычно, компьютер "
                       "администратора)."),
        gb3));
    column->addWidget(gb3);
    for (QGroupBox *group : {gb1, gb2, gb3})
        group->setMaximumWidth(640);

    // Only the controls that change stored settings are blocked.
    if (FReadOnly) {
        cbEnabled->setEnabled(false);
        btSetPassword->setEnabled(false);
        edHotelCode->setReadOnly(true);
        edUserName->setReadOnly(true);
    }
    // Two triggers share each handler: the filter catches the loss of focus, and editingFinished
    // also catches Enter while the focus stays. When both come for one exit, the second finds the
    // value already stored and StoreValue returns without writing.
    new TlvExitFilter(edHotelCode, [this] { edHotelCodeExit(); });
    new TlvExitFilter(edUserName, [this] { edUserNameExit(); });
    connect(edHotelCode, &QLineEdit::editingFinished, this, [this] { edHotelCodeExit(); });
    connect(edUserName, &QLineEdit::editingFinished, this, [this] { edUserNameExit(); });
    // The slots are wrapped because Qt does not support exceptions passing through its signal and
    // event dispatch.
    connect(btSetPassword, &QPushButton::clicked, this,
            [this] { RunHandlingExceptions([this] { btSetPasswordClick(); }); });
    // clicked, not toggled: ShowValues calls setChecked, which would fire toggled and store the
    // setting again.
    connect(cbEnabled, &QCheckBox::clicked, this,
            [this] { RunHandlingExceptions([this] { cbEnabledClick(); }); });
    connect(btResync, &QPushButton::clicked, this,
            [this] { RunHandlingExceptions([this] { btResyncClick(); }); });
}

TTravelLineSubForm::~TTravelLineSubForm()
{
    if (FFormShowing) {
        // An exception leaving a destructor would end the program, so it is only logged here.
        try {
            SetFormShowing(false);
        } catch (const std::exception &E) {
            LogException(E);
        }
    }
}

void TTravelLineSubForm::Listen(bool AOn)
{
    TGeneralValuesTable *values = GeneralValues();
    // FListening keeps each IncRefCount matched by one DecRefCount, however often the same state
    // is asked for. Without the table nothing changes, and a later call can still start the
    // listening.
    if (!values || AOn == FListening)
        return;
    const TItfNotifyEvent listener =
        TItfNotifyEvent::Make(this, 1, [this](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
            // A notice that arrives during the sheet's own write or fill is ignored; any other
            // change of the table refills the sheet.
            if (ANotify == TlmTableNotifyChanges && FLockCount == 0)
                ShowValues();
        });
    if (AOn) {
        // The reference is taken before registering and given back after unregistering, so the
        // table is held for the whole time the sheet listens.
        values->IncRefCount();
        values->RegisterListener(listener);
    } else {
        values->UnregisterListener(listener);
        values->DecRefCount();
    }
    FListening = AOn;
}

void TTravelLineSubForm::SetFormShowing(bool AValue)
{
    if (AValue == FFormShowing)
        return;
    FFormShowing = AValue;
    if (AValue) {
        Listen(true);
        ShowValues();
    } else {
        Listen(false);
        edHotelCodeExit();
        edUserNameExit();
    }
}

void TTravelLineSubForm::ShowValues()
{
    // A counter rather than a flag, so that one locked stretch can run inside another; while it is
    // above zero the exit handlers store nothing.
    ++FLockCount;
    cbEnabled->setChecked(TTravelLineView::MachineSyncEnabled());
    edHotelCode->setText(TlvValue(TlvHotelCode));
    edUserName->setText(TlvValue(TlvUserName));
    // One asterisk for each character: a six-character password shows as ******, and an unset one
    // leaves the edit empty.
    edPassword->setText(QString(TlvValue(TlvPassword).size(), u'*'));
    --FLockCount;
}

void TTravelLineSubForm::StoreValue(const QString &AKey, const QString &AValue)
{
    TGeneralValuesTable *values = GeneralValues();
    if (!values || !values->Active())
        return;
    // Leaving an edit without changing it ends here, with no write and no new settings for the
    // sync.
    if (values->GetValues(AKey) == AValue)
        return;
    // SetValues makes the table notify its listeners. Without the lock ShowValues would run at
    // once and replace text typed in another edit that is not stored yet. The lock is released on
    // the failing path too; otherwise the sheet would stop refilling and storing.
    ++FLockCount;
    try {
        values->SetValues(AKey, AValue);
    } catch (...) {
        --FLockCount;
        throw;
    }
    --FLockCount;
    // With no running view the value is just stored; CreateNodes reads it when a view is made.
    if (TTravelLineView *view = TTravelLineView::Running())
        view->ApplySyncSettings();
}

void TTravelLineSubForm::edHotelCodeExit()
{
    // Before the sheet is first shown its edits are still empty, and storing them would wipe the
    // saved code; the login's handler has the same guard.
    if (FLockCount > 0 || FReadOnly || !FFormShowing)
        return;
    RunHandlingExceptions([this] { StoreValue(TlvHotelCode, edHotelCode->text()); });
}

void TTravelLineSubForm::edUserNameExit()
{
    if (FLockCount > 0 || FReadOnly || !FFormShowing)
        return;
    RunHandlingExceptions([this] { StoreValue(TlvUserName, edUserName->text()); });
}

void TTravelLineSubForm::btSetPasswordClick()
{
    if (FReadOnly)
        return;
    QString password;
    if (!SetPasswordFormExecute(password))
        return;
    StoreValue(TlvPassword, password);
    // The store ran under the lock, so the change notice did not refill the sheet and the
    // asterisks are renewed by hand. When the dialog is cancelled or the store raises, the old
    // ones stay.
    edPassword->setText(QString(password.size(), u'*'));
}

void TTravelLineSubForm::cbEnabledClick()
{
    if (FLockCount > 0 || FReadOnly)
        return;
    const QString machine = TlvMachineID();
    if (machine.isEmpty())
        return;
    // Only this machine's entry changes, the other computers keep theirs. With "A1,B2" stored,
    // ticking the box on C3 gives "A1,B2,C3", and clearing it on B2 gives "A1".
    QStringList list = TlvMachineList();
    if (cbEnabled->isChecked()) {
        if (!list.contains(machine))
            list << machine;
    } else {
        list.removeAll(machine);
    }
    try {
        StoreValue(TlvMachines, list.join(u','));
    } catch (...) {
        // The click has already changed the box, so after a failed store it is set back to what
        // the table holds before the error goes on.
        ShowValues();
        throw;
    }
}

void TTravelLineSubForm::cbResyncOptionClick()
{
    // At least one kind of data must be ticked, so a full synchronisation is never started with
    // nothing to send.
    btResync->setEnabled(cbRoomTypePrices->isChecked() || cbServicePrices->isChecked() ||
                         cbLivingParts->isChecked());
}

void TTravelLineSubForm::btResyncClick()
{
    LogInfo(QStringLiteral("TravelLineSubForm.ResyncClick"));
    TTravelLineView *view = TTravelLineView::Running();
    // There is no sync object when the module is off or the view has been terminated, and the
    // click then does nothing.
    if (!view || !view->Sync())
        return;
    // The closing message appears only on a true result; on false nothing more is shown from here.
    if (TravelLineFullResync(view->Sync(), cbRoomTypePrices->isChecked(),
                             cbServicePrices->isChecked(), cbLivingParts->isChecked()))
        MessageBoxHint(QStringLiteral("Выполнение завершено"));
}

// ---------------------------------------------------------------- registering

void RegisterTravelLineView()
{
    // Registers the class whether or not the module is on; that is tested later, when the view
    // creates its nodes and fills its access items.
    RegisterView(TlvOrder, ViewClassOf<TTravelLineView>());
}
