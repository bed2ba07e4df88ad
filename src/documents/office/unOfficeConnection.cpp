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
#include <QUrl>

#include <cmath>
#include <memory>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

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

IOfficeBridge *OfficeLoadModule()
{
    OfficeConnectionSettings &s = OfficeSettings();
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
        if (s.Module)
            return s.Module;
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

// The suite this program started, and the profile it holds.
struct TOfficeProcess {
    std::unique_ptr<QProcess> Process;
    std::unique_ptr<QLockFile> ProfileLock;
    std::unique_ptr<QTemporaryDir> TemporaryProfile;
    QString Profile;
    QString Executable;
    QStringList Arguments;
    bool EndRegistered = false;
};

TOfficeProcess &OfficeProcessState()
{
    static TOfficeProcess state;
    return state;
}

// A profile folder of the user's cache no running program holds (its lock
// taken), else a temporary one; empty when neither can be had.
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
            if (lock->tryLock(0)) {
                AState.ProfileLock = std::move(lock);
                AState.Profile = base + QStringLiteral("/profile-%1").arg(slot);
                return AState.Profile;
            }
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

void OfficeRunProcess(TOfficeProcess &AState)
{
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, ended as a whole; started on the main thread it
    // also ends should the program die (the signal comes when the thread
    // that started it ends).
    const bool mainThread = QCoreApplication::instance() &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([mainThread, parent] {
        ::setpgid(0, 0);
        if (mainThread) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
        }
    });
    process->start(AState.Executable, AState.Arguments);
    if (!process->waitForStarted(10000)) {
        LogWarning(QStringLiteral("OpenOffice.Process could not start ") + AState.Executable + u' ' +
                   process->errorString());
        return;
    }
    LogInfo(QStringLiteral("OpenOffice.Process.Started ") + QString::number(process->processId()));
    AState.Process = std::move(process);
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
        s.Arguments << QStringLiteral("--nolockcheck")
                    << QStringLiteral("-env:UserInstallation=") +
                           QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded);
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
    if (restart)
        OfficeRunProcess(s);
    return s.Process != nullptr;
}

qint64 OfficeProcessId()
{
    const TOfficeProcess &s = OfficeProcessState();
    return s.Process && s.Process->state() != QProcess::NotRunning ? s.Process->processId() : 0;
}

void EndOfficeProcess()
{
    TOfficeProcess &s = OfficeProcessState();
    if (s.Process && s.Process->state() != QProcess::NotRunning) {
        const pid_t group = pid_t(s.Process->processId());
        LogInfo(QStringLiteral("OpenOffice.Process.End ") + QString::number(group));
        ::kill(-group, SIGTERM);
        if (!s.Process->waitForFinished(5000)) {
            ::kill(-group, SIGKILL);
            s.Process->waitForFinished(5000);
        }
    }
    s.Process.reset();
    s.ProfileLock.reset();
    s.TemporaryProfile.reset();
    s.Profile.clear();
}

TOOObject OfficeConnectServiceManager()
{
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge)
        return {};
    const QString pipe = OfficePipeName();
    if (TOOObject manager = bridge->Resolve(pipe))
        return manager;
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
