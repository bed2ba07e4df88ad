/*
 * Carries out the file operations of a server worker as HTTP requests to the REST interface of the
 * disk. Request addresses are built from FPath, which joins the configured folder with the entered
 * ones, so a change to FDirStack or to the parameters must be followed by UpdatePath. A transfer
 * takes two steps: the interface first answers with a "href", and the content then goes to or from
 * that address. Failed requests pass through CheckLost, which notes a broken connection, and
 * outside the content transfers also through HandleException, whose false result makes the method
 * rethrow.
 */
#include "sync/workers/unYandexDiskServerWorker.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "sync/workers/unYandexDiskReplies.h"

#include <QBuffer>
#include <QUrl>

namespace
{

constexpr TLocalizedString sYandexDiskNoAddress{
    u"The address of Yandex.Disk is not configured", u"Не настроен адрес Яндекс.Диска"};

constexpr TLocalizedString sYandexDiskFailed{u"Yandex.Disk did not carry out %1",
                                             u"Яндекс.Диск не выполнил команду %1"};

// Most callers throw this inside their own try block, so it still passes through CheckLost and
// HandleException there. The step name tells cases apart: "Upload" is a reply that is not a JSON
// object, "Upload2" one without an address.
[[noreturn]] void YandexDiskFail(const QString &AStep)
{
    throw EYandexDiskException(FormatLocalizedString(sYandexDiskFailed, {AStep}));
}

// The encoding leaves only ASCII characters, so fromLatin1 loses nothing. "disk:/a b/" becomes
// "disk%3A%2Fa%20b%2F"; an "&" in a folder name is escaped too and cannot end the query parameter
// early.
QString YandexDiskEncode(const QString &AText)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(AText));
}

} // namespace

void ReadYandexDiskConnectionParams(TYandexDiskConnectionParams &AParams,
                                    const TIniFile &AIniFile, const QString &ASection,
                                    const QString &APrefix)
{
    AParams.Token = UnscrambleSettingValue(
        AIniFile.ReadString(ASection, APrefix + QStringLiteral("Token"), {}),
        ServerSettingsScrambleKey);
    AParams.Path = UnscrambleSettingValue(
        AIniFile.ReadString(ASection, APrefix + QStringLiteral("Path"), {}),
        ServerSettingsScrambleKey);
}

// The key names and the scramble key have to stay the same as in ReadYandexDiskConnectionParams,
// or saved settings would no longer read back.
void WriteYandexDiskConnectionParams(const TYandexDiskConnectionParams &AParams,
                                     TIniFile &AIniFile, const QString &ASection,
                                     const QString &APrefix)
{
    AIniFile.BeginUpdate();
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("Token"),
                         ScrambleSettingValue(AParams.Token, ServerSettingsScrambleKey));
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("Path"),
                         ScrambleSettingValue(AParams.Path, ServerSettingsScrambleKey));
    AIniFile.EndUpdate();
}

// One string serves the whole process: an assignment through the returned reference changes the
// address for the later requests of every worker.
QString &YandexDiskAPIAddress()
{
    static QString address = QString::fromUtf16(YandexDiskPublicAPIAddress);
    return address;
}

TYandexDiskServerWorker::TYandexDiskServerWorker(
    const TYandexDiskConnectionParams &AConnectionParams)
    : FConnectionParams(AConnectionParams)
{
    LogInfo(QStringLiteral("YDisk.CreateController"));
    UpdatePath();
}

// Only the parameters are passed on. The new worker starts in the configured folder with an empty
// FDirStack and is not connected, whatever folder this one stands in.
std::unique_ptr<TServerWorker> TYandexDiskServerWorker::MakeAnother() const
{
    return std::make_unique<TYandexDiskServerWorker>(FConnectionParams);
}

// UpdatePath comes after the assignment because it reads the new Path. The entered folders stay on
// FDirStack and are put below the new root.
void TYandexDiskServerWorker::SetConnectionParams(const TYandexDiskConnectionParams &AParams)
{
    FConnectionParams = AParams;
    RecreateController();
    UpdatePath();
}

