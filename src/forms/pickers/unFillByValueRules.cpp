/*
 * Decides which fill modes and source fields suit a field, keeps a fill setup as knot text, and
 * writes the new values into the records. The dialog and the saved setup meet in FillByValueApply:
 * both prepare a TFillByValueParams, and the walk picks the way of writing from the mode and the
 * field's class. Numbers given as text are parsed before the walk, so a bad one stops the work
 * before the first record. Records the user may write are edited, changed and posted one by one,
 * and an exception cancels the current edit and ends the walk.
 */
#include "forms/pickers/unFillByValueRules.h"

#include "base/formulas/cuVariant.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoney.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Indexed by the mode's number, so the captions must stay in the order of TFillByValueFillMode,
// and a new mode needs its caption at the same place.
constexpr TLocalizedString sFillModeCaptions[] = {
    {u"Replace", u"Заменить"},
    {u"Copy from other field", u"Скопировать из другого поля"},
    {u"Replace substring", u"Заменить подстроку"},
    {u"Add references", u"Добавить ссылки"},
    {u"Remove references", u"Убрать ссылки"},
    {u"Add or subtract", u"Прибавить или отнять"},
    {u"Gradual increase (in selection order)", u"Постепенное увеличение (в порядке выделения)"},
    {u"Set percent", u"Установить процент"},
};
constexpr TLocalizedString sFillProgress{u"Filling with value", u"Заполнение значением"};
constexpr TLocalizedString sFillOutOfRange{u"The value %1 is out of the field's range",
                                           u"Значение %1 не помещается в поле"};

bool FillIsMemo(const TTlmField *AField)
{
    return dynamic_cast<const TTlmMemoField *>(AField) != nullptr;
}

// The number a record holds (money as its decimal amount; none is 0).
double FillReadNumber(TTlmField *AField)
{
    // An empty field counts as 0: adding 5 to it writes 5, and taking a percentage of it writes 0.
    if (auto *money = dynamic_cast<TTlmCurrencyField *>(AField))
        return money->IsNull() ? 0 : money->Value().ToDouble();
    if (auto *real = dynamic_cast<TTlmCustomFloatField *>(AField))
        return real->IsNull() ? 0 : real->Value();
    if (auto *integer = dynamic_cast<TTlmCustomIntegerField *>(AField))
        return integer->IsNull() ? 0 : integer->Value();
    return 0;
}

// Integers rounded to the nearest, halves to even; money to 1/10,000.
void FillWriteNumber(TTlmField *AField, double AValue)
{
    if (auto *money = dynamic_cast<TTlmCurrencyField *>(AField)) {
        money->SetValue(TMoney::FromDouble(AValue));
        return;
    }
    if (auto *real = dynamic_cast<TTlmCustomFloatField *>(AField)) {
        real->SetValue(AValue);
        return;
    }
    if (auto *integer = dynamic_cast<TTlmCustomIntegerField *>(AField)) {
        // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
        const double rounded = std::nearbyint(AValue);
        // The test precedes the cast because converting a double outside the range of qint32 is
        // undefined behaviour. Infinity and NaN are caught by isfinite.
        if (!std::isfinite(rounded) || rounded < std::numeric_limits<qint32>::min() ||
            rounded > std::numeric_limits<qint32>::max())
            throw EConvertError(FormatLocalizedString(sFillOutOfRange, {QString::number(AValue)}));
        integer->SetValue(qint32(rounded));
    }
}

// ARefs added to (without duplicates when the field keeps its references
// unique) or taken from AOld.
TIDs FillChangeRefs(const TIDs &AOld, const TIDs &ARefs, bool AAdd, bool AUnique)
{
    TIDs result = AOld;
    if (!AAdd) {
        // removeAll takes out every copy of the reference, which matters for fields that allow
        // duplicates.
        for (const TID &id : ARefs)
            result.removeAll(id);
        return result;
    }
    // Adding {2, 3} to {1, 2} gives {1, 2, 3} when unique and {1, 2, 2, 3} otherwise. The test
    // looks at the result so far, so a reference repeated within ARefs is also added once;
    // duplicates already in AOld are left alone.
    for (const TID &id : ARefs)
        if (!AUnique || !result.contains(id))
            result.append(id);
    return result;
}

} // namespace

QString FillByValueModeCaption(TFillByValueFillMode AMode)
{
    return LoadLocalizedString(sFillModeCaptions[AMode]);
}

// ---- the setup

void TFillByValueData::Clear()
{
    FMode = fbvfmReplace;
    FSearchSubStrCaseSensitive = true;
    FNumberDelta = 0;
    FStep = 0;
}

