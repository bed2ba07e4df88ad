// The fields a table copies in from the tables its references point at
// (invited fields) are made on first need: every table of the program lists,
// names and indexes the same fields, in the same order and state, as when
// they are made with the tables at the account's opening; and a value read
// through a field made late is the referenced record's. The same for the
// tables of a module made on first need (the chat's) after the opening.
#include "../base/TestLog.h"
#include "MainFormFixture.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "model/persons/unClientsTable.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unMainForm.h"
#include "sync/chat/unChatTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{

// The table's fields as every way to them gives them: the list with each
// field's identity and state, the subs in their order, names and macros.
QStringList InvitedDescribeTable(TTlmTable *ATable)
{
    QStringList lines;
    const QString table = ATable->TableName();
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *f = ATable->Fields(i);
        QString options;
        for (int o = 0; o < 128; ++o)
            if (f->Options().Contains(TTlmFieldOption(o)))
                options += QString::number(o) + QLatin1Char(',');
        const TTlmField *external = f->InvitedExternalField();
        lines << QStringList{table,
                             QString::number(i),
                             f->FieldName(),
                             f->ClassName(),
                             f->Caption(),
                             f->ControlCaption(),
                             options,
                             f->Macro(),
                             f->Description(),
                             QString::number(f->Active()),
                             QString::number(f->CustomActive()),
                             QString::number(f->UserHasReadAccess()),
                             QString::number(f->UserHasWriteAccess()),
                             QString::number(f->InviteLevel()),
                             f->InvitedByOwnField() ? f->InvitedByOwnField()->FieldName()
                                                    : QString(),
                             external ? external->Table()->TableName() + QLatin1Char('.') +
                                            external->FieldName()
                                      : QString(),
                             QString::number(f->IsDataField()),
                             QString::number(f->Lookup() != nullptr),
                             QString::number(ATable->FieldByName(f->FieldName()) == f),
                             QString::number(ATable->FieldIndex(f->FieldName())),
                             QString::number(f->Macro().isEmpty()
                                                 ? -1
                                                 : ATable->FieldIndex(
                                                       ATable->FieldByMacro(f->Macro())))}
                     .join(QLatin1Char('|'));
    }
    QStringList subs;
    for (TNode *n = ATable->FirstSub(); n; n = n->NextSibling())
        if (auto *f = dynamic_cast<TTlmField *>(n))
            subs << f->FieldName();
        else
            subs << QStringLiteral("(group)");
    lines << table + QStringLiteral(" subs ") + subs.join(QLatin1Char(','));
    lines << table + QStringLiteral(" data ") + QString::number(ATable->DataFieldCount()) +
                 QStringLiteral(" lookups ") + QString::number(ATable->LookupFieldCount()) +
                 QStringLiteral(" active ") + QString::number(ATable->Active());
    return lines;
}

// A client "Иванов Пётр" and an order of theirs, written in one transaction.
std::pair<TID, TID> InvitedAddClientWithOrder(TTlmDataBase *ADataBase)
{
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();
    ADataBase->BeginTransaction(etpNormal);
    TID client, order;
    {
        TTableUpdateLock lock(clients, true);
        clients->Append();
        clients->NameField()->SetValue(QStringLiteral("Иванов Пётр"));
        clients->Post();
        client = clients->Cur();
    }
    {
        TTableUpdateLock lock(orders, true);
        orders->Append();
        orders->Clients()->SetValue({client});
        orders->Post();
        order = orders->Cur();
    }
    ADataBase->EndTransaction();
    return {client, order};
}

class InvitedFieldsTest : public ::testing::Test, public MainFormFixture
{
protected:
    ~InvitedFieldsTest() override { TTlmCustomTable::SetInvitedFieldsOnDemand(true); }

    // Logs in to a new account with the invited fields made either way,
    // changes the modules as ASwitch does, and describes every table.
    QStringList OpenAndDescribe(const QString &AAccount, bool AOnDemand,
                                const std::function<void(TTlmDataBase *)> &ASwitch,
                                int *APendingAfterOpening = nullptr)
    {
        TTlmCustomTable::SetInvitedFieldsOnDemand(AOnDemand);
        auto window = std::make_unique<TMainForm>();
        window->resize(1000, 700);
        window->show();
        window->SetLoginMode();
        window->TrySetWorkingMode(AddLocalAccount(AAccount), QStringLiteral("1"),
                                  QStringLiteral("1"));
        EXPECT_EQ(window->AppMode(), amWorking);
        TTlmDataBase *db = window->DataBase();
        if (!db)
            return {};
        // The tables the opening made (a walk over all would make the rest).
        int pending = 0;
        for (int i = 0; i < db->MadeTableCount(); ++i)
            pending += db->MadeTables(i)->InvitedFieldsPending();
        if (APendingAfterOpening)
            *APendingAfterOpening = pending;
        if (ASwitch)
            ASwitch(db);
        QStringList lines;
        for (int i = 0; i < db->TableCount(); ++i)
            lines << InvitedDescribeTable(db->Tables(i));
        window->close();
        return lines;
    }

