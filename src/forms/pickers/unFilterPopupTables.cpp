/*
 * Fills the two record lists shown in the pop-up's embedded grid. Each list declares its columns
 * in CreateFields and gets its rows from Fill, which walks the source, skips unsuitable entries
 * and posts one row per accepted entry under an update lock. Hidden columns carry what a row
 * stands for, and CurrentImageIndex reads the row's icon back from one of them.
 */
#include "forms/pickers/unFilterPopupTables.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/pickers/unFilterPopupRules.h"
#include "model/settings/unGenTable.h"

#include <QSet>

#include <limits>

namespace {

constexpr TLocalizedString sFltTablesNotFound{u"(record not found)", u"(запись не найдена)"};

// The index columns take the whole 32-bit range, so the -1 that stands for no image is a valid
// value.
constexpr qint32 FltTablesMin = std::numeric_limits<qint32>::min();
constexpr qint32 FltTablesMax = std::numeric_limits<qint32>::max();

// A null field gives -1, the same value Fill stores for a record that could not be found.
int FltTablesImage(TTlmIntegerField *AField)
{
    const TVariant value = AField->AsVariant();
    return value.IsNull() ? -1 : int(value.ToInt64());
}

} // namespace

// ---- TTableNamesTable

void TTableNamesTable::CreateFields()
{
    Name = AddNameField();
    TargetTableName = AddStringField(QStringLiteral("TargetTableName"), QString(), {foHidden});
    TargetTableImageIndex = AddIntegerField(QStringLiteral("TargetTableImageIndex"), QString(),
                                            {foHidden}, FltTablesMin, FltTablesMax);
    SetSortFieldsByDefault({Name});
}

int TTableNamesTable::CurrentImageIndex()
{
    return FltTablesImage(TargetTableImageIndex);
}

void TTableNamesTable::Fill(TTlmCustomDataBase *ADataBase, TTlmTableClass ARootClass)
{
    if (!ADataBase)
        return;
    TTableUpdateLock update(this, false);
    for (int i = 0; i < ADataBase->TableCount(); ++i) {
        TTlmTable *table = ADataBase->Tables(i);
        if (!table || !table->Active() || !table->LogChanges() || table == GenTable ||
            (ARootClass && !ARootClass(table)))
            continue;
        Append();
        Name->SetValue(table->TableCaption());
        TargetTableName->SetValue(table->TableName());
        TargetTableImageIndex->SetAsVariant(TVariant(table->ImageIndex()));
        Post();
    }
}

// ---- TAggregatedRefsTable

void TAggregatedRefsTable::CreateFields()
{
    AddActualPeriodFields();
    Name = AddNameField();
    ValueFieldIndex = AddIntegerField(QStringLiteral("ValueFieldIndex"), QString(), {foHidden},
                                      FltTablesMin, FltTablesMax);
    RecordImageIndex = AddIntegerField(QStringLiteral("RecordImageIndex"), QString(), {foHidden},
                                       FltTablesMin, FltTablesMax);
    SetSortFieldsByDefault({Name});
}

int TAggregatedRefsTable::CurrentImageIndex()
{
    return FltTablesImage(RecordImageIndex);
}

void TAggregatedRefsTable::Fill(const TTlmFieldDynArray &ARefFields)
{
    // Kept because ValueFieldIndex holds positions in this list. Skipped fields still count: if
    // field 0 is inactive, the records of field 1 get 1, not 0.
    FRefFields = ARefFields;
    // A record two fields refer to is listed once, under the first.
    QSet<TID> listed;
    TTableUpdateLock update(this, false);
    for (int i = 0; i < ARefFields.size(); ++i) {
        auto *field = dynamic_cast<TTlmCustomRefField *>(ARefFields[i]);
        if (!field || !field->Active())
            continue;
        auto *table = static_cast<TTlmTable *>(field->Table());
        auto *refTo = static_cast<TTlmTable *>(field->RefTo());
        if (!table || !refTo)
            continue;
        const TIDs ids = FilterPopupHeldRefIDs(field);
        // refTo stays locked for the whole loop, since Locate moves its current record and the
        // lines after it read that record.
        TTableReadLock read(refTo);
        for (const TID &id : std::as_const(ids)) {
            if (listed.contains(id))
                continue;
            // With field 0 holding A and B and field 1 holding B and C, the rows are A with index
            // 0, B with 0 and C with 1.
            listed.insert(id);
            // The row takes the referenced record's own identifier, so identifiers selected in
            // this list are reference values as they stand.
            AppendWithID(id);
            ValueFieldIndex->SetAsVariant(TVariant(i));
            if (refTo->Locate(id)) {
                Name->SetValue(refTo->CurrentDisplayName());
                if (refTo->ActualFrom())
                    ActualFrom()->SetAsVariant(refTo->ActualFrom()->AsVariant());
                if (refTo->ActualTo())
                    ActualTo()->SetAsVariant(refTo->ActualTo()->AsVariant());
                RecordImageIndex->SetAsVariant(TVariant(refTo->CurrentImageIndex()));
            } else {
                Name->SetValue(LoadLocalizedString(sFltTablesNotFound));
                RecordImageIndex->SetAsVariant(TVariant(-1));
            }
            Post();
        }
    }
}