void TYandexDiskServerWorker::RecreateController()
{
    // Every request connects anew: there is no connection object to drop.
    LogInfo(QStringLiteral("YDisk.RecreateController"));
    // With the flag cleared, CheckLost can report the next broken connection.
    FLost = false;
}

void TYandexDiskServerWorker::UpdatePath()
{
    // "disk:/" and the configured folder, never a doubled "/".
    QString path = FConnectionParams.Path.trimmed();
    // With the path " /store/sub " and "a" on FDirStack, the result is "disk:/store/sub/a/". An
    // empty path leaves "disk:/", which already ends with "/" and gets no second one.
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    QString full = QStringLiteral("disk:/") + path;
    if (!full.endsWith(u'/'))
        full += u'/';
    for (const QString &dir : FDirStack)
        full += dir + u'/';
    FPath = full;
}

QStringList TYandexDiskServerWorker::Headers() const
{
    return {QStringLiteral("Accept: application/json"),
            QStringLiteral("Authorization: OAuth ") + FConnectionParams.Token};
}

// An empty AName means the current folder itself, as the listings use it. The query is already
// opened by "?path=", so callers add further parameters with "&". "/upload" as AOperation gives
// ".../resources/upload?path=...".
QString TYandexDiskServerWorker::ResourceUrl(const QString &AName, const QString &AOperation) const
{
    const QString api = YandexDiskAPIAddress();
    if (api.isEmpty())
        throw EYandexDiskException(LoadLocalizedString(sYandexDiskNoAddress));
    return api + QStringLiteral("/v1/disk/resources") + AOperation + QStringLiteral("?path=") +
           YandexDiskEncode(FPath + AName);
}

QByteArray TYandexDiskServerWorker::Get(const QString &AUrl)
{
    QString reply;
    TWeb::Get(AUrl, reply, Headers());
    return reply.toUtf8();
}

// Status 404 is the plain case. The text test also covers exceptions that are not EWebError or
// carry another status, as long as their text contains "not found" in any letter case.
bool TYandexDiskServerWorker::IsNotFound(const std::exception &E)
{
    const auto *web = dynamic_cast<const EWebError *>(&E);
    if (web && web->Kind() == wekHTTPStatus && web->StatusCode() == 404)
        return true;
    return ExceptionText(E).contains(u"NOT FOUND", Qt::CaseInsensitive);
}

// Only a refused, closed or timed-out connection counts as lost; an HTTP error status does not.
// FLost is set before DoDisconnected, so a request that fails during that call does not fire it
// again. Connect and RecreateController clear the flag.
void TYandexDiskServerWorker::CheckLost(const std::exception &E)
{
    const auto *web = dynamic_cast<const EWebError *>(&E);
    if (!web || !FConnected || FLost)
        return;
    if (web->Kind() == wekRefused || web->Kind() == wekClosed || web->Kind() == wekTimedOut) {
        FLost = true;
        LogWarning(QStringLiteral("YDisk.DisconnectedAuto"));
        DoDisconnected();
    }
}

// No request is sent here, so a wrong token or address shows up only with the first real
// operation. CheckLost reports nothing until FConnected is set.
void TYandexDiskServerWorker::Connect()
{
    FConnected = true;
    FLost = false;
    LogInfo(QStringLiteral("YDisk.Connected"));
}

void TYandexDiskServerWorker::Disconnect()
{
    if (!FConnected)
        return;
    FConnected = false;
    LogInfo(QStringLiteral("YDisk.Disconnected"));
    DoDisconnected();
}