    // Compares line by line, so that a difference names its table and field.
    static void ExpectSame(const QStringList &AEager, const QStringList &AOnDemand)
    {
        ASSERT_EQ(AEager.size(), AOnDemand.size());
        int differences = 0;
        for (qsizetype i = 0; i < AEager.size() && differences < 20; ++i)
            if (AEager[i] != AOnDemand[i]) {
                ++differences;
                ADD_FAILURE() << "with the tables: " << AEager[i].toStdString()
                              << "\non demand:       " << AOnDemand[i].toStdString();
            }
    }

    TestLog Log;
};

TEST_F(InvitedFieldsTest, EveryTableListsTheSameFieldsAsWhenTheyAreMadeWithTheTables)
{
    int pending = 0;
    const QStringList eager = OpenAndDescribe(QStringLiteral("Eager"), false, {});
    const QStringList onDemand = OpenAndDescribe(QStringLiteral("OnDemand"), true, {}, &pending);
    // The opening left most tables' invited fields to be made.
    EXPECT_GT(pending, 20);
    EXPECT_GT(eager.size(), 20000);
    ExpectSame(eager, onDemand);
}

// The chat's table is not made by the opening and the first screen (its
// module is off); made afterwards, by a walk over the tables, it lists the
// same fields in the same state as made at the opening, and so do the others.
TEST_F(InvitedFieldsTest, ATableMadeOnFirstNeedEqualsTheTableMadeAtTheOpening)
{
    RegisterChatTables(); // after the fixture's tables, as the program registers it
    TTlmTableDescriptor *chat = TableDescriptors().Find(&ChatTable);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->MadeOnFirstNeed());
    chat->SetMadeOnFirstNeed(false);
    const QStringList atOpening = OpenAndDescribe(QStringLiteral("ChatAtOnce"), true, {});
    chat->SetMadeOnFirstNeed(true);
    bool madeByOpening = true;
    const QStringList onFirstNeed =
        OpenAndDescribe(QStringLiteral("ChatOnNeed"), true, [&](TTlmDataBase *ADataBase) {
            madeByOpening = ChatTable != nullptr;
            EXPECT_EQ(ADataBase->TableByName(QStringLiteral("Chat"), false), ChatTable);
        });
    EXPECT_FALSE(madeByOpening);
    ASSERT_TRUE(atOpening.join(u'\n').contains(QStringLiteral("Chat subs ")));
    // The tables made on first need come in another order: each table's
    // lines are compared, in the tables' names' order.
    const auto byTable = [](QStringList ALines) {
        const auto table = [](const QString &ALine) {
            return ALine.left(ALine.indexOf(QRegularExpression(QStringLiteral("[| ]"))));
        };
        std::stable_sort(ALines.begin(), ALines.end(),
                         [&](const QString &A, const QString &B) { return table(A) < table(B); });
        return ALines;
    };
    ExpectSame(byTable(atOpening), byTable(onFirstNeed));
}

TEST_F(InvitedFieldsTest, ModulesSwitchedBeforeTheFieldsAreMadeGiveTheSameState)
{
    // Every module off but the first few, then all on again but one: the
    // fields made after either switch take the activity the others have.
    auto switchModules = [](TTlmDataBase *ADataBase) {
        const TIntegerDynArray all = ADataBase->EnabledModules();
        ASSERT_GT(all.size(), 3);
        ADataBase->SetEnabledModules(all.mid(0, 3));
        ADataBase->Tables(0)->FieldCount();
        ADataBase->SetEnabledModules(all.mid(1));
    };
    const QStringList eager = OpenAndDescribe(QStringLiteral("EagerM"), false, switchModules);
    const QStringList onDemand = OpenAndDescribe(QStringLiteral("OnDemandM"), true, switchModules);
    ExpectSame(eager, onDemand);
}