void TFillByValueData::SaveToKnot(TKnot &AKnot) const
{
    // The mode is saved as its number, so renumbering the enum would change the meaning of setups
    // already saved.
    AKnot.WriteInt(QStringLiteral("Mode"), FMode);
    if (!FNewValue.isEmpty())
        AKnot.WriteStr(QStringLiteral("NewValue"), FNewValue);
    if (!FCopyFromFieldName.isEmpty())
        AKnot.WriteStr(QStringLiteral("CopyFromFieldName"), FCopyFromFieldName);
    if (!FSearchSubStr.isEmpty())
        AKnot.WriteStr(QStringLiteral("SearchSubStr"), FSearchSubStr);
    // The flag is written just when it is off and the numbers below just when they are not 0,
    // because LoadFromKnot takes a missing flag as true and missing numbers as 0.
    if (!FSearchSubStrCaseSensitive)
        AKnot.WriteBool(QStringLiteral("CaseSensitive"), false);
    if (FNumberDelta != 0)
        AKnot.WriteFloat(QStringLiteral("NumberDelta"), FNumberDelta);
    if (FStep != 0)
        AKnot.WriteFloat(QStringLiteral("IncrementStep"), FStep);
}

void TFillByValueData::LoadFromKnot(const TKnot &AKnot)
{
    Clear();
    const int mode = AKnot.ReadInt(QStringLiteral("Mode"), fbvfmReplace);
    // A number outside the enum becomes Replace; otherwise FillByValueModeCaption would index past
    // its table. The test relies on the modes being numbered without gaps from fbvfmReplace to
    // fbvfmNumberSetPercent.
    FMode = mode >= fbvfmReplace && mode <= fbvfmNumberSetPercent ? TFillByValueFillMode(mode)
                                                                  : fbvfmReplace;
    FNewValue = AKnot.ReadStr(QStringLiteral("NewValue"), FNewValue);
    FCopyFromFieldName = AKnot.ReadStr(QStringLiteral("CopyFromFieldName"), FCopyFromFieldName);
    FSearchSubStr = AKnot.ReadStr(QStringLiteral("SearchSubStr"), FSearchSubStr);
    FSearchSubStrCaseSensitive = AKnot.ReadBool(QStringLiteral("CaseSensitive"), true);
    FNumberDelta = AKnot.ReadFloat(QStringLiteral("NumberDelta"), 0);
    FStep = AKnot.ReadFloat(QStringLiteral("IncrementStep"), 0);
}

QString TFillByValueData::AsString() const
{
    TKnot knot(QStringLiteral("Data"));
    SaveToKnot(knot);
    return knot.AsText();
}

void TFillByValueData::SetAsString(const QString &AValue)
{
    TKnot knot;
    // The name of the root knot is not checked; LoadFromKnot looks at its params alone.
    knot.SetAsText(AValue);
    LoadFromKnot(knot);
}

void TFillByValueData::Execute(TTlmField *AField, const TIDs &AIDs) const
{
    TFillByValueParams params;
    params.Mode = FMode;
    params.SearchSubStr = FSearchSubStr;
    params.CaseSensitive = FSearchSubStrCaseSensitive;
    params.NewText = FNewValue;
    params.Delta = FNumberDelta;
    params.Step = FStep;
    // FNewValue is one text with several roles: the replacement for a substring, a comma list of
    // ids for the reference modes, the first number of an increase, or the display text of a plain
    // replace.
    switch (FMode) {
    case fbvfmCopyFromField:
        // The source is saved by name and looked up in the target's own table. When the table has
        // no such field, no record is changed.
        params.SourceField = AField->Table()->FieldByName(FCopyFromFieldName);
        if (!params.SourceField)
            return;
        break;
    case fbvfmAddRefs:
    case fbvfmDeleteRefs:
        params.Refs = CommaTextToIDs(FNewValue);
        break;
    case fbvfmNumberIncrement:
        params.First = FillByValueNumber(FNewValue);
        break;
    case fbvfmReplace:
        // The action captures this and the field by pointer, which works because FillByValueApply
        // calls it before Execute returns.
        params.WriteNewValue = [AField, this] {
            AField->SetAsDisplayVariant(TVariant(FNewValue));
        };
        break;
    default:
        break;
    }
    FillByValueApply(AField, AIDs, params);
}

// ---- the modes and the source fields

bool FillByValueIsStringField(const TTlmField *AField)
{
    return dynamic_cast<const TTlmStringField *>(AField) != nullptr;
}

