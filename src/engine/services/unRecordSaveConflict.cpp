// A record window's save against the changes others saved meanwhile.
#include "engine/services/unRecordSaveConflict.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unLogTable.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"

namespace
{

// In each pair the English text stands first and the Russian second.
constexpr TLocalizedString sConflictTitle{u"The record was changed", u"Запись изменена"};
constexpr TLocalizedString sConflictChangedBy{
    u"While this window was open, this record (\"%1\") was changed:\n%2",
    u"Пока это окно было открыто, эту запись («%1») изменили:\n%2"};
constexpr TLocalizedString sConflictChangedElsewhere{
    u"While this window was open, this record (\"%1\") was changed at another workstation or "
    u"in another window.",
    u"Пока это окно было открыто, эту запись («%1») изменили на другом рабочем месте или в "
    u"другом окне."};
// %1 is the list of fields, %2 and %3 the captions of the two choices, in the order
// RecordSaveConflictText passes them. The captions are filled in rather than written out, so the
// text names the choices just as RecordSaveConflictKeepCaption and
// RecordSaveConflictOverwriteCaption give them.
constexpr TLocalizedString sConflictFields{
    u"You changed the same fields: %1.\n\n\"%2\" keeps that change and shows the record as it "
    u"is now (your changes of other fields stay in the window).\n\"%3\" writes your values of "
    u"these fields over it.",
    u"Вы изменили те же поля: %1.\n\n«%2» — оставить это изменение и показать запись, какая она "
    u"теперь (ваши изменения других полей останутся в окне).\n«%3» — записать ваши значения этих "
    u"полей поверх."};
constexpr TLocalizedString sConflictKeep{u"Keep and reload", u"Оставить и перечитать"};
constexpr TLocalizedString sConflictOverwrite{u"Write over", u"Записать поверх"};

// Returns a reference to the one slot for the installed question, so the setter assigns through it
// and the readers see the change at once.
TRecordSaveConflictQuestion *&ConflictQuestion()
{
    static TRecordSaveConflictQuestion *question = nullptr;
    return question;
}

// The stored data fields a window's save may write: all but the identifier
// and those not stored.
bool ConflictFieldCounts(TTlmField *AField)
{
    return AField->IsDataField() && !AField->Options().Contains(foNoStore) &&
           AField->FieldName() != QLatin1String("ID");
}

} // namespace

// Replaces whatever was taken before. The entries hold pointers to the table's own fields, which
// Current and MergeOthersChanges use later, so those field objects must outlive this list.
void TRecordReadValues::Take(TTlmTable *ATable, const QString &ANewestTransaction)
{
    FValues.clear();
    FNewestTransaction = ANewestTransaction;
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        if (ConflictFieldCounts(field))
            FValues.append({field, field->AsVariant()});
    }
}

// The pointer leads into FValues: it is good until the next Take or Clear.
const TVariant *TRecordReadValues::Value(TTlmField *AField) const
{
    for (const auto &value : FValues)
        if (value.first == AField)
            return &value.second;
    return nullptr;
}

// Reads through the field pointers kept by Take, so entry i belongs to Field(i);
// MergeOthersChanges pairs the two lists by that index. The table must stand on the same record as
// at Take, or values of different records get compared.
QList<TVariant> TRecordReadValues::Current() const
{
    QList<TVariant> values;
    values.reserve(FValues.size());
    for (const auto &value : FValues)
        values.append(value.first->AsVariant());
    return values;
}

void SetRecordSaveConflictQuestion(TRecordSaveConflictQuestion *AQuestion)
{
    ConflictQuestion() = AQuestion;
}

TRecordSaveConflictQuestion *RecordSaveConflictQuestion()
{
    return ConflictQuestion();
}

TRecordSaveConflictAnswer AskRecordSaveConflict(const TRecordSaveConflict &AConflict)
{
    // Logged before the question is put, so the conflict is on record even if Ask raises.
    LogInfo(QStringLiteral("RecordSaveConflict ") + AConflict.Record + u' ' +
            AConflict.Fields.join(u','));
    TRecordSaveConflictQuestion *question = ConflictQuestion();
    const TRecordSaveConflictAnswer answer =
        question ? question->Ask(AConflict) : TRecordSaveConflictAnswer::KeepTheirs;
    LogInfo(QStringLiteral("RecordSaveConflict.Answer ") +
            (answer == TRecordSaveConflictAnswer::Overwrite ? QStringLiteral("Overwrite")
                                                              : QStringLiteral("KeepTheirs")));
    return answer;
}

QString RecordSaveConflictTitle()
{
    return LoadLocalizedString(sConflictTitle);
}

QString RecordSaveConflictKeepCaption()
{
    return LoadLocalizedString(sConflictKeep);
}

QString RecordSaveConflictOverwriteCaption()
{
    return LoadLocalizedString(sConflictOverwrite);
}

