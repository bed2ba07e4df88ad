/*
 * Runs file-store operations against an ETP server by turning each of them into a request and
 * reading its reply. The operations go through Execute or Exchange to ExecuteOnce, which greets a
 * new connection, writes the request lines and streams, and reads the reply; Exchange repeats it
 * while the server is busy. The methods share one socket, the stack of entered folders and a few
 * flags on what this connection and server have shown so far. Connect comes first, since
 * ExecuteOnce replaces a connection closed while idle but does not open a first one. Uploads and
 * downloads build on the same path, adding progress, stopping and resuming.
 */
#include "sync/workers/unETPServerWorker.h"

#include "base/files/cuIniFile.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuID.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "sync/workers/unETPProtocol.h"
#include "sync/workers/unETPSocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <optional>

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

constexpr TLocalizedString sETPInvalidOffset{
    u"Invalid position in the answer of the ETP server: %1",
    u"Неверная позиция в ответе сервера ETP: %1"};
constexpr TLocalizedString sETPAnsweredEarly{
    u"The ETP server answered \"%1\" before the request's end",
    u"Сервер ETP ответил на «%1» раньше конца запроса"};

constexpr TLocalizedString sETPWaitingInLine{u"Waiting for a place on the ETP server...",
                                             u"Ожидание места на сервере ETP..."};
constexpr TLocalizedString sETPAhead{u"Ahead in line: %1", u"Впереди в очереди: %1"};

// Bounds the connect alone; replies have their own limits in FReadTimeoutMs and
// FDownloadTimeoutMs.
constexpr int ETPConnectTimeoutMs = 5000;
// The longest a worker waits in line for a place on a server (the server's
// own bound is shorter).
constexpr int ETPMostWaitMs = 600000;

// The request line's and the arguments' lines; a line break in an argument
// (which would shift every line after it) is refused.
QByteArray ETPRequestHead(const QString &ARequestLine, const QStringList &AArguments)
{
    // The lines are built in memory before anything is written, so a refused argument leaves the
    // connection untouched.
    QByteArray head = ARequestLine.toUtf8() + "\r\n";
    for (const QString &argument : AArguments) {
        if (argument.contains(u'\n') || argument.contains(u'\r'))
            throw EETPException(FormatLocalizedString(sETPLineBreak, {argument.simplified()}));
        // Arguments carry no names, so the server can tell them apart only by their order.
        head += argument.toUtf8() + "\r\n";
    }
    return head;
}

// A longer wait for the replies of one request (a whole file), the usual
// one again afterwards, also after a failure.
class TETPTimeoutScope
{
public:
    // Keeps a reference to the socket, so the controller must not be replaced while a scope is
    // alive.
    TETPTimeoutScope(TETPSocket &ASocket, int AMSecs)
        : FSocket(ASocket), FBefore(ASocket.ReadTimeout())
    {
        FSocket.SetReadTimeout(AMSecs);
    }
    ~TETPTimeoutScope() { FSocket.SetReadTimeout(FBefore); }
    TETPTimeoutScope(const TETPTimeoutScope &) = delete;
    TETPTimeoutScope &operator=(const TETPTimeoutScope &) = delete;

private:
    TETPSocket &FSocket;
    int FBefore;
};

// Whole seconds on a 24-hour clock, such as 2024.03.05 14:30:00, the form SetFileModificated
// sends.
QString ETPWorkerTimeText(TDateTime AValue)
{
    return QDateTimeFromDateTime(AValue).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

} // namespace

