/*
 * Carries out the file store's operations on an FTP server through one TFTPClient, built from the
 * connection parameters. Commands mostly go through Run, which sets the session options again
 * after a silent reconnection and reports a lost connection once. Exceptions that leave Run
 * usually reach HandleException: when it returns true the call ends quietly with a neutral result,
 * else the exception goes on to the caller. Sizes from SIZE are the measure of a complete
 * transfer, and uploads are written under a temporary name before they replace the real file.
 * Connect must come before the other operations, and new parameters need a new Connect.
 */
#include "sync/workers/unFTPServerWorker.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "sync/workers/unFTPClient.h"
#include "sync/workers/unFTPListing.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QTime>

namespace
{

// The values go in as file name, count of tries, bytes that came, bytes expected.
constexpr TLocalizedString sFTPSizeMismatch{
    u"The file %1 was transferred %2 without its whole size (%3 of %4 bytes)",
    u"Файл %1 передан %2 не полностью (%3 из %4 байт)"};
// Russian needs three forms: 1 раз, 2 раза, 5 раз.
constexpr TLocalizedNoun sFTPTimes{u"time", u"times", u"раз", u"раза", u"раз"};

// Success reported as a failure by some servers.
constexpr const char16_t *FTPSuccessTexts[] = {
    u"File successfully transferred", u"Accepted data connection", u"No files found",
    u"Transfer complete", u"Data connection already open; Transfer starting."};

// The server's own text of a refusal (which some servers' quirks are told
// by), else the message.
QString FTPMessage(const std::exception &E)
{
    // The message of a refusal is a sentence in the user's language around the server's reply, so
    // comparing it with the English texts below would fail. Trimming lets the callers compare
    // whole texts.
    if (const auto *refusal = dynamic_cast<const EFTPError *>(&E);
        refusal && !refusal->ServerText().isEmpty())
        return refusal->ServerText().trimmed();
    return ExceptionText(E).trimmed();
}

QString FTPTimeStamp(TDateTime AValue)
{
    // The value is taken as UTC as it stands, with no shift for the local zone, and fractions of a
    // second are dropped: 2025-03-05 10:15:00 gives "20250305101500".
    const QDateTime time(QDateFromDate(AValue), QTimeFromDateTime(AValue), Qt::UTC);
    return time.toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace

void ReadFTPConnectionParams(TFTPConnectionParams &AParams, const TIniFile &AIniFile,
                             const QString &ASection, const QString &APrefix)
{
    // These four values are stored scrambled; WriteFTPConnectionParams must use the same key and
    // the same names, or saved settings no longer read back.
    const auto text = [&](const char *AKey) {
        return UnscrambleSettingValue(
            AIniFile.ReadString(ASection, APrefix + QLatin1String(AKey), {}),
            ServerSettingsScrambleKey);
    };
    AParams.Host = text("Host");
    AParams.Username = text("Username");
    AParams.Password = text("Password");
    AParams.Dir = text("Dir");
    AParams.Active = AIniFile.ReadBool(ASection, APrefix + QStringLiteral("Active"), false);
    const int mode = AIniFile.ReadInteger(ASection, APrefix + QStringLiteral("EncodeMode"), 0);
    // A number outside the enum's range falls back to the default mode, so the cast cannot yield a
    // value the enum lacks.
    AParams.EncodeMode = mode >= ftpemDefault && mode <= ftpemCharset ? TFTPEncodeMode(mode)
                                                                     : ftpemDefault;
    AParams.EncodeCodePage =
        AIniFile.ReadString(ASection, APrefix + QStringLiteral("EncodeCodePage"), {});
    AParams.EncodeCharset =
        AIniFile.ReadString(ASection, APrefix + QStringLiteral("EncodeCharset"), {});
}

void WriteFTPConnectionParams(const TFTPConnectionParams &AParams, TIniFile &AIniFile,
                              const QString &ASection, const QString &APrefix)
{
    AIniFile.BeginUpdate();
    const auto text = [&](const char *AKey, const QString &AValue) {
        AIniFile.WriteString(ASection, APrefix + QLatin1String(AKey),
                             ScrambleSettingValue(AValue, ServerSettingsScrambleKey));
    };
    text("Host", AParams.Host);
    text("Username", AParams.Username);
    text("Password", AParams.Password);
    text("Dir", AParams.Dir);
    AIniFile.WriteBool(ASection, APrefix + QStringLiteral("Active"), AParams.Active);
    AIniFile.WriteInteger(ASection, APrefix + QStringLiteral("EncodeMode"), AParams.EncodeMode);
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("EncodeCodePage"),
                         AParams.EncodeCodePage);
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("EncodeCharset"),
                         AParams.EncodeCharset);
    AIniFile.EndUpdate();
}

