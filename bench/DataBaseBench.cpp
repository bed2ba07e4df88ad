// The database against SQLite on the same work: an Orders-like table of 22
// stored fields of mixed kinds, for 100,000 and 1,000,000 records (or the
// counts given on the command line). Every phase runs in a fresh process of
// this program (as a user meets it: nothing cached in memory), on both sides:
//
//   post    posting the records in transactions of 1,000 (here: one
//           transaction file per 1,000; SQLite: prepared inserts, one
//           transaction per 1,000, WAL, synchronous FULL, so that both flush
//           every transaction to disk)
//   save    saving all data files (here: the yearly period files, after the
//           records were posted untimed; SQLite: VACUUM INTO a new database
//           file, the whole table written out)
//   open    opening the database and the table without reading: the columns
//           are decoded on first use (SQLite still reads every row)
//   load    the same with every value read once, through the typed
//           whole-pass readers that walks, grids and reports use (SQLite:
//           SELECT * with every column read)
//   loadrec the same through the current-record protocol (for comparison;
//           against SQLite's load)
//   apply   applying 1,000 transaction files of another workstation, each
//           with five edits (one as a difference) and one new record
//           (SQLite: the same statements in 1,000 transactions)
//
// The read-only phases (open, load, loadrec) run as three fresh processes on
// each side, the two sides taking turns, and each side's fastest run counts:
// on a virtual machine the first touch of fresh memory costs far more when
// the system hands out pages the host has not backed lately, and one such
// run took twice as long as its neighbours. Each side is judged by its best,
// every run reads every value, and the line gives the spread (the fastest
// and the slowest wall time of each side). Post, save and apply change the
// folders and run once.
//
//   resave  saving the data files of a table loaded from them, as a
//           compaction does (after the read-only phases; the files are
//           loaded and read whole untimed; against SQLite's save)
//
// A child run by hand (--phase ours resave <count> <folder>, after a run
// that kept its folder) runs the resave alone, to look at it under a
// profiler.
//
// One line per measurement: the two times, their ratio (ours / SQLite), the
// processor time each side spent in the phase (all threads) and its ratio,
// the part of it spent in the system (page faults and the zeroing of fresh
// pages: what grows most beside a busy neighbour),
// and the peak resident memory of each side's process; for "load" also the
// memory the process holds after loading and our peak over it (goal: at most
// 1.15); for "save" and "resave" the peak is that of the save alone, and
// "adds" what the save took beyond what the process held before it (goal: at
// most 20 MB for a million records).
//
// "--busy" runs every phase of both sides beside a busy neighbour on the
// same cores: a process of this program with a thread on each core the
// bench may use (run the bench as "taskset -c 0,1 bench_DataBaseBench
// --busy"), each kept to its core and taking 64 MB of fresh memory,
// writing and reading it and giving it back, again and again, as a
// compiler beside the program does to the cores, their caches and the
// system's free pages. The neighbour starts before each child and is
// stopped after it. Every core is busy all the time, the same for both
// sides: each thread of the side measured shares its core with one of the
// neighbour's (SQLite's one thread as each of ours). Goal: the typed load
// of a million records at most 0.5 of SQLite's time there too.
//
// "--level N" first makes our side compress at libdeflate's level N (1 to
// 12) instead of the program's (transaction files included), to compare the
// levels, and "--data-level N" the data files at level N (0 to 12, 0 storing
// the blocks as they are; -1 igzip, the program's): the files stay zlib
// streams every reader reads.
#include "base/process/cuApplicationSession.h"
#include "base/files/cuDeflate.h"
#include "base/knots/cuKnot.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/storage/unTlmTransaction.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

constexpr int Batch = 1000;
constexpr int ApplyFiles = 1000;
constexpr int EditsPerFile = 5;
const TDateTime FirstDay = 43831; // 2020-01-01

class BenchOrdersTable : public TTlmTable
{
public:
    TTlmStringField *Number, *Client, *Room, *Phone, *Email, *Source, *Manager;
    TTlmMemoField *Comment;
    TTlmIntegerField *State, *Adults, *Children, *Discount;
    TTlmDateField *DateFrom, *DateTo;
    TTlmTimeField *TimeFrom;
    TTlmCurrencyField *Price, *Paid;
    TTlmFloatField *Rating;
    TTlmBooleanField *Vip;

