/*
 * Keeps replaceable hooks in function-local statics that are set through Set... functions and
 * called through their counterparts, with a fallback where none is installed. It also builds the
 * arguments of a restarted copy of the program and lets that copy wait until the old process has
 * ended, the two being tied together by WaitForProcessKey. The last function applies an optional
 * branding folder to the icon, the title and the session's web-link switches.
 */
#include "shell/main/unMainFormHooks.h"

#include "base/files/cuCodePage.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baAppComponents.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cerrno>

const QString WaitForProcessKey = QStringLiteral("WaitForProcess");

namespace
{

TCashboxExamProc &CashboxExam()
{
    // A local static is built on the first call, so a unit may install its hook during static
    // initialisation without depending on the order of the units. The accessors below work the
    // same way.
    static TCashboxExamProc proc;
    return proc;
}

TDocumentsSessionProc &DocumentsSession()
{
    static TDocumentsSessionProc proc;
    return proc;
}

TProcessStarter &ProcessStarter()
{
    static TProcessStarter starter;
    return starter;
}

TNewVersionDownloader &NewVersionDownloader()
{
    static TNewVersionDownloader downloader;
    return downloader;
}

// A process that has ended but was not yet reaped by its parent counts as ended.
bool HooksProcessAlive(qint64 APid)
{
    // Signal 0 sends nothing and just tests whether the process exists. EPERM means that it exists
    // but belongs to another user, so it still counts as alive.
    if (::kill(pid_t(APid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // state letter is found from the last one: in "12 (a) b) Z 1" it is the character two places
    // after the final ")".
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool HooksArgumentIsKey(const QString &AArgument, const QString &AName)
{
    const qsizetype eq = AArgument.indexOf(QLatin1Char('='));
    // "waitforprocess=12" is compared by its first 14 characters. An argument that starts with "="
    // or has none is compared whole.
    const QStringView name = eq > 0 ? QStringView(AArgument).left(eq) : QStringView(AArgument);
    return name.compare(AName, Qt::CaseInsensitive) == 0;
}

} // namespace

void SetCashboxExamProc(TCashboxExamProc AProc)
{
    CashboxExam() = std::move(AProc);
}

void RunCashboxExam(bool AOnEnter)
{
    if (CashboxExam())
        CashboxExam()(AOnEnter);
}

void SetDocumentsSessionProc(TDocumentsSessionProc AProc)
{
    DocumentsSession() = std::move(AProc);
}

void RunDocumentsSession(bool AStart)
{
    if (!DocumentsSession())
        return;
    // Exceptions derived from std::exception end here, while those of RunCashboxExam reach its
    // caller.
    try {
        DocumentsSession()(AStart);
    } catch (const std::exception &E) {
        // Readying documents never stands in the way of the work.
        LogErrorEx(QStringLiteral("DocumentsSession"), E);
    }
}

void SetProcessStarter(TProcessStarter AStarter)
{
    ProcessStarter() = std::move(AStarter);
}

bool StartDetachedProcess(const QString &AProgram, const QStringList &AArguments)
{
    if (ProcessStarter())
        return ProcessStarter()(AProgram, AArguments);
    return QProcess::startDetached(AProgram, AArguments);
}

void SetNewVersionDownloader(TNewVersionDownloader ADownloader)
{
    NewVersionDownloader() = std::move(ADownloader);
}

bool NewVersionDownloaderInstalled()
{
    return bool(NewVersionDownloader());
}

QString DownloadNewApplicationVersion()
{
    return NewVersionDownloader() ? NewVersionDownloader()() : QString();
}

bool WaitForProcessEnd(qint64 APid, int ATimeoutMs)
{
    // Zero and negative numbers address process groups in kill, so they must not reach the test
    // below.
    if (APid <= 0)
        return true;
    QElapsedTimer waited;
    waited.start();
    // The process is tested before the clock, so a timeout of 0 still gives one real check. The
    // calling thread sleeps between checks and handles no events meanwhile.
    while (HooksProcessAlive(APid)) {
        if (waited.elapsed() >= ATimeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QStringList RestartArguments(const QStringList &ARunArguments, qint64 APid, const QString &AParams)
{
    QStringList result;
    // A second restart would otherwise carry the old wait key as well. With "Demo",
    // "WaitForProcess=10" and "X=1", process 20 and the parameter "Y", the result is "X=1",
    // "WaitForProcess=20", "Y". AParams is appended unfiltered.
    for (const QString &argument : ARunArguments)
        if (!HooksArgumentIsKey(argument, WaitForProcessKey) &&
            !HooksArgumentIsKey(argument, QStringLiteral("Demo")))
            result << argument;
    result << WaitForProcessKey + QLatin1Char('=') + QString::number(APid);
    result << TCommandLine::SplitCommandLine(AParams);
    return result;
}

QString ApplyRebranding(const QString &AFolder, const QString &ADefaultTitle)
{
    const QDir folder(AFolder);
    if (!folder.exists())
        return ADefaultTitle;
    QString title = ADefaultTitle;
    const QString icon = folder.absoluteFilePath(QStringLiteral("ApplicationIcon.ico"));
    if (QFile::exists(icon)) {
        const QIcon loaded(icon);
        if (loaded.isNull())
            LogError(QStringLiteral("LoadApplicationIcon ") + icon);
        else
            QApplication::setWindowIcon(loaded);
    }
    const QString settings = folder.absoluteFilePath(QStringLiteral("Settings.xml"));
    if (QFile::exists(settings)) {
        try {
            QFile file(settings);
            if (!file.open(QIODevice::ReadOnly))
                throw EFileError(file.errorString());
            // Written by hand as often as by a program: UTF-8 or Windows-1251
            // without a byte-order mark, any Unicode form with one.
            TKnot knot;
            knot.SetAsText(DecodeTextWithBom(file.readAll()));
            if (!knot.ReadStr(QStringLiteral("ApplicationTitle")).isEmpty())
                title = knot.ReadStr(QStringLiteral("ApplicationTitle"));
            TApplicationSession *session = ApplicationSession();
            // The current value is both the default for a missing key and one side of the "and",
            // so a file saying true cannot bring back links that the session has already switched
            // off.
            session->SetShowLoginWebLinks(
                session->ShowLoginWebLinks() &&
                knot.ReadBool(QStringLiteral("ShowLoginWebLinks"), session->ShowLoginWebLinks()));
            session->SetShowWebLinks(
                session->ShowWebLinks() &&
                knot.ReadBool(QStringLiteral("ShowWebLinks"), session->ShowWebLinks()));
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("LoadSettingsFile"), e);
        }
    }
    Localization().SetApplicationOriginalTitle(title);
    return title;
}
