// The order dialog: building it on the edit window, opening, saving.
#include "forms/orders/unOrderForm.h"
#include "forms/orders/unOrderReceipt.h"
#include "forms/orders/unItemOrderForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baQRCode.h"
#include "controls/widgets/baBarcodeNotifier.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBindClasses.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/bso/unOrderBSOSubForm.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unSMS.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashboxTables.h"
#include "model/persons/unTasksTables.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridColumns.h"
#include "model/money/unInvoicesTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "shell/unGlobal.h"
#include "controls/images/baImageList.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "model/settings/unModuleDescriptors.h"
#include "orders/tables/unBookingTables.h"
#include "orders/form/unOrderFormHooks.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QComboBox>
#include <QKeyEvent>
#include <QEvent>
#include "shell/unPopupForms.h"
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr int kOfModuleBarcodeScanner = 19;
constexpr int kOfModuleInvoices = 16384;
// The same module number as kOcfModuleBSO of the cancel form: the forms tab here and the form rows
// there depend on one module, so the two values have to change together.
constexpr int kOfModuleForms = 512;
constexpr int kOfPaymentsTabImage = 168;
constexpr int kOfMessagesTabImage = 167;

} // namespace

TOrderEditForm::TOrderEditForm(TOrderForm *AOrderForm, QWidget *AParent)
    : TEditForm(AParent), FOrderForm(AOrderForm)
{
}

void TOrderEditForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Both Enter keys are handed to the barcode notifier as character 13, but only while the items
    // list has the focus; elsewhere Enter has nothing to do with a barcode. The key goes on to the
    // base window in either case.
    const bool enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    TBarcodeNotifier *notifier = FOrderForm ? FOrderForm->BarcodeNotifier() : nullptr;
    if (enter && notifier && FOrderForm->ItemsList() && FOrderForm->ItemsList()->List()->hasFocus()) {
        QChar key(13);
        notifier->KeyPress(key);
    }
    TEditForm::keyPressEvent(AEvent);
}

void TOrderEditForm::FireTrigger(int AEvent)
{
    // The order's own parameters: its guests as the persons of the event.
    if (!FOrderForm) {
        TEditForm::FireTrigger(AEvent);
        return;
    }
    FOrderForm->Model().CallOrderTrigger(dynamic_cast<TOrdersTable *>(Table()), AEvent,
                                         tepkManual);
}

TOrderFormHooks &OrderFormHooks()
{
    // Built at the first call, so a hook can be installed whatever order the program's static
    // objects are created in.
    static TOrderFormHooks hooks;
    return hooks;
}

TDateTimePeriod NewOrderPeriodToday()
{
    return NewOrderPeriod(LocalDateToday(),
                          VarToIntOrZero(OrderGenSetting(&TGenTable::NewOrdersDateTo)));
}

// This kind only holds until Initialize sets the real one, before any page is built.
TOrderForm::TOrderForm() : FModel(okItems) {}

// Cuts the links first and deletes the widgets after. The model's callbacks capture this form and
// FModel.Forms points to the adapter it owns, so a change raised while the grid is being taken
// down would otherwise reach a form that is already half destroyed.
TOrderForm::~TOrderForm()
{
    FBarcodeNotifier.reset();
    FModel.Forms = nullptr;
    FModel.OnChanged = {};
    FModel.OnPriceChanged = {};
    FModel.OnFastSelectChanged = {};
    FModel.OnStaleChanged = {};
    if (FCalcGrid)
        FCalcGrid->SetFormShowing(false);
    delete FCalcGrid;
    delete FStaleBar;
}

void TOrderForm::Changed()
{
    // Code that fills the fields raises FLockCount, so only an edit made at a count of zero marks
    // the record as changed. It is a counter, not a flag, so that locked sections can nest; each
    // raise needs its own release.
    if (FLockCount == 0 && FEditWindow)
        FEditWindow->SetChanged();
}

