/*
 * Defines the tables for expense types, for the rules that add expenses by themselves, and for
 * expenses proper: general ones, ones of a room and ones of an advertising campaign. The three
 * expense tables share one base, which builds the fields and calls virtual hooks for what differs.
 * A rule table executes its current record for one date: it asks the expense table whether such an
 * expense is there, through a set of keys kept in memory, and appends it if not. Inserting an
 * expense can also book a payment in a fund, in a transaction that spans BeforePost and AfterPost.
 */
#include "model/money/unExpensesTables.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <QDate>

// These start as null, and RegisterExpensesTables hands their addresses to the table descriptors.
// Code that reads them must allow for null, as the module check at the end does.
TTlmTable *ItemExpensesTable = nullptr;
TTlmTable *ExpensesTable = nullptr;
TTlmTable *AdvCampExpensesTable = nullptr;
TTlmTable *ExpenseTypesTable = nullptr;
TTlmTable *ExpenseRulesTable = nullptr;

namespace
{

constexpr TLocalizedString sExpensesDate{u"Date", u"Дата"};
constexpr TLocalizedString sExpensesTime{u"Time", u"Время"};
constexpr TLocalizedString sExpensesName{u"Name", u"Наименование"};
constexpr TLocalizedString sExpensesCount{u"Count", u"Количество"};
constexpr TLocalizedString sExpensesRules{u"Rules", u"Правила"};

// The mark laid over the image of whatever a rule made.
constexpr int RuleOverlayImage = 172;
constexpr int ExpensesExpensesImage = 108;

// Returns the lookup and hands the key field out through AKey. The lookup may be null, so callers
// test it and fall back on the key, which holds the bare ID.
TTlmLookupField *AddNamedLookup(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                                const TTlmFieldOptions &AOptions, const QString &ATableName,
                                TTlmRefField *&AKey)
{
    const TLookupOrRef field =
        AddLookupOrRef(ATable, AName, ACaption, AOptions, LinkedTable(ATable, ATableName));
    AKey = field.ID;
    return field.Lookup;
}

TTlmRefsField *AddNamedLookupArr(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                                 const TTlmFieldOptions &AOptions, const QString &ATableName)
{
    return AddLookupArrOrRefs(ATable, AName, ACaption, AOptions, LinkedTable(ATable, ATableName))
        .IDs;
}

QString ExpenseKey(TDateTime ADate, const TID &AType, const TID &AAttached)
{
    // DateOf drops the time, so all expenses of one day, type and attachment share one key. Day
    // 45000 with type T and room R gives "45000|T|R"; a general expense, which has no attachment,
    // gives "45000|T|".
    return QString::number(qint64(DateOf(ADate))) + QLatin1Char('|') + AType + QLatin1Char('|') +
           AAttached;
}

QString ExpenseRuleKey(TDateTime ADate, const TID &AType, const TID &AAttached, const TID &ARule)
{
    // The extra bar keeps this key apart from the short one in the shared set, as long as IDs hold
    // no bar themselves: "45000|T|R|X" against "45000|T|R".
    return ExpenseKey(ADate, AType, AAttached) + QLatin1Char('|') + ARule;
}

// The first day of the period that a copying rule of the step copies for
// ADate; false for a step outside the list.
bool PreviousPeriodStart(int AStep, TDateTime ADate, TDateTime &AFrom)
{
    // Steps 1, 7 and 10 are plain day counts, while 30 and 365 stand for one and twelve calendar
    // months. Going back a month clamps to the month's last day: from 31 March it gives 28
    // February, or 29 February in a leap year. On false AFrom is left as it was.
    switch (AStep) {
    case 1:
    case 7:
    case 10:
        AFrom = ADate - AStep;
        return true;
    case 30:
    case 365:
        AFrom = DateFromQDate(QDateFromDate(ADate).addMonths(AStep == 30 ? -1 : -12));
        return true;
    default:
        return false;
    }
}

// A copied expense: what goes into the copy.
struct TCopiedExpense {
    // Rule is the rule of the expense being copied, and Attached stays empty for a general
    // expense.
    TID Type, Rule, Attached;
    // The 1 stands when the copied expense has no count. A missing price likewise leaves Price
    // null, which AppendExpense turns into an empty field.
    double Count = 1;
    TVariant Price;
};

} // namespace

// ---------------------------------------------------------------- pay state


int PayStateFor(TMoney ASumm, TMoney APaid)
{
    // Equality is tested first, so a cost of zero with nothing paid counts as paid in full. With a
    // cost of 100, a payment of 100 is full, 40 is partial, 0 is none and 150 is over.
    if (ASumm == APaid)
        return epsFull;
    if (ASumm > APaid)
        return APaid > TMoney() ? epsPartial : epsNone;
    return epsOver;
}

TTlmEnumField *AddPayStateField(TTlmTable *ATable, TTlmCurrencyField *ASumm,
                                TTlmCurrencyField *APaid)
{
    TTlmEnumField *state =
        ATable->AddEnumField(QStringLiteral("PayState"), QStringLiteral("Статус оплаты"),
                             {foHideByDefault, foRequired, foFilter});
    state->Enum().Add(epsNone, 132, QStringLiteral("Нет оплаты"));
    state->Enum().Add(epsPartial, 131, QStringLiteral("Частичная оплата"));
    state->Enum().Add(epsFull, 23, QStringLiteral("Оплачено полностью"));
    state->Enum().Add(epsOver, 132, QStringLiteral("Переплата"));
    // The state is derived and follows the two sums. An empty sum counts as zero, so an expense
    // with neither cost nor payment reads as paid in full. Both fields must exist before this
    // call, since the handler keeps their pointers.
    state->InitCalcByEvent({ASumm, APaid}, [state, ASumm, APaid] {
        state->SetValue(PayStateFor(MoneyOrZero(ASumm), MoneyOrZero(APaid)));
    });
    return state;
}

