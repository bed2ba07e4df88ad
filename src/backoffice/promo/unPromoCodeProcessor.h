#pragma once
// Promo codes made by rules: when a trigger event fires, every generation
// rule that accepts it makes codes from one of its templates (as many as the
// rule's count mode asks) and then fires its own event, "Сгенерированы
// промокоды автоматически по событию", with the macro "NEWPROMOCODES" holding
// the new codes, so that a messaging rule can send them to the guest.
//
// While the processor generates it is not handed its own event again: a rule
// that answers that event generates once per event instead of without end.
// Every other processor still gets it.
//
//   RegisterPromoCodeProcessor();   // at start, with the back office
#include "base/values/cuID.h"
#include "engine/services/unTriggerEvents.h"

#include <functional>

class TTlmTable;

constexpr int TriggerPromoCodesGenerated = 470;

class TPromoCodeProcessor : public TTriggerProcessor
{
public:
    ~TPromoCodeProcessor() override;
    QString ClassName() const { return QStringLiteral("TPromoCodeProcessor"); }

    // The number of rules that accepted the event and were carried out.
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                TTriggerEventParams &AParams) override;
    // The event of the codes it makes is for the others.
    bool HearsOwnEvents() const override { return false; }
    // Whether the processor is making codes right now.
    bool Generating() const { return FGenerating > 0; }

private:
    // The codes of one accepted rule from one template, then the event of
    // the new codes.
    void GeneratePromoCodes(TTriggerEventParams &AParams, const TID &ATemplate, int ACount);

    int FGenerating = 0;
};

// The template picker of a rule naming none or several templates: ALimit
// empty means every template. True with the template chosen; tests replace
// it, an empty function restores the record picker.
using TPromoCodeTemplatePicker =
    std::function<bool(const QString &ACaption, TTlmTable *ATemplates, const TIDs &ALimit, TID &AChosen)>;
void SetPromoCodeTemplatePicker(TPromoCodeTemplatePicker APicker);
// Asks for a template ("Выберите шаблон") among ALimit, or among all when
// it is empty; true with the template chosen.
bool PickPromoCodeTemplate(const TIDs &ALimit, TID &AChosen);

// Registers the event of the new codes (once in the registry) and the
// processor (once while it lives).
void RegisterPromoCodeProcessor();
// The registered processor, nullptr once freed.
TPromoCodeProcessor *PromoCodeProcessor();
