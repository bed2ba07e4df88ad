#pragma once
// The sender thread: one send of a messaging channel off the main thread. The
// channel's processor hands it copies of what it needs (the task, the
// recipients, subject, body, the files to attach and the channel's journal)
// and starts it; the thread sends to each recipient in turn, 300 ms apart,
// and keeps each recipient's status in its own copy. It never touches a
// table: the processor writes its results back on the main thread once it
// has finished. Channels derive from it and implement SendMessage.
#include "base/values/cuID.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>

// One recipient of a send.
struct TRecipient {
    TID RecipientID;
    TID ClientID;
    TID EmployeeID;
    TID PartnerID;
    QString Name;
    // An e-mail address or a phone number.
    QString Contact;
    // A TMessagingSendStatus.
    int SendStatus = 0;
    // Why the send failed (statuses 2 and 3), in Russian; empty otherwise.
    QString SendError;
};
using TRecipients = QList<TRecipient>;

// A channel's journal of sends, shown to the user: lines appended by the
// sender threads and read on the main thread, under a mutex. It keeps the
// last MaxLines lines.
class TMessagingJournal
{
public:
    static constexpr int MaxLines = 10000;

    void Add(const QString &ALine);
    QStringList Lines() const;
    int Count() const;
    void Clear();

private:
    mutable QMutex FMutex;
    QStringList FLines;
};

class TMessagingSenderThread : public QThread
{
    Q_OBJECT
public:
    // Made unstarted; ALog may be nullptr.
    explicit TMessagingSenderThread(TMessagingJournal *ALog);
    // Deletes the temporary copies of the files when they are such.
    ~TMessagingSenderThread() override;

    virtual QString ClassName() const { return QStringLiteral("TMessagingSenderThread"); }

    void AddRecipient(const TRecipient &ARecipient) { FRecipients.append(ARecipient); }
    // Sends one message; returns the recipient's status 1, 2 or 3. Channels
    // catch their own errors, write them to the journal, tell the reason
    // through SetSendError and return 2.
    virtual int SendMessage(const QString &AContact, const QString &ASubject,
                            const QStringList &AFiles, const QString &ABody) = 0;
    // The reason of the last failed send, in Russian (a channel that gives
    // none gets the general one of its status); empty after a success.
    const QString &SendError() const { return FSendError; }
    void SetSendError(const QString &AText) { FSendError = AText; }
    // The general reason of a failed status: "Не удалось отправить
    // сообщение" for 2, the status's own text for 3.
    static QString SendStatusErrorText(int AStatus);
    // The name and contact a test send offers.
    virtual void GetTestSendInfo(QString &AName, QString &AContact) = 0;

    // "yyyy.mm.dd hh:nn:ss  -  " and the text into the journal (when there
    // is one); the class name, ": " and the text into the run log.
    void AddLogLine(const QString &AText);
    // The file name of the path with every character other than an ASCII
    // letter or digit written as four upper-case hexadecimal digits.
    static QString MakeContentID(const QString &APath);

    TMessagingJournal *Log() const { return FLog; }
    const TID &Task() const { return FTask; }
    void SetTask(const TID &ATask) { FTask = ATask; }
    const TRecipients &Recipients() const { return FRecipients; }
    const QString &Subject() const { return FSubject; }
    void SetSubject(const QString &AValue) { FSubject = AValue; }
    const QString &Body() const { return FBody; }
    void SetBody(const QString &AValue) { FBody = AValue; }
    QStringList &Files() { return FFiles; }
    bool DeleteFilesOnFinish() const { return FDeleteFilesOnFinish; }
    void SetDeleteFilesOnFinish(bool AValue) { FDeleteFilesOnFinish = AValue; }
    // Recipients processed.
    int SentCount() const { return FSentCount; }

    // The pause between recipients (tests count or shorten it); the default
    // sleeps in short steps and returns early once interruption is asked.
    void SetPauseProc(std::function<void(int AMilliseconds)> AProc) { FPauseProc = std::move(AProc); }
    static constexpr int PauseBetweenRecipients = 300;

    // The send loop, run on the caller's thread (run() calls it).
    void Execute();
    // After a send with that status: the reason kept for it (cleared after a
    // success, the status's general text when the channel gave none).
    QString FinishedSendError(int AStatus);

protected:
    void run() override;
    // The recipient's name as it goes into the body ("{DESTNAME}",
    // "{CLIENTNAME}"): the channels whose bodies are HTML escape it.
    virtual QString BodyText(const QString &AText) const { return AText; }

private:
    void Pause(int AMilliseconds);

    TMessagingJournal *FLog;
    TID FTask;
    TRecipients FRecipients;
    QString FSubject;
    QString FBody;
    QStringList FFiles;
    bool FDeleteFilesOnFinish = false;
    int FSentCount = 0;
    QString FSendError;
    std::function<void(int)> FPauseProc;
};
