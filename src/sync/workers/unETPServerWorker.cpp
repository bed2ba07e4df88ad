#include "sync/workers/unETPServerWorker.h"

#include "base/files/cuIniFile.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "sync/workers/unETPProtocol.h"
#include "sync/workers/unETPSocket.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

namespace
{

constexpr TLocalizedString sETPLineBreak{u"Invalid argument: a line break in \"%1\"",
                                         u"Недопустимый аргумент: перевод строки в \"%1\""};
constexpr TLocalizedString sETPStreamTooLarge{u"The file is too large for the ETP server: %1 bytes",
                                              u"Файл слишком большой для сервера ETP: %1 байт"};
constexpr TLocalizedString sETPNoFolder{u"The ETP server has no folder \"%1\"",
                                        u"На сервере ETP нет папки \"%1\""};
constexpr TLocalizedString sETPInvalidSize{u"Invalid file size in the answer of the ETP server: %1",
                                           u"Неверный размер файла в ответе сервера ETP: %1"};

constexpr int ETPConnectTimeoutMs = 5000;

QString ETPWorkerTimeText(TDateTime AValue)
{
    return QDateTimeFromDateTime(AValue).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

} // namespace

void ReadETPConnectionParams(TETPConnectionParams &AParams, const TIniFile &AIniFile,
                             const QString &ASection, const QString &APrefix)
{
    const auto text = [&](const char *AKey) {
        return UnscrambleSettingValue(
            AIniFile.ReadString(ASection, APrefix + QLatin1String(AKey), {}),
            ETPServerSettingsScrambleKey);
    };
    AParams.URL = text("ETPURL");
    AParams.Port = AIniFile.ReadInteger(ASection, APrefix + QStringLiteral("ETPPort"), ETPDefaultPort);
    AParams.Account = text("ETPAccount");
    AParams.Password = text("ETPPassword");
}

void WriteETPConnectionParams(const TETPConnectionParams &AParams, TIniFile &AIniFile,
                              const QString &ASection, const QString &APrefix)
{
    AIniFile.BeginUpdate();
    const auto text = [&](const char *AKey, const QString &AValue) {
        AIniFile.WriteString(ASection, APrefix + QLatin1String(AKey),
                             ScrambleSettingValue(AValue, ETPServerSettingsScrambleKey));
    };
    text("ETPURL", AParams.URL);
    AIniFile.WriteInteger(ASection, APrefix + QStringLiteral("ETPPort"), AParams.Port);
    text("ETPAccount", AParams.Account);
    text("ETPPassword", AParams.Password);
    AIniFile.EndUpdate();
}

void ExtractFileNameAndDateTime(const QString &AValue, QString &AName, TDateTime &ATime)
{
    ATime = 0;
    const qsizetype semicolon = AValue.indexOf(u';');
    if (semicolon < 0) {
        AName = AValue;
        return;
    }
    AName = AValue.left(semicolon);
    const QString digits = AValue.mid(semicolon + 1);
    bool allDigits = digits.size() == 14;
    for (const QChar c : digits)
        allDigits = allDigits && c.isDigit() && c.unicode() < 128;
    // GMT: read as it stands, no local time's gap in between.
    const QDateTime time =
        allDigits ? QDateTime(QDate::fromString(digits.left(8), QStringLiteral("yyyyMMdd")),
                              QTime::fromString(digits.mid(8), QStringLiteral("hhmmss")), Qt::UTC)
                  : QDateTime();
    if (!time.isValid()) {
        LogError(QStringLiteral("ExtractFileNameAndDateTime ") + AValue);
        return;
    }
    // Days before 1899-12-30 count their time of day backwards.
    ATime = DateTimeFromQDateTime(time);
}

TETPServerWorker::TETPServerWorker(const TETPConnectionParams &AConnectionParams)
    : FConnectionParams(AConnectionParams)
{
    CreateController();
    UpdatePath();
}

TETPServerWorker::~TETPServerWorker()
{
    // Closing never fails; nobody is told while the worker goes.
    FController.reset();
}

void TETPServerWorker::CreateController()
{
    FController = std::make_unique<TETPSocket>();
    FController->SetReadTimeout(FReadTimeoutMs);
    FWasConnected = false;
}

void TETPServerWorker::RecreateController()
{
    FController.reset();
    CreateController();
}

void TETPServerWorker::SetConnectionParams(const TETPConnectionParams &AParams)
{
    FConnectionParams = AParams;
    RecreateController();
}

void TETPServerWorker::SetBusyRetries(int ATries, int APauseMSecs)
{
    FBusyTries = ATries;
    FBusyPauseMs = APauseMSecs;
}

void TETPServerWorker::SetTimeouts(int AReadMSecs, int ADownloadMSecs)
{
    FReadTimeoutMs = AReadMSecs;
    FDownloadTimeoutMs = ADownloadMSecs;
    FController->SetReadTimeout(AReadMSecs);
}

bool TETPServerWorker::Connected() const
{
    return FController->Connected();
}

void TETPServerWorker::UpdatePath()
{
    FPath = FDirStack.join(u'\\');
}

void TETPServerWorker::ConnectionLost()
{
    if (!FWasConnected)
        return;
    FWasConnected = false;
    LogWarning(QStringLiteral("ETP.Disconnected (auto)"));
    DoDisconnected();
}

void TETPServerWorker::OpenConnection()
{
    FController->Connect(FConnectionParams.URL,
                         FConnectionParams.Port > 0 ? FConnectionParams.Port : ETPDefaultPort,
                         ETPConnectTimeoutMs);
}

void TETPServerWorker::Connect()
{
    LogInfo(QStringLiteral("ETP.Connecting..."));
    FController->Close();
    FWasConnected = false;
    try {
        OpenConnection();
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return;
    }
    FWasConnected = true;
    LogInfo(QStringLiteral("ETP.Connected"));
}

void TETPServerWorker::Disconnect()
{
    const bool connected = FController->Connected();
    FController->Close();
    FWasConnected = false;
    if (connected) {
        LogInfo(QStringLiteral("ETP.Disconnected"));
        DoDisconnected();
    }
}

std::unique_ptr<TETPResponse> TETPServerWorker::Execute(const QString &ACommand,
                                                        const QStringList &AArguments,
                                                        const QList<QIODevice *> &AStreams,
                                                        int AMinValues, int AMinFiles,
                                                        bool AAllowEmptyValues)
{
    for (int busy = 0;; ++busy) {
        try {
            return ExecuteOnce(ACommand, AArguments, AStreams, AMinValues, AMinFiles,
                               AAllowEmptyValues);
        } catch (const EETPException &e) {
            if (e.Kind() != etekBusy || busy >= FBusyTries)
                throw;
        }
        // The server closed this connection: a new one, a while later.
        const int pause = FBusyPauseMs << qMin(busy, 10);
        LogWarning(QStringLiteral("ETP.Busy: again in %1 ms").arg(pause));
        QThread::msleep(ulong(pause));
        OpenConnection();
    }
}

std::unique_ptr<TETPResponse> TETPServerWorker::ExecuteOnce(const QString &ACommand,
                                                            const QStringList &AArguments,
                                                            const QList<QIODevice *> &AStreams,
                                                            int AMinValues, int AMinFiles,
                                                            bool AAllowEmptyValues)
{
    auto response = std::make_unique<TETPResponse>();
    bool sent = false;
    // The server closes a connection left idle too long: a new one before
    // the request, which nothing has been sent of yet.
    if (FController->Connected() && FController->ClosedWhileIdle()) {
        LogInfo(QStringLiteral("ETP.Reconnecting (closed while idle)"));
        try {
            OpenConnection();
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("ETP.Execute ") + ACommand, e);
            ConnectionLost();
            throw;
        }
    }
    try {
        QStringList arguments{FConnectionParams.Account, FConnectionParams.Password, FPath};
        arguments += AArguments;
        const QString requestLine = ETPRequestLine(ACommand, NewETPRequestID(),
                                                   int(arguments.size()), int(AStreams.size()));
        QByteArray head = requestLine.toUtf8() + "\r\n";
        for (const QString &argument : std::as_const(arguments)) {
            // A line break would shift every line after it.
            if (argument.contains(u'\n') || argument.contains(u'\r'))
                throw EETPException(
                    FormatLocalizedString(sETPLineBreak, {argument.simplified()}));
            head += argument.toUtf8() + "\r\n";
        }
        for (QIODevice *stream : AStreams) {
            if (stream->size() > 0x7FFFFFFF)
                throw EETPException(
                    FormatLocalizedString(sETPStreamTooLarge, {QString::number(stream->size())}));
        }
        sent = true;
        FController->Write(head);
        for (QIODevice *stream : AStreams) {
            const qint64 size = stream->size();
            stream->seek(0);
            FController->Write(ETPStreamLength(qint32(size)));
            FController->WriteFrom(*stream, size);
        }
        ReadETPReply(*FController, requestLine, AMinValues, AMinFiles, AAllowEmptyValues,
                     *response);
    } catch (const std::exception &e) {
        response.reset(); // its files go
        LogErrorEx(QStringLiteral("ETP.Execute ") + ACommand, e);
        const auto *etp = dynamic_cast<const EETPException *>(&e);
        if (etp && etp->Kind() == etekBusy) {
            // Asked again on a new connection: not lost.
            FController->Close();
            throw;
        }
        if (sent && !(etp && etp->Kind() == etekServer)) {
            // The rest of the reply, if any, would answer the next request.
            FController->Close();
            ConnectionLost();
        }
        throw;
    }
    return response;
}

