// User-defined views and fields: the field names records stand for, the
// calculated fields of tuned tables, view names, access and images.
#include "CashboxFixture.h"
#include "SettingsFixture.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTables.h"

#include <gtest/gtest.h>

namespace
{

struct TunedDataBase : ModelDataBase {
    TTunedFieldsTable *fields = nullptr;
    TTunedTablesTable *views = nullptr;
    TunedDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable}, {});
        // As the members only copy the global pointers, they are filled after Make and not in
        // their initializers.
        fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
        views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    }
    // Writes one field record based on RoomTypes. A standard field needs ABasedOnField and may go
    // without a name, while a calculated one leaves the base field empty and brings a name and a
    // formula.
    TID AddField(int AKind, const QString &ABasedOnField, const QString &AName = {},
                 const QString &AFormula = {})
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(fields, [&] {
            fields->NameField()->SetValue(AName);
            fields->BasedOnTable()->SetValue(QStringLiteral("RoomTypes"));
            fields->Kind()->SetValue(AKind);
            fields->BasedOnField()->SetValue(ABasedOnField);
            fields->DataType()->SetValue(1);
            fields->Formula()->SetValue(AFormula);
        });
        EndTransaction();
        return id;
    }
    // Stores the name exactly as given, without asking GenerateNewName, so that a test can lay out
    // taken names for several owners. Unless told otherwise the view is open to its owner only.
    TID AddView(const QString &AName, const TID &AEmployee, int AAccessKind = takOwner)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(views, [&] {
            views->NameField()->SetValue(AName);
            views->BasedOnTable()->SetValue(QStringLiteral("RoomTypes"));
            views->AccessKind()->SetValue(AAccessKind);
            views->OwnerEmployeeID()->SetValue(AEmployee);
        });
        EndTransaction();
        return id;
    }
};

} // namespace

TEST(TunedFields, RecordsStandForFieldsOfTheBaseTable)
{
    TunedDataBase db;
    EXPECT_EQ(db.fields->CharName(), QStringLiteral("T8"));
    EXPECT_EQ(db.fields->TransactionsPriority(), etpLow);
    // Two records stand for the same base field, one without a name and one with its own. They
    // share the field name "Description" but differ in the name shown: "Описание" for the first,
    // "Что" for the second.
    const TID standard = db.AddField(tfkStandard, QStringLiteral("Description"));
    const TID named =
        db.AddField(tfkStandard, QStringLiteral("Description"), QStringLiteral("Что"));
    const TID calculated =
        db.AddField(tfkCalculated, QString(), QStringLiteral("Удвоенное"), QStringLiteral("1+2"));

    db.fields->Locate(standard);
    EXPECT_EQ(db.fields->CurrentFieldName(), QStringLiteral("Description"));
    EXPECT_EQ(db.fields->ViewName()->Value(), QStringLiteral("Описание"));
    EXPECT_EQ(db.fields->CurrentBasedOnTable(), RoomTypesTable);
    EXPECT_EQ(db.fields->CurrentImageIndex(), 158);
    EXPECT_EQ(db.fields->CurrentColoring(nullptr), tclNone);
    db.fields->Locate(named);
    EXPECT_EQ(db.fields->ViewName()->Value(), QStringLiteral("Что"));
    db.fields->Locate(calculated);
    // A calculated field has no base field to take a name from, so its record ID makes the name
    // unique.
    EXPECT_EQ(db.fields->CurrentFieldName(), QStringLiteral("Field") + calculated);
    EXPECT_EQ(db.fields->CurrentImageIndex(), 173);
    EXPECT_EQ(db.fields->CurrentColoring(nullptr), tclBack);

    // The tuned table builds the calculated field under that name.
    TTlmField *field = RoomTypes()->FieldByName(QStringLiteral("Field") + calculated);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Caption(), QStringLiteral("Удвоенное"));
    db.BeginTransaction(etpNormal);
    // Only the name is set. The 3 read below comes from evaluating 1+2 for the located record, not
    // from a value written to it.
    const TID type = AddRecord(RoomTypes(), [&] { RoomTypes()->NameField()->SetValue("Люкс"); });
    db.EndTransaction();
    RoomTypes()->Locate(type);
    EXPECT_EQ(field->AsVariant(), TVariant(3));

    EXPECT_EQ(TTunedFieldsTable::GetImageIndexEx(tfkUserData, nullptr), 171);
    // The kind alone does not decide the image: with the same tfkStandard a calculated field gives
    // 112 and the name field 158.
    EXPECT_EQ(TTunedFieldsTable::GetImageIndexEx(tfkStandard, field), 112); // no data field
    EXPECT_EQ(TTunedFieldsTable::GetImageIndexEx(tfkStandard, RoomTypes()->NameField()), 158);
}

