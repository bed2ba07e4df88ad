// One workstation of the multi-workstation test: a data folder of its own
// with the engine's test database, shared through a folder store by the
// real synchronisation thread. The main thread commits and runs the work the
// thread hands it; every line on stdout reports a step that is done.
//
//   commit  <local> <store> <machine> <prefix> <count> <kill>
//          commits until the balance of the guest "<prefix>" is <count>:
//          commit k appends the guest "<prefix>-k" and raises the balance to
//          k (k = 1 makes the guest); the next k comes from the balance the
//          local database holds, so a restart goes on where it stopped.
//          Every commit made while the shared guest "s" is here also adds 1
//          to the visits of "s" and of "<prefix>" (edits that travel as
//          differences) and sets the phone of "s" to "<prefix>-k" (a value
//          every writer sets); the writer "a" adds "s" with its first
//          commit.
//          Prints "done k" after each commit, random pauses between them,
//          and "uploaded" once nothing waits for the store.
//   compact <local> <store> <machine> <kill>
//          (<store>: a folder, an FTP store as
//          "ftp://user:password@host:port/dir?folder=<its folder here>", or
//          a settings file "….ini" whose section "Store" holds "Kind" (Ftp,
//          Http, Etp or YandexDisk), "Folder" (the folder here that holds
//          what the store holds), the worker's settings without prefix and,
//          for Yandex.Disk, "Address" and "CAFile" of the stand-in)
//          asks the thread for a compaction again and again until the file
//          "stop" lies beside the store; prints "compacted n".
//   final   <local> <store> <machine>
//          synchronises until two passes in a row bring nothing and nothing
//          waits for upload; prints every guest as "ID|name=value|…", then
//          "end".
//   station <local> <store> <machine>
//          a workstation driven by commands on stdin, one a line, each
//          answered by lines of which the last is "ok" or "error <text>":
//            add <id>                   adds the guest <id> (named so)
//            set <id> <field> <value>   one edit of a guest's field
//            show <id> <field>          "value <text>" ("value absent"
//                                       without the guest)
//            settle                     synchronises as "final" does
//            dump                       every guest, as "final" prints them
//            uploaded                   waits until nothing waits for the store
//            quiet                      waits until a pass is skipped: the
//                                       workstation trusts the "Changer" it
//                                       saw and nothing changed since
//            passes <n>                 waits until n passes begun after the
//                                       command have ended
//            fill <id> <field> <n> <seed>  sets a guest's field to n letters
//                                       drawn at random from the seed (they
//                                       hardly compress: a large file)
//            status                     "status <the synchronisation's status>"
//            compact                    asks for a compaction and waits until
//                                       its cycle is over: "compound <what
//                                       the status told of it>"
//            clock <seconds>            sets this computer's clock forward (or
//                                       back) by that many seconds, now
//
// "commit" and "compact" given one more argument "stay" stay when done
// until the file "stop" lies beside the store (the compactor always does),
// then synchronise as "final" and print every guest as their tables hold
// them, each line after "row ", then "end": what the running workstation
// shows, to compare with a fresh load.
//
// <kill> is "<operation>:<n>" (operation: list, upload, download, rename,
// delete or any): the process kills itself with SIGKILL at its n-th store
// operation of that kind, before it when n is odd, after it when even;
// "-" never.
//
// The environment variable WS_CLOCK_SECONDS moves this computer's clock by
// that many seconds (no time server is asked: the store's clock corrects
// it), as "clock" does while the station runs; WS_INACCURACY_SECONDS is the
// correction the clock starts with, as the program reads it from its
// settings (none after a first run or a crash, an old one after the
// computer's clock was set right).
#include "../../engine/DataBaseTestTables.h"
#include "PassWaits.h"
#include "StdinCommands.h"

#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "engine/tables/unTlmTableLocks.h"
#include "sync/unDBServerDataBase.h"
#include "sync/unDBServerProcessor.h"
#include "sync/unDBServerThread.h"
#include "sync/unMainThreadCalls.h"
#include "base/files/cuIniFile.h"
#include "base/net/cuWeb.h"
#include "sync/workers/unETPServerWorker.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unFolderServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>

