/*
 * Defines three expense tables over one common base: general expenses, expenses in items and
 * expenses in advertising campaigns. Each derived Create sets its own texts and then calls the
 * base Create, which adds the shared settings before going on to the engine's. Registration ties
 * each table to its global pointer and options.
 */
#include "model/unExpensesTables.h"

#include "base/cuLocalization.h"
#include "engine/unTlmDateFields.h"
#include "engine/unTlmStringFields.h"

TTlmTable *ItemExpensesTable = nullptr;
TTlmTable *ExpensesTable = nullptr;
TTlmTable *AdvCampExpensesTable = nullptr;

namespace
{

constexpr TLocalizedString sDate{u"Date", u"Дата"};
constexpr TLocalizedString sTime{u"Time", u"Время"};
constexpr TLocalizedString sName{u"Name", u"Наименование"};

} // namespace

void TCustomExpensesTable::Create()
{
    NeedModule(ModuleExpenses);
    SetImageIndex(108);
    SetImageIndex40(39);
    // All three tables pass through here and so share one access item name.
    SetTableUserAccessItemName(QStringLiteral("Expenses"));
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TCustomExpensesTable::CreateFields()
{
    CreateAttachedFields();
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sName));
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
    AddNotesField();
    // The pair exists just when AddDateTimeField has run by now, so a table wanting the default
    // order by date and time must call it before this point. Otherwise no default sort is set
    // here.
    if (FDateTime)
        SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

// Creates date and time as one pair and keeps it in FDateTime, which CreateFields tests when it
// sets the sort. CreateFields itself doesn't call this method.
void TCustomExpensesTable::AddDateTimeField()
{
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sDate), LoadLocalizedString(sTime),
                                  {foFillNewByNow}, {foRequired, foFilter});
    FDateTime->Date()->SetDescription(QStringLiteral("Дата расхода."));
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetDescription(QStringLiteral("Время расхода."));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
}

void TExpensesTable::Create()
{
    SetTableCaption(QStringLiteral("Расходы"));
    SetTableDescription(QStringLiteral("Таблица содержит записи об общих расходах."));
    TCustomExpensesTable::Create();
}

void TItemExpensesTable::Create()
{
    SetTableCaption(QStringLiteral("Расходы в позициях"));
    SetTableDescription(QStringLiteral("Таблица содержит записи о понесенных "
                                       "расходах, которые внесены в позиции."));
    TCustomExpensesTable::Create();
}

void TAdvCampExpensesTable::Create()
{
    // This comes on top of the expenses module, which the base Create asks for as well.
    NeedModule(ModuleAdvertisingCampaigns);
    SetTableCaption(QStringLiteral("Расходы в рекламных кампаниях"));
    SetTableDescription(QStringLiteral("Таблица содержит записи о понесенных расходах, которые "
                                       "внесены в рекламные кампании."));
    TCustomExpensesTable::Create();
}

void RegisterExpensesTables()
{
    // Later calls return at once, so the three descriptors are added a single time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The options differ by table: the general expenses allow import, while the other two have
    // archiving instead; attached files go with all three.
    descriptors.Add(&ItemExpensesTable, TableCreatorOf<TItemExpensesTable>(),
                    etoArchiving | etoAttachedFiles, QStringLiteral("ItemExpenses"),
                    QStringLiteral("E"));
    descriptors.Add(&ExpensesTable, TableCreatorOf<TExpensesTable>(),
                    etoAllowImport | etoAttachedFiles, QStringLiteral("Expenses"),
                    QStringLiteral("E"));
    descriptors.Add(&AdvCampExpensesTable, TableCreatorOf<TAdvCampExpensesTable>(),
                    etoArchiving | etoAttachedFiles, QStringLiteral("AdvCampExpenses"),
                    QStringLiteral("E"));
}
