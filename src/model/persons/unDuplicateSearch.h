#pragma once
// Duplicates of a person table: the search that groups records which are
// the same person (all values equal, or a main criterion plus conditions on
// birthday, phone and e-mail), and the merge of the marked groups into the
// record each keeps, in one transaction that stays whole or not at all.
//
// The search reads the table once into snapshots and groups them by the
// main criterion's key (a record can only join a candidate of its own key),
// comparing within a key as the pairwise rule does; a record joins at most
// one group, and a grouped record founds none.
#include "base/formulas/cuVariant.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class TCustomPersonsTable;

struct TDuplicateSearchSettings {
    // All values equal (the settings below are then unused).
    bool Automatic = true;
    // 0 the name, 1 the name without a missing patronymic, 2 the phone, 3 the
    // e-mail.
    int Main = 0;
    // 0 not checked, 1 equal or both empty, 2 equal and not empty.
    int Birthday = 0;
    int Phone = 0;
    int Email = 0;
    // 0 all conditions (AND), 1 any (OR).
    int Condition = 0;
    bool CaseSensitive = false;
    bool IgnoreSpaces = true;
    // Only the records added in the last seven days found groups (compared
    // with every record); otherwise every pair once.
    bool Recent = true;
};

// One record as the search sees it.
struct TDuplicateRecord {
    TID ID;
    bool IsCompany = false;
    TDateTime Birthday = 0;
    TDateTime ActualFrom = 0;
    QString Name; // normalised
    QString LastName, FirstName, MiddleName;
    QString Phone; // digits only
    QString Email;
    // Every data field but the record ID and the actual-from date (automatic
    // mode), and those of them the conditions do not name (conflicts).
    QList<TVariant> Values;
    QList<TVariant> OtherValues;
    // The user may read it and it has no files on the file server.
    bool Eligible = true;
};

struct TDuplicateGroup {
    TID Founder;
    QString Name;
    TIDs Members; // the founder first
    bool Checked = false;
    bool Conflicts = false;
    TID Major; // the record that stays
};

// Characters below code 33 cut from both ends, then runs of three blanks and
// then of two blanks made one, each in one pass from the left: five blanks
// become two, four one. Unchanged without AIgnoreSpaces.
QString NormalizeDuplicateName(const QString &AName, bool AIgnoreSpaces);

// The records of the table in record order (under its read lock).
// AHasServerFiles tells a record with files on the file server (none when
// empty).
std::vector<TDuplicateRecord> ReadDuplicateRecords(
    TCustomPersonsTable *ATable, const TDuplicateSearchSettings &ASettings,
    const std::function<bool(const TID &)> &AHasServerFiles = {});

// Whether AOther joins the group of ACandidate; AConflicts is set (in custom
// mode) when they differ in what was not compared.
bool DuplicateJoins(const TDuplicateRecord &ACandidate, const TDuplicateRecord &AOther,
                    const TDuplicateSearchSettings &ASettings, bool &AConflicts);

// The groups, in the order of their founders. AMinDate (recent records only):
// a candidate's actual-from date must be set and not earlier. APing answers
// false to stop (the groups so far are returned).
std::vector<TDuplicateGroup> FindDuplicateGroups(const std::vector<TDuplicateRecord> &ARecords,
                                                 const TDuplicateSearchSettings &ASettings,
                                                 TDateTime AMinDate,
                                                 const std::function<bool()> &APing = {});
// The same by comparing every candidate with every record, as the rule is
// written (quadratic: the reference of the keyed search).
std::vector<TDuplicateGroup> FindDuplicateGroupsPairwise(
    const std::vector<TDuplicateRecord> &ARecords, const TDuplicateSearchSettings &ASettings,
    TDateTime AMinDate, const std::function<bool()> &APing = {});

// Leaves the records out of the group: the record that stays becomes the
// first remaining member when it was left out. False when fewer than two
// members remain (the group is then to be dropped).
bool ExcludeFromDuplicateGroup(TDuplicateGroup &AGroup, const TIDs &AIDs);

// Merges every member of every checked group into its record that stays, in
// one transaction: a failure takes every change back and passes on.
// AAfterGroup is called after each group; false stops after it. Returns the
// number of records merged away.
int MergeDuplicateGroups(TCustomPersonsTable *ATable, const std::vector<TDuplicateGroup> &AGroups,
                         bool AAllowArchiveLoad, const std::function<bool()> &AAfterGroup = {});