namespace
{

void Say(const QString &ALine)
{
    std::printf("%s\n", ALine.toUtf8().constData());
    std::fflush(stdout);
}

// The store operation at which this process dies.
struct TKillPoint {
    QString Kind; // empty: never
    int Number = 0;
    std::atomic<int> Seen{0};
    QHash<QString, int> Counts; // every kind, for the report at the end
    QMutex CountsLock;

    void Parse(const QString &AText)
    {
        const qsizetype colon = AText.indexOf(u':');
        if (colon < 0)
            return;
        Kind = AText.left(colon);
        Number = AText.mid(colon + 1).toInt();
    }
    // Called around each operation of AKind (ABefore: not done yet).
    void Reached(const char *AKind, bool ABefore)
    {
        if (ABefore) {
            QMutexLocker lock(&CountsLock);
            ++Counts[QLatin1String(AKind)];
        }
        if (Kind.isEmpty() || (Kind != QLatin1String("any") && Kind != QLatin1String(AKind)))
            return;
        if (ABefore) {
            const int n = ++Seen;
            if (n == Number && n % 2 == 1)
                ::raise(SIGKILL);
        } else if (Seen.load() == Number && Number % 2 == 0) {
            ::raise(SIGKILL);
        }
    }
};

TKillPoint &KillPoint()
{
    static TKillPoint point;
    return point;
}

// This computer's clock, moved by WS_CLOCK_SECONDS and "clock" (ms).
std::atomic<qint64> gWsClockMSecs{0};

TDateTime WsMachineClock()
{
    return MachineLocalDateTime() + double(gWsClockMSecs.load()) / MSecsPerDay;
}

template <class TBase> class KillingWorker : public TBase
{
public:
    using TBase::TBase;

    void GetFiles(const QString &AMask, QStringList &AFiles) override
    {
        Around("list", [&] { TBase::GetFiles(AMask, AFiles); });
    }
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &AHash) override
    {
        Around("upload", [&] { TBase::Upload(AStream, AFileName, AHash); });
    }
    using TBase::Upload;
    using TBase::Download;
    void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                  qint64 AMaxSize) override
    {
        Around("download", [&] { TBase::Download(AFileName, AData, AVerify, AMaxSize); });
    }
    void RenameFile(const QString &AOld, const QString &ANew) override
    {
        Around("rename", [&] { TBase::RenameFile(AOld, ANew); });
    }
    void DeleteFile(const QString &AFileName) override
    {
        Around("delete", [&] { TBase::DeleteFile(AFileName); });
    }

private:
    template <class F> void Around(const char *AKind, F &&AOperation)
    {
        KillPoint().Reached(AKind, true);
        AOperation();
        KillPoint().Reached(AKind, false);
    }
};

// The store: a folder, "ftp://user:password@host:port/dir?folder=…" or a
// settings file (see the head of this file).
bool IsStoreSettings(const QString &AStore)
{
    return AStore.endsWith(QLatin1String(".ini"));
}

const QString kStoreSection = QStringLiteral("Store");

// The folder of this machine that holds what the store holds.
QString StoreFolderOf(const QString &AStore)
{
    if (IsStoreSettings(AStore))
        return TIniFile(AStore).ReadString(kStoreSection, QStringLiteral("Folder"), {});
    if (!AStore.startsWith(QLatin1String("ftp://")))
        return AStore;
    return QUrlQuery(QUrl(AStore)).queryItemValue(QStringLiteral("folder"),
                                                  QUrl::FullyDecoded);
}

// Points this process at the Yandex.Disk stand-in a settings file names.
void UseStoreSettings(const QString &AStore)
{
    if (!IsStoreSettings(AStore))
        return;
    const TIniFile ini(AStore);
    const QString address = ini.ReadString(kStoreSection, QStringLiteral("Address"), {});
    if (!address.isEmpty())
        YandexDiskAPIAddress() = address;
    const QString ca = ini.ReadString(kStoreSection, QStringLiteral("CAFile"), {});
    if (!ca.isEmpty())
        TWeb::SetTrustedCAFile(ca);
}

