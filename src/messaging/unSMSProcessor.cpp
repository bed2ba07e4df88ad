/*
 * Connects the SMS channel to the common sending core. Settings are read through Value, and the
 * one under key "54" selects both the sender thread and the list of settings that must be filled.
 * The template, macro and contact methods work on the current records of the channel's tables, so
 * the caller positions those first. The end of the code registers the processors of both the SMS
 * and the e-mail channel and gives access to them.
 */
#include "messaging/unSMSProcessor.h"

#include "base/process/cuLog.h"
#include "base/values/cuPhoneText.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "messaging/gateways/unSMSGatewayThreads.h"
#include "messaging/unEmailProcessor.h"
#include "messaging/unMessaging.h"
#include "messaging/unSMS.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unGeneralValues.h"

#include <QPointer>

namespace
{

// Built on first use, so a dialog can be installed at any moment of the start; the function is
// empty until then.
TSMSTaskDialog &SMSTaskDialog()
{
    static TSMSTaskDialog dialog;
    return dialog;
}

// A QPointer turns null when its object is deleted, so SMSProcessor() then returns null instead of
// a dangling pointer.
QPointer<TSMSProcessor> &TheSMSProcessor()
{
    static QPointer<TSMSProcessor> processor;
    return processor;
}

QPointer<TEmailProcessor> &TheEmailProcessor()
{
    static QPointer<TEmailProcessor> processor;
    return processor;
}

} // namespace

void SetSMSTaskDialog(TSMSTaskDialog ADialog)
{
    SMSTaskDialog() = std::move(ADialog);
}

QStringList SMSGatewayRequiredValues(const QString &AService)
{
    struct TGatewayValues {
        const char16_t *Service;
        std::initializer_list<const char16_t *> Values;
    };
    // Being static, the table also keeps alive the arrays behind its initializer lists.
    static const TGatewayValues gateways[] = {
        {u"VirIzorir", {u"51", u"50", u"52"}},
        {u"SMSRU", {u"53"}},
        {u"P1SMS2", {u"60"}},
        {u"IQSMS", {u"68", u"69"}},
        {u"wappi", {u"79", u"80"}},
        {u"GreenApi", {u"104", u"105"}},
        // The keys its sender reads.
        {u"Zadarma", {u"73", u"74"}},
    };
    QStringList result;
    // The comparison is exact, including case: "wappi" gives "79" and "80", while "Wappi" would
    // fall through to "57" and "58".
    for (const TGatewayValues &gateway : gateways)
        if (AService == QStringView(gateway.Service)) {
            for (const char16_t *value : gateway.Values)
                result << QString::fromUtf16(value);
            return result;
        }
    return {QStringLiteral("57"), QStringLiteral("58")};
}

QString SMSContactOfPhone(TTlmPhoneField *APhone)
{
    if (!APhone || APhone->IsNull())
        return QString();
    // The digits are taken from the displayed text of the phone, not from its stored value.
    return PhoneToDigits(APhone->AsDisplayText());
}

// ---------------------------------------------------------------- processor

TSMSProcessor::TSMSProcessor()
    : TMessagingSenderProcessor(
          {&SMSTemplatesTable, &SMSRulesTable, &SMSTasksTable, &SMSRecipientsTable})
{
}

TSMSProcessor::~TSMSProcessor() = default;

QString TSMSProcessor::Value(const QString &AKey) const
{
    // An installed function replaces the general values completely: an empty answer from it is not
    // looked up again in the table.
    if (FValues)
        return FValues(AKey);
    TGeneralValuesTable *values = GeneralValues();
    return values ? values->GetValues(AKey) : QString();
}

TMessagingSenderThread *TSMSProcessor::CreateSenderThread()
{
    // The gateway name is read once, here, so a changed "54" takes effect with the next thread.
    // The callback captures this processor, which must therefore outlive its use by the thread.
    // The caller receives a raw pointer and with it the ownership.
    return CreateSMSGatewayThread(Value(QStringLiteral("54")), &Log(),
                                  [this](const QString &AKey) { return Value(AKey); })
        .release();
}

QString TSMSProcessor::CheckParams()
{
    // A problem found by the base class is reported first. After that one empty value is enough:
    // with "IQSMS", a filled "68" and an empty "69" give the message.
    const QString base = TMessagingSenderProcessor::CheckParams();
    if (!base.isEmpty())
        return base;
    for (const QString &key : SMSGatewayRequiredValues(Value(QStringLiteral("54"))))
        if (Value(key).isEmpty())
            return QStringLiteral("Задайте настройки отправки сообщений");
    return QString();
}

void TSMSProcessor::AddTaskByEventInDialog(TTriggerEvent *, TTriggerEventParams &AParams,
                                           const TID &ATemplate, bool, const TIDs &APersons, bool,
                                           bool)
{
    LogInfo(QStringLiteral("SMSProcessor.AddTaskByEventInDialog"));
    if (!SMSTaskDialog()) {
        LogWarning(QStringLiteral("SMSProcessor.AddTaskByEventInDialog: no task dialog"));
        return;
    }
    // The dialog gets only the parameters, the template and the persons; the event and the three
    // flags have no effect in this channel.
    SMSTaskDialog()(MessagingTaskDialogParamsOf(AParams, ATemplate, APersons, false));
}

void TSMSProcessor::ApplyMacrosForCurrentTask(TMacros *AMacros)
{
    TMessagingTasksTable *tasks = TasksTable();
    // Replaces the body in place, so the template must be applied before; applying it afterwards
    // would bring the unreplaced macros back.
    tasks->Body()->SetValue(AMacros->ReplaceMacrosInText(tasks->Body()->Value()));
}

void TSMSProcessor::ApplyTemplateForCurrentTask()
{
    TasksTable()->Body()->SetValue(TemplatesTable()->Body()->Value());
}

void TSMSProcessor::SetRecipientContactFromPerson(TTlmTable *APersonsTable)
{
    // A table of another class or without a phone field leaves the contact unchanged, whereas an
    // empty phone overwrites it with an empty contact.
    auto *persons = dynamic_cast<TCustomPersonsTable *>(APersonsTable);
    if (persons && persons->Phone())
        RecipientsTable()->Contact()->SetValue(SMSContactOfPhone(persons->Phone()));
}

void TSMSProcessor::SetRecipientContact(const QString &, const QString &APhone)
{
    // Stored exactly as given, without the reduction to digits that a person's phone goes through.
    RecipientsTable()->Contact()->SetValue(APhone);
}

// ------------------------------------------------------------- the channels

void RegisterMessagingProcessors()
{
    // Each channel is checked separately, so a repeated call registers only a processor that is
    // missing or has been freed.
    if (!TheSMSProcessor())
        TheSMSProcessor() = RegisterTriggerProcessor<TSMSProcessor>();
    if (!TheEmailProcessor())
        TheEmailProcessor() = RegisterTriggerProcessor<TEmailProcessor>();
}

TSMSProcessor *SMSProcessor()
{
    return TheSMSProcessor().data();
}

TEmailProcessor *EmailProcessor()
{
    return TheEmailProcessor().data();
}
