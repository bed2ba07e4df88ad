/*
 * Edits one resource order in a TEditForm window: TItemOrderForm supplies the tabs and the
 * callbacks, and FModel holds the order's values and its calculation table. ReadHead carries the
 * head widgets into the model, while WriteHead, UpdateMoney and UpdateCaption bring the model back
 * to the screen. FLockCount is shared by these paths; while it is above zero, values set by code
 * are not taken for the user's edits. InitializeForResources must run first, as it creates the
 * model and the window. The functions at the end open the window for a new or a stored order and
 * are published through hooks.
 */
#include "forms/orders/unItemOrderForm.h"
#include "shell/unPopupForms.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/bso/unOrderBSOSubForm.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "forms/pickers/unSelectClient.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "forms/print/unGridPrint.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unGenTable.h"
#include "money/unCashRegister.h"
#include "money/unCashRegisterReceipt.h"
#include "orders/tables/unBookingTables.h"
#include "orders/form/unOrderFormHooks.h"
#include "orders/form/unOrderFormModel.h"
#include "orders/form/unOrderFormRules.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


namespace
{

constexpr int kIofModuleCashbox = 16;
constexpr int kIofModuleCashRegister = 17;
constexpr int kIofModuleForms = 512;
constexpr int kIofProgressImage = 149;
constexpr int kIofPaymentsTabImage = 168;
const QString kIofPricesRight = QStringLiteral("ResourceExecution.Prices");
const QString kIofPeriodsRight = QStringLiteral("ResourceExecution.Periods");

// Without a user session the right counts as granted; otherwise the session's write access to the
// item decides.
bool IofHasRight(const QString &AItem)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccessItem(AItem);
}

QString IofMoney(TMoney AValue)
{
    return CurrToDisplayStr(AValue, true, false);
}

TResourceExecutionsTable *IofExecutions()
{
    return dynamic_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
}

// Null stands for a table that is missing, of another type, inactive or without a
// ResourceExecutionID field, since dynamic_cast also passes null through. Callers then leave out
// the tab or its panel. IofInvoices and IofCashbox apply the same test to their tables.
TBookingBSOTable *IofForms()
{
    auto *bso = dynamic_cast<TBookingBSOTable *>(BSOTable);
    return bso && bso->Active() && bso->ResourceExecutionID() ? bso : nullptr;
}

TBookingInvoicesTable *IofInvoices()
{
    auto *invoices = dynamic_cast<TBookingInvoicesTable *>(InvoicesTable);
    return invoices && invoices->Active() && invoices->ResourceExecutionID() ? invoices : nullptr;
}

TCashboxTable *IofCashbox()
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    return cashbox && cashbox->Active() && cashbox->ResourceExecutionID() ? cashbox : nullptr;
}

// The page comes out with an empty layout; the panel is added later, when it is first needed, so
// an order opens without building lists nobody looks at.
QWidget *IofTabPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    return page;
}

class TIofItems : public TCustomInvoiceItemsTable
{
};

} // namespace

TItemOrderForm::TItemOrderForm() = default;

TItemOrderForm::~TItemOrderForm()
{
    // The calculation's notices reach nothing from here on.
    ++FLockCount;
    if (FModel) {
        FModel->OnChanged = {};
        FModel->OnPriceChanged = {};
    }
    // The tabs' panels stay with the window a little longer.
    if (FBSOSubForm) {
        FBSOSubForm->OnDataChanged = {};
        FBSOSubForm->OnGetMoney = {};
    }
    if (FInvoicesSubForm)
        FInvoicesSubForm->OnAdding = {};
    // The grid goes before the calculation it shows.
    if (FCalcGrid)
        FCalcGrid->SetFormShowing(false);
    // No null test is needed for the delete, which matters when InitializeForResources throws
    // before the grid is made and the caller deletes the form.
    delete FCalcGrid;
}

TOrderBSOSubForm *TItemOrderForm::BSOSubForm() const
{
    return FBSOSubForm;
}

TOrderInvoicesSubForm *TItemOrderForm::InvoicesSubForm() const
{
    return FInvoicesSubForm;
}

TPaymentsSubForm *TItemOrderForm::PaymentsSubForm() const
{
    return FPaymentsSubForm;
}

// Creates the model, then the window, then the tabs, and each step needs the one before: the tab
// builders read FModel and add their pages to FEditForm. An orders or resources table of the wrong
// type ends in an exception. A missing or inactive table of service lines is only passed on as
// null, and the order is then edited without such lines.
void TItemOrderForm::InitializeForResources()
{
    TWaitCursor wait;
    TResourceExecutionsTable *executions = IofExecutions();
    auto *resources = dynamic_cast<TResourcesTable *>(ResourcesTable);
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(ResourceServicesTable);
    if (!executions || !resources)
        throw Exception(QStringLiteral("Таблица заказов ресурсов недоступна"));
    FModel = std::make_unique<ResourceOrder::TItemOrderModel>(resources, executions,
                                               lines && lines->Active() ? lines : nullptr);
    // The model may report a change before the window exists or while values are being loaded, and
    // neither is an edit by the user.
    FModel->OnChanged = [this] {
        if (FLockCount == 0 && FEditForm)
            FEditForm->SetChanged();
    };
    FModel->OnPriceChanged = [this] { UpdateMoney(); };
    FEditForm = new TEditForm(QApplication::activeWindow());
    // The window drives the order through these callbacks. They capture this, so the form object
    // has to live for as long as the window may call them.
    FEditForm->Initialize(
        this, executions, [this](TEditForm *) { NewRecord(); },
        [this](TEditForm *, bool) { ShowValues(); }, [this](TEditForm *) { CheckValues(); },
        [this](TEditForm *) { ApplyValues(); }, [this](TEditForm *) { AfterApply(); },
        [this](TEditForm *) { AfterTransaction(); });
    // Handlers connected by BuildMain and BuildCalc are live while the rest is still being built;
    // the raised count keeps them from marking the window as changed.
    ++FLockCount;
    auto *main = new QWidget;
    BuildMain(main);
    FEditForm->AddTab(QStringLiteral("Основное"), main, -1, 560);
    auto *calc = new QWidget;
    BuildCalc(calc);
    FEditForm->AddTab(
        QStringLiteral("Расчет"), calc, -1, 0,
        [this](TEditFormTabObject *) { FCalcGrid->SetFormShowing(true); },
        [this](TEditFormTabObject *) { FCalcGrid->SetFormShowing(false); });
    BuildTabs();
    --FLockCount;
}

