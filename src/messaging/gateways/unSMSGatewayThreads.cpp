/*
 * Sends messages through the SMS or WhatsApp service chosen by its code. CreateSMSGatewayThread
 * picks the thread class, whose constructor reads the account keys through the value getter.
 * SendMessage then checks the contact, writes the journal and calls the class's SendToPhone, which
 * uses either a function returning an error text or a connector object that raises. Both styles
 * end in the same status numbers: 1 sent, 2 failed, and 3 from wappi when the recipient has no
 * WhatsApp.
 */
#include "unSMSGatewayThreads.h"

#include "base/knots/cuKnot.h"
#include "base/net/cuWeb.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuCodeWriter.h"
#include "messaging/phone/unPhoneConnectors.h"
#include "model/settings/unGeneralValues.h"
#include "unGatewayConnectors.h"
#include "unGatewayRequests.h"

#include <QJsonObject>

// ------------------------------------------------------------------ factory

std::unique_ptr<TMessagingSenderThread> CreateSMSGatewayThread(const QString &AService,
                                                               TMessagingJournal *ALog,
                                                               const TGeneralValueGetter &AValues)
{
    // The comparisons are case-sensitive: "wappi" matches, "Wappi" does not. The caller owns the
    // returned thread, while ALog is only passed on as a pointer.
    if (AService == QLatin1String("P1SMS2"))
        return std::make_unique<TP1SMS2Thread>(ALog, AValues);
    if (AService == QLatin1String("SMSRU"))
        return std::make_unique<TSMSRUThread>(ALog, AValues);
    if (AService == QLatin1String("IQSMS"))
        return std::make_unique<TIQSMSThread>(ALog, AValues);
    if (AService == QLatin1String("wappi"))
        return std::make_unique<TWappiThread>(ALog, AValues);
    if (AService == QLatin1String("GreenApi"))
        return std::make_unique<TGreenApiThread>(ALog, AValues);
    if (AService == QLatin1String("VirIzorir"))
        return std::make_unique<TVirIzorirSMSThread>(ALog, AValues);
    if (AService == QLatin1String("Zadarma"))
        return std::make_unique<TZadarmaSMSThread>(ALog, AValues);
    // The old P1SMS service is the fallback for an empty or unknown code, so a new service needs
    // its own test above or its messages would go out through P1SMS.
    return std::make_unique<TP1SMSThread>(ALog, AValues);
}

TGeneralValueGetter DataBaseGeneralValues()
{
    // GeneralValues() is asked at each call of the getter, not when the getter is made. Since the
    // threads take a function, they can also be given values from another source.
    return [](const QString &AKey) { return GeneralValues()->GetValues(AKey); };
}

// ------------------------------------------------------------ thread base

int TSMSGatewayThread::SendMessage(const QString &AContact, const QString &, const QStringList &,
                                   const QString &ABody)
{
    // Checked before the journal is touched, so a message without a contact leaves a send error
    // but no "->" line.
    if (AContact.isEmpty()) {
        SetSendError(QStringLiteral("Не указан номер телефона получателя"));
        return 2;
    }
    // The journal is optional. An empty line separates this message from earlier entries but is
    // not put at the top of an empty journal.
    if (Log()) {
        if (Log()->Count() > 0)
            Log()->Add(QString());
        Log()->Add(QStringLiteral("-> ") + AContact);
    }
    // The connectors report failure by raising, and here that becomes status 2, with the same
    // trimmed text in the journal and in the send error.
    try {
        return SendToPhone(AContact, ABody);
    } catch (const std::exception &E) {
        LogException(E);
        AddLogLine(ExceptionText(E).trimmed());
        SetSendError(ExceptionText(E).trimmed());
        return 2;
    }
}

void TSMSGatewayThread::GetTestSendInfo(QString &AName, QString &AContact)
{
    AName = QStringLiteral("Я");
    AContact.clear();
}

int TSMSGatewayThread::StatusOfErrorText(const QString &AError)
{
    // An empty text means success, as P1SMSSendSMS, P1SMS2SendSMS and SMSRUSendSMS return it.
    // Their returned errors do not pass through the catch in SendMessage, so they are recorded
    // here.
    if (!AError.isEmpty()) {
        AddLogLine(AError);
        SetSendError(AError);
        return 2;
    }
    AddLogLine(QStringLiteral("OK"));
    return 1;
}

