/*
 * Runs FTP operations through one libcurl handle, each described by a TPerform: a URL, commands to
 * send afterwards, and where a body comes from or goes to. Perform sets the handle up anew, runs
 * the transfer and turns a failure into an exception; meanwhile the debug callback records
 * commands and replies in Exchanges, from which reply codes and refusals are read. The current
 * folder lives in FDirs and is written into the URL of later requests, so it does not depend on
 * the server remembering it. Names pass through FCodec before they enter a URL or a command.
 * Connect comes first: it reads the server's features and marks the client connected, which lets
 * Perform notice a later reconnection.
 */
#include "sync/workers/unFTPClient.h"

#include "sync/workers/unServerWorker.h"

#include "base/net/cuWeb.h"
#include "base/values/cuLocalization.h"

#include <QIODevice>
#include <QUrl>

#include <cerrno>

#include <curl/curl.h>
#include <iconv.h>

namespace
{

constexpr TLocalizedString sFTPNoHost{u"No FTP server is set", u"Не задан FTP-сервер"};
constexpr TLocalizedString sFTPBadName{u"The name %1 cannot be sent to the FTP server",
                                       u"Имя %1 нельзя передать FTP-серверу"};
constexpr TLocalizedString sFTPTransferError{u"FTP server %1: %2", u"FTP-сервер %1: %2"};
constexpr TLocalizedString sFTPTimeout{u"FTP server %1 did not answer within %2 s",
                                       u"FTP-сервер %1 не ответил в течение %2 с"};
constexpr TLocalizedString sFTPRefusal{u"The FTP server refused: %1 (its answer: \u00AB%2\u00BB)",
                                       u"FTP-сервер отказал: %1 (ответ сервера: \u00AB%2\u00BB)"};
constexpr TLocalizedString sFTPDetail{u"%1 (%2)", u"%1 (%2)"};

// What the reply codes of RFC 959 mean; the first whose code matches (0
// matches any code of its hundred).
struct TFTPCodeMeaning {
    int Code;
    TLocalizedString Meaning;
};
// FTPRefusalText takes the first match, and the row with 0 matches whatever code gets that far, so
// it has to stay last.
constexpr TFTPCodeMeaning kFTPCodeMeanings[] = {
    {421, {u"the server closed the connection", u"сервер закрыл соединение"}},
    {425, {u"no data connection could be opened", u"не удалось открыть соединение для передачи данных"}},
    {426, {u"the transfer was cut off", u"передача прервана"}},
    {430, {u"wrong login or password", u"неверный логин или пароль"}},
    {450, {u"the file is not available now", u"файл сейчас недоступен"}},
    {451, {u"the server failed to carry out the command", u"ошибка на сервере при выполнении команды"}},
    {452, {u"not enough room on the server", u"на сервере не хватает места"}},
    {530, {u"wrong login or password", u"неверный логин или пароль"}},
    {532, {u"an account is needed to store files", u"для сохранения файлов нужна учётная запись"}},
    {550, {u"the file or folder is not found or not available",
           u"файл или папка не найдены или недоступны"}},
    {552, {u"not enough room on the server", u"на сервере не хватает места"}},
    {553, {u"the file name is not allowed", u"недопустимое имя файла"}},
    {500, {u"the server did not take the command", u"сервер не принял команду"}},
    {501, {u"the server did not take the command", u"сервер не принял команду"}},
    {502, {u"the server did not take the command", u"сервер не принял команду"}},
    {503, {u"the server did not take the command", u"сервер не принял команду"}},
    {504, {u"the server did not take the command", u"сервер не принял команду"}},
    {0, {u"an error of the server", u"ошибка сервера"}},
};

// What a failure of curl means, by the kind it was sorted into; curl's own
// (English) description follows in brackets.
QString FTPTransportMeaning(TFTPErrorKind AKind)
{
    static constexpr TLocalizedString refused{u"cannot connect", u"не удалось подключиться"};
    static constexpr TLocalizedString closed{u"the connection broke", u"соединение прервано"};
    static constexpr TLocalizedString partial{u"the file came incomplete", u"файл передан не полностью"};
    static constexpr TLocalizedString other{u"the exchange failed", u"ошибка обмена"};
    // Timeouts and server refusals do not come here: Perform throws those with texts of their own.
    switch (AKind) {
    case fekRefused: return LoadLocalizedString(refused);
    case fekClosed: return LoadLocalizedString(closed);
    case fekPartial: return LoadLocalizedString(partial);
    default: return LoadLocalizedString(other);
    }
}

// One command as it was sent, and the reply lines that came before the next one. Command is empty
// for lines that arrived before the first command.
struct TFTPExchange {
    QByteArray Command;
    QList<QByteArray> Lines;
};

// Converts between UTF-16 and a character set through iconv, whole texts at
// a time; what cannot be converted becomes "?".
QByteArray FTPIconv(const QByteArray &AFrom, const char *AFromSet, const char *AToSet,
                    const QByteArray &AReplacement)
{
    // iconv_open takes the target set first. For an unknown set the result is empty, which a
    // caller cannot tell from the conversion of an empty text.
    iconv_t cd = ::iconv_open(AToSet, AFromSet);
    if (cd == iconv_t(-1))
        return {};
    QByteArray out;
    out.reserve(AFrom.size() * 2 + 8);
    char buffer[1024];
    char *in = const_cast<char *>(AFrom.constData());
    size_t inLeft = size_t(AFrom.size());
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv moves the pointers and counts itself. What it converted before stopping is valid
        // even when it reports an error, so the output is appended before rc is looked at.
        const size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (rc == size_t(-1)) {
            // A full buffer is no error: the next round starts with an empty one and goes on from
            // where the input stopped.
            if (errno == E2BIG)
                continue;
            // An unconvertible or broken sequence: one unit replaced.
            out.append(AReplacement);
            // The skip has to match the width of a source unit, or the rest would be read out of
            // step: 4 bytes for UTF-32, else 1. So "aЖb" sent to Latin-1 becomes "a?b".
            const size_t unit = qstrcmp(AFromSet, "UTF-32LE") == 0 ? 4 : 1;
            // A sequence cut off at the end may be shorter than a unit; without the minimum inLeft
            // would wrap around and the loop would run past the text.
            const size_t skip = qMin(unit, inLeft);
            in += skip;
            inLeft -= skip;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // A call without input writes what a stateful character set such as ISO-2022-JP needs to
    // return to its initial state.
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, qsizetype(sizeof buffer - outLeft));
    ::iconv_close(cd);
    return out;
}

// Characters such as a space, '#', '?' or '%' in a name would otherwise be read as URL syntax.
QByteArray FTPPercentEncode(const QByteArray &ABytes)
{
    return ABytes.toPercentEncoding();
}

int FTPDebugCallback(CURL *, curl_infotype AType, char *AData, size_t ASize, void *AUser)
{
    // AData is not zero-terminated, so its size is used throughout. Other kinds of debug data are
    // ignored, and 0 is the answer libcurl requires.
    auto *exchanges = static_cast<QList<TFTPExchange> *>(AUser);
    if (AType == CURLINFO_HEADER_OUT) {
        exchanges->append(TFTPExchange{QByteArray(AData, qsizetype(ASize)).trimmed(), {}});
    } else if (AType == CURLINFO_HEADER_IN) {
        // The server greets before a command was sent, so an entry without a command is made to
        // hold the greeting.
        if (exchanges->isEmpty())
            exchanges->append(TFTPExchange{});
        // A piece of data may carry several lines. Trimming also takes away the indent of the
        // lines inside a multi-line reply.
        for (const QByteArray &line : QByteArray(AData, qsizetype(ASize)).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                exchanges->last().Lines.append(trimmed);
        }
    }
    return 0;
}

int FTPReplyCode(const QList<QByteArray> &ALines)
{
    if (ALines.isEmpty())
        return 0;
    // The last line decides, since a multi-line reply ends with its code: "211-Features", "UTF8",
    // "211 End" gives 211. A line that does not begin with a number gives 0, as does an empty
    // reply.
    const QByteArray &last = ALines.last();
    return last.size() >= 3 ? last.left(3).toInt() : 0;
}

} // namespace