// ---------------------------------------------------------------- types

void TExpenseTypesTable::Create()
{
    NeedModule(ModuleExpenses);
    SetImageIndex(43);
    SetTableCaption(QStringLiteral("Виды расходов"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит справочник видов расходов, которые могут быть понесены при "
        "исполнении заказов. Например: Парковка транспорта, Незапланированное."));
    SetTableUserAccessItemName(QStringLiteral("Expenses"));
    TTlmTable::Create();
}

void TExpenseTypesTable::CreateFields()
{
    AddActualPeriodFields();
    AddNameField();
    FFund = AddEnumField(QStringLiteral("Fund"), QStringLiteral("Фонд"), {foMinor, foRequired});
    // Each fund has its own module condition, and the field as a whole needs at least one of the
    // two modules.
    FFund->Enum().Add(efCashbox, 23, QStringLiteral("Касса")).NeedModule(16);
    FFund->Enum().Add(efBudget, 23, QStringLiteral("Бюджет")).NeedModule(ModuleBudget);
    FFund->NeedAnyModule({16, ModuleBudget});
    // The visible cell and the key field come back separately: the module condition goes on the
    // cell, while the key is kept for PayInBackground to read.
    const TLookupOrRef operation = AddLookupOrRef(
        this, QStringLiteral("CashboxOperation"), QStringLiteral("Операция"), {foMinor},
        LinkedTable(this, QStringLiteral("CashboxDeletionTypes")));
    operation.Cell->NeedModule(16);
    FCashboxOperation = operation.ID;
    const TLookupArrOrRefs subtypes = AddLookupArrOrRefs(
        this, QStringLiteral("CashboxSubtypes"), QStringLiteral("Подвиды операций"),
        {foMinor, foRefsUnique, foRefsCheck}, LinkedTable(this, QStringLiteral("CashboxSubtypes")));
    subtypes.Cell->NeedModule(16);
    FCashboxSubtypes = subtypes.IDs;
    // Read by PayInBackground when an expense of this type is inserted. While it is off, the fund,
    // operation and subtypes above have no effect there.
    FAddInBackgroundMode = AddBooleanField(QStringLiteral("AddInBackgroundMode"),
                                           QStringLiteral("Добавлять в фонд в фоновом режиме"),
                                           {foMinor});
    FAddInBackgroundMode->NeedModule(16);
    FAddInBackgroundMode->SetDescription(QStringLiteral(
        "При добавлении расхода этого вида сразу добавлять аналогичную запись в выбранный фонд."));
    AddNotesField();
    SetSortFieldsByDefault(TTlmFieldDynArray{NameField()});
}

// ---------------------------------------------------------------- rules

void TExpenseRulesTable::Create()
{
    NeedModule(ModuleExpenses);
    SetImageIndex(ImageIndexWithOver16(ExpensesExpensesImage, RuleOverlayImage, locTopLeft));
    SetTableCaption(QStringLiteral("Правила добавления расходов"));
    SetTableDescription(QStringLiteral("Таблица содержит набор правил, по которым в заказы "
                                       "автоматически добавляются расходы."));
    SetViewNodeCaption(LoadLocalizedString(sExpensesRules));
    SetTableUserAccessItemName(QStringLiteral("Expenses"));
    TTlmTable::Create();
}

void TExpenseRulesTable::CreateFields()
{
    AddActualPeriodFields();
    // CurrentRegularExecute picks the action by this value; a new kind needs its own case there,
    // or the rule does nothing.
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->Enum().Add(erkRegularNew, -1, QStringLiteral("Регулярное добавление новых"));
    FKind->Enum().Add(erkCopyPrevious, -1,
                      QStringLiteral("Регулярное копирование за прошлый период"));
    FKind->SetMacro(QStringLiteral("KIND"));
    TTlmLookupField *type = AddNamedLookup(this, QStringLiteral("Type"),
                                           QStringLiteral("Вид расхода"), {foFilter},
                                           QStringLiteral("ExpenseTypes"), FExpenseType);
    FExpenseType->SetMacro(QStringLiteral("TYPE"));
    // With a lookup present, the macro moves to the type's name and is emptied on the key, so that
    // TYPE yields readable text and isn't claimed by two fields.
    if (type) {
        type->Name()->SetMacro(QStringLiteral("TYPE"));
        FExpenseType->SetMacro(QString());
        SetDisplayNameField(type->Name());
    }
    // Read for copying rules only. An empty list copies nothing, because a row is taken only when
    // its type is in the list.
    FCopyExpenseTypes = AddNamedLookupArr(this, QStringLiteral("CopyExpenseTypes"),
                                          QStringLiteral("Копируемые виды расходов"),
                                          {foRefsUnique, foFilter}, QStringLiteral("ExpenseTypes"));
    // Read for rules that add new expenses. An empty list doesn't mean all rooms: it makes the
    // rule add one general expense to the Expenses table.
    FItems = AddNamedLookupArr(this, QStringLiteral("Items"), QStringLiteral("Позиции"),
                               {foRefsUnique, foFilter}, QStringLiteral("Rooms"));
    FStep = AddEnumField(QStringLiteral("Step"), QStringLiteral("Периодичность"), {foRequired});
    FStep->SetDescription(QStringLiteral("Периодичность автоматического добавления расхода."));
    // These numbers are stored values that PreviousPeriodStart switches on, and the daily job
    // steps by the same ones. A step added here alone would make a copying rule do nothing.
    FStep->Enum().Add(1, -1, QStringLiteral("Ежедневно"));
    FStep->Enum().Add(7, -1, QStringLiteral("Еженедельно"));
    FStep->Enum().Add(10, -1, QStringLiteral("Каждые 10 дней"));
    FStep->Enum().Add(30, -1, QStringLiteral("Ежемесячно"));
    FStep->Enum().Add(365, -1, QStringLiteral("Раз в год"));
    FStartDate = AddDateField(QStringLiteral("StartDate"), QStringLiteral("Начальная дата"),
                              {foHideByDefault, foDateFuture}, true);
    const QStringList &days = LongDayNames();
    // The field names count from 1 and the array from 0, so WeekDays1 sits at index 0. All days
    // start checked, which makes a new daily rule run on every day until the user clears some.
    for (int day = 1; day <= 7; ++day) {
        FWeekDays[day - 1] =
            AddBooleanField(QStringLiteral("WeekDays%1").arg(day), days.value(day - 1));
        FWeekDays[day - 1]->SetNewRecordDefaultValue(TVariant(true));
    }
    FPrice = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Значение"), pfmDays);
    FPrice->SetMacro(QStringLiteral("PRICE"));
    AddNotesField();
    // The daily job steps a rule without a start date from six months before
    // it was made.
    AddCreateDateTimeFields({}, {}, {foHideByDefault});
    SetSortFieldsByDefault(TTlmFieldDynArray{ActualFrom()});
}

