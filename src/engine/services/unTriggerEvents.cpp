/*
 * Joins two global lists: the registry of numbered events and the processors that act on them. A
 * table's hook or a direct caller enters through ProcessTriggerEvent, which finds the event by
 * number and hands it to the processors in turn, adding up their answers. Modules are applied
 * separately: events start active, and ModulesDefined sets their state once the enabled modules
 * are known. Time-based events take another path, through the procedures that
 * ProcessTriggerEventsTime calls.
 */
#include "engine/services/unTriggerEvents.h"

#include "base/process/cuLog.h"

namespace
{

std::unique_ptr<TTriggerEvents> gTriggerEvents;

std::vector<std::unique_ptr<TTriggerProcessor>> &Processors()
{
    static std::vector<std::unique_ptr<TTriggerProcessor>> processors;
    return processors;
}

// Tables fire their events through the table's trigger hook. Installed again
// whenever the registry is made or a processor registers, so a hook replaced
// in between (tests do) cannot leave the tables firing into nothing.
void InstallTableTriggerProcessor()
{
    // The hook passes its arguments in another order than ProcessTriggerEvent takes them, and
    // names no rule, so the default empty ARuleID applies.
    TTlmTable::SetTriggerProcessor(
        [](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind AKind) {
            ProcessTriggerEvent(AKind, AEvent, AParams);
        });
}

} // namespace

// ---- TTriggerEvent

TTriggerEvent::TTriggerEvent(PTlmTable ABaseTableVar, int AID, const QString &ACaption,
                             TTriggerEventOptions AOptions)
    : FBaseTableVar(ABaseTableVar), FID(AID), FCaption(ACaption), FOptions(AOptions)
{
}

// Only records the condition; the event's Active does not change until ModulesDefined runs.
TTriggerEvent &TTriggerEvent::NeedModule(int AModule)
{
    if (!FModuleDepending)
        FModuleDepending = std::make_unique<TModuleDepending>();
    FModuleDepending->NeedModule(AModule);
    return *this;
}

bool TTriggerEvent::ActiveForEnabledModules(const TIntegerDynArray &AEnabledModules) const
{
    return !FModuleDepending || FModuleDepending->ActiveForEnabledModules(AEnabledModules);
}

// ---- TTriggerEvents

TTriggerEvent &TTriggerEvents::Add(PTlmTable ABaseTableVar, int AID, const QString &ACaption,
                                   TTriggerEventOptions AOptions)
{
    // Each event is allocated on its own, so the reference returned stays good while the list
    // grows. Numbers are not checked for duplicates: ItemByID would find the earlier one.
    FItems.push_back(std::make_unique<TTriggerEvent>(ABaseTableVar, AID, ACaption, AOptions));
    return *FItems.back();
}

TTriggerEvent *TTriggerEvents::ItemByID(int AID) const
{
    for (const auto &item : FItems)
        if (item->ID() == AID)
            return item.get();
    return nullptr;
}

TIntegerDynArray TTriggerEvents::GetTriggersForTable(const TTlmTable *ATable) const
{
    TIntegerDynArray result;
    // Without this test a null table would match the events that have no table, since their
    // BaseTable is null too.
    if (!ATable)
        return result;
    for (const auto &item : FItems)
        if (item->Active() && item->BaseTable() == ATable)
            result.append(item->ID());
    return result;
}

bool TTriggerEvents::HasTriggersForTable(const TTlmTable *ATable) const
{
    if (!ATable)
        return false;
    for (const auto &item : FItems)
        if (item->Active() && item->BaseTable() == ATable)
            return true;
    return false;
}

void TTriggerEvents::ModulesDefined(const TIntegerDynArray &AEnabledModules)
{
    LogInfo(QStringLiteral("TriggerEvents.ModulesDefined"));
    // Overwrites Active on the events registered so far; one added afterwards stays active until
    // the next call.
    for (const auto &item : FItems)
        item->SetActive(item->ActiveForEnabledModules(AEnabledModules));
}