// Joins the meaning in the user's language with the server's own words: for 550 and "No such file"
// the brackets hold "550 No such file".
QString FTPRefusalText(int ACode, const QString &AServerText)
{
    for (const TFTPCodeMeaning &m : kFTPCodeMeanings)
        if (m.Code == ACode || m.Code == 0)
            return FormatLocalizedString(
                sFTPRefusal, {LoadLocalizedString(m.Meaning),
                              QString::number(ACode) + u' ' + AServerText.trimmed()});
    return AServerText;
}

EFTPError EFTPError::Refusal(int ACode, const QString &AServerText)
{
    EFTPError error(FTPRefusalText(ACode, AServerText), fekReply, ACode);
    // The server's words are also kept alone, apart from the message composed for the user.
    error.FServerText = AServerText;
    return error;
}

// ---------------------------------------------------------------------------

TFTPNameCodec::TFTPNameCodec(const QString &ACharset)
{
    // An empty or unknown character set falls back to UTF-8 without an error; the spelling without
    // the hyphen is accepted too.
    const QString upper = ACharset.trimmed().toUpper();
    if (!upper.isEmpty() && upper != u"UTF-8" && upper != u"UTF8" && Known(ACharset.trimmed())) {
        FCharset = ACharset.trimmed();
        FUtf8 = false;
    } else {
        FCharset = QStringLiteral("UTF-8");
    }
}

