/*
 * Reads ETP replies, builds the parts of a request and puts the server's error texts into the
 * user's language. ReadETPReply pulls a reply from an IETPInput strictly in wire order: status
 * line, value lines, then the files, each preceded by its length. Values and temporary file names
 * collect in a TETPResponse, whose destructor deletes those files. ETPRequestLine builds the line
 * that the reply must repeat exactly, which ties an answer to its request. Protocol failures are
 * EETPExceptions whose kind tells what became of the connection; a failed write is an EFileError.
 */
#include "sync/workers/unETPProtocol.h"

#include "base/files/cuFileUtils.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"

#include <QFile>
#include <QIODevice>
#include <QUuid>

namespace
{

constexpr TLocalizedString sETPEndOfReply{u"The ETP server closed the connection",
                                          u"Сервер ETP закрыл соединение"};
constexpr TLocalizedString sETPWriteFailed{u"Cannot write the file %1: %2",
                                           u"Не удалось записать файл %1: %2"};
constexpr TLocalizedString sETPServerError{u"The ETP server reports an error: %1",
                                           u"Сервер ETP сообщил об ошибке: %1"};
constexpr TLocalizedString sETPServerBusy{u"The ETP server is busy, try again later",
                                          u"Сервер ETP занят, повторите попытку позже"};
constexpr TLocalizedString sETPNoResult{u"The ETP server sent no answer",
                                        u"Сервер ETP не прислал ответа"};
constexpr TLocalizedString sETPInvalidResult{u"Invalid answer of the ETP server: %1",
                                             u"Неверный ответ сервера ETP: %1"};
// This text and the next two are fragments that fill the %1 of sETPInvalidResult, not messages of
// their own.
constexpr TLocalizedString sETPLineTooLong{u"a line too long", u"слишком длинная строка"};
constexpr TLocalizedString sETPEmptyValue{u"empty value %1", u"пустое значение %1"};
constexpr TLocalizedString sETPStreamLength{u"stream length %1", u"длина файла %1"};
constexpr TLocalizedString sETPValueCount{u"Invalid value count in the answer of the ETP server: %1",
                                          u"Неверное число значений в ответе сервера ETP: %1"};
constexpr TLocalizedString sETPFileCount{u"Invalid file count in the answer of the ETP server: %1",
                                         u"Неверное число файлов в ответе сервера ETP: %1"};

// The server's own texts (English, as the protocol sends them) in the
// user's words; a text not known here is quoted as it came.
struct TETPServerText {
    QStringView Server; // the whole text, or its start before ": " or a number
    TLocalizedString Shown;
};
// The first match wins, so a longer text must stand before one that is its beginning: "Bad
// request" placed above "Bad request line" would match it and take "line" for a detail. A %1 in
// the shown text marks where the detail goes.
constexpr TETPServerText kETPServerTexts[] = {
    {u"Access denied",
     {u"access denied (wrong login or password of the store)",
      u"доступ запрещён (неверный логин или пароль хранилища)"}},
    {u"File not found", {u"file not found", u"файл не найден"}},
    {u"Cannot read the file", {u"cannot read the file %1", u"не удаётся прочитать файл %1"}},
    {u"Folder not found", {u"folder not found %1", u"папка не найдена %1"}},
    {u"Folder not allowed", {u"the folder is out of reach", u"папка недоступна"}},
    {u"Name not allowed", {u"name not allowed %1", u"недопустимое имя %1"}},
    {u"Bad request line", {u"invalid request", u"неверный запрос"}},
    {u"Bad request", {u"invalid request", u"неверный запрос"}},
    {u"Line too long", {u"request line too long", u"слишком длинная строка запроса"}},
    {u"Cannot store the stream", {u"cannot store the file", u"не удалось сохранить файл"}},
    {u"Cannot store the file", {u"cannot store the file", u"не удалось сохранить файл"}},
    {u"Bad maximum size", {u"invalid size limit", u"неверный предел размера"}},
    {u"File too large", {u"file too large", u"файл слишком большой"}},
    {u"One stream expected", {u"one file expected", u"ожидался один файл"}},
    {u"Digest mismatch", {u"checksum mismatch", u"контрольная сумма не совпала"}},
    {u"Cannot rename the file", {u"cannot rename the file", u"не удалось переименовать файл"}},
    {u"Cannot rename the folder", {u"cannot rename the folder", u"не удалось переименовать папку"}},
    {u"Cannot delete the file", {u"cannot delete the file", u"не удалось удалить файл"}},
    {u"Cannot delete the folder", {u"cannot delete the folder", u"не удалось удалить папку"}},
    {u"Cannot make the folder", {u"cannot make the folder", u"не удалось создать папку"}},
    {u"File exists", {u"the file exists already", u"такой файл уже есть"}},
    {u"Cannot copy the file", {u"cannot copy the file", u"не удалось скопировать файл"}},
    {u"Bad time", {u"invalid time", u"неверное время"}},
    {u"Cannot set the time", {u"cannot set the file's time", u"не удалось установить время файла"}},
    {u"Unknown command", {u"unknown command %1", u"неизвестная команда %1"}},
    {u"Invalid stream length", {u"invalid file length %1", u"неверная длина файла %1"}},
    {u"Request too long", {u"request too long", u"слишком длинный запрос"}},
    {u"Stream too slow", {u"the file is sent too slowly", u"файл передаётся слишком медленно"}},
    {u"Bad offset", {u"invalid position in the file", u"неверная позиция в файле"}},
    {u"Cannot resume the upload",
     {u"the upload cannot go on from where it stopped",
      u"отправку нельзя продолжить с места обрыва"}},
    {u"Out of memory", {u"the server is out of memory", u"серверу не хватает памяти"}},
};

// Cuts the first word (up to a blank) off AText.
QString ETPCutWord(QString &AText)
{
    // Exactly one blank is removed with the word, so two blanks in a row make the next call return
    // an empty word. Without a blank the whole text is the word and AText ends up empty.
    const qsizetype blank = AText.indexOf(u' ');
    QString word;
    if (blank < 0) {
        word = AText;
        AText.clear();
    } else {
        word = AText.left(blank);
        AText.remove(0, blank + 1);
    }
    return word;
}

constexpr TLocalizedString sETPNoExplanation{u"without an explanation", u"без пояснения"};

QString ETPQuoted(const QString &AText)
{
    return QStringLiteral("\u00AB") + AText + QStringLiteral("\u00BB");
}

} // namespace

