// Naming transaction files by when their changes were made, and naming
// again those a clock not yet checked named.
#include "engine/storage/unTlmTransactionNaming.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuGuardedFile.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "engine/storage/unTlmTransaction.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{

// "yyyymmdd_hhnnsszzz"
constexpr qsizetype NameTimeLength = 18;
// The most a note may hold.
constexpr qint64 MaxClockNoteSize = 4096;
// How many taken names a renaming steps over before it gives up.
constexpr int RenameAttempts = 1000;

const QString kTsExtension = QStringLiteral(".ts");
const QString kUploadExtension = QStringLiteral(".upload");
const QString kSendingExtension = QStringLiteral(".sending");

// Cuts at the last dot only, so earlier dots in a name survive; a name with no dot comes back
// whole.
QString NamingStem(const QString &AName)
{
    const qsizetype dot = AName.lastIndexOf(u'.');
    return dot < 0 ? AName : AName.left(dot);
}

QString NamingWithSeparator(const QString &APath)
{
    // An empty path stays empty: adding a slash would turn the current folder into the root.
    return APath.isEmpty() || APath.endsWith(u'/') ? APath : APath + u'/';
}

// Two digits, or -1.
int NamingNumber(const QString &AName, qsizetype AFrom, qsizetype ALength)
{
    // Reads ALength characters without checking the name's length, so the caller must have done
    // that first, as TransactionNameMSecs does. Any character other than 0 to 9 ends it with -1.
    int value = 0;
    for (qsizetype i = AFrom; i < AFrom + ALength; ++i) {
        const QChar c = AName[i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QByteArray NamingReadFile(const QString &AFileName, qint64 ALimit)
{
    return ReadGuardedFile(AFileName, ALimit);
}

// Makes the new name's copy and file from the old one's bytes, then removes
// the old ones, the note and the journal: the steps of one renaming, safe
// to take again from any point a stopped program left.
void CompleteRename(const QString &APath, const QString &AOldName, const QString &ANewName)
{
    const QString oldStem = NamingStem(AOldName);
    const QString newStem = NamingStem(ANewName);
    // The upload copy stands in as the source when a stopped run had already removed the .ts file.
    QString source = APath + AOldName;
    if (!QFileInfo::exists(source))
        source = APath + oldStem + kUploadExtension;
    // With neither old file left, the new ones were already in place, and only the note and the
    // journal remain to be cleared.
    if (QFileInfo::exists(source)) {
        const QByteArray bytes = NamingReadFile(source, MaxTransactionFileSize);
        // The copy first, as a new transaction is written.
        for (const QString &target : QStringList{APath + newStem + kUploadExtension, APath + ANewName})
            if (!QFileInfo::exists(target) && !CreateFileAtomically(target, bytes))
                throw EFileError(QStringLiteral("Cannot write ") + target);
        // Reached only when both new files exist, so the bytes are never without a file on disk.
        if (!RemoveFileDurably(APath + oldStem + kUploadExtension) ||
            !RemoveFileDurably(APath + AOldName))
            throw EFileError(QStringLiteral("Cannot remove ") + AOldName);
    }
    RemoveFileDurably(APath + oldStem + TransactionClockNoteExtension);
    // The journal goes last because it alone records the new name; removed sooner, a stop in
    // between would leave old and new files with nothing to tie them together.
    if (!RemoveFileDurably(APath + oldStem + TransactionRenameExtension))
        throw EFileError(QStringLiteral("Cannot remove ") + oldStem + TransactionRenameExtension);
}

} // namespace

bool TransactionNameMSecs(const QString &AName, qint64 &AMSecs)
{
    // The length check comes before any indexing and covers every fixed position read below.
    if (AName.size() < NameTimeLength || AName[8] != u'_')
        return false;
    const int year = NamingNumber(AName, 0, 4);
    const QDate date(year, NamingNumber(AName, 4, 2), NamingNumber(AName, 6, 2));
    const int hours = NamingNumber(AName, 9, 2), minutes = NamingNumber(AName, 11, 2),
              seconds = NamingNumber(AName, 13, 2), msecs = NamingNumber(AName, 15, 3);
    // The year needs its own test because QDate accepts negative years, while a -1 month or day
    // already makes the date invalid. Three digits cannot exceed 999, so msecs has no upper limit
    // here. AMSecs is left untouched on failure.
    if (year < 0 || !date.isValid() || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 ||
        seconds < 0 || seconds > 59 || msecs < 0)
        return false;
    // A head of 19700102_000001500 gives 86400000 for the day plus 1500, so 86401500.
    AMSecs = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() +
             ((hours * 60 + minutes) * 60 + seconds) * qint64(1000) + msecs;
    return true;
}

// Rounds instead of truncating, since a fraction of a day in floating point may fall just short of
// a whole millisecond. 25569.5 gives 43200000, noon of the first day.
qint64 TransactionMSecsOf(TDateTime AGMTDateTime)
{
    // Day 25569 is 1970-01-01.
    return std::llround((AGMTDateTime - 25569.0) * MSecsPerDay);
}

QString TransactionNameWithMSecs(const QString &AName, qint64 AMSecs)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(AMSecs, Qt::UTC);
    // Everything past the 18 characters of the time is kept as it stands, so AName must already
    // carry a time of that length.
    return time.toString(QStringLiteral("yyyyMMdd_HHmmsszzz")) + AName.mid(NameTimeLength);
}

QString TransactionNameNotBefore(const QString &AName, const QString &AAfter)
{
    qint64 after = 0;
    if (AAfter.isEmpty() || AName > AAfter || !TransactionNameMSecs(AAfter, after))
        return AName;
    // One millisecond more in the head settles the order whatever follows it. A name equal to
    // AAfter also gets here, which RenameUncheckedTransactions uses to step a name forward.
    return TransactionNameWithMSecs(AName, after + 1);
}

QString NewTransactionName(TDateTime AGMTNow, const QString &AAfter, const QString &ACharNames,
                           const QString &AMachineID)
{
    return TransactionNameNotBefore(FormatTransactionFileName(AGMTNow, ACharNames, AMachineID),
                                    AAfter);
}

QString TransactionClockNoteName(const QString &ATransactionName)
{
    return NamingStem(ATransactionName) + TransactionClockNoteExtension;
}

QByteArray TransactionClockNoteText(const TTransactionClockNote &ANote)
{
    return "Made " + QByteArray::number(ANote.MadeMSecs) + "\nAfter " + ANote.After.toUtf8() +
           '\n';
}

bool ParseTransactionClockNote(QByteArrayView AText, TTransactionClockNote &ANote)
{
    const QList<QByteArray> lines = QByteArray(AText.data(), AText.size()).split('\n');
    bool made = false;
    // Cleared first so that nothing from an earlier note remains. Unknown lines are skipped and a
    // missing After line leaves After empty, but without a readable Made number the note is
    // refused.
    ANote = {};
    for (const QByteArray &line : lines) {
        if (line.startsWith("Made ")) {
            ANote.MadeMSecs = line.mid(5).toLongLong(&made);
        } else if (line.startsWith("After ")) {
            ANote.After = QString::fromUtf8(line.mid(6));
            qint64 ignored = 0;
            if (!ANote.After.isEmpty() &&
                (!IsPlainFileName(ANote.After) || !TransactionNameMSecs(ANote.After, ignored)))
                return false;
        }
    }
    return made;
}

bool TransactionUnchecked(const QString &ADataPath, const QString &AName)
{
    return QFileInfo::exists(NamingWithSeparator(ADataPath) + TransactionClockNoteName(AName));
}

int FinishTransactionRenames(const QString &ADataPath)
{
    const QString path = NamingWithSeparator(ADataPath);
    int finished = 0;
    for (const QString &file : DataFolderFileNames(path)) {
        if (!file.endsWith(TransactionRenameExtension))
            continue;
        const QString oldName = file.chopped(TransactionRenameExtension.size()) + kTsExtension;
        const QString newName = QString::fromUtf8(NamingReadFile(path + file, MaxClockNoteSize)).trimmed();
        qint64 ignored = 0;
        // The journal's content becomes part of a path, so it must be a plain file name with a
        // time and the .ts ending before anything is written under it.
        if (!IsPlainFileName(newName) || !newName.endsWith(kTsExtension) ||
            !TransactionNameMSecs(newName, ignored)) {
            // Never written by this program: the old name stays.
            LogWarning(QStringLiteral("TransactionRename.Refused ") + file);
            RemoveFileDurably(path + file);
            continue;
        }
        LogWarning(QStringLiteral("TransactionRename.Finish ") + oldName + QStringLiteral(" -> ") +
                   newName);
        CompleteRename(path, oldName, newName);
        ++finished;
    }
    return finished;
}

QList<TTransactionRename> RenameUncheckedTransactions(const QString &ADataPath,
                                                      double AInaccuracyDays)
{
    const QString path = NamingWithSeparator(ADataPath);
    // Comes before the folder is listed, so that the snapshot below holds no half-renamed
    // transaction.
    FinishTransactionRenames(path);
    const QStringList files = DataFolderFileNames(path);
    const QSet<QString> present(files.cbegin(), files.cend());
    QStringList notes;
    for (const QString &file : files)
        if (file.endsWith(TransactionClockNoteExtension))
            notes.append(file);
    std::sort(notes.begin(), notes.end());
    // The correction in whole milliseconds: a clock two minutes slow gives 2/1440 of a day, so
    // 120000.
    const qint64 correction = std::llround(AInaccuracyDays * MSecsPerDay);
    QList<TTransactionRename> renamed;
    // Names are added but never taken out, so an old name freed by a renaming is not given to a
    // later transaction in the same run.
    QSet<QString> taken = present;
    QString last; // the new name of the one before
    for (const QString &note : notes) {
        const QString stem = note.chopped(TransactionClockNoteExtension.size());
        const QString oldName = stem + kTsExtension;
        TTransactionClockNote made;
        const bool named = present.contains(oldName) && present.contains(stem + kUploadExtension);
        if (!named || present.contains(stem + kSendingExtension) ||
            !ParseTransactionClockNote(NamingReadFile(path + note, MaxClockNoteSize), made)) {
            if (named)
                LogWarning(QStringLiteral("TransactionRename.Kept ") + oldName);
            RemoveFileDurably(path + note);
            continue;
        }
        QString newName = TransactionNameWithMSecs(oldName, made.MadeMSecs + correction);
        // Names compare by their time, so the larger of the two is the one to follow, and an empty
        // one loses. If that one is at 10:15:00.000 and the corrected time is 10:14:59.000, the
        // new name gets 10:15:00.001.
        newName = TransactionNameNotBefore(newName, std::max(made.After, last));
        // The transaction's own old name is in taken, so it is let through here. The upload copy
        // is checked too, as it can exist without its .ts file.
        for (int attempt = 0;
             newName != oldName &&
             (taken.contains(newName) || taken.contains(NamingStem(newName) + kUploadExtension));
             ++attempt) {
            if (attempt >= RenameAttempts)
                throw EFileError(QStringLiteral("No free name for ") + oldName);
            // Passing the name as its own predecessor moves it on by one millisecond, so the
            // attempts span about one second.
            newName = TransactionNameNotBefore(newName, newName);
        }
        // Set even when the name does not change, since the next transaction must still sort after
        // this one.
        last = newName;
        if (newName == oldName) {
            // The name was already right; dropping the note is what makes TransactionUnchecked
            // stop reporting it.
            RemoveFileDurably(path + note);
            continue;
        }
        LogInfo(QStringLiteral("TransactionRename ") + oldName + QStringLiteral(" -> ") + newName);
        // Must be on disk before any file is touched: from here on, FinishTransactionRenames can
        // complete the renaming after a stop.
        ReplaceFileAtomically(path + stem + TransactionRenameExtension, newName.toUtf8());
        CompleteRename(path, oldName, newName);
        taken.insert(newName);
        taken.insert(NamingStem(newName) + kUploadExtension);
        renamed.append({oldName, newName});
    }
    return renamed;
}