TFTPNameCodec::~TFTPNameCodec() = default;

bool TFTPNameCodec::Known(const QString &ACharset)
{
    // Opening a converter is the test, so the answer depends on the sets the system's iconv
    // offers.
    iconv_t cd = ::iconv_open(ACharset.toLatin1().constData(), "UTF-8");
    if (cd == iconv_t(-1))
        return false;
    ::iconv_close(cd);
    return true;
}

QByteArray TFTPNameCodec::Encode(const QString &AText) const
{
    if (FUtf8)
        return AText.toUtf8();
    // UCS-4 gives one unit per character, so one that cannot be converted becomes a single "?"
    // even if UTF-16 needs a surrogate pair for it. The units are handed over as little-endian,
    // which requires a machine of that byte order.
    const QList<uint> ucs4 = AText.toUcs4();
    const QByteArray utf32(reinterpret_cast<const char *>(ucs4.constData()), ucs4.size() * 4);
    return FTPIconv(utf32, "UTF-32LE", FCharset.toLatin1().constData(), "?");
}

QString TFTPNameCodec::Decode(const QByteArray &ABytes) const
{
    if (FUtf8)
        return QString::fromUtf8(ABytes);
    // The replacement is two bytes long to keep the output in whole UTF-16 units, as the division
    // by 2 below expects. Naming the byte order keeps a byte order mark out of the result.
    const QByteArray utf16 =
        FTPIconv(ABytes, FCharset.toLatin1().constData(), "UTF-16LE", QByteArray("?\0", 2));
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QByteArray TFTPReply::Text() const
{
    if (Lines.isEmpty())
        return {};
    const QByteArray &last = Lines.last();
    // Skips the three digits and the separator: "550 No such file" gives "No such file", and a
    // bare "226" gives nothing.
    return last.size() > 4 ? last.mid(4).trimmed() : QByteArray();
}

// ---------------------------------------------------------------------------

struct TFTPClient::TPerform {
    // A request for Perform. NoBody outranks Upload, which outranks SinkDevice, which outranks
    // Sink. The pointers are borrowed, so what they point to has to live until Perform returns.
    QByteArray Url;
    QList<QByteArray> PostQuote;
    // With the default the folder is visited and the commands are sent, but no file or listing is
    // transferred; a method that moves data has to set this to false.
    bool NoBody = true;
    bool NameList = false;
    QByteArray *Sink = nullptr;
    QIODevice *SinkDevice = nullptr; // the body written here instead, from ResumeFrom on
    qint64 ResumeFrom = 0;
    QIODevice *Upload = nullptr;
    QList<TFTPExchange> Exchanges;

    // The reply to the last command sent that begins with APrefix.
    TFTPReply ReplyTo(const QByteArray &APrefix) const
    {
        // Searched from the end because a command can occur more than once in one request, as CWD
        // does for nested folders. Without a match the reply is empty and its code 0.
        for (qsizetype i = Exchanges.size() - 1; i >= 0; --i) {
            if (Exchanges[i].Command.startsWith(APrefix))
                return {FTPReplyCode(Exchanges[i].Lines), Exchanges[i].Lines};
        }
        return {};
    }
};

namespace
{

size_t FTPWriteCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *sink = static_cast<QByteArray *>(AUser);
    sink->append(AData, qsizetype(ASize * ACount));
    return ASize * ACount;
}

size_t FTPDeviceWriteCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *device = static_cast<QIODevice *>(AUser);
    const qint64 n = device->write(AData, qint64(ASize * ACount));
    // Less than given ends the transfer (CURLE_WRITE_ERROR).
    return n < 0 ? 0 : size_t(n);
}

