/*
 * Finds person records that describe the same person or company, and merges them.
 * ReadDuplicateRecords copies the table into plain records under a read lock; the search then
 * works on that copy alone, so the same settings must go to the reading and to the search.
 * FindDuplicateGroups compares only records that share a DsKey, FindDuplicateGroupsPairwise
 * compares a candidate with the whole list, and in both DuplicateJoins has the final word. The
 * groups found can be trimmed with ExcludeFromDuplicateGroup before MergeDuplicateGroups writes to
 * the table, where it takes up only those marked Checked.
 */
#include "model/persons/unDuplicateSearch.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unCustomPersonsTable.h"

#include <QHash>

#include <cmath>
#include <QSet>

namespace
{

// Latin letters to lower case, nothing else.
QString DsFoldLatin(const QString &AText)
{
    // Used for e-mails, in the key and in the comparison alike. Names go through full Unicode case
    // folding instead, so Cyrillic letters that differ in case still differ here.
    QString result = AText;
    for (QChar &c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

bool DsNamesEqual(const QString &A, const QString &B, bool ACaseSensitive)
{
    return QString::compare(A, B, ACaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

QString DsCase(const QString &AText, bool ACaseSensitive)
{
    return ACaseSensitive ? AText : AText.toCaseFolded();
}

// Compares by position, so both lists must come from the same fields in the same order. A text
// array on either side makes the lists unequal, even when both hold the same texts. Two empty
// lists are equal.
bool DsValuesEqual(const QList<TVariant> &A, const QList<TVariant> &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (A[i].Type() == TVarType::TextArray || B[i].Type() == TVarType::TextArray)
            return false;
        if (!(A[i] == B[i]))
            return false;
    }
    return true;
}

// The key a record can only share with the candidates it may join; empty
// for a record that joins none.
QString DsKey(const TDuplicateRecord &ARecord, const TDuplicateSearchSettings &ASettings)
{
    // The flag leads the key because DsBuildGroup refuses to mix companies and people. It also
    // keeps a key from being empty when the name is, so only a missing phone or e-mail leaves a
    // record without a key.
    const QString company = ARecord.IsCompany ? QStringLiteral("1|") : QStringLiteral("0|");
    if (ASettings.Automatic)
        return company + ARecord.Name;
    switch (ASettings.Main) {
    // The patronymic stays out of the key: DuplicateJoins lets an empty one match any other, and a
    // key with it would put such records into different buckets. The 0x1F separator keeps "AB" +
    // "C" apart from "A" + "BC".
    case 1:
        return company + DsCase(ARecord.LastName, ASettings.CaseSensitive) + QChar(0x1F) +
               DsCase(ARecord.FirstName, ASettings.CaseSensitive);
    case 2:
        return ARecord.Phone.isEmpty() ? QString() : company + ARecord.Phone;
    case 3:
        return ARecord.Email.isEmpty() ? QString() : company + DsFoldLatin(ARecord.Email);
    default:
        return company + DsCase(ARecord.Name, ASettings.CaseSensitive);
    }
}

// Decides whether a record may start a group; records that join it need not pass the date or the
// name test here. An AMinDate of 0 sets no limit, while with a limit a record without ActualFrom
// is turned away. The automatic mode also wants all three name parts, so a name of two words
// starts no group.
bool DsCandidate(const TDuplicateRecord &ARecord, const TDuplicateSearchSettings &ASettings,
                 TDateTime AMinDate)
{
    if (!ARecord.Eligible)
        return false;
    if (AMinDate != 0 && (ARecord.ActualFrom == 0 || ARecord.ActualFrom < AMinDate))
        return false;
    return !ASettings.Automatic || (!ARecord.LastName.isEmpty() && !ARecord.FirstName.isEmpty() &&
                                    !ARecord.MiddleName.isEmpty());
}

// Builds the group of the candidate from the records AOthers gives (indices
// in record order), skipping those already grouped.
bool DsBuildGroup(const std::vector<TDuplicateRecord> &ARecords, int ACandidate,
                  const QList<int> &AOthers, const TDuplicateSearchSettings &ASettings,
                  std::vector<bool> &AGrouped, std::vector<TDuplicateGroup> &AGroups)
{
    const TDuplicateRecord &candidate = ARecords[size_t(ACandidate)];
    TDuplicateGroup group;
    // Members are compared with the candidate and not with one another. With Main 1, a candidate
    // without a patronymic can therefore gather two records whose patronymics differ.
    for (int j : AOthers) {
        if (j == ACandidate || AGrouped[size_t(j)])
            continue;
        // Without Recent only later records are looked at. With it a candidate also reaches back:
        // if record 5 passes the date limit and record 0 is too old to start a group, 5 can still
        // take in 0.
        if (!ASettings.Recent && j < ACandidate)
            continue;
        const TDuplicateRecord &other = ARecords[size_t(j)];
        if (!other.Eligible || other.IsCompany != candidate.IsCompany || other.ID == candidate.ID)
            continue;
        // Conflicts is passed by reference and gathers over the members: one conflicting member
        // marks the whole group.
        if (DuplicateJoins(candidate, other, ASettings, group.Conflicts))
            group.Members.append(other.ID);
        else
            continue;
        // Marked at once, so that the record neither joins a later group nor starts its own.
        AGrouped[size_t(j)] = true;
    }
    if (group.Members.isEmpty())
        return false;
    AGrouped[size_t(ACandidate)] = true;
    // The candidate goes first and is both Founder and Major. Major is the record the others are
    // merged into, and it can move later when members are excluded.
    group.Members.prepend(candidate.ID);
    group.Founder = candidate.ID;
    group.Major = candidate.ID;
    group.Name = candidate.Name;
    // Groups of the automatic mode, whose compared values are all equal, are ready to merge. The
    // others are skipped by MergeDuplicateGroups until Checked is set.
    group.Checked = ASettings.Automatic;
    AGroups.push_back(std::move(group));
    return true;
}

// The loop shared by both searches; AOthers gives, for a record index, the indices to compare it
// with, in ascending order. The order of the records matters, as the first suitable one founds the
// group and takes its matches out of the later rounds.
template <class TOthers>
std::vector<TDuplicateGroup> DsFind(const std::vector<TDuplicateRecord> &ARecords,
                                    const TDuplicateSearchSettings &ASettings, TDateTime AMinDate,
                                    const std::function<bool()> &APing, TOthers &&AOthers)
{
    std::vector<TDuplicateGroup> groups;
    std::vector<bool> grouped(ARecords.size(), false);
    for (int i = 0; i < int(ARecords.size()); ++i) {
        // Asked at records 0, 256, 512 and so on. A false answer ends the search, and the groups
        // found so far are still returned.
        if (APing && (i & 255) == 0 && !APing())
            break;
        if (grouped[size_t(i)] || !DsCandidate(ARecords[size_t(i)], ASettings, AMinDate))
            continue;
        DsBuildGroup(ARecords, i, AOthers(i), ASettings, grouped, groups);
    }
    return groups;
}

} // namespace

QString NormalizeDuplicateName(const QString &AName, bool AIgnoreSpaces)
{
    if (!AIgnoreSpaces)
        return AName;
    // Characters below 33, the blank and the control characters, are cut from both ends; a
    // no-break space stays.
    qsizetype from = 0, to = AName.size();
    while (from < to && AName[from].unicode() < 33)
        ++from;
    while (to > from && AName[to - 1].unicode() < 33)
        --to;
    QString result = AName.mid(from, to - from);
    // Triples go first, then pairs: four blanks become two and then one. Tabs inside the name are
    // left alone.
    result.replace(QStringLiteral("   "), QStringLiteral(" "));
    result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}

std::vector<TDuplicateRecord> ReadDuplicateRecords(
    TCustomPersonsTable *ATable, const TDuplicateSearchSettings &ASettings,
    const std::function<bool(const TID &)> &AHasServerFiles)
{
    std::vector<TDuplicateRecord> records;
    if (!ATable)
        return records;
    // Held for the whole walk, since the loop moves the table's current record and reads the
    // fields through it.
    TTableReadLock lock(ATable);
    records.reserve(size_t(ATable->RecordCount()));
    QList<TTlmField *> values, others;
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        // The identifier differs between records, so with it among the values no two records could
        // ever be equal.
        if (field == ATable->ID() || field == ATable->ActualFrom())
            continue;
        values.append(field);
        // These fields stay out of the conflict check on the other values: birthday, phone and
        // e-mail have rules of their own in DuplicateJoins, and a difference in name or notes
        // raises no conflict. In the automatic mode they do count, through the full list.
        if (field == ATable->NameField() || field == ATable->Birthday() ||
            field == ATable->Phone() || field == ATable->FullPhoneSpecified() ||
            field == ATable->Email() || field == ATable->Notes())
            continue;
        others.append(field);
    }
    for (ATable->First(); !ATable->Eof(); ATable->Next()) {
        TDuplicateRecord r;
        r.ID = ATable->Cur();
        r.IsCompany = ATable->CurrentIsCompany();
        if (ATable->Birthday() && !ATable->Birthday()->IsNull())
            r.Birthday = ATable->Birthday()->Value();
        if (ATable->ActualFrom() && !ATable->ActualFrom()->IsNull())
            r.ActualFrom = ATable->ActualFrom()->Value();
        r.Name = NormalizeDuplicateName(ATable->NameField()->AsVariant().ToText(),
                                        ASettings.IgnoreSpaces);
        TCustomPersonsTable::ExtractFIO(r.Name, r.LastName, r.FirstName, r.MiddleName);
        if (ATable->Phone() && !ATable->Phone()->IsNull())
            r.Phone = ATable->Phone()->AsStrongPhoneNumber();
        if (ATable->Email())
            r.Email = ATable->Email()->AsVariant().ToText();
        // Only one of the two lists is filled. Searching in the automatic mode over records read
        // without it would compare empty lists, which are equal, and join records on the name key
        // alone.
        if (ASettings.Automatic)
            for (TTlmField *field : std::as_const(values))
                r.Values.append(field->AsVariant());
        else
            for (TTlmField *field : std::as_const(others))
                r.OtherValues.append(field->AsVariant());
        // An ineligible record is kept in the result but neither starts nor joins a group. The
        // access check concerns the current record, so it has to run inside the walk. Without
        // AHasServerFiles, files are not considered.
        r.Eligible = CurrentCheckReadAccess(ATable, false) &&
                     !(AHasServerFiles && AHasServerFiles(r.ID));
        records.push_back(std::move(r));
    }
    return records;
}

// Decides whether a pair belongs together: first the main criterion, then the extra conditions.
// AConflicts is only ever raised here, never reset, and the automatic mode leaves it untouched.
bool DuplicateJoins(const TDuplicateRecord &ACandidate, const TDuplicateRecord &AOther,
                    const TDuplicateSearchSettings &ASettings, bool &AConflicts)
{
    if (ASettings.Automatic)
        return DsValuesEqual(ACandidate.Values, AOther.Values);
    const bool caseSensitive = ASettings.CaseSensitive;
    switch (ASettings.Main) {
    case 0:
        if (!DsNamesEqual(ACandidate.Name, AOther.Name, caseSensitive))
            return false;
        break;
    case 1:
        if (!DsNamesEqual(ACandidate.LastName, AOther.LastName, caseSensitive) ||
            !DsNamesEqual(ACandidate.FirstName, AOther.FirstName, caseSensitive))
            return false;
        // An empty patronymic on either side matches; only two filled ones that differ keep the
        // pair apart.
        if (!ACandidate.MiddleName.isEmpty() && !AOther.MiddleName.isEmpty() &&
            !DsNamesEqual(ACandidate.MiddleName, AOther.MiddleName, caseSensitive))
            return false;
        break;
    case 2:
        if (AOther.Phone.isEmpty() || AOther.Phone != ACandidate.Phone)
            return false;
        break;
    case 3:
        if (AOther.Email.isEmpty() || DsFoldLatin(AOther.Email) != DsFoldLatin(ACandidate.Email))
            return false;
        break;
    default:
        return false;
    }
    // Mode 1 wants equality and accepts two empty values, mode 2 wants equal and filled ones, any
    // other mode checks nothing. Two records without a birthday thus meet mode 1 but not mode 2;
    // one filled and one empty meet neither.
    const auto rule = [](int AMode, bool AEqual, bool ACandidateSet) {
        switch (AMode) {
        case 1:
            return AEqual;
        case 2:
            return ACandidateSet && AEqual;
        default:
            return true;
        }
    };
    // Only the whole days count: 100.25 and 100.75 are the same birthday.
    const bool birthdayEqual = std::floor(ACandidate.Birthday) == std::floor(AOther.Birthday);
    const bool phoneEqual = ACandidate.Phone == AOther.Phone;
    const bool emailEqual = DsFoldLatin(ACandidate.Email) == DsFoldLatin(AOther.Email);
    const bool birthday = rule(ASettings.Birthday, birthdayEqual, ACandidate.Birthday != 0);
    // The field that served as the main criterion has already matched and counts as met. When any
    // one condition is enough, it alone lets the pair join.
    const bool phone =
        ASettings.Main == 2 || rule(ASettings.Phone, phoneEqual, !ACandidate.Phone.isEmpty());
    const bool email =
        ASettings.Main == 3 || rule(ASettings.Email, emailEqual, !ACandidate.Email.isEmpty());
    // A condition left unchecked counts as met under both combinations.
    const bool joins =
        ASettings.Condition == 0 ? birthday && phone && email : birthday || phone || email;
    if (!joins)
        return false;
    // A conflict does not keep the pair apart, it only marks the group. Birthday, phone and e-mail
    // conflict when their rule is off and both sides are filled but differ; an empty value against
    // a filled one is no conflict for them.
    if (!AConflicts) {
        if (ASettings.Birthday == 0 && ACandidate.Birthday != 0 && AOther.Birthday != 0 &&
            !birthdayEqual)
            AConflicts = true;
        else if (ASettings.Phone == 0 && ASettings.Main != 2 && !ACandidate.Phone.isEmpty() &&
                 !AOther.Phone.isEmpty() && !phoneEqual)
            AConflicts = true;
        else if (ASettings.Email == 0 && ASettings.Main != 3 && !ACandidate.Email.isEmpty() &&
                 !AOther.Email.isEmpty() && !emailEqual)
            AConflicts = true;
        else if (!DsValuesEqual(ACandidate.OtherValues, AOther.OtherValues))
            AConflicts = true;
    }
    return true;
}

std::vector<TDuplicateGroup> FindDuplicateGroups(const std::vector<TDuplicateRecord> &ARecords,
                                                 const TDuplicateSearchSettings &ASettings,
                                                 TDateTime AMinDate,
                                                 const std::function<bool()> &APing)
{
    QHash<QString, QList<int>> buckets;
    QList<QString> keys(qsizetype(ARecords.size()));
    buckets.reserve(qsizetype(ARecords.size()));
    // Indices are appended in record order, which keeps each bucket ascending. A record without a
    // key, ineligible or lacking the phone or e-mail searched by, is given the empty list later
    // and so finds no partners.
    for (int i = 0; i < int(ARecords.size()); ++i) {
        if (!ARecords[size_t(i)].Eligible)
            continue;
        const QString key = DsKey(ARecords[size_t(i)], ASettings);
        if (key.isEmpty())
            continue;
        keys[i] = key;
        buckets[key].append(i);
    }
    const QList<int> none;
    // The explicit reference return type avoids a list copy per record; the buckets no longer
    // change at this point, so the references hold during the search.
    return DsFind(ARecords, ASettings, AMinDate, APing, [&](int I) -> const QList<int> & {
        if (keys[I].isEmpty())
            return none;
        const auto found = buckets.constFind(keys[I]);
        return found == buckets.constEnd() ? none : found.value();
    });
}

std::vector<TDuplicateGroup> FindDuplicateGroupsPairwise(
    const std::vector<TDuplicateRecord> &ARecords, const TDuplicateSearchSettings &ASettings,
    TDateTime AMinDate, const std::function<bool()> &APing)
{
    // DsKey plays no part here, so the result rests on DuplicateJoins alone, at a quadratic cost:
    // 1000 records can take up to a million pair checks.
    QList<int> all(qsizetype(ARecords.size()));
    for (int i = 0; i < int(ARecords.size()); ++i)
        all[i] = i;
    return DsFind(ARecords, ASettings, AMinDate, APing, [&](int) -> const QList<int> & { return all; });
}

// Returns whether the group still has something to merge; the group is changed either way. With
// members A, B, C and Major A, excluding A makes B the Major and gives true; excluding B as well
// leaves C alone and gives false. Founder is not updated.
bool ExcludeFromDuplicateGroup(TDuplicateGroup &AGroup, const TIDs &AIDs)
{
    for (const TID &id : AIDs)
        AGroup.Members.removeAll(id);
    if (!AGroup.Members.contains(AGroup.Major))
        AGroup.Major = AGroup.Members.isEmpty() ? TID() : AGroup.Members.first();
    return AGroup.Members.size() >= 2;
}

int MergeDuplicateGroups(TCustomPersonsTable *ATable, const std::vector<TDuplicateGroup> &AGroups,
                         bool AAllowArchiveLoad, const std::function<bool()> &AAfterGroup)
{
    if (!ATable)
        return 0;
    int merged = 0;
    RunAtomicTransaction(ATable->DataBase(), etpNormal, [&] {
        // Reset inside the transaction body, so that a repeated run of it would not add to an
        // earlier count.
        merged = 0;
        TTableUpdateLock lock(ATable, false);
        for (const TDuplicateGroup &group : AGroups) {
            if (!group.Checked || group.Major.isEmpty())
                continue;
            for (const TID &member : group.Members) {
                if (member == group.Major)
                    continue;
                // The member is united into Major, which remains. The count is of absorbed
                // records, not groups: groups of three and two records give 3.
                ATable->UniteRecords(member, group.Major, AAllowArchiveLoad);
                ++merged;
            }
            // A false answer stops before the next group without undoing the groups already
            // merged, and the log entry below is still written.
            if (AAfterGroup && !AAfterGroup())
                break;
        }
        // One entry stands for the whole run, with an empty record identifier, and is written
        // inside the same transaction. Without a log table of this class nothing is logged.
        if (auto *log = dynamic_cast<TLogTable *>(LogTable))
            log->AddRecord(5, ATable, TID(), QStringLiteral("Объединение записей"));
    });
    return merged;
}
