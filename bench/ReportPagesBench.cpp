// Every report page and analytics page built as a user builds it, in the
// program's main window (offscreen, 1920 by 1080) on a hotel of 500 rooms,
// 30,000 clients and 50,000 orders over the year around today, each order
// with its accommodation line, a service line and (eight in ten) a payment
// by cash, card or transfer; 3,000 expenses and 20,000 calls beside them.
// Each page is opened from the section tree and built twice: for the last
// year by day, and for "Все данные" (the data's whole span). A build is
// timed from the command to its settled screen: the page's build, then the
// events it posted and the paint of the page. Then 50,000 more orders make
// 100,000, and the page "Заказы" is built over all of them.
//
//   bench_ReportPagesBench [rounds] [caption ...]   (5 rounds by default)
//
// Each figure is the median of the rounds, the best beside it, and the rows
// the build made (the records of the page's grids) beside that. Captions
// given, only the pages whose caption holds one of them are built (the
// 100,000 orders only for "Заказы").
//
// The goals: a page for a year by day within 1 s, "Все данные" within 3 s,
// "Заказы" at 100,000 orders within 1 s. Run it pinned as users' two-core
// machines are: taskset -c 0,1.
#include "BenchTiming.h"
#include "BenchAccount.h"
#include "BenchProgram.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/reports/analytics/unReportOldSubForm.h"
#include "forms/reports/unReportSubForm.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unPromoCodesTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int RpRooms = 500;
constexpr int RpClients = 30000;
constexpr int RpOrders = 50000;
constexpr int RpServices = 12;
constexpr int RpExpenses = 3000;
constexpr int RpCalls = 20000;
constexpr int RpBatches = 50;
const QString RpAccount = QStringLiteral("Hotel");

template <class F> TID RpAdd(TTlmTable *ATable, F &&ASet)
{
    TTableUpdateLock lock(ATable, true);
    ATable->Append();
    ASet();
    ATable->Post();
    return ATable->Cur();
}

struct TRpHotel {
    TIDs Rooms, Clients, Services, ExpenseTypes;
};

// Orders AFirst to ALast (exclusive) of ACount over the year up to two
// months ahead of today, in batches of transactions.
void RpAddOrders(TTlmDataBase *ADataBase, const TRpHotel &AHotel, int AFirst, int ALast, int ACount,
                 QRandomGenerator &ARandom)
{
    auto pick = [&](int AMax) { return int(ARandom.bounded(AMax)); };
    const TDateTime today = LocalDateToday();
    TOrdersTable *orders = Orders();
    TOrderLivingTable *living = OrderLiving();
    auto *services = static_cast<TCustomServiceJobsTable *>(OrderServicesTable);
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    const int batch = std::max(1, (ALast - AFirst) / RpBatches);
    for (int from = AFirst; from < ALast; from += batch)
        RunAtomicTransaction(ADataBase, etpNormal, [&] {
            for (int o = from; o < std::min(ALast, from + batch); ++o) {
                const TDateTime start =
                    today - 300 + std::floor(360.0 * (o % ACount) / ACount) + pick(20);
                const int nights = 1 + pick(7);
                const qint64 dayPrice = 2000 + 500 * pick(8);
                const TID room = AHotel.Rooms[pick(RpRooms)];
                const TID client = AHotel.Clients[pick(RpClients)];
                const bool paid = start <= today ? pick(10) < 9 : pick(10) < 3;
                const int state = pick(50) == 0             ? osCancelled
                                  : start + nights <= today ? osDeparted
                                  : start <= today          ? osLiving
                                                            : osReserved;
                const TMoney service = TMoney::FromInt(300 * (1 + pick(4)));
                const TMoney price = TMoney::FromInt(dayPrice * nights) + service;
                const TID id = RpAdd(orders, [&] {
                    orders->State()->SetValue(state);
                    orders->DateFrom()->SetValue(start);
                    orders->DateTo()->SetValue(start + nights);
                    orders->Locations()->SetValue(TIDs{room});
                    orders->Clients()->SetValue(TIDs{client});
                    orders->Price()->SetValue(price);
                    orders->PriceReceived()->SetValue(paid ? price : TMoney());
                    orders->Places()->SetValue(1 + pick(2));
                    orders->Key()->SetValue(QString::number(100000 + o));
                    orders->CreateDateTime()->SetValue(start - pick(30) + 0.5);
                });
                RpAdd(living, [&] {
                    living->OrderID()->SetValue(id);
                    living->LocationID()->SetValue(room);
                    living->FromDate()->SetValue(start);
                    living->Count()->SetValue(nights);
                    living->Price()->SetValue(TMoney::FromInt(dayPrice));
                });
                RpAdd(services, [&] {
                    services->Order()->SetValue(id);
                    services->Service()->SetValue(AHotel.Services[pick(RpServices)]);
                    services->Price()->SetValue(service);
                    services->Count()->SetValue(1);
                    services->Summ()->SetValue(service);
                });
                if (paid)
                    RpAdd(cashbox, [&] {
                        cashbox->Client()->SetValue(client);
                        cashbox->Order()->SetValue(id);
                        cashbox->Money()->SetValue(price);
                        cashbox->CashMode()->SetValue(pick(3));
                        cashbox->CreateDateTime()->SetValue(std::min(start, today) + 0.5);
                    });
            }
        });
}

