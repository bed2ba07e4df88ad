// New views of a table and copies of views: which fields a new view lists
// and offers as quick filters, the names of copies, the copied fields and the
// saved layout that follows their names.
#include "SettingsFixture.h"
#include "TestUserSession.h"
#include "base/knots/cuKnot.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unTunedTableCopy.h"
#include "model/settings/unTunedTables.h"

#include <gtest/gtest.h>

namespace
{

// Debtors: a name, a phone that is a quick filter but minor, a balance, a
// hidden field and a minor one.
class TunedCopyDebtorsTable : public TTlmTable
{
protected:
    // The options decide where each field ends up. Name and Balance go into a new view's field
    // list. Phone, with foFilter and foMinor together, goes into the quick filters only, while
    // Secret and Remark go into neither. The list sizes of 3 and 2 in the copy test rest on this
    // set, so a field added here shifts them.
    void CreateFields() override
    {
        AddNameField();
        AddStringField(QStringLiteral("Phone"), QStringLiteral("Телефон"), {foFilter, foMinor});
        AddIntegerField(QStringLiteral("Balance"), QStringLiteral("Долг"), {}, 0, 0);
        AddStringField(QStringLiteral("Secret"), QStringLiteral("Скрытое"), {foHidden});
        AddStringField(QStringLiteral("Remark"), QStringLiteral("Пометка"), {foMinor});
    }
};

struct TunedCopyDataBase : ModelDataBase {
    TTunedFieldsTable *fields = nullptr;
    TTunedTablesTable *views = nullptr;
    TTlmTable *debtors = nullptr;
    TestUserSession session;
    TunedCopyDataBase()
    {
        // The session's employee becomes the owner of the views and copied calculated fields made
        // below. Tests change it later to act as another user on the same database.
        session.Employee = QStringLiteral("E1");
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        debtors = Add<TunedCopyDebtorsTable>(QStringLiteral("Debtors"), QStringLiteral("DB"));
        Make({&GeneralValuesTable, &TunedTablesTable, &TunedFieldsTable}, {});
        // The members take the values the global pointers hold at this moment, so these reads must
        // follow Make, which gets the addresses of those variables.
        fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
        views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    }
    // The base fields a list of field records stands for.
    QStringList FieldNames(const TIDs &AIDs)
    {
        QStringList names;
        for (const TID &id : AIDs) {
            // CurrentFieldName answers for the located record, hence the Locate for each ID. A
            // missing ID is reported but does not stop the loop. The table is left on the last ID,
            // so a caller that reads field records afterwards has to locate its own one first.
            EXPECT_TRUE(fields->Locate(id));
            names << fields->CurrentFieldName();
        }
        return names;
    }
    // Writes one calculated field of Debtors in a transaction of its own and leaves the owner
    // unset. The returned ID matters beyond lookup: layouts refer to such a field as "Field"
    // followed by it.
    TID AddCalculated(const QString &AName)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(fields, [&] {
            fields->NameField()->SetValue(AName);
            fields->BasedOnTable()->SetValue(QStringLiteral("Debtors"));
            fields->Kind()->SetValue(tfkCalculated);
            fields->DataType()->SetValue(1);
            fields->Formula()->SetValue(QStringLiteral("1+2"));
        });
        EndTransaction();
        return id;
    }
};

} // namespace

TEST(TunedTableCopy, ANewViewListsTheUsualFieldsAndTheQuickFilters)
{
    TunedCopyDataBase db;
    // An empty source ID asks for a new view rather than a copy. Only the ID comes back, so the
    // test locates the record before it reads any field of the view.
    const TID view = AddTunedTableRecords(db.debtors, {});
    ASSERT_TRUE(db.views->Locate(view));
    EXPECT_EQ(db.views->NameField()->Value(), QStringLiteral("Новое представление"));
    // This is 0x647030 in decimal, the same colour the TunedTables tests find in a view written
    // without one.
    EXPECT_EQ(db.views->Color()->Value(), 6582320);
    EXPECT_EQ(db.views->BasedOnTable()->Value(), QStringLiteral("Debtors"));
    EXPECT_EQ(db.views->OwnerEmployeeID()->Value(), QStringLiteral("E1"));
    const TIDs list = db.views->FieldList()->Value(), filters = db.views->FastFilters()->Value();
    // The phone is a quick filter and minor: a quick filter only.
    EXPECT_EQ(db.FieldNames(list), (QStringList{"Name", "Balance"}));
    EXPECT_EQ(db.FieldNames(filters), QStringList{"Phone"});
    // One transaction for everything.
    EXPECT_EQ(db.WrittenCount(), 1);
    // A second new view of the same user gets a free name.
    db.views->Locate(AddTunedTableRecords(db.debtors, {}));
    EXPECT_EQ(db.views->NameField()->Value(), QStringLiteral("Новое представление (1)"));
}

TEST(TunedTableCopy, CopiesAreNamedFreelyPerUser)
{
    TunedCopyDataBase db;
    const TID source = AddTunedTableRecords(db.debtors, {});
    // EditFirstRecord takes no ID. It hits the source because that is the only view so far, so the
    // renaming must come before the copies are made.
    db.EditFirstRecord(db.views, [&] { db.views->NameField()->SetValue(QStringLiteral("Должники")); });
    QStringList names;
    // Both rounds copy the same source. The first takes the plain "Копия" name, and the second
    // finds it used by the same owner and gets " (1)" appended.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(db.views->Locate(AddTunedTableRecords(db.debtors, source)));
        names << db.views->NameField()->Value();
    }
    EXPECT_EQ(names, (QStringList{"Копия Должники", "Копия Должники (1)"}));
    // Another user's copy is free to take the plain name.
    db.session.Employee = QStringLiteral("E2");
    // The source still belongs to E1, so this also shows that a user can copy another user's view
    // and that the copy belongs to the one who made it.
    ASSERT_TRUE(db.views->Locate(AddTunedTableRecords(db.debtors, source)));
    EXPECT_EQ(db.views->NameField()->Value(), QStringLiteral("Копия Должники"));
    EXPECT_EQ(db.views->OwnerEmployeeID()->Value(), QStringLiteral("E2"));
}