void TETPServerWorker::ExecuteCommand(const QString &ACommand, const QStringList &AArguments,
                                      const QList<QIODevice *> &AStreams)
{
    Execute(ACommand, AArguments, AStreams, 0, 0, true);
}

bool TETPServerWorker::AnswerIsOne(const QString &ACommand, const QString &AName)
{
    const auto response = Execute(ACommand, {AName}, {}, 1, 0, true);
    return response->Values.first() == u"1";
}

void TETPServerWorker::ChangeDir(const QString &ADir, bool ACreate)
{
    if (!DirectoryExists(ADir)) {
        if (!ACreate)
            throw EETPException(FormatLocalizedString(sETPNoFolder, {ADir}));
        MakeDir(ADir);
    }
    FDirStack.append(ADir);
    UpdatePath();
}

void TETPServerWorker::ChangeDirUp()
{
    if (!FDirStack.isEmpty())
        FDirStack.removeLast();
    UpdatePath();
}

void TETPServerWorker::CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove)
{
    TServerWorker::CopyFile(AFileName, ASubDir, AMove);
    ExecuteCommand(QStringLiteral("copyfile"),
                   {AFileName, ASubDir, AMove ? QStringLiteral("1") : QStringLiteral("0")});
}

void TETPServerWorker::DeleteDirectory(const QString &ADirName)
{
    TServerWorker::DeleteDirectory(ADirName);
    ExecuteCommand(QStringLiteral("deletedir"), {ADirName});
}

