#pragma once
// Holds a table referenced (its data loaded) for the lifetime of the object.
#include "engine/tables/unTlmTable.h"

class TTableReference
{
public:
    explicit TTableReference(TTlmTable *ATable) : FTable(ATable) { FTable->IncRefCount(); }
    ~TTableReference() { FTable->DecRefCount(); }
    TTableReference(const TTableReference &) = delete;
    TTableReference &operator=(const TTableReference &) = delete;

private:
    TTlmTable *FTable;
};