TEST(TunedTableCopy, ACopyHasItsOwnFieldsAndALayoutThatNamesThem)
{
    TunedCopyDataBase db;
    // The calculated field exists before the view is made but does not enter the new view's lists
    // by itself. The test appends it to both by hand, which gives Name, Balance and the calculated
    // field in one list and Phone and the calculated field in the other.
    const TID calculated = db.AddCalculated(QStringLiteral("Сумма"));
    const QString oldName = QStringLiteral("Field") + calculated;
    const TID source = AddTunedTableRecords(db.debtors, {});
    TKnot layout(QStringLiteral("Settings"));
    TKnot *filters = layout.AddKnot(QStringLiteral("Filters"));
    filters->SetDynamicChildren();
    // One attribute can name several fields, separated by commas. Here only the second name has to
    // change in the copy, and the first must survive next to it.
    filters->AddKnot(QStringLiteral("Filter"))->WriteStr(QStringLiteral("Field"),
                                                         QStringLiteral("Name,") + oldName);
    // With an ID of 12 this would be "Field129" beside "Field12". Replacing the old name as plain
    // text would damage it, so the copying must compare whole names.
    filters->AddKnot(QStringLiteral("Filter"))->WriteStr(QStringLiteral("Field"), oldName + u'9');
    TKnot *sort = layout.AddKnot(QStringLiteral("Sort"));
    sort->SetDynamicChildren();
    sort->AddKnot(QStringLiteral("Column"))->WriteStr(QStringLiteral("Field"), oldName);
    sort->AddKnot(QStringLiteral("Column"))->WriteStr(QStringLiteral("Field"), QStringLiteral("Name"));
    db.EditFirstRecord(db.views, [&] {
        TIDs list = db.views->FieldList()->Value();
        list << calculated;
        db.views->FieldList()->SetValue(list);
        TIDs fast = db.views->FastFilters()->Value();
        fast << calculated;
        db.views->FastFilters()->SetValue(fast);
        db.views->Settings()->SetValue(layout.AsText());
    });

    const TID copy = AddTunedTableRecords(db.debtors, source);
    ASSERT_TRUE(db.views->Locate(copy));
    const TIDs list = db.views->FieldList()->Value(), fast = db.views->FastFilters()->Value();
    // These sizes are asserted, not just expected, because first() and last() below need lists
    // that are not empty.
    ASSERT_EQ(list.size(), 3);
    ASSERT_EQ(fast.size(), 2);
    // Copies, not the source's records, each list in its order; the
    // calculated field copied once for both lists.
    EXPECT_NE(list.last(), calculated);
    // The same ID in both lists means that the layout has a single new name to follow. Two
    // separate copies would leave it unclear which one a filter or a sort column refers to.
    EXPECT_EQ(fast.last(), list.last());
    EXPECT_EQ(db.FieldNames(fast).first(), QStringLiteral("Phone"));
    const QString newName = QStringLiteral("Field") + list.last();
    ASSERT_TRUE(db.fields->Locate(list.last()));
    EXPECT_EQ(db.fields->NameField()->Value(), QStringLiteral("Сумма"));
    EXPECT_EQ(db.fields->Kind()->Value(), int(tfkCalculated));
    EXPECT_EQ(db.fields->Formula()->Value(), QStringLiteral("1+2"));
    EXPECT_EQ(db.fields->OwnerEmployeeID()->Value(), QStringLiteral("E1"));
    ASSERT_TRUE(db.fields->Locate(list.first()));
    EXPECT_TRUE(db.fields->OwnerEmployeeID()->Value().isEmpty()) << "standard fields have no owner";

    ASSERT_TRUE(db.views->Locate(copy));
    TKnot copied;
    copied.SetAsText(db.views->Settings()->Value());
    TKnot *filter = copied.FindKnot(QStringLiteral("Filters"))->FirstKnot();
    EXPECT_EQ(filter->ReadStr(QStringLiteral("Field")), QStringLiteral("Name,") + newName);
    // A longer name that only starts like the old one stays as it was.
    EXPECT_EQ(filter->NextSiblingKnot()->ReadStr(QStringLiteral("Field")), oldName + u'9');
    TKnot *column = copied.FindKnot(QStringLiteral("Sort"))->FirstKnot();
    EXPECT_EQ(column->ReadStr(QStringLiteral("Field")), newName);
    // A standard field goes by its base field's name whatever record stands for it, so copying the
    // record leaves "Name" valid in the layout.
    EXPECT_EQ(column->NextSiblingKnot()->ReadStr(QStringLiteral("Field")), QStringLiteral("Name"));
}

TEST(TunedTableCopy, NothingIsMadeWhenTheSourceIsGone)
{
    TunedCopyDataBase db;
    // An unknown source ID throws instead of falling back to a new view. The zero counts below
    // show that no field records are left behind and that no transaction was written.
    EXPECT_THROW(AddTunedTableRecords(db.debtors, QStringLiteral("NOSUCHVIEW")), Exception);
    EXPECT_EQ(db.views->RecordCount(), 0);
    EXPECT_EQ(db.fields->RecordCount(), 0);
    EXPECT_EQ(db.WrittenCount(), 0);
}
