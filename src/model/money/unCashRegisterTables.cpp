/*
 * Builds the tables for printed payment documents, receipts and card slips, and for the devices
 * that print them, and registers them with their program modules. Each Create sets captions and
 * module first and then runs the inherited Create; the document tables make their fields in
 * CreateFields from helpers they share. Linked tables are looked up by name while fields are made,
 * and a lookup whose table is not available is left out, so its pointer stays null. Receipts take
 * their date and owner from the engine's record owning, while slips carry a date and a cashier of
 * their own.
 */
#include "model/money/unCashRegisterTables.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/money/unMoneyTransaction.h"
#include "engine/tables/unTableLinks.h"

// Registration hands out the addresses of these pointers, not their values. Code that uses a table
// has to read the pointer at the time of use and allow for null.
TTlmTable *CPOSDevicesTable = nullptr;
TTlmTable *CPOSChecksTable = nullptr;
TTlmTable *CashRegisterDevicesTable = nullptr;
TTlmTable *CashRegisterReceiptsTable = nullptr;

namespace
{

// One caption for two slip fields, the order references and the text column that shows the names
// of those orders.
constexpr TLocalizedString sOrders{u"Orders", u"Заказы"};

// The two kinds of device differ here only in the module they depend on and in their caption.
// Whatever is particular to one of them, such as the large icon of the cash registers, is set by
// its own Create after this call.
void InitDevicesTable(TTlmTable *ATable, int AModule, const QString &ACaption)
{
    ATable->NeedModule(AModule);
    ATable->SetImageIndex(94);
    ATable->SetTableCaption(ACaption);
    ATable->SetTableDescription(QStringLiteral("Укажите перечень используемых устройств."));
    ATable->SetViewNodeCaption(QStringLiteral("Устройства"));
}

// On its first showing the list stands on the record added last, since new documents are what the
// staff mostly look for.
void InitDocumentsTable(TTlmTable *ATable, int AModule, const QString &ACaption,
                        const QString &ADescription)
{
    ATable->NeedModule(AModule);
    ATable->SetImageIndex(123);
    ATable->SetImageIndex40(64);
    ATable->SetTableCaption(ACaption);
    ATable->SetTableDescription(ADescription);
    ATable->SetSelectRecordOnFirstShowing(srfsLastAdded);
}

} // namespace

