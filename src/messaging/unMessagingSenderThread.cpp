/*
 * Sends one prepared message to a list of recipients on a worker thread and keeps the outcome of
 * each send in the thread's own recipient list. run() wraps Execute(), which personalises subject
 * and body, calls the channel's SendMessage and settles status and error text through
 * FinishedSendError(). Subject, files and recipients are read without a lock, so they must be set
 * before the start. Only the journal takes a mutex, because several threads share it.
 */
#include "messaging/unMessagingSenderThread.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuDateTime.h"
#include "engine/tables/unMacros.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <exception>

// ---------------------------------------------------------------- journal

void TMessagingJournal::Add(const QString &ALine)
{
    QMutexLocker lock(&FMutex);
    FLines.append(ALine);
    // The oldest lines go first: with 10001 lines, one is removed from the front.
    if (FLines.size() > MaxLines)
        FLines.remove(0, FLines.size() - MaxLines);
}

QStringList TMessagingJournal::Lines() const
{
    QMutexLocker lock(&FMutex);
    // The copy is made while the lock is held, so a caller can walk through it while senders go on
    // appending.
    return FLines;
}

int TMessagingJournal::Count() const
{
    QMutexLocker lock(&FMutex);
    return int(FLines.size());
}

void TMessagingJournal::Clear()
{
    QMutexLocker lock(&FMutex);
    FLines.clear();
}

// ---------------------------------------------------------------- thread

TMessagingSenderThread::TMessagingSenderThread(TMessagingJournal *ALog) : FLog(ALog) {}

TMessagingSenderThread::~TMessagingSenderThread()
{
    if (isRunning()) {
        requestInterruption();
        wait();
    }
    if (!FDeleteFilesOnFinish)
        return;
    for (const QString &file : std::as_const(FFiles)) {
        // Errors are caught per file, so one that cannot be deleted is logged, the rest are still
        // tried and nothing is thrown out of the destructor.
        try {
            QFile f(file);
            if (f.exists() && !f.remove())
                throw Exception(QStringLiteral("Не удалось удалить файл \"%1\": %2")
                                    .arg(file, f.errorString()));
        } catch (const std::exception &E) {
            LogException(E);
        }
    }
}

void TMessagingSenderThread::AddLogLine(const QString &AText)
{
    if (FLog)
        FLog->Add(QDateTimeFromDateTime(LocalDateTimeNow()).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")) +
                  QStringLiteral("  -  ") + AText);
    LogInfo(ClassName() + QStringLiteral(": ") + AText);
}

QString TMessagingSenderThread::MakeContentID(const QString &APath)
{
    const QString name = QFileInfo(APath).fileName();
    QString result;
    result.reserve(name.size() * 4);
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges, so Cyrillic letters are encoded too: "a_1.png" gives
        // "a005F1002Epng".
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            result += c;
        else
            result += QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString TMessagingSenderThread::SendStatusErrorText(int AStatus)
{
    switch (AStatus) {
    case 1:
        return {};
    case 3:
        return QStringLiteral("Получатель не поддерживает этот метод отправки");
    default:
        return QStringLiteral("Не удалось отправить сообщение");
    }
}

QString TMessagingSenderThread::FinishedSendError(int AStatus)
{
    // A reason of blanks only counts as none and is replaced by the general text.
    if (AStatus == 1)
        FSendError.clear();
    else if (FSendError.trimmed().isEmpty())
        FSendError = SendStatusErrorText(AStatus);
    return FSendError;
}

void TMessagingSenderThread::Pause(int AMilliseconds)
{
    if (FPauseProc) {
        FPauseProc(AMilliseconds);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (!isInterruptionRequested() && timer.elapsed() < AMilliseconds)
        QThread::msleep(std::min<qint64>(20, AMilliseconds - timer.elapsed()));
}

void TMessagingSenderThread::Execute()
{
    for (int i = 0; i < FRecipients.size(); ++i) {
        if (i > 0)
            Pause(PauseBetweenRecipients);
        // Checked after the pause, so a stop asked for during it prevents the next send;
        // recipients not reached keep their status and are not counted.
        if (isInterruptionRequested())
            break;
        TRecipient &recipient = FRecipients[i];
        // The name is inserted once: a name holding "{CLIENTNAME}" stays so.
        const QString name = TMacros::ProtectMacroBraces(recipient.Name);
        const QString bodyName = TMacros::ProtectMacroBraces(BodyText(recipient.Name));
        QString subject = FSubject;
        QString body = FBody;
        // Both tokens are replaced in turn, so the braces inside the inserted name stay protected
        // until the second pass is over.
        for (const QString &token : {QStringLiteral("{DESTNAME}"), QStringLiteral("{CLIENTNAME}")}) {
            subject.replace(token, name, Qt::CaseSensitive);
            body.replace(token, bodyName, Qt::CaseSensitive);
        }
        TMacros::RestoreMacroBraces(subject);
        TMacros::RestoreMacroBraces(body);
        // Keeps the previous recipient's reason from being reported for this one.
        FSendError.clear();
        recipient.SendStatus = SendMessage(recipient.Contact, subject, FFiles, body);
        recipient.SendError = FinishedSendError(recipient.SendStatus);
        // Failed sends count as well; a send that throws does not, and it ends the loop.
        ++FSentCount;
    }
}

void TMessagingSenderThread::run()
{
    // An exception leaving run() would end the whole program.
    try {
        Execute();
    } catch (const std::exception &E) {
        // What was processed before still goes back to the tables.
        AddLogLine(QStringLiteral("Ошибка: ") + QString::fromUtf8(E.what()));
        LogException(E);
    } catch (...) {
        AddLogLine(QStringLiteral("Ошибка отправки"));
    }
}