std::unique_ptr<TServerWorker> MakeKillingWorker(const QString &AStore)
{
    if (IsStoreSettings(AStore)) {
        const TIniFile ini(AStore);
        const QString kind = ini.ReadString(kStoreSection, QStringLiteral("Kind"), {});
        if (kind == QLatin1String("Http")) {
            THTTPConnectionParams params;
            ReadHTTPConnectionParams(params, ini, kStoreSection, {});
            return std::make_unique<KillingWorker<THTTPServerWorker>>(params);
        }
        if (kind == QLatin1String("Etp")) {
            TETPConnectionParams params;
            ReadETPConnectionParams(params, ini, kStoreSection, {});
            return std::make_unique<KillingWorker<TETPServerWorker>>(params);
        }
        if (kind == QLatin1String("YandexDisk")) {
            TYandexDiskConnectionParams params;
            ReadYandexDiskConnectionParams(params, ini, kStoreSection, {});
            return std::make_unique<KillingWorker<TYandexDiskServerWorker>>(params);
        }
        TFTPConnectionParams params;
        ReadFTPConnectionParams(params, ini, kStoreSection, {});
        return std::make_unique<KillingWorker<TFTPServerWorker>>(params);
    }
    if (!AStore.startsWith(QLatin1String("ftp://")))
        return std::make_unique<KillingWorker<TFolderServerWorker>>(
            TFolderServerConnectionParams{AStore});
    const QUrl url(AStore);
    TFTPConnectionParams params;
    params.Host = url.host() + u':' + QString::number(url.port(21));
    params.Username = url.userName();
    params.Password = url.password();
    params.Dir = url.path().mid(1);
    return std::make_unique<KillingWorker<TFTPServerWorker>>(params);
}

class KillingProcessor : public TDBServerProcessor
{
public:
    KillingProcessor(IDBServerDataBase *ADataBase, const QString &AStore)
        : TDBServerProcessor(ADataBase), FStore(AStore)
    {
    }

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int) override { return MakeKillingWorker(FStore); }

private:
    QString FStore;
};

// The workstation: its database, the database as the thread sees it, and
// the thread.
struct Workstation {
    std::unique_ptr<TTlmDataBase> Db;
    std::unique_ptr<TDBServerDataBase> Shared;
    std::unique_ptr<TDBServerThread> Thread;
    GuestsTestTable *Guests = nullptr;

    Workstation(const QString &ALocal, const QString &AStore)
    {
        Db = OpenTestDataBase(ALocal);
        Db->SetServerConfigured(true);
        Guests = TestTable<GuestsTestTable>(*Db, QStringLiteral("Guests"));
        UseTable(*Db, Guests);
        Shared = std::make_unique<TDBServerDataBase>(Db.get());
        TDBServerThreadSettings settings;
        settings.IntervalMSecs = 150;
        settings.CompoundThreshold = 1000000; // only when asked
        // Saves that cannot go are named after seconds, not tens of them.
        settings.UnsentNoticeSeconds = 5;
        auto processor = std::make_unique<KillingProcessor>(Shared.get(), AStore);
        processor->SetUser(QStringLiteral("U1"), false);
        // A killed compactor's lock goes after seconds, not minutes.
        processor->SetCompoundLockSeconds(3);
        // Pauses (the second look at an empty listing, the waits for locks)
        // a tenth as long; the clock itself is the program's, which takes
        // the store's time (no time server is asked here).
        TDBServerClock clock = SystemDBServerClock();
        clock.Sleep = [](int AMSecs) { QThread::msleep(ulong(AMSecs / 10 + 1)); };
        processor->SetClock(clock);
        Thread = std::make_unique<TDBServerThread>(Shared.get(), settings, std::move(processor));
        Thread->start();
    }
    ~Workstation()
    {
        Thread->Stop();
        Thread.reset();
        Shared.reset();
        Db.reset();
    }
    // The main thread's share for about AMSecs.
    static void Run(int AMSecs) { PumpMainThread(AMSecs); }
    int Balance(const QString &APrefix)
    {
        TTableReadLock lock(Guests);
        return Guests->Locate(APrefix) ? int(Guests->Balance->AsVariant().ToFloat()) : 0;
    }
};

// Until nothing of this workstation waits for the store.
bool WaitUploaded(Workstation &AStation)
{
    return PumpMainThreadUntil([&] {
        return !DBServerUploadsPending(AStation.Db->DataPath()) &&
               !AStation.Db->TransactionsToUploadExists();
    });
}

