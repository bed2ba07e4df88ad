/*
 * Defines the settlement tables for employees and partners, the base of their detail-line tables,
 * and the registration of both modules. A settlement is an accrual or a prepayment; detail lines
 * in store mode point to one and say which shift, order or other work it pays for. Shared bases
 * build the fields, and subclass hooks supply the worker field, link fields and extra kinds. The
 * GetAccrue family answers whether some work already has a settlement; those calls all end in
 * AccruesOf, which keeps hash indexes over the detail lines until the table changes.
 */
#include "model/money/unSalaryTables.h"

#include "base/values/cuLocalization.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/money/unExpensesTables.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/money/unMoneyTransaction.h"
#include "engine/tables/unTableLinks.h"
#include "engine/services/unTriggerEvents.h"

// Both pointers start null. RegisterSalaryTables hands out their addresses, not their values, so
// registration can run before either table exists.
TTlmTable *SalaryTable = nullptr;
TTlmTable *PartnerCalcsTable = nullptr;

namespace
{

constexpr TLocalizedString sSalaryUser{u"User", u"Пользователь"};
constexpr TLocalizedString sSalaryDate{u"Date", u"Дата"};
constexpr TLocalizedString sSalaryTime{u"Time", u"Время"};
constexpr TLocalizedString sSalaryCount{u"Count", u"Количество"};

// The date of a settlement or detail line's DateTime, else the table's own.
TDateTime DataFileDateOf(TTlmTable *ATable, TTlmDateTimeFields *ADateTime)
{
    // The qualified call bypasses virtual dispatch on purpose: the CurrentDataFileDate overrides
    // below call this function, so an ordinary virtual call would come straight back here and
    // never end. DateOf drops any time part of the value.
    return ADateTime->Date()->IsNull() ? ATable->TTlmCustomTable::CurrentDataFileDate()
                                       : DateOf(ADateTime->Date()->Value());
}

} // namespace

// Adds the required, read-only worker field and returns its identifier part. AWorkerName, when
// given, receives the field with the worker's name, or null when only a plain reference could be
// made, so callers must be ready for a null name.
TTlmRefField *AddWorkerLookup(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                              const QString &ATableName, TTlmStringField **AWorkerName)
{
    const TLookupOrRef worker = AddLookupOrRef(ATable, AName, ACaption, {foReadOnly, foRequired, foFilter},
                                               LinkedTable(ATable, ATableName));
    worker.ID->SetMacro(QStringLiteral("WORKER"));
    if (AWorkerName)
        *AWorkerName = worker.Lookup ? worker.Lookup->Name() : nullptr;
    return worker.ID;
}

// ---------------------------------------------------------------- settlements

void TCustomCalcsTable::Create()
{
    // The settings come before the inherited Create, the same order the subclasses keep: they set
    // their module and captions first and then call this method.
    SetImageIndex(69);
    SetImageIndex40(26);
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    TTlmTable::Create();
}

