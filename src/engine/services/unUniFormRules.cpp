/*
 * Picks the fields a table's generic window shows, in the table's own field order, and turns their
 * layout options into plain flags.
 */
#include "engine/services/unUniFormRules.h"

#include "engine/fields/unTlmUserDataFields.h"
#include "engine/tables/unTlmTable.h"

QList<TUniFormRow> UniFormRows(TTlmTable *ATable)
{
    QList<TUniFormRow> rows;
    TTlmUserDataFields *userData = ATable->UserDataFields();
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        const TTlmFieldOptions &options = field->Options();
        if (!field->Active() || !field->UserHasReadAccess() || options.Contains(foHideByDefault) ||
            options.Contains(foLowLevel))
            continue;
        // Without user-data fields there is no owner to compare with, so the null check comes
        // first.
        if (userData && field->Owner() == userData)
            continue;
        TUniFormRow row;
        row.Field = field;
        row.ContinuesRow = options.Contains(foUniFormContinuesRow);
        row.WidthFull = options.Contains(foUniFormWidthFull);
        row.WidthHalf = options.Contains(foUniFormWidthHalf);
        row.HeightFull = options.Contains(foUniFormHeightFull);
        rows.append(row);
    }
    return rows;
}

bool UniFormHeightSmall(TTlmTable *ATable, int AKeptFieldCount)
{
    // Two kept fields give the small height; three do so only with the table option.
    return ATable->HasOption(etoUniFormHeightSmall) || AKeptFieldCount < 3;
}
