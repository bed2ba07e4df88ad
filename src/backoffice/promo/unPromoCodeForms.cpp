/*
 * Lays out the edit windows of promo codes, their templates and generation rules, and runs the
 * prompt that turns typed text into a code's identifier. Each Build puts its table's fields into
 * wrappers, and the rows common to codes and templates come from two shared helpers. The Execute
 * functions pair a form class with its table class and leave the rest to the add and edit window
 * templates. The prompt keeps the last confirmed text for the life of the process, takes its check
 * as a callback and writes the result only on success.
 */
#include "backoffice/promo/unPromoCodeForms.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "shell/unFieldRows.h"
#include "shell/unInputQueries.h"

namespace
{

constexpr TLocalizedString sPcfMain{u"Main", u"Основное"};

// The discount rows a template and a code share.
void PcfAddDiscountRows(TCustomWrapContainer *AMain, TPromoCodeFields *APromo)
{
    AddHeaderLabel(AMain, QStringLiteral("Предоставляемая скидка"));
    AddField(AMain, APromo->PriceArea(), woWidthFull);
    AddField(AMain, APromo->DiscountPercent());
    AddField(AMain, APromo->DiscountFixed());
    // The formula goes into a collapsible group. Both callers finish with ExpandGroupsWithValues,
    // so the group has to be filled by then.
    TExpandWrap *formula = AddExpand(AMain, QStringLiteral("Рассчитывать по формуле"), woHideExpanderOnExpand);
    AddField(formula, APromo->DiscountFormula(), woWidthFull);
}

// Takes the container from the caller because the place differs: a code shows these rows on its
// main wrapper, a template on its limits wrapper.
void PcfAddMinimumRows(TCustomWrapContainer *AContainer, TPromoCodeFields *APromo)
{
    AddHeaderLabel(AContainer, QStringLiteral("Минимальная стоимость после предоставления скидки"));
    AddField(AContainer, APromo->MinOrderPricePercent());
    AddField(AContainer, APromo->MinOrderPriceFixed());
    AddField(AContainer, APromo->MaxUseCount());
}

// Hands out a reference, so the prompt reads and overwrites one and the same string. It starts
// empty and has no lock, so keep it to the thread that runs the dialogs.
QString &PcfLastText()
{
    static QString text;
    return text;
}

} // namespace

void TPromoCodeForm::Build(TPromoCodesTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sPcfMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->ActualFrom());
    AddField(main, ATable->ActualTo(), woContinuesRow);
    TExpandWrap *acception = AddExpand(main, QStringLiteral("Применимость к заказу"), woHideExpanderOnExpand);
    AddField(acception, ATable->Promo()->AcceptionFormula(), woWidthFull);
    PcfAddDiscountRows(main, ATable->Promo());
    PcfAddMinimumRows(main, ATable->Promo());
    // The owner rows depend on the table: a missing or inactive owner field gets no row. The null
    // test must stay first, since Active is called through the pointer.
    if (ATable->OwnerClient() && ATable->OwnerClient()->Active())
        AddField(main, ATable->OwnerClient(), woWidthFull);
    if (ATable->OwnerPartner() && ATable->OwnerPartner()->Active())
        AddField(main, ATable->OwnerPartner(), woWidthFull);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    // Comes last, when both collapsible groups already hold their fields; a group added after this
    // call would be missed.
    ExpandGroupsWithValues(main);
}

void TPromoCodeTemplateForm::Build(TPromoCodeTemplatesTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sPcfMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->MacroName(), TWrapOptions(woWidthFull) | woDescription);
    PcfAddDiscountRows(main, ATable->Promo());
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);

    // The second wrapper takes the conditions a code keeps on its main one. Instead of the from
    // and to dates of a code, a template gets LimitDate and LimitDays.
    TWrapperDB *limits = AddWrapper(QStringLiteral("Ограничения"), -1, 0, true)->Wrapper;
    AddHeaderLabel(limits, QStringLiteral("Применимость к заказу"));
    TExpandWrap *acception = AddExpand(limits, QStringLiteral("Настроить"), woHideExpanderOnExpand);
    AddField(acception, ATable->Promo()->AcceptionFormula(), woWidthFull);
    PcfAddMinimumRows(limits, ATable->Promo());
    AddHeaderLabel(limits, QStringLiteral("Срок действия промокода"));
    AddField(limits, ATable->LimitDate());
    AddField(limits, ATable->LimitDays());
    // Each call covers one wrapper, so both are needed: the formula group is on main, the
    // acceptance group on limits.
    ExpandGroupsWithValues(main);
    ExpandGroupsWithValues(limits);
}

