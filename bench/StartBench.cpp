// The start of the program and the desk's everyday moves on a real hotel's
// size, measured as the user sees them: 500 rooms, 30,000 clients and
// orders at 50,000 a year up to two months ahead of today (each with its
// accommodation line, eight in ten with a payment), made once through the
// program's own tables in a local account of a work folder and compacted;
// by default at 50,000 orders (a year) and at 150,000 (three years: the
// days shown hold as many orders, the history is longer), so that a move
// whose cost grows with the history shows. Each start runs in a fresh
// process of this program on a copy of the work folder, on the xcb platform
// of an Xvfb server of the bench's own (1920 by 1080), as the program
// starts: Qt and the registrations, the settings and the log, the login
// window, the login (account opening, user session, tables and settings,
// views and the tree, actions and timers), the chessboard's fill and its
// first paint. Each phase prints with its wall and CPU time and the memory
// after it (resident, and the peak), so that a regression shows where it
// came from. The quiet the bench waits out after the login window's last
// paint, before it gives the login command, shows as a phase of its own and
// is left out of the start's total. Then, in the same process, the moves a
// user waits for: the chessboard's zoom steps and a month forward and back
// (clicks on the panel's buttons), the order dialog opened by a double
// click on a bar and its OK, the first opening of each section of the tree
// (a click on its entry), and the report "Заказы" built by its button.
//
// The bench itself is the meter, independent of the program: it gives each
// move's input through the X server (XTest), follows the server's damage
// reports and reads the damaged areas back (MIT-SHM), and times the move
// from the input to the last frame that changed, watched on until the
// screen has been still for 300 ms after the program settled. Beside it:
// the program's own figures of the move (the wall time to its last paint,
// the CPU time of all its threads and of the GUI thread to then, the page
// faults, and the end of its last work, painting or not, with the CPU time
// to then: the next input waits for that). Last, the goals, each hotel's
// median beside the goal, and the machine's load before and after each run.
//
//   bench_StartBench [folder] [runs] [--orders=<n>[,<n>...]] [--cores=<n>[,<n>...]]
//                    [--offscreen] [--lines] [--paints] [--tables] [--shots=<folder>]
//
// The folder keeps the hotels for the next run (a temporary one by default);
// five runs of each by default; "--orders" the hotels' sizes; "--cores" the
// cores of the program and its X server (as users' two-core machines are:
// --cores=0,1), the meter on the others; "--offscreen" runs the starts on
// the offscreen platform, the input given inside the program and timed to
// its last paint only; "--lines" prints every line of the program's log
// with its time, CPU time and memory, to see where a phase's time goes;
// "--paints" prints every paint and timer of each move with its time;
// "--tables" lists the tables made before the first paint, each with its
// own making's CPU time and heap and whether anything referenced it before
// that paint (those not referenced could be made on first need); "--shots"
// saves a picture of the active window at the end of each move (each run's
// over the last's). One start alone, on a copy of a hotel the folder keeps
// (the input given inside the program):
//
//   bench_StartBench --start WorkPath=<copy> [--shots=<folder>] [--profile=<move>]
//
// "--profile" runs the moves whose names start so under callgrind's
// instrumentation (valgrind --tool=callgrind --instr-atstart=no), each
// move's counts in a file of its own ("start": the start up to the first
// paint): only a start alone runs under valgrind, so the runs refuse it.
// "--help" prints the usage; an option the bench does not know is refused
// with it (never taken for the folder).
//
// The figures are the best of the runs by the start's total, the medians
// beside; the goals are the medians'. The offscreen screen is 1920 by 1080
// (the folder's screen.json; give it to a start alone as
// QT_QPA_PLATFORM=offscreen:configfile=<folder>/screen.json).
#include "BenchAccount.h"
#include "unProgramParts.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuLogObserver.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baApplication.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/reports/unReportSubForm.h"
#include "matrix/chessboard/unOrderMatrixEx.h"
#include "matrix/panel/unOrderMatrixSubForm.h"
#include "matrix/unLayers.h"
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
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(AName)
#endif

#include "screen/ScreenMeter.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{

constexpr int SbRooms = 500;
constexpr int SbClients = 30000;
// The hotel's sizes by default: a year of orders, and three years of the
// same business (the days shown hold as many orders, the history is three
// times as long).
const QList<int> SbDefaultOrders = {50000, 150000};
constexpr int SbYearOrders = 50000;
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

// The page faults of the process so far (a fresh page costs tens of
// microseconds on a virtual machine, which instruction counts do not show).
qint64 SbFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_minflt + usage.ru_majflt);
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
void SbMarkAt(const char *APhase, qint64 AEndNs, double AEndCpuMs)
{
    std::printf("PHASE\t%s\t%.1f\t%.1f\t%lld\t%lld\n", APhase, double(AEndNs - gSbSpawnNs) / 1e6,
                AEndCpuMs, static_cast<long long>(SbResidentKB()),
                static_cast<long long>(SbPeakKB()));
    std::fflush(stdout);
}

void SbMark(const char *APhase)
{
    SbMarkAt(APhase, SbMonotonicNs(), SbCpuMs());
}

// The phase of the bench's own wait for the login window to settle: shown,
// but not counted in the start's total.
constexpr char SbQuietPhase[] = "(the bench's wait)";

bool gSbLines = false;   // every log line printed with its time and memory
bool gSbPaints = false;  // every paint of a timed move printed
QString gSbShots;        // a folder for a picture of each move at its end
QString gSbProfiled;     // the moves (a name's start) run under callgrind's instrumentation
QString gSbScreenConfig; // the offscreen platform's screen
QString gSbDisplay;      // with "--xvfb", the X display the starts run on
bool gSbTables = false;  // the tables made before the first paint listed

// Whether "--profile" names the move (or "start", the start itself).
bool SbProfiling(const QString &AMove)
{
    return !gSbProfiled.isEmpty() && AMove.startsWith(gSbProfiled);
}

// ---- the tables made before the first paint ("--tables")

// Each table's own making (the tables it makes inside its own left out):
// the main thread's CPU time and the heap it took, and whether anything
// referenced it before the first paint.
struct TSbTable {
    qint64 CpuNs = 0;
    qint64 Bytes = 0;
    bool Used = false;
};

struct TSbMaking {
    QString Name;
    qint64 CpuNs = 0;
    qint64 Bytes = 0;
    qint64 InnerCpuNs = 0;
    qint64 InnerBytes = 0;
};

std::vector<TSbMaking> gSbMakings;
std::map<QString, TSbTable> gSbMade;
bool gSbMadeListed = false;

qint64 SbThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 SbHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void SbTableEvent(TTableEvent AEvent, const QString &AName)
{
    if (gSbMadeListed)
        return;
    switch (AEvent) {
    case TTableEvent::Making:
        gSbMakings.push_back({AName, SbThreadCpuNs(), SbHeapBytes()});
        break;
    case TTableEvent::Made: {
        if (gSbMakings.empty())
            break;
        const TSbMaking making = gSbMakings.back();
        gSbMakings.pop_back();
        const qint64 cpu = SbThreadCpuNs() - making.CpuNs;
        const qint64 bytes = SbHeapBytes() - making.Bytes;
        if (!gSbMakings.empty()) {
            gSbMakings.back().InnerCpuNs += cpu;
            gSbMakings.back().InnerBytes += bytes;
        }
        TSbTable &table = gSbMade[AName];
        table.CpuNs += cpu - making.InnerCpuNs;
        table.Bytes += bytes - making.InnerBytes;
        break;
    }
    case TTableEvent::Referenced:
        if (auto it = gSbMade.find(AName); it != gSbMade.end())
            it->second.Used = true;
        break;
    }
}

// The tables made so far, one line each, for the parent.
void SbListMadeTables()
{
    if (!gSbTables || gSbMadeListed)
        return;
    gSbMadeListed = true;
    for (const auto &[name, table] : gSbMade)
        std::printf("TABLE\t%s\t%.3f\t%lld\t%d\n", name.toUtf8().constData(),
                    double(table.CpuNs) / 1e6, static_cast<long long>(table.Bytes),
                    table.Used ? 1 : 0);
    std::fflush(stdout);
}