QString ETPServerErrorText(const QString &AServerText)
{
    QString text = AServerText.trimmed();
    // Final dots would otherwise end up inside the detail or hide its closing quote. A text of
    // nothing but dots becomes empty and is reported as having no explanation.
    while (text.endsWith(u'.'))
        text.chop(1);
    if (text.isEmpty())
        return FormatLocalizedString(sETPServerError, {LoadLocalizedString(sETPNoExplanation)});
    for (const TETPServerText &known : kETPServerTexts) {
        if (!text.startsWith(known.Server))
            continue;
        QString detail = text.mid(known.Server.size());
        // The known text must end at a colon, a blank or the end of the message, so "File existsX"
        // does not pass for "File exists".
        if (!detail.isEmpty() && detail[0] != u':' && detail[0] != u' ')
            continue;
        // For the text Cannot read the file: "a.txt" the detail starts as the colon, a blank and
        // the quoted name. The colon and blank go here, the straight quotes next, and the name is
        // then put in angle quotes for display.
        detail = detail.mid(detail.startsWith(u':') ? 1 : 0).trimmed();
        if (detail.size() >= 2 && detail.startsWith(u'"') && detail.endsWith(u'"'))
            detail = detail.mid(1, detail.size() - 2);
        if (!detail.isEmpty())
            detail = ETPQuoted(detail);
        // The outer trim removes the blank left before %1 when there is no detail, as in "folder
        // not found ".
        return FormatLocalizedString(
            sETPServerError, {FormatLocalizedString(known.Shown, {detail}).trimmed()});
    }
    return FormatLocalizedString(sETPServerError, {ETPQuoted(text)});
}

QString ETPServerBusyText()
{
    return LoadLocalizedString(sETPServerBusy);
}

int ETPWaitLineAhead(QByteArrayView ALine)
{
    static constexpr QByteArrayView kWait("WAIT ");
    // The blank belongs to the prefix, so a bare "WAIT" is not a waiting line and gives -1.
    if (!ALine.startsWith(kWait))
        return -1;
    bool ok = false;
    const int ahead = ALine.sliced(kWait.size()).trimmed().toInt(&ok);
    // "WAIT 3" gives 3, while "WAIT x" and "WAIT -2" give 0: the client still learns that it is in
    // line, and -1 stays reserved for other lines.
    return ok && ahead >= 0 ? ahead : 0;
}