void TETPServerWorker::DeleteFile(const QString &AFileName)
{
    TServerWorker::DeleteFile(AFileName);
    ExecuteCommand(QStringLiteral("deletefile"), {AFileName});
}

bool TETPServerWorker::DirectoryExists(const QString &ADirName)
{
    return AnswerIsOne(QStringLiteral("direxists"), ADirName);
}

bool TETPServerWorker::FileExists(const QString &AFileName)
{
    return AnswerIsOne(QStringLiteral("fileexists"), AFileName);
}

void TETPServerWorker::Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                                qint64 AMaxSize)
{
    LogInfo(QStringLiteral("ETP.Downloading %1").arg(AFileName));
    AData.clear();
    // A whole file may take longer than a short answer.
    struct TETPTimeoutRestore {
        TETPSocket *Socket;
        int MSecs;
        ~TETPTimeoutRestore() { Socket->SetReadTimeout(MSecs); }
    } restore{FController.get(), FReadTimeoutMs};
    FController->SetReadTimeout(FDownloadTimeoutMs);
    QStringList arguments{AFileName};
    if (AMaxSize != 0)
        arguments.append(QString::number(AMaxSize));
    const auto response = Execute(QStringLiteral("downloadfile"), arguments, {}, 0, 1, true);
    QFile file(response->TempFiles.first());
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(file.fileName() + QStringLiteral(": ") + file.errorString());
    AData = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        AData.clear();
        throw EFileError(file.fileName() + QStringLiteral(": ") + file.errorString());
    }
}

