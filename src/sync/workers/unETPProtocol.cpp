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

// Cuts the first word (up to a blank) off AText.
QString ETPCutWord(QString &AText)
{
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

} // namespace

void WriteETPReceived(QIODevice &ADevice, const char *AData, qint64 ASize)
{
    if (ADevice.write(AData, ASize) != ASize) {
        const auto *file = qobject_cast<QFile *>(&ADevice);
        throw EFileError(FormatLocalizedString(
            sETPWriteFailed, {file ? file->fileName() : QString(), ADevice.errorString()}));
    }
}

QByteArray TETPBufferInput::ReadLine(qsizetype AMaxLength)
{
    const qsizetype end = FData.indexOf('\n', FPos);
    if (end < 0 || end - FPos > AMaxLength) {
        if (end < 0 && FData.size() - FPos <= AMaxLength)
            throw EETPException(LoadLocalizedString(sETPEndOfReply), etekConnection);
        throw EETPException(QStringLiteral("Invalid server result: line too long"));
    }
    QByteArray line = FData.mid(FPos, end - FPos);
    FPos = end + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray TETPBufferInput::ReadBytes(qint64 ASize, QIODevice *ADevice)
{
    if (ASize > FData.size() - FPos)
        throw EETPException(LoadLocalizedString(sETPEndOfReply), etekConnection);
    const qsizetype at = FPos;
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
    if (AStreamCount > 0)
        line += u' ' + QString::number(AStreamCount);
    return line;
}

QByteArray ETPStreamLength(qint32 ALength)
{
    const quint32 value = quint32(ALength);
    QByteArray bytes(4, Qt::Uninitialized);
    bytes[0] = char(value >> 24);
    bytes[1] = char(value >> 16);
    bytes[2] = char(value >> 8);
    bytes[3] = char(value);
    return bytes;
}

void ReadETPReply(IETPInput &AInput, const QString &ARequestLine, int AMinValues, int AMinFiles,
                  bool AAllowEmptyValues, TETPResponse &AResponse, const QString &ATempFolder)
{
    const QString status = QString::fromUtf8(AInput.ReadLine(ETPMaxLineLength));
    QString rest = status;
    const QString first = ETPCutWord(rest);
    if (first == u"ERROR")
        throw EETPException(QStringLiteral("Server error: %1").arg(rest), etekServer);
    if (status == u"BUSY")
        throw EETPException(QStringLiteral("Server busy"), etekBusy);
    if (status.isEmpty())
        throw EETPException(QStringLiteral("No server result"));
    const QString valueCount = ETPCutWord(rest);
    const QString fileCount = ETPCutWord(rest);
    const QString &echo = rest;
    if (first != u"OK" || echo != ARequestLine) {
        LogError(QStringLiteral("CommandLine ") + ARequestLine);
        LogError(QStringLiteral("Response CommandLine ") + echo);
        throw EETPException(QStringLiteral("Invalid server result: %1").arg(status));
    }
    bool ok = false;
    const int values = valueCount.toInt(&ok);
    if (!ok || values < 0)
        throw EETPException(QStringLiteral("Invalid server result value count: %1").arg(status));
    const int files = fileCount.toInt(&ok);
    if (!ok || files < 0)
        throw EETPException(QStringLiteral("Invalid server result file count: %1").arg(status));
    if (values < AMinValues)
        throw EETPException(QStringLiteral("Invalid server result value count (%1 < %2)")
                                .arg(values)
                                .arg(AMinValues));
    if (files < AMinFiles)
        throw EETPException(
            QStringLiteral("Invalid server result file count (%1 < %2)").arg(files).arg(AMinFiles));

    for (int i = 0; i < values; ++i) {
        QString value = QString::fromUtf8(AInput.ReadLine(ETPMaxLineLength));
        if (!AAllowEmptyValues && value.isEmpty())
            throw EETPException(QStringLiteral("Invalid server result: empty value %1").arg(i));
        AResponse.Values.append(std::move(value));
    }
    for (int i = 0; i < files; ++i) {
        const QByteArray head = AInput.ReadBytes(4, nullptr);
        const qint32 length = qint32((quint32(quint8(head[0])) << 24) |
                                     (quint32(quint8(head[1])) << 16) |
                                     (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3])));
        // Never a read or a file of a negative size.
        if (length < 0)
            throw EETPException(
                QStringLiteral("Invalid server result: stream length %1").arg(length));
        QString name;
        std::unique_ptr<QFile> file =
            CreateUniqueFile(QStringLiteral("ETPFile%s"), {}, ATempFolder, name);
        AResponse.TempFiles.append(name);
        AInput.ReadBytes(length, file.get());
        if (!file->flush())
            throw EFileError(FormatLocalizedString(sETPWriteFailed, {name, file->errorString()}));
        file->close();
    }
}
