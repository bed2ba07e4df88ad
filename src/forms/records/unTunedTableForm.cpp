/*
 * Builds the settings form of a view and connects the settings tables to their add and edit
 * procedures. The form edits one record over a based-on table, and its two field lists take new
 * entries from the field registry in selection mode. While open it holds a reference to the table
 * of field records and listens to it, so entries whose records vanish leave the lists. A new view
 * gets its records first, is then shown in a sheet, and only then opens for editing.
 */
#include "forms/records/unTunedTableForm.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/records/unTunedFieldForm.h"
#include "forms/records/unTunedFieldsForm.h"
#include "model/settings/unTunedTableCopy.h"
#include "model/settings/unTunedTables.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"

#include <QCloseEvent>

namespace
{

constexpr TLocalizedString sTunedTableMain{u"Main", u"Основное"};
constexpr TLocalizedString sTunedTableCaption{u"View settings", u"Настройка представления"};
constexpr TLocalizedString sTunedTableAddFields{u"Adding fields", u"Добавление полей"};
constexpr TLocalizedString sTunedTableAddFieldsHint{
    u"Select existing fields to add or create new ones.",
    u"Выберите для добавления существующие поля или создайте новые."};
constexpr int TunedTableOrder = 9000;
constexpr int TunedTableAccessImage = 169;
constexpr int TunedTableListHeight = 330;

TTunedTablesTable *TunedTablesOf()
{
    // A null table stays null through the cast, which lets TunedTableFormExecuteEdit test the
    // result.
    return static_cast<TTunedTablesTable *>(TunedTablesTable);
}

} // namespace

TTunedTableForm::TTunedTableForm(QWidget *AParent) : TSimpleEditForm(AParent)
{
    // The reference taken here is given back by ReleaseTunedFields. Without the table the form
    // takes no reference and hears no changes.
    if (TunedFieldsTable) {
        TunedFieldsTable->IncRefCount();
        FTunedFieldsListening.Listen(
            TunedFieldsTable, TItfNotifyEvent::Method(this, &TTunedTableForm::TunedFieldsNotify));
    }
}

TTunedTableForm::~TTunedTableForm()
{
    ReleaseTunedFields();
}

// Both closeEvent and the destructor come here, so closing gives the table back even while the
// form object still exists. The pointer is fetched before the listening stops because DecRefCount
// still needs it.
void TTunedTableForm::ReleaseTunedFields()
{
    // Nothing to release when the table went first.
    TTlmTable *tunedFields = TunedFields();
    if (!tunedFields)
        return;
    FTunedFieldsListening.Stop();
    tunedFields->DecRefCount();
}

void TTunedTableForm::closeEvent(QCloseEvent *AEvent)
{
    // The base class goes first because it may refuse to close. A form that stays open keeps its
    // reference and goes on listening.
    TSimpleEditForm::closeEvent(AEvent);
    if (AEvent->isAccepted())
        ReleaseTunedFields();
}

void TTunedTableForm::Build(TTunedTablesTable *ATable, TTlmTable *ABasedOnTable)
{
    TWaitCursor wait;
    // Kept for SelectFields, which offers this table's fields long after Build has returned.
    FBasedOnTable = ABasedOnTable;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sTunedTableMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->Color(), woContinuesRow);
    AddField(main, ATable->Description(), woWidthFull);
    FFieldList = AddRefsFieldAsSubForm(main, ATable->FieldList(), woWidthFull);
    AddFieldAsMemo(main, ATable->Notes(), woHeightFull);

    TWrapperDB *more =
        AddWrapper(QStringLiteral("Доступ"), StyleDependentImageIndex(TunedTableAccessImage), 0, true)->Wrapper;
    FFastFilters = AddRefsFieldAsSubForm(more, ATable->FastFilters(), woWidthFull);
    AddField(more, ATable->ShowInTree());
    // The mark rows depend on the combo box of this row: they show while its value is
    // takBaseTableUsers. If the row is some other control, the cast gives null and the marks get
    // no such dependence.
    auto *access = dynamic_cast<TComboBoxFixedWrap *>(
        AddField(more, ATable->AccessKind(), woWidthFull));
    for (TTlmRefField *mark : {ATable->AccessWithMark(), ATable->AccessWithoutMark()})
        if (TCustomWrap *row = AddField(more, mark, woWidthFull); row && access)
            row->SetVisibleDependent(access, takBaseTableUsers);

    // Both lists pick from the same registry, so they share one handler.
    for (TRefsSubFormWrap *list : {FFieldList, FFastFilters}) {
        TRefsSubForm *refs = list->RefsSubForm();
        refs->resize(refs->width(), TunedTableListHeight);
        refs->OnSelectToAdd = [this](TRefsSubForm *, TIDs &AIDs, bool &AHandled) {
            SelectFields(AIDs, AHandled);
        };
    }
    if (Global())
        setWindowIcon(QIcon(
            QPixmap::fromImage(Global()->iml16()->Image(ABasedOnTable->ImageIndex()))));
}

