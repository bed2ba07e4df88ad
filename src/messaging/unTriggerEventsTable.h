#pragma once
// The in-memory list of trigger events that the event picker shows: one
// record per registered event (or per event of a given list), its number,
// caption and whether any rule of any rules table uses it. Unused events are
// coloured important.
#include "base/values/cuArrays.h"
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmCustomDataBase;
class TTlmIntegerField;

class TTriggerEventsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTriggerEventsTable"); }

    // An independent table (no database).
    void CreateEx();

    TTlmIntegerField *TriggerEventID() const { return FTriggerEventID; }
    TTlmBooleanField *IsUsedAnywhere() const { return FIsUsedAnywhere; }

    // One record per registered event in registration order, only those in
    // AEvents when it is not empty; IsUsedAnywhere from the rules of
    // ADataBase (none: every event unused). Returns the record of
    // APreselect, empty when it is not listed.
    TID Fill(TTlmCustomDataBase *ADataBase, const TIntegerDynArray &AEvents, int APreselect);
    // The record's event number, 0 when not found.
    int EventOf(const TID &ARecord);

    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmIntegerField *FTriggerEventID = nullptr;
    TTlmBooleanField *FIsUsedAnywhere = nullptr;
};

// Whether any rule (enabled or not) of any active rules table of the
// database names the event.
bool IsTriggerEventUsedAnywhere(TTlmCustomDataBase *ADataBase, int AEvent);