// The program's own log lines end the phases of the login.
void SbLogLine(char, const QString &AText)
{
    if (gSbLines)
        std::printf("%9.1f ms %9.1f cpu %7.1f MB  %s\n", double(SbMonotonicNs() - gSbSpawnNs) / 1e6,
                    SbCpuMs(), double(SbResidentKB()) / 1024, AText.left(100).toUtf8().constData());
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
    int MessageBox(const QString &AText, const QString &, int AFlags) override
    {
        if (gSbLines)
            std::printf("message box: %s\n", AText.left(200).toUtf8().constData());
        return (AFlags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
};

// Every paint of the program, at its end: a widget's paint event and a
// window's update request (which paints and flushes the window). A user
// waits for the last of them that a command causes. The program's own
// application object beneath, as the program starts (its heap included).
class TSbApplication : public TApplication
{
public:
    using TApplication::TApplication;
    bool notify(QObject *AReceiver, QEvent *AEvent) override
    {
        const QEvent::Type type = AEvent->type();
        // No tooltips: the pointer rests where the meter left it, and a
        // tooltip's window would be nobody's move on the screen.
        if (type == QEvent::ToolTip)
            return true;
        // The program's work: the end of each event it handled for some time,
        // at the outermost level (the bench's own check left out: the events
        // it delivers count as the loop's own).
        if (AReceiver->objectName() == QLatin1String("sbCheck"))
            return Handle(AReceiver, AEvent, type);
        if (Depth == 0) {
            const qint64 from = SbMonotonicNs();
            ++Depth;
            const bool result = Handle(AReceiver, AEvent, type);
            --Depth;
            const qint64 to = SbMonotonicNs();
            if (to - from >= 500000 || type == QEvent::Paint || type == QEvent::UpdateRequest) {
                LastWorkNs = to;
                LastWorkCpuMs = SbCpuMs();
            }
            return result;
        }
        ++Depth;
        const bool result = Handle(AReceiver, AEvent, type);
        --Depth;
        return result;
    }
    bool Handle(QObject *AReceiver, QEvent *AEvent, QEvent::Type type)
    {
        if (TracePaints &&
            (type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::LayoutRequest) &&
            AReceiver->objectName() != QLatin1String("sbCheck")) {
            std::printf("    event %d %-28s %-24s %-20s at %8.1f ms\n", int(type),
                        AReceiver->metaObject()->className(),
                        AReceiver->objectName().left(24).toUtf8().constData(),
                        AReceiver->parent() ? AReceiver->parent()->metaObject()->className() : "",
                        double(SbMonotonicNs() - TraceFromNs) / 1e6);
        }
        if (type != QEvent::Paint && type != QEvent::UpdateRequest)
            return TApplication::notify(AReceiver, AEvent);
        const bool result = TApplication::notify(AReceiver, AEvent);
        ++Paints;
        LastPaintNs = SbMonotonicNs();
        LastPaintCpuMs = SbCpuMs();
        LastPaintFaults = SbFaults();
        LastPaintThreadNs = SbThreadCpuNs();
        if (TracePaints && type == QEvent::Paint)
            std::printf("    paint %-28s %-24s %-20s at %8.1f ms\n",
                        AReceiver->metaObject()->className(),
                        AReceiver->objectName().left(24).toUtf8().constData(),
                        AReceiver->parent() ? AReceiver->parent()->metaObject()->className() : "",
                        double(LastPaintNs - TraceFromNs) / 1e6);
        return result;
    }
    qint64 Paints = 0;
    qint64 LastPaintNs = 0;
    double LastPaintCpuMs = 0;
    qint64 LastPaintFaults = 0;
    qint64 LastPaintThreadNs = 0; // this thread's CPU time
    bool TracePaints = false; // "--paints": every paint of a timed move
    qint64 TraceFromNs = 0;
    int Depth = 0;
    qint64 LastWorkNs = 0; // the end of the last event the program took time over
    double LastWorkCpuMs = 0;
};

TSbApplication *SbApp()
{
    return static_cast<TSbApplication *>(qApp);
}

// The timers that may still bring a command's deferred work: a single-shot
// timer due within a second (QTimer::singleShot's own objects included)
// and any other timer due that soon that was not running before the
// command. The program's periodic timers are not the command's.
using TSbTimers = QSet<QPair<const QObject *, int>>;

QList<QObject *> SbTimerOwners()
{
    QList<QObject *> owners;
    auto add = [&](QObject *ARoot) {
        if (!ARoot)
            return;
        owners << ARoot;
        owners << ARoot->findChildren<QObject *>();
    };
    add(qApp);
    add(QAbstractEventDispatcher::instance());
    for (QWidget *window : QApplication::topLevelWidgets())
        add(window);
    return owners;
}

TSbTimers SbRunningTimers()
{
    TSbTimers timers;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (QObject *owner : SbTimerOwners())
        for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(owner))
            timers.insert({owner, timer.timerId});
    return timers;
}

constexpr int SbSoonMs = 1000; // a timer due this soon may be the command's work
constexpr int SbQuietMs = 150; // and this long without a paint ends the wait
constexpr int SbLongestMs = 20000;

bool SbDeferredWorkDue(const TSbTimers &ABefore)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (QObject *owner : SbTimerOwners()) {
        const auto *timer = qobject_cast<const QTimer *>(owner);
        const bool singleShot = (timer && timer->isSingleShot()) ||
                                qstrcmp(owner->metaObject()->className(), "QSingleShotTimer") == 0;
        for (const QAbstractEventDispatcher::TimerInfo &info :
             dispatcher->registeredTimers(owner)) {
            if (timer && timer->isActive() && !timer->isSingleShot())
                continue;
            const int due = dispatcher->remainingTime(info.timerId);
            if (due < 0 || due > SbSoonMs)
                continue;
            if (singleShot || !ABefore.contains({owner, info.timerId}))
                return true;
        }
    }
    return false;
}

// A move timed as the user waits for it: from the command to the end of the
// last paint it causes, its deferred work included (the event loop runs on
// while anything is posted, a timer of the command is due or a paint was
// less than SbQuietMs ago). Wall and CPU milliseconds to that paint, and
// how long the wait went on after it.
struct TSbMove {
    qint64 EndNs = 0; // the end of the last paint (the start when nothing painted)
    double EndCpuMs = 0;
    double WallMs = 0;
    double CpuMs = 0;
    double WaitMs = 0;   // the wall time after the last paint until all was quiet
    qint64 Faults = 0;   // the page faults up to the last paint
    double ThreadCpuMs = 0; // the CPU time of the GUI thread alone (the rest: workers)
    bool Settled = true; // false when work was still due after SbLongestMs
    double WorkMs = 0;    // to the end of the program's last work (painting or not)
    double WorkCpuMs = 0; // the CPU time to then, all threads
    double ScreenMs = -1; // to the last changed frame the meter saw (-1: no meter)
};

class TSbTimed
{
public:
    TSbTimed()
        : FTimers(SbRunningTimers()), FPaints(SbApp()->Paints), FStartNs(SbMonotonicNs()),
          FStartCpu(SbCpuMs()), FStartFaults(SbFaults()), FStartThreadNs(SbThreadCpuNs())
    {
        SbApp()->TraceFromNs = FStartNs;
    }
    TSbMove Settle() const
    {
        TSbApplication *app = SbApp();
        QEventLoop loop;
        QTimer check;
        bool settled = true;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            const qint64 now = SbMonotonicNs();
            if (now - FStartNs > qint64(SbLongestMs) * 1000000) {
                settled = false;
                loop.quit();
                return;
            }
            const qint64 last = app->Paints > FPaints ? app->LastPaintNs : FStartNs;
            if (now - last < qint64(SbQuietMs) * 1000000)
                return;
            QCoreApplication::sendPostedEvents();
            if (app->LastPaintNs > last || SbDeferredWorkDue(FTimers))
                return;
            loop.quit();
        });
        check.setObjectName(QStringLiteral("sbCheck"));
        check.start(10);
        loop.exec();
        TSbMove move;
        const bool painted = app->Paints > FPaints;
        const qint64 endNs = painted ? app->LastPaintNs : FStartNs;
        move.EndNs = endNs;
        move.EndCpuMs = painted ? app->LastPaintCpuMs : FStartCpu;
        move.WallMs = double(endNs - FStartNs) / 1e6;
        move.CpuMs = move.EndCpuMs - FStartCpu;
        move.Faults = (painted ? app->LastPaintFaults : FStartFaults) - FStartFaults;
        move.ThreadCpuMs =
            double((painted ? app->LastPaintThreadNs : FStartThreadNs) - FStartThreadNs) / 1e6;
        move.WaitMs = double(SbMonotonicNs() - endNs) / 1e6;
        move.Settled = settled;
        const qint64 workNs = std::max(app->LastWorkNs, endNs);
        move.WorkMs = double(workNs - FStartNs) / 1e6;
        move.WorkCpuMs = (app->LastWorkNs > endNs ? app->LastWorkCpuMs : move.EndCpuMs) - FStartCpu;
        return move;
    }

