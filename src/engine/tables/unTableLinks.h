#pragma once
// Reaching the other tables of a table's database by name, for tables whose
// fields refer to tables registered after them or living in a folder above
// this one (orders, invoices).
#include "base/values/cuID.h"

#include <QString>

#include <functional>

class TTlmCustomTable;
class TTlmTable;

// The table named ATableName of AFrom's database (for an independent table, of
// the active one). A registered table that is not made yet is made first.
// nullptr when the database has no such table.
TTlmTable *LinkedTable(const TTlmCustomTable *AFrom, const QString &ATableName);
// LinkedTable, or, when that table is being made just now (a table whose
// making made this one: two tables that refer to each other), the table in
// the making, whose fields may not all exist yet. For plain references and
// for fields the other table makes early.
TTlmTable *LinkedTableOrInMaking(const TTlmCustomTable *AFrom, const QString &ATableName);
// The table of that name when the database has already made it; nullptr
// otherwise (nothing is made).
TTlmTable *ExistingTable(const TTlmCustomTable *AFrom, const QString &ATableName);

// The table of a registered variable in the active database; a table made on
// first need is made now. nullptr without a database or variable.
TTlmTable *TableOfVar(TTlmTable **ATableVar);
// The same for a caller that uses the table only while it is active: nullptr
// for an inactive table; a table not made yet is not made for this while a
// module its descriptor says it needs is switched off.
TTlmTable *ActiveTableOfVar(TTlmTable **ATableVar);

// Appends a record to the table in one update cycle, fills it and posts it;
// the record is dropped when filling or posting fails. Returns its ID.
TID AppendPosted(TTlmTable *ATable, const std::function<void()> &AFill);