// The store operations of this run by kind ("ops list=… upload=…").
void SayOperations()
{
    QMutexLocker lock(&KillPoint().CountsLock);
    QStringList parts;
    for (auto it = KillPoint().Counts.cbegin(); it != KillPoint().Counts.cend(); ++it)
        parts << it.key() + u'=' + QString::number(it.value());
    parts.sort();
    Say(QStringLiteral("ops ") + parts.join(u' '));
}

int Commit(Workstation &AStation, const QString &APrefix, int ACount)
{
    std::mt19937 random(std::random_device{}());
    GuestsTestTable *guests = AStation.Guests;
    // A kill may come between a commit and its line: what the database holds
    // is reported again at the start.
    if (const int held = AStation.Balance(APrefix); held > 0)
        Say(QStringLiteral("done %1").arg(held));
    for (int k = AStation.Balance(APrefix) + 1; k <= ACount; ++k) {
        LogInfo(QStringLiteral("Commit %1 over %2").arg(k).arg(AStation.Balance(APrefix)));
        AStation.Db->BeginTransaction(etpNormal);
        guests->BeginUpdate();
        const QString sharedID = QStringLiteral("s");
        const bool shared = guests->Locate(sharedID);
        if (shared) {
            guests->Edit();
            guests->Visits->SetValue(guests->Visits->Value() + 1);
            // One field every writer sets: the newest by name stands.
            guests->Phone->SetValue(APrefix + u'-' + QString::number(k));
            guests->Post();
        } else if (k == 1 && APrefix == QLatin1String("a")) {
            guests->AppendWithID(sharedID);
            guests->NameField()->SetValue(sharedID);
            guests->Visits->SetValue(0);
            guests->Post();
        }
        if (k == 1) {
            guests->AppendWithID(APrefix);
            guests->NameField()->SetValue(APrefix);
            guests->Visits->SetValue(shared ? 1 : 0);
        } else {
            guests->Locate(APrefix);
            guests->Edit();
            if (shared)
                guests->Visits->SetValue(guests->Visits->Value() + 1);
        }
        guests->Balance->SetAsVariant(TVariant(double(k)));
        guests->Post();
        const QString id = APrefix + u'-' + QString::number(k);
        guests->AppendWithID(id);
        guests->NameField()->SetValue(id);
        guests->Post();
        guests->EndUpdate();
        AStation.Db->EndTransaction();
        Say(QStringLiteral("done %1").arg(k));
        Workstation::Run(int(random() % 100));
    }
    // As long as it takes: the test bounds the run.
    while (!WaitUploaded(AStation))
        continue;
    Say(QStringLiteral("uploaded"));
    SayOperations();
    return 0;
}

// Whether the store holds the result of a finished compaction and nothing of
// one under way.
bool StoreCompacted(const QString &AStore)
{
    const QDir store(AStore);
    return !store.entryList({QStringLiteral("*.dax")}, QDir::Files).isEmpty() &&
           store.entryList({QStringLiteral("*.replacex"), QStringLiteral("CompoundCommit"),
                            QStringLiteral("Locker*")},
                           QDir::Files)
               .isEmpty();
}

int Compact(Workstation &AStation, const QString &AStore)
{
    const QString folder = StoreFolderOf(AStore);
    const QString stop = QDir::cleanPath(folder + QStringLiteral("/../stop"));
    int count = 0;
    // A store that keeps whole seconds tells two data files of one second
    // apart by nothing; compactions a program runs are minutes apart.
    const int spacing = AStore == folder ? 0 : 2000;
    QElapsedTimer asked;
    const auto ask = [&] {
        if (!AStation.Db->ForceCompound() && (!asked.isValid() || asked.elapsed() >= spacing)) {
            AStation.Db->SetForceCompound(true);
            asked.start();
            ++count;
        }
    };
    while (!QFileInfo::exists(stop)) {
        ask();
        Workstation::Run(150);
    }
    // One more over everything the writers left, carried to its end.
    ask();
    QElapsedTimer timer;
    timer.start();
    // A compaction broken off (the store server went away under it) is
    // asked for again, as its user would.
    while ((AStation.Db->ForceCompound() || !StoreCompacted(folder)) && timer.elapsed() < 30000) {
        ask();
        Workstation::Run(100);
    }
    Say(QStringLiteral("compacted %1").arg(count));
    SayOperations();
    return 0;
}

