#pragma once
// Loyalty cards: clients hold cards of a category; payments earn points on
// the card by charger rules, and points later pay for orders (way of payment
// 4 of the cash box). A card's points are the sum of the points of the cash
// records that carry it.
#include "base/values/cuMoney.h"
#include "model/money/unCashboxDictionaries.h"

class TTlmCurrencyField;
class TTlmFloatField;

class TLoyaltyCardTypesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TLoyaltyCardTypesTable"); }

protected:
    void Create() override;
};

class TLoyaltyCardsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TLoyaltyCardsTable"); }

    TTlmRefField *Owner() const { return FOwner; }
    TTlmRefField *LoyaltyCardType() const { return FLoyaltyCardType; }
    TTlmFloatField *Scores() const { return FScores; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FOwner = nullptr;
    TTlmRefField *FLoyaltyCardType = nullptr;
    TTlmFloatField *FScores = nullptr;
};

// How points are rounded.
enum TLoyaltyRoundMode : int {
    lrmNone = 0, // "Не округлять": to two decimals
    lrmUp = 1,   // "В большую сторону до целых"
    lrmDown = 2, // "В меньшую сторону до целых"
};

class TLoyaltyCardChargersTable : public TCustomTaxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TLoyaltyCardChargersTable"); }

    // Moves to the best rule for a payment (the caller holds the read lock):
    // of the rules actual on ADate that fit the card's category, the way of
    // payment and the bounds of the amount, the one with the highest score
    // (10 for a category, 4 for each bound), the first among equals. False
    // when none fits.
    bool LocateChargerFor(const TID &ALoyaltyCardType, int ACashMode, TMoney APriceReceived,
                          TDateTime ADate);
    // The points the current rule gives for an amount (negative for a
    // negative amount).
    TMoney CalcScoresByCurrent(TMoney APrice);

    TTlmRefField *LoyaltyCardType() const { return FLoyaltyCardType; }
    TTlmBooleanField *ByCash() const { return FByCash; }
    TTlmBooleanField *ByCard() const { return FByCard; }
    TTlmBooleanField *ByInvoice() const { return FByInvoice; }
    TTlmCurrencyField *PriceReceivedMin() const { return FPriceReceivedMin; }
    TTlmCurrencyField *PriceReceivedMax() const { return FPriceReceivedMax; }
    TTlmFloatField *Coef() const { return FCoef; }
    TTlmEnumField *RoundMode() const { return FRoundMode; }
    TTlmFloatField *ResultMin() const { return FResultMin; }
    TTlmFloatField *ResultMax() const { return FResultMax; }

protected:
    void Create() override;
    void CreateConditionFields() override;
    void CreateResultFields() override;
    // Any change of the rules makes every card's points stale.
    void DataChanged() override;

private:
    TTlmRefField *FLoyaltyCardType = nullptr;
    TTlmBooleanField *FByCash = nullptr;
    TTlmBooleanField *FByCard = nullptr;
    TTlmBooleanField *FByInvoice = nullptr;
    TTlmCurrencyField *FPriceReceivedMin = nullptr;
    TTlmCurrencyField *FPriceReceivedMax = nullptr;
    TTlmFloatField *FCoef = nullptr;
    TTlmEnumField *FRoundMode = nullptr;
    TTlmFloatField *FResultMin = nullptr;
    TTlmFloatField *FResultMax = nullptr;
};

extern TTlmTable *LoyaltyCardTypesTable;
extern TTlmTable *LoyaltyCardChargersTable;
extern TTlmTable *LoyaltyCardsTable;
void RegisterLoyaltyCardsTables();