void ReadETPConnectionParams(TETPConnectionParams &AParams, const TIniFile &AIniFile,
                             const QString &ASection, const QString &APrefix)
{
    // Builds the key from the prefix and unscrambles the text under it; prefix, key and scramble
    // key must match those of WriteETPConnectionParams, or stored settings would not read back.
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
    // The four writes form one group, so EndUpdate has to follow the last of them.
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

// Splits at the first semicolon: "a.txt;20240305143000" gives "a.txt" and 2024-03-05 14:30:00. The
// name is set before the digits are checked, so an entry with a bad time still yields its name.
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
    // Eight digits of date and six of time. QChar::isDigit also accepts digits of other scripts,
    // hence the added bound of 128.
    bool allDigits = digits.size() == 14;
    for (const QChar c : digits)
        allDigits = allDigits && c.isDigit() && c.unicode() < 128;
    // GMT: read as it stands, no local time's gap in between.
    const QDateTime time =
        allDigits ? QDateTime(QDate::fromString(digits.left(8), QStringLiteral("yyyyMMdd")),
                              QTime::fromString(digits.mid(8), QStringLiteral("hhmmss")), Qt::UTC)
                  : QDateTime();
    // Fourteen digits can still name no day: 20241305143000 has month 13, so it is logged and the
    // time stays 0.
    if (!time.isValid()) {
        LogError(QStringLiteral("ExtractFileNameAndDateTime ") + AValue);
        return;
    }
    // Days before 1899-12-30 count their time of day backwards.
    ATime = DateTimeFromQDateTime(time);
}

// The token is made once per process, so the workers of one run give the same name and the server
// counts their places together. Without a machine identifier the token stands alone.
QString ETPWorkstationName()
{
    static const QString run = GenerateUniqueID().left(8);
    const QString machine = ApplicationSession()->MachineID();
    return machine.isEmpty() ? run : machine + u'-' + run;
}

// Opens no connection: the worker starts with an idle socket at the root folder.
TETPServerWorker::TETPServerWorker(const TETPConnectionParams &AConnectionParams)
    : FConnectionParams(AConnectionParams), FWorkstationName(ETPWorkstationName())
{
    CreateController();
    UpdatePath();
}

// The copy takes the connection settings, time-outs and busy retries, but starts unconnected and
// at the root, whatever folder this worker is in.
std::unique_ptr<TServerWorker> TETPServerWorker::MakeAnother() const
{
    auto worker = std::make_unique<TETPServerWorker>(FConnectionParams);
    worker->SetTimeouts(FReadTimeoutMs, FDownloadTimeoutMs);
    worker->SetBusyRetries(FBusyTries, FBusyPauseMs);
    return worker;
}

// The header itself only forward-declares TETPSocket; unique_ptr needs the complete type to delete
// it, so the destructor is defined here.
TETPServerWorker::~TETPServerWorker()
{
    // Closing never fails; nobody is told while the worker goes.
    FController.reset();
}

// Makes an unconnected socket and resets what was known of the old one. The read time-out has to
// be set again because it lives in the socket. FKeepsUploads is not touched here; Connect resets
// it.
void TETPServerWorker::CreateController()
{
    FController = std::make_unique<TETPSocket>();
    FController->SetReadTimeout(FReadTimeoutMs);
    FWasConnected = false;
    FGreeted = false;
    // Perhaps another server: greeted until it says it does not know how.
    FServerGreets = true;
}

// The old socket is destroyed before the new one is made. As FWasConnected is cleared without
// DoDisconnected, replacing the socket raises no disconnect notice.
void TETPServerWorker::RecreateController()
{
    FController.reset();
    CreateController();
}

// The new settings take effect with the next Connect. The folder stack is kept, so the same path
// is sent to the new server.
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

// The read time-out applies at once to the present socket; the download one is picked up by the
// next download through TETPTimeoutScope.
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

// Must follow each change of FDirStack, because ExecuteOnce sends FPath and not the stack. The
// folders "a" and "b" give a\b.
void TETPServerWorker::UpdatePath()
{
    FPath = FDirStack.join(u'\\');
}

void TETPServerWorker::ConnectionLost()
{
    if (!FWasConnected)
        return;
    // Cleared before the notice, so a further failure, or a handler that leads back here, tells
    // nothing twice.
    FWasConnected = false;
    LogWarning(QStringLiteral("ETP.Disconnected (auto)"));
    DoDisconnected();
}

