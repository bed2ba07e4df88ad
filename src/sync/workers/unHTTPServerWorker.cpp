/*
 * Works on a store behind a web server by requesting one PHP script per command. The current
 * folder is kept on this side: FDirStack under PHPDir gives FPath, which ScriptURL sends with
 * every request, so UpdatePath has to follow any change of either. Commands go through
 * ExecuteScript, or PostFile when a file is sent, and the reply's lines decide whether they
 * succeeded. Most commands offer a failure to HandleException and throw it on only when that
 * returns false, so a normal return does not prove that the server did the work.
 */
#include "sync/workers/unHTTPServerWorker.h"

#include "base/files/cuCodePage.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmBlobFields.h"
#include "sync/workers/unHTTPScriptReplies.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>

namespace
{

constexpr TLocalizedString sHTTPWorkerTempWrite{u"Cannot write the temporary file %1: %2",
                                                u"Не удалось записать временный файл %1: %2"};

constexpr TLocalizedString sHTTPWorkerFailed{u"The store's web server did not carry out %1",
                                             u"Веб-сервер хранилища не выполнил команду %1"};

[[noreturn]] void HTTPWorkerFail(const QString &AScript)
{
    throw EPHPException(FormatLocalizedString(sHTTPWorkerFailed, {AScript}));
}

// "&name=" and the value percent-encoded (UTF-8).
QString HTTPWorkerArg(const char *AName, const QString &AValue)
{
    // Encoding keeps a name from breaking the query: "a&b c" is sent as "a%26b%20c" and cannot
    // begin another argument. The leading "&" relies on ScriptURL having already opened the query
    // with "?dir=".
    return u'&' + QLatin1String(AName) + u'=' +
           QString::fromLatin1(QUrl::toPercentEncoding(AValue));
}

// A temporary local file removed when the object goes, whatever happened.
class THTTPWorkerTempFile
{
public:
    THTTPWorkerTempFile() : FName(MakeTempFileName(QStringLiteral("tmp"))) {}
    ~THTTPWorkerTempFile()
    {
        // Write may not have run, so a missing file is no error. A failed removal is only logged,
        // because an exception leaving a destructor would end the program.
        if (QFile::exists(FName) && !QFile::remove(FName))
            LogError(QStringLiteral("HTTPServerWorker.DeleteTempFile ") + FName);
    }
    // Two copies would hold the same name, and the first one destroyed would remove the file under
    // the other.
    THTTPWorkerTempFile(const THTTPWorkerTempFile &) = delete;
    THTTPWorkerTempFile &operator=(const THTTPWorkerTempFile &) = delete;
    const QString &Name() const { return FName; }

    // Fills the file from a whole stream (from its start) or with bytes.
    void Write(QIODevice *AStream, const QByteArray &AData)
    {
        QFile file(FName);
        bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (ok && AStream) {
            // The caller may have read the stream already, so its position is not relied on. The
            // content then goes over in pieces of 65536 bytes, which keeps a large upload out of
            // memory; an empty stream leaves an empty file.
            AStream->seek(0);
            QByteArray chunk;
            while (ok && !(chunk = AStream->read(1 << 16)).isEmpty())
                ok = file.write(chunk) == chunk.size();
        } else if (ok) {
            ok = file.write(AData) == AData.size();
        }
        // QFile buffers what it is given, so a full disk may show only at the flush. The file is
        // closed on return, before the callers post it by name.
        if (ok)
            ok = file.flush();
        if (!ok)
            throw EFileError(FormatLocalizedString(sHTTPWorkerTempWrite, {FName, file.errorString()}));
    }

private:
    QString FName;
};

} // namespace

