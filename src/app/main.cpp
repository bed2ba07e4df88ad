// Tellomar: property management for apartments, guest houses and small hotels.
//
// The start: "--help", "-h" and "--version" print and end before anything
// else. Then the global data module decides the folders, opens the settings
// file and configures the clock and the session; the run's log opens with the
// start line and the command line (parameters the program does not know are
// logged), and the main window shows. SIGTERM and SIGINT end the run as
// closing the window does, so that the settings are written back. A start-up
// error goes to standard error in the language of "Language" and, unless the
// run is silent, to a message box that SIGTERM closes too; the exit code is 1.
#include "unProgramParts.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baApplication.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/storage/unTlmCompound.h"
#include "forms/edit/unEditForm.h"
#include "money/unCashRegister.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unMainForm.h"
#include "shell/main/unMainFormHooks.h"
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

// Reads every pending signal byte; true when there was one.
bool TakeTerminationSignals()
{
    if (gSignalPipe[0] < 0)
        return false;
    char bytes[16];
    bool taken = false;
    while (::recv(gSignalPipe[0], bytes, sizeof bytes, MSG_DONTWAIT) > 0)
        taken = true;
    return taken;
}

// From here on a signal ends the process at once, as by default.
void EndAtTerminationSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// SIGTERM and SIGINT quit the event loop (signal handlers may only write a byte).
void QuitOnTerminationSignals(QApplication &AApp)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &AApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &AApp, [] {
        // The bytes are read, or the notifier would fire again at once, for ever.
        if (!TakeTerminationSignals())
            return;
        // A second signal ends the process at once, whatever refuses to end.
        EndAtTerminationSignals();
        // Record windows close without their question: nobody is there to
        // answer it, and an open one would keep the main window.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TEditForm *>(widget))
                form->ForceClose();
        // Modal dialogs (a start-up error) are left first: their own event
        // loops would keep the program alive, and before the main loop runs
        // quitting does nothing.
        CloseModalWindows();
        QApplication::quit();
        // A window that still refuses to close does not keep the program.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The parameters the program knows: "--help" lists them, and others are logged.
struct TMainParameter {
    QStringView Name;
    QStringView Value; // empty for a key
    TLocalizedString Help;
};

constexpr TMainParameter kMainParameters[] = {
    {u"WorkPath", u"<folder>",
     {u"The work folder: settings, logs, database accounts (by default the folder "
      u"Tellomar in the user's application data)",
      u"Рабочая папка: настройки, журналы, учётные записи баз данных (по умолчанию "
      u"папка Tellomar в данных приложений пользователя)"}},
    {u"LogsPath", u"<folder>",
     {u"The folder of the run logs (by default Log in the work folder)",
      u"Папка журналов работы (по умолчанию Log в рабочей папке)"}},
    {u"Language", u"RUS|ENU",
     {u"The language of the program's texts (by default RUS, Russian)",
      u"Язык текстов программы (по умолчанию RUS, русский)"}},
    {u"Silent", {},
     {u"No dialogs: errors go to the log and to standard error",
      u"Без диалогов: ошибки пишутся в журнал и в стандартный поток ошибок"}},
    {u"CloseOnFinish", {},
     {u"End the program when its task is done (with LocalCompound)",
      u"Завершить программу по окончании задачи (вместе с LocalCompound)"}},
    {u"AccountPath", u"<folder>",
     {u"The database folder of the batch compaction",
      u"Папка базы данных для пакетной компоновки"}},
    {u"LocalCompound", {},
     {u"Compact the database in AccountPath without a window (needs CloseOnFinish); "
      u"the exit code is 0 when the compaction ran to its end",
      u"Скомпоновать базу данных из AccountPath без окна (нужен CloseOnFinish); "
      u"код завершения 0, если компоновка прошла до конца"}},
    {u"NoDataSubPath", {},
     {u"The data files lie in AccountPath itself, not in its folder Data",
      u"Файлы данных лежат в самой папке AccountPath, а не в её папке Data"}},
    {u"SkipLastTransactions", u"<n>",
     {u"Leave the newest n transaction files out of the compaction",
      u"Не компоновать n последних файлов транзакций"}},
    {u"TransactionCount", u"<n>",
     {u"Compact only when the data folder holds exactly n transaction files",
      u"Компоновать, только если в папке данных ровно n файлов транзакций"}},
    {u"ForceSaveAllDataFiles", {},
     {u"Rewrite the data files of every table, changed or not",
      u"Скомпоновать все таблицы, включая неизмененные"}},
    {u"AcceptFutureTransactions", {},
     {u"Accept transactions of later program versions",
      u"Принять транзакции будущих версий"}},
    {u"Demo", {},
     {u"Open the demo database logged in (made and filled at the first such start)",
      u"Открыть демонстрационную базу данных с входом (создаётся и заполняется при первом "
      u"таком запуске)"}},
    {u"WaitForProcess", u"<pid>",
     {u"Wait until that process has ended before starting (a restart)",
      u"Дождаться завершения этого процесса перед запуском (перезапуск)"}},
};

constexpr TLocalizedString sMainUsage{
    u"%1 %2: property management for apartments, guest houses and small hotels.\n"
    u"Usage: %3 [parameter ...]; a parameter is a key or name=value.\n",
    u"%1 %2: управление апартаментами, гостевыми домами и небольшими гостиницами.\n"
    u"Запуск: %3 [параметр ...]; параметр — ключ или имя=значение.\n"};
constexpr TLocalizedString sMainHelpHelp{u"Print this text and end",
                                         u"Показать этот текст и завершить работу"};
constexpr TLocalizedString sMainVersionHelp{u"Print the version and end",
                                            u"Показать версию и завершить работу"};
constexpr TLocalizedString sMainUnknownParameter{
    u"%1: unknown parameter \"%2\" (%3 --help lists the parameters)",
    u"%1: неизвестный параметр \"%2\" (%3 --help перечисляет параметры)"};

QString MainHelpText(const QString &AProgram)
{
    QString text = FormatLocalizedString(sMainUsage, {ProductName, ProductVersion, AProgram});
    auto line = [&text](const QString &AName, const QString &AHelp) {
        text += QStringLiteral("  ") + AName.leftJustified(28) + u' ' + AHelp + u'\n';
    };
    for (const TMainParameter &p : kMainParameters)
        line(p.Value.isEmpty() ? p.Name.toString()
                               : QString(p.Name.toString() + u'=' + p.Value.toString()),
             LoadLocalizedString(p.Help));
    line(QStringLiteral("--help, -h"), LoadLocalizedString(sMainHelpHelp));
    line(QStringLiteral("--version"), LoadLocalizedString(sMainVersionHelp));
    return text;
}

// "--help", "-h" and "--version" print to standard output before Qt starts
// (so they work without a display); -1 when neither is given, else the exit code.
int PrintHelpOrVersion(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString text;
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        Localization().SetDefaultLanguage(LANG_RUSSIAN);
        Localization().SetActiveLanguage(LanguageFromArguments(arguments));
        text = MainHelpText(QString::fromLocal8Bit(argv[0]).section(u'/', -1));
    } else if (arguments.contains(QLatin1String("--version"))) {
        text = ProductName + u' ' + ProductVersion + u'\n';
    } else {
        return -1;
    }
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

bool IsMainParameter(const QString &AArgument)
{
    const qsizetype eq = AArgument.indexOf(u'=');
    const QStringView name = eq > 0 ? QStringView(AArgument).left(eq) : QStringView(AArgument);
    for (const TMainParameter &p : kMainParameters)
        if (name.compare(p.Name, Qt::CaseInsensitive) == 0 && (eq > 0) == !p.Value.isEmpty())
            return true;
    return false;
}

// Logs each parameter the program does not know, and says so on standard error.
void LogUnknownParameters()
{
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (IsMainParameter(argument))
            continue;
        LogWarning(QStringLiteral("CommandLine.Unknown ") + argument);
        const QString text = FormatLocalizedString(
            sMainUnknownParameter,
            {ProductName, argument, QCoreApplication::applicationFilePath().section(u'/', -1)});
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
}

// The batch compaction ("LocalCompound", "CloseOnFinish" and a folder in
// "AccountPath") shows no window: it runs on the offscreen platform, so that
// it needs no display.
bool IsBatchCompaction(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TCommandLine line(arguments);
    QString path;
    return line.GetKey(QStringLiteral("LocalCompound")) &&
           line.GetKey(QStringLiteral("CloseOnFinish")) &&
           line.GetParam(QStringLiteral("AccountPath"), path) && !path.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    if (const int code = PrintHelpOrVersion(argc, argv); code >= 0)
        return code;
    if (IsBatchCompaction(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An error that leaves an event handler is shown, and the program runs on.
    TApplication app(argc, argv);
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationVersion(ProductVersion);
    InstallSystemUI();
    RegisterProgramParts();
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
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProductName),
                     ExceptionText(e).toUtf8().constData());
        if (!TCommandLine().GetKey(QStringLiteral("Silent"))) {
            QMessageBox box(QMessageBox::Critical, ProductName, ExceptionText(e));
            box.setTextFormat(Qt::PlainText);
            StyleMessageBox(box);
            box.exec();
        }
        return 1;
    }
    LogInfo(QStringLiteral("Started ") + ProductName + u' ' + ProductVersion + u' ' +
            ApplicationSession()->MachineID());
    LogInfo(QStringLiteral("CommandLine ") + TCommandLine::Text());
    LogUnknownParameters();
    // Qt's dialogs speak the program's language (its translations are a
    // package of their own: without them Qt stays in English).
    InstallQtTranslations();
    if (!global->SettingsRefusal().isEmpty())
        LogError(QStringLiteral("Settings.Refused"));

    // The batch compaction of a folder: no window, the result as exit code.
    TCommandLine line;
    QString accountPath;
    if (line.GetKey(QStringLiteral("LocalCompound")) && ApplicationSession()->CloseOnFinish() &&
        line.GetParam(QStringLiteral("AccountPath"), accountPath) && !accountPath.isEmpty()) {
        // No event loop runs from here: a signal ends the process at once,
        // which the compaction survives as it survives a crash.
        EndAtTerminationSignals();
        if (TakeTerminationSignals()) {
            global.reset();
            return 1;
        }
        // Nobody is there to answer the question before a compaction.
        ApplicationSession()->SetSilent(true);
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
            std::fprintf(stderr, "%s: %s\n", qPrintable(ProductName),
                         ExceptionText(e).toUtf8().constData());
        }
        global.reset();
        return done ? 0 : 1;
    }

    // A restarted copy waits until the program it replaces has ended.
    QString waitFor;
    if (line.GetParam(WaitForProcessKey, waitFor) && !WaitForProcessEnd(waitFor.toLongLong(), 60000))
        LogWarning(QStringLiteral("WaitForProcess.Timeout ") + waitFor);

    int result = 0;
    {
        TMainForm window;
        window.Start();
        window.show();
        // A settings file that was not read is not passed over in silence.
        if (!global->SettingsRefusal().isEmpty() && !ApplicationSession()->Silent())
            QTimer::singleShot(0, &window, [text = global->SettingsRefusal()] {
                ShowMessageBox(text, ProductName, MB_OK | MB_ICONWARNING);
            });
        // The first correction of the clock once the window is up.
        QTimer::singleShot(0, &window, [] { TDateTimeObject::Instance().Actualize(); });
        if (line.GetKey(QStringLiteral("Demo")))
            QTimer::singleShot(0, &window, [&window] {
                try {
                    OpenDemoDataBase(window);
                    // The demo opens on its bookings.
                    if (window.AppMode() == amWorking)
                        window.ShowMatrix(true, false);
                } catch (...) {
                    ApplicationHandleException();
                }
            });
        result = QApplication::exec();
    }
    // The register's library goes without a driver call.
    TCashRegister::Finalize();
    global.reset();
    return result;
}
