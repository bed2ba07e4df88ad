#pragma once
// Makes tasks when trigger events fire: every task rule that accepts the
// event gives its template's task, written at once for the executors the
// template names (background rules) or shown in the task dialog for the user
// to confirm. The processor is not handed the events its own writes fire
// while it runs, so a rule on "a task was created" makes one task per
// event, not tasks without end; the other processors still get them.
//
//   RegisterTaskProcessor(); // once at start
#include "engine/services/unTriggerEvents.h"

class TTaskProcessor : public TTriggerProcessor
{
public:
    QString ClassName() const { return QStringLiteral("TTaskProcessor"); }
    // Runs the accepting rules (only ARuleID when given); answers how many
    // ran. A rule whose template is gone counts and makes nothing; a rule
    // whose executor picker is cancelled does not count.
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                TTriggerEventParams &AParams) override;
    bool HearsOwnEvents() const override { return false; }
};

// Registers the one task processor of the run (once).
void RegisterTaskProcessor();