// Builds the window and its tabs; AddItem, SetAddPeriod and EditForm need it to have run. The
// window is given the form's steps as callbacks: NewRecord or ShowValues fills the dialog, while
// CheckValues, ApplyValues, AfterApply and AfterTransaction carry the save.
void TOrderForm::Initialize(int AOrderKind, TDateTime AActualOnDate)
{
    TWaitCursor wait;
    // Set before the pages are built, because the choice of the opening tab and BuildAdditsTab
    // depend on it.
    FModel.Kind = AOrderKind;
    FEditWindow = new TOrderEditForm(this, QApplication::activeWindow());
    FEditWindow->Initialize(
        this, Orders(), [this](TEditForm *) { NewRecord(); },
        [this](TEditForm *, bool AIsCopy) { ShowValues(AIsCopy); },
        [this](TEditForm *) { CheckValues(); }, [this](TEditForm *) { ApplyValues(); },
        [this](TEditForm *) { AfterApply(); },
        [this](TEditForm *) { AfterTransaction(FEditWindow->Appending()); },
        TEditFormViewParams::Create(0, AActualOnDate));
    // An order the channel's import made anew while the window was open:
    // the save goes to the new one, and a changed calculation is asked with
    // the fields both changed.
    FEditWindow->OnRecordReplaced = [this](TEditForm *, const TID &, const TID &ANew) {
        FModel.OrderID = ANew;
        FModel.OrderReplaced = true;
    };
    FEditWindow->OnReplacedParts = [this](TEditForm *) {
        QList<TRecordSavePart> parts;
        // With an unchanged calculation the list stays empty, and no part is offered to choose
        // about.
        if (FModel.CalcChanged)
            parts.append({QStringLiteral("Расчет"), QStringLiteral("OrderCalc")});
        return parts;
    };
    // Both counters stay raised to the end of the method, so that values set while the widgets are
    // being built do not mark the order as changed. Both are released together at the bottom.
    ++FModel.CalcLockCount;
    ++FLockCount;
    FModel.OnChanged = [this] { Changed(); };
    FModel.OnPriceChanged = [this] {
        UpdateMoneyLabels();
        UpdateCaption();
    };
    FModel.OnFastSelectChanged = [this] { UpdateFastSelectBoxes(); };
    // Shows or hides the bar and puts it into the window's bottom panel or takes it out with null.
    // The bar itself is created just below, before BuildHead and BuildCalcPage run, so the handler
    // has it when they cause a call.
    FModel.OnStaleChanged = [this](bool AStale) {
        FStaleBar->setVisible(AStale);
        FEditWindow->SetBottomPanel(AStale ? FStaleBar : nullptr);
    };
    // Created without a parent; the destructor deletes it.
    FStaleBar = new QPushButton(QStringLiteral("Нажмите здесь, чтобы обновить расчет. Убедитесь в "
                                               "правильности выставленных цен, количеств и скидок."));
    FStaleBar->setFlat(true);
    FStaleBar->setAutoFillBackground(true);
    FStaleBar->setStyleSheet(QStringLiteral(
        "QPushButton { background: #ffc0cb; color: #202020; padding: 8px; border: none; }"));
    FStaleBar->setCursor(Qt::PointingHandCursor);
    FStaleBar->hide();
    connect(FStaleBar, &QPushButton::clicked, this, [this] { StaleBarClicked(); });

    BuildHead();
    FMainTab = FEditWindow->AddTab(QStringLiteral("Основное"), FHead, -1, 850);
    BuildCalcPage();
    // The page is as wide as its row of sums and buttons needs, the
    // prepayment and the loyalty card included.
    FCalcTab = FEditWindow->AddTab(
        QStringLiteral("Расчет"), FCalcPage, -1, FCalcPage->minimumSizeHint().width(),
        [this](TEditFormTabObject *) { FCalcGrid->SetFormShowing(true); },
        [this](TEditFormTabObject *) { FCalcGrid->SetFormShowing(false); });
    // An order of items opens on the main tab and gets the quick-selection boxes there; the other
    // kinds open straight on the calculation.
    if (FModel.Kind == okItems)
        CreateFastSelectBoxes();
    else
        FEditWindow->SetActiveTab(FCalcTab);
    BuildTabs();
    if (QMenu *more = FEditWindow->RecordMoreMenu())
        more->addAction(QStringLiteral("Скопировать номер заказа"), this, [this] {
            // The number is read at the click, not when the menu is built, so it is the one the
            // order has by then.
            QGuiApplication::clipboard()->setText(FModel.Key);
        });
    --FLockCount;
    --FModel.CalcLockCount;
}