size_t FTPReadCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *device = static_cast<QIODevice *>(AUser);
    // A result of 0 tells libcurl that the upload's data has ended.
    const qint64 n = device->read(AData, qint64(ASize * ACount));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// The client's progress and stop: a non-zero answer ends the transfer.
struct TFTPTransferHooks {
    // Pointers to the client's own members, so the hooks are not copied for each transfer; either
    // function may be empty, which the callback checks.
    const TFTPClient::TProgressEvent *Progress;
    const std::function<bool()> *Stop;
};

int FTPProgressCallback(void *AUser, curl_off_t, curl_off_t ADownNow, curl_off_t, curl_off_t AUpNow)
{
    const auto *hooks = static_cast<const TFTPTransferHooks *>(AUser);
    // A transfer goes one way, so the other count stays 0 and the sum is the bytes moved. libcurl
    // also calls this while nothing arrives, so a stop is heard on a stalled line.
    if (*hooks->Progress)
        (*hooks->Progress)(qint64(ADownNow + AUpNow));
    return *hooks->Stop && (*hooks->Stop)() ? 1 : 0;
}

} // namespace

TFTPClient::TFTPClient() : FCodec(std::make_unique<TFTPNameCodec>()) {}

TFTPClient::~TFTPClient()
{
    Disconnect();
}

void TFTPClient::SetLogin(const QString &AUser, const QString &APassword)
{
    FUser = AUser;
    FPassword = APassword;
}

void TFTPClient::SetCharset(const QString &ACharset)
{
    // Folders are kept as text and encoded when a URL is built, so the new character set applies
    // to the current folder as well.
    FCodec = std::make_unique<TFTPNameCodec>(ACharset);
}

bool TFTPClient::HasFeature(const QString &AFeature) const
{
    // Connect stores the names in upper case, hence the conversion. The list stays as the last
    // successful Connect left it, even after Disconnect.
    return FFeatures.contains(AFeature.toUpper());
}

QByteArray TFTPClient::BaseUrl() const
{
    // The login is left out on purpose of the URL's syntax: Perform passes it as options, where it
    // needs no escaping.
    return "ftp://" + FHost.trimmed().toUtf8() + "/";
}

