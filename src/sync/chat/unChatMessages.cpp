/*
 * Reads chat rows into plain message records, picks those a chat view has yet to show, writes new
 * messages with their files, and tracks which messages were read. Sending handles files first:
 * each is copied and uploaded, and only then are the rows added, so a cancel or an error during
 * the upload leaves no message behind. The read state doesn't touch the table; it works on two id
 * lists, read and unread, which can be loaded from comma text.
 */
#include "sync/chat/unChatMessages.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "sync/chat/unChatTable.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unStoredFiles.h"
#include "sync/unServerProcessor.h"
#include "sync/workers/unServerWorker.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace
{

constexpr TLocalizedString sChConnecting{u"Connecting to the server...", u"Подключение к серверу..."};
constexpr TLocalizedString sChUploading{u"Uploading changes...", u"Отправка изменений..."};

// Reads the row the table stands on, so the caller has to position it first.
void ChRead(TChatTable *T, TChatMessage &M)
{
    M.ID = T->Cur();
    M.Local = T->DateTime()->ValueLocal();
    M.Employee = T->Employee()->Value();
    M.ReplyTo = T->ReplyTo()->Value();
    M.Preview = T->Preview()->AsStream();
    M.FileName = T->FileName()->Value();
    M.RecordTable = T->RecordTable()->Value();
    M.RecordID = T->RecordID()->Value();
    M.RecordDisplayName = T->RecordDisplayName()->Value();
    M.Text = T->Text()->Value();
}

} // namespace

bool ChatMessageShown(TDateTime AMessage, TDateTime ANow)
{
    // The difference is in days and its fraction is cut off, so 2.9 counts as 2 and a message
    // stays for nearly a day past ChatShownDays. fabs treats a message dated ahead of ANow the
    // same way.
    return std::trunc(std::fabs(ANow - AMessage)) <= ChatShownDays;
}

bool ReadChatMessage(TChatTable *ATable, const TID &AID, TChatMessage &AMessage)
{
    if (!ATable || AID.isEmpty() || !ATable->Locate(AID))
        return false;
    ChRead(ATable, AMessage);
    return true;
}

QList<TChatMessage> ChatMessagesToAdd(TChatTable *ATable, const TIDs &AShown, TDateTime ANow,
                                      bool &ARebuild)
{
    ARebuild = false;
    QList<TChatMessage> list;
    if (!ATable)
        return list;
    // Held over both passes, so the search for vanished rows and the reading see the same table.
    TTableReadLock lock(ATable);
    for (const TID &id : AShown)
        if (!ATable->Locate(id)) {
            // One shown message that is gone is enough: the list then holds every message in the
            // date window, shown ones included, for a rebuild from scratch. Otherwise it holds
            // only those not in AShown.
            ARebuild = true;
            break;
        }
    ATable->ForEachRead([&] {
        if (!ARebuild && ContainsID(AShown, ATable->Cur()))
            return;
        TChatMessage m;
        ChRead(ATable, m);
        if (ChatMessageShown(m.Local, ANow))
            list << m;
    }, {});
    // The sort is stable, so messages of the same second keep the order in which the table gave
    // them.
    std::stable_sort(list.begin(), list.end(), [](const TChatMessage &A, const TChatMessage &B) {
        // Keyed by the local time to the second.
        return std::llround(A.Local * 86400.0) < std::llround(B.Local * 86400.0);
    });
    LogInfo(QStringLiteral("FillChat.AddMessages ") + QString::number(list.size()));
    return list;
}

void CheckChatFileSizes(const QStringList &AFiles)
{
    // A file of exactly ChatMaxFileSize passes. The first larger one raises, and the rest are not
    // looked at.
    for (const QString &file : AFiles)
        if (QFileInfo(file).size() > ChatMaxFileSize)
            throw Exception(QStringLiteral("Размер файла превышает ограничение в %1. Попробуйте "
                                           "уменьшить файл или передайте его другим способом")
                                .arg(FileSizeToText(ChatMaxFileSize)));
}

QString ChatRecordTableCaption(const QString &ATableName)
{
    TTlmCustomDataBase *db = ActiveDataBase();
    auto *table = db ? dynamic_cast<TTlmCustomTable *>(db->TableByName(ATableName)) : nullptr;
    return table ? table->TableCaption() : QString();
}

QString ChatMessageQuoteText(const TChatMessage &AMessage, int AMaxLength)
{
    QString text = AMessage.Text;
    if (text.isEmpty())
        text = AMessage.FileName;
    if (text.isEmpty() && !AMessage.RecordTable.isEmpty())
        text = ChatRecordTableCaption(AMessage.RecordTable) + QStringLiteral(": ") +
               AMessage.RecordDisplayName;
    // The dots are added after the cut and don't count towards AMaxLength.
    if (text.size() > AMaxLength)
        text = LeftWholeChars(text, AMaxLength) + QStringLiteral("...");
    return text;
}