    TDateTime CurrentDataFileDate() override { return DateFrom->Value(); }

protected:
    void CreateFields() override
    {
        Number = AddStringField(QStringLiteral("Number"), QStringLiteral("Номер"));
        Client = AddStringField(QStringLiteral("ClientID"), QStringLiteral("Клиент"));
        Room = AddStringField(QStringLiteral("RoomID"), QStringLiteral("Номер комнаты"));
        State = AddIntegerField(QStringLiteral("State"), QStringLiteral("Статус"), {}, 0, 9);
        DateFrom = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("Заезд"));
        DateTo = AddDateField(QStringLiteral("DateTo"), QStringLiteral("Выезд"));
        TimeFrom = AddTimeField(QStringLiteral("TimeFrom"), QStringLiteral("Время"));
        Adults = AddIntegerField(QStringLiteral("Adults"), QStringLiteral("Взрослые"), {}, 0, 9);
        Children = AddIntegerField(QStringLiteral("Children"), QStringLiteral("Дети"), {}, 0, 9);
        Price = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
        Paid = AddCurrencyField(QStringLiteral("Paid"), QStringLiteral("Оплачено"),
                                {foTransactionDifference});
        Discount =
            AddIntegerField(QStringLiteral("Discount"), QStringLiteral("Скидка"), {}, 0, 100);
        Rating = AddFloatField(QStringLiteral("Rating"), QStringLiteral("Оценка"));
        Vip = AddBooleanField(QStringLiteral("Vip"), QStringLiteral("Важный"));
        Phone = AddStringField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Email = AddStringField(QStringLiteral("Email"), QStringLiteral("Почта"));
        Source = AddStringField(QStringLiteral("Source"), QStringLiteral("Источник"));
        Manager = AddStringField(QStringLiteral("ManagerID"), QStringLiteral("Менеджер"));
        Comment = AddMemoField(QStringLiteral("Comment"), QStringLiteral("Комментарий"));
        AddCreateDateTimeFields();
    }
};

// The values of one order, the same on both sides.
struct Order {
    QString ID, Number, Client, Room, Phone, Email, Source, Manager, Comment;
    int State, Adults, Children, Discount;
    int DateFrom, DateTo, TimeFrom; // day numbers, minutes
    qint64 Price, Paid;             // 1/10,000
    double Rating;
    bool Vip;
    int CreateDate, CreateTime; // day number, seconds
};

const char *const Sources[] = {"Сайт", "Телефон", "Booking", "Ostrovok", "Агент", "Повторный"};

Order MakeOrder(std::mt19937 &ARandom, int AIndex)
{
    auto pick = [&](int AMax) { return int(ARandom() % unsigned(AMax)); };
    Order o;
    // Identifiers of 22 letters and digits from the same generator: every
    // process makes the same ones.
    static const char Letters[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    o.ID = QString(22, QLatin1Char('0'));
    for (qsizetype i = 0; i < o.ID.size(); ++i)
        o.ID[i] = QLatin1Char(Letters[ARandom() % 62]);
    o.Number = QString::number(100000 + AIndex);
    o.Client = QStringLiteral("C%1").arg(pick(AIndex / 3 + 10));
    o.Room = QStringLiteral("R%1").arg(pick(120));
    o.Phone = QStringLiteral("+7 9%1").arg(pick(1000000000), 9, 10, QLatin1Char('0'));
    o.Email = pick(3) == 0 ? QString() : QStringLiteral("guest%1@mail.ru").arg(pick(1000000));
    o.Source = QString::fromUtf8(Sources[pick(6)]);
    o.Manager = QStringLiteral("M%1").arg(pick(12));
    o.Comment = pick(10) == 0 ? QStringLiteral("Поздний заезд, нужна детская кроватка") : QString();
    o.State = pick(5);
    o.Adults = 1 + pick(3);
    o.Children = pick(3);
    o.Discount = pick(4) == 0 ? 5 * pick(4) : 0;
    o.DateFrom = int(FirstDay) + pick(5 * 365);
    o.DateTo = o.DateFrom + 1 + pick(14);
    o.TimeFrom = 12 * 60 + 30 * pick(10);
    o.Price = qint64(1000 + pick(9000)) * 10000;
    o.Paid = pick(2) == 0 ? o.Price : o.Price / 2 + 5000;
    o.Rating = pick(5) == 0 ? 0 : 1 + pick(40) / 10.0;
    o.Vip = pick(20) == 0;
    o.CreateDate = o.DateFrom - pick(60);
    o.CreateTime = pick(86400);
    return o;
}

// What one phase reports to the parent process.
struct PhaseResult {
    double Seconds = 0;
    double CpuSeconds = 0; // processor time of the timed part
    double SystemSeconds = 0; // the part of it spent in the system (page faults, zeroing)
    double PaidSum = 0;
    qint64 Records = 0;
    qint64 HeldKB = 0; // resident after the phase
    qint64 AddedKB = 0; // save: its peak beyond what the process held before
    qint64 SavePeakKB = 0; // save: the process's peak while saving
    qint64 Bytes = 0;  // post and save: the bytes of the files written
};

qint64 FolderBytes(const QString &AFolder, const QString &APattern)
{
    qint64 bytes = 0;
    for (const QFileInfo &info : QDir(AFolder).entryInfoList({APattern}, QDir::Files))
        bytes += info.size();
    return bytes;
}

double Seconds(const QElapsedTimer &ATimer)
{
    return double(ATimer.nsecsElapsed()) / 1e9;
}

// The processor time of the process so far, every thread, and its part
// spent in the system.
double CpuSeconds(double *ASystem = nullptr)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (ASystem)
        *ASystem = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times a part of a phase: wall and processor seconds.
struct PhaseTimer {
    QElapsedTimer Wall;
    double Cpu = 0, System = 0;
    void start()
    {
        Cpu = CpuSeconds(&System);
        Wall.start();
    }
    void Stop(PhaseResult &AResult) const
    {
        AResult.Seconds = Seconds(Wall);
        double system = 0;
        AResult.CpuSeconds = CpuSeconds(&system) - Cpu;
        AResult.SystemSeconds = system - System;
    }
};

qint64 PeakResidentKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
}

