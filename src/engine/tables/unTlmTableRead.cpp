// The read side of TTlmTable: locating, walking, collecting, names, images,
// validity tests, grid colouring and template macros.
#include "engine/tables/unTlmTable.h"

#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"
#include "engine/tables/unMacros.h"
#include "engine/storage/unTable.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/fields/unTlmUserDataFields.h"

#include <QCollator>

#include <algorithm>

namespace
{

// Finds records, walks them with a callback, and builds lookups, sorted ID lists, name lists, link
// searches and macro values on top of these two. Nearly everything shares one cursor,
// FCurrentRecordIndex: the Locate methods set it, the walks move it, and the methods named
// Current... read the fields of the record it stands on. The searches first work out a row number,
// and FinishLocate then turns it into a move of the cursor, a plain false or an exception. Methods
// that visit records on behalf of a caller do it inside a read or an update lock.
const QString kRecordNotFound = QStringLiteral(
    "Запись не найдена в базе данных.\r\n\r\nВозможно, запись была удалена или находится в "
    "архиве.");

TDateTime DateValue(TTlmDateField *AField)
{
    // A missing field and a null value both give 0, which the validity tests below read as "no
    // limit on this side".
    return AField && !AField->IsNull() ? AField->Value() : 0;
}

} // namespace

// ---- locating

qint32 TTlmTable::SearchStartRow(TTlmTableLocateOptions AOptions)
{
    // Gives the row a search begins at, or -1 when there is nothing left to search.
    if (!AOptions.testFlag(etloFromCurrent))
        return 0;
    if (FCurrentRecordIndex < 0)
        return 0;
    // The current record is part of the search: from row 5 a match in row 5 is found again, so a
    // caller looking for the following one must step on first. Past the last record the answer is
    // -1.
    return Eof() ? -1 : FCurrentRecordIndex;
}

// The common end of the searches, where a negative row means not found. A failed search leaves the
// cursor where it was; AID serves only the log entry.
bool TTlmTable::FinishLocate(qint32 ARow, TTlmTableLocateOptions AOptions, const TID &AID)
{
    if (ARow >= 0) {
        // With this option the caller learns that the record exists, but the cursor does not move
        // to it.
        if (!AOptions.testFlag(etloNoChangeCurrentRecordIndex))
            SetCurrentRecordIndex(ARow);
        return true;
    }
    if (AOptions.testFlag(etloRaiseException)) {
        LogError(TableName() + QStringLiteral(".RecordNotFound ") + AID);
        throw Exception(kRecordNotFound);
    }
    return false;
}

bool TTlmTable::Locate(const TID &AID, TTlmTableLocateOptions AOptions)
{
    CheckReferenced();
    // An empty ID counts as not found without a search, and still raises the exception when the
    // options ask for it.
    if (AID.isEmpty())
        return FinishLocate(-1, AOptions, AID);
    return LocateHashed(AID, GetIDHash(AID), AOptions);
}

// Gives the row without moving the cursor. The result is true in either case; an ID that is empty
// or not found shows in a negative ARow.
bool TTlmTable::RowOfID(const TID &AID, qint32 &ARow)
{
    CheckReferenced();
    if (AID.isEmpty()) {
        ARow = -1;
        return true;
    }
    // As LocateHashed finds it: the current record first.
    const quint32 hash = GetIDHash(AID);
    // The index is tested first because ValueIs looks at the current record, and there may be
    // none.
    ARow = FCurrentRecordIndex >= 0 && FID->ValueIs(AID, hash) ? FCurrentRecordIndex
                                                              : FID->IndexOfID(AID, hash, 0);
    return true;
}

// Does not call CheckReferenced itself, unlike Locate, so a direct caller must have the table
// referenced already.
bool TTlmTable::LocateHashed(const TID &AID, quint32 AHash, TTlmTableLocateOptions AOptions)
{
    // The hash serves both looks.
    if (FCurrentRecordIndex >= 0 && FID->ValueIs(AID, AHash))
        return true;
    const qint32 start = SearchStartRow(AOptions);
    return FinishLocate(start < 0 ? -1 : FID->IndexOfID(AID, AHash, start), AOptions, AID);
}