bool Stays(const QStringList &AArgs, int AIndex)
{
    return AArgs.size() > AIndex && AArgs[AIndex] == QLatin1String("stay");
}

// Synchronises until passes in a row brought nothing (the tables' versions
// stay) and nothing waits for the store; false when a minute was not enough.
bool Settle(Workstation &AStation)
{
    int quiet = 0;
    qint64 version = -1;
    QElapsedTimer timer;
    timer.start();
    while (quiet < 4 && timer.elapsed() < 60000) {
        Workstation::Run(300);
        qint64 now = 0;
        {
            TTableReadLock lock(AStation.Guests);
            now = AStation.Guests->TableVersion() * 1000003LL + AStation.Guests->RecordCount();
        }
        const bool idle = !DBServerUploadsPending(AStation.Db->DataPath()) &&
                          !AStation.Db->TransactionsToUploadExists() &&
                          AStation.Thread->Processor()->RecentlySynchronized();
        quiet = now == version && idle ? quiet + 1 : 0;
        version = now;
    }
    return quiet >= 4;
}

// Every guest, each line after APrefix.
void SayGuests(Workstation &AStation, const QString &APrefix = {})
{
    TTableReadLock lock(AStation.Guests);
    for (const QString &line : DumpTable(AStation.Guests))
        Say(APrefix + line);
}

int Final(Workstation &AStation)
{
    Settle(AStation);
    SayGuests(AStation);
    Say(QStringLiteral("end"));
    return 0;
}

// Waits for the file "stop" beside the store, then prints what the running
// workstation holds once synchronised.
void StayUntilStopped(Workstation &AStation, const QString &AStore)
{
    const QString stop = QDir::cleanPath(StoreFolderOf(AStore) + QStringLiteral("/../stop"));
    while (!QFileInfo::exists(stop))
        Workstation::Run(100);
    // Everything the others committed was up when the stop came: a pass
    // begun after it brings all (a quiet spell may come before a slow
    // store's pass ends), once the store is not busy with a compaction.
    QElapsedTimer timer;
    timer.start();
    while (!AStation.Thread->DownloadNow(30000) && timer.elapsed() < 90000)
        Workstation::Run(200);
    Settle(AStation);
    SayGuests(AStation, QStringLiteral("row "));
    Say(QStringLiteral("end"));
}

