/*
 * Creates a view of a base table together with its field records, either as a copy of another view
 * or from the base table's default fields, within one atomic transaction. For a copy, a map from
 * source records to new ones serves to rebuild both field lists, and a map of changed field names
 * serves to rewrite the filters and sorting in the settings. The view is appended last, because it
 * stores the identifiers of field records that must exist by then.
 */
#include "model/settings/unTunedTableCopy.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unTunedTables.h"

namespace
{

constexpr TLocalizedString sTunedCopyNewView{u"New view", u"Новое представление"};
constexpr TLocalizedString sTunedCopyCopy{u"Copy ", u"Копия "};

// A field of the base table a new view lists, shows as a quick filter, or
// neither.
bool TunedCopyFieldListed(const TTlmFieldOptions &AOptions)
{
    // One of these options is enough to keep a field out of the list, though with foFilter it can
    // still become a quick filter.
    for (TTlmFieldOption option : {foHidden, foHideByDefault, foMinor, foLowLevel, foTuned})
        if (AOptions.Contains(option))
            return false;
    return true;
}

// The union of the two lists, the field list first, each record once.
TIDs TunedCopyUnion(const TIDs &AFieldList, const TIDs &AFastFilters)
{
    // A record used in both lists must be copied only once: a, b and b, c give a, b, c, and the
    // single copy of b then serves both lists.
    TIDs ids;
    for (const TIDs *list : {&AFieldList, &AFastFilters})
        for (const TID &id : *list)
            if (!ids.contains(id))
                ids << id;
    return ids;
}

} // namespace

// Parses the settings text and rewrites the Field parameter under the Filters and Sort knots;
// names missing from the map stay as they are. Without settings or new names the text is returned
// untouched, with no parsing.
QString RenameTunedTableSettingsFields(const QString &ASettings,
                                       const QHash<QString, QString> &ANewNames)
{
    if (ASettings.isEmpty() || ANewNames.isEmpty())
        return ASettings;
    TKnot settings;
    settings.SetAsText(ASettings);
    // Set before the first WriteStr, because the Field parameters written below are already
    // present in the parsed text.
    settings.SetTreeStyle(settings.TreeStyle() | nsAllowRewriteParams);
    const QString field = QStringLiteral("Field");
    if (TKnot *filters = settings.FindKnot(QStringLiteral("Filters")))
        for (TKnot *filter = filters->FirstKnot(); filter; filter = filter->NextSiblingKnot()) {
            if (!filter->HasParam(field))
                continue;
            // A filter can name several fields separated by commas. If A is renamed to X, "A,B"
            // becomes "X,B". Each name is looked up just once, so exchanging two names works too.
            QStringList names = filter->ReadStr(field).split(u',');
            for (QString &name : names)
                name = ANewNames.value(name, name);
            filter->WriteStr(field, names.join(u','));
        }
    if (TKnot *sort = settings.FindKnot(QStringLiteral("Sort")))
        for (TKnot *column = sort->FirstKnot(); column; column = column->NextSiblingKnot()) {
            const QString name = column->ReadStr(field);
            if (ANewNames.contains(name))
                column->WriteStr(field, ANewNames.value(name));
        }
    return settings.AsText();
}

