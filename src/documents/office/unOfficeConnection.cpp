#include "documents/office/unOfficeConnection.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct OfficeConnectionSettings
{
    QString PipeName =
        QStringLiteral("tellomar_office_%1").arg(QCoreApplication::applicationPid());
    QString Program = QStringLiteral("soffice");
    int Timeout = 20000;
    QString ModuleFile;
    IOfficeBridge *Installed = nullptr;
    IOfficeBridge *Module = nullptr;
    bool ModuleTried = false;
};

OfficeConnectionSettings &OfficeSettings()
{
    static OfficeConnectionSettings settings;
    return settings;
}

QStringList OfficeModuleCandidates()
{
    const QString own = OfficeSettings().ModuleFile;
    if (!own.isEmpty())
        return {own};
    const QString name = QStringLiteral("libtellomar_office.so");
    const QDir dir(QCoreApplication::applicationDirPath());
    return {dir.filePath(name), dir.filePath(QStringLiteral("../lib/tellomar/") + name)};
}

// The module is loaded once, by whichever thread asks first.
std::mutex &OfficeModuleLock()
{
    static std::mutex lock;
    return lock;
}

IOfficeBridge *OfficeLoadModule()
{
    OfficeConnectionSettings &s = OfficeSettings();
    const std::lock_guard<std::mutex> guard(OfficeModuleLock());
    if (s.ModuleTried)
        return s.Module;
    s.ModuleTried = true;
    for (const QString &file : OfficeModuleCandidates()) {
        if (!QFileInfo::exists(file))
            continue;
        // Never unloaded: the suite's objects live in it until the end.
        auto *library = new QLibrary(file);
        auto entry = reinterpret_cast<TOfficeBridgeEntry>(library->resolve(OfficeBridgeEntry));
        if (!entry) {
            LogWarning(QStringLiteral("OpenOffice.LoadModule ") + library->errorString());
            delete library;
            continue;
        }
        s.Module = entry(OfficeBridgeVersion);
        if (s.Module) {
            // The suite's bridge writes to its pipe from threads of its own
            // without asking the system not to signal: a suite that ends
            // while a message of ours is on its way (it crashed, or was ended
            // with the program) would end the program with SIGPIPE. The
            // write fails instead, and the call is told the suite is gone.
            // The suite and the watch get the signal back (OfficeRunProcess,
            // OfficeStartWatch).
            ::signal(SIGPIPE, SIG_IGN);
            return s.Module;
        }
        LogWarning(QStringLiteral("OpenOffice.LoadModule ") + file + QStringLiteral(": another version"));
    }
    return nullptr;
}

constexpr TLocalizedString sOfficeNotAvailable{
    u"The office suite is not available (LibreOffice is not installed)",
    u"Офисный пакет недоступен (не установлен LibreOffice)"};
constexpr TLocalizedString sOfficeNoAnswer{u"The office suite does not answer",
                                           u"Офисный пакет не отвечает"};

IOfficeBridge &OfficeBridgeOrRaise()
{
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge)
        throw EOleException(LoadLocalizedString(sOfficeNotAvailable));
    return *bridge;
}

// The exit code of a suite that wants to be started again (what the
// launcher "soffice" does for it).
constexpr int OfficeRestartCode = 81;

// How often the suite is asked whether it still shows the window told shown.
constexpr int OfficeShownCheckInterval = 1000;

// The suite this program started, the profile it holds, and the watch that
// ends the suite should the program end without a word.
struct TOfficeProcess {
    std::unique_ptr<QProcess> Process;
    std::unique_ptr<QLockFile> ProfileLock;
    std::unique_ptr<QTemporaryDir> TemporaryProfile;
    QString Profile;
    QString Executable;
    QStringList Arguments;
    bool EndRegistered = false;
    // The program's end of the watch's line, and the watch. The line is
    // written under the lock: a document may be shown from any thread.
    std::mutex WatchLock;
    int Watch = -1;
    pid_t WatchPid = 0;
    // What the watch was told of the suite's windows: whether it shows the
    // user one, counted up at every document shown so that an answer asked
    // before a show never unsays it.
    bool ShownTold = false;
    quint64 Shown = 0;
    // While a window is told shown, the suite is asked now and then off the
    // GUI thread whether it still shows one (the user may close it).
    std::unique_ptr<QTimer> ShownCheck;
    std::shared_ptr<std::atomic<int>> ShownAnswer;
    quint64 ShownAsked = 0;
};

