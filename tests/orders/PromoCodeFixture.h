#pragma once
// A promo code of a percent, a fixed amount or both, added to the database of
// a test through its AddIn.
#include "model/money/unPromoCodesTables.h"

template <class DB> TID AddPromoCode(DB &ADb, const QString &AName, int APercent, qint64 AFixed)
{
    auto *codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
    return ADb.AddIn(codes, [&] {
        codes->NameField()->SetValue(AName);
        if (APercent)
            codes->Promo()->DiscountPercent()->SetValue(APercent);
        if (AFixed)
            codes->Promo()->DiscountFixed()->SetValue(TMoney::FromInt(AFixed));
    });
}