void ReadHTTPConnectionParams(THTTPConnectionParams &AParams, const TIniFile &AIniFile,
                              const QString &ASection, const QString &APrefix)
{
    // A missing entry is read as empty text and still goes through the unscrambling. The key and
    // the entry names have to match those in WriteHTTPConnectionParams, or stored settings become
    // unreadable.
    const auto text = [&](const char *AKey) {
        return UnscrambleSettingValue(
            AIniFile.ReadString(ASection, APrefix + QLatin1String(AKey), {}),
            HTTPServerSettingsScrambleKey);
    };
    AParams.PHPCommandsLink = text("PHPCommandsLink");
    AParams.PHPDir = text("PHPDir");
}

void WriteHTTPConnectionParams(const THTTPConnectionParams &AParams, TIniFile &AIniFile,
                               const QString &ASection, const QString &APrefix)
{
    AIniFile.BeginUpdate();
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("PHPCommandsLink"),
                         ScrambleSettingValue(AParams.PHPCommandsLink,
                                              HTTPServerSettingsScrambleKey));
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("PHPDir"),
                         ScrambleSettingValue(AParams.PHPDir, HTTPServerSettingsScrambleKey));
    AIniFile.EndUpdate();
}

THTTPServerWorker::THTTPServerWorker(const THTTPConnectionParams &AConnectionParams)
    : FConnectionParams(AConnectionParams)
{
    UpdatePath();
}

std::unique_ptr<TServerWorker> THTTPServerWorker::MakeAnother() const
{
    // Only the parameters are passed on: the new worker has an empty folder stack and starts at
    // PHPDir, wherever this one stands.
    return std::make_unique<THTTPServerWorker>(FConnectionParams);
}

void THTTPServerWorker::SetConnectionParams(const THTTPConnectionParams &AParams)
{
    FConnectionParams = AParams;
    // The entered folders are kept, so a worker standing two folders deep is afterwards two
    // folders deep under the new PHPDir.
    UpdatePath();
}

void THTTPServerWorker::UpdatePath()
{
    // PHPDir "store" with "a" and "b" entered gives "store/a/b/". The check value is computed over
    // this exact text, the closing "/" included.
    QString path = FConnectionParams.PHPDir + u'/';
    for (const QString &dir : std::as_const(FDirStack))
        path += dir + u'/';
    FPath = path;
}

QString THTTPServerWorker::ScriptURL(const QString &AScript) const
{
    // The script name is appended to the link as it is, so the link has to bring its own closing
    // "/". The path is percent-encoded for the address, but the check value is taken from the
    // plain path, which is what the script sees after decoding.
    return FConnectionParams.PHPCommandsLink + AScript + QStringLiteral("?dir=") +
           QString::fromLatin1(QUrl::toPercentEncoding(FPath)) + QStringLiteral("&k=") +
           HTTPScriptPathCheck(FPath);
}

QStringList THTTPServerWorker::ExecuteScript(const QString &AScript, const QString &AArguments)
{
    // Without a link no request is made; the invented "0" reads as a refusal, so Execute throws
    // and the existence questions answer false.
    if (FConnectionParams.PHPCommandsLink.isEmpty())
        return {QStringLiteral("0")};
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    TWeb::Get(ScriptURL(AScript) + AArguments, buffer, false);
    return HTTPScriptReplyLines(body);
}

QStringList THTTPServerWorker::Execute(const QString &AScript, const QString &AArguments,
                                       int AMinLines)
{
    const QStringList lines = ExecuteScript(AScript, AArguments);
    // The line count is checked here so that callers may index the reply: after a call with
    // AMinLines 2, reply[1] exists.
    if (!HTTPScriptReplySucceeded(lines) || lines.size() < AMinLines) {
        // The reply may be a whole error page, so the log gets its first two lines, cut to 200
        // characters.
        LogError(QStringLiteral("HTTP.Reply ") + AScript + u' ' +
                 lines.mid(0, 2).join(QStringLiteral(" | ")).left(200));
        HTTPWorkerFail(AScript);
    }
    return lines;
}