// Adds a tab only when its table is usable and the user may read it; the first one also needs its
// module switched on. The handlers for leaving a tab test the panel for null, because showing the
// tab may have ended without creating one.
void TItemOrderForm::BuildTabs()
{
    if (TBookingBSOTable *bso = IofForms();
        bso && OrderModuleOn(kIofModuleForms) && bso->UserHasReadAccess()) {
        FBSOPage = IofTabPage();
        FBSOTab = FEditForm->AddTab(QStringLiteral("БСО"), FBSOPage, -1, 0,
                                    [this](TEditFormTabObject *) { BSOTabShow(); });
    }
    if (TBookingInvoicesTable *invoices = IofInvoices(); invoices && invoices->UserHasReadAccess()) {
        FInvoicesPage = IofTabPage();
        FInvoicesTab = FEditForm->AddTab(
            QStringLiteral("Счета"), FInvoicesPage, -1, 0,
            [this](TEditFormTabObject *) { InvoicesTabShow(); },
            [this](TEditFormTabObject *) {
                if (FInvoicesSubForm)
                    FInvoicesSubForm->GridSubForm()->SetFormShowing(false);
            });
    }
    if (TCashboxTable *cashbox = IofCashbox(); cashbox && cashbox->UserHasReadAccess()) {
        FPaymentsPage = IofTabPage();
        FPaymentsTab = FEditForm->AddTab(
            QStringLiteral("Платежи"), FPaymentsPage, kIofPaymentsTabImage, 0,
            [this](TEditFormTabObject *) { PaymentsTabShow(); },
            [this](TEditFormTabObject *) {
                if (FPaymentsSubForm)
                    FPaymentsSubForm->SetShowing(false);
            });
    }
}

void TItemOrderForm::BSOTabShow()
{
    // The panel is built once and kept, so later showings of the tab return here.
    if (FBSOSubForm || !FBSOPage)
        return;
    TBookingBSOTable *bso = IofForms();
    if (!bso)
        return;
    LogInfo(QStringLiteral("BSOTab.Showing"));
    FBSOSubForm = new TOrderBSOSubForm(FBSOPage, bso);
    FBSOPage->layout()->addWidget(FBSOSubForm);
    FBSOSubForm->Init(bso->ResourceExecutionID());
    // Asked for at the moment the panel needs it, so it gets the total as it stands then and not
    // the one from when the tab was opened.
    FBSOSubForm->OnGetMoney = [this](TMoney &AMoney) { AMoney = FModel->Price; };
    const TID record = FEditForm->RecordID();
    // A new order has no identifier yet and so nothing stored to list.
    if (!record.isEmpty())
        FBSOSubForm->ShowValues(record);
    // Set after ShowValues, so that filling the panel from a stored order does not mark the window
    // as changed.
    FBSOSubForm->OnDataChanged = [this] {
        if (FLockCount == 0 && FEditForm)
            FEditForm->SetChanged();
    };
    LogInfo(QStringLiteral("BSOTab.Showed"));
}

void TItemOrderForm::InvoicesTabShow()
{
    if (!FInvoicesPage)
        return;
    // Creation happens on the first showing; after that, the showing only switches the grid back
    // on, as leaving the tab switches it off.
    if (!FInvoicesSubForm) {
        TBookingInvoicesTable *invoices = IofInvoices();
        if (!invoices)
            return;
        FInvoicesSubForm = new TOrderInvoicesSubForm(FInvoicesPage);
        FInvoicesPage->layout()->addWidget(FInvoicesSubForm);
        FInvoicesSubForm->Initialize(invoices->ResourceExecutionID());
        const TID record = FEditForm->RecordID();
        if (!record.isEmpty())
            FInvoicesSubForm->SetOrders({record});
        // Only the clients and the item name are filled in; the remaining arguments stay as the
        // panel passed them.
        FInvoicesSubForm->OnAdding = [this](QObject *, bool AIsPrePrice, TID &, TIDs &,
                                            TIDs &AClients, QString &AItem, TMoney &) {
            InvoiceAdding(AIsPrePrice, AClients, AItem);
        };
    }
    FInvoicesSubForm->GridSubForm()->SetFormShowing(true);
}

void TItemOrderForm::InvoiceAdding(bool AIsPrePrice, TIDs &AClients, QString &APrePriceItem)
{
    // The invoice lists this order: it must be stored first.
    FEditForm->NeedChangesApplied();
    FCalcGrid->Post();
    ReadHead();
    // The defaults are taken from the model, so the head widgets are read into it just before. The
    // results go back to the invoices panel through the reference parameters.
    const ResourceOrder::TItemOrderModel::TInvoiceDefaults d =
        FModel->InvoiceDefaults(AIsPrePrice, FItem->currentText());
    AClients = d.Clients;
    APrePriceItem = d.PrePriceItem;
    // A new record got its identifier with the save just made.
    if (FInvoicesSubForm)
        FInvoicesSubForm->SetOrders({FEditForm->RecordID()});
}

// Returns the existing panel, or creates it. Besides the tab, PayClicked calls it, so the panel
// may be created while its tab has not been opened. The result is null when the tab was not added
// or the cash box table is unusable.
TPaymentsSubForm *TItemOrderForm::MakePaymentsSubForm()
{
    if (FPaymentsSubForm || !FPaymentsPage)
        return FPaymentsSubForm;
    TCashboxTable *cashbox = IofCashbox();
    if (!cashbox)
        return nullptr;
    LogInfo(QStringLiteral("PaymentsTab.Showing"));
    FPaymentsSubForm = new TPaymentsSubForm(FPaymentsPage);
    FPaymentsPage->layout()->addWidget(FPaymentsSubForm);
    FPaymentsSubForm->Init(cashbox->ResourceExecutionID());
    const TID record = FEditForm->RecordID();
    // Stored payments come first: ShowValues refills the list, and a refill after the loop below
    // would drop the unsaved payments added there.
    if (!record.isEmpty())
        FPaymentsSubForm->ShowValues(record, true, FModel->PriceReceivedPrev);
    // The payments taken in the dialog and not saved yet.
    for (const TMoneyTransaction &t : std::as_const(FModel->MoneyTransactions))
        FPaymentsSubForm->AddPayment(t);
    LogInfo(QStringLiteral("PaymentsTab.Showed"));
    return FPaymentsSubForm;
}