void TETPServerWorker::OpenConnection(bool AUpload)
{
    // The greeting belongs to one connection, so the next ExecuteOnce has to greet again before
    // its own request.
    FGreeted = false;
    // A connect the server does not answer (its line down, the packets
    // dropped) ends as soon as the owner stops, as a transfer does: a close
    // never waits out the connect's deadline.
    const TClientStopScope<TETPSocket> stop(
        *FController, [this, AUpload] { return TransferStopped(AUpload, false); });
    FController->Connect(FConnectionParams.URL,
                         FConnectionParams.Port > 0 ? FConnectionParams.Port : ETPDefaultPort,
                         ETPConnectTimeoutMs);
}

void TETPServerWorker::Greet()
{
    // Marked before the exchange, so this connection is not greeted again by a later request.
    // OpenConnection clears the mark.
    FGreeted = true;
    FWaitedInLine = false;
    if (!FServerGreets)
        return;
    // At the root: the greeting needs no folder of the store.
    const QString requestLine = ETPRequestLine(QStringLiteral("hello"), NewETPRequestID(), 4, 0);
    FController->BeginExchange();
    // Four lines, matching the count of 4 in the request line. The empty third stands where other
    // requests send the current folder.
    FController->Write(ETPRequestHead(
        requestLine,
        {FConnectionParams.Account, FConnectionParams.Password, QString(), FWorkstationName}));
    QElapsedTimer waited;
    waited.start();
    // A request of a window (the files panel's) waits in line on the main
    // thread: the progress window shows the wait and lets the user cancel
    // it, and the desk answers meanwhile.
    std::optional<TProgressSession> progress;
    // The first callback gets the number of clients ahead, the second says whether to go on
    // waiting. The optional progress session is declared outside, so its window stays up across
    // the callbacks and closes when Greet is left, also by an exception.
    const int lines = FController->SkipWaitLines(
        [this, &progress](int AAhead) {
            // Still false at the first wait, so the log gets one line per greeting and not one for
            // each change of place.
            if (!FWaitedInLine)
                LogInfo(QStringLiteral("ETP.Waiting for a place: %1 ahead").arg(AAhead));
            // Read by Exchange: a BUSY that follows a wait in line is raised instead of being
            // asked again.
            FWaitedInLine = true;
            // A window is made once, and just on the application's main thread with no other
            // progress showing; a worker thread waits without one. When another progress window is
            // already up, it is left as it is, and Ping still lets its user cancel.
            if (!progress && !TProgress::Visible() && QCoreApplication::instance() &&
                QThread::currentThread() == QCoreApplication::instance()->thread())
                progress.emplace(LoadLocalizedString(sETPWaitingInLine),
                                 poAllowCancel | poNoInformCancelled | poShowImmediately);
            if (progress)
                TProgress::SetProgress(FormatLocalizedString(sETPAhead, {QString::number(AAhead)}));
        },
        [] {
            // The program closes, or the user cancels what waits.
            return !QThread::currentThread()->isInterruptionRequested() && TProgress::Ping();
        },
        ETPMostWaitMs);
    if (lines > 0)
        LogInfo(QStringLiteral("ETP.Place after %1 ms").arg(waited.elapsed()));
    TETPResponse response;
    try {
        // Reads the greeting's own reply, which must be taken off the connection before the real
        // request starts. It needs no values or files. A server error other than the unknown
        // command, such as a refusal of the account, goes on to the caller.
        ReadETPReply(*FController, requestLine, 0, 0, true, response);
    } catch (const EETPException &e) {
        // An older server knows no greeting: it says so and serves on.
        if (e.Kind() != etekServer ||
            e.Message() != ETPServerErrorText(QStringLiteral("Unknown command: hello")))
            throw;
        // Remembered for later connections of this socket object, which then skip the greeting;
        // CreateController forgets it.
        FServerGreets = false;
        LogInfo(QStringLiteral("ETP.NoGreeting"));
    }
}

