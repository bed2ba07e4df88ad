/*
 * Adds and edits the records that describe a table's fields, with a dialog chosen by the kind of
 * field. TunedFieldFormExecuteAddEx runs the form modally and gives back the new record's id.
 * TunedFieldFormExecuteEdit opens the same form for a calculated field, the cell dialog for a
 * user-data field and just a message for other kinds. Build has to run before values are applied,
 * since DoApplyValues writes the base table name and the kind that Build kept.
 */
#include "forms/records/unTunedFieldForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/records/unUserDataFieldForm.h"
#include "model/settings/unTunedFieldsTableEx.h"
#include "model/settings/unTunedTables.h"
#include "shell/unGlobal.h"

#include <QPointer>

namespace
{

constexpr TLocalizedString sTunedFieldMain{u"Main", u"Основное"};
constexpr TLocalizedString sTunedFieldWarning{u"Warning", u"Внимание"};

// The base table of the edited field as the window's binds see it: the
// formula's editor reads whose fields the formula names from here. It shows
// and writes nothing (a new record gets its base table when applied).
class TTunedFieldBaseBind : public TBind
{
public:
    TTunedFieldBaseBind(TTlmField *AField, QWidget *AControl, const QString &ABaseName)
        : TBind(AField, nullptr, AControl, boForceReadOnly), FBaseName(ABaseName)
    {
    }

protected:
    TVariant GetAsVariant() override { return TVariant(FBaseName); }
    void SetAsVariantValue(const TVariant &) override {}

private:
    QString FBaseName;
};

} // namespace

void TTunedFieldForm::Build(TTunedFieldsTable *ATable, TTlmTable *ABase, int AKind)
{
    TWaitCursor wait;
    FTable = ATable;
    // Only the name is kept, so applying the values later doesn't need the base table object;
    // ABase must not be null.
    FBaseName = ABase->TableName();
    FKind = AKind;
    Initialize(ATable);
    const bool calculated = AKind == tfkCalculated;
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sTunedFieldMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->DataType());
    if (calculated) {
        // The bind is given a control although it shows nothing, so a hidden widget serves. As a
        // child of the window it is destroyed together with it.
        auto *holder = new QWidget(this);
        holder->hide();
        Binds()->Add(new TTunedFieldBaseBind(ATable->BasedOnTable(), holder, FBaseName));
        AddField(main, ATable->Formula());
    }
    if (ATable->Notes())
        AddFieldAsMemo(main, ATable->Notes(), woHeightFull);
    TWrapperDB *more = AddWrapper(QStringLiteral("Дополнительно"), -1, 0, true)->Wrapper;
    AddField(more, ATable->Summary());
    AddField(more, ATable->Macro());
    if (calculated) {
        FAccessKindRow = AddField(more, ATable->AccessKind(), woWidthFull);
        auto *access = dynamic_cast<TComboBoxFixedWrap *>(FAccessKindRow);
        // Each row is tied to the access kind and shows for takBaseTableUsers. If the kind's row
        // isn't a fixed combo box, the cast above gives nullptr and the rows are added without
        // that tie.
        for (TTlmRefField *mark : {ATable->AccessWithMark(), ATable->AccessWithoutMark()})
            if (TCustomWrap *row = AddField(more, mark)) {
                if (!FAccessWithMarkRow)
                    FAccessWithMarkRow = row;
                if (access)
                    row->SetVisibleDependent(access, takBaseTableUsers);
            }
    }
    if (Global())
        setWindowIcon(QIcon(QPixmap::fromImage(
            Global()->iml16()->Image(TTunedFieldsTable::GetImageIndexEx(AKind, nullptr)))));
}

void TTunedFieldForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // An existing record keeps its base table, kind and owner; these are set only while adding.
    if (!Appending())
        return;
    FTable->BasedOnTable()->SetValue(FBaseName);
    FTable->Kind()->SetValue(FKind);
    // Without a session the owner fields are left as they are.
    if (ITlmUserSession *session = TableUserSession()) {
        FTable->OwnerEmployeeID()->SetValue(session->UserEmployee());
        FTable->OwnerPartnerID()->SetValue(session->UserPartner());
    }
}

