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
//   edit   <folder> <machine> <count>   transaction k edits the guest
//          "r<7k>" in fields of several kinds; prints "edited k"
//   follow <folder> <machine> <writer> <count>   opens the database, then
//          hands every new transaction file over to Reload until it has seen
//          <count> files of the writer machine (at most 30 s); prints every
//          guest as "ID|name=value|…" and "end"
//
// The shared-folder modes keep backups on, as a workstation does by default:
//
//   swrite  <folder> <machine> <count> <prefix>   transaction k appends the
//          guest "<prefix>-k" and adds 1 to the balance of the guest
//          "<prefix>" (made by k = 1), with random pauses; prints "done k"
//   compact <folder> <machine>   keeps one database open with the guests in
//          use and compacts it again and again until the file "stop" is in
//          the folder; prints "compacted n" at the end
//   open    <folder> <machine>   opens the folder afresh again and again until
//          "stop" is there, and checks each time that every writer's guests
//          are exactly "<prefix>-1" … "<prefix>-n" for its balance n; prints
//          "torn …" for a state no sequence of commits gives, "opened n" at
//          the end
//
// The compaction crash test's mode, on its own database (guests, small-file
// visits and the action log, backups off):
//
//   compound <folder> <machine>   one local compaction; prints "compounded"
//          and ends with 0 when it ran to its end, else ends with 1
//
// The planted-files test's mode, with the address space limited to 4 GiB:
//
//   once <folder> <machine>   opens the test database once and reads the
//          guests: prints every guest as "ID|name=value|…" and "end", or the
//          error on stderr (then ends with 1); at last its peak memory as
//          "maxrss <KiB>"
//
// The exit test's mode, which opens nothing:
//
//   exit <folder> <machine>   64 threads decipher, hash and draw an
//          initialisation vector, then wait; an exit handler of the child's
//          own lets them go, so they end one after another while exit() runs
//          the other handlers; ends with 0
#include "../CompoundTestTables.h"
#include "../DataBaseTestTables.h"
#include "engine/storage/unStreamCipher.h"
#include "engine/storage/unTlmCompound.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <thread>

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