bool TTlmTable::Locate(TTlmCustomRefField *ARefField, TTlmTableLocateOptions AOptions)
{
    // Only the first ID of the field is followed; a field without one ends as not found.
    return Locate(ARefField->GetFirstID(), AOptions);
}

bool TTlmTable::Locate1(TTlmField *AField, const TVariant &AValue, TTlmTableLocateOptions AOptions)
{
    CheckReferenced();
    const qint32 start = SearchStartRow(AOptions);
    // The search is by value, so there is no ID to name in the log entry of a failure.
    return FinishLocate(start < 0 ? -1 : AField->IndexOf(AValue, start), AOptions, TID());
}

bool TTlmTable::Locate2(TTlmField *AField1, TTlmField *AField2, const TVariant &AValue1,
                        const TVariant &AValue2, TTlmTableLocateOptions AOptions)
{
    return LocateEx({AField1, AField2}, {AValue1, AValue2}, AOptions);
}

bool TTlmTable::Locate3(TTlmField *AField1, TTlmField *AField2, TTlmField *AField3,
                        const TVariant &AValue1, const TVariant &AValue2, const TVariant &AValue3,
                        TTlmTableLocateOptions AOptions)
{
    return LocateEx({AField1, AField2, AField3}, {AValue1, AValue2, AValue3}, AOptions);
}

// Finds the first row from AStartRow on where all fields have their values, by letting the fields'
// own searches leap over each other instead of testing row by row. AValues needs a value for every
// field, as the sizes are not compared.
qint32 TTlmTable::LocateExRow(const TTlmFieldDynArray &AFields, const QList<TVariant> &AValues,
                              qint32 AStartRow)
{
    // An empty list of fields finds nothing, rather than matching the first row.
    if (AFields.isEmpty() || DataTable()->RecordCount() == 0 || AStartRow < 0)
        return -1;
    // The number of fields known to match in the present row.
    int k = 0;
    qint32 row = AStartRow;
    while (k < AFields.size()) {
        const qint32 hit = AFields[k]->IndexOf(AValues[k], row);
        // A field with no match from here on rules out all later rows too.
        if (hit < 0)
            return -1;
        // A hit further down means the earlier fields matched only the old row, so all are asked
        // again from the new one. With the first field matching rows 2, 5, 9 and the second 4, 9,
        // the row goes 2, 4, 5, 9, and there both agree.
        k = k == 0 || hit == row ? k + 1 : 0;
        row = hit;
    }
    return row;
}

bool TTlmTable::LocateEx(const TTlmFieldDynArray &AFields, const QList<TVariant> &AValues,
                         TTlmTableLocateOptions AOptions)
{
    CheckReferenced();
    return FinishLocate(LocateExRow(AFields, AValues, SearchStartRow(AOptions)), AOptions, TID());
}

// Goes to the record that comes first in the table among those matching any of the IDs; the order
// of AIDs plays no part.
bool TTlmTable::LocateFirst(TTlmCustomRefField *AField, const TIDs &AIDs)
{
    if (AIDs.isEmpty())
        return false;
    if (AIDs.size() == 1)
        return Locate1(AField, TVariant(AIDs.first()));
    qint32 best = -1;
    {
        TTableReadLock lock(this);
        for (const TID &id : AIDs) {
            const qint32 row = AField->IndexOf(TVariant(id), 0);
            // With hits in rows 7 and 3 the result is 3. IDs without a hit are passed over.
            if (row >= 0 && (best < 0 || row < best))
                best = row;
        }
    }
    // The cursor is set after the lock has ended, so ending the read can't change the new
    // position.
    if (best >= 0)
        SetCurrentRecordIndex(best);
    return best >= 0;
}

TVariant TTlmTable::Lookup(const TID &AID, TTlmField *AResultField)
{
    TTableReadLock lock(this);
    // The value is read while the lock still holds and the cursor stands on the found record. An
    // empty variant is returned when there is none.
    return Locate(AID) ? AResultField->AsVariant() : TVariant();
}

TVariant TTlmTable::Lookup1(TTlmField *AFindField, const TVariant &AFindValue,
                            TTlmField *AResultField)
{
    TTableReadLock lock(this);
    return Locate1(AFindField, AFindValue) ? AResultField->AsVariant() : TVariant();
}