void TItemOrderForm::PaymentsTabShow()
{
    if (TPaymentsSubForm *panel = MakePaymentsSubForm())
        panel->SetShowing(true);
}

void TItemOrderForm::BuildMain(QWidget *APage)
{
    auto *grid = new QGridLayout(APage);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The counter moves on with the last widget of a line: the caption and the combo box both go
    // to row 0, and the next caption to row 1.
    int row = 0;
    FItem = new QComboBox(APage);
    FItem->setObjectName(QStringLiteral("ceItem"));
    {
        TResourcesTable *resources = FModel->Items();
        TTableReadLock lock(resources);
        // Each entry keeps its identifier as item data. ReadHead and WriteHead work with that
        // data, so the names serve for display only and may repeat.
        const TIDs ids = resources->SortIDs(resources->CollectAll(LocalDateToday()));
        for (const TID &id : ids)
            FItem->addItem(resources->DisplayNameByID(id), id);
    }
    // A combo box selects the first entry added to it. Setting -1 undoes that, so no resource is
    // taken without a choice.
    FItem->setCurrentIndex(-1);
    grid->addWidget(new QLabel(FModel->Orders()->Resource()->Caption(), APage), row, 0);
    grid->addWidget(FItem, row++, 1, 1, 4);
    auto dateEdit = [&](const QString &AName, const QString &AHint) {
        auto *e = new TDateEdit(APage);
        e->setObjectName(AName);
        e->setToolTip(AHint);
        return e;
    };
    auto timeEdit = [&](const QString &AName, const QString &AHint) {
        auto *e = new QLineEdit(APage);
        e->setObjectName(AName);
        e->setToolTip(AHint);
        e->setInputMask(QStringLiteral("99:99"));
        InstallMaskedClickCaret(e);
        e->setMaximumWidth(70);
        return e;
    };
    FDateFrom = dateEdit(QStringLiteral("dtpDateFrom"), QStringLiteral("Дата начала"));
    FTimeFrom = timeEdit(QStringLiteral("ceTimeFrom"), QStringLiteral("Время начала"));
    FDateTo = dateEdit(QStringLiteral("dtpDateTo"), QStringLiteral("Дата окончания"));
    FTimeTo = timeEdit(QStringLiteral("ceTimeTo"), QStringLiteral("Время окончания"));
    grid->addWidget(new QLabel(QStringLiteral("Время"), APage), row, 0);
    grid->addWidget(FDateFrom, row, 1);
    grid->addWidget(FTimeFrom, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("—"), APage), row, 3, Qt::AlignCenter);
    auto *to = new QHBoxLayout;
    to->addWidget(FDateTo);
    to->addWidget(FTimeTo);
    to->addStretch();
    grid->addLayout(to, row++, 4);
    FPlaces = new QLineEdit(APage);
    FPlaces->setObjectName(QStringLiteral("edPlaces"));
    FPlaces->setMaximumWidth(80);
    grid->addWidget(new QLabel(QStringLiteral("Число человек"), APage), row, 0);
    grid->addWidget(FPlaces, row++, 1);
    FRbClient = new QRadioButton(QStringLiteral("Оплата непосредственно за этот заказ"), APage);
    FRbClient->setObjectName(QStringLiteral("rbClient"));
    FRbClient->setChecked(true);
    grid->addWidget(FRbClient, row++, 0, 1, 5);
    FClient = new QLineEdit(APage);
    FClient->setObjectName(QStringLiteral("ceClient"));
    FClient->setReadOnly(true);
    FClientButton = new QPushButton(QStringLiteral("..."), APage);
    FClientButton->setToolTip(QStringLiteral("Выбрать заказчика"));
    grid->addWidget(new QLabel(QStringLiteral("Заказчик"), APage), row, 0);
    grid->addWidget(FClient, row, 1, 1, 3);
    grid->addWidget(FClientButton, row++, 4, Qt::AlignLeft);
    FRbOrder = new QRadioButton(QStringLiteral("Записать оплату в расчет проживания"), APage);
    FRbOrder->setObjectName(QStringLiteral("rbOrder"));
    grid->addWidget(FRbOrder, row++, 0, 1, 5);
    FOrder = new QLineEdit(APage);
    FOrder->setObjectName(QStringLiteral("ceOrder"));
    FOrder->setReadOnly(true);
    FOrderButton = new QPushButton(QStringLiteral("..."), APage);
    FOrderButton->setToolTip(QStringLiteral("Выбрать заказ проживания"));
    grid->addWidget(new QLabel(QStringLiteral("Проживание"), APage), row, 0);
    grid->addWidget(FOrder, row, 1, 1, 3);
    grid->addWidget(FOrderButton, row++, 4, Qt::AlignLeft);
    FNotes = new QLineEdit(APage);
    FNotes->setObjectName(QStringLiteral("edNotes"));
    grid->addWidget(new QLabel(QStringLiteral("Примечание"), APage), row, 0);
    grid->addWidget(FNotes, row++, 1, 1, 4);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(row, 1);

    // The connections are made after the widgets are filled and preset, so building the page does
    // not run HeadChanged.
    connect(FItem, &QComboBox::currentIndexChanged, this, [this] { HeadChanged(false); });
    for (TDateEdit *e : {FDateFrom, FDateTo})
        connect(e, &TDateEdit::dateChanged, this, [this] { HeadChanged(true); });
    for (QLineEdit *e : {FTimeFrom, FTimeTo})
        connect(e, &QLineEdit::textChanged, this, [this] { HeadChanged(true); });
    // The number of people and the notes have no place in the head read by ReadHead: they just
    // mark the window here, and ApplyValues takes them straight from the widgets.
    connect(FPlaces, &QLineEdit::textChanged, this, [this] {
        if (FLockCount == 0)
            FEditForm->SetChanged();
    });
    connect(FNotes, &QLineEdit::textChanged, this, [this] {
        if (FLockCount == 0)
            FEditForm->SetChanged();
    });
    // Both payer buttons are children of the page, and Qt makes such radio buttons exclusive.
    // Listening to one of them therefore covers a switch in either direction.
    connect(FRbClient, &QRadioButton::toggled, this, [this] { PayerChanged(); });
    connect(FClientButton, &QPushButton::clicked, this, [this] {
        // The selection works on a copy, so a cancelled dialog or an empty choice leaves the
        // model's client as it was.
        TID client = FModel->Client;
        if (!SelectClient(client) || client.isEmpty())
            return;
        FModel->Client = client;
        if (ClientsTable) {
            TTableReadLock lock(ClientsTable);
            FClient->setText(ClientsTable->DisplayNameByID(client));
        }
        FEditForm->SetChanged();
    });
    connect(FOrderButton, &QPushButton::clicked, this, [this] {
        TID order = FModel->AttachToOrder;
        if (!SelectRecordFormExecute(QStringLiteral("Выберите заказ"), Orders(), order, 0) ||
            order.isEmpty())
            return;
        AttachToOrder(order);
        // AttachToOrder disables direct payment, which fits an order handed over by the caller.
        // Here the user picked it by hand and must still be able to switch back.
        FRbClient->setEnabled(true);
        FEditForm->SetChanged();
    });
}