bool FillByValueIsMultiRefField(const TTlmField *AField)
{
    return dynamic_cast<const TTlmRefsField *>(AField) != nullptr;
}

bool FillByValueIsNumberField(const TTlmField *AField)
{
    // This test decides both the modes on offer and whether the walk takes its number branch. A
    // class added here must also be handled by FillReadNumber and FillWriteNumber, or it would
    // read as 0 and nothing would be written.
    return dynamic_cast<const TTlmIntegerField *>(AField) ||
           dynamic_cast<const TTlmPercentField *>(AField) ||
           dynamic_cast<const TTlmCustomFloatField *>(AField) ||
           dynamic_cast<const TTlmCurrencyField *>(AField);
}

QList<TTlmField *> FillByValueSourceFields(TTlmField *ATarget, bool ALowLevelMode)
{
    QList<TTlmField *> result;
    // An enum target gets no sources, and so the copy mode is not offered for it.
    if (dynamic_cast<TTlmEnumField *>(ATarget))
        return result;
    // Text targets accept a source of another class, since the walk can write its display text.
    const bool anyClass = FillByValueIsStringField(ATarget) || FillIsMemo(ATarget);
    auto *targetRef = dynamic_cast<TTlmCustomRefField *>(ATarget);
    TTlmFieldHostTable *table = ATarget->Table();
    for (int i = 0; i < table->FieldCount(); ++i) {
        TTlmField *f = table->Fields(i);
        if (f == ATarget || !f->Active() || !f->UserHasReadAccess())
            continue;
        auto *ref = dynamic_cast<TTlmCustomRefField *>(f);
        // A reference with a lookup field is judged by the options of that lookup field, not by
        // its own.
        TTlmField *shown = ref && ref->LookupField() ? ref->LookupField() : f;
        if (shown->Options().Contains(foHidden) ||
            (shown->Options().Contains(foLowLevel) && !ALowLevelMode))
            continue;
        // typeid compares the exact classes, so a field of a derived class is no source for one of
        // its base class. Both sides are dereferenced to get the class of the object rather than
        // of the pointer.
        if (!anyClass && typeid(*f) != typeid(*ATarget))
            continue;
        // References into another table are left out, as their ids would mean nothing in the
        // target's table.
        if (targetRef && (!ref || ref->RefTo() != targetRef->RefTo()))
            continue;
        result.append(f);
    }
    return result;
}

QList<TFillByValueFillMode> FillByValueModes(TTlmField *AField, bool AHasSourceFields)
{
    // The order here is the order in the dialog's list, which preselects its first entry.
    QList<TFillByValueFillMode> result{fbvfmReplace};
    if (AHasSourceFields)
        result << fbvfmCopyFromField;
    if (FillByValueIsStringField(AField))
        result << fbvfmReplaceSubStr;
    if (FillByValueIsMultiRefField(AField))
        result << fbvfmAddRefs << fbvfmDeleteRefs;
    if (FillByValueIsNumberField(AField))
        result << fbvfmNumberAdd << fbvfmNumberIncrement << fbvfmNumberSetPercent;
    return result;
}

// ---- the walk