TOfficeProcess &OfficeProcessState()
{
    static TOfficeProcess state;
    return state;
}

// The argument that names the profile a suite runs in.
QString OfficeProfileArgument(const QString &AProfile)
{
    return QStringLiteral("-env:UserInstallation=") +
           QUrl::fromLocalFile(AProfile).toString(QUrl::FullyEncoded);
}

// The file beside a profile that names the suite a program left running in
// it for the user's windows.
QString OfficeLeftSuiteFile(const QString &AProfile)
{
    return AProfile + QStringLiteral(".suite");
}

// Whether the process of that id is a suite running in the profile.
bool OfficeSuiteRunsIn(qint64 APid, const QString &AProfile)
{
    if (APid <= 0)
        return false;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(APid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().split('\0').contains(OfficeProfileArgument(AProfile).toUtf8());
}

// A profile folder of the user's cache no running program holds (its lock
// taken) and no suite left to the user runs in, else a temporary one; empty
// when neither can be had.
QString OfficeTakeProfile(TOfficeProcess &AState)
{
    const QString base =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/Tellomar/office-profiles");
    if (QDir().mkpath(base))
        for (int slot = 1; slot <= 32; ++slot) {
            auto lock = std::make_unique<QLockFile>(base + QStringLiteral("/profile-%1.lock").arg(slot));
            // Held for the program's whole run: never stale by age, only when
            // its program is gone.
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0))
                continue;
            const QString profile = base + QStringLiteral("/profile-%1").arg(slot);
            // A suite an earlier program left to its user would take the
            // start over, on that program's screen.
            QFile left(OfficeLeftSuiteFile(profile));
            if (left.open(QIODevice::ReadOnly)) {
                const qint64 pid = left.readAll().trimmed().toLongLong();
                left.close();
                if (OfficeSuiteRunsIn(pid, profile))
                    continue;
                left.remove();
            }
            AState.ProfileLock = std::move(lock);
            AState.Profile = profile;
            return AState.Profile;
        }
    AState.TemporaryProfile = std::make_unique<QTemporaryDir>();
    if (AState.TemporaryProfile->isValid())
        AState.Profile = AState.TemporaryProfile->path();
    return AState.Profile;
}

// The office itself beside its launcher, else the program found.
QString OfficeExecutable(const QString &AProgram)
{
    const QFileInfo program(AProgram);
    if (program.fileName() == QLatin1String("soffice")) {
        const QFileInfo office(QFileInfo(program.canonicalFilePath()).absolutePath() +
                               QStringLiteral("/soffice.bin"));
        if (office.isExecutable())
            return office.filePath();
    }
    return AProgram;
}

// The watch: a shell in a process group of its own, reading the program's
// words on its standard input. "group N" names the suite's process group
// (again after a restart; "group" alone: none runs), "shown 1" and "shown 0"
// whether the suite shows the user a window, "mark F" the file that tells
// the next program a suite left to its user runs in the profile; "leave"
// says the program ends in order, having ended the suite or left it to the
// user's windows. When its input ends without that word, the program was
// killed or crashed, and the watch does what the program's end would have
// done: a suite that shows the user a window is left running, the file
// marked with its process id; any other is ended with its group (SIGTERM,
// SIGKILL five seconds later), as nothing else would end it.
constexpr char kOfficeWatchScript[] = R"(trap '' INT HUP
group=
shown=
mark=
while read -r word value; do
  case "$word" in
    group) group=$value shown= ;;
    shown) shown=$value ;;
    mark) mark=$value ;;
    leave) exit 0 ;;
  esac
done
[ -n "$group" ] || exit 0
if [ "$shown" = 1 ]; then
  if [ -n "$mark" ]; then
    printf '%s\n' "$group" >"$mark.new" && mv -f "$mark.new" "$mark"
  fi
  exit 0
fi
kill -TERM -"$group" 2>/dev/null || exit 0
i=0
while [ $i -lt 50 ] && kill -0 -"$group" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
kill -KILL -"$group" 2>/dev/null
exit 0
)";