private:
    TSbTimers FTimers;
    qint64 FPaints = 0;
    qint64 FStartNs = 0;
    double FStartCpu = 0;
    qint64 FStartFaults = 0;
    qint64 FStartThreadNs = 0;
};

void SbStep(const QString &AName, const TSbMove &AMove)
{
    std::printf("STEP\t%s\t%.1f\t%.1f\t%.1f\t%d\t%lld\t%.1f\t%.1f\t%.1f\n",
                AName.toUtf8().constData(), AMove.WallMs, AMove.CpuMs, AMove.WaitMs,
                AMove.Settled ? 1 : 0, static_cast<long long>(AMove.Faults), AMove.ThreadCpuMs,
                AMove.WorkMs, AMove.WorkCpuMs);
    std::fflush(stdout);
}

// All work and paints pending now done; the end of the last paint.
TSbMove SbSettle()
{
    return TSbTimed().Settle();
}

// A phase of the start that ends with its last paint.
void SbMarkPainted(const char *APhase)
{
    const TSbMove move = SbSettle();
    SbMarkAt(APhase, move.EndNs, move.EndCpuMs);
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

int SbMake(int AOrders)
{
    TTlmTableInitialValues values;
    values.DataBaseCaption = QStringLiteral("Гостиница");
    TDataBaseAccount *account = BenchLocalAccount(SbAccount, values);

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
    static const char *const names[] = {"Иванов", "Петров",   "Сидоров", "Кузнецов", "Смирнов",
                                        "Попов",  "Васильев", "Соколов", "Михайлов", "Новиков"};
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
    // Up to two months ahead of today, 50,000 orders a year (a larger hotel
    // has a longer history): the past ones departed, the current ones
    // living, the coming ones reserved.
    const double days = 360.0 * AOrders / SbYearOrders;
    for (int b = 0; b < SbBatches; ++b)
        RunAtomicTransaction(db, etpNormal, [&] {
            for (int o = b * AOrders / SbBatches; o < (b + 1) * AOrders / SbBatches; ++o) {
                const TDateTime from =
                    today - (days - 60) + std::floor(days * o / AOrders) + pick(20);
                const int nights = 1 + pick(7);
                const qint64 dayPrice = 2000 + 500 * pick(8);
                const TID room = roomIDs[pick(SbRooms)];
                const TID client = clientIDs[pick(SbClients)];
                const bool paid = from <= today || pick(10) < 3;
                const int state =
                    from + nights <= today ? osDeparted : (from <= today ? osLiving : osReserved);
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

// The bar of an order living today that the chessboard shows whole enough
// to be double-clicked, at the point a user would click; none when the
// screen shows no such bar.
struct TSbBar {
    TID Order;
    QPoint Point;
};

QList<TSbBar> SbLivingBars(TOrderMatrixSubForm *APanel, int ACount)
{
    QList<TSbBar> bars;
    TFormOrderMatrix *matrix = APanel->Matrix();
    TMatrixRangeBox *client = matrix ? matrix->ClientControl() : nullptr;
    if (!client)
        return bars;
    const QRect screen = client->viewport()->rect();
    TLayers *layers = matrix->Layers();
    for (int i = 0; i < layers->Count() && bars.size() < ACount; ++i) {
        const auto *bar = dynamic_cast<const TOrderLayer *>(layers->Items(i));
        // (Not one that overlaps another: its dialog's OK would ask first.)
        if (!bar || !bar->Visible() || bar->State != osLiving ||
            matrix->ShowsOverlap(const_cast<TOrderLayer *>(bar)))
            continue;
        const QRect shown =
            client->PageToScreen(bar->BoundsRect()) & screen.adjusted(0, 0, -20, -20);
        if (shown.width() < 8 || shown.height() < 8)
            continue;
        // The bar alone at the point: on stacked bars the second press of a
        // double click picks the one below.
        const QPoint point = client->ScreenToPage(shown.center());
        if (layers->HitTest(point.x(), point.y(), true, -1) != bar ||
            layers->HitTest(point.x(), point.y(), true, bar->LayerIndex() - 1))
            continue;
        bars << TSbBar{bar->Order(), shown.center()};
    }
    return bars;
}

// ---- the moves, given as input

// With "--metered" the parent is the meter: it gives each move's input
// through the X server and reads the screen back; the start names the input
// on its standard output and reads the meter's answer on its standard input.
// Alone, the start gives the same input to the widget itself.
bool gSbMetered = false;
QByteArray gSbMeterInput;

// The meter's next line, the event loop running meanwhile (the hover's
// paints of a pointer the meter moved go on); empty when the meter is gone.
QByteArray SbAwaitMeter()
{
    for (;;) {
        const qsizetype end = gSbMeterInput.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = gSbMeterInput.left(end).trimmed();
            gSbMeterInput.remove(0, end + 1);
            return line;
        }
        QEventLoop loop;
        QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        loop.exec();
        char buffer[512];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        gSbMeterInput.append(buffer, got);
    }
}

void SbMouse(QWidget *AWidget, QEvent::Type AType, QPoint APoint)
{
    QMouseEvent event(AType, APoint, AWidget->mapToGlobal(APoint), Qt::LeftButton,
                      AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(AWidget, &event);
}

// Untimed: the pointer to a point of the widget and AClicks clicks there,
// then all quiet (with the meter: on the screen too).
void SbPrepare(QWidget *AWidget, QPoint APoint, int AClicks)
{
    if (gSbMetered) {
        const QPoint global = AWidget->mapToGlobal(APoint);
        std::printf("PREP\t%d\t%d\t%d\n", global.x(), global.y(), AClicks);
        std::fflush(stdout);
        SbAwaitMeter();
    } else {
        for (int i = 0; i < AClicks; ++i) {
            SbMouse(AWidget, QEvent::MouseButtonPress, APoint);
            SbMouse(AWidget, QEvent::MouseButtonRelease, APoint);
        }
    }
    SbSettle();
}

// A move's input: a click, a double click, or (ACall) a command the program
// is given without input.
struct TSbInput {
    QWidget *Widget = nullptr;
    QPoint Point;
    int Clicks = 1;
    std::function<void()> Call;
};

int gSbShot = 0;

// A move timed from its input to its last paint (and, with the meter, to the
// last changed frame on the screen), its figures printed.
TSbMove SbMove(const QString &AName, const TSbInput &AInput, QWidget *AWindow)
{
    if (SbApp()->TracePaints)
        std::printf("  %s\n", AName.toUtf8().constData());
    const bool profiled = SbProfiling(AName);
    if (AInput.Widget)
        SbPrepare(AInput.Widget, AInput.Point, 0);
    if (profiled)
        CALLGRIND_START_INSTRUMENTATION;
    if (gSbMetered) {
        const QPoint global = AInput.Widget ? AInput.Widget->mapToGlobal(AInput.Point) : QPoint();
        std::printf("MOVE\t%s\t%d\t%d\t%d\n", AName.toUtf8().constData(), global.x(), global.y(),
                    AInput.Call ? 0 : AInput.Clicks);
        std::fflush(stdout);
    }
    TSbTimed timer;
    if (AInput.Call) {
        AInput.Call();
    } else if (!gSbMetered) {
        // A double click's first click selects: it is the move's too.
        SbMouse(AInput.Widget, QEvent::MouseButtonPress, AInput.Point);
        SbMouse(AInput.Widget, QEvent::MouseButtonRelease, AInput.Point);
        if (AInput.Clicks > 1) {
            SbMouse(AInput.Widget, QEvent::MouseButtonDblClick, AInput.Point);
            SbMouse(AInput.Widget, QEvent::MouseButtonRelease, AInput.Point);
        }
    }
    const TSbMove move = timer.Settle();
    if (profiled) {
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(AName.toUtf8().constData());
    }
    SbStep(AName, move);
    // The meter watches the screen on until it is quiet.
    if (gSbMetered)
        SbAwaitMeter();
    // What the screen shows at the move's end, to check by eye that the
    // move was timed to its end.
    if (!gSbShots.isEmpty()) {
        QWidget *shown = QApplication::activeWindow() ? QApplication::activeWindow() : AWindow;
        shown->grab().save(QStringLiteral("%1/%2 %3.png")
                               .arg(gSbShots)
                               .arg(++gSbShot, 2, 10, QLatin1Char('0'))
                               .arg(QString(AName).replace(u'/', u'-')));
    }
    return move;
}

TEditForm *SbShownEditForm()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TEditForm *>(window); form && form->isVisible())
            return form;
    return nullptr;
}

// "Отчеты / Заказы": a section's caption after those of its enclosing ones.
QString SbSectionPath(const QList<TTreeSheetEntry> &AEntries, int AIndex)
{
    QString path = AEntries[AIndex].Caption;
    for (int owner = AEntries[AIndex].Owner; owner >= 0 && owner < AEntries.size();
         owner = AEntries[owner].Owner)
        path = AEntries[owner].Caption + QStringLiteral(" / ") + path;
    return path;
}

// The middle of a widget, as a click takes it.
TSbInput SbClickOn(QWidget *AWidget)
{
    return {AWidget, AWidget->rect().center(), 1, {}};
}

// The tree's button of an entry, scrolled into view.
TSbInput SbTreeEntry(TTreeSheetSubForm *ATree, int AEntry)
{
    TButtonsControl *control = ATree->Buttons();
    TDifButton *button = control->Buttons().Items(ATree->ButtonOfEntry(AEntry));
    const QPoint point = button->BoundsRect().center();
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            const QPoint at = control->mapTo(area->widget(), point);
            area->ensureVisible(at.x(), at.y(), 10, button->BoundsRect().height());
            break;
        }
    return {control, point, 1, {}};
}

int SbStart()
{
    TMainForm window;
    window.resize(SbWindow);
    window.Start();
    window.show();
    SbMarkPainted("login window");
    // The quiet the bench waits out after the login window's last paint (a
    // user types the password meanwhile) is no part of any phase: the
    // account opening starts at the login command.
    SbMark(SbQuietPhase);
    TDataBaseAccount *account = SbFindAccount();
    if (!account)
        return 1;
    const TTlmTableInitialValues values;
    // The login, to the chessboard's last paint ("--profile=start": up to
    // the chessboard's first paint).
    bool loggedIn = false;
    SbMove(QStringLiteral("login to the chessboard"),
           {nullptr, {}, 0,
            [&] {
                window.TrySetWorkingMode(account, values.Login, values.Password);
                if (window.AppMode() != amWorking)
                    return;
                loggedIn = true;
                SbMark("login's end");
                window.ShowMatrix(true, false);
                SbMark("chessboard's fill");
                SbMarkPainted("first paint");
                if (SbProfiling(QStringLiteral("start"))) {
                    CALLGRIND_STOP_INSTRUMENTATION;
                    CALLGRIND_DUMP_STATS_AT("start");
                }
            }},
           &window);
    if (!loggedIn)
        return 1;
    SbListMadeTables();
    // The first timer's jobs (a second after the login) and the paints
    // they cause.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    SbSettle();
    SbMark("after the first timer");

    auto *panel = window.findChild<TOrderMatrixSubForm *>();
    if (!panel)
        return 1;
    const auto move = [&](const QString &AName, const TSbInput &AInput) {
        return SbMove(AName, AInput, &window);
    };
    // Zoom: every step out to the month overview, then in to the widest
    // days, each to its last repaint.
    const TDateMatrixScale initial = panel->Scale();
    int zoom = 0;
    while (panel->Scale() > dmsUltraThinDayPerCol) {
        const TDateMatrixScale before = panel->Scale();
        move(QStringLiteral("zoom step %1").arg(++zoom), SbClickOn(panel->ScaleDownButton()));
        if (panel->Scale() == before)
            break;
    }
    while (panel->Scale() < std::min(panel->MaxScale(), initial)) {
        const TDateMatrixScale before = panel->Scale();
        move(QStringLiteral("zoom step %1").arg(++zoom), SbClickOn(panel->ScaleUpButton()));
        if (panel->Scale() == before)
            break;
    }
    // A month forward and back, and today again (untimed).
    move(QStringLiteral("month step forward"), SbClickOn(panel->LaterButton()));
    move(QStringLiteral("month step back"), SbClickOn(panel->EarlierButton()));
    SbPrepare(panel->NowButton(), panel->NowButton()->rect().center(), 1);
    SbMark("the zoom steps");

    // The order dialog on the bars of three guests living today, opened by a
    // double click as a user opens it (a click before, which selects the
    // bar, untimed), each to the last paint of its opening and of its first
    // tab's contents: the first opening of the dialog, then two further ones.
    // The last is closed by its OK, timed to the end of what the program does
    // after it. The selected bar's frame stays still: a marching or blinking
    // one repaints the chessboard several times a second, whatever the user
    // does.
    GlobalSettings().OrderSelectionStyle = ossSolid2;
    panel->Matrix()->SetSelectionStyle(ossSolid2);
    SbSettle();
    const QList<TSbBar> bars = SbLivingBars(panel, 3);
    TMatrixRangeBox *client = panel->Matrix()->ClientControl();
    if (bars.size() < 3) {
        std::fprintf(stderr, "the chessboard shows no three guests living today\n");
        return 1;
    }
    for (int round = 0; round < bars.size(); ++round) {
        QWidget *viewport = client->viewport();
        SbPrepare(viewport, bars[round].Point, 1);
        move(round == 0 ? QStringLiteral("order dialog, first")
                        : QStringLiteral("order dialog, another order %1").arg(round),
             {viewport, bars[round].Point, 2, {}});
        TEditForm *form = SbShownEditForm();
        if (!form || form->windowTitle().isEmpty()) {
            std::fprintf(stderr, "the double click opened no order dialog\n");
            return 1;
        }
        if (round + 1 < bars.size()) {
            form->ForceClose();
            SbSettle();
            continue;
        }
        move(QStringLiteral("order dialog's OK"), SbClickOn(form->OKButton()));
        if (SbShownEditForm()) {
            std::fprintf(stderr, "the order dialog's OK did not close it\n");
            return 1;
        }
    }
    SbMark("the order dialogs");

    // The first opening of each section of the tree, on the tree's tab (the
    // one beside the chessboard's), each by a click on its entry (every
    // entry shown), to its last paint.
    auto *tree = window.findChild<TTreeSheetSubForm *>();
    if (!tree)
        return 1;
    window.ActivateNextTab(true);
    tree->SetAllExpanded(true);
    SbSettle();
    QTimer modals;
    // A modal window left open by a section (one that asks for something
    // before it opens) is closed, so that the measurement goes on.
    QObject::connect(&modals, &QTimer::timeout, &modals, &CloseModalWindows);
    modals.start(3000);
    const QList<TTreeSheetEntry> entries = tree->Entries();
    QSet<TViewNode *> opened;
    for (int i = 0; i < entries.size(); ++i) {
        const TTreeSheetEntry &entry = entries[i];
        // A section shown in several places opens once: its form is kept.
        if (!entry.ViewNode || !entry.TunedTable.isEmpty() || opened.contains(entry.ViewNode))
            continue;
        opened.insert(entry.ViewNode);
        move(QStringLiteral("section ") + SbSectionPath(entries, i), SbTreeEntry(tree, i));
    }
    SbMark("the sections");

    // The report "Заказы" built as a user builds it: its section shown, its
    // period as it opens (this month's: every order of the hotel was entered
    // today), the button "Построить отчет" clicked, to the last paint of the
    // built page.
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries[i].ViewNode || SbSectionPath(entries, i) != QStringLiteral("Отчеты / Заказы"))
            continue;
        SbPrepare(tree->Buttons(), SbTreeEntry(tree, i).Point, 1);
        TReportSubForm *report = nullptr;
        for (TReportSubForm *page : window.findChildren<TReportSubForm *>())
            if (page->isVisible() && page->Caption() == QStringLiteral("Заказы"))
                report = page;
        QWidget *button = report && report->RefreshButton() ? report->RefreshButton()->Button()
                                                            : nullptr;
        if (!button || !button->isVisible()) {
            std::fprintf(stderr, "the report \"Заказы\" shows no button to build it\n");
            return 1;
        }
        move(QStringLiteral("report Заказы, build"), SbClickOn(button));
        break;
    }
    modals.stop();
    SbMark("the report build");
    window.SetTerminatingMode();
    window.close();
    return 0;
}

