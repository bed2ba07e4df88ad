#include "engine/tables/unAddFormParams.h"

#include <gtest/gtest.h>

namespace
{

// Only the identity of the fields matters here.
TTlmField *FieldAt(quintptr AAddress)
{
    return reinterpret_cast<TTlmField *>(AAddress);
}

TEST(AddFormParamsTest, InitialValuesAreFoundByTheirFirstEntry)
{
    TTlmField *name = FieldAt(0x10), *count = FieldAt(0x20), *other = FieldAt(0x30);
    TAddFormParams params(nullptr);
    EXPECT_TRUE(params.GetInitialValue(name).IsNull());
    EXPECT_EQ(params.IndexOfInitialValueField(name), -1);
    EXPECT_EQ(params.RemoveInitialValue(name), -1);

    params.AddInitialValue(name, QStringLiteral("first"));
    params.AddInitialValue(count, 3);
    params.AddInitialValue(name, QStringLiteral("second"));
    EXPECT_EQ(params.IndexOfInitialValueField(name), 0);
    EXPECT_EQ(params.GetInitialValue(name), TVariant(QStringLiteral("first")));
    EXPECT_EQ(params.GetInitialValue(count), TVariant(3));
    EXPECT_TRUE(params.GetInitialValue(other).IsNull());

    EXPECT_EQ(params.RemoveInitialValue(name), 0);
    EXPECT_EQ(params.GetInitialValue(name), TVariant(QStringLiteral("second")));
    EXPECT_EQ(params.IndexOfInitialValueField(name), 1);
    params.DeleteInitialValue(0);
    ASSERT_EQ(params.InitialValuesFields.size(), 1);
    EXPECT_EQ(params.InitialValues.size(), 1);
    EXPECT_EQ(params.InitialValuesFields[0], name);
}

TEST(AddFormParamsTest, ANewParameterRecordIsEmpty)
{
    TAddFormParams params;
    EXPECT_EQ(params.Table, nullptr);
    EXPECT_TRUE(params.CopyBasedOn.isEmpty());
    EXPECT_FALSE(params.ModalMode);
    TEditFormParams edit(nullptr, "R1");
    EXPECT_EQ(edit.RecordID, "R1");
}

} // namespace