// Opens the connection without sending a request; the greeting waits for the first ExecuteOnce.
void TETPServerWorker::Connect()
{
    LogInfo(QStringLiteral("ETP.Connecting..."));
    FController->Close();
    FWasConnected = false;
    // The server may have changed since the last connection, so Upload has to ask again whether it
    // keeps partial uploads.
    FKeepsUploads = -1;
    try {
        // Anything but a fetch stops with the upload side.
        OpenConnection(true);
    } catch (const Exception &e) {
        // HandleException decides whether the failure is raised. If it is taken as handled,
        // Connect returns normally with no connection, so a caller that needs to know asks
        // Connected.
        if (!HandleException(e))
            throw;
        return;
    }
    FWasConnected = true;
    LogInfo(QStringLiteral("ETP.Connected"));
}

void TETPServerWorker::Disconnect()
{
    // Read before Close, since afterwards the socket can no longer tell. Disconnecting twice
    // therefore tells the owner once.
    const bool connected = FController->Connected();
    FController->Close();
    // With the flag down, a later ConnectionLost stays silent about this connection.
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
    TETPExchange exchange;
    for (QIODevice *stream : AStreams)
        exchange.Streams.append({stream, 0});
    // Streams mark the request as an upload, which selects whose stop TransferStopped asks about.
    // With no file name set, no progress is told.
    exchange.Upload = !AStreams.isEmpty();
    return Exchange(ACommand, AArguments, exchange, AMinValues, AMinFiles, AAllowEmptyValues);
}

std::unique_ptr<TETPResponse> TETPServerWorker::Exchange(const QString &ACommand,
                                                         const QStringList &AArguments,
                                                         const TETPExchange &AExchange,
                                                         int AMinValues, int AMinFiles,
                                                         bool AAllowEmptyValues)
{
    // Greet sets this only when a connection is new. Without the reset, a wait during an earlier
    // request would forbid the retries of this one on the same connection.
    FWaitedInLine = false;
    for (int busy = 0;; ++busy) {
        try {
            // The first try uses the connection as it stands. Later ones need a new one, because
            // ExecuteOnce closed it on BUSY.
            if (busy > 0)
                OpenConnection(AExchange.Upload);
            return ExecuteOnce(ACommand, AArguments, AExchange, AMinValues, AMinFiles,
                               AAllowEmptyValues);
        } catch (const EETPException &e) {
            // Told so after its whole time in line: not again at once.
            if (e.Kind() != etekBusy || busy >= FBusyTries || FWaitedInLine)
                throw;
        }
        // The server closed this connection: a new one, a while later.
        const int pause = FBusyPauseMs << qMin(busy, 10);
        // With a pause of 1000 ms and 3 tries, the waits are 1000, 2000 and 4000 ms, and a fourth
        // BUSY is raised. The shift stops growing at 10.
        LogWarning(QStringLiteral("ETP.Busy: again in %1 ms").arg(pause));
        Pause(pause, AExchange.Upload);
    }
}

void TETPServerWorker::Pause(int AMSecs, bool AUpload)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeps in slices of at most 100 ms so that a stop is noticed soon: 250 ms become about 100,
    // 100 and 50. The rest is taken from the timer, so slices that run long do not add up.
    for (qint64 left = AMSecs; left > 0; left = AMSecs - timer.elapsed()) {
        if (TransferStopped(AUpload))
            throw EServerTransferStopped();
        QThread::msleep(ulong(qMin<qint64>(left, 100)));
    }
}