// Builds the fields common to both settlement tables. Order matters where one field is made from
// another: CreateWorkerField also fills FWorkerName, which the full name needs, and the pay state
// needs both money fields.
void TCustomCalcsTable::CreateFields()
{
    FDateTime = AddDateTimeFields(QString(), QStringLiteral("Дата начисления"),
                                  QStringLiteral("Время начисления"), {foRequired, foFillNewByNow},
                                  {foFilter});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->Enum().Add(ckAccrual, 30, QStringLiteral("Начисление"));
    FKind->Enum().Add(ckPrepay, 23, QStringLiteral("Аванс"));
    FEmployee = AddLookupOrRef(this, QStringLiteral("UserEmployee"), LoadLocalizedString(sSalaryUser),
                               {foHideByDefault, foReadOnly},
                               LinkedTable(this, QStringLiteral("Persons")))
                    .ID;
    FWorker = CreateWorkerField();
    FText = AddStringField(QStringLiteral("Text"), QStringLiteral("Назначение"));
    FText->SetMacro(QStringLiteral("TEXT"));
    FIsUsedPrepay = AddBooleanField(QStringLiteral("IsUsedPrepay"), QString(), {foHidden});
    // The reference leads back to this same table: one settlement names another as its prepayment.
    FRelatedPrepayID = AddRefField(QStringLiteral("RelatedPrepayID"), QString(), this, {foHidden});
    FUsePrepay = AddCurrencyField(QStringLiteral("UsePrepay"),
                                  QStringLiteral("Использование аванса"), {foHideByDefault});
    FUsePrepay->SetMacro(QStringLiteral("USEPREPAY"));
    FMoney = AddCurrencyField(QStringLiteral("Money"), QStringLiteral("Сумма"),
                              {foRequired, foFooterSummary, foPrintTotal});
    FMoney->SetDescription(QStringLiteral("Полная стоимость расчета."));
    FMoney->SetMacro(QStringLiteral("SUMM"));
    // When the related prepayment changes, its full Money is proposed as the amount used. An empty
    // reference, a record that is not found or a prepayment without an amount leaves UsePrepay as
    // it was; it is not cleared.
    FUsePrepay->InitCalcByEvent({FRelatedPrepayID}, [this] {
        const TID related = FRelatedPrepayID->Value();
        if (related.isEmpty())
            return;
        // The amount leaves the block in a local variable because Locate moves this very table to
        // the prepayment's record. The value is set only after the lock's scope has ended, so that
        // it is meant for the settlement being edited and not for the prepayment.
        TMoney money;
        bool found = false;
        {
            TTableReadLock lock(this);
            if (Locate(related) && !FMoney->IsNull()) {
                money = FMoney->Value();
                found = true;
            }
        }
        if (found)
            FUsePrepay->SetValue(money);
    });
    FMoneySent = AddCurrencyField(QStringLiteral("MoneySent"), QStringLiteral("Оплачено"),
                                  {foFooterSummary, foTransactionDifference,
                                   foColoringValueInverted});
    FMoneySent->SetDescription(QStringLiteral("Оплаченная сумма."));
    FMoneySent->SetMacro(QStringLiteral("SUMMRECEIVED"));
    FPayState = AddPayStateField(this, FMoney, FMoneySent);
    FFullName = AddStringField(QStringLiteral("FullName"), QString(), {foHidden, foWidthLong});
    // These are the fields the text below reads. A field newly used in the text must be added here
    // too, or a change to it would not refresh the name.
    TTlmFieldDynArray sources{FKind, FIsUsedPrepay, FWorker, FDateTime->Date(), FMoney};
    if (FWorkerName)
        sources.append(FWorkerName);
    FFullName->InitCalcByEvent(sources, [this] {
        // Without a name field the worker's identifier stands in for the name.
        const QString worker = FWorkerName ? FWorkerName->Value() : QString(FWorker->Value());
        const QString money = AmountText(MoneyOrZero(FMoney));
        const QString date = FDateTime->Date()->AsDisplayText();
        // The kind is tested first, so an accrual is worded as an accrual even if IsUsedPrepay is
        // set. The text for a used prepayment carries no date, which is why it has two arguments
        // and not three. Passing all arguments in one arg call keeps a percent sign with a digit
        // inside a worker's name from being taken for a placeholder.
        if (FKind->Value() == ckAccrual)
            FFullName->SetValue(QStringLiteral("Начисление для %1 %2 на %3").arg(worker, date, money));
        else if (FIsUsedPrepay->Value())
            FFullName->SetValue(QStringLiteral("Использование аванса %1 на %2").arg(worker, money));
        else
            FFullName->SetValue(QStringLiteral("Аванс для %1 %2 на %3").arg(worker, date, money));
    });
    SetDisplayNameField(FFullName);
    AddNotesField();
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

// The use of a prepayment has its own image whatever the kind: a prepay record gives 107, but 108
// once AIsUsedPrepay is true. Kinds other than ckPrepay fall to 30.
int TCustomCalcsTable::GetImageIndexEx(int AKind, bool AIsUsedPrepay)
{
    if (AIsUsedPrepay)
        return 108;
    return AKind == ckPrepay ? 107 : 30;
}

int TCustomCalcsTable::CurrentImageIndex()
{
    return GetImageIndexEx(FKind->Value(), FIsUsedPrepay->Value());
}

TTlmTableColoring TCustomCalcsTable::CurrentColoring(TTlmField *AField)
{
    // Empty amounts count as zero, so a record with neither sum is not highlighted, while Money
    // 1000 with MoneySent 400 is. An overpaid record is highlighted as well, since the test is for
    // inequality. Records of a used prepayment keep the inherited colouring.
    if (!FIsUsedPrepay->Value() && MoneyOrZero(FMoney) != MoneyOrZero(FMoneySent))
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

bool TCustomCalcsTable::CurrentCheckDeleteAccess(bool ARaiseException, bool AForceDisabled)
{
    // The leading colons pick the free function of the same name, since inside the class the plain
    // name finds this method. Its refusal is final; the prepayment rule can only add a further
    // one.
    if (!::CurrentCheckDeleteAccess(this, ARaiseException, AForceDisabled))
        return false;
    if (!FIsUsedPrepay->Value())
        return true;
    // Only a session in god mode may delete the record of a used prepayment directly. With no
    // session at all the refusal stands.
    if (ITlmUserSession *session = TableUserSession(); session && session->GodMode())
        return true;
    // The message sends the user to the accrual that makes this record: clear the prepayment use
    // there or delete that accrual. When no exception is wanted, the same refusal comes back as
    // false.
    if (ARaiseException)
        throw Exception(QStringLiteral(
            "Для удаления записи об использовании аванса нужно открыть начисление, которое "
            "создает эту запись, и очистить использование аванса. Либо можно удалить само "
            "начисление"));
    return false;
}

void TCustomCalcsTable::CurrentFillMacros(TMacros *AMacros)
{
    TTlmTable::CurrentFillMacros(AMacros);
    // While macros are only being defined there is no record to read, so the identifier stays
    // empty, yet the DETAILS rows are still declared below. Plain-value filling stops after the
    // inherited macros.
    const TID calc = AMacros->FillMode() != mfmDefine ? Cur() : TID();
    if (AMacros->FillMode() == mfmPlainValues || !DataBase())
        return;
    TCustomCalcsDetailsTable *details = nullptr;
    // The details table is found by asking each table of the database which settlements table it
    // belongs to, so this class needs no pointer to it. The first match ends the loop; with no
    // match, DETAILS is not offered.
    for (int i = 0; i < DataBase()->TableCount() && !details; ++i) {
        auto *table = dynamic_cast<TCustomCalcsDetailsTable *>(DataBase()->Tables(i));
        if (table && table->CalcsTableName() == TableName())
            details = table;
    }
    if (!details)
        return;
    AMacros->AddRows(
        QStringLiteral("DETAILS"),
        TTableMacroRows::CreateCur(
            details, calc,
            [details](const TID &ACalc) {
                // Runs when the rows are asked for and scans all the detail lines for those of
                // ACalc. Identifiers are gathered first and sorted afterwards by date, time and
                // work. A details table made without the Salary field yields no rows.
                TIDs lines;
                details->ForEachRead(
                    [&] {
                        if (details->Calc() && details->Calc()->Value() == ACalc)
                            lines.append(details->Cur());
                    },
                    feoNoSetWaitCursor);
                return details->SortIDs(lines, {details->DateTime()->Date(),
                                                details->DateTime()->Time(), details->Work()});
            },
            false),
        QStringLiteral("Состав начисления"));
}

TDateTime TCustomCalcsTable::CurrentDataFileDate()
{
    return DataFileDateOf(this, FDateTime);
}

void TCustomCalcsTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    // The cast gives null if the worker field refers to something that is not a TTlmTable. A
    // settlement without a worker passes an empty list rather than a list holding an empty
    // identifier.
    AParams.FPersonsTable = dynamic_cast<TTlmTable *>(FWorker->RefTo());
    AParams.FPersons = FWorker->IsNull() ? TIDs() : TIDs{FWorker->Value()};
}

void TSalaryTable::Create()
{
    NeedModule(ModuleSalary);
    SetTableCaption(QStringLiteral("Зарплата"));
    SetTableDescription(
        QStringLiteral("Таблица содержит данные о начислениях и авансах сотрудникам."));
    TCustomCalcsTable::Create();
}

TTlmRefField *TSalaryTable::CreateWorkerField()
{
    // Passing FWorkerName here is what lets the shared CreateFields put the person's name into the
    // full name.
    return AddWorkerLookup(this, QStringLiteral("WorkerEmployee"), QStringLiteral("Сотрудник"),
                           QStringLiteral("Persons"), &FWorkerName);
}

void TPartnerCalcsTable::Create()
{
    NeedModule(ModulePartners);
    // Partner settlements ask for two modules, the partners themselves and their calculations,
    // matching the dependency declared at registration.
    NeedModule(ModulePartnerCalcs);
    SetTableCaption(QStringLiteral("Расчеты с партнерами"));
    SetTableDescription(QStringLiteral("Таблица содержит данные о начислениях партнерам."));
    TCustomCalcsTable::Create();
}

TTlmRefField *TPartnerCalcsTable::CreateWorkerField()
{
    return AddWorkerLookup(this, QStringLiteral("WorkerPartner"), QStringLiteral("Партнер"),
                           QStringLiteral("Partners"), &FWorkerName);
}

// ---------------------------------------------------------------- details

void TCustomCalcsDetailsTable::CreateIndependentEx(TCalcsDetailsTableMode AMode)
{
    // The mode must be set before the table is created, because CreateFields decides by it whether
    // the Salary and worker fields exist.
    FMode = AMode;
    CreateIndependent({});
}

void TCustomCalcsDetailsTable::Create()
{
    SetImageIndex(23);
    SetTableDescription(QStringLiteral("Таблица содержит подробности по начислениям."));
    SetViewNodeCaption(QStringLiteral("Подробности"));
    // The access item takes the name of the settlements table, so the details have no access item
    // of their own name.
    SetTableUserAccessItemName(CalcsTableName());
    LockLogging();
    TTlmTable::Create();
}

// Adds to two lists: value fields, which identify the work and are copied between tables, and name
// fields, which make up the text of Work. A field already listed is skipped. The order of adding
// is kept, and CopyCurrentFrom relies on it.
void TCustomCalcsDetailsTable::AddWorkFields(const TTlmFieldDynArray &AValueFields,
                                             const TTlmFieldDynArray &ANameFields)
{
    for (TTlmField *field : AValueFields)
        if (!FWorkValueFields.contains(field))
            FWorkValueFields.append(field);
    for (TTlmField *field : ANameFields)
        if (!FWorkNameFields.contains(field))
            FWorkNameFields.append(field);
}

TTlmRefField *TCustomCalcsDetailsTable::AddWorkLookup(const QString &AName,
                                                      const QString &ACaption,
                                                      const QString &ATableName,
                                                      const QString &AResultField,
                                                      TTlmField **ANameField)
{
    TTlmTable *table = LinkedTable(this, ATableName);
    // The result field is looked up by name and may be missing, either with its table or because
    // it is no string field. The plain lookup or reference is used then, and the name may end up
    // null.
    auto *result = table ? dynamic_cast<TTlmCustomStringField *>(table->FieldByName(AResultField))
                         : nullptr;
    TTlmRefField *key = nullptr;
    TTlmField *name = nullptr;
    if (result) {
        TTlmLookupField *lookup =
            AddLookupFieldByResultField(AName, ACaption, {foHideByDefault}, result);
        key = lookup->ID();
        name = lookup->Name();
    } else {
        const TLookupOrRef field = AddLookupOrRef(this, AName, ACaption, {foHideByDefault}, table);
        key = field.ID;
        name = field.Lookup ? static_cast<TTlmField *>(field.Lookup->Name()) : nullptr;
    }
    // The key always joins the value list; the name list grows only when there is a name to show.
    AddWorkFields({key}, name ? TTlmFieldDynArray{name} : TTlmFieldDynArray{});
    if (ANameField)
        *ANameField = name;
    return key;
}

void TCustomCalcsDetailsTable::CreateFields()
{
    // Only stored lines belong to a settlement. In the other modes FCalc stays null, which
    // CurrentFillMacros, AccruesOf and the sorting below all check.
    if (FMode == cdtmStore) {
        TTlmTable *calcs = LinkedTable(this, CalcsTableName());
        auto *fullName =
            calcs ? dynamic_cast<TTlmCustomStringField *>(calcs->FieldByName(QStringLiteral("FullName")))
                  : nullptr;
        if (fullName)
            FCalc = AddLookupFieldByResultField(QStringLiteral("Salary"),
                                                QStringLiteral("Начисление"), {}, fullName)
                        ->ID();
        else
            FCalc = AddLookupOrRef(this, QStringLiteral("Salary"), QStringLiteral("Начисление"), {},
                                   calcs)
                        .ID;
    }
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sSalaryDate),
                                  LoadLocalizedString(sSalaryTime), {foReadOnly}, {foFilter});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    // Monthly pay and shifts are offered only for salaries. AddKinds then adds further kinds after
    // the common ones.
    if (CalcsTableName() == QLatin1String("Salary")) {
        FKind->Enum().Add(cdkMonthly, 23, QStringLiteral("Ежемесячная оплата"));
        FKind->Enum().Add(cdkShift, 62, QStringLiteral("Рабочая смена"));
    }
    FKind->Enum().Add(cdkOrderCreation, 42, QStringLiteral("Создание заказа"));
    FKind->Enum().Add(cdkCustom, 183, QStringLiteral("Особое"));
    AddKinds(FKind->Enum());
    FKind->SetMacro(QStringLiteral("KIND"));
    // The single-settlement dialog has no worker field, so FWorker is null there and code that
    // reads it must check.
    if (FMode != cdtmDialogSingle)
        FWorker = CreateWorkerField();
    FShift = AddWorkLookup(QStringLiteral("Shift"), QStringLiteral("Рабочая смена"),
                           QStringLiteral("EmployeeWorkSchedule"),
                           QStringLiteral("KindAndPeriodName"));
    FOrder = AddWorkLookup(QStringLiteral("Order"), QStringLiteral("Заказ"),
                           QStringLiteral("Orders"), QStringLiteral("FullName"), &FOrderName);
    // Has to stand before FWork: the links it adds through AddWorkFields must already be in
    // FWorkNameFields when the aggregate field is made from that list.
    CreateLinkFields();
    FCustomWork = AddStringField(QStringLiteral("CustomWork"), QString(), {foHidden});
    // The free text is both value and name: it is copied with the other work values and shown in
    // Work. Being added last, it comes after the links.
    AddWorkFields({FCustomWork}, {FCustomWork});
    FWork = AddAggregateStringField(QStringLiteral("Work"), QStringLiteral("Работа"),
                                    FMode == cdtmStore ? TTlmFieldOptions{foWidthLong, foReadOnly}
                                                       : TTlmFieldOptions{foWidthLong},
                                    FWorkNameFields, FCustomWork);
    FWork->SetMacro(QStringLiteral("WORK"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sSalaryCount));
    FCount->SetMacro(QStringLiteral("COUNT"));
    FDetails = AddStringField(QStringLiteral("WorkInfo"), QStringLiteral("Сведения"), {foReadOnly});
    FDetails->SetMacro(QStringLiteral("WORKINFO"));
    FMoney = AddCurrencyField(QStringLiteral("Money"), QStringLiteral("Сумма"), {foFooterSummary});
    FMoney->SetMacro(QStringLiteral("SUMM"));
    AddNotesField();
    if (FMode == cdtmStore && FCalc)
        SetSortFieldsByDefault(TTlmFieldDynArray{FCalc});
    else
        SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time(), FWork});
}