int TSMSGatewayThread::StatusOfResult(bool ASent)
{
    // No reason is known at this point, so false gives only the status. A connector that wants its
    // reason shown has to raise it for SendMessage to record.
    if (!ASent)
        return 2;
    AddLogLine(QStringLiteral("OK"));
    return 1;
}

// ------------------------------------------------------------ P1SMS, old

TP1SMSThread::TP1SMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog)
{
    // Read once, so a changed setting reaches only threads created later. Only the text "1"
    // selects the digital channel; an empty value means the letter channel.
    FDigital = AValues(QStringLiteral("55")) == QLatin1String("1");
    FSenderName = AValues(QStringLiteral("56"));
    FLogin = AValues(QStringLiteral("57"));
    FPassword = AValues(QStringLiteral("58"));
}

int TP1SMSThread::SendToPhone(const QString &APhone, const QString &AText)
{
    return StatusOfErrorText(P1SMSSendSMS(FDigital, FLogin, FPassword, FSenderName, APhone, AText));
}

// Sends one message as XML and returns an empty string or the error text. A transport failure is
// raised instead of returned, so a caller must handle both; for TP1SMSThread, SendMessage catches
// it.
QString P1SMSSendSMS(bool ADigital, const QString &ALogin, const QString &APassword,
                     const QString &ASenderName, const QString &APhone, const QString &AText)
{
    LogInfo(QStringLiteral("P1SMSSendSMS ") + (ADigital ? u'1' : u'0') + QStringLiteral(" Login ") + ALogin +
            QStringLiteral(" Password ") + MaskSecret(APassword) + QStringLiteral(" Sender ") +
            ASenderName + QStringLiteral(" Recipient ") + APhone);
    const QString phone = PhoneDigits(APhone);
    QString text = AText;
    // Each CR LF pair becomes two visible characters, a backslash and an n, before the XML
    // escaping. A lone line feed is left as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    // Every value placed in the document goes through this, because a raw "&" or "<" in a text or
    // password would break the markup.
    const auto xml = [](const QString &S) { return TXmlCodeWriter::StringToXmlString(S); };
    const QString body =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><request><message type=\"sms\"><sender>") +
        xml(ASenderName) + QStringLiteral("</sender><text>") + xml(text) +
        QStringLiteral("</text><abonent phone=\"") + xml(phone) +
        QStringLiteral("\" number_sms=\"1\"/></message><security><login value=\"") + xml(ALogin) +
        QStringLiteral("\" /><password value=\"") + xml(APassword) +
        QStringLiteral("\" /></security></request>");
    // The request body is the same for both channels; only the host tells them apart.
    const QString url = (ADigital ? GatewayHosts().P1SMSDigital : GatewayHosts().P1SMSLetter) +
                        QStringLiteral("/xml/");
    QString reply;
    try {
        TWeb::Post(url, QStringLiteral("text/xml"), body, reply,
                   {QStringLiteral("Accept-Charset: utf-8")});
    } catch (const std::exception &E) {
        LogException(E);
        throw Exception(CannotReachServerText(url, ExceptionText(E)));
    }
    TKnot knot;
    knot.SetAsText(reply);
    QString error;
    // A reply with another root element, such as an HTML page, is a failure, and its children are
    // not looked at.
    if (knot.Name() != QLatin1String("response")) {
        error = QStringLiteral("Неожиданный ответ от сервера");
    } else {
        const auto value = [&](const QString &AName) {
            const TKnot *child = knot.FindKnot(AName);
            return child ? child->KnotValue() : QString();
        };
        // An explicit error wins. Only without one is "information" read: "send" leaves the error
        // empty, and other non-empty text becomes the error itself.
        error = value(QStringLiteral("error"));
        if (error.isEmpty()) {
            const QString information = value(QStringLiteral("information"));
            if (information != QLatin1String("send"))
                error = information;
        }
    }
    if (!error.isEmpty())
        return QStringLiteral("Ошибка при обращении к сервису P1SMS: ") + error;
    return {};
}

// ------------------------------------------------------------ P1SMS, new

