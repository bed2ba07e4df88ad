#include "documents/office/unOfficeWarmUp.h"

#include "base/process/cuLog.h"
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOffice.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace
{

struct TOfficeWarmUp {
    std::unique_ptr<QTimer> Timer;
    QElapsedTimer Since;
    std::unique_ptr<TOOWriter> Keeper;
    QString State = QStringLiteral("stopped");
};

TOfficeWarmUp &OwuState()
{
    static TOfficeWarmUp state;
    return state;
}

// The suite answers: the hidden document holds it.
void OwuOpenKeeper()
{
    TOfficeWarmUp &s = OwuState();
    s.State = QStringLiteral("answered");
    try {
        auto keeper = std::make_unique<TOOWriter>();
        keeper->SetConnect(true);
        if (!keeper->Connect())
            return;
        keeper->OpenDocument(QString(), oomHidden, ommNever);
        s.Keeper = std::move(keeper);
        s.State = QStringLiteral("ready");
        LogInfo(QStringLiteral("OfficeWarmUp.Ready ") + QString::number(s.Since.elapsed()));
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("OfficeWarmUp.Keeper"), E);
    }
}

void OwuTick()
{
    TOfficeWarmUp &s = OwuState();
    // A suite that ends asking for it is started again.
    PollOfficeProcess();
    IOfficeBridge *bridge = OfficeBridge();
    if (bridge && bridge->Resolve(OfficePipeName())) {
        s.Timer.reset();
        OwuOpenKeeper();
        return;
    }
    if (s.Since.elapsed() > OfficeConnectTimeout()) {
        LogWarning(QStringLiteral("OfficeWarmUp.NoAnswer ") + OfficePipeName());
        s.Timer.reset();
        s.State = QStringLiteral("stopped");
    }
}

} // namespace

bool StartOfficeWarmUp()
{
    TOfficeWarmUp &s = OwuState();
    if (s.Keeper || s.Timer)
        return true;
    IOfficeBridge *bridge = OfficeBridge();
    if (!bridge)
        return false;
    s.Since.start();
    if (bridge->Resolve(OfficePipeName())) {
        OwuOpenKeeper();
        return true;
    }
    LogInfo(QStringLiteral("OfficeWarmUp.Start ") + OfficeProgramPath());
    if (!StartOfficeProcess())
        return false;
    s.State = QStringLiteral("started");
    s.Timer = std::make_unique<QTimer>();
    s.Timer->setInterval(250);
    QObject::connect(s.Timer.get(), &QTimer::timeout, [] { OwuTick(); });
    s.Timer->start();
    return true;
}

bool OfficeWarmUpReady()
{
    return OwuState().Keeper != nullptr;
}

void StopOfficeWarmUp()
{
    TOfficeWarmUp &s = OwuState();
    s.Timer.reset();
    if (std::unique_ptr<TOOWriter> keeper = std::move(s.Keeper)) {
        try {
            if (keeper->Connect())
                keeper->CloseDocument();
        } catch (const std::exception &E) {
            LogErrorEx(QStringLiteral("OfficeWarmUp.Stop"), E);
        }
    }
    s.State = QStringLiteral("stopped");
}

QString OfficeWarmUpState()
{
    return OwuState().State;
}