void TCustomCalcsDetailsTable::DataChanged()
{
    // The inherited handling comes first, so the callback sees a table that has already dealt with
    // the change.
    TTlmTable::DataChanged();
    if (FOnDataChanged)
        FOnDataChanged();
}

// Copies the current line of ASource into the current line here, as variants so that empty values
// stay empty. The settlement and the worker are not copied and remain the caller's task; Work is
// not copied either, since it is put together from the work fields.
void TCustomCalcsDetailsTable::CopyCurrentFrom(TCustomCalcsDetailsTable *ASource)
{
    FDateTime->Date()->SetAsVariant(ASource->DateTime()->Date()->AsVariant());
    FDateTime->Time()->SetAsVariant(ASource->DateTime()->Time()->AsVariant());
    FKind->SetAsVariant(ASource->Kind()->AsVariant());
    const TTlmFieldDynArray &sources = ASource->WorkValueFields();
    // Work fields are paired by position, not by name, so both tables must have added them in the
    // same order. The shorter list sets the limit, and fields beyond it are left untouched.
    for (int i = 0; i < FWorkValueFields.size() && i < sources.size(); ++i)
        FWorkValueFields[i]->SetAsVariant(sources[i]->AsVariant());
    FCount->SetAsVariant(ASource->Count()->AsVariant());
    FDetails->SetAsVariant(ASource->Details()->AsVariant());
    FMoney->SetAsVariant(ASource->Money()->AsVariant());
    Notes()->SetAsVariant(ASource->Notes()->AsVariant());
}

