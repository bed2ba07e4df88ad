#pragma once
// The dialogs of promo codes, their templates and generation rules, and the
// question the order dialog asks for a promo code.
//
//   TID code;
//   if (SelectPromoCodeFormExecute(usesInOrder, usesElsewhere, code)) …
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unRuleEditForm.h"
#include "model/money/unPromoCodesTables.h"

#include <functional>

class TPromoCodeForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TPromoCodesTable *ATable);
};

class TPromoCodeTemplateForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TPromoCodeTemplatesTable *ATable);
};

class TPromoCodeRuleForm : public TRuleEditForm
{
    Q_OBJECT
public:
    using TRuleEditForm::TRuleEditForm;
    void Build(TPromoCodeRulesTable *ATable);
};

bool PromoCodeFormExecuteAdd(TAddFormParams &AParams);
bool PromoCodeFormExecuteEdit(TEditFormParams &AParams);
bool PromoCodeTemplateFormExecuteAdd(TAddFormParams &AParams);
bool PromoCodeTemplateFormExecuteEdit(TEditFormParams &AParams);
bool PromoCodeRuleFormExecuteAdd(TAddFormParams &AParams);
bool PromoCodeRuleFormExecuteEdit(TEditFormParams &AParams);

// The text typed without spaces and control characters at either end.
QString TrimPromoCodeText(const QString &AText);
// Asks for a code ("Введите промокод") until ACheck takes the trimmed text
// or the user cancels; a refusal ACheck raises is shown and the question
// repeats with the text kept. True with the code's identifier.
bool SelectPromoCodeWithCheck(const std::function<TID(const QString &ACode)> &ACheck,
                              TID &APromoCode);
// The same with the promo-code table's check and the two usage counters.
bool SelectPromoCodeFormExecute(const TPromoCodesGetUsingProc &AGetInternalUsing,
                                const TPromoCodesGetUsingProc &AGetExternalUsing, TID &APromoCode);