TIDs NewChatMessageEx(const TID &AReplyTo, const QStringList &AFiles, const QString &AText,
                      TTlmTable *ARecordTable, const TID &ARecordID,
                      const std::function<QByteArray(const QString &AFileName)> &AThumbnail)
{
    TChatTable *chat = Chat();
    if (!chat)
        return {};
    ITlmUserSession *session = TableUserSession();
    const TID employee = session ? session->UserEmployee() : TID();
    TIDs ids;
    // The ids are made ahead because they go into the stored file names; the rows added later must
    // take the same ids.
    for (qsizetype i = 0; i < AFiles.size(); ++i)
        ids << GenerateUniqueID();
    if (!AFiles.isEmpty()) {
        TProgressSession progress(QString(), poAllowCancel | poShowImmediately |
                                                 poNoInformCancelled);
        TProgress::SetProgress(LoadLocalizedString(sChConnecting));
        TFileServerFilesTable *server = FileServerFiles();
        TTableUpdateLock update(server && server->Active() ? server : nullptr, true);
        TFileServerProcessor processor(fmAttachedFiles);
        processor.Connect();
        if (!TProgress::Ping())
            return {};
        const QString folder = chat->FilesFolder();
        processor.Worker()->ChangeDir(QStringList{folder}, true);
        TProgress::SetProgress(LoadLocalizedString(sChUploading));
        const QString dbFolder = ActiveDataBase()->FolderPath();
        const QString path = folder + u'\\';
        QDir().mkpath(LocalStoredPath(dbFolder, path));
        for (qsizetype i = 0; i < AFiles.size(); ++i) {
            // A cancel returns an empty list before any row is added.
            if (!TProgress::Ping())
                return {};
            // The id in front keeps files of the same name apart: id "A1" and "plan.pdf" give
            // "A1-plan.pdf".
            const QString stored = ids[i] + u'-' + QFileInfo(AFiles[i]).fileName();
            const QString target = LocalStoredPath(dbFolder, path, stored);
            // From here on the copy counts, not the source: the upload, the size and the CRC all
            // take target, so the registered values describe what was sent.
            CopyFileEncode(fmAttachedFiles, AFiles[i], target, true);
            processor.Worker()->Upload(target, stored, true);
            if (server && server->Active()) {
                TServerFileInfo info;
                info.Size = QFileInfo(target).size();
                info.CRC32 = GetFileCRC32(target);
                info.ChangeDateTime = TDateTimeObject::Instance().GMTDateTime();
                info.Path = path;
                info.RealName = stored;
                RegisterServerFile(server, true, info);
            }
        }
        processor.Disconnect();
    }
    const QString recordName =
        ARecordTable && !ARecordID.isEmpty() ? ARecordTable->DisplayNameByID(ARecordID) : QString();
    TIDs made;
    TTableUpdateLock update(chat, false);
    // Without files there is still one row, for the text or the record link.
    const int count = AFiles.isEmpty() ? 1 : int(AFiles.size());
    for (int i = 0; i < count; ++i) {
        if (AFiles.isEmpty())
            chat->Append();
        else
            chat->AppendWithID(ids[i]);
        chat->Employee()->SetValue(employee);
        // The reply link, the record and the text go on the first row only; with three files, the
        // second and third carry just the employee, the file name and the preview.
        if (i == 0) {
            chat->ReplyTo()->SetValue(AReplyTo);
            if (ARecordTable && !ARecordID.isEmpty()) {
                chat->RecordTable()->SetValue(ARecordTable->TableName());
                chat->RecordID()->SetValue(ARecordID);
                chat->RecordDisplayName()->SetValue(recordName);
            }
            chat->Text()->SetValue(AText);
        }
        if (!AFiles.isEmpty()) {
            // Holds the name without the id; the row's id, "-" and this name together give the
            // stored name.
            chat->FileName()->SetValue(QFileInfo(AFiles[i]).fileName());
            if (AThumbnail)
                chat->Preview()->SetAsStream(AThumbnail(AFiles[i]));
        }
        chat->Post();
        made << chat->Cur();
    }
    return made;
}

// ---- TChatReadState

bool TChatReadState::Update(const TIDs &AOthersNew, bool AExpanded)
{
    // Only the tail counts: if MaxRead were 3, five ids would give mid(2), the last three. Older
    // ids may already be trimmed from Read and would otherwise look new again.
    const TIDs last = AOthersNew.mid(qMax<qsizetype>(0, AOthersNew.size() - MaxRead));
    bool news = false;
    // Checked before the loop below adds these ids to the lists, after which none would look new.
    for (const TID &id : last)
        if (!ContainsID(Read, id) && !ContainsID(Unread, id))
            news = true;
    for (const TID &id : last) {
        if (AExpanded)
            AddUniqueID(Read, id);
        else if (!ContainsID(Read, id))
            AddUniqueID(Unread, id);
    }
    TrimRead();
    return news;
}

void TChatReadState::Expanded()
{
    AddUniqueIDs(Read, Unread);
    Unread.clear();
    TrimRead();
}

void TChatReadState::Load(const QString &ARead, const QString &AUnread)
{
    // Both lists are replaced as given; a Read longer than MaxRead is cut at the next Update or
    // Expanded.
    Read = CommaTextToIDs(ARead);
    Unread = CommaTextToIDs(AUnread);
}

void TChatReadState::TrimRead()
{
    // Drops ids from the front, so those added last stay.
    if (Read.size() > MaxRead)
        Read = Read.mid(Read.size() - MaxRead);
}
