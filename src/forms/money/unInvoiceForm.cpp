/*
 * Runs the invoice dialog and settles who pays, a partner or a client. An executor takes the payer
 * from the initial values, an agreement or the picker, then creates a TInvoiceForm, whose
 * Initialize lays out the tabs and gives the edit form its callbacks. The edit form then drives
 * the work: NewRecord or ShowValues fills the TInvoiceFormModel, the grid commands change it, and
 * ApplyValues and AfterApply write it back. The model's Showing flag ties these steps together: it
 * goes on at the end of a fill, and changes made while it is on mark the dialog as changed.
 */
#include "forms/money/unInvoiceForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unOrderInterfaces.h"
#include "money/unInvoiceFormModel.h"
#include "shell/unDateForms.h"
#include "shell/unInputQueries.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace
{

// The replaceable picker lives in a function-local static, so it exists by the first call whatever
// the order of static initialization. It stays empty until SetPayerPicker fills it, and an empty
// one means the grid picker is used.
TPayerPickerProc &PayerPicker()
{
    static TPayerPickerProc proc;
    return proc;
}

// The candidates of the picker: partners first, then clients, each with the
// marks of its own table (shown by their own style).
class TPayersTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPayersTable"); }
    TTlmStringField *Name = nullptr;
    TTlmStringField *Phone = nullptr;
    TTlmStringField *Email = nullptr;
    TTlmBooleanField *IsCompany = nullptr;
    // Either marks field is null when its persons table is missing, inactive or has no marks; test
    // it before use.
    TTlmRefsField *ClientMarks = nullptr;
    TTlmRefsField *PartnerMarks = nullptr;
    // Running number of the candidate in the order it was added; as the first sort key it keeps
    // partners above clients.
    TTlmIntegerField *Sort = nullptr;
    // The image of the source record, copied at fill time because the rows here come from two
    // different tables.
    TTlmIntegerField *PayerImageIndex = nullptr;
    // GridPayerPicker fills one of these two ids per row; the filled one tells whether the row is
    // a client or a partner.
    TTlmStringField *ClientID = nullptr;
    TTlmStringField *PartnerID = nullptr;
    int CurrentImageIndex() override { return PayerImageIndex->Value(); }
    // The base attributes are applied first, so the marks style goes on top of them. A row with a
    // PartnerID takes its style from the partner marks, any other row from the client marks.
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override
    {
        TTlmTable::CurrentColoringAttribs(AField, AAttribs);
        const bool partner = !PartnerID->Value().isEmpty();
        TTlmRefsField *marks = partner ? PartnerMarks : ClientMarks;
        auto *table = marks ? dynamic_cast<TMarksTable *>(marks->RefTo()) : nullptr;
        if (!table || marks->IsNull())
            return;
        TMarksStyle style;
        // GetMarksStyle reads the marks table, so that table is locked for the call; the lock
        // lasts until the method returns.
        TTableReadLock lock(table);
        table->GetMarksStyle(marks->Value(), style);
        style.ApplyFor(AAttribs);
    }

protected:
    void CreateFields() override
    {
        Name = AddStringField(QStringLiteral("Name"), QStringLiteral("Имя"),
                              {foWidthLong, foShowInSelectForm});
        SetDisplayNameField(Name);
        Phone = AddStringField(QStringLiteral("Phone"), QStringLiteral("Телефон"),
                               {foShowInSelectForm});
        Email =
            AddStringField(QStringLiteral("Email"), QStringLiteral("E-mail"), {foShowInSelectForm});
        IsCompany = AddBooleanField(QStringLiteral("IsCompany"), QStringLiteral("Организация"),
                                    {foHideByDefault});
        // Adds a marks field that refers to the same marks table as the given persons table does,
        // and borrows its caption. Each doubtful link (no reference field, another table type, an
        // inactive table, no marks) ends in null and no field, which the coloring and the fill
        // both check.
        const auto marksOf = [this](const char *AName, TTlmRefField *APerson) -> TTlmRefsField * {
            auto *persons = APerson ? dynamic_cast<TTlmTable *>(APerson->RefTo()) : nullptr;
            auto *marks =
                persons && persons->Active() && persons->Marks() ? MarksTableOf(persons) : nullptr;
            if (!marks)
                return nullptr;
            return AddRefsField(QString::fromLatin1(AName), persons->Marks()->Caption(), marks,
                                {foHideByDefault, foFilter});
        };
        ClientMarks = marksOf("ClientMarks", Invoices()->ClientID());
        PartnerMarks = marksOf("PartnerMarks", Invoices()->PartnerID());
        Sort = AddIntegerField(QStringLiteral("Sort"), QString(), {foHidden}, 0, 0);
        PayerImageIndex =
            AddIntegerField(QStringLiteral("PayerImageIndex"), QString(), {foHidden}, 0, 0);
        ClientID = AddStringField(QStringLiteral("ClientID"), QString(), {foHidden});
        PartnerID = AddStringField(QStringLiteral("PartnerID"), QString(), {foHidden});
    }
    void Create() override
    {
        if (TTlmTable *clients = ExistingTable(Invoices(), QStringLiteral("Clients")))
            SetImageIndex(clients->ImageIndex());
        TTlmTable::Create();
        // Sort comes before Name, so names decide the order just among rows with equal Sort
        // values. GridPayerPicker gives out distinct numbers, which keeps the order of the id
        // lists it received.
        SetSortFieldsByDefault({Sort, Name});
    }
};