// Works on the current record, so the caller must have placed the table on the rule first. It
// handles a single date; going through the due dates is the caller's part. A kind outside the two
// does nothing.
void TExpenseRulesTable::CurrentRegularExecute(TDateTime ADate)
{
    ADate = DateOf(ADate);
    switch (FKind->Value()) {
    case erkRegularNew:
        ExecuteRegularNew(ADate);
        break;
    case erkCopyPrevious:
        ExecuteCopyPrevious(ADate);
        break;
    default:
        break;
    }
}

void TExpenseRulesTable::ExecuteRegularNew(TDateTime ADate)
{
    // The rule's values are copied into locals before another table is touched, so the loop below
    // doesn't depend on this table's current record.
    const TID rule = Cur();
    const TID type = FExpenseType->Value();
    const TIDs items = FItems->Value();
    // The price is the one valid on the expense's date, not today's. A rule catching up on several
    // missed days can therefore give them different prices.
    const TVariant price = FPrice->GetAsValueOnDate(ADate);
    if (items.isEmpty()) {
        auto *expenses =
            dynamic_cast<TCustomExpensesTable *>(LinkedTable(this, QStringLiteral("Expenses")));
        if (!expenses)
            return;
        TTableReference reference(expenses);
        // No rule is passed to the check, so an expense of this type on this day blocks the new
        // one whoever made it, a user or another rule.
        if (!expenses->HasExpenseOn(ADate, type, TID()))
            expenses->AppendExpense(ADate, type, rule, 1, price);
        return;
    }
    auto *expenses =
        dynamic_cast<TCustomExpensesTable *>(LinkedTable(this, QStringLiteral("ItemExpenses")));
    TTlmTable *rooms = LinkedTable(this, QStringLiteral("Rooms"));
    // Both tables are needed: the expenses to write to and the rooms to check, so without either
    // of them nothing is added.
    if (!expenses || !rooms)
        return;
    TTableReference expensesReference(expenses);
    TTableReference roomsReference(rooms);
    TTableUpdateLock update(expenses, true);
    for (const TID &room : items) {
        bool actual = false;
        {
            // The inner block limits the read lock on the rooms to the look-up; it is let go
            // before the expense is appended. A room that can't be found or isn't actual on ADate
            // is skipped, and the others still get their expense.
            TTableReadLock lock(rooms);
            actual = rooms->Locate(room) && rooms->CurrentIsActualOnDate(false, ADate);
        }
        // Here the rule is part of the check. Two rules may each add the same type to one room on
        // one day, and an expense entered by hand doesn't block them, but carrying out the same
        // rule twice for a date adds nothing new.
        if (actual && !expenses->HasExpenseOn(ADate, type, room, rule))
            expenses->AppendExpense(ADate, type, rule, 1, price, room);
    }
}

