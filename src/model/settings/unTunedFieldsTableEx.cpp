/*
 * Lists the fields of a base table as rows of a registry and carries out what users do with those
 * rows. Fill derives a kind for a row from the field's owner, options, formula and lookup, and the
 * free functions go by that kind: a user-data row stands for a cell of the scheme, a calculated
 * one for a record in the TunedFields table. The scheme is read, changed and stored as a whole
 * through the general values, while field records are changed in a transaction on their own
 * database. Work on registry rows moves the current row, so the functions collect what they need
 * under a read lock and write after it is released.
 */
#include "model/settings/unTunedFieldsTableEx.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unUserDataScheme.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unTunedTables.h"

#include <limits>

namespace
{

constexpr TLocalizedString sRegistryName{u"Name", u"Наименование"};
constexpr TLocalizedString sRegistryMacro{u"Macro", u"Макрос"};
constexpr TLocalizedString sRegistryFormula{u"Formula", u"Формула"};
constexpr TLocalizedString sRegistryWarning{u"Warning", u"Внимание"};
constexpr int RegistryImage = 158;

// The field records of the base table's database.
TTunedFieldsTable *RegistryTunedFields(TTlmTable *ABase)
{
    // A base table without a database gives null, and so does a table of that name with another
    // class, so callers must test the result before they use it.
    TTlmCustomDataBase *db = ABase->DataBase();
    return db ? dynamic_cast<TTunedFieldsTable *>(db->TableByName(QStringLiteral("TunedFields")))
              : nullptr;
}

// A row that stands for no field of the base table's own: a standard field
// or a field of another table.
bool RegistryRowIsBase(TTunedFieldsTableEx *ARegistry)
{
    // Reads the current row, so the caller has to locate it first. The flag is tested as well as
    // the kind because Fill marks fields of other tables as calculated or user data, and by kind
    // alone they would pass for the base table's own.
    return ARegistry->Kind()->Value() == tfkStandard ||
           ARegistry->IsExternalTableField()->Value();
}

} // namespace

// ---- the table

TTunedFieldsTableEx::TTunedFieldsTableEx(TTlmTable *ABasedOnTable) : FBasedOnTable(ABasedOnTable)
{
    SetImageIndex(RegistryImage);
}

// The field pointers are null until this has run, so neither Fill nor the accessors' results can
// be used before the table is created.
void TTunedFieldsTableEx::CreateFields()
{
    FBasedOnField = AddStringField(QStringLiteral("BasedOnField"), QString(), {foHidden});
    FName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sRegistryName),
                           {foKey, foWidthLonger, foShowInSelectForm});
    SetDisplayNameField(FName);
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    FillTunedFieldKinds(FKind->Enum());
    FMacro = AddStringField(QStringLiteral("Macro"), LoadLocalizedString(sRegistryMacro),
                            {foKey, foShowInSelectForm, foRemoveAllSpaces});
    FFormula = AddStringField(QStringLiteral("Formula"), LoadLocalizedString(sRegistryFormula),
                              {foHideByDefault, foWidthLonger});
    // The range has to include negative numbers: Fill writes -1 for a user-data field of another
    // table, which has no cell here.
    FUserDataFieldIndex = AddIntegerField(QStringLiteral("UserDataFieldIndex"),
                                          QStringLiteral("Индекс ячейки памяти"), {foHidden},
                                          std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max());
    FIsExternalTableField =
        AddBooleanField(QStringLiteral("IsExternalTableField"), QString(), {foHidden});
    AddNotesField();
}

