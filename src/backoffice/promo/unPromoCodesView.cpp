/*
 * Builds the promo-code section and makes codes from templates. A command asks for a template with
 * the picker the rule processor also uses, passes it to AddPromoCodesByTemplate and selects the
 * returned identifiers in the grid the command came from. Access to the codes table starts at
 * PcvCodes, so while that table is missing or inactive the section has no nodes and a batch
 * returns an empty list. Registering the section also installs the order dialog's promo-code
 * question and the rule processor.
 */
#include "backoffice/promo/unPromoCodesView.h"

#include "backoffice/promo/unPromoCodeForms.h"
#include "backoffice/promo/unPromoCodeProcessor.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "model/money/unPromoCodesTables.h"
#include "model/rights/unAccessItems.h"
#include "shell/unInputQueries.h"

namespace
{

constexpr int kPcvViewOrder = 9000;

// Gives null for a table of another class as well as for an inactive one, so callers need a single
// test.
TPromoCodesTable *PcvCodes()
{
    auto *codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
    return codes && codes->Active() ? codes : nullptr;
}

bool PcvPickTemplate(TID &ATemplate)
{
    // The empty limit offers every template. An answer of true with an empty identifier is treated
    // like a cancelled choice.
    return PickPromoCodeTemplate({}, ATemplate) && !ATemplate.isEmpty();
}

void PcvSelect(QObject *ASender, const TIDs &AIDs)
{
    // With nothing added the user's present selection stays as it is, and a sender that leads to
    // no grid is ignored.
    if (TGridSubForm *grid = GridSubFormFromSender(ASender); grid && !AIDs.isEmpty())
        grid->Core().SetSelectedIDs(AIDs);
}

} // namespace

TIDs AddPromoCodesByTemplate(const TID &ATemplate, int ACount)
{
    TPromoCodesTable *codes = PcvCodes();
    TTlmTable *templates = PromoCodeTemplatesTable;
    if (!codes || !templates)
        return {};
    TWaitCursor wait;
    // The batch works from the current record of the templates table, so the lock has to span both
    // Locate and the making of the codes.
    TTableReadLock lock(templates);
    if (!templates->Locate(ATemplate))
        return {};
    return codes->AddManyByCurrentTemplate(ACount);
}

void TPromoCodesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TPromoCodesTable *codes = PcvCodes())
        AItems.Add(codes, nullptr, nullptr);
}

void TPromoCodesView::CreateNodes()
{
    TView::CreateNodes();
    TPromoCodesTable *codes = PcvCodes();
    if (!codes)
        return;
    codes->SetAddFormExecute(&PromoCodeFormExecuteAdd);
    codes->SetEditFormExecute(&PromoCodeFormExecuteEdit);
    if (PromoCodeTemplatesTable) {
        PromoCodeTemplatesTable->SetAddFormExecute(&PromoCodeTemplateFormExecuteAdd);
        PromoCodeTemplatesTable->SetEditFormExecute(&PromoCodeTemplateFormExecuteEdit);
    }
    if (PromoCodeRulesTable) {
        PromoCodeRulesTable->SetAddFormExecute(&PromoCodeRuleFormExecuteAdd);
        PromoCodeRulesTable->SetEditFormExecute(&PromoCodeRuleFormExecuteEdit);
    }
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TViewItem *item = cell->Add(codes);
    TViewNode *node = AddNode(item);
    // Templates and rules share the codes' cell but hang under its node as children; either one is
    // left out while its table is inactive.
    for (TTlmTable *dict : {PromoCodeTemplatesTable, PromoCodeRulesTable})
        if (dict && dict->Active())
            AddNode(cell->Add(dict), node);

    // The command bar draws from the large list: a code from a template, and
    // many codes (the codes' own large picture).
    constexpr int fromTemplateImage40 = 86;
    const int manyImage40 = PromoCodesTable ? PromoCodesTable->ImageIndex40() : fromTemplateImage40;
    item->AddCommand(
        QStringLiteral("По шаблону"), QStringLiteral("Добавить промокод на основе шаблона..."),
        fromTemplateImage40,
        [](QObject *ASender) {
            RunHandlingExceptions([&] {
                TID picked;
                if (PcvPickTemplate(picked))
                    PcvSelect(ASender, AddPromoCodesByTemplate(picked, 1));
            });
        },
        cpAfterAdd, coNeedWriteAccess);
    item->AddCommand(
        QStringLiteral("Множество"), QStringLiteral("Добавить множество промокодов на основе шаблона..."),
        manyImage40,
        [](QObject *ASender) {
            RunHandlingExceptions([&] {
                TID picked;
                if (!PcvPickTemplate(picked))
                    return;
                int count = 10;
                // The bounds are given to the query here because AddPromoCodesByTemplate passes
                // the count on as it gets it. The prompt below spells out 10 000 as text, so a
                // change of PromoCodesBatchMax needs a change there too.
                const int minimum = 1, maximum = PromoCodesBatchMax;
                if (!IntegerInputQuery(QStringLiteral("Добавление набора промокодов"),
                                       QStringLiteral("Количество (не более 10 000)"), count, &minimum,
                                       &maximum))
                    return;
                PcvSelect(ASender, AddPromoCodesByTemplate(picked, count));
            });
        },
        cpAfterAdd, coNeedWriteAccess);
}

void InstallSelectPromoCode()
{
    OrderFormHooks().SelectPromoCode = [](const std::function<TID(const QString &ACode)> &ACheck,
                                          TID &APromoCode) {
        return SelectPromoCodeWithCheck(ACheck, APromoCode);
    };
}

void RegisterPromoCodesView()
{
    RegisterView(kPcvViewOrder, ViewClassOf<TPromoCodesView>());
    InstallSelectPromoCode();
    RegisterPromoCodeProcessor();
}
