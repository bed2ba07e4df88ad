/*
 * Collects fired events in order, for tests to compare through Events or Fired. The constructor
 * puts its handler into a static slot shared by all tables and the destructor empties that slot,
 * so two recorders must not live at the same time.
 */
#pragma once
// Records the trigger events the tables fire while it lives.
#include "engine/tables/unTlmTable.h"

#include <QList>

struct FiredTrigger {
    int Event;
    TID Record;
    TTriggerEventProcessKind Kind;
    TTlmTable *PersonsTable;
    TIDs Persons;
};

class TriggerRecorder
{
public:
    QList<FiredTrigger> Fired;

    TriggerRecorder()
    {
        TTlmTable::SetTriggerProcessor(
            [this](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind AKind) {
                Fired.append(
                    {AEvent, AParams.FSourceRecord, AKind, AParams.FPersonsTable, AParams.FPersons});
            });
    }
    ~TriggerRecorder() { TTlmTable::SetTriggerProcessor({}); }
    // The installed handler holds this, so a copy would record nothing, and its destructor would
    // switch off the original.
    TriggerRecorder(const TriggerRecorder &) = delete;
    TriggerRecorder &operator=(const TriggerRecorder &) = delete;

    QList<int> Events() const
    {
        QList<int> result;
        for (const FiredTrigger &f : Fired)
            result.append(f.Event);
        return result;
    }
    void Clear() { Fired.clear(); }
};