TTriggerEvents &TriggerEvents()
{
    if (!gTriggerEvents) {
        gTriggerEvents = std::make_unique<TTriggerEvents>();
        InstallTableTriggerProcessor();
    }
    return *gTriggerEvents;
}

bool TriggerEventsCreated()
{
    return gTriggerEvents != nullptr;
}

void FreeTriggerEvents()
{
    // Ends all references to the registry and its events. The next TriggerEvents call starts with
    // an empty, unlocked one.
    gTriggerEvents.reset();
}

// ---- processors

TTriggerProcessor *RegisterTriggerProcessor(std::unique_ptr<TTriggerProcessor> AProcessor)
{
    InstallTableTriggerProcessor();
    Processors().push_back(std::move(AProcessor));
    return Processors().back().get();
}

int TriggerProcessorCount()
{
    return int(Processors().size());
}

// A pointer not in the list changes nothing. Not to be called while an event is being handed out,
// as that loop goes by a count taken at its start.
void UnregisterTriggerProcessor(TTriggerProcessor *AProcessor)
{
    auto &processors = Processors();
    for (auto it = processors.begin(); it != processors.end(); ++it)
        if (it->get() == AProcessor) {
            processors.erase(it);
            return;
        }
}

TTriggerProcessor *TriggerProcessorAt(int AIndex)
{
    // AIndex must lie between 0 and TriggerProcessorCount() - 1; it is not checked.
    return Processors()[size_t(AIndex)].get();
}

void FreeTriggerProcessors()
{
    Processors().clear();
}

int ProcessTriggerEvent(TTriggerEventProcessKind AKind, int AEventID, TTriggerEventParams &AParams,
                        const TID &ARuleID)
{
    if (Processors().empty()) {
        LogInfo(QStringLiteral("ProcessTriggerEvent.NoProcessors"));
        return 0;
    }
    if (!gTriggerEvents || gTriggerEvents->LockCount() > 0) {
        LogInfo(QStringLiteral("ProcessTriggerEvent.NoTriggerEvents"));
        return 0;
    }
    TTriggerEvent *event = gTriggerEvents->ItemByID(AEventID);
    if (!event) {
        LogWarning(QStringLiteral("ProcessTriggerEvent.NotFound ") + QString::number(AEventID));
        return 0;
    }
    LogInfo(QStringLiteral("ProcessTriggerEvent ") + QString::number(Processors().size()));
    int result = 0;
    // A processor registered while the event runs waits for the next event.
    const size_t count = Processors().size();
    for (size_t i = 0; i < count; ++i) {
        // Fetched by index on each pass, because a processor registered meanwhile may make the
        // vector move its contents.
        TTriggerProcessor *processor = Processors()[i].get();
        if (processor->Running() && !processor->HearsOwnEvents()) {
            LogInfo(QStringLiteral("ProcessTriggerEvent.OwnEventSkipped ") + QString::number(AEventID));
            continue;
        }
        // A counter and not a flag, as events can nest: a processor that hears its own events goes
        // 1, 2, 1, 0 and counts as running until the outermost call ends.
        ++processor->FRunning;
        try {
            result += processor->Process(AKind, event, ARuleID, AParams);
        } catch (...) {
            // Without this step back a processor that raised would count as running for good, and
            // one that does not hear its own events would be passed over from then on. The
            // exception goes on to the caller, so the processors after it do not get this event.
            --processor->FRunning;
            throw;
        }
        --processor->FRunning;
    }
    LogInfo(QStringLiteral("ProcessTriggerEvent.End"));
    return result;
}

void ProcessTriggerEventsTime(TDateTime ANow)
{
    if (!gTriggerEvents)
        return;
    // Count is read anew on each pass, so an event that a time procedure registers is reached in
    // the same run.
    for (int i = 0; i < gTriggerEvents->Count(); ++i)
        if (const TTriggerEventProcessTimeProc &proc = gTriggerEvents->Items(i)->ProcessTimeProc())
            proc(ANow);
}
