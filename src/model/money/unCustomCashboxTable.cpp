/*
 * Builds the common fields of the money tables and serves their current record: filling it from a
 * transaction, finding its source, checking deletion, choosing colour and image. CreateFields runs
 * the virtual creation steps in a fixed order; the source step collects references in FSources,
 * which then drive the calculated SourceKind and Source. A payment goes from AddPayment through
 * AppendRecord to CurrentFillByTransaction. The operation and subtype fields exist only when their
 * tables are linked, so filling checks them for null.
 */
#include "model/money/unCustomCashboxTable.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/persons/unOrderInterfaces.h"
#include "engine/tables/unTableLinks.h"

namespace
{

constexpr TLocalizedString sCustomCashboxDate{u"Date", u"Дата"};
constexpr TLocalizedString sCustomCashboxTime{u"Time", u"Время"};
constexpr TLocalizedString sCustomCashboxUser{u"User", u"Пользователь"};
constexpr TLocalizedString sCustomCashboxName{u"Name", u"Наименование"};
constexpr TLocalizedString sConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sContinue{u"Continue?", u"Продолжить?"};

// The image of the Expenses table, which the expense sources show.
constexpr int CustomCashboxExpensesImage = 108;

} // namespace

// Knows more ways of payment than FillCashModeEnum offers, since derived tables may add the
// balance and loyalty card items. The -1 result is a signal to the caller, which then falls back
// to another image.
int CashModeRecordImage(int ACashMode)
{
    switch (ACashMode) {
    case cmCash:
        return 6;
    case cmBankTransfer:
        return 71;
    case cmCard:
        return 58;
    case cmClientBalance:
        return 189;
    case cmLoyaltyCard:
        return 198;
    default:
        return -1;
    }
}

// The image numbers 6, 58 and 71 repeat those in CashModeRecordImage. Change both together, or the
// list of ways and the records will show different images.
void TCustomCashboxTable::FillCashModeEnum(TEnum &AEnum)
{
    AEnum.Add(cmCash, 6, QStringLiteral("Наличными"));
    AEnum.Add(cmCard, 58, QStringLiteral("Банковской картой"));
    AEnum.Add(cmBankTransfer, 71, QStringLiteral("Безналичный перевод"));
}

void TCustomCashboxTable::Create()
{
    SetImageIndex40(10);
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

// The parameters are in-out: what is assigned here replaces the values passed in, while the
// options are extended so that those already set survive.
void TCustomCashboxTable::BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                                        QString &ATimeCaption,
                                                        TTlmFieldOptions &AOptions)
{
    ANamePrefix.clear();
    ADateCaption = LoadLocalizedString(sCustomCashboxDate);
    ATimeCaption = LoadLocalizedString(sCustomCashboxTime);
    AOptions = AOptions + TTlmFieldOptions{foRequired, foFixed, foFillNewByNow};
}

// The options are evaluated left to right: the filter flag is added, then the read-only flag is
// taken away, and the others stay as they came in.
void TCustomCashboxTable::BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                                      TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("UserPerson");
    ACaption = QStringLiteral("Пользователь сотрудник");
    AOptions = AOptions + foFilter - foReadOnly;
}

void TCustomCashboxTable::BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                                     TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("Partner");
    ACaption = QStringLiteral("Пользователь партнер");
    AOptions = AOptions + foFilter - foReadOnly;
}

// AName is left as it came in; only the caption and the read-only flag change.
void TCustomCashboxTable::BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                                  TTlmFieldOptions &AOptions)
{
    ACaption = LoadLocalizedString(sCustomCashboxUser);
    AOptions = AOptions - foReadOnly;
}

// Gives callers a key field whether or not the named table is linked. With the table, the key is
// the ID part of a lookup group; without it, a bare reference is made under the same name, so
// "Expense" leads to "ExpenseID" either way.
TTlmRefField *TCustomCashboxTable::AddTableLookup(const QString &AName, const QString &ACaption,
                                                  const TTlmFieldOptions &AOptions,
                                                  const QString &ATableName,
                                                  const TIntegerDynArray &AModules)
{
    TTlmRefField *key = nullptr;
    TTlmCustomDataCell *cell = nullptr;
    if (TTlmTable *table = LinkedTable(this, ATableName)) {
        TTlmLookupField *lookup = AddLookupField(AName, ACaption, AOptions, table);
        key = lookup->ID();
        cell = lookup;
    } else {
        // Hidden because there is no table to show a name from, and the target is nullptr for the
        // same reason.
        key = AddRefField(AName + QStringLiteral("ID"), ACaption, nullptr, AOptions + foHidden);
        cell = key;
    }
    // The module requirements go to the whole lookup when there is one, otherwise to the bare key,
    // which is why cell is kept apart from key.
    for (int module : AModules)
        cell->NeedModule(module);
    return key;
}