void OfficeStartWatch(TOfficeProcess &AState)
{
    if (AState.Watch >= 0)
        return;
    // The program's end never passes to the suite or any other child, so
    // the line ends exactly when the program does.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        LogWarning(QStringLiteral("OpenOffice.Watch no line"));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char shell[] = "sh";
    char command[] = "-c";
    char script[sizeof kOfficeWatchScript];
    std::copy(std::begin(kOfficeWatchScript), std::end(kOfficeWatchScript), script);
    char *arguments[] = {shell, command, script, nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        LogWarning(QStringLiteral("OpenOffice.Watch could not start ") + QString::number(error));
        return;
    }
    AState.Watch = ends[0];
    AState.WatchPid = pid;
}

// Tells the watch a line; under the watch's lock.
void OfficeTellWatchLocked(TOfficeProcess &AState, const QByteArray &AWords)
{
    if (AState.Watch < 0)
        return;
    const QByteArray line = AWords + '\n';
    // A watch that is gone is no reason to end the program.
    if (::send(AState.Watch, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
        LogWarning(QStringLiteral("OpenOffice.Watch not told ") + QString::fromUtf8(AWords));
}

// The suite that runs now shows nothing yet (it was started, ended or
// started again): the watch hears of its group and of the profile's mark.
void OfficeTellWatchGroup(TOfficeProcess &AState, qint64 AGroup)
{
    const std::lock_guard<std::mutex> guard(AState.WatchLock);
    AState.ShownTold = false;
    OfficeTellWatchLocked(AState, AGroup > 0 ? QByteArray("group ") + QByteArray::number(AGroup)
                                             : QByteArray("group"));
    const QByteArray mark = OfficeLeftSuiteFile(AState.Profile).toUtf8();
    if (AGroup > 0 && AState.ProfileLock && !mark.contains('\n'))
        OfficeTellWatchLocked(AState, "mark " + mark);
}

void OfficeEndWatch(TOfficeProcess &AState)
{
    AState.ShownCheck.reset();
    const std::unique_lock<std::mutex> guard(AState.WatchLock);
    if (AState.Watch < 0)
        return;
    OfficeTellWatchLocked(AState, "leave");
    ::close(AState.Watch);
    AState.Watch = -1;
    AState.ShownTold = false;
    // The watch ends at the word; a watch still reading is left to the system.
    for (int i = 0; i < 50 && ::waitpid(AState.WatchPid, nullptr, WNOHANG) == 0; ++i)
        QThread::msleep(10);
    AState.WatchPid = 0;
}

void OfficeRunProcess(TOfficeProcess &AState)
{
    OfficeStartWatch(AState);
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, ended as a whole, by the program at its end or
    // by the watch when the program dies. No signal at the parent's death:
    // a suite with the user's windows outlives the program.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        // The program ignores SIGPIPE (OfficeLoadModule); the suite is as
        // started from a shell.
        ::signal(SIGPIPE, SIG_DFL);
    });
    process->start(AState.Executable, AState.Arguments);
    if (!process->waitForStarted(10000)) {
        LogWarning(QStringLiteral("OpenOffice.Process could not start ") + AState.Executable + u' ' +
                   process->errorString());
        return;
    }
    LogInfo(QStringLiteral("OpenOffice.Process.Started ") + QString::number(process->processId()));
    OfficeTellWatchGroup(AState, process->processId());
    AState.Process = std::move(process);
}

// The jobs of the background: each on a thread of its own, counted, so that
// the program's end waits for them.
struct TOfficeBackground {
    std::mutex Lock;
    std::condition_variable Ended;
    int Running = 0;
    std::atomic<bool> Ending{false};
};

TOfficeBackground &OfficeBackground()
{
    static TOfficeBackground *const background = new TOfficeBackground;
    return *background;
}