// The result of the read is not needed: an unreadable reply leaves Type empty, which matches
// neither "dir" nor "file". A missing resource is an ordinary answer and is tested before the
// error handling. False can also follow a failure that HandleException took care of.
bool TYandexDiskServerWorker::ResourceIs(const QString &AName, const QString &AType)
{
    try {
        TYandexDiskResource resource;
        ReadYandexDiskResource(Get(ResourceUrl(AName) + QStringLiteral("&fields=type")), resource);
        return resource.Type == AType;
    } catch (const Exception &e) {
        if (IsNotFound(e))
            return false;
        CheckLost(e);
        if (!HandleException(e))
            throw;
        return false;
    }
}

bool TYandexDiskServerWorker::DirectoryExists(const QString &ADirName)
{
    return ResourceIs(ADirName, QStringLiteral("dir"));
}

bool TYandexDiskServerWorker::FileExists(const QString &AFileName)
{
    return ResourceIs(AFileName, QStringLiteral("file"));
}

// The folder goes on the stack only after it was found or MakeDir returned. Each call adds one
// entry even for a nested name: after ChangeDir("a/b") a single ChangeDirUp leaves both levels.
void TYandexDiskServerWorker::ChangeDir(const QString &ADir, bool ACreate)
{
    if (!DirectoryExists(ADir)) {
        if (!ACreate)
            YandexDiskFail(QStringLiteral("ChangeDir"));
        MakeDir(ADir);
    }
    FDirStack.append(ADir);
    UpdatePath();
}

void TYandexDiskServerWorker::ChangeDirUp()
{
    // On an empty stack nothing is removed, so the worker cannot climb above the configured
    // folder.
    if (!FDirStack.isEmpty())
        FDirStack.removeLast();
    UpdatePath();
}

// 0 stands both for a reply without a readable time and for a failure that HandleException took
// care of. A missing file gets no special treatment here, unlike in ResourceIs.
TDateTime TYandexDiskServerWorker::FileDateTimeGMT(const QString &AFileName)
{
    try {
        TYandexDiskResource resource;
        if (!ReadYandexDiskResource(
                Get(ResourceUrl(AFileName) + QStringLiteral("&fields=modified,custom_properties")),
                resource))
            YandexDiskFail(QStringLiteral("FileDateTimeGMT"));
        return resource.Time;
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
        return 0;
    }
}

// 0 can mean an empty file, a reply without a whole number as size, or a handled failure, so it
// does not prove that the file is empty.
qint64 TYandexDiskServerWorker::FileSize(const QString &AFileName)
{
    try {
        TYandexDiskResource resource;
        if (!ReadYandexDiskResource(Get(ResourceUrl(AFileName) + QStringLiteral("&fields=size")),
                                    resource))
            YandexDiskFail(QStringLiteral("FileSize"));
        return resource.Size;
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
        return 0;
    }
}

void TYandexDiskServerWorker::GetDirectories(QStringList &ADirs)
{
    SetLastListingFailed(false);
    try {
        QList<TYandexDiskResource> items;
        // The listing is one request without paging. The limit covers files and folders together,
        // since they are told apart only after the reply has arrived.
        if (!ReadYandexDiskItems(
                Get(ResourceUrl({}) +
                    QStringLiteral("&fields=items,_embedded.items.name,_embedded.items.type"
                                   "&limit=100000")),
                items))
            YandexDiskFail(QStringLiteral("GetDirectories"));
        // Taken before the loop, this is the index of the first name the listing adds: with 2
        // names already in ADirs it is 2.
        const qsizetype from = ADirs.size();
        for (const TYandexDiskResource &item : items) {
            if (item.Type == u"dir")
                ADirs.append(item.Name);
        }
        KeepPlainListedNames(ADirs, from, {});
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
    }
}

