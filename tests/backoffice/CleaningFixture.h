/*
 * Fills a database with cleaning data and builds a cleaning plan that tests can question. The Add
 * methods write a record and return its TID, which feeds the next call: a zone's TID goes into its
 * rooms, rules and cleanings. CleaningPlan is filled once, in its constructor, so the records it
 * should reflect are added before it is made. Its queries move the plan's current row.
 */
#pragma once
// The chessboard's database with the cleaning rules and the maids: zones,
// kinds, rules and cleanings made in one line each.
#include "../matrix/ChessboardFixture.h"

#include "backoffice/rooms/unLocationsCleaningTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unItemsTree.h"

class CleaningDataBase : public ChessboardDataBase
{
public:
    TCleaningZonesTable *zones = nullptr;
    TCleaningRulesTable *rules = nullptr;
    TCleanersTable *cleaners = nullptr;

    // The base receives the addresses of the global table pointers; the typed copies are taken in
    // the body, after the base constructor has run.
    CleaningDataBase() : ChessboardDataBase(ChessModules(), {&CleaningRulesTable, &CleanersTable})
    {
        zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable);
        rules = static_cast<TCleaningRulesTable *>(CleaningRulesTable);
        cleaners = static_cast<TCleanersTable *>(CleanersTable);
    }

    TID AddZone(const QString &AName, bool AIndependent = false)
    {
        return In(zones, [&] {
            zones->NameField()->SetValue(AName);
            zones->Independent()->SetValue(AIndependent);
        });
    }
    // A room of the zone.
    TID AddZoneRoom(const QString &AName, const TID &AZone)
    {
        // The room is made first and gets its zone in a second step, an edit inside a transaction
        // of its own.
        const TID id = AddRoom({AName});
        BeginTransaction(etpNormal);
        EditRecord(rooms, id, [&] { rooms->CleaningZone()->SetValue(AZone); });
        EndTransaction();
        return id;
    }
    // A test sets just the flags it is about. With OnLeave alone set, AddRule still writes false
    // to the other five flags and 0 to the step.
    struct Rule {
        bool BeforeStart = false, OnStart = false, OnLeave = false, ForEmpty = false,
             OnLiving = false, FromNextDay = false;
        int Step = 0;
    };
    TID AddRule(const TID &AZone, const TID &AKind, const Rule &ARule)
    {
        return In(rules, [&] {
            rules->CleaningZone()->SetValue(AZone);
            rules->CleaningType()->SetValue(AKind);
            rules->AddBeforeStart()->SetValue(ARule.BeforeStart);
            rules->AddOnStart()->SetValue(ARule.OnStart);
            rules->AddOnLeave()->SetValue(ARule.OnLeave);
            rules->AddForEmpty()->SetValue(ARule.ForEmpty);
            rules->AddOnLiving()->SetValue(ARule.OnLiving);
            rules->FromNextDay()->SetValue(ARule.FromNextDay);
            rules->Step()->SetValue(ARule.Step);
        });
    }
    // A cleaning of a room (or, without one, of the zone).
    TID AddZoneCleaning(TDateTime ADate, const TID &AZone, const TID &ARoom, const TID &AKind,
                        int AKindOfSet = ckManual, bool AReady = false, TDateTime AMoment = 0)
    {
        return In(cleaning, [&] {
            cleaning->Date()->SetValue(ADate);
            cleaning->Kind()->SetValue(AKindOfSet);
            cleaning->CleaningZone()->SetValue(AZone);
            // An empty room leaves Location unset, which makes this a cleaning of the zone itself.
            if (!ARoom.isEmpty())
                cleaning->Location()->SetValue(ARoom);
            cleaning->CleaningType()->SetValue(AKind);
            cleaning->Ready()->SetValue(AReady);
            // Zero means that no moment was given; the field is then cleared, so it reads as null
            // and not as day zero.
            if (AMoment != 0)
                cleaning->SetDateTime()->SetValue(AMoment);
            else
                cleaning->SetDateTime()->Clear();
        });
    }
    int CleaningCount()
    {
        TTableReadLock lock(cleaning);
        return cleaning->RecordCount();
    }
};

// A plan of the date filled as the cleaning dialog fills it.
struct CleaningPlan {
    TLocationsCleaningTable plan;
    TItemsTree day, next;
    CleaningPlan(TDateTime ADate, bool ASetMode = true, TDateTime AMoment = 0)
    {
        // The table is created for the date before it is filled.
        plan.CreateIndependentEx(ADate);
        FillLocationsCleaningTable(&plan, day, next, ASetMode, AMoment);
    }
    // A group's Boolean of a room's (or an independent zone's) row.
    bool Flag(const TID &APlace, const TID &AKind, bool AZone = false,
              TTlmBooleanField *TLocationsCleaningTable::TFlag::*AField =
                  &TLocationsCleaningTable::TFlag::CleaningSet)
    {
        const int index = plan.FlagIndexByCleaningType(AKind);
        // The row key is a digit and the place's TID: "1" for a zone, "0" for a room, so a room R
        // has the key "0R". False can thus mean an unknown kind, no row or an unset flag; HasRow
        // tells a missing row apart.
        if (index < 0 || !plan.Locate((AZone ? QStringLiteral("1") : QStringLiteral("0")) + APlace))
            return false;
        // AField is a pointer to a member, so one method reads whichever Boolean of the kind's
        // group the caller names.
        return (plan.Flags()[index].*AField)->Value();
    }
    // The rules require the kind for the place.
    bool Proposed(const TID &APlace, const TID &AKind, bool AZone = false)
    {
        // HasRow must come first: it moves the plan to the place's row, and the calculation works
        // on the current row.
        return HasRow(APlace, AZone) && plan.CalcCleaningsByCleaningRulesForCurrent().contains(AKind);
    }
    bool HasRow(const TID &APlace, bool AZone = false)
    {
        return plan.Locate((AZone ? QStringLiteral("1") : QStringLiteral("0")) + APlace);
    }
};
