/*
 * Adds a money table on the common cash box class in which a record's kind and title follow from
 * the sign of its sum. Both hooks attach calculations that depend on FMoney and apply the same
 * sign test, so the kind and the first word of the title agree.
 */
#include "model/money/unBudgetTable.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/money/unExpensesTables.h"
#include "model/settings/unModuleDescriptors.h"

TTlmTable *BudgetTable = nullptr;

void TBudgetTable::Create()
{
    NeedModule(ModuleBudget);
    SetImageIndex(23);
    SetTableCaption(QStringLiteral("Бюджет"));
    SetTableDescription(QStringLiteral("Таблица содержит информацию о поступлении и расходе "
                                       "средств в бюджете организации."));
    SetTableUserAccessItemName(QStringLiteral("Budget"));
    TCustomCashboxTable::Create();
}

void TBudgetTable::InitKindField()
{
    // The base setup is kept and the calculation is added to it; InitFullNameField does not call
    // its base version and so replaces it.
    TCustomCashboxTable::InitKindField();
    FKind->InitCalcByEvent({FMoney}, [this] {
        // TMoney() is zero: a sum of -500 gives ckExpense, while 0, 500 and a null sum give
        // ckIncome.
        FKind->SetValue(!FMoney->IsNull() && FMoney->Value() < TMoney() ? ckExpense : ckIncome);
    });
}

void TBudgetTable::InitFullNameField()
{
    FFullName->InitCalcByEvent(
        {FMoney, CreateDateTime()->Date(), CreateDateTime()->Time()}, [this] {
            // Keep this test equal to the one in InitKindField, or title and kind would disagree.
            const bool expense = !FMoney->IsNull() && FMoney->Value() < TMoney();
            // A null sum is written as zero under "Приход". A negative sum is passed to AmountText
            // with its sign.
            FFullName->SetValue(QStringLiteral("%1 %2 %3").arg(
                expense ? QStringLiteral("Расход") : QStringLiteral("Приход"),
                AmountText(FMoney->IsNull() ? TMoney() : FMoney->Value()),
                CreateDateTime()->AsDisplayText()));
        });
}

void RegisterBudgetTable()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The cash box module is both the parent and a requirement of this one.
    ModuleDescriptors()
        .Add(ModuleCashbox, ModuleBudget, 360, 23, QStringLiteral("Бюджет"),
             QStringLiteral("Бюджет организации."), QStringLiteral("budget"), {}, &BudgetTable)
        ->NeedModule(ModuleCashbox);
    TableDescriptors().Add(&BudgetTable, TableCreatorOf<TBudgetTable>(),
                           etoAllowTune | etoUseMarksTable | etoArchiving |
                               etoUseAccessCanRestrictBy,
                           QStringLiteral("Budget"), QStringLiteral("M4"));
}
