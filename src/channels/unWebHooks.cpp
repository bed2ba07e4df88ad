/*
 * Calls web addresses by stored rules when events of the program fire, and records the outcomes in
 * a history table. The processor fills the macros of each accepting rule, checks that the filled
 * address keeps the rule's origin, and hands the call to the sender after the commit. One worker
 * thread makes the calls in the order they were queued and posts each outcome to the application
 * object, whose thread writes the history row. FPending counts the calls queued but not yet
 * written. Finish stops the worker and writes rows for what is left.
 */
#include "channels/unWebHooks.h"

#include "channels/unTLConnectService.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuCodeWriter.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/net/cuWeb.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "model/settings/unModuleDescriptors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// Both start as null and are handed to the descriptors by address in RegisterWebHooks. The code
// here therefore asks for the table at each use and checks the result, and keeps no pointer of its
// own between calls.
TTlmTable *WebHookRulesTable = nullptr;
TTlmTable *WebHooksTable = nullptr;

namespace
{

constexpr TLocalizedString sWhRules{u"Rules", u"Правила"};
constexpr TLocalizedString sWhError{u"Error", u"Ошибка"};
constexpr TLocalizedString sWhNotSent{u"Not sent: the program was closed",
                                      u"Не отправлено: программа завершила работу"};
constexpr TLocalizedString sWhDate{u"Date", u"Дата"};
constexpr TLocalizedString sWhTime{u"Time", u"Время"};
constexpr TLocalizedString sWhDevice{u"Device identifier", u"Идентификатор компьютера"};

constexpr TLocalizedString sWhMacroInOrigin{
    u"The web hook's address has a macro in its scheme, host or port: \"%1\". A value there "
    u"could send the call to another host; macros may stand only in the path and the "
    u"parameters.",
    u"В адресе WebHook макрос стоит в схеме, хосте или порте: \"%1\". Значение там могло бы "
    u"направить вызов на другой хост; макросы допустимы только в пути и параметрах адреса."};
constexpr TLocalizedString sWhNoOrigin{
    u"The web hook's address must start with its scheme (http or https) and host, as "
    u"\"https://host[:port]/…\" does: \"%1\".",
    u"Адрес WebHook должен начинаться со схемы (http или https) и хоста, как "
    u"\"https://хост[:порт]/…\": \"%1\"."};
// %1 is the origin of the filled address and %2 that of the rule; WebHookCallFault passes them in
// this order.
constexpr TLocalizedString sWhOtherOrigin{
    u"The web hook's call would go to %1, not to the host of its rule %2.",
    u"Вызов WebHook ушёл бы на %1, а не на хост своего правила %2."};
constexpr TLocalizedString sWhNotCalled{u"Not sent: %1", u"Не отправлено: %1"};

constexpr int kWhImage = 180;
constexpr int kWhImageSuccess = 37;
constexpr int kWhImageError = 7;

// The address, method, content type and body rows both tables share.
struct TWhCallFields {
    TTlmStringField *URL = nullptr;
    TTlmEnumField *Method = nullptr;
    TTlmStringField *ContentType = nullptr;
    TTlmMemoField *Content = nullptr;
};

// Adds the same four fields to the rules and to the history, with the same names and method
// numbers, so that a call's values can be copied from a rule into its history row unchanged.
TWhCallFields WhAddCallFields(TTlmTable *ATable, const QString &AURLDescription,
                              const QString &AContentDescription)
{
    TWhCallFields f;
    f.URL = ATable->AddStringField(QStringLiteral("URL"), QStringLiteral("Адрес"),
                                   {foRequired, foWebAddress, foWidthLong});
    f.URL->SetDescription(AURLDescription);
    f.Method = ATable->AddEnumField(QStringLiteral("Method"), QStringLiteral("Метод"),
                                    {foMinor, foRequired});
    // The number is what the processor copies and the sender tests: 1 is sent as POST, and any
    // other value as GET.
    f.Method->Enum().Add(0, -1, QStringLiteral("GET"));
    f.Method->Enum().Add(1, -1, QStringLiteral("POST"));
    f.ContentType = ATable->AddStringField(QStringLiteral("PostContentType"),
                                           QStringLiteral("content-type"),
                                           {foMinor, foTrimLeft, foTrimRight});
    f.ContentType->AddPredefinedValue(QStringLiteral("application/json"));
    f.ContentType->AddPredefinedValue(QStringLiteral("text/xml"));
    f.Content = ATable->AddMemoField(QStringLiteral("PostContent"), QStringLiteral("content"),
                                     {foMinor});
    if (!AContentDescription.isEmpty())
        f.Content->SetDescription(AContentDescription);
    return f;
}

// A rule as the processor reads it under the rules' read lock.
struct TWhRule {
    // The values are copies, so the calls can be built after the table's current record has moved
    // on and its lock is gone.
    TID ID;
    QString URL;
    int Method = 0;
    QString ContentType;
    QString Content;
};

} // namespace

