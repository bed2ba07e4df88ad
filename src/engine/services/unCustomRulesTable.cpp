/*
 * Builds the fields of a rules table and decides which of its rules accept a trigger event.
 * ForEachAcceptingRule walks the rows under a read lock and asks CurrentAcceptTriggerEvent about
 * each; that method reads the fields of the current row, so a rule must be current when it is
 * called. Conditions left unset do not restrict a rule, and the first one that fails rejects it.
 * The formula and payment conditions look at the source record of the event, the latter through
 * one reader function that the rules tables share and that has to be installed beforehand.
 */
#include "engine/services/unCustomRulesTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"

#include <limits>

namespace
{

// The services and goods module and its table.
constexpr int ServicesModule = 1073741824;
const QString ServicesTableName = QStringLiteral("Services");

constexpr TLocalizedString sDays{u"d.", u"сут."};
constexpr TLocalizedString sMinutes{u"min.", u"мин."};
constexpr TLocalizedString sCustomRulesFormula{u"Formula", u"Формула"};

const QString AcceptLogName = QStringLiteral("RulesTable.CurrentAcceptTriggerEvent");

TCustomRulesTable::TOrderAmountsReader &OrderAmountsReader()
{
    // One reader for the whole process, created at first use and empty until SetOrderAmountsReader
    // fills it. While it is empty, PaymentsAccept rejects a rule that has a payment condition.
    static TCustomRulesTable::TOrderAmountsReader reader;
    return reader;
}

// A yes-no condition: not set, or its "yes" equals the fact.
bool ConditionHolds(TTlmEnumField *AField, bool AFact)
{
    // With the fact true, rcYes holds and rcNo fails; with the fact false it is the other way
    // round. A set value other than rcYes is treated as "no".
    return AField->IsNull() || (AField->Value() == TCustomRulesTable::rcYes) == AFact;
}

} // namespace

void TCustomRulesTable::SetOrderAmountsReader(TOrderAmountsReader AReader)
{
    OrderAmountsReader() = std::move(AReader);
}

// ---- fields

void TCustomRulesTable::CreateGeneralFields()
{
    TTlmTableWithPeriodRecords::CreateGeneralFields();
    // The main fields come first because the default sort below needs FEventName. Both calls are
    // virtual, so a derived table can add its own fields at either step.
    CreateMainFields();
    CreateAdditFields();
    SetSortFieldsByDefault({FEventName});
}

void TCustomRulesTable::CreateMainFields()
{
    // The whole qint32 range is allowed, so event numbers may also be negative.
    const qint32 lowest = std::numeric_limits<qint32>::min();
    const qint32 highest = std::numeric_limits<qint32>::max();
    FEvent = AddIntegerField(QStringLiteral("Event"), QStringLiteral("Событие"),
                             {foHidden, foRequired}, lowest, highest);
    FEventName =
        AddStringField(QStringLiteral("EventName"), QStringLiteral("Событие"), {foWidthLong});
    TTlmIntegerField *event = FEvent;
    TTlmStringField *name = FEventName;
    // The name is not entered but worked out from FEvent. The lambda holds the two field pointers
    // rather than the table.
    FEventName->InitCalcByEvent({FEvent}, [event, name] {
        if (event->IsNull())
            return;
        // The list of events may not have been created yet, so this is checked before it is asked
        // for. A missing list and an unknown number both end in the "record not found" text.
        const TTriggerEvent *item =
            TriggerEventsCreated() ? TriggerEvents().ItemByID(event->Value()) : nullptr;
        name->SetValue(item ? item->Caption() : RecordNotFoundText());
    });
}