// Starts a new peak of the resident memory from here: Linux sets the
// process's high-water mark to what it holds now.
void ResetPeakResident()
{
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The process's high-water mark of resident memory (since the last reset).
qint64 PeakSinceResetKB()
{
    qint64 kb = 0;
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lld kB", reinterpret_cast<long long *>(&kb)) == 1)
                break;
        std::fclose(f);
    }
    return kb;
}

qint64 ResidentKB();

// Measures the memory a save takes: the peak while it runs, and that peak
// beyond what the process held before.
struct SaveMemory {
    qint64 Before = 0;
    void Start()
    {
        ResetPeakResident();
        Before = ResidentKB();
    }
    void Stop(PhaseResult &AResult) const
    {
        AResult.SavePeakKB = PeakSinceResetKB();
        AResult.AddedKB = qMax<qint64>(AResult.SavePeakKB - Before, 0);
    }
};

qint64 ResidentKB()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    long long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * 4;
}

// The records of a run and the edits of the files applied, the same in every
// process of the run.
struct Work {
    std::vector<Order> Orders, Added;
    std::vector<std::vector<int>> Edits;

    explicit Work(int ACount)
    {
        std::mt19937 random(20260101u + unsigned(ACount));
        Orders.reserve(size_t(ACount));
        for (int i = 0; i < ACount; ++i)
            Orders.push_back(MakeOrder(random, i));
        Edits.resize(ApplyFiles);
        for (int f = 0; f < ApplyFiles; ++f) {
            Added.push_back(MakeOrder(random, ACount + f));
            for (int e = 0; e < EditsPerFile; ++e)
                Edits[size_t(f)].push_back(int(random() % unsigned(ACount)));
        }
    }
};

// ---- this database

struct OurSide {
    TTlmTableDescriptors Descriptors;
    QString Folder;

    explicit OurSide(const QString &AFolder) : Folder(AFolder)
    {
        Descriptors.Add(nullptr, TableCreatorOf<BenchOrdersTable>(), {}, QStringLiteral("Orders"),
                        QStringLiteral("O"));
        ApplicationSession()->SetMachineID(QStringLiteral("B01"));
    }

    std::unique_ptr<TTlmDataBase> Open()
    {
        auto db =
            std::make_unique<TTlmDataBase>(Folder, QStringLiteral("Data"), nullptr, &Descriptors);
        db->SetDataBaseID(QStringLiteral("BENCHDB"));
        db->SetBackupTransactions(false);
        db->SetBackupDataFiles(false);
        return db;
    }

    static BenchOrdersTable *Orders(TTlmDataBase &ADb)
    {
        return static_cast<BenchOrdersTable *>(ADb.TableByName(QStringLiteral("Orders"), false));
    }

    static void Use(TTlmDataBase &ADb, TTlmTable *ATable)
    {
        ATable->IncRefCount();
        ADb.TableFirstUse(ATable);
    }

    static void SetOrder(BenchOrdersTable *t, const Order &o)
    {
        t->Number->SetValue(o.Number);
        t->Client->SetValue(o.Client);
        t->Room->SetValue(o.Room);
        t->State->SetValue(o.State);
        t->DateFrom->SetValue(o.DateFrom);
        t->DateTo->SetValue(o.DateTo);
        t->TimeFrom->SetValue(o.TimeFrom / 1440.0);
        t->Adults->SetValue(o.Adults);
        t->Children->SetValue(o.Children);
        t->Price->SetValue(TMoney::FromRaw(o.Price));
        t->Paid->SetValue(TMoney::FromRaw(o.Paid));
        t->Discount->SetValue(o.Discount);
        t->Rating->SetValue(o.Rating);
        t->Vip->SetValue(o.Vip);
        t->Phone->SetValue(o.Phone);
        t->Email->SetValue(o.Email);
        t->Source->SetValue(o.Source);
        t->Manager->SetValue(o.Manager);
        t->Comment->SetValue(o.Comment);
        t->CreateDateTime()->Date()->SetValue(o.CreateDate);
        t->CreateDateTime()->Time()->SetValue(o.CreateTime / 86400.0);
    }

    static void Post(TTlmDataBase &ADb, BenchOrdersTable *AOrders, const std::vector<Order> &AAll)
    {
        for (size_t done = 0; done < AAll.size(); done += Batch) {
            ADb.BeginTransaction(etpNormal);
            AOrders->BeginUpdate();
            for (size_t i = done; i < qMin(AAll.size(), done + Batch); ++i) {
                AOrders->AppendWithID(AAll[i].ID);
                SetOrder(AOrders, AAll[i]);
                AOrders->Post();
            }
            AOrders->EndUpdate(false);
            ADb.EndTransaction();
        }
    }

    // The yearly period files of the five years and the open one after them.
    static void SaveYears(TTlmDataBase &ADb, BenchOrdersTable *AOrders)
    {
        TTlmTableStorage *storage = ADb.Storage(AOrders);
        TTlmDataFiles *files = storage->DataFiles();
        QList<TTlmDataFileSave> saves;
        for (int year = 0; year <= 5; ++year) {
            const TDateTime from = year == 0 ? 0 : EncodeDate(2019 + year, 1, 1);
            const TDateTime to = year == 5 ? 0 : EncodeDate(2020 + year, 1, 1) - 1;
            saves.append({files->GenerateFileName(from), {from, to}});
        }
        storage->SaveToFiles(saves);
    }