// ---------------------------------------------------------------- encoding

QString WebUrlEncode(const QString &AValue)
{
    static const char hex[] = "0123456789ABCDEF";
    // The encoding works on UTF-8 bytes, not on characters, so one letter may give several
    // escapes: "я" is the bytes D1 8F and becomes "%D1%8F".
    const QByteArray bytes = AValue.toUtf8();
    QString result;
    // The longest possible result: each byte written as a percent sign and two digits.
    result.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // A plain char may be signed. Without the cast a byte such as 0xD1 would be negative, and
        // the shift below would index outside the digit table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            result += QLatin1Char(char(c));
        } else if (c == ' ') {
            // A plus sign in the value itself goes to the branch below and becomes "%2B", so the
            // reader can still tell it from a space.
            result += QLatin1Char('+');
        } else {
            result += QLatin1Char('%');
            // The high four bits come first, then the low four: "&" is 0x26 and gives "%26".
            result += QLatin1Char(hex[c >> 4]);
            result += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return result;
}

TWebHookEscaping WebHookEscapingOf(const QString &AContentType)
{
    // Parameters after the semicolon and the letter case do not matter: "Application/JSON;
    // charset=utf-8" is compared as "application/json".
    const QString media = AContentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    // The suffix covers the types built on JSON, such as "application/problem+json"; the XML test
    // below does the same with "+xml".
    if (media == u"application/json" || media == u"text/json" || media.endsWith(u"+json"))
        return wheJSON;
    if (media == u"text/xml" || media == u"application/xml" || media.endsWith(u"+xml"))
        return wheXML;
    if (media == u"application/x-www-form-urlencoded")
        return wheForm;
    // An empty or other type, such as "text/plain", has no escaping known here, so values go into
    // the body unchanged.
    return wheNone;
}

QString WebHookEscapeValue(TWebHookEscaping AEscaping, const QString &AValue)
{
    switch (AEscaping) {
    case wheXML:
        // Characters XML cannot carry (control characters but tab and line
        // breaks) are left out: a reference to one is no XML either.
        // An apostrophe too: the value may stand in an attribute in
        // apostrophes.
        return TXmlCodeWriter::StringToXmlString(XmlCarriableText(AValue))
            .replace(QLatin1Char('\''), QLatin1String("&apos;"));
    case wheForm:
        // Only the macro's value passes through here, so the "=" and "&" that the rule's own text
        // puts between the form's fields stay as they are.
        return WebUrlEncode(AValue);
    // Returns only the inside of a JSON string; the quotes around it belong to the rule's text.
    // Quotes, backslashes and control characters are escaped, and everything else, Cyrillic
    // letters included, is kept.
    case wheJSON: {
        QString result;
        result.reserve(AValue.size() + 8);
        for (const QChar c : AValue) {
            switch (c.unicode()) {
            case u'"': result += QLatin1String("\\\""); break;
            case u'\\': result += QLatin1String("\\\\"); break;
            case u'\b': result += QLatin1String("\\b"); break;
            case u'\f': result += QLatin1String("\\f"); break;
            case u'\n': result += QLatin1String("\\n"); break;
            case u'\r': result += QLatin1String("\\r"); break;
            case u'\t': result += QLatin1String("\\t"); break;
            default:
                if (c.unicode() < 0x20)
                    result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    result += c;
            }
        }
        return result;
    }
    case wheNone:
        break;
    }
    return AValue;
}

