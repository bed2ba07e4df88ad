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
#include "model/settings/unModuleDescriptors.h"

TTlmTable *WebHookRulesTable = nullptr;
TTlmTable *WebHooksTable = nullptr;

namespace
{

constexpr TLocalizedString sWhRules{u"Rules", u"Правила"};
constexpr TLocalizedString sWhError{u"Error", u"Ошибка"};
constexpr TLocalizedString sWhDate{u"Date", u"Дата"};
constexpr TLocalizedString sWhTime{u"Time", u"Время"};
constexpr TLocalizedString sWhDevice{u"Device identifier", u"Идентификатор компьютера"};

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

TWhCallFields WhAddCallFields(TTlmTable *ATable, const QString &AURLDescription,
                              const QString &AContentDescription)
{
    TWhCallFields f;
    f.URL = ATable->AddStringField(QStringLiteral("URL"), QStringLiteral("Адрес"),
                                   {foRequired, foWebAddress, foWidthLong});
    f.URL->SetDescription(AURLDescription);
    f.Method = ATable->AddEnumField(QStringLiteral("Method"), QStringLiteral("Метод"),
                                    {foMinor, foRequired});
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
    const QByteArray bytes = AValue.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' ||
            c == '.' || c == '_' || c == '@') {
            result += QLatin1Char(char(c));
        } else if (c == ' ') {
            result += QLatin1Char('+');
        } else {
            result += QLatin1Char('%');
            result += QLatin1Char(hex[c >> 4]);
            result += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return result;
}

TWebHookEscaping WebHookEscapingOf(const QString &AContentType)
{
    const QString media = AContentType.section(QLatin1Char(';'), 0, 0).trimmed();
    if (media.compare(QLatin1String("application/json"), Qt::CaseInsensitive) == 0)
        return wheJSON;
    if (media.compare(QLatin1String("text/xml"), Qt::CaseInsensitive) == 0)
        return wheXML;
    return wheNone;
}

QString WebHookEscapeValue(TWebHookEscaping AEscaping, const QString &AValue)
{
    switch (AEscaping) {
    case wheXML:
        // Characters XML cannot carry (control characters but tab and line
        // breaks) are left out: a reference to one is no XML either.
        return TXmlCodeWriter::StringToXmlString(XmlCarriableText(AValue));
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

    // The accepting rules in table order, read first: the calls and the
    // history rows follow once the rules are no longer read.
    QList<TWhRule> accepted;
    rules->ForEachAcceptingRule(AKind, AEvent, ARuleID, AParams, [&] {
        accepted.append({rules->Cur(), rules->URL()->Value(),
                         rules->Method()->IsNull() ? 0 : rules->Method()->Value(),
                         rules->PostContentType()->Value(), rules->PostContent()->Value()});
    });

    int result = 0;
    TMacros *macros = AParams.MacrosFilled();
    for (const TWhRule &rule : std::as_const(accepted)) {
        const TWebHookEscaping escaping = WebHookEscapingOf(rule.ContentType);
        const QString url = macros->ReplaceMacrosInText(
            rule.URL, [](const QString &, QString &AValue) { AValue = WebUrlEncode(AValue); });
        const QString body = macros->ReplaceMacrosInText(
            rule.Content, [escaping](const QString &, QString &AValue) {
                AValue = WebHookEscapeValue(escaping, AValue);
            });
        bool success = false;
        QString error;
        try {
            // A content type is a header line: a line break in it would
            // start a header of its own.
            for (const QChar c : rule.ContentType)
                if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                    throw EWebError(QStringLiteral("Недопустимый символ в content-type: ") +
                                    rule.ContentType.simplified());
            success = rule.Method == 1 ? TWeb::Post(url, rule.ContentType, body) : TWeb::Get(url);
            if (!success)
                error = LoadLocalizedString(sWhError);
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &E) {
            LogException(E);
            error = E.Message();
            error.replace(QLatin1String("\r\n"), QLatin1String(" "));
            success = false;
        }
        {
            TTableUpdateLock lock(history, true);
            AppendPosted(history, [&] {
                history->MachineID()->SetValue(ApplicationSession()->MachineID());
                history->URL()->SetValue(url);
                history->Method()->SetValue(rule.Method);
                history->PostContentType()->SetValue(rule.ContentType);
                history->PostContent()->SetValue(body);
                history->State()->SetValue(success ? TWebHooksTable::whsSuccess
                                                   : TWebHooksTable::whsError);
                history->Error()->SetValue(error);
            });
        }
        ++result;
    }
    return result;
}

// ---------------------------------------------------------------- registration

void RegisterWebHooks()
{
    if (!FindTriggerProcessor<TWebHookProcessor>())
        RegisterTriggerProcessor<TWebHookProcessor>();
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
