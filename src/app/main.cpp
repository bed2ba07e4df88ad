// Tellomar: property management for apartments, guest houses and small hotels.
//
// The start: the global data module decides the folders, opens the settings
// file and configures the clock and the session; then the run's log opens with
// the start line and the command line, and the main window shows. SIGTERM and
// SIGINT end the run as closing the window does, so that the settings are
// written back. A start-up error goes to standard error and, unless the run
// is silent, to a message box that SIGTERM closes too.
#include "base/cuApplicationSession.h"
#include "base/cuDateTimeObject.h"
#include "base/cuExceptions.h"
#include "base/cuLog.h"
#include "controls/baShellUtils.h"
#include "engine/services/unEngineServices.h"
#include "engine/storage/unTlmCompound.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t rc = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT quit the event loop (signal handlers may only write a byte).
void QuitOnTerminationSignals(QApplication &AApp)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &AApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &AApp, [] {
        // A modal dialog (a start-up error) is closed first: its own event
        // loop would otherwise keep the program alive.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationVersion(ProductVersion);
    InstallSystemUI();
    RegisterEngineServices();
    QuitOnTerminationSignals(app);

    // The log outlives the data module, whose end writes to it.
    std::unique_ptr<TLog> log;
    std::unique_ptr<TGlobal> global;
    try {
        global = std::make_unique<TGlobal>(TCommandLine());
        log.reset(TLog::CreateMajor(global->LogFileName(), 10485760, 0));
    } catch (const std::exception &e) {
        // Also where nobody sees a window (a service start, a script), and
        // no window at all in a silent run.
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProductName), qPrintable(ExceptionText(e)));
        if (!TCommandLine().GetKey(QStringLiteral("Silent")))
            QMessageBox::critical(nullptr, ProductName, ExceptionText(e));
        return 1;
    }
    LogInfo(QStringLiteral("Started ") + ProductName + u' ' + ProductVersion + u' ' +
            ApplicationSession()->MachineID());
    LogInfo(QStringLiteral("CommandLine ") + TCommandLine::Text());

    // The batch compaction of a folder: no window, the result as exit code.
    TCommandLine line;
    QString accountPath;
    if (line.GetKey(QStringLiteral("LocalCompound")) && ApplicationSession()->CloseOnFinish() &&
        line.GetParam(QStringLiteral("AccountPath"), accountPath) && !accountPath.isEmpty()) {
        QString number;
        auto integer = [&](const QString &AName) {
            number.clear();
            return line.GetParam(AName, number) ? number.toInt() : 0;
        };
        bool done = false;
        try {
            done = CompoundFolder(
                accountPath,
                line.GetKey(QStringLiteral("NoDataSubPath")) ? QString() : QStringLiteral("Data"),
                integer(QStringLiteral("SkipLastTransactions")),
                integer(QStringLiteral("TransactionCount")),
                line.GetKey(QStringLiteral("ForceSaveAllDataFiles")),
                line.GetKey(QStringLiteral("AcceptFutureTransactions")));
        } catch (const std::exception &e) {
            LogException(e);
            std::fprintf(stderr, "%s: %s\n", qPrintable(ProductName), qPrintable(ExceptionText(e)));
        }
        global.reset();
        return done ? 0 : 1;
    }

    int result = 0;
    {
        QMainWindow window;
        window.setWindowTitle(ProductName);
        window.resize(1024, 700);
        window.show();
        // The first correction of the clock once the window is up.
        QTimer::singleShot(0, &window, [] { TDateTimeObject::Instance().Actualize(); });
        result = QApplication::exec();
    }
    global.reset();
    return result;
}
