#pragma once
// The promo-codes section: codes with their templates and generation rules
// under them, and the commands that make one code or a batch of up to
// 10 000 codes from a template.
#include "base/values/cuID.h"
#include "shell/unViews.h"

class TPromoCodesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// The most codes one batch makes.
constexpr int PromoCodesBatchMax = 10000;

// Makes ACount codes from the template in one update of the codes table;
// their identifiers in the order made, none when the template is gone.
TIDs AddPromoCodesByTemplate(const TID &ATemplate, int ACount);

// Fills the order dialog's promo-code question ("Применить промокод...").
void InstallSelectPromoCode();

// Registers the section, the order dialog's promo-code question and the
// processor of the generation rules.
void RegisterPromoCodesView();