// One command of the "station" mode.
void StationCommand(Workstation &AStation, const QString &ALine)
{
    const QStringList words = ALine.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    GuestsTestTable *guests = AStation.Guests;
    const auto edit = [&](const std::function<void()> &AChange) {
        AStation.Db->BeginTransaction(etpNormal);
        try {
            TTableUpdateLock lock(guests, false);
            AChange();
        } catch (...) {
            AStation.Db->EndTransaction();
            throw;
        }
        AStation.Db->EndTransaction();
    };
    try {
        if (words[0] == QLatin1String("add") && words.size() == 2) {
            edit([&] {
                guests->AppendWithID(words[1]);
                guests->NameField()->SetValue(words[1]);
                guests->Post();
            });
        } else if (words[0] == QLatin1String("set") && words.size() >= 3) {
            TTlmField *field = guests->FieldByName(words[2]);
            if (!field)
                throw Exception(QStringLiteral("no field ") + words[2]);
            edit([&] {
                if (!guests->Locate(words[1]))
                    throw Exception(QStringLiteral("no guest ") + words[1]);
                guests->Edit();
                field->SetAsVariant(TVariant(ALine.section(u' ', 3)));
                guests->Post();
            });
        } else if (words[0] == QLatin1String("fill") && words.size() == 5) {
            TTlmField *field = guests->FieldByName(words[2]);
            if (!field)
                throw Exception(QStringLiteral("no field ") + words[2]);
            std::mt19937 random(words[4].toUInt());
            QString text(words[3].toInt(), Qt::Uninitialized);
            for (QChar &c : text)
                c = QChar(u'a' + char16_t(random() % 26));
            edit([&] {
                if (!guests->Locate(words[1]))
                    throw Exception(QStringLiteral("no guest ") + words[1]);
                guests->Edit();
                field->SetAsVariant(TVariant(text));
                guests->Post();
            });
        } else if (words[0] == QLatin1String("status")) {
            Say(QStringLiteral("status ") + AStation.Thread->Status());
        } else if (words[0] == QLatin1String("compact")) {
            AStation.Db->SetForceCompound(true);
            QElapsedTimer timer;
            timer.start();
            while (AStation.Db->ForceCompound() && timer.elapsed() < 300000)
                Workstation::Run(100);
            // The cycle that compacted ends before the next pass begins.
            if (AStation.Db->ForceCompound() || !WaitForPasses(*AStation.Thread, 1))
                throw Exception(QStringLiteral("the compaction did not come"));
            Say(QStringLiteral("compound ") + AStation.Thread->CompoundNote());
        } else if (words[0] == QLatin1String("show") && words.size() == 3) {
            TTableReadLock lock(guests);
            TTlmField *field = guests->FieldByName(words[2]);
            Say(QStringLiteral("value ") +
                (!guests->Locate(words[1]) ? QStringLiteral("absent")
                 : field && !field->IsNull() ? field->AsVariant().ToText()
                                             : QStringLiteral("-")));
        } else if (words[0] == QLatin1String("settle")) {
            Say(Settle(AStation) ? QStringLiteral("settled") : QStringLiteral("unsettled"));
        } else if (words[0] == QLatin1String("dump")) {
            SayGuests(AStation);
        } else if (words[0] == QLatin1String("uploaded")) {
            if (!WaitUploaded(AStation))
                throw Exception(QStringLiteral("uploads still pending"));
        } else if (words[0] == QLatin1String("quiet")) {
            if (!WaitForSkippedPass(*AStation.Thread))
                throw Exception(QStringLiteral("no pass was skipped"));
        } else if (words[0] == QLatin1String("passes") && words.size() == 2) {
            if (!WaitForPasses(*AStation.Thread, words[1].toInt()))
                throw Exception(QStringLiteral("the passes did not end"));
        } else if (words[0] == QLatin1String("clock") && words.size() == 2) {
            gWsClockMSecs.fetch_add(qint64(words[1].toInt()) * 1000);
        } else {
            throw Exception(QStringLiteral("unknown command ") + ALine);
        }
        Say(QStringLiteral("ok"));
    } catch (const std::exception &e) {
        Say(QStringLiteral("error ") + ExceptionText(e).replace(u'\n', u' '));
    }
}

int Station(Workstation &AStation)
{
    return RunStdinCommands([&](const QString &ALine) {
        if (ALine == QLatin1String("quit")) {
            Say(QStringLiteral("ok"));
            return false;
        }
        StationCommand(AStation, ALine);
        return true;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    const QString mode = args[1];
    const QString local = args[2];
    const QString store = args[3];
    UseStoreSettings(store);
    gWsClockMSecs.store(qint64(qEnvironmentVariableIntValue("WS_CLOCK_SECONDS")) * 1000);
    TDateTimeObject::Instance().SetMachineClock(&WsMachineClock);
    TDateTimeObject::Instance().SetInaccuracy(qEnvironmentVariableIntValue("WS_INACCURACY_SECONDS") /
                                              86400.0);
    ApplicationSession()->SetMachineID(args[4]);
    ApplicationSession()->SetSilent(true); // no one to ask before a compaction
    // Each run's log beside its data folder (kept to the end of the process).
    TLog::CreateMajor((
        local + QStringLiteral("/run-") + QString::number(QCoreApplication::applicationPid()) +
            QStringLiteral(".log")),
        0, 0);
    try {
        if (mode == QLatin1String("commit") && args.size() >= 8) {
            KillPoint().Parse(args[7]);
            Workstation station(local, store);
            const int result = Commit(station, args[5], args[6].toInt());
            if (Stays(args, 8))
                StayUntilStopped(station, store);
            return result;
        }
        if (mode == QLatin1String("compact") && args.size() >= 6) {
            KillPoint().Parse(args[5]);
            Workstation station(local, store);
            const int result = Compact(station, store);
            if (Stays(args, 6))
                StayUntilStopped(station, store);
            return result;
        }
        if (mode == QLatin1String("final")) {
            Workstation station(local, store);
            return Final(station);
        }
        if (mode == QLatin1String("station")) {
            Workstation station(local, store);
            return Station(station);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 2;
}