TDataBaseAccount *RpMakeAccount()
{
    TTlmTableInitialValues values;
    values.DataBaseCaption = QStringLiteral("Гостиница");
    TIntegerDynArray modules = CommaTextToModuleCodes(QStringLiteral("Recommended"));
    modules << ModuleExpenses << ModuleBudget << ModulePhone << ModulePromoCodes << ModulePartners
            << ModulePromouters << ModuleServices << ModuleClients << ModuleCashbox;
    values.Modules = ModuleCodesToCommaText(modules);
    return BenchLocalAccount(RpAccount, values);
}

void RpMakeHotel(TTlmDataBase *ADataBase, TRpHotel &AHotel, QRandomGenerator &ARandom)
{
    auto pick = [&](int AMax) { return int(ARandom.bounded(AMax)); };
    const TDateTime today = LocalDateToday();
    TRoomTypesTable *types = RoomTypes();
    TRoomsTable *rooms = Rooms();
    TClientsTable *clients = Clients();
    RunAtomicTransaction(ADataBase, etpNormal, [&] {
        TIDs typeIDs;
        for (int t = 0; t < 4; ++t)
            typeIDs << RpAdd(types, [&] {
                types->NameField()->SetValue(QStringLiteral("Категория %1").arg(t + 1));
                types->ActualFrom()->SetValue(today - 400);
            });
        for (int r = 0; r < RpRooms; ++r)
            AHotel.Rooms << RpAdd(rooms, [&] {
                rooms->NameField()->SetValue(QString::number(100 * (1 + r / 25) + r % 25));
                rooms->RoomType()->ID()->SetValue(typeIDs[r % 4]);
                rooms->Places()->SetValue(1 + r % 4);
                rooms->ActualFrom()->SetValue(today - 400);
            });
        if (auto *services = static_cast<TServicesTable *>(ServicesTable))
            for (int s = 0; s < RpServices; ++s)
                AHotel.Services << RpAdd(services, [&] {
                    services->NameField()->SetValue(QStringLiteral("Услуга %1").arg(s + 1));
                });
        auto *expenseTypes = static_cast<TExpenseTypesTable *>(ExpenseTypesTable);
        for (const char *name : {"Ремонт", "Связь", "Уборка"})
            AHotel.ExpenseTypes << RpAdd(expenseTypes, [&] {
                expenseTypes->NameField()->SetValue(QString::fromUtf8(name));
            });
        // The version check stays off: nothing leaves the machine.
        TGenTable *gen = Gen();
        TTableUpdateLock lock(gen, true);
        gen->Edit();
        gen->AppCheckNewVersion()->SetValue(1);
        gen->Post();
    });
    for (int b = 0; b < 10; ++b)
        RunAtomicTransaction(ADataBase, etpNormal, [&] {
            for (int c = b * RpClients / 10; c < (b + 1) * RpClients / 10; ++c)
                AHotel.Clients << RpAdd(clients, [&] {
                    clients->NameField()->SetValue(QStringLiteral("Клиент %1").arg(c));
                });
        });
    RpAddOrders(ADataBase, AHotel, 0, RpOrders, RpOrders, ARandom);
    RunAtomicTransaction(ADataBase, etpNormal, [&] {
        auto *expenses = static_cast<TCustomExpensesTable *>(ExpensesTable);
        for (int e = 0; e < RpExpenses; ++e)
            RpAdd(expenses, [&] {
                expenses->DateTime()->Date()->SetValue(today - 300 + pick(360));
                expenses->Count()->SetValue(1);
                expenses->Price()->SetValue(TMoney::FromInt(500 + 100 * pick(50)));
                expenses->ExpenseType()->SetValue(AHotel.ExpenseTypes[pick(3)]);
            });
    });
    auto *calls = static_cast<TPhoneCallsTable *>(PhoneCallsTable);
    for (int b = 0; b < 4; ++b)
        RunAtomicTransaction(ADataBase, etpNormal, [&] {
            for (int c = 0; c < RpCalls / 4; ++c)
                RpAdd(calls, [&] {
                    calls->DateTime()->SetValueLocal(today - 300 + pick(360) + pick(1440) / 1440.0);
                    calls->Incoming()->SetValue(pick(3) != 0);
                    calls->Answered()->SetValue(pick(5) != 0);
                    calls->Duration()->SetValue(pick(600));
                    calls->UserAccount()->SetValue(QStringLiteral("operator%1").arg(pick(6)));
                });
        });
}