// A page filling a tab's panel (which may have its layout already).
QWidget *TabPage(QWidget *APanel)
{
    auto *page = new QWidget(APanel);
    QLayout *layout = APanel->layout();
    // A widget can hold one layout, so an existing one is reused and a new one is made just for a
    // bare panel.
    if (!layout) {
        layout = new QVBoxLayout(APanel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(page);
    return page;
}

// Ids of the whole table, or an empty list when the table is absent or inactive, so a section that
// is switched off simply offers no candidates.
TIDs IfAllOf(TTlmTable *ATable)
{
    if (!ATable || !ATable->Active())
        return {};
    TTableReadLock lock(ATable);
    return ATable->CollectAll();
}

// Copies the candidates into a temporary table, shows it in the record picker and translates the
// chosen row back into a partner or client id. On cancel it returns false and leaves APartner and
// AClient as they were.
bool GridPayerPicker(const TIDs &APartners, const TIDs &AClients, TID &APartner, TID &AClient)
{
    auto payers = std::make_unique<TPayersTable>();
    payers->CreateIndependent({});
    TID preselect;
    // Shared by both calls of the lambda below, so numbering runs on: two partners and three
    // clients get 0, 1 and 2, 3, 4.
    int sort = 0;
    const auto add = [&](TTlmTable *ATable, const TIDs &AIDs, bool AIsPartner) {
        auto *persons = dynamic_cast<TCustomPersonsTable *>(ATable);
        for (const TID &id : AIDs) {
            TTableUpdateLock update(payers.get(), false);
            payers->Append();
            // The source record may be missing. The row is still added, with its id and sort
            // number but no name, so the candidate is not lost from the list.
            if (ATable) {
                TTableReadLock lock(ATable);
                if (ATable->Locate(id)) {
                    payers->PayerImageIndex->SetValue(ATable->CurrentImageIndex());
                    payers->Name->SetValue(ATable->CurrentDisplayName());
                    if (persons) {
                        if (persons->Phone())
                            payers->Phone->SetValue(persons->Phone()->AsDisplayText());
                        if (persons->Email())
                            payers->Email->SetValue(persons->Email()->Value());
                        payers->IsCompany->SetValue(persons->CurrentIsCompany());
                    }
                    // The row's marks field and the source table's marks must both exist; the
                    // values fit because marksOf bound the field to that same marks table.
                    if (TTlmRefsField *marks =
                            AIsPartner ? payers->PartnerMarks : payers->ClientMarks;
                        marks && ATable->Marks())
                        marks->SetValue(ATable->Marks()->Value());
                }
            }
            payers->Sort->SetValue(sort++);
            (AIsPartner ? payers->PartnerID : payers->ClientID)->SetValue(id);
            payers->Post();
            // Remembers the row to open the picker on. Clients are added second and their test
            // does not look at preselect, so when both a current partner and a current client are
            // found, the client's row wins.
            if ((AIsPartner && id == APartner && preselect.isEmpty()) ||
                (!AIsPartner && id == AClient))
                preselect = payers->Cur();
        }
    };
    TInvoicesTable *invoices = Invoices();
    // Partners must be added before clients: the sort numbers follow the order of these two calls.
    add(dynamic_cast<TTlmTable *>(invoices->PartnerID()->RefTo()), APartners, true);
    add(dynamic_cast<TTlmTable *>(invoices->ClientID()->RefTo()), AClients, false);
    TID chosen = preselect;
    if (!SelectRecordFormExecute(QStringLiteral("Выберите плательщика"), payers.get(), chosen, 0))
        return false;
    TTableReadLock lock(payers.get());
    // Also covers a picker that was confirmed without a usable row: no payer is reported then.
    if (!payers->Locate(chosen))
        return false;
    // Both outputs are overwritten from the row, and since a row carries one id, the other output
    // becomes empty. The caller never ends up with a partner and a client together from here.
    APartner = payers->PartnerID->Value();
    AClient = payers->ClientID->Value();
    return true;
}

} // namespace

// Replaces the grid picker for later calls; passing an empty function brings the grid back.
void SetPayerPicker(TPayerPickerProc AProc)
{
    PayerPicker() = std::move(AProc);
}

// Chooses the payer and asks the user just when there is a real choice. A null list means every
// record of that table, while an empty list means no candidates of that kind. One partner and no
// clients returns at once with that partner; one partner and one client are two candidates, so the
// picker opens.
bool SelectPayerFormExecuteEx(const TIDs *APartners, const TIDs *AClients, TID &APartner,
                              TID &AClient)
{
    LogInfo(QStringLiteral("SelectPayerFormExecuteEx.Begin"));
    TInvoicesTable *invoices = Invoices();
    const TIDs partners =
        APartners ? *APartners : IfAllOf(dynamic_cast<TTlmTable *>(invoices->PartnerID()->RefTo()));
    const TIDs clients =
        AClients ? *AClients : IfAllOf(dynamic_cast<TTlmTable *>(invoices->ClientID()->RefTo()));
    bool result = true;
    // No candidates is not a failure: both ids are cleared and the result stays true, so callers
    // must be prepared for an empty payer.
    if (partners.isEmpty() && clients.isEmpty()) {
        APartner.clear();
        AClient.clear();
    } else if (partners.size() == 1 && clients.isEmpty()) {
        APartner = partners.first();
        AClient.clear();
    } else if (partners.isEmpty() && clients.size() == 1) {
        AClient = clients.first();
        APartner.clear();
    } else {
        // The picker works on copies, so a cancelled or half-finished choice cannot disturb the
        // caller's ids.
        TID partner = APartner, client = AClient;
        result = PayerPicker() ? PayerPicker()(partners, clients, partner, client)
                               : GridPayerPicker(partners, clients, partner, client);
        if (result) {
            APartner = partner;
            AClient = client;
        }
    }
    LogInfo(QStringLiteral("SelectPayerFormExecuteEx.End"));
    return result;
}

// Passes the lists by address, so an empty list here means no candidates of that kind and does not
// widen to the whole table.
bool SelectPayer(const TIDs &APartners, const TIDs &AClients, TID &APartner, TID &AClient)
{
    return SelectPayerFormExecuteEx(&APartners, &AClients, APartner, AClient);
}

// ---- the dialog

TInvoiceForm::TInvoiceForm(bool APayerIsPartner)
    : FPayerIsPartner(APayerIsPartner), FModel(std::make_unique<TInvoiceFormModel>(APayerIsPartner))
{
}

TInvoiceForm::~TInvoiceForm()
{
    // The handler captures this form and uses its labels and edit form, so it is detached before
    // anything is torn down; a model change during destruction would otherwise call into objects
    // already going away.
    if (FModel)
        FModel->OnChanged = nullptr;
    // The grids go before the tables they show.
    delete FPaymentsSubForm.data();
    delete FOrdersGrid.data();
    delete FItemsGrid.data();
}

// Builds the whole dialog but loads no record; that happens later through the callbacks given to
// the edit form. It must run once, right after construction, because the other methods rely on
// FEditForm and the grids made here.
void TInvoiceForm::Initialize(TTlmCustomRefField *AOrderField, const TIDs &AOrders, TMoney APrice,
                              const QString &AText, int AKind)
{
    TWaitCursor wait;
    // Kept for NewRecord, which runs later as a callback and cannot receive these arguments
    // directly.
    FAddingOrderField = AOrderField;
    FAddingOrders = AOrders;
    FAddingCustomItemKind = AKind;
    FAddingCustomItemText = AText;
    FAddingCustomItemPrice = APrice;
    TInvoicesTable *invoices = Invoices();
    FEditForm = new TEditForm();
    // Makes the edit form the owner: deleting it deletes this object too, which is why the
    // executors' error paths delete the edit form when there is one.
    setParent(FEditForm);
    // The callbacks split saving in two: ApplyValues puts values into the invoice record itself,
    // AfterApply saves the model's dependent data once the record has been applied, and the last
    // one tells the model that the save is committed.
    FEditForm->Initialize(
        this, invoices, [this](TEditForm *) { NewRecord(); },
        [this](TEditForm *, bool) { ShowValues(); }, [](TEditForm *) {},
        [this](TEditForm *) { ApplyValues(); }, [this](TEditForm *) { AfterApply(); },
        [this](TEditForm *) { FModel->Committed(); });
    // The totals follow each model change, but the dialog is marked as changed just while Showing
    // is on. Without that test, opening an invoice would look like an edit.
    FModel->OnChanged = [this] {
        UpdatePrice();
        if (FModel->Showing())
            FEditForm->SetChanged();
    };

    // Main tab.
    TWrapperDB *main = FEditForm
                           ->AddWrapper(
                               QStringLiteral("Основное"), -1, 800, true,
                               [this](TEditFormTabObject *) {
                                   if (FOrdersGrid)
                                       FOrdersGrid->SetFormShowing(true);
                               },
                               [this](TEditFormTabObject *) {
                                   if (FOrdersGrid)
                                       FOrdersGrid->SetFormShowing(false);
                               })
                           ->Wrapper;
    if (TTlmField *agreement = invoices->FieldByName(QStringLiteral("Agreement"));
        agreement && agreement->Active())
        AddField(main, agreement, woWidthFull);
    TCustomWrap *number = AddField(main, invoices->Number());
    FEditForm->SetInitialControl(number);
    AddField(main, invoices->Date(), woContinuesRow);
    TTlmRefField *payerField = FPayerIsPartner ? invoices->PartnerID() : invoices->ClientID();
    TCustomWrap *payer = AddField(main, payerField, woContinuesRow | woWidthFull);
    // Watches the payer field so that choosing another payer reaches the model through
    // PayerNotify.
    if (TBind *bind = FEditForm->Binds()->Get(payer))
        bind->RegisterListener(TItfNotifyEvent::Method(this, &TInvoiceForm::PayerNotify));

    FOrdersGrid = new TGridSubForm(main->GetParentControl());
    TGridCore &orders = FOrdersGrid->Core();
    orders.InitializeEx(QStringLiteral("Заказы, на которые выставляется счет."),
                        FModel->OrdersTable(),
                        {gfoHideAddButton, gfoHideAddCopyButton, gfoHideImportButton}, {}, {}, {});
    orders.AddCommand(
        QStringLiteral("Определить заказы автоматически"),
        QStringLiteral("Найти заказы плательщика, не покрытые оплатами и счетами"), 9,
        [this](QObject *) { FModel->UpdateOrders(); }, cpBeforeAdd);
    // One command per order table that is active. The index i is captured by value because the
    // command runs long after the loop, and AddOrdersClick uses it as the position in Orders(), so
    // positions of skipped tables still count.
    for (int i = 0; i < invoices->Orders().size(); ++i)
        if (auto *table = dynamic_cast<TTlmTable *>(invoices->Orders()[i]->RefTo());
            table && table->Active())
            orders.AddCommand(
                QStringLiteral("Добавить ") + table->TableCaption() + QStringLiteral("..."),
                QString(), 0, [this, i](QObject *) { AddOrdersClick(i); }, cpBeforeAdd);
    orders.AddCommand(
        QStringLiteral("Убрать заказы, начинающиеся после..."), QString(), 1,
        [this](QObject *) { RemoveOrdersAfterClick(); }, cpAfterMore);
    orders.OnCellDblClick = [this](TGridCore *, TTlmField *) { OrdersGridCellDblClick(); };
    FOrdersGrid->setMinimumHeight(340);
    main->AddControl(FOrdersGrid, woWidthFull | woHeightFull);
    // Marks beside the notes when there are marks to set by hand.
    const auto sized = [](TCustomWrap *AWrap) {
        if (QWidget *control = AWrap ? AWrap->GetControl() : nullptr)
            control->setFixedHeight(140);
    };
    auto *marks = dynamic_cast<TMarksTable *>(invoices->MarksTable());
    // The check list appears only if some marks can be set by hand as of today; otherwise the
    // notes take the full row by themselves.
    const bool withMarks = invoices->Marks() && invoices->Marks()->Active() && marks &&
                           marks->HasManualMarks(LocalDateToday());
    if (withMarks)
        sized(AddRefsFieldAsCheckList(main, invoices->Marks(), woWidthThird));
    if (invoices->Notes())
        sized(AddFieldAsMemo(main, invoices->Notes(),
                             withMarks ? woContinuesRow | woWidthFull : woWidthFull));

    // Lines tab.
    TEditFormTabObject *itemsTab = FEditForm->AddTab(
        QStringLiteral("Позиции"), -1, 0,
        [this](TEditFormTabObject *) {
            if (FItemsGrid)
                FItemsGrid->SetFormShowing(true);
        },
        [this](TEditFormTabObject *) {
            if (FItemsGrid)
                FItemsGrid->SetFormShowing(false);
        });
    QWidget *itemsPage = TabPage(itemsTab->Panel);
    FEditForm->InitTabFormMargins(itemsPage);
    auto *layout = new QGridLayout(itemsPage);
    layout->setContentsMargins(0, 0, 0, 0);
    FItemsGrid = new TGridSubForm(itemsPage);
    TGridCore &items = FItemsGrid->Core();
    items.InitializeEx(FModel->ViewItemsTable()->TableDescription(), FModel->ViewItemsTable(),
                       {gfoHideImportButton}, {}, {}, {});
    items.AddCommand(
        QStringLiteral("Определить позиции автоматически"),
        QStringLiteral("Составить позиции по заказам счета"), 9,
        [this](QObject *) { FModel->UpdateItems(); }, cpBeforeAdd);
    items.AddMenuItemCommand(QStringLiteral("Разделить количество..."), -1, [this](QObject *) {
        // Starts at 2 and passes 2 as the lower bound, since dividing by 1 would change nothing
        // and 0 is no divisor. The same holds for the prices below.
        int by = 2;
        const int least = 2;
        if (IntegerInputQuery(QStringLiteral("Разделение количеств"),
                              QStringLiteral("Во сколько раз уменьшить количества"), by, &least))
            FModel->DivideCounts(by);
    });
    items.AddMenuItemCommand(QStringLiteral("Разделить цены..."), -1, [this](QObject *) {
        int by = 2;
        const int least = 2;
        if (IntegerInputQuery(QStringLiteral("Разделение цен"),
                              QStringLiteral("Во сколько раз уменьшить цены"), by, &least))
            FModel->DividePrices(by);
    });
    // Can only take the right to edit away: a cell the grid has already refused stays refused, and
    // the lines table is asked about the others.
    items.OnCanEditCell = [this](TGridCore *, TTlmField *AField, bool &ACanEdit) {
        if (ACanEdit)
            ACanEdit = FModel->ViewItemsTable()->CanEditCell(AField);
    };
    layout->addWidget(FItemsGrid, 0, 0, 1, 3);
    auto *united = new QCheckBox(invoices->UnitedView()->Caption(), itemsPage);
    // The signal also fires when ShowValues sets the box from the record. The model must hear of
    // that too, but Showing is off then, so the dialog is not marked as changed.
    connect(united, &QCheckBox::toggled, this, [this](bool AOn) {
        FModel->SetUnitedView(AOn);
        if (FModel->Showing())
            FEditForm->SetChanged();
    });
    FUnitedView = united;
    layout->addWidget(united, 1, 0);
    auto *totals = new QWidget(itemsPage);
    auto *grid = new QGridLayout(totals);
    grid->setContentsMargins(0, 0, 0, 0);
    // Adds a caption and a right-aligned value in a font a quarter larger (10 pt becomes 12.5 pt)
    // and returns the value label, which UpdatePrice fills later.
    const auto row = [&](int ARow, const QString &ACaption) {
        auto *caption = new QLabel(ACaption, totals);
        auto *value = new QLabel(totals);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont font = value->font();
        font.setPointSizeF(font.pointSizeF() * 1.25);
        caption->setFont(font);
        value->setFont(font);
        grid->addWidget(caption, ARow, 0);
        grid->addWidget(value, ARow, 1);
        return value;
    };
    FPriceLabel = row(0, QStringLiteral("Итого"));
    FPriceReceivedLabel = row(1, QStringLiteral("Оплачено"));
    FPriceNeedLabel = row(2, QStringLiteral("К оплате"));
    layout->addWidget(totals, 1, 2, Qt::AlignRight);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(1, 1);

    // Payments.
    auto *cashbox =
        dynamic_cast<TCashboxTable *>(ExistingTable(invoices, QStringLiteral("Cashbox")));
    // The tab exists only with an active cash box that the user may read. PaymentsTabShow depends
    // on this condition, as it uses the cash box without testing it again.
    if (cashbox && cashbox->Active() && cashbox->UserHasReadAccess())
        FPaymentsTab = FEditForm->AddTab(
            QStringLiteral("Платежи"), 168, 0, [this](TEditFormTabObject *) { PaymentsTabShow(); },
            [this](TEditFormTabObject *) {
                if (FPaymentsSubForm)
                    FPaymentsSubForm->SetShowing(false);
            });
    FEditForm->SetActiveTab(FEditForm->Tabs(0));
    // The same call as in the first tab's show handler, made here for the initial display.
    FOrdersGrid->SetFormShowing(true);
}

// Opens the order behind the current row. A row has one reference field per order table, so the
// first field that is not null gives both the table and the id.
void TInvoiceForm::OrdersGridCellDblClick()
{
    TInvoiceOrdersFormTable *orders = FModel->OrdersTable();
    TTlmTable *table = nullptr;
    TID order;
    {
        TTableReadLock lock(orders);
        if (orders->Cur().isEmpty())
            return;
        for (TTlmRefField *field : orders->Orders())
            if (!field->IsNull()) {
                table = dynamic_cast<TTlmTable *>(field->RefTo());
                order = field->Value();
                break;
            }
    }
    // The opener is a hook that may not be set; the double click does nothing then.
    const auto &open = GridLinkOpeners().OpenRecord;
    if (!table || order.isEmpty() || !open)
        return;
    LogInfo(QStringLiteral("InvoiceForm.OpenOrder ") + order);
    open(table, order);
}

void TInvoiceForm::UpdatePrice()
{
    // The model's change handler is attached before the labels are created, so a call may come
    // while there is nothing to show yet.
    if (!FPriceLabel)
        return;
    const TMoney price = FModel->Price();
    FPriceLabel->setText(CurrToDisplayStr(price, true, false));
    FPriceReceivedLabel->setText(CurrToDisplayStr(FModel->PriceReceived(), true, false));
    // The amount still due is the difference as it stands: 1000 with 400 received shows 600, and
    // 1000 with 1200 received shows -200, not zero.
    FPriceNeedLabel->setText(CurrToDisplayStr(price - FModel->PriceReceived(), true, false));
}

void TInvoiceForm::PayerNotify(TItfObject *, qint64 ANotify, qint64, qint64)
{
    if (ANotify != TBind::BindChangedNotify)
        return;
    TInvoicesTable *invoices = Invoices();
    TBind *bind = FEditForm->Binds()->FindByField(FPayerIsPartner ? invoices->PartnerID()
                                                                  : invoices->ClientID());
    if (!bind)
        return;
    // The payer is passed on at every change, but orders are searched again only while Showing is
    // on. Otherwise filling the fields of a saved invoice would replace its orders with freshly
    // found ones.
    FModel->SetPayer(bind->AsVariant().ToText());
    if (FModel->Showing())
        FModel->UpdateOrders();
}

// Fills a new invoice. The steps depend on each other: the payer comes first, then the orders,
// then the number, which uses the payer and an order's key, and last the lines, which are made
// from the orders.
void TInvoiceForm::NewRecord()
{
    TInvoicesTable *invoices = Invoices();
    if (TBind *date = FEditForm->Binds()->FindByField(invoices->Date()))
        date->SetAsVariant(TVariant(double(LocalDateToday())));
    TBind *payer = FEditForm->Binds()->FindByField(FPayerIsPartner ? invoices->PartnerID()
                                                                   : invoices->ClientID());
    FModel->SetPayer(payer ? payer->AsVariant().ToText() : TID());
    // Position of the order table the invoice was started from, or -1 when it was not started from
    // orders or the field is not among the invoice's order fields; the given orders are ignored
    // then.
    const int index = FAddingOrderField ? int(invoices->Orders().indexOf(FAddingOrderField)) : -1;
    QString orderKey;
    if (index >= 0) {
        auto *table = dynamic_cast<TTlmTable *>(FAddingOrderField->RefTo());
        auto *asOrders = dynamic_cast<IOrdersTable *>(table);
        for (const TID &order : FAddingOrders) {
            FModel->AddOrder(index, order);
            // The first non-empty key found goes into the invoice number. With three orders whose
            // first one cannot be located, the second one's key is used, and the third is added
            // without being looked up.
            if (orderKey.isEmpty() && asOrders && table) {
                TTableReadLock lock(table);
                if (table->Locate(order))
                    if (TTlmField *key = asOrders->KeyField())
                        orderKey = key->AsDisplayText();
            }
        }
    }
    if (TBind *number = FEditForm->Binds()->FindByField(invoices->Number()))
        number->SetAsVariant(
            TVariant(invoices->GenerateNextInvoiceNumber(FModel->Payer(), orderKey)));
    // With a kind given, the invoice gets one ready line with the passed text and price, tied to
    // the first order; value(0) yields an empty id if there are none. No lines are derived from
    // the orders in this case.
    if (FAddingCustomItemKind != 0) {
        FModel->AddCustomItem(FAddingCustomItemKind, FAddingCustomItemText, FAddingCustomItemPrice,
                              index, FAddingOrders.value(0));
    } else {
        // Orders are searched for by payer only if none were handed in; an invoice started from
        // chosen orders keeps exactly those.
        if (index < 0)
            FModel->UpdateOrders();
        FModel->UpdateItems();
    }
    UpdatePrice();
    // Comes last, so what was filled in above does not count as the user's change, while what
    // follows does.
    FModel->SetShowing(true);
}

void TInvoiceForm::ShowValues()
{
    // Off for the whole reload: setting the check box, loading the model and setting the payer
    // below all cause notifications that must not mark the dialog as changed or search for orders.
    FModel->SetShowing(false);
    {
        // A scope of its own, so the lock is gone before the model loads. If the record cannot be
        // located, the check box keeps its state.
        TInvoicesTable *invoices = Invoices();
        TTableReadLock lock(invoices);
        if (invoices->Locate(FEditForm->RecordID()))
            FUnitedView->setChecked(invoices->UnitedView()->Value());
    }
    FModel->Load(FEditForm->RecordID());
    TInvoicesTable *invoices = Invoices();
    TBind *payer = FEditForm->Binds()->FindByField(FPayerIsPartner ? invoices->PartnerID()
                                                                   : invoices->ClientID());
    FModel->SetPayer(payer ? payer->AsVariant().ToText() : TID());
    UpdatePrice();
    FModel->SetShowing(true);
}

// Writes to the current invoice record without locating it, so it relies on the edit form having
// that record open for changes when it calls.
void TInvoiceForm::ApplyValues()
{
    FModel->ApplyOrders();
    Invoices()->UnitedView()->SetValue(FUnitedView->isChecked());
}

void TInvoiceForm::AfterApply()
{
    // Uses the table's current id, which for a new invoice is the record just applied.
    FModel->Save(Invoices()->Cur());
}

// Lets the user pick several orders of one table and adds those not yet in the grid: with A and B
// present, picking B and C adds C.
void TInvoiceForm::AddOrdersClick(int AIndex)
{
    TInvoicesTable *invoices = Invoices();
    auto *table = dynamic_cast<TTlmTable *>(invoices->Orders()[AIndex]->RefTo());
    if (!table)
        return;
    TIDs chosen;
    if (!RecordsPickerExecute(QStringLiteral("Выберите заказы"), table, chosen, true,
                              TGridFormData()))
        return;
    TIDs present;
    {
        TInvoiceOrdersFormTable *orders = FModel->OrdersTable();
        TTableReadLock lock(orders);
        // Rows that refer to another order table give an empty id here, which matches none of the
        // picked orders.
        orders->ForEachRead([&] { present << orders->Orders()[AIndex]->Value(); },
                            feoNoSetWaitCursor);
    }
    // Taken after the read lock above has ended, and held over the loop so the additions form one
    // update of the grid's table.
    TTableUpdateLock lock(FModel->OrdersTable(), false);
    for (const TID &order : chosen)
        if (!present.contains(order))
            FModel->AddOrder(AIndex, order);
}

void TInvoiceForm::RemoveOrdersAfterClick()
{
    const QDate today = QDateFromDate(LocalDateToday());
    // Suggests the first day of the current month: on 17 May the dialog opens with 1 May.
    TDateTime date = DateFromQDate(QDate(today.year(), today.month(), 1));
    if (!DateFormExecute(QStringLiteral("Убрать заказы"),
                         QStringLiteral("Убрать заказы, начинающиеся после"), date))
        return;
    TInvoiceOrdersFormTable *orders = FModel->OrdersTable();
    TIDs after;
    {
        TTableReadLock lock(orders);
        orders->ForEachRead(
            [&] {
                // The chosen day itself counts: with 1 May, orders dated 1 May or later are
                // removed, while one dated 30 April stays. Rows without a date stay as well.
                if (!orders->Date()->IsNull() && orders->Date()->Value() >= date)
                    after << orders->Cur();
            },
            feoNoSetWaitCursor);
    }
    // Deletion waits until the walk is over and its read lock released, so the table is not
    // changed while being iterated.
    orders->DeleteRecords(after, feoNoSetWaitCursor);
}

void TInvoiceForm::PaymentsTabShow()
{
    // The sub form is built at the first visit to the tab, so an invoice opened without looking at
    // its payments does not pay for them. Later visits just show it again.
    if (!FPaymentsSubForm) {
        LogInfo(QStringLiteral("PaymentsTab.Showing"));
        FPaymentsSubForm = new TPaymentsSubForm(FPaymentsTab->Panel);
        FEditForm->InitTabFormMargins(FPaymentsSubForm);
        QLayout *layout = FPaymentsTab->Panel->layout();
        if (!layout) {
            layout = new QVBoxLayout(FPaymentsTab->Panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(FPaymentsSubForm);
        auto *cashbox =
            dynamic_cast<TCashboxTable *>(ExistingTable(Invoices(), QStringLiteral("Cashbox")));
        FPaymentsSubForm->Init(cashbox->Invoice());
        // Only an existing invoice has a record id to look payments up by; for a new one the sub
        // form is left without values.
        if (FEditForm->Editing())
            FPaymentsSubForm->ShowValues(FEditForm->RecordID(), true, FModel->PriceReceived());
        LogInfo(QStringLiteral("PaymentsTab.Showed"));
    }
    FPaymentsSubForm->SetShowing(true);
}

// ---- executors

bool InvoiceFormExecuteAddEx(TAddFormParams &AParams, TTlmCustomRefField *AOrderField,
                             const TIDs &AOrders, TMoney APrice, const QString &AText, int AKind)
{
    LogInfo(QStringLiteral("InvoiceFormExecuteAddEx"));
    TInvoicesTable *invoices = Invoices();
    // Turns a missing initial value into an empty string, so that absent and empty ids are treated
    // alike below.
    const auto initial = [&](TTlmField *AField) {
        const TVariant value = AParams.GetInitialValue(AField);
        return value.IsNull() ? QString() : VarToText(value);
    };
    TID partner = initial(invoices->PartnerID());
    TID client = initial(invoices->ClientID());
    // A payer given by the caller settles the matter: neither the agreement nor the payer is asked
    // for.
    if (partner.isEmpty() && client.isEmpty()) {
        TAgreementsTable *agreements = Agreements();
        if (agreements && agreements->Active()) {
            TID agreement = initial(invoices->Agreement());
            // An agreement already among the initial values is used without asking. Cancelling
            // this choice does not stop the command; it goes on to the payer picker below.
            if (agreement.isEmpty() &&
                SelectRecordFormExecute(QStringLiteral("Выберите договор"), agreements, agreement,
                                        0) &&
                !agreement.isEmpty())
                AParams.AddInitialValue(invoices->Agreement(), TVariant(agreement));
            if (!agreement.isEmpty()) {
                TTableReadLock lock(agreements);
                if (agreements->Locate(agreement)) {
                    partner = agreements->PartnerID()->Value();
                    client = agreements->ClientID()->Value();
                }
            }
        }
        // Reached with no agreement, or with one that names no payer. Cancelling here ends the
        // command before any form has been created.
        if (partner.isEmpty() && client.isEmpty() &&
            !SelectPayerFormExecuteEx(nullptr, nullptr, partner, client))
            return false;
        if (!partner.isEmpty())
            AParams.AddInitialValue(invoices->PartnerID(), TVariant(partner));
        if (!client.isEmpty())
            AParams.AddInitialValue(invoices->ClientID(), TVariant(client));
    }
    // The kind of payer is fixed for the form's lifetime and decides which payer field it shows. A
    // partner takes precedence if both ids are set; with neither, the client field is shown.
    auto *form = new TInvoiceForm(!partner.isEmpty());
    try {
        form->Initialize(AOrderField, AOrders, APrice, AText, AKind);
        return form->EditForm()->ExecuteAdd(AParams, QStringLiteral("Добавление счета"));
    } catch (...) {
        // Once the edit form exists it owns this form, so deleting both would free the form twice.
        // Without it, Initialize failed early and the form has no owner yet.
        if (form->EditForm())
            delete form->EditForm();
        else
            delete form;
        throw;
    }
}

// A plain new invoice: no order field and kind 0, so NewRecord searches for the payer's orders and
// derives the lines from them.
bool InvoiceFormExecuteAdd(TAddFormParams &AParams)
{
    return InvoiceFormExecuteAddEx(AParams, nullptr, {}, TMoney(), {}, 0);
}

bool InvoiceFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("InvoiceFormExecuteEdit"));
    TInvoicesTable *invoices = Invoices();
    // The payer's kind is read from the saved record before the form is built, because the
    // constructor needs it. A record without a partner, or one that is not found, gets the client
    // field.
    bool partner = false;
    {
        TTableReadLock lock(invoices);
        if (invoices->Locate(AParams.RecordID))
            partner = !invoices->PartnerID()->IsNull();
    }
    auto *form = new TInvoiceForm(partner);
    try {
        form->Initialize(nullptr, {}, TMoney(), {}, 0);
        form->EditForm()->ExecuteEdit(AParams, QStringLiteral("Счет"));
    } catch (...) {
        if (form->EditForm())
            delete form->EditForm();
        else
            delete form;
        throw;
    }
    return false;
}

// Connects the dialog to its callers through function hooks, so the invoice table and the order
// forms need not know this unit. Call it before an invoice is added or edited through them.
void RegisterInvoiceForms()
{
    SetInvoiceFormExecutors(&InvoiceFormExecuteAdd, &InvoiceFormExecuteEdit);
    TOrderInvoiceHooks &hooks = OrderInvoiceHooks();
    hooks.SelectPayer = [](const TIDs &APartners, const TIDs &AClients, TID &APartner,
                           TID &AClient) {
        return SelectPayer(APartners, AClients, APartner, AClient);
    };
    hooks.AddInvoice = [](TAddFormParams &AParams, TTlmCustomRefField *AOrderField,
                          const TIDs &AOrders, TMoney APrePrice, const QString &AItem,
                          bool APrePriceInvoice) {
        // A prepayment invoice passes its amount and text on as one ready line. In the other case
        // both are dropped and kind 0 is sent, so the lines come from the orders themselves.
        return APrePriceInvoice
                   ? InvoiceFormExecuteAddEx(AParams, AOrderField, AOrders, APrePrice, AItem,
                                             iikPrePayment)
                   : InvoiceFormExecuteAddEx(AParams, AOrderField, AOrders, TMoney(), {}, 0);
    };
}
