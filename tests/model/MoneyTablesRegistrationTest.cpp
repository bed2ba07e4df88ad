// Registration of the budget, expense, campaign, loyalty and settlement
// tables: stored names, char names, classes and options, their modules and
// the trigger events of new accruals.
#include "MoneyTablesFixture.h"

#include "base/process/cuLayerImageIndexes.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

namespace
{

// Composed images as 100000 + base * 1000 + overlay, to see what a table
// asked for.
class ComposerProbe : public TLayerImageIndexes
{
public:
    // Only the top left corner gives a composed number; another corner gives -2, so a table that
    // asks for the wrong corner fails the check. Base 108 with overlay 172 gives 208172, and both
    // parts can be read back as long as the overlay is below 1000.
    int WithOver16(int ABase, int AOver16, TLayerOverCorner ACorner) override
    {
        return ACorner == locTopLeft ? 100000 + ABase * 1000 + AOver16 : -2;
    }
    // These two return the index as it is, so that they do not disturb the composed number.
    int Grayscale(int AImageIndex) override { return AImageIndex; }
    int StyleDependent(int AImageIndex) override { return AImageIndex; }
};

TEST(MoneyTablesRegistrationTest, TablesModulesAndEvents)
{
    RegisterMoneyTables();
    // The options are compared as a whole set, so an option too many fails just like a missing
    // one. Char names repeat, "E" for three tables and "B1" for two, which is why a descriptor is
    // looked up by its table name.
    const struct {
        const char *Name, *CharName, *ClassName;
        TTlmTableOptions Options;
    } tables[] = {
        {"Budget", "M4", "TBudgetTable",
         TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoArchiving |
             etoUseAccessCanRestrictBy},
        {"ItemExpenses", "E", "TItemExpensesTable", TTlmTableOptions(etoArchiving) | etoAttachedFiles},
        {"ExpenseTypes", "E1", "TExpenseTypesTable",
         TTlmTableOptions(etoAllowImport) | etoSmallDictionary},
        {"ExpenseRules", "E2", "TExpenseRulesTable", TTlmTableOptions(etoAllowImport)},
        {"Expenses", "E", "TExpensesTable", TTlmTableOptions(etoAllowImport) | etoAttachedFiles},
        {"AdvCampExpenses", "E", "TAdvCampExpensesTable",
         TTlmTableOptions(etoArchiving) | etoAttachedFiles},
        {"AdvertisingCampaigns", "A1", "TAdvertisingCampaignsTable",
         TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoAllowImport | etoUseInFacadeSearch |
             etoSmallDictionary},
        {"LoyaltyCardTypes", "B1", "TLoyaltyCardTypesTable",
         TTlmTableOptions(etoAllowImport) | etoSmallDictionary | etoEditByUniForm},
        {"LoyaltyCardChargers", "B1", "TLoyaltyCardChargersTable", TTlmTableOptions(etoAllowImport)},
        {"LoyaltyCards", "B0", "TLoyaltyCardsTable",
         TTlmTableOptions(etoUseMarksTable) | etoAllowImport},
        {"Salary", "C5", "TSalaryTable", TTlmTableOptions(etoAllowTune)},
        {"PartnerCalcs", "P6", "TPartnerCalcsTable", TTlmTableOptions(etoAllowTune)},
        {"SalaryDetails", "C6", "TSalaryDetailsTable", TTlmTableOptions(etoAllowTune)},
        {"PartnerCalcsDetails", "P7", "TPartnerCalcsDetailsTable", TTlmTableOptions(etoAllowTune)},
    };
    // Set before the database exists and reset to null after it is gone, so no table can ask for
    // an image while the global pointer refers to a destroyed local.
    ComposerProbe probe;
    SetLayerImageIndexes(&probe);
    {
        MoneyTablesDataBase db;
        for (const auto &t : tables) {
            const QString name = QString::fromLatin1(t.Name);
            TTlmTableDescriptor *d = nullptr;
            // The condition on d ends the search at the first descriptor with that name.
            for (int i = 0; i < TableDescriptors().Count() && !d; ++i)
                if (TableDescriptors().Items(i)->TableName() == name)
                    d = TableDescriptors().Items(i);
            ASSERT_TRUE(d) << t.Name;
            EXPECT_EQ(d->CharName(), QString::fromLatin1(t.CharName)) << t.Name;
            EXPECT_EQ(d->Options(), t.Options) << t.Name;
            // The loyalty card tables are not among those MoneyTablesDataBase makes, so each table
            // is brought into being here before its variable is dereferenced.
            db.CheckTableCreated(d->TableVar());
            ASSERT_TRUE(*d->TableVar()) << t.Name;
            EXPECT_EQ((*d->TableVar())->ClassName(), QString::fromLatin1(t.ClassName)) << t.Name;
        }
        // The rule tables show the image of what they make with the rule mark.
        EXPECT_EQ(ExpenseRulesTable->ImageIndex(), 100000 + 108 * 1000 + 172);
        EXPECT_EQ(LoyaltyCardChargersTable->ImageIndex(), 100000 + 198 * 1000 + 172);
    }
    SetLayerImageIndexes(nullptr);

    // A null InUseTable marks a module that has no single table to tell whether it is in use; it
    // must supply a function for that instead.
    const struct {
        int Code, Owner, Weight, Image;
        const char *Caption, *Link;
        TIntegerDynArray Needs;
        const char *InUseTable;
    } modules[] = {
        {15, 16, 360, 23, "Бюджет", "budget", {16}, "Budget"},
        {560, 0, 150, 108, "Расходы", "", {}, nullptr},
        {590, 0, 755, 188, "Рекламные кампании", "", {}, "AdvertisingCampaigns"},
        {50, 0, 890, 198, "Карты лояльности", "loyaltycards", {16}, "LoyaltyCards"},
        {1048576, 0, 730, 69, "Расчет зарплат", "salary", {}, "Salary"},
        {33554432, 32, 752, 69, "Расчеты с партнерами", "partnercalcs", {32}, "PartnerCalcs"},
    };
    for (const auto &m : modules) {
        // The database has been destroyed by now. The descriptors belong to the global list, so
        // they can still be read.
        const TModuleDescriptor *d = ModuleDescriptors().Find(m.Code);
        ASSERT_TRUE(d) << m.Code;
        EXPECT_EQ(d->OwnerCode, m.Owner) << m.Code;
        EXPECT_EQ(d->SortWeight, m.Weight) << m.Code;
        EXPECT_EQ(d->ImageIndex, m.Image) << m.Code;
        EXPECT_EQ(d->Caption, QString::fromUtf8(m.Caption)) << m.Code;
        EXPECT_EQ(d->Link, QString::fromLatin1(m.Link)) << m.Code;
        EXPECT_EQ(d->NeededModules(), m.Needs) << m.Code;
        if (m.InUseTable) {
            ASSERT_TRUE(d->TableVar) << m.Code;
            // TableVar is the address of the global variable and not a table, so it leads to the
            // table's descriptor even when no table exists.
            TTlmTableDescriptor *t = TableDescriptors().Find(d->TableVar);
            ASSERT_TRUE(t) << m.Code;
            EXPECT_EQ(t->TableName(), QString::fromLatin1(m.InUseTable)) << m.Code;
        } else {
            EXPECT_TRUE(d->InUseFunc) << m.Code;
        }
    }

    // Table holds the address of the global variable as well: the check compares which variable an
    // event refers to and never touches the table behind it.
    const struct {
        int ID;
        TTlmTable **Table;
        const char *Caption;
        int Module;
    } events[] = {{620, &SalaryTable, "Создано начисление зарплаты", 1048576},
                  {640, &PartnerCalcsTable, "Создано начисление расчета с партнером", 33554432}};
    for (const auto &e : events) {
        TTriggerEvent *event = TriggerEvents().ItemByID(e.ID);
        ASSERT_TRUE(event) << e.ID;
        EXPECT_EQ(event->BaseTableVar(), e.Table);
        EXPECT_EQ(event->Caption(), QString::fromUtf8(e.Caption));
        EXPECT_EQ(event->Options(), TTriggerEventOptions(meoRecordCreation));
        // The event depends on its own module alone. Event 640 is active with just 33554432
        // enabled, although that module itself needs 32.
        EXPECT_FALSE(event->ActiveForEnabledModules({}));
        EXPECT_TRUE(event->ActiveForEnabledModules({e.Module}));
    }
}

TEST(MoneyTablesRegistrationTest, ExpensesModuleIsInUseWhenAnyExpenseTableHasRecords)
{
    // Declared outside the block because it is used again after the database is gone.
    const TModuleDescriptor *expenses = nullptr;
    {
        MoneyTablesDataBase db;
        expenses = ModuleDescriptors().Find(ModuleExpenses);
        ASSERT_TRUE(expenses);
        EXPECT_FALSE(expenses->InUse());
        // The room makes this an item expense, so the general expenses stay empty: one record in
        // one of the tables is enough. The type is left empty, as only the presence of a record
        // matters.
        db.AddExpense(46100, TID(), 1, 1, db.AddRoom(QStringLiteral("101")));
        EXPECT_TRUE(expenses->InUse());
    }
    // The same descriptor now has to answer false without reading a table, since those it counted
    // no longer exist.
    EXPECT_FALSE(expenses->InUse()); // no database, no tables
}

} // namespace