QString FTPEncodeCharset(const TFTPConnectionParams &AParams)
{
    // The result is a name for TFTPNameCodec, with UTF-8 whenever the setting is unusable. The OS
    // default is the fixed CP1251, not a question to the running system.
    switch (AParams.EncodeMode) {
    case ftpemOSDefault:
        return QStringLiteral("CP1251");
    case ftpemCodePage: {
        bool ok = false;
        // " 866 " becomes 866 and then "CP866", if iconv knows that name; "abc", "0" and an empty
        // text end in UTF-8.
        const int page = AParams.EncodeCodePage.trimmed().toInt(&ok);
        if (!ok || page <= 0)
            return QStringLiteral("UTF-8");
        // 65001 is the Windows number of UTF-8; answered here, it does not depend on iconv knowing
        // a "CP65001".
        if (page == 65001)
            return QStringLiteral("UTF-8");
        const QString name = QStringLiteral("CP%1").arg(page);
        return TFTPNameCodec::Known(name) ? name : QStringLiteral("UTF-8");
    }
    case ftpemCharset:
        return TFTPNameCodec::Known(AParams.EncodeCharset.trimmed())
                   ? AParams.EncodeCharset.trimmed()
                   : QStringLiteral("UTF-8");
    default:
        return QStringLiteral("UTF-8");
    }
}

TFTPServerWorker::TFTPServerWorker(const TFTPConnectionParams &AConnectionParams)
    : FConnectionParams(AConnectionParams)
{
    CreateController();
}

std::unique_ptr<TServerWorker> TFTPServerWorker::MakeAnother() const
{
    // The new worker has its own client, not yet connected, and shares only the parameters and the
    // time-out; the folder this worker stands in is not carried over.
    auto worker = std::make_unique<TFTPServerWorker>(FConnectionParams);
    worker->SetTimeout(FTimeoutMs);
    return worker;
}

TFTPServerWorker::~TFTPServerWorker()
{
    FController.reset();
}

void TFTPServerWorker::CreateController()
{
    // Only sets the client up; nothing is sent until Connect. The time-out comes from FTimeoutMs,
    // so a client made later keeps the one set before.
    FController = std::make_unique<TFTPClient>();
    FController->SetHost(FConnectionParams.Host);
    FController->SetLogin(FConnectionParams.Username, FConnectionParams.Password);
    FController->SetPassive(!FConnectionParams.Active);
    FController->SetCharset(FTPEncodeCharset(FConnectionParams));
    FController->SetTimeout(FTimeoutMs);
}

void TFTPServerWorker::RecreateController()
{
    // The old client goes before the new one is made, and with it the connection and the current
    // folder. FLost is cleared so that a loss on the new client is reported again.
    FController.reset();
    CreateController();
    FLost = false;
}

void TFTPServerWorker::SetConnectionParams(const TFTPConnectionParams &AParams)
{
    FConnectionParams = AParams;
    RecreateController();
}

void TFTPServerWorker::SetTimeout(int AMSecs)
{
    // Kept here as well as in the client, because RecreateController and MakeAnother pass it on.
    FTimeoutMs = AMSecs;
    FController->SetTimeout(AMSecs);
}

