#pragma once
// Reading back what a word writer put into its document: the body's text
// (tables included) and a table's rows, cells joined by "|".
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"

#include <QStringList>

inline QString WriterBodyText(TWordWriter &AWriter)
{
    const TOOValue cursor =
        OOCall(OOCall(AWriter.OpenOffice()->Document(), "GetText"), "CreateTextCursor");
    OOCall(cursor, "GotoStart", {false});
    OOCall(cursor, "GotoEnd", {true});
    return OOToString(OOCall(cursor, "GetString"));
}

inline QStringList WriterTableRows(TWordWriter &AWriter, int ATable)
{
    TOOTable *table = AWriter.OpenOffice()->Tables()->GetTable(ATable);
    QStringList rows;
    const int columns = table->Columns()->Count();
    for (int row = 0; row < table->Rows()->Count(); ++row) {
        QStringList cells;
        for (int col = 0; col < columns; ++col)
            cells << table->GetCell(col, row)->AsText();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