void TItemOrderForm::BuildCalc(QWidget *APage)
{
    auto *layout = new QVBoxLayout(APage);
    layout->setContentsMargins(8, 8, 8, 8);
    FCalcGrid = new TGridSubForm(APage);
    TGridCore &grid = FCalcGrid->Core();
    grid.Initialize(FModel->Calc(),
                    {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                     gfoHideShowMinorFieldsButton, gfoHideLoadArchivesButton, gfoHideSearchBox,
                     gfoHideFastFilters, gfoHideHeaderFilters, gfoForceEditing,
                     gfoColumnAutoWidth, gfoNoMultiSelect, gfoHideImportButton,
                     gfoHideAddCopyButton, gfoHideMoreCommandsButton});
    grid.SetReadOnly(!FModel->Orders()->UserHasWriteAccess());
    const bool prices = IofHasRight(kIofPricesRight);
    // The model can only narrow the permission: a cell the grid has already refused stays refused.
    // The right to change prices is read once, when the tab is built.
    grid.OnCanEditCell = [this, prices](TGridCore *, TTlmField *AField, bool &ACanEdit) {
        ACanEdit = ACanEdit && FModel->CanEditCell(AField, prices);
    };
    grid.OnEditValueChange = [this](TGridCore *, TTlmField *, const TVariant &) {
        FEditForm->SetChanged();
    };
    layout->addWidget(FCalcGrid, 1);
    // Changes typed in the grid reach the total.
    FModel->Calc()->RegisterListener(TItfNotifyEvent::Make(
        this, 1, [this](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
            if (ANotify == TlmTableNotifyChanges && FLockCount == 0 && FModel)
                FModel->UpdatePrice();
        }));

    auto *buttons = new QHBoxLayout;
    FAddService = new QPushButton(QStringLiteral("Добавить"), APage);
    FAddService->setToolTip(QStringLiteral("Добавить услуги или товары..."));
    FDeleteService = new QPushButton(QStringLiteral("Удалить"), APage);
    FDeleteService->setToolTip(QStringLiteral("Удалить выбранную запись из таблицы расчета"));
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    // Both buttons need a table of service lines and an active services table. Adding also depends
    // on the hook that lets the user select services, so deleting may be offered where adding is
    // not.
    const bool lines = FModel->ServiceLines() && services && services->Active();
    FAddService->setVisible(lines && bool(OrderFormHooks().SelectServices));
    FDeleteService->setVisible(lines);
    connect(FAddService, &QPushButton::clicked, this, [this] { AddServiceClicked(); });
    connect(FDeleteService, &QPushButton::clicked, this, [this] { DeleteServiceClicked(); });
    buttons->addWidget(FAddService);
    buttons->addWidget(FDeleteService);
    buttons->addSpacing(16);
    FPerHour = new QRadioButton(QStringLiteral("Почасовая"), APage);
    FPerDay = new QRadioButton(QStringLiteral("Посуточная"), APage);
    FPerMonth = new QRadioButton(QStringLiteral("Помесячная"), APage);
    FPerHour->setChecked(true);
    for (QRadioButton *b : {FPerHour, FPerDay, FPerMonth}) {
        buttons->addWidget(b);
        // A switch emits toggled twice, once for the button going off and once for the one going
        // on. Going from hours to days thus calls HeadChanged once, for the button now checked.
        connect(b, &QRadioButton::toggled, this, [this](bool AOn) {
            if (AOn)
                HeadChanged(false);
        });
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *bottom = new QGridLayout;
    int column = 0;
    // Puts a caption above its value in the next column. The value label goes back through AValue
    // and the caption is returned, so that PayerChanged can hide the two together.
    auto money = [&](const QString &ACaption, QLabel *&AValue) {
        auto *caption = new QLabel(ACaption, APage);
        AValue = new QLabel(APage);
        AValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = AValue->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.2);
        AValue->setFont(bold);
        bottom->addWidget(caption, 0, column, Qt::AlignRight);
        bottom->addWidget(AValue, 1, column++, Qt::AlignRight);
        return caption;
    };
    // Column 0 takes the spare width and pushes the rest to the right: the total gets column 1,
    // the received sum 2, the sum due 3, and the buttons 4 to 6.
    bottom->setColumnStretch(column++, 1);
    money(QStringLiteral("Итого"), FPriceLabel);
    FPriceReceivedCaption = money(QStringLiteral("Оплачено"), FPriceReceivedLabel);
    FPriceNeedCaption = money(QStringLiteral("К оплате"), FPriceNeedLabel);
    FPay = new QPushButton(QStringLiteral("Оплата"), APage);
    FPay->setObjectName(QStringLiteral("btPay"));
    FPay->setVisible(OrderModuleOn(kIofModuleCashbox) && CashboxTable && CashboxTable->Active());
    // An exception must not travel out of a slot into Qt's event handling, so the payment and
    // print buttons run their work inside this wrapper.
    connect(FPay, &QPushButton::clicked, this, [this] { RunHandlingExceptions([this] { PayClicked(); }); });
    bottom->addWidget(FPay, 1, column++);
    FPrintCashReg = new QPushButton(QStringLiteral("Чек"), APage);
    FPrintCashReg->setObjectName(QStringLiteral("btPrintCashReg"));
    FPrintCashReg->setToolTip(QStringLiteral("Распечатать чек через кассовый аппарат..."));
    // Without the register module the print button takes its place.
    FPrintCashReg->setVisible(OrderModuleOn(kIofModuleCashRegister));
    connect(FPrintCashReg, &QPushButton::clicked, this,
            [this] { RunHandlingExceptions([this] { PrintCashRegClicked(); }); });
    bottom->addWidget(FPrintCashReg, 1, column++);
    FPrint = new QPushButton(QStringLiteral("Печать"), APage);
    FPrint->setObjectName(QStringLiteral("btPrint"));
    FPrint->setToolTip(QStringLiteral("Распечатать заказ"));
    connect(FPrint, &QPushButton::clicked, this,
            [this] { RunHandlingExceptions([this] { PrintClicked(); }); });
    bottom->addWidget(FPrint, 1, column++);
    layout->addLayout(bottom);
}