// An empty ChangedBy selects the wording without a who and when; the part about the fields and the
// two choices follows in both cases.
QString RecordSaveConflictText(const TRecordSaveConflict &AConflict)
{
    const QString head =
        AConflict.ChangedBy.isEmpty()
            ? FormatLocalizedString(sConflictChangedElsewhere, {AConflict.TableCaption})
            : FormatLocalizedString(sConflictChangedBy, {AConflict.TableCaption, AConflict.ChangedBy});
    return head + QStringLiteral("\n\n") +
           FormatLocalizedString(sConflictFields,
                                 {AConflict.Fields.join(QStringLiteral(", ")),
                                  RecordSaveConflictKeepCaption(),
                                  RecordSaveConflictOverwriteCaption()});
}

// The base class is initialised before FConflict, so the message is built while AConflict still
// holds its data; only then is it moved.
ERecordSaveConflict::ERecordSaveConflict(TRecordSaveConflict AConflict)
    : Exception(RecordSaveConflictText(AConflict)), FConflict(std::move(AConflict))
{
}

// Compares three values per field: read, stored now and written by the window. With 10 read and 12
// stored, a window still holding 10 gets 12 back and the result is true; a window holding 15 is a
// conflict unless AOverwrite names the field; a window that also holds 12 needs nothing. The loop
// runs to the end before raising, so one question lists all the conflicts. By then some fields may
// already have been set back in the table's edit.
bool MergeOthersChanges(TTlmTable *ATable, const TRecordReadValues &ARead,
                        const QList<TVariant> &AStored, const QSet<QString> &AOverwrite,
                        const QList<TRecordSavePart> &AParts)
{
    TRecordSaveConflict conflict;
    bool kept = false;
    // AStored has to be read before the window's values go into the fields, because AsVariant
    // below already gives the window's value.
    for (int i = 0; i < ARead.Count() && i < AStored.size(); ++i) {
        TTlmField *field = ARead.Field(i);
        // The field comes from ARead's own list, so Value finds it and the pointer is not null.
        const TVariant &read = *ARead.Value(field);
        const TVariant &stored = AStored[i];
        if (stored == read)
            continue; // nobody else changed it
        const TVariant written = field->AsVariant();
        if (written == read) {
            // The window left it as it read it: the other's change stays.
            field->SetAsVariant(stored);
            kept = true;
        } else if (written != stored && !AOverwrite.contains(field->FieldName())) {
            // Fields is for the user to read, Names for the program: names have the form that
            // AOverwrite is tested against, so they can be passed back as AOverwrite when the save
            // is repeated.
            conflict.Fields.append(field->Caption().isEmpty() ? field->FieldName()
                                                              : field->Caption());
            conflict.Names.insert(field->FieldName());
        }
    }
    // Parts are not compared here: being in AParts already means that both sides changed them.
    for (const TRecordSavePart &part : AParts)
        if (!AOverwrite.contains(part.Name)) {
            conflict.Fields.append(part.Caption);
            conflict.Names.insert(part.Name);
        }
    if (conflict.Fields.isEmpty())
        return kept;
    // The log is searched only once a conflict is certain, so a save without one does not pay for
    // the pass over it.
    conflict.TableCaption = ATable->TableCaption();
    conflict.Record = ATable->Cur();
    conflict.ChangedBy = DescribeRecordChange(ATable, conflict.Record, ARead.NewestTransaction());
    throw ERecordSaveConflict(std::move(conflict));
}

// Finds the entry in one pass over the log that keeps the greatest transaction name seen so far,
// then goes back to that entry to build the text.
QString DescribeRecordChange(TTlmTable *ATable, const TID &ARecord,
                             const QString &AAfterTransaction)
{
    if (!ATable->DataBase())
        return {};
    // The cast gives null both when there is no such table and when it is of another class. A
    // change of the log's own records is not looked up in the log.
    auto *log = dynamic_cast<TLogTable *>(ATable->DataBase()->TableByName(QStringLiteral("Log")));
    if (!log || log == ATable)
        return {};
    try {
        // Destroyed in reverse order: the lock is released before the reference. Both last until
        // the text has been built.
        TTableReference reference(log);
        TTableReadLock lock(log);
        const QString tableName = ATable->TableName();
        QString newest;
        TID entry;
        log->ForEachRead(
            [&] {
                const QString transaction = log->Transaction()->Value();
                // Names are compared as strings, so this relies on later transactions having
                // greater names. After "T05", entries "T04", "T07", "T06" leave "T07". Of several
                // matching entries of one transaction the first read stays, since an equal name is
                // turned away.
                if (transaction <= AAfterTransaction || transaction <= newest ||
                    log->ChangedRecord()->Value() != ARecord ||
                    log->Table()->Value() != tableName)
                    return;
                newest = transaction;
                entry = log->Cur();
            },
            feoNoSetWaitCursor);
        // The pass has moved the log's current record, so the chosen entry is located again before
        // its caption and machine are read.
        if (entry.isEmpty() || !log->Locate(entry))
            return {};
        QString text = log->CurrentItemCaption();
        if (!log->MachineID()->Value().isEmpty())
            text += QStringLiteral(", ") + log->MachineID()->Value();
        return text;
    } catch (const std::exception &e) {
        // A failure to read the log costs only the who and when: the empty answer makes the
        // conflict text use its general wording, and the conflict is still raised.
        LogErrorEx(QStringLiteral("RecordSaveConflict.Log"), e);
        return {};
    }
}