// Calls append to FSources, so the order of calls decides which reference CurrentSourceField finds
// first when several are filled.
TTlmRefField *TCustomCashboxTable::AddSourceLookup(const QString &AName, const QString &ACaption,
                                                   const TTlmFieldOptions &AOptions,
                                                   const QString &ATableName,
                                                   const TIntegerDynArray &AModules)
{
    TTlmRefField *key = AddTableLookup(AName, ACaption, AOptions, ATableName, AModules);
    FSources.append(key);
    return key;
}

// The field name is used whole, unlike in AddTableLookup, which adds "ID" itself; callers here
// pass names such as "SalaryID".
TTlmRefField *TCustomCashboxTable::AddSourceRef(const QString &AFieldName, const QString &ACaption,
                                                const TTlmFieldOptions &AOptions,
                                                const QString &ATableName,
                                                const TIntegerDynArray &AModules)
{
    TTlmRefField *field =
        AddRefField(AFieldName, ACaption, LinkedTable(this, ATableName), AOptions);
    for (int module : AModules)
        field->NeedModule(module);
    // Appended even when the table is not linked, so a filled key still counts as the record's
    // source.
    FSources.append(field);
    return field;
}

// Needs FSourceKind to exist already, so it may be called only from CreateSourceFields or later in
// CreateFields.
void TCustomCashboxTable::AddSourceKindItem(int AID, int AImageIndex, const QString &ACaption,
                                            const TIntegerDynArray &AModules)
{
    TEnumItem &item = FSourceKind->Enum().Add(AID, AImageIndex, ACaption);
    for (int module : AModules)
        item.NeedModule(module);
}

// The order of steps matters: FSourceKind comes before the source fields that add items to it, the
// source fields before the calculations that depend on them, and FMoney before the two amounts
// derived from it. An override of one step can rely on the fields made before it.
void TCustomCashboxTable::CreateFields()
{
    AddCreateDateTimeFields();
    TTlmDateTimeFields *created = CreateDateTime();
    created->Date()->SetOptions(created->Date()->Options() + foFilter + foShowInSelectForm);
    created->Time()->SetOptions(created->Time()->Options() + foTimeFieldUseSeconds +
                                foShowInSelectForm);
    AddOwnerFields();
    // Either owner lookup may be null, hence the check. Both share one grouping caption, so
    // employees and partners are grouped under the same heading.
    for (TTlmLookupField *owner : {OwnerEmployee(), OwnerPartner()})
        if (owner)
            owner->ID()->SetGroupingCaption(LoadLocalizedString(sCustomCashboxUser));

    FSourceKind = AddEnumField(QStringLiteral("SourceKind"), QStringLiteral("Вид источника"),
                               {foHideByDefault, foRequired, foFilter});
    FSourceKind->SetDescription(QStringLiteral("Вид источника поступления средств."));
    FSourceKind->SetMacro(QStringLiteral("SOURCEKIND"));
    CreateSourceFields();
    // Added after CreateSourceFields, so the catch-all item follows the items of this class and of
    // any override.
    AddSourceKindItem(cskOther, 23, QStringLiteral("Прочее"), {});
    // Copies the references as they stand now, converted to base field pointers for
    // InitCalcByEvent. A source appended to FSources after this line would not be among the fields
    // that trigger the two calculations.
    const TTlmFieldDynArray sources(FSources.begin(), FSources.end());
    FSourceKind->InitCalcByEvent(sources, [this] { FSourceKind->SetValue(CurrentSourceKind()); });

    FSource = AddStringField(QStringLiteral("Source"), QStringLiteral("Источник"),
                             {foReadOnly, foWidthLong, foShowInSelectForm});
    FSource->SetDescription(QStringLiteral("Источник поступления средств."));
    FSource->SetMacro(QStringLiteral("SOURCE"));
    // Shows the display name of the first filled source. With no source the handler sets nothing,
    // and when the reference has no table to ask, the identifier itself is shown.
    FSource->InitCalcByEvent(sources, [this] {
        TTlmRefField *source = CurrentSourceField();
        if (!source)
            return;
        auto *table = dynamic_cast<TTlmTable *>(source->RefTo());
        FSource->SetValue(table ? table->DisplayNameByID(source->Value()) : source->Value());
    });

    CreateBeforeMoneyFields();
    CreateMoneyFields();

    FMoneyCustomCurr =
        AddCurrencyField(QStringLiteral("MoneyCustomCurr"), QStringLiteral("Сумма в валюте оплаты"),
                         {foHidden, foPositiveNegativeColoring});
    FMoneyCustomCurr->NeedModule(ModuleMultiCurrency);
    FCurrencyType = AddTableLookup(QStringLiteral("CurrencyType"), QStringLiteral("Валюта оплаты"),
                                   {foHideByDefault}, QStringLiteral("MultiCurrencyTypes"),
                                   {ModuleMultiCurrency});

    FCashMode = AddEnumField(QStringLiteral("CashMode"), QStringLiteral("Способ оплаты"),
                             {foMinor, foRequired, foFilter});
    // Virtual, so a derived table can offer its own set of ways while the field itself is created
    // here.
    InitCashModeEnum(FCashMode->Enum());
    FCashMode->SetMacro(QStringLiteral("CASHMODE"));

    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Действие"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->SetMacro(QStringLiteral("KIND"));
    // Runs once FKind exists, because the override point fills that field's enum.
    InitKindField();

    CreateOperationFields();

    FExternalSystemID = AddStringField(QStringLiteral("BankTransactionID"),
                                       QStringLiteral("Идентификатор платежа в сторонней системе"),
                                       {foHideByDefault});
    FExternalSystemID->SetDescription(
        QStringLiteral("Идентификатор платежа в банке или платежном сервисе. Используется при "
                       "автоматизированном поступлении платежей из стороннего источника."));
    FExternalSystemID->SetMacro(QStringLiteral("EXTERNALID"));

    FProcessDateTime = AddDateTimeFields(
        QStringLiteral("Process"), QStringLiteral("Дата оформления"),
        QStringLiteral("Время оформления"), {foMinor, foFillNewByNow}, {}, {foTimeFieldUseSeconds});
    FProcessDateTime->Date()->SetMacro(QStringLiteral("PROCESSDATE"));
    FProcessDateTime->Time()->SetMacro(QStringLiteral("PROCESSTIME"));

    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sCustomCashboxName),
                               {foHideByDefault, foWidthLong});
    // Does nothing in this class; a derived table can set up the name here, after the sources,
    // money, kind and operation fields it may depend on have been created.
    InitFullNameField();
    AddNotesField();
    SetDisplayNameField(FFullName);
    // Date comes first and time second, so records of one day are ordered by their time.
    SetSortFieldsByDefault({created->Date(), created->Time()});
}