template <typename F> auto TFTPServerWorker::Run(F &&AOperation) -> decltype(AOperation())
{
    // Runs AOperation and passes its result or exception on. The transfer type and the UTF-8
    // option belong to a connection, so when the client has made a new one they are set again
    // before the result is returned. That happens inside the try, so a connection that breaks at
    // this point is reported as well.
    try {
        // A void operation has no result to hold while the options are set, hence the two
        // branches.
        if constexpr (std::is_void_v<decltype(AOperation())>) {
            AOperation();
            if (FController->Reconnected())
                SetSessionOptions();
        } else {
            auto result = AOperation();
            if (FController->Reconnected())
                SetSessionOptions();
            return result;
        }
    } catch (const EFTPError &e) {
        // FLost makes one loss one report. Run can be nested, as when DoDownload calls FileSize:
        // the inner one reports, the outer one sees FLost and only rethrows. SetSessionOptions
        // clears the flag.
        if (e.ConnectionLost() && FController->Connected() && !FLost) {
            FLost = true;
            LogWarning(QStringLiteral("FTP.DisconnectedAuto"));
            DoDisconnected();
        }
        throw;
    }
}

void TFTPServerWorker::SetSessionOptions()
{
    FLost = false;
    LogInfo(QStringLiteral("FTP.SetBinaryTransferType"));
    // Binary type keeps bytes unchanged; with ASCII type, line ends could be converted and the
    // size checks after transfers would disagree.
    FController->Command("TYPE I");
    // Only the default mode asks for this; in the other modes the names go out in the set
    // FTPEncodeCharset chose. A failure is logged and the session goes on, as names are encoded by
    // the client either way.
    if (FConnectionParams.EncodeMode == ftpemDefault && FController->HasFeature(QStringLiteral("UTF8"))) {
        LogInfo(QStringLiteral("FTP.SetUTF8"));
        try {
            FController->Command("OPTS UTF8 ON");
        } catch (const Exception &e) {
            LogErrorEx(QStringLiteral("FTP.SetUTF8"), e);
        }
    }
}