// Edits records of the data file (r7, r14, ...) in fields of several kinds,
// a transaction each.
int EditSaved(TTlmDataBase &ADb, GuestsTestTable *AGuests, int ACount)
{
    for (int k = 1; k <= ACount; ++k) {
        ADb.BeginTransaction(etpNormal);
        AGuests->BeginUpdate();
        if (!AGuests->Locate(QStringLiteral("r%1").arg(k * 7)))
            return 3;
        AGuests->Edit();
        AGuests->NameField()->SetValue(QStringLiteral("правка %1").arg(k));
        AGuests->Birthday->SetAsVariant(TVariant(30000.0 + k));
        AGuests->Arrival->Clear();
        AGuests->Rating->SetAsVariant(TVariant(k * 0.5));
        AGuests->Vip->SetAsVariant(TVariant(k % 2 == 0));
        AGuests->Notes()->SetAsVariant(TVariant(QStringLiteral("заметка %1").arg(k)));
        AGuests->Post();
        AGuests->EndUpdate();
        ADb.EndTransaction();
        Say(QStringLiteral("edited %1").arg(k));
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

bool StopAsked(const QString &AFolder)
{
    return QFileInfo::exists(AFolder + QStringLiteral("/stop"));
}

std::unique_ptr<TTlmDataBase> OpenShared(const QString &AFolder)
{
    auto db = OpenTestDataBase(AFolder);
    db->SetBackupTransactions(true);
    db->SetBackupDataFiles(true);
    return db;
}

int SharedWrite(const QString &AFolder, int ACount, const QString &APrefix)
{
    std::mt19937 random(std::random_device{}());
    auto db = OpenShared(AFolder);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    for (int k = 1; k <= ACount; ++k) {
        db->BeginTransaction(etpNormal);
        guests->BeginUpdate();
        if (k == 1) {
            guests->AppendWithID(APrefix);
            guests->NameField()->SetValue(APrefix);
            guests->Balance->SetAsVariant(TVariant(1.0));
            guests->Post();
        } else {
            guests->Locate(APrefix);
            guests->Edit();
            guests->Balance->SetAsVariant(TVariant(guests->Balance->AsVariant().ToFloat() + 1));
            guests->Post();
        }
        const QString id = APrefix + u'-' + QString::number(k);
        guests->AppendWithID(id);
        guests->NameField()->SetValue(id);
        guests->Post();
        guests->EndUpdate();
        db->EndTransaction();
        Say(QStringLiteral("done %1").arg(k));
        QThread::usleep(random() % 3000);
    }
    return 0;
}

int Compact(const QString &AFolder)
{
    std::mt19937 random(std::random_device{}());
    auto db = OpenShared(AFolder);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    int count = 0;
    while (!StopAsked(AFolder)) {
        if (CompoundEx(db.get(), false))
            ++count;
        QThread::usleep(random() % 20000);
    }
    Say(QStringLiteral("compacted %1").arg(count));
    return 0;
}

// What a fresh open shows must be some moment of the writers' sequences.
QStringList TornParts(GuestsTestTable *AGuests)
{
    QHash<QString, int> balances;
    QHash<QString, QSet<int>> numbers;
    QStringList torn;
    AGuests->ForEachRead(
        [&] {
            const QString id = AGuests->Cur();
            const qsizetype dash = id.indexOf(u'-');
            if (dash < 0) {
                balances.insert(id, int(AGuests->Balance->AsVariant().ToFloat()));
                return;
            }
            if (numbers[id.left(dash)].contains(id.mid(dash + 1).toInt()))
                torn << QStringLiteral("twice ") + id;
            numbers[id.left(dash)].insert(id.mid(dash + 1).toInt());
        },
        feoNoSetWaitCursor);
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        const int n = balances.value(it.key(), 0);
        if (it.value().size() != n)
            torn << QStringLiteral("%1 has %2 guests, balance %3")
                        .arg(it.key())
                        .arg(it.value().size())
                        .arg(n);
        for (int k = 1; k <= n; ++k)
            if (!it.value().contains(k)) {
                torn << QStringLiteral("missing %1-%2").arg(it.key()).arg(k);
                break;
            }
    }
    for (auto it = balances.cbegin(); it != balances.cend(); ++it)
        if (!numbers.contains(it.key()))
            torn << QStringLiteral("%1 without guests").arg(it.key());
    return torn;
}

int OpenOnce(const QString &AFolder)
{
    const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
    setrlimit(RLIMIT_AS, &limit);
    int result = 0;
    try {
        auto db = OpenTestDataBase(AFolder);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        for (const QString &line : DumpTable(guests))
            Say(line);
        Say(QStringLiteral("end"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        result = 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    Say(QStringLiteral("maxrss %1").arg(usage.ru_maxrss));
    return result;
}

int OpenAgain(const QString &AFolder)
{
    int count = 0;
    do {
        auto db = OpenShared(AFolder);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        for (const QString &part : TornParts(guests))
            Say(QStringLiteral("torn ") + part);
        ++count;
    } while (!StopAsked(AFolder));
    Say(QStringLiteral("opened %1").arg(count));
    return 0;
}

// Outside any frame: the threads read them while the program ends.
std::atomic<int> gThreadsReady{0};
std::atomic<bool> gThreadsGo{false};

int EndWhileThreadsEnd()
{
    constexpr int threads = 64;
    for (int i = 0; i < threads; ++i) {
        std::thread([i] {
            char bytes[CipherBlockSize + 1] = {};
            DecryptBytesWithPassword(bytes, qsizetype(sizeof bytes), bytes, QStringLiteral("-"),
                                     GetDefaultIV());
            GetBytesHash(QByteArrayView(bytes, qsizetype(sizeof bytes)));
            GetRandomIV();
            gThreadsReady.fetch_add(1);
            while (!gThreadsGo.load())
                std::this_thread::yield();
            std::atomic<int> spin{0}; // each ends a little after the one before
            while (spin.fetch_add(1, std::memory_order_relaxed) < i * 100) {
            }
        }).detach();
    }
    while (gThreadsReady.load() < threads)
        std::this_thread::yield();
    // Registered after the libraries' own handlers, so it runs before them.
    std::atexit([] { gThreadsGo.store(true); });
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args[1];
    const QString folder = args[2];
    ApplicationSession()->SetMachineID(args[3]);
    try {
        if (mode == QLatin1String("swrite") && args.size() >= 6)
            return SharedWrite(folder, args[4].toInt(), args[5]);
        if (mode == QLatin1String("compact"))
            return Compact(folder);
        if (mode == QLatin1String("open"))
            return OpenAgain(folder);
        if (mode == QLatin1String("once"))
            return OpenOnce(folder);
        if (mode == QLatin1String("exit"))
            return EndWhileThreadsEnd();
        if (mode == QLatin1String("compound")) {
            auto db = OpenCompoundTestDataBase(folder);
            if (!CompoundEx(db.get(), false))
                return 1;
            Say(QStringLiteral("compounded"));
            return 0;
        }
        if (args.size() < 5)
            return 2;
        if (mode == QLatin1String("follow") && args.size() >= 6)
            return Follow(folder, args[4], args[5].toInt());
        auto db = OpenTestDataBase(folder);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        if (mode == QLatin1String("write"))
            return Write(*db, guests, args[4].toInt());
        if (mode == QLatin1String("save"))
            return Save(*db, guests, args[4].toInt());
        if (mode == QLatin1String("edit"))
            return EditSaved(*db, guests, args[4].toInt());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 2;
}
