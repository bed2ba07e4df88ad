#pragma once
// The archive: a table with etoArchiving flags old records with an archive
// index in "ACH"; archived records stay in their data files but are loaded
// only on demand. Archiving follows the sub-tables whose owner field lets it
// (no foLinkToOwnerTableNoArchiveByOwner).
#include "base/values/cuID.h"

class TTlmTable;

// Sets "ACH" of each record to AArchiveIndex (0 takes the record out of the
// archive) by an edit and post of each, then does the same for the records of
// the archiving sub-tables that belong to them.
void MarkRecordsToArchive(TTlmTable *ATable, const TIDs &AIDs, int AArchiveIndex);
// Switches the table's load options to include the archives (which reloads
// it) and does the same for its archiving sub-tables.
void NeedArchivesLoaded(TTlmTable *ATable);
// Whether the table's last load left archived records out: its archives
// are not wanted and some records of its files were archived.
bool ArchivedRecordsLeftOut(TTlmTable *ATable);