// ---- the parent: the hotel, the runs, the figures

struct TSbRun {
    std::vector<std::pair<QString, std::vector<double>>> Phases; // wall, cpu, rss, peak
    std::map<QString, TSbMove> Steps;
    QStringList StepOrder;
    double Total = 0;
    double ScreenTotal = -1; // the start on the screen (-1: no meter)
    struct TTable {
        QString Name;
        double CpuMs = 0;
        double KB = 0;
        bool Used = false;
    };
    std::vector<TTable> Tables; // made before the first paint
};

QList<int> gSbCores;                  // "--cores": the program's and the X server's
TScreenMeter *gSbMeter = nullptr;     // with a display: the on-screen meter
constexpr int SbScreenQuietMs = 300;  // the screen this long unchanged ends a move
constexpr int SbPointerQuietMs = 150; // and this long a pointer's move

// The process (and the threads it makes) on the cores of "--cores".
void SbPin(pid_t APid)
{
    if (gSbCores.isEmpty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : gSbCores)
        CPU_SET(core, &set);
    sched_setaffinity(APid, sizeof set, &set);
}

// The meter off the program's cores (on the others, when there are).
void SbPinMeter()
{
    if (gSbCores.isEmpty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    int others = 0;
    for (int core = 0; core < std::min(CPU_SETSIZE, QThread::idealThreadCount()); ++core)
        if (!gSbCores.contains(core)) {
            CPU_SET(core, &set);
            ++others;
        }
    if (others > 0)
        sched_setaffinity(0, sizeof set, &set);
}

// The screen watched until it has been unchanged for AQuietMs since
// AFromNs and its last change.
void SbScreenQuiet(qint64 AFromNs, int AQuietMs)
{
    for (;;) {
        const qint64 last = std::max<qint64>(AFromNs, gSbMeter->LastChangeNs());
        const qint64 left = last + qint64(AQuietMs) * 1000000 - SbMonotonicNs();
        if (left <= 0)
            return;
        gSbMeter->Poll(int(std::max<qint64>(left / 1000000, 1)));
    }
}

// One process of this program with the arguments: its lines read as they
// come (the phases, tables and moves into ARun; the meter's requests
// answered), its other output passed on.
bool SbChild(const QStringList &AArguments, TSbRun *ARun, int ATimeoutMs)
{
    QStringList arguments = AArguments;
    arguments << QStringLiteral("--spawn=%1").arg(SbMonotonicNs());
    if (gSbLines)
        arguments << QStringLiteral("--lines");
    if (gSbPaints)
        arguments << QStringLiteral("--paints");
    if (gSbTables)
        arguments << QStringLiteral("--tables");
    if (!gSbShots.isEmpty())
        arguments << QStringLiteral("--shots=") + gSbShots;
    const bool metered = gSbMeter && AArguments.value(0) == QStringLiteral("--start");
    if (metered)
        arguments << QStringLiteral("--metered");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (gSbDisplay.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + gSbScreenConfig);
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), gSbDisplay);
    }
    // What the child takes, made before it forks.
    std::vector<QByteArray> argv8{QCoreApplication::applicationFilePath().toLocal8Bit()};
    for (const QString &argument : arguments)
        argv8.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env8;
    for (const QString &e : env.toStringList())
        env8.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : env8)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    const qint64 spawnNs = SbMonotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    SbPin(pid);
    const auto answer = [&](const char *ALine) {
        const ssize_t written = write(toChild[1], ALine, std::strlen(ALine));
        (void)written;
    };
    if (metered)
        gSbMeter->Reset();
    // The move the meter is watching: its name, input and last step line.
    QString watched;
    qint64 inputNs = 0;
    bool firstMove = true;
    double loginWindowMs = 0;
    QByteArray pending;
    bool ended = false;
    QElapsedTimer clock;
    clock.start();
    const auto handle = [&](const QByteArray &ALine) {
        const QList<QByteArray> parts = ALine.split('\t');
        if (parts.value(0) == "PHASE" && parts.size() == 6) {
            if (ARun)
                ARun->Phases.push_back({QString::fromUtf8(parts[1]),
                                        {parts[2].toDouble(), parts[3].toDouble(),
                                         parts[4].toDouble() / 1024, parts[5].toDouble() / 1024}});
        } else if (parts.value(0) == "TABLE" && parts.size() == 5) {
            if (ARun)
                ARun->Tables.push_back({QString::fromUtf8(parts[1]), parts[2].toDouble(),
                                        parts[3].toDouble() / 1024, parts[4].toInt() != 0});
        } else if (parts.value(0) == "STEP" && parts.size() == 10) {
            const QString name = QString::fromUtf8(parts[1]);
            if (ARun) {
                TSbMove &move = ARun->Steps[name];
                move.WallMs = parts[2].toDouble();
                move.CpuMs = parts[3].toDouble();
                move.WaitMs = parts[4].toDouble();
                move.Settled = parts[5].toInt() != 0;
                move.Faults = parts[6].toLongLong();
                move.ThreadCpuMs = parts[7].toDouble();
                move.WorkMs = parts[8].toDouble();
                move.WorkCpuMs = parts[9].toDouble();
                ARun->StepOrder << name;
            }
            if (metered && name == watched) {
                // The screen may change after the program's last paint: it
                // is watched on until quiet.
                SbScreenQuiet(SbMonotonicNs(), SbScreenQuietMs);
                const qint64 last = gSbMeter->LastChangeNs();
                const double screen = last > inputNs ? double(last - inputNs) / 1e6 : 0;
                if (ARun) {
                    ARun->Steps[name].ScreenMs = screen;
                    if (firstMove)
                        ARun->ScreenTotal = loginWindowMs + screen;
                }
                firstMove = false;
                watched.clear();
                answer("seen\n");
            }
        } else if (metered && parts.value(0) == "PREP" && parts.size() == 4) {
            gSbMeter->MovePointer(parts[1].toInt(), parts[2].toInt());
            const int clicks = parts[3].toInt();
            qint64 from = SbMonotonicNs();
            if (clicks > 0) {
                // Far enough from the move's own clicks not to make a
                // double click of them.
                SbScreenQuiet(from, SbPointerQuietMs);
                gSbMeter->Click(clicks);
                from = SbMonotonicNs() + 400000000;
            }
            SbScreenQuiet(from, SbPointerQuietMs);
            answer("ready\n");
        } else if (metered && parts.value(0) == "MOVE" && parts.size() == 5) {
            if (firstMove) {
                const qint64 last = gSbMeter->LastChangeNs();
                loginWindowMs = last > spawnNs ? double(last - spawnNs) / 1e6 : 0;
            }
            watched = QString::fromUtf8(parts[1]);
            gSbMeter->Reset();
            const int clicks = parts[4].toInt();
            inputNs = clicks > 0 ? gSbMeter->Click(clicks) : SbMonotonicNs();
        } else if (!ALine.isEmpty()) {
            std::printf("%s\n", ALine.constData());
        }
    };
    while (!ended) {
        if (clock.elapsed() > ATimeoutMs) {
            kill(pid, SIGKILL);
            std::printf("%s: timed out\n", qPrintable(AArguments.value(0)));
            break;
        }
        pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {-1, POLLIN, 0}};
        if (metered)
            fds[1].fd = gSbMeter->FileDescriptor();
        // A report read with the replies of the last read-back waits in the
        // connection's queue: the descriptor would not wake for it, and the
        // change would be seen up to 100 ms late.
        poll(fds, metered ? 2 : 1, metered && gSbMeter->Queued() ? 0 : 100);
        if (metered)
            gSbMeter->Poll(0);
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = true;
        } else {
            pending.append(buffer, got);
        }
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            handle(line);
        }
    }
    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%s: ended with %d\n", qPrintable(AArguments.value(0)),
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}

