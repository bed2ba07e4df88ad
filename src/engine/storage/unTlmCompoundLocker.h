#pragma once
// The locker of a local compaction: while a workstation compacts a database
// folder it keeps the file "Locker" + its machine identifier in the data
// folder (one line: the machine identifier). Whoever finds exactly its own
// locker after writing it may compact; any other locker keeps it out.
//
// Two workstations that write their lockers at once both see two lockers;
// each then removes its own and gives up, so that neither blocks the other
// for good. A locker not refreshed for CompoundLockerStaleSeconds belongs to
// a run that died and is removed by the next workstation that looks.
#include <QString>

// How long a locker of another workstation keeps its force without being
// refreshed.
constexpr int CompoundLockerStaleSeconds = 3600;
// A locker is written to a temporary file of the data folder named with
// this prefix + eight hex digits + ".tmp", then linked under its name; a
// run killed between the two leaves it behind (compaction removes old ones).
inline const QString LockerTempPrefix = QStringLiteral("~lck");

// The data folder + "Locker" + the machine identifier.
QString CompoundLockerFileName(const QString &ADataPath, const QString &AMachineID);
// Takes the locker; False when another workstation holds (or just took) one,
// or when the locker cannot be written. Never leaves its own locker behind
// when it fails.
bool CheckCompoundLockers(const QString &ADataPath, const QString &AMachineID);
// Removes the lockers of other workstations whatever their age: for a run
// known dead (its commit file was left long ago).
void RemoveForeignCompoundLockers(const QString &ADataPath, const QString &AMachineID);
// Deletes the own locker; a failure is logged as "CannotDeleteLocker " + name.
void DeleteCompoundLocker(const QString &ADataPath, const QString &AMachineID);
// Keeps the own locker fresh during a long compaction.
void TouchCompoundLocker(const QString &ADataPath, const QString &AMachineID);
