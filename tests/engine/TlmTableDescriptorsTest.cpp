/*
 * Checks the registry that ties the address of a table variable to the function creating the
 * table, its options and its names. Add creates a descriptor and Replace swaps the creating
 * function, in either order. The variables serve purely as keys here and stay null, since no table
 * is ever created.
 */
#include "engine/tables/unTlmTableDescriptors.h"

#include <gtest/gtest.h>

namespace
{

// Class references only compared here, never called.
TTlmTable *CreateBase()
{
    return nullptr;
}
TTlmTable *CreateBooking()
{
    return nullptr;
}
TTlmTable *CreateOther()
{
    return nullptr;
}

TEST(TlmTableDescriptorsTest, AddKeepsRegistrationOrderAndFindsByVariable)
{
    TTlmTable *budget = nullptr, *expenses = nullptr, *unknown = nullptr;
    TTlmTableDescriptors registry;
    TTlmTableDescriptor *first = registry.Add(&budget, &CreateBase, {}, "Budget", "M4");
    TTlmTableDescriptor *second =
        registry.Add(&expenses, &CreateOther, etoArchiving | etoRecordsOwning, "Expenses", "E");
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry.Items(0), first);
    EXPECT_EQ(registry.Items(1), second);
    EXPECT_EQ(registry.Find(&expenses), second);
    // An address that was never added gives null, not a new descriptor.
    EXPECT_EQ(registry.Find(&unknown), nullptr);
    EXPECT_EQ(second->TableVar(), &expenses);
    EXPECT_EQ(second->TableClass(), &CreateOther);
    EXPECT_EQ(second->TableName(), "Expenses");
    EXPECT_EQ(second->CharName(), "E");
    EXPECT_EQ(second->Options(), etoArchiving | etoRecordsOwning);
}

TEST(TlmTableDescriptorsTest, ReplacementHoldsWhetherRegisteredBeforeOrAfterAdd)
{
    TTlmTable *cashbox = nullptr, *invoices = nullptr;
    TTlmTableDescriptors registry;

    // Before: the replacement waits, and Add takes it (the first one recorded).
    EXPECT_EQ(registry.Replace(&cashbox, &CreateBooking), nullptr);
    EXPECT_EQ(registry.Replace(&cashbox, &CreateOther), nullptr);
    TTlmTableDescriptor *cash = registry.Add(&cashbox, &CreateBase, {}, "Cashbox", "M");
    EXPECT_EQ(cash->TableClass(), &CreateBooking);

    // After: the descriptor changes at once.
    TTlmTableDescriptor *inv = registry.Add(&invoices, &CreateBase, {}, "Invoices", "V");
    EXPECT_EQ(inv->TableClass(), &CreateBase);
    EXPECT_EQ(registry.Replace(&invoices, &CreateBooking), inv);
    EXPECT_EQ(inv->TableClass(), &CreateBooking);

    // A later replacement of a registered variable wins over the earlier one.
    EXPECT_EQ(registry.Replace(&cashbox, &CreateOther), cash);
    EXPECT_EQ(cash->TableClass(), &CreateOther);
}

TEST(TlmTableDescriptorsTest, CharNamesNeedNotBeUnique)
{
    TTlmTable *a = nullptr, *b = nullptr, *c = nullptr;
    TTlmTableDescriptors registry;
    // Three descriptors share "C4" and none displaces another, because lookup goes by the
    // variable's address.
    registry.Add(&a, &CreateBase, {}, "SalaryTax", "C4");
    registry.Add(&b, &CreateBase, {}, "SalaryShiftTax", "C4");
    registry.Add(&c, &CreateBase, {}, "OrderCreateTax", "C4");
    EXPECT_EQ(registry.Count(), 3);
    EXPECT_EQ(registry.Find(&b)->TableName(), "SalaryShiftTax");
}

TEST(TlmTableDescriptorsTest, TheRunHasOneRegistry)
{
    // Equal addresses show that each call returns the same object, so registrations made in
    // different places meet in it.
    EXPECT_EQ(&TableDescriptors(), &TableDescriptors());
}

} // namespace