namespace
{

// The length of "scheme://" at the start of an address; 0 without one.
qsizetype WhSchemeLength(const QString &AURL)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch match = scheme.match(AURL);
    return match.hasMatch() ? match.capturedLength() : 0;
}

} // namespace

QString WebHookAddressOrigin(const QString &AURL)
{
    qsizetype end = WhSchemeLength(AURL);
    while (end < AURL.size() && AURL[end] != u'/' && AURL[end] != u'?' && AURL[end] != u'#')
        ++end;
    return AURL.left(end);
}

QString WebHookAddressFault(const QString &AURL)
{
    const QString origin = WebHookAddressOrigin(AURL);
    if (origin.contains(u'{') || origin.contains(u'}'))
        return FormatLocalizedString(sWhMacroInOrigin, {origin});
    // "scheme://" and a host written out: the calls read one to three
    // slashes after a scheme, and a host after them wherever it stands.
    // What follows the origin ("/", "?", "#" or nothing) ends the host
    // the calls read, whatever the values after it are.
    TWebOrigin read;
    const qsizetype schemeLength = WhSchemeLength(AURL);
    if (schemeLength == 0 || origin.size() == schemeLength ||
        !ReadWebOrigin(origin + u'/', read) || (read.Scheme != u"http" && read.Scheme != u"https"))
        return FormatLocalizedString(sWhNoOrigin, {AURL});
    return {};
}

QString WebHookCallFault(const QString &ARuleURL, const QString &ACallURL)
{
    // The rule's address is checked again at the time of the call, because a rule loaded from
    // storage has not passed the check in BeforePost.
    if (QString fault = WebHookAddressFault(ARuleURL); !fault.isEmpty())
        return fault;
    // A filled address the calls cannot read is sent nowhere: the call
    // fails with the reason the sender gives.
    TWebOrigin own, call;
    // The result needs no test: WebHookAddressFault has just read this same text successfully.
    ReadWebOrigin(WebHookAddressOrigin(ARuleURL) + u'/', own);
    if (ReadWebOrigin(ACallURL, call) && !(call == own))
        return FormatLocalizedString(sWhOtherOrigin, {call.Text(), own.Text()});
    return {};
}

// ---------------------------------------------------------------- rules

TWebHookRulesTable::TWebHookRulesTable()
{
    SetImageIndex(kWhImage);
}