TVariant TTlmTable::LookupEx(const TTlmFieldDynArray &AFields, const QList<TVariant> &AValues,
                             TTlmField *AResultField)
{
    TTableReadLock lock(this);
    return LocateEx(AFields, AValues) ? AResultField->AsVariant() : TVariant();
}

// ---- walking

void TTlmTable::ForEach(const TTableRecordProcess &AProc, TTlmTableForEachOptions AOptions,
                        bool &ABreak)
{
    // Declared before the lock and so destroyed after it: the hourglass stays until EndUpdate is
    // through.
    TOptionalWaitCursor wait(AOptions);
    // Clears whatever the caller left in the flag, which would otherwise end the walk after one
    // record.
    ABreak = false;
    TTableUpdateLock lock(this, true);
    First();
    while (!Eof()) {
        const qint32 count = DataTable()->RecordCount();
        AProc();
        // Asked on rows 0, 4, 8 and so on, after the record has been processed. A refusal ends the
        // walk but leaves ABreak false, so the caller can't see it there.
        if (AOptions.testFlag(feoProgressPing) && FCurrentRecordIndex % 4 == 0 && !ProgressPing())
            break;
        if (ABreak)
            break;
        // When the callback deletes the current record, the following one moves into its row and
        // Next would jump over it. After deleting row 2 the old row 3 is row 2, so the walk stays.
        if (DataTable()->RecordCount() == count)
            Next();
    }
}

void TTlmTable::ForEach(const TTableRecordProcess &AProc, TTlmTableForEachOptions AOptions)
{
    bool stop = false;
    ForEach(AProc, AOptions, stop);
}

// Follows the order of AIDs, and an ID listed twice is processed twice. It takes no lock itself;
// its callers hold one around it.
void TTlmTable::WalkIDs(const TIDs &AIDs, const TTableRecordProcess &AProc,
                        TTlmTableForEachOptions AOptions,
                        const TTableUnlocatedRecordProcess &AUnlocated, const bool *ABreak)
{
    for (int i = 0; i < AIDs.size(); ++i) {
        if (Locate(AIDs[i]))
            AProc();
        else if (AUnlocated)
            AUnlocated(AIDs[i]);
        // Here the place in the list sets the rhythm, not the row.
        if (AOptions.testFlag(feoProgressPing) && i % 4 == 0 && !ProgressPing())
            break;
        // ABreak is null for the form of ForEach that offers its caller no way to stop.
        if (ABreak && *ABreak)
            break;
    }
}

void TTlmTable::ForEach(const TIDs &AIDs, const TTableRecordProcess &AProc,
                        TTlmTableForEachOptions AOptions,
                        const TTableUnlocatedRecordProcess &AUnlocated)
{
    // Nothing to do, so the table does not go through an update at all.
    if (AIDs.isEmpty())
        return;
    TTableUpdateLock lock(this, true);
    WalkIDs(AIDs, AProc, AOptions, AUnlocated, nullptr);
}

void TTlmTable::ForEachRead(const TTableRecordProcess &AProc, TTlmTableForEachOptions AOptions,
                            bool &ABreak, TDateTime AActualOn)
{
    TOptionalWaitCursor wait(AOptions);
    ABreak = false;
    TTableReadLock lock(this);
    First();
    while (!Eof()) {
        // A date of 0 passes every record. Otherwise records that have ended or not yet begun on
        // that date are skipped, but they still take part in the progress ping below.
        if (AActualOn == 0 || CurrentIsActualOnDate(false, AActualOn))
            AProc();
        if (AOptions.testFlag(feoProgressPing) && FCurrentRecordIndex % 4 == 0 && !ProgressPing())
            break;
        if (ABreak)
            break;
        // Steps on without comparing record counts as ForEach does, so the callback must neither
        // remove records nor leave the cursor elsewhere.
        Next();
    }
}

void TTlmTable::ForEachRead(const std::function<void()> &AProc, TTlmTableForEachOptions AOptions)
{
    bool stop = false;
    ForEachRead(AProc, AOptions, stop);
}