// Copies the expenses of the period before ADate onto ADate, first the general ones and then those
// of the rooms. Each table is read completely before its first append, and what already stands on
// ADate is not added again.
void TExpenseRulesTable::ExecuteCopyPrevious(TDateTime ADate)
{
    TDateTime from = 0;
    if (!PreviousPeriodStart(FStep->Value(), ADate, from))
        return;
    // The period ends on the day before ADate, so the target date is never its own source. A
    // weekly rule on the 15th reads the 8th to the 14th; a daily one reads just the day before.
    const TDateTime to = ADate - 1;
    const TIDs types = FCopyExpenseTypes->Value();
    const QSet<TID> copied(types.begin(), types.end());

    // Gathers the rows into a list first, because appending during the walk would change the table
    // being walked. The same code serves both tables, as AttachedTo may be null.
    const auto collect = [&](TCustomExpensesTable *AExpenses) {
        QList<TCopiedExpense> rows;
        AExpenses->ForEachRead(
            [&] {
                const TID type = AExpenses->ExpenseType()->Value();
                // An expense without a date can't belong to a period and is left out.
                if (!copied.contains(type) || AExpenses->DateTime()->Date()->IsNull())
                    return;
                const TDateTime date = DateOf(AExpenses->DateTime()->Date()->Value());
                if (date < from || date > to)
                    return;
                TCopiedExpense row;
                row.Type = type;
                // The copy keeps the rule of its source, not the ID of the copying rule. A copied
                // expense that had no rule therefore has none either, and its calculated Kind
                // stays 0.
                row.Rule = AExpenses->Rule()->Value();
                if (TTlmRefField *attached = AExpenses->AttachedTo())
                    row.Attached = attached->Value();
                if (!AExpenses->Count()->IsNull())
                    row.Count = AExpenses->Count()->Value();
                if (!AExpenses->Price()->IsNull())
                    row.Price = TVariant(AExpenses->Price()->Value());
                rows.append(row);
            },
            feoNoSetWaitCursor);
        return rows;
    };

    if (auto *expenses =
            dynamic_cast<TCustomExpensesTable *>(LinkedTable(this, QStringLiteral("Expenses")))) {
        TTableReference reference(expenses);
        const QList<TCopiedExpense> rows = collect(expenses);
        TTableUpdateLock update(expenses, true);
        // The check runs again before each append and sees the copies just made. If the period
        // holds two general expenses of one type, the first one read is copied and the second
        // finds the type already present on ADate.
        for (const TCopiedExpense &row : rows)
            if (!expenses->HasExpenseOn(ADate, row.Type, TID()))
                expenses->AppendExpense(ADate, row.Type, row.Rule, row.Count, row.Price);
    }

    auto *items =
        dynamic_cast<TCustomExpensesTable *>(LinkedTable(this, QStringLiteral("ItemExpenses")));
    TTlmTable *rooms = LinkedTable(this, QStringLiteral("Rooms"));
    // The general expenses are already copied at this point, so this return gives up the rooms'
    // part only.
    if (!items || !rooms)
        return;
    TTableReference itemsReference(items);
    TTableReference roomsReference(rooms);
    const QList<TCopiedExpense> rows = collect(items);
    TTableReadLock roomsLock(rooms);
    TTableUpdateLock update(items, true);
    for (const TCopiedExpense &row : rows) {
        // The room is part of the key, so one type is copied once for each room. Three expenses of
        // a type in two rooms give two copies.
        if (items->HasExpenseOn(ADate, row.Type, row.Attached))
            continue;
        // A room that had the expense in the last period but is gone or no longer actual on ADate
        // gets no copy.
        if (!rooms->Locate(row.Attached) || !rooms->CurrentIsActualOnDate(false, ADate))
            continue;
        items->AppendExpense(ADate, row.Type, row.Rule, row.Count, row.Price, row.Attached);
    }
}

// ---------------------------------------------------------------- expenses

void TCustomExpensesTable::Create()
{
    NeedModule(ModuleExpenses);
    SetImageIndex(ExpensesExpensesImage);
    SetImageIndex40(39);
    SetTableUserAccessItemName(QStringLiteral("Expenses"));
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TCustomExpensesTable::CreateFields()
{
    TTlmLookupField *rule = AddNamedLookup(this, QStringLiteral("Rule"), QStringLiteral("Правило"),
                                           {foHideByDefault}, QStringLiteral("ExpenseRules"), FRule);
    if (rule)
        rule->Name()->SetMacro(QStringLiteral("RULE"));
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->Enum().Add(0, -1, QStringLiteral("Особое"));
    FKind->Enum().Add(1, -1, QStringLiteral("По правилу"));
    FKind->SetMacro(QStringLiteral("KIND"));
    // Kind is calculated from the rule field and isn't an independent choice: 1 when a rule is
    // set, 0 when not.
    FKind->InitCalcByEvent({FRule}, [this] { FKind->SetValue(FRule->IsNull() ? 0 : 1); });

    // The derived tables add their date fields and attachment here. It has to come before the end
    // of this method, where the name calculation uses the attachment and the default sorting uses
    // FDateTime.
    CreateAttachedFields();

    FExpenseTypeLookup =
        AddNamedLookup(this, QStringLiteral("Type"), QStringLiteral("Вид расхода"), {foFilter},
                       QStringLiteral("ExpenseTypes"), FExpenseType);
    if (FExpenseTypeLookup)
        FExpenseTypeLookup->Name()->SetMacro(QStringLiteral("TYPE"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sExpensesCount));
    FCount->SetMacro(QStringLiteral("COUNT"));
    FCount->SetNewRecordDefaultValue(TVariant(1.0));
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FPrice->SetDescription(QStringLiteral("Цена за единицу."));
    FPrice->SetMacro(QStringLiteral("PRICE"));
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Стоимость"),
                             {foFooterSummary, foColoringValueInverted});
    FSumm->SetMacro(QStringLiteral("SUMM"));
    // The handler sets a cost only when both count and price are there: 3 at 2.50 gives 7.50.
    // Elsewhere a missing cost is read as zero through MoneyOrZero.
    FSumm->InitCalcByEvent({FCount, FPrice}, [this] {
        if (!FCount->IsNull() && !FPrice->IsNull())
            FSumm->SetValue(TMoney::FromDouble(FCount->Value() * FPrice->Value().ToDouble()));
    });
    FSummSent = AddCurrencyField(QStringLiteral("SummSent"), QStringLiteral("Оплачено"),
                                 {foFooterSummary, foTransactionDifference});
    FSummSent->SetDescription(QStringLiteral("Оплаченная сумма."));
    FSummSent->SetMacro(QStringLiteral("SUMMRECEIVED"));
    // Must follow both sums, whose pointers the state's calculation keeps.
    FPayState = AddPayStateField(this, FSumm, FSummSent);
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sExpensesName));
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
    // Runs after the type, the sums and FFullName exist, because the overrides register a
    // calculation on FFullName that reads them.
    InitFullNameField();
    AddNotesField();
    // Only a table that set no sorting in CreateAttachedFields gets this one. The room and
    // campaign tables set theirs there, with the attachment as third field, and keep it.
    if (FDateTime && SortFieldsByDefault().isEmpty())
        SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