std::unique_ptr<TETPResponse> TETPServerWorker::ExecuteOnce(const QString &ACommand,
                                                            const QStringList &AArguments,
                                                            const TETPExchange &AExchange,
                                                            int AMinValues, int AMinFiles,
                                                            bool AAllowEmptyValues)
{
    auto response = std::make_unique<TETPResponse>();
    // Tells the handler below whether anything may have reached the server; until then a failure
    // leaves the connection usable.
    bool sent = false;
    // Set when the server replied before the request was fully written, which leaves both sides
    // out of step.
    bool early = false;
    // The owner may stop the request while it waits; its progress is told.
    FController->SetStop([this, upload = AExchange.Upload] { return TransferStopped(upload); });
    // Takes the callbacks off the socket on every way out, since they capture this worker and
    // values of this exchange. It holds the socket by pointer, so the controller must not be
    // replaced during an exchange.
    struct TETPExchangeEnd {
        TETPSocket *Socket;
        ~TETPExchangeEnd()
        {
            Socket->SetStop({});
            Socket->SetProgress({});
        }
    } end{FController.get()};
    // The server closes a connection left idle too long: a new one before
    // the request, which nothing has been sent of yet.
    if (FController->Connected() && FController->ClosedWhileIdle()) {
        LogInfo(QStringLiteral("ETP.Reconnecting (closed while idle)"));
        try {
            OpenConnection(AExchange.Upload);
        } catch (const std::exception &e) {
            // This attempt lies outside the main try block, so it logs and reports the lost
            // connection itself.
            LogErrorEx(QStringLiteral("ETP.Execute ") + ACommand, e);
            ConnectionLost();
            throw;
        }
    }
    try {
        // These three lines lead every request but the greeting; the command's own arguments
        // follow.
        QStringList arguments{FConnectionParams.Account, FConnectionParams.Password, FPath};
        arguments += AArguments;
        // The counts must match what is sent: makedir with one folder announces 4 arguments and 0
        // streams. The same line goes to ReadETPReply, which matches the reply to this request.
        const QString requestLine = ETPRequestLine(
            ACommand, NewETPRequestID(), int(arguments.size()), int(AExchange.Streams.size()));
        const QByteArray head = ETPRequestHead(requestLine, arguments);
        for (const auto &stream : AExchange.Streams) {
            // A stream's length travels as a signed 32-bit number, so at most 2147483647 bytes may
            // remain. A file of 3000000000 bytes resumed at 1000000000 passes, as 2000000000 are
            // left. The streams are checked before the first byte goes out.
            if (stream.first->size() - stream.second > 0x7FFFFFFF)
                throw EETPException(FormatLocalizedString(sETPStreamTooLarge,
                                                          {QString::number(stream.first->size())}));
        }
        // Set before the greeting, because that already writes to the connection.
        sent = true;
        // The greeting is a full exchange of its own and has to be over before BeginExchange
        // starts this one.
        if (!FGreeted)
            Greet();
        FController->BeginExchange();
        bool whole = FController->Write(head);
        for (const auto &stream : AExchange.Streams) {
            if (!whole)
                break;
            const qint64 from = stream.second;
            const qint64 size = stream.first->size();
            stream.first->seek(from);
            // The length counts what follows, not the whole file: 1000000 bytes from 400000 on
            // announce 600000.
            whole = FController->Write(ETPStreamLength(qint32(size - from)));
            if (!AExchange.FileName.isEmpty()) {
                // Told once before the first byte, so a resumed upload shows its starting point at
                // once; the callback then adds the bytes sent to it.
                TellTransfer(AExchange.FileName, true, from, size);
                FController->SetProgress(
                    [this, name = AExchange.FileName, from, size](qint64 ADone) {
                        TellTransfer(name, true, from + ADone, size);
                    });
            }
            // When the length could not be fully written, the stream's bytes are not attempted.
            whole = whole && FController->WriteFrom(*stream.first, size - from);
        }
        // The server answered before the request's end (it gave up on it):
        // its answer is read, and the connection is out of step.
        early = !whole;
        TETPReplyTarget target;
        if (!AExchange.FileName.isEmpty() || AExchange.FirstFile)
            target = [&](const QStringList &AValues, qint64 ALength) -> QIODevice * {
                // Without a FirstFile no device is given, and the file lands among the response's
                // TempFiles, where Download picks it up.
                QIODevice *device =
                    AExchange.FirstFile ? AExchange.FirstFile(AValues, ALength) : nullptr;
                // Taken after FirstFile has positioned the device: at 400 with 600 bytes to come,
                // progress starts at 400 of 1000.
                const qint64 from = device ? device->pos() : 0;
                if (!AExchange.FileName.isEmpty()) {
                    TellTransfer(AExchange.FileName, false, from, from + ALength);
                    FController->SetProgress(
                        [this, name = AExchange.FileName, from, ALength](qint64 ADone) {
                            TellTransfer(name, false, from + ADone, from + ALength);
                        });
                }
                return device;
            };
        ReadETPReply(*FController, requestLine, AMinValues, AMinFiles, AAllowEmptyValues, *response,
                     {}, target);
        // Even a reply that reads as a success does not count here, because the server has not had
        // the whole request.
        if (early)
            throw EETPException(FormatLocalizedString(sETPAnsweredEarly, {ACommand}));
    } catch (const std::exception &e) {
        response.reset(); // its files go
        LogErrorEx(QStringLiteral("ETP.Execute ") + ACommand, e);
        const auto *etp = dynamic_cast<const EETPException *>(&e);
        // Closed without ConnectionLost, so the owner hears nothing while Exchange tries again.
        if (etp && etp->Kind() == etekBusy) {
            // Asked again on a new connection: not lost.
            FController->Close();
            throw;
        }
        // An error reply to a fully sent request leaves the connection in step, so it stays open.
        // A time-out, a malformed reply, a stop by the owner or an early answer closes it once
        // sending has begun.
        if (sent && (early || !(etp && etp->Kind() == etekServer))) {
            // The rest of the reply, if any, would answer the next request.
            FController->Close();
            ConnectionLost();
        }
        // A server that gave up on the request while it came (too slow a
        // stream) said why and ended the connection: a connection's failure
        // with the server's words.
        if (early && etp && etp->Kind() == etekServer)
            throw EETPException(etp->Message(), etekConnection);
        // Goes on unchanged because callers choose by its kind: Exchange repeats on etekBusy, and
        // Upload falls back on etekServer. The early case above becomes etekConnection, so Upload
        // does not take it for a refusal.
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
    // Requires one value, which makes first() valid. A failed request raises and is not reported
    // as "does not exist".
    const auto response = Execute(ACommand, {AName}, {}, 1, 0, true);
    return response->Values.first() == u"1";
}

// Looks the folder up relative to the current one, and changes the stack only after the server has
// confirmed or made it, so a failure leaves the path as it was.
void TETPServerWorker::ChangeDir(const QString &ADir, bool ACreate)
{
    if (!DirectoryExists(ADir)) {
        if (!ACreate)
            throw EETPException(FormatLocalizedString(sETPNoFolder, {ADir}));
        MakeDir(ADir);
    }
    // The name becomes one entry even if it holds several folders, so one ChangeDirUp leaves them
    // together.
    FDirStack.append(ADir);
    UpdatePath();
}

void TETPServerWorker::ChangeDirUp()
{
    // At the root nothing is removed; no request is sent either way.
    if (!FDirStack.isEmpty())
        FDirStack.removeLast();
    UpdatePath();
}

// The base method runs before the request, so if it throws, the server is not asked. The delete,
// make and rename operations keep the same order.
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
    // Cleared first, so a failed download does not leave the caller's earlier data looking like
    // the file.
    AData.clear();
    const TETPTimeoutScope timeout(*FController, FDownloadTimeoutMs);
    QStringList arguments{AFileName};
    // A limit of 0 means none and is left out of the request.
    if (AMaxSize != 0)
        arguments.append(QString::number(AMaxSize));
    TETPExchange exchange;
    exchange.FileName = AFileName;
    // The minimum of one file makes first() valid. The response owns the temporary file and has to
    // live until it is read.
    const auto response = Exchange(QStringLiteral("downloadfile"), arguments, exchange, 0, 1, true);
    QFile file(response->TempFiles.first());
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(file.fileName() + QStringLiteral(": ") + file.errorString());
    AData = file.readAll();
    // readAll cannot report an error itself, so a partly read file is caught here and dropped.
    if (file.error() != QFileDevice::NoError) {
        AData.clear();
        throw EFileError(file.fileName() + QStringLiteral(": ") + file.errorString());
    }
}