TID AddTunedTableRecords(TTlmTable *ABaseTable, const TID &ASourceID)
{
    LogInfo(QStringLiteral("AddTunedTableRecords ") + ABaseTable->TableName() + u' ' + ASourceID);
    auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    auto *fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    // The right is checked before the transaction starts, so a refusal leaves nothing to undo.
    views->CheckWriteAccess(true);
    ITlmUserSession *session = TableUserSession();
    // Without a session both owners are empty identifiers, and the new records are written with
    // those.
    const TID employee = session ? session->UserEmployee() : TID();
    const TID partner = session ? session->UserPartner() : TID();
    TID created;
    RunAtomicTransaction(views->DataBase(), views->TransactionsPriority(), [&] {
        TTableUpdateLock viewsLock(views, false);
        TTableUpdateLock fieldsLock(fields, false);
        QString name;
        TVariant color = views->Color()->NewRecordDefaultValue();
        TIDs fieldList, fastFilters;
        QString settings;
        if (!ASourceID.isEmpty()) {
            views->Locate(ASourceID, etloRaiseException);
            name = views->GenerateNewName(
                LoadLocalizedString(sTunedCopyCopy) + views->NameField()->Value(), employee,
                partner);
            // Located again because GenerateNewName works on the same table and may leave another
            // row current; the values below must come from the source view.
            views->Locate(ASourceID, etloRaiseException);
            color = views->Color()->AsVariant();
            // The lists and settings are taken as values now, since the Append to this table
            // further down makes another row current.
            const TIDs sourceList = views->FieldList()->Value();
            const TIDs sourceFilters = views->FastFilters()->Value();
            const QString sourceSettings = views->Settings()->Value();
            QHash<QString, QString> renamed;
            QHash<TID, TID> copies;
            for (const TID &sourceField : TunedCopyUnion(sourceList, sourceFilters)) {
                // A field record deleted meanwhile is left out of the copy.
                if (!fields->Locate(sourceField))
                    continue;
                // The name, kind and values are read before Append, because afterwards the same
                // field objects stand for the new record.
                const QString oldName = fields->CurrentFieldName();
                const int kind = fields->Kind()->Value();
                const QList<TTlmField *> targets = {
                    fields->NameField(), fields->BasedOnTable(), fields->Kind(),
                    fields->BasedOnField(), fields->DataType(), fields->Summary(),
                    fields->Formula(), fields->Notes()};
                QList<TVariant> values;
                // A null field still takes a place in the list, so that index i means the same
                // field in both lists when the values are written back.
                for (TTlmField *target : targets)
                    values << (target ? target->AsVariant() : TVariant());
                fields->Append();
                for (qsizetype i = 0; i < targets.size(); ++i)
                    if (targets[i])
                        targets[i]->SetAsVariant(values[i]);
                // The copy of a non-standard field belongs to the user who makes it, not to the
                // source's owner; for standard fields no owner is set here.
                if (kind != tfkStandard) {
                    fields->OwnerEmployeeID()->SetValue(employee);
                    fields->OwnerPartnerID()->SetValue(partner);
                }
                fields->Post();
                copies.insert(sourceField, fields->Cur());
                // Read only after Post, when the copy is the current record. Only names that
                // differ enter the map, so if none do, the settings are carried over unchanged.
                const QString newName = fields->CurrentFieldName();
                if (newName != oldName)
                    renamed.insert(oldName, newName);
            }
            // Each list keeps its own order.
            for (const TID &id : sourceList)
                if (copies.contains(id))
                    fieldList << copies.value(id);
            for (const TID &id : sourceFilters)
                if (copies.contains(id))
                    fastFilters << copies.value(id);
            settings = RenameTunedTableSettingsFields(sourceSettings, renamed);
        } else {
            name = views->GenerateNewName(LoadLocalizedString(sTunedCopyNewView), employee,
                                          partner);
            for (int i = 0; i < ABaseTable->FieldCount(); ++i) {
                TTlmField *field = ABaseTable->Fields(i);
                const TTlmFieldOptions &options = field->Options();
                // A field may be listed, a quick filter or both, and one record serves both uses.
                // With foFilter alone it goes into both lists; with foFilter and foHideByDefault
                // it becomes only a quick filter.
                const bool listed = TunedCopyFieldListed(options);
                const bool filter = options.Contains(foFilter);
                if (!field->Active() || (!listed && !filter))
                    continue;
                fields->Append();
                fields->BasedOnTable()->SetValue(ABaseTable->TableName());
                fields->Kind()->SetValue(tfkStandard);
                fields->BasedOnField()->SetValue(field->FieldName());
                fields->Post();
                if (listed)
                    fieldList << fields->Cur();
                if (filter)
                    fastFilters << fields->Cur();
            }
        }
        views->Append();
        views->NameField()->SetValue(name);
        views->Color()->SetAsVariant(color);
        views->BasedOnTable()->SetValue(ABaseTable->TableName());
        views->OwnerEmployeeID()->SetValue(employee);
        views->OwnerPartnerID()->SetValue(partner);
        views->FieldList()->SetValue(fieldList);
        views->FastFilters()->SetValue(fastFilters);
        // A view made without a source has no settings text, so the field keeps whatever Append
        // gave it.
        if (!settings.isEmpty())
            views->Settings()->SetValue(settings);
        views->Post();
        created = views->Cur();
    });
    return created;
}
