// The child program of the crash and two-process tests. It works on the test
// database of a folder and reports on stdout each step that is done:
//
//   write  <folder> <machine> <count>   transaction k (1 … count): k = 1 adds
//          the guest "g1"; every later one adds k to g1's balance (an edit
//          that travels as a difference), every third one also adds the
//          guest "g<k>"; prints "done k" after each
//   save   <folder> <machine> <count>   save k appends the guest "s<k>"
//          without a transaction and saves the guests' data file; prints
//          "saved k"
//   follow <folder> <machine> <writer> <count>   opens the database, then
//          hands every new transaction file over to Reload until it has seen
//          <count> files of the writer machine (at most 30 s); prints every
//          guest as "ID|name=value|…" and "end"
#include "../DataBaseTestTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <cstdio>

namespace
{

void Say(const QString &ALine)
{
    std::printf("%s\n", ALine.toUtf8().constData());
    std::fflush(stdout);
}

QStringList TransactionFiles(const QString &ADataPath)
{
    return QDir(ADataPath).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
}

int Write(TTlmDataBase &ADb, GuestsTestTable *AGuests, int ACount)
{
    for (int k = 1; k <= ACount; ++k) {
        ADb.BeginTransaction(etpNormal);
        AGuests->BeginUpdate();
        if (k == 1) {
            AGuests->AppendWithID(QStringLiteral("g1"));
            AGuests->NameField()->SetValue(QStringLiteral("g1"));
            AGuests->Balance->SetAsVariant(TVariant(0.0));
            AGuests->Post();
        } else {
            AGuests->Locate(QStringLiteral("g1"));
            AGuests->Edit();
            AGuests->Balance->SetAsVariant(TVariant(AGuests->Balance->AsVariant().ToFloat() + k));
            AGuests->Post();
            if (k % 3 == 0) {
                AGuests->AppendWithID(QStringLiteral("g%1").arg(k));
                AGuests->NameField()->SetValue(QStringLiteral("g%1").arg(k));
                AGuests->Post();
            }
        }
        AGuests->EndUpdate();
        ADb.EndTransaction();
        Say(QStringLiteral("done %1").arg(k));
    }
    return 0;
}

int Save(TTlmDataBase &ADb, GuestsTestTable *AGuests, int ACount)
{
    TTlmTableStorage *storage = ADb.Storage(AGuests);
    for (int k = 1; k <= ACount; ++k) {
        AGuests->BeginLoading();
        AGuests->AppendWithID(QStringLiteral("s%1").arg(k));
        AGuests->NameField()->SetValue(QStringLiteral("s%1").arg(k));
        AGuests->Post();
        AGuests->EndLoading();
        storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
        Say(QStringLiteral("saved %1").arg(k));
    }
    return 0;
}

int Follow(const QString &AFolder, const QString &AWriter, int ACount)
{
    const QString dataPath = AFolder + QStringLiteral("/Data/");
    QDir().mkpath(dataPath);
    QSet<QString> seen;
    for (const QString &name : TransactionFiles(dataPath))
        seen.insert(name);
    auto db = OpenTestDataBase(AFolder);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    QElapsedTimer timer;
    timer.start();
    const auto writerFiles = [&] {
        int n = 0;
        for (const QString &name : seen)
            n += name.contains(u'}' + AWriter + QStringLiteral(".ts"));
        return n;
    };
    while (writerFiles() < ACount && timer.elapsed() < 30000) {
        QStringList fresh;
        for (const QString &name : TransactionFiles(dataPath))
            if (!seen.contains(name))
                fresh << name;
        if (fresh.isEmpty()) {
            QThread::msleep(2);
            continue;
        }
        db->Reload(false, fresh);
        for (const QString &name : fresh)
            seen.insert(name);
    }
    for (const QString &line : DumpTable(guests))
        Say(line);
    Say(QStringLiteral("end"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    const QString mode = args[1];
    const QString folder = args[2];
    ApplicationSession()->SetMachineID(args[3]);
    try {
        if (mode == QLatin1String("follow") && args.size() >= 6)
            return Follow(folder, args[4], args[5].toInt());
        auto db = OpenTestDataBase(folder);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        if (mode == QLatin1String("write"))
            return Write(*db, guests, args[4].toInt());
        if (mode == QLatin1String("save"))
            return Save(*db, guests, args[4].toInt());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 2;
}