// The base never calls this itself; each derived table does so from CreateAttachedFields, at the
// place where it wants the date. That is why FDateTime is tested for null in the shared code.
void TCustomExpensesTable::AddDateTimeField()
{
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sExpensesDate), LoadLocalizedString(sExpensesTime),
                                  {foFillNewByNow}, {foRequired, foFilter});
    FDateTime->Date()->SetDescription(QStringLiteral("Дата расхода."));
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetDescription(QStringLiteral("Время расхода."));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
}

// Builds the display name from the type, a joining word and a tail the derived table supplies.
// Without a type, ANoType takes the place of both type and joining word, so the name still starts
// with a capital letter.
void TCustomExpensesTable::InitFullName(const TTlmFieldDynArray &ASources, const QString &ATypeJoin,
                                        const QString &ANoType, std::function<QString()> ATail)
{
    TTlmFieldDynArray sources = ASources;
    sources.append(FExpenseType);
    if (FExpenseTypeLookup)
        sources.append(FExpenseTypeLookup->Name());
    // The texts and the tail function are captured by value because the handler is called long
    // after this method has returned. Without a lookup the bare type ID stands in for the name.
    FFullName->InitCalcByEvent(sources, [this, ATypeJoin, ANoType, ATail] {
        const QString type = FExpenseTypeLookup ? FExpenseTypeLookup->Name()->Value()
                                                : QString(FExpenseType->Value());
        FFullName->SetValue(type.isEmpty() ? QString(ANoType + ATail())
                                            : QString(type + ATypeJoin + ATail()));
    });
}

bool TCustomExpensesTable::GetDateTimeForCurrent(TDateTime &ADateTime)
{
    // On false ADateTime is left untouched, so a caller must look at the result before using it.
    if (!FDateTime || FDateTime->Date()->IsNull())
        return false;
    ADateTime = FDateTime->Value();
    return true;
}

int TCustomExpensesTable::GetImageIndexEx(const TID &ARule) const
{
    return ARule.isEmpty() ? ImageIndex()
                           : ImageIndexWithOver16(ImageIndex(), RuleOverlayImage, locTopLeft);
}

int TCustomExpensesTable::CurrentImageIndex()
{
    return GetImageIndexEx(FRule->Value());
}

TTlmTableColoring TCustomExpensesTable::CurrentColoring(TTlmField *AField)
{
    // An overpaid expense is marked as well as an underpaid one, since the test is for any
    // difference. An empty sum counts as zero.
    if (MoneyOrZero(FSumm) != MoneyOrZero(FSummSent))
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

void TCustomExpensesTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::BeforePost(AInsertingIndex, AEditingIndex);
    // A negative AInsertingIndex means an existing record is being edited, which must not be paid
    // a second time. Loaded, duplicated and imported records are left alone too, and without a
    // type there are no fund settings to follow.
    if (AInsertingIndex < 0 || Loading() || Duplicating() || Importing() || FExpenseType->IsNull())
        return;
    // Has to happen before the record is stored, because it raises the paid sum of this same
    // record.
    PayInBackground();
}

// Books the unpaid rest of the expense in the fund its type names. On success the transaction
// opened here is still open on return: AfterPost ends it, so that the payment and the expense fall
// into one transaction. FPaymentTransactionOpen carries that duty from one method to the other.
void TCustomExpensesTable::PayInBackground()
{
    auto *types =
        dynamic_cast<TExpenseTypesTable *>(LinkedTable(this, QStringLiteral("ExpenseTypes")));
    if (!types)
        return;
    TTableReference typesReference(types);
    int fund = efCashbox;
    TMoneyTransaction transaction = TMoneyTransaction::Create();
    {
        // The type's settings are copied out under the lock, which is let go before a fund is
        // touched. When the type is missing or its background switch is off, the method leaves
        // before any transaction is opened.
        TTableReadLock lock(types);
        if (!types->Locate(FExpenseType->Value()) || !types->AddInBackgroundMode()->Value())
            return;
        fund = types->Fund()->Value();
        transaction.Operation = types->CashboxOperation()->Value();
        transaction.Subtypes = types->CashboxSubtypes()->Value();
    }
    auto *target =
        dynamic_cast<TCustomCashboxTable *>(LinkedTable(this, QStringLiteral("Cashbox")));
    TTlmRefField *source = target ? CashboxSourceField(target) : nullptr;
    // The cashbox is the starting choice and the budget replaces it only when its table exists and
    // is active. A type set to the budget thus falls back on the cashbox when there is no active
    // budget.
    if (fund == efBudget) {
        auto *budget =
            dynamic_cast<TCustomCashboxTable *>(LinkedTable(this, QStringLiteral("Budget")));
        if (budget && budget->Active()) {
            target = budget;
            source = BudgetSourceField(budget);
        }
    }
    // Thrown before BeginTransaction, so there is nothing to close at this point.
    if (!target || !source)
        throw Exception(QStringLiteral("Не найден фонд для оплаты расхода."));
    // The amount is negative when money leaves the fund. With a cost of 500 and 200 already paid
    // it is 200 - 500 = -300.
    transaction.Money = MoneyOrZero(FSummSent) - MoneyOrZero(FSumm);
    const TID self = Cur();
    TTlmCustomDataBase *db = DataBase();
    if (db) {
        db->BeginTransaction(TransactionsPriority());
        // Set only after BeginTransaction has returned, so a failure there doesn't lead to ending
        // a transaction that never began. Without a database the flag stays false and AfterPost
        // has nothing to end.
        FPaymentTransactionOpen = true;
    }
    try {
        TTableReference fundReference(target);
        TTableUpdateLock update(target, true);
        const TID payment = target->AddPayment(transaction);
        // The new payment is opened again to store the link back to this expense, in the field the
        // derived table chose. The transaction data filled above has no place set for that link.
        target->Locate(payment);
        target->Edit();
        try {
            source->SetValue(self);
            target->Post();
        } catch (...) {
            // Leaves the edit state of the fund table before the error is passed on to the outer
            // handler.
            target->Cancel();
            throw;
        }
    } catch (...) {
        // The error leaves BeforePost, so the transaction is ended here and not left to AfterPost.
        // The flag is cleared first, so that an error from EndTransaction can't cause a second
        // call.
        if (FPaymentTransactionOpen) {
            FPaymentTransactionOpen = false;
            db->EndTransaction();
        }
        throw;
    }
    // Taking away a negative amount raises the paid sum up to the cost: 200 - (-300) = 500, which
    // makes the calculated state paid in full.
    FSummSent->SetValue(MoneyOrZero(FSummSent) - transaction.Money);
}

void TCustomExpensesTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    try {
        // The inherited work runs while the payment's transaction is still open and so belongs to
        // it. If it fails, the transaction is ended all the same before the error goes on.
        TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    } catch (...) {
        if (FPaymentTransactionOpen) {
            FPaymentTransactionOpen = false;
            DataBase()->EndTransaction();
        }
        throw;
    }
    if (FPaymentTransactionOpen) {
        FPaymentTransactionOpen = false;
        DataBase()->EndTransaction();
    }
    // A new record only adds keys, so a look-up already built can be extended in place. After an
    // edit the old date or type is no longer known here and its key can't be taken out, so the
    // whole look-up is dropped and made again on the next question.
    if (AInsertingIndex >= 0 && !Loading() && FExpenseKeysBuilt) {
        AddCurrentExpenseKeys();
        FExpenseKeysAdoptVersion = true;
    } else {
        FExpenseKeysBuilt = false;
    }
}

void TCustomExpensesTable::AfterDelete()
{
    TTlmTable::AfterDelete();
    // The key can't simply be removed from the set, since another expense of the same day, type
    // and attachment may share it.
    FExpenseKeysBuilt = false;
}

void TCustomExpensesTable::AfterApplyTransactionRecord(const QString &AFileName,
                                                       const TTlmTransactionChanges *ATransaction,
                                                       bool ADeleted, bool AEdited, bool AAdded)
{
    TTlmTable::AfterApplyTransactionRecord(AFileName, ATransaction, ADeleted, AEdited, AAdded);
    // Changes applied from a transaction may add, edit or delete, so the look-up is dropped in
    // each case.
    FExpenseKeysBuilt = false;
}

void TCustomExpensesTable::AddCurrentExpenseKeys()
{
    // An expense without a date gets no keys, so HasExpenseOn never finds it.
    if (!FDateTime || FDateTime->Date()->IsNull())
        return;
    const TDateTime date = FDateTime->Date()->Value();
    const TID type = FExpenseType->Value();
    const TID attached = AttachedTo() ? AttachedTo()->Value() : TID();
    // Each expense goes in twice, without and with its rule, so that one set answers both forms of
    // the question in HasExpenseOn.
    FExpenseKeys.insert(ExpenseKey(date, type, attached));
    FExpenseKeys.insert(ExpenseRuleKey(date, type, attached, FRule->Value()));
}

// Makes the look-up from all records and notes the table version it belongs to. HasExpenseOn calls
// it when the noted version no longer matches.
void TCustomExpensesTable::BuildExpenseKeys()
{
    FExpenseKeys.clear();
    ForEachRead([this] { AddCurrentExpenseKeys(); }, feoNoSetWaitCursor);
    FExpenseKeysBuilt = true;
    FExpenseKeysAdoptVersion = false;
    FExpenseKeysVersion = TableVersion();
}

// With an empty ARule it asks for an expense of this type made by anyone; with a rule, for one
// made by that rule. Repeated calls cost a set look-up, not a walk through the table, which
// matters when a rule goes through many rooms and dates.
bool TCustomExpensesTable::HasExpenseOn(TDateTime ADate, const TID &AType, const TID &AAttached,
                                        const TID &ARule)
{
    // Appends of this table keep the look-up whole: the version they raise
    // is taken over; any other change makes it again.
    if (FExpenseKeysBuilt && FExpenseKeysAdoptVersion && NotifyLockCount() == 0) {
        // If the look-up was made at version 5 and an append raised it to 6, taking over 6 avoids
        // a needless rebuild. While notifications are locked the flag stays up and the versions
        // aren't compared, so a loop of appends under an update lock doesn't rebuild the set for
        // each row.
        FExpenseKeysVersion = TableVersion();
        FExpenseKeysAdoptVersion = false;
    }
    if (!FExpenseKeysBuilt ||
        (!FExpenseKeysAdoptVersion && FExpenseKeysVersion != TableVersion()))
        BuildExpenseKeys();
    return FExpenseKeys.contains(ARule.isEmpty() ? ExpenseKey(ADate, AType, AAttached)
                                                 : ExpenseRuleKey(ADate, AType, AAttached, ARule));
}