    PhaseResult Run(const QString &APhase, int ACount)
    {
        PhaseResult result;
        PhaseTimer timer;
        if (APhase == QLatin1String("post") || APhase == QLatin1String("save")) {
            const Work work(ACount);
            auto db = Open();
            BenchOrdersTable *orders = Orders(*db);
            Use(*db, orders);
            timer.start();
            Post(*db, orders, work.Orders);
            timer.Stop(result);
            const QString data = Folder + QStringLiteral("/Data");
            result.Bytes = FolderBytes(data, QStringLiteral("*.ts"));
            if (APhase == QLatin1String("save")) {
                SaveMemory memory;
                memory.Start();
                timer.start();
                SaveYears(*db, orders);
                timer.Stop(result);
                memory.Stop(result);
                result.Bytes = FolderBytes(data, QStringLiteral("*.dax"));
                // What compaction does after saving: the transactions are in
                // the data files now.
                QDir data(Folder + QStringLiteral("/Data"));
                for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
                    data.remove(name);
            }
            orders->DecRefCount();
            return result;
        }
        if (APhase == QLatin1String("apply"))
            return Apply(ACount);
        if (APhase == QLatin1String("resave")) {
            // The saved files loaded and read whole, then written again.
            auto db = Open();
            BenchOrdersTable *orders = Orders(*db);
            Use(*db, orders);
            TTlmFieldDynArray fields;
            for (int f = 0; f < orders->DataFieldCount(); ++f)
                fields.append(orders->DataFields(f));
            TTlmField::PrepareWholePass(fields);
            if (ReadWhole(orders, orders->DataTable()->RecordCount()) == 0)
                std::printf("(nothing read)\n");
            SaveMemory memory;
            memory.Start();
            timer.start();
            SaveYears(*db, orders);
            timer.Stop(result);
            memory.Stop(result);
            result.Bytes = FolderBytes(Folder + QStringLiteral("/Data"), QStringLiteral("*.dax"));
            orders->DecRefCount();
            return result;
        }

        timer.start();
        auto db = Open();
        BenchOrdersTable *orders = Orders(*db);
        Use(*db, orders);
        const qint32 count = orders->DataTable()->RecordCount();
        qint64 sum = 0;
        TTlmFieldDynArray fields;
        for (int f = 0; f < orders->DataFieldCount(); ++f)
            fields.append(orders->DataFields(f));
        if (APhase == QLatin1String("load")) {
            TTlmField::PrepareWholePass(fields);
            sum += ReadWhole(orders, count);
        } else if (APhase == QLatin1String("loadrec")) {
            orders->BeginRead();
            for (qint32 i = 0; i < count; ++i) {
                orders->SetCurrentRecordIndex(i);
                for (TTlmField *field : fields)
                    sum += field->AsVariant().IsNull() ? 0 : 1;
            }
            orders->EndRead();
        }
        timer.Stop(result);
        result.Records = count;
        result.HeldKB = ResidentKB();
        if (sum == 0 && APhase != QLatin1String("open"))
            std::printf("(nothing read)\n");
        orders->DecRefCount();
        return result;
    }

    // Every value of every record, each kind through its typed reader.
    static qint64 ReadWhole(BenchOrdersTable *t, qint32 ACount)
    {
        qint64 sum = 0;
        const TTlmCustomStringBasedField *texts[] = {t->Number, t->Client, t->Room,
                                                     t->Phone,  t->Email,  t->Source,
                                                     t->Manager, t->Comment};
        for (qint32 i = 0; i < ACount; ++i)
            sum += !t->ID()->IDAt(i).isEmpty();
        for (const TTlmCustomStringBasedField *field : texts)
            for (qint32 i = 0; i < ACount; ++i)
                sum += !field->TextAt(i).isEmpty();
        for (const TTlmIntegerField *field : {t->State, t->Adults, t->Children, t->Discount})
            for (qint32 i = 0; i < ACount; ++i)
                sum += field->HasValueAt(i) ? field->ValueAt(i) != 0 : 0;
        const TTlmDateField *dates[] = {t->DateFrom, t->DateTo, t->CreateDateTime()->Date()};
        for (const TTlmDateField *field : dates)
            for (qint32 i = 0; i < ACount; ++i)
                sum += field->HasValueAt(i) ? field->ValueAt(i) != 0 : 0;
        const TTlmTimeField *times[] = {t->TimeFrom, t->CreateDateTime()->Time()};
        for (const TTlmTimeField *field : times)
            for (qint32 i = 0; i < ACount; ++i)
                sum += field->HasValueAt(i) ? field->ValueAt(i) != 0 : 0;
        for (const TTlmCurrencyField *field : {t->Price, t->Paid})
            for (qint32 i = 0; i < ACount; ++i)
                sum += field->HasValueAt(i) ? field->ValueAt(i).Raw() != 0 : 0;
        for (qint32 i = 0; i < ACount; ++i)
            sum += (t->Rating->HasValueAt(i) && t->Rating->ValueAt(i) != 0) + t->Vip->ValueAt(i);
        return sum;
    }

