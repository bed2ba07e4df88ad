/*
 * Places calls, sends SMS and imports call histories through two telephony services, Zadarma and
 * VirIzorir. Each import goes the same way: a request gives a reply, a Read function turns it into
 * TPhoneCallRecord values without touching the table, and AppendNewCalls adds those whose service
 * identifier is not there yet. TImportUpdate encloses the writing, and the identifiers of added
 * records are collected for the caller. The public operations check the settings before the first
 * request, except ListCallsPage, which leaves that to its caller.
 */
#include "unPhoneConnectors.h"

#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuPhoneText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "messaging/gateways/unGatewayRequests.h"
#include "unPhoneCallsTable.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The calls table in one update with action logging suspended, for the
// length of an import.
class TImportUpdate
{
public:
    // If BeginUpdate raises, the object is not complete and its destructor will not run, so the
    // logging lock has to be released here.
    explicit TImportUpdate(TPhoneCallsTable *ATable) : FTable(ATable)
    {
        FTable->LockLogging();
        try {
            FTable->BeginUpdate();
        } catch (...) {
            FTable->UnlockLogging();
            throw;
        }
    }
    // Ending the update may raise, and the importer must hear of it, hence noexcept(false). While
    // another exception is already on its way a second one would end the program, so in that case
    // the error of EndUpdate is dropped. Logging is unlocked on every path.
    ~TImportUpdate() noexcept(false)
    {
        const bool unwinding = std::uncaught_exceptions() > 0;
        try {
            FTable->EndUpdate();
        } catch (...) {
            FTable->UnlockLogging();
            if (!unwinding)
                throw;
            return;
        }
        // Comes after EndUpdate, so that whatever the end of the update does still happens with
        // logging suspended.
        FTable->UnlockLogging();
    }
    // A copy would end the same update and release the same lock a second time.
    TImportUpdate(const TImportUpdate &) = delete;
    TImportUpdate &operator=(const TImportUpdate &) = delete;

private:
    TPhoneCallsTable *FTable;
};

// A missing child and an empty one look the same to the caller.
QString ChildValue(const TKnot *AKnot, const QString &AName)
{
    const TKnot *child = AKnot->FindKnot(AName);
    return child ? child->KnotValue() : QString();
}

// Spaces around the number are allowed; empty text, "12a" or a number too big for int all give 0.
int ToIntDef(const QString &S)
{
    bool ok = false;
    const int result = S.trimmed().toInt(&ok);
    return ok ? result : 0;
}

QString PlusNumber(const QString &ANumber)
{
    // "0" is taken as no number, like an empty text; "79001234567" becomes "+79001234567".
    return ANumber.isEmpty() || ANumber == QLatin1String("0") ? QString() : u'+' + ANumber;
}

} // namespace

// ================================================================= Zadarma

void TZadarmaConnector::CheckSettings() const
{
    // Both are needed for the signature, so a request without them is stopped before anything is
    // sent.
    if (FKey.isEmpty() || FSecret.isEmpty())
        throw Exception(GatewaySettingsText());
}