// Either way of making them: a module switched off makes the fields copied
// from its table inactive, switched on active again.
TEST_F(InvitedFieldsTest, ModuleSwitchesReachTheFieldsCopiedFromTheirTables)
{
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "with the tables");
        TTlmCustomTable::SetInvitedFieldsOnDemand(onDemand);
        TMainForm window;
        window.resize(1000, 700);
        window.show();
        window.SetLoginMode();
        window.TrySetWorkingMode(
            AddLocalAccount(onDemand ? QStringLiteral("SwitchL") : QStringLiteral("SwitchE")),
            QStringLiteral("1"), QStringLiteral("1"));
        ASSERT_EQ(window.AppMode(), amWorking);
        TTlmDataBase *db = window.DataBase();
        TTlmTable *rooms = db->TableByName(QStringLiteral("Rooms"), false);
        TTlmTable *buildings = db->TableByName(QStringLiteral("Buildings"), false);
        ASSERT_TRUE(rooms && buildings);
        // The account's modules with those the buildings table and the
        // reference to it need; then without the buildings' own.
        TIntegerDynArray all = db->EnabledModules();
        TIntegerDynArray withoutBuildings = all;
        ASSERT_NE(buildings->ModuleDepending(), nullptr);
        ASSERT_FALSE(buildings->ModuleDepending()->Need().isEmpty());
        for (TTlmTable *table : {buildings, rooms})
            if (const TModuleDepending *depending = table->ModuleDepending())
                for (int module : depending->Need())
                    if (!all.contains(module))
                        all.append(module);
        TTlmField *ref = rooms->FieldByName(QStringLiteral("BuildingID"));
        ASSERT_NE(ref, nullptr);
        if (const TModuleDepending *depending = ref->ModuleDepending())
            for (int module : depending->Need())
                if (!all.contains(module))
                    all.append(module);
        withoutBuildings = all;
        for (int module : buildings->ModuleDepending()->Need())
            withoutBuildings.removeAll(module);
        db->SetEnabledModules(all);
        ASSERT_TRUE(buildings->Active());
        ASSERT_TRUE(rooms->Active());
        TTlmField *city = rooms->FieldByName(QStringLiteral("BuildingID_AddressCity"));
        ASSERT_NE(city, nullptr);
        EXPECT_TRUE(city->Active());
        db->SetEnabledModules(withoutBuildings);
        EXPECT_FALSE(buildings->Active());
        EXPECT_FALSE(city->Active());
        // A field of the buildings changes while their module is off: the
        // copies are refreshed then, and still come back with the module.
        TTlmField *source = city->InvitedExternalField();
        const QString caption = source->Caption();
        source->SetCaption(caption + QStringLiteral(" (город)"));
        EXPECT_EQ(city->Caption(), QStringLiteral("Зона: ") + caption + QStringLiteral(" (город)"));
        EXPECT_FALSE(city->Active());
        db->SetEnabledModules(all);
        EXPECT_TRUE(city->Active());
        source->SetCaption(caption);
        window.close();
    }
}

// What lets a grid's default columns, filters and keys come from the fields
// made so far: no field made on first need is shown by default or bears an
// option those passes look for.
TEST_F(InvitedFieldsTest, FieldsMadeOnFirstNeedAreHiddenByDefaultAndNeverFiltersOrKeys)
{
    TMainForm window;
    LogIn(window, QStringLiteral("Hidden"), {1000, 700});
    ASSERT_EQ(window.AppMode(), amWorking);
    TTlmDataBase *db = window.DataBase();
    const TTlmFieldOption never[] = {
        foFilter, foFilterTrue,       foFilterFalse,       foKey,
        foMinor,  foShowInSelectForm, foDependentOnFilter, foShowInEditFormCaption};
    int invited = 0;
    for (int t = 0; t < db->TableCount(); ++t) {
        TTlmTable *table = db->Tables(t);
        const bool pending = table->InvitedFieldsPending();
        const int made = table->MadeFieldCount();
        int copied = 0;
        for (int i = 0; i < table->FieldCount(); ++i) {
            TTlmField *f = table->Fields(i);
            if (!f->InvitedByOwnField())
                continue;
            ++copied;
            SCOPED_TRACE(QString(table->TableName() + QLatin1Char('.') + f->FieldName()).toStdString());
            EXPECT_TRUE(f->Options().Contains(foHidden) || f->Options().Contains(foHideByDefault));
            for (TTlmFieldOption o : never)
                EXPECT_FALSE(f->Options().Contains(o)) << int(o);
        }
        // The fields made on first need are the copied-in ones.
        if (pending) {
            EXPECT_EQ(table->FieldCount() - made, copied) << table->TableName().toStdString();
        }
        invited += copied;
    }
    EXPECT_GT(invited, 10000);
    window.close();
}

