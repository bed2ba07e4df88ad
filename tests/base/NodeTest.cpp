/*
 * Checks that SetOwner alone makes the owner count the child.
 */
#include "base/cuNode.h"
#include <gtest/gtest.h>

TEST(Node, Smoke)
{
    TNode root;
    auto *a = new TNode;
    a->SetOwner(&root);
    EXPECT_EQ(root.SubCount(), 1);
}