void TTunedFieldsTableEx::Fill(bool AMacroOnly)
{
    LogInfo(QStringLiteral("TunedFieldsTableEx.Fill.Begin"));
    TTlmUserDataFields *userData = FBasedOnTable->UserDataFields();
    TTableUpdateLock lock(this, false);
    Clear();
    // Each pass takes only the fields whose foTuned option matches it, so no field is listed
    // twice. With A plain, B tuned and C plain, the rows come out as A, C, B.
    for (const bool tunedPass : {false, true})
        for (int i = 0; i < FBasedOnTable->FieldCount(); ++i) {
            TTlmField *field = FBasedOnTable->Fields(i);
            const TTlmFieldOptions &options = field->Options();
            if (options.Contains(foTuned) != tunedPass || !field->Active() ||
                options.Contains(foHidden) || options.Contains(foLowLevel) ||
                (AMacroOnly && field->Macro().isEmpty()))
                continue;
            // An index used as identifier holds only while the base table's fields keep their
            // order; after a change there the registry has to be filled again.
            AppendWithID(field->TunedField().isEmpty() ? QString::number(i) : field->TunedField());
            FName->SetValue(field->Caption());
            // Ownership is tested before foTuned, so a field that belongs to the user-data cells
            // counts as user data whatever its options say.
            if (userData && field->Owner() == userData) {
                FKind->SetValue(tfkUserData);
                FBasedOnField->SetValue(field->FieldName());
                // The cell number is found by comparing pointers. TunedFieldsDeleteRows later uses
                // it as the index into the scheme's Items.
                for (int cell = 0; cell < TTlmUserDataFieldsMeta::ItemCount; ++cell)
                    if (userData->Fields(cell) == field)
                        FUserDataFieldIndex->SetValue(cell);
            } else if (!options.Contains(foTuned)) {
                FKind->SetValue(tfkStandard);
                FBasedOnField->SetValue(field->FieldName());
            } else if (field->CalcByFormula()) {
                FKind->SetValue(tfkCalculated);
                FFormula->SetValue(field->CalcByFormula()->Formula());
            } else if (field->Lookup() && field->Lookup()->RefToValueField() &&
                       field->Lookup()->RefToValueField()->Options().Contains(foTuned)) {
                // A lookup to a tuned value field shows a field of another table, and its kind
                // follows that field: calculated if it has a formula, otherwise user data. The
                // cell is -1 because the real one belongs to the other table's scheme and must not
                // be mistaken for a cell of this one.
                if (field->Lookup()->RefToValueField()->CalcByFormula()) {
                    FKind->SetValue(tfkCalculated);
                } else {
                    FKind->SetValue(tfkUserData);
                    FUserDataFieldIndex->SetValue(-1);
                }
                FIsExternalTableField->SetValue(true);
            }
            // A macro Room is shown as {Room}; a field without a macro gets an empty text, not a
            // bare pair of braces.
            FMacro->SetValue(field->Macro().isEmpty()
                                 ? QString()
                                 : QStringLiteral("{") + field->Macro() + QStringLiteral("}"));
            Notes()->SetValue(field->Description());
            Post();
        }
    LogInfo(QStringLiteral("TunedFieldsTableEx.Fill.End"));
}

int TTunedFieldsTableEx::CurrentImageIndex()
{
    return TTunedFieldsTable::GetImageIndexEx(FKind->Value(),
                                              FBasedOnTable->FieldByName(FBasedOnField->Value()));
}

// ---- the scheme

TTlmUserDataFieldsMeta ReadUserDataScheme(TTlmTable *ATable)
{
    TTlmUserDataFieldsMeta meta;
    // If the general values table is not there, the result is a default-constructed scheme, just
    // as for a table without cells.
    if (ATable->UserDataFields() && GeneralValues())
        meta.SetAsText(GeneralValues()->GetValues(ATable->UserDataFields()->GeneralValuesMeta()));
    return meta;
}