// Builds the one string that is both signed and put into the address; the list is taken by value
// because it is sorted here. {"to=5", "from=7"} gives "from=7&to=5". The sort compares whole
// "name=value" items and ignores case.
QString TZadarmaConnector::ParamsString(QStringList AParams)
{
    std::sort(AParams.begin(), AParams.end(), [](const QString &A, const QString &B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    QStringList pairs;
    for (const QString &param : AParams) {
        // Only the first "=" divides name and value, so "message=a=b" keeps "a=b" as its value,
        // which is then encoded. An item without "=" is sent as a name with an empty value.
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0)
            pairs << URLEncode(param) + u'=';
        else
            pairs << URLEncode(param.left(eq)) + u'=' + URLEncode(param.mid(eq + 1));
    }
    return pairs.join(u'&');
}

// The signed text is the path, the parameters and the hexadecimal MD5 of the parameters. Base64 is
// applied to the hexadecimal text of the HMAC, not to its raw bytes: 20 bytes become 40 characters
// and then 56. Encoding the raw bytes instead would give a different signature.
QString TZadarmaConnector::MakeAuthorization(const QString &APath, const QString &AParams) const
{
    const QByteArray md5 = QCryptographicHash::hash(AParams.toUtf8(), QCryptographicHash::Md5).toHex();
    const QByteArray text = APath.toUtf8() + AParams.toUtf8() + md5;
    const QByteArray hmac =
        QMessageAuthenticationCode::hash(text, FSecret.toUtf8(), QCryptographicHash::Sha1).toHex();
    return FKey + u':' + QString::fromLatin1(hmac.toBase64());
}

QString TZadarmaConnector::Execute(const QString &APath, const QStringList &AParams, const QString &AMethod)
{
    LogInfo(QStringLiteral("Zadarma.Execute.Begin ") + AMethod + u' ' + APath + u' ' + AParams.join(u' '));
    const QString params = ParamsString(AParams);
    QString url = GatewayHosts().Zadarma + APath;
    if (!params.isEmpty())
        url += u'?' + params;
    // The signature covers exactly the parameter string that stands in the address, and the path
    // without the host. Changing the parameters after this step would make the two disagree.
    const QString authorization = MakeAuthorization(APath, params);
    const QStringList headers{QStringLiteral("Authorization: ") + authorization};
    QString reply;
    try {
        // The parameters travel in the address for POST as well; its body repeats only the
        // authorization. A method other than exactly "POST" is sent as GET.
        if (AMethod == QLatin1String("POST"))
            TWeb::Post(url, QStringLiteral("application/x-www-form-urlencoded"),
                       QStringLiteral("Authorization=") + authorization, reply, headers);
        else
            TWeb::Get(url, reply, headers);
    } catch (const std::exception &E) {
        // The original error goes to the log, since the exception raised next is a new one that
        // carries only its text and the address.
        LogException(E);
        throw Exception(CannotReachServerText(url, ExceptionText(E)));
    }
    // Trailing spaces and control characters are cut for the log line only; the caller gets the
    // reply whole.
    qsizetype end = reply.size();
    while (end > 0 && reply.at(end - 1).unicode() <= u' ')
        --end;
    LogInfo(QStringLiteral("Zadarma.Execute.End ") + reply.left(end));
    return reply;
}

void TZadarmaConnector::Call(const QString &APhone)
{
    CheckSettings();
    LogInfo(QStringLiteral("Zadarma.Call ") + APhone);
    // Asks the service for a callback between the given number and FCallFrom. The answer is only
    // logged, so returning normally means that the service replied, not that the call took place.
    Execute(QStringLiteral("/v1/request/callback/"),
            {QStringLiteral("to=") + NormalizePhoneNumber(APhone),
             QStringLiteral("from=") + NormalizePhoneNumber(FCallFrom), QStringLiteral("format=xml")});
}

// False means that the service answered with something other than success; missing settings or an
// unreachable server raise instead.
bool TZadarmaConnector::SendSMS(const QString &APhone, const QString &AText)
{
    CheckSettings();
    LogInfo(QStringLiteral("Zadarma.SendSMS ") + APhone);
    const QString reply = Execute(QStringLiteral("/v1/sms/send/"),
                                  {QStringLiteral("number=") + NormalizePhoneNumber(APhone),
                                   QStringLiteral("message=") + AText, QStringLiteral("format=xml")},
                                  QStringLiteral("POST"));
    TKnot knot;
    knot.SetAsText(reply);
    // Sent when the service answers "success", as its statistics replies do.
    return ChildValue(&knot, QStringLiteral("status")).compare(QLatin1String("success"), Qt::CaseInsensitive) == 0;
}

bool ParseZadarmaDateTime(const QString &S, TDateTime &AValue)
{
    // Positions count from 1, as in "2024-03-05 14:07:09", where the month starts at 6 and the
    // hour at 12. The separators are not checked, and parts beyond the end of the text read as 0,
    // so a date alone gives midnight.
    const auto part = [&](int AFrom, int ALength) { return ToIntDef(S.mid(AFrom - 1, ALength)); };
    const QDate date(part(1, 4), part(6, 2), part(9, 2));
    const QTime time(part(12, 2), part(15, 2), part(18, 2));
    // Empty text ends here, as year, month and day are all 0; AValue then keeps what the caller
    // put in it.
    if (!date.isValid() || !time.isValid() || part(1, 4) <= 0)
        return false;
    // UTC here only carries the digits over without a shift. The caller marks the moment as local,
    // and the conversion is left to SetValueLocal.
    AValue = DateTimeFromQDateTime(QDateTime(date, time, Qt::UTC));
    return true;
}

bool ReadZadarmaStatistics(const QString &AReply, TZadarmaStatsKind AKind, QList<TPhoneCallRecord> &ACalls,
                           QString &AStatus)
{
    TKnot knot;
    knot.SetAsText(AReply);
    AStatus = ChildValue(&knot, QStringLiteral("status"));
    // False is kept for a refused request, with the status handed back for the log. A successful
    // reply without "stats" is simply an empty list.
    if (AStatus.compare(QLatin1String("success"), Qt::CaseInsensitive) != 0)
        return false;
    const TKnot *stats = knot.FindKnot(QStringLiteral("stats"));
    if (!stats)
        return true;
    // The exchange statistics name the identifier differently from the two others.
    const QString idName = AKind == zskPBX ? QStringLiteral("call_id") : QStringLiteral("id");
    for (const TKnot *item = stats->FirstKnot(); item; item = item->NextSiblingKnot()) {
        TPhoneCallRecord call;
        call.DBCallID = ChildValue(item, idName);
        // Without an identifier a later import could not recognise the call and would add it
        // again.
        if (call.DBCallID.isEmpty())
            continue;
        TDateTime start = 0;
        // When the time cannot be read the call is still taken, and the record keeps its initial
        // DateTime.
        if (ParseZadarmaDateTime(ChildValue(item, QStringLiteral("callstart")), start)) {
            call.DateTime = start;
            call.LocalTime = true;
        }
        // Calls of the exchange statistics are counted as incoming too.
        call.Incoming = AKind != zskOutgoing;
        call.Answered = ChildValue(item, QStringLiteral("disposition"))
                            .compare(QLatin1String("answered"), Qt::CaseInsensitive) == 0;
        const QString from = ChildValue(item, QStringLiteral("from"));
        const QString to = ChildValue(item, QStringLiteral("to"));
        // The staff's side is "from" in an outgoing call and "to" in an incoming one, and the
        // other side is the client's number. The exchange statistics use other names, including
        // "seconds" for the length, and their values are taken without a plus.
        switch (AKind) {
        case zskOutgoing:
            call.UserAccount = u'+' + from;
            call.Phone = PlusNumber(to);
            call.Duration = ToIntDef(ChildValue(item, QStringLiteral("billseconds")));
            break;
        case zskIncoming:
            call.UserAccount = u'+' + to;
            call.Phone = PlusNumber(from);
            call.Duration = ToIntDef(ChildValue(item, QStringLiteral("billseconds")));
            break;
        case zskPBX:
            call.UserAccount = ChildValue(item, QStringLiteral("destination"));
            call.Phone = ChildValue(item, QStringLiteral("sip"));
            call.Duration = ToIntDef(ChildValue(item, QStringLiteral("seconds")));
            break;
        }
        // The table keeps seconds from 0 up.
        call.Duration = std::max(call.Duration, 0);
        ACalls.append(call);
    }
    return true;
}

namespace
{

// Appends the calls the table does not know yet.
void AppendNewCalls(TPhoneCallsTable *ATable, const QList<TPhoneCallRecord> &ACalls, bool ALogNotFound,
                    TIDs &AAdded)
{
    for (const TPhoneCallRecord &call : ACalls) {
        // A known call is left as it is, so what users have entered in it survives a repeated
        // import. Each new record is posted before the next search, so an identifier repeated in
        // the list, or in a later list of the same import, finds the first one; the first source
        // to bring it decides its values.
        if (ATable->Locate1(ATable->DBCallID(), TVariant(call.DBCallID)))
            continue;
        if (ALogNotFound)
            LogInfo(QStringLiteral("NotFoundCall ") + call.DBCallID);
        ATable->Append();
        ATable->DBCallID()->SetValue(call.DBCallID);
        // A zero moment is written explicitly, because a new record would otherwise keep the
        // present moment as its time.
        if (call.DateTime == 0)
            ATable->DateTime()->SetValue(0);
        else if (call.LocalTime)
            ATable->DateTime()->SetValueLocal(call.DateTime);
        else
            ATable->DateTime()->SetValue(call.DateTime);
        ATable->Incoming()->SetValue(call.Incoming);
        ATable->Answered()->SetValue(call.Answered);
        ATable->UserAccount()->SetValue(call.UserAccount);
        ATable->SourceAbonentName()->SetValue(call.SourceAbonentName);
        ATable->Phone()->SetValue(call.Phone);
        ATable->Duration()->SetValue(call.Duration);
        ATable->URL()->SetValue(call.URL);
        ATable->Post();
        // Taken after Post, when the new record is current; ListCalls uses these identifiers to
        // come back for the recordings.
        AAdded.append(ATable->Cur());
    }
}

} // namespace

// Opens no update of its own, because ListCalls holds one around all three requests. On false the
// table is untouched and AStatus tells why.
bool ImportZadarmaStatistics(TPhoneCallsTable *ATable, const QString &AReply, TZadarmaStatsKind AKind,
                             TIDs &AAdded, QString &AStatus)
{
    QList<TPhoneCallRecord> calls;
    if (!ReadZadarmaStatistics(AReply, AKind, calls, AStatus))
        return false;
    AppendNewCalls(ATable, calls, AKind == zskPBX, AAdded);
    return true;
}

TIDs TZadarmaConnector::ListCalls(TPhoneCallsTable *ATable, TDateTime AFromDate)
{
    CheckSettings();
    LogInfo(QStringLiteral("Zadarma.ListCalls"));
    TIDs result;
    // Zero stands for the start of the current month: on 17 May 2024 it becomes 1 May 2024.
    if (AFromDate == 0) {
        const QDate today = QDateFromDate(LocalDateTimeNow());
        AFromDate = DateFromQDate(QDate(today.year(), today.month(), 1));
    }
    const QString start = QStringLiteral("start=") +
                          QDateFromDate(AFromDate).toString(QStringLiteral("yyyy-MM-dd")) +
                          QStringLiteral(" 00:00:00");
    const QStringList params{start, QStringLiteral("format=xml")};
    {
        // One update spans the three requests and closes with this block, before the recordings
        // are asked for.
        TImportUpdate update(ATable);
        const struct {
            const char16_t *Path;
            TZadarmaStatsKind Kind;
            const char16_t *Warning;
        } requests[] = {{u"/v1/statistics/", zskOutgoing, u"StatusS "},
                        {u"/v1/statistics/incoming-calls/", zskIncoming, u"StatusSI "},
                        {u"/v1/statistics/pbx/", zskPBX, u"StatusPBX "}};
        // A refused request is logged as a warning and the next kind is still tried. A server that
        // cannot be reached raises from Execute and ends the whole import.
        for (const auto &request : requests) {
            QString status;
            if (!ImportZadarmaStatistics(ATable, Execute(QString::fromUtf16(request.Path), params), request.Kind,
                                         result, status))
                LogWarning(QString::fromUtf16(request.Warning) + status);
        }
    }
    // Recordings are asked for only for calls added in this run, one request each. An error is
    // logged inside the loop, so one failed recording does not keep the others from getting their
    // links.
    ATable->ForEach(result, [&] {
        try {
            const QString reply = Execute(QStringLiteral("/v1/pbx/record/request/"),
                                          {QStringLiteral("call_id=") + ATable->DBCallID()->Value(),
                                           QStringLiteral("format=xml"), QStringLiteral("lifetime=5184000")});
            TKnot knot;
            knot.SetAsText(reply);
            // A reply without a link leaves the record unedited.
            if (const TKnot *link = knot.FindKnot(QStringLiteral("link"))) {
                ATable->Edit();
                ATable->URL()->SetValue(link->KnotValue());
                ATable->Post();
            }
        } catch (const std::exception &E) {
            LogException(E);
        }
    });
    return result;
}

// =============================================================== VirIzorir

QString NormalizeVirIzorirPhone(const QString &APhone)
{
    // The domestic form "89001234567" becomes "+79001234567". Only the length and the first
    // character are tested; a number of another form is returned unchanged.
    if (APhone.size() == 11 && APhone.startsWith(u'8'))
        return QStringLiteral("+7") + APhone.right(10);
    return APhone;
}

qint64 DateTimeToUnixSeconds(TDateTime AValue)
{
    // 25569 is the day number of 1 January 1970 in a TDateTime and 86400 the seconds of a day, so
    // 25570.5 gives 129600. Rounding is needed because a fraction of a day is rarely exact in a
    // double, and cutting it could lose a second.
    return qint64(std::llround((AValue - 25569.0) * 86400.0));
}

TDateTime UnixSecondsToDateTime(qint64 ASeconds)
{
    // The reverse step: 129600 seconds give 25570.5. No time zone is applied in either direction.
    return double(ASeconds) / 86400.0 + 25569.0;
}

void TVirIzorirConnector::CheckSettings() const
{
    if (FAccount.isEmpty() || FLogin.isEmpty() || FAPIKey.isEmpty())
        throw Exception(QStringLiteral("Задайте настройки интеграции с сервисом звонков в разделе Звонки"));
}

QString TVirIzorirConnector::PostJSON(const QString &ABody)
{
    // The account name is part of the address itself, so it has to be set before any request.
    return GatewayPostJSON(QStringLiteral("VirIzorir"),
                           GatewayHosts().VirIzorirScheme + FAccount + QStringLiteral("/api/v1"), ABody,
                           QStringLiteral("text/javascript"));
}

void TVirIzorirConnector::Call(const QString &APhone)
{
    CheckSettings();
    LogInfo(QStringLiteral("VirIzorir.Call"));
    // The login and the key travel in the body of each request. The body is joined as text, so the
    // values pass through QuoteJSONString on the way. The reply is not examined.
    PostJSON(QStringLiteral("{\"user_name\": ") + QuoteJSONString(FLogin) + QStringLiteral(", \"api_key\": ") +
             QuoteJSONString(FAPIKey) + QStringLiteral(", \"action\": \"calls.make_call\", \"to\": ") +
             QuoteJSONString(APhone) + u'}');
}

bool TVirIzorirConnector::SendSMS(const QString &APhone, const QString &AText)
{
    CheckSettings();
    LogInfo(QStringLiteral("VirIzorir.SendSMS"));
    const QString reply = PostJSON(
        QStringLiteral("{\"user_name\": ") + QuoteJSONString(FLogin) + QStringLiteral(", \"api_key\": ") +
        QuoteJSONString(FAPIKey) +
        QStringLiteral(", \"action\": \"calls.send_sms\", \"app_name\": \"brinmoor\", \"to\": ") +
        QuoteJSONString(APhone) + QStringLiteral(", \"text\": ") + EscapeJSONString(AText) + u'}');
    // Success is recognised by the word " posted", with its leading space and in this case,
    // anywhere in the reply.
    return reply.contains(QLatin1String(" posted"));
}

bool ReadVirIzorirPage(const QString &AReply, qint64 &ANextOffset, bool &ARemains,
                       QList<TPhoneCallRecord> &ACalls)
{
    // Both results are reset first, so an unreadable reply also tells the caller that nothing
    // remains.
    ANextOffset = 0;
    ARemains = false;
    QJsonObject object;
    if (!ParseJSONObject(AReply, object))
        return false;
    ANextOffset = GetJSONInteger(object, QStringLiteral("results_next_offset"));
    ARemains = GetJSONInteger(object, QStringLiteral("results_remains")) != 0;
    static const char *const keys[] = {"db_call_id", "start_time", "direction", "answered", "user_account",
                                       "client_name", "client_number", "duration", "recording"};
    for (const QJsonValue &value : object.value(QStringLiteral("results")).toArray()) {
        const QJsonObject item = value.toObject();
        // An entry has to be an object with all nine keys; otherwise it is logged and skipped, and
        // the rest of the page is still read. A key with an empty value counts as present.
        bool complete = value.isObject();
        for (const char *key : keys)
            complete = complete && item.contains(QLatin1String(key));
        TPhoneCallRecord call;
        call.DBCallID = GetJSONString(item, QStringLiteral("db_call_id"));
        if (!complete) {
            LogWarning(QStringLiteral("VirIzorir.ListCalls.Malformed ") + call.DBCallID);
            continue;
        }
        if (call.DBCallID.isEmpty())
            continue;
        // Unix seconds are GMT, so the record is not marked as local and the table stores the
        // moment without a shift.
        call.DateTime = UnixSecondsToDateTime(GetJSONInteger(item, QStringLiteral("start_time")));
        // Only "0" means incoming, and only "0" in the next field means unanswered; other values,
        // an empty one included, give outgoing and answered.
        call.Incoming = GetJSONString(item, QStringLiteral("direction")) == QLatin1String("0");
        call.Answered = GetJSONString(item, QStringLiteral("answered")) != QLatin1String("0");
        call.UserAccount = GetJSONString(item, QStringLiteral("user_account"));
        call.SourceAbonentName = GetJSONString(item, QStringLiteral("client_name"));
        call.Phone = NormalizeVirIzorirPhone(GetJSONString(item, QStringLiteral("client_number")));
        // Limited while still 64 bits wide, since narrowing first could turn a large value into a
        // wrong one: 3000000000 becomes 2147483647, and -5 becomes 0.
        call.Duration = int(std::clamp<qint64>(GetJSONInteger(item, QStringLiteral("duration")), 0,
                                               std::numeric_limits<qint32>::max()));
        call.URL = GetJSONString(item, QStringLiteral("recording"));
        // The table keeps seconds from 0 up.
        call.Duration = std::max(call.Duration, 0);
        ACalls.append(call);
    }
    return true;
}

bool ImportVirIzorirPage(TPhoneCallsTable *ATable, const QString &AReply, qint64 &ANextOffset, bool &ARemains,
                         TIDs &AAdded)
{
    QList<TPhoneCallRecord> calls;
    if (!ReadVirIzorirPage(AReply, ANextOffset, ARemains, calls))
        return false;
    // An empty page is a success and opens no update; the offset and the remains flag have already
    // been handed back.
    if (calls.isEmpty())
        return true;
    TImportUpdate update(ATable);
    AppendNewCalls(ATable, calls, false, AAdded);
    return true;
}

// Fetches one page of up to 100 calls and tells whether more remain. AOffset goes in as the start
// of this page and comes out as the start of the next, so the caller passes the same variable
// again. An unreadable reply gives false, which ends the paging.
bool TVirIzorirConnector::ListCallsPage(TPhoneCallsTable *ATable, TDateTime AFromDate, qint64 &AOffset,
                                        TIDs &AAdded)
{
    const QString reply = PostJSON(
        QStringLiteral("{\"user_name\": ") + QuoteJSONString(FLogin) + QStringLiteral(", ") +
        QStringLiteral("\"api_key\": ") + QuoteJSONString(FAPIKey) + QStringLiteral(", \"action\": \"calls.list\", ") +
        QStringLiteral("\"from_date\": ") + QString::number(DateTimeToUnixSeconds(AFromDate)) +
        QStringLiteral(", \"max_results\": ") + QString::number(100) + QStringLiteral(", \"from_offset\": ") +
        QString::number(AOffset) + QStringLiteral(", \"supervised\": 1}"));
    bool remains = false;
    ImportVirIzorirPage(ATable, reply, AOffset, remains, AAdded);
    return remains;
}

TIDs TVirIzorirConnector::ListCalls(TPhoneCallsTable *ATable, TDateTime AFromDate)
{
    CheckSettings();
    LogInfo(QStringLiteral("VirIzorir.ListCalls"));
    TIDs result;
    // Zero asks for the history from 1 January 2010 on.
    if (AFromDate == 0)
        AFromDate = EncodeDate(2010, 1, 1);
    qint64 offset = 0;
    // The limit ends the loop even if the service keeps reporting that calls remain; at 100 calls
    // a page it allows 100000. Each page is written in its own update, so pages already imported
    // stay in the table when a later request raises.
    for (int page = 0; page < 1000; ++page)
        if (!ListCallsPage(ATable, AFromDate, offset, result))
            break;
    return result;
}
