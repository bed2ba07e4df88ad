// The duplicate search over 20,000 clients: for both areas (recent records,
// all records) and every criterion (all values, the name, the name without a
// missing patronymic, the phone, the e-mail), the search as the wizard runs
// it (reading the table, then grouping by the criterion's key) against the
// rule as written (every candidate compared with every record), on the same
// snapshots. Prints each pair's times and their ratio.
#include "../tests/orders/BusinessFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "model/persons/unDuplicateSearch.h"

#include <QElapsedTimer>

#include <cstdio>

namespace
{

// At 20,000 records the pairwise rule has up to 20,000 x 20,000 comparisons per criterion over all
// records, so raising this count lengthens that side far faster than the keyed one.
constexpr int DsbClientCount = 20000;
// A fixed day instead of the clock keeps the same records inside the recent window on every run.
constexpr TDateTime DsbToday = 45292;

// The table is filled once in the constructor, outside the timed part, and every row of the report
// then searches the same clients.
struct DsbClients {
    BusinessDataBase db;
    DsbClients()
    {
        const QStringList last = {QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров"),
                                  QStringLiteral("Кузнецов"), QStringLiteral("Смирнов"), QStringLiteral("Попов"),
                                  QStringLiteral("Волков"), QStringLiteral("Соколов"), QStringLiteral("Лебедев"),
                                  QStringLiteral("Козлов"), QStringLiteral("Новиков"), QStringLiteral("Морозов")};
        const QStringList first = {QStringLiteral("Иван"), QStringLiteral("Пётр"), QStringLiteral("Олег"),
                                   QStringLiteral("Анна"), QStringLiteral("Мария"), QStringLiteral("Илья"),
                                   QStringLiteral("Денис"), QStringLiteral("Ольга"), QStringLiteral("Нина"),
                                   QStringLiteral("Юрий")};
        db.BeginTransaction(etpNormal);
        db.clients->BeginUpdate();
        for (int i = 0; i < DsbClientCount; ++i) {
            db.clients->Append();
            // About one record in twenty repeats an earlier one.
            const int n = i % 20 == 0 && i > 0 ? i - 7 : i;
            // The three parts act as digits of n (12 last names, 10 first names, then the
            // patronymic's number), so different n give different full names. For n = 133 they are
            // last[1], first[1] and patronymic 1. Record 20 takes n = 13 and so repeats record
            // 13's name, phone and e-mail.
            db.clients->NameField()->SetValue(last[n % last.size()] + u' ' + first[(n / 12) % first.size()] +
                                              QStringLiteral(" Отчество%1").arg(n / 120));
            db.clients->Phone()->SetValue(QStringLiteral("+7900%1").arg(n, 7, 10, QLatin1Char('0')));
            db.clients->Email()->SetValue(QStringLiteral("client%1@example.ru").arg(n));
            // Each repeat has an i divisible by 20 and is dated today, while the record it copies
            // (i - 7) is 100 days older. A recent search therefore has to match new records
            // against old ones.
            if (db.clients->ActualFrom())
                db.clients->ActualFrom()->SetValue(i % 10 == 0 ? DsbToday : DsbToday - 100);
            db.clients->Post();
        }
        db.clients->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
        db.Log.clear();
    }
};

// Nanoseconds keep the fraction of a millisecond: 1,500,000 ns gives 1.5.
double DsbMs(QElapsedTimer &ATimer)
{
    return double(ATimer.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    DsbClients data;
    struct {
        const char *Name;
        bool Automatic;
        int Main;
    } criteria[] = {{"all values", true, 0}, {"name", false, 0}, {"name, no patronymic", false, 1},
                    {"phone", false, 2}, {"e-mail", false, 3}};
    std::printf("%d clients; keyed search (read + group) against the pairwise rule\n", DsbClientCount);
    std::printf("%-8s %-22s %10s %12s %8s %7s\n", "area", "criterion", "keyed ms", "pairwise ms",
                "ratio", "groups");
    for (bool recent : {true, false})
        for (const auto &c : criteria) {
            TDuplicateSearchSettings s;
            s.Automatic = c.Automatic;
            s.Main = c.Main;
            s.Birthday = 1;
            // Only the phone and e-mail rows raise their own field to 2; the other rows leave both
            // at 1.
            s.Phone = c.Main == 2 ? 2 : 1;
            s.Email = c.Main == 3 ? 2 : 1;
            s.Condition = 1;
            s.Recent = recent;
            // With today at 45292 the recent limit is 45286, which leaves out the records dated
            // 45192; 0 sets no lower limit for these dates.
            const TDateTime minDate = recent ? DsbToday - 6 : 0;
            QElapsedTimer timer;
            timer.start();
            const std::vector<TDuplicateRecord> records = ReadDuplicateRecords(data.db.clients, s);
            const size_t groups = FindDuplicateGroups(records, s, minDate).size();
            const double keyed = DsbMs(timer);
            // Restarting here leaves the table read in the keyed time only, since the pairwise
            // search reuses the records already read.
            timer.restart();
            const size_t reference = FindDuplicateGroupsPairwise(records, s, minDate).size();
            const double pairwise = DsbMs(timer);
            // A ratio above 1 means the keyed search was faster, and the two results are compared
            // by their number of groups.
            std::printf("%-8s %-22s %10.1f %12.1f %7.1fx %7zu%s\n", recent ? "recent" : "all", c.Name,
                        keyed, pairwise, pairwise / keyed, groups,
                        groups == reference ? "" : "  (differs from the rule!)");
        }
    return 0;
}