void TETPServerWorker::DownloadInto(const QString &AFileName, TServerPartialDownload &APartial,
                                    bool AVerify)
{
    Q_UNUSED(AVerify);
    // Bytes without a tag cannot be matched to a version of the file, so they count as none and
    // the download starts over.
    const qint64 held = APartial.Tag.isEmpty() ? 0 : APartial.File->size();
    LogInfo(held > 0 ? QStringLiteral("ETP.Downloading %1 from %2").arg(AFileName).arg(held)
                     : QStringLiteral("ETP.Downloading %1").arg(AFileName));
    const TETPTimeoutScope timeout(*FController, FDownloadTimeoutMs);
    TETPExchange exchange;
    exchange.FileName = AFileName;
    // Called when the reply's file is about to arrive, and prepares the local file before its
    // first byte is written.
    exchange.FirstFile = [&](const QStringList &AValues, qint64) -> QIODevice * {
        // A server that knows the offset tells from where it sends and what
        // the file is now; an older one sends the whole file.
        qint64 from = 0;
        QString tag;
        if (AValues.size() >= 2) {
            bool ok = false;
            // The position has to lie within the bytes held. With 500 held, 300 is taken, while
            // 501 would leave a gap and is refused.
            from = AValues[0].toLongLong(&ok);
            if (!ok || from < 0 || from > held)
                throw EETPException(FormatLocalizedString(sETPInvalidOffset, {AValues[0]}));
            tag = AValues[1];
        }
        // A reply without position and tag gives 0 and an empty tag, so the whole file is written
        // from the start.
        APartial.GoOnFrom(from, tag);
        if (from > 0)
            LogInfo(QStringLiteral("ETP.Resumed %1 at %2").arg(AFileName).arg(from));
        return APartial.File;
    };
    // The "0" fills the place of the size limit, so that the held size and its tag stand in the
    // positions after it.
    Exchange(QStringLiteral("downloadfile"),
             {AFileName, QStringLiteral("0"), QString::number(held), APartial.Tag}, exchange, 0, 1,
             true);
    // Buffered writes may fail only now, for instance on a full disk, and must not pass for a
    // finished download.
    if (!APartial.File->flush())
        throw EFileError(APartial.File->fileName() + QStringLiteral(": ") +
                         APartial.File->errorString());
}

