// The timers of a user session, the watches of the user's record and of the
// enabled modules, the restart and the window's close.
#include "shell/main/unMainForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmCustomTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainFormHooks.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unViews.h"
#include "shell/unWebLinks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QRandomGenerator>

#include <cmath>

namespace
{

// Shown by tmOftenTimer, not at the moment the change is noticed: UsersTableNotify merely records
// the reason.
constexpr TLocalizedString sRightsChanged{
    u"Current user password or access rights changes detected. The program need to be "
    u"restarted",
    u"Обнаружено изменение пароля или прав доступа для текущей учетной записи. Программа "
    u"будет перезапущена"};
constexpr TLocalizedString sSessionExpired{
    u"The user session has expired. Log in to the data base again to go on working.",
    u"Время пользовательской сессии истекло. Для продолжения работы необходимо войти в базу "
    u"данных снова."};
constexpr TLocalizedString sNewVersionBar{
    u"New program version is accessible – %1. Click here to get new version.",
    u"Доступна новая версия программы – %1. Нажмите здесь, чтобы получить новую версию."};
constexpr TLocalizedString sModulesChanged{
    u"Modules changes or module options was detected. To continue restart the program.",
    u"Обнаружено изменение набора модулей, настроек модулей или других установок. Для "
    u"продолжения работы, пожалуйста, перезапустите программу."};
// NewVersionChecked fills %1 with the program title and %2 with the version, so both languages
// have to keep these numbers for the same things.
constexpr TLocalizedString sNewVersionDetected{u"New version of %1 detected – %2.",
                                               u"Обнаружена новая версия программы %1 – %2."};
constexpr TLocalizedString sVisitProgramPage{u"Do you want to visit program page?",
                                             u"Открыть страницу программы в интернете?"};

// The random draw of the old-file clean-up (tests replace it).
std::function<int()> &OldFilesDraw()
{
    // The draw gives 0 to 99. Being a static inside a function that returns a reference, it exists
    // from the first use on, and SetOldFilesDraw can replace it in place.
    static std::function<int()> draw = [] { return int(QRandomGenerator::global()->bounded(100)); };
    return draw;
}

// A modal window waits for the minute work.
bool TimersModalWindowOpen()
{
    // Asked by tmOftenTimer before the restart notices and the timed trigger events, so that none
    // of them cuts into a dialog the user is working in.
    return QApplication::activeModalWidget() != nullptr;
}

void RestoreApplication(QWidget *AWindow)
{
    // The test matters for a maximized window: showNormal would shrink it, so a window that is
    // already visible is left as it is.
    if (AWindow->isMinimized())
        AWindow->showNormal();
}

} // namespace

void SetOldFilesDraw(std::function<int()> ADraw)
{
    // An empty function brings the random draw back. Storing it as it is would make tmFirstTimer
    // throw std::bad_function_call when it calls the draw.
    OldFilesDraw() = ADraw ? std::move(ADraw)
                           : std::function<int()>(
                                 [] { return int(QRandomGenerator::global()->bounded(100)); });
}

// ------------------------------------------------------------------ timers

void TMainForm::tmFirstTimer()
{
    // An event that arrives after the timer was stopped does nothing. Stopping the timer before
    // the work makes this a one-time step, even if the work below takes longer than the interval.
    if (!FTmFirst.isActive())
        return;
    FTmFirst.stop();
    // One value out of the hundred starts the clean-up, so on average one run in a hundred pays
    // for scanning the folders.
    if (OldFilesDraw()() == 0) {
        LogInfo(QStringLiteral("DeleteOldFiles.Begin"));
        TWaitCursor wait;
        DeleteOldFiles(Global()->WorkPath(), QStringLiteral("TellomarSetup*.exe"), 1);
        DeleteOldFiles(Global()->LogsPath(), QStringLiteral("*.txt"), 1000);
        // The backups folder is known through the open data base, so without one the clean-up
        // covers just the work and log folders.
        if (FDataBase) {
            const QString backups = FDataBase->BackupsPath();
            DeleteOldFiles(backups, QStringLiteral("*.dat"), 500);
            DeleteOldFiles(backups, QStringLiteral("*.dax"), 500);
            DeleteOldFiles(backups, QStringLiteral("*.ts"), 2000);
        }
        LogInfo(QStringLiteral("DeleteOldFiles.End"));
    }
    if (FViewsContainer)
        FViewsContainer->FirstTimer();
    CheckNewVersion();
}