void StoreUserDataScheme(TTlmTable *ATable, const TTlmUserDataFieldsMeta &AMeta)
{
    TGeneralValuesTable *values = GeneralValues();
    TTlmCustomDataBase *db = values ? values->DataBase() : nullptr;
    // With no cells or no database to write to, this returns without an error, so a normal return
    // does not prove that the scheme was stored.
    if (!ATable->UserDataFields() || !db)
        return;
    db->BeginTransaction(values->TransactionsPriority());
    try {
        values->SetValues(ATable->UserDataFields()->GeneralValuesMeta(), AMeta.GetAsText());
    } catch (...) {
        // Pairs the BeginTransaction above before the error goes on to the caller. The functions
        // below that write field records follow the same pattern.
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

void TunedFieldsMoveCell(TTlmTable *ATable, int AFormerCell, int ACell)
{
    TTlmUserDataFields *cells = ATable->UserDataFields();
    TTunedFieldsTable *tuned = RegistryTunedFields(ATable);
    // Negative cells are turned away here, among them the -1 that Fill gives to fields of other
    // tables, and so is a move of a cell onto itself.
    if (!cells || !tuned || AFormerCell == ACell || AFormerCell < 0 || ACell < 0)
        return;
    const QString former = cells->Fields(AFormerCell)->FieldName();
    // The scan only gathers identifiers and the edits come afterwards, so the table is not changed
    // while it is being walked. If nothing is found, no transaction is opened.
    TIDs records;
    tuned->ForEachRead(
        [&] {
            // Field records of different base tables share this table, so the table name has to
            // match along with the cell's field name.
            if (tuned->Kind()->Value() == tfkUserData &&
                tuned->BasedOnTable()->Value() == ATable->TableName() &&
                tuned->BasedOnField()->Value() == former)
                records << tuned->Cur();
        },
        feoNoSetWaitCursor);
    if (records.isEmpty())
        return;
    TTlmCustomDataBase *db = tuned->DataBase();
    db->BeginTransaction(tuned->TransactionsPriority());
    try {
        TTableUpdateLock lock(tuned, true);
        // A record that can no longer be located is skipped, and the others are still moved.
        for (const TID &id : std::as_const(records))
            if (tuned->Locate(id)) {
                tuned->Edit();
                tuned->BasedOnField()->SetValue(cells->Fields(ACell)->FieldName());
                tuned->Post();
            }
    } catch (...) {
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

QString TunedFieldsNoFreeCellText()
{
    return QStringLiteral(
        "К сожалению, под поля с пользовательскими данными заняты уже все ячейки памяти. "
        "Добавить новое поле для хранения данных можно, только удалив перед этим другое поле с "
        "пользовательскими данными");
}

// ---- deleting and selecting rows

TIDs TunedFieldsDeletableRows(TTunedFieldsTableEx *ARegistry, const TIDs &ASelected)
{
    ARegistry->BasedOnTable()->CheckWriteAccess(true);
    TIDs rows;
    TIDs records;
    bool based = false;
    {
        TTableReadLock lock(ARegistry);
        for (const TID &id : ASelected) {
            if (!ARegistry->Locate(id))
                continue;
            if (RegistryRowIsBase(ARegistry)) {
                based = true;
                continue;
            }
            rows << id;
            if (ARegistry->Kind()->Value() == tfkCalculated)
                records << id;
        }
    }
    // Shown after the block above has released its read lock, so the registry is not held while
    // the user reads the message.
    if (based)
        ShowMessageBox(QStringLiteral("Базовые поля нельзя удалить"),
                       LoadLocalizedString(sRegistryWarning), MB_ICONWARNING);
    if (TTunedFieldsTable *tuned = RegistryTunedFields(ARegistry->BasedOnTable());
        tuned && !records.isEmpty()) {
        // Only calculated rows get here, since their identifiers are those of field records; a
        // user-data row is just a cell of the scheme. A record that cannot be located is not
        // treated as a refusal.
        TTableReadLock lock(tuned);
        for (const TID &id : records)
            if (tuned->Locate(id))
                CurrentCheckDeleteAccess(tuned, true);
    }
    return rows;
}

void TunedFieldsDeleteRows(TTunedFieldsTableEx *ARegistry, const TIDs &ARows)
{
    TTlmTable *base = ARegistry->BasedOnTable();
    // The whole scheme is loaded first and only the kinds of the chosen cells are changed, so
    // storing it again keeps the settings of the other cells.
    TTlmUserDataFieldsMeta meta = ReadUserDataScheme(base);
    bool cells = false;
    TIDs records;
    {
        TTableReadLock lock(ARegistry);
        for (const TID &id : ARows) {
            // Repeats the test of TunedFieldsDeletableRows, so a standard or external row passed
            // in directly is left alone.
            if (!ARegistry->Locate(id) || RegistryRowIsBase(ARegistry))
                continue;
            if (ARegistry->Kind()->Value() == tfkUserData) {
                const int cell = ARegistry->UserDataFieldIndex()->Value();
                // The range test has to come before the cast below: -1 turned into size_t would be
                // a huge index.
                if (cell >= 0 && cell < TTlmUserDataFieldsMeta::ItemCount) {
                    meta.Items[size_t(cell)].Kind = udkNotUsed;
                    cells = true;
                }
            } else if (ARegistry->Kind()->Value() == tfkCalculated) {
                records << id;
            }
        }
    }
    // The scheme is saved in its own transaction before the records are deleted in another, so an
    // error in the deletion comes after the scheme has been stored.
    if (cells)
        StoreUserDataScheme(base, meta);
    TTunedFieldsTable *tuned = RegistryTunedFields(base);
    if (!tuned || records.isEmpty())
        return;
    TTlmCustomDataBase *db = tuned->DataBase();
    db->BeginTransaction(tuned->TransactionsPriority());
    try {
        tuned->DeleteRecords(records);
    } catch (...) {
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

TIDs TunedFieldsSelectedRecords(TTunedFieldsTableEx *ARegistry, const TIDs &ASelected)
{
    LogInfo(QStringLiteral("TunedFieldsForm.NeedSelectedFieldsCreated"));
    TTunedFieldsTable *tuned = RegistryTunedFields(ARegistry->BasedOnTable());
    TIDs result;
    // A selected row that still needs a field record. Index is its place in the result, where the
    // new record's identifier replaces the row's own.
    struct TNewRecord {
        int Index;
        int Kind;
        QString BasedOnField;
    };
    QList<TNewRecord> created;
    {
        TTableReadLock lock(ARegistry);
        for (const TID &id : ASelected) {
            if (!ARegistry->Locate(id))
                continue;
            // The row's identifier is final for a calculated field and a placeholder for a
            // standard field or a cell. If standard row 3 and calculated record R are selected,
            // the result is first 3, R with Index 0 noted, and then N, R once the new record N is
            // posted. The order of the selection is kept.
            result << id;
            const int kind = ARegistry->Kind()->Value();
            if (kind == tfkStandard || kind == tfkUserData)
                created.append({int(result.size()) - 1, kind, ARegistry->BasedOnField()->Value()});
        }
    }
    if (created.isEmpty())
        return result;
    // Tested only once new records are needed, so a selection of calculated fields alone succeeds
    // without the table of field records.
    if (!tuned)
        throw Exception(QStringLiteral("Таблица полей представлений недоступна"));
    TTlmCustomDataBase *db = tuned->DataBase();
    db->BeginTransaction(tuned->TransactionsPriority());
    try {
        TTableUpdateLock lock(tuned, true);
        // No search is made for an existing record of the same field, so each call gives the
        // selection new records of its own.
        for (const TNewRecord &record : created) {
            tuned->Append();
            tuned->BasedOnTable()->SetValue(ARegistry->BasedOnTable()->TableName());
            tuned->Kind()->SetValue(record.Kind);
            tuned->BasedOnField()->SetValue(record.BasedOnField);
            tuned->Post();
            result[record.Index] = tuned->Cur();
        }
    } catch (...) {
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
    return result;
}
