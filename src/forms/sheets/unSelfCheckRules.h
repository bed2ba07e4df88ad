#pragma once
// The verdicts of the self-check page's checks, decided without a window:
// each takes what its check measured and gives good or a problem with the
// text the page shows.
#include "base/values/cuDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TCheckVerdict {
    bool Good = false;
    QString Text;
    bool operator==(const TCheckVerdict &) const = default;
};

// The checks in page order.
enum TSelfCheckItem : int {
    sciVersion = 1,
    sciSynchronised,
    sciTime,
    sciFreeSpace,
    sciFullRights,
    sciDefaultLogin,
    sciCompound,
    sciLogins,
    sciLogouts,
    sciDeprecatedModules,
    sciUnusedModules,
    sciArchive,
};
// The checks the page offers: administrators' items (5, 6, 9) only to an
// administrator, the login list (8) only with read access to the action log,
// the synchronisation (2) only for a shared account.
QList<int> SelfCheckItems(bool AAdmin, bool ACanReadLog, bool AShared);
// The warning over the list is shown to anyone without full rights.
bool SelfCheckShowsWarning(bool AAdmin, bool ACanReadLog);

TCheckVerdict SelfCheckGood();
// ANewer: the service named a newer version; AVersion empty: no answer.
TCheckVerdict VersionVerdict(bool ANewer, const QString &AVersion);
// The global time (0: not known), the computer's clock and the program's.
TCheckVerdict TimeVerdict(TDateTime AGlobal, TDateTime AComputer, TDateTime AProgram);
TCheckVerdict FreeSpaceVerdict(qint64 ABytesFree);
TCheckVerdict TransactionFilesVerdict(int ACount);
TCheckVerdict SynchronisedVerdict(bool ASynchronised);
// Write rights "Root.Admin" (trimmed), or, taken as lines, holding AUsersItem.
bool UserHasFullRights(const QString &AWriteItems, const QString &AUsersItem);
TCheckVerdict FullRightsVerdict(const QStringList &ALogins);
TCheckVerdict DefaultLoginVerdict(bool AFound);
// Too few logouts for the logins (integer percentages of 80, 60, 50 above
// 40, 20 and 8 logins).
bool LogoutsProblem(int ALogins, int ALogouts);
TCheckVerdict LogoutsVerdict(const QStringList &AProblemLogins);
TCheckVerdict DeprecatedModulesVerdict(const QStringList &ACaptions);
TCheckVerdict UnusedModulesVerdict(const QStringList &ACaptions);
TCheckVerdict ArchiveVerdict(const QStringList &ATableCaptions);
