/*
 * Adds the cash register section to the program: a page of device commands, the list of receipts
 * and the list of devices. RegisterCashRegisterForms registers the view and installs the functions
 * other parts call later. The view then contributes its access items and its nodes, both of which
 * depend on an active receipts table. On the page, a button runs a static action through
 * RunHandlingExceptions, so an action that fails throws and its closing message is not reached.
 */
#include "forms/money/unCashRegisterView.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "forms/money/unCashRegisterReceiptForm.h"
#include "forms/money/unCashRegisterSettingsForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/rights/unAccessItems.h"
#include "money/unCashRegister.h"
#include "money/unCashRegisterReceipt.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QVBoxLayout>

namespace
{

constexpr int CrvOrder = 310;
constexpr int CrvImage16 = 123;
constexpr int CrvImage40 = 64;
constexpr int CrvButtonWidth = 190;
// The access item is created under this name in FillAccessItems and looked up by it in
// CreateNodes, so both have to use the same constant.
const QString CrvAccessItem = QStringLiteral("CashRegister");
const QString CrvCaption = QStringLiteral("Кассовый аппарат");

// Gives null both for a table of another type and for one that is not active; the view's methods
// then add nothing of their own.
TCashRegisterReceiptsTable *CrvReceipts()
{
    auto *receipts = dynamic_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    return receipts && receipts->Active() ? receipts : nullptr;
}

bool CrvHasReadAccessItem(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    // Without a user session there are no rights to check and access is granted.
    return !session || session->HasReadAccessItem(AItemName);
}

// The lines of a free receipt: an empty table of no database.
class TCrvReceiptLines : public TCustomInvoiceItemsTable
{
};

} // namespace

// ---- the page

TCashRegisterSubForm::TCashRegisterSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("CashRegisterSubForm"));
    setFont(QApplication::font());
    FWrapper = std::make_unique<TWrapper>(this);
    FWrapper->SetPaddingLeft(40);
    FWrapper->SetPaddingTop(32);
    FWrapper->SetPaddingRight(24);
    AddHeaderLabel(FWrapper.get(), QStringLiteral("Работа с кассовым аппаратом."), woWidthFull);
    // One row per button, in the order shown on the page. The actions are plain function pointers,
    // so they have to be static methods without parameters.
    const struct {
        QString Caption;
        QString Hint;
        void (*Action)();
        bool SpaceBefore;
    } buttons[] = {
        {QStringLiteral("Открыть смену"),
         QStringLiteral("Обычно смена открывается при печати первого чека"), &OpenSession, false},
        {QStringLiteral("X-отчет"), QStringLiteral("Распечатать X-отчет"), &PrintXReport, false},
        {QStringLiteral("Закрыть смену"), QStringLiteral("Закрыть смену и распечатать Z-отчет"),
         &CloseSession, false},
        {QStringLiteral("Пробить чек"),
         QStringLiteral("Распечатать свободный чек на выбранную сумму..."), &PrintFreeReceipt,
         true},
        {QStringLiteral("Устройство"),
         QStringLiteral("Настройка подключения программы к кассовому аппарату..."),
         &DeviceProperties, true},
        {QStringLiteral("Базовые настройки"),
         QStringLiteral("Базовые настройки работы с кассовым аппаратом..."), &BasicSettings,
         false},
        {QStringLiteral("Версия"), QStringLiteral("Запросить версию драйвера"), &DriverVersion,
         false},
    };
    TPainter *painter = Global() ? Global()->StdButtonPainter : nullptr;
    for (const auto &b : buttons) {
        if (b.SpaceBefore)
            FWrapper->AddSpace(8, 12);
        // The pointer is copied out because the array of rows is gone once the constructor
        // returns. The lambda keeps the copy, not a reference to the row.
        void (*action)() = b.Action;
        TButtonWrap *button =
            AddButton(FWrapper.get(), b.Caption, -1, painter, b.Hint, QString(),
                      woButtonFixedWidth, [action](QObject *) { RunHandlingExceptions(action); });
        button->Button()->setFixedWidth(CrvButtonWidth);
        // Button() finds a button by this object name, so two rows with the same caption could not
        // be told apart.
        button->Button()->setObjectName(b.Caption);
        TLabelWrap *hint = FWrapper->AddLabel(b.Hint, woContinuesRow);
        hint->SetLabelFontColor(clGrayText);
        FButtons << button;
    }
    FWrapper->Render();
}

TCashRegisterSubForm::~TCashRegisterSubForm()
{
    // Releases the wrapper while the QWidget part still exists; the base destructor, which deletes
    // the remaining child widgets, runs after this.
    FWrapper.reset();
}

TButtonWrap *TCashRegisterSubForm::Button(const QString &ACaption) const
{
    for (TButtonWrap *button : FButtons)
        if (button->Button() && button->Button()->objectName() == ACaption)
            return button;
    // Null when no button has this caption, so callers have to check the result.
    return nullptr;
}

void TCashRegisterSubForm::OpenSession()
{
    // Reports a failure by an exception, which skips the message below. The other session commands
    // follow the same pattern.
    CashRegisterSessionAction(crsaOpenSession);
    ShowCashRegisterDone(QStringLiteral("Смена открыта."));
}

void TCashRegisterSubForm::PrintXReport()
{
    CashRegisterSessionAction(crsaXReport);
    ShowCashRegisterDone(QStringLiteral("X-отчет распечатан."));
}

void TCashRegisterSubForm::CloseSession()
{
    CashRegisterSessionAction(crsaZReport);
    ShowCashRegisterDone(QStringLiteral("Смена закрыта, Z-отчет распечатан."));
}

