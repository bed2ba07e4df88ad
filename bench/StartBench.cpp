// The start of the program and the desk's everyday moves on a real hotel's
// size: 500 rooms, 30,000 clients and 50,000 orders over the year around
// today (each with its accommodation line, eight in ten with a payment),
// made once through the program's own tables in a local account of a work
// folder and compacted. Each start runs in a fresh process of this program on
// a copy of the work folder, under the offscreen platform, as the program
// starts: Qt and the registrations, the settings and the log, the login
// window, the login (account opening, user session, tables and settings,
// views and the tree, actions and timers), the chessboard's fill and its
// first paint. Each phase prints with its wall and CPU time and the memory
// after it (resident, and the peak), so that a regression shows where it
// came from. Then, in the same process: the chessboard's zoom steps (to the
// last repaint), the order dialog opened on a bar (to its first paint) and
// the first opening of each section of the tree.
//
//   bench_StartBench [folder] [runs] [--lines]
//
// The folder keeps the hotel for the next run (a temporary one by default);
// five runs by default; "--lines" prints every line of the program's log
// with its time, CPU time and memory, to see where a phase's time goes.
//
// The figures are the best of the runs by the start's total, the medians
// beside; run it pinned as users' two-core machines are: taskset -c 0,1.
#include "unProgramParts.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuLogObserver.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/edit/unEditForm.h"
#include "matrix/panel/unOrderMatrixSubForm.h"
#include "model/money/unCashboxTables.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace
{

constexpr int SbRooms = 500;
constexpr int SbClients = 30000;
constexpr int SbOrders = 50000;
constexpr int SbBatches = 100;
const QString SbAccount = QStringLiteral("Hotel");
const QSize SbWindow(1920, 1080);

// ---- the clock and the meters, in the start's process

qint64 gSbSpawnNs = 0; // the parent's monotonic clock when it started this process

qint64 SbMonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SbCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

qint64 SbPeakKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
}

qint64 SbResidentKB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The end of a phase: its name, the wall time since the process was asked
// for, the CPU time, the memory.
void SbMark(const char *APhase)
{
    std::printf("PHASE\t%s\t%.1f\t%.1f\t%lld\t%lld\n", APhase,
                double(SbMonotonicNs() - gSbSpawnNs) / 1e6, SbCpuMs(),
                static_cast<long long>(SbResidentKB()), static_cast<long long>(SbPeakKB()));
    std::fflush(stdout);
}

void SbStep(const QString &AName, double AMs)
{
    std::printf("STEP\t%s\t%.1f\n", AName.toUtf8().constData(), AMs);
    std::fflush(stdout);
}

bool gSbLines = false; // every log line printed with its time and memory

// The program's own log lines end the phases of the login.
void SbLogLine(char, const QString &AText)
{
    if (gSbLines)
        std::printf("%9.1f ms %9.1f cpu %7.1f MB  %s\n",
                    double(SbMonotonicNs() - gSbSpawnNs) / 1e6, SbCpuMs(),
                    double(SbResidentKB()) / 1024, AText.left(100).toUtf8().constData());
    static const struct {
        const char16_t *Prefix;
        const char *Phase;
    } phases[] = {
        {u"SetWorkingModeForCurrentUser.Begin", "account opening"},
        {u"Initializing", "user session"},
        {u"ViewsContainer", "tables and settings"},
        {u"InitActions", "views and the tree"},
        {u"SetWorkingModeForCurrentUser.End", "actions, timers, session"},
    };
    for (const auto &p : phases)
        if (AText == QStringView(p.Prefix))
            SbMark(p.Phase);
}

