#pragma once
// Web hooks: rules that call an address of the customer's choice when a
// trigger event fires, and the history of every call. A rule names the
// event, its conditions, the address and, for a POST, the content type and
// the body; macros of the event's record in the address and the body are
// filled at call time, each value encoded for where it goes (percent
// encoding in the address, JSON or XML escaping in the body by the content
// type). A macro value is inserted once: a value holding macro text or
// braces arrives as it is. The scheme, host and port of a call are those
// the rule's address names before values are put in, written out as
// "scheme://host[:port]": a macro in that part (where a value's "." would
// make another host) or an address the calls would read otherwise is
// refused when the rule is saved, and a call of a rule stored so is refused
// with its reason, sent nowhere.
//
//   RegisterWebHooks(); // the module, the two tables and the processor
#include "engine/services/unCustomRulesTable.h"

class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmMemoField;
class TTlmStringField;

// The module of the web hooks.
constexpr int ModuleWebHooks = 32778;

// How a macro value is escaped in a web hook's body.
enum TWebHookEscaping : int {
    wheNone = 0,
    wheJSON = 1,
    wheXML = 2,
    wheForm = 3,
};

// The percent encoding of a value in an address: A-Z, a-z, 0-9 and
// ! $ ' ( ) * - . _ pass, a space becomes "+", every other character ("@"
// too) is "%" and two upper-case hexadecimal digits per byte of its UTF-8
// form.
QString WebUrlEncode(const QString &AValue);
// The escaping of a body by its content type: the media type without its
// parameters, letter case ignored ("application/json; charset=utf-8" is
// JSON). JSON: "application/json", "text/json" and every "…+json"; XML:
// "text/xml", "application/xml" and every "…+xml"; a form:
// "application/x-www-form-urlencoded".
TWebHookEscaping WebHookEscapingOf(const QString &AContentType);
// A value escaped for a JSON string (quote, backslash and every control
// character as RFC 8259 asks), for XML text or an attribute (quote,
// apostrophe, ampersand, less-than and greater-than as entities, tab and
// line breaks as character references, other control characters left out),
// or percent-encoded for a form (WebUrlEncode); unchanged for wheNone.
QString WebHookEscapeValue(TWebHookEscaping AEscaping, const QString &AValue);
// The part of an address that names its scheme, user, host and port: up to
// the first "/", "?" or "#" after "scheme://", from the start in an address
// without a scheme.
QString WebHookAddressOrigin(const QString &AURL);
// Why a rule's address may not be saved or called; empty when it may. A
// rule's address names its scheme, host and port before its first macro:
// it starts with "scheme://host[:port]" written out (no brace there, where
// a macro or a condition would let a value choose the host), which the
// calls read (ReadWebOrigin) as a host. Any other address is refused: an
// address without "//" or with three slashes after its scheme, which the
// calls read as naming a host after them, as much as one without a scheme.
QString WebHookAddressFault(const QString &AURL);
// Why a call filled from a rule's address may not be sent: the rule's
// fault, or the filled address read (ReadWebOrigin) as going elsewhere
// than the rule's own origin; empty when it may (an address the calls
// cannot read at all is sent nowhere: its call fails with the sender's
// reason).
QString WebHookCallFault(const QString &ARuleURL, const QString &ACallURL);

class TWebHookRulesTable : public TCustomRulesTable
{
public:
    TWebHookRulesTable();
    QString ClassName() const override { return QStringLiteral("TWebHookRulesTable"); }

    TTlmStringField *URL() const { return FURL; }
    TTlmEnumField *Method() const { return FMethod; }
    TTlmStringField *PostContentType() const { return FPostContentType; }
    TTlmMemoField *PostContent() const { return FPostContent; }

protected:
    void Create() override;
    void CreateMainFields() override;
    // Refuses an address with a fault (WebHookAddressFault), but for a
    // record read as it was stored.
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    TTlmStringField *FURL = nullptr;
    TTlmEnumField *FMethod = nullptr;
    TTlmStringField *FPostContentType = nullptr;
    TTlmMemoField *FPostContent = nullptr;
};

class TWebHooksTable : public TTlmTable
{
public:
    TWebHooksTable();
    QString ClassName() const override { return QStringLiteral("TWebHooksTable"); }

    // The states of a call.
    enum : int { whsSuccess = 1, whsError = 2 };

    TTlmEnumField *State() const { return FState; }
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmStringField *MachineID() const { return FMachineID; }
    TTlmStringField *URL() const { return FURL; }
    TTlmEnumField *Method() const { return FMethod; }
    TTlmStringField *PostContentType() const { return FPostContentType; }
    TTlmMemoField *PostContent() const { return FPostContent; }
    TTlmStringField *Error() const { return FError; }
    TTlmStringField *StatusText() const { return FStatusText; }

    // 37 for a successful call, 7 for a failed one, the table's otherwise.
    int GetImageIndexEx(int AState);
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmEnumField *FState = nullptr;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmStringField *FMachineID = nullptr;
    TTlmStringField *FURL = nullptr;
    TTlmEnumField *FMethod = nullptr;
    TTlmStringField *FPostContentType = nullptr;
    TTlmMemoField *FPostContent = nullptr;
    TTlmStringField *FError = nullptr;
    TTlmStringField *FStatusText = nullptr;
};

// Fills the address and the body of each rule that accepts a fired event
// (from the event's record, as it is now) and hands the calls to the sender
// once the transaction that fired the event is committed; a change taken
// back takes its calls with it.
class TWebHookProcessor : public TTriggerProcessor
{
public:
    QString ClassName() const { return QStringLiteral("TWebHookProcessor"); }
    // The number of calls queued; 0 while the module is off.
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                TTriggerEventParams &AParams) override;
};

// One call of a rule, its macros filled.
struct TWebHookCall {
    QString URL;
    int Method = 0; // 0 GET, 1 POST
    QString ContentType;
    QString Body;
    // Why the call is not made (nothing is sent, its row tells this);
    // empty for a call to make.
    QString Refusal;
};

// Makes the web hooks' calls one after another on a worker thread of its
// own, so that no address, however slow, holds up the desk; the history row
// of each call is written on the main thread once the call is over
// (succeeded, or failed with its reason). The queue lives in memory: calls
// not made when the session ends are broken off and get their rows as
// failures ("Не отправлено: программа завершила работу").
//
//   TWebHookSender::Instance().Queue(call);   // main thread
class TWebHookSender
{
public:
    static TWebHookSender &Instance();

    void Queue(const TWebHookCall &ACall);
    // Calls queued or under way whose row is not written yet.
    int Pending() const { return FPending; }
    // Handles the events of the main thread until every queued call has its
    // row or AMSecs have passed; whether every call has its row.
    bool WaitIdle(int AMSecs);
    // The end of a session: WaitIdle(AMSecs), then the calls left are broken
    // off and written as failed.
    void Finish(int AMSecs);

private:
    TWebHookSender() = default;
    void Run();
    void Written(const TWebHookCall &ACall, bool ASuccess, const QString &AError);

    struct TState;
    TState &State();
    int FPending = 0; // main thread only
};

extern TTlmTable *WebHookRulesTable;
extern TTlmTable *WebHooksTable;

// Registers the module, the two tables and the processor (once).
void RegisterWebHooks();