TEST(TunedTables, NewNamesPerCreator)
{
    TunedDataBase db;
    const TID me = QStringLiteral("E1");
    db.AddView(QStringLiteral("Свободные"), me);
    db.AddView(QStringLiteral("Свободные (1)"), me);
    db.AddView(QStringLiteral("Занятые"), QStringLiteral("E2"));
    db.AddView(QStringLiteral("Свободные (2)"), QStringLiteral("E2"));
    // E1 holds the plain name and " (1)". The " (2)" belongs to E2 and does not count, so it is
    // the first one free for E1.
    EXPECT_EQ(db.views->GenerateNewName(QStringLiteral("Свободные"), me, TID()),
              QStringLiteral("Свободные (2)"));
    // The name is taken, but by E2, so E1 gets it unchanged. The next check asks for E2 itself and
    // has to move on to " (1)".
    EXPECT_EQ(db.views->GenerateNewName(QStringLiteral("Занятые"), me, TID()),
              QStringLiteral("Занятые"));
    EXPECT_EQ(db.views->GenerateNewName(QStringLiteral("Занятые"), QStringLiteral("E2"), TID()),
              QStringLiteral("Занятые (1)"));
}

TEST(TunedTables, AccessAndEditingByCreator)
{
    TunedDataBase db;
    const TID mine = db.AddView(QStringLiteral("Мои"), QStringLiteral("E1"));
    const TID shared = db.AddView(QStringLiteral("Общие"), QStringLiteral("E1"), takBaseTableUsers);
    db.views->Locate(mine);
    // AddView writes neither the colour nor the tree flag, so these are the values a view record
    // starts with.
    EXPECT_EQ(db.views->Color()->Value(), 0x647030);
    EXPECT_TRUE(db.views->ShowInTree()->Value());
    EXPECT_EQ(db.views->CurrentImageIndex(), RoomTypes()->ImageIndex());

    // One row for each kind of user: the owner, a stranger, and the same stranger in service mode.
    // Editable is checked on the private view only, visibility on both.
    struct Case {
        TID Employee;
        bool God;
        bool MineVisible, SharedVisible, Editable;
    };
    const Case cases[] = {
        {QStringLiteral("E1"), false, true, true, true},
        {QStringLiteral("E2"), false, false, true, false},
        {QStringLiteral("E2"), true, true, true, true},
    };
    for (const Case &c : cases) {
        // The session lives for one round, so the employee and mode of one case cannot reach the
        // next.
        TestUserSession session;
        session.Employee = c.Employee;
        session.God = c.God;
        db.views->Locate(mine);
        EXPECT_EQ(db.views->CheckCurrentAccessible(), c.MineVisible) << c.Employee.toStdString();
        EXPECT_EQ(db.views->CheckCurrentEditable(false), c.Editable);
        // The argument chooses how a refusal is told: false gives a plain result, true throws with
        // a message for the user. Only the start of that message is compared.
        if (!c.Editable) {
            try {
                db.views->CheckCurrentEditable(true);
                ADD_FAILURE() << "no refusal";
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
                    "Настройку этого представления может делать только тот пользователь")));
            }
        }
        db.views->Locate(shared);
        // The second view was saved with takBaseTableUsers, which lets E2 see it although E1 owns
        // it.
        EXPECT_EQ(db.views->CheckCurrentAccessible(), c.SharedVisible);
    }
}
