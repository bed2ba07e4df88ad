/*
 * Turns a formula's link names into a tree table outside the database: FormulaLinkRows works out
 * the rows, and each becomes a posted record whose parent field points at its group's record.
 */
#include "forms/prices/unFormulaLinksTable.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/prices/unFormulaFormRules.h"

#include <QHash>

TLinksTable::~TLinksTable()
{
    // Gives back the reference CreateFromLinkNames took; a table that was not filled holds none.
    if (FReferenced)
        DecRefCount();
}

void TLinksTable::CreateFields()
{
    TTlmTable::CreateFields();
    FParentID = AddRefField(QStringLiteral("ParentID"), QString(), this, {foHidden});
    SetTreeParentField(FParentID);
    FIsGroup = AddBooleanField(QStringLiteral("IsGroup"), QString(), {foHidden});
    AddNameField();
    FDescription = AddMemoField(QStringLiteral("Description"), QStringLiteral("Описание"),
                                {foWidthLongest, foShowInSelectForm});
}

void TLinksTable::CreateFromLinkNames(const QStringList &ALinkNames)
{
    CreateIndependent(etoNoDataBaseDependent);
    SetImageIndex(4);
    IncRefCount();
    FReferenced = true;
    // Maps row IDs to record IDs. A group's row comes before its children, so the parent's record
    // ID is already here when needed.
    QHash<int, TID> ids;
    TTableUpdateLock lock(this, false);
    for (const TFormulaLinkRow &row : FormulaLinkRows(ALinkNames)) {
        Append();
        if (row.ParentID != 0)
            FParentID->SetValue(ids.value(row.ParentID));
        FIsGroup->SetValue(row.IsGroup);
        NameField()->SetValue(row.Name);
        FDescription->SetValue(row.Description);
        Post();
        ids.insert(row.ID, Cur());
    }
}