void TWebHookRulesTable::Create()
{
    NeedModule(ModuleWebHooks);
    SetImageIndex(ImageIndexWithOver16(kWhImage, 172, locTopLeft));
    SetTableCaption(QStringLiteral("Правила вызова WebHook"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит правила вызова нотификаций WebHook по определенным событиям."));
    SetViewNodeCaption(LoadLocalizedString(sWhRules));
    SetTableUserAccessItemName(QStringLiteral("WebHooks"));
    // The service conditions of the base refer to the catalogue.
    LinkedTable(this, QStringLiteral("Services"));
    TCustomRulesTable::Create();
}

void TWebHookRulesTable::CreateMainFields()
{
    TCustomRulesTable::CreateMainFields();
    const TWhCallFields f = WhAddCallFields(
        this,
        QStringLiteral("Адрес страницы в интернете. Допустимо использование макросов для "
                       "передачи данных. Например, https://mysite.ru/hook.php?id={ID}"),
        QStringLiteral("Допустимо использование макросов для передачи данных."));
    FURL = f.URL;
    FMethod = f.Method;
    // A new rule calls its address with a GET until told otherwise.
    FMethod->SetNewRecordDefaultValue(TVariant(0));
    FPostContentType = f.ContentType;
    FPostContent = f.Content;
}

// Refuses a rule with a faulty address by throwing before the base class goes on with the post.
void TWebHookRulesTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    // A rule stored so before is read as it is: its calls are refused.
    if (!Loading())
        if (const QString fault = WebHookAddressFault(FURL->Value()); !fault.isEmpty())
            throw Exception(fault);
    TCustomRulesTable::BeforePost(AInsertingIndex, AEditingIndex);
}

// ---------------------------------------------------------------- history

TWebHooksTable::TWebHooksTable()
{
    SetImageIndex(kWhImage);
}

void TWebHooksTable::Create()
{
    NeedModule(ModuleWebHooks);
    SetImageIndex(kWhImage);
    SetImageIndex40(51);
    SetTableCaption(QStringLiteral("Вызовы WebHook"));
    SetTableDescription(QStringLiteral("Таблица содержит историю вызовов WebHook."));
    SetTableUserAccessItemName(QStringLiteral("WebHooks"));
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TWebHooksTable::CreateFields()
{
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    FState->SetMacro(QStringLiteral("STATE"));
    FState->Enum().Add(whsSuccess, kWhImageSuccess, QStringLiteral("Успешно"));
    FState->Enum().Add(whsError, kWhImageError, LoadLocalizedString(sWhError));
    // A new row takes the current date and time by itself, and the sender sets neither. They tell
    // when the row was written, not when the event fired, which is earlier if the call had to wait
    // in the queue.
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sWhDate),
                                  LoadLocalizedString(sWhTime), {foRequired, foFillNewByNow},
                                  {foFilter}, {foTimeFieldUseSeconds});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    FMachineID = AddStringField(QStringLiteral("MachineID"), LoadLocalizedString(sWhDevice),
                                {foMinor, foRequired});
    FMachineID->SetMacro(QStringLiteral("MID"));
    const TWhCallFields f =
        WhAddCallFields(this, QStringLiteral("Адрес страницы в интернете."), QString());
    FURL = f.URL;
    FMethod = f.Method;
    FPostContentType = f.ContentType;
    FPostContent = f.Content;
    FError = AddStringField(QStringLiteral("Error"), QStringLiteral("Ошибка"), {foHideByDefault});
    FStatusText = AddStringField(QStringLiteral("StatusText"), QStringLiteral("Состояние"),
                                 {foWidthLong, foNoStore});
    // Worked out from the state and the error and not stored. A success sets no text; a failure
    // shows its reason, or the general word for an error if the row has none.
    FStatusText->InitCalcByEvent({FState, FError}, [this] {
        if (FState->Value() != whsError)
            return;
        const QString error = FError->Value();
        FStatusText->SetValue(error.isEmpty() ? LoadLocalizedString(sWhError) : error);
    });
    SetDisplayNameField(FURL);
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

int TWebHooksTable::GetImageIndexEx(int AState)
{
    switch (AState) {
    case whsSuccess:
        return kWhImageSuccess;
    case whsError:
        return kWhImageError;
    default:
        // A value that is neither of the two states shows the table's own image.
        return ImageIndex();
    }
}

int TWebHooksTable::CurrentImageIndex()
{
    return GetImageIndexEx(FState->IsNull() ? 0 : FState->Value());
}

// ---------------------------------------------------------------- processor

int TWebHookProcessor::Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent,
                               const TID &ARuleID, TTriggerEventParams &AParams)
{
    LogInfo(ClassName() + QStringLiteral(".ProcessTriggerEvent: ") + AEvent->Caption());
    auto *rules = dynamic_cast<TWebHookRulesTable *>(WebHookRulesTable);
    if (!rules || !rules->Active())
        return 0;
    // The history is made by the first event while web hooks are on.
    auto *history = dynamic_cast<TWebHooksTable *>(ActiveTableOfVar(&WebHooksTable));
    if (!history)
        return 0;

    // The accepting rules in table order, read first: the calls follow once
    // the rules are no longer read.
    QList<TWhRule> accepted;
    // The record's fields can be read only while the table stands on that rule, so everything a
    // call needs is copied inside the callback. A rule without a method counts as GET.
    rules->ForEachAcceptingRule(AKind, AEvent, ARuleID, AParams, [&] {
        accepted.append({rules->Cur(), rules->URL()->Value(),
                         rules->Method()->IsNull() ? 0 : rules->Method()->Value(),
                         rules->PostContentType()->Value(), rules->PostContent()->Value()});
    });

    // Counts the calls handed over, refused ones included: a refused call is queued like the
    // others so that it gets its history row with the reason.
    int result = 0;
    // Filled once for the event and used for all the accepted rules.
    TMacros *macros = AParams.MacrosFilled();
    for (const TWhRule &rule : std::as_const(accepted)) {
        // The same value is escaped differently in the address and in the body. With a JSON
        // content type, the value say "hi" goes into the address as say+%22hi%22 and into the body
        // as say \"hi\".
        const TWebHookEscaping escaping = WebHookEscapingOf(rule.ContentType);
        TWebHookCall call;
        call.URL = macros->ReplaceMacrosInText(
            rule.URL, [](const QString &, QString &AValue) { AValue = WebUrlEncode(AValue); });
        call.Body = macros->ReplaceMacrosInText(
            rule.Content, [escaping](const QString &, QString &AValue) {
                AValue = WebHookEscapeValue(escaping, AValue);
            });
        call.Method = rule.Method;
        call.ContentType = rule.ContentType;
        // A value is percent-encoded: it cannot end the origin, so an origin
        // without a macro is the call's own; the filled address is read
        // again as the call reads it all the same.
        if (const QString fault = WebHookCallFault(rule.URL, call.URL); !fault.isEmpty())
            call.Refusal = FormatLocalizedString(sWhNotCalled, {fault});
        // Sent once the change that fired the event is made: not while its
        // transaction holds the tables, and never for a change taken back.
        history->DataBase()->RunAfterCommit(
            [call] { TWebHookSender::Instance().Queue(call); });
        ++result;
    }
    return result;
}

