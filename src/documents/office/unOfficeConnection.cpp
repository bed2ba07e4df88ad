#include "documents/office/unOfficeConnection.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

namespace {

struct OfficeConnectionSettings
{
    QString PipeName = QStringLiteral("tellomar_office");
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

IOfficeBridge &OfficeBridgeOrRaise()
{
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge)
        throw EOleException(QStringLiteral("The office suite is not available"));
    return *bridge;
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

TOOObject OfficeConnectServiceManager()
{
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge)
        return {};
    const QString pipe = OfficePipeName();
    if (TOOObject manager = bridge->Resolve(pipe))
        return manager;
    const QString program = OfficeProgramPath();
    if (program.isEmpty()) {
        LogWarning(QStringLiteral("OpenOffice.Connect no program ") + OfficeProgram());
        return {};
    }
    const QStringList arguments = OfficeProgramArguments();
    LogInfo(QStringLiteral("OpenOffice.Connect.Start ") + program + QLatin1Char(' ')
            + arguments.join(QLatin1Char(' ')));
    if (!QProcess::startDetached(program, arguments)) {
        LogWarning(QStringLiteral("OpenOffice.Connect could not start ") + program);
        return {};
    }
    // The suite takes seconds to start.
    const TWaitCursor wait;
    const QDeadlineTimer deadline(OfficeConnectTimeout());
    while (!deadline.hasExpired()) {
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
        throw EOleException(QStringLiteral("The office suite does not answer"));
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