void TTlmTable::ForEachRead(const TIDs &AIDs, const TTableRecordProcess &AProc, bool &ABreak,
                            TTlmTableForEachOptions AOptions,
                            const TTableUnlocatedRecordProcess &AUnlocated)
{
    ABreak = false;
    TTableReadLock lock(this);
    WalkIDs(AIDs, AProc, AOptions, AUnlocated, &ABreak);
}

// ---- collections and values

TIDs TTlmTable::CollectAll(TDateTime AActualOn)
{
    TIDs result;
    bool stop = false;
    ForEachRead([&] { result.append(Cur()); }, feoNoSetWaitCursor, stop, AActualOn);
    return result;
}

TIDs TTlmTable::CollectWithAnyOfMarks(const TIDs &AMarks, TDateTime AActualOn)
{
    TIDs result;
    // A table without a marks field gives no records, not all of them.
    if (!FMarks)
        return result;
    bool stop = false;
    ForEachRead(
        [&] {
            if (IDsIntersect(FMarks->Value(), AMarks))
                result.append(Cur());
        },
        feoNoSetWaitCursor, stop, AActualOn);
    return result;
}

// Takes one sort text per record and sorts these, so the table is not read during the comparisons.
// ASortText is called with the cursor on the record it has to describe.
TIDs TTlmTable::SortIDs(const TIDs &AIDs, const TTlmTableSortIDsProc &ASortText)
{
    // A list this short comes back as it is, even if its ID is not in the table; longer lists lose
    // the IDs that are not found.
    if (AIDs.size() < 2)
        return AIDs;
    struct TEntry {
        QString Text;
        int Position;
    };
    QList<TEntry> entries;
    {
        TTableReadLock lock(this);
        for (int i = 0; i < AIDs.size(); ++i)
            if (Locate(AIDs[i]))
                entries.append({ASortText(), i});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so records whose texts differ only in case, or not at all, keep their order from
    // AIDs.
    std::stable_sort(entries.begin(), entries.end(), [&](const TEntry &A, const TEntry &B) {
        return collator.compare(A.Text, B.Text) < 0;
    });
    TIDs result;
    result.reserve(entries.size());
    for (const TEntry &entry : std::as_const(entries))
        result.append(AIDs[entry.Position]);
    return result;
}

TIDs TTlmTable::SortIDs(const TIDs &AIDs, const TTlmFieldDynArray &AFields)
{
    // Without given fields the table's default sort fields are used.
    const TTlmFieldDynArray fields = AFields.isEmpty() ? SortFieldsByDefault() : AFields;
    return SortIDs(AIDs, [&fields]() {
        QString text;
        for (int i = 0; i < fields.size(); ++i) {
            // The values of all fields are joined into one text, "A" and "B" into "A-B", and
            // compared as a whole rather than field by field.
            if (i > 0)
                text += QLatin1Char('-');
            text += fields[i]->AsSortValue();
        }
        return text;
    });
}

TIDs TTlmTable::SortIDs(const TIDs &AIDs)
{
    return SortIDs(AIDs, TTlmFieldDynArray());
}

TVariant TTlmTable::SummCurrency(TTlmField *AField)
{
    TMoney sum;
    bool any = false;
    bool stop = false;
    ForEachRead(
        [&] {
            if (AField->IsNull())
                return;
            sum += AField->AsVariant().ToMoney();
            any = true;
        },
        feoNoSetWaitCursor, stop);
    // An empty variant tells "no values at all" apart from values that add up to zero.
    return any ? TVariant(sum) : TVariant();
}

bool TTlmTable::GetLinksTo(TTlmTable *ATargetTable, const TIDs &ATargetIDs, bool AIncludeTargets,
                           QList<TLink> *ALinks)
{
    QList<TTlmCustomRefField *> links;
    for (int i = 0; i < DataFieldCount(); ++i)
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(DataFields(i)))
            if (ref->RefTo() == ATargetTable && !ref->Options().Contains(foLinkToOwnerTable))
                links.append(ref);
    // Without such a field no record can link there, which spares the walk.
    if (links.isEmpty())
        return false;
    bool found = false;
    bool stop = false;
    ForEachRead(
        [&] {
            const TID id = Cur();
            // Matters when the table refers to itself: links that come from the target records
            // themselves count only on request.
            if (!AIncludeTargets && ContainsID(ATargetIDs, id))
                return;
            for (const TID &target : ATargetIDs)
                for (TTlmCustomRefField *ref : std::as_const(links)) {
                    if (!ref->HasID(target))
                        continue;
                    found = true;
                    // Without a list the caller wants just a yes or no, so the first hit ends the
                    // walk.
                    if (!ALinks) {
                        stop = true;
                        return;
                    }
                    // One entry for each pair of target and field, so a record pointing to the
                    // same target through two fields appears twice.
                    ALinks->append({id, ref});
                }
        },
        feoNoSetWaitCursor, stop);
    return found;
}

