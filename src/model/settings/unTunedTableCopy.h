#pragma once
// Making a user-defined view as records: a new view of a table with the
// table's usual fields, or a copy of a view with copies of its fields. The
// shell opens the view and its settings dialog afterwards.
//
//   const TID view = AddTunedTableRecords(rooms, {});        // "Новое представление"
//   const TID copy = AddTunedTableRecords(rooms, view);      // "Копия Новое представление"
#include "base/values/cuID.h"

#include <QHash>
#include <QString>

class TTlmTable;

// Appends the view record and its field records in one transaction (nothing
// stays when a step fails) and answers the new view's identifier.
// Without ASourceID: "Новое представление" (a free name among the session
// user's views), the colour field's default, and a field record for every
// active field of ABaseTable that is neither hidden, hidden by default,
// minor, low-level nor tuned (those join the field list), or that is a quick
// filter (those join the quick filters). With ASourceID: "Копия " + the
// source's name (a free name), its colour, a copy of every field record of
// its two lists (the user becomes the owner of the copies that are not
// standard fields) and its saved layout with the copied fields' names.
// Raises without the write right on the views or when the source is gone.
TID AddTunedTableRecords(TTlmTable *ABaseTable, const TID &ASourceID);

// A saved grid layout whose filters and sort name fields by their old names:
// every name of a filter's comma list, and every sorted column, found in
// ANewNames is replaced by its new name; the rest of the layout stays.
QString RenameTunedTableSettingsFields(const QString &ASettings,
                                       const QHash<QString, QString> &ANewNames);