QByteArray TFTPClient::EncodeName(const QString &AName) const
{
    const QByteArray bytes = FCodec->Encode(AName);
    // The name may become part of a command line, which a line break would end early, and a zero
    // byte would cut the string handed to libcurl. The test comes after encoding because those are
    // the bytes sent.
    if (bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0'))
        throw EFTPError(FormatLocalizedString(sFTPBadName, {AName}), fekOther);
    return bytes;
}

QByteArray TFTPClient::FolderUrl(const QStringList &ADirs) const
{
    QByteArray url = BaseUrl();
    for (const QString &dir : ADirs) {
        // An absolute folder starts the walk at the server's root.
        if (dir == u"/")
            url += "%2F";
        else
            url += FTPPercentEncode(EncodeName(dir)) + '/';
    }
    return url;
}

void TFTPClient::EnsureHandle()
{
    // The handle is kept until Disconnect because it holds the open connection that the next
    // request uses again.
    if (FCurl)
        return;
    TWeb::InitCurl();
    FCurl = curl_easy_init();
    if (!FCurl)
        throw EFTPError(FormatLocalizedString(sFTPTransferError, {FHost, QStringLiteral("curl")}),
                        fekOther);
}

void TFTPClient::Perform(TPerform &APerform)
{
    if (FHost.trimmed().isEmpty())
        throw EFTPError(LoadLocalizedString(sFTPNoHost), fekRefused);
    EnsureHandle();
    CURL *c = static_cast<CURL *>(FCurl);
    // Clears the options of the previous request but keeps its connection, so an option that is
    // needed must be set again below.
    curl_easy_reset(c);
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray user = FUser.toUtf8();
    const QByteArray password = FPassword.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, APerform.Url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &FTPDebugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &APerform.Exchanges);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(FTimeoutMs));
    // This option takes whole seconds, so the time-out is rounded up: 1500 ms gives 2 and 500 ms
    // gives 1. Rounding down would turn 500 ms into 0, which does not stand for half a second.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((FTimeoutMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, long(FTimeoutMs));
    // A transfer fails when it stays below one byte per second for the time-out, so a slow line
    // goes on while a dead one ends.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((FTimeoutMs + 999) / 1000));
    // Active mode: the server opens the data connection to this side, and "-" lets libcurl choose
    // the local address.
    if (!FPassive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_slist *quote = nullptr;
    // The commands run in list order after the folder was entered, so names in them are relative
    // to it. libcurl does not copy the list, so it is freed after the transfer.
    for (const QByteArray &command : APerform.PostQuote)
        quote = curl_slist_append(quote, command.constData());
    if (quote)
        curl_easy_setopt(c, CURLOPT_POSTQUOTE, quote);
    // Takes a body nobody asked for; without a function and a place to write, libcurl would print
    // it to the standard output.
    QByteArray dropped;
    if (APerform.NoBody) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (APerform.Upload) {
        // The upload starts at the device's beginning whatever its position, and its full size is
        // announced, so the device must be seekable.
        APerform.Upload->seek(0);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &FTPReadCallback);
        curl_easy_setopt(c, CURLOPT_READDATA, APerform.Upload);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(APerform.Upload->size()));
    } else {
        // Asks for bare names (NLST) instead of the detailed listing (LIST).
        if (APerform.NameList)
            curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
        if (APerform.SinkDevice) {
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FTPDeviceWriteCallback);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, APerform.SinkDevice);
            // REST: the server sends the file from that byte on.
            if (APerform.ResumeFrom > 0)
                curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, curl_off_t(APerform.ResumeFrom));
        } else {
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FTPWriteCallback);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, APerform.Sink ? APerform.Sink : &dropped);
        }
    }
    TFTPTransferHooks hooks{&FProgress, &FStop};
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &FTPProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &hooks);
    // Progress calls are off by default in libcurl; they are switched on when there is somebody to
    // tell or to ask.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, FProgress || FStop ? 0L : 1L);

    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(quote);
    long connects = 0;
    curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
    // A connection opened during this request means that the earlier one was gone. This is set
    // before the result is examined, so it holds after a failure too.
    FReconnected = FConnected && connects > 0;
    if (rc == CURLE_OK)
        return;
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw EServerTransferStopped();

    // libcurl may leave the buffer empty; the general text for the code is used then.
    const QString detail = errorText[0] ? QString::fromUtf8(errorText)
                                        : QString::fromUtf8(curl_easy_strerror(rc));
    TFTPErrorKind kind = fekOther;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        kind = fekRefused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        throw EFTPError(FormatLocalizedString(sFTPTimeout,
                                              {FHost, QString::number(FTimeoutMs / 1000.0)}),
                        fekTimedOut);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        kind = fekClosed;
        break;
    default:
        break;
    }
    // Only failures not yet explained by the connection are looked up in the replies. Going
    // backwards, exchanges without a code are passed over and the first code found decides: 550 is
    // thrown as a refusal, while 226 ends the search.
    if (kind == fekOther && !APerform.Exchanges.isEmpty()) {
        // The server's refusal: the last reply that was one.
        for (qsizetype i = APerform.Exchanges.size() - 1; i >= 0; --i) {
            const TFTPExchange &exchange = APerform.Exchanges[i];
            const int code = FTPReplyCode(exchange.Lines);
            if (code >= 400) {
                const TFTPReply reply{code, exchange.Lines};
                throw EFTPError::Refusal(code, FCodec->Decode(reply.Text()));
            }
            if (code > 0)
                break;
        }
    }
    // Tested after the replies, so a server that cut a transfer off with a code such as 426 is
    // reported with its own reason.
    if (rc == CURLE_PARTIAL_FILE)
        kind = fekPartial;
    throw EFTPError(
        FormatLocalizedString(sFTPTransferError,
                              {FHost, FormatLocalizedString(sFTPDetail,
                                                            {FTPTransportMeaning(kind), detail})}),
        kind);
}