void WriteETPReceived(QIODevice &ADevice, const char *AData, qint64 ASize)
{
    // A short write counts as a failure just like -1, since the missing bytes would leave a
    // damaged file. A device that is not a QFile has no name to show, so the message carries an
    // empty one.
    if (ADevice.write(AData, ASize) != ASize) {
        const auto *file = qobject_cast<QFile *>(&ADevice);
        throw EFileError(FormatLocalizedString(
            sETPWriteFailed, {file ? file->fileName() : QString(), ADevice.errorString()}));
    }
}

QByteArray TETPBufferInput::ReadLine(qsizetype AMaxLength)
{
    const qsizetype end = FData.indexOf('\n', FPos);
    // The limit counts a CR but not the LF, and a line of exactly AMaxLength bytes passes. FPos
    // moves only on success.
    if (end < 0 || end - FPos > AMaxLength) {
        // Without an LF, a short remainder means the data ended early, which is a connection
        // error. With a limit of 5, "abc" left over is such an end, while "abcdefg" is a line too
        // long and so a protocol error.
        if (end < 0 && FData.size() - FPos <= AMaxLength)
            throw EETPException(LoadLocalizedString(sETPEndOfReply), etekConnection);
        throw EETPException(
            FormatLocalizedString(sETPInvalidResult, {LoadLocalizedString(sETPLineTooLong)}));
    }
    QByteArray line = FData.mid(FPos, end - FPos);
    FPos = end + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray TETPBufferInput::ReadBytes(qint64 ASize, QIODevice *ADevice)
{
    // Checked before anything is consumed, so a short buffer leaves FPos in place. ASize must not
    // be negative; ReadETPReply rejects such lengths before calling.
    if (ASize > FData.size() - FPos)
        throw EETPException(LoadLocalizedString(sETPEndOfReply), etekConnection);
    const qsizetype at = FPos;
    // Advanced before the write, so the position is already past these bytes even if the device
    // fails.
    FPos += qsizetype(ASize);
    if (ADevice) {
        WriteETPReceived(*ADevice, FData.constData() + at, ASize);
        return {};
    }
    return FData.mid(at, qsizetype(ASize));
}

TETPResponse::~TETPResponse()
{
    for (const QString &file : std::as_const(TempFiles)) {
        // A file that is already gone is no error. A failed removal is logged rather than thrown,
        // because an exception leaving a destructor ends the program.
        if (QFile::exists(file) && !QFile::remove(file))
            LogError(QStringLiteral("ETPResponse.Destroy ") + file);
    }
}

QString NewETPRequestID()
{
    // "{xxxxxxxx-…}": the first six digits.
    return QUuid::createUuid().toString().mid(1, 6).toUpper();
}

QString ETPRequestLine(const QString &ACommand, const QString &AID, int AArgumentCount,
                       int AStreamCount)
{
    QString line = QStringLiteral("cm2 ") + ACommand + u' ' + AID + u' ' +
                   QString::number(AArgumentCount);
    // No zero is written for a request without streams: "cm2 hello 3FA9C1 3" stands as it is, and
    // one stream makes it "cm2 hello 3FA9C1 3 1".
    if (AStreamCount > 0)
        line += u' ' + QString::number(AStreamCount);
    return line;
}

QByteArray ETPStreamLength(qint32 ALength)
{
    // Big-endian whatever the machine's own byte order: 258 becomes 00 00 01 02. ReadETPReply puts
    // lengths together in the same order.
    const quint32 value = quint32(ALength);
    QByteArray bytes(4, Qt::Uninitialized);
    bytes[0] = char(value >> 24);
    bytes[1] = char(value >> 16);
    bytes[2] = char(value >> 8);
    bytes[3] = char(value);
    return bytes;
}

void ReadETPReply(IETPInput &AInput, const QString &ARequestLine, int AMinValues, int AMinFiles,
                  bool AAllowEmptyValues, TETPResponse &AResponse, const QString &ATempFolder,
                  const TETPReplyTarget &AFirstFile)
{
    const QString status = QString::fromUtf8(AInput.ReadLine(ETPMaxLineLength));
    QString rest = status;
    const QString first = ETPCutWord(rest);
    // Tested before the echo, because an error reply carries a message where the counts and the
    // request line would be. The cut has left just that message in rest.
    if (first == u"ERROR")
        throw EETPException(ETPServerErrorText(rest), etekServer);
    if (status == u"BUSY")
        throw EETPException(ETPServerBusyText(), etekBusy);
    if (status.isEmpty())
        throw EETPException(LoadLocalizedString(sETPNoResult));
    // From "OK 2 1 cm2 hello 3FA9C1 3" the two cuts take "2" and "1", and what remains is the
    // request line with its own blanks intact.
    const QString valueCount = ETPCutWord(rest);
    const QString fileCount = ETPCutWord(rest);
    const QString &echo = rest;
    // A different echo means the answer belongs to another request, so nothing after the status
    // line is read. Both lines are logged for comparison.
    if (first != u"OK" || echo != ARequestLine) {
        LogError(QStringLiteral("CommandLine ") + ARequestLine);
        LogError(QStringLiteral("Response CommandLine ") + echo);
        throw EETPException(FormatLocalizedString(sETPInvalidResult, {status}));
    }
    bool ok = false;
    const int values = valueCount.toInt(&ok);
    if (!ok || values < 0)
        throw EETPException(FormatLocalizedString(sETPValueCount, {status}));
    const int files = fileCount.toInt(&ok);
    if (!ok || files < 0)
        throw EETPException(FormatLocalizedString(sETPFileCount, {status}));
    // The minimums are lower bounds. Surplus values and files are still read in full below, since
    // unread ones would be taken for the start of the next reply.
    if (values < AMinValues)
        throw EETPException(FormatLocalizedString(
            sETPValueCount, {QStringLiteral("%1 < %2").arg(values).arg(AMinValues)}));
    if (files < AMinFiles)
        throw EETPException(FormatLocalizedString(
            sETPFileCount, {QStringLiteral("%1 < %2").arg(files).arg(AMinFiles)}));

    for (int i = 0; i < values; ++i) {
        QString value = QString::fromUtf8(AInput.ReadLine(ETPMaxLineLength));
        if (!AAllowEmptyValues && value.isEmpty())
            throw EETPException(FormatLocalizedString(
                sETPInvalidResult, {FormatLocalizedString(sETPEmptyValue, {QString::number(i)})}));
        // Values are complete before the first file begins, so AFirstFile can choose its target by
        // them. If a later step throws, those already read stay in AResponse.
        AResponse.Values.append(std::move(value));
    }
    for (int i = 0; i < files; ++i) {
        const QByteArray head = AInput.ReadBytes(4, nullptr);
        // The casts to quint8 keep a byte of 0x80 or more from being sign-extended and spilling
        // into the higher bits. Bytes 00 00 01 02 give 258, and FF FF FF FF gives -1, which is
        // refused next.
        const qint32 length = qint32((quint32(quint8(head[0])) << 24) |
                                     (quint32(quint8(head[1])) << 16) |
                                     (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3])));
        // Never a read or a file of a negative size.
        if (length < 0)
            throw EETPException(FormatLocalizedString(
                sETPInvalidResult,
                {FormatLocalizedString(sETPStreamLength, {QString::number(length)})}));
        if (i == 0 && AFirstFile) {
            // A device returned here remains the caller's: it is neither flushed nor closed, and
            // it is not listed in TempFiles, so the response will not delete it. Null falls
            // through to a temporary file.
            if (QIODevice *target = AFirstFile(AResponse.Values, length)) {
                AInput.ReadBytes(length, target);
                continue;
            }
        }
        QString name;
        std::unique_ptr<QFile> file =
            CreateUniqueFile(QStringLiteral("ETPFile%s"), {}, ATempFolder, name);
        // Listed before its bytes arrive, so a file cut short by an exception is still deleted
        // with the response.
        AResponse.TempFiles.append(name);
        AInput.ReadBytes(length, file.get());
        // QFile buffers its writes, so a full disk may show up only at this point. close() ignores
        // flush errors, hence the explicit check before it.
        if (!file->flush())
            throw EFileError(FormatLocalizedString(sETPWriteFailed, {name, file->errorString()}));
        file->close();
    }
}