namespace
{

// One value of a look-up key: numbers by their value (a date given as a
// number meets the date a field holds), anything else by its text.
QString SalaryKeyPart(const TVariant &AValue)
{
    if (AValue.IsEmpty())
        return QString();
    // Seventeen significant digits are enough to tell any two doubles apart, so equal keys mean
    // equal numbers. An integer 45000 and a float 45000.0 both give "45000".
    if (AValue.IsNumeric())
        return QString::number(AValue.ToFloat(), 'g', 17);
    return AValue.ToText();
}

} // namespace

// Finds the settlements whose lines have this kind, these work values and, if given, this worker.
// Null means no match, a table without the Salary field, or field and value lists of different
// length. The result points into FAccrueIndex, which a later call may clear, so it should be read
// at once and not kept.
const TIDs *TCustomCalcsDetailsTable::AccruesOf(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                                                const QList<TVariant> &AWorkValues,
                                                const TID &AWorker)
{
    if (!FCalc || AWorkValueFields.size() != AWorkValues.size())
        return nullptr;
    const bool byWorker = !AWorker.isEmpty() && FWorker;
    // Each combination of fields gets its own index, named by whether the worker counts and by the
    // field names in order. The same fields in another order would build a second index.
    QString signature = byWorker ? QStringLiteral("W") : QStringLiteral("-");
    for (TTlmField *field : AWorkValueFields)
        signature += QLatin1Char('|') + field->FieldName();
    TTableReadLock lock(this);
    // A change in either the version or the record count drops all indexes together. They are then
    // rebuilt one by one, each when its combination is next asked for.
    if (TableVersion() != FAccrueIndexVersion || RecordCount() != FAccrueIndexCount) {
        FAccrueIndex.clear();
        FAccrueIndexVersion = TableVersion();
        FAccrueIndexCount = RecordCount();
    }
    auto found = FAccrueIndex.find(signature);
    if (found == FAccrueIndex.end()) {
        // Counts the full passes over the table. Repeated searches by the same fields on an
        // unchanged table leave it as it is.
        ++FAccrueIndexBuilds;
        QHash<QString, TIDs> index;
        index.reserve(RecordCount());
        for (First(); !Eof(); Next()) {
            // The separator character keeps neighbouring parts apart: without it the values 1 and
            // 23 would give the same key as 12 and 3.
            QString key = QString::number(FKind->Value());
            if (byWorker)
                key += QChar(0x1F) + FWorker->Value();
            for (TTlmField *field : AWorkValueFields)
                key += QChar(0x1F) + SalaryKeyPart(field->AsVariant());
            TIDs &calcs = index[key];
            const TID calc = FCalc->Value();
            // A settlement with several matching lines is listed once, at its first appearance.
            // Two lines of settlement A followed by one of B give the list A, B.
            if (!calcs.contains(calc))
                calcs.append(calc);
        }
        found = FAccrueIndex.insert(signature, std::move(index));
    }
    // The key must be put together exactly as in the loop above: kind, worker, then values in
    // field order, with the same separators. A change to one side alone would make every search
    // fail silently.
    QString key = QString::number(AKind);
    if (byWorker)
        key += QChar(0x1F) + AWorker;
    for (const TVariant &value : AWorkValues)
        key += QChar(0x1F) + SalaryKeyPart(value);
    const auto calcs = found->constFind(key);
    return calcs == found->constEnd() ? nullptr : &*calcs;
}