// Message boxes answered No or Cancel (a section that asks is measured
// without its question); the cursor left alone.
class TSbBoxes : public TSystemUIHandler
{
public:
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &, const QString &, int AFlags) override
    {
        return (AFlags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
};

// Paint events of the application, and the first paint of a record window
// (which is then closed as without a change).
class TSbPaints : public QObject
{
public:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Paint) {
            ++Count;
            if (auto *widget = qobject_cast<QWidget *>(AWatched))
                if (auto *form = qobject_cast<TEditForm *>(widget->window());
                    form && WatchEditForm && !EditFormPainted) {
                    EditFormPainted = true;
                    EditFormPaintedNs = SbMonotonicNs();
                    QTimer::singleShot(0, form, [form] { form->ForceClose(); });
                }
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
    qint64 Count = 0;
    bool WatchEditForm = false;
    bool EditFormPainted = false;
    qint64 EditFormPaintedNs = 0;
};

// Events handled until a round paints nothing more.
void SbSettle(TSbPaints &APaints)
{
    for (int round = 0; round < 50; ++round) {
        const qint64 before = APaints.Count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (round > 0 && APaints.Count == before)
            return;
    }
}

TDataBaseAccount *SbFindAccount()
{
    TDataBaseAccounts &accounts = Global()->DataBaseAccounts();
    for (int i = 0; i < accounts.Count(); ++i)
        if (!accounts.Items(i)->IsInside() &&
            accounts.Items(i)->KeyInfo().DataBaseName == SbAccount)
            return accounts.Items(i);
    return nullptr;
}

template <class F> TID SbAdd(TTlmTable *ATable, F &&ASet)
{
    TTableUpdateLock lock(ATable, true);
    ATable->Append();
    ASet();
    ATable->Post();
    return ATable->Cur();
}

// ---- the hotel, made once

int SbMake()
{
    TKeyInfo info;
    info.Server.Host = rhLocal;
    info.DataBaseName = SbAccount;
    TDataBaseAccounts &accounts = Global()->DataBaseAccounts();
    TDataBaseAccount *account =
        accounts.AddUserKey(MakeAccountKey(info), info, {}, QStringLiteral("Гостиница"));
    accounts.SaveUserKeys();
    TTlmTableInitialValues values;
    values.DataBaseCaption = QStringLiteral("Гостиница");
    WriteFirstTransaction(account->Path(), values);

    TMainForm window;
    window.resize(SbWindow);
    window.Start();
    window.TrySetWorkingMode(account, values.Login, values.Password);
    TTlmDataBase *db = window.DataBase();
    if (!db || window.AppMode() != amWorking) {
        std::fprintf(stderr, "the hotel's account did not open\n");
        return 1;
    }
    // No page is open while the hotel is made: a grid over the orders would
    // sort itself again after every transaction.
    window.ClearTabsAndForms(false);
    QRandomGenerator random(2026);
    auto pick = [&](int AMax) { return int(random.bounded(AMax)); };
    const TDateTime today = LocalDateToday();

    TRoomTypesTable *types = RoomTypes();
    TRoomsTable *rooms = Rooms();
    TClientsTable *clients = Clients();
    TOrdersTable *orders = Orders();
    TOrderLivingTable *living = OrderLiving();
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    TIDs typeIDs, roomIDs, clientIDs;
    RunAtomicTransaction(db, etpNormal, [&] {
        for (int t = 0; t < 4; ++t)
            typeIDs << SbAdd(types, [&] {
                types->NameField()->SetValue(QStringLiteral("Категория %1").arg(t + 1));
            });
        for (int r = 0; r < SbRooms; ++r)
            roomIDs << SbAdd(rooms, [&] {
                rooms->NameField()->SetValue(QString::number(100 * (1 + r / 25) + r % 25));
                rooms->RoomType()->ID()->SetValue(typeIDs[r % 4]);
                rooms->Places()->SetValue(1 + r % 4);
            });
        // The version check stays off: nothing leaves the machine.
        TGenTable *gen = Gen();
        TTableUpdateLock lock(gen, true);
        gen->Edit();
        gen->AppCheckNewVersion()->SetValue(1);
        gen->Post();
    });
    static const char *const names[] = {"Иванов",  "Петров",  "Сидоров", "Кузнецов", "Смирнов",
                                        "Попов",   "Васильев", "Соколов", "Михайлов", "Новиков"};
    static const char *const first[] = {"Иван", "Пётр", "Анна", "Мария", "Сергей", "Ольга"};
    for (int b = 0; b < SbBatches; ++b)
        RunAtomicTransaction(db, etpNormal, [&] {
            for (int c = b * SbClients / SbBatches; c < (b + 1) * SbClients / SbBatches; ++c)
                clientIDs << SbAdd(clients, [&] {
                    clients->NameField()->SetValue(QString::fromUtf8(names[pick(10)]) + u' ' +
                                                   QString::fromUtf8(first[pick(6)]) + u' ' +
                                                   QString::number(c));
                });
        });
    // The year up to two months ahead of today: the past ones departed, the
    // current ones living, the coming ones reserved.
    for (int b = 0; b < SbBatches; ++b)
        RunAtomicTransaction(db, etpNormal, [&] {
            for (int o = b * SbOrders / SbBatches; o < (b + 1) * SbOrders / SbBatches; ++o) {
                const TDateTime from = today - 300 + std::floor(360.0 * o / SbOrders) + pick(20);
                const int nights = 1 + pick(7);
                const qint64 dayPrice = 2000 + 500 * pick(8);
                const TID room = roomIDs[pick(SbRooms)];
                const TID client = clientIDs[pick(SbClients)];
                const bool paid = from <= today || pick(10) < 3;
                const int state = from + nights <= today ? osDeparted
                                                         : (from <= today ? osLiving : osReserved);
                const TMoney price = TMoney::FromInt(dayPrice * nights);
                const TID id = SbAdd(orders, [&] {
                    orders->State()->SetValue(state);
                    orders->DateFrom()->SetValue(from);
                    orders->DateTo()->SetValue(from + nights);
                    orders->Locations()->SetValue(TIDs{room});
                    orders->Clients()->SetValue(TIDs{client});
                    orders->Price()->SetValue(price);
                    orders->PriceReceived()->SetValue(paid ? price : TMoney());
                    orders->Places()->SetValue(1);
                    orders->Key()->SetValue(QString::number(100000 + o));
                });
                SbAdd(living, [&] {
                    living->OrderID()->SetValue(id);
                    living->LocationID()->SetValue(room);
                    living->FromDate()->SetValue(from);
                    living->Count()->SetValue(nights);
                    living->Price()->SetValue(TMoney::FromInt(dayPrice));
                });
                if (paid)
                    SbAdd(cashbox, [&] {
                        cashbox->Client()->SetValue(client);
                        cashbox->Order()->SetValue(id);
                        cashbox->Money()->SetValue(price);
                    });
            }
        });
    std::printf("made %lld rooms, %lld clients, %lld orders\n",
                static_cast<long long>(rooms->RecordCount()),
                static_cast<long long>(clients->RecordCount()),
                static_cast<long long>(orders->RecordCount()));
    window.SetTerminatingMode();
    window.close();
    return 0;
}

int SbCompact()
{
    TDataBaseAccount *account = SbFindAccount();
    if (!account)
        return 1;
    ApplicationSession()->SetSilent(true);
    return CompoundFolder(account->Path(), QStringLiteral("Data"), 0, 0, false, false) ? 0 : 1;
}

// ---- one start, and the moves after it

int SbStart(TSbPaints &APaints)
{
    TMainForm window;
    window.resize(SbWindow);
    window.Start();
    window.show();
    SbSettle(APaints);
    SbMark("login window");
    TDataBaseAccount *account = SbFindAccount();
    if (!account)
        return 1;
    const TTlmTableInitialValues values;
    window.TrySetWorkingMode(account, values.Login, values.Password);
    if (window.AppMode() != amWorking)
        return 1;
    SbMark("login's end");
    window.ShowMatrix(true, false);
    SbMark("chessboard's fill");
    SbSettle(APaints);
    SbMark("first paint");
    // The first timer's jobs (a second after the login) and the paints
    // they cause.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    SbSettle(APaints);
    SbMark("after the first timer");

    auto *panel = window.findChild<TOrderMatrixSubForm *>();
    if (!panel)
        return 1;
    // Zoom: every step out to the month overview, then in to the widest
    // days, each to its last repaint.
    auto timed = [&](auto &&AWork) {
        const qint64 start = SbMonotonicNs();
        AWork();
        SbSettle(APaints);
        return double(SbMonotonicNs() - start) / 1e6;
    };
    const TDateMatrixScale initial = panel->Scale();
    std::vector<double> zooms;
    while (panel->Scale() > dmsUltraThinDayPerCol) {
        const TDateMatrixScale before = panel->Scale();
        zooms.push_back(timed([&] { panel->ScaleDown(); }));
        if (panel->Scale() == before)
            break;
    }
    while (panel->Scale() < std::min(panel->MaxScale(), initial)) {
        const TDateMatrixScale before = panel->Scale();
        zooms.push_back(timed([&] { panel->ScaleUp(); }));
        if (panel->Scale() == before)
            break;
    }
    for (size_t i = 0; i < zooms.size(); ++i)
        SbStep(QStringLiteral("zoom step %1").arg(i + 1), zooms[i]);

    // The order dialog on the bars of three guests living today, as a double
    // click opens it, each to its first paint: the first opening of the
    // dialog, then two further ones.
    TOrdersTable *orders = Orders();
    TIDs living;
    {
        TTableReadLock lock(orders);
        const TDateTime today = LocalDateToday();
        for (orders->First(); !orders->Eof() && living.size() < 3; orders->Next())
            if (orders->State()->Value() == osLiving && orders->DateFrom()->Value() <= today &&
                orders->DateTo()->Value() > today)
                living << orders->Cur();
    }
    for (int round = 0; round < living.size() && orders->EditFormExecute(); ++round) {
        APaints.WatchEditForm = true;
        APaints.EditFormPainted = false;
        const qint64 start = SbMonotonicNs();
        TEditFormParams params(orders, living[round]);
        // A record window shows without waiting for its close.
        orders->EditFormExecute()(params);
        QElapsedTimer shown;
        shown.start();
        while (!APaints.EditFormPainted && shown.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        APaints.WatchEditForm = false;
        if (APaints.EditFormPainted)
            SbStep(round == 0 ? QStringLiteral("order dialog, first")
                              : QStringLiteral("order dialog, another order %1").arg(round),
                   double(APaints.EditFormPaintedNs - start) / 1e6);
        SbSettle(APaints);
    }

    // The first opening of each section of the tree, on the tree's tab (the
    // one beside the chessboard's), each to its last paint.
    auto *tree = window.findChild<TTreeSheetSubForm *>();
    if (!tree)
        return 1;
    window.ActivateNextTab(true);
    SbSettle(APaints);
    QTimer modals;
    // A modal window left open by a section (one that asks for something
    // before it opens) is closed, so that the measurement goes on.
    QObject::connect(&modals, &QTimer::timeout, &modals, &CloseModalWindows);
    modals.start(3000);
    const QList<TTreeSheetEntry> entries = tree->Entries();
    for (const TTreeSheetEntry &entry : entries) {
        if (!entry.ViewNode || !entry.TunedTable.isEmpty())
            continue;
        const double ms = timed([&] { tree->SetActiveNode(entry.ViewNode, {}, true, false); });
        SbStep(QStringLiteral("section ") + entry.Caption, ms);
    }
    modals.stop();
    SbMark("after the sections");
    window.SetTerminatingMode();
    window.close();
    return 0;
}

// ---- the parent: the hotel, the runs, the figures

struct TSbRun {
    std::vector<std::pair<QString, std::vector<double>>> Phases; // wall, cpu, rss, peak
    std::map<QString, double> Steps;
    QStringList StepOrder;
    double Total = 0;
};

bool SbChild(const QStringList &AArguments, TSbRun *ARun, int ATimeoutMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = AArguments;
    arguments << QStringLiteral("--spawn=%1").arg(SbMonotonicNs());
    if (gSbLines)
        arguments << QStringLiteral("--lines");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(ATimeoutMs)) {
        child.kill();
        child.waitForFinished();
        std::printf("%s: timed out\n", qPrintable(AArguments.value(0)));
        return false;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.value(0) == "PHASE" && parts.size() == 6) {
            if (ARun)
                ARun->Phases.push_back({QString::fromUtf8(parts[1]),
                                        {parts[2].toDouble(), parts[3].toDouble(),
                                         parts[4].toDouble() / 1024, parts[5].toDouble() / 1024}});
        } else if (parts.value(0) == "STEP" && parts.size() == 3) {
            if (ARun) {
                const QString name = QString::fromUtf8(parts[1]);
                ARun->Steps[name] = parts[2].toDouble();
                ARun->StepOrder << name;
            }
        } else if (!line.isEmpty())
            std::printf("%s\n", line.constData());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::printf("%s: ended with %d\n", qPrintable(AArguments.value(0)), child.exitCode());
        return false;
    }
    return true;
}