// Climbs from the new parent towards the root and throws if it meets the record itself. If C lies
// under B and B under A, giving A the parent C visits C, B, A and fails on the third. A record
// named as its own parent fails at once.
void TTlmTable::CheckCycleParent(const TID &ARecord, const TID &ANewParent)
{
    // A record moved to the root, or a table without a parent field, can't form a cycle.
    if (ANewParent.isEmpty() || !FTreeParentField)
        return;
    TTableReadLock lock(this);
    TID id = ANewParent;
    // A chain longer than the table has records loops without the record.
    for (qint32 steps = DataTable()->RecordCount(); steps >= 0 && Locate(id); --steps) {
        if (id == ARecord)
            throw Exception(QStringLiteral("Циклическая ссылка на родительский узел"));
        id = FTreeParentField->Value();
        if (id.isEmpty())
            break;
    }
}

// ---- names and images

QString TTlmTable::CurrentDisplayName()
{
    if (HasOption(etoSingleRecordTable))
        return QString();
    QString name = DisplayNameField() ? DisplayNameField()->AsDisplayText() : QString();
    // A record whose name is empty still gets something to show, made from its ID.
    return name.isEmpty() ? QStringLiteral("ID %1").arg(Cur()) : name;
}

QString TTlmTable::DisplayNameByID(const TID &AID)
{
    // An empty ID means nothing was chosen and gives an empty text; only a given ID that is not
    // found gives the "not found" text.
    if (AID.isEmpty())
        return QString();
    TTableReadLock lock(this);
    return Locate(AID) ? CurrentDisplayName() : RecordNotFoundText();
}

QString TTlmTable::DisplayNameByIDs(const TIDs &AIDs, const QString &ASeparator)
{
    QString text;
    TTableReadLock lock(this);
    for (const TID &id : AIDs) {
        // Unlike DisplayNameByID, an empty ID in the list also gives the "not found" text.
        const QString name = Locate(id) ? CurrentDisplayName() : RecordNotFoundText();
        // The test is on the text and not on the position, so empty names at the start leave no
        // separator in front.
        if (!text.isEmpty())
            text += ASeparator;
        text += name;
    }
    return text;
}

// Adds to AList and then sorts the whole of it, including entries the caller had put there before.
void TTlmTable::FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime AActualOn)
{
    bool stop = false;
    ForEachRead(
        [&] {
            if (!AReadAccess || CurrentCheckReadAccessEx())
                AList.append({CurrentDisplayName(), Cur()});
        },
        feoNoSetWaitCursor, stop, AActualOn);
    std::stable_sort(AList.begin(), AList.end(),
                     [](const TTlmRecordName &A, const TTlmRecordName &B) {
                         return CompareTextNumeric(A.Name, B.Name) < 0;
                     });
}

// Fills the list on the first call only; an empty result is kept as well. The returned reference
// points into the cache, so it must not be used after the cache is reset.
const TTlmRecordNames &TTlmTable::CachedNames(std::optional<TTlmRecordNames> &ACache,
                                              bool AReadAccess)
{
    if (!ACache) {
        // Built aside and moved in when complete: if filling throws, the cache stays empty and the
        // next call starts again.
        TTlmRecordNames names;
        FillNames(names, AReadAccess);
        ACache = std::move(names);
    }
    return *ACache;
}

const TTlmRecordNames &TTlmTable::NamesAll()
{
    return CachedNames(FNamesAll, false);
}

const TTlmRecordNames &TTlmTable::NamesAccessed()
{
    // Kept apart from FNamesAll, so the list cut down by the user's rights never mixes with the
    // full one.
    return CachedNames(FNamesAccessed, true);
}