void TCustomRulesTable::CreateAdditFields()
{
    const qint32 lowest = std::numeric_limits<qint32>::min();
    const qint32 highest = std::numeric_limits<qint32>::max();
    FProcessKind = AddEnumField(QStringLiteral("ProcessKind"), QStringLiteral("Способ вызова"),
                                {foHidden, foRequired});
    FProcessKind->Enum().Add(rpkAutomaticAndManual, -1, QStringLiteral("Автоматически и вручную"));
    FProcessKind->Enum().Add(rpkManualOnly, -1, QStringLiteral("Только вручную"));

    FEnabled = AddBooleanField(QStringLiteral("Enabled"), QStringLiteral("Правильно активно"),
                               {foHideByDefault, foFilter});
    FEnabled->SetDescription(QStringLiteral(
        "Если опция включена, правило будет автоматически отрабатывать при возникновении "
        "указанного события. Независимо от опции, отработку этого правила можно вызвать вручную "
        "в окне записи по команде \"Вызвать событие\"."));
    TTlmEnumField *kind = FProcessKind;
    TTlmBooleanField *enabled = FEnabled;
    // Enabled only mirrors ProcessKind, for display and filtering; CurrentAcceptTriggerEvent tests
    // ProcessKind itself. An unset kind gives false here, whereas CurrentImageIndex treats it as
    // automatic.
    FEnabled->InitCalcByEvent({FProcessKind}, [kind, enabled] {
        enabled->SetValue(!kind->IsNull() && kind->Value() == rpkAutomaticAndManual);
    });

    // The day shift, the exact time and the minute shift play no part in
    // CurrentAcceptTriggerEvent, which only decides whether a rule applies.
    FDayDelta = AddIntegerField(QStringLiteral("DayDelta"), QStringLiteral("Сдвиг по суткам"),
                                {foHideByDefault}, lowest, highest);
    FDayDelta->SetMeasure(LoadLocalizedString(sDays));
    FDayDelta->SetDescription(QStringLiteral(
        "Чтобы событие вызвалось заранее, укажите отрицательное значение. Например, -1 для "
        "исполнения за сутки до действия."));
    FExactTime = AddTimeField(QStringLiteral("ExactTime"), QStringLiteral("Точное время"),
                              {foHideByDefault});
    FExactTime->SetDescription(
        QStringLiteral("Если значение не задано, то время события считается равным 12:00."));
    FTimeDeltaMinutes =
        AddIntegerField(QStringLiteral("TimeDeltaMinutes"), QStringLiteral("Сдвиг по времени"),
                        {foHideByDefault}, lowest, highest);
    FTimeDeltaMinutes->SetMeasure(LoadLocalizedString(sMinutes));

    // The links table is the event's source table, given at each evaluation.
    FFormula = AddFormulaField(this, QStringLiteral("Formula"), LoadLocalizedString(sCustomRulesFormula),
                               nullptr, {foMinor, foWidthLonger});
    FFormula->SetDescription(QStringLiteral(
        "Если формула указана, то правило должно отрабатывать, только если результат формулы "
        "равен ИСТИНА."));

    // Without a database or a services table both service fields stay null, so their users must
    // check them first. FHasServiceMarks is created only inside this block, hence a non-null
    // FHasServiceMarks implies a non-null FHasService.
    TTlmCustomDataBase *db = DataBase();
    auto *services = db ? static_cast<TTlmTable *>(db->TableByName(ServicesTableName)) : nullptr;
    if (services) {
        FHasService = AddLookupField(QStringLiteral("HasService"),
                                     QStringLiteral("Наличие услуги или товара"), {foHideByDefault},
                                     services);
        FHasService->NeedModule(ServicesModule);
        if (TTlmTable *serviceMarks = services->MarksTable()) {
            FHasServiceMarks = AddRefsField(QStringLiteral("HasServiceMarks"),
                                            QStringLiteral("Наличие услуг или товаров с меткой"),
                                            serviceMarks, {foHidden, foRefsUnique});
            FHasServiceMarks->NeedModule(ServicesModule);
        }
    }

    // The three payment fields have three states: unset means no condition, rcYes demands the fact
    // and rcNo demands its opposite.
    FHasPrePay = AddEnumField(QStringLiteral("HasPrePay"), QStringLiteral("Наличие предоплаты"),
                              {foHideByDefault});
    FHasPrePay->Enum().Add(rcYes, -1, QStringLiteral("Есть"));
    FHasPrePay->Enum().Add(rcNo, -1, QStringLiteral("Нет"));
    FPrePayState = AddEnumField(QStringLiteral("PrePayState"),
                                QStringLiteral("Статус погашения предоплаты"), {foHideByDefault});
    FPrePayState->Enum().Add(rcYes, -1, QStringLiteral("Погашено"));
    FPrePayState->Enum().Add(rcNo, -1, QStringLiteral("Не погашено"));
    FPayState =
        AddEnumField(QStringLiteral("PayState"),
                     QStringLiteral("Статус погашения стоимости заказа"), {foHideByDefault});
    FPayState->Enum().Add(rcYes, -1, QStringLiteral("Погашено"));
    FPayState->Enum().Add(rcNo, -1, QStringLiteral("Не погашено"));
}

void TCustomRulesWithBackgroundModeTable::CreateAdditFields()
{
    // The base call must stay, since it creates the fields that CurrentAcceptTriggerEvent uses
    // without a null check.
    TCustomRulesTable::CreateAdditFields();
    FBackgroundMode = AddBooleanField(QStringLiteral("BackgroundMode"),
                                      QStringLiteral("Фоновый режим"), {foMinor});
    FBackgroundMode->SetMacro(QStringLiteral("BGMODE"));
    FBackgroundMode->SetDescription(QStringLiteral(
        "Выполнять это правило в фоновом режиме без появления окна и предварительной проверки "
        "пользователем."));
}

// ---- images

int TCustomRulesTable::GetImageIndexEx(bool AEnabled)
{
    return AEnabled ? ImageIndex() : GrayscaleImageIndex(ImageIndex());
}

int TCustomRulesTable::CurrentImageIndex()
{
    // A record whose kind is not chosen yet gets the coloured image; only a set kind other than
    // rpkAutomaticAndManual turns it grey.
    return GetImageIndexEx(FProcessKind->IsNull() ||
                           FProcessKind->Value() == rpkAutomaticAndManual);
}

// ---- accepting events