// For commands with no result to return. When HandleException accepts the failure, the caller sees
// an ordinary return.
void THTTPServerWorker::ExecuteHandled(const QString &AScript, const QString &AArguments)
{
    try {
        Execute(AScript, AArguments);
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

// AFileName is the local file to send; the name on the server travels in AArguments. The reply is
// returned unchecked, because "deletefiles.php" answers with a count where other scripts answer
// "1", so each caller has to judge it.
QStringList THTTPServerWorker::PostFile(const QString &AScript, const QString &AArguments,
                                        const QString &AFileName)
{
    if (FConnectionParams.PHPCommandsLink.isEmpty())
        return {QStringLiteral("0")};
    // The web layer follows redirects and speaks TLS to "https:" addresses.
    QByteArray body;
    TWeb::PostFile(ScriptURL(AScript) + AArguments, QStringLiteral("uploadFile"), AFileName,
                   QStringLiteral("multipart/form-data"), body);
    return HTTPScriptReplyLines(body);
}

void THTTPServerWorker::Connect()
{
    // Nothing is sent: each command is a request of its own, so a wrong address shows only at the
    // first command.
    FConnected = true;
    LogInfo(QStringLiteral("HTTP.Connected"));
}

void THTTPServerWorker::Disconnect()
{
    // A repeated call ends here, so DoDisconnected runs once per connection. The flag is cleared
    // before it, so a Disconnect called from there returns at once.
    if (!FConnected)
        return;
    FConnected = false;
    LogInfo(QStringLiteral("HTTP.Disconnected"));
    DoDisconnected();
}

void THTTPServerWorker::ChangeDir(const QString &ADir, bool ACreate)
{
    // A failed request also answers false here, so with ACreate the folder may be asked for
    // although it exists. The stack changes only after these steps, so an exception from them
    // leaves the worker in its old folder.
    if (!DirectoryExists(ADir)) {
        if (!ACreate)
            HTTPWorkerFail(QStringLiteral("ChangeDir"));
        MakeDir(ADir);
    }
    FDirStack.append(ADir);
    UpdatePath();
}

void THTTPServerWorker::ChangeDirUp()
{
    // At the store's root there is nothing to leave, and the worker stays there.
    if (!FDirStack.isEmpty())
        FDirStack.removeLast();
    UpdatePath();
}

void THTTPServerWorker::CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove)
{
    // The base method goes first, here and in the other commands that change the store: if it
    // throws, no request is sent.
    TServerWorker::CopyFile(AFileName, ASubDir, AMove);
    ExecuteHandled(QStringLiteral("copyfile.php"),
                   HTTPWorkerArg("file", AFileName) + HTTPWorkerArg("subdir", ASubDir) +
                       HTTPWorkerArg("move", AMove ? QStringLiteral("1") : QStringLiteral("0")));
}

void THTTPServerWorker::DeleteDirectory(const QString &ADirName)
{
    TServerWorker::DeleteDirectory(ADirName);
    ExecuteHandled(QStringLiteral("deletedir.php"), HTTPWorkerArg("dirname", ADirName));
}

void THTTPServerWorker::DeleteFile(const QString &AFileName)
{
    TServerWorker::DeleteFile(AFileName);
    ExecuteHandled(QStringLiteral("deletefile.php"), HTTPWorkerArg("file", AFileName));
}

void THTTPServerWorker::DeleteFiles(const QStringList &AFileNames)
{
    TServerWorker::DeleteFiles(AFileNames);
    // An empty list needs no request.
    if (AFileNames.isEmpty())
        return;
    const QString script = QStringLiteral("deletefiles.php");
    try {
        // Declared inside the try block, so the list file is already removed when HandleException
        // runs.
        THTTPWorkerTempFile list;
        list.Write(nullptr, EncodeWindows1251(AFileNames.join(QStringLiteral("\r\n"))));
        const QStringList reply = PostFile(script, {}, list.Name());
        // The script answers with the number of files it deleted, not with "1". For three names a
        // reply of "2" is a failure, even though two files are gone; a reply that is no number
        // counts as 0 and fails as well.
        if (HTTPScriptReplyCount(reply) != AFileNames.size()) {
            LogError(QStringLiteral("HTTP.Reply ") + script + u' ' +
                     reply.mid(0, 2).join(QStringLiteral(" | ")).left(200));
            HTTPWorkerFail(script);
        }
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

bool THTTPServerWorker::DirectoryExists(const QString &ADirName)
{
    try {
        // ExecuteScript and not Execute: a first line other than "1" is an ordinary "no" here, not
        // an error to log and throw. A failed request is logged and also answers false, so false
        // does not prove that the folder is missing.
        const QStringList reply =
            ExecuteScript(QStringLiteral("direxists.php"), HTTPWorkerArg("dirname", ADirName));
        return HTTPScriptReplySucceeded(reply);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("HTTP.DirectoryExists"), e);
        return false;
    }
}

bool THTTPServerWorker::FileExists(const QString &AFileName)
{
    try {
        const QStringList reply =
            ExecuteScript(QStringLiteral("fileexists.php"), HTTPWorkerArg("file", AFileName));
        return HTTPScriptReplySucceeded(reply);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("HTTP.FileExists"), e);
        return false;
    }
}

void THTTPServerWorker::Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                                 qint64 AMaxSize)
{
    LogInfo(QStringLiteral("Downloading %1").arg(AFileName));
    AData.clear();
    const QString script = QStringLiteral("downloadfile.php");
    try {
        QString arguments = HTTPWorkerArg("file", AFileName);
        // The limit is sent only when there is one; 0 leaves the argument out.
        if (AMaxSize != 0)
            arguments += HTTPWorkerArg("maxsize", QString::number(AMaxSize));
        QStringList reply;
        // Two lines are demanded because the content is on the second. An empty reply line would
        // still pass this test and go to HexToBytes.
        RunWebStoppable(false, [&] { reply = Execute(script, arguments, 2); });
        if (!HexToBytes(reply[1].trimmed(), AData))
            HTTPWorkerFail(script);
    } catch (const Exception &e) {
        // The conversion may have stopped partway, so its bytes are dropped: after a failure that
        // HandleException accepted, the caller holds empty data and not a part of the file.
        AData.clear();
        if (!HandleException(e))
            throw;
    }
}