double SbMedian(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

int SbParent(const QString &AFolder, int ARuns)
{
    const QString hotel = AFolder + QStringLiteral("/hotel");
    if (!QFileInfo::exists(hotel + QStringLiteral("/Hotel/Data"))) {
        QDir(hotel).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        if (!SbChild({QStringLiteral("--make"), QStringLiteral("WorkPath=") + hotel}, nullptr,
                     3600000) ||
            !SbChild({QStringLiteral("--compact"), QStringLiteral("WorkPath=") + hotel}, nullptr,
                     3600000))
            return 1;
        std::printf("the hotel made and compacted in %.0f s\n", timer.elapsed() / 1e3);
    }
    std::vector<TSbRun> runs;
    for (int r = 0; r < ARuns; ++r) {
        const QString copy = AFolder + QStringLiteral("/run");
        QDir(copy).removeRecursively();
        std::filesystem::copy(hotel.toStdString(), copy.toStdString(),
                              std::filesystem::copy_options::recursive);
        TSbRun run;
        if (!SbChild({QStringLiteral("--start"), QStringLiteral("WorkPath=") + copy}, &run,
                     600000))
            return 1;
        for (const auto &phase : run.Phases)
            if (phase.first == QStringLiteral("first paint"))
                run.Total = phase.second[0];
        runs.push_back(std::move(run));
    }
    const TSbRun &best = *std::min_element(runs.begin(), runs.end(), [](auto &A, auto &B) {
        return A.Total < B.Total;
    });
    std::printf("\nthe start, best of %d runs (the median of each phase beside)\n", ARuns);
    std::printf("%-28s %9s %9s %9s %9s %9s %9s\n", "phase", "wall ms", "CPU ms", "RSS MB",
                "peak MB", "med wall", "med RSS");
    double wall = 0, cpu = 0;
    for (size_t p = 0; p < best.Phases.size(); ++p) {
        const auto &[name, v] = best.Phases[p];
        std::vector<double> walls, rss;
        for (const TSbRun &run : runs)
            if (p < run.Phases.size()) {
                walls.push_back(run.Phases[p].second[0] - (p ? run.Phases[p - 1].second[0] : 0));
                rss.push_back(run.Phases[p].second[2]);
            }
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", qPrintable(name), v[0] - wall,
                    v[1] - cpu, v[2], v[3], SbMedian(walls), SbMedian(rss));
        wall = v[0];
        cpu = v[1];
    }
    std::printf("start to painted chessboard: %.0f ms (goal 1000), median %.0f ms\n", best.Total,
                SbMedian([&] {
                    std::vector<double> t;
                    for (const TSbRun &run : runs)
                        t.push_back(run.Total);
                    return t;
                }()));
    std::printf("\nthe moves after it, the median of the runs (the best beside)\n");
    for (const QString &name : best.StepOrder) {
        std::vector<double> values;
        for (const TSbRun &run : runs)
            if (auto it = run.Steps.find(name); it != run.Steps.end())
                values.push_back(it->second);
        std::printf("%-48s %9.1f ms %9.1f ms\n", qPrintable(name), SbMedian(values),
                    *std::min_element(values.begin(), values.end()));
    }
    QDir(AFolder + QStringLiteral("/run")).removeRecursively();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString mode = arguments.value(0);
    if (mode != QStringLiteral("--make") && mode != QStringLiteral("--compact") &&
        mode != QStringLiteral("--start")) {
        QCoreApplication app(argc, argv);
        gSbLines = arguments.removeAll(QStringLiteral("--lines")) > 0;
        std::unique_ptr<QTemporaryDir> temporary;
        QString folder = arguments.value(0);
        if (folder.isEmpty()) {
            temporary = std::make_unique<QTemporaryDir>();
            folder = temporary->path();
        }
        QDir().mkpath(folder);
        return SbParent(QDir(folder).absolutePath(), std::max(1, arguments.value(1, "5").toInt()));
    }
    for (const QString &argument : arguments)
        if (argument.startsWith(QStringLiteral("--spawn=")))
            gSbSpawnNs = argument.mid(8).toLongLong();
        else if (argument == QStringLiteral("--lines"))
            gSbLines = true;
    SbMark("process and libraries");
    QApplication app(argc, argv);
    InstallSystemUI();
    TSbBoxes boxes;
    SetSystemUIHandler(&boxes);
    RegisterProgramParts();
    SbMark("Qt and registrations");
    int result = 1;
    try {
        auto global = std::make_unique<TGlobal>(TCommandLine());
        std::unique_ptr<TLog> log(TLog::CreateMajor(global->LogFileName(), 10485760, 0));
        SetLogLineObserver(&SbLogLine);
        SbMark("settings and log");
        TSbPaints paints;
        app.installEventFilter(&paints);
        if (mode == QStringLiteral("--make"))
            result = SbMake();
        else if (mode == QStringLiteral("--compact"))
            result = SbCompact();
        else
            result = SbStart(paints);
        app.removeEventFilter(&paints);
        SetLogLineObserver(nullptr);
        global.reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionText(e).toUtf8().constData());
    }
    SetSystemUIHandler(nullptr);
    return result;
}