// ---------------------------------------------------------------- the sender

namespace
{

// One call made: whether it succeeded, else its reason on one line.
void WhMakeCall(const TWebHookCall &ACall, bool &ASuccess, QString &AError)
{
    ASuccess = false;
    AError.clear();
    // Failures are turned into a text here, since an exception that left the worker's thread
    // function would end the whole program.
    try {
        // A refusal takes the path of a failed call, so it is logged and reaches the history in
        // the same way, but nothing is sent.
        if (!ACall.Refusal.isEmpty())
            throw EWebError(ACall.Refusal);
        // A content type is a header line: a line break in it would start a
        // header of its own.
        for (const QChar c : ACall.ContentType)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                throw EWebError(QStringLiteral("Недопустимый символ в content-type: ") +
                                ACall.ContentType.simplified());
        // The body and the content type go out only with a POST. A false result brings no reason
        // with it, so the general word for an error is used.
        ASuccess = ACall.Method == 1 ? TWeb::Post(ACall.URL, ACall.ContentType, ACall.Body)
                                     : TWeb::Get(ACall.URL);
        if (!ASuccess)
            AError = LoadLocalizedString(sWhError);
    } catch (const Exception &E) {
        LogException(E);
        AError = E.Message();
        ASuccess = false;
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("TWebHookSender.Call"), E);
        AError = ExceptionText(E);
        ASuccess = false;
    }
    AError.replace(QLatin1String("\r\n"), QLatin1String(" "));
}

} // namespace

// What the worker shares with the callers of the sender. Lock guards Queue and BrokenOff; BreakOff
// is atomic because the worker also reads it without the lock, after each call.
struct TWebHookSender::TState {
    struct TBrokenOff {
        TWebHookCall Call;
        bool Success = false;
        QString Error;
    };
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TWebHookCall> Queue;
    // The call under way when the session ended, with what it came to.
    std::optional<TBrokenOff> BrokenOff;
    // Started by the first call queued and joined in Finish. After the join it is no longer
    // joinable, which is how Queue knows to start a new one.
    std::thread Worker;
    std::atomic<bool> BreakOff{false};
};

TWebHookSender &TWebHookSender::Instance()
{
    // Never freed: its worker may still wait at the very end of the run.
    static TWebHookSender *sender = new TWebHookSender();
    return *sender;
}