// The machine's load: the first three figures of /proc/loadavg.
QString SbLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).split(u' ').mid(0, 3).join(u' ');
}

double SbMedian(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// The tables made before the first paint in a run, the most costly first:
// those the first screen referenced, and the rest, which a start could make
// on first need instead.
void SbPrintTables(const TSbRun &ARun)
{
    if (ARun.Tables.empty())
        return;
    std::vector<TSbRun::TTable> tables = ARun.Tables;
    std::sort(tables.begin(), tables.end(),
              [](const auto &A, const auto &B) { return A.CpuMs > B.CpuMs; });
    double cpu[2] = {0, 0}, kb[2] = {0, 0};
    int count[2] = {0, 0};
    for (const auto &table : tables) {
        cpu[table.Used] += table.CpuMs;
        kb[table.Used] += table.KB;
        ++count[table.Used];
    }
    std::printf("\nthe tables made before the first paint, in the best run: each one's own "
                "making (main thread's CPU, heap)\n");
    std::printf("%-34s %5d tables %9.1f ms %9.1f MB\n", "all", count[0] + count[1],
                cpu[0] + cpu[1], (kb[0] + kb[1]) / 1024);
    std::printf("%-34s %5d tables %9.1f ms %9.1f MB\n", "referenced before the first paint",
                count[1], cpu[1], kb[1] / 1024);
    std::printf("%-34s %5d tables %9.1f ms %9.1f MB\n", "not referenced before it", count[0],
                cpu[0], kb[0] / 1024);
    std::printf("%-34s %9s %9s  %s\n", "table", "CPU ms", "heap KB", "referenced");
    for (const auto &table : tables)
        std::printf("%-34s %9.3f %9.1f  %s\n", qPrintable(table.Name), table.CpuMs, table.KB,
                    table.Used ? "yes" : "");
}

// A name left-aligned in AWidth characters (printf counts the bytes of
// UTF-8, so Cyrillic names would come out short).
QByteArray SbPadded(const QString &AName, int AWidth)
{
    const QString text = AName.left(AWidth);
    return (text + QString(AWidth - text.size(), u' ')).toUtf8();
}

// The goal of a move, in milliseconds: the login to the chessboard within
// a second (the whole start's goal), the first opening of the action log
// within 150, a report's build within a second, every other move and window
// within 100.
double SbGoalMs(const QString &AMove)
{
    if (AMove == QStringLiteral("section Персонал / Журнал"))
        return 150;
    if (AMove.startsWith(QStringLiteral("report ")) || AMove.startsWith(QStringLiteral("login ")))
        return 1000;
    return 100;
}

// The figures of one hotel's runs that the summary compares across sizes:
// each move's median, and the start's.
struct TSbHotelFigures {
    int Orders = 0;
    double StartMedian = 0;
    double StartBest = 0;
    std::map<QString, double> Medians;     // on the screen (without a meter: to the last paint)
    std::map<QString, double> WorkMedians; // to the end of the program's work
};

// The Xvfb server the starts run on (the xcb platform, as users' desktops
// draw), started by the parent and stopped at its end.
class TSbXvfb
{
public:
    ~TSbXvfb()
    {
        if (FServer.state() == QProcess::NotRunning)
            return;
        FServer.terminate();
        if (!FServer.waitForFinished(5000)) {
            FServer.kill();
            FServer.waitForFinished();
        }
    }
    // The display's name (":99"); empty when the server did not start.
    QString Start()
    {
        // The server writes the number of the display it took to its output
        // once it is ready for clients.
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(SbWindow.width()).arg(SbWindow.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!FServer.waitForStarted(10000))
            return {};
        SbPin(pid_t(FServer.processId()));
        QByteArray number;
        QElapsedTimer wait;
        wait.start();
        while (!number.contains('\n') && wait.elapsed() < 20000 &&
               FServer.state() == QProcess::Running)
            if (FServer.waitForReadyRead(1000))
                number += FServer.readAllStandardOutput();
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        return ok ? QStringLiteral(":%1").arg(display) : QString();
    }

private:
    QProcess FServer;
};

// The hotel of AOrders orders in AFolder (made and compacted the first
// time), ARuns starts on copies of it, their figures printed.
bool SbRunHotel(const QString &AFolder, int AOrders, int ARuns, TSbHotelFigures &AFigures)
{
    const QString hotel = AFolder + QStringLiteral("/hotel-%1").arg(AOrders);
    if (!QFileInfo::exists(hotel + QStringLiteral("/Hotel/Data"))) {
        QDir(hotel).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        if (!SbChild({QStringLiteral("--make"), QStringLiteral("WorkPath=") + hotel,
                      QStringLiteral("--orders=%1").arg(AOrders)},
                     nullptr, 3600000) ||
            !SbChild({QStringLiteral("--compact"), QStringLiteral("WorkPath=") + hotel}, nullptr,
                     3600000))
            return false;
        std::printf("the hotel made and compacted in %.0f s\n", timer.elapsed() / 1e3);
    }
    std::vector<TSbRun> runs;
    std::printf("\n%d orders: the machine's load (/proc/loadavg) before and after each run\n",
                AOrders);
    for (int r = 0; r < ARuns; ++r) {
        const QString copy = AFolder + QStringLiteral("/run");
        QDir(copy).removeRecursively();
        std::filesystem::copy(hotel.toStdString(), copy.toStdString(),
                              std::filesystem::copy_options::recursive);
        TSbRun run;
        const QString load = SbLoad();
        if (!SbChild({QStringLiteral("--start"), QStringLiteral("WorkPath=") + copy}, &run, 600000))
            return false;
        std::printf("run %d: load %s, after it %s\n", r + 1, qPrintable(load),
                    qPrintable(SbLoad()));
        for (size_t p = 0; p < run.Phases.size(); ++p)
            if (run.Phases[p].first == QStringLiteral("first paint"))
                run.Total += run.Phases[p].second[0];
            else if (p > 0 && run.Phases[p].first == QLatin1String(SbQuietPhase))
                run.Total -= run.Phases[p].second[0] - run.Phases[p - 1].second[0];
        runs.push_back(std::move(run));
    }
    const TSbRun &best = *std::min_element(runs.begin(), runs.end(),
                                           [](auto &A, auto &B) { return A.Total < B.Total; });
    std::printf("\n%d orders: the start, best of %d runs (the median of each phase beside)\n",
                AOrders, ARuns);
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
        std::printf("%s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", SbPadded(name, 28).constData(),
                    v[0] - wall, v[1] - cpu, v[2], v[3], SbMedian(walls), SbMedian(rss));
        wall = v[0];
        cpu = v[1];
    }
    std::vector<double> totals;
    for (const TSbRun &run : runs)
        totals.push_back(run.Total);
    AFigures.Orders = AOrders;
    AFigures.StartBest = best.Total;
    AFigures.StartMedian = SbMedian(totals);
    std::printf("start to the settled chessboard: median %.0f ms (goal 1000), best %.0f ms, "
                "without the bench's wait\n",
                AFigures.StartMedian, AFigures.StartBest);
    if (best.ScreenTotal >= 0) {
        std::vector<double> screens;
        for (const TSbRun &run : runs)
            screens.push_back(run.ScreenTotal);
        AFigures.StartMedian = SbMedian(screens);
        AFigures.StartBest = *std::min_element(screens.begin(), screens.end());
        std::printf("on the screen (the login window's last changed frame from the process's "
                    "start, and the chessboard's from the login): median %.0f ms, best %.0f ms\n",
                    AFigures.StartMedian, AFigures.StartBest);
    }
    SbPrintTables(best);
    // A move's figures are from the command to the last paint it causes,
    // its deferred work included; "*" marks a move whose work was still due
    // when the wait gave up.
    // "screen": from the input to the last changed frame the meter read
    // back; "paint": to the program's last paint; "CPU": the program's CPU
    // time (all threads) to that paint; "work": to the end of the program's
    // last work of the move, painting or not, and its CPU time to then.
    std::printf("\nthe moves after it, the median of the runs: on the screen (and its best), "
                "in the program to its last paint, its CPU (all threads, the GUI thread's) and "
                "page faults to then, to the end of its work and the CPU to then, the goal "
                "(of the screen's figure; without a meter, of the paint's)\n");
    std::printf("%-44s %8s %8s %8s %8s %8s %8s %8s %7s %6s\n", "move", "screen", "best",
                "paint", "CPU", "GUI", "work", "work CPU", "faults", "goal");
    for (const QString &name : best.StepOrder) {
        std::vector<double> screens, walls, cpus, guis, faults, works, workCpus;
        bool settled = true;
        for (const TSbRun &run : runs)
            if (auto it = run.Steps.find(name); it != run.Steps.end()) {
                screens.push_back(it->second.ScreenMs);
                walls.push_back(it->second.WallMs);
                cpus.push_back(it->second.CpuMs);
                faults.push_back(double(it->second.Faults));
                guis.push_back(it->second.ThreadCpuMs);
                works.push_back(it->second.WorkMs);
                workCpus.push_back(it->second.WorkCpuMs);
                settled = settled && it->second.Settled;
            }
        const double goal = SbGoalMs(name);
        const bool onScreen = SbMedian(screens) >= 0;
        const double median = onScreen ? SbMedian(screens) : SbMedian(walls);
        AFigures.Medians[name] = median;
        AFigures.WorkMedians[name] = SbMedian(works);
        std::printf("%s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %7.0f %6.0f%s%s\n",
                    SbPadded(name, 44).constData(), SbMedian(screens),
                    *std::min_element(screens.begin(), screens.end()), SbMedian(walls),
                    SbMedian(cpus), SbMedian(guis), SbMedian(works), SbMedian(workCpus),
                    SbMedian(faults), goal, settled ? "" : " *",
                    median > goal ? "  over the goal" : "");
    }
    std::printf("the machine's load after the hotel's runs: %s\n", qPrintable(SbLoad()));
    // Where the phases after the first timer go, in the best run: the moves
    // to their last paints, the quiet waited out after each (which shows
    // that nothing more came), and the rest (what the bench does between
    // the moves: the untimed first clicks, closing the dialogs, the tab).
    std::printf("\nthe phases after the first timer, in the best run\n");
    std::printf("%-24s %9s %9s %9s %9s %9s %9s\n", "phase", "wall ms", "moves", "quiet", "rest",
                "CPU ms", "moves'");
    static const struct {
        const char16_t *Phase;
        const char16_t *Moves;
    } groups[] = {{u"the zoom steps", u"zoom step"},
                  {u"the order dialogs", u"order dialog"},
                  {u"the sections", u"section "},
                  {u"the report build", u"report "}};
    for (const auto &group : groups)
        for (size_t p = 1; p < best.Phases.size(); ++p) {
            if (best.Phases[p].first != QStringView(group.Phase))
                continue;
            const double phaseWall = best.Phases[p].second[0] - best.Phases[p - 1].second[0];
            const double phaseCpu = best.Phases[p].second[1] - best.Phases[p - 1].second[1];
            double moves = 0, quiet = 0, cpu = 0;
            for (const auto &[name, move] : best.Steps)
                if (name.startsWith(QStringView(group.Moves))) {
                    moves += move.WallMs;
                    quiet += move.WaitMs;
                    cpu += move.CpuMs;
                }
            std::printf("%-24s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n",
                        qPrintable(best.Phases[p].first), phaseWall, moves, quiet,
                        phaseWall - moves - quiet, phaseCpu, cpu);
        }
    QDir(AFolder + QStringLiteral("/run")).removeRecursively();
    return true;
}