    PhaseResult Apply(int ACount)
    {
        PhaseResult result;
        const Work work(ACount);
        // The table is in use when the files of another workstation arrive.
        auto db = Open();
        BenchOrdersTable *orders = Orders(*db);
        Use(*db, orders);
        ApplicationSession()->SetMachineID(QStringLiteral("B02"));
        QDir data(Folder + QStringLiteral("/Data"));
        QStringList names;
        const TDateTime base = EncodeDate(2030, 1, 1);
        for (int f = 0; f < ApplyFiles; ++f) {
            TTlmTransaction transaction(QStringLiteral("BENCHDB"), TransactionAppName,
                                        TransactionAppVersion);
            for (int e = 0; e < EditsPerFile; ++e) {
                const Order &o = work.Orders[size_t(work.Edits[size_t(f)][size_t(e)])];
                TKnot *edit = transaction.WriteActionEdit(QStringLiteral("Orders"), o.ID);
                edit->WriteFloat(QStringLiteral("Paid.Difference"), 100);
                edit->WriteInt(QStringLiteral("State"), (f + e) % 5);
            }
            const Order &added = work.Added[size_t(f)];
            TKnot *add = transaction.WriteActionAdd(QStringLiteral("Orders"), added.ID);
            add->WriteStr(QStringLiteral("Number"), added.Number);
            add->WriteStr(QStringLiteral("ClientID"), added.Client);
            add->WriteFloat(QStringLiteral("Price"), double(added.Price) / 10000);
            add->WriteFloat(QStringLiteral("Paid"), double(added.Paid) / 10000);
            add->WriteDate(QStringLiteral("DateFrom"), added.DateFrom);
            transaction.AddTableCharNameUsed(QStringLiteral("O"));
            const QString name = FormatTransactionFileName(
                base + f / 86400000.0, QStringLiteral("O"), QStringLiteral("B02"));
            transaction.SaveToFile(data.filePath(name));
            names << name;
        }
        ApplicationSession()->SetMachineID(QStringLiteral("B01"));
        // The files arrived after the table loaded: the synchronisation hands
        // them over.
        PhaseTimer timer;
        timer.start();
        db->Reload(false, names);
        timer.Stop(result);
        qint64 paid = 0;
        orders->ForEachRead([&] { paid += orders->Paid->Value().Raw(); }, feoNoSetWaitCursor);
        result.PaidSum = double(paid) / 10000;
        result.Records = orders->DataTable()->RecordCount();
        orders->DecRefCount();
        return result;
    }
};

// ---- SQLite

void Check(int ACode, sqlite3 *ADb, const char *AWhat)
{
    if (ACode != SQLITE_OK && ACode != SQLITE_DONE && ACode != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite %s: %s\n", AWhat, sqlite3_errmsg(ADb));
        std::exit(1);
    }
}

void Exec(sqlite3 *ADb, const char *ASql)
{
    Check(sqlite3_exec(ADb, ASql, nullptr, nullptr, nullptr), ADb, ASql);
}

sqlite3 *OpenSQLite(const QString &AFile)
{
    sqlite3 *db = nullptr;
    Check(sqlite3_open(AFile.toUtf8().constData(), &db), db, "open");
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=FULL");
    return db;
}