void TMainForm::CheckNewVersion()
{
    // Called from the first timer and again at each change of day. It does nothing without an open
    // local data base, and a non-zero AppCheckNewVersion setting switches the check off.
    if (!FAccount || !FDataBase || FAccount->KeyInfo().Server.Host != rhLocal)
        return;
    {
        TGenTable *gen = Gen();
        if (!gen || gen->AppCheckNewVersion()->Value() != 0)
            return;
    }
    // The checker is made at first use and kept in the member, where NewVersionCheckRunning can
    // ask it about its state. A null pointer there simply means that no check was started yet.
    if (!FVersionCheck)
        FVersionCheck = std::make_unique<TNewVersionCheck>();
    FVersionCheck->Start(this, [this](bool AFound, const QString &, const QString &AVersion) {
        NewVersionChecked(AFound, AVersion);
    });
}

bool TMainForm::NewVersionCheckRunning() const
{
    return FVersionCheck && FVersionCheck->Running();
}

void TMainForm::NewVersionChecked(bool AFound, const QString &AVersion)
{
    LogInfo(QStringLiteral("NewVersionChecked ") + (AFound ? AVersion : QStringLiteral("-")));
    // The account and the data base are tested again here, because the session may have ended
    // between the start of the check and its answer.
    if (!AFound || !FAccount || !FDataBase)
        return;
    const QString version = AVersion;
    TIniFile &ini = FAccount->IniFile();
    // The date of the last question is kept in the account's ini file as a number. A missing entry
    // reads as 0, a date long past.
    const TDateTime asked =
        ini.ReadFloat(QStringLiteral("Settings"), QStringLiteral("LastNewVersionAsked"), 0);
    const TDateTime today = LocalDateToday();
    if (!NewVersionQuestionDue(asked, today))
        return;
    // Written before the message box opens, so the date is already stored while the user is still
    // looking at the question, whatever the answer will be.
    ini.WriteFloat(QStringLiteral("Settings"), QStringLiteral("LastNewVersionAsked"), today);
    const QString found = FormatLocalizedString(sNewVersionDetected, {FApplicationTitle, version});
    if (ApplicationSession()->ShowWebLinks()) {
        if (ShowMessageBox(found + QStringLiteral("\r\n\r\n") +
                               LoadLocalizedString(sVisitProgramPage),
                           FApplicationTitle, MB_YESNO | MB_ICONINFORMATION) == IDYES)
            OpenWebLink(MakerServiceSettings().ProductURL);
    } else {
        ShowMessageBox(found, FApplicationTitle, MB_OK | MB_ICONINFORMATION);
    }
}

void TMainForm::tmOftenTimer()
{
    if (!FTmOften.isActive())
        return;
    const TDateTime now = LocalDateTimeNow();
    const TDateTime today = LocalDateToday();
    // Null without an active tab, so both calls below test it first.
    auto *dates = FActiveTabForm ? TabFormInterface<ITabFormDateTimeChange>(FActiveTabForm->Form())
                                 : nullptr;
    // FToday is moved on before the work, so the change of day is handled once. A program left
    // running overnight thus looks for a new version again without a restart.
    if (today != FToday) {
        FToday = today;
        if (dates)
            dates->TodayChange();
        CheckNewVersion();
    }
    // The minute of the day, 0 to 1439: at noon the fraction 0.5 gives 720. The tiny addition
    // keeps a full minute such as 869.99999999 from being cut to 869 instead of 870, and the
    // remainder turns a 1440 reached that way just before midnight into 0.
    const int minutes = int(std::floor((now - std::floor(now)) * 24 * 60 + 1e-7)) % (24 * 60);
    if (minutes != FMinutes) {
        FMinutes = minutes;
        if (dates)
            dates->MinutesChange();
        // FMinutes is already updated here, so work held back by a modal window is tried again at
        // the next change of minute, not at the next tick.
        if (!TimersModalWindowOpen() && FDataBase) {
            // A change of the user's rights goes before an expired session. FForceClose is raised
            // before the box opens, and while it is set neither of the two notices is shown.
            if (FNeedRestartReason == nrrUserPasswordOrRightsChanged && !FForceClose) {
                FForceClose = true;
                RestoreApplication(this);
                ShowMessageBox(LoadLocalizedString(sRightsChanged), FApplicationTitle,
                               MB_OK | MB_ICONWARNING);
                // In god mode the notice is all that happens: the reason is cleared and the
                // program goes on.
                if (Global()->UserSession().GodMode())
                    FNeedRestartReason = nrrNone;
                else
                    Restart(true, {});
                return;
            }
            // Measures the time since login against the limit in FUserData, which UsersTableNotify
            // refreshes when the user's record changes, so a new limit counts in the running
            // session too.
            if (!FForceClose && SessionTimeExpired(Global()->UserSession().LoginDateTime(),
                                                   FUserData.SessionLimitMinutes, now)) {
                FForceClose = true;
                RestoreApplication(this);
                ShowMessageBox(LoadLocalizedString(sSessionExpired), FApplicationTitle,
                               MB_OK | MB_ICONWARNING);
                if (!Global()->UserSession().GodMode())
                    Restart(true, {});
                return;
            }
            // Reached at most once a minute, and not in a minute that showed one of the notices
            // above, since both branches return.
            ProcessTriggerEventsTime(now);
        }
    }
    const QString newVersion = ApplicationSession()->NewVersionFound();
    // The stored text doubles as the mark that the bar is up, so later ticks do not build it
    // again.
    if (!newVersion.isEmpty() && FNewVersionFoundText.isEmpty()) {
        FNewVersionFoundText = FormatLocalizedString(sNewVersionBar, {newVersion});
        ShowBars();
    }
    if (FViewsContainer)
        FViewsContainer->OftenTimer();
}