void TTunedTableForm::SelectFields(TIDs &AIDs, bool &AHandled)
{
    // The request counts as handled even after a cancel. The list then receives no identifiers,
    // whatever it passed in.
    AHandled = true;
    TIDs chosen;
    if (!TunedFieldsFormExecuteSelect(LoadLocalizedString(sTunedTableAddFields),
                                      LoadLocalizedString(sTunedTableAddFieldsHint),
                                      FBasedOnTable, chosen))
        chosen.clear();
    AIDs = chosen;
}

// Positions are collected first and deleted in one call, because deleting inside the loop would
// shift the rest: with entries 1 and 3 missing, removing 1 at once would turn 3 into 2. Rows
// without an object are left alone.
void TTunedTableForm::DropMissingFields()
{
    if (!TunedFields())
        return;
    TTableReadLock lock(TunedFields());
    for (TRefsSubFormWrap *list : {FFieldList, FFastFilters}) {
        TRefsSubForm *refs = list ? list->RefsSubForm() : nullptr;
        if (!refs)
            continue;
        QList<int> missing;
        for (int i = 0; i < refs->Count(); ++i)
            if (TIDObject *object = refs->IDObjects(i);
                object && !TunedFields()->Locate(object->ID()))
                missing << i;
        if (!missing.isEmpty())
            refs->Delete(missing);
    }
}

void TTunedTableForm::TunedFieldsNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                        NativeInt)
{
    // Locating records is worth the work only when their number or data changed; other
    // notifications cannot make an entry go missing.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    DropMissingFields();
}

bool TunedTableFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("TunedTableFormExecuteEdit"));
    TTunedTablesTable *tuned = TunedTablesOf();
    if (!tuned)
        return false;
    TTlmTable *base = nullptr;
    {
        // The base table is read from the current record, so it must happen under the same lock as
        // Locate. An unknown identifier raises an exception there and does not reach the test for
        // a base table.
        TTableReadLock lock(tuned);
        tuned->Locate(AParams.RecordID, etloRaiseException);
        base = tuned->CurrentBasedOnTable();
    }
    if (!base)
        return false;
    // The form is deleted here only when building or showing it fails; otherwise it outlives this
    // call. The result is therefore false even on success, as no save is reported from here.
    auto *form = new TTunedTableForm();
    try {
        form->Build(tuned, base);
        TEditFormParams params(tuned, AParams.RecordID);
        form->ExecuteEdit(params, LoadLocalizedString(sTunedTableCaption));
    } catch (...) {
        delete form;
        throw;
    }
    return false;
}

void AddTunedTableBasedOn(TTlmTable *ABaseTable, const TID &ASourceID, bool ANewTab,
                          bool ABackgroundTab)
{
    LogInfo(QStringLiteral("AddTunedTableBasedOn ") + ABaseTable->TableName());
    // The records come first because both the sheet and the edit form need the new view's
    // identifier. Without a main window or a sheet only the navigation is skipped.
    const TID view = AddTunedTableRecords(ABaseTable, ASourceID);
    if (TMainForm *main = MainForm())
        if (TFacadeSheet *sheet = main->NeedTabSheet(ANewTab, ABackgroundTab))
            sheet->NavigateTunedTable(view, false);
    ExecuteEditFormOnce(&TunedTableFormExecuteEdit, TEditFormParams(TunedTablesOf(), view));
}

void TTunedTablesView::CreateNodes()
{
    TView::CreateNodes();
    if (!TunedTablesTable || !TunedFieldsTable)
        return;
    // Views are not added through an ordinary grid, so this procedure does nothing and reports
    // that nothing was added.
    TunedTablesTable->SetAddFormExecute([](TAddFormParams &) { return false; });
    TunedTablesTable->SetEditFormExecute(&TunedTableFormExecuteEdit);
    InstallTunedFieldsProcedures(TunedFieldsTable);
    ITlmUserSession *session = TableUserSession();
    // The procedures above are installed for every user, while the two tables appear under the
    // administration cell only in a session with GodMode.
    if (!session || !session->GodMode())
        return;
    TViewCell *admin = Container()->AdminCell();
    for (TTlmTable *table : {TunedTablesTable, TunedFieldsTable})
        if (!Container()->FindItem(table))
            admin->Add(table);
}

void RegisterTunedTablesView()
{
    RegisterView(TunedTableOrder, ViewClassOf<TTunedTablesView>());
}
