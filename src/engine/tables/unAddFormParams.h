#pragma once
// What a call of a table's add or edit window passes: which table, which
// record, the values a new record starts with and the record it copies. Plain
// values, made on the caller's stack. Also the types of the executors that
// the section views install on every table (the windows themselves belong to
// the record forms).
#include "base/formulas/cuVariant.h"
#include "base/values/cuID.h"

#include <QList>
#include <QString>

#include <functional>

class TTlmTable;
class TTlmField;

struct TAddFormParams {
    TTlmTable *Table = nullptr;
    QList<TTlmField *> InitialValuesFields;
    QList<TVariant> InitialValues; // parallel to InitialValuesFields
    TID CopyBasedOn;               // the record whose values the new one copies
    bool ModalMode = false;

    TAddFormParams() = default;
    // Create: everything cleared, Table set.
    explicit TAddFormParams(TTlmTable *ATable) : Table(ATable) {}

    // Appends the field and a copy of the value (a field may come twice;
    // look-ups find the first).
    void AddInitialValue(TTlmField *AField, const TVariant &AValue);
    void DeleteInitialValue(int AIndex);
    // The first entry of the field, or -1.
    int IndexOfInitialValueField(const TTlmField *AField) const;
    // The value of the first entry of the field, or Null.
    TVariant GetInitialValue(const TTlmField *AField) const;
    // Removes the first entry of the field; its former index, or -1.
    int RemoveInitialValue(const TTlmField *AField);
};

struct TEditFormParams {
    TTlmTable *Table = nullptr;
    TID RecordID;

    TEditFormParams() = default;
    TEditFormParams(TTlmTable *ATable, const TID &ARecordID) : Table(ATable), RecordID(ARecordID) {}
    // The table and the identifier of its current record.
    static TEditFormParams CreateCur(TTlmTable *ATable);
};

// The windows that add, edit and pick records of a table; each answers
// whether the user confirmed (a record was saved or picked).
using TAddFormExecute = std::function<bool(TAddFormParams &AParams)>;
using TEditFormExecute = std::function<bool(TEditFormParams &AParams)>;
using TSelectRecordFormExecute =
    std::function<bool(TTlmTable *ATable, const QString &ACaption, TID &AID)>;
using TSelectRecordsFormExecute =
    std::function<bool(TTlmTable *ATable, const QString &ACaption, TIDs &AIDs)>;
