/*
 * Holds what the gateway code shares: the host table, the error texts shown to users, writers for
 * JSON and query values, tolerant readers of JSON replies and one logged HTTP call. A connector
 * builds a body with the writers, sends it through GatewayPostJSON, parses the reply with
 * ParseJSONObject and words a failure with one of the text functions. Apart from the host table,
 * the functions keep no state between calls.
 */
#include "unGatewayRequests.h"

#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

TGatewayHosts &GatewayHosts()
{
    // C++ makes sure this is constructed once even if several threads call first, but later writes
    // through the reference have no lock.
    static TGatewayHosts hosts;
    return hosts;
}

QString CannotReachServerText(const QString &AURL)
{
    return QStringLiteral("Невозможно выполнить запрос к серверу ") + AURL;
}

QString CannotReachServerText(const QString &AURL, const QString &AMessage)
{
    return CannotReachServerText(AURL) + QStringLiteral("\r\n\r\n") + AMessage;
}

QString GatewaySettingsText()
{
    return QStringLiteral("Задайте настройки интеграции с сервисом");
}

QString NoServiceReplyText()
{
    return QStringLiteral("Нет ответа от сервиса");
}

QString ServiceErrorText(const QString &AService, const QString &AStatus)
{
    return QStringLiteral("Ошибка при обращении к сервису ") + AService + QStringLiteral(": ") + AStatus;
}

QString UnexpectedReplyText(const QString &AReply)
{
    constexpr qsizetype longest = 200;
    // Trimming also drops the carriage return that splitting at a line feed leaves behind, so a
    // line holding only that counts as blank.
    for (const QStringView line : QStringView(AReply).split(u'\n')) {
        const QStringView text = line.trimmed();
        if (text.isEmpty())
            continue;
        QString shown = text.left(WholeCharsLength(text, longest)).toString();
        // The dots appear only past the limit: a trimmed line of 200 characters gets none, one of
        // 201 does.
        if (text.size() > longest)
            shown += QStringLiteral("...");
        return QStringLiteral("Неожиданный ответ сервиса: ") + shown;
    }
    return NoServiceReplyText();
}

QString EscapeJSONString(const QString &S)
{
    if (S.isEmpty())
        return QStringLiteral("null");
    QString result;
    result.reserve(S.size() + 8);
    result += u'"';
    for (const QChar c : S) {
        switch (c.unicode()) {
        case u'\b': result += QStringLiteral("\\b"); break;
        case u'\t': result += QStringLiteral("\\t"); break;
        case u'\n': result += QStringLiteral("\\n"); break;
        case u'\f': result += QStringLiteral("\\f"); break;
        case u'\r': result += QStringLiteral("\\r"); break;
        case u'"': result += QStringLiteral("\\\""); break;
        case u'/': result += QStringLiteral("\\/"); break;
        case u'\\': result += QStringLiteral("\\\\"); break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += u'"';
    return result;
}

QString QuoteJSONString(const QString &S)
{
    QString result = S;
    result.replace(u'"', QStringLiteral("\\\""));
    return u'"' + result + u'"';
}

QString PhoneDigits(const QString &APhone)
{
    QString result;
    result.reserve(APhone.size());
    // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts. A leading plus is dropped too.
    for (const QChar c : APhone)
        if (c >= u'0' && c <= u'9')
            result += c;
    return result;
}

QString MaskSecret(const QString &S)
{
    return QString(S.size(), u'*');
}

QString URLEncode(const QString &S)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(S));
}

bool ParseJSONObject(const QString &AReply, QJsonObject &AObject)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(AReply.toUtf8(), &error);
    // A valid array is refused as well. AObject is left untouched on failure.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    AObject = doc.object();
    return true;
}

bool JSONNumberToInteger(double AValue, qint64 &AInteger)
{
    // A 64-bit integer holds [-2^63, 2^63); outside it (and for infinities
    // and NaN) the conversion is undefined, so the number is refused.
    constexpr double limit = 9223372036854775808.0;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(AValue >= -limit && AValue < limit))
        return false;
    AInteger = qint64(AValue);
    return true;
}

QString GetJSONString(const QJsonObject &AObject, const QString &AName, const QString &ADefault)
{
    const QJsonValue value = AObject.value(AName);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        qint64 integer = 0;
        // Whole numbers are printed as integers: 200.0 gives "200", while 1.5 goes on to the
        // general format. Without this branch a 16-digit id would come out in exponent form,
        // rounded to 15 digits.
        if (JSONNumberToInteger(d, integer) && d == double(integer))
            return QString::number(integer);
        return QString::number(d, 'g', 15);
    }
    default:
        return ADefault;
    }
}

qint64 GetJSONInteger(const QJsonObject &AObject, const QString &AName, qint64 ADefault)
{
    const QJsonValue value = AObject.value(AName);
    if (value.isDouble()) {
        qint64 integer = 0;
        return JSONNumberToInteger(value.toDouble(), integer) ? integer : ADefault;
    }
    if (value.isString()) {
        bool ok = false;
        // After trimming, the whole text must be an integer: " 42 " gives 42, but "4.2" gives the
        // default, although the JSON number 4.2 is cut to 4 above.
        const qint64 result = value.toString().trimmed().toLongLong(&ok);
        return ok ? result : ADefault;
    }
    return ADefault;
}

QString GatewayPostJSON(const QString &ALogName, const QString &AURL, const QString &ABody,
                        const QString &AAccept, const QString &AAuthorization, bool APost)
{
    LogInfo(ALogName + QStringLiteral(".PostJSON.Begin"));
    QStringList headers{QStringLiteral("Accept: ") + AAccept};
    if (!AAuthorization.isEmpty())
        headers << QStringLiteral("Authorization: ") + AAuthorization;
    QString reply;
    try {
        // ABody is used only for a POST; a GET ignores it.
        if (APost)
            TWeb::Post(AURL, QStringLiteral("application/json"), ABody, reply, headers);
        else
            TWeb::Get(AURL, reply, headers);
    } catch (const std::exception &E) {
        // Logged before it is replaced, because the new exception carries only the address and the
        // text of this one.
        LogException(E);
        throw Exception(CannotReachServerText(AURL, ExceptionText(E)));
    }
    LogInfo(ALogName + QStringLiteral(".PostJSON.End ") + reply);
    return reply;
}