// Lets the page's posted work run and its window paint: what the user waits
// for after the command.
void RpSettle(QWidget *AWindow)
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    AWindow->grab();
    QApplication::processEvents();
}

// The pages of a section header, by caption.
QList<TViewItem *> RpPages(TMainForm &AWindow, const QString &AHeader)
{
    QList<TViewItem *> items;
    TViewNode *header = AWindow.ViewsContainer()->FindNode(AHeader);
    for (TNode *sub = header ? header->FirstSub() : nullptr; sub; sub = sub->NextSibling())
        items << static_cast<TViewNode *>(sub)->Item();
    return items;
}

QWidget *RpOpen(TMainForm &AWindow, TViewItem *AItem)
{
    AWindow.NavigateToItem(true, false, {}, {}, AItem, false);
    QApplication::processEvents();
    QWidget *form = AWindow.ActiveTabForm() ? AWindow.ActiveTabForm()->Form() : nullptr;
    if (auto *tree = dynamic_cast<TTreeSheetSubForm *>(form))
        form = tree->ActiveForm();
    return form;
}

// The period of a report page's rows: the last year (the page's step set to
// days), or every date.
void RpSetReportPeriod(TReportSubForm *APage, bool AAll)
{
    const TDateTime today = LocalDateToday();
    const QList<QPair<TEditWrap *, TEditWrap *>> rows = {
        {APage->OnPeriodStartEdit(), APage->OnPeriodFinishEdit()},
        {APage->OnCreatePeriodStartEdit(), APage->OnCreatePeriodFinishEdit()}};
    for (const auto &[start, finish] : rows) {
        if (!start)
            continue;
        if (AAll) {
            APage->ChooseQuickPeriod(start, 1);
        } else {
            start->SetValue(DateToText(today - 364));
            finish->SetValue(DateToText(today));
        }
    }
    if (APage->PeriodStepCombo())
        APage->PeriodStepCombo()->SetItemIndex(0);
}

void RpSetAnalyticsPeriod(Analytics::TReportOldSubForm *APage, bool AAll)
{
    if (APage->FastFiltersBar()->Count() == 0)
        return;
    auto *filter = new TDateGridFilter(gfkUser);
    if (AAll) {
        filter->SetDateFastFilter(TPeriodKind(1));
    } else {
        const TDateTime today = LocalDateToday();
        filter->SetCustomPeriod({today - 364, today});
    }
    APage->FastFiltersBar()->Items(0)->ApplyFilter(filter);
}

struct TRpTimes {
    double MedianMs = 0;
    double BestMs = 0;
};

struct TRpFigure {
    QString Name;
    TRpTimes Times;
    double GoalMs = 0;
    qint64 Rows = -1; // the rows the build made (its grids' records; -1: no grid)
};

// The rows a report page's last build made: the records of its grids'
// tables (a page of charts alone has none: -1).
qint64 RpBuiltRows(TReportSubForm *APage)
{
    qint64 rows = -1;
    for (int i = 0; i < APage->ItemCount(); ++i)
        if (auto *grid = dynamic_cast<TGridReportItem *>(APage->Items(i)); grid && grid->Table())
            rows = std::max<qint64>(rows, 0) + grid->Table()->RecordCount();
    return rows;
}

