#pragma once
// A seeded hotel for the reports: categories, buildings, rooms, services,
// orders of one or two rooms in every state with their accommodation and
// service lines, cash-box movements and expenses, all inside one year. The
// amounts divide evenly (a line's sum is a whole multiple of the order's
// days and rooms, the received money nothing, all or half of the price), so
// the reports' shares add up to the records' sums exactly. Records are
// written in batches of transactions, fast enough for a benchmark's
// 100,000 orders.
#include "ReportsFixture.h"

#include "engine/fields/unTlmStringFields.h"

#include <QList>

#include <random>

struct ReportsGenerated {
    TDatePeriod Year; // every stay, payment and expense lies in it
    TIDs Types;
    TIDs Rooms;
    TIDs Services;
    TIDs Orders;
};

struct ReportsGeneratorSizes {
    int Rooms = 40;
    int Orders = 600;
    int ServiceLines = 2; // per order on average
    int Movements = 1200;
    int Expenses = 300;
};

// The hotel of the report benchmarks: 500 rooms, 100,000 orders with two
// accommodation lines and a service line each (300,000 lines), 200,000
// cash-box movements and 3,000 expenses.
inline ReportsGeneratorSizes ReportsBenchSizes()
{
    ReportsGeneratorSizes sizes;
    sizes.Rooms = 500;
    sizes.Orders = 100000;
    sizes.ServiceLines = 1;
    sizes.Movements = 200000;
    sizes.Expenses = 3000;
    return sizes;
}

class ReportsGenerator
{
public:
    ReportsGenerator(ReportsDataBase &ADb, quint32 ASeed) : Db(ADb), Random(ASeed) {}