// The moves of the desk's goals, each hotel's median side by side with the
// goal; a zoom step's growth from the smallest hotel to the largest (the
// days shown hold as many orders at every size).
void SbPrintGoals(const std::vector<TSbHotelFigures> &AHotels)
{
    if (AHotels.empty())
        return;
    std::printf("\nthe goals, the median of the runs at each hotel's size (ms)\n");
    QByteArray head = SbPadded(QStringLiteral("move"), 40);
    for (const TSbHotelFigures &hotel : AHotels)
        head += QStringLiteral(" %1").arg(QStringLiteral("%1 orders").arg(hotel.Orders), 15).toUtf8();
    std::printf("%s %15s  %s\n", head.constData(), "goal", "holds");
    const auto row = [&](const QString &AName, const QString &AGoal, auto &&AValue, auto &&AHolds) {
        QByteArray line = SbPadded(AName, 40);
        bool holds = true;
        for (const TSbHotelFigures &hotel : AHotels) {
            const double value = AValue(hotel);
            line += QStringLiteral(" %1").arg(value, 15, 'f', 1).toUtf8();
            holds = holds && AHolds(hotel, value);
        }
        std::printf("%s %15s  %s\n", line.constData(), AGoal.toUtf8().constData(),
                    holds ? "yes" : "no");
    };
    row(QStringLiteral("start to the settled chessboard"), QStringLiteral("1000"),
        [](const TSbHotelFigures &H) { return H.StartMedian; },
        [](const TSbHotelFigures &, double V) { return V <= 1000; });
    const auto move = [](const QString &AName) {
        return [AName](const TSbHotelFigures &H) {
            const auto it = H.Medians.find(AName);
            return it == H.Medians.end() ? 0.0 : it->second;
        };
    };
    for (const QString &name :
         {QStringLiteral("zoom step 1"), QStringLiteral("zoom step 2"),
          QStringLiteral("month step forward"), QStringLiteral("month step back"),
          QStringLiteral("order dialog, first"), QStringLiteral("order dialog's OK"),
          QStringLiteral("section Заказы"), QStringLiteral("section Клиенты"),
          QStringLiteral("section Касса"), QStringLiteral("section Персонал / Журнал")}) {
        const double goal = SbGoalMs(name);
        row(name, QString::number(goal), move(name),
            [goal](const TSbHotelFigures &, double V) { return V <= goal; });
    }
    // The slowest of a kind of move, and the program's work after an OK
    // (the next input waits for it).
    const auto slowest = [](auto &&AOfKind) {
        return [AOfKind](const TSbHotelFigures &H) {
            double most = 0;
            for (const auto &[name, value] : H.Medians)
                if (AOfKind(name))
                    most = std::max(most, value);
            return most;
        };
    };
    const auto within = [](double AGoal) {
        return [AGoal](const TSbHotelFigures &, double V) { return V <= AGoal; };
    };
    row(QStringLiteral("zoom step, the slowest"), QStringLiteral("100"),
        slowest([](const QString &A) { return A.startsWith(QStringLiteral("zoom step")); }),
        within(100));
    row(QStringLiteral("another section, the slowest"), QStringLiteral("100"),
        slowest([](const QString &A) {
            return A.startsWith(QStringLiteral("section ")) &&
                   A != QStringLiteral("section Персонал / Журнал");
        }),
        within(100));
    row(QStringLiteral("order dialog's OK, the program's work"), QStringLiteral("100"),
        [](const TSbHotelFigures &H) {
            const auto it = H.WorkMedians.find(QStringLiteral("order dialog's OK"));
            return it == H.WorkMedians.end() ? 0.0 : it->second;
        },
        within(100));
    // The report's goal is at 100,000 orders: it holds where the build's
    // time per order keeps 100,000 within a second.
    const QString report = QStringLiteral("report Заказы, build");
    row(report, QStringLiteral("1000 at 100000"), move(report),
        [&](const TSbHotelFigures &H, double V) { return V * 100000.0 / H.Orders <= 1000; });
    if (AHotels.size() < 2)
        return;
    const TSbHotelFigures &small = AHotels.front(), &large = AHotels.back();
    for (const QString &name : {QStringLiteral("zoom step 1"), QStringLiteral("zoom step 2")}) {
        const double from = move(name)(small), to = move(name)(large);
        std::printf("%s from %d to %d orders: %.2f times\n", qPrintable(name), small.Orders,
                    large.Orders, from > 0 ? to / from : 0.0);
    }
    if (small.Orders < 100000 && large.Orders > 100000) {
        const double from = move(report)(small), to = move(report)(large);
        const double at = from + (to - from) * (100000.0 - small.Orders) /
                                     double(large.Orders - small.Orders);
        std::printf("%s at 100000 orders, between the two sizes: %.0f ms (goal 1000)\n",
                    qPrintable(report), at);
    }
}

