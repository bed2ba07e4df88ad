#pragma once
// The two telephony services: Zadarma, a cloud exchange whose REST requests
// are signed with the user's key pair, and VirIzorir ("Мои Звонки"), which
// records the calls of the staff's mobile phones and answers JSON requests
// on the customer's own account host. A connector is made for one job,
// filled with its keys by its maker and freed afterwards; it starts calls,
// imports the call history into the calls table and sends SMS. Every
// operation checks its keys first and raises on errors.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QString>
#include <QStringList>

class TPhoneCallsTable;
class TKnot;

class TZadarmaConnector
{
public:
    QString FKey;
    QString FSecret;
    // The call-from number of callbacks (general value "75").
    QString FCallFrom;

    void CheckSettings() const;
    // The value of the Authorization header for a path and its parameter
    // string: key + ":" + Base64 of the hexadecimal HMAC-SHA1 (by the
    // secret) of path + parameters + MD5 of the parameters.
    QString MakeAuthorization(const QString &APath, const QString &AParams) const;
    // The sorted and URL-encoded parameter string of "name=value" items.
    static QString ParamsString(QStringList AParams);
    // One signed request; returns the reply.
    QString Execute(const QString &APath, const QStringList &AParams,
                    const QString &AMethod = QStringLiteral("GET"));

    // Rings FCallFrom, then APhone.
    void Call(const QString &APhone);
    // Imports the calls since the date (0: the first of this month) into the
    // table; the identifiers of the records added.
    TIDs ListCalls(TPhoneCallsTable *ATable, TDateTime AFromDate);
    bool SendSMS(const QString &APhone, const QString &AText);
};

// Characters 1-4 the year, 6-7 month, 9-10 day, 12-13 hour, 15-16 minute,
// 18-19 second; false when they do not form a valid date and time.
bool ParseZadarmaDateTime(const QString &S, TDateTime &AValue);

// One call as a service's reply gives it.
struct TPhoneCallRecord {
    QString DBCallID;
    TDateTime DateTime = 0; // 0: none
    bool LocalTime = false; // DateTime is local time (else GMT)
    bool Incoming = false;
    bool Answered = false;
    QString UserAccount;
    QString SourceAbonentName;
    QString Phone;
    int Duration = 0;
    QString URL;
};

// The readers of the import replies, outside input: never raise.
enum TZadarmaStatsKind { zskOutgoing, zskIncoming, zskPBX };
// False when the reply's status is not "success" (AStatus holds it).
bool ReadZadarmaStatistics(const QString &AReply, TZadarmaStatsKind AKind, QList<TPhoneCallRecord> &ACalls,
                           QString &AStatus);
// False when the reply is not a JSON object; objects without a call
// identifier or lacking one of the keys read are left out.
bool ReadVirIzorirPage(const QString &AReply, qint64 &ANextOffset, bool &ARemains,
                       QList<TPhoneCallRecord> &ACalls);

// One Zadarma statistics reply read into the table under the kind's rules
// (0 outgoing, 1 incoming, 2 exchange); false when its status is not
// "success". The identifiers of the records added go to AAdded.
bool ImportZadarmaStatistics(TPhoneCallsTable *ATable, const QString &AReply,
                             TZadarmaStatsKind AKind, TIDs &AAdded, QString &AStatus);

class TVirIzorirConnector
{
public:
    QString FAccount;
    QString FLogin;
    QString FAPIKey;

    void CheckSettings() const;
    QString PostJSON(const QString &ABody);

    void Call(const QString &APhone);
    // Imports the calls since the date (0: 1 January 2010), 100 a page, at
    // most 1000 pages.
    TIDs ListCalls(TPhoneCallsTable *ATable, TDateTime AFromDate);
    // One page; AOffset becomes the next offset; true when more remain.
    bool ListCallsPage(TPhoneCallsTable *ATable, TDateTime AFromDate, qint64 &AOffset, TIDs &AAdded);
    bool SendSMS(const QString &APhone, const QString &AText);
};

// An 11-character number beginning with "8" becomes "+7" and its last ten
// characters; anything else stays.
QString NormalizeVirIzorirPhone(const QString &APhone);
qint64 DateTimeToUnixSeconds(TDateTime AValue);
TDateTime UnixSecondsToDateTime(qint64 ASeconds);

// One VirIzorir page reply read into the table; objects without a call
// identifier, known ones and malformed ones are skipped. Gives the next
// offset and whether more remain; false when the reply is not an object.
bool ImportVirIzorirPage(TPhoneCallsTable *ATable, const QString &AReply, qint64 &ANextOffset,
                         bool &ARemains, TIDs &AAdded);