void TPromoCodeRuleForm::Build(TPromoCodeRulesTable *ATable)
{
    TWaitCursor wait;
    // The main wrapper comes from the rule form's base, and the rows specific to promo codes are
    // added to it afterwards.
    TWrapperDB *main = AddRuleMainRows(ATable);
    AddRefsFieldAsEdit(main, ATable->Templates(), woWidthFull);
    AddField(main, ATable->CountMode(), woWidthFull);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    AddRuleConditionsTab();
    AddRuleTimeRows(AddRuleAdditionalTab());
    UpdateIcon();
}

bool PromoCodeFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TPromoCodeForm, TPromoCodesTable>(
        AParams, QStringLiteral("PromoCodeFormExecuteAdd"), QStringLiteral("Добавление промокода"));
}

bool PromoCodeFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TPromoCodeForm, TPromoCodesTable>(
        AParams, QStringLiteral("PromoCodeFormExecuteEdit"), QStringLiteral("Промокод"));
}

bool PromoCodeTemplateFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TPromoCodeTemplateForm, TPromoCodeTemplatesTable>(
        AParams, QStringLiteral("PromoCodeTemplateFormExecuteAdd"),
        QStringLiteral("Добавление шаблона промокода"));
}

bool PromoCodeTemplateFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TPromoCodeTemplateForm, TPromoCodeTemplatesTable>(
        AParams, QStringLiteral("PromoCodeTemplateFormExecuteEdit"), QStringLiteral("Шаблон промокода"));
}

bool PromoCodeRuleFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TPromoCodeRuleForm, TPromoCodeRulesTable>(
        AParams, QStringLiteral("PromoCodeRuleFormExecuteAdd"), QStringLiteral("Добавление правила"));
}

bool PromoCodeRuleFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TPromoCodeRuleForm, TPromoCodeRulesTable>(
        AParams, QStringLiteral("PromoCodeRuleFormExecuteEdit"), QStringLiteral("Правило"));
}

QString TrimPromoCodeText(const QString &AText)
{
    // The two ends move inwards over characters up to U+0020. For " AB 1" followed by a tab the
    // size is 6, begin stops at 1 and end at 5, so mid(1, 4) gives "AB 1" with its inner space.
    // For blank text begin meets end and the result is empty.
    qsizetype begin = 0, end = AText.size();
    while (begin < end && AText[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && AText[end - 1].unicode() <= u' ')
        --end;
    return AText.mid(begin, end - begin);
}

bool SelectPromoCodeWithCheck(const std::function<TID(const QString &ACode)> &ACheck,
                              TID &APromoCode)
{
    LogInfo(QStringLiteral("SelectPromoCodeFormExecute"));
    // A working copy, so Cancel leaves the remembered text as it was.
    QString text = PcfLastText();
    for (;;) {
        if (!StringInputQuery(QStringLiteral("Введите промокод"), QStringLiteral("Промокод"), text))
            return false;
        // Stored before the check and untrimmed, so a refused code is also offered when the prompt
        // next opens.
        PcfLastText() = text;
        const QString code = TrimPromoCodeText(text);
        if (code.isEmpty())
            continue;
        try {
            const TID id = ACheck(code);
            // An empty identifier means not accepted: the question returns without a message, and
            // APromoCode keeps the caller's value.
            if (id.isEmpty())
                continue;
            APromoCode = id;
            return true;
        } catch (const Exception &E) {
            // Only Exception and its descendants become a message; anything else thrown leaves the
            // loop for the caller.
            ShowMessageBox(E.Message(), QString(), MB_OK | MB_ICONINFORMATION);
        }
    }
}

bool SelectPromoCodeFormExecute(const TPromoCodesGetUsingProc &AGetInternalUsing,
                                const TPromoCodesGetUsingProc &AGetExternalUsing, TID &APromoCode)
{
    auto *codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
    // A null table or one of another type gives the same false as Cancel, with no question asked.
    if (!codes)
        return false;
    // Capturing by reference is enough here, because the check is called only while this function
    // is still running.
    return SelectPromoCodeWithCheck(
        [&](const QString &ACode) {
            return codes->CheckPromoCode(ACode, AGetInternalUsing, AGetExternalUsing);
        },
        APromoCode);
}
