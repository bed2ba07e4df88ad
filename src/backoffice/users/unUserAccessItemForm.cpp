/*
 * Shows and edits the restrictions of one right of a user. Setup builds a row for each restriction
 * the access item allows and fills it from the given set; DoOK checks the mark rows and writes the
 * rows back into the same set, which the form holds by pointer, so the set has to outlive the
 * form. The mark rows need real reference fields to bind to, and TUAITable supplies them without
 * storing anything. UserAccessItemFormExecute ties the steps together, unless a replacement
 * function is installed.
 */
#include "backoffice/users/unUserAccessItemForm.h"

#include "backoffice/users/unUserRights.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "forms/binds/unWrapperDB.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUsersTable.h"
#include "shell/unGlobal.h"

namespace
{

TUserAccessItemFormExecuteProc &UaiExecuteProc()
{
    static TUserAccessItemFormExecuteProc proc;
    return proc;
}

// Surrounding spaces are ignored and text that is not a whole number counts as 0: " 7 " gives 7,
// while "abc" and an empty edit give 0.
int UaiDays(const TEditWrap *AEdit)
{
    bool ok = false;
    const int value = AEdit->Value().trimmed().toInt(&ok);
    return ok ? value : 0;
}

// A row that was not offered or has no bind gives an empty list, so a caller taking value(0) of it
// gets an empty ID rather than an error.
TIDs UaiIDs(TBinds &ABinds, TCustomWrap *AWrap)
{
    TBind *bind = AWrap ? ABinds.Get(AWrap) : nullptr;
    return bind ? VarToIDs(bind->AsVariant()) : TIDs();
}

} // namespace

// ---------------------------------------------------------------- TUAITable

void TUAITable::CreateIndependentEx(TTlmTable *AMarksTable)
{
    // Set before the table is created, because CreateFields reads it to decide whether there are
    // fields to add.
    FUAIMarksTable = AMarksTable;
    CreateIndependent(etoSmallDictionary);
}

void TUAITable::CreateFields()
{
    TTlmTable::CreateFields();
    // Without a marks table the three field pointers stay null; Setup tests MarkOnly() and then
    // leaves out the mark rows.
    if (!FUAIMarksTable)
        return;
    const TTlmFieldOptions options{foNoStore};
    FMarkOnly = AddRefField(QStringLiteral("MarkOnly"), QStringLiteral("Только записи, имеющие метку"),
                            FUAIMarksTable, options);
    FExceptMark =
        AddRefField(QStringLiteral("ExceptMark"), QStringLiteral("Только записи, не имеющие метку"),
                    FUAIMarksTable, options);
    FOrMarks = AddRefsField(QStringLiteral("OrMarks"),
                            QStringLiteral("Или записи, имеющие любую из меток"), FUAIMarksTable,
                            options);
}

TTlmTable *AccessItemMarksTable(const QString &AItemName)
{
    TTlmCustomDataBase *db = UsersTable ? UsersTable->DataBase() : nullptr;
    if (!db)
        db = ActiveDataBase();
    if (!db)
        return nullptr;
    // The first match in the database's order wins. A table with the right name but inactive or
    // without marks does not end the search, since a later table may share the same access item.
    for (int i = 0; i < db->TableCount(); ++i) {
        TTlmTable *table = db->Tables(i);
        if (table && table->Active() && table->TableUserAccessItemName() == AItemName &&
            table->MarksTable())
            return table->MarksTable();
    }
    return nullptr;
}

// ---------------------------------------------------------------- the dialog

TUserAccessItemForm::TUserAccessItemForm(const QString &ACaption)
    : TWrappedForm(ACaption, 560, 200, TWrappedFormOptions(wfoLargePaddings), wfsSmallDialog)
{
}

TUserAccessItemForm::~TUserAccessItemForm()
{
    // The binds go before the rows they watch, the rows before their table.
    FBinds.Clear();
    // Done by hand because members are destroyed before the base class: rows still held by the
    // base would outlive both FBinds and FUAITable.
    Wrapper()->Clear(true);
}