bool TunedFieldFormExecuteAddEx(TTlmTable *ABase, int AKind, TID &ANewID)
{
    LogInfo(QStringLiteral("TunedFieldFormExecuteAddEx"));
    TTlmCustomDataBase *db = ABase->DataBase();
    auto *table =
        db ? dynamic_cast<TTunedFieldsTable *>(db->TableByName(QStringLiteral("TunedFields")))
           : nullptr;
    if (!table)
        return false;
    TAddFormParams params(table);
    // Modal, because the caller needs the result and the new id as soon as this function returns.
    params.ModalMode = true;
    // The window may be destroyed while it runs. The QPointer then turns null, so the id isn't
    // read from a dead form, and the delete in the handler does nothing.
    QPointer<TTunedFieldForm> form = new TTunedFieldForm();
    bool stored = false;
    try {
        form->Build(table, ABase, AKind);
        stored = form->ExecuteAdd(params, AKind == tfkCalculated
                                              ? QStringLiteral("Добавление расчетного поля")
                                              : QStringLiteral("Добавление поля"));
    } catch (...) {
        delete form.data();
        throw;
    }
    if (stored && form)
        ANewID = form->RecordID();
    // A stored record without an id counts as a failure, so on true the caller has a usable
    // ANewID.
    return stored && !ANewID.isEmpty();
}

bool TunedFieldFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("TunedFieldFormExecuteEdit"));
    auto *table = dynamic_cast<TTunedFieldsTable *>(AParams.Table);
    if (!table)
        return false;
    TTlmTable *base = nullptr;
    QString basedOnField;
    int kind = tfkStandard;
    {
        // Everything needed from the record is copied to locals under the lock, which ends with
        // this block, so no dialog runs while it is held.
        TTableReadLock lock(table);
        table->Locate(AParams.RecordID, etloRaiseException);
        base = table->CurrentBasedOnTable();
        basedOnField = table->BasedOnField()->Value();
        kind = table->Kind()->Value();
    }
    if (!base)
        return false;
    if (kind == tfkUserData) {
        TTlmUserDataFields *cells = base->UserDataFields();
        int cell = -1;
        // Finds the user-data cell whose field name the record refers to. If the base table has no
        // such cells, the loop never runs, cell stays -1 and the function returns false below.
        for (int i = 0; cells && i < TTlmUserDataFieldsMeta::ItemCount; ++i)
            if (cells->Fields(i)->FieldName() == basedOnField)
                cell = i;
        if (cell < 0)
            return false;
        TTlmUserDataFieldsMeta meta = ReadUserDataScheme(base);
        // The dialog can change cell, so the old index is saved first. If a field moves from cell
        // 2 to cell 5, former is 2 and cell is 5, and TunedFieldsMoveCell receives both.
        const int former = cell;
        // On a refusal nothing is stored, as the changes were made only in the local meta.
        if (!UserDataFieldFormExecute(QStringLiteral("Поле, хранящее пользовательские данные"),
                                      false, meta, cell))
            return false;
        StoreUserDataScheme(base, meta);
        TunedFieldsMoveCell(base, former, cell);
        // This dialog has finished and its changes are stored, so the answer is true; the
        // calculated field's branch below returns false even after its window opened.
        return true;
    }
    if (kind == tfkCalculated) {
        auto *form = new TTunedFieldForm();
        try {
            form->Build(table, base, kind);
            form->ExecuteEdit(AParams, QStringLiteral("Расчетное поле"));
        } catch (...) {
            delete form;
            throw;
        }
        return false;
    }
    // Reached by kinds other than user data and calculated, such as tfkStandard.
    ShowMessageBox(QStringLiteral("Базовое поле нельзя изменить"),
                   LoadLocalizedString(sTunedFieldWarning), MB_ICONWARNING);
    return false;
}

bool TunedFieldFormExecuteAdd(TAddFormParams &)
{
    // Adding needs a base table and a kind, which TunedFieldFormExecuteAddEx takes as arguments,
    // so the table's ordinary add procedure opens nothing and reports that no record was added.
    return false;
}

void InstallTunedFieldsProcedures(TTlmTable *ATunedFields)
{
    ATunedFields->SetAddFormExecute(&TunedFieldFormExecuteAdd);
    ATunedFields->SetEditFormExecute(&TunedFieldFormExecuteEdit);
}