TWebHookSender::TState &TWebHookSender::State()
{
    // Never freed either: the worker keeps a reference to it for as long as it runs.
    static TState *state = new TState();
    return *state;
}

void TWebHookSender::Queue(const TWebHookCall &ACall)
{
    // Only the part before "?" is logged, which keeps the values filled into the parameters out of
    // the log.
    LogInfo(QStringLiteral("TWebHookSender.Queue ") + ACall.URL.section(u'?', 0, 0));
    // Counted before the call is handed over, because Written takes it off again, and on the
    // worker's path that may happen at any time after.
    ++FPending;
    if (!QCoreApplication::instance()) {
        // No event loop to come back to: the call is made here.
        bool success = false;
        QString error;
        WhMakeCall(ACall, success, error);
        Written(ACall, success, error);
        return;
    }
    TState &state = State();
    {
        std::lock_guard lock(state.Lock);
        state.Queue.push_back(ACall);
        // Tested under the lock, so two callers cannot both start a worker. The new thread takes
        // the same lock first, and so finds the call already in the queue.
        if (!state.Worker.joinable())
            state.Worker = std::thread([this] { Run(); });
    }
    // Done after the lock is released, so that the woken worker does not run straight into it.
    state.Wake.notify_one();
}

void TWebHookSender::Run()
{
    TState &state = State();
    // Lives as long as the loop, so the flag is in force for each web call made below.
    TWebBreakOffScope breakOff(state.BreakOff);
    for (;;) {
        TWebHookCall call;
        {
            std::unique_lock lock(state.Lock);
            // The condition is tested before sleeping and again after each wake-up, so a
            // notification sent early or a wake-up without a cause does no harm.
            state.Wake.wait(lock, [&] { return !state.Queue.empty() || state.BreakOff.load(); });
            // Tested before the queue is touched: calls still waiting stay there for Finish, which
            // records them as not sent.
            if (state.BreakOff.load())
                return;
            // Taken out under the lock, but made after it is released: a slow address then holds
            // up neither Queue nor Finish at the lock.
            call = state.Queue.front();
            state.Queue.pop_front();
        }
        bool success = false;
        QString error;
        WhMakeCall(call, success, error);
        // Finish is ending the worker, so the outcome is left for it to write after the join
        // instead of being posted.
        if (state.BreakOff.load()) {
            std::lock_guard lock(state.Lock);
            state.BrokenOff = TState::TBrokenOff{call, success, error};
            return;
        }
        // The table is written on the application object's thread, not on this one. The values are
        // captured by copy, since the next turn of the loop has its own.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, call, success, error] { Written(call, success, error); },
            Qt::QueuedConnection);
    }
}

void TWebHookSender::Written(const TWebHookCall &ACall, bool ASuccess, const QString &AError)
{
    // Taken off before anything can fail, so a call whose row could not be written does not keep
    // WaitIdle waiting. The test keeps the count from falling below zero.
    if (FPending > 0)
        --FPending;
    auto *history = dynamic_cast<TWebHooksTable *>(ActiveTableOfVar(&WebHooksTable));
    // Without the history table the outcome goes only to the log, again without the address's
    // parameters.
    if (!history) {
        LogWarning(QStringLiteral("TWebHookSender.NoHistory ") + ACall.URL.section(u'?', 0, 0));
        return;
    }
    try {
        RunAtomicTransaction(history->DataBase(), etpNormal, [&] {
            TTableUpdateLock lock(history, true);
            AppendPosted(history, [&] {
                history->MachineID()->SetValue(ApplicationSession()->MachineID());
                history->URL()->SetValue(ACall.URL);
                history->Method()->SetValue(ACall.Method);
                history->PostContentType()->SetValue(ACall.ContentType);
                history->PostContent()->SetValue(ACall.Body);
                history->State()->SetValue(ASuccess ? TWebHooksTable::whsSuccess
                                                    : TWebHooksTable::whsError);
                history->Error()->SetValue(AError);
            });
        });
    } catch (const std::exception &E) {
        // A failed write loses only this row. It is logged and not passed on, because the callers
        // are the event loop and Finish, which still has other rows to write.
        LogErrorEx(QStringLiteral("TWebHookSender.Written"), E);
    }
}