bool OfficeOnMainThread()
{
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Whether the suite shows a window: a document the user sees. Raises when
// it does not answer.
bool OfficeShowsWindows()
{
    const TOOValue desktop =
        OOCall(OOServiceManager(), "CreateInstance", {QStringLiteral("com.sun.star.frame.Desktop")});
    const TOOValue frames = OOGet(desktop, "Frames");
    const int count = OOToInteger(OOGet(frames, "Count"));
    for (int i = 0; i < count; ++i) {
        const TOOValue frame = OOCall(frames, "GetByIndex", {i});
        if (OOToBool(OOCall(OOCall(frame, "GetContainerWindow"), "IsVisible")))
            return true;
    }
    return false;
}

// A tick of the check of the shown windows, on the GUI thread: takes the
// last answer (nothing shown, and no document shown since it was asked,
// tells the watch so and ends the check), else asks again off the thread.
void OfficeCheckShown()
{
    TOfficeProcess &s = OfficeProcessState();
    if (s.ShownAnswer) {
        const int answer = s.ShownAnswer->load();
        if (answer < 0)
            return; // still asking
        s.ShownAnswer.reset();
        const std::lock_guard<std::mutex> guard(s.WatchLock);
        if (answer == 0 && s.ShownAsked == s.Shown && s.ShownTold) {
            LogInfo(QStringLiteral("OpenOffice.Process.Shown 0"));
            OfficeTellWatchLocked(s, "shown 0");
            s.ShownTold = false;
        }
        if (!s.ShownTold) {
            // Not reset here: the timer is in its own signal.
            s.ShownCheck->stop();
            return;
        }
    }
    if (OfficeEnding() || !s.Process)
        return;
    auto answer = std::make_shared<std::atomic<int>>(-1);
    {
        const std::lock_guard<std::mutex> guard(s.WatchLock);
        s.ShownAsked = s.Shown;
    }
    s.ShownAnswer = answer;
    // An error (the suite ends, does not answer) counts as a window shown.
    OfficeRunInBackground(QStringLiteral("OpenOffice.Process.Shown"), [answer] {
        try {
            answer->store(OfficeShowsWindows() ? 1 : 0);
        } catch (...) {
            answer->store(1);
            throw;
        }
    });
}

const TOOObject &OfficeBound(const TOOValue &AObject)
{
    if (AObject.Kind() != TOOValue::TKind::Object || !AObject.AsObject())
        throw EVariantError();
    return AObject.AsObject();
}

} // namespace

QString OfficeProgramPath()
{
    const QString program = OfficeSettings().Program;
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

QStringList OfficeProgramArguments()
{
    return {QStringLiteral("--invisible"), QStringLiteral("--norestore"),
            QStringLiteral("--accept=pipe,name=%1;urp;").arg(OfficePipeName())};
}

QString OfficePipeName() { return OfficeSettings().PipeName; }
void SetOfficePipeName(const QString &AName) { OfficeSettings().PipeName = AName; }
QString OfficeProgram() { return OfficeSettings().Program; }
void SetOfficeProgram(const QString &AProgram) { OfficeSettings().Program = AProgram; }
int OfficeConnectTimeout() { return OfficeSettings().Timeout; }
void SetOfficeConnectTimeout(int AMilliseconds) { OfficeSettings().Timeout = AMilliseconds; }
QString OfficeModuleFile() { return OfficeSettings().ModuleFile; }
void SetOfficeModuleFile(const QString &AFileName)
{
    OfficeSettings().ModuleFile = AFileName;
    if (!OfficeSettings().Module)
        OfficeSettings().ModuleTried = false;
}

IOfficeBridge *OfficeBridge()
{
    if (OfficeSettings().Installed)
        return OfficeSettings().Installed;
    return OfficeLoadModule();
}

IOfficeBridge *SetOfficeBridge(IOfficeBridge *ABridge)
{
    return std::exchange(OfficeSettings().Installed, ABridge);
}

IOfficeBridge *OfficeModuleBridge() { return OfficeLoadModule(); }

bool OfficeBridgeAvailable()
{
    const OfficeConnectionSettings &s = OfficeSettings();
    if (s.Installed || s.Module)
        return true;
    for (const QString &file : OfficeModuleCandidates())
        if (QFileInfo::exists(file))
            return true;
    return false;
}

QString OfficeUILocale()
{
    if (Localization().ActiveLanguage() == 0)
        InitLanguage();
    return Localization().ActiveLanguage() == LANG_RUSSIAN ? QStringLiteral("ru")
                                                           : QStringLiteral("en-US");
}

void PrepareOfficeProfile(const QString &AProfile)
{
    const struct {
        const char *Path;
        const char *Name;
        QString Value;
    } settings[] = {
        {"/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", QStringLiteral("false")},
        // The suite's own choice of its windows' language, ahead of the
        // system's.
        {"/org.openoffice.Office.Linguistic/General", "UILocale", OfficeUILocale()},
    };
    const QString fileName = AProfile + QStringLiteral("/user/registrymodifications.xcu");
    QString before;
    if (QFile file(fileName); file.open(QIODevice::ReadOnly))
        before = QString::fromUtf8(file.readAll());
    const QString end = QStringLiteral("</oor:items>");
    QString text = before;
    if (!text.contains(QStringLiteral("<oor:items")) || !text.trimmed().endsWith(end))
        text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                              "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n") +
               end + u'\n';
    QString items;
    for (const auto &setting : settings) {
        const QString path = QString::fromLatin1(setting.Path);
        const QString name = QString::fromLatin1(setting.Name);
        // Whatever the profile held for the setting goes.
        const QRegularExpression earlier(
            QStringLiteral("<item oor:path=\"") + QRegularExpression::escape(path) +
                QStringLiteral("\">\\s*<prop oor:name=\"") + QRegularExpression::escape(name) +
                QStringLiteral("\".*?</item>\\s*"),
            QRegularExpression::DotMatchesEverythingOption);
        text.remove(earlier);
        items += QStringLiteral("<item oor:path=\"%1\"><prop oor:name=\"%2\" oor:op=\"fuse\"><value>"
                                "%3</value></prop></item>\n")
                     .arg(path, name, setting.Value);
    }
    text.insert(text.lastIndexOf(end), items);
    if (text == before)
        return;
    if (!QDir().mkpath(AProfile + QStringLiteral("/user"))) {
        LogWarning(QStringLiteral("OpenOffice.Profile no folder ") + AProfile);
        return;
    }
    try {
        ReplaceFileAtomically(fileName, text.toUtf8());
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("OpenOffice.Profile ") + fileName, E);
    }
}