QString FillByValueReplaceSubStr(const QString &AText, const QString &ASearch,
                                 const QString &ANew, bool ACaseSensitive)
{
    // A literal replace of nothing would put the new text between every two
    // characters.
    if (ASearch.isEmpty())
        return AText;
    // QString::replace changes the string in place, hence the copy. Replacing "abc" by "x" in "Abc
    // abc" gives "Abc x" with case and "x x" without.
    QString result = AText;
    return result.replace(ASearch, ANew, ACaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

double FillByValueNumber(const QString &AText)
{
    return TextToFloat(AText.trimmed());
}

TIDs FillByValueProtectedMarks(TTlmCustomRefField *AField)
{
    TIDs result;
    auto *owner = dynamic_cast<TTlmTable *>(AField->Table());
    TMarksTable *marks = owner ? MarksTableOf(owner) : nullptr;
    // Protection applies just to a field that refers to its own table's marks, and just when the
    // marks table has both access fields. In other cases, and without a session, the list is empty
    // and no reference is held back.
    if (!marks || AField->RefTo() != marks || !marks->WriteAccessWithMark() ||
        !marks->WriteAccessWithoutMark())
        return result;
    ITlmUserSession *session = TableUserSession();
    if (!session)
        return result;
    TTableReadLock lock(marks);
    // The loop moves the cursor of the marks table, which is why it runs under the read lock.
    for (marks->First(); !marks->Eof(); marks->Next())
        if (!session->HasAccessByMarks(marks->WriteAccessWithMark()->ID()->Value(),
                                       marks->WriteAccessWithoutMark()->ID()->Value()))
            result.append(marks->Cur());
    return result;
}

void FillByValueApply(TTlmField *AField, const TIDs &AIDs, const TFillByValueParams &AParams)
{
    auto *table = static_cast<TTlmTable *>(AField->Table());
    auto *refs = dynamic_cast<TTlmRefsField *>(AField);
    auto *text = dynamic_cast<TTlmCustomStringField *>(AField);
    const bool refsMode =
        refs && (AParams.Mode == fbvfmAddRefs || AParams.Mode == fbvfmDeleteRefs);
    const bool numberMode = FillByValueIsNumberField(AField) &&
                            (AParams.Mode == fbvfmNumberAdd ||
                             AParams.Mode == fbvfmNumberIncrement ||
                             AParams.Mode == fbvfmNumberSetPercent);
    // Worked out once before the walk, so that the marks table is not read through again for each
    // record.
    const TIDs protectedMarks = refsMode ? FillByValueProtectedMarks(refs) : TIDs();
    const bool unique = AField->Options().Contains(foRefsUnique);
    const bool sameClass =
        AParams.SourceField && typeid(*AParams.SourceField) == typeid(*AField);
    double running = AParams.First;
    int position = 0;
    int shownPercent = -1;
    const int count = int(AIDs.size());
    TProgressSession progress(LoadLocalizedString(sFillProgress), poAllowCancel);
    table->ForEach(
        AIDs,
        [&] {
            // Once shown, the bar moves by whole percents: the window is not
            // redrawn for every record.
            const int percent = TProgress::Percent(position, count);
            if (percent != shownPercent || (!TProgress::FormShown() && position % 4 == 0)) {
                shownPercent = percent;
                TProgress::SetProgress(position, count);
            }
            // Counted before the access check, so skipped records move the bar too and it keeps
            // pace with the whole list.
            ++position;
            // A record the user may not write is passed over without an error and before Edit.
            if (!CurrentCheckWriteAccess(table, false))
                return;
            table->Edit();
            try {
                if (refsMode) {
                    const TIDs old = refs->Value();
                    TIDs ids = FillChangeRefs(old, AParams.Refs, AParams.Mode == fbvfmAddRefs,
                                              unique);
                    // A mark the user may not change stays as it was.
                    for (const TID &mark : protectedMarks) {
                        // A protected mark is taken out and put back just when the record had it,
                        // so it can be neither added nor removed. With 7 protected, removing {1,
                        // 7} from {1, 7} leaves {7}. A mark put back moves to the end of the list.
                        ids.removeAll(mark);
                        if (old.contains(mark))
                            ids.append(mark);
                    }
                    refs->SetValue(ids);
                } else if (text && AParams.Mode == fbvfmReplaceSubStr) {
                    text->SetValue(FillByValueReplaceSubStr(
                        text->Value(), AParams.SearchSubStr, AParams.NewText, AParams.CaseSensitive));
                } else if (numberMode) {
                    if (AParams.Mode == fbvfmNumberIncrement) {
                        FillWriteNumber(AField, running);
                        // The number grows with each record written, not with each one visited:
                        // from 10 with step 5, three records of which the second is skipped get 10
                        // and 15.
                        running += AParams.Step;
                    } else if (AParams.Mode == fbvfmNumberAdd) {
                        FillWriteNumber(AField, FillReadNumber(AField) + AParams.Delta);
                    } else {
                        // A delta of 50 turns 80 into 40, and 100 keeps the value.
                        FillWriteNumber(AField, AParams.Delta * FillReadNumber(AField) / 100);
                    }
                } else if (AParams.Mode == fbvfmCopyFromField && AParams.SourceField) {
                    // Fields of one class copy directly; for others the source's display text is
                    // written, so a text field gets what the user sees in the source.
                    if (sameClass)
                        AField->Copy(AParams.SourceField);
                    else
                        AField->SetAsVariant(TVariant(AParams.SourceField->AsDisplayText()));
                } else if (AParams.WriteNewValue) {
                    AParams.WriteNewValue();
                }
                table->Post();
            } catch (...) {
                // Post may fail after editing has already ended, so Cancel is called just while
                // the record is still being edited. The rethrow then takes the error to the
                // caller.
                if (table->IsEditing())
                    table->Cancel();
                throw;
            }
        },
        feoProgressPing);
}