bool TWebHookSender::WaitIdle(int AMSecs)
{
    QElapsedTimer timer;
    timer.start();
    // Only the rows of the calls are written meanwhile: nothing else of the
    // program runs from here.
    while (FPending > 0 && QCoreApplication::instance()) {
        // The worker's outcomes arrive as MetaCall events of the application object, and sending
        // them here runs Written while the caller waits. Qt requires this on the thread of that
        // object.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        // Tested after the events are sent, so even a limit of 0 writes the outcomes that are
        // already there. An empty count leaves at once, without another sleep.
        if (FPending == 0 || timer.elapsed() >= AMSecs)
            break;
        QThread::msleep(10);
    }
    return FPending == 0;
}

// Ends the worker in a fixed order: wait, raise the flag, join, write what was posted, then write
// what is left. After it the sender can be used again.
void TWebHookSender::Finish(int AMSecs)
{
    // The answer is not needed: calls that did not end in time are dealt with below.
    WaitIdle(AMSecs);
    TState &state = State();
    {
        // The flag is atomic, yet it is set under the lock. Otherwise the worker could find it
        // false, miss the notification and only then go to sleep, and the join would never return.
        std::lock_guard lock(state.Lock);
        state.BreakOff = true;
    }
    state.Wake.notify_all();
    // Not joinable if no call was ever queued. Otherwise this waits until the call under way has
    // come to an end.
    if (state.Worker.joinable())
        state.Worker.join();
    // An outcome posted just before the flag was raised is still waiting as an event. After the
    // join no more can come, so sending once is enough.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    // The calls left get their rows too, as failures: the history never
    // loses an event that was to be told.
    std::optional<TState::TBrokenOff> brokenOff;
    std::deque<TWebHookCall> left;
    {
        // Swapped into local variables so that the rows are written without holding the lock.
        std::lock_guard lock(state.Lock);
        brokenOff.swap(state.BrokenOff);
        left.swap(state.Queue);
        // Lowered again, or a worker started by a later call would return at once and leave its
        // queue untouched.
        state.BreakOff = false;
    }
    if (!left.empty())
        LogWarning(QStringLiteral("TWebHookSender.NotSent %1").arg(left.size()));
    // Written before the calls left, as it was queued ahead of them; its own outcome is kept, even
    // a success.
    if (brokenOff)
        Written(brokenOff->Call, brokenOff->Success, brokenOff->Error);
    for (const TWebHookCall &call : left)
        Written(call, false, LoadLocalizedString(sWhNotSent));
    // Nothing is under way any more, so the count starts afresh for whatever is queued next.
    FPending = 0;
}

// ---------------------------------------------------------------- registration

void RegisterWebHooks()
{
    // Looked up at each call, apart from the flag below, so a repeated call adds the processor
    // only if it is not there.
    if (!FindTriggerProcessor<TWebHookProcessor>())
        RegisterTriggerProcessor<TWebHookProcessor>();
    // Keeps a repeated call from adding the module and the two tables a second time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleWebHooks, 890, kWhImage, QStringLiteral("Нотификации WebHook"),
        QStringLiteral("Расширение возможностей системы: автоматическое обращение к "
                       "web-страницам по настроенным правилам при возникновении событий в "
                       "программе."),
        QStringLiteral("webhooks"), {}, &WebHooksTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&WebHookRulesTable, TableCreatorOf<TWebHookRulesTable>(), etoAllowImport,
                    QStringLiteral("WebHookRules"), QStringLiteral("W7"));
    // The history of the hooks' calls: made when first shown or first written.
    descriptors
        .Add(&WebHooksTable, TableCreatorOf<TWebHooksTable>(),
             TTlmTableOptions(etoAllowTune) | etoArchiving | etoEditByUniForm,
             QStringLiteral("WebHooks"), QStringLiteral("W5"))
        ->SetMadeOnFirstNeed()
        ->NeedModule(ModuleWebHooks);
}