void TETPServerWorker::DownloadProgress(const QString &AStatus, const QString &AFileName,
                                        const QString &ALocalFileName, bool AVerify)
{
    DownloadCountingBytes(AStatus, AFileName, ALocalFileName, AVerify);
}

TDateTime TETPServerWorker::FileDateTimeGMT(const QString &AFileName)
{
    // The reply holds the size first and the time second; requiring both makes either index valid
    // here and in FileSize.
    const auto response = Execute(QStringLiteral("getfileattribs"), {AFileName}, {}, 2, 0, true);
    return TKnot::ExtractDateTime(response->Values[1], 0, true, true);
}

qint64 TETPServerWorker::FileSize(const QString &AFileName)
{
    const auto response = Execute(QStringLiteral("getfileattribs"), {AFileName}, {}, 2, 0, true);
    bool ok = false;
    const qint64 size = response->Values[0].trimmed().toLongLong(&ok);
    // A size that is no number is raised, since returning 0 would look like an empty file.
    if (!ok)
        throw EETPException(FormatLocalizedString(sETPInvalidSize, {response->Values[0]}));
    return size;
}

void TETPServerWorker::GetDirectories(QStringList &ADirs)
{
    // Clears the mark left by an earlier listing before the request can fail.
    SetLastListingFailed(false);
    const auto response = Execute(QStringLiteral("getdirs"), {}, {}, 0, 0, true);
    // An empty line names no folder.
    const qsizetype from = ADirs.size();
    for (const QString &name : std::as_const(response->Values)) {
        if (!name.isEmpty())
            ADirs.append(name);
    }
    // New names are appended after the caller's; the index limits the check to them.
    KeepPlainListedNames(ADirs, from, {});
}

