#pragma once
// The main window's decisions as plain functions: which tab comes next,
// which tabs a close command closes, when old files go, when the new-version
// question and the self-check come, when the session has run out, when a
// closing session compacts, and whether the user's record changed under the
// session.
#include "base/formulas/cuVariant.h"
#include "base/values/cuDateTime.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// The tab after (or before) ACurrent among ACount tabs, wrapping at both
// ends; -1 without tabs.
int NextTabIndex(int ACurrent, int ACount, bool AForward);

// The tabs a close command closes, from the last down: with AOnlyRight those
// after the active tab, else all others; never the active tab, nor one that
// AClosable refuses (pinned, no close button).
QList<int> TabsToClose(int ACount, int AActive, bool AOnlyRight,
                       const std::function<bool(int AIndex)> &AClosable);

// Deletes the oldest files of AFolder (not its sub-folders) that match AMask,
// by name, so that the AKeepCount last names stay; files that cannot be
// deleted are skipped. Logs "DeleteOldFiles " + the mask.
void DeleteOldFiles(const QString &AFolder, const QString &AMask, int AKeepCount);

// The new-version question is due unless it was asked less than 7 days
// before today (0: never asked).
bool NewVersionQuestionDue(TDateTime ALastAsked, TDateTime AToday);

// The session limit of the user's record (null: none) has run out when the
// time is later than the login time plus that many minutes.
bool SessionTimeExpired(TDateTime ALoginTime, const TVariant &ALimitMinutes, TDateTime ANow);

// The self-check opens at login for an account other than the demo one,
// outside service mode, from 200 transactions, when it never ran or ran more
// than 180 days ago.
bool SelfCheckDueAtLogin(bool ADemo, bool AGodMode, int ATransactionCount,
                         TDateTime ALastSelfCheck, TDateTime ANow);

// A closing session compacts a local account (not the built-in one) from
// 3,000 transactions, unless the close is forced.
bool CompoundDueAtClose(bool AForceClose, bool ALocal, bool ABuiltIn, int ATransactionCount);

// What the main window keeps of the user's record at the start of work.
struct TUserDataSnapshot {
    bool Exists = false;
    QString Login;
    QString Password;
    QString ReadItems;
    QString WriteItems;
    QString Addits;
    TVariant SessionLimitMinutes;
};

// The change makes the session restart: the record is gone, or its login,
// rights, restrictions or session limit differ, or its password (compared in
// stored form) unless the user is changing it from the profile sheet.
bool UserDataChanged(const TUserDataSnapshot &AOld, const TUserDataSnapshot &ANew,
                     bool APasswordChanging);

// The account's snapshot picture: the database folder + "FIM" + the first 8
// characters of the user's identifier + ".uds".
QString FormImageFileName(const QString &ADataBasePath, const QString &AUser);

// The picture blurred by a Gaussian of the radius (in pixels).
QImage GaussianBlurred(const QImage &AImage, int ARadius);
