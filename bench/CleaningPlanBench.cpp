// The cleaning plan of a date as the cleaning dialog fills it: 500 rooms in
// 5 zones, 50,000 orders, 100,000 cleanings and rules for 5 kinds in every
// zone. The goal is at most 200 ms for the whole fill (trees of two days,
// rows, marks of the date's cleanings, the rules). Beside it the step test
// done as a scan of the cleanings per row and rule is timed on the first 20
// rows and scaled to all rows.
#include "BenchTiming.h"
#include "../tests/backoffice/CleaningFixture.h"

#include "engine/fields/unTlmDateFields.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace
{

constexpr int CpbRooms = 500;
constexpr int CpbZones = 5;
constexpr int CpbKinds = 5;
constexpr int CpbOrders = 50000;
constexpr int CpbCleanings = 100000;

// Appends ACount records in transactions of a thousand.
template <class F> void CpbAppend(CleaningDataBase &ADb, TTlmTable *ATable, int ACount, F &&ASet)
{
    for (int done = 0; done < ACount; done += 1000) {
        ADb.BeginTransaction(etpNormal);
        ATable->BeginUpdate();
        for (int i = done; i < std::min(ACount, done + 1000); ++i) {
            ATable->Append();
            ASet(i);
            ATable->Post();
        }
        ATable->EndUpdate(false);
        ADb.EndTransaction();
        ADb.Written.clear();
        ADb.Log.clear();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CleaningDataBase db;
    const TDateTime day = ChessToday;
    TIDs zones, kinds, rooms;
    for (int z = 0; z < CpbZones; ++z)
        zones << db.AddZone(QStringLiteral("Этаж %1").arg(z + 1));
    for (int k = 0; k < CpbKinds; ++k)
        kinds << db.AddCleaningType(QStringLiteral("Уборка %1").arg(k + 1), k);
    for (int z = 0; z < CpbZones; ++z)
        for (int k = 0; k < CpbKinds; ++k) {
            CleaningDataBase::Rule rule;
            rule.OnStart = k == 0;
            rule.OnLeave = k == 1;
            rule.BeforeStart = k == 2;
            rule.OnLiving = k == 3 || k == 4;
            rule.ForEmpty = k == 4;
            rule.FromNextDay = z % 2 == 1;
            rule.Step = k >= 3 ? 1 + z % 3 : 0;
            db.AddRule(zones[z], kinds[k], rule);
        }
    CpbAppend(db, db.rooms, CpbRooms, [&](int i) {
        db.rooms->NameField()->SetValue(QString::number(100 + i));
        db.rooms->Places()->SetValue(2);
        db.rooms->CleaningZone()->SetValue(zones[i % CpbZones]);
    });
    {
        TTableReadLock lock(db.rooms);
        for (qint32 row = 0; row < db.rooms->RecordCount(); ++row) {
            db.rooms->SetCurrentRecordIndex(row);
            rooms << db.rooms->Cur();
        }
    }
    // Each room's orders follow one another over the years before and after
    // the day; some are repairs or cancelled, some continue the one before.
    const int perRoom = CpbOrders / CpbRooms;
    CpbAppend(db, db.orders, CpbOrders, [&](int i) {
        const int room = i / perRoom;
        const int n = i % perRoom;
        const TDateTime from = day - 300 + n * 6 + room % 5;
        db.orders->State()->SetValue(n % 17 == 0 ? osCancelled : n % 23 == 0 ? osRepair : osLiving);
        db.orders->DateFrom()->SetValue(from);
        db.orders->DateTo()->SetValue(from + 1 + (i % 5));
        db.orders->Locations()->SetValue({rooms[room]});
        db.orders->Places()->SetValue(1);
    });
    CpbAppend(db, db.cleaning, CpbCleanings, [&](int i) {
        const int room = i % CpbRooms;
        db.cleaning->Date()->SetValue(day - 400 + (i / CpbRooms) * 2 + room % 2);
        db.cleaning->Kind()->SetValue(i % 3 == 0 ? ckAutomatic : ckManual);
        db.cleaning->CleaningZone()->SetValue(zones[room % CpbZones]);
        db.cleaning->Location()->SetValue(rooms[room]);
        db.cleaning->CleaningType()->SetValue(kinds[i % CpbKinds]);
        db.cleaning->Ready()->SetValue(i % 4 != 0);
    });

    int assigned = 0;
    const double fill = BenchBestMs(5, [&] {
        CleaningPlan plan(day);
        assigned = 0;
        for (qint32 row = 0; row < plan.plan.RecordCount(); ++row) {
            plan.plan.SetCurrentRecordIndex(row);
            for (const auto &flag : plan.plan.Flags())
                assigned += flag.CleaningSet->Value() ? 1 : 0;
        }
    });

    // The scan per row and rule: the latest open cleaning looked up in the
    // whole table for every rule of the row.
    constexpr int sampled = 20;
    const double scan = BenchBestMs(1, [&] {
        for (int r = 0; r < sampled; ++r)
            for (const TID &kind : kinds)
                db.cleaning->FindLastCleaningDate(zones[r % CpbZones], rooms[r], kind, day);
    }) * CpbRooms / sampled;

    std::printf("rooms %d, orders %d, cleanings %d, kinds %d: plan filled in %.1f ms "
                "(goal <= 200), %d cleanings proposed; the step test as a scan per row and "
                "rule %.0f ms, ratio %.1f\n",
                CpbRooms, CpbOrders, CpbCleanings, CpbKinds, fill, assigned, scan, scan / fill);
    return fill <= 200 ? 0 : 1;
}
