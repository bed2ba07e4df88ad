#include "documents/office/unOfficeWarmUp.h"

#include "base/process/cuLog.h"
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOffice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{

// One warm-up, shared by the GUI thread and the thread that asks the suite.
struct TOwuRun {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Stop = false;
    bool Done = false;
    QString State;
    std::unique_ptr<TOOWriter> Keeper;
};

struct TOfficeWarmUp {
    std::shared_ptr<TOwuRun> Run;
    // Restarts the suite that asks for it while the warm-up runs.
    std::unique_ptr<QTimer> Timer;
    bool EndRegistered = false;
};

TOfficeWarmUp &OwuState()
{
    static TOfficeWarmUp state;
    return state;
}

void OwuSetState(TOwuRun &ARun, const QString &AState)
{
    const std::lock_guard<std::mutex> guard(ARun.Lock);
    ARun.State = AState;
}

// Off the GUI thread: the module loaded, the suite asked every 250 ms until
// it answers or the time runs out, then the hidden document opened.
void OwuAsk(const std::shared_ptr<TOwuRun> &ARun, const QString &APipe, int ATimeout)
{
    TOwuRun &run = *ARun;
    QElapsedTimer since;
    since.start();
    auto finish = [&run](const QString &AState) {
        const std::lock_guard<std::mutex> guard(run.Lock);
        run.State = AState;
        run.Done = true;
    };
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge) {
        finish(QStringLiteral("stopped"));
        return;
    }
    const QDeadlineTimer deadline(ATimeout);
    while (!bridge->Resolve(APipe)) {
        if (deadline.hasExpired()) {
            LogWarning(QStringLiteral("OfficeWarmUp.NoAnswer ") + APipe);
            finish(QStringLiteral("stopped"));
            return;
        }
        std::unique_lock<std::mutex> guard(run.Lock);
        run.Wake.wait_for(guard, std::chrono::milliseconds(250));
        if (run.Stop || OfficeEnding()) {
            guard.unlock();
            finish(QStringLiteral("stopped"));
            return;
        }
    }
    OwuSetState(run, QStringLiteral("answered"));
    auto keeper = std::make_unique<TOOWriter>();
    try {
        keeper->SetConnect(true);
        if (keeper->Connect())
            keeper->OpenDocument(QString(), oomHidden, ommNever);
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("OfficeWarmUp.Keeper"), E);
        finish(QStringLiteral("stopped"));
        return;
    }
    if (keeper->Document().IsEmpty()) {
        finish(QStringLiteral("stopped"));
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(run.Lock);
        if (!run.Stop && !OfficeEnding()) {
            run.Keeper = std::move(keeper);
            run.State = QStringLiteral("ready");
            run.Done = true;
        }
    }
    if (keeper) {
        // Stopped while it opened: the suite ends when it was its last
        // window.
        keeper->CloseDocument();
        finish(QStringLiteral("stopped"));
        return;
    }
    LogInfo(QStringLiteral("OfficeWarmUp.Ready ") + QString::number(since.elapsed()));
}

void OwuTick()
{
    TOfficeWarmUp &s = OwuState();
    // A suite that ends asking for it is started again.
    PollOfficeProcess();
    bool done = true;
    if (s.Run) {
        const std::lock_guard<std::mutex> guard(s.Run->Lock);
        done = s.Run->Done;
    }
    if (done)
        s.Timer.reset();
}

// At the program's end: nothing of the warm-up runs on while it goes.
void OwuEnd()
{
    StopOfficeWarmUp();
    OfficeWaitBackground(5000);
}

} // namespace

bool StartOfficeWarmUp()
{
    TOfficeWarmUp &s = OwuState();
    if (s.Run) {
        const std::lock_guard<std::mutex> guard(s.Run->Lock);
        if (!s.Run->Done || s.Run->Keeper)
            return true;
    }
    if (!OfficeBridgeAvailable())
        return false;
    auto run = std::make_shared<TOwuRun>();
    // The program's own suite: nothing listens on its pipe before it is
    // started here, and starting it costs no wait. A suite that listens
    // already (an earlier session's, one given to the layer) is found.
    bool started = false;
    if (!PollOfficeProcess() && !OfficeProgramPath().isEmpty()) {
        LogInfo(QStringLiteral("OfficeWarmUp.Start ") + OfficeProgramPath());
        started = StartOfficeProcess();
    }
    run->State = QStringLiteral("started");
    s.Run = run;
    if (!s.EndRegistered) {
        s.EndRegistered = true;
        qAddPostRoutine(OwuEnd);
    }
    OfficeRunInBackground(QStringLiteral("OfficeWarmUp"),
                          [run, pipe = OfficePipeName(), timeout = OfficeConnectTimeout()] {
                              OwuAsk(run, pipe, timeout);
                          });
    if (started || PollOfficeProcess()) {
        s.Timer = std::make_unique<QTimer>();
        s.Timer->setInterval(250);
        QObject::connect(s.Timer.get(), &QTimer::timeout, [] { OwuTick(); });
        s.Timer->start();
    }
    return true;
}

bool OfficeWarmUpReady()
{
    TOfficeWarmUp &s = OwuState();
    if (!s.Run)
        return false;
    const std::lock_guard<std::mutex> guard(s.Run->Lock);
    return s.Run->Keeper != nullptr;
}

void StopOfficeWarmUp()
{
    TOfficeWarmUp &s = OwuState();
    s.Timer.reset();
    const std::shared_ptr<TOwuRun> run = std::move(s.Run);
    if (!run)
        return;
    std::shared_ptr<TOOWriter> keeper;
    {
        const std::lock_guard<std::mutex> guard(run->Lock);
        run->Stop = true;
        keeper = std::move(run->Keeper);
        run->State = QStringLiteral("stopped");
    }
    run->Wake.notify_all();
    // A warm-up still asking ends on its own, closing what it opened; the
    // hidden document closes off the GUI thread too.
    if (keeper)
        OfficeRunInBackground(QStringLiteral("OfficeWarmUp.Stop"), [keeper] {
            if (keeper->Connect())
                keeper->CloseDocument();
        });
}

QString OfficeWarmUpState()
{
    TOfficeWarmUp &s = OwuState();
    if (!s.Run)
        return QStringLiteral("stopped");
    const std::lock_guard<std::mutex> guard(s.Run->Lock);
    return s.Run->State;
}