TID TCustomCalcsDetailsTable::GetAccrueEx(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                                          const QList<TVariant> &AWorkValues, const TID &AWorker)
{
    return GetAccrueExcept(AKind, AWorkValueFields, AWorkValues, AWorker, TID());
}

// Returns the first matching settlement other than AExcept, for example to ask whether another one
// already covers the work. With A and B listed, excluding A gives B; with only A listed the answer
// is empty. An empty AExcept excludes nothing.
TID TCustomCalcsDetailsTable::GetAccrueExcept(int AKind,
                                              const TTlmFieldDynArray &AWorkValueFields,
                                              const QList<TVariant> &AWorkValues,
                                              const TID &AWorker, const TID &AExcept)
{
    const TIDs *calcs = AccruesOf(AKind, AWorkValueFields, AWorkValues, AWorker);
    if (!calcs)
        return TID();
    for (const TID &calc : *calcs)
        if (calc != AExcept || AExcept.isEmpty())
            return calc;
    return TID();
}

TID TCustomCalcsDetailsTable::GetAccrue(int AKind, TTlmField *AWorkField, const TID &AWork,
                                        const TID &AWorker)
{
    // The identifier is turned into a variant so that it goes through the same key building as the
    // value read from the field.
    return GetAccrueEx(AKind, {AWorkField}, {IDToVar(AWork)}, AWorker);
}

