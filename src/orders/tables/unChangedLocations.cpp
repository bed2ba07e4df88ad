/*
 * Keeps merged periods per location in two structures that must agree: FEntries holds the entries
 * in recording order, and FByLocation maps a location's first days to indexes in it. Add merges
 * through the map and marks absorbed entries dead instead of erasing them, which keeps the indexes
 * valid until Compact renumbers them. The three public lists are built from the live entries on
 * the first read after a change.
 */
#include "orders/tables/unChangedLocations.h"

#include <algorithm>
#include <utility>

void TChangedLocations::Add(const TID &ALocation, TDateTime AFrom, TDateTime ATo)
{
    if (AFrom > ATo)
        std::swap(AFrom, ATo);
    std::map<TDateTime, qsizetype> &entries = FByLocation[ALocation];
    // The entries it touches lie together just before the first that starts
    // after its end.
    TDateTime from = AFrom, to = ATo;
    qsizetype earliest = -1;
    // Walks back from the first entry that starts after ATo and stops at one that ends before
    // AFrom, since those before it end earlier still. With 1 to 3 and 5 to 7 recorded, adding 3 to
    // 5 absorbs both and leaves 1 to 7.
    auto it = entries.upper_bound(ATo);
    while (it != entries.begin()) {
        const auto before = std::prev(it);
        TEntry &entry = FEntries[size_t(before->second)];
        if (entry.To < AFrom)
            break;
        from = std::min(from, entry.From);
        to = std::max(to, entry.To);
        // The lowest index survives so that the united entry keeps the earliest place; either the
        // former survivor or this entry dies.
        if (earliest < 0 || before->second < earliest) {
            if (earliest >= 0) {
                FEntries[size_t(earliest)].Alive = false;
                --FAlive;
            }
            earliest = before->second;
        } else {
            entry.Alive = false;
            --FAlive;
        }
        it = entries.erase(before);
    }
    if (earliest < 0) {
        earliest = qsizetype(FEntries.size());
        FEntries.push_back({ALocation, from, to, true});
        ++FAlive;
    } else {
        FEntries[size_t(earliest)].From = from;
        FEntries[size_t(earliest)].To = to;
    }
    entries.emplace(from, earliest);
    FListsMade = false;
    // Waits until the dead outnumber the live by more than 64, which spreads the cost of
    // compacting over many calls: with 10 live entries it runs at 85.
    if (qsizetype(FEntries.size()) > 2 * FAlive + 64)
        Compact();
}

void TChangedLocations::Add(const TChangedLocations &AOther)
{
    if (&AOther == this)
        return;
    for (const TEntry &entry : AOther.FEntries)
        if (entry.Alive)
            Add(entry.Location, entry.From, entry.To);
}

void TChangedLocations::Clear()
{
    FEntries.clear();
    FByLocation.clear();
    FAlive = 0;
    FListsMade = false;
}

void TChangedLocations::Compact()
{
    // Maps old indexes to new ones. Dead entries keep -1, which is never looked up because the map
    // refers to live entries only.
    std::vector<qsizetype> moved(FEntries.size(), -1);
    std::vector<TEntry> alive;
    alive.reserve(size_t(FAlive));
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Alive) {
            moved[i] = qsizetype(alive.size());
            alive.push_back(std::move(FEntries[i]));
        }
    FEntries.swap(alive);
    for (auto location = FByLocation.begin(); location != FByLocation.end();) {
        if (location->empty()) {
            location = FByLocation.erase(location);
            continue;
        }
        for (auto &entry : *location)
            entry.second = moved[size_t(entry.second)];
        ++location;
    }
}

void TChangedLocations::MakeLists() const
{
    if (FListsMade)
        return;
    FLocations.clear();
    FFrom.clear();
    FTo.clear();
    FLocations.reserve(FAlive);
    FFrom.reserve(FAlive);
    FTo.reserve(FAlive);
    for (const TEntry &entry : FEntries)
        if (entry.Alive) {
            FLocations.append(entry.Location);
            FFrom.append(entry.From);
            FTo.append(entry.To);
        }
    FListsMade = true;
}

// The reference is to a member that is refilled after a change, so don't hold it across Add or
// Clear.
const TIDs &TChangedLocations::Locations() const
{
    MakeLists();
    return FLocations;
}

const QList<TDateTime> &TChangedLocations::From() const
{
    MakeLists();
    return FFrom;
}

const QList<TDateTime> &TChangedLocations::To() const
{
    MakeLists();
    return FTo;
}