// Creates the references in the order that FSources keeps: expense, item expense, campaign
// expense, salary, partner settlement. CurrentSourceKind reads all five without null checks, so an
// override that does not call this method must override CurrentSourceKind as well.
void TCustomCashboxTable::CreateSourceFields()
{
    FExpense = AddSourceLookup(QStringLiteral("Expense"), QStringLiteral("Расход"),
                               {foHideByDefault}, QStringLiteral("Expenses"), {560});
    FExpense->SetMacro(QStringLiteral("EXPENSE"));
    FItemExpense =
        AddSourceLookup(QStringLiteral("ItemExpense"), QStringLiteral("Расход в позиции"),
                        {foHideByDefault}, QStringLiteral("ItemExpenses"), {560});
    FItemExpense->SetMacro(QStringLiteral("ITEMEXPENSE"));
    // Carries two module requirements, and the matching SourceKind item below repeats the same
    // pair; keep the field and its item in step.
    FAdvCampExpense = AddSourceLookup(
        QStringLiteral("AdvCampExpense"), QStringLiteral("Расход в рекламной кампании"),
        {foHideByDefault}, QStringLiteral("AdvCampExpenses"), {590, 560});
    FAdvCampExpense->SetMacro(QStringLiteral("ADVCAMPEXPENSE"));
    FSalaryID = AddSourceRef(QStringLiteral("SalaryID"), QStringLiteral("Начисление зарплаты"),
                             {foHidden}, QStringLiteral("Salary"), {1048576});
    FPartnerCalcID = AddSourceRef(QStringLiteral("PartnerCalcID"),
                                  QStringLiteral("Начисление в расчетах с партнерами"), {foHidden},
                                  QStringLiteral("PartnerCalcs"), {33554432});
    AddSourceKindItem(cskExpense, CustomCashboxExpensesImage, QStringLiteral("Общий расход"), {560});
    AddSourceKindItem(cskItemExpense, CustomCashboxExpensesImage, QStringLiteral("Расход в позиции"), {560});
    AddSourceKindItem(cskAdvCampExpense, CustomCashboxExpensesImage,
                      QStringLiteral("Расход в рекламной кампании"), {590, 560});
    AddSourceKindItem(cskSalary, 69, QStringLiteral("Зарплата"), {1048576});
    AddSourceKindItem(cskPartnerCalc, 69, QStringLiteral("Расчет с партнером"), {33554432});
}