void TCashRegisterSubForm::PrintFreeReceipt()
{
    TCrvReceiptLines lines;
    // The table has to be created before the dialog opens, because a confirmed dialog stores its
    // line there. It starts without records, so the dialog has no order lines to offer.
    lines.CreateIndependent({});
    bool byCard = false;
    bool back = false;
    if (!CashRegisterPrintFormExecute(false, false, false, TMoney(), &lines, byCard, back))
        return;
    TMoney total;
    // The total comes from the lines the dialog left behind, not from the typed texts. A single
    // line with a sum of 500 makes the message speak of 500.
    lines.ForEachRead([&] { total += MoneyOrZero(lines.Summ()); }, feoNoSetWaitCursor);
    // The message comes after the printing call, so an exception there leaves no false
    // confirmation.
    CashRegisterPrintFreeReceipt(&lines, back, byCard);
    ShowCashRegisterDone(CashRegisterReceiptDoneText(total, back));
}

void TCashRegisterSubForm::DeviceProperties()
{
    TCashRegister::ShowPropertiesDialog();
}

void TCashRegisterSubForm::BasicSettings()
{
    CashRegisterSettingsFormExecute();
}

void TCashRegisterSubForm::DriverVersion()
{
    QString version;
    // A false result means the driver reports no version, which is told to the user as information
    // and not as an error.
    if (TCashRegister::GetDriverVersion(version))
        ShowMessageBox(QStringLiteral("Версия установленного драйвера: ") + version, {},
                       MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(
            QStringLiteral("Для установленного драйвера не реализовано получение номера версии"),
            {}, MB_OK | MB_ICONINFORMATION);
}

// ---- the view

void TCashRegisterView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TCashRegisterReceiptsTable *receipts = CrvReceipts();
    if (!receipts)
        return;
    // The feature is the parent item of both tables, so their rights appear beneath the section's
    // own.
    TAccessItem *feature = AItems.AddReadFeature(CrvAccessItem, CrvCaption, CrvImage16);
    // Reading receipts can be narrowed further, by the record's owner and by its date.
    AItems.Add(receipts, feature, nullptr,
               TAccessItemOptions(aioCanRestrictByRecordOwner) | aioCanRestrictByRecordDate);
    if (CashRegisterDevicesTable)
        AItems.Add(CashRegisterDevicesTable, feature);
}

void TCashRegisterView::CreateNodes()
{
    TView::CreateNodes();
    TCashRegisterReceiptsTable *receipts = CrvReceipts();
    if (!receipts)
        return;
    TViewCell *cell = Container()->Columns(0)->AddCell();
    // The last argument carries the user's right to this section, taken from the access item of
    // the same name.
    TViewItem *page = cell->Add(FormClassOf<TCashRegisterSubForm>(), CrvCaption, CrvImage16,
                                CrvImage40, CrvHasReadAccessItem(CrvAccessItem));
    page->ModuleDepending().NeedModule(ModuleCashRegister);
    // Adding and editing in the receipts list opens the record window from here on; without these
    // two calls the table would not know of it.
    receipts->SetAddFormExecute(&CashRegisterReceiptFormExecuteAddEx);
    receipts->SetEditFormExecute(&CashRegisterReceiptFormExecuteEdit);
    ITlmUserSession *session = TableUserSession();
    // A user limited to his own records does not get the name field. Without a session, or without
    // additional rules for the table, the field is left alone.
    if (const TAccessItemAddits *addits = session ? session->GetReadAccessItemAddits(receipts)
                                                  : nullptr;
        addits && addits->OwnerOnly)
        receipts->NameField()->HideTheField();
    // The page's node is created first because the receipts and the devices are hung beneath it.
    TViewNode *pageNode = AddNode(page);
    TViewItem *receiptsItem = cell->Add(receipts);
    AddNode(receiptsItem, pageNode);
    if (CashRegisterDevicesTable) {
        TViewItem *devices = cell->Add(CashRegisterDevicesTable);
        devices->SetSiblingTo(receiptsItem);
        AddNode(devices, pageNode);
    }
}

void RegisterCashRegisterForms()
{
    RegisterView(CrvOrder, ViewClassOf<TCashRegisterView>());
    // The receipt's record window lists the cash-box payments tied to it.
    CashRegisterReceiptFormHooks().PaymentsPanel =
        [](QWidget *AParent, TTlmTable *, TTlmField *AReceiptField, const TID &AReceipt,
           const QString &) -> QWidget * {
        auto *field = dynamic_cast<TTlmCustomRefField *>(AReceiptField);
        // A field that is not a reference cannot tie payments to a receipt, so there is no panel.
        // The record window accepts null and leaves the tab empty.
        if (!field)
            return nullptr;
        auto *panel = new TPaymentsSubForm(AParent);
        // An existing layout of the tab is reused, since a Qt widget can have only one. A new one
        // gets no margins, so that the panel fills the tab.
        QLayout *layout = AParent->layout();
        if (!layout) {
            layout = new QVBoxLayout(AParent);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(panel);
        // Init binds the panel to the reference field and has to precede ShowValues, which looks
        // up the payments of this receipt.
        panel->Init(field);
        panel->ShowValues(AReceipt, false, TMoney());
        panel->SetShowing(true);
        return panel;
    };
    // A provider that is already installed is kept. The one set here asks for Global() at the time
    // of the call, so it can be installed before the program object exists and gives null until
    // then.
    if (!CashRegisterSettingsFiles().ProgramIniFile)
        CashRegisterSettingsFiles().ProgramIniFile = []() -> TIniFile * {
            return Global() ? &Global()->IniFile() : nullptr;
        };
}
