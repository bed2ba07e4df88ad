/*
 * Starts, feeds and stops the synchronisation thread of the view. CreateNodes makes the thread and
 * its database object for an account that is not local, the timers add checks to it, Terminate
 * waits for uploads and StopThread takes both down. A static pointer to the running view is set
 * just before the thread starts and cleared first when it stops. DBServerAddChecks and the
 * processor finder reach the thread through that pointer and also require that it is running.
 */
#include "shell/unDBServerView.h"

#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/storage/unTlmDataBase.h"
#include "orders/form/unOrderFormModel.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"
#include "sync/unDBServerDataBase.h"
#include "sync/unDBServerServices.h"
#include "sync/unDBServerThread.h"
#include "sync/unMainThreadCalls.h"
#include "sync/unServerAccount.h"

#include <QCoreApplication>
#include <QThread>

namespace
{

constexpr TLocalizedString sDBServerViewUploading{u"Uploading changes...",
                                                  u"Отправка изменений..."};

constexpr TLocalizedString sDBServerViewClash{
    u"Another workstation uses the identifier of this computer (its settings were probably "
    u"copied from here). The changes of both are kept, but the program should be set up "
    u"anew on one of them.",
    u"Другое рабочее место использует идентификатор этого компьютера (вероятно, его "
    u"настройки скопированы отсюда). Изменения обоих сохранены, но на одном из них программу "
    u"следует настроить заново."};

// The running view's thread, for the processor finder.
TDBServerView *&DBServerRunningView()
{
    // Returned by reference, so the same function serves to read and to set the pointer; null
    // means there is no thread to offer.
    static TDBServerView *view = nullptr;
    return view;
}

} // namespace

TDBServerView::TDBServerView() = default;

TDBServerView::~TDBServerView()
{
    // Covers a view destroyed without Terminate; after Terminate there is no thread left and this
    // does nothing.
    StopThread();
}

void TDBServerView::CreateNodes()
{
    TView::CreateNodes();
    IServerAccount *account = ActiveServerAccount();
    TMainForm *form = MainForm();
    TTlmDataBase *db = form ? form->DataBase() : nullptr;
    // FThread stays null here, which the timers, Terminate and StopThread take as nothing to do.
    if (!account || account->ServerHost() == rhLocal || !db)
        return;
    TDBServerThreadSettings settings;
    settings.IntervalMSecs = DBServerSyncIntervalMSecs(account->IniFile());
    settings.CompoundThreshold = DBServerCompoundThreshold(account->ServerHost() == rhClient);
    if (Global()) {
        settings.LogsPath = Global()->LogsPath();
        settings.CurrentLogFile = Global()->LogFileName();
    }
    // A setting that was never filled in counts as allowed: null or 0 gives true, 1 gives false.
    settings.CheckNewVersionAllowed = [] {
        const TVariant value = OrderGenSetting(&TGenTable::AppCheckNewVersion);
        return value.IsNull() || value.ToInteger() == 0;
    };
    settings.OnNameClash = [](const QString &AFileName) {
        // The clash is logged in any case; only the message box is left out in a silent session.
        LogWarning(QStringLiteral("MachineIDClash.Shown ") + AFileName);
        if (!ApplicationSession()->Silent())
            ShowMessageBox(LoadLocalizedString(sDBServerViewClash), {}, MB_OK | MB_ICONWARNING);
    };
    FDataBase = std::make_unique<TDBServerDataBase>(db);
    // The thread gets a plain pointer to FDataBase, so the database object is made first and freed
    // last. The settings are moved away here and must be complete by now.
    FThread = std::make_unique<TDBServerThread>(FDataBase.get(), std::move(settings));
    // The user and the status callback are set before start, so the thread finds them from its
    // first round. Without Global() the user is an empty TID and god mode is off.
    FThread->Processor()->SetUser(Global() ? Global()->UserSession().User() : TID(),
                                  Global() && Global()->UserSession().GodMode());
    FThread->SetOnStatus([this](const QString &AText) {
        if (Container() && Container()->NotifyItems())
            Container()->NotifyItems()->Notify(AText);
    });
    DBServerRunningView() = this;
    FThread->start();
    FThread->UpdateDataBaseServerName();
}