TP1SMS2Thread::TP1SMS2Thread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog)
{
    FAPIKey = AValues(QStringLiteral("60"));
    FDigital = AValues(QStringLiteral("66")) == QLatin1String("1");
    FSenderName = AValues(QStringLiteral("67"));
}

int TP1SMS2Thread::SendToPhone(const QString &APhone, const QString &AText)
{
    return StatusOfErrorText(P1SMS2SendSMS(FDigital, FAPIKey, FSenderName, APhone, AText));
}

// Sends one message as JSON and returns an empty string or the error text. Unlike P1SMSSendSMS it
// also returns a transport failure instead of raising it; that text names only the host address,
// and the details go to the log.
QString P1SMS2SendSMS(bool ADigital, const QString &AAPIKey, const QString &ASenderName,
                      const QString &APhone, const QString &AText)
{
    LogInfo(QStringLiteral("P1SMS2SendSMS ") + MaskSecret(AAPIKey) + QStringLiteral(" Recipient: ") + APhone);
    const QString phone = PhoneDigits(APhone);
    QString body = QStringLiteral("{\"apiKey\": ") + QuoteJSONString(AAPIKey);
    // The "digit" channel carries no sender, while "char" adds ASenderName. Both branches stop
    // right after the "text" key, so the shared code below can append the value and close the
    // brackets.
    if (ADigital)
        body += QStringLiteral(", \"sms\": [{\"channel\": \"digit\", \"text\": ");
    else
        body += QStringLiteral(", \"sms\": [{\"channel\": \"char\", \"sender\": ") +
                QuoteJSONString(ASenderName) + QStringLiteral(", \"text\": ");
    body += EscapeJSONString(AText) + QStringLiteral(", \"phone\": ") + QuoteJSONString(phone) +
            QStringLiteral("}]}");
    const QString base = GatewayHosts().P1SMS2;
    QString reply;
    try {
        TWeb::Post(base + QStringLiteral("/apiSms/create?utm_ref_id=") + P1SMSReferralId,
                   QStringLiteral("application/json"), body, reply);
    } catch (const std::exception &E) {
        LogException(E);
        return CannotReachServerText(base);
    }
    // Stays empty only for a JSON object whose status is "success"; both failing branches fill it.
    QString error;
    QJsonObject object;
    if (!ParseJSONObject(reply, object) || !object.contains(QStringLiteral("status"))) {
        // Not the service's answer (a proxy's or web server's page): nothing
        // says the message went.
        LogWarning(QStringLiteral("P1SMS2SendSMS.UnexpectedReply ") + reply.left(1000));
        error = ServiceErrorText(base, UnexpectedReplyText(reply));
    } else if (const QString status = GetJSONString(object, QStringLiteral("status"));
               status != QLatin1String("success")) {
        LogInfo(QStringLiteral("P1SMS2SendSMS.Status ") + status);
        error = ServiceErrorText(base, status);
    }
    LogInfo(QStringLiteral("P1SMS2SendSMS.End"));
    return error;
}

// ------------------------------------------------------------------ SMS.RU

TSMSRUThread::TSMSRUThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog)
{
    FAPICode = AValues(QStringLiteral("53"));
}

int TSMSRUThread::SendToPhone(const QString &APhone, const QString &AText)
{
    return StatusOfErrorText(SMSRUSendSMS(FAPICode, APhone, AText));
}