void THTTPServerWorker::DownloadProgress(const QString &AStatus, const QString &AFileName,
                                         const QString &ALocalFileName, bool AVerify)
{
    TProgress::SetProgress(AStatus);
    TServerWorker::Download(AFileName, ALocalFileName, AVerify);
}

TDateTime THTTPServerWorker::FileDateTimeGMT(const QString &AFileName)
{
    const QString script = QStringLiteral("getfileattribs.php");
    const QStringList reply = Execute(script, HTTPWorkerArg("file", AFileName), 3);
    qint64 size = 0;
    TDateTime time = 0;
    // The result can be ignored: three lines are certain by now, and if the size is no number, the
    // time stays 0. A failed request is thrown to the caller without asking HandleException.
    ReadHTTPScriptFileAttributes(reply, size, time);
    return time;
}

qint64 THTTPServerWorker::FileSize(const QString &AFileName)
{
    const QString script = QStringLiteral("getfileattribs.php");
    // Two lines suffice, so a reply without the time still gives the size.
    const QStringList reply = Execute(script, HTTPWorkerArg("file", AFileName), 2);
    bool ok = false;
    const qint64 size = reply[1].trimmed().toLongLong(&ok);
    if (!ok)
        HTTPWorkerFail(script);
    return size;
}

QStringList THTTPServerWorker::List(const QString &AScript, const QString &AArguments)
{
    // Cleared first, so that the mark of an earlier listing is not taken for this one.
    SetLastListingFailed(false);
    QStringList names;
    try {
        const QStringList reply = Execute(AScript, AArguments);
        for (qsizetype i = 1; i < reply.size(); ++i) {
            if (!reply[i].isEmpty())
                names.append(reply[i]);
        }
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
    return names;
}

void THTTPServerWorker::GetDirectories(QStringList &ADirs)
{
    // The caller's list may already hold names; this marks where the new ones begin, for the
    // filter below.
    const qsizetype from = ADirs.size();
    ADirs.append(List(QStringLiteral("getdirs.php"), {}));
    KeepPlainListedNames(ADirs, from, {});
}

void THTTPServerWorker::GetFiles(const QString &AMask, QStringList &AFiles)
{
    const qsizetype from = AFiles.size();
    // The server is given only the extension, so its answer may be wider than the mask; the whole
    // mask is applied to the new names afterwards.
    AFiles.append(List(QStringLiteral("getfiles.php"), HTTPWorkerArg("ext", MaskExtension(AMask))));
    KeepPlainListedNames(AFiles, from, AMask);
}

void THTTPServerWorker::MakeDir(const QString &ADir)
{
    TServerWorker::MakeDir(ADir);
    ExecuteHandled(QStringLiteral("makedir.php"), HTTPWorkerArg("newdir", ADir));
}

void THTTPServerWorker::RenameDir(const QString &AOldDirName, const QString &ANewDirName)
{
    TServerWorker::RenameDir(AOldDirName, ANewDirName);
    ExecuteHandled(QStringLiteral("renamedir.php"),
                   HTTPWorkerArg("dirname", AOldDirName) + HTTPWorkerArg("newname", ANewDirName));
}

void THTTPServerWorker::RenameFile(const QString &AOldFileName, const QString &ANewFileName)
{
    TServerWorker::RenameFile(AOldFileName, ANewFileName);
    ExecuteHandled(QStringLiteral("renamefile.php"),
                   HTTPWorkerArg("file", AOldFileName) + HTTPWorkerArg("newname", ANewFileName));
}

TDateTime THTTPServerWorker::SetFileModificated(const QString &AFileName)
{
    // The server sets the time by its own clock; the stamp clock's is what
    // was asked for.
    const TDateTime now = StampNow();
    try {
        Execute(QStringLiteral("setfilemodificationdatetime.php"), HTTPWorkerArg("file", AFileName));
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        // Zero tells the caller that no time was set, as the accepted failure is not thrown.
        return 0;
    }
    return now;
}

void THTTPServerWorker::Upload(QIODevice &AStream, const QString &AFileName,
                               const QString &ASHA1Hash)
{
    LogInfo(QStringLiteral("HTTPServerWorker.Uploading %1 (%2 B)")
                .arg(AFileName, QString::number(AStream.size())));
    // The content goes up under a temporary name and gets its real one only at the end, so an
    // upload that breaks off never leaves a partial file under AFileName.
    const QString temporary = UploadingFileName(AFileName);
    const QString script = QStringLiteral("uploadfile.php");
    try {
        THTTPWorkerTempFile content;
        content.Write(&AStream, {});
        QString arguments = HTTPWorkerArg("file", temporary);
        if (!ASHA1Hash.isEmpty())
            arguments += HTTPWorkerArg("sha1", ASHA1Hash);
        QStringList reply;
        RunWebStoppable(true, [&] { reply = PostFile(script, arguments, content.Name()); });
        // PostFile does not look at the first line, so a refusal has to be caught here, before the
        // rename.
        if (!HTTPScriptReplySucceeded(reply))
            HTTPWorkerFail(script);
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        // The rename is skipped, since the temporary file may be missing or incomplete.
        return;
    }
    // Outside the try block, because RenameFile offers its own failure to HandleException; inside,
    // one that it throws on would be offered twice.
    RenameFile(temporary, AFileName);
}