// Hands FBinds to the wrapper, so the mark rows made through it register their binds there and can
// be found again with FBinds.Get.
std::unique_ptr<TWrapper> TUserAccessItemForm::CreateWrapper(QWidget *AParent,
                                                             TWrapOptions AOptions)
{
    return std::make_unique<TWrapperDB>(AParent, &FBinds, AOptions | woChangeParentHeight);
}

void TUserAccessItemForm::Setup(TAccessItem &AItem, TAccessItemAddits &AAddits)
{
    FAddits = &AAddits;
    if (Global()) {
        // Writing is tested first, so an item that grants both reading and writing shows the
        // writing picture.
        if (AItem.Write && (AItem.Mode == amReadWrite || AItem.Mode == amWriteAccess))
            SetCaptionImage(Global()->iml16(), UserRightsWriteImage);
        else if (AItem.Read && (AItem.Mode == amReadWrite || AItem.Mode == amReadAccess))
            SetCaptionImage(Global()->iml16(), UserRightsReadImage);
    }
    const TAccessItemOptions options = AItem.Options;
    // The table has to exist before the mark rows below are built on its fields.
    if (options.testFlag(aioCanRestrictByMark)) {
        FUAITable = std::make_unique<TUAITable>();
        FUAITable->CreateIndependentEx(AccessItemMarksTable(AItem.ItemName));
    }
    TWrapper *rows = Wrapper();
    if (options.testFlag(aioCanRestrictByRecordOwner)) {
        rows->AddLabel(QStringLiteral("Ограничение по создателю/владельцу"));
        FOwnerOnly = rows->AddRadioButtons(
            {QStringLiteral("Без ограничения"), QStringLiteral("Только относящееся к этому пользователю")},
            {0, 1}, 1);
        FOwnerOnly->SetSelectedValue(AAddits.OwnerOnly ? 1 : 0);
    }
    if (options.testFlag(aioCanRestrictByRecordDate)) {
        rows->AddLabel(QStringLiteral("Ограничение по дате внесения"));
        // Captions and values are paired by position, and the value is what gets stored: the third
        // choice, the last week, is saved as 8 and not as 2. Reordering the captions alone would
        // change the meaning of saved sets.
        FCreateDateOnly = rows->AddRadioButtons(
            {QStringLiteral("За все время"), QStringLiteral("За текущий день"),
             QStringLiteral("За последнюю неделю"), QStringLiteral("За последние 30 дней"),
             QStringLiteral("За полгода"), QStringLiteral("За год")},
            {0, 4, 8, 1, 10, 11}, 2);
        FCreateDateOnly->SetSelectedValue(AAddits.CreateDateOnly);
    }
    if (options.testFlag(aioCanRestrictByExecutionPeriod)) {
        FExecutionPeriod = rows->AddCheckBox(QStringLiteral("Ограничение по дате исполнения"));
        FExecutionPeriod->SetChecked(AAddits.ExecutionPeriod);
        FExecutionDaysBefore =
            rows->AddEdit(QStringLiteral("До начала"), {}, QStringLiteral("сут."));
        FExecutionDaysBefore->SetWidth(70);
        FExecutionDaysBefore->SetValue(QString::number(AAddits.ExecutionDaysBefore));
        FExecutionDaysAfter = rows->AddEdit(QStringLiteral("После окончания"),
                                            TWrapOptions(woContinuesRow), QStringLiteral("сут."));
        FExecutionDaysAfter->SetWidth(70);
        FExecutionDaysAfter->SetValue(QString::number(AAddits.ExecutionDaysAfter));
        // The two day rows appear only while the period is ticked, yet DoOK reads them even when
        // hidden, so the numbers survive switching the period off.
        FExecutionDaysBefore->SetVisibleDependent(FExecutionPeriod, true);
        FExecutionDaysAfter->SetVisibleDependent(FExecutionPeriod, true);
    }
    if (FUAITable && FUAITable->MarkOnly()) {
        FMarkOnly = AddFieldAsRef(rows, FUAITable->MarkOnly(), TWrapOptions(woWidthFull));
        FExceptMark = AddFieldAsRef(rows, FUAITable->ExceptMark(), TWrapOptions(woWidthFull));
        // An empty ID is turned into an empty variant, so the row shows no choice instead of a
        // reference to a record without an ID.
        if (TBind *bind = FBinds.Get(FMarkOnly))
            bind->SetAsVariant(AAddits.MarkOnly.isEmpty() ? TVariant() : TVariant(AAddits.MarkOnly));
        if (TBind *bind = FBinds.Get(FExceptMark))
            bind->SetAsVariant(AAddits.ExceptMark.isEmpty() ? TVariant()
                                                            : TVariant(AAddits.ExceptMark));
        // The extra marks widen the owner and date limits, so the row needs at least one of those
        // two options. An item that allows only the execution period and marks does not get it.
        if (options.testAnyFlags(aioCanRestrictByRecordOwner | aioCanRestrictByRecordDate)) {
            rows->AddLabel(
                QStringLiteral("В дополнение к вышеперечисленным условиям можно выставить "
                               "ограничение по отдельной метке. Таким образом, пользователю будут "
                               "доступны записи, соответствующие всем перечисленным выше условиям, "
                               "либо имеющие любую из указанных ниже меток."),
                TWrapOptions(woWidthFull));
            FOrMarks = AddRefsFieldAsEdit(rows, FUAITable->OrMarks(), TWrapOptions(woWidthFull));
            if (TBind *bind = FBinds.Get(FOrMarks))
                bind->SetAsVariant(AAddits.OrMarks.isEmpty() ? TVariant()
                                                             : TVariant(QStringList(AAddits.OrMarks)));
        }
    }
    // Filling the rows must not count as an edit by the user, so the changed state is cleared once
    // all values are in.
    FBinds.ResetChanged();
    AddFooterWithOKCancelButtons();
}