// Words a status code for the user and adds the number even to a known text: 201 gives "Не хватает
// средств на лицевом счету (код ошибки: 201)", while an unlisted 999 gives just "(код ошибки:
// 999)".
QString SMSRUStatusText(int ACode)
{
    // Built on the first call and only read afterwards, so several sender threads can share it.
    static const QHash<int, QString> texts{
        {104, QStringLiteral("Не может быть доставлено: время жизни истекло")},
        {105, QStringLiteral("Не может быть доставлено: удалено оператором")},
        {106, QStringLiteral("Не может быть доставлено: сбой в телефоне")},
        {107, QStringLiteral("Не может быть доставлено: неизвестная причина")},
        {108, QStringLiteral("Не может быть доставлено: отклонено")},
        {150, QStringLiteral("Не может быть доставлено: не найден маршрут на данный номер")},
        {200, QStringLiteral("Неправильный api_id")},
        {201, QStringLiteral("Не хватает средств на лицевом счету")},
        {202, QStringLiteral("Неправильно указан номер телефона получателя, либо на него нет маршрута")},
        {203, QStringLiteral("Нет текста сообщения")},
        {204, QStringLiteral("Имя отправителя не согласовано с администрацией")},
        {205, QStringLiteral("Сообщение слишком длинное (превышает 8 СМС)")},
        {206, QStringLiteral("Будет превышен или уже превышен дневной лимит на отправку сообщений")},
        {207, QStringLiteral("На этот номер нет маршрута для доставки сообщений")},
        {208, QStringLiteral("Параметр time указан неправильно")},
        {209, QStringLiteral("Вы добавили этот номер (или один из номеров) в стоп-лист")},
        {210, QStringLiteral("Используется GET, где необходимо использовать POST")},
        {211, QStringLiteral("Метод не найден")},
        {212, QStringLiteral("Текст сообщения необходимо передать в кодировке UTF-8 (вы передали в другой кодировке)")},
        {213, QStringLiteral("Указано более 100 номеров в списке получателей")},
        {220, QStringLiteral("Сервис временно недоступен, попробуйте чуть позже")},
        {230, QStringLiteral("Превышен общий лимит количества сообщений на этот номер в день")},
        {231, QStringLiteral("Превышен лимит одинаковых сообщений на этот номер в минуту")},
        {232, QStringLiteral("Превышен лимит одинаковых сообщений на этот номер в день")},
        {300, QStringLiteral("Неправильный token (возможно истек срок действия, либо ваш IP изменился)")},
        {301, QStringLiteral("Неправильный api_id, либо логин/пароль")},
        {302, QStringLiteral("Пользователь авторизован, но аккаунт не подтвержден (пользователь не ввел код, "
                             "присланный в регистрационной смс)")},
        {303, QStringLiteral("Код подтверждения неверен")},
        {304, QStringLiteral("Отправлено слишком много кодов подтверждения. Пожалуйста, повторите запрос позднее")},
        {305, QStringLiteral("Слишком много неверных вводов кода, повторите попытку позднее")},
        {500, QStringLiteral("Ошибка на сервере. Повторите запрос.")},
        {901, QStringLiteral("Callback: URL неверный (не начинается на http://)")},
        {902, QStringLiteral("Callback: Обработчик не найден (возможно был удален ранее)")},
        {-1, QStringLiteral("Сообщение не найдено")},
    };
    const QString bracket = QStringLiteral("(код ошибки: ") + QString::number(ACode) + u')';
    const auto it = texts.constFind(ACode);
    return it == texts.constEnd() ? bracket : *it + u' ' + bracket;
}

// Sends one message with a GET request and returns an empty string or the error text, also for a
// transport failure.
QString SMSRUSendSMS(const QString &AAPICode, const QString &APhone, const QString &AText)
{
    LogInfo(QStringLiteral("SMSRUSendSMS ") + MaskSecret(AAPICode) + QStringLiteral(" Recipient ") + APhone);
    const QString phone = PhoneDigits(APhone);
    const QString base = GatewayHosts().SMSRU;
    // Takes the key as a parameter so that the same query can be logged with the masked key and
    // sent with the real one. The phone needs no encoding, as PhoneDigits leaves only 0 to 9, but
    // an unencoded "&" in the text would end the msg value early.
    const auto query = [&](const QString &AKey) -> QString {
        return base + QStringLiteral("/sms/send?api_id=") + AKey + QStringLiteral("&to=") + phone +
               QStringLiteral("&msg=") + URLEncode(AText) + QStringLiteral("&json=1");
    };
    // The key is masked in the log like every other key.
    LogInfo(QStringLiteral("Query ") + query(MaskSecret(AAPICode)));
    QString reply;
    try {
        // The partner id is added only here, so the logged query does not show it.
        TWeb::Get(query(AAPICode) + QStringLiteral("&partner_id=") + SMSRUPartnerId, reply);
    } catch (const std::exception &E) {
        LogException(E);
        return CannotReachServerText(base);
    }
    LogInfo(QStringLiteral("Response ") + reply);
    QString error;
    QJsonObject object;
    if (!ParseJSONObject(reply, object) || !object.contains(QStringLiteral("status"))) {
        // Not the service's answer: nothing says the message went.
        error = ServiceErrorText(SMSRUServiceName, UnexpectedReplyText(reply));
    } else if (GetJSONString(object, QStringLiteral("status")) != QLatin1String("OK")) {
        // GetJSONInteger accepts the code as a number or as text. A missing or unreadable one
        // gives 0, which the table does not list, so the user sees only the bracket with 0.
        const int code = int(GetJSONInteger(object, QStringLiteral("status_code")));
        LogInfo(QStringLiteral("SMSRUSendSMS.StatusCode ") + QString::number(code));
        error = ServiceErrorText(SMSRUServiceName, SMSRUStatusText(code));
    }
    LogInfo(QStringLiteral("SMSRUSendSMS.End ") + error);
    return error;
}

