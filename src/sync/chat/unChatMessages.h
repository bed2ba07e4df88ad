#pragma once
// The chat's messages without a window: which messages a view adds, the
// limit of attached files, sending a message (its files uploaded to the
// store at once), and the read and unread lists of the chat view.
//
//   bool rebuild = false;
//   const QList<TChatMessage> add = ChatMessagesToAdd(Chat(), shown, now, rebuild);
//   NewChatMessageEx({}, {"/tmp/plan.png"}, "План", nullptr, {}, thumbnails);
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TChatTable;
class TTlmTable;

// One record of the chat table.
struct TChatMessage {
    TID ID;
    TDateTime Local = 0; // local date and time
    TID Employee;
    TID ReplyTo;
    QByteArray Preview;
    QString FileName;
    QString RecordTable;
    TID RecordID;
    QString RecordDisplayName;
    QString Text;
};

// The chat shows the messages of this many days.
constexpr int ChatShownDays = 7;
// The largest file a message may carry.
constexpr qint64 ChatMaxFileSize = 10485760;

// A message of local time AMessage is within the shown days of ANow: the
// whole days between them, either way, are at most seven.
bool ChatMessageShown(TDateTime AMessage, TDateTime ANow);
// The message of an identifier; false when it is gone. The caller holds the
// table's read lock.
bool ReadChatMessage(TChatTable *ATable, const TID &AID, TChatMessage &AMessage);
// The messages to add to a view that shows AShown: those not shown yet and
// within the shown days, by local time. ARebuild is set when a shown message
// no longer exists: then every message of the window comes back, and the
// view starts over.
QList<TChatMessage> ChatMessagesToAdd(TChatTable *ATable, const TIDs &AShown, TDateTime ANow,
                                      bool &ARebuild);
// Raises "Размер файла превышает ограничение в …" for a file over the limit.
void CheckChatFileSizes(const QStringList &AFiles);
// The text of a quoted message: its text, else its file name, else the
// record's table caption, ": " and the record's name; cut to AMaxLength
// characters plus "..." when longer.
QString ChatMessageQuoteText(const TChatMessage &AMessage, int AMaxLength);
// The caption of a linked record's table ("" when the database lacks it).
QString ChatRecordTableCaption(const QString &ATableName);

// Sends a message: with files, each file gets a record identifier, is stored
// as "<id>-<name>" in the chat's files folder and uploaded at once (a cancel
// or a failure sends nothing); then one chat record per file (the first with
// the reply, the record link and the text), or one record without files.
// AThumbnail makes the 128 x 128 preview of a picture (empty for others).
// The new records' identifiers, empty when nothing was sent.
TIDs NewChatMessageEx(const TID &AReplyTo, const QStringList &AFiles, const QString &AText,
                      TTlmTable *ARecordTable, const TID &ARecordID,
                      const std::function<QByteArray(const QString &AFileName)> &AThumbnail);

// The chat view's read and unread messages of others.
class TChatReadState
{
public:
    static constexpr int MaxRead = 20;
    TIDs Read;
    TIDs Unread;

    // Newly shown messages of others: the last 20 are kept; true when one of
    // them is neither read nor unread. Expanded, they are read; collapsed,
    // the unread ones join the unread list.
    bool Update(const TIDs &AOthersNew, bool AExpanded);
    // The box was expanded: every unread message is read.
    void Expanded();
    // The lists as stored ("," between identifiers) and back.
    QString ReadText() const { return IDsToCommaText(Read); }
    QString UnreadText() const { return IDsToCommaText(Unread); }
    void Load(const QString &ARead, const QString &AUnread);

private:
    void TrimRead();
};
