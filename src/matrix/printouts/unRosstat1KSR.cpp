/*
 * Counts guests and writes the form in two separate steps: a pass over the orders fills a plain
 * struct, and a writer then puts that struct into fixed cells. Counting moves the current record
 * of the shared orders and clients tables, so it holds read locks on both until it returns. The
 * interactive entry point asks for a template, opens it and runs both steps under a progress
 * window, which is hidden after success and failure alike.
 */
#include "matrix/printouts/unRosstat1KSR.h"

#include "base/process/cuProgress.h"
#include "documents/unExcelWriter.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace
{

constexpr int kRkProgressImage = 149;

bool RkActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// The country of a foreigner: the registration address's, else the actual
// one's.
QString RkCountry(TClientsTable *AClients)
{
    QString country = AClients->YAddr() ? AClients->YAddr()->Country()->Value().trimmed() : QString();
    // Values are trimmed first, so a country made of spaces alone also falls through to the second
    // address.
    if (country.isEmpty() && AClients->LAddr())
        country = AClients->LAddr()->Country()->Value().trimmed();
    return country;
}

void RkPut(TExcelWriter *AWriter, const char *ACol, int ARow, qint64 AValue)
{
    AWriter->Put(QString::fromLatin1(ACol), ARow, TVariant(AValue));
}

} // namespace

// Upper bounds are inclusive and the first match wins: 28 days give 4, 29 give 5 and 183 give 7.
// The result indexes Stays, so it must stay within 0 to 7.
int Rosstat1KSRStayClass(int ADays)
{
    if (ADays <= 0)
        return 0;
    if (ADays <= 4)
        return 1;
    if (ADays <= 7)
        return 2;
    if (ADays <= 14)
        return 3;
    if (ADays <= 28)
        return 4;
    if (ADays <= 90)
        return 5;
    if (ADays <= 182)
        return 6;
    return 7;
}

TRosstat1KSRCounts CountRosstat1KSR(const TDatePeriod &APeriod)
{
    TRosstat1KSRCounts counts;
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();
    if (!RkActive(orders) || !RkActive(clients))
        return counts;
    // The finish becomes exclusive: 1 to 31 May turns into 1 May to 1 June. A stay from 30 May to
    // 3 June is then cut to 30 May to 1 June and counts 2 days.
    const TDatePeriod period{DateOf(APeriod.Start), DateOf(APeriod.Finish) + 1};
    QHash<QString, int> countryIndex;
    TTableReadLock clientsLock(clients);
    TTableReadLock ordersLock(orders);
    for (qint32 row = 0; row < orders->RecordCount(); ++row) {
        orders->SetCurrentRecordIndex(row);
        const int state = orders->State()->Value();
        if ((state != osLiving && state != osDeparted) || orders->DateFrom()->IsNull() ||
            orders->DateTo()->IsNull() || orders->Clients()->IsNull())
            continue;
        const TDateTimePeriod stay = orders->CurrentPeriod();
        const TDateTime from = std::max(DateOf(stay.Start), period.Start);
        const TDateTime to = std::min(DateOf(stay.Finish), period.Finish);
        if (from >= to)
            continue;
        // Adding 0.5 before the cast rounds to the nearest day, as the difference is a
        // floating-point number.
        const int days = int(to - from + 0.5);
        // The set is new for each order: a guest listed twice in one order counts once, but a
        // guest of two orders counts in both.
        QSet<TID> counted;
        for (const TID &client : orders->Clients()->Value()) {
            // Locate also moves the clients table to this guest, and the reads below rely on that.
            if (counted.contains(client) || !clients->Locate(client) || clients->IsCompany()->Value())
                continue;
            counted.insert(client);
            const int f = clients->IsForeign()->Value() ? 1 : 0;
            ++counts.Persons[f];
            counts.Days[f] += days;
            // Guests without a birthday count in the totals only, so the age groups may add up to
            // less.
            if (!clients->Birthday()->IsNull()) {
                const int age = int(clients->Age()->Value());
                const int group = age <= 17 ? 0 : (age < 55 ? 1 : 2);
                ++counts.PersonsByAge[f][group];
                counts.DaysByAge[f][group] += days;
            }
            if (f == 1) {
                const QString country = RkCountry(clients);
                if (!country.isEmpty()) {
                    const QString key = country.toLower();
                    // Maps the lowercase name to a position in Countries. Positions hold because
                    // the list only grows until the loop ends; sorting must wait until then.
                    auto found = countryIndex.constFind(key);
                    if (found == countryIndex.cend()) {
                        found = countryIndex.insert(key, int(counts.Countries.size()));
                        counts.Countries.append({country, 0});
                    }
                    ++counts.Countries[found.value()].second;
                }
            }
            // The class follows the days inside the period, not the whole stay.
            ++counts.Stays[f][Rosstat1KSRStayClass(days)];
        }
    }
    std::stable_sort(counts.Countries.begin(), counts.Countries.end(), [](const auto &A, const auto &B) {
        return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
    });
    return counts;
}