void TUserAccessItemForm::DoShow()
{
    Wrapper()->Render(true);
}

void TUserAccessItemForm::DoOK()
{
    LogInfo(QStringLiteral("UserAccessItemForm.OK"));
    // Stands before the first write, so a check that throws leaves the whole set as it was.
    FBinds.CheckValues();
    if (!FAddits)
        return;
    // A null row means the restriction was not offered, and its value in the set is kept. The same
    // test guards each of the following writes.
    if (FOwnerOnly)
        FAddits->OwnerOnly = FOwnerOnly->SelectedValue() == 1;
    // A negative answer is stored as 0, which is the choice without a date limit.
    if (FCreateDateOnly)
        FAddits->CreateDateOnly = qMax(0, FCreateDateOnly->SelectedValue());
    if (FExecutionPeriod)
        FAddits->ExecutionPeriod = FExecutionPeriod->Checked();
    if (FExecutionDaysBefore)
        FAddits->ExecutionDaysBefore = UaiDays(FExecutionDaysBefore);
    if (FExecutionDaysAfter)
        FAddits->ExecutionDaysAfter = UaiDays(FExecutionDaysAfter);
    if (FMarkOnly)
        FAddits->MarkOnly = UaiIDs(FBinds, FMarkOnly).value(0);
    if (FExceptMark)
        FAddits->ExceptMark = UaiIDs(FBinds, FExceptMark).value(0);
    if (FOrMarks)
        FAddits->OrMarks = UaiIDs(FBinds, FOrMarks);
}

bool UserAccessItemFormExecute(const QString &ACaption, TAccessItem &AItem,
                               TAccessItemAddits &AAddits)
{
    LogInfo(QStringLiteral("UserAccessItemForm.Execute"));
    // An installed replacement gets the same arguments and its answer is returned as it is; no
    // form is created then.
    if (const TUserAccessItemFormExecuteProc &proc = UaiExecuteProc())
        return proc(ACaption, AItem, AAddits);
    TUserAccessItemForm form(ACaption);
    form.Setup(AItem, AAddits);
    return form.ShowModal() == mrOk;
}

void SetUserAccessItemFormExecute(TUserAccessItemFormExecuteProc AProc)
{
    UaiExecuteProc() = std::move(AProc);
}