// A page whose build fails (a page that needs a server the hotel has not
// set) has its error instead of times.
TRpTimes RpTime(int ARounds, QWidget *AWindow, const std::function<void()> &ABuild, QString &AError)
{
    std::vector<double> times;
    try {
        for (int r = 0; r < ARounds; ++r)
            times.push_back(BenchBestMs(1, [&] {
                ABuild();
                RpSettle(AWindow);
            }));
    } catch (const std::exception &e) {
        AError = ExceptionText(e);
        return {};
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

void RpPrint(const TRpFigure &AFigure, const QString &AError)
{
    if (!AError.isEmpty())
        std::printf("%-60s not built: %s\n", AFigure.Name.toUtf8().constData(),
                    AError.toUtf8().constData());
    else
        std::printf("%-60s %8.0f ms  (best %.0f, goal <= %.0f) %10s%s\n",
                    AFigure.Name.toUtf8().constData(), AFigure.Times.MedianMs, AFigure.Times.BestMs,
                    AFigure.GoalMs,
                    AFigure.Rows < 0 ? "" : qPrintable(QStringLiteral("%1 rows").arg(AFigure.Rows)),
                    AFigure.Times.MedianMs <= AFigure.GoalMs ? "" : "  OVER");
    std::fflush(stdout);
}

// Whether the page is one of those asked for (every page when none are).
bool RpWanted(const QStringList &ACaptions, const QString &ACaption)
{
    if (ACaptions.isEmpty())
        return true;
    for (const QString &caption : ACaptions)
        if (ACaption.contains(caption))
            return true;
    return false;
}

int RpRun(int ARounds, const QStringList &ACaptions)
{
    TDataBaseAccount *account = RpMakeAccount();
    TMainForm window;
    window.resize(1920, 1080);
    window.Start();
    window.show();
    const TTlmTableInitialValues values;
    window.TrySetWorkingMode(account, values.Login, values.Password);
    TTlmDataBase *db = window.DataBase();
    if (!db || window.AppMode() != amWorking) {
        std::fprintf(stderr, "the hotel's account did not open\n");
        return 1;
    }
    window.ClearTabsAndForms(false);
    QRandomGenerator random(2026);
    TRpHotel hotel;
    QElapsedTimer made;
    made.start();
    RpMakeHotel(db, hotel, random);
    std::printf("made %d rooms, %d clients, %d orders with lines and payments, %d expenses, %d "
                "calls in %.1f s\n",
                RpRooms, RpClients, RpOrders, RpExpenses, RpCalls, made.elapsed() / 1000.0);
    if (QFile load(QStringLiteral("/proc/loadavg")); load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());

    bool met = true;
    QString error;
    const auto report = [&](const TRpFigure &AFigure) {
        RpPrint(AFigure, error);
        met &= error.isEmpty() && AFigure.Times.MedianMs <= AFigure.GoalMs;
        error.clear();
    };
    for (TViewItem *item : RpPages(window, QStringLiteral("Отчеты"))) {
        if (!RpWanted(ACaptions, item->Caption()))
            continue;
        auto *page = dynamic_cast<TReportSubForm *>(RpOpen(window, item));
        if (!page)
            continue;
        for (const bool all : {false, true}) {
            RpSetReportPeriod(page, all);
            report({QStringLiteral("Отчеты / %1, %2")
                        .arg(item->Caption(),
                             all ? QStringLiteral("Все данные") : QStringLiteral("год по дням")),
                    RpTime(
                        ARounds, &window, [&] { page->Refresh(); }, error),
                    all ? 3000.0 : 1000.0, RpBuiltRows(page)});
        }
    }
    for (TViewItem *item : RpPages(window, QStringLiteral("Аналитика"))) {
        if (!RpWanted(ACaptions, item->Caption()))
            continue;
        auto *page = dynamic_cast<Analytics::TReportOldSubForm *>(RpOpen(window, item));
        if (!page)
            continue;
        for (const bool all : {false, true}) {
            RpSetAnalyticsPeriod(page, all);
            report({QStringLiteral("Аналитика / %1, %2")
                        .arg(item->Caption(),
                             all ? QStringLiteral("Все данные") : QStringLiteral("год по дням")),
                    RpTime(
                        ARounds, &window, [&] { page->Refresh(); }, error),
                    all ? 3000.0 : 1000.0});
        }
    }

    // "Заказы" at 100,000 orders, over all of them.
    if (!RpWanted(ACaptions, QStringLiteral("Заказы"))) {
        window.SetTerminatingMode();
        window.close();
        return met ? 0 : 1;
    }
    window.ClearTabsAndForms(false);
    RpAddOrders(db, hotel, RpOrders, 2 * RpOrders, RpOrders, random);
    for (TViewItem *item : RpPages(window, QStringLiteral("Отчеты")))
        if (item->Caption() == QStringLiteral("Заказы"))
            if (auto *page = dynamic_cast<TReportSubForm *>(RpOpen(window, item))) {
                RpSetReportPeriod(page, true);
                report({QStringLiteral("Отчеты / Заказы at 100,000 orders, Все данные"),
                        RpTime(
                            ARounds, &window, [&] { page->Refresh(); }, error),
                        1000.0, RpBuiltRows(page)});
            }
    window.SetTerminatingMode();
    window.close();
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QStringList captions;
    for (int a = 2; a < argc; ++a)
        captions << QString::fromLocal8Bit(argv[a]);
    return BenchProgramMain(argv[0],
                            [&](const QString &) { return RpRun(rounds, captions); });
}