void TItemOrderForm::SetAddValues(const TID &AItem, const TDateTimePeriod &APeriod,
                                  const TID &AAttachToOrder)
{
    // Without the lock, each setter would run HeadChanged with the period half changed, for
    // instance a new start and the old finish. The model is read once, after the last setter.
    ++FLockCount;
    // An identifier that is not in the list gives -1, which leaves the combo box without a
    // selection.
    const int index = FItem->findData(AItem);
    FItem->setCurrentIndex(index);
    FDateFrom->setDate(QDateFromDate(DateOf(APeriod.Start)));
    FTimeFrom->setText(OrderTimeText(TimeOf(APeriod.Start)));
    FDateTo->setDate(QDateFromDate(DateOf(APeriod.Finish)));
    FTimeTo->setText(OrderTimeText(TimeOf(APeriod.Finish)));
    --FLockCount;
    ReadHead();
    if (!AAttachToOrder.isEmpty())
        AttachToOrder(AAttachToOrder);
}

void TItemOrderForm::AttachToOrder(const TID &AOrder)
{
    FModel->AttachToOrder = AOrder;
    FRbOrder->setChecked(true);
    if (TOrdersTable *orders = Orders()) {
        TTableReadLock lock(orders);
        FOrder->setText(orders->DisplayNameByID(AOrder));
    }
    FRbClient->setEnabled(false);
    // Called outright, because checking a button that is already checked emits no signal. When the
    // signal did come, this merely repeats the same settings.
    PayerChanged();
}

void TItemOrderForm::ReadHead()
{
    // Without a selection the data is an invalid variant, whose text is empty, so the model gets
    // an empty item.
    FModel->Item = FItem->currentData().toString();
    FModel->DateFrom = DateFromQDate(FDateFrom->date());
    FModel->DateTo = DateFromQDate(FDateTo->date());
    FModel->TimeFrom = FTimeFrom->text();
    FModel->TimeTo = FTimeTo->text();
    // Months and hours are tested by name and days are what remains, so the daily mode also stands
    // in when no button is checked.
    FModel->PriceMode = FPerMonth->isChecked() ? ResourceOrder::rpmMonth : FPerHour->isChecked() ? ResourceOrder::rpmHour : ResourceOrder::rpmDay;
    FModel->ChargeToOrder = FRbOrder->isChecked();
}

// The reverse of ReadHead. The lock is a count and not a flag because NewRecord and ShowValues
// already hold it when they call this: it goes from 1 to 2 and back to 1, and the caller's part
// stays locked.
void TItemOrderForm::WriteHead()
{
    ++FLockCount;
    FItem->setCurrentIndex(FItem->findData(FModel->Item));
    FDateFrom->setDate(QDateFromDate(FModel->DateFrom));
    FDateTo->setDate(QDateFromDate(FModel->DateTo));
    FTimeFrom->setText(FModel->TimeFrom);
    FTimeTo->setText(FModel->TimeTo);
    (FModel->PriceMode == ResourceOrder::rpmHour    ? FPerHour
     : FModel->PriceMode == ResourceOrder::rpmMonth ? FPerMonth
                                     : FPerDay)
        ->setChecked(true);
    FRbOrder->setChecked(FModel->ChargeToOrder);
    FRbClient->setChecked(!FModel->ChargeToOrder);
    --FLockCount;
}

// Answers edits of the head by the user. AInterval tells that a date or a time changed, after
// which the window's caption is set anew as well.
void TItemOrderForm::HeadChanged(bool AInterval)
{
    if (FLockCount > 0 || !FModel)
        return;
    // The main line is updated from the model, so the widgets have to be read into it first.
    ReadHead();
    FEditForm->SetChanged();
    FModel->UpdateMainLine();
    if (AInterval)
        UpdateCaption();
}

// Switches the widgets between direct payment and charging to an accommodation order. In the
// second case the money received and due and the payment button are hidden, and the order's field
// takes over from the client's.
void TItemOrderForm::PayerChanged()
{
    const bool direct = FRbClient->isChecked();
    // These widgets are made by BuildCalc, after the payer buttons, hence the null test. The
    // payment button repeats the test for the cash box, or else switching back to direct payment
    // would show a button that BuildCalc had hidden.
    for (QWidget *w : std::initializer_list<QWidget *>{FPay, FPriceReceivedLabel, FPriceReceivedCaption,
                                                       FPriceNeedLabel, FPriceNeedCaption})
        if (w)
            w->setVisible(direct && (w != FPay || (OrderModuleOn(kIofModuleCashbox) &&
                                                   CashboxTable && CashboxTable->Active())));
    FClient->setEnabled(direct && ClientsTable && ClientsTable->Active());
    FClientButton->setEnabled(FClient->isEnabled());
    FOrder->setEnabled(!direct);
    FOrderButton->setEnabled(!direct);
    // While values are being loaded, the model already holds the choice and the buttons only
    // follow it.
    if (FLockCount == 0 && FModel) {
        FModel->ChargeToOrder = !direct;
        if (FEditForm)
            FEditForm->SetChanged();
    }
}

void TItemOrderForm::UpdateMoney()
{
    // The model may report a price before BuildCalc has made the labels.
    if (!FPriceLabel)
        return;
    FPriceLabel->setText(IofMoney(FModel->Price));
    // The sum received joins what was counted before with what was taken in this dialog: 3000
    // earlier and 500 now show as 3500.
    FPriceReceivedLabel->setText(IofMoney(FModel->PriceReceivedPrev + FModel->PriceReceivedNow));
    FPriceNeedLabel->setText(IofMoney(FModel->PriceNeed()));
}

