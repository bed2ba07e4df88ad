#pragma once
// Lookups of tables that may be missing from a database (their unit is not
// linked in, or they are registered by a later folder). With the table the
// field is the usual lookup group: a hidden reference AName + "ID" (or "IDs")
// and the shown name AName. Without it only the hidden reference is made,
// under the same name, so the records store the same values either way.
#include "engine/fields/unTlmFieldsContainer.h"

class TTlmCustomDataCell;
class TTlmRefField;
class TTlmRefsField;
class TTlmLookupField;
class TTlmLookupArrField;

struct TLookupOrRef {
    TTlmCustomDataCell *Cell = nullptr; // the lookup group, else the reference
    TTlmRefField *ID = nullptr;
    TTlmLookupField *Lookup = nullptr; // nullptr without the table

    // The hint of the shown field and of the reference.
    void SetDescription(const QString &AText) const;
};

struct TLookupArrOrRefs {
    TTlmCustomDataCell *Cell = nullptr;
    TTlmRefsField *IDs = nullptr;
    TTlmLookupArrField *Lookup = nullptr;

    void SetDescription(const QString &AText) const;
};

TLookupOrRef AddLookupOrRef(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                            const QString &ACaption, const TTlmFieldOptions &AOptions,
                            TTlmFieldHostTable *ARefTo);
TLookupArrOrRefs AddLookupArrOrRefs(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                                    const QString &ACaption, const TTlmFieldOptions &AOptions,
                                    TTlmFieldHostTable *ARefTo);
