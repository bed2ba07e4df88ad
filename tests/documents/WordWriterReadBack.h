#pragma once
// Reading back what a word writer put into its document: the body's text
// (tables included); a table's rows come from TextTableRows.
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