// Adds the tabs whose table, module and read access are all there; a tab left out has no page,
// which is why later code tests the page pointers. The invoices, forms, payments and messages tabs
// start as empty pages and get their panels when first shown, so opening an order does not pay for
// tabs nobody looks at.
void TOrderForm::BuildTabs()
{
    auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
    if (tasks && tasks->Active() && tasks->UserHasReadAccess())
        FEditWindow->AddSubTableTab(QString(), 201, tasks->Order(), [tasks](TGridSubForm *AGrid) {
            if (TGridColumn *target = AGrid->Core().FieldToColumn(tasks->Target()))
                target->Visible = false;
            // The list opens with the unfinished tasks. The filter is of the user kind, unlike the
            // internal one that limits the recipients picker in FillTriggerEventParams.
            AGrid->Core().GridFilters().Add(tasks->Finished(), false, gfkUser);
        });
    auto *invoices = dynamic_cast<TBookingInvoicesTable *>(InvoicesTable);
    if (invoices && OrderModuleOn(kOfModuleInvoices) && invoices->UserHasReadAccess()) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(8, 8, 8, 8);
        FInvoicesTab = FEditWindow->AddTab(
            QStringLiteral("Счета"), page, -1, 0,
            [this, page, invoices, layout](TEditFormTabObject *) {
                // Created on the first show and reused afterwards. The orders are set again on
                // every show, below, because the window's record or its bound orders may have
                // changed since the last one.
                if (!FInvoicesSubForm) {
                    FInvoicesSubForm = new TOrderInvoicesSubForm(page);
                    layout->addWidget(FInvoicesSubForm);
                    FInvoicesSubForm->Initialize(invoices->OrderIDs());
                    FInvoicesSubForm->SetOrders(Chain());
                    FInvoicesSubForm->OnAdding = [this](QObject *, bool AIsPrePrice,
                                                        TID &AAgreement, TIDs &APartners,
                                                        TIDs &AClients, QString &AItem,
                                                        TMoney &APrePrice) {
                        // The pending changes are applied before the invoice takes its defaults,
                        // and the head is read again after that, so that the agreement, partners,
                        // clients and prepayment come from what the dialog holds now.
                        FEditWindow->NeedChangesApplied();
                        ReadHead();
                        const TOrderFormModel::TInvoiceDefaults d = FModel.InvoiceDefaults(
                            AIsPrePrice, GlobalSettings().PrintInvoiceItemsDetailed);
                        AAgreement = d.Agreement;
                        APartners = d.Partners;
                        AClients = d.Clients;
                        AItem = d.PrePriceItem;
                        APrePrice = d.PrePrice;
                    };
                }
                FInvoicesSubForm->SetOrders(Chain());
                FInvoicesSubForm->GridSubForm()->SetFormShowing(true);
            },
            [this](TEditFormTabObject *) {
                if (FInvoicesSubForm)
                    FInvoicesSubForm->GridSubForm()->SetFormShowing(false);
            });
    }
    auto *bso = dynamic_cast<TBookingBSOTable *>(BSOTable);
    if (bso && OrderModuleOn(kOfModuleForms) && bso->UserHasReadAccess()) {
        FFormsPage = new QWidget;
        auto *layout = new QVBoxLayout(FFormsPage);
        layout->setContentsMargins(8, 8, 8, 8);
        FFormsTab = FEditWindow->AddTab(QStringLiteral("БСО"), FFormsPage, -1, 0,
                                        [this](TEditFormTabObject *) { FormsPanel(); });
    }
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    // The panel comes from the hook, so without one there is no tab. The cash box must also have
    // its Order() field, which MakePaymentsPanel passes to the panel's Init.
    if (OrderFormHooks().PaymentsPanel && cashbox && cashbox->Order() &&
        OrderModuleOn(ModuleCashbox) && cashbox->UserHasReadAccess()) {
        FPaymentsPage = new QWidget;
        auto *layout = new QVBoxLayout(FPaymentsPage);
        layout->setContentsMargins(8, 8, 8, 8);
        FPaymentsTab = FEditWindow->AddTab(
            QStringLiteral("Платежи"), FPaymentsPage, kOfPaymentsTabImage, 0,
            [this](TEditFormTabObject *) {
                if (IOrderPaymentsPanel *panel = MakePaymentsPanel())
                    panel->SetShowing(true);
            },
            [this](TEditFormTabObject *) {
                // Only an existing panel is looked up here: hiding the tab must not build one, as
                // MakePaymentsPanel would.
                if (IOrderPaymentsPanel *panel = PaymentsPanel())
                    panel->SetShowing(false);
            });
    }
    if (OrderFormHooks().MessagesPanel) {
        if (!TMessagingWaveSubForm::SourceTables().isEmpty()) {
            FMessagingWavePage = new QWidget;
            auto *layout = new QVBoxLayout(FMessagingWavePage);
            layout->setContentsMargins(8, 8, 8, 8);
            FMessagingWaveTab = FEditWindow->AddTab(
                QStringLiteral("Сообщения"), FMessagingWavePage, kOfMessagesTabImage, 0,
                [this](TEditFormTabObject *) { MessagingTabShow(); },
                [this](TEditFormTabObject *) { MessagingTabHide(); });
        }
    }
    FEditWindow->AddUserDataFieldsTabs();
    BuildAdditsTab();
}

void TOrderForm::MessagingTabShow()
{
    if (!FMessagingWavePage)
        return;
    // The hook may return null. The page then stays empty, and the next time the tab is shown the
    // hook is asked again.
    if (!FMessagingWaveSubForm) {
        LogInfo(QStringLiteral("MessagingTab.Showing"));
        FMessagingWaveSubForm = OrderFormHooks().MessagesPanel(FMessagingWavePage);
        if (!FMessagingWaveSubForm)
            return;
        FMessagingWavePage->layout()->addWidget(FMessagingWaveSubForm);
        // Runs when the panel is about to send: the order is applied first, so that the message
        // refers to its stored state. FillTriggerEventParams gives false only when the recipients
        // picker is closed without a choice, and Abort then breaks the sending off.
        FMessagingWaveSubForm->OnGetSendingParams = [this](QObject *, TTriggerEventParams &AParams) {
            FEditWindow->NeedChangesApplied();
            if (!FillTriggerEventParams(AParams, true))
                Abort();
        };
        ShowMessagingClients();
    }
    FMessagingWaveSubForm->SetFormShowing(true);
}

void TOrderForm::MessagingTabHide()
{
    if (FMessagingWaveSubForm)
        FMessagingWaveSubForm->SetFormShowing(false);
}

