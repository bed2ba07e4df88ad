/*
 * Builds the list of trigger events and marks those that rules refer to. One pass over the rules
 * tables already made collects the event numbers in a set; Fill then appends a row per event and
 * stores whether its number is in that set. The colouring reads the stored mark, so it shows the
 * state at the time of Fill, not later changes of the rules. The table must be created before
 * Fill, because its fields are null until then.
 */
#include "messaging/unTriggerEventsTable.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"

#include <QSet>

#include <limits>

namespace
{

constexpr int kTriggerEventsImage = 152;

// The event numbers the rules of the database use.
QSet<int> TriggerEventsUsed(TTlmCustomDataBase *ADataBase)
{
    QSet<int> used;
    if (!ADataBase)
        return used;
    // A rules table is never made on first need: the tables made hold them all.
    for (int i = 0; i < ADataBase->MadeTableCount(); ++i) {
        // The cast picks the rules tables out of all made tables; inactive ones are skipped.
        auto *rules = dynamic_cast<TCustomRulesTable *>(ADataBase->MadeTables(i));
        if (!rules || !rules->Active())
            continue;
        TTableReference reference(rules);
        // Declared after the reference, so the lock is released before the reference is.
        TTableReadLock lock(rules);
        rules->Event()->PrepareWholePass();
        const qint32 rows = rules->RecordCount();
        // Reads by row index, without moving the rules table's current record. Rows without an
        // event are skipped and repeats merge: 60, 60 and 12 give the set {60, 12}.
        for (qint32 row = 0; row < rows; ++row)
            if (rules->Event()->HasValueAt(row))
                used.insert(rules->Event()->ValueAt(row));
    }
    return used;
}

} // namespace

void TTriggerEventsTable::CreateEx()
{
    CreateIndependent(etoNoCancel);
}

void TTriggerEventsTable::Create()
{
    TTlmTable::Create();
    SetTableCaption(QStringLiteral("События"));
    SetImageIndex(kTriggerEventsImage);
}

void TTriggerEventsTable::CreateFields()
{
    TTlmTable::CreateFields();
    // The limits span the whole qint32 range, so an event number is never out of bounds.
    FTriggerEventID = AddIntegerField(QStringLiteral("TriggerEventID"), QString(), {foHidden},
                                      std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max());
    AddNameField(QStringLiteral("Событие"), {foWidthLongest});
    FIsUsedAnywhere = AddBooleanField(QStringLiteral("IsUsedAnywhere"), QStringLiteral("Используется"),
                                      {foFilter});
}

TID TTriggerEventsTable::Fill(TTlmCustomDataBase *ADataBase, const TIntegerDynArray &AEvents,
                              int APreselect)
{
    // Collected once before the loop, so the rules are not scanned again for each event.
    const QSet<int> used = TriggerEventsUsed(ADataBase);
    TID preselected;
    // Without a registry of events nothing is appended and the result is an empty ID.
    if (!TriggerEventsCreated())
        return preselected;
    TTriggerEvents &events = TriggerEvents();
    TTableUpdateLock lock(this, false);
    for (int i = 0; i < events.Count(); ++i) {
        const TTriggerEvent *event = events.Items(i);
        if (!AEvents.isEmpty() && !AEvents.contains(event->ID()))
            continue;
        Append();
        FTriggerEventID->SetValue(event->ID());
        NameField()->SetValue(event->Caption());
        FIsUsedAnywhere->SetValue(used.contains(event->ID()));
        Post();
        // Cur() is taken right after Post, while the new row is current; the first match is kept.
        if (event->ID() == APreselect && preselected.isEmpty())
            preselected = Cur();
    }
    return preselected;
}

int TTriggerEventsTable::EventOf(const TID &ARecord)
{
    TTableReadLock lock(this);
    // Locate moves the current record, and the value is read from there under the same lock.
    return Locate(ARecord) ? FTriggerEventID->Value() : 0;
}

TTlmTableColoring TTriggerEventsTable::CurrentColoring(TTlmField *AField)
{
    // An unused event is coloured in every column, before the base class is asked.
    if (!FIsUsedAnywhere->Value())
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

bool IsTriggerEventUsedAnywhere(TTlmCustomDataBase *ADataBase, int AEvent)
{
    // Builds the full set for a single answer, so each call scans all the rules again.
    return TriggerEventsUsed(ADataBase).contains(AEvent);
}