// An edit window's caption comes from the fields made so far: the order
// dialog and a client's card read the same captions as when every field is
// made with the tables, and opening them leaves the copied-in fields unmade.
TEST_F(InvitedFieldsTest, EditWindowsCaptionsAreTheSameAsWhenAllFieldsAreMade)
{
    RegisterPersonForms();
    RegisterOrderForms();
    QStringList captions[2];
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "with the tables");
        TTlmCustomTable::SetInvitedFieldsOnDemand(onDemand);
        TMainForm window;
        LogIn(window, onDemand ? QStringLiteral("CaptionsL") : QStringLiteral("CaptionsE"),
              {1000, 700});
        ASSERT_EQ(window.AppMode(), amWorking);
        TOrdersTable *orders = Orders();
        TClientsTable *clients = Clients();
        ASSERT_TRUE(orders && clients);
        const auto [client, order] = InvitedAddClientWithOrder(window.DataBase());
        for (const auto &[table, record] : {std::pair<TTlmTable *, TID>{orders, order},
                                            std::pair<TTlmTable *, TID>{clients, client}}) {
            SCOPED_TRACE(table->TableName().toStdString());
            const bool pending = table->InvitedFieldsPending();
            EXPECT_EQ(pending, onDemand);
            QList<QPointer<TEditForm>> before;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TEditForm *>(widget))
                    before << form;
            ASSERT_TRUE(table->EditFormExecute());
            TEditFormParams params(table, record);
            table->EditFormExecute()(params);
            QPointer<TEditForm> opened;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TEditForm *>(widget))
                    if (form->isVisible() && !before.contains(form))
                        opened = form;
            ASSERT_TRUE(opened);
            captions[onDemand] << opened->windowTitle();
            EXPECT_EQ(table->InvitedFieldsPending(), pending);
            const QPointer<QObject> satellite = opened->SatelliteForm();
            opened->ForceClose();
            for (int round = 0; round < 3; ++round) {
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            delete opened.data();
            delete satellite.data();
        }
        window.close();
    }
    ASSERT_EQ(captions[0].size(), 2);
    EXPECT_EQ(captions[0], captions[1]);
    // The captions name the records.
    EXPECT_TRUE(captions[0][1].contains(QStringLiteral("Иванов Пётр")))
        << captions[0][1].toStdString();
}

TEST_F(InvitedFieldsTest, AFieldMadeOnFirstNeedReadsTheReferencedRecord)
{
    TMainForm window;
    LogIn(window, QStringLiteral("Values"), {1000, 700});
    ASSERT_EQ(window.AppMode(), amWorking);
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();
    ASSERT_TRUE(orders && clients);
    ASSERT_TRUE(orders->InvitedFieldsPending());
    const auto [client, order] = InvitedAddClientWithOrder(window.DataBase());
    ASSERT_TRUE(orders->InvitedFieldsPending());

    // The name of the invited field is asked first: that makes the fields.
    const QString name = orders->Clients()->FieldName() + QStringLiteral("_") +
                         clients->NameField()->FieldName();
    TTlmField *invited = orders->FieldByName(name);
    ASSERT_NE(invited, nullptr) << name.toStdString();
    EXPECT_FALSE(orders->InvitedFieldsPending());
    EXPECT_EQ(invited->InvitedExternalField(), clients->NameField());
    EXPECT_EQ(orders->FieldByMacro(invited->Macro()), invited);
    {
        TTableReadLock lock(orders);
        ASSERT_TRUE(orders->Locate(order));
        EXPECT_EQ(VarToText(invited->AsVariant()), QStringLiteral("Иванов Пётр"));
    }
    // A later change of the client shows through the field.
    window.DataBase()->BeginTransaction(etpNormal);
    {
        TTableUpdateLock lock(clients, true);
        ASSERT_TRUE(clients->Locate(client));
        clients->Edit();
        clients->NameField()->SetValue(QStringLiteral("Петров Иван"));
        clients->Post();
    }
    window.DataBase()->EndTransaction();
    {
        TTableReadLock lock(orders);
        ASSERT_TRUE(orders->Locate(order));
        EXPECT_EQ(VarToText(invited->AsVariant()), QStringLiteral("Петров Иван"));
    }
    window.close();
}

} // namespace