void TOrderForm::ShowMessagingClients()
{
    // Does nothing until the messages tab has been opened. MessagingTabShow calls it right after
    // creating the panel, so the clients loaded before that are not missed.
    if (FMessagingWaveSubForm)
        FMessagingWaveSubForm->ShowValues(ClientsTable, FModel.ClientIDs(), {}, {});
}

// Describes the order to a trigger or a message: the order as the source, its clients as the
// persons, its attached files. With AAskRecipients and several clients the user narrows them down:
// of three clients the picker lists those three with the first one chosen, while a single client
// is taken without a question. On false AParams is already partly filled and must not be used.
bool TOrderForm::FillTriggerEventParams(TTriggerEventParams &AParams, bool AAskRecipients)
{
    ReadHead();
    AParams.SetSource(OrdersTable, FEditWindow->RecordID());
    AParams.FPersonsTable = ClientsTable;
    AParams.FPersons = FModel.ClientIDs();
    if (AAskRecipients && AParams.FPersons.size() > 1 && ClientsTable) {
        const TIDs persons = AParams.FPersons;
        TGridFormData data = TGridFormData::CreateForSelectForm(true);
        // Keeps the picker to the order's own clients. The list is captured by value, so the
        // filter does not depend on AParams, which is overwritten with the choice afterwards.
        data.InitializingProc = [persons](TGridSubForm *AGrid) {
            AGrid->Core().GridFilters().AddIDs(persons, gfkInternal, agfmInclude, false);
        };
        TIDs chosen{persons.first()};
        if (!RecordsPickerExecute(QStringLiteral("Выберите получателей"), ClientsTable, chosen, true, data))
            return false;
        AParams.FPersons = chosen;
    }
    if (!FEditWindow->RecordID().isEmpty())
        AParams.SetFilesToAttachByRecordAttachedFiles(OrdersTable, FEditWindow->RecordID());
    return true;
}

// Returns the existing panel or builds it. Null comes back when the page, the cash box table or
// the hook is missing, or when the hook creates nothing, so callers have to test the result.
IOrderPaymentsPanel *TOrderForm::MakePaymentsPanel()
{
    if (IOrderPaymentsPanel *panel = PaymentsPanel())
        return panel;
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    if (!FPaymentsPage || !cashbox || !OrderFormHooks().PaymentsPanel)
        return nullptr;
    LogInfo(QStringLiteral("PaymentsTab.Showing"));
    FPaymentsPanel = OrderFormHooks().PaymentsPanel(FPaymentsPage);
    if (!FPaymentsPanel)
        return nullptr;
    FPaymentsWidget = FPaymentsPanel->Widget();
    FPaymentsPage->layout()->addWidget(FPaymentsWidget);
    FPaymentsPanel->Init(cashbox->Order());
    // A record without an ID has no payments to list yet; AfterTransaction fills the panel once
    // the order is stored.
    if (FEditWindow && !FEditWindow->RecordID().isEmpty())
        FPaymentsPanel->ShowValues(Chain(), true, FModel.PriceReceivedPrev);
    LogInfo(QStringLiteral("PaymentsTab.Showed"));
    return FPaymentsPanel;
}

bool TOrderForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The notes have to be laid out anew when their host changes size. The host is recognised by
    // its object name, so the name set on that widget must stay equal to this one. The event is
    // not consumed and goes on as usual.
    if (AEvent->type() == QEvent::Resize && FNotesWrapper &&
        AWatched->objectName() == QLatin1String("OrderNotesHost"))
        FNotesWrapper->Render();
    return QObject::eventFilter(AWatched, AEvent);
}

TEditForm *TOrderForm::EditForm() const
{
    return FEditWindow;
}

bool TOrderForm::EditWindowShowing() const
{
    return FEditWindow && FEditWindow->FormState() == efsShowing;
}

void TOrderForm::SetTabVisible(TEditFormTabObject *ATab, bool AVisible)
{
    if (ATab && FEditWindow)
        FEditWindow->SetTabVisible(ATab, AVisible);
}

// Saves once with the window's checks locked. The lock is undone on the failing path too, since
// otherwise one failed save would leave every later one in this window unchecked. The exception
// itself goes on to the caller.
void TOrderForm::ApplyWithoutChecks()
{
    FEditWindow->LockCheckValues();
    try {
        FEditWindow->ApplyValues();
    } catch (...) {
        FEditWindow->UnlockCheckValues();
        throw;
    }
    FEditWindow->UnlockCheckValues();
}

namespace
{

// The forms tab as the order's save sees it: the order first (new forms
// are linked to it), then its bound orders.
class TOfFormsAdapter : public IOrderFormForms
{
public:
    TOfFormsAdapter(TOrderBSOSubForm *APanel, std::function<TID()> AOrder)
        : FPanel(APanel), FOrder(std::move(AOrder))
    {
    }
    void CheckValues(const TIDs &AChain) override { FPanel->CheckValues(Ordered(AChain)); }
    bool Changed() override { return FPanel->BSOChanged(); }
    void ApplyValues(const TIDs &AChain) override { FPanel->ApplyValues(Ordered(AChain)); }
    void Committed() override { FPanel->ValuesApplied(); }

private:
    // Works on its own copy of the chain: removes the order wherever it stands and puts it in
    // front. For the order A the chain B, A, C becomes A, B, C, and the chain B, C becomes A, B, C
    // as well.
    TIDs Ordered(TIDs AChain) const
    {
        const TID order = FOrder();
        AChain.removeAll(order);
        AChain.prepend(order);
        return AChain;
    }
    QPointer<TOrderBSOSubForm> FPanel;
    // Asked at each call and not stored as an ID, because the window's record can be replaced by
    // another one while the dialog is open.
    std::function<TID()> FOrder;
};

} // namespace