// Returns the ID of the new record. It is posted like other inserts, so an expense made by a rule
// can also be paid in the background if its type says so.
TID TCustomExpensesTable::AppendExpense(TDateTime ADate, const TID &AType, const TID &ARule,
                                        double ACount, const TVariant &APrice,
                                        const TID &AAttached)
{
    return AppendPosted(this, [&] {
        if (FDateTime) {
            FDateTime->Date()->SetValue(DateOf(ADate));
            // The date fields are set to fill new records with the present moment. A rule may be
            // adding an expense for a past day, for which the present time would be meaningless,
            // so the time is emptied.
            FDateTime->Time()->Clear();
        }
        FExpenseType->SetValue(AType);
        FRule->SetValue(ARule);
        // The general table has no attachment field, and AAttached is then ignored.
        if (TTlmRefField *attached = AttachedTo())
            attached->SetValue(AAttached);
        FCount->SetValue(ACount);
        // A null price empties the field and doesn't put in a zero, so the cost isn't calculated
        // from it.
        if (APrice.IsNull())
            FPrice->Clear();
        else
            FPrice->SetValue(APrice.ToMoney());
    });
}

// ---------------------------------------------------------------- attached

void TCustomAttachedExpensesTable::CreateAttachedFields()
{
    FAutoCalc = AddBooleanField(QStringLiteral("AutoCalc"),
                                QStringLiteral("Рассчитывать автоматически"), {foHideByDefault});
    FAutoCalc->SetMacro(QStringLiteral("AUTOCALC"));
}

void TCustomAttachedExpensesTable::InitAttachedFullName(TTlmRefField *AKey,
                                                        TTlmLookupField *ALookup)
{
    TTlmFieldDynArray sources{FSumm, AKey};
    if (ALookup)
        sources.append(ALookup->Name());
    // For a type "Парковка" and a room named "101" the name is "Парковка для 101"; without a type
    // it is "Для 101". Without a lookup the tail is the bare key.
    InitFullName(sources, QStringLiteral(" для "), QStringLiteral("Для "), [AKey, ALookup] {
        return ALookup ? ALookup->Name()->Value() : QString(AKey->Value());
    });
}

// Answers what the expense's rule gives: a count of 1 and the rule's price on the expense's date,
// or today's price when there is no date. On false, which means no rule or one that can't be
// found, both outputs are left untouched.
bool TCustomAttachedExpensesTable::CalcValuesByRule(TVariant &ACount, TVariant &APrice)
{
    auto *rules =
        dynamic_cast<TExpenseRulesTable *>(LinkedTable(this, QStringLiteral("ExpenseRules")));
    if (!rules || FRule->IsNull())
        return false;
    TDateTime date = LocalDateToday();
    if (FDateTime && !FDateTime->Date()->IsNull())
        date = DateOf(FDateTime->Date()->Value());
    TTableReference reference(rules);
    TTableReadLock lock(rules);
    if (!rules->Locate(FRule->Value()))
        return false;
    ACount = TVariant(1);
    APrice = rules->Price()->GetAsValueOnDate(date);
    return true;
}

// ---------------------------------------------------------------- classes

void TExpensesTable::Create()
{
    SetTableCaption(QStringLiteral("Расходы"));
    SetTableDescription(QStringLiteral("Таблица содержит записи об общих расходах."));
    TCustomExpensesTable::Create();
}

void TExpensesTable::CreateAttachedFields()
{
    AddDateTimeField();
}

void TExpensesTable::InitFullNameField()
{
    // The tail is the cost as displayed, so FSumm is listed as a source to keep the name in step
    // with count and price.
    InitFullName({FSumm}, QStringLiteral(" на "), QStringLiteral("На "),
                 [this] { return FSumm->AsDisplayText(); });
}

// This and the next override tell PayInBackground which field of a fund record points back to the
// expense. Each expense table has its own such field, which keeps links to the three tables apart.
TTlmRefField *TExpensesTable::BudgetSourceField(TCustomCashboxTable *ABudget) const
{
    return ABudget->Expense();
}

TTlmRefField *TExpensesTable::CashboxSourceField(TCustomCashboxTable *ACashbox) const
{
    return ACashbox->Expense();
}

void TItemExpensesTable::Create()
{
    SetTableCaption(QStringLiteral("Расходы в позициях"));
    SetTableDescription(QStringLiteral("Таблица содержит записи о понесенных "
                                       "расходах, которые внесены в позиции."));
    TCustomExpensesTable::Create();
}

void TItemExpensesTable::CreateAttachedFields()
{
    TCustomAttachedExpensesTable::CreateAttachedFields();
    // Must come before the sorting below, which reads FDateTime.
    AddDateTimeField();
    FItemLookup =
        AddNamedLookup(this, QStringLiteral("Item"), QStringLiteral("Позиция"),
                       {foRequired, foLinkToOwnerTable, foFilter}, QStringLiteral("Rooms"), FItem);
    // Sorts by the room's name when there is a lookup and by its key otherwise. The cast gives
    // both branches of the choice the common field type.
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time(),
                            FItemLookup ? static_cast<TTlmField *>(FItemLookup->Name()) : FItem});
}

void TItemExpensesTable::InitFullNameField()
{
    InitAttachedFullName(FItem, FItemLookup);
}

TTlmRefField *TItemExpensesTable::BudgetSourceField(TCustomCashboxTable *ABudget) const
{
    return ABudget->ItemExpense();
}

TTlmRefField *TItemExpensesTable::CashboxSourceField(TCustomCashboxTable *ACashbox) const
{
    return ACashbox->ItemExpense();
}

void TAdvCampExpensesTable::Create()
{
    // Comes in addition to the expenses module, which the base Create asks for.
    NeedModule(ModuleAdvertisingCampaigns);
    SetTableCaption(QStringLiteral("Расходы в рекламных кампаниях"));
    SetTableDescription(QStringLiteral("Таблица содержит записи о понесенных расходах, которые "
                                       "внесены в рекламные кампании."));
    TCustomExpensesTable::Create();
}