// ------------------------------------------------------- connector threads

TIQSMSThread::TIQSMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog), FConnector(std::make_unique<TIQSMSConnector>())
{
    FConnector->FLogin = AValues(QStringLiteral("68"));
    FConnector->FPassword = AValues(QStringLiteral("69"));
    FConnector->FSender = AValues(QStringLiteral("78"));
}
// Defined where the connector class is complete, because unique_ptr needs the full type to delete
// it. The same holds for the destructors of the other connector threads below.
TIQSMSThread::~TIQSMSThread() = default;

int TIQSMSThread::SendToPhone(const QString &APhone, const QString &AText)
{
    // The task id goes into the request as clientId. The wappi and GREEN API connectors take it
    // too but do not use it.
    return StatusOfResult(FConnector->SendSMS(Task(), APhone, AText));
}

TWappiThread::TWappiThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog), FConnector(std::make_unique<TWappiConnector>())
{
    FConnector->FAPIToken = AValues(QStringLiteral("79"));
    FConnector->FProfile = AValues(QStringLiteral("80"));
}
TWappiThread::~TWappiThread() = default;

int TWappiThread::SendToPhone(const QString &APhone, const QString &AText)
{
    // Returned unchanged, because 3 must stay distinct from sent and failed. StatusOfResult takes
    // a bool, so it would turn 3 into true and report an unsent message as sent.
    const int status = FConnector->SendSMS(Task(), APhone, AText);
    if (status == 1)
        AddLogLine(QStringLiteral("OK"));
    return status;
}

TGreenApiThread::TGreenApiThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog), FConnector(std::make_unique<TGreenApiConnector>())
{
    FConnector->FInstance = AValues(QStringLiteral("104"));
    FConnector->FToken = AValues(QStringLiteral("105"));
}
TGreenApiThread::~TGreenApiThread() = default;

int TGreenApiThread::SendToPhone(const QString &APhone, const QString &AText)
{
    // The connector returns 1 or raises, so a failure skips the "OK" line and is recorded in
    // SendMessage.
    const int status = FConnector->SendSMS(Task(), APhone, AText);
    if (status == 1)
        AddLogLine(QStringLiteral("OK"));
    return status;
}

TVirIzorirSMSThread::TVirIzorirSMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog), FConnector(std::make_unique<TVirIzorirConnector>())
{
    FConnector->FAccount = AValues(QStringLiteral("50"));
    FConnector->FLogin = AValues(QStringLiteral("51"));
    FConnector->FAPIKey = AValues(QStringLiteral("52"));
}
TVirIzorirSMSThread::~TVirIzorirSMSThread() = default;

int TVirIzorirSMSThread::SendToPhone(const QString &APhone, const QString &AText)
{
    // This connector takes no task id. True adds "OK" to the journal and gives 1, false gives 2.
    return StatusOfResult(FConnector->SendSMS(APhone, AText));
}

TZadarmaSMSThread::TZadarmaSMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues)
    : TSMSGatewayThread(ALog), FConnector(std::make_unique<TZadarmaConnector>())
{
    // Filled before the thread is handed out, so the keys are in place by the first SendToPhone.
    FConnector->FKey = AValues(QStringLiteral("73"));
    FConnector->FSecret = AValues(QStringLiteral("74"));
}
TZadarmaSMSThread::~TZadarmaSMSThread() = default;

int TZadarmaSMSThread::SendToPhone(const QString &APhone, const QString &AText)
{
    return StatusOfResult(FConnector->SendSMS(APhone, AText));
}
