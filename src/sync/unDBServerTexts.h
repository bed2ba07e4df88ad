#pragma once
// The small texts workstations leave on the store for each other, read back
// from files anyone with the store's password may have written or a broken
// transfer may have cut (unDBServerTexts.cpp):
//   CompoundCommit   one line a file: "R<tab>name.dax" (the staged data file
//                    replaces it) or "D<tab>name.ts" (a merged transaction)
//   CompoundMerged   one transaction name a line: the transactions recent
//                    compactions merged into the data files, oldest first
//   Locker…          one line: machine identifier "." user "." token
//   WantBackups,     the days asked on the first line; nothing readable
//   WantLogs         asks for the default days
#include <QByteArray>
#include <QList>
#include <QString>

struct TDBServerCommitEntry {
    bool Replace = false; // true: "R", a data file; false: "D", a transaction
    QString Name;
    bool operator==(const TDBServerCommitEntry &) const = default;
};
using TDBServerCommit = QList<TDBServerCommitEntry>;

QByteArray DBServerCommitText(const TDBServerCommit &ACommit);
// The entries of a commit file. A line that is not one of the two forms, or
// names anything but a plain file name of the store's root with the
// extension of its kind, is skipped: a damaged commit never touches
// "Changer", a lock or a file outside the store.
TDBServerCommit ParseDBServerCommit(const QByteArray &AText);
// Whether ACommit's entries are all ones ParseDBServerCommit accepts.
bool DBServerCommitEntryValid(const TDBServerCommitEntry &AEntry);

// The record of merged transactions: the names kept, in their order; a
// line that is not a plain ".ts" name of the store's root is skipped.
QByteArray DBServerMergedText(const QStringList &ANames);
QStringList ParseDBServerMerged(const QByteArray &AText);

// The line of a lock file.
QByteArray DBServerLockerLine(const QString &AMachineID, const QString &AUser,
                              const QString &AToken);
// The token at the end of a lock file's line (after its last ".", without
// blanks around it); empty when there is none.
QString DBServerLockerToken(const QByteArray &AContent);

// The days a request file asks for: the number on its first line, the
// default when it has none; 0 or fewer is no request.
constexpr int DBServerRequestDefaultDays = 5;
int DBServerRequestDays(const QByteArray &AContent);