    ReportsGenerated Generate(const ReportsGeneratorSizes &ASizes)
    {
        ReportsGenerated result;
        const TDateTime start = EncodeDate(2026, 1, 1);
        result.Year = {start, EncodeDate(2026, 12, 31)};
        for (const char16_t *name : {u"Стандарт", u"Люкс", u"Эконом", u"Семейный"})
            result.Types << Db.AddType(QString::fromUtf16(name));
        const TID building = Db.AddBuilding(QStringLiteral("Корпус 1"));
        const TID annex = Db.AddBuilding(QStringLiteral("Корпус 2"));
        Batch(Db.rooms, ASizes.Rooms, [&](int AIndex) {
            Db.rooms->NameField()->SetValue(QString::number(100 + AIndex));
            Db.rooms->RoomType()->ID()->SetValue(result.Types[AIndex % result.Types.size()]);
            Db.rooms->Filial()->SetValue(AIndex % 3 == 0 ? annex : building);
            Db.rooms->Places()->SetValue(1 + AIndex % 3);
            result.Rooms << Db.rooms->Cur();
        });
        Batch(Db.services, 12, [&](int AIndex) {
            Db.services->NameField()->SetValue(QStringLiteral("Услуга %1").arg(AIndex + 1));
            result.Services << Db.services->Cur();
        });
        const TID type = Db.AddExpenseType(QStringLiteral("Ремонт"));
        const TID other = Db.AddExpenseType(QStringLiteral("Связь"));

        // Orders: stays of 1 to 14 days starting between January and
        // mid-December, created up to 30 days before their start.
        struct Made {
            TDateTime From;
            int Days;
            TIDs Rooms;
        };
        QList<Made> made;
        const int states[] = {osLiving, osLiving, osDeparted, osDeparted, osDeparted,
                              osReserved, osRepair, osCancelled, osUnprocessed};
        Batch(Db.orders, ASizes.Orders, [&](int) {
            const int days = Int(1, 14);
            const TDateTime from = start + Int(0, 365 - 16);
            const int roomCount = Int(1, 4) == 4 ? 2 : 1;
            TIDs rooms;
            while (rooms.size() < roomCount) {
                const TID room = result.Rooms[Int(0, int(result.Rooms.size()) - 1)];
                if (!rooms.contains(room))
                    rooms << room;
            }
            Db.orders->State()->SetValue(states[Int(0, int(std::size(states)) - 1)]);
            Db.orders->DateFrom()->SetValue(from);
            Db.orders->DateTo()->SetValue(from + days);
            Db.orders->Days()->SetValue(days);
            Db.orders->Locations()->SetValue(rooms);
            Db.orders->Places()->SetValue(Int(1, 3));
            Db.orders->CreateDateTime()->SetValue(std::max(start, from - Int(0, 30)) + 0.5);
            result.Orders << Db.orders->Cur();
            made.append({from, days, rooms});
        });

        // Lines: an accommodation line per room (a whole price a day) and,
        // for an order of one room, one "Особое" a day; services of whole multiples of days × rooms.
        QList<TMoney> prices(made.size());
        Batch(Db.living, int(made.size()) * 2, [&](int AIndex) {
            const int order = AIndex / 2;
            const TIDs &rooms = made[order].Rooms;
            const bool special = AIndex % 2 == 1;
            const bool second = special && rooms.size() > 1;
            Db.living->OrderID()->SetValue(result.Orders[order]);
            if (special && !second)
                Db.living->CustomName()->SetValue(QStringLiteral("Поздний выезд"));
            else
                Db.living->LocationID()->SetValue(rooms[second ? 1 : 0]);
            const qint64 daily = special && !second ? Int(1, 5) * 100 : Int(10, 50) * 100;
            Db.living->Price()->SetValue(TMoney::FromInt(daily));
            Db.living->Count()->SetValue(made[order].Days);
            Db.living->Times()->SetValue(1);
            prices[order] += TMoney::FromInt(daily * made[order].Days);
        });
        Batch(Db.orderServices, int(made.size()) * ASizes.ServiceLines, [&](int AIndex) {
            const int order = AIndex % int(made.size());
            const qint64 summ = qint64(made[order].Days) * made[order].Rooms.size() * Int(1, 40) * 10;
            const double count = Int(1, 3);
            Db.orderServices->Order()->SetValue(result.Orders[order]);
            Db.orderServices->Service()->SetValue(
                result.Services[Int(0, int(result.Services.size()) - 1)]);
            Db.orderServices->Count()->SetValue(count);
            Db.orderServices->Times()->SetValue(Int(1, 2));
            Db.orderServices->Price()->SetValue(TMoney::FromInt(summ));
            Db.orderServices->Summ()->SetValue(TMoney::FromInt(summ));
            prices[order] += TMoney::FromInt(summ);
        });
        // Prices and received money: nothing, all or half (the price is even).
        Db.BeginTransaction(etpNormal);
        Db.orders->BeginUpdate();
        for (int i = 0; i < made.size(); ++i) {
            Db.orders->Locate(result.Orders[i]);
            Db.orders->Edit();
            Db.orders->Price()->SetValue(prices[i]);
            const int paid = Int(0, 2);
            Db.orders->PriceReceived()->SetValue(paid == 0   ? TMoney()
                                                 : paid == 1 ? prices[i]
                                                             : TMoney::FromRaw(prices[i].Raw() / 2));
            Db.orders->Post();
        }
        Db.orders->EndUpdate(false);
        Db.EndTransaction();
        Db.Written.clear();

        // Movements on the first day of their order, in cash, transfer, card
        // or from the client's balance (mode 5, in no payment column).
        const int modes[] = {0, 1, 2, 0, 2, 5};
        Batch(Db.cashbox, ASizes.Movements, [&](int) {
            const int order = Int(0, int(made.size()) - 1);
            Db.cashbox->Order()->SetValue(result.Orders[order]);
            Db.cashbox->Money()->SetValue(TMoney::FromInt(Int(1, 50) * 100));
            Db.cashbox->CashMode()->SetValue(modes[Int(0, int(std::size(modes)) - 1)]);
            Db.cashbox->CreateDateTime()->SetValue(made[order].From + 0.6);
        });
        // Expenses: general, campaign and per room, on days of the year.
        TCustomExpensesTable *tables[] = {Db.expenses, Db.campaignExpenses, Db.itemExpenses};
        for (TCustomExpensesTable *table : tables)
            Batch(table, ASizes.Expenses / 3, [&](int) {
                table->DateTime()->Date()->SetValue(start + Int(0, 364));
                table->Count()->SetValue(1);
                table->Price()->SetValue(TMoney::FromInt(Int(1, 30) * 100));
                table->ExpenseType()->SetValue(Int(0, 3) == 0 ? TID() : Int(0, 1) ? type : other);
                if (table == Db.itemExpenses)
                    table->AttachedTo()->SetValue(
                        result.Rooms[Int(0, int(result.Rooms.size()) - 1)]);
            });
        return result;
    }

private:
    int Int(int AFrom, int ATo) { return std::uniform_int_distribution<int>(AFrom, ATo)(Random); }

    // ACount records of a table, a thousand to a transaction.
    template <class F> void Batch(TTlmTable *ATable, int ACount, F &&ASet)
    {
        for (int done = 0; done < ACount; done += 1000) {
            Db.BeginTransaction(etpNormal);
            ATable->BeginUpdate();
            for (int i = done; i < std::min(ACount, done + 1000); ++i) {
                ATable->Append();
                ASet(i);
                ATable->Post();
            }
            ATable->EndUpdate(false);
            Db.EndTransaction();
            Db.Written.clear();
        }
    }

    ReportsDataBase &Db;
    std::mt19937 Random;
};
