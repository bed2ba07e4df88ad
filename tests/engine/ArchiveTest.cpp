#include "../base/TestLog.h"
#include "DataBaseTestTables.h"
#include "TestFolder.h"
#include "TlmTableFixture.h"
#include "engine/tables/unTlmArchive.h"

#include <gtest/gtest.h>

#include <QDir>

namespace
{

class ArchivedOrdersTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

// Lines of an order: archived with it unless AKeepLines.
template <bool AKeepLines> class ArchivedLinesTable : public TTlmTable
{
public:
    TTlmRefField *Order = nullptr;

protected:
    void CreateFields() override
    {
        auto *orders = static_cast<TTlmTable *>(DataBase()->TableByName(QStringLiteral("Orders")));
        TTlmFieldOptions options{foLinkToOwnerTable};
        if (AKeepLines)
            options.Include(foLinkToOwnerTableNoArchiveByOwner);
        Order = AddRefField(QStringLiteral("Order"), QStringLiteral("Заказ"), orders, options);
        AddNameField();
    }
};

int ArchiveOf(TTlmTable *ATable, const TID &AID)
{
    EXPECT_TRUE(ATable->Locate(AID));
    return ATable->InArchive()->IsNull() ? 0 : ATable->InArchive()->Value();
}

} // namespace

TEST(ArchiveTest, ArchivingFollowsTheSubTablesThatAllowIt)
{
    FakeDataBase db;
    auto *orders =
        db.Add<ArchivedOrdersTable>(QStringLiteral("Orders"), QStringLiteral("O"), etoArchiving);
    auto *lines = db.Add<ArchivedLinesTable<false>>(QStringLiteral("Lines"), QStringLiteral("L1"),
                                                    etoArchiving);
    auto *kept = db.Add<ArchivedLinesTable<true>>(QStringLiteral("Kept"), QStringLiteral("L2"),
                                                  etoArchiving);
    for (TTlmTable *t : {static_cast<TTlmTable *>(orders), static_cast<TTlmTable *>(lines),
                         static_cast<TTlmTable *>(kept)})
        t->IncRefCount();
    const TID first = AddRecord(orders, [&] { orders->NameField()->SetValue("1"); });
    const TID second = AddRecord(orders, [&] { orders->NameField()->SetValue("2"); });
    const TID line1 = AddRecord(lines, [&] { lines->Order->SetValue(first); });
    const TID line2 = AddRecord(lines, [&] { lines->Order->SetValue(second); });
    const TID keptLine = AddRecord(kept, [&] { kept->Order->SetValue(first); });
    db.Written.clear();

    TestLog log;
    db.BeginTransaction(etpNormal);
    MarkRecordsToArchive(orders, {first}, 3);
    db.EndTransaction();
    EXPECT_EQ(ArchiveOf(orders, first), 3);
    EXPECT_EQ(ArchiveOf(orders, second), 0);
    EXPECT_EQ(ArchiveOf(lines, line1), 3);
    EXPECT_EQ(ArchiveOf(lines, line2), 0);
    EXPECT_EQ(ArchiveOf(kept, keptLine), 0);
    // Each change goes to the transaction like any edit.
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]),
              (QStringList{"Orders.Edit:" + first, "Lines.Edit:" + line1}));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Orders.MarkRecordsToArchive 1")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("MarkSubTableRecords 2")));

    MarkRecordsToArchive(orders, {first}, 0);
    EXPECT_EQ(ArchiveOf(orders, first), 0);
    EXPECT_EQ(ArchiveOf(lines, line1), 0);
    for (TTlmTable *t : {static_cast<TTlmTable *>(orders), static_cast<TTlmTable *>(lines),
                         static_cast<TTlmTable *>(kept)})
        t->DecRefCount();
}

TEST(ArchiveTest, ArchivedRecordsLoadOnDemand)
{
    TestFolder folder;
    TID current, archived;
    SaveStaysWithOneArchived(folder.path(), current, archived);
    auto db = OpenTestDataBase(folder.path());
    auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
    UseTable(*db, stays);
    EXPECT_EQ(stays->RecordCount(), 1);
    EXPECT_TRUE(stays->Locate(current));
    TestLog log;
    NeedArchivesLoaded(stays);
    EXPECT_EQ(stays->RecordCount(), 2);
    EXPECT_TRUE(stays->Locate(archived));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Stays.NeedArchivesLoaded")));
    stays->DecRefCount();
}
