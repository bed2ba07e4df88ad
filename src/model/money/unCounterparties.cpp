/*
 * Adds a client reference and a partner reference to a table, with a calculated flag and a
 * looked-up name, and fills a macro level from whichever reference is set. FillCounterpartyMacros
 * works on the fields that AddCounterpartyFields returns, so those must be created first. In both
 * functions the client takes precedence over the partner.
 */
#include "model/money/unCounterparties.h"

#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTable.h"
#include "model/persons/unClientsTable.h"

namespace
{

constexpr int kCpModuleClients = 0x1000000;
constexpr int kCpModulePartners = 32;

} // namespace

TCounterpartyFields AddCounterpartyFields(TTlmTable *ATable, const QString &AIsClientCaption,
                                          const QString &ANameField, const QString &ANameCaption,
                                          const QString &ANameMacro)
{
    TCounterpartyFields fields;
    fields.ClientID = ATable->AddRefField(QStringLiteral("ClientID"), QStringLiteral("Клиент"),
                                          LinkedTable(ATable, QStringLiteral("Clients")), {foHidden, foFilter});
    fields.ClientID->NeedModule(kCpModuleClients);
    fields.PartnerID = ATable->AddRefField(QStringLiteral("PartnerID"), QStringLiteral("Партнер"),
                                           LinkedTable(ATable, QStringLiteral("Partners")), {foHidden, foFilter});
    fields.PartnerID->NeedModule(kCpModulePartners);
    TTlmBooleanField *isClient = ATable->AddBooleanField(QStringLiteral("IsClient"), AIsClientCaption, {foHideByDefault});
    isClient->NeedModule(kCpModuleClients);
    isClient->NeedModule(kCpModulePartners);
    TTlmRefField *client = fields.ClientID;
    // True exactly when ClientID is filled; a record with only a partner, or with neither
    // reference, gets false.
    isClient->InitCalcByEvent({client}, [isClient, client] { isClient->SetValue(!client->IsNull()); });
    fields.IsClient = isClient;
    TTlmCustomRefFieldDynArray keys;
    TTlmCustomStringFieldDynArray names;
    // The two lists grow in step, so a key and its name field share the same index, with the
    // client first. A reference whose table is absent or has no display name field is left out of
    // both.
    for (TTlmRefField *ref : {fields.ClientID, fields.PartnerID})
        if (auto *table = dynamic_cast<TTlmTable *>(ref->RefTo()); table && table->DisplayNameField()) {
            keys << ref;
            names << table->DisplayNameField();
        }
    // With no table to look a name up in, a plain unstored string takes the place of the lookup,
    // so the macro below still has a field to attach to.
    fields.Name = keys.isEmpty()
                      ? ATable->AddStringField(ANameField, ANameCaption, {foReadOnly, foShowInSelectForm, foNoStore})
                      : ATable->AddMultiLookupStringField(ANameField, ANameCaption, {foReadOnly, foShowInSelectForm},
                                                          keys, names);
    fields.Name->SetMacro(ANameMacro);
    return fields;
}

void FillCounterpartyMacros(TMacros *AMacros, const QString &APrefix, const QString &ADescription,
                            const TCounterpartyFields &AFields)
{
    auto *clients = dynamic_cast<TTlmTable *>(AFields.ClientID->RefTo());
    auto *partners = dynamic_cast<TTlmTable *>(AFields.PartnerID->RefTo());
    AMacros->BeginLevel(APrefix, ADescription);
    // Define mode describes the level from the client table alone and reads neither reference. The
    // partner table is used only when filling.
    if (AMacros->FillMode() == mfmDefine) {
        if (clients)
            DefineTableMacros(AMacros, clients);
    } else if (clients && !AFields.ClientID->IsNull()) {
        FillTableMacrosByID(AMacros, clients, AFields.ClientID->Value());
    } else if (partners && !AFields.PartnerID->IsNull()) {
        FillTableMacrosByID(AMacros, partners, AFields.PartnerID->Value());
    } else if (clients) {
        // Reached when neither reference gave a record; the empty TID names no client, yet the
        // level still goes through the client macros.
        FillTableMacrosByID(AMacros, clients, TID());
    }
    AMacros->EndLevel();
}
