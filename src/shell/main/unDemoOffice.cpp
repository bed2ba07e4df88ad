#include "shell/main/unDemoOffice.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "model/money/unActsTable.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/persons/unPromoutersTable.h"

namespace
{

constexpr int kDemoModuleLoyaltyCards = 50;
constexpr int kDemoModuleDocumentsWatch = 21;

bool DemoActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

} // namespace

QList<int> DemoOfficeModules()
{
    return {ModulePromouters, ModuleAdvertisingCampaigns, kDemoModuleLoyaltyCards, ModuleActs,
            ModuleAgreements, ModuleBSO, ModuleAcquiring, kDemoModuleDocumentsWatch};
}

void FillDemoOfficeRecords(const QList<TID> &AClients, const TID &AEmployee, TDateTime AToday)
{
    const TID firstClient = AClients.value(0);
    const TID company = AClients.isEmpty() ? TID() : AClients.last();

    auto *campaigns = dynamic_cast<TAdvertisingCampaignsTable *>(AdvertisingCampaignsTable);
    TID campaign;
    if (DemoActive(campaigns))
        campaign = AppendPosted(campaigns, [&] {
            campaigns->NameField()->SetValue(QStringLiteral("Листовки на вокзале"));
            campaigns->ActualFrom()->SetValue(AToday - 30);
            campaigns->ActualTo()->SetValue(AToday + 60);
        });
    if (TPromoutersTable *promouters = Promouters(); DemoActive(promouters)) {
        AppendPosted(promouters, [&] { promouters->ClientID()->SetValue(firstClient); });
        if (!campaign.isEmpty())
            AppendPosted(promouters, [&] { promouters->AdvertisingCampaignID()->SetValue(campaign); });
    }

    auto *types = dynamic_cast<TLoyaltyCardTypesTable *>(LoyaltyCardTypesTable);
    auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    auto *chargers = dynamic_cast<TLoyaltyCardChargersTable *>(LoyaltyCardChargersTable);
    if (DemoActive(types) && DemoActive(cards)) {
        const TID silver = AppendPosted(types, [&] { types->NameField()->SetValue(QStringLiteral("Серебряная")); });
        AppendPosted(cards, [&] {
            cards->NameField()->SetValue(QStringLiteral("K-001"));
            cards->Owner()->SetValue(firstClient);
            cards->LoyaltyCardType()->SetValue(silver);
        });
        if (DemoActive(chargers))
            AppendPosted(chargers, [&] {
                chargers->LoyaltyCardType()->SetValue(silver);
                chargers->ByCash()->SetValue(true);
                chargers->ByCard()->SetValue(true);
                chargers->Coef()->SetValue(0.05);
                chargers->RoundMode()->SetValue(int(lrmDown));
            });
    }

    TID agreement;
    if (TAgreementsTable *agreements = AgreementsTable ? Agreements() : nullptr; DemoActive(agreements))
        agreement = AppendPosted(agreements, [&] {
            agreements->Number()->SetValue(QStringLiteral("Д-1"));
            agreements->Date()->SetValue(AToday - 20);
            agreements->State()->SetValue(int(asActive));
            agreements->ClientID()->SetValue(company);
        });
    if (TActsTable *acts = ActsTable ? Acts() : nullptr; DemoActive(acts))
        AppendPosted(acts, [&] {
            acts->Number()->SetValue(QStringLiteral("1"));
            acts->Date()->SetValue(AToday - 2);
            if (acts->Agreement()->Active())
                acts->Agreement()->SetValue(agreement);
        });

    if (auto *bsos = dynamic_cast<TBSOTable *>(BSOTable); DemoActive(bsos))
        AppendPosted(bsos, [&] {
            bsos->NameField()->SetValue(QStringLiteral("АА000001"));
            bsos->Date()->SetValue(AToday - 10);
        });

    auto *devices = dynamic_cast<TCPOSDevicesTable *>(CPOSDevicesTable);
    auto *checks = dynamic_cast<TCPOSChecksTable *>(CPOSChecksTable);
    if (DemoActive(devices) && DemoActive(checks)) {
        const TID terminal = AppendPosted(devices, [&] {
            devices->NameField()->SetValue(QStringLiteral("Терминал на ресепшене"));
        });
        AppendPosted(checks, [&] {
            checks->NameField()->SetValue(QStringLiteral("000123"));
            checks->Device()->SetValue(terminal);
            checks->ProcessDateTime()->SetValueLocal(AToday - 1 + 0.6);
            if (checks->Employee())
                checks->Employee()->SetValue(AEmployee);
            checks->MoneyIn()->SetValue(TMoney::FromInt(3500));
        });
    }
}
