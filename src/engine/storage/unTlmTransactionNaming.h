#pragma once
// How transaction files are named, and named again before they leave the
// workstation. File names sort by the GMT time at their head, and every
// workstation applies the files of one field in that order; so a name must
// say when a change was really made, and a change made after seeing another
// must sort after it.
//
// - A new transaction is named by the later of the corrected clock and just
//   after the newest name the workstation knows (NewTransactionName): an
//   edit made after seeing another is ordered after it, whatever the
//   clocks say.
// - A transaction made while the clock has not been checked (before the
//   first look at the store's clock or the time server, or after the
//   computer's clock was set) carries the computer's clock plus whatever
//   correction was stored: none after a first run or a crash, an old one
//   after the clock was set right. For a shared database it gets a note
//   beside its upload copy ("<name>.clock": the computer's clock at its
//   making, and the newest name a checked clock made that it followed).
//   It does not go to the store so. Once the clock is checked, every such
//   transaction is named again by the corrected time of its making
//   (RenameUncheckedTransactions), still after the names it followed, its
//   order among them kept; then it goes up.
// - A renaming never loses nor doubles a transaction, whenever the program
//   stops: a journal "<old name>.rename" holding the new name is written
//   first, the new copy and file made, the old ones removed, the journal
//   last. FinishTransactionRenames completes what a stopped program left,
//   before any table reads the folder.
#include "base/values/cuDateTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The time at the head of a transaction file's name ("yyyymmdd_hhnnsszzz",
// GMT) in milliseconds since 1970; false for a name without one.
bool TransactionNameMSecs(const QString &AName, qint64 &AMSecs);
// A GMT date-time in milliseconds since 1970.
qint64 TransactionMSecsOf(TDateTime AGMTDateTime);
// The name with the time at its head replaced (AMSecs since 1970, GMT).
QString TransactionNameWithMSecs(const QString &AName, qint64 AMSecs);
// A name sorting right after AAfter with the rest of AName ("{…}MID.ts"):
// AAfter's time plus one millisecond; AName itself when it sorts after
// AAfter already (or AAfter is empty or has no time).
QString TransactionNameNotBefore(const QString &AName, const QString &AAfter);
// The name of a transaction made at AGMTNow (the corrected clock): the
// later of that time and just after AAfter, the newest name known.
QString NewTransactionName(TDateTime AGMTNow, const QString &AAfter, const QString &ACharNames,
                           const QString &AMachineID);

// The note of a transaction made while the clock was not checked.
struct TTransactionClockNote {
    qint64 MadeMSecs = 0; // the computer's clock at its making, GMT, since 1970
    QString After;        // the newest name made by a checked clock it had to follow
};
// "<name without .ts>.clock".
QString TransactionClockNoteName(const QString &ATransactionName);
QByteArray TransactionClockNoteText(const TTransactionClockNote &ANote);
bool ParseTransactionClockNote(QByteArrayView AText, TTransactionClockNote &ANote);
// The companions a renaming and a note leave in the data folder.
inline const QString TransactionClockNoteExtension = QStringLiteral(".clock");
inline const QString TransactionRenameExtension = QStringLiteral(".rename");

struct TTransactionRename {
    QString OldName;
    QString NewName;
};
// Names every noted transaction of the data folder that has not begun its
// upload by the time of its making corrected by AInaccuracyDays (the
// correction now known, added to the computer's clock), in the order of
// their old names; each stays after the name its note says it followed and
// after the one renamed before it, and never takes a name in use. A note
// whose transaction is gone, or whose upload was begun (it may be on the
// store already under its name), is dropped and the name kept. The caller
// holds the data folder's change lock and TransactionFilesLock(). Returns
// the transactions renamed (a note dropped with the name kept is none).
// File errors raise; what was renamed before stays renamed.
QList<TTransactionRename> RenameUncheckedTransactions(const QString &ADataPath,
                                                      double AInaccuracyDays);
// Completes the renamings a stopped program left in the data folder; the
// number completed.
int FinishTransactionRenames(const QString &ADataPath);
// Whether the transaction file (name without folder) of the data folder
// waits for its renaming.
bool TransactionUnchecked(const QString &ADataPath, const QString &AName);
