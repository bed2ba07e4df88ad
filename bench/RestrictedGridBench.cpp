// The orders grid of a user whose view of orders is restricted (own orders,
// created within a year, an execution period around today, a required and an
// excluded mark, alternative marks) against the same grid of an unrestricted
// user, in one run: 100,000 orders, the first fill of the grid. Prints the
// ratio, which must stay at most 1.5.
#include "../tests/model/CashboxFixture.h"
#include "../tests/model/TestUserSession.h"
#include "BenchTiming.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

// Fills one database with generated orders, then times the same grid fill over it twice, without
// and with access limits. The session holds the limits and a flag that decides whether tables get
// to see them. Each change of the flag is followed by UpdateAccessByUser on the orders table
// before anything else uses it. The exit code is 0 when the ratio meets the goal, otherwise 1.
constexpr int RgbOrders = 100000;

class RgbSession : public TestUserSession
{
public:
    TAccessItemAddits Read;
    bool Restricted = false;
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override
    {
        // The table argument is ignored, so while the flag is set every table that asks gets the
        // same limits; null stands for the unrestricted user.
        return Restricted ? &Read : nullptr;
    }
};

// The grid is set up once, outside the timed lambda, so only Fill counts. ANodes is read after the
// last round.
double RgbFillMs(TTlmTable *AOrders, int ARounds, int &ANodes)
{
    TGridCore grid;
    grid.InitializeEx({}, AOrders, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid.SetFormShowing(true);
    const double best = BenchBestMs(ARounds, [&] { grid.Fill(false); });
    ANodes = grid.Model().NodeCount();
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TTlmCustomTable::SetMarksTableClass(TableCreatorOf<MarksTestTable>());
    RgbSession session;
    CashboxDataBase db;
    TOrdersTable *orders = db.orders;
    const TDateTime today = LocalDateToday();
    const TID room = db.RoomOf(QStringLiteral("B1"));
    const TID ann = db.AddNamed(db.persons, QStringLiteral("Анна"));
    const TID bob = db.AddNamed(db.persons, QStringLiteral("Борис"));
    TTlmTable *marks = orders->MarksTable();
    const TID red = marks ? AddRecord(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Красная")); }) : TID();
    const TID blue = marks ? AddRecord(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Синяя")); }) : TID();
    const TID green = marks ? AddRecord(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Зеленая")); }) : TID();
    // Each pass writes a full 1000 orders in its own transaction, so RgbOrders must stay a
    // multiple of 1000 or the last pass would overshoot it.
    for (int done = 0; done < RgbOrders; done += 1000) {
        db.BeginTransaction(etpNormal);
        orders->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            orders->Append();
            orders->Key()->SetValue(QString::number(100000 + i));
            orders->State()->SetValue(i % 5);
            // Starts run from today - 200 to today + 199: order 57 gives 399, the latest day, and
            // order 58 wraps to 406 % 400 = 6, or today - 194.
            const TDateTime from = today - 200 + (i * 7) % 400;
            orders->DateFrom()->SetValue(from);
            orders->DateTo()->SetValue(from + 1 + i % 14);
            orders->Locations()->SetValue({room});
            if (orders->CreateDateTime())
                orders->CreateDateTime()->Date()->SetValue(today - (i * 3) % 500);
            // Every third order, from order 0 on, is Bob's; the other two thirds are Ann's, the
            // session's employee below.
            if (orders->OwnerEmployee())
                orders->OwnerEmployee()->ID()->SetValue(i % 3 ? ann : bob);
            // Of four orders in a row, the first has the required mark, the second both the
            // required and the excluded one, and the last two just the alternative.
            if (orders->Marks() && marks)
                orders->Marks()->SetValue(i % 4 == 0 ? TIDs{red} : i % 4 == 1 ? TIDs{blue, red} : TIDs{green});
            orders->Post();
        }
        orders->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
        db.Log.clear();
    }
    session.Employee = ann;
    session.Read.OwnerOnly = true;
    session.Read.CreateDateOnly = 11;
    session.Read.ExecutionPeriod = true;
    session.Read.ExecutionDaysBefore = 30;
    session.Read.ExecutionDaysAfter = 30;
    session.Read.MarkOnly = red;
    session.Read.ExceptMark = blue;
    session.Read.OrMarks = {green};

    int freeNodes = 0, restrictedNodes = 0;
    const double free = RgbFillMs(orders, 5, freeNodes);
    session.Restricted = true;
    orders->UpdateAccessByUser();
    const double restricted = RgbFillMs(orders, 5, restrictedNodes);
    session.Restricted = false;
    orders->UpdateAccessByUser();
    std::printf("orders %d, unrestricted fill %.1f ms (%d rows), restricted fill %.1f ms (%d rows), "
                "ratio %.2f (goal <= 1.5)\n",
                RgbOrders, free, freeNodes, restricted, restrictedNodes, restricted / free);
    TTlmCustomTable::SetMarksTableClass(nullptr);
    // Exactly 1.5 still passes: 40 ms against 60 ms returns 0.
    return restricted / free <= 1.5 ? 0 : 1;
}
