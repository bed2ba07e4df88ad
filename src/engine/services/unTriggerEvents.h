#pragma once
// Trigger events: numbered things that happen to a record (an order was
// created, a client's marks changed) or at a time (a client's birthday).
// The unit of a table registers its events at start-up in the one global
// registry; the code that makes an event happen fires it with a parameters
// object, and every registered trigger processor (messages, tasks, promo
// codes, web hooks) looks through its own rules for rules that accept it.
// The numbers are stored in the rules, so they never change.
//
//   TriggerEvents().Add(&OrdersTable, 400, u"Создан заказ"_s,
//                       meoRecordCreation | meoMultiPersons);
//   TriggerEvents().Add(&ClientsTable, 230, …).NeedModule(16777216);
//   RegisterTriggerProcessor<TMessagesTriggerProcessor>();
//
// Tables fire their events through TTlmTable::CallTriggerForCurrent, which
// reaches ProcessTriggerEvent once the registry or a processor exists.
#include "base/process/cuEnum.h"
#include "base/values/cuArrays.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum TTriggerEventOption : quint32 {
    meoRecordCreation = 1u << 0,
    meoMultiPersons = 1u << 1,
    meoContactPerson = 1u << 2,
    meoPromouter = 1u << 3,
    meoServices = 1u << 4,
    meoPrePayState = 1u << 5,
    meoPayState = 1u << 6,
    meoTimePast = 1u << 7,
    meoTimeFuture = 1u << 8,
};
Q_DECLARE_FLAGS(TTriggerEventOptions, TTriggerEventOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTriggerEventOptions)

// Called with the current date-time to fire time-based events.
using TTriggerEventProcessTimeProc = std::function<void(TDateTime ANow)>;

class TTriggerEvent
{
public:
    TTriggerEvent(PTlmTable ABaseTableVar, int AID, const QString &ACaption,
                  TTriggerEventOptions AOptions);
    TTriggerEvent(const TTriggerEvent &) = delete;
    TTriggerEvent &operator=(const TTriggerEvent &) = delete;

    // The variable of the table whose records the event concerns (nullptr for
    // an event of no table).
    PTlmTable BaseTableVar() const { return FBaseTableVar; }
    // The table the variable holds now, nullptr when none.
    TTlmTable *BaseTable() const { return FBaseTableVar ? *FBaseTableVar : nullptr; }
    int ID() const { return FID; }
    const QString &Caption() const { return FCaption; }
    TTriggerEventOptions Options() const { return FOptions; }
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    const TModuleDepending *ModuleDepending() const { return FModuleDepending.get(); }
    const TTriggerEventProcessTimeProc &ProcessTimeProc() const { return FProcessTimeProc; }
    void SetProcessTimeProc(TTriggerEventProcessTimeProc AProc)
    {
        FProcessTimeProc = std::move(AProc);
    }

    // Adds a module to the event's condition; chains after Add.
    TTriggerEvent &NeedModule(int AModule);
    // True without a condition, else the condition's verdict.
    bool ActiveForEnabledModules(const TIntegerDynArray &AEnabledModules) const;

private:
    PTlmTable FBaseTableVar;
    int FID;
    QString FCaption;
    TTriggerEventOptions FOptions;
    bool FActive = true;
    std::unique_ptr<TModuleDepending> FModuleDepending;
    TTriggerEventProcessTimeProc FProcessTimeProc;
};

class TTriggerEvents
{
public:
    TTriggerEvents() = default;
    TTriggerEvents(const TTriggerEvents &) = delete;
    TTriggerEvents &operator=(const TTriggerEvents &) = delete;

    // Appends a new active event.
    TTriggerEvent &Add(PTlmTable ABaseTableVar, int AID, const QString &ACaption,
                       TTriggerEventOptions AOptions = {});
    // The first event with the number, nullptr when none.
    TTriggerEvent *ItemByID(int AID) const;
    int Count() const { return int(FItems.size()); }
    TTriggerEvent *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }

    // The numbers of the active events of the table, in registration order.
    TIntegerDynArray GetTriggersForTable(const TTlmTable *ATable) const;
    bool HasTriggersForTable(const TTlmTable *ATable) const;

    // Logs "TriggerEvents.ModulesDefined" and sets every event's Active from
    // its module condition.
    void ModulesDefined(const TIntegerDynArray &AEnabledModules);

    // While locked no event is processed.
    void Lock() { ++FLockCount; }
    void Unlock() { --FLockCount; }
    int LockCount() const { return FLockCount; }

private:
    std::vector<std::unique_ptr<TTriggerEvent>> FItems;
    int FLockCount = 0;
};

// The registry of the run, made on first call.
TTriggerEvents &TriggerEvents();
// Whether the registry was made.
bool TriggerEventsCreated();
// Frees the registry (the end of the run; tests).
void FreeTriggerEvents();

// A trigger processor: looks through its rules for those that accept an
// event and acts on them.
class TTriggerProcessor
{
public:
    virtual ~TTriggerProcessor() = default;
    // Runs the rules of the event (only ARuleID when given); answers how many
    // ran.
    virtual int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                        TTriggerEventParams &AParams) = 0;
    // False for a processor that is not handed the events fired while it runs
    // (those of its own writes: a rule on "a task was created" would
    // otherwise make tasks without end); the other processors still get them.
    virtual bool HearsOwnEvents() const { return true; }
    // Whether an event is being handed to this processor now.
    bool Running() const { return FRunning > 0; }

private:
    friend int ProcessTriggerEvent(TTriggerEventProcessKind, int, TTriggerEventParams &, const TID &);
    int FRunning = 0;
};

// Takes a processor into the global list (owned there) and returns it.
TTriggerProcessor *RegisterTriggerProcessor(std::unique_ptr<TTriggerProcessor> AProcessor);
template <class T> T *RegisterTriggerProcessor()
{
    return static_cast<T *>(RegisterTriggerProcessor(std::make_unique<T>()));
}
// Takes one processor out of the list and frees it.
void UnregisterTriggerProcessor(TTriggerProcessor *AProcessor);
int TriggerProcessorCount();
TTriggerProcessor *TriggerProcessorAt(int AIndex);
// The first registered processor of the class T, nullptr when none.
template <class T> T *FindTriggerProcessor()
{
    for (int i = 0; i < TriggerProcessorCount(); ++i)
        if (auto *found = dynamic_cast<T *>(TriggerProcessorAt(i)))
            return found;
    return nullptr;
}
// Frees every processor (the end of the run; tests).
void FreeTriggerProcessors();

// Fires an event: every processor, in registration order, gets the event;
// the sum of their answers. 0 without processors, without a registry or
// while it is locked, and for an unknown number (each logged).
int ProcessTriggerEvent(TTriggerEventProcessKind AKind, int AEventID, TTriggerEventParams &AParams,
                        const TID &ARuleID = TID());
// Calls the time procedure of every event that has one.
void ProcessTriggerEventsTime(TDateTime ANow);