void BindText(sqlite3_stmt *AStmt, int AIndex, const QString &AText)
{
    const QByteArray utf8 = AText.toUtf8();
    sqlite3_bind_text(AStmt, AIndex, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

const char *const SQLiteInsert =
    "INSERT INTO orders VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

PhaseResult RunSQLite(const QString &AFolder, const QString &APhase, int ACount)
{
    const QString file = AFolder + QStringLiteral("/orders.db");
    const QString copy = AFolder + QStringLiteral("/orders-saved.db");
    PhaseResult result;
    PhaseTimer timer;
    if (APhase == QLatin1String("post")) {
        const Work work(ACount);
        sqlite3 *db = OpenSQLite(file);
        Exec(db, "CREATE TABLE orders (id TEXT PRIMARY KEY, number TEXT, client TEXT, room TEXT,"
                 " state INTEGER, date_from INTEGER, date_to INTEGER, time_from INTEGER,"
                 " adults INTEGER, children INTEGER, price INTEGER, paid INTEGER,"
                 " discount INTEGER, rating REAL, vip INTEGER, phone TEXT, email TEXT,"
                 " source TEXT, manager TEXT, comment TEXT, create_date INTEGER,"
                 " create_time INTEGER)");
        sqlite3_stmt *insert = nullptr;
        Check(sqlite3_prepare_v2(db, SQLiteInsert, -1, &insert, nullptr), db, "prepare");
        timer.start();
        const std::vector<Order> &all = work.Orders;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i % Batch == 0)
                Exec(db, "BEGIN");
            const Order &o = all[i];
            BindText(insert, 1, o.ID);
            BindText(insert, 2, o.Number);
            BindText(insert, 3, o.Client);
            BindText(insert, 4, o.Room);
            sqlite3_bind_int(insert, 5, o.State);
            sqlite3_bind_int(insert, 6, o.DateFrom);
            sqlite3_bind_int(insert, 7, o.DateTo);
            sqlite3_bind_int(insert, 8, o.TimeFrom);
            sqlite3_bind_int(insert, 9, o.Adults);
            sqlite3_bind_int(insert, 10, o.Children);
            sqlite3_bind_int64(insert, 11, o.Price);
            sqlite3_bind_int64(insert, 12, o.Paid);
            sqlite3_bind_int(insert, 13, o.Discount);
            sqlite3_bind_double(insert, 14, o.Rating);
            sqlite3_bind_int(insert, 15, o.Vip);
            BindText(insert, 16, o.Phone);
            BindText(insert, 17, o.Email);
            BindText(insert, 18, o.Source);
            BindText(insert, 19, o.Manager);
            BindText(insert, 20, o.Comment);
            sqlite3_bind_int(insert, 21, o.CreateDate);
            sqlite3_bind_int(insert, 22, o.CreateTime);
            Check(sqlite3_step(insert), db, "insert");
            sqlite3_reset(insert);
            if (i % Batch == Batch - 1 || i + 1 == all.size())
                Exec(db, "COMMIT");
        }
        timer.Stop(result);
        sqlite3_finalize(insert);
        sqlite3_close(db);
        return result;
    }
    if (APhase == QLatin1String("save")) {
        sqlite3 *db = OpenSQLite(file);
        SaveMemory memory;
        memory.Start();
        timer.start();
        Exec(db, ("VACUUM INTO '" + copy.toStdString() + "'").c_str());
        timer.Stop(result);
        memory.Stop(result);
        sqlite3_close(db);
        QFile::remove(copy);
        return result;
    }
    if (APhase != QLatin1String("apply")) {
        timer.start();
        sqlite3 *db = OpenSQLite(file);
        sqlite3_stmt *select = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT * FROM orders", -1, &select, nullptr), db, "select");
        qint64 rows = 0, sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < 22; ++c) {
                switch (sqlite3_column_type(select, c)) {
                case SQLITE_TEXT:
                    sum += sqlite3_column_bytes(select, c) > 0;
                    QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(select, c)),
                        sqlite3_column_bytes(select, c));
                    break;
                case SQLITE_FLOAT:
                    sum += sqlite3_column_double(select, c) != 0;
                    break;
                default:
                    sum += sqlite3_column_int64(select, c) != 0;
                }
            }
        }
        sqlite3_finalize(select);
        timer.Stop(result);
        result.Records = rows;
        result.HeldKB = ResidentKB();
        sqlite3_close(db);
        if (sum == 0 && rows > 0)
            std::printf("(nothing read)\n");
        return result;
    }

    const Work work(ACount);
    sqlite3 *db = OpenSQLite(file);
    sqlite3_stmt *update = nullptr, *insert = nullptr;
    Check(sqlite3_prepare_v2(db, "UPDATE orders SET paid = paid + ?, state = ? WHERE id = ?", -1,
                             &update, nullptr),
          db, "prepare");
    Check(sqlite3_prepare_v2(db, SQLiteInsert, -1, &insert, nullptr), db, "prepare");
    timer.start();
    for (int f = 0; f < ApplyFiles; ++f) {
        Exec(db, "BEGIN");
        for (int e = 0; e < EditsPerFile; ++e) {
            sqlite3_bind_int64(update, 1, 100 * 10000);
            sqlite3_bind_int(update, 2, (f + e) % 5);
            BindText(update, 3, work.Orders[size_t(work.Edits[size_t(f)][size_t(e)])].ID);
            Check(sqlite3_step(update), db, "update");
            sqlite3_reset(update);
        }
        const Order &o = work.Added[size_t(f)];
        sqlite3_clear_bindings(insert);
        BindText(insert, 1, o.ID);
        BindText(insert, 2, o.Number);
        BindText(insert, 3, o.Client);
        sqlite3_bind_int(insert, 6, o.DateFrom);
        sqlite3_bind_int64(insert, 11, o.Price);
        sqlite3_bind_int64(insert, 12, o.Paid);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        Exec(db, "COMMIT");
    }
    timer.Stop(result);
    sqlite3_stmt *sum = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT sum(paid), count(*) FROM orders", -1, &sum, nullptr), db,
          "sum");
    sqlite3_step(sum);
    result.PaidSum = double(sqlite3_column_int64(sum, 0)) / 10000;
    result.Records = sqlite3_column_int64(sum, 1);
    sqlite3_finalize(sum);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return result;
}

// ---- the processes

// Runs one phase in this process: --phase <side> <phase> <count> <folder>.
int RunPhase(const QStringList &AArgs)
{
    const QString side = AArgs.value(0), phase = AArgs.value(1), folder = AArgs.value(3);
    const int count = AArgs.value(2).toInt();
    if (AArgs.size() > 4)
        SetZlibDeflateLevel(AArgs.value(4).toInt());
    if (AArgs.size() > 5)
        SetDataFileDeflateLevel(AArgs.value(5).toInt());
    if (AArgs.size() > 6)
        SetTransactionDeflateLevel(AArgs.value(6).toInt());
    PhaseResult r = side == QLatin1String("sqlite") ? RunSQLite(folder, phase, count)
                                                    : OurSide(folder).Run(phase, count);
    // A save's peak is its own; a phase's else the process's.
    const qint64 peak = r.SavePeakKB > 0 ? r.SavePeakKB : PeakResidentKB();
    std::printf("RESULT %.6f %lld %lld %.4f %lld %.6f %lld %lld %.6f\n", r.Seconds,
                static_cast<long long>(peak), static_cast<long long>(r.HeldKB), r.PaidSum,
                static_cast<long long>(r.Records), r.CpuSeconds, static_cast<long long>(r.Bytes),
                static_cast<long long>(r.AddedKB), r.SystemSeconds);
    return 0;
}