// Common body of GetFiles and GetFilesDateTime. With a null ADateTimes the two time fields are not
// requested at all. Otherwise ADateTimes must be as long as AFiles on entry, because name and time
// are appended in pairs and belong together by index.
void TYandexDiskServerWorker::ListFiles(const QString &AMask, QStringList &AFiles,
                                        QList<TDateTime> *ADateTimes)
{
    SetLastListingFailed(false);
    try {
        QString fields = QStringLiteral("items,_embedded.items.name,_embedded.items.type");
        if (ADateTimes)
            fields += QStringLiteral(",_embedded.items.modified,_embedded.items.custom_properties");
        QList<TYandexDiskResource> items;
        if (!ReadYandexDiskItems(Get(ResourceUrl({}) + QStringLiteral("&fields=") + fields +
                                     QStringLiteral("&limit=1000000")),
                                 items))
            YandexDiskFail(QStringLiteral("GetFiles"));
        const qsizetype from = AFiles.size();
        for (const TYandexDiskResource &item : items) {
            if (item.Type != u"file")
                continue;
            AFiles.append(item.Name);
            if (ADateTimes)
                ADateTimes->append(item.Time);
        }
        // The times go in along with the names, because both lists have to keep matching indexes.
        KeepPlainListedNames(AFiles, from, AMask, ADateTimes);
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
    }
}

void TYandexDiskServerWorker::GetFiles(const QString &AMask, QStringList &AFiles)
{
    ListFiles(AMask, AFiles, nullptr);
}

// Whatever ADateTimes held is replaced by one zero for each name already in AFiles. With 2 earlier
// names, the first listed file gets index 2 in both lists.
void TYandexDiskServerWorker::GetFilesDateTime(const QString &AMask, QStringList &AFiles,
                                               QList<TDateTime> &ADateTimes)
{
    // The times stand at the indexes of their names, also after names that
    // were in the list before.
    ADateTimes.fill(0, AFiles.size());
    ListFiles(AMask, AFiles, &ADateTimes);
}

void TYandexDiskServerWorker::MakeDir(const QString &ADir)
{
    TServerWorker::MakeDir(ADir);
    try {
        QString reply;
        TWeb::Put(ResourceUrl(ADir + u'/'), {}, {}, reply, Headers());
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
    }
}

// A resource that is not there counts as deleted. Upload relies on this, as it deletes the target
// name even when the file is new. "permanently=true" makes the service skip its trash.
void TYandexDiskServerWorker::DeleteResource(const QString &AName)
{
    try {
        QString reply;
        TWeb::Delete(ResourceUrl(AName + u'/') + QStringLiteral("&permanently=true"), reply,
                     Headers());
    } catch (const Exception &e) {
        if (IsNotFound(e))
            return;
        CheckLost(e);
        if (!HandleException(e))
            throw;
    }
}

void TYandexDiskServerWorker::DeleteDirectory(const QString &ADirName)
{
    TServerWorker::DeleteDirectory(ADirName);
    DeleteResource(ADirName);
}

void TYandexDiskServerWorker::DeleteFile(const QString &AFileName)
{
    TServerWorker::DeleteFile(AFileName);
    DeleteResource(AFileName);
}

// Both names are taken below the current FPath. The address is checked before the try block, so a
// missing one goes straight to the caller without passing HandleException. The request does not
// ask to overwrite, so the new name has to be free.
void TYandexDiskServerWorker::MoveResource(const QString &AOldName, const QString &ANewName)
{
    const QString api = YandexDiskAPIAddress();
    if (api.isEmpty())
        throw EYandexDiskException(LoadLocalizedString(sYandexDiskNoAddress));
    try {
        QString reply;
        TWeb::Post(api + QStringLiteral("/v1/disk/resources/move?from=") +
                       YandexDiskEncode(FPath + AOldName + u'/') + QStringLiteral("&path=") +
                       YandexDiskEncode(FPath + ANewName + u'/'),
                   {}, {}, reply, Headers());
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
    }
}

void TYandexDiskServerWorker::RenameDir(const QString &AOldDirName, const QString &ANewDirName)
{
    TServerWorker::RenameDir(AOldDirName, ANewDirName);
    MoveResource(AOldDirName, ANewDirName);
}

void TYandexDiskServerWorker::RenameFile(const QString &AOldFileName, const QString &ANewFileName)
{
    TServerWorker::RenameFile(AOldFileName, ANewFileName);
    MoveResource(AOldFileName, ANewFileName);
}