// The tab appears when the orders have an active agreement field or when prolongation applies,
// which takes both the module and an order of items. Otherwise FProlongCalcMode is not created, so
// its users test it first.
void TOrderForm::BuildAdditsTab()
{
    TOrdersTable *orders = Orders();
    const bool agreement = orders->Agreement() && orders->Agreement()->Active();
    const bool prolong = FModel.Kind == okItems && OrderModuleOn(ModuleOrdersProlong);
    if (!agreement && !prolong)
        return;
    FAdditsTab = FEditWindow->AddWrapper(QStringLiteral("Дополнительно"), 169, 0, true);
    TWrapperDB *rows = FAdditsTab->Wrapper;
    if (agreement)
        AddField(rows, orders->Agreement(), woWidthFull);
    if (prolong) {
        rows->AddTitle(QStringLiteral("Автоматическое продление заказа"));
        // Kept because NewRecord later finds the bind of this control to set the default from the
        // settings.
        FProlongCalcMode = AddField(rows, orders->ProlongCalcMode());
        rows->AddLabel(
            QStringLiteral("Если выбрано увеличение на фиксированное значение, то при автоматическом "
                           "продлении заказа полного обновления расчета не производится, программа "
                           "только добавляет в расчет строчку с ценой очередного дня. В этом случае "
                           "не поддерживаются все возможности прайсов (акции и спец. тарифы).\r\n"
                           "Если выбрано полное обновление расчета, то при автоматическом продлении "
                           "заказа программа будет полностью перерасчитывать все позиции расчета с "
                           "учетом нового периода. При этом могут сбрасываться скидки или количества "
                           "услуг и товаров (желательно вносить скидки через \"Добавить собое\")."),
            woWidthFull);
        AddField(rows, orders->ProlongPrice());
        AddField(rows, orders->ProlongPriceToDate(), woContinuesRow);
    }
}

// Builds the forms panel at the first call and returns it afterwards; without a page the result is
// null. Creating it also sets FModel.Forms, so from then on the order's save can check and store
// the forms through the adapter.
TOrderBSOSubForm *TOrderForm::FormsPanel()
{
    if (FFormsPanel || !FFormsPage)
        return FFormsPanel;
    auto *bso = dynamic_cast<TBookingBSOTable *>(BSOTable);
    LogInfo(QStringLiteral("BSOTab.Showing"));
    FFormsPanel = new TOrderBSOSubForm(FFormsPage, bso);
    FFormsPage->layout()->addWidget(FFormsPanel);
    FFormsPanel->Init(bso->OrderID());
    FFormsPanel->OnDataChanged = [this] { Changed(); };
    // The price is taken when the panel asks, so a form filled in after a recalculation gets the
    // new sum and not the one from when the tab was opened.
    FFormsPanel->OnGetMoney = [this](TMoney &AMoney) { AMoney = FModel.Price; };
    FFormsPanel->ShowValues(Chain());
    FFormsAdapter = std::make_unique<TOfFormsAdapter>(
        FFormsPanel, [this] { return FEditWindow ? FEditWindow->RecordID() : TID(); });
    FModel.Forms = FFormsAdapter.get();
    LogInfo(QStringLiteral("BSOTab.Showed"));
    return FFormsPanel;
}

TIDs TOrderForm::Chain() const
{
    // Put together anew at each call from the window's current record ID, so it follows a record
    // that was replaced. Before the window exists an empty ID is used.
    return FModel.GetBindedOrdersWith(FEditWindow ? FEditWindow->RecordID() : TID());
}

QRadioButton *TOrderForm::StateRadio(int AState) const
{
    // Null both for a number outside 0 to 6 and for a state that has no radio, so SetOrderState
    // with such a value leaves the selection as it was.
    return AState >= 0 && AState < 7 ? FStateRadios[AState] : nullptr;
}

// Gives the first checked state in the order listed. State 2 is not looked for: it is the answer
// when none of the others is checked, so a dialog without any checked radio also counts as 2.
int TOrderForm::GetOrderState() const
{
    for (int state : {6, 5, 0, 1, 4, 3})
        if (FStateRadios[state] && FStateRadios[state]->isChecked())
            return state;
    return 2;
}

void TOrderForm::SetOrderState(int AState)
{
    if (QRadioButton *radio = StateRadio(AState))
        radio->setChecked(true);
}

void TOrderForm::RestoreState(int AState)
{
    // The radio is set under the lock, so that putting a state back does not count as the user's
    // edit. StateClicked runs after the release, to bring the rest of the dialog in line with the
    // state.
    ++FLockCount;
    SetOrderState(AState);
    --FLockCount;
    StateClicked();
}