void TItemOrderForm::UpdateCaption()
{
    if (FEditForm)
        FEditForm->SetCaption(FModel->Caption());
}

void TItemOrderForm::NewRecord()
{
    ++FLockCount;
    // SetAddValues may have put a resource and a period into the widgets. They are read first so
    // that the model has them when it starts the record, and WriteHead then shows what the model
    // made of them.
    ReadHead();
    FModel->NewRecord();
    WriteHead();
    --FLockCount;
    UpdateCaption();
    // WriteHead may leave the payer buttons as they were, and then no signal comes to set the
    // dependent widgets.
    PayerChanged();
    UpdateMoney();
}

void TItemOrderForm::ShowValues()
{
    ++FLockCount;
    TResourceExecutionsTable *o = FModel->Orders();
    // The model takes its values from the current record before WriteHead shows them. The fields
    // below are not part of the head and are read from the table directly.
    FModel->ShowValues();
    WriteHead();
    // A null number shows as an empty field and not as 0; ApplyValues turns an empty field back
    // into null.
    FPlaces->setText(o->Places()->IsNull() ? QString() : QString::number(o->Places()->Value()));
    if (TTlmField *notes = o->FieldByName(QStringLiteral("Notes")))
        FNotes->setText(notes->AsDisplayText());
    // One field holds the payer of either kind, and ChargeToOrder decides which of the two lines
    // shows its text.
    if (TTlmField *payer = o->FieldByName(QStringLiteral("OrderOrClient")))
        (FModel->ChargeToOrder ? FOrder : FClient)->setText(payer->AsDisplayText());
    // The right to change periods also governs the choice of the resource, not just the dates and
    // times.
    FItem->setEnabled(IofHasRight(kIofPeriodsRight));
    for (QWidget *w : std::initializer_list<QWidget *>{FDateFrom, FDateTo, FTimeFrom, FTimeTo})
        w->setEnabled(IofHasRight(kIofPeriodsRight));
    --FLockCount;
    UpdateCaption();
    PayerChanged();
    UpdateMoney();
}

