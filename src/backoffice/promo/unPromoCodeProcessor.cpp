/*
 * Generates promo codes when a trigger event matches generation rules, then raises a further event
 * that carries the new codes. Process first collects the accepted rules under a read lock, then
 * settles one template for each and passes it to GeneratePromoCodes. The template comes from the
 * rule itself, from an installed picker or from a dialog. The registered processor and the picker
 * live in function-level statics, which the free functions at the end set and read.
 */
#include "backoffice/promo/unPromoCodeProcessor.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unPromoCodesTables.h"

namespace
{

const QString kPcpMacroName = QStringLiteral("NEWPROMOCODES");

// Returns a reference to the pointer, so registration can set it and the destructor can clear it.
TPromoCodeProcessor *&PcpInstance()
{
    static TPromoCodeProcessor *processor = nullptr;
    return processor;
}

TPromoCodeTemplatePicker &PcpPicker()
{
    static TPromoCodeTemplatePicker picker;
    return picker;
}

// What the walk over the rules keeps of a rule that accepted the event.
struct TPcpAcceptedRule {
    TID ID;
    TIDs Templates;
    int Count = 0;
};

// Counts a generation in progress for the time of a scope.
class TPcpGenerating
{
public:
    // A counter rather than a flag, so nesting works: an inner generation takes 1 to 2 and its end
    // restores 1, also when an exception leaves the scope.
    explicit TPcpGenerating(int &ACounter) : FCounter(ACounter) { ++FCounter; }
    ~TPcpGenerating() { --FCounter; }
    TPcpGenerating(const TPcpGenerating &) = delete;
    TPcpGenerating &operator=(const TPcpGenerating &) = delete;

private:
    int &FCounter;
};

// The macro of the new codes among the event's added macros for the time of
// a scope.
class TPcpMacro
{
public:
    TPcpMacro(TTriggerEventParams &AParams, const QString &AValue)
        : FMacro(AParams.AddMacros()->Add(kPcpMacroName, AValue))
    {
    }
    ~TPcpMacro() { delete FMacro; }
    // A copy would delete the same macro twice.
    TPcpMacro(const TPcpMacro &) = delete;
    TPcpMacro &operator=(const TPcpMacro &) = delete;

private:
    TMacro *FMacro;
};

} // namespace

TPromoCodeProcessor::~TPromoCodeProcessor()
{
    // Clears the pointer only if it names this object, so destroying another instance leaves the
    // registered one reachable.
    if (PcpInstance() == this)
        PcpInstance() = nullptr;
}

int TPromoCodeProcessor::Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent,
                                 const TID &ARuleID, TTriggerEventParams &AParams)
{
    LogInfo(ClassName() + QStringLiteral(".ProcessTriggerEvent: ") +
            (AEvent ? AEvent->Caption() : QString()));
    auto *codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
    auto *rules = dynamic_cast<TPromoCodeRulesTable *>(PromoCodeRulesTable);
    if (!codes || !codes->Active() || !rules || !rules->Active() || !PromoCodeTemplatesTable)
        return 0;
    // Rules are copied out first so that the template dialog and the generation run after the
    // rules lock is released.
    QList<TPcpAcceptedRule> accepted;
    {
        TTableReadLock lock(rules);
        rules->ForEachRead(
            [&] {
                const TID rule = rules->Cur();
                // An empty ARuleID lets every rule through to the acceptance test; otherwise only
                // the named rule gets there.
                if (!ARuleID.isEmpty() && rule != ARuleID)
                    return;
                if (!rules->CurrentAcceptTriggerEvent(AKind, AEvent, AParams))
                    return;
                // Templates and count are read here because both belong to the rule the walk
                // currently stands on.
                accepted.append({rule, rules->Templates()->GetIDs(),
                                 rules->CalcCurrentGeneratingCount(AParams)});
            },
            TTlmTableForEachOptions());
    }
    int result = 0;
    for (const TPcpAcceptedRule &rule : std::as_const(accepted)) {
        LogInfo(QStringLiteral("Rule ") + rule.ID);
        TID templateID;
        // A single template needs no question. With none or several the user chooses, and a
        // cancelled choice skips this rule but not the ones after it.
        if (rule.Templates.size() == 1)
            templateID = rule.Templates.first();
        else if (!PickPromoCodeTemplate(rule.Templates, templateID) || templateID.isEmpty())
            continue;
        GeneratePromoCodes(AParams, templateID, rule.Count);
        // Counts rules, not codes: one rule that makes 5 codes adds 1.
        ++result;
    }
    return result;
}

void TPromoCodeProcessor::GeneratePromoCodes(TTriggerEventParams &AParams, const TID &ATemplate,
                                             int ACount)
{
    // The unchecked cast relies on Process having tested the table's type before the call.
    auto *codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
    TTlmTable *templates = PromoCodeTemplatesTable;
    TTableReadLock templatesLock(templates);
    // Locate makes the template current for AddManyByCurrentTemplate, and the lock taken above is
    // held until the function returns. A count of zero or less creates nothing and raises no
    // event.
    if (!templates->Locate(ATemplate) || ACount <= 0)
        return;
    TPcpGenerating generating(FGenerating);
    const TIDs added = codes->AddManyByCurrentTemplate(ACount);
    const QString value = codes->DisplayNameByIDs(added, QStringLiteral(", "));
    LogInfo(ClassName() + QStringLiteral(".Generated ") + QString::number(added.size()));
    // Must outlive the ProcessTriggerEvent call below, whose handlers find the joined code names
    // in this macro.
    TPcpMacro macro(AParams, value);
    ProcessTriggerEvent(tepkAutomatic, TriggerPromoCodesGenerated, AParams);
}

void SetPromoCodeTemplatePicker(TPromoCodeTemplatePicker APicker)
{
    PcpPicker() = std::move(APicker);
}

bool PickPromoCodeTemplate(const TIDs &ALimit, TID &AChosen)
{
    const QString caption = QStringLiteral("Выберите шаблон");
    if (!PromoCodeTemplatesTable)
        return false;
    // An installed picker replaces both dialogs; setting an empty one brings them back.
    if (PcpPicker())
        return PcpPicker()(caption, PromoCodeTemplatesTable, ALimit, AChosen);
    // An empty limit means no restriction, so the choice is made from the whole table.
    if (ALimit.isEmpty())
        return SelectRecordFormExecute(caption, PromoCodeTemplatesTable, AChosen, nullptr);
    return PickRecordAmong(PromoCodeTemplatesTable, caption, ALimit, AChosen);
}

void RegisterPromoCodeProcessor()
{
    TTriggerEvents &events = TriggerEvents();
    // Both steps test for an earlier registration, so a repeated call adds neither a second event
    // nor a second processor.
    if (!events.ItemByID(TriggerPromoCodesGenerated))
        events
            .Add(&PromoCodesTable, TriggerPromoCodesGenerated,
                 QStringLiteral("Сгенерированы промокоды автоматически по событию"), meoMultiPersons)
            .NeedModule(ModulePromoCodes);
    if (!PcpInstance())
        PcpInstance() = RegisterTriggerProcessor<TPromoCodeProcessor>();
}

TPromoCodeProcessor *PromoCodeProcessor()
{
    // Null before registration and after the registered processor is destroyed.
    return PcpInstance();
}