bool StartOfficeProcess()
{
    TOfficeProcess &s = OfficeProcessState();
    if (PollOfficeProcess())
        return true;
    const QString program = OfficeProgramPath();
    if (program.isEmpty()) {
        LogWarning(QStringLiteral("OpenOffice.Connect no program ") + OfficeProgram());
        return false;
    }
    const QString profile = s.Profile.isEmpty() ? OfficeTakeProfile(s) : s.Profile;
    s.Executable = OfficeExecutable(program);
    s.Arguments = OfficeProgramArguments();
    if (!profile.isEmpty()) {
        PrepareOfficeProfile(profile);
        s.Arguments << QStringLiteral("--nolockcheck") << OfficeProfileArgument(profile);
    }
    LogInfo(QStringLiteral("OpenOffice.Connect.Start ") + s.Executable + QLatin1Char(' ') +
            s.Arguments.join(QLatin1Char(' ')));
    OfficeRunProcess(s);
    if (!s.Process)
        return false;
    if (!s.EndRegistered) {
        s.EndRegistered = true;
        qAddPostRoutine(EndOfficeProcess);
    }
    return true;
}

bool PollOfficeProcess(int AMilliseconds)
{
    TOfficeProcess &s = OfficeProcessState();
    if (!s.Process)
        return false;
    if (s.Process->state() != QProcess::NotRunning && !s.Process->waitForFinished(AMilliseconds))
        return true;
    const bool restart = s.Process->exitStatus() == QProcess::NormalExit &&
                         s.Process->exitCode() == OfficeRestartCode;
    LogInfo(QStringLiteral("OpenOffice.Process.Ended ") + QString::number(s.Process->exitCode()));
    s.Process.reset();
    s.ShownCheck.reset();
    // The group is gone: its number may come to another.
    OfficeTellWatchGroup(s, 0);
    if (restart)
        OfficeRunProcess(s);
    return s.Process != nullptr;
}

qint64 OfficeProcessId()
{
    const TOfficeProcess &s = OfficeProcessState();
    return s.Process && s.Process->state() != QProcess::NotRunning ? s.Process->processId() : 0;
}

void OfficeDocumentShown()
{
    TOfficeProcess &s = OfficeProcessState();
    {
        const std::lock_guard<std::mutex> guard(s.WatchLock);
        ++s.Shown;
        if (s.ShownTold || s.Watch < 0)
            return;
        LogInfo(QStringLiteral("OpenOffice.Process.Shown 1"));
        OfficeTellWatchLocked(s, "shown 1");
        s.ShownTold = true;
    }
    if (!OfficeOnMainThread())
        return;
    if (!s.ShownCheck) {
        s.ShownCheck = std::make_unique<QTimer>();
        s.ShownCheck->setInterval(OfficeShownCheckInterval);
        QObject::connect(s.ShownCheck.get(), &QTimer::timeout, [] { OfficeCheckShown(); });
    }
    s.ShownCheck->start();
}