TID TCustomCalcsDetailsTable::GetOrderAccrue(int AKind, const TID &AOrder, const TID &AWorker)
{
    return GetAccrue(AKind, FOrder, AOrder, AWorker);
}

TID TCustomCalcsDetailsTable::GetShiftAccrue(int AKind, const TID &AShift)
{
    // The empty worker leaves the worker out of the key, so a settlement for the shift is found
    // whoever it was made for.
    return GetAccrue(AKind, FShift, AShift, TID());
}

TDateTime TCustomCalcsDetailsTable::CurrentDataFileDate()
{
    return DataFileDateOf(this, FDateTime);
}

int TCustomCalcsDetailsTable::GetImageIndexEx(int AKind)
{
    // The image comes from the table's own list of kinds, so it depends on which kinds
    // CreateFields and AddKinds put there. A kind not in the list gives -1.
    const TEnumItem *item = FKind->Enum().ItemByID(AKind);
    return item ? item->ImageIndex() : -1;
}

// ---------------------------------------------------------------- registration

void RegisterSalaryTables()
{
    // Makes repeated calls harmless: modules, tables and events are added only by the first one.
    // The flag is a plain static without a lock.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleSalary, 730, 69, QStringLiteral("Расчет зарплат"),
                QStringLiteral("Автоматический расчет зарплат сотрудников: по отработанным "
                               "сменам, фиксированная оплата по месяцам и другое."),
                QStringLiteral("salary"), {}, &SalaryTable);
    modules
        .Add(ModulePartners, ModulePartnerCalcs, 752, 69, QStringLiteral("Расчеты с партнерами"),
             QStringLiteral("Расчеты с партнерами."), QStringLiteral("partnercalcs"), {},
             &PartnerCalcsTable)
        ->NeedModule(ModulePartners);
    TableDescriptors().Add(&SalaryTable, TableCreatorOf<TSalaryTable>(), etoAllowTune,
                           QStringLiteral("Salary"), QStringLiteral("C5"));
    TableDescriptors().Add(&PartnerCalcsTable, TableCreatorOf<TPartnerCalcsTable>(), etoAllowTune,
                           QStringLiteral("PartnerCalcs"), QStringLiteral("P6"));
    // Each creation event is tied to its module as well as to its table, and is raised for new
    // records, prepayments included, since both kinds live in the same table.
    TriggerEvents()
        .Add(&SalaryTable, TriggerSalaryCreated, QStringLiteral("Создано начисление зарплаты"),
             meoRecordCreation)
        .NeedModule(ModuleSalary);
    TriggerEvents()
        .Add(&PartnerCalcsTable, TriggerPartnerCalcCreated,
             QStringLiteral("Создано начисление расчета с партнером"), meoRecordCreation)
        .NeedModule(ModulePartnerCalcs);
}