// Puts the proposed period into the head before the window opens. With ATimeSpecified and the
// hourly module on, a period from the 5th 14:00 to the 7th 12:00 fills both dates and both times;
// otherwise only the dates are written. ReadHead then carries the fields over into the model.
void TOrderForm::SetAddPeriod(const TDateTimePeriod &APeriod, bool ATimeSpecified)
{
    ++FLockCount;
    FDateFrom->setDate(QDateFromDate(DateOf(APeriod.Start)));
    FDateTo->setDate(QDateFromDate(DateOf(APeriod.Finish)));
    FModel.TimeSpecified = ATimeSpecified;
    if (ATimeSpecified && OrderModuleOn(ModuleHourlyOrders)) {
        FTimeFrom->setText(OrderTimeText(TimeOf(APeriod.Start)));
        FTimeTo->setText(OrderTimeText(TimeOf(APeriod.Finish)));
    }
    --FLockCount;
    ReadHead();
}

void TOrderForm::AddItem(const TID &AItem)
{
    // An empty ID is a normal case: OrderFormExecuteAdd passes one when no item was chosen
    // beforehand. The head is read all the same.
    if (!AItem.isEmpty())
        FItems->AddItem(AItem);
    ReadHead();
}

void TOrderForm::NewRecord()
{
    ++FLockCount;
    // Read before the model sets up the new order, so that it starts from the item and the period
    // the caller put into the widgets through AddItem and SetAddPeriod.
    ReadHead();
    FModel.Appending = true;
    FModel.OrderID = FEditWindow->RecordID();
    ++FLoadingCount;
    FModel.NewRecord();
    SetOrderState(FModel.OrderState);
    if (FModel.TimeMode == otmHours)
        FPricePerHour->setChecked(true);
    else
        FPricePerDay->setChecked(true);
    // An order that is only being added cannot be set to cancelled.
    FStateRadios[osCancelled]->setEnabled(false);
    if (FAutoProlong)
        FAutoProlong->setChecked(FModel.AutoProlong);
    // The control exists only when BuildAdditsTab had prolongation to show; the value proposed for
    // a new order comes from the settings.
    if (FProlongCalcMode)
        if (TBind *bind = FEditWindow->Binds()->Get(FProlongCalcMode))
            bind->SetAsVariant(OrderGenSetting(&TGenTable::NewOrdersProlongCalcMode));
    --FLoadingCount;
    --FLockCount;
    FinishShowValues();
}

// Loads the order into the model first and fills the widgets from there, so nothing that reads
// FModel may move above its ShowValues. The counters stay raised meanwhile, so that the loading is
// not taken for editing. A copy is loaded the same way, but the model treats it as an order being
// added.
void TOrderForm::ShowValues(bool AIsCopy)
{
    ++FLockCount;
    ++FLoadingCount;
    TOrdersTable *orders = Orders();
    FModel.Appending = AIsCopy;
    FModel.ShowValues(orders, AIsCopy);
    FModel.OrderID = FEditWindow->RecordID();
    // An order stored without a price list is priced by the main one: the
    // box must not offer its first item, the manual calculation, in its place.
    if (FPriceNumberBind && orders->PriceNumber()->IsNull())
        FPriceNumberBind->SetAsVariant(TVariant(FModel.PriceNumber));
    FDateFrom->setDate(QDateFromDate(FModel.DateFrom));
    FDateTo->setDate(QDateFromDate(FModel.DateTo));
    if (FTimeFrom) {
        FTimeFrom->setText(FModel.TimeFromText);
        FTimeTo->setText(FModel.TimeToText);
    }
    if (FAutoProlong)
        FAutoProlong->setChecked(FModel.AutoProlong);
    const TOrderStateRadios radios = OrderStateRadios(false, FModel.OrderState);
    // Hides all the state radios and closes the item list to changes. The state itself is not
    // lost: SetOrderState below still checks the hidden radio, and GetOrderState reads it from
    // there.
    if (radios.Hidden) {
        FRepairHidden = true;
        for (QRadioButton *radio : FStateRadios)
            if (radio)
                radio->hide();
        FItems->SetReadOnly(true);
        for (QPushButton *b : {FSelectItems, FAddItems, FDeleteItem})
            b->setEnabled(false);
    }
    FStateRadios[osRepair]->setEnabled(radios.RepairEnabled);
    FStateRadios[osDeparted]->setEnabled(radios.LeavedEnabled);
    FStateRadios[osCancelled]->setEnabled(radios.CancelledEnabled);
    SetOrderState(FModel.OrderState);
    ShowItems();
    ShowClients();
    FPlaces->setText(FModel.PlacesText);
    const TID agent = FModel.AgentRecord();
    // FPromouterRecords and the box's items run in parallel, so index 2 in one is the same agent
    // as index 2 in the other. An agent missing from the list gives -1, and the box stays empty.
    const int agentIndex = FPromouterRecords.indexOf(agent);
    FPromouter->setText(agentIndex >= 0 ? FPromouter->Items().value(agentIndex) : QString());
    if (FPromoSalaryOnSale)
        FPromoSalaryOnSale->setChecked(FModel.PromoSalaryOnSale);
    switch (FModel.TimeMode) {
    case otmHours:
        FPricePerHour->setChecked(true);
        break;
    case otmMonths:
        FPricePerMonth->setChecked(true);
        break;
    default:
        FPricePerDay->setChecked(true);
        break;
    }
    auto *session = TableUserSession();
    // Weighs the sum already received against the user's rights to change the dates and to cancel.
    // Without a user session the three rights count as granted.
    const TOrderPrepaidLocks locks = OrderPrepaidLocks(
        FModel.PriceReceivedPrev, !session || session->HasWriteAccessItem(QStringLiteral("Orders.DateFrom")),
        !session || session->HasWriteAccessItem(QStringLiteral("Orders.DateTo")),
        !session || session->HasWriteAccessItem(QStringLiteral("Orders.Cancel")));
    // The locks only take away. They must come after the radios were enabled by the order's state
    // above, or that step would open the cancelled state again.
    if (locks.Cancel)
        FStateRadios[osCancelled]->setEnabled(false);
    if (locks.DateFrom) {
        FDateFrom->setEnabled(false);
        if (FTimeFrom)
            FTimeFrom->setEnabled(false);
    }
    if (locks.DateTo) {
        FDateTo->setEnabled(false);
        if (FTimeTo)
            FTimeTo->setEnabled(false);
    }
    --FLoadingCount;
    --FLockCount;
    FinishShowValues();
}