// Money holds the signed amount, and the two other fields split it into income and expense columns
// with their own footer totals. For example, -250 leaves MoneyPositive without a value and sets
// MoneyNegative to 250; zero sets neither.
void TCustomCashboxTable::CreateMoneyFields()
{
    FMoney = AddCurrencyField(
        QStringLiteral("Money"), QStringLiteral("Сумма"),
        {foReadOnly, foFooterSummary, foPositiveNegativeColoring, foShowInSelectForm});
    FMoney->SetMacro(QStringLiteral("AMOUNT"));
    FMoneyPositive =
        AddCurrencyField(QStringLiteral("MoneyPositive"), QStringLiteral("Приход"),
                         {foHideByDefault, foFooterSummary, foPositiveNegativeColoring});
    FMoneyPositive->SetMacro(QStringLiteral("AMOUNTPOSITIVE"));
    FMoneyPositive->InitCalcByEvent({FMoney}, [this] {
        if (!FMoney->IsNull() && FMoney->Value() > TMoney())
            FMoneyPositive->SetValue(FMoney->Value());
    });
    // The amount is shown with its sign turned, so the inverted colouring flag is needed for an
    // expense to keep the colour of a negative sum.
    FMoneyNegative = AddCurrencyField(
        QStringLiteral("MoneyNegative"), QStringLiteral("Расход"),
        {foHideByDefault, foFooterSummary, foPositiveNegativeColoring, foColoringValueInverted});
    FMoneyNegative->SetMacro(QStringLiteral("AMOUNTNEGATIVE"));
    FMoneyNegative->InitCalcByEvent({FMoney}, [this] {
        if (!FMoney->IsNull() && FMoney->Value() < TMoney())
            FMoneyNegative->SetValue(-FMoney->Value());
    });
}

// Offers only income and expense, with -1 in place of an image number. The cash count kinds of
// TCashboxKind are not added here.
void TCustomCashboxTable::InitKindField()
{
    FKind->Enum().Add(ckIncome, -1, QStringLiteral("Приход"));
    FKind->Enum().Add(ckExpense, -1, QStringLiteral("Расход"));
}

// Both lookups depend on a linked table. Without it the field is not created and FOperation or
// FSubtypes stays nullptr, so users of these pointers must check them.
void TCustomCashboxTable::CreateOperationFields()
{
    if (TTlmTable *operations = LinkedTable(this, QStringLiteral("CashboxDeletionTypes"))) {
        TTlmLookupField *operation =
            AddLookupField(QStringLiteral("DeletionType"), QStringLiteral("Операция"),
                           {foFilter, foShowInSelectForm}, operations);
        operation->Name()->SetMacro(QStringLiteral("OPERATION"));
        FOperation = operation->ID();
    }
    if (TTlmTable *subtypes = LinkedTable(this, QStringLiteral("CashboxSubtypes"))) {
        TTlmLookupArrField *lookup = AddLookupArrField(
            QStringLiteral("Subtypes"), QStringLiteral("Подвиды операций"),
            {foMinor, foRefsUnique, foRefsCheck, foFilter, foShowInSelectForm}, subtypes);
        // Names the identifier field explicitly, separately from the lookup's own name "Subtypes".
        lookup->IDs()->SetFieldName(QStringLiteral("SubtypeID"));
        lookup->Names()->SetMacro(QStringLiteral("SUBTYPES"));
        FSubtypes = lookup->IDs();
    }
}

TDateTime TCustomCashboxTable::CurrentDateTime()
{
    return CreateDateTime()->Value();
}

// Walks FSources in creation order and stops at the first filled reference, so a record is treated
// as having one source.
TTlmRefField *TCustomCashboxTable::CurrentSourceField()
{
    for (TTlmRefField *field : FSources)
        if (!field->IsNull())
            return field;
    return nullptr;
}

// Checks the references in its own fixed order, not that of FSources, and the first filled one
// wins. A record with both ItemExpense and Expense filled is therefore of kind cskItemExpense.
int TCustomCashboxTable::CurrentSourceKind()
{
    if (!FSalaryID->IsNull())
        return cskSalary;
    if (!FPartnerCalcID->IsNull())
        return cskPartnerCalc;
    if (!FItemExpense->IsNull())
        return cskItemExpense;
    if (!FAdvCampExpense->IsNull())
        return cskAdvCampExpense;
    if (!FExpense->IsNull())
        return cskExpense;
    return cskOther;
}