bool OfficeWatchToldShown()
{
    TOfficeProcess &s = OfficeProcessState();
    const std::lock_guard<std::mutex> guard(s.WatchLock);
    return s.ShownTold;
}

void OfficeRunInBackground(const QString &ALogKey, std::function<void()> AJob)
{
    TOfficeBackground &b = OfficeBackground();
    {
        const std::lock_guard<std::mutex> guard(b.Lock);
        ++b.Running;
    }
    std::thread([ALogKey, AJob = std::move(AJob)] {
        try {
            AJob();
        } catch (const std::exception &E) {
            LogErrorEx(ALogKey, E);
        } catch (...) {
            LogError(ALogKey);
        }
        TOfficeBackground &b = OfficeBackground();
        const std::lock_guard<std::mutex> guard(b.Lock);
        --b.Running;
        b.Ended.notify_all();
    }).detach();
}

bool OfficeWaitBackground(int AMilliseconds)
{
    TOfficeBackground &b = OfficeBackground();
    std::unique_lock<std::mutex> guard(b.Lock);
    return b.Ended.wait_for(guard, std::chrono::milliseconds(AMilliseconds),
                            [&b] { return b.Running == 0; });
}

bool OfficeEnding()
{
    return OfficeBackground().Ending;
}

void EndOfficeProcess()
{
    TOfficeProcess &s = OfficeProcessState();
    TOfficeBackground &b = OfficeBackground();
    b.Ending = true;
    // The jobs of the background stop asking; one inside a call to the suite
    // has its answer first.
    if (!OfficeWaitBackground(5000))
        LogWarning(QStringLiteral("OpenOffice.Background still running"));
    if (s.Process && s.Process->state() != QProcess::NotRunning) {
        const pid_t group = pid_t(s.Process->processId());
        // Whether the user has a window of it: asked off this thread, for
        // five seconds at most. A suite that does not answer in time may be
        // busy with its user and is left as one that shows a window; one
        // that cannot answer (nothing reached it, an error) shows none.
        auto shows = std::make_shared<std::atomic<int>>(0);
        bool answered = true;
        if (OfficeSettings().Module || OfficeSettings().Installed) {
            shows->store(-1);
            OfficeRunInBackground(QStringLiteral("OpenOffice.Process.Windows"), [shows] {
                shows->store(OfficeShowsWindows() ? 1 : 0);
            });
            answered = OfficeWaitBackground(5000);
        }
        if (!answered || shows->load() == 1) {
            // The suite is the user's now: it ends when the user closes its
            // last window, asking about what is unsaved. The next program
            // takes another profile while it runs in this one.
            LogInfo(QStringLiteral("OpenOffice.Process.Left ") + QString::number(group));
            if (s.ProfileLock) {
                try {
                    ReplaceFileAtomically(OfficeLeftSuiteFile(s.Profile), QByteArray::number(group));
                } catch (const std::exception &E) {
                    LogErrorEx(QStringLiteral("OpenOffice.Process.Left"), E);
                }
            }
            if (s.TemporaryProfile)
                s.TemporaryProfile->setAutoRemove(false);
            // A process object ends its process as it goes: this one never goes.
            static_cast<void>(s.Process.release());
        } else {
            LogInfo(QStringLiteral("OpenOffice.Process.End ") + QString::number(group));
            ::kill(-group, SIGTERM);
            if (!s.Process->waitForFinished(5000)) {
                ::kill(-group, SIGKILL);
                s.Process->waitForFinished(5000);
            }
        }
    }
    OfficeEndWatch(s);
    s.Process.reset();
    s.ProfileLock.reset();
    s.TemporaryProfile.reset();
    s.Profile.clear();
    b.Ending = false;
}