void TDBServerView::OftenTimer()
{
    TView::OftenTimer();
    if (FThread && FThread->isRunning() && OrderGenFlag(&TGenTable::InformUserOnline))
        FThread->AddChecks(dbstcnInformUserOnline);
}

void TDBServerView::SeldomTimer()
{
    TView::SeldomTimer();
    if (FThread && FThread->isRunning())
        FThread->AddChecks(dbstcnNewConnectionParams | dbstcnAppNewVersion | dbstcnWantBackups |
                           dbstcnWantLogs);
}

void TDBServerView::Terminate()
{
    TView::Terminate();
    LogInfo(QStringLiteral("ServerThread ") + QString::number(FThread ? 1 : 0));
    if (!FThread)
        return;
    FThread->SetForceUpload();
    // A compound result being uploaded is waited for even when the session does not ask to send
    // changes on exit.
    const bool sendChanges = (Global() && Global()->UserSession().SendChangesOnExit()) ||
                             FThread->CompoundResultUploading();
    bool progress = false;
    // The progress window appears only when something is left to upload. Offline there is no wait,
    // and the window is just closed again below.
    if (sendChanges && (DBServerUploadsPending(FDataBase->DataPath()) ||
                        FThread->CompoundResultUploading())) {
        TProgress::Show({}, TProgressOptions(poAllowCancel) | poNoInformCancelled);
        TProgress::SetProgress(LoadLocalizedString(sDBServerViewUploading));
        progress = true;
        // At most a bounded time, counting down: a store that keeps failing
        // never holds the program open; what is left goes at the next start.
        if (TWeb::IsOnline())
            FThread->FinishUploads(DBServerCloseWaitSeconds, [](int ALeft) {
                TProgress::SetProgress(DBServerClosingText(ALeft));
                // The wait blocks the main thread, so pending events are handled here to keep the
                // window painted and let a click on cancel arrive. Ping's result is the answer
                // FinishUploads gets.
                QCoreApplication::processEvents();
                return TProgress::Ping();
            });
    }
    StopThread();
    if (progress)
        TProgress::Hide();
}

void TDBServerView::StopThread()
{
    // Cleared before the thread stops, so that no caller is given a thread that is going down. The
    // comparison leaves the pointer alone when it belongs to another view.
    if (DBServerRunningView() == this)
        DBServerRunningView() = nullptr;
    if (!FThread)
        return;
    // The callback captures this view, so it is taken off before the stop. The thread is then
    // freed ahead of the database object it points to.
    FThread->SetOnStatus({});
    FThread->Stop();
    FThread.reset();
    FDataBase.reset();
}

bool DBServerAddChecks(int AChecks)
{
    TDBServerView *view = DBServerRunningView();
    if (!view || !view->Thread() || !view->Thread()->isRunning())
        return false;
    view->Thread()->AddChecks(AChecks);
    return true;
}

void InstallSharedDataBaseCalls()
{
    SetDownloadDataBaseUpdates([](TTlmDataBase *ADataBase) {
        return DownloadSharedDataBaseUpdates(ADataBase);
    });
    SetCreateSharedDataBase(
        [](TTlmDataBase *ADataBase, const std::function<void()> &AInitLocal) {
            // Translates the store's results into those of the login; a cancelled creation leaves
            // the switch and gives sdcCancelled.
            switch (CreateSharedDataBaseOnStore(ADataBase, AInitLocal)) {
            case dbscCreated: return sdcCreated;
            case dbscStoreTaken: return sdcStoreTaken;
            case dbscCancelled: break;
            }
            return sdcCancelled;
        });
}

void RegisterDBServerView()
{
    RegisterView(0, ViewClassOf<TDBServerView>());
    InstallSharedDataBaseCalls();
    // The view is looked up at each call, so the finder follows a view that stops or is replaced
    // and gives null in between.
    SetDBServerProcessorFinder([]() -> IDBServerProcessor * {
        TDBServerView *view = DBServerRunningView();
        if (!view || !view->Thread() || !view->Thread()->isRunning())
            return nullptr;
        return view->Thread()->Processor();
    });
}
