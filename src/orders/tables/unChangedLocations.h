#pragma once
// The orders table's record of changed rooms and periods: which rooms'
// occupancy changed over which days since the channel manager last heard of
// them. A room's entries whose periods overlap or touch are one entry; the
// entries keep the order in which they were first recorded (a united entry
// the place of its earliest part). Recording is in time of the entries of
// that one room, so a record of thousands of entries (a large import) costs
// each order's post as little as the first.
//
//   TChangedLocations record;
//   record.Add(room, from, to);
//   for (qsizetype i = 0; i < record.Size(); ++i)
//       Use(record.Locations()[i], record.From()[i], record.To()[i]);
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QHash>
#include <QList>

#include <map>
#include <vector>

class TChangedLocations
{
public:
    // Records the location over the period (a period given backwards counts
    // from its earlier day), united with its entries it overlaps or touches.
    void Add(const TID &ALocation, TDateTime AFrom, TDateTime ATo);
    // Each entry of AOther in its order, after the entries here.
    void Add(const TChangedLocations &AOther);
    void Clear();
    bool IsEmpty() const { return FAlive == 0; }
    qsizetype Size() const { return FAlive; }
    // The entries as three parallel lists, in the order of their first
    // record.
    const TIDs &Locations() const;
    const QList<TDateTime> &From() const;
    const QList<TDateTime> &To() const;

private:
    struct TEntry {
        TID Location;
        TDateTime From = 0;
        TDateTime To = 0;
        bool Alive = true;
    };
    void Compact();
    void MakeLists() const;

    // Every entry made, in order; one united into an earlier one is dead.
    std::vector<TEntry> FEntries;
    // Per location its live entries by their first day; they neither
    // overlap nor touch, so ordered by their first days they are ordered by
    // their last days too.
    QHash<TID, std::map<TDateTime, qsizetype>> FByLocation;
    qsizetype FAlive = 0;
    mutable bool FListsMade = true;
    mutable TIDs FLocations;
    mutable QList<TDateTime> FFrom;
    mutable QList<TDateTime> FTo;
};