TOOObject OfficeConnectServiceManager()
{
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge)
        return {};
    const QString pipe = OfficePipeName();
    if (TOOObject manager = bridge->Resolve(pipe))
        return manager;
    // Only the user's own documents start the suite and wait for it; a job
    // of the background finds it answering or not at all.
    if (!OfficeOnMainThread())
        return {};
    if (!StartOfficeProcess())
        return {};
    // The suite takes seconds to start.
    const TWaitCursor wait;
    const QDeadlineTimer deadline(OfficeConnectTimeout());
    while (!deadline.hasExpired()) {
        // Waiting also sees a suite that ends to be started again.
        if (!PollOfficeProcess(250))
            QThread::msleep(250);
        if (TOOObject manager = bridge->Resolve(pipe))
            return manager;
    }
    LogWarning(QStringLiteral("OpenOffice.Connect no answer on ") + pipe);
    return {};
}

TOOValue OOServiceManager()
{
    TOOObject manager = OfficeBridgeOrRaise().Resolve(OfficePipeName());
    if (!manager)
        throw EOleException(LoadLocalizedString(sOfficeNoAnswer));
    return TOOValue(std::move(manager));
}

TOOValue OOCall(const TOOValue &AObject, const char *AMember, const std::vector<TOOValue> &AArgs)
{
    const TOOObject &object = OfficeBound(AObject);
    try {
        return OfficeBridgeOrRaise().Call(object, QString::fromLatin1(AMember), AArgs);
    } catch (const TOOBridgeError &e) {
        throw EOleException(e.Message);
    }
}

TOOValue OOGet(const TOOValue &AObject, const char *AProperty)
{
    const TOOObject &object = OfficeBound(AObject);
    try {
        return OfficeBridgeOrRaise().Get(object, QString::fromLatin1(AProperty));
    } catch (const TOOBridgeError &e) {
        throw EOleException(e.Message);
    }
}

void OOSet(const TOOValue &AObject, const char *AProperty, const TOOValue &AValue)
{
    const TOOObject &object = OfficeBound(AObject);
    try {
        OfficeBridgeOrRaise().Set(object, QString::fromLatin1(AProperty), AValue);
    } catch (const TOOBridgeError &e) {
        throw EOleException(e.Message);
    }
}

TOOStruct OOStruct(const char *ATypeName)
{
    try {
        return OfficeBridgeOrRaise().NewStruct(QString::fromLatin1(ATypeName));
    } catch (const TOOBridgeError &e) {
        throw EOleException(e.Message);
    }
}

bool OOSame(const TOOValue &A, const TOOValue &B)
{
    if (A.IsEmpty() || B.IsEmpty())
        return A.IsEmpty() && B.IsEmpty();
    return OfficeBridgeOrRaise().Same(A.AsObject(), B.AsObject());
}

int OOToInteger(const TOOValue &AValue)
{
    switch (AValue.Kind()) {
    case TOOValue::TKind::Empty: return 0;
    case TOOValue::TKind::Bool: return AValue.AsBool() ? -1 : 0;
    case TOOValue::TKind::Int: return int(AValue.AsInt());
    case TOOValue::TKind::Double: return int(std::nearbyint(AValue.AsDouble()));
    case TOOValue::TKind::Enum: return AValue.AsEnum().Value;
    case TOOValue::TKind::String: {
        bool ok = false;
        const int value = AValue.AsString().toInt(&ok);
        if (ok)
            return value;
        break;
    }
    default: break;
    }
    throw EVariantError();
}

double OOToDouble(const TOOValue &AValue)
{
    if (AValue.Kind() == TOOValue::TKind::Double)
        return AValue.AsDouble();
    return OOToInteger(AValue);
}

bool OOToBool(const TOOValue &AValue)
{
    if (AValue.Kind() == TOOValue::TKind::Bool)
        return AValue.AsBool();
    return OOToInteger(AValue) != 0;
}

QString OOToString(const TOOValue &AValue)
{
    switch (AValue.Kind()) {
    case TOOValue::TKind::Empty: return {};
    case TOOValue::TKind::String: return AValue.AsString();
    case TOOValue::TKind::Int: return QString::number(AValue.AsInt());
    case TOOValue::TKind::Bool: return AValue.AsBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TOOValue::TKind::Double: return QString::number(AValue.AsDouble());
    default: throw EVariantError();
    }
}

qint32 OOColorToSuite(TColor AColor)
{
    const quint32 c = quint32(AColor);
    return qint32(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

TColor OOColorFromSuite(qint64 AValue)
{
    return OOColorToSuite(TColor(AValue));
}