// Writes into the current record, so one must be open for editing, as when called through
// AppendRecord. The source references, Kind and FullName are not touched here; an override that
// ties the record to a source has to set them itself.
void TCustomCashboxTable::CurrentFillByTransaction(const TMoneyTransaction &ATransaction)
{
    CreateDateTime()->SetValue(ATransaction.DateTime);
    if (OwnerEmployee())
        OwnerEmployee()->ID()->SetValue(ATransaction.UserEmployee);
    if (OwnerPartner())
        OwnerPartner()->ID()->SetValue(ATransaction.UserPartner);
    FMoney->SetValue(ATransaction.Money);
    // A zero amount means no payment in another currency, so the amount and its currency are left
    // unset together.
    if (ATransaction.MoneyCustomCurr != TMoney()) {
        FMoneyCustomCurr->SetValue(ATransaction.MoneyCustomCurr);
        if (FCurrencyType)
            FCurrencyType->SetValue(ATransaction.CurrencyType);
    }
    FCashMode->SetValue(ATransaction.CashMode);
    if (FOperation)
        FOperation->SetValue(ATransaction.Operation);
    if (FSubtypes)
        FSubtypes->SetValue(ATransaction.Subtypes);
    FExternalSystemID->SetValue(ATransaction.ExternalSystemID);
    Notes()->SetValue(ATransaction.Notes);
}

TID TCustomCashboxTable::AppendRecord(const std::function<void()> &AFill)
{
    return AppendPosted(this, AFill);
}

TID TCustomCashboxTable::AddPayment(const TMoneyTransaction &ATransaction)
{
    // The call is virtual, so a derived table's own filling is used without overriding AddPayment.
    return AppendRecord([&] { CurrentFillByTransaction(ATransaction); });
}

// The checks run from strongest to weakest: a refusal by the record-access check is final even in
// god mode, while god mode and a lost source skip the order question. Records not tied to an order
// pass without a prompt.
bool TCustomCashboxTable::CurrentCheckDeleteAccess(bool ARaiseException, bool AForceDisabled)
{
    // The leading colons pick the free function; inside the class the bare name finds this
    // two-argument method, which hides it.
    if (!::CurrentCheckDeleteAccess(this, ARaiseException, AForceDisabled))
        return false;
    if (ITlmUserSession *session = TableUserSession(); session && session->GodMode())
        return true;
    // The source is gone: nothing to keep in step with.
    if (FSource->Value() == RecordNotFoundText())
        return true;
    for (TTlmRefField *field : FSources) {
        // An order source is recognised by the interface of the table it refers to, not by the
        // field's name, so order references added by derived classes are covered too.
        if (field->IsNull() || !dynamic_cast<IOrdersTable *>(field->RefTo()))
            continue;
        // Without permission to raise, no dialog may appear, so a linked order simply means no.
        if (!ARaiseException)
            return false;
        const QString text =
            CurrentDisplayName() +
            QStringLiteral(" - не рекомендуется удалять запись, т.к. она связана с "
                           "заказом.\r\n\r\n"
                           "Если платеж был проведен ошибочно, желательно войти в заказ и "
                           "скорректировать сумму платежа, выполнив возврат или "
                           "доплату.\r\n\r\n"
                           "Удаление платежа может привести к тому, что оплаченная сумма в "
                           "заказе "
                           "будет не сопадать с суммой платежей по этому заказу по "
                           "Кассе.\r\n\r\n") +
            LoadLocalizedString(sContinue) +
            QStringLiteral("\r\n\r\nДа – удалить платеж.\r\nНет – прервать удаление.");
        // The second button, No, is the default, so pressing Enter by habit does not delete the
        // payment. Any answer but Yes leaves through Abort rather than by returning false.
        if (ShowMessageBox(text, LoadLocalizedString(sConfirmation),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            Abort();
        // One confirmation is enough; further sources are not asked about.
        return true;
    }
    return true;
}

TTlmTableColoring TCustomCashboxTable::CurrentColoring(TTlmField *AField)
{
    // The null check comes first so that an unset kind is not compared and gets the inherited
    // colouring.
    if (!FKind->IsNull() && FKind->Value() == ckExpense)
        return tclBack;
    return TTlmTable::CurrentColoring(AField);
}

int TCustomCashboxTable::CurrentImageIndex()
{
    // Any image number from 0 up is used as it is; only the -1 for an unknown way hands the choice
    // to the base table.
    const int image = CashModeRecordImage(FCashMode->Value());
    return image >= 0 ? image : TTlmTable::CurrentImageIndex();
}