void WriteRosstat1KSR(TExcelWriter *AWriter, const TRosstat1KSRCounts &ACounts)
{
    if (!AWriter || !AWriter->HasDocument())
        return;
    AWriter->SetActiveSheetIndex(2);
    const char *const ageCols[] = {"CR", "DL", "EF"};
    // Fills one row: the total in BW and the three age groups in the columns of ageCols.
    const auto line = [&](int ARow, qint64 ATotal, const std::array<qint64, 3> &AByAge) {
        RkPut(AWriter, "BW", ARow, ATotal);
        for (int g = 0; g < 3; ++g)
            RkPut(AWriter, ageCols[g], ARow, AByAge[size_t(g)]);
    };
    const auto sum = [](const std::array<qint64, 3> &A, const std::array<qint64, 3> &B) {
        return std::array<qint64, 3>{A[0] + B[0], A[1] + B[1], A[2] + B[2]};
    };
    line(17, ACounts.Days[0] + ACounts.Days[1], sum(ACounts.DaysByAge[0], ACounts.DaysByAge[1]));
    line(18, ACounts.Days[0], ACounts.DaysByAge[0]);
    line(20, ACounts.Days[1], ACounts.DaysByAge[1]);
    line(21, ACounts.Persons[0] + ACounts.Persons[1],
         sum(ACounts.PersonsByAge[0], ACounts.PersonsByAge[1]));
    line(22, ACounts.Persons[0], ACounts.PersonsByAge[0]);
    line(24, ACounts.Persons[1], ACounts.PersonsByAge[1]);

    AWriter->SetActiveSheetIndex(3);
    for (int i = 0; i < std::min<int>(20, int(ACounts.Countries.size())); ++i) {
        // At most twenty countries are written, in two blocks of ten rows: index 13 goes to row 9,
        // columns BU and DL.
        const int row = 6 + i % 10;
        AWriter->Put(i < 10 ? QStringLiteral("A") : QStringLiteral("BU"), row,
                     TVariant(ACounts.Countries[i].first));
        RkPut(AWriter, i < 10 ? "AR" : "DL", row, ACounts.Countries[i].second);
    }
    // One column per stay class, in class order; row 35 is for index 0 and row 36 for index 1.
    const char *const stayCols[] = {"AJ", "AW", "BJ", "BX", "CL", "CZ", "DN", "EB"};
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 8; ++c)
            RkPut(AWriter, stayCols[c], 35 + f, ACounts.Stays[size_t(f)][size_t(c)]);
    AWriter->SetActiveSheetIndex(0);
}

void DoPrintRosstat1KSR(TExcelWriter *AWriter, const TDatePeriod &APeriod)
{
    WriteRosstat1KSR(AWriter, CountRosstat1KSR(APeriod));
}

void PrintRosstat1KSR(const TDatePeriod &APeriod)
{
    TTemplateGroup *group = Templates().NeedGroup(QStringLiteral("Rosstat1KSR"));
    QString file;
    if (!group->AskUserTemplateFile(QString(), file))
        return;
    file = Templates().DecodeUserTemplateFile(file);
    TProgress::Show(QString(), TProgressOptions(poShowImmediately) | poAllowCancel,
                    Global() ? Global()->iml16() : nullptr, kRkProgressImage);
    TProgress::SetProgress(QStringLiteral("Форма 1-КСР для Росстат..."));
    try {
        TExcelWriter excel(DefaultExcelWriterMode(), file);
        // Cancelling is checked once, after the writer is created and before counting starts.
        if (!TProgress::Cancelled())
            DoPrintRosstat1KSR(&excel, APeriod);
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}