void TFTPClient::Connect()
{
    Disconnect();
    TPerform perform;
    perform.Url = BaseUrl();
    // The asterisk tells libcurl to go on if the command is refused, so a server without FEAT can
    // still be connected to. It is not sent, which is why the reply is looked up as "FEAT".
    perform.PostQuote = {"*FEAT"};
    Perform(perform);
    // Reached only when Perform did not throw, so a failed attempt leaves the client unconnected.
    FConnected = true;
    FReconnected = false;
    FDirs.clear();
    FFeatures.clear();
    const TFTPReply feat = perform.ReplyTo("FEAT");
    if (feat.Code == 211) {
        // The first and last lines frame the list. From "211-Features", "MDTM", "REST STREAM",
        // "211 End" the names MDTM and REST are kept, without their parameters.
        for (qsizetype i = 1; i + 1 < feat.Lines.size(); ++i) {
            const QByteArray feature = feat.Lines[i].trimmed();
            const qsizetype space = feature.indexOf(' ');
            FFeatures.append(QString::fromLatin1(space < 0 ? feature : feature.left(space)).toUpper());
        }
    }
}

void TFTPClient::Disconnect()
{
    if (FCurl) {
        // Cleaning the handle up says QUIT on its connection.
        curl_easy_cleanup(static_cast<CURL *>(FCurl));
        FCurl = nullptr;
    }
    FConnected = false;
    FDirs.clear();
}

void TFTPClient::ChangeDir(const QString &ADir)
{
    // Works on a copy that replaces FDirs after the server accepted it, so a refused folder
    // changes nothing. From "/", "pub" the argument "new/x" leads to "/", "pub", "new", "x", while
    // "/a" starts over with "/", "a".
    QStringList dirs = FDirs;
    QString path = ADir;
    if (path.startsWith(u'/')) {
        dirs.clear();
        dirs.append(QStringLiteral("/"));
    }
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts))
        dirs.append(part);
    TPerform perform;
    perform.Url = FolderUrl(dirs);
    Perform(perform);
    FDirs = dirs;
}