// The busy neighbour (see the top): runs until it is stopped.
[[noreturn]] void RunNeighbour()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    std::vector<int> own; // the core of each thread
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &cores))
                own.push_back(c);
    if (own.empty())
        own.push_back(-1);
    constexpr size_t Bytes = size_t(64) << 20;
    auto churn = [](int ACore) {
        // Each thread keeps to a core of its own, so that every core is
        // busy all the time: left to the scheduler, both threads sometimes
        // shared one core and left the other to the program measured, and
        // a side's time swung twofold between runs (SQLite's load 1.6-5 s).
        if (ACore >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(ACore, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        quint64 sink = 0;
        for (unsigned round = 1;; ++round) {
            void *mapped = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                continue;
            auto *bytes = static_cast<volatile unsigned char *>(mapped);
            // Every cache line written, then read back in a scattered order.
            for (int pass = 0; pass < 4; ++pass)
                for (size_t i = 0; i < Bytes; i += 64) {
                    bytes[i] = static_cast<unsigned char>(bytes[i] + i + round);
                    sink += bytes[(i * 7919) % Bytes];
                }
            munmap(mapped, Bytes);
            if (sink == 1)
                std::printf(" ");
        }
    };
    std::vector<std::thread> running;
    for (int core : own)
        running.emplace_back(churn, core);
    for (std::thread &thread : running)
        thread.join();
    std::exit(0);
}

bool BusyNeighbour = false;

// A busy neighbour for one child, when asked for: started before it,
// stopped (by its own process) after it.
class Neighbour
{
public:
    Neighbour()
    {
        if (!BusyNeighbour)
            return;
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--neighbour")});
        FProcess.waitForStarted(-1);
        // Its threads have taken their first memory.
        QThread::msleep(200);
    }
    ~Neighbour()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.kill();
        FProcess.waitForFinished(-1);
    }
    Neighbour(const Neighbour &) = delete;
    Neighbour &operator=(const Neighbour &) = delete;

private:
    QProcess FProcess;
};

struct ChildResult {
    PhaseResult Result;
    qint64 PeakKB = 0;
};

ChildResult RunChild(const QString &ASide, const QString &APhase, int ACount,
                     const QString &AFolder)
{
    const Neighbour neighbour;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--phase"), ASide, APhase, QString::number(ACount), AFolder,
                 QString::number(ZlibDeflateLevel()), QString::number(DataFileDeflateLevel()),
                 QString::number(TransactionDeflateLevel())});
    child.waitForFinished(-1);
    ChildResult out;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("RESULT ")) {
            if (!line.isEmpty())
                std::printf("%s\n", line.constData());
            continue;
        }
        const QList<QByteArray> f = line.split(' ');
        out.Result.Seconds = f.value(1).toDouble();
        out.PeakKB = f.value(2).toLongLong();
        out.Result.HeldKB = f.value(3).toLongLong();
        out.Result.PaidSum = f.value(4).toDouble();
        out.Result.Records = f.value(5).toLongLong();
        out.Result.CpuSeconds = f.value(6).toDouble();
        out.Result.Bytes = f.value(7).toLongLong();
        out.Result.AddedKB = f.value(8).toLongLong();
        out.Result.SystemSeconds = f.value(9).toDouble();
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::printf("%s %s failed\n", qPrintable(ASide), qPrintable(APhase));
    return out;
}

// The runs of one side of a read-only phase: the fastest counts.
struct BestRun {
    ChildResult Best;
    double Slowest = 0;
    qint64 FewestRecords = 0;
    int Runs = 0;

    void Add(const ChildResult &ARun)
    {
        if (Runs == 0 || ARun.Result.Seconds < Best.Result.Seconds)
            Best = ARun;
        FewestRecords = Runs == 0 ? ARun.Result.Records : qMin(FewestRecords, ARun.Result.Records);
        Slowest = qMax(Slowest, ARun.Result.Seconds);
        ++Runs;
    }
};

constexpr int ReadOnlyRuns = 3;

