#pragma once
// Moving the references to one record onto another, through every table of
// the database: uniting duplicates, closing a chain over a deleted link.
#include "base/values/cuID.h"

#include <QList>

class TTlmTable;

// Moves every reference to ASource that ATable holds towards ATo to ATarget.
// A multi-reference that already holds the target loses the source instead.
void MoveReferences(TTlmTable *ATable, TTlmTable *ATo, const TID &ASource, const TID &ATarget,
                    bool AAllowArchiveLoad);

// MoveReferences over every table of ATo's database but those in ASkip. A
// table nobody used is taken into use (its references are on disk only) and
// appended to AUsed: the caller releases it (DecRefCount) once its
// transaction has ended, so that a failure can still take the moves back.
void MoveReferencesInDataBase(TTlmTable *ATo, const TID &ASource, const TID &ATarget,
                              const QList<TTlmTable *> &ASkip, bool AAllowArchiveLoad,
                              QList<TTlmTable *> &AUsed);
