#pragma once
// A record window's save against what others saved meanwhile. A window
// keeps the stored values of its record as it read them (TRecordReadValues).
// At its save, the fields that another workstation or another window changed
// since are looked at:
// - a field the window did not change keeps the other's value, whatever the
//   window writes back (a dialog that writes every field it shows from what
//   it read would otherwise put the old value back);
// - a field both changed, to different values, is a conflict: nothing is
//   written until the user has chosen, told who changed the record and when,
//   to keep the other's change and read the record again, or to write over
//   it (TRecordSaveConflictQuestion, which the widget layer installs).
// Fields and records nobody else touched are saved without a question.
#include "base/formulas/cuVariant.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TTlmField;
class TTlmTable;

// The stored values of one record as a window read them.
class TRecordReadValues
{
public:
    // The current record of ATable (the caller holds its read lock): every
    // stored data field but the identifier. ANewestTransaction: the newest
    // transaction name the database knew then (the changes since are told
    // by the action log entries of later transactions).
    void Take(TTlmTable *ATable, const QString &ANewestTransaction);
    void Clear() { FValues.clear(); }
    bool Taken() const { return !FValues.isEmpty(); }
    const QString &NewestTransaction() const { return FNewestTransaction; }
    // The value read, nullptr for a field not taken.
    const TVariant *Value(TTlmField *AField) const;
    // The stored values of the table's current record now, for the same
    // fields.
    QList<TVariant> Current() const;
    int Count() const { return int(FValues.size()); }
    TTlmField *Field(int AIndex) const { return FValues[AIndex].first; }

private:
    QList<QPair<TTlmField *, TVariant>> FValues;
    QString FNewestTransaction;
};

// A save that met another's change of the same fields.
struct TRecordSaveConflict {
    QString TableCaption;
    TID Record;
    QStringList Fields;    // the captions of the fields both changed
    QSet<QString> Names;   // their names
    QString ChangedBy;     // who changed the record and when; empty when unknown
};

enum class TRecordSaveConflictAnswer {
    KeepTheirs, // keep the other's change and read the record again
    Overwrite,  // write the window's values over it
};

// The question of a save conflict. Without one installed (tests, batch runs)
// the other's change is kept.
class TRecordSaveConflictQuestion
{
public:
    virtual ~TRecordSaveConflictQuestion() = default;
    virtual TRecordSaveConflictAnswer Ask(const TRecordSaveConflict &AConflict) = 0;
};
// Installs the question (nullptr removes it); not owned.
void SetRecordSaveConflictQuestion(TRecordSaveConflictQuestion *AQuestion);
TRecordSaveConflictQuestion *RecordSaveConflictQuestion();
// Asks the installed question.
TRecordSaveConflictAnswer AskRecordSaveConflict(const TRecordSaveConflict &AConflict);
// The question's text and its two choices.
QString RecordSaveConflictText(const TRecordSaveConflict &AConflict);
QString RecordSaveConflictTitle();
QString RecordSaveConflictKeepCaption();
QString RecordSaveConflictOverwriteCaption();

// Raised inside a save that met a conflict, before anything is posted; the
// save's transaction takes it all back.
class ERecordSaveConflict : public Exception
{
public:
    explicit ERecordSaveConflict(TRecordSaveConflict AConflict);
    QString ClassName() const override { return QStringLiteral("ERecordSaveConflict"); }
    const TRecordSaveConflict &Conflict() const { return FConflict; }

private:
    TRecordSaveConflict FConflict;
};

// A part of what a window saves besides its record's fields (the order
// dialog's calculation) that the window changed and another's save changed
// too: asked with the fields, by its caption; its name goes to the names.
struct TRecordSavePart {
    QString Caption;
    QString Name;
};

// Before the post of a window's edit of its record: ATable is in edit with
// the window's values, AStored the record's stored values before the edit
// (ARead.Current() then). Every field another changed since ARead that the
// window left as it read it gets the other's value back; the answer is
// whether any did (the window then shows values that are no longer the
// record's). The fields both changed to different values, and AParts, but
// those in AOverwrite, raise ERecordSaveConflict.
bool MergeOthersChanges(TTlmTable *ATable, const TRecordReadValues &ARead,
                        const QList<TVariant> &AStored, const QSet<QString> &AOverwrite,
                        const QList<TRecordSavePart> &AParts = {});

// Who changed a record of a table and when, as the newest action log entry
// of a transaction named after AAfterTransaction tells it ("dd.mm.yyyy в
// hh:mm, user, …"); empty when the log tells nothing.
QString DescribeRecordChange(TTlmTable *ATable, const TID &ARecord,
                             const QString &AAfterTransaction);
