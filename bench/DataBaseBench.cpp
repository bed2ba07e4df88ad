// The database against SQLite on the same work: an Orders-like table of 22
// stored fields of mixed kinds, for 100,000 and 1,000,000 records (or the
// counts given on the command line):
//
//   post   posting the records in transactions of 1,000 (here: one
//          transaction file per 1,000; SQLite: prepared inserts, one
//          transaction per 1,000, WAL, synchronous FULL, so that both flush
//          every transaction to disk)
//   save   saving all data files (here: the yearly period files; SQLite:
//          VACUUM INTO a new database file, the whole table written out)
//   load   opening the database and loading the table with every value read
//          once (SQLite: open and SELECT * with every column read)
//   open   the same, here without reading: the columns are decoded on first
//          use (SQLite still reads every row)
//   apply  applying 1,000 transaction files of another workstation, each
//          with five edits (one as a difference) and one new record
//          (SQLite: the same statements in 1,000 transactions)
//
// One line per measurement: the two times and their ratio (ours / SQLite).
#include "base/cuApplicationSession.h"
#include "base/cuKnot.h"
#include "engine/storage/unTable.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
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
    o.ID = GenerateUniqueID();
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

struct Times {
    double Post = 0, Save = 0, Load = 0, Open = 0, Apply = 0;
    double PaidSum = 0;
    qint64 Records = 0;
};

double Seconds(const QElapsedTimer &ATimer)
{
    return double(ATimer.nsecsElapsed()) / 1e9;
}

// ---- this database

struct OurSide {
    TTlmTableDescriptors Descriptors;
    QString Folder;