void TCPOSDevicesTable::Create()
{
    InitDevicesTable(this, ModuleAcquiring, QStringLiteral("Устройства печати слипов"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TCashRegisterDevicesTable::Create()
{
    InitDevicesTable(this, ModuleCashRegister, QStringLiteral("Кассовые аппараты"));
    SetImageIndex40(64);
    TTlmTableWithNamedPeriodRecords::Create();
}

// ---- the shared fields

void TPaymentDocumentsTable::AddDeviceField(const QString &ADevicesTable,
                                            const TTlmFieldOptions &AOptions)
{
    // Without the devices table no field is made and Device() returns null, so callers must test
    // it before use.
    if (TTlmTable *devices = LinkedTable(this, ADevicesTable))
        FDevice = AddLookupField(QStringLiteral("Device"), QStringLiteral("Устройство"), AOptions,
                                 devices)
                      ->ID();
}

void TPaymentDocumentsTable::AddMoneyFields()
{
    // Income and expense are separate read-only columns, each with its own footer sum. Their
    // options are the same except that the expense also inverts its colouring.
    FMoneyIn = AddCurrencyField(
        QStringLiteral("MoneyIn"), QStringLiteral("Приход"),
        {foReadOnly, foFooterSummary, foPositiveNegativeColoring, foFilter, foShowInSelectForm});
    FMoneyIn->SetMacro(QStringLiteral("AMOUNTPOSITIVE"));
    FMoneyOut = AddCurrencyField(QStringLiteral("MoneyOut"), QStringLiteral("Расход"),
                                 {foReadOnly, foFooterSummary, foPositiveNegativeColoring,
                                  foColoringValueInverted, foFilter, foShowInSelectForm});
    FMoneyOut->SetMacro(QStringLiteral("AMOUNTNEGATIVE"));
}

// The prefix is a parameter because the two document tables name these fields differently: slips
// pass "ReceiveIn" and receipts pass "Receive".
void TPaymentDocumentsTable::AddReceiveFields(const QString &ANamePrefix)
{
    FReceiveDateTime = AddDateTimeFields(ANamePrefix, QStringLiteral("Дата сдачи"),
                                         QStringLiteral("Время сдачи"), {}, {}, {foHideByDefault});
}

// Null decides here, not zero: an amount stored as 0 is still printed, and a document with both
// amounts shows both. With number 15, an income of 500 and no expense the result is "15 на "
// followed by the text of 500. The money pointers are used unchecked, so a derived table has to
// call AddMoneyFields in its CreateFields.
QString TPaymentDocumentsTable::CurrentDisplayName()
{
    QString name = NameField()->Value();
    if (!FMoneyIn->IsNull())
        name += QStringLiteral(" на ") + AmountText(FMoneyIn->Value());
    if (!FMoneyOut->IsNull())
        name += QStringLiteral(" расход ") + AmountText(FMoneyOut->Value());
    return name;
}

// ---- slips

void TCPOSChecksTable::Create()
{
    InitDocumentsTable(this, ModuleAcquiring, QStringLiteral("Слипы"),
                       QStringLiteral("Таблица содержит информацию о распечатанных слипах."));
    TPaymentDocumentsTable::Create();
}

void TCPOSChecksTable::CreateFields()
{
    FProcessDateTime =
        AddDateTimeFields(QStringLiteral("ProcessIn"), QStringLiteral("Дата оформления"),
                          QStringLiteral("Время оформления"), {foFillNewByNow},
                          {foFixed, foFilter, foShowInSelectForm}, {foHideByDefault});
    // FEmployee stays null when there is no table of persons; the sort order below and the
    // ownership test both allow for that.
    if (TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons")))
        FEmployee = AddLookupField(QStringLiteral("CashierEmployee"), QStringLiteral("Сотрудник"),
                                   {foFixed, foFilter, foShowInSelectForm}, persons)
                        ->ID();
    AddNameField(QStringLiteral("Номер слипа"), {foWidthLong}, {foWidthLonger});
    AddDeviceField(QStringLiteral("CPOSDevices"), {foShowInSelectForm});
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    // The reference field is made even without an orders table. The names column needs more,
    // namely a display name field in orders to take its text from.
    FOrders = AddRefsField(QStringLiteral("OrderID"), LoadLocalizedString(sOrders), orders);
    if (orders && orders->DisplayNameField())
        FOrderNames =
            AddLookupStringField(QStringLiteral("OrderNames"), LoadLocalizedString(sOrders),
                                 {foReadOnly}, FOrders, orders->DisplayNameField());
    AddMoneyFields();
    AddReceiveFields(QStringLiteral("ReceiveIn"));
    AddNotesField();
    // Only the date is a sort key, not the time, so the slips of one day are grouped by cashier
    // and then ordered by number.
    TTlmFieldDynArray sort{FProcessDateTime->Date()};
    if (FEmployee)
        sort.append(FEmployee->LookupField());
    sort.append(NameField());
    SetSortFieldsByDefault(sort);
}

bool TCPOSChecksTable::CurrentIsOwnedByUser(bool AStandard)
{
    // The argument plays no part in the answer. Without a session, or in a table made without the
    // cashier field, no slip counts as the user's.
    ITlmUserSession *session = TableUserSession();
    if (!session || !FEmployee)
        return false;
    // The session's employee decides; a partner's login owns no slip.
    const TID employee = session->UserEmployee();
    // The test for empty comes first because an empty employee of the session would otherwise
    // equal the empty cashier of an unfilled slip.
    return !employee.isEmpty() && employee == FEmployee->Value();
}

// ---- receipts

void TCashRegisterReceiptsTable::Create()
{
    InitDocumentsTable(this, ModuleCashRegister, QStringLiteral("Чеки"),
                       QStringLiteral("Таблица содержит информацию о распечатанных чеках."));
    // The lines below need this call to be finished: they work on the creation and owner fields,
    // which exist only after it.
    TPaymentDocumentsTable::Create();
    // The creation and owner fields come after the fields of the class (the
    // table owns its records); they stand right after the number.
    TTlmDateTimeFields *created = CreateDateTime();
    // Options are added to those the fields already have, so what BeforeAddCreateDateTimeFields
    // chose is kept.
    created->Date()->SetOptions(created->Date()->Options() + foFilter + foShowInSelectForm);
    created->Time()->SetOptions(created->Time()->Options() + foShowInSelectForm);
    int position = FieldIndex(NameField());
    // Either owner may be missing, so its id and name go into the list as null and the loop skips
    // them.
    const TTlmFieldDynArray moved{created->Date(),
                                  created->Date()->PairWeekDayField(),
                                  created->Time(),
                                  OwnerEmployee() ? OwnerEmployee()->ID() : nullptr,
                                  OwnerEmployee() ? OwnerEmployee()->Name() : nullptr,
                                  OwnerPartner() ? OwnerPartner()->ID() : nullptr,
                                  OwnerPartner() ? OwnerPartner()->Name() : nullptr,
                                  OwnerName()};
    // The index grows only for a field that exists, so a missing owner leaves no gap. With the
    // number at index 0 the date goes to 1, its weekday to 2 and the time to 3.
    for (TTlmField *field : moved)
        if (field)
            field->SetFieldIndex(++position);
    SetSortFieldsByDefault({created->Date(), created->Time()});
}

void TCashRegisterReceiptsTable::BeforeAddCreateDateTimeFields(QString &ANamePrefix,
                                                               QString &ADateCaption,
                                                               QString &ATimeCaption,
                                                               TTlmFieldOptions &AOptions)
{
    ADateCaption = QStringLiteral("Дата оформления");
    ATimeCaption = QStringLiteral("Время оформления");
    // The options are replaced as a whole here, whereas the owner hooks below only add to what
    // they are given.
    AOptions = {foFixed, foFillNewByNow};
}

void TCashRegisterReceiptsTable::BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                                             TTlmFieldOptions &AOptions)
{
    // The field name is left as it came; only the caption and the options change.
    ACaption = QStringLiteral("Сотрудник");
    AOptions = AOptions + foFilter;
}

void TCashRegisterReceiptsTable::BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                                         TTlmFieldOptions &AOptions)
{
    // The same caption as the employee reference: this is the column that shows the owner by name.
    ACaption = QStringLiteral("Сотрудник");
    AOptions = AOptions + foFixed + foShowInSelectForm;
}

void TCashRegisterReceiptsTable::CreateFields()
{
    AddNameField(QStringLiteral("Номер"), {foWidthSmall, foUpperCase}, {foWidthLonger});
    AddDeviceField(QStringLiteral("CashRegisterDevices"), {foShowInSelectForm});
    // A receipt belongs to one order, unlike a slip, which can refer to several.
    if (TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders")))
        FOrder = AddLookupField(QStringLiteral("Order"), QStringLiteral("Заказ"),
                                {foWidthLong, foShowInSelectForm}, orders)
                     ->ID();
    AddMoneyFields();
    FPayByCard = AddBooleanField(QStringLiteral("PayByCard"), QStringLiteral("Безналичная оплата"),
                                 {foFilter});
    AddReceiveFields(QStringLiteral("Receive"));
    AddNotesField();
}

void RegisterCashRegisterTables()
{
    // A second call must do nothing, or the modules and table descriptors would be added again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModuleAcquiring, 390, 94, QStringLiteral("Терминалы эквайринга"),
                            QStringLiteral("Учет терминалов эквайринга (устройств печати слипов). "
                                           "Учет распечатанных слипов, привязка слипов к заказам."),
                            QString(), {}, &CPOSChecksTable);
    ModuleDescriptors().Add(
        0, ModuleCashRegister, 380, 94, QStringLiteral("Кассовые аппараты"),
        QStringLiteral("Печать чеков через кассовые аппараты (фискальные регистраторы) компаний "
                       "Атол и Штрих-М. Требуется подключение аппарата к компьютеру и "
                       "установленный драйвер."),
        QStringLiteral("cashregister"), {});
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The string names are what LinkedTable looks tables up by: "CPOSDevices" and
    // "CashRegisterDevices" must match the names given to AddDeviceField.
    descriptors.Add(&CPOSDevicesTable, TableCreatorOf<TCPOSDevicesTable>(),
                    etoAllowImport | etoSmallDictionary | etoEditByUniForm,
                    QStringLiteral("CPOSDevices"), QStringLiteral("M8"));
    descriptors.Add(&CPOSChecksTable, TableCreatorOf<TCPOSChecksTable>(),
                    etoAllowTune | etoArchiving | etoAllowImport | etoUseAccessCanRestrictBy,
                    QStringLiteral("CPOSChecks"), QStringLiteral("M6"));
    descriptors.Add(&CashRegisterDevicesTable, TableCreatorOf<TCashRegisterDevicesTable>(),
                    etoAllowImport | etoSmallDictionary | etoEditByUniForm,
                    QStringLiteral("CashRegisterDevices"), QStringLiteral("M8"));
    // Of the four tables only receipts have etoRecordsOwning. Their Create relies on the creation
    // fields that come with it, so the flag cannot be dropped alone.
    descriptors.Add(&CashRegisterReceiptsTable, TableCreatorOf<TCashRegisterReceiptsTable>(),
                    etoAllowTune | etoArchiving | etoRecordsOwning | etoAllowImport |
                        etoUseAccessCanRestrictBy,
                    QStringLiteral("CashRegisterReceipts"), QStringLiteral("M6"));
}