void TETPServerWorker::GetFiles(const QString &AMask, QStringList &AFiles)
{
    SetLastListingFailed(false);
    // The server gets just the extension of the mask; the full mask is applied to the new names
    // afterwards. An empty name makes the reply invalid here.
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
    // The added "1" asks for entries of the form "name;time", which ExtractFileNameAndDateTime
    // splits.
    const auto response = Execute(QStringLiteral("getfiles"),
                                  {MaskExtension(AMask), QStringLiteral("1")}, {}, 0, 0, false);
    const qsizetype from = AFiles.size();
    for (const QString &value : std::as_const(response->Values)) {
        QString name;
        TDateTime time = 0;
        ExtractFileNameAndDateTime(value, name, time);
        // Name and time are appended together, so an entry without a valid time keeps its place
        // with 0. With two names in the list before, the first new one stands at index 2 in both
        // lists.
        AFiles.append(name);
        ADateTimes.append(time);
    }
    // The times are handed over too, so that a dropped name takes its time along.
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
    // The stamp is made on this side and returned as the value that was sent, without reading it
    // back.
    const TDateTime now = StampNow();
    ExecuteCommand(QStringLiteral("setfilemodificationdatetime"),
                   {AFileName, ETPWorkerTimeText(now)});
    return now;
}

void TETPServerWorker::Upload(QIODevice &AStream, const QString &AFileName,
                              const QString &ASHA1Hash)
{
    const qint64 size = AStream.size();
    LogInfo(QStringLiteral("ETP.Uploading %1 (%2 B)").arg(AFileName, QString::number(size)));
    // The bytes go to a temporary name, so an upload that breaks off leaves a file already stored
    // under the final name as it is.
    const QString temporary = UploadingFileName(AFileName);
    TETPExchange exchange;
    exchange.FileName = AFileName;
    exchange.Upload = true;
    // A large verified upload goes on from the bytes the server kept of a
    // try cut short; a server that keeps none refuses to say (an older one:
    // the whole file goes, as it always did).
    qint64 from = -1;
    // Resuming needs the hash, at least 262144 bytes and a server that has not yet refused
    // uploadstate on this connection.
    if (!ASHA1Hash.isEmpty() && size >= ResumedUploadSize && FKeepsUploads != 0) {
        try {
            // Without a file name the query tells no transfer progress; Upload stays true, so the
            // upload side's stop still applies. The name is put back on both ways on.
            exchange.FileName.clear();
            const auto state = Exchange(QStringLiteral("uploadstate"), {temporary, ASHA1Hash},
                                        exchange, 1, 0, true);
            exchange.FileName = AFileName;
            // The answer is kept within the file: 300000 for a file of 262144 bytes becomes
            // 262144, and text that is no number becomes 0.
            from = qBound<qint64>(0, state->Values.first().trimmed().toLongLong(), size);
            FKeepsUploads = 1;
        } catch (const EETPException &e) {
            if (e.Kind() != etekServer)
                throw;
            exchange.FileName = AFileName;
            LogInfo(QStringLiteral("ETP.UploadsNotKept"));
            // Holds until the next Connect, so later uploads skip the question.
            FKeepsUploads = 0;
        }
    }
    if (from < 0) {
        // The request without an offset is the form a server that keeps no partial uploads
        // understands.
        exchange.Streams = {{&AStream, 0}};
        Exchange(QStringLiteral("uploadfile"), {temporary, ASHA1Hash}, exchange, 0, 0, true);
    } else {
        if (from > 0)
            LogInfo(QStringLiteral("ETP.Uploading %1 from %2").arg(AFileName).arg(from));
        exchange.Streams = {{&AStream, from}};
        try {
            Exchange(QStringLiteral("uploadfile"), {temporary, ASHA1Hash, QString::number(from)},
                     exchange, 0, 0, true);
        } catch (const EETPException &e) {
            // The kept bytes are gone, or were not the file's: once more
            // from its start.
            if (from == 0 || e.Kind() != etekServer)
                throw;
            // This second try lies outside the try block, so another refusal goes to the caller
            // and cannot loop.
            exchange.Streams = {{&AStream, 0}};
            Exchange(QStringLiteral("uploadfile"), {temporary, ASHA1Hash, QStringLiteral("0")},
                     exchange, 0, 0, true);
        }
    }
    // Reached only when an upload request has succeeded; until then the file does not appear under
    // its final name.
    RenameFile(temporary, AFileName);
}
