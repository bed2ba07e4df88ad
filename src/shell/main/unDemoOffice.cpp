/*
 * Adds the demo's seller requisites and its sample office records through the tables' own fields.
 * The requisites sit in one list of key, text and field, written twice: by key into the general
 * values and by field into a new own company. The other records build on each other: AppendPosted
 * hands back the ID of the posted record, and later ones store it as their reference. Tables are
 * tested before use, so an inactive section leaves its records out and the rest goes on.
 */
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
#include "engine/fields/unTlmAddressFields.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unGeneralValues.h"

namespace
{

constexpr int kDemoModuleLoyaltyCards = 50;
constexpr int kDemoModuleDocumentsWatch = 21;

// Accepts null, so the result of a failed dynamic_cast or an unset global pointer can be passed in
// directly.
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

void FillDemoRequisites()
{
    // The general values' keys of the requisites, their values, and the own
    // company's field of each.
    using TField = TTlmField *(*)(TCustomExtPersonsTable *);
    // The field is given as a function of the table, because the own companies may be missing when
    // the list is built. The lambdas must capture nothing, or they would not convert to the plain
    // function pointer TField.
    const struct {
        const char *Key;
        const char16_t *Value;
        TField Field;
    } requisites[] = {
        {"1", u"ООО «Гостевой дом Прибой»", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->NameField(); }},
        {"2", u"Петрова Анна Сергеевна", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->Director(); }},
        {"7", u"3918012345", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->INN(); }},
        {"8", u"391801001", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->KPP(); }},
        {"9", u"1153926001234", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->OGRN(); }},
        {"10", u"01234567", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->OKPO(); }},
        {"5A", u"Россия", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->YAddr()->Country(); }},
        {"5B", u"Калининградская область", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->YAddr()->Region(); }},
        {"5C", u"Зеленоградск", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->YAddr()->City(); }},
        {"5", u"ул. Морская, д. 12", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->YAddr()->Address(); }},
        {"6A", u"Россия", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->LAddr()->Country(); }},
        {"6B", u"Калининградская область", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->LAddr()->Region(); }},
        {"6C", u"Зеленоградск", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->LAddr()->City(); }},
        {"6", u"ул. Морская, д. 12", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->LAddr()->Address(); }},
        {"3", u"+7 (40150) 3-12-34", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->Phone(); }},
        {"17", u"info@priboy.example", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->Email(); }},
        {"18", u"priboy.example", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->Website(); }},
        {"12", u"АО «Демо-Банк», г. Калининград", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->Bank(); }},
        {"13", u"042748634", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->BIK(); }},
        {"14", u"30101810100000000634", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->KS(); }},
        {"15", u"40702810000000001234", [](TCustomExtPersonsTable *T) -> TTlmField * { return T->RS(); }},
    };
    if (TGeneralValuesTable *values = GeneralValues(); DemoActive(values)) {
        // Keys are text rather than numbers, as "5A" shows, and stay within Latin-1; the values
        // are UTF-16 for their Cyrillic.
        for (const auto &r : requisites)
            values->SetValues(TID(QString::fromLatin1(r.Key)), QString::fromUtf16(r.Value));
        // The phone as written.
        values->SetValues(TID(QStringLiteral("3A")), QStringLiteral("1"));
    }
    auto *own = dynamic_cast<TCustomExtPersonsTable *>(OwnCompaniesTable);
    if (DemoActive(own))
        AppendPosted(own, [&] {
            own->IsCompany()->SetValue(true);
            // The phone as written, with its country code.
            if (TTlmBooleanField *full = own->FullPhoneSpecified(); full && full->Active())
                full->SetValue(true);
            // A null or inactive field is passed over, and the company is still posted with the
            // others.
            for (const auto &r : requisites)
                if (TTlmField *field = r.Field(own); field && field->Active())
                    field->SetAsVariant(TVariant(QString::fromUtf16(r.Value)));
        });
}

void FillDemoOfficeRecords(const QList<TID> &AClients, const TID &AEmployee, TDateTime AToday)
{
    // value(0) gives an empty ID for an empty list, while last() must not be called on one, hence
    // the test in the next line. With clients A, B and C, firstClient is A and company is C; a
    // single client serves as both.
    const TID firstClient = AClients.value(0);
    const TID company = AClients.isEmpty() ? TID() : AClients.last();

    auto *campaigns = dynamic_cast<TAdvertisingCampaignsTable *>(AdvertisingCampaignsTable);
    TID campaign;
    if (DemoActive(campaigns))
        campaign = AppendPosted(campaigns, [&] {
            campaigns->NameField()->SetValue(QStringLiteral("Листовки на вокзале"));
            // Dates count in days: the campaign began 30 days ago and ends in 60, so today falls
            // inside its period.
            campaigns->ActualFrom()->SetValue(AToday - 30);
            campaigns->ActualTo()->SetValue(AToday + 60);
        });
    // Two agents show two kinds of link, one to a client and one to the campaign. The second is
    // left out when there is no campaign to point to.
    if (TPromoutersTable *promouters = Promouters(); DemoActive(promouters)) {
        AppendPosted(promouters, [&] { promouters->ClientID()->SetValue(firstClient); });
        if (!campaign.isEmpty())
            AppendPosted(promouters, [&] { promouters->AdvertisingCampaignID()->SetValue(campaign); });
    }

    auto *types = dynamic_cast<TLoyaltyCardTypesTable *>(LoyaltyCardTypesTable);
    auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    auto *chargers = dynamic_cast<TLoyaltyCardChargersTable *>(LoyaltyCardChargersTable);
    // The card needs the category's ID, so the two tables are filled together or not at all. The
    // charging rule needs it too, but its own table may be off without stopping the card.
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
    // The global pointer is tested before Agreements() is called, so the accessor is not reached
    // while the table is unset. If the table is off, agreement stays empty.
    if (TAgreementsTable *agreements = AgreementsTable ? Agreements() : nullptr; DemoActive(agreements))
        agreement = AppendPosted(agreements, [&] {
            agreements->Number()->SetValue(QStringLiteral("Д-1"));
            agreements->Date()->SetValue(AToday - 20);
            agreements->State()->SetValue(int(asActive));
            agreements->ClientID()->SetValue(company);
        });
    // The act is dated 18 days after the agreement (2 days ago against 20). It is added without an
    // agreement too; its reference, if that field is active, then receives an empty ID.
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
    // The slip refers to its terminal, so both tables must be active and the terminal is posted
    // first.
    if (DemoActive(devices) && DemoActive(checks)) {
        const TID terminal = AppendPosted(devices, [&] {
            devices->NameField()->SetValue(QStringLiteral("Терминал на ресепшене"));
        });
        AppendPosted(checks, [&] {
            checks->NameField()->SetValue(QStringLiteral("000123"));
            checks->Device()->SetValue(terminal);
            // The fraction is the time of day: 0.6 of 24 hours is 14.4 hours, so with AToday at
            // midnight the slip is from 14:24 yesterday, local time.
            checks->ProcessDateTime()->SetValueLocal(AToday - 1 + 0.6);
            if (checks->Employee())
                checks->Employee()->SetValue(AEmployee);
            checks->MoneyIn()->SetValue(TMoney::FromInt(3500));
        });
    }
}