void TETPServerWorker::DownloadProgress(const QString &AStatus, const QString &AFileName,
                                        const QString &ALocalFileName, bool AVerify)
{
    DownloadCountingBytes(AStatus, AFileName, ALocalFileName, AVerify,
                          [this](TByteProgress AProgress) {
                              FController->SetProgress(std::move(AProgress));
                          });
}

TDateTime TETPServerWorker::FileDateTimeGMT(const QString &AFileName)
{
    const auto response = Execute(QStringLiteral("getfileattribs"), {AFileName}, {}, 2, 0, true);
    return TKnot::ExtractDateTime(response->Values[1], 0, true, true);
}

qint64 TETPServerWorker::FileSize(const QString &AFileName)
{
    const auto response = Execute(QStringLiteral("getfileattribs"), {AFileName}, {}, 2, 0, true);
    bool ok = false;
    const qint64 size = response->Values[0].trimmed().toLongLong(&ok);
    if (!ok)
        throw EETPException(FormatLocalizedString(sETPInvalidSize, {response->Values[0]}));
    return size;
}

void TETPServerWorker::GetDirectories(QStringList &ADirs)
{
    SetLastListingFailed(false);
    const auto response = Execute(QStringLiteral("getdirs"), {}, {}, 0, 0, true);
    // An empty line names no folder.
    const qsizetype from = ADirs.size();
    for (const QString &name : std::as_const(response->Values)) {
        if (!name.isEmpty())
            ADirs.append(name);
    }
    KeepPlainListedNames(ADirs, from, {});
}

void TETPServerWorker::GetFiles(const QString &AMask, QStringList &AFiles)
{
    SetLastListingFailed(false);
    const auto response =
        Execute(QStringLiteral("getfiles"), {MaskExtension(AMask)}, {}, 0, 0, false);
    const qsizetype from = AFiles.size();
    AFiles.append(response->Values);
    KeepPlainListedNames(AFiles, from, AMask);
}

void TETPServerWorker::GetFilesDateTime(const QString &AMask, QStringList &AFiles,
                                        QList<TDateTime> &ADateTimes)
{
    SetLastListingFailed(false);
    // The times stand at the indexes of their names, also after names that
    // were in the list before.
    ADateTimes.fill(0, AFiles.size());
    const auto response = Execute(QStringLiteral("getfiles"),
                                  {MaskExtension(AMask), QStringLiteral("1")}, {}, 0, 0, false);
    const qsizetype from = AFiles.size();
    for (const QString &value : std::as_const(response->Values)) {
        QString name;
        TDateTime time = 0;
        ExtractFileNameAndDateTime(value, name, time);
        AFiles.append(name);
        ADateTimes.append(time);
    }
    KeepPlainListedNames(AFiles, from, AMask, &ADateTimes);
}

void TETPServerWorker::MakeDir(const QString &ADir)
{
    TServerWorker::MakeDir(ADir);
    ExecuteCommand(QStringLiteral("makedir"), {ADir});
}

void TETPServerWorker::RenameDir(const QString &AOldDirName, const QString &ANewDirName)
{
    TServerWorker::RenameDir(AOldDirName, ANewDirName);
    ExecuteCommand(QStringLiteral("renamedir"), {AOldDirName, ANewDirName});
}

void TETPServerWorker::RenameFile(const QString &AOldFileName, const QString &ANewFileName)
{
    TServerWorker::RenameFile(AOldFileName, ANewFileName);
    ExecuteCommand(QStringLiteral("renamefile"), {AOldFileName, ANewFileName});
}

TDateTime TETPServerWorker::SetFileModificated(const QString &AFileName)
{
    const TDateTime now = StampNow();
    ExecuteCommand(QStringLiteral("setfilemodificationdatetime"),
                   {AFileName, ETPWorkerTimeText(now)});
    return now;
}

void TETPServerWorker::Upload(QIODevice &AStream, const QString &AFileName,
                              const QString &ASHA1Hash)
{
    LogInfo(QStringLiteral("ETP.Uploading %1 (%2 B)").arg(AFileName, QString::number(AStream.size())));
    AStream.seek(0);
    const QString temporary = UploadingFileName(AFileName);
    ExecuteCommand(QStringLiteral("uploadfile"), {temporary, ASHA1Hash}, {&AStream});
    RenameFile(temporary, AFileName);
}