// The body needs no JSON escaping, because the formatted time holds only digits, "-", ":" and a
// blank. The returned time is the one sent, taken before the request; 0 means that the request
// failed and HandleException took care of it.
TDateTime TYandexDiskServerWorker::SetFileModificated(const QString &AFileName)
{
    const TDateTime now = StampNow();
    // Written as it always was: one blank, after the first colon only.
    const QString body = QStringLiteral("{\"custom_properties\": {\"overwrite_modified\":\"") +
                         FormatYandexDiskTime(now) + QStringLiteral("\"}}");
    try {
        QString reply;
        TWeb::Patch(ResourceUrl(AFileName), QStringLiteral("application/json"), body, reply,
                    Headers());
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
        return 0;
    }
    return now;
}

// The two steps fail differently. If no address can be had, HandleException may settle the
// failure, and the method returns with AData empty; a failure of the transfer itself is always
// thrown on.
void TYandexDiskServerWorker::Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                                       qint64 AMaxSize)
{
    LogInfo(QStringLiteral("Downloading %1").arg(AFileName));
    AData.clear();
    QString href;
    try {
        if (!ReadYandexDiskHref(Get(ResourceUrl(AFileName, QStringLiteral("/download"))), href))
            YandexDiskFail(QStringLiteral("Download"));
        if (href.isEmpty())
            YandexDiskFail(QStringLiteral("Download2"));
    } catch (const Exception &e) {
        CheckLost(e);
        if (!HandleException(e))
            throw;
        return;
    }
    LogInfo(QStringLiteral("Download.Controller.Get"));
    // The address the service gave needs no token: it is not sent there.
    QBuffer buffer(&AData);
    buffer.open(QIODevice::ReadWrite);
    try {
        // The download address hands the file over from a storage host of
        // its own.
        TWebRedirectScope redirects(wrDownload);
        RunWebStoppable(false, [&] {
            TWeb::Get(href, buffer, QStringList{QStringLiteral("Accept: */*")});
        });
    } catch (const Exception &e) {
        // Part of the file may already be in AData; clearing it keeps a caller from taking a
        // fragment for the whole.
        AData.clear();
        CheckLost(e);
        throw;
    }
}

void TYandexDiskServerWorker::Upload(QIODevice &AStream, const QString &AFileName,
                                     const QString &ASHA1Hash)
{
    LogInfo(QStringLiteral("YDiskServerWorker.Uploading %1 (%2 B)")
                .arg(AFileName, QString::number(AStream.size())));
    // The content first goes to a temporary name, so a transfer that breaks off leaves the
    // existing AFileName as it was. "overwrite=true" lets a leftover temporary file be replaced.
    const QString temporary = UploadingFileName(AFileName);
    QString href;
    try {
        if (!ReadYandexDiskHref(Get(ResourceUrl(temporary, QStringLiteral("/upload")) +
                                    QStringLiteral("&overwrite=true")),
                                href))
            YandexDiskFail(QStringLiteral("Upload"));
        if (href.isEmpty())
            YandexDiskFail(QStringLiteral("Upload2"));
    } catch (const Exception &e) {
        // If HandleException settles the failure, the method returns normally although nothing was
        // uploaded.
        CheckLost(e);
        if (!HandleException(e))
            throw;
        return;
    }
    // The whole stream is sent, wherever the caller left its position.
    AStream.seek(0);
    LogInfo(QStringLiteral("YDiskServerWorker.Put ") + href);
    try {
        QString reply;
        // No headers are passed, so the token does not go to the upload address.
        RunWebStoppable(true, [&] { TWeb::Put(href, AStream, reply); });
    } catch (const Exception &e) {
        CheckLost(e);
        throw;
    }
    // The order matters: the move does not overwrite, so the old file has to go before the
    // temporary one can take its name. For a new file the delete finds nothing and returns
    // quietly.
    DeleteFile(AFileName);
    RenameFile(temporary, AFileName);
}
