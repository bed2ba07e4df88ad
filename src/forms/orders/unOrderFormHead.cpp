// The order dialog's head: period, state, items, guests, places and agent.
#include "forms/orders/unOrderForm.h"
#include "engine/tables/unTemplates.h"
#include "forms/print/unPrintByTemplate.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baComEdit.h"
#include "documents/unFMSNotify.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBindClasses.h"
#include "forms/binds/unRefBinds.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/edit/unEditForm.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/bso/unOrderBSOSubForm.h"
#include "forms/orders/unClientToItemsAssocsForm.h"
#include "forms/orders/unOrderCancelForm.h"
#include "forms/orders/unOrderItemsPicker.h"
#include "forms/pickers/unSelectClient.h"
#include "model/persons/unBuildingsTables.h"
#include "orders/operations/unExportXMLForFMS.h"
#include "orders/operations/unOrdersProlong.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unRoomsTables.h"
#include "shell/unDateForms.h"
#include "shell/unGlobal.h"
#include "shell/unPopupForms.h"
#include "shell/unPostProc.h"
#include "controls/images/baImageList.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QFileInfo>
#include <QRadioButton>
#include <QToolButton>

#include <iterator>

namespace
{

constexpr int kOfhModuleClients = 16777216;
constexpr int kOfhModulePromouters = 8388607;
constexpr int kOfhModuleCleaning = 8;
constexpr int kOfhModuleXMLForFMS = 256;
// Picture number for the notice commands in the guests' menu; the other commands there pass -1
// instead.
constexpr int kOfhNoticeImage = 6;

// Indexed by the state's ID, in the order of the loop in BuildHead that fills FStateRadios. A new
// state needs an entry here and a larger bound in that loop. The texts are UTF-8 and go through
// fromUtf8.
const char *const kOfhStateHints[7] = {
    "Позиции забронированы",
    "Заказ начался",
    "Позиции заняты для ремонта или обслуживания",
    "Клиент отменил заказ",
    "Заказ завершился",
    "Нужно связаться с клиентом и перевести заказ в статус Бронь",
    "Заказ будет автоматически удален через несколько часов",
};

// Makes the widget's own font one point larger. A width computed from fontMetrics() after this
// call is measured with the larger font, so the order of the two calls matters.
void OfhEnlarge(QWidget *AWidget)
{
    QFont font = AWidget->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    AWidget->setFont(font);
}

QToolButton *OfhToolButton(QWidget *AParent, const QString &AText, const QString &AHint,
                           bool ACheckable)
{
    auto *b = new QToolButton(AParent);
    b->setText(AText);
    b->setToolTip(AHint);
    b->setCheckable(ACheckable);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The order's item in the items list: its 24-pixel image.
class TOrderItemIDObject : public TIDObject
{
public:
    using TIDObject::TIDObject;
    // Left empty when the room's record was not found; otherwise copied from the room in
    // OnFillIDObjectByCurrent.
    TVariant Image24Index;
};

} // namespace

// Creates the head's widgets in one six-row grid: period, states, items, guests, places with
// agent, notes. Controls that do not apply to the order's kind or to the modules switched on are
// still created and then hidden, because ReadHead and the change handlers use many of them without
// a null check. Without an orders table the date captions fall back to fixed texts, and the items
// list and the notes are not set up.
void TOrderForm::BuildHead()
{
    TOrdersTable *orders = Orders();
    FHead = new QWidget;
    FHead->setMinimumWidth(830);
    auto *grid = new QGridLayout(FHead);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Decides only whether the time edits are shown; they are created either way.
    const bool hourly = OrderModuleOn(ModuleHourlyOrders);
    const bool itemsKind = FModel.Kind == okItems;

    // ---- period
    auto *period = new QHBoxLayout;
    period->setSpacing(6);
    // The font is enlarged before the width is measured, so the fixed width fits the larger
    // digits. The added 44 pixels leave space beyond the text itself.
    auto makeDate = [&](const QString &AHint) {
        auto *edit = new TDateEdit(FHead);
        edit->setDate(QDateFromDate(LocalDateToday()));
        edit->setToolTip(AHint);
        OfhEnlarge(edit);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 44);
        return edit;
    };
    FDateFrom = makeDate(orders ? orders->DateFrom()->Caption() : QStringLiteral("Дата заезда"));
    FDateTo = makeDate(orders ? orders->DateTo()->Caption() : QStringLiteral("Дата выезда"));
    FDash = new QLabel(QStringLiteral("–"), FHead);
    auto makeTime = [&](const QString &AHint) {
        auto *edit = new TComEdit(FHead);
        SetupHourEdit(edit);
        edit->setToolTip(AHint);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 44);
        OfhEnlarge(edit);
        return edit;
    };
    FTimeFrom = makeTime(orders ? orders->TimeFrom()->Caption() : QString());
    FTimeTo = makeTime(orders ? orders->TimeTo()->Caption() : QString());
    const QString now = QStringLiteral("Установить текущее время");
    FFastStart = OfhToolButton(FHead, QStringLiteral("Сейчас"), now, false);
    FFastFinish = OfhToolButton(FHead, QStringLiteral("Сейчас"), now, false);
    FAutoProlong = OfhToolButton(FHead, QStringLiteral("Продлять"),
                                 QStringLiteral("Продлять этот заказ автоматически"), true);
    period->addWidget(FDateFrom);
    period->addWidget(FTimeFrom);
    period->addWidget(FFastStart);
    period->addWidget(FDash);
    period->addWidget(FDateTo);
    period->addWidget(FTimeTo);
    period->addWidget(FFastFinish);
    period->addWidget(FAutoProlong);
    period->addStretch();
    // Tab goes through the period as it reads: the arrival with its time and
    // "Сейчас", then the departure's (the edits were made in another order).
    QWidget *const periodOrder[] = {FDateFrom, FTimeFrom,   FFastStart,  FDateTo,
                                    FTimeTo,   FFastFinish, FAutoProlong};
    for (size_t i = 1; i < std::size(periodOrder); ++i)
        QWidget::setTabOrder(periodOrder[i - 1], periodOrder[i]);
    FCleaningWarn = new QLabel(QStringLiteral("Внимание! Идет уборка."), FHead);
    QPalette warn = FCleaningWarn->palette();
    warn.setColor(QPalette::WindowText, QColor(255, 113, 113));
    FCleaningWarn->setPalette(warn);
    FCleaningWarn->hide();
    period->addWidget(FCleaningWarn);
    grid->addLayout(period, 0, 0, 1, 3);
    // Only an order of kind okItems shows a period. The two buttons for the current moment are not
    // listed here, since their visibility is derived further down from that of the date edits.
    if (!itemsKind) {
        for (QWidget *w : {static_cast<QWidget *>(FDateFrom), static_cast<QWidget *>(FDateTo),
                           static_cast<QWidget *>(FDash), static_cast<QWidget *>(FAutoProlong),
                           static_cast<QWidget *>(FTimeFrom), static_cast<QWidget *>(FTimeTo)})
            w->hide();
    } else if (!hourly) {
        // Hiding the times is more than cosmetic: ReadHead takes a hidden time edit as an empty
        // text, so the model gets no time of day.
        FTimeFrom->hide();
        FTimeTo->hide();
    }
    if (!orders || !orders->AutoProlong()->Active())
        FAutoProlong->hide();
    // isVisibleTo(FHead) asks whether the edit would show once the head does, so it gives the
    // right answer here, before the window is on screen, where isVisible() would be false. It has
    // to run after the hide() calls above.
    FFastStart->setVisible(FDateFrom->isVisibleTo(FHead) &&
                           GlobalSettings().OrderFormFastStartButton);
    FFastFinish->setVisible(FDateTo->isVisibleTo(FHead) &&
                            GlobalSettings().OrderFormFastFinishButton);
    // Connected after the initial dates are set, so filling in today's date does not reach
    // DateChanged.
    connect(FDateFrom, &TDateEdit::dateChanged, this, [this] { DateChanged(FDateFrom); });
    connect(FDateTo, &TDateEdit::dateChanged, this, [this] { DateChanged(FDateTo); });
    connect(FTimeFrom, &QLineEdit::textChanged, this, [this] { TimeChanged(); });
    connect(FTimeTo, &QLineEdit::textChanged, this, [this] { TimeChanged(); });
    // Writes through the edits, so a real change of value runs DateChanged and TimeChanged as if
    // the user had typed it. The time is filled in only when its edit is in use.
    connect(FFastStart, &QToolButton::clicked, this, [this] {
        FDateFrom->setDate(QDateFromDate(LocalDateToday()));
        if (FTimeFrom->isVisibleTo(FHead))
            FTimeFrom->setText(OrderTimeText(TimeOf(LocalDateTimeNow())));
    });
    connect(FFastFinish, &QToolButton::clicked, this, [this] {
        FDateTo->setDate(QDateFromDate(LocalDateToday()));
        if (FTimeTo->isVisibleTo(FHead))
            FTimeTo->setText(OrderTimeText(TimeOf(LocalDateTimeNow())));
    });
    // The clicked signal comes from the user, not from setChecked, so loading an order does not
    // mark it as changed here. The additions tab is updated because its visibility depends on this
    // button.
    connect(FAutoProlong, &QToolButton::clicked, this, [this] {
        Changed();
        UpdateAdditsTab();
    });

    // ---- state
    auto *states = new QGridLayout;
    states->setHorizontalSpacing(14);
    states->setVerticalSpacing(4);
    int shown = 0;
    // The caption and the active flag come from the State field's enumeration when it has an item
    // for this ID; otherwise the built-in caption is used and the state counts as active.
    for (int state = 0; state < 7; ++state) {
        QString caption = OrderStateCaptionWord(state);
        bool active = true;
        if (orders)
            if (const TEnumItem *item = orders->State()->Enum().ItemByID(state)) {
                caption = item->Caption();
                active = item->Active();
            }
        auto *radio = new QRadioButton(caption, FHead);
        radio->setToolTip(QString::fromUtf8(kOfhStateHints[state]));
        if (Global())
            radio->setIcon(QIcon(QPixmap::fromImage(
                Global()->iml16()->Image(TOrdersTable::GetImageIndexEx(state)))));
        FStateRadios[state] = radio;
        // The active flag is honoured for these two states alone; the others keep their radio even
        // when their enumeration item is inactive.
        if ((state == osUnprocessed || state == osTemporary) && !active)
            radio->hide();
        if (state == osRepair && !itemsKind)
            radio->hide();
        // Hidden radios take no cell, so the grid has no gaps. Cells go by the number shown so
        // far, four to a row: the sixth visible radio has shown = 5 and lands in row 1, column 1.
        // Hidden ones stay in FStateRadios, so indexing by state still works.
        if (!radio->isHidden()) {
            states->addWidget(radio, shown / 4, shown % 4);
            ++shown;
        }
        // Fires for changes made by code as well as by the user, and also for the radio being
        // switched off, hence the AOn test. A raised FLockCount lets code set the state without
        // the handlers running.
        connect(radio, &QRadioButton::toggled, this, [this](bool AOn) {
            if (AOn && FLockCount == 0)
                StateClicked();
        });
        // Fires for the user's clicks only, and Qt emits it after toggled. StateClicked has
        // therefore already stored the previous state when StateChosenByUser asks its questions.
        connect(radio, &QRadioButton::clicked, this, [this] {
            if (FLockCount == 0)
                StateChosenByUser();
        });
    }
    // The radios are already connected, so with FLockCount at 0 this would run StateClicked and
    // then UpdateVisibility, which uses guest and agent widgets created further below. The head
    // must therefore be built with FLockCount raised.
    FStateRadios[osReserved]->setChecked(true);
    // Column 4 lies beyond the four used ones and takes the spare width, which keeps the radios
    // together on the left.
    states->setColumnStretch(4, 1);
    grid->addLayout(states, 1, 0, 1, 3);

    // ---- items
    const TOrderItemsButtons buttons = OrderItemsButtons(GlobalSettings().OrderFormSelectItemsButton);
    FItemsLabel = new QLabel(QStringLiteral("Позиции"), FHead);
    FItems = new TRefsSubForm(FHead);
    TEditRefsFormOptions itemOptions = erfUnique;
    if (buttons.ListDeleteButton)
        itemOptions |= erfUseDeleteButton;
    // The factory makes each entry a TOrderItemIDObject. The static_cast in
    // OnFillIDObjectByCurrent below relies on that, so the two must change together.
    if (orders)
        FItems->InitializeEx(Rooms(), nullptr, Global() ? Global()->iml16() : nullptr,
                             [](const TID &AID) { return new TOrderItemIDObject(AID); },
                             Rooms() ? Rooms()->EditFormExecute() : TEditFormExecute(),
                             QStringLiteral("Выберите позиции"), itemOptions);
    FItems->setMinimumHeight(60);
    FItems->setMaximumHeight(96);
    FSelectItems = new QPushButton(QStringLiteral("Выбрать"), FHead);
    FSelectItems->setToolTip(QStringLiteral("Выбрать позиции..."));
    FAddItems = new QPushButton(QStringLiteral("Добавить"), FHead);
    FAddItems->setToolTip(QStringLiteral("Добавить позиции..."));
    FDeleteItem = new QPushButton(QStringLiteral("Удалить"), FHead);
    FDeleteItem->setToolTip(QStringLiteral("Удалить выбранную позицию"));
    auto *itemButtons = new QVBoxLayout;
    itemButtons->setSpacing(6);
    itemButtons->addWidget(FSelectItems);
    itemButtons->addWidget(FAddItems);
    itemButtons->addWidget(FDeleteItem);
    itemButtons->addStretch();
    FSelectItems->setVisible(buttons.Select);
    FAddItems->setVisible(buttons.Add);
    FDeleteItem->setVisible(buttons.Delete);
    grid->addWidget(FItemsLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(FItems, 2, 1);
    grid->addLayout(itemButtons, 2, 2);
    FItems->AddCommand(QStringLiteral("Соответствия позиций..."), -1,
                       [this] { ItemsAssocsClicked(); });
    FItems->AddCommand(QStringLiteral("Переселение..."), -1, [this] { ResettleClicked(); });
    // The command exists only when a hook is installed, so FShowInMatrix can stay null and
    // UpdateItemsCommands tests it. With several items selected the first one is passed.
    if (OrderFormHooks().ShowInMatrix)
        FShowInMatrix = FItems->AddCommand(QStringLiteral("Показать в Сводке"), -1, [this] {
            const TIDs selected = FItems->SelectedIDs();
            if (!selected.isEmpty())
                OrderFormHooks().ShowInMatrix(FEditWindow->RecordID(), selected.first());
        });
    FItems->OnChanged = [this](TRefsSubForm *) { ItemsChanged(); };
    // The deleting and deleted handlers work as a pair: the first remembers the selected IDs in
    // FDeletingItems, the second uses them to clean up the guests' associations.
    FItems->OnDeletingUI = [this](TRefsSubForm *) { ItemsDeleting(); };
    FItems->OnDeletedUI = [this](TRefsSubForm *) { ItemsDeleted(); };
    FItems->OnUpdateCommands = [this](TRefsSubForm *) { UpdateItemsCommands(); };
    // Replaces the list's own choice of records with the form's item picker. Clearing AIDs on a
    // cancelled pick leaves nothing to add, and AHandled is set in both cases.
    FItems->OnSelectToAdd = [this](TRefsSubForm *, TIDs &AIDs, bool &AHandled) {
        AHandled = true;
        if (!SelectItems(true, {}, AIDs))
            AIDs.clear();
    };
    // Builds an item's caption from the current room record by adding prefixes. The building is
    // added last and so stands first: room "12" of type "Standard" in building "North" reads
    // "North – Standard – 12". A missing type or building just drops its part.
    FItems->OnFillIDObjectByCurrent = [](TRefsSubForm *, bool AFound, TIDObject *AObject,
                                         QString &ACaption) {
        auto *item = static_cast<TOrderItemIDObject *>(AObject);
        TRoomsTable *rooms = Rooms();
        if (!AFound || !rooms) {
            item->Image24Index = TVariant();
            return;
        }
        item->Image24Index = rooms->Image24Index()->AsVariant();
        if (!rooms->RoomType()->ID()->IsNull())
            ACaption = rooms->RoomType()->Name()->Value() + QStringLiteral(" – ") + ACaption;
        if (rooms->Filial()->Active() && !rooms->Filial()->IsNull())
            if (TFilialsTable *buildings = Buildings()) {
                // Locate moves the buildings table's current record and CurrentDisplayName reads
                // it, so both calls stay under the same lock.
                TTableReadLock lock(buildings);
                if (buildings->Locate(rooms->Filial()->Value()))
                    ACaption = buildings->CurrentDisplayName() + QStringLiteral(" – ") + ACaption;
            }
    };
    // An item's picture number counts in the 24-pixel pictures of the
    // records, 0 meaning "no picture of its own": the list's 16-pixel images
    // show the rooms' icon for it (image 0 there is "add").
    FItems->OnGetDrawData = [](TRefsSubForm *, TIDObject *, QString &, int &AImageIndex) {
        TRoomsTable *rooms = Rooms();
        AImageIndex = rooms ? rooms->ImageIndex() : -1;
    };
    connect(FSelectItems, &QPushButton::clicked, this, [this] { SelectItemsClicked(); });
    connect(FAddItems, &QPushButton::clicked, this, [this] { FItems->AddUI(false); });
    connect(FDeleteItem, &QPushButton::clicked, this, [this] { FItems->DeleteUI(); });
    // Other kinds of order keep the list, but hidden: ReadHead still reads its value, and the date
    // handlers use FItems to tell whether the head is far enough built.
    if (!itemsKind)
        for (QWidget *w : {static_cast<QWidget *>(FItemsLabel), static_cast<QWidget *>(FItems),
                           static_cast<QWidget *>(FSelectItems), static_cast<QWidget *>(FAddItems),
                           static_cast<QWidget *>(FDeleteItem)})
            w->hide();

    // ---- guests
    FClientsLabel = new QLabel(QStringLiteral("Клиенты"), FHead);
    FClients = new TRefsSubForm(FHead);
    // The factory gives the list TOrderClientIDObject entries; the casts from TIDObject throughout
    // this form depend on it.
    if (::Clients())
        FClients->InitializeEx(::Clients(), nullptr, Global() ? Global()->iml16() : nullptr,
                               [](const TID &AID) { return new TOrderClientIDObject(AID); },
                               ::Clients()->EditFormExecute(), QStringLiteral("Выберите клиента"),
                               erfUnique | erfArrangeImportant);
    FClients->setMinimumHeight(60);
    FClients->setMaximumHeight(96);
    FAddClient = new QPushButton(QStringLiteral("Добавить"), FHead);
    FAddClient->setToolTip(QStringLiteral("Добавить клиента..."));
    grid->addWidget(FClientsLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(FClients, 3, 1);
    auto *clientButtons = new QVBoxLayout;
    clientButtons->addWidget(FAddClient);
    clientButtons->addStretch();
    grid->addLayout(clientButtons, 3, 2);
    FApplyClientDiscount = FClients->AddCommand(QStringLiteral("Применить скидку клиента..."), -1,
                                                [this] { DiscountClicked(true); });
    // One command per template of the group "ClientOrder".
    if (TTemplateGroup *group = Templates().GroupByName(QStringLiteral("ClientOrder"))) {
        QStringList files;
        for (const TUserTemplateFile &f : group->GetUserTemplateFiles())
            files << f.FileName;
        if (!files.isEmpty())
            FClients->AddCommandSeparator();
        for (const QString &file : SortedTemplateFiles(files)) {
            QAction *command =
                FClients->AddCommand(QFileInfo(file).completeBaseName() + QStringLiteral("..."), -1,
                                     [this, file] { PrintClientOrderClicked(file); });
            command->setToolTip(file);
            FPrintClientOrders << command;
        }
    }
    if (OrderModuleOn(kOfhModuleXMLForFMS)) {
        FClients->AddCommandSeparator();
        FXMLFMS = FClients->AddCommand(QStringLiteral("Создать XML-файл для уведомления в ФМС "
                                                      "онлайн..."),
                                       -1, [this] { CreateXMLFMSClicked(); });
    }
    // The XML command has already brought a separator with it, so another one is added only when
    // that command is absent. Either way the notices below are set off from the templates by a
    // single separator.
    if (!FXMLFMS)
        FClients->AddCommandSeparator();
    // The numbers 0 to 3 passed by these commands select the notice in the switch of
    // PrintFMSNoticeClicked and must stay in step with it.
    FPrintFMSNotify = FClients->AddCommand(QStringLiteral("Уведомление о прибытии для ФМС"), kOfhNoticeImage,
                                           [this] { PrintFMSNoticeClicked(0); });
    FPrintFMSOutNotify = FClients->AddCommand(QStringLiteral("Уведомление об убытии для ФМС"), kOfhNoticeImage,
                                              [this] { PrintFMSNoticeClicked(1); });
    if (OrderModuleOn(ModuleFMSStaff)) {
        FPrintFMSHireNotify =
            FClients->AddCommand(QStringLiteral("Уведомление о заключении трудового договора для ФМС"),
                                 kOfhNoticeImage, [this] { PrintFMSNoticeClicked(2); });
        FPrintFMSDismissNotify =
            FClients->AddCommand(QStringLiteral("Уведомление о расторжении трудового договора для ФМС"),
                                 kOfhNoticeImage, [this] { PrintFMSNoticeClicked(3); });
    }
    // Adds one client at a time through the client picker. An accepted dialog with an empty ID
    // counts as a cancel.
    FClients->OnSelectToAdd = [](TRefsSubForm *, TIDs &AIDs, bool &AHandled) {
        AHandled = true;
        TID client;
        if (SelectClient(client) && !client.isEmpty())
            AIDs = {client};
        else
            AIDs.clear();
    };
    // When the record is not found the entry is left as it is, without calling the model.
    FClients->OnFillIDObjectByCurrent = [this](TRefsSubForm *, bool AFound, TIDObject *AObject,
                                               QString &) {
        if (AFound)
            FModel.FillClient(*static_cast<TOrderClientIDObject *>(AObject));
    };
    // Puts the discount before the name, so 10 gives "(10%) " and then the caption; a zero
    // discount adds nothing. The caption is joined after arg() has run, so a percent sign in a
    // name is not taken for a placeholder.
    FClients->OnGetDrawData = [](TRefsSubForm *, TIDObject *AObject, QString &AText,
                                 int &AImageIndex) {
        auto *client = static_cast<TOrderClientIDObject *>(AObject);
        AImageIndex = TClientsTable::GetImageIndexEx(client->IsCompany, client->BlackList);
        if (client->Discount != 0)
            AText = QStringLiteral("(%1%) ").arg(client->Discount) + AText;
    };
    FClients->OnAddedUI = [this](TRefsSubForm *) { ClientAdded(); };
    FClients->OnDeletedUI = [this](TRefsSubForm *) { ClientDeleted(); };
    FClients->OnUpdateCommands = [this](TRefsSubForm *) { UpdateClientsCommands(); };
    connect(FAddClient, &QPushButton::clicked, this, [this] { FClients->AddUI(false); });
    // This sets only the first appearance; UpdateVisibility decides again from the module, the
    // kind and the state whenever it runs.
    if (!OrderModuleOn(kOfhModuleClients))
        for (QWidget *w : {static_cast<QWidget *>(FClientsLabel), static_cast<QWidget *>(FClients),
                           static_cast<QWidget *>(FAddClient)})
            w->hide();

    // ---- places and agent
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    FPlacesLabel = new QLabel(QStringLiteral("Всего"), FHead);
    FPlaces = new TComEdit(FHead);
    // Without a validator any text is accepted, and ReadHead hands it to the model unparsed as
    // PlacesText.
    FPlaces->setValidator(nullptr);
    FPlaces->setToolTip(QStringLiteral("Всего мест (можно указать больше, чем число клиентов)"));
    FPlaces->setFixedWidth(FPlaces->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 24);
    OfhEnlarge(FPlaces);
    // textEdited, unlike textChanged, is not emitted by setText. ClientsChanged and PlacesExit can
    // therefore write the number themselves without starting PlacesChanged.
    connect(FPlaces, &QLineEdit::textEdited, this, [this] { PlacesChanged(); });
    connect(FPlaces, &QLineEdit::editingFinished, this, [this] { PlacesExit(); });
    FPromouterLabel = new QLabel(QStringLiteral("Агент"), FHead);
    FPromouter = new TComEdit(FHead);
    FPromouter->SetEditKind(ekDropDownItems);
    FPromouter->SetOptions(eoDropDownByF4 | eoDropDownByDoubleClick | eoDropDownByTyping |
                           eoFilterSubstring);
    FPromouter->setMinimumWidth(260);
    FPromoSalaryOnSale = OfhToolButton(
        FHead, QStringLiteral("Вознаграждение сразу"),
        QStringLiteral("Агент получает вознаграждение в момент оформления заказа"), true);
    row->addWidget(FPlacesLabel);
    row->addWidget(FPlaces);
    row->addSpacing(16);
    row->addWidget(FPromouterLabel);
    row->addWidget(FPromouter, 1);
    row->addWidget(FPromoSalaryOnSale);
    // Without the agent the row's room stays at its end, after the places.
    row->addStretch();
    grid->addLayout(row, 4, 0, 1, 3);
    // The names and FPromouterRecords are filled in the same pass, so a name's position in the
    // drop-down is also the position of its record. PromouterChanged looks the agent up that way;
    // sorting or filtering one list alone would pick the wrong agent.
    if (OrderModuleOn(kOfhModulePromouters) && Promouters()) {
        OfhEnlarge(FPromouter);
        TPromoutersTable *agents = Promouters();
        QStringList names;
        TTableReadLock lock(agents);
        for (agents->First(); !agents->Eof(); agents->Next()) {
            names << agents->CurrentDisplayName();
            FPromouterRecords << agents->Cur();
        }
        FPromouter->SetItems(names);
        // Connected after the items are set, so filling the list does not count as choosing an
        // agent.
        connect(FPromouter, &QLineEdit::textChanged, this, [this] { PromouterChanged(); });
    } else {
        FPromouterLabel->hide();
        FPromouter->hide();
    }
    if (!orders || !orders->PromoSalaryOnSale()->Active())
        FPromoSalaryOnSale->hide();
    connect(FPromoSalaryOnSale, &QToolButton::clicked, this, [this] {
        ReadHead();
        Changed();
        NeedUpdateCalc({nucPromoSalary});
    });

    // ---- marks and notes
    auto *notesHost = new QWidget(FHead);
    notesHost->setMinimumHeight(90);
    grid->addWidget(notesHost, 5, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    // The notes are bound straight to the record's fields through the window's binds, so ReadHead
    // does not read them.
    if (orders && FEditWindow->Binds()) {
        FNotesWrapper = new TWrapperDB(notesHost, FEditWindow->Binds(), woNoScrollBox);
        TMarksTable *marks = dynamic_cast<TMarksTable *>(orders->MarksTable());
        // Marks get a third of the width with the notes continuing the same row. Without a marks
        // table, or without manual marks for today, the notes take the full width.
        if (orders->Marks() && marks && marks->HasManualMarks(LocalDateToday())) {
            AddRefsFieldAsCheckList(FNotesWrapper, orders->Marks(), woWidthThird | woHeightFull);
            AddFieldAsMemo(FNotesWrapper, orders->Notes(),
                           woWidthFull | woHeightFull | woContinuesRow);
        } else if (orders->Notes()) {
            AddFieldAsMemo(FNotesWrapper, orders->Notes(), woWidthFull | woHeightFull);
        }
        // Runs once both fields have been added to the wrapper.
        FNotesWrapper->Render();
        notesHost->installEventFilter(this);
        notesHost->setObjectName(QStringLiteral("OrderNotesHost"));
    }
}

// ---------------------------------------------------------------- reading the controls

TDateTimePeriod TOrderForm::PickerPeriod() const
{
    return FModel.PeriodOrDefault();
}

// Copies the controls into FModel, so that the model's calculations and the caption use what is on
// screen. Most handlers call it before asking the model anything. While FLoadingCount is above
// zero it does nothing, so half-filled controls cannot overwrite the loaded values.
void TOrderForm::ReadHead()
{
    if (FLoadingCount > 0)
        return;
    FModel.DateFrom = DateFromQDate(FDateFrom->date());
    FModel.DateTo = DateFromQDate(FDateTo->date());
    // A time edit that is hidden in the head counts as empty whatever text it holds. The test is
    // against FHead, so it also holds while the window itself is not shown.
    FModel.TimeFromText = FTimeFrom && FTimeFrom->isVisibleTo(FHead) ? FTimeFrom->text() : QString();
    FModel.TimeToText = FTimeTo && FTimeTo->isVisibleTo(FHead) ? FTimeTo->text() : QString();
    FModel.Items = FItems->Value();
    QList<std::shared_ptr<TOrderClientIDObject>> clients;
    for (int i = 0; i < FClients->Count(); ++i) {
        auto *object = static_cast<TOrderClientIDObject *>(FClients->IDObjects(i));
        // The list owns its objects; the model keeps views of them.
        clients << std::shared_ptr<TOrderClientIDObject>(object, [](TOrderClientIDObject *) {});
    }
    // Because these pointers do not own anything, they are valid only while the list keeps its
    // entries. After entries are added or removed, ReadHead must run again before the model's
    // clients are used, as ClientAdded and ClientDeleted do first.
    FModel.Clients = clients;
    FModel.PlacesText = FPlaces->text();
    FModel.AutoProlong = FAutoProlong && FAutoProlong->isChecked();
    // With the button hidden the model keeps its stored value, unlike AutoProlong above, which is
    // read from the button even when hidden.
    if (FPromoSalaryOnSale && FPromoSalaryOnSale->isVisibleTo(FHead))
        FModel.PromoSalaryOnSale = FPromoSalaryOnSale->isChecked();
    FModel.OrderState = GetOrderState();
    // Months are tested first, then hours; days are the result when neither is checked or those
    // controls were not created.
    if (FPricePerMonth && FPricePerMonth->isChecked())
        FModel.TimeMode = otmMonths;
    else if (FPricePerHour && FPricePerHour->isChecked())
        FModel.TimeMode = otmHours;
    else
        FModel.TimeMode = otmDays;
    // The price number, the preliminary price and the loyalty card have optional controls; without
    // them the model's values stay as they were.
    if (FPriceNumberBind)
        FModel.PriceNumber = VarToIntOrZero(FPriceNumberBind->AsVariant());
    if (FPrePrice)
        FModel.PrePriceText = FPrePrice->text();
    if (FLoyaltyCardBind)
        FModel.LoyaltyCard = FLoyaltyCardBind->SelectedRecord();
}

void TOrderForm::ShowItems()
{
    FItems->SetValue(FModel.Items);
}

// Fills the list from the model. SetValue carries only the IDs, so each client's item associations
// are copied onto the new entry by position, which relies on the list keeping the order of
// FModel.Clients. ReadHead then points the model at the list's entries.
void TOrderForm::ShowClients()
{
    const QList<std::shared_ptr<TOrderClientIDObject>> stored = FModel.Clients;
    FClients->SetValue(FModel.ClientIDs());
    for (int i = 0; i < FClients->Count() && i < stored.size(); ++i) {
        auto *object = static_cast<TOrderClientIDObject *>(FClients->IDObjects(i));
        object->ClientToItemsAssocs = stored[i]->ClientToItemsAssocs;
    }
    ReadHead();
}

// ---------------------------------------------------------------- period, state, caption

void TOrderForm::NeedUpdateCalc(TNeedUpdateCalcs AReasons)
{
    ReadHead();
    // Once true, Showing stays true, even if the window is not showing at a later call.
    FModel.Showing = EditWindowShowing() || FModel.Showing;
    FModel.Appending = FEditWindow->Appending();
    FModel.NeedUpdateCalc(AReasons);
}

// Handles both date edits; only a moved start can shift the finish as well. The new period must be
// in the model, through ReadHead and UpdateCalcPeriod, before the recalculation is asked for.
void TOrderForm::DateChanged(QObject *ASender)
{
    // FItems is still null while the head is being built, and ReadHead below would use it.
    if (FLockCount > 0 || !FItems)
        return;
    if (ASender == FDateFrom) {
        const TDateTime to = OrderFinishAfterStartMoved(DateFromQDate(FDateFrom->date()),
                                                        DateFromQDate(FDateTo->date()));
        if (to != DateFromQDate(FDateTo->date())) {
            // The lock stops the finish edit's own dateChanged from running this handler again, so
            // moving the start leads to one recalculation and not two.
            ++FLockCount;
            FDateTo->setDate(QDateFromDate(to));
            --FLockCount;
        }
    }
    Changed();
    ReadHead();
    FModel.UpdateCalcPeriod();
    UpdateCaption();
    UpdateCleaningWarning();
    // A changed date affects the living, the services and the promo codes, while a changed time in
    // TimeChanged asks for the living alone.
    NeedUpdateCalc({nucLiving, nucServices, nucPromoCodes});
}

void TOrderForm::TimeChanged()
{
    if (FLockCount > 0 || !FItems)
        return;
    Changed();
    ReadHead();
    FModel.UpdateCalcPeriod();
    UpdateCaption();
    NeedUpdateCalc({nucLiving});
}

void TOrderForm::StateClicked()
{
    // Must come first: FModel.OrderState still holds the old state here, and ReadHead, which
    // UpdateCaption calls below, overwrites it with the newly checked one. StateChosenByUser
    // relies on the value saved here.
    FModel.PrevOrderState = FModel.OrderState;
    FModel.OrderState = GetOrderState();
    Changed();
    UpdateVisibility();
    UpdateCaption();
    if (FEditWindow && Global())
        FEditWindow->setWindowIcon(QIcon(QPixmap::fromImage(
            Global()->iml16()->Image(TOrdersTable::GetImageIndexEx(FModel.OrderState)))));
}

// Gathers kind, state and modules and lets OrderHeadVisibility decide, so the rules for the head
// stay in one place. It has to follow a change of state. Hiding the reward button also affects
// ReadHead, which then leaves the model's PromoSalaryOnSale alone.
void TOrderForm::UpdateVisibility()
{
    TOrdersTable *orders = Orders();
    TOrderHeadInput in;
    in.Kind = FModel.Kind;
    in.State = GetOrderState();
    in.ClientsModule = OrderModuleOn(kOfhModuleClients);
    in.PromoutersModule = OrderModuleOn(kOfhModulePromouters) && Promouters();
    in.PromoSalaryOnSaleActive = orders && orders->PromoSalaryOnSale()->Active();
    const TOrderHeadVisibility v = OrderHeadVisibility(in);
    for (QWidget *w : {static_cast<QWidget *>(FClientsLabel), static_cast<QWidget *>(FClients),
                       static_cast<QWidget *>(FAddClient)})
        w->setVisible(v.Clients);
    FPlacesLabel->setVisible(v.Places);
    FPlaces->setVisible(v.Places);
    FPromouterLabel->setVisible(v.Promouter);
    FPromouter->setVisible(v.Promouter);
    FPromoSalaryOnSale->setVisible(v.PromoSalaryOnSale);
    // The calculation tab and the preliminary price row are optional, so the form works without
    // them.
    if (FCalcTab)
        SetTabVisible(FCalcTab, v.CalcTab);
    if (FPrePriceRow)
        FPrePriceRow->setVisible(v.PrePrice);
    for (TEditFormTabObject *tab : {FInvoicesTab, FFormsTab})
        SetTabVisible(tab, v.Tabs);
    // No messages while the item is in repair.
    if (FMessagingWaveTab)
        SetTabVisible(FMessagingWaveTab, GetOrderState() != osRepair);
    UpdateAdditsTab();
}

// Kept apart from UpdateVisibility because the automatic prolongation button also changes the
// result; its click handler calls this alone.
void TOrderForm::UpdateAdditsTab()
{
    if (!FAdditsTab)
        return;
    TOrdersTable *orders = Orders();
    SetTabVisible(
        FAdditsTab,
        OrderAdditsTabVisible(GetOrderState() == osRepair, orders && orders->Agreement() &&
                                                               orders->Agreement()->Active(),
                              FModel.Kind, OrderModuleOn(ModuleOrdersProlong),
                              FAutoProlong && FAutoProlong->isChecked()));
}

// Asks what a state picked by the user requires: a warning on finishing an unpaid order, and the
// cancel form on cancelling. The state itself has already been applied by StateClicked, so backing
// out means restoring the old one.
void TOrderForm::StateChosenByUser()
{
    // Refreshes OrderState but does not touch PrevOrderState, so the state before the click is
    // still available.
    ReadHead();
    const int state = FModel.OrderState;
    const int previous = FModel.PrevOrderState;
    if (OrderFinishWarnsUnpaid(state, previous, FModel.Price, FModel.Paid())) {
        ShowMessageBox(QStringLiteral("Заказ оплачен не полностью, необходимо произвести "
                                      "доплату/возврат."),
                       QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
        // The question is asked only if OrderFinishOffersToday agrees for the current finish date.
        // Answering yes sets the date edit, which runs DateChanged and so recalculates the order.
        if (OrderFinishOffersToday(LocalDateToday(), DateFromQDate(FDateTo->date())) &&
            ShowMessageBox(QStringLiteral("Скорректировать дату завершения заказа на "
                                          "сегодняшний день?"),
                           QStringLiteral("Вопрос"), MB_YESNO | MB_ICONQUESTION) == IDYES)
            FDateTo->setDate(QDateFromDate(LocalDateToday()));
    }
    // Only a move into the cancelled state from a different one goes on to the cancel form.
    if (state != osCancelled || previous == osCancelled)
        return;
    {
        TTableReadLock lock(FModel.Calc());
        // Looks for a calculation row of mode ocmResource. The message only informs the user;
        // cancelling goes on afterwards.
        if (FModel.Calc()->Locate1(FModel.Calc()->Mode(), TVariant(int(ocmResource))))
            ShowMessageBox(QStringLiteral("К заказу также привязано использование ресурса. Заказ "
                                          "на использование нужно удалить самостоятельно"),
                           QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
    }
    TOrderCancelParams params;
    // The panel stays null without its module, and then no blank forms are offered to the cancel
    // dialog and none is added from its result.
    TOrderBSOSubForm *forms = OrderModuleOn(512) ? FormsPanel() : nullptr;
    if (forms)
        forms->GetFreeBSOs(params.FreeBSOs, params.RecommendedBSO);
    params.Price = FModel.Price;
    params.Received = FModel.Paid();
    // The dialog starts with the whole price as the penalty: for an order of 3000 it receives
    // 3000, however much has been paid.
    params.Penalty = FModel.Price;
    TOrderCancelResult result;
    if (!OrderCancelFormExecute(params, result)) {
        // Queued, so the radio is set back after the click has been fully handled and not from
        // inside it. The method is found by name at run time, so RestoreState must remain a slot
        // or an invokable method taking an int.
        QMetaObject::invokeMethod(this, "RestoreState", Qt::QueuedConnection,
                                  Q_ARG(int, previous));
        return;
    }
    if (result.Penalty)
        FModel.ApplyPenalty(result.PenaltyAmount);
    if (!result.PenaltyBSO.isEmpty() && forms)
        forms->AddPenaltyBSO(result.PenaltyBSO, result.PenaltyAmount);
}

// Does nothing until the window and the start date edit exist, so it can be called early. The
// caption is built from the model, hence the ReadHead first.
void TOrderForm::UpdateCaption()
{
    if (!FEditWindow || !FDateFrom)
        return;
    ReadHead();
    FEditWindow->SetCaption(OrderFormCaption(FModel.CaptionData()));
}

// Shows the warning only when the order starts today and at least one of its items is not ready.
// The label is hidden first, so each early return leaves no warning from the former date or items.
void TOrderForm::UpdateCleaningWarning()
{
    if (!FCleaningWarn || !OrderModuleOn(kOfhModuleCleaning))
        return;
    FCleaningWarn->hide();
    const TDateTime start = DateFromQDate(FDateFrom->date());
    auto *cleaning = dynamic_cast<TCleaningTable *>(CleaningTable);
    TRoomsTable *rooms = Rooms();
    if (start != LocalDateToday() || !cleaning || !rooms)
        return;
    // Both tables are searched by moving their current record, so both stay locked for the whole
    // loop; rooms are locked first, then cleaning.
    TTableReadLock roomsLock(rooms);
    TTableReadLock lock(cleaning);
    for (const TID &item : FItems->Value()) {
        // An item that is not found among the rooms gets an empty zone and is still looked up by
        // its own ID.
        const TID zone = rooms->Locate(item) ? rooms->CleaningZone()->Value() : TID();
        if (cleaning->LocateNonReady(start, zone, item)) {
            FCleaningWarn->show();
            return;
        }
    }
}

// ---------------------------------------------------------------- items

void TOrderForm::ItemsChanged()
{
    if (FLockCount > 0)
        return;
    Changed();
    ReadHead();
    UpdateCaption();
    UpdateCleaningWarning();
    NeedUpdateCalc({nucLiving});
}

// Runs before the list removes the selected items. With money already received and a user session
// present, it demands the right to remove items and throws before anything is remembered. Without
// a session no right is checked.
void TOrderForm::ItemsDeleting()
{
    auto *session = TableUserSession();
    if (FModel.PriceReceivedPrev > TMoney() && session &&
        !session->HasWriteAccessItem(QStringLiteral("Orders.RemoveItems")))
        throw Exception(
            QStringLiteral("У вас нет прав на удаление позиций из предоплаченных заказов"));
    // Taken now because the list will no longer hold these items when ItemsDeleted runs.
    FDeletingItems = FItems->SelectedIDs();
}

// Removes the deleted items from each guest's associations, so that no guest stays assigned to an
// item the order has lost.
void TOrderForm::ItemsDeleted()
{
    for (int i = 0; i < FClients->Count(); ++i) {
        auto *client = static_cast<TOrderClientIDObject *>(FClients->IDObjects(i));
        for (const TID &item : FDeletingItems)
            for (int index; (index = client->ClientToItemsAssocs.IndexOfItem(item)) >= 0;) {
                client->ClientToItemsAssocs.Delete(index);
                Changed();
            }
    }
    FDeletingItems.clear();
}

void TOrderForm::UpdateItemsCommands()
{
    const bool selected = !FItems->SelectedIDs().isEmpty();
    FDeleteItem->setEnabled(selected && !FItems->ReadOnly());
    if (FShowInMatrix) {
        auto *session = TableUserSession();
        // The command passes the order's record ID, so it is disabled while a new order is being
        // added. Without a session the access right is taken as given.
        FShowInMatrix->setEnabled(
            selected && !FEditWindow->Appending() &&
            (!session || session->HasReadAccessItem(QStringLiteral("All.Matrix"))));
    }
}

// Opens the item picker for the order's price and time settings. AIDs goes in as the present
// choice and comes out as the new one, and the result tells whether the user accepted.
bool TOrderForm::SelectItems(bool AAddMode, const TDateTimePeriod &APeriod, TIDs &AIDs)
{
    ReadHead();
    TOrderItemsPick pick;
    // A period with either end at 0 counts as not given, and the order's own period is used.
    // ResettleClicked passes a real one, as it needs only the rest of the stay.
    pick.Period = APeriod.Start != 0 && APeriod.Finish != 0 ? APeriod : PickerPeriod();
    pick.PriceNumber = FModel.PriceNumber;
    pick.TimeMode = FModel.TimeMode;
    // When adding, the items already in the order are handed over as taken. When replacing they
    // are not, because the current items are themselves the choice being edited.
    pick.TakenItems = AAddMode ? FItems->Value() : TIDs();
    // Empty for an order that is still being added; otherwise it names the order being edited to
    // the picker.
    pick.EditedOrder = FEditWindow->Appending() ? TID() : FEditWindow->RecordID();
    pick.Model = &FModel;
    return OrderSelectItems(pick, AIDs);
}

// An empty list goes through the same path as the add button. Otherwise the picker edits the whole
// set, and the accepted result replaces the list.
void TOrderForm::SelectItemsClicked()
{
    if (FItems->Count() == 0) {
        FItems->AddUI(false);
        return;
    }
    TIDs ids = FItems->Value();
    if (SelectItems(false, {}, ids)) {
        FItems->SetValue(ids);
        // Called directly so the caption, the cleaning warning and the price follow the new set.
        ItemsChanged();
    }
}

// Selects the scanned room in the items list if the order already has it. A code that matches no
// current room, or a room outside this order, clears the selection and beeps; nothing is added to
// the order.
void TOrderForm::BarcodeScanned(const QString &ACode)
{
    TRoomsTable *rooms = Rooms();
    TID found;
    if (rooms) {
        TTableReadLock lock(rooms);
        const TDateTime today = LocalDateToday();
        // Rooms not actual today are passed over, so an outdated room with the same barcode does
        // not hide the current one. The first match wins.
        for (rooms->First(); !rooms->Eof(); rooms->Next())
            if (rooms->Barcode()->Value() == ACode && rooms->CurrentIsActualOnDate(false, today)) {
                found = rooms->Cur();
                break;
            }
    }
    const int index = found.isEmpty() ? -1 : FItems->IndexByID(found);
    if (index >= 0) {
        FItems->SetSelectedIndexes({index});
        return;
    }
    FItems->SetSelectedIndexes({});
    QApplication::beep();
}

// Opens the dialog that ties guests to items; companies are left out. Accepting it marks the order
// as changed and recalculates the living.
void TOrderForm::ItemsAssocsClicked()
{
    ReadHead();
    QList<TAssocsClient> guests;
    for (int i = 0; i < FClients->Count(); ++i) {
        auto *client = static_cast<TOrderClientIDObject *>(FClients->IDObjects(i));
        // Passes a pointer to the list entry's own associations, so the dialog's edits land there
        // directly. The guests list must not be rebuilt while the dialog is open.
        if (!client->IsCompany)
            guests << TAssocsClient{client->ID(), FClients->Captions(i),
                                    &client->ClientToItemsAssocs};
    }
    if (ClientToItemsAssocsFormExecute(QStringLiteral("Соответствия позиций"), FItems->Value(),
                                       guests)) {
        Changed();
        NeedUpdateCalc({nucLiving});
    }
}

// Splits the order at a chosen day: the later part gets the newly picked items. Cancelling either
// dialog leaves before the split.
void TOrderForm::ResettleClicked()
{
    PostProc(this, 55, QByteArrayLiteral("OrderForm.Resettle"), [this](QObject *) {
        // Comes before the lookup, because the period is read from the orders table and not from
        // the edits on screen.
        FEditWindow->NeedChangesApplied();
        TOrdersTable *orders = Orders();
        TDateTimePeriod period;
        {
            TTableReadLock lock(orders);
            if (!orders->Locate(FEditWindow->RecordID()))
                throw Exception(QStringLiteral("Заказ не найден"));
            period = orders->CurrentPeriod();
        }
        TDateTime date = LocalDateToday();
        if (!DateFormExecute(QStringLiteral("Дата переселения"),
                             QStringLiteral("Выберите, в какой день осуществляется переселение."),
                             date))
            return;
        TOrderFormModel::CheckResettleDate(date, DateOf(period.Start), DateOf(period.Finish));
        // The picker covers only the stay after the move. For an order of 1 to 10 May, a move on 5
        // May and a default arrival time of 14:00, it runs from 5 May 14:00 to the order's finish.
        period.Start = DateOf(date) + OrdersDefaultArrivalTime();
        TIDs items = FItems->Value();
        if (!SelectItems(false, period, items))
            return;
        // The ID is kept before btOKClick ends the editing, and is then given to the model as the
        // order that Resettle divides.
        const TID order = FEditWindow->RecordID();
        FEditWindow->btOKClick();
        FModel.OrderID = order;
        TMoney cut;
        // Returns the ID of the new part and reports through cut how much discount was lost. The
        // message mentions the cut only when it is not zero.
        const TID part = FModel.Resettle(orders, date, items, &cut);
        ShowMessageBox(QStringLiteral("Заказ успешно разделен") +
                           (cut != TMoney() ? QStringLiteral("\r\n\r\n") + OrderSplitDiscountCutText(cut)
                                            : QString()),
                       {}, MB_OK | MB_ICONINFORMATION);
        // Opens the new part for editing when the table has an edit form.
        if (orders->EditFormExecute()) {
            TEditFormParams params(orders, part);
            orders->EditFormExecute()(params);
        }
    });
}

// ---------------------------------------------------------------- guests, places, agent

void TOrderForm::ClientAdded()
{
    ReadHead();
    const TIDs selected = FClients->SelectedIDs();
    const TID client = selected.isEmpty() ? TID() : selected.first();
    for (const TOrderFormMessage &message : FModel.ClientAddedMessages(client))
        ShowMessageBox(message.Text, QStringLiteral("Внимание"), MB_OK | message.Icon);
    ClientsChanged();
    ShowMessagingClients();
    FStateRadios[osRepair]->setEnabled(false);
}

void TOrderForm::ClientDeleted()
{
    ReadHead();
    ClientsChanged();
    ShowMessagingClients();
}

// Common follow-up to adding or removing a guest. The number of places is reset to the count of
// persons, replacing a larger number typed by hand: 2 persons give "2", none gives an empty field.
// ReadHead follows so the model sees the new number.
void TOrderForm::ClientsChanged()
{
    Changed();
    if (FPlaces->isVisible()) {
        const int persons = FModel.PersonClientCount();
        FPlaces->setText(persons > 0 ? QString::number(persons) : QString());
    }
    ReadHead();
    UpdateCaption();
    // The price is recalculated only if some of it depends on the number of clients.
    if (FModel.ItemsPricedPerClient())
        NeedUpdateCalc({nucLiving});
}

// Runs at each keystroke and leaves the text alone, so the user can clear the field and type
// another number. PlacesExit deals with a field left empty.
void TOrderForm::PlacesChanged()
{
    Changed();
    ReadHead();
    UpdateCaption();
    if (FModel.ItemsPricedPerClient())
        NeedUpdateCalc({nucLiving});
}

// When the field is left empty or with blanks only, the count of persons is put back: with 3
// guests it shows "3". With no persons it stays empty.
void TOrderForm::PlacesExit()
{
    ReadHead();
    if (FPlaces->text().trimmed().isEmpty() && FModel.PersonClientCount() > 0) {
        FPlaces->setText(QString::number(FModel.PersonClientCount()));
        ReadHead();
    }
}

void TOrderForm::PrintClientOrderClicked(const QString &AFile)
{
    auto *client = static_cast<TOrderClientIDObject *>(FClients->GetSelectedIDObject());
    if (!client)
        return;
    const TID id = client->ID();
    PrintOrderClicked(AFile, id);
}

// Exports the selected client to an XML file the user names. The suggested name is the order's
// key, a space and the client's name.
void TOrderForm::CreateXMLFMSClicked()
{
    auto *client = static_cast<TOrderClientIDObject *>(FClients->GetSelectedIDObject());
    TClientsTable *clients = ::Clients();
    TOrdersTable *orders = Orders();
    if (!client || !clients || !orders)
        return;
    ReadHead();
    QString name;
    {
        TTableReadLock lock(clients);
        if (!clients->Locate(client->ID()))
            return;
        name = clients->CurrentDisplayName();
    }
    const QString file = QFileDialog::getSaveFileName(
        FEditWindow, QString(), FModel.Key + QLatin1Char(' ') + name + QStringLiteral(".xml"),
        QStringLiteral("XML (*.xml)"));
    if (file.isEmpty())
        return;
    // Adds the bound locations without repeating those already listed: items 1, 2 and bound
    // locations 2, 3 give 1, 2, 3.
    TIDs items = FModel.Items;
    for (const TID &item : FModel.BindedLocations)
        if (!items.contains(item))
            items << item;
    const QString locations = orders->CalcLocationNames(items, false, false);
    // The current record may have moved while the dialog was open, so the client is located again.
    // If the record is gone, nothing is exported.
    TTableReadLock lock(clients);
    if (clients->Locate(client->ID()))
        ExportXMLForFMS(clients, locations, FModel.FullPeriod().ToDatePeriod(), file);
}

void TOrderForm::PrintFMSNoticeClicked(int ANotice)
{
    auto *client = static_cast<TOrderClientIDObject *>(FClients->GetSelectedIDObject());
    TClientsTable *clients = ::Clients();
    if (!client || !clients)
        return;
    ReadHead();
    const TDateTime orderEnd = FModel.FullPeriod().Finish;
    // Locate makes the selected client the table's current record, and the lock is held until
    // printing is done so that the record stays in place. If the client is not found, nothing is
    // printed.
    TTableReadLock lock(clients);
    if (!clients->Locate(client->ID()))
        return;
    switch (ANotice) {
    case 0:
        PrintFMSNotify(orderEnd);
        break;
    case 1:
        PrintFMSOutNotify(orderEnd);
        break;
    case 2:
        PrintFMSHireNotify(clients);
        break;
    default:
        PrintFMSDismissNotify(clients);
        break;
    }
}

// Enables the guests' commands for the selected entry. Templates need just a client, while the XML
// file and the arrival notice need one who is not a company.
void TOrderForm::UpdateClientsCommands()
{
    auto *client = static_cast<TOrderClientIDObject *>(FClients->GetSelectedIDObject());
    if (FXMLFMS)
        FXMLFMS->setEnabled(client && !client->IsCompany);
    for (QAction *command : std::as_const(FPrintClientOrders))
        command->setEnabled(client != nullptr);
    if (FPrintFMSNotify)
        FPrintFMSNotify->setEnabled(client && !client->IsCompany);
    // Follows the arrival notice, so the rule for both is kept in one place.
    if (FPrintFMSOutNotify)
        FPrintFMSOutNotify->setEnabled(FPrintFMSNotify && FPrintFMSNotify->isEnabled());
    auto *session = TableUserSession();
    // Needs a client with a non-zero discount and, when there is a session, the right to change
    // discounts.
    if (FApplyClientDiscount)
        FApplyClientDiscount->setEnabled(
            client && client->Discount != 0 &&
            (!session || session->HasWriteAccessItem(QStringLiteral("Orders.Discounts"))));
}

// Runs at each change of the agent's text. Text that does not match a listed name exactly,
// including letter case, gives index -1 and an empty ID, so a half-typed name means no agent.
void TOrderForm::PromouterChanged()
{
    // Text set while an order is being loaded must not count as a choice, so the handler waits
    // until the window is showing or has shown.
    if (FLockCount > 0 || !(EditWindowShowing() || FModel.Showing))
        return;
    ReadHead();
    const int index = FPromouter->Items().indexOf(FPromouter->text().trimmed());
    std::optional<int> number;
    if (FModel.SelectAgent(index >= 0 ? FPromouterRecords.value(index) : TID(), number)) {
        // SelectAgent may have changed the model's value. The button must take it over before
        // NeedUpdateCalc, whose ReadHead would otherwise copy the old button state back into the
        // model. setChecked does not emit clicked, so the button's own handler stays quiet.
        FPromoSalaryOnSale->setChecked(FModel.PromoSalaryOnSale);
        NeedUpdateCalc({nucLivingDiscount, nucPromoSalary});
    }
    // The number is filled only if SelectAgent sets a price number for this agent; it is written
    // to the control, from which ReadHead takes it.
    if (number && FPriceNumberBind)
        FPriceNumberBind->SetAsVariant(TVariant(*number));
    Changed();
}