void TMainForm::tmSeldomTimer()
{
    if (FTmSeldom.isActive() && FViewsContainer)
        FViewsContainer->SeldomTimer();
}

// ------------------------------------------------------------------ watches

void TMainForm::UsersTableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // AParam1 carries the change flags. Notices that touch neither the number of records nor their
    // data are dropped before the user's record is read.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    const TUserDataSnapshot current = UserDataSnapshot(Global()->UserSession().User());
    if (!UserDataChanged(FUserData, current, FPasswordChanging))
        return;
    // For a deleted user the old snapshot stays, so tmOftenTimer keeps working with the last known
    // session limit.
    if (current.Exists)
        FUserData = current;
    LogInfo(QStringLiteral("UserDataChanged"));
    // Just a mark. The notice and the restart follow from tmOftenTimer at a change of minute
    // without a modal window, so the table's notification is not held up by a message box.
    FNeedRestartReason = nrrUserPasswordOrRightsChanged;
}

void TMainForm::ModulesTableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (!(changes & (etcCurrentRecordData | etcData)))
        return;
    // The title and the locally saved symbols follow any change of data; the steps after the
    // comparison below are for a changed list of modules.
    UpdateTitle();
    SaveDataBaseSymbolsLocal();
    const QString modules = GeneralValues()->GetValues(GeneralValueModules);
    if (modules == FGeneralValueEnabledModules)
        return;
    LogInfo(QStringLiteral("GenTableNotify ") + QString::number(changes.toInt()));
    // Remembering the new list keeps further notices with the same modules from raising the bar
    // again.
    FGeneralValueEnabledModules = modules;
    FModulesChangedText = LoadLocalizedString(sModulesChanged);
    ShowBars();
}

void TMainForm::lbModulesChangedClick()
{
    // The new modules take effect in a new session: the same user opens the
    // same database again at once, without the login sheet. Only the
    // service mode (entered by its code) logs in again.
    TDataBaseAccount *account = FAccount;
    // The user and the owner are copied now, since they are needed after CloseUserSession has
    // ended the session they describe.
    const TID user = Global()->UserSession().User();
    const TID ownedBy = FOwnedByUser;
    if (!account || user.isEmpty() || Global()->UserSession().GodMode()) {
        ReLogin(false);
        return;
    }
    // Read while the data base is still open; the login in it is needed for the new session.
    const TUserDataSnapshot snapshot = UserDataSnapshot(user);
    LogInfo(QStringLiteral("MainForm.ModulesChanged.Reopen ") + user);
    // The tabs of sections and views open now open again in the new session
    // (the active one active), as far as their sections are still there.
    struct TOpenTab {
        QString Caption;
        TID TunedTable;
        bool Active = false;
    };
    QList<TOpenTab> tabs;
    for (int i = 0; i < GetSheetCount(); ++i) {
        const TFacadeForm *form = GetSheets(i)->Form();
        if (form && (form->Kind() == fpkSection || form->Kind() == fpkTunedTable))
            tabs.append({form->Caption(), form->TunedTable(), GetSheets(i) == ActiveSheet()});
    }
    // Not a logout: no exit question and no cash count.
    FSkipExitConfirm = true;
    // When the closing is refused the session goes on, so the flag is taken back and a later exit
    // can ask its question again.
    if (!CloseUserSession(false)) {
        FSkipExitConfirm = false;
        return;
    }
    TWaitCursor wait;
    SetLoginMode(snapshot.Login);
    FSessionReopening = true;
    // FSessionReopening has to be lowered on both ways out, otherwise a failed login would leave
    // the window marked as reopening. The exception itself goes on to the caller.
    try {
        TrySetWorkingMode(account, snapshot.Login, {}, user, ownedBy);
    } catch (...) {
        FSessionReopening = false;
        throw;
    }
    FSessionReopening = false;
    TFacadeSheet *active = nullptr;
    for (const TOpenTab &tab : std::as_const(tabs)) {
        TViewItem *item = nullptr;
        if (tab.TunedTable.isEmpty() && FViewsContainer) {
            item = FViewsContainer->FindItem(tab.Caption);
            // A table's grid is captioned by its table.
            for (int t = 0; !item && t < FDataBase->TableCount(); ++t)
                if (FDataBase->Tables(t)->Active() &&
                    FDataBase->Tables(t)->TableCaption() == tab.Caption)
                    item = FViewsContainer->FindItem(FDataBase->Tables(t));
        }
        // No item means the section is gone in the new session, and its tab is dropped. A tuned
        // table needs no item, as it is opened by its ID.
        if (!item && tab.TunedTable.isEmpty())
            continue;
        // A tab that fails to open is logged and passed over, so the remaining ones still come
        // back.
        try {
            NavigateToItem(true, false, {}, tab.TunedTable, item, true);
        } catch (const std::exception &E) {
            LogErrorEx(QStringLiteral("MainForm.ModulesChanged.Tab ") + tab.Caption, E);
            continue;
        }
        // The sheet just opened is taken to be the last one. It is activated after the loop, so
        // that tabs opened later do not end up in front of it.
        if (tab.Active && GetSheetCount() > 0)
            active = GetSheets(GetSheetCount() - 1);
    }
    if (active)
        SetActiveSheet(active);
}