int SbParent(const QString &AFolder, const QList<int> &AOrders, int ARuns, bool AOffscreen)
{
    // The offscreen screen of a user's desktop (the platform's own is
    // 800 by 800 pixels, which would cut the window down).
    gSbScreenConfig = AFolder + QStringLiteral("/screen.json");
    QFile screen(gSbScreenConfig);
    if (!screen.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        screen.write(QStringLiteral(R"({"screens": [{"name": "Bench", "x": 0, "y": 0, )"
                                    R"("width": %1, "height": %2, "logicalDpi": 96, "dpr": 1}]})")
                         .arg(SbWindow.width())
                         .arg(SbWindow.height())
                         .toUtf8()) < 0)
        return 1;
    screen.close();
    TSbXvfb xvfb;
    TScreenMeter meter;
    SbPinMeter();
    if (!AOffscreen) {
        gSbDisplay = xvfb.Start();
        if (gSbDisplay.isEmpty()) {
            std::fprintf(stderr, "bench_StartBench: Xvfb did not start\n");
            return 1;
        }
        const std::string problem = meter.Open(gSbDisplay.toStdString());
        if (!problem.empty()) {
            std::fprintf(stderr, "bench_StartBench: %s\n", problem.c_str());
            return 1;
        }
        gSbMeter = &meter;
        std::printf("the starts run on the xcb platform, Xvfb %s at %dx%d; each move's input "
                    "goes through the X server, its frames are read back from it\n",
                    qPrintable(gSbDisplay), SbWindow.width(), SbWindow.height());
    }
    if (!gSbCores.isEmpty()) {
        QStringList cores;
        for (int core : gSbCores)
            cores << QString::number(core);
        std::printf("the program and the X server on cores %s, the meter on the others\n",
                    qPrintable(cores.join(u',')));
    }
    std::vector<TSbHotelFigures> hotels;
    for (int orders : AOrders) {
        TSbHotelFigures figures;
        if (!SbRunHotel(AFolder, orders, ARuns, figures))
            return 1;
        hotels.push_back(std::move(figures));
    }
    SbPrintGoals(hotels);
    return 0;
}