void Line(qint64 ARecords, const char *AWhat, const ChildResult &AOurs, const ChildResult &ASQLite,
          const BestRun *AOurRuns = nullptr, const BestRun *ASQLiteRuns = nullptr)
{
    const double ours = AOurs.Result.Seconds, theirs = ASQLite.Result.Seconds;
    const double oursCpu = AOurs.Result.CpuSeconds, theirsCpu = ASQLite.Result.CpuSeconds;
    std::printf("%8lld records  %-7s tellomar %8.3f s  sqlite %8.3f s  ratio %6.2f   cpu %7.3f / "
                "%7.3f s  ratio %5.2f  system %6.3f / %6.3f s   peak MB %6.0f / %5.0f",
                static_cast<long long>(ARecords), AWhat, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0, oursCpu, theirsCpu,
                theirsCpu > 0 ? oursCpu / theirsCpu : 0.0, AOurs.Result.SystemSeconds,
                ASQLite.Result.SystemSeconds, AOurs.PeakKB / 1024.0, ASQLite.PeakKB / 1024.0);
    if (AOurs.Result.Bytes > 0)
        std::printf("   files MB %7.1f", AOurs.Result.Bytes / 1048576.0);
    if (AOurs.Result.HeldKB > 0)
        std::printf("   held MB %6.0f / %5.0f  peak/held %4.2f", AOurs.Result.HeldKB / 1024.0,
                    ASQLite.Result.HeldKB / 1024.0,
                    double(AOurs.PeakKB) / double(AOurs.Result.HeldKB));
    if (AOurs.Result.AddedKB > 0)
        std::printf("   adds MB %5.1f / %5.1f", AOurs.Result.AddedKB / 1024.0,
                    ASQLite.Result.AddedKB / 1024.0);
    if (AOurRuns && ASQLiteRuns)
        std::printf("   best of %d, spread %.3f-%.3f / %.3f-%.3f s", AOurRuns->Runs, ours,
                    AOurRuns->Slowest, theirs, ASQLiteRuns->Slowest);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--phase"))
        return RunPhase(args.mid(1));
    if (args.value(0) == QLatin1String("--neighbour"))
        RunNeighbour();
    for (;;) {
        if (args.value(0) == QLatin1String("--level")) {
            SetZlibDeflateLevel(args.value(1).toInt());
            SetTransactionDeflateLevel(args.value(1).toInt());
        } else if (args.value(0) == QLatin1String("--data-level")) {
            SetDataFileDeflateLevel(args.value(1).toInt());
        } else if (args.value(0) == QLatin1String("--busy")) {
            BusyNeighbour = true;
            args = args.mid(1);
            continue;
        } else {
            break;
        }
        args = args.mid(2);
    }
    std::printf("compression level %d, transaction files %d, data files %d\n", ZlibDeflateLevel(),
                TransactionDeflateLevel(), DataFileDeflateLevel());
    if (BusyNeighbour)
        std::printf("beside a busy neighbour: a thread on each of the %d cores, each churning "
                    "64 MB\n",
                    QThread::idealThreadCount());
    QList<int> counts;
    for (const QString &arg : args)
        counts << arg.toInt();
    if (counts.isEmpty())
        counts = {100000, 1000000};
    for (int count : counts) {
        QTemporaryDir posted, saved, sqlite;
        const ChildResult ourPost = RunChild(QStringLiteral("ours"), QStringLiteral("post"), count,
                                             posted.path());
        posted.remove();
        // Both folders are made first, so that the read-only phases can take
        // turns.
        const ChildResult ourSave =
            RunChild(QStringLiteral("ours"), QStringLiteral("save"), count, saved.path());
        const ChildResult sqlitePost =
            RunChild(QStringLiteral("sqlite"), QStringLiteral("post"), count, sqlite.path());
        const ChildResult sqliteSave =
            RunChild(QStringLiteral("sqlite"), QStringLiteral("save"), count, sqlite.path());
        const char *const readOnly[] = {"open", "load", "loadrec"};
        BestRun ourReads[3], sqliteReads[3];
        for (int p = 0; p < 3; ++p)
            for (int run = 0; run < ReadOnlyRuns; ++run) {
                ourReads[p].Add(RunChild(QStringLiteral("ours"), QString::fromLatin1(readOnly[p]),
                                         count, saved.path()));
                // SQLite's load stands against both of ours.
                sqliteReads[p].Add(RunChild(QStringLiteral("sqlite"),
                                            QString::fromLatin1(p == 2 ? "load" : readOnly[p]),
                                            count, sqlite.path()));
            }
        const ChildResult ourResave =
            RunChild(QStringLiteral("ours"), QStringLiteral("resave"), count, saved.path());
        ChildResult ours[5], theirs[5];
        ours[0] = ourSave;
        theirs[0] = sqliteSave;
        for (int p = 0; p < 3; ++p) {
            ours[p + 1] = ourReads[p].Best;
            theirs[p + 1] = sqliteReads[p].Best;
        }
        ours[4] = RunChild(QStringLiteral("ours"), QStringLiteral("apply"), count, saved.path());
        theirs[4] =
            RunChild(QStringLiteral("sqlite"), QStringLiteral("apply"), count, sqlite.path());
        const char *const phases[] = {"save", "open", "load", "loadrec", "apply"};
        Line(count, "post", ourPost, sqlitePost);
        for (int p = 0; p < 5; ++p)
            Line(count, phases[p], ours[p], theirs[p],
                 p >= 1 && p <= 3 ? &ourReads[p - 1] : nullptr,
                 p >= 1 && p <= 3 ? &sqliteReads[p - 1] : nullptr);
        Line(count, "resave", ourResave, sqliteSave);
        const PhaseResult &a = ours[4].Result, &b = theirs[4].Result;
        if (qAbs(a.PaidSum - b.PaidSum) > 0.005 || a.Records != b.Records ||
            ourReads[1].FewestRecords != count)
            std::printf("check failed: paid %.2f against %.2f, %lld against %lld records\n",
                        a.PaidSum, b.PaidSum, static_cast<long long>(a.Records),
                        static_cast<long long>(b.Records));
    }
    return 0;
}