void TMainForm::lbNewVersionFoundClick()
{
    // Without a downloader of the new version its page opens.
    if (!NewVersionDownloaderInstalled()) {
        OpenWebLink(MakerServiceSettings().ProductURL);
        return;
    }
    if (!FDataBase)
        return;
    const QString installer = DownloadNewApplicationVersion();
    if (installer.isEmpty())
        return;
    // The program closes only after the installer has started. If the download gave no file or the
    // start fails, the user keeps a working session.
    if (!StartDetachedProcess(installer,
                              {QStringLiteral("/SILENT"), QStringLiteral("/NOCANCEL")}))
        return;
    FSkipExitConfirm = true;
    close();
}

void TMainForm::lbResetOwnedByUserClick()
{
    if (FOwnedByUser.isEmpty() || !FAccount)
        return;
    const TID owner = FOwnedByUser;
    const TID current = Global()->UserSession().User();
    const TUserDataSnapshot snapshot = UserDataSnapshot(owner);
    // Tested before the current session is closed, so a missing owner raises an error and leaves
    // the session untouched.
    if (!snapshot.Exists)
        throw Exception(QStringLiteral("Пользователь не найден: ") + owner);
    TDataBaseAccount *account = FAccount;
    if (!CloseUserSession(false))
        return;
    TWaitCursor wait;
    SetLoginMode(snapshot.Login);
    // The last argument is empty, unlike in lbModulesChangedClick: the owner logs in as himself,
    // with no owner above him. Afterwards the users table opens at the user who was logged in
    // before.
    TrySetWorkingMode(account, {}, {}, owner, {});
    if (UsersTable)
        ShowTable(UsersTable, current);
}

// ---------------------------------------------------------- restart, close

void TMainForm::Restart(bool ASkipExitConfirm, const QString &AParams)
{
    const QString program = QCoreApplication::applicationFilePath();
    LogInfo(QStringLiteral("Restart %1 %2").arg(int(FForceClose)).arg(int(QFile::exists(program))));
    FSkipExitConfirm = ASkipExitConfirm;
    // The program's own path is dropped from the old arguments with mid(1), because
    // StartDetachedProcess gets it separately.
    const QStringList arguments =
        RestartArguments(QCoreApplication::arguments().mid(1), QCoreApplication::applicationPid(),
                         AParams);
    // The replacement starts only once the window has closed: a refused exit
    // question (or a record window kept open) leaves this program working,
    // and a replacement started before would come up beside it.
    close();
    // closeEvent sets amTerminating when it accepts, so the mode tells whether close() really went
    // through.
    if (FAppMode != amTerminating) {
        LogInfo(QStringLiteral("Restart.Refused"));
        FSkipExitConfirm = false;
        return;
    }
    // The window is already closed here, so a failed start can just be logged and shown; there is
    // no way back into the session.
    if (!StartDetachedProcess(program, arguments)) {
        LogError(QStringLiteral("Restart.Error ") + program);
        ShowMessageBox(QStringLiteral("Не удалось перезапустить программу: ") + program,
                       FApplicationTitle, MB_OK | MB_ICONERROR);
    }
}

void TMainForm::closeEvent(QCloseEvent *AEvent)
{
    LogInfo(QStringLiteral("MainForm.CloseQuery"));
    // In the other modes there is no working session to end, and the window closes without asking.
    if (FAppMode == amWorking) {
        // Stays false when CloseUserSession throws, so an error while closing counts as a refusal
        // and the window remains open.
        bool closed = false;
        try {
            closed = CloseUserSession(GlobalSettings().ExitConfirm);
        } catch (...) {
            ApplicationHandleException();
        }
        if (!closed) {
            AEvent->ignore();
            return;
        }
    }
    FAppMode = amTerminating;
    AEvent->accept();
}
