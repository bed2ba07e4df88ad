#pragma once
// What the main window calls of the units above it, through hooks those
// units install; a hook that is not installed does nothing.
#include <QString>
#include <QStringList>

#include <functional>

// The cash-box reconciliation at the start and at the end of work (the
// user's "CashboxExamOnEnter" / "CashboxExamOnExit" flags decide inside).
using TCashboxExamProc = std::function<void(bool AOnEnter)>;
void SetCashboxExamProc(TCashboxExamProc AProc);
void RunCashboxExam(bool AOnEnter);

// What the documents of a session need, readied once the user's work begins
// (AStart true) and let go when the session ends (the office suite kept
// ready for the first document). The program installs it; tests do not.
using TDocumentsSessionProc = std::function<void(bool AStart)>;
void SetDocumentsSessionProc(TDocumentsSessionProc AProc);
void RunDocumentsSession(bool AStart);

// Starts a detached process; false when it could not start. Tests replace it.
using TProcessStarter = std::function<bool(const QString &AProgram, const QStringList &AArguments)>;
void SetProcessStarter(TProcessStarter AStarter);
bool StartDetachedProcess(const QString &AProgram, const QStringList &AArguments);

// The download of the newest installer from the store of the open database
// (the synchronisation installs it): the installer's file name, or empty.
using TNewVersionDownloader = std::function<QString()>;
void SetNewVersionDownloader(TNewVersionDownloader ADownloader);
bool NewVersionDownloaderInstalled();
QString DownloadNewApplicationVersion();

// The key of a restarted program: the identifier of the process to wait for
// before it goes on ("WaitForProcess=<pid>").
extern const QString WaitForProcessKey;
// Waits (up to ATimeoutMs) until the process has ended; true when it has.
bool WaitForProcessEnd(qint64 APid, int ATimeoutMs);
// The arguments of a restarted copy: the run's arguments without a previous
// wait key and without the demo key, the process to wait for, then AParams
// (split by the platform rule).
QStringList RestartArguments(const QStringList &ARunArguments, qint64 APid, const QString &AParams);

// The one-in-a-hundred draw of the old-file clean-up at the start of work (0
// cleans); tests replace it, an empty function restores the random one.
void SetOldFilesDraw(std::function<int()> ADraw);

// The re-branding folder "Vantor" beside the program, when it exists:
// "ApplicationIcon.ico" becomes the windows' icon, and the knot "Settings" of
// "Settings.xml" may give another "ApplicationTitle" and switch off (never on)
// "ShowLoginWebLinks" and "ShowWebLinks". Load errors are logged and
// ignored. Answers the title (ADefaultTitle when none is given).
QString ApplyRebranding(const QString &AFolder, const QString &ADefaultTitle);
