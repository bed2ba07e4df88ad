#pragma once
// The common base of every rules table (message rules, task rules, promo-code
// rules, web hooks): a rule names a trigger event by number, how it may be
// called (automatically and by hand, or by hand only), time shifts, and
// conditions (a formula over the event's source record, services present,
// pre-payment and payment state). A trigger processor walks its rules table
// and asks CurrentAcceptTriggerEvent of each rule.
#include "engine/tables/unTlmPeriodTables.h"
#include "engine/services/unTriggerEvents.h"

#include <functional>

class TTlmBooleanField;
class TTlmEnumField;
class TTlmFormulaField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmRefsField;
class TTlmStringField;
class TTlmTimeField;

// The amounts of an order-like record that the payment conditions compare.
struct TRuleOrderAmounts {
    double PrePay = 0;
    double Cost = 0;
    double Paid = 0;
};

class TCustomRulesTable : public TTlmTableWithPeriodRecords
{
public:
    // The process kinds of a rule.
    enum : int { rpkAutomaticAndManual = 0, rpkManualOnly = 1 };
    // The values of the yes-no conditions.
    enum : int { rcYes = 1, rcNo = 2 };

    QString ClassName() const override { return QStringLiteral("TCustomRulesTable"); }

    TTlmIntegerField *Event() const { return FEvent; }
    TTlmStringField *EventName() const { return FEventName; }
    TTlmEnumField *ProcessKind() const { return FProcessKind; }
    TTlmBooleanField *Enabled() const { return FEnabled; }
    TTlmIntegerField *DayDelta() const { return FDayDelta; }
    TTlmTimeField *ExactTime() const { return FExactTime; }
    TTlmIntegerField *TimeDeltaMinutes() const { return FTimeDeltaMinutes; }
    TTlmFormulaField *Formula() const { return FFormula; }
    // nullptr when the database has no services table.
    TTlmLookupField *HasService() const { return FHasService; }
    TTlmRefsField *HasServiceMarks() const { return FHasServiceMarks; }
    TTlmEnumField *HasPrePay() const { return FHasPrePay; }
    TTlmEnumField *PrePayState() const { return FPrePayState; }
    TTlmEnumField *PayState() const { return FPayState; }

    // Whether the current rule applies to the event: its event and process
    // kind, actual today, its formula over the source record, the services
    // and the pre-payment and payment states (each only when set).
    bool CurrentAcceptTriggerEvent(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent,
                                   TTriggerEventParams &AParams);
    // Under a read lock, calls AProc with every rule current (only ARuleID
    // when given) that accepts the event.
    void ForEachAcceptingRule(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent,
                              const TID &ARuleID, TTriggerEventParams &AParams,
                              const std::function<void()> &AProc);
    // The amount of the services found in the event's parameters; 0 here,
    // the order rules tables count their lines.
    virtual double GetServicesAmountInParams(const TIDs &AServices, TTriggerEventParams &AParams)
    {
        return 0;
    }
    // Logs "FindServicesInParams " + 1 or 0.
    bool FindServicesInParams(const TIDs &AServices, TTriggerEventParams &AParams);

    // The table's image, grey for a rule run by hand only.
    int GetImageIndexEx(bool AEnabled);
    int CurrentImageIndex() override;

    // How the payment conditions read an order-like source record (the
    // orders unit installs it): False when the table is not order-like.
    using TOrderAmountsReader =
        std::function<bool(TTlmTable *ATable, const TID &ARecord, TRuleOrderAmounts &AAmounts)>;
    static void SetOrderAmountsReader(TOrderAmountsReader AReader);

protected:
    // The base's fields, then CreateMainFields, CreateAdditFields, the sort.
    void CreateGeneralFields() override;
    // "Event" and "EventName".
    virtual void CreateMainFields();
    // "ProcessKind" to "PayState".
    virtual void CreateAdditFields();

    TTlmIntegerField *FEvent = nullptr;
    TTlmStringField *FEventName = nullptr;
    TTlmEnumField *FProcessKind = nullptr;
    TTlmBooleanField *FEnabled = nullptr;
    TTlmIntegerField *FDayDelta = nullptr;
    TTlmTimeField *FExactTime = nullptr;
    TTlmIntegerField *FTimeDeltaMinutes = nullptr;
    TTlmFormulaField *FFormula = nullptr;
    TTlmLookupField *FHasService = nullptr;
    TTlmRefsField *FHasServiceMarks = nullptr;
    TTlmEnumField *FHasPrePay = nullptr;
    TTlmEnumField *FPrePayState = nullptr;
    TTlmEnumField *FPayState = nullptr;

private:
    bool FormulaAccepts(TTriggerEventParams &AParams);
    bool PaymentsAccept(TTriggerEventParams &AParams);
};

class TCustomRulesWithBackgroundModeTable : public TCustomRulesTable
{
public:
    QString ClassName() const override
    {
        return QStringLiteral("TCustomRulesWithBackgroundModeTable");
    }
    TTlmBooleanField *BackgroundMode() const { return FBackgroundMode; }

protected:
    void CreateAdditFields() override;

private:
    TTlmBooleanField *FBackgroundMode = nullptr;
};