bool TCustomRulesTable::FindServicesInParams(const TIDs &AServices, TTriggerEventParams &AParams)
{
    // The base GetServicesAmountInParams returns 0, so a table that does not override it rejects
    // each rule with a service condition.
    const bool found = GetServicesAmountInParams(AServices, AParams) > 0;
    LogInfo(QStringLiteral("FindServicesInParams ") + (found ? u'1' : u'0'));
    return found;
}

bool TCustomRulesTable::FormulaAccepts(TTriggerEventParams &AParams)
{
    TTlmTable *source = AParams.FSourceTable;
    TTlmTableFormula *formula = FFormula->GetFormulaObject(source);
    // A formula that cannot be parsed or linked to the source table rejects the rule instead of
    // raising an error.
    if (!formula->ParseError().isEmpty() || !formula->LinkError().isEmpty())
        return false;
    try {
        // Without a source table there is no record to go to, and the formula is calculated on its
        // own.
        if (!source)
            return FaVarToBool(formula->CalcValue());
        // Locate makes the source record current and the formula then reads it, so the lock has to
        // cover both steps. If the record is not found, the rule is rejected.
        TTableReadLock lock(source);
        if (!source->Locate(AParams.FSourceRecord))
            return false;
        return FaVarToBool(formula->CalcValue());
    } catch (const EFormula &E) {
        // An error in the calculation rejects just this rule, and the walk goes on to the next
        // one. Other standard exceptions are logged and passed on, which ends the walk.
        LogErrorEx(AcceptLogName, E);
        return false;
    } catch (const std::exception &E) {
        LogException(E);
        throw;
    }
}

bool TCustomRulesTable::PaymentsAccept(TTriggerEventParams &AParams)
{
    // This early exit lets rules without payment conditions accept events whose source is not
    // order-like, as the reader is not asked at all.
    if (FHasPrePay->IsNull() && FPrePayState->IsNull() && FPayState->IsNull())
        return true;
    TRuleOrderAmounts amounts;
    const TOrderAmountsReader &reader = OrderAmountsReader();
    if (!reader || !AParams.FSourceTable ||
        !reader(AParams.FSourceTable, AParams.FSourceRecord, amounts))
        return false;
    // With PrePay 500, Cost 2000 and Paid 500 there is a pre-payment, it is settled (500 <= 500)
    // and the order is not (2000 <= 500 is false), so rcYes, rcYes, rcNo accepts. With PrePay 0
    // and Paid 0 the pre-payment also counts as settled.
    return ConditionHolds(FHasPrePay, amounts.PrePay != 0) &&
           ConditionHolds(FPrePayState, amounts.PrePay <= amounts.Paid) &&
           ConditionHolds(FPayState, amounts.Cost <= amounts.Paid);
}

void TCustomRulesTable::ForEachAcceptingRule(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent,
                                             const TID &ARuleID, TTriggerEventParams &AParams,
                                             const std::function<void()> &AProc)
{
    // The lock lasts for the whole walk and therefore also while AProc runs.
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            // The return leaves only the lambda, so other rows are skipped one by one and the walk
            // still goes through the table. An empty ARuleID lets each rule be tested.
            if (!ARuleID.isEmpty() && Cur() != ARuleID)
                return;
            if (CurrentAcceptTriggerEvent(AKind, AEvent, AParams))
                AProc();
        },
        feoNoSetWaitCursor);
}

// The checks on the rule's own fields come before those that need the event's parameters, so a
// rule for another event is rejected without touching the source table.
bool TCustomRulesTable::CurrentAcceptTriggerEvent(TTriggerEventProcessKind AKind,
                                                  TTriggerEvent *AEvent,
                                                  TTriggerEventParams &AParams)
{
    // 1. The event, and a rule run by hand only is never run by itself.
    if (!AEvent || FEvent->IsNull() || FEvent->Value() != AEvent->ID())
        return false;
    // A call by hand passes with either kind; any other call needs rpkAutomaticAndManual.
    if (AKind != tepkManual && FProcessKind->Value() != rpkAutomaticAndManual)
        return false;
    // 2. Actual today.
    if (!CurrentIsActualOnDate(false, LocalDateToday()))
        return false;
    // 3. The formula over the source record.
    if (!FFormula->Value().isEmpty() && !FormulaAccepts(AParams))
        return false;
    // 4, 5. The services.
    if (FHasService && !FHasService->ID()->Value().isEmpty() &&
        !FindServicesInParams({FHasService->ID()->Value()}, AParams))
        return false;
    // This is tested in addition to the single service above, and the two may be met by different
    // services: one line can hold the named service and another a service with the mark.
    if (FHasServiceMarks && !FHasServiceMarks->Value().isEmpty()) {
        // FHasService needs no null check here, because CreateAdditFields creates the marks field
        // only after it.
        auto *services = static_cast<TTlmTable *>(FHasService->ID()->RefTo());
        TTableReference reference(services);
        if (!FindServicesInParams(services->CollectWithAnyOfMarks(FHasServiceMarks->Value()),
                                  AParams))
            return false;
    }
    // 6 - 8. Pre-payment and payment.
    return PaymentsAccept(AParams);
}
