/*
 * Builds the edit windows of the cash box's operation and subtype dictionaries and attaches them
 * to the two tables. InstallCashboxDictionaryForms sets an add and an edit executor on a table; an
 * executor passes its parameters to CdfOpen, which checks the table's type, creates the window,
 * runs Build and then the callback with ExecuteAdd or ExecuteEdit. Build has to come first,
 * because it binds the window to the table and creates the rows. The add executors return the
 * window's result, the edit executors return false in any case.
 */
#include "forms/money/unCashboxDictionaryForms.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "shell/unGlobal.h"

#include <QIcon>
#include <QPixmap>

namespace
{

// The picture of the import group: a bank transfer.
constexpr int kCdfImportImage = 71;

void CdfSetIcon(TEditForm *AForm, TTlmTable *ATable)
{
    // Without Global() there is no image list to take the picture from, and the window gets no
    // icon of its own.
    if (Global())
        AForm->setWindowIcon(
            QIcon(QPixmap::fromImage(Global()->iml16()->Image(ATable->ImageIndex()))));
}

// Builds and opens the window; one that fails is freed and the error passes on.
template <class TForm, class TTable>
bool CdfOpen(TTlmTable *ATable, const std::function<bool(TForm *)> &AOpen)
{
    // A null pointer or a table of another class ends here with false, before a window is created.
    auto *table = dynamic_cast<TTable *>(ATable);
    if (!table)
        return false;
    auto *form = new TForm();
    try {
        form->Build(table);
        return AOpen(form);
    } catch (...) {
        // Reached from Build as well as from AOpen. The callback must not have deleted the form
        // before it throws, or this would delete it twice.
        delete form;
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------- operation

void TCashboxOperationForm::Build(TCashboxOperationsTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->ShowInAddition());
    AddField(main, ATable->ShowInDeletion());
    // Either field may be null or switched off, so both states are tested before a row is added.
    // The casts give the braced list one element type.
    for (TTlmField *flag : {static_cast<TTlmField *>(ATable->ShowInPayment()),
                            static_cast<TTlmField *>(ATable->UseInBudget())})
        if (flag && flag->Active())
            AddField(main, flag);
    AddFieldAsMemo(main, ATable->Notes(), woHeightFull);
    // FImportTab stays nullptr when the field is missing or inactive, and users of ImportTab()
    // have to expect that.
    if (ATable->ImportNames() && ATable->ImportNames()->Active()) {
        FImportTab =
            AddWrapper(QStringLiteral("Импорт"), StyleDependentImageIndex(kCdfImportImage), 0, true);
        AddFieldAsMemo(FImportTab->Wrapper, ATable->ImportNames(),
                       TWrapOptions(woDescription));
    }
    CdfSetIcon(this, ATable);
}

bool CashboxOperationFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("CashboxOperationFormExecuteAdd"));
    return CdfOpen<TCashboxOperationForm, TCashboxOperationsTable>(
        AParams.Table, [&](TCashboxOperationForm *AForm) {
            return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление операции"));
        });
}

bool CashboxOperationFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("CashboxOperationFormExecuteEdit"));
    CdfOpen<TCashboxOperationForm, TCashboxOperationsTable>(
        AParams.Table, [&](TCashboxOperationForm *AForm) {
            // The result of ExecuteEdit is dropped; the false below just gives CdfOpen the bool it
            // returns.
            AForm->ExecuteEdit(AParams, QStringLiteral("Операция"));
            return false;
        });
    return false;
}

// ---------------------------------------------------------------- subtype

void TCashboxSubtypeForm::Build(TCashboxSubtypesTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->ShowForCash());
    AddField(main, ATable->ShowForCard());
    AddField(main, ATable->ShowForInvoice());
    FModeRow = dynamic_cast<TComboBoxFixedWrap *>(AddField(main, ATable->OperationsMode()));
    FOperationsRow = AddField(main, ATable->Operations(), woWidthFull);
    // The operations row shows for somListed and somExcept and is hidden for another mode. If the
    // mode row is not a TComboBoxFixedWrap, FModeRow is nullptr and the operations row is left
    // without this dependence.
    if (FModeRow && FOperationsRow)
        FOperationsRow->SetVisibleDependent(FModeRow, TIntegerDynArray{somListed, somExcept});
    AddFieldAsMemo(main, ATable->Notes(), woHeightFull);
    CdfSetIcon(this, ATable);
}

bool CashboxSubtypeFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("CashboxSubtypeFormExecuteAdd"));
    return CdfOpen<TCashboxSubtypeForm, TCashboxSubtypesTable>(
        AParams.Table, [&](TCashboxSubtypeForm *AForm) {
            return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление подвида операции"));
        });
}

bool CashboxSubtypeFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("CashboxSubtypeFormExecuteEdit"));
    CdfOpen<TCashboxSubtypeForm, TCashboxSubtypesTable>(
        AParams.Table, [&](TCashboxSubtypeForm *AForm) {
            AForm->ExecuteEdit(AParams, QStringLiteral("Подвид операции"));
            return false;
        });
    return false;
}

void InstallCashboxDictionaryForms()
{
    // The executors sit on the table objects, so this has to run after the tables are created, and
    // again for new ones. A null table is skipped without a message.
    if (CashboxOperationsTable) {
        CashboxOperationsTable->SetAddFormExecute(&CashboxOperationFormExecuteAdd);
        CashboxOperationsTable->SetEditFormExecute(&CashboxOperationFormExecuteEdit);
    }
    if (CashboxSubtypesTable) {
        CashboxSubtypesTable->SetAddFormExecute(&CashboxSubtypeFormExecuteAdd);
        CashboxSubtypesTable->SetEditFormExecute(&CashboxSubtypeFormExecuteEdit);
    }
}