void TFTPServerWorker::Connect()
{
    LogInfo(QStringLiteral("FTP.Connecting..."));
    // Starts from a clean state: an old connection and the folders entered on it are given up
    // first.
    FController->Disconnect();
    // A connect the server does not answer ends as soon as the owner stops.
    TClientStopScope<TFTPClient> stop(*FController, [this] { return TransferStopped(true, false); });
    try {
        FController->Connect();
    } catch (const Exception &e) {
        // When HandleException accepts the failure, the call ends here without entering the folder
        // or setting session options.
        if (!HandleException(e))
            throw;
        return;
    }
    FLost = false;
    LogInfo(QStringLiteral("FTP.Connected"));
    if (!FConnectionParams.Dir.isEmpty()) {
        LogInfo(QStringLiteral("FTP.ChangeDir"));
        try {
            FController->ChangeDir(FConnectionParams.Dir);
        } catch (const Exception &e) {
            if (!HandleException(e)) {
                // Without the start folder, later names would be resolved in the login folder, so
                // the connection is closed before the error goes on. The client is called
                // directly, so DoDisconnected is not told.
                FController->Disconnect();
                throw;
            }
        }
    }
    try {
        SetSessionOptions();
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::Disconnect()
{
    // Read before the client forgets it: only a connection that existed is reported, so a second
    // Disconnect tells nothing.
    const bool connected = FController->Connected();
    FController->Disconnect();
    if (connected) {
        LogInfo(QStringLiteral("FTP.Disconnected"));
        DoDisconnected();
    }
}

void TFTPServerWorker::ChangeDir(const QString &ADir, bool ACreate)
{
    LogInfo(QStringLiteral("FTP.ChangeDir ") + ADir);
    try {
        Run([&] {
            if (ACreate) {
                // A refused MKD is passed over, since the folder may already exist; ChangeDir then
                // decides whether it can be used. Only a lost connection ends the attempt here.
                try {
                    FController->Command("MKD %1", ADir);
                } catch (const EFTPError &e) {
                    if (e.ConnectionLost())
                        throw;
                }
            }
            FController->ChangeDir(ADir);
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::ChangeDirUp()
{
    LogInfo(QStringLiteral("FTP.ChangeDirUp"));
    // Goes to the client without Run or HandleException, so an error would reach the caller as it
    // is.
    FController->ChangeDirUp();
}

bool TFTPServerWorker::IgnorableNotFound(const std::exception &E, bool ANoSuchFile) const
{
    const QString message = FTPMessage(E);
    // This sentence must be the server's whole text, while the other may stand within a longer
    // one, such as "old.txt: No such file or directory". DeleteFile asks for both; DeleteDirectory
    // asks for the first alone and then tries the folder itself.
    if (message == u"The system cannot find the file specified.")
        return true;
    return ANoSuchFile && message.contains(u"No such file or directory");
}

void TFTPServerWorker::DeleteDirectory(const QString &ADirName)
{
    TServerWorker::DeleteDirectory(ADirName);
    try {
        Run([&] {
            try {
                FController->Command("RMD %1", ADirName);
            } catch (const EFTPError &e) {
                // A folder that is not there is what was asked for.
                if (IgnorableNotFound(e, false) ||
                    (e.Kind() == fekReply && !FController->CanChangeDir(ADirName)))
                    return;
                throw;
            }
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::DeleteFile(const QString &AFileName)
{
    TServerWorker::DeleteFile(AFileName);
    try {
        Run([&] {
            try {
                FController->Command("DELE %1", AFileName);
            } catch (const EFTPError &e) {
                // The known texts come first, as they save the extra SIZE command.
                if (IgnorableNotFound(e, true))
                    return;
                if (e.Kind() == fekReply) {
                    // Servers word "no such file" in many ways: a file the
                    // server no longer sizes is gone.
                    try {
                        FController->Command("SIZE %1", AFileName);
                    } catch (const EFTPError &sizeError) {
                        // A refused SIZE means the file is gone. If SIZE succeeds, or fails in
                        // another way, the throw below raises the original DELE error, which is
                        // again the current exception once this handler has ended.
                        if (sizeError.Kind() == fekReply)
                            return;
                    }
                }
                throw;
            }
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

bool TFTPServerWorker::DirectoryExists(const QString &ADirName)
{
    // Entering the folder (and leaving it again) asks without changing
    // anything: a refused MKD would say nothing about the folder.
    try {
        return Run([&] { return FController->CanChangeDir(ADirName); });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return false;
    }
}

qint64 TFTPServerWorker::ServerFileSize(const QString &AFileName)
{
    // Sends SIZE without Run or HandleException, so the callers can tell a refusal from other
    // failures; they call it inside their own Run. The reply "213 1024" gives 1024.
    const TFTPReply reply = FController->Command("SIZE %1", AFileName);
    bool ok = false;
    const qint64 size = reply.Text().toLongLong(&ok);
    // A reply that holds no usable number is raised as a refusal, so callers treat it like a
    // server that gives no size.
    if (!ok || size < 0)
        throw EFTPError::Refusal(reply.Code, QString::fromLatin1(reply.Text()));
    return size;
}

void TFTPServerWorker::DoDownload(const QString &AFileName, QByteArray &AData, bool AVerify,
                                  bool AChangeRights)
{
    try {
        Run([&] {
            // Set only on the second try, after a denied access: mode 644 lets the owner write and
            // everybody read.
            if (AChangeRights) {
                LogInfo(QStringLiteral("ChangingFileRights"));
                FController->Command("SITE CHMOD 644 %1", AFileName);
            }
            qint64 expected = -1;
            if (AVerify) {
                // Asked once before the loop; the tries are all measured against this number.
                expected = FileSize(AFileName);
                LogInfo(QStringLiteral("Downloading %1 (%2 B)").arg(AFileName, QString::number(expected)));
            } else {
                LogInfo(QStringLiteral("Downloading %1").arg(AFileName));
            }
            // Retrieve replaces AData, so a new try does not add to the bytes of the last one.
            // With AVerify the sizes must agree within ServerWorkerVerifyTries tries; without it
            // the first transfer that raises nothing is taken.
            for (int attempt = 1;; ++attempt) {
                try {
                    FController->Retrieve(AFileName, AData);
                } catch (const EFTPError &e) {
                    // A transfer cut short is a size that disagrees.
                    if (!AVerify || e.Kind() != fekPartial)
                        throw;
                }
                if (!AVerify || AData.size() == expected)
                    break;
                if (attempt >= ServerWorkerVerifyTries)
                    throw EFTPError(FormatLocalizedString(sFTPSizeMismatch,
                                                          {AFileName, PluralCountText(attempt, sFTPTimes),
                                                           QString::number(AData.size()),
                                                           QString::number(expected)}),
                                    fekOther);
            }
        });
    } catch (const Exception &e) {
        // The bytes of a failed transfer must not be taken for the file.
        AData.clear();
        if (!AChangeRights) {
            const QString message = FTPMessage(e);
            if (message == u"Access is denied." || message == u"Could not access file.") {
                LogError(QStringLiteral("AccessIsDenied"));
                // One more try with changed rights. It passes true for AChangeRights, so this
                // branch is closed to it and the recursion goes one level deep.
                DoDownload(AFileName, AData, AVerify, true);
                return;
            }
        }
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                                qint64 AMaxSize)
{
    DoDownload(AFileName, AData, AVerify, false);
}

void TFTPServerWorker::DownloadInto(const QString &AFileName, TServerPartialDownload &APartial,
                                    bool AVerify)
{
    qint64 size = -1;
    try {
        size = Run([&] { return ServerFileSize(AFileName); });
    } catch (const EFTPError &e) {
        // A server that refuses SIZE leaves size at -1, and the whole file is then fetched by the
        // base class; other failures end the call.
        if (e.Kind() != fekReply)
            throw;
    }
    if (size < 0) {
        TServerWorker::DownloadInto(AFileName, APartial, AVerify);
        return;
    }
    // Size and time together identify the content: 5000 bytes of 2025-03-05 10:15:00 give
    // "5000;45721.42708333". If either changes on the server, the part already here is of no use.
    const QString tag =
        QString::number(size) + u';' + QString::number(FileDateTimeGMT(AFileName), 'f', 8);
    // With the same tag and 2000 of 5000 bytes here, the transfer goes on from 2000; with another
    // tag it starts at 0. qMin keeps the start within the file when the local part is longer.
    const qint64 from = tag == APartial.Tag ? qMin(APartial.File->size(), size) : 0;
    // Must come before Retrieve, which writes at the sink's current position.
    APartial.GoOnFrom(from, tag);
    LogInfo(from > 0
                ? QStringLiteral("Downloading %1 (%2 B) from %3")
                      .arg(AFileName, QString::number(size), QString::number(from))
                : QStringLiteral("Downloading %1 (%2 B)").arg(AFileName, QString::number(size)));
    // The progress callback refers to local variables of this call, so it has to leave the client
    // on every way out, exceptions included.
    struct TFTPTransferHooksReset {
        TFTPClient &Client;
        ~TFTPTransferHooksReset()
        {
            Client.SetProgress({});
        }
    } reset{*FController};
    // The client counts the bytes of this transfer alone: after a start at 2000, 500 more are told
    // as 2500 of 5000.
    FController->SetProgress(
        [&](qint64 ADone) { TellTransfer(AFileName, false, from + ADone, size); });
    TClientStopScope<TFTPClient> stop(*FController, [this] { return TransferStopped(false); });
    TellTransfer(AFileName, false, from, size);
    try {
        Run([&] { FController->Retrieve(AFileName, *APartial.File, from); });
    } catch (const EFTPError &e) {
        // A file the server would not give (some give it after a change of
        // its rights): as the whole download does it.
        if (e.Kind() != fekReply)
            throw;
        TServerWorker::DownloadInto(AFileName, APartial, AVerify);
        return;
    }
    // Flushing first brings a failed write to light before the size is compared. The error does
    // not pass through HandleException, and what came is not removed here, so a later call with
    // the same tag can go on from it.
    if (!APartial.File->flush() || APartial.File->size() != size)
        throw EFTPError(
            FormatLocalizedString(sFTPSizeMismatch,
                                  {AFileName, PluralCountText(1, sFTPTimes),
                                   QString::number(APartial.File->size()), QString::number(size)}),
            fekPartial);
}

void TFTPServerWorker::DownloadProgress(const QString &AStatus, const QString &AFileName,
                                        const QString &ALocalFileName, bool AVerify)
{
    DownloadCountingBytes(AStatus, AFileName, ALocalFileName, AVerify);
}

TDateTime TFTPServerWorker::FileDateTimeGMT(const QString &AFileName)
{
    try {
        return Run([&]() -> TDateTime {
            const TFTPReply reply = FController->Command("MDTM %1", AFileName);
            const QByteArray text = reply.Text();
            // GMT: read as it stands, no local time's gap in between.
            const QString digits = QString::fromLatin1(text.left(14));
            // "20250305101500" is read as eight digits of date and six of time.
            const QDateTime time(QDate::fromString(digits.left(8), QStringLiteral("yyyyMMdd")),
                                 QTime::fromString(digits.mid(8), QStringLiteral("hhmmss")),
                                 Qt::UTC);
            // A reply that is too short or no valid time gives 0, the value for an unknown time.
            if (digits.size() != 14 || !time.isValid())
                return 0;
            // "20250305101500.250": the fraction of the second.
            int ms = 0;
            // ".250" becomes 0.250 and so 250 ms. The bound matters for ".9996", which rounds to
            // 1000: added to 23:59:59 it would wrap to midnight of the same day.
            if (text.size() > 15 && text[14] == '.')
                ms = qBound(0, qRound(QByteArray("0" + text.mid(14)).toDouble() * 1000.0), 999);
            // Days before 1899-12-30 count their time of day backwards.
            return DateTimeFromQDateTime(
                QDateTime(time.date(), time.time().addMSecs(ms), Qt::UTC));
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return 0;
    }
}

bool TFTPServerWorker::FileExists(const QString &AFileName)
{
    // A file the server gives a size for exists, an empty one too.
    try {
        return Run([&] {
            try {
                ServerFileSize(AFileName);
                return true;
            } catch (const EFTPError &e) {
                // A reply without a readable number also arrives as a refusal, so it counts as no
                // file; other failures say nothing about the file and go on.
                if (e.Kind() == fekReply)
                    return false;
                throw;
            }
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return false;
    }
}

qint64 TFTPServerWorker::FileSize(const QString &AFileName)
{
    try {
        // ServerFileSize with the usual handling around it; a failure that HandleException accepts
        // gives 0.
        return Run([&] { return ServerFileSize(AFileName); });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return 0;
    }
}

void TFTPServerWorker::GetDirectories(QStringList &ADirs)
{
    // Cleared first, so a failure of an earlier listing does not stick to this one.
    SetLastListingFailed(false);
    try {
        const QByteArray listing = Run([&] { return FController->List(); });
        // New names are added behind those the caller already has; from marks where they begin for
        // KeepPlainListedNames.
        const qsizetype from = ADirs.size();
        for (const TFTPListEntry &entry : ParseFTPListing(listing)) {
            if (entry.IsDirectory)
                ADirs.append(FController->Codec().Decode(entry.Name));
        }
        KeepPlainListedNames(ADirs, from, {});
    } catch (const Exception &e) {
        // This refusal does not raise: the list gains nothing and the flag is set. A caller has to
        // ask the flag to tell an unreadable folder from an empty one.
        if (FTPMessage(e) == u"Could not access file.") {
            LogError(QStringLiteral("FTP.GetDirectories"));
            SetLastListingFailed(true);
            return;
        }
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::GetFiles(const QString &AMask, QStringList &AFiles)
{
    SetLastListingFailed(false);
    try {
        // The whole name list, filtered here: servers differ in the masks
        // they take and in letter case.
        const QByteArray listing = Run([&] { return FController->NameList(); });
        const qsizetype from = AFiles.size();
        for (const QByteArray &line : listing.split('\n')) {
            // Works on the raw bytes and decodes last: "/pub/a.txt" with its CR becomes "a.txt".
            // The CR has to go first, or ".." would not be recognised; the empty piece after the
            // last line break is skipped.
            QByteArray name = line;
            while (!name.isEmpty() && (name.back() == '\r'))
                name.chop(1);
            // Servers that answer with paths: the name is the last part.
            const qsizetype slash = name.lastIndexOf('/');
            if (slash >= 0)
                name = name.mid(slash + 1);
            if (name.isEmpty() || name == "." || name == "..")
                continue;
            AFiles.append(FController->Codec().Decode(name));
        }
        KeepPlainListedNames(AFiles, from, AMask);
    } catch (const Exception &e) {
        if (FTPMessage(e) == u"Could not access file.") {
            LogError(QStringLiteral("FTP.GetFiles: ") + AMask);
            SetLastListingFailed(true);
            return;
        }
        // "No files found" is among the texts HandleException accepts, so that answer leaves the
        // list as it was and raises nothing.
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::MakeDir(const QString &ADir)
{
    TServerWorker::MakeDir(ADir);
    try {
        Run([&] {
            try {
                FController->Command("MKD %1", ADir);
            } catch (const EFTPError &e) {
                // A folder that is already there is what was asked for.
                if (e.Kind() == fekReply && FController->CanChangeDir(ADir))
                    return;
                throw;
            }
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::RenameDir(const QString &AOldDirName, const QString &ANewDirName)
{
    TServerWorker::RenameDir(AOldDirName, ANewDirName);
    try {
        // Both names are taken in the current folder. RenameFile sends the same pair of commands.
        Run([&] { FController->Rename(AOldDirName, ANewDirName); });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

void TFTPServerWorker::RenameFile(const QString &AOldFileName, const QString &ANewFileName)
{
    TServerWorker::RenameFile(AOldFileName, ANewFileName);
    try {
        Run([&] { FController->Rename(AOldFileName, ANewFileName); });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

TDateTime TFTPServerWorker::SetFileModificated(const QString &AFileName)
{
    // One reading of the clock serves both the command and the result, so the caller gets the time
    // that was sent, apart from the fraction of a second the stamp leaves out.
    const TDateTime now = StampNow();
    const QByteArray stamp = FTPTimeStamp(now).toLatin1();
    try {
        Run([&] {
            // MFMT where offered; else the older MDTM with a time.
            const QByteArray verb = FController->HasFeature(QStringLiteral("MFMT")) ? "MFMT "
                                                                                     : "MDTM ";
            // The full command reads, for example, "MFMT 20250305101500 a.txt"; the verb brings
            // its own blank.
            FController->Command(verb + stamp + " %1", AFileName);
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return 0;
    }
    return now;
}

void TFTPServerWorker::Upload(QIODevice &AStream, const QString &AFileName,
                              const QString &ASHA1Hash)
{
    LogInfo(QStringLiteral("FTPServerWorker.Uploading %1 (%2 B)")
                .arg(AFileName, QString::number(AStream.size())));
    // The content goes to this name first, so a broken transfer leaves the file under its real
    // name untouched.
    const QString temporary = UploadingFileName(AFileName);
    TClientStopScope<TFTPClient> stop(*FController, [this] { return TransferStopped(true, false); });
    try {
        Run([&] {
            for (int attempt = 1;; ++attempt) {
                try {
                    // Clears what an earlier try may have left. A refusal is expected when nothing
                    // is there, so only a lost connection counts.
                    FController->Command("DELE %1", temporary);
                } catch (const EFTPError &e) {
                    if (e.ConnectionLost())
                        throw;
                }
                // The previous try has read the stream on, so each one goes back to the start.
                AStream.seek(0);
                FController->Store(temporary, AStream);
                // The hash serves as a switch: when it is given, the stored size must equal the
                // stream's size, with up to ServerWorkerVerifyTries tries; when it is empty, the
                // first transfer is accepted.
                if (ASHA1Hash.isEmpty())
                    break;
                const qint64 stored = ServerFileSize(temporary);
                if (stored == AStream.size())
                    break;
                if (attempt >= ServerWorkerVerifyTries)
                    throw EFTPError(FormatLocalizedString(sFTPSizeMismatch,
                                                          {AFileName, PluralCountText(attempt, sFTPTimes),
                                                           QString::number(stored),
                                                           QString::number(AStream.size())}),
                                    fekOther);
            }
            try {
                // The old file makes way, since a server may refuse to rename onto a name in use.
                // Until the rename is done the new content exists only under the temporary name,
                // so the size check has to come before this step.
                FController->Command("DELE %1", AFileName);
            } catch (const EFTPError &e) {
                if (e.ConnectionLost())
                    throw;
            }
            FController->Rename(temporary, AFileName);
        });
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

bool TFTPServerWorker::HandleException(const std::exception &E)
{
    // Some servers report a success as a refusal.
    const QString message = FTPMessage(E);
    // True tells the caller to go on as if the call had succeeded. The whole trimmed text must
    // match, so a longer message that merely contains one of these is left to the base class.
    for (const char16_t *text : FTPSuccessTexts) {
        if (message == QStringView(text))
            return true;
    }
    return TServerWorker::HandleException(E);
}