int TTlmTable::ImageIndexByID(const TID &AID)
{
    // An empty ID and a record that is not found both get the image of the table itself.
    if (AID.isEmpty())
        return ImageIndex();
    TTableReadLock lock(this);
    return Locate(AID) ? CurrentImageIndex() : ImageIndex();
}

// ---- record tests and presentation

bool TTlmTable::CurrentIsActualOnDate(bool AFutureCounts, TDateTime ADate)
{
    if (!FActualFrom && !FActualTo)
        return true;
    const TDateTime to = DateValue(FActualTo);
    // The last day still counts. With a validity from day 10 to day 20, day 20 passes and day 21
    // does not; day 9 passes only with AFutureCounts.
    if (to != 0 && to < ADate)
        return false;
    if (AFutureCounts)
        return true;
    const TDateTime from = DateValue(FActualFrom);
    return !(from != 0 && from > ADate);
}

bool TTlmTable::CurrentIsActualOnPeriod(TDateTime AFrom, TDateTime ATo)
{
    if (!FActualFrom && !FActualTo)
        return true;
    // Tests whether two spans overlap, where 0 on either side means open. Days 10 to 20 overlap a
    // period from 20 to 30, but not one from 21 to 30.
    const TDateTime from = DateValue(FActualFrom);
    if (from != 0 && ATo != 0 && from > ATo)
        return false;
    const TDateTime to = DateValue(FActualTo);
    return !(to != 0 && AFrom != 0 && to < AFrom);
}

void TTlmTable::CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs)
{
    // A grid may ask for the whole row (no field): nothing to colour by value.
    if (!AField || !AField->Options().Contains(foPositiveNegativeColoring))
        return;
    // A null field, or one of another type, keeps this zero and so gets no colour.
    double value = 0;
    if (!AField->IsNull()) {
        if (auto *money = dynamic_cast<TTlmCurrencyField *>(AField))
            value = money->AsVariant().ToMoney().ToDouble();
        else if (dynamic_cast<TTlmCustomFloatField *>(AField) ||
                 dynamic_cast<TTlmIntegerField *>(AField) ||
                 dynamic_cast<TTlmPercentField *>(AField))
            value = AField->AsVariant().ToFloat();
    }
    // Turns the meaning round for fields where more is worse: 5 is then coloured as -5 would be.
    if (AField->Options().Contains(foColoringValueInverted))
        value = -value;
    // Zero leaves the colour that was already in AAttribs.
    if (value > 0)
        AAttribs.FontColor = 0x008000;
    else if (value < 0)
        AAttribs.FontColor = 0x0000FF;
}

void TTlmTable::CurrentFillMacros(TMacros *AMacros)
{
    // The record's ID goes into the log only when values are filled in, not when the macros are
    // merely defined.
    if (!GetIsIndependent())
        LogInfo(AMacros->FillMode() == mfmDefine
                    ? QString(TableName() + QStringLiteral(".DefineMacros"))
                    : QString(TableName() + QStringLiteral(".CurrentFillMacros ") + Cur()));
    for (int i = 0; i < FieldCount(); ++i) {
        TTlmField *field = Fields(i);
        // Fields the user may not read are left out here, so their values can't reach a document
        // through a template.
        if (!field->Active() || !field->UserHasReadAccess() || field->Macro().isEmpty())
            continue;
        if (field == FID && HasOption(etoSingleRecordTable))
            continue;
        if (dynamic_cast<TTlmRefField *>(field))
            continue;
        if (FUserDataFields && field->Owner() == FUserDataFields &&
            field->Options().Contains(foHidden))
            continue;
        AMacros->AddCur(field);
        // Some types add macros beside their own: a currency field with the macro SUM also gives
        // SUMTEXT, and a time field START also gives STARTHH and STARTNN.
        if (dynamic_cast<TTlmCurrencyField *>(field))
            AMacros->AddCur(field->Macro() + QStringLiteral("TEXT"), field, moCurrToText);
        else if (dynamic_cast<TTlmTimeField *>(field)) {
            AMacros->AddCur(field->Macro() + QStringLiteral("HH"), field, moTimeHours);
            AMacros->AddCur(field->Macro() + QStringLiteral("NN"), field, moTimeMinutes);
        }
    }
}