void TAdvCampExpensesTable::CreateAttachedFields()
{
    TCustomAttachedExpensesTable::CreateAttachedFields();
    AddDateTimeField();
    FAdvCampLookup = AddNamedLookup(this, QStringLiteral("AdvCamp"),
                                    QStringLiteral("Рекламная кампания"),
                                    {foRequired, foLinkToOwnerTable, foFilter},
                                    QStringLiteral("AdvertisingCampaigns"), FAdvCamp);
    // Set here so that the base finds a sorting in place and doesn't put in its shorter one.
    SetSortFieldsByDefault(
        {FDateTime->Date(), FDateTime->Time(),
         FAdvCampLookup ? static_cast<TTlmField *>(FAdvCampLookup->Name()) : FAdvCamp});
}

void TAdvCampExpensesTable::InitFullNameField()
{
    InitAttachedFullName(FAdvCamp, FAdvCampLookup);
}

TTlmRefField *TAdvCampExpensesTable::BudgetSourceField(TCustomCashboxTable *ABudget) const
{
    return ABudget->AdvCampExpense();
}

TTlmRefField *TAdvCampExpensesTable::CashboxSourceField(TCustomCashboxTable *ACashbox) const
{
    return ACashbox->AdvCampExpense();
}

// ---------------------------------------------------------------- report fields

TExpenseReportFields::TExpenseReportFields(TTlmCustomFieldsContainer *AOwner)
    : TTlmCustomDataCell(AOwner)
{
    // Builds one sum column for each expense type, followed by the columns for other expenses and
    // for the total. The columns are fixed at construction: a type added later appears only in an
    // object made after that.
    const TTlmFieldOptions money{foMinor, foFooterSummary, foColoringValueInverted};
    auto *owner = dynamic_cast<TTlmCustomTable *>(AOwner->GetOwnerTable());
    TTlmTable *types = owner ? LinkedTable(owner, QStringLiteral("ExpenseTypes")) : nullptr;
    // Without an owner table or an active table of types, only the last two columns are made.
    if (types && types->Active()) {
        TTableReference reference(types);
        TTableReadLock lock(types);
        const TIDs ids = types->SortIDs(types->CollectAll(LocalDateToday()));
        for (const TID &id : ids) {
            // The field name is built from the type's ID, so renaming a type changes the caption
            // but not the field. Only the first column gets the separator, as the list is still
            // empty at that moment.
            TTlmCurrencyField *field = AddCurrencyField(
                QStringLiteral("ExpenseByType_") + id, types->DisplayNameByID(id),
                FExpenseByTypes.isEmpty() ? money + foSeparatorBefore : money);
            field->SetMacro(QStringLiteral("EXPENSES[") + id + QLatin1Char(']'));
            field->NeedModule(ModuleExpenses);
            FExpenseByTypes.append(field);
        }
    }
    FOtherExpenses = AddCurrencyField(QStringLiteral("OtherExpenses"),
                                      QStringLiteral("Другие расходы"), money);
    FOtherExpenses->SetMacro(QStringLiteral("OTHEREXPENSES"));
    FOtherExpenses->NeedModule(ModuleExpenses);
    FExpenses = AddCurrencyField(QStringLiteral("Expenses"), QStringLiteral("Расходы"),
                                 {foFooterSummary, foColoringValueInverted, foSeparatorBefore});
    FExpenses->SetMacro(QStringLiteral("EXPENSES"));
    FExpenses->NeedModule(ModuleExpenses);
}

// ---------------------------------------------------------------- registration

void RegisterExpensesTables()
{
    // Registering twice would add the module and the tables twice, so later calls return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleExpenses, 150, ExpensesExpensesImage, QStringLiteral("Расходы"),
        QStringLiteral("Учет регулярных и незапланированных расходов. Построение отчетов по "
                       "расходам."),
        QString(), {}, nullptr, [] {
            // This runs when the module list asks, not at registration, and reads the global
            // pointers at that moment; they may be null at registration. One record in one of the
            // three tables is enough for true.
            for (TTlmTable *table : {ItemExpensesTable, ExpensesTable, AdvCampExpensesTable}) {
                if (!table || !table->Active())
                    continue;
                TTableReference reference(table);
                if (table->RecordCount() > 0)
                    return true;
            }
            return false;
        });
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The descriptors get the address of the global pointer, not its value, as the table doesn't
    // have to exist yet.
    descriptors.Add(&ExpenseTypesTable, TableCreatorOf<TExpenseTypesTable>(),
                    etoAllowImport | etoSmallDictionary, QStringLiteral("ExpenseTypes"),
                    QStringLiteral("E1"));
    descriptors.Add(&ExpenseRulesTable, TableCreatorOf<TExpenseRulesTable>(), etoAllowImport,
                    QStringLiteral("ExpenseRules"), QStringLiteral("E2"));
    descriptors.Add(&ItemExpensesTable, TableCreatorOf<TItemExpensesTable>(),
                    etoArchiving | etoAttachedFiles, QStringLiteral("ItemExpenses"),
                    QStringLiteral("E"));
    descriptors.Add(&ExpensesTable, TableCreatorOf<TExpensesTable>(),
                    etoAllowImport | etoAttachedFiles, QStringLiteral("Expenses"),
                    QStringLiteral("E"));
    descriptors.Add(&AdvCampExpensesTable, TableCreatorOf<TAdvCampExpensesTable>(),
                    etoArchiving | etoAttachedFiles, QStringLiteral("AdvCampExpenses"),
                    QStringLiteral("E"));
}
