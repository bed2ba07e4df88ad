/*
 * Adds a reference to another table to a field container, either as a lookup group or as a bare
 * hidden reference, and returns both outcomes in one struct. Callers can use Cell and ID (or IDs)
 * after either outcome, but must test Lookup for null.
 */
#include "engine/fields/unLookupFields.h"

#include "engine/fields/unTlmRefFields.h"

TLookupOrRef AddLookupOrRef(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                            const QString &ACaption, const TTlmFieldOptions &AOptions,
                            TTlmFieldHostTable *ARefTo)
{
    TLookupOrRef result;
    // A table without a display name field takes the else branch too, so a null Lookup does not
    // prove that ARefTo was null.
    if (ARefTo && ARefTo->DisplayNameField()) {
        result.Lookup = AOwner->AddLookupField(AName, ACaption, AOptions, ARefTo);
        result.Cell = result.Lookup;
        result.ID = result.Lookup->ID();
    } else {
        result.ID = AOwner->AddRefField(AName + QStringLiteral("ID"), ACaption, ARefTo,
                                        AOptions + foHidden);
        result.Cell = result.ID;
    }
    return result;
}

TLookupArrOrRefs AddLookupArrOrRefs(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                                    const QString &ACaption, const TTlmFieldOptions &AOptions,
                                    TTlmFieldHostTable *ARefTo)
{
    TLookupArrOrRefs result;
    if (ARefTo && ARefTo->DisplayNameField()) {
        result.Lookup = AOwner->AddLookupArrField(AName, ACaption, AOptions, ARefTo);
        result.Cell = result.Lookup;
        result.IDs = result.Lookup->IDs();
    } else {
        result.IDs = AOwner->AddRefsField(AName + QStringLiteral("IDs"), ACaption, ARefTo,
                                          AOptions + foHidden);
        result.Cell = result.IDs;
    }
    return result;
}

void TLookupOrRef::SetDescription(const QString &AText) const
{
    // ID is used unchecked, so the struct must come from AddLookupOrRef; a default one holds null.
    ID->SetDescription(AText);
    if (Lookup)
        Lookup->Name()->SetDescription(AText);
}

void TLookupArrOrRefs::SetDescription(const QString &AText) const
{
    IDs->SetDescription(AText);
    if (Lookup)
        Lookup->Names()->SetDescription(AText);
}