// ---- the command line

constexpr char SbUsage[] =
    "usage: bench_StartBench [folder] [runs] [--orders=<n>[,<n>...]] [--cores=<n>[,<n>...]]\n"
    "                        [--offscreen] [--lines] [--paints] [--tables] [--shots=<folder>]\n"
    "       bench_StartBench --start WorkPath=<copy> [--lines] [--paints] [--tables]\n"
    "                        [--shots=<folder>] [--profile=<move>]\n"
    "       bench_StartBench --help\n"
    "\n"
    "Builds the hotel of each size in <folder> once (a temporary folder by default),\n"
    "then times <runs> starts (5 by default) on copies of it, each in a fresh process.\n"
    "  --orders=<n>,...  the hotels' sizes in orders, 50,000 a year of history\n"
    "                    (50000,150000 by default)\n"
    "  --cores=<n>,...   the program and its X server on these cores (the meter on\n"
    "                    the others)\n"
    "  --offscreen       the starts on the offscreen platform, timed inside the\n"
    "                    program only; by default on an Xvfb server of their own\n"
    "                    (1920x1080), each move given as input through the X server\n"
    "                    and timed to its last changed frame read back from it\n"
    "  --lines           every line of the program's log with its time and memory\n"
    "  --paints          every paint and timer of each move\n"
    "  --tables          the tables made before the first paint\n"
    "  --shots=<folder>  a picture of the window at each move's end (with runs, the\n"
    "                    last run's pictures)\n"
    "  --profile=<move>  only with --start, under valgrind --tool=callgrind\n"
    "                    --instr-atstart=no: the moves whose names start so\n"
    "                    instrumented, each in a file of its own (\"start\": the\n"
    "                    start to the first paint)\n"
    "  --start           one start alone on a copy of the hotel\n";

struct TSbOptions {
    QString Mode;   // empty (the runs), "--make", "--compact" or "--start"
    QString Folder; // the runs' folder
    int Runs = 5;
    bool Help = false;
    bool Lines = false;
    bool Paints = false;
    bool Tables = false;
    QString Shots;
    QString Profiled;
    qint64 SpawnNs = 0;
    QList<int> Orders = SbDefaultOrders; // the hotels' sizes
    bool Offscreen = false;
    bool Metered = false; // a start whose moves the parent gives and meters
    QList<int> Cores;
};

// Reads the command line into AOptions; the problem's text when it is not
// one the bench knows (an unknown option is never taken for the folder).
QString SbParseArguments(const QStringList &AArguments, TSbOptions &AOptions)
{
    static const QStringList modes = {QStringLiteral("--make"), QStringLiteral("--compact"),
                                      QStringLiteral("--start")};
    QStringList positional;
    for (int i = 0; i < AArguments.size(); ++i) {
        const QString &argument = AArguments[i];
        const auto value = [&](const char *AName) -> std::optional<QString> {
            const QString prefix = QString::fromLatin1(AName) + u'=';
            if (!argument.startsWith(prefix))
                return std::nullopt;
            return argument.mid(prefix.size());
        };
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))
            AOptions.Help = true;
        else if (i == 0 && modes.contains(argument))
            AOptions.Mode = argument;
        else if (argument == QStringLiteral("--lines"))
            AOptions.Lines = true;
        else if (argument == QStringLiteral("--paints"))
            AOptions.Paints = true;
        else if (argument == QStringLiteral("--tables"))
            AOptions.Tables = true;
        else if (argument == QStringLiteral("--offscreen"))
            AOptions.Offscreen = true;
        else if (argument == QStringLiteral("--metered"))
            AOptions.Metered = true;
        else if (const auto cores = value("--cores")) {
            AOptions.Cores.clear();
            for (const QString &core : cores->split(u',')) {
                bool ok = false;
                const int n = core.toInt(&ok);
                if (!ok || n < 0 || n >= CPU_SETSIZE)
                    return QStringLiteral("--cores needs core numbers: %1").arg(*cores);
                AOptions.Cores << n;
            }
        }
        else if (const auto orders = value("--orders")) {
            AOptions.Orders.clear();
            for (const QString &count : orders->split(u',')) {
                bool ok = false;
                const int n = count.toInt(&ok);
                if (!ok || n < 1000)
                    return QStringLiteral("--orders needs whole numbers from 1000: %1").arg(*orders);
                AOptions.Orders << n;
            }
        }
        else if (const auto shots = value("--shots")) {
            if (shots->isEmpty())
                return QStringLiteral("--shots needs a folder");
            AOptions.Shots = QDir(*shots).absolutePath();
        } else if (const auto profiled = value("--profile")) {
            if (profiled->isEmpty())
                return QStringLiteral("--profile needs the start of a move's name");
            AOptions.Profiled = *profiled;
        } else if (const auto spawn = value("--spawn")) {
            bool ok = false;
            AOptions.SpawnNs = spawn->toLongLong(&ok);
            if (!ok)
                return QStringLiteral("--spawn needs a number");
        } else if (argument.startsWith(u'-'))
            return QStringLiteral("unknown option %1").arg(argument);
        else
            positional << argument;
    }
    if (AOptions.Help)
        return {};
    if (!AOptions.Mode.isEmpty())
        // A start's own settings (WorkPath=...) are the program's parameters.
        return {};
    if (!AOptions.Profiled.isEmpty())
        return QStringLiteral("--profile works only with --start, under callgrind");
    if (positional.size() > 2)
        return QStringLiteral("too many arguments: %1").arg(positional.mid(2).join(u' '));
    AOptions.Folder = positional.value(0);
    if (positional.size() > 1) {
        bool ok = false;
        AOptions.Runs = positional[1].toInt(&ok);
        if (!ok || AOptions.Runs < 1)
            return QStringLiteral("the runs are a whole number from 1: %1").arg(positional[1]);
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TSbOptions options;
    if (const QString problem = SbParseArguments(arguments, options); !problem.isEmpty()) {
        std::fprintf(stderr, "bench_StartBench: %s\n\n%s", problem.toUtf8().constData(), SbUsage);
        return 2;
    }
    if (options.Help) {
        std::printf("%s", SbUsage);
        return 0;
    }
    gSbLines = options.Lines;
    gSbPaints = options.Paints;
    gSbTables = options.Tables;
    gSbShots = options.Shots;
    gSbProfiled = options.Profiled;
    gSbMetered = options.Metered;
    gSbSpawnNs = options.SpawnNs;
    if (!gSbShots.isEmpty() && !QDir().mkpath(gSbShots)) {
        std::fprintf(stderr, "bench_StartBench: cannot make the folder %s\n", qPrintable(gSbShots));
        return 1;
    }
    const QString mode = options.Mode;
    if (mode.isEmpty()) {
        QCoreApplication app(argc, argv);
        std::unique_ptr<QTemporaryDir> temporary;
        QString folder = options.Folder;
        if (folder.isEmpty()) {
            temporary = std::make_unique<QTemporaryDir>();
            folder = temporary->path();
        }
        QDir().mkpath(folder);
        gSbCores = options.Cores;
        return SbParent(QDir(folder).absolutePath(), options.Orders, options.Runs,
                        options.Offscreen);
    }
    SbMark("process and libraries");
    // "--profile=start": the start itself, from here to the chessboard's
    // first paint (the bench's wait for the login window included).
    if (SbProfiling(QStringLiteral("start")))
        CALLGRIND_START_INSTRUMENTATION;
    TSbApplication app(argc, argv);
    app.TracePaints = gSbPaints;
    // No blinking caret: its paints are nobody's command.
    QApplication::setCursorFlashTime(0);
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
        if (gSbTables)
            SetTableEventObserver(&SbTableEvent);
        SbMark("settings and log");
        if (mode == QStringLiteral("--make"))
            result = SbMake(options.Orders.value(0, SbYearOrders));
        else if (mode == QStringLiteral("--compact"))
            result = SbCompact();
        else
            result = SbStart();
        SetLogLineObserver(nullptr);
        SetTableEventObserver(nullptr);
        global.reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionText(e).toUtf8().constData());
    }
    SetSystemUIHandler(nullptr);
    return result;
}