// The common end of NewRecord and ShowValues: brings what depends on the loaded values up to date.
// It raises the lock itself, since both callers have released theirs by then.
void TOrderForm::FinishShowValues()
{
    ++FLockCount;
    FModel.Calc()->First();
    StateClicked();
    UpdateAdditsTab();
    UpdateCaption();
    UpdateCleaningWarning();
    UpdateMoneyLabels();
    // The caption depends on whether the order is counted by hours, days or months, and is changed
    // before the grid refreshes its columns.
    FModel.Calc()->UpdateTimesColumnCaption(FModel.TimeMode);
    FCalcGrid->Core().UpdateColumns(false);
    if (OrderModuleOn(kOfModuleBarcodeScanner)) {
        // The scanner is heard through the items list: the filter passes the keys typed there to
        // the notifier, which reports a code to BarcodeScanned. The window is told about the same
        // list, so that it knows the control codes go to.
        FBarcodeNotifier = std::make_unique<TBarcodeNotifier>();
        FBarcodeNotifier->OnBarcode = [this](TBarcodeNotifier *, const QString &ACode) {
            BarcodeScanned(ACode);
        };
        auto *filter = new TBarcodeKeyFilter(FBarcodeNotifier.get(), FItems);
        filter->Watch(FItems->List());
        FEditWindow->SetBarcodeControl(FItems->List());
    }
    // Cleared only after the updates above, so that whatever they touched in the calculation does
    // not pass for a change by the user. OnReplacedParts relies on this flag.
    FModel.CalcChanged = false;
    FModel.Showing = true;
    // A receipt stores the order first: a user who may only read it cannot
    // print one, as he cannot press OK.
    if (FPrintCashReg)
        FPrintCashReg->setEnabled(!FEditWindow->ReadOnly());
    ShowMessagingClients();
    UpdateItemsCommands();
    UpdateFastSelectBoxes();
    --FLockCount;
    // A new order of services and goods goes straight to choosing them. The call is queued, so it
    // runs from the event loop once this loading has finished and not in the middle of it; if the
    // form is destroyed before that, Qt drops the call.
    if (FEditWindow->Appending() && FModel.Kind == okServicesAndGoods &&
        OrderFormHooks().SelectServices)
        QMetaObject::invokeMethod(this, [this] { AddServicesClicked(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- saving

void TOrderForm::CheckValues()
{
    // A cell still being edited is posted first, as otherwise the check would see its former
    // value. The head is read next, and only then does the model check the whole.
    if (FCalcGrid)
        FCalcGrid->Post();
    ReadHead();
    TOrderFormModel::TCheckContext context;
    context.PromouterVisible = FPromouter && FPromouter->isVisible();
    context.PromouterText = FPromouter ? FPromouter->text() : QString();
    // The agent counts as known when there is no box, when the text is blank, or when it matches
    // an item of the list without the outer spaces: " Agency " passes if "Agency" is listed.
    context.PromouterKnown =
        !FPromouter || FPromouter->text().trimmed().isEmpty() ||
        FPromouter->Items().contains(FPromouter->text().trimmed());
    FModel.CheckValues(context);
}

void TOrderForm::ApplyValues()
{
    // Read again although CheckValues does so too, because ApplyWithoutChecks saves with the
    // checks locked and the model would otherwise store an older head.
    ReadHead();
    // Asked from the window at each save, since the value set while loading describes only how the
    // dialog was opened.
    FModel.Appending = FEditWindow->Appending();
    FModel.ApplyValues(Orders());
}

void TOrderForm::AfterApply()
{
    FModel.AfterApply(Orders());
}

void TOrderForm::AfterTransaction(bool AWasNew)
{
    // The model takes in the stored order first; the payments panel, the sums and the caption are
    // then refreshed from it. The panel is only looked up, so a payments tab that was never opened
    // stays unbuilt.
    FModel.AfterTransaction(Orders(), AWasNew);
    // The payments taken in the dialog are stored now: the list shows them
    // as the cash box keeps them.
    if (IOrderPaymentsPanel *panel = PaymentsPanel())
        panel->ShowValues(Chain(), true, FModel.PriceReceivedPrev);
    UpdateMoneyLabels();
    UpdateCaption();
}

// ---------------------------------------------------------------- executors

bool OrderFormExecuteAddEx(TAddFormParams &AParams, int AOrderKind, const TID &AItem,
                           bool ATimeSpecified, const TDateTimePeriod &APeriod)
{
    // Opens the dialog for a new order and tells whether it was saved. The order of steps matters:
    // Initialize creates the widgets, AddItem and SetAddPeriod write into them, and only then is
    // the window run, where NewRecord reads them.
    LogInfo(QStringLiteral("OrderFormExecuteAddEx.Begin"));
    auto *form = new TOrderForm;
    bool saved = false;
    try {
        form->Initialize(AOrderKind, LocalDateToday());
        form->AddItem(AItem);
        form->SetAddPeriod(APeriod, ATimeSpecified);
        // The window may be gone by the time ExecuteAdd returns; the pointer is then null and the
        // search for the new order is skipped, while the result is still returned.
        QPointer<TEditForm> window = form->EditForm();
        saved = window->ExecuteAdd(AParams, QStringLiteral("Добавление заказа"));
        if (saved && window) {
            // The caller finds the new order current.
            TOrdersTable *orders = Orders();
            TTableReadLock lock(orders);
            orders->Locate(window->RecordID());
        }
    } catch (...) {
        // Breaks the opening off: the form is deleted here and the exception goes on to the
        // caller.
        delete form;
        throw;
    }
    LogInfo(QStringLiteral("OrderFormExecuteAddEx.End"));
    return saved;
}

bool OrderFormExecuteAdd(TAddFormParams &AParams)
{
    // The plain case: an order of items with none chosen beforehand, without hours, for the
    // default period starting today.
    return OrderFormExecuteAddEx(AParams, okItems, TID(), false, NewOrderPeriodToday());
}

bool OrderFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("OrderFormExecuteEdit.Begin"));
    TOrdersTable *orders = Orders();
    int kind = okItems;
    // Stays 0 when the order has no creation date. The value goes to Initialize as the date the
    // window's view is built for, where a new order passes today.
    TDateTime created = 0;
    {
        // The lock covers only the reading from the current record and ends with this block, so
        // the table is not held while the user works in the dialog. A missing record or a refused
        // read access ends the call before a form is created.
        TTableReadLock lock(orders);
        orders->Locate(AParams.RecordID, etloRaiseException);
        CurrentCheckReadAccess(orders, true);
        if (orders->CreateDateTime() && orders->CreateDateTime()->Date()->HasValue())
            created = orders->CreateDateTime()->Date()->Value();
        kind = orders->CurrentOrderKind();
    }
    auto *form = new TOrderForm;
    try {
        form->Initialize(kind, created);
        form->EditForm()->ExecuteEdit(AParams, QStringLiteral("Заказ"));
    } catch (...) {
        delete form;
        throw;
    }
    LogInfo(QStringLiteral("OrderFormExecuteEdit.End"));
    // True means that the dialog ran without an exception, not that something was saved.
    return true;
}

// Connects the dialog with the code that opens it: the add and edit commands go through these
// hooks, so this has to run before the first order is opened.
void RegisterOrderForms()
{
    // The 19 is the module number that FinishShowValues tests through kOfModuleBarcodeScanner; the
    // two must stay equal for the scanner to work when the module is switched on.
    ModuleDescriptors().Add(0, 19, 540, 98, QStringLiteral("Сканер штрихкода"),
                            QStringLiteral("Быстрый выбор позиций, используя подключенный к "
                                           "компьютеру считыватель штрихкодов."),
                            QStringLiteral("barcodescanner"), {});
    OrderFormExecuteAddHook() = &OrderFormExecuteAdd;
    OrderFormExecuteEditHook() = &OrderFormExecuteEdit;
    OrderFormExecuteAddExHook() = &OrderFormExecuteAddEx;
    RegisterOrderTemplateFillers();
    RegisterItemOrderForms();
    // Receipts reach the dialog through a hook as well, with the order's model as the only
    // argument.
    OrderFormHooks().PrintReceipt = [](TOrderFormModel &AModel) {
        OrderPrintCashRegisterCheck(AModel);
    };
    SetOrderQRCodeImageProc([](const QString &AText, int AModuleSize) {
        // The image is handed over as a file name, which CreateQRCodeImageFile puts into this
        // variable; if it sets none, the caller gets an empty name.
        QString file;
        CreateQRCodeImageFile(AText, AModuleSize, file);
        return file;
    });
}