    explicit OurSide(const QString &AFolder) : Folder(AFolder)
    {
        Descriptors.Add(nullptr, TableCreatorOf<BenchOrdersTable>(), {}, QStringLiteral("Orders"),
                        QStringLiteral("O"));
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

    void Run(const std::vector<Order> &AOrders, const std::vector<Order> &AAdded,
             const std::vector<std::vector<int>> &AEdits, Times &ATimes)
    {
        ApplicationSession()->SetMachineID(QStringLiteral("B01"));
        QElapsedTimer timer;
        {
            auto db = Open();
            BenchOrdersTable *orders = Orders(*db);
            Use(*db, orders);
            timer.start();
            for (size_t done = 0; done < AOrders.size(); done += Batch) {
                db->BeginTransaction(etpNormal);
                orders->BeginUpdate();
                for (size_t i = done; i < qMin(AOrders.size(), done + Batch); ++i) {
                    orders->AppendWithID(AOrders[i].ID);
                    SetOrder(orders, AOrders[i]);
                    orders->Post();
                }
                orders->EndUpdate(false);
                db->EndTransaction();
            }
            ATimes.Post = Seconds(timer);

            timer.start();
            TTlmTableStorage *storage = db->Storage(orders);
            TTlmDataFiles *files = storage->DataFiles();
            for (int year = 0; year <= 5; ++year) {
                const TDateTime from = year == 0 ? 0 : EncodeDate(2019 + year, 1, 1);
                const TDateTime to = year == 5 ? 0 : EncodeDate(2020 + year, 1, 1) - 1;
                storage->SaveToFile(files->GenerateFileName(from), {from, to});
            }
            ATimes.Save = Seconds(timer);
            orders->DecRefCount();
        }
        // What compaction does after saving: the transactions are in the
        // data files now.
        QDir data(Folder + QStringLiteral("/Data"));
        for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
            data.remove(name);

        for (bool read : {false, true}) {
            timer.start();
            auto db = Open();
            BenchOrdersTable *orders = Orders(*db);
            Use(*db, orders);
            if (read) {
                qint64 sum = 0;
                const qint32 count = orders->DataTable()->RecordCount();
                TTlmFieldDynArray fields;
                for (int f = 0; f < orders->DataFieldCount(); ++f)
                    fields.append(orders->DataFields(f));
                orders->BeginRead();
                for (qint32 i = 0; i < count; ++i) {
                    orders->SetCurrentRecordIndex(i);
                    for (TTlmField *field : fields)
                        sum += field->AsVariant().IsNull() ? 0 : 1;
                }
                orders->EndRead();
                ATimes.Load = Seconds(timer);
                ATimes.Records = count;
                if (sum == 0)
                    std::printf("(nothing read)\n");
            } else {
                ATimes.Open = Seconds(timer);
            }
            orders->DecRefCount();
        }

        // The table is in use when the files of another workstation arrive.
        ApplicationSession()->SetMachineID(QStringLiteral("B01"));
        auto db = Open();
        BenchOrdersTable *orders = Orders(*db);
        Use(*db, orders);
        ApplicationSession()->SetMachineID(QStringLiteral("B02"));
        QStringList names;
        const TDateTime base = EncodeDate(2030, 1, 1);
        for (int f = 0; f < ApplyFiles; ++f) {
            TTlmTransaction transaction(QStringLiteral("BENCHDB"), TransactionAppName,
                                        TransactionAppVersion);
            for (int e = 0; e < EditsPerFile; ++e) {
                const Order &o = AOrders[size_t(AEdits[size_t(f)][size_t(e)])];
                TKnot *edit = transaction.WriteActionEdit(QStringLiteral("Orders"), o.ID);
                edit->WriteFloat(QStringLiteral("Paid.Difference"), 100);
                edit->WriteInt(QStringLiteral("State"), (f + e) % 5);
            }
            const Order &added = AAdded[size_t(f)];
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
        timer.start();
        db->Reload(false, names);
        ATimes.Apply = Seconds(timer);
        qint64 paid = 0;
        orders->ForEachRead([&] { paid += orders->Paid->Value().Raw(); }, feoNoSetWaitCursor);
        ATimes.PaidSum = double(paid) / 10000;
        orders->DecRefCount();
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

void RunSQLite(const QString &AFolder, const std::vector<Order> &AOrders,
               const std::vector<Order> &AAdded, const std::vector<std::vector<int>> &AEdits,
               Times &ATimes)
{
    const QString file = AFolder + QStringLiteral("/orders.db");
    const QString copy = AFolder + QStringLiteral("/orders-saved.db");
    const char *insertSql =
        "INSERT INTO orders VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    QElapsedTimer timer;
    {
        sqlite3 *db = OpenSQLite(file);
        Exec(db, "CREATE TABLE orders (id TEXT PRIMARY KEY, number TEXT, client TEXT, room TEXT,"
                 " state INTEGER, date_from INTEGER, date_to INTEGER, time_from INTEGER,"
                 " adults INTEGER, children INTEGER, price INTEGER, paid INTEGER,"
                 " discount INTEGER, rating REAL, vip INTEGER, phone TEXT, email TEXT,"
                 " source TEXT, manager TEXT, comment TEXT, create_date INTEGER,"
                 " create_time INTEGER)");
        sqlite3_stmt *insert = nullptr;
        Check(sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr), db, "prepare");
        timer.start();
        for (size_t i = 0; i < AOrders.size(); ++i) {
            if (i % Batch == 0)
                Exec(db, "BEGIN");
            const Order &o = AOrders[i];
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
            if (i % Batch == Batch - 1 || i + 1 == AOrders.size())
                Exec(db, "COMMIT");
        }
        ATimes.Post = Seconds(timer);
        sqlite3_finalize(insert);

        timer.start();
        Exec(db, ("VACUUM INTO '" + copy.toStdString() + "'").c_str());
        ATimes.Save = Seconds(timer);
        sqlite3_close(db);
    }

    for (bool read : {false, true}) {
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
        (read ? ATimes.Load : ATimes.Open) = Seconds(timer);
        sqlite3_close(db);
        if (sum == 0 && rows > 0)
            std::printf("(nothing read)\n");
    }

    sqlite3 *db = OpenSQLite(file);
    sqlite3_stmt *update = nullptr, *insert = nullptr;
    Check(sqlite3_prepare_v2(db, "UPDATE orders SET paid = paid + ?, state = ? WHERE id = ?", -1,
                             &update, nullptr),
          db, "prepare");
    Check(sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr), db, "prepare");
    timer.start();
    for (int f = 0; f < ApplyFiles; ++f) {
        Exec(db, "BEGIN");
        for (int e = 0; e < EditsPerFile; ++e) {
            sqlite3_bind_int64(update, 1, 100 * 10000);
            sqlite3_bind_int(update, 2, (f + e) % 5);
            BindText(update, 3, AOrders[size_t(AEdits[size_t(f)][size_t(e)])].ID);
            Check(sqlite3_step(update), db, "update");
            sqlite3_reset(update);
        }
        const Order &o = AAdded[size_t(f)];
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
    ATimes.Apply = Seconds(timer);
    sqlite3_stmt *sum = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT sum(paid) FROM orders", -1, &sum, nullptr), db, "sum");
    sqlite3_step(sum);
    ATimes.PaidSum = double(sqlite3_column_int64(sum, 0)) / 10000;
    sqlite3_finalize(sum);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void Line(qint64 ARecords, const char *AWhat, double AOurs, double ASQLite)
{
    std::printf("%8lld records  %-6s tellomar %9.3f s   sqlite %9.3f s   ratio %6.2f\n",
                static_cast<long long>(ARecords), AWhat, AOurs, ASQLite,
                ASQLite > 0 ? AOurs / ASQLite : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLatin1(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {100000, 1000000};
    for (int count : counts) {
        std::mt19937 random(20260101u + unsigned(count));
        std::vector<Order> orders, added;
        orders.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            orders.push_back(MakeOrder(random, i));
        std::vector<std::vector<int>> edits(ApplyFiles);
        for (int f = 0; f < ApplyFiles; ++f) {
            added.push_back(MakeOrder(random, count + f));
            for (int e = 0; e < EditsPerFile; ++e)
                edits[size_t(f)].push_back(int(random() % unsigned(count)));
        }
        Times ours, theirs;
        {
            QTemporaryDir folder;
            OurSide(folder.path()).Run(orders, added, edits, ours);
        }
        {
            QTemporaryDir folder;
            RunSQLite(folder.path(), orders, added, edits, theirs);
        }
        Line(count, "post", ours.Post, theirs.Post);
        Line(count, "save", ours.Save, theirs.Save);
        Line(count, "load", ours.Load, theirs.Load);
        Line(count, "open", ours.Open, theirs.Open);
        Line(count, "apply", ours.Apply, theirs.Apply);
        if (qAbs(ours.PaidSum - theirs.PaidSum) > 0.005 || ours.Records != count)
            std::printf("check failed: paid %.2f against %.2f, %lld records\n", ours.PaidSum,
                        theirs.PaidSum, static_cast<long long>(ours.Records));
    }
    return 0;
}