void TItemOrderForm::CheckValues()
{
    // The grid is posted and the head is read before the checks, so that they see what is on the
    // screen.
    FCalcGrid->Post();
    ReadHead();
    FModel->Appending = FEditForm->Appending();
    ResourceOrder::TItemOrderQuestions questions;
    // The second button, No, is the default, and any answer except Yes counts as a refusal.
    // Pressing Enter by habit therefore confirms nothing.
    questions.Confirm = [](const QString &AText) {
        return ShowMessageBox(AText, QStringLiteral("Подтверждение"),
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    };
    FModel->CheckValues(FEditForm->RecordID(), questions);
    // A panel that was not opened does not exist and has no edits to check.
    if (FBSOSubForm)
        FBSOSubForm->CheckValues(FEditForm->RecordID());
}

void TItemOrderForm::ApplyValues()
{
    ReadHead();
    ITlmUserSession *session = TableUserSession();
    FModel->Appending = FEditForm->Appending();
    // Without a session, the employee and the partner are passed as empty identifiers.
    FModel->ApplyValues(session ? session->UserEmployee() : TID(),
                        session ? session->UserPartner() : TID());
    TResourceExecutionsTable *o = FModel->Orders();
    bool ok = false;
    // Only a whole number is stored: " 12 " gives 12, while an empty text or "12a" fails to
    // convert and clears the field.
    const int places = FPlaces->text().trimmed().toInt(&ok);
    if (ok)
        o->Places()->SetValue(places);
    else
        o->Places()->Clear();
    if (TTlmField *notes = o->FieldByName(QStringLiteral("Notes")))
        notes->SetAsVariant(TVariant(FNotes->text()));
}

void TItemOrderForm::AfterApply()
{
    // Read before the model's AfterApply, so the test below does not depend on what that call
    // leaves in the model. A new order passes on its forms even if the list was not edited,
    // because it has had no identifier to attach them to until now.
    const bool appending = FModel->Appending;
    FModel->AfterApply(FEditForm->RecordID());
    // The forms listed in the tab go to this order within the same save.
    if (FBSOSubForm && (appending || FBSOSubForm->BSOChanged()))
        FBSOSubForm->ApplyValues(FEditForm->RecordID());
}

void TItemOrderForm::AfterTransaction()
{
    // The model settles its sums first, because the payments list and UpdateMoney below read the
    // received amounts from it.
    FModel->Committed();
    if (FBSOSubForm)
        FBSOSubForm->ValuesApplied();
    const TID record = FEditForm->RecordID();
    // A new order was unknown to the invoices panel until this save, so the panel is given the
    // identifier again.
    if (FInvoicesSubForm)
        FInvoicesSubForm->SetOrders({record});
    // The payments taken in the dialog are stored now: the list shows them
    // as the cash box keeps them.
    if (FPaymentsSubForm)
        FPaymentsSubForm->ShowValues(record, true, FModel->PriceReceivedPrev);
    UpdateMoney();
}

void TItemOrderForm::AddServiceClicked()
{
    const TOrderFormHooks &hooks = OrderFormHooks();
    // The hook is optional. A cancelled selection below also ends the method before the
    // calculation is touched.
    if (!hooks.SelectServices)
        return;
    TIDs services;
    if (!hooks.SelectServices({}, false, services))
        return;
    TWaitCursor wait;
    FModel->AddServices(services);
}

void TItemOrderForm::DeleteServiceClicked()
{
    FCalcGrid->Post();
    const TIDs ids = FCalcGrid->Core().SelectedIDs();
    if (ids.isEmpty())
        return;
    bool service = false;
    {
        // Locate moves the table's current record, hence the lock. The block ends before the
        // message boxes, so the table is not held while the user thinks. The mode is read only if
        // the line was found.
        TTableReadLock lock(FModel->Calc());
        service = FModel->Calc()->Locate(ids.first()) &&
                  FModel->Calc()->Mode()->Value() == ResourceOrder::rlmService;
    }
    // Only service lines may be removed; the main line and a line that is no longer found get the
    // same refusal.
    if (!service) {
        ShowMessageBox(QStringLiteral("Эту запись нельзя удалить"), {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ShowMessageBox(QStringLiteral("Действительно удалить запись из таблицы расчета?"),
                       QStringLiteral("Подтверждение"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    FModel->DeleteLine(ids.first());
}

void TItemOrderForm::PayClicked()
{
    FEditForm->NeedRecordExisting();
    // Mode 0 applies when the settings table is missing or inactive or its default is null.
    int cashMode = 0;
    if (auto *gen = dynamic_cast<TGenTable *>(GenTable); gen && gen->Active()) {
        TTableReadLock lock(gen);
        gen->First();
        cashMode = gen->DefaultCashMode()->IsNull() ? 0 : gen->DefaultCashMode()->Value();
    }
    // The payment form edits this draft. When it is cancelled, the draft is dropped and neither
    // the model nor the list has changed.
    TMoneyTransaction payment = FModel->NewPayment(cashMode);
    bool printCheck = false;
    TIDs clients;
    if (!FModel->Client.isEmpty())
        clients << FModel->Client;
    if (!PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата"),
                                          TPaymentFormOptions(pfoUseLoyaltyCard | pfoUsePrintCheck),
                                          clients, printCheck, payment))
        return;
    // The model gets the payment first, because a panel created below lists the model's payments.
    // An existing panel is given just the new one; doing both would show it twice.
    FModel->AddPayment(payment);
    if (FPaymentsSubForm)
        FPaymentsSubForm->AddPayment(payment);
    else
        MakePaymentsSubForm(); // lists the dialog's payments, this one included
    // A payment whose receipt is asked for is saved before it prints.
    if (printCheck) {
        // The receipt may be refused or fail afterwards, and the payment is then already part of
        // the saved order.
        FEditForm->ApplyValues();
        PrintCashRegClicked();
    }
}

void TItemOrderForm::PrintCashRegClicked()
{
    FCalcGrid->Post();
    ItemOrderPrintCashRegisterCheck(*FModel, FEditForm->RecordID(), FEditForm->Appending());
}

bool ItemOrderPrintCashRegisterCheck(ResourceOrder::TItemOrderModel &AModel, const TID &ARecord,
                                     bool AAppending)
{
    // Works in four steps: find the last payment, copy the calculation into a temporary table of
    // items, let the user confirm in the print form, and print. The result is false only when that
    // form is declined; a failure in printing leaves as an exception.
    const TCashRegisterOptions options = TCashRegisterOptions::Read();
    // The last payment: the dialog's, else the cash box's last of this order
    // (a refund after its payment offers its return).
    bool found = false, card = false, back = false;
    TMoney money;
    int cashMode = 0;
    if (!AModel.MoneyTransactions.isEmpty()) {
        found = true;
        money = AModel.MoneyTransactions.last().Money;
        cashMode = AModel.MoneyTransactions.last().CashMode;
    } else if (auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
               cashbox && cashbox->Active() && !AAppending) {
        // The cash box is asked only when the dialog holds no payment of its own and the order is
        // not a new one. The lock keeps the located record current while its sum and mode are
        // read.
        TTableReadLock lock(cashbox);
        if (cashbox->LocateLastPayByResourceOrder(ARecord)) {
            found = true;
            money = MoneyOrZero(cashbox->Money());
            cashMode = cashbox->CashMode()->IsNull() ? 0 : cashbox->CashMode()->Value();
        }
    }
    if (found) {
        // Mode 2 counts as a card payment, and mode 1 does so only if the InvoiceAsCard option is
        // set.
        card = cashMode == 2 || (cashMode == 1 && options.InvoiceAsCard);
        // A negative sum is a refund. Its sign moves into back, so -500 becomes a return of 500
        // and the amounts below are not negative.
        if (money < TMoney()) {
            back = true;
            money = -money;
        }
    }
    TIofItems items;
    items.CreateIndependent({});
    {
        auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
        ResourceOrder::TOrderCalcFormTable *calc = AModel.Calc();
        TTableReadLock lock(calc);
        TTableUpdateLock itemsLock(&items, false);
        calc->ForEachRead(
            [&] {
                const int mode = calc->Mode()->Value();
                if (mode == ResourceOrder::rlmService && services && services->Active()) {
                    // The return for a hidden service leaves just the callback for this line, and
                    // the walk goes on with the next one. Such a line does not appear among the
                    // receipt's items.
                    TTableReadLock servicesLock(services);
                    if (services->Locate(calc->ServiceID()->Value()) && services->Hidden()->Value())
                        return;
                }
                items.Append();
                if (mode == ResourceOrder::rlmMain)
                    items.ReceiptObjectType()->SetValue(4);
                items.Sort()->SetValue(QString::number(mode));
                items.Name()->SetValue(calc->Name()->Value());
                items.Count()->SetAsVariant(calc->Count()->AsVariant());
                items.Price()->SetAsVariant(calc->Price()->AsVariant());
                items.DiscountPercent()->SetAsVariant(calc->Discount()->AsVariant());
                items.Post();
            },
            feoNoSetWaitCursor);
    }
    // The item lines fit only a payment of the whole total. With a total of 5000, a payment of
    // 2000 or any refund asks for one line, and a payment of 5000 keeps the items. If no payment
    // was found, the items are kept too.
    const bool oneLine = found && (back || money != AModel.Price);
    // The receipts of this order keep to what it received, as an order's do;
    // they are recorded with it, so that the next one counts them.
    const TCashRegisterReceiptRoom room = CashRegisterReceiptRoom(
        {ARecord}, AModel.PriceReceivedPrev + AModel.PriceReceivedNow);
    bool byCard = false, isBack = false;
    // The payment found above only presets the form. What the user settles on comes back in byCard
    // and isBack, and the job below uses those instead of card and back.
    if (!CashRegisterPrintFormExecute(oneLine, card, back, money, &items, byCard, isBack, room))
        return false;
    TMoney total;
    {
        // The block ends the progress session before the closing message is shown.
        TProgressSession progress;
        TProgress::SetProgress(QStringLiteral("Печать чека..."));
        TCashRegisterReceiptJob job;
        job.Items = &items;
        job.Order = ARecord;
        // The form and the printing job work with the same room, so the limit offered to the user
        // is also the one applied in printing.
        job.Room = room;
        job.Back = isBack;
        job.ByCard = byCard;
        if (options.PrintOrderKey)
            job.HeadStrings << QStringLiteral("Заказ");
        total = PrintCashRegisterReceipt(job);
    }
    ShowCashRegisterDone(CashRegisterReceiptDoneText(total, isBack));
    return true;
}

void TItemOrderForm::PrintClicked()
{
    FCalcGrid->Post();
    ReadHead();
    TProgress::Show(QString(), TProgressOptions(poAllowCancel | poShowImmediately),
                    Global() ? Global()->iml16() : nullptr, kIofProgressImage);
    // The progress window must go on both ways out. On an exception it is hidden and the exception
    // passed on to the wrapper around the button's handler.
    try {
        TProgress::SetProgress(QStringLiteral("Печать документа заказа..."));
        // The writer lives inside the try block, so it is destroyed before the progress window is
        // hidden, after an exception too.
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        bool twice = false;
        if (Global())
            twice = Global()->IniFile().ReadBool(QStringLiteral("Settings"),
                                                 QStringLiteral("PrintCalcDouble"), false);
        // Both copies go into one document, with two blank lines between them. Without the
        // setting, or without the global object, one copy is printed.
        for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
            if (copy > 0) {
                word.Writeln();
                word.Writeln();
            }
            word.WriteTable(2, 1, true, false);
            word.SetSize(26);
            word.Writeln(QStringLiteral("Заказ"));
            word.SetSize(10);
            word.Writeln();
            TGeneralValuesTable *values = GeneralValues();
            // Gives an empty text when the table of general values is missing, and the lines below
            // then drop out.
            auto value = [&](const QString &AKey) {
                return values ? values->GetValues(AKey) : QString();
            };
            word.Writeln(value(QStringLiteral("1")), wfsBold, word.Color());
            const QPair<QString, QString> lines[] = {{QStringLiteral("Адрес: "), QStringLiteral("6")},
                                                     {QStringLiteral("Тел.: "), QStringLiteral("3")},
                                                     {QStringLiteral("Факс: "), QStringLiteral("4")},
                                                     {QStringLiteral("E-mail: "), QStringLiteral("17")},
                                                     {QString(), QStringLiteral("18")}};
            // A line whose value is empty is left out together with its prefix, so no bare caption
            // is printed.
            for (const auto &[prefix, key] : lines)
                if (!value(key).isEmpty())
                    word.Writeln(prefix + value(key));
            word.ExitTable();
            // A false answer from Ping ends the loop of copies. Control then goes on to the Hide
            // at the end and not out of the method.
            if (!TProgress::Ping())
                break;
            word.SetSize(12);
            word.Writeln();
            // Times come from the model and dates from the widgets; they agree because ReadHead
            // ran above and the head was not written since.
            word.Write(FItem->currentText() + QStringLiteral("  с ") + FModel->TimeFrom + u' ' +
                       FDateFrom->date().toString(QStringLiteral("dd.MM.yyyy")) +
                       QStringLiteral("  по ") + FModel->TimeTo + u' ' +
                       FDateTo->date().toString(QStringLiteral("dd.MM.yyyy")));
            word.Writeln();
            // The client is printed only when the order is paid directly; one left in the disabled
            // field is ignored.
            if (FRbClient->isChecked() && !FClient->text().isEmpty())
                word.Writeln(FClient->text());
            word.Writeln();
            if (!TProgress::Ping())
                break;
            GridPrintRecordsSimple(FCalcGrid->Core(), &word, false, nullptr);
            if (!TProgress::Ping())
                break;
            word.Writeln();
            // These are the same three sums as in UpdateMoney, taken from the model and not from
            // the labels, so payments not yet saved are included.
            word.Writeln(QStringLiteral("Итого:  ") + IofMoney(FModel->Price));
            word.Writeln(QStringLiteral("Оплачено:  ") +
                         IofMoney(FModel->PriceReceivedPrev + FModel->PriceReceivedNow));
            word.Writeln(QStringLiteral("К оплате:  ") + IofMoney(FModel->PriceNeed()));
        }
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

// ---------------------------------------------------------------- executors

bool ResourceExecutionFormExecuteAddEx(TAddFormParams &AParams, const TID &AItem,
                                       const TDateTimePeriod &APeriod, const TID &AAttachToOrder)
{
    LogInfo(QStringLiteral("ResourceExecutionFormExecuteAddEx"));
    // The form is deleted here only when the setup or the window throws; the exception then goes
    // on to the caller.
    auto *form = new TItemOrderForm;
    bool saved = false;
    try {
        form->InitializeForResources();
        // NewRecord starts from what the widgets hold, so the given values are placed before the
        // window runs.
        form->SetAddValues(AItem, APeriod, AAttachToOrder);
        QPointer<TEditForm> window = form->EditForm();
        saved = window->ExecuteAdd(AParams, QStringLiteral("Добавление заказа"));
    } catch (...) {
        delete form;
        throw;
    }
    return saved;
}

bool ResourceExecutionFormExecuteAdd(TAddFormParams &AParams)
{
    // The default period is one hour from today's usual arrival time. A TDateTime counts in days,
    // so 1.0 / 24 is an hour: an arrival at 14:00 gives 14:00 to 15:00.
    const TDateTime start = LocalDateToday() + TimeOf(OrdersDefaultArrivalTime());
    return ResourceExecutionFormExecuteAddEx(AParams, TID(), {start, start + 1.0 / 24}, TID());
}

// The result is true whenever no exception is thrown, so it does not tell whether the user saved
// the order.
bool ResourceExecutionFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ResourceExecutionFormExecuteEdit"));
    auto *form = new TItemOrderForm;
    try {
        form->InitializeForResources();
        form->EditForm()->ExecuteEdit(AParams, QStringLiteral("Заказ"));
    } catch (...) {
        delete form;
        throw;
    }
    return true;
}

// Has to run before the hooks are used, since callers reach these windows through the function
// pointers set here.
void RegisterItemOrderForms()
{
    ResourceExecutionFormExecuteAddHook() = &ResourceExecutionFormExecuteAdd;
    ResourceExecutionFormExecuteEditHook() = &ResourceExecutionFormExecuteEdit;
    ResourceExecutionFormExecuteAddExHook() = &ResourceExecutionFormExecuteAddEx;
}