void TFTPClient::ChangeDirUp()
{
    // Changes just the stored path; the server hears of it with the next request. At the root
    // nothing happens. In the login's folder ".." is added, and another ".." after it, since the
    // names above are not known here.
    if (!FDirs.isEmpty() && FDirs.last() != u".." && FDirs.last() != u"/")
        FDirs.removeLast();
    else if (FDirs.isEmpty() || FDirs.last() == u"..")
        FDirs.append(QStringLiteral(".."));
}

bool TFTPClient::CanChangeDir(const QString &ADir)
{
    TPerform perform;
    // Tries the folder below the current one without touching FDirs.
    perform.Url = FolderUrl(FDirs + QStringList{ADir});
    try {
        Perform(perform);
    } catch (const EFTPError &e) {
        // A refusal or an unsorted failure means no; a broken connection or a time-out says
        // nothing about the folder, so it is passed on.
        if (e.Kind() == fekReply || e.Kind() == fekOther)
            return false;
        throw;
    }
    return true;
}

TFTPReply TFTPClient::Command(const QByteArray &ACommand, const QString &AName)
{
    QByteArray command = ACommand;
    if (command.contains("%1"))
        command.replace("%1", EncodeName(AName));
    TPerform perform;
    perform.Url = FolderUrl(FDirs);
    perform.PostQuote = {command};
    Perform(perform);
    const qsizetype space = command.indexOf(' ');
    // The space is part of the prefix, so "SIZE a.txt" is looked up as "SIZE " and does not match
    // a longer command word. A refused command makes Perform throw, so it does not get this far.
    return perform.ReplyTo(space < 0 ? command : command.left(space + 1));
}

void TFTPClient::Rename(const QString &AOldName, const QString &ANewName)
{
    TPerform perform;
    perform.Url = FolderUrl(FDirs);
    // RNTO has meaning only right after RNFR on the same connection, so both go in one request; if
    // RNFR is refused, libcurl does not send RNTO.
    perform.PostQuote = {"RNFR " + EncodeName(AOldName), "RNTO " + EncodeName(ANewName)};
    Perform(perform);
}

QByteArray TFTPClient::NameList()
{
    QByteArray data;
    TPerform perform;
    perform.Url = FolderUrl(FDirs);
    perform.NoBody = false;
    perform.NameList = true;
    perform.Sink = &data;
    Perform(perform);
    // The bytes are returned as the server sent them, not decoded from its character set.
    return data;
}

QByteArray TFTPClient::List()
{
    QByteArray data;
    TPerform perform;
    // No file name follows the folder's slash, which makes libcurl list the folder.
    perform.Url = FolderUrl(FDirs);
    perform.NoBody = false;
    perform.Sink = &data;
    Perform(perform);
    return data;
}

void TFTPClient::Retrieve(const QString &AName, QByteArray &AData)
{
    // The body is appended to AData, so old content must go first. After a failure it may hold the
    // part that had arrived.
    AData.clear();
    TPerform perform;
    perform.Url = FolderUrl(FDirs) + FTPPercentEncode(EncodeName(AName));
    perform.NoBody = false;
    perform.Sink = &AData;
    Perform(perform);
}

void TFTPClient::Retrieve(const QString &AName, QIODevice &ASink, qint64 AFrom)
{
    TPerform perform;
    perform.Url = FolderUrl(FDirs) + FTPPercentEncode(EncodeName(AName));
    perform.NoBody = false;
    perform.SinkDevice = &ASink;
    // The sink is not moved here: to continue a file, the caller has to place it at AFrom
    // beforehand. With 0 the whole file is sent.
    perform.ResumeFrom = AFrom;
    Perform(perform);
}

void TFTPClient::Store(const QString &AName, QIODevice &AStream)
{
    TPerform perform;
    perform.Url = FolderUrl(FDirs) + FTPPercentEncode(EncodeName(AName));
    perform.NoBody = false;
    // Perform rewinds the stream, so the file is stored whole even if AStream was read before.
    perform.Upload = &AStream;
    Perform(perform);
}
