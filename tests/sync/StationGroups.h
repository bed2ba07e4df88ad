#pragma once
// Groups of workstation processes (helpers/WorkstationChild.cpp, "station"
// mode), each group on a store of its own, for the tests whose rounds of
// saves run side by side on several stores so that their quiet spells
// overlap; commands go to every station at once.
#include "../common/TestPaths.h"
#include "StationProcess.h"
#include "StoreKinds.h"

#include <QDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace StoreTest
{

// The store kinds of those names, in the order StoreKinds() has them.
inline std::vector<StoreKind> StoreKindsNamed(std::initializer_list<const char *> ANames)
{
    std::vector<StoreKind> kinds;
    for (const StoreKind &kind : StoreKinds())
        for (const char *name : ANames)
            if (QLatin1String(kind.Name) == QLatin1String(name))
                kinds.push_back(kind);
    return kinds;
}

// A store and the stations on it, in the order of their machines.
struct StationGroup {
    std::unique_ptr<Store> Storage;
    std::vector<std::unique_ptr<StationProcess>> Stations;
};

// ACount groups on stores of AKind, each with a station of every machine
// of AMachines, their folders in AFolder. Empty when a store did not start.
inline std::vector<StationGroup> StartStationGroups(const StoreKind &AKind, int ACount,
                                                    const QString &AFolder,
                                                    const QStringList &AMachines)
{
    std::vector<StationGroup> groups(static_cast<size_t>(ACount));
    for (int i = 0; i < ACount; ++i) {
        StationGroup &group = groups[size_t(i)];
        group.Storage = AKind.Make();
        if (!group.Storage->Ready())
            return {};
        const QString prefix = AFolder + QStringLiteral("/%1").arg(i);
        const QString store = WorkstationStoreArgument(prefix + QStringLiteral("-store.ini"),
                                                       QLatin1String(AKind.Name), *group.Storage);
        for (const QString &machine : AMachines) {
            QDir().mkpath(prefix + machine);
            group.Stations.push_back(std::make_unique<StationProcess>(
                BuiltFile(TELLOMAR_WORKSTATION_CHILD),
                QStringList{QStringLiteral("station"), prefix + machine, store, machine}));
        }
    }
    return groups;
}

// Every station of every group.
inline std::vector<StationProcess *> AllStations(const std::vector<StationGroup> &AGroups)
{
    std::vector<StationProcess *> stations;
    for (const StationGroup &group : AGroups)
        for (const auto &station : group.Stations)
            stations.push_back(station.get());
    return stations;
}

// Sends ACommand to every station at once; true when each answered "ok"
// (an expectation fails for each that did not).
inline bool AskAll(const std::vector<StationProcess *> &AStations, const QString &ACommand)
{
    for (StationProcess *station : AStations)
        station->Send(ACommand);
    bool answered = true;
    for (StationProcess *station : AStations) {
        const QStringList lines = station->Answer();
        EXPECT_EQ(lines.value(lines.size() - 1), "ok")
            << ACommand.toStdString() << ": " << lines.join(u' ').toStdString();
        answered = answered && !lines.isEmpty() && lines.last() == QLatin1String("ok");
    }
    return answered;
}

} // namespace StoreTest
