/*
 * Tests the marks that a table's records can carry, which are themselves records of a second table
 * belonging to the first. The fixture sets up a documents table with its marks table in a fake
 * database. Tests write marks, then post documents and read their mark lists back. Posting a
 * document goes through two hooks of its table: one recomputes the marks driven by formulas, the
 * other reports a change of marks as an event. The rest covers the style that several marks give
 * together, their dates and the right to write them.
 */
#include "../base/TestLog.h"
#include "TlmTableFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/services/unMarksTable.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/services/unTriggerEvents.h"

#include <gtest/gtest.h>

namespace
{

// Documents whose posts recompute their automatic marks and whose mark
// changes fire event 414.
class MarkedDocsTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
    void CheckCurrentAutomaticMarks() override { UpdateAutomaticMarksForCurrent(this); }
    // The number has to match the event that MarkChangesFireTheirEvent registers. The other tests
    // here run this hook without registering it.
    void CurrentMarksChanged() override { CallTriggerForCurrent(414); }
};

class CountingProcessor : public TTriggerProcessor
{
public:
    int Process(TTriggerEventProcessKind, TTriggerEvent *AEvent, const TID &,
                TTriggerEventParams &AParams) override
    {
        Events.append(AEvent->ID());
        return 1;
    }
    QList<int> Events;
};

// Tests fill this by position, so a new field belongs at the end; one put in the middle would
// shift the values of existing initializers. The defaults describe a manual mark without colour,
// formula or end date, which is why a name alone is enough.
struct MarkValues {
    QString name;
    int kind = TMarksTable::mkManual;
    qint32 color = MarkNoColor;
    bool bold = false;
    bool italic = false;
    qint32 priority = 0;
    QString formula{};
    TDateTime actualTo = 0;
};

class MarksTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class of marks tables is registered before the documents table is added, since that
        // table is created with etoUseMarksTable and MarksTableOf is asked for the result right
        // after.
        RegisterMarksTableClass();
        Docs = Db.Add<MarkedDocsTable>(QStringLiteral("Docs"), QStringLiteral("D"),
                                       etoUseMarksTable | etoUsePrevMarks);
        Marks = MarksTableOf(Docs);
        Docs->IncRefCount();
        Marks->IncRefCount();
    }
    void TearDown() override
    {
        Marks->DecRefCount();
        Docs->DecRefCount();
        // The class is held statically, so it would otherwise stay set for tests that run later in
        // the same process.
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }

    TID AddMark(const MarkValues &AMark)
    {
        return Change(Marks, {}, [&] {
            Marks->NameField()->SetValue(AMark.name);
            Marks->Kind()->SetValue(AMark.kind);
            // MarkNoColor and a zero date mean "not given": those fields are not written at all
            // and keep what the new record started with.
            if (AMark.color != MarkNoColor)
                Marks->Color()->SetValue(AMark.color);
            Marks->Bold()->SetValue(AMark.bold);
            Marks->Italic()->SetValue(AMark.italic);
            Marks->Priority()->SetValue(AMark.priority);
            Marks->Formula()->SetValue(AMark.formula);
            if (AMark.actualTo != 0)
                Marks->ActualTo()->SetValue(AMark.actualTo);
        });
    }
    // Appends (AID empty) or edits a record of a table.
    TID Change(TTlmTable *ATable, const TID &AID, const std::function<void()> &AFill)
    {
        // An empty ID means a new record, whose ID is returned; otherwise the given one comes
        // back, so callers can treat both cases alike.
        if (AID.isEmpty())
            return AddRecord(ATable, AFill);
        EditRecord(ATable, AID, AFill);
        return AID;
    }
    TIDs MarksOf(const TID &ADoc)
    {
        // Moves the cursor of Docs as a side effect, so code that relies on the current document
        // must locate it again after this call.
        EXPECT_TRUE(Docs->Locate(ADoc));
        return Docs->Marks()->Value();
    }

    FakeDataBase Db;
    MarkedDocsTable *Docs = nullptr;
    TMarksTable *Marks = nullptr;
};

} // namespace

TEST_F(MarksTableTest, TheMarksTableOfATable)
{
    EXPECT_EQ(Marks->TableName(), QStringLiteral("DocsMarks"));
    EXPECT_EQ(Marks->CharName(), QStringLiteral("Y"));
    EXPECT_EQ(Marks->OwnerTable(), Docs);
    EXPECT_EQ(Marks->ImageIndex(), 170);
    QStringList names;
    for (int i = 0; i < Marks->DataFieldCount(); ++i)
        names << Marks->DataFields(i)->FieldName();
    EXPECT_EQ(names,
              (QStringList{"ID", "ActualFrom", "ActualTo", "Name", "Kind", "Color", "Bold",
                           "Italic", "Priority", "EnabledForNewRecords", "Formula", "Notes"}));
    // The option does not stop code from setting the field: AddMark writes colours through
    // SetValue, and the style test gets them back.
    EXPECT_TRUE(Marks->Color()->Options().Contains(foReadOnly));
    // AddMark is not held to this option either: the style test stores both red and blue with
    // priority 5.
    EXPECT_TRUE(Marks->Priority()->Options().Contains(foNoDuplicate));
    EXPECT_EQ(Marks->Kind()->Enum().ItemByID(1)->Caption(), QStringLiteral("Автоматический"));
}

TEST_F(MarksTableTest, StyleFollowsPriorities)
{
    const TID red = AddMark({QStringLiteral("red"), 0, 0x0000FF, false, false, 5});
    const TID green = AddMark({QStringLiteral("green"), 0, 0x00FF00, true, false, 3});
    const TID blue = AddMark({QStringLiteral("blue"), 0, 0xFF0000, false, true, 5});
    const TID plain = AddMark({QStringLiteral("plain"), 0, MarkNoColor, false, false, 9});
    // Ended yesterday but has the highest priority of all, so it would win the colour if its date
    // were not looked at.
    const TID expired =
        AddMark({QStringLiteral("old"), 0, 0x123456, false, false, 99, {}, LocalDateToday() - 1});
    struct Case {
        const char *name;
        TIDs marks;
        bool setColor;
        qint32 color;
        bool bold;
        bool italic;
    };
    // Colour goes to the highest priority, while bold and italic add up from every valid mark: red
    // (5) beats green (3) on colour, yet green still makes the text bold. With red and blue both
    // at 5 the first in the list keeps the colour, so swapping them changes the result.
    const Case cases[] = {
        {"red over green, bold from green", {red, green}, true, 0x0000FF, true, false},
        {"equal priority: the first colour stays", {red, blue}, true, 0x0000FF, false, true},
        {"equal priority, other order", {blue, red}, true, 0xFF0000, false, true},
        {"no colour sets nothing", {plain}, false, 0, false, false},
        {"an expired mark is ignored", {expired, green}, true, 0x00FF00, true, false},
        {"an unknown mark is ignored", {QStringLiteral("nope")}, false, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMarksStyle style;
        Marks->GetMarksStyle(c.marks, style);
        EXPECT_EQ(style.SetColor, c.setColor);
        // The colour value is compared only when one was set, as it carries no meaning otherwise.
        if (c.setColor) {
            EXPECT_EQ(style.ColorValue, c.color);
        }
        EXPECT_EQ(style.SetBold, c.bold);
        EXPECT_EQ(style.SetItalic, c.italic);
    }
    // Green stands first here but red has the higher priority, so the order in the document does
    // not decide. The style is then carried over into the colouring attributes of a table row.
    const TID doc = Change(Docs, {}, [&] { Docs->Marks()->SetValue({green, red}); });
    ASSERT_TRUE(Docs->Locate(doc));
    TTlmTableColoringAttribs attribs;
    CurrentMarksStyle(Docs).ApplyFor(attribs);
    EXPECT_EQ(attribs.FontColor, 0x0000FF);
    EXPECT_TRUE(attribs.SetBold);
    EXPECT_FALSE(attribs.SetItalic);
}

TEST_F(MarksTableTest, AutomaticMarksFollowTheirFormulas)
{
    const TID manual = AddMark({QStringLiteral("manual")});
    EXPECT_FALSE(Marks->HasAutomaticMarks());
    const TID vip = AddMark({QStringLiteral("vip"), TMarksTable::mkAutomatic, MarkNoColor, false,
                             false, 0, QStringLiteral("{NAME}=\"VIP\"")});
    EXPECT_TRUE(Marks->HasAutomaticMarks()); // the cache follows the data
    // Evaluating this formula raises an error, which must neither set the mark nor stop the post.
    const TID broken = AddMark({QStringLiteral("broken"), TMarksTable::mkAutomatic, MarkNoColor,
                                false, false, 0, QStringLiteral("1/0")});

    // The post keeps the manual mark, drops the automatic one that was put in by hand because its
    // formula fails, and adds the one whose formula holds: {manual, broken} becomes {manual, vip}.
    const TID doc = Change(Docs, {}, [&] {
        Docs->NameField()->SetValue(QStringLiteral("VIP"));
        Docs->Marks()->SetValue({manual, broken});
    });
    EXPECT_EQ(MarksOf(doc), (TIDs{manual, vip}));
    // Created after the first post, so the message found below comes from the second one. The
    // broken formula is evaluated again there although the document no longer has that mark.
    TestLog log;
    Change(Docs, doc, [&] { Docs->NameField()->SetValue(QStringLiteral("Обычный")); });
    EXPECT_EQ(MarksOf(doc), TIDs{manual});
    EXPECT_TRUE(log.Text().contains(QStringLiteral("CheckCurrentAutomaticMarkForCurrent EFormula")))
        << log.Text().toStdString();
}

TEST_F(MarksTableTest, AllRecordsAreUpdatedAsOneLoggedChange)
{
    // Both documents are posted before the mark exists. Adding an automatic mark does not touch
    // records already stored, so they stay unmarked until the update for all records runs.
    const TID a = Change(Docs, {}, [&] { Docs->NameField()->SetValue(QStringLiteral("VIP")); });
    const TID b = Change(Docs, {}, [&] { Docs->NameField()->SetValue(QStringLiteral("B")); });
    const TID vip = AddMark({QStringLiteral("vip"), TMarksTable::mkAutomatic, MarkNoColor, false,
                             false, 0, QStringLiteral("{NAME}=\"VIP\"")});
    EXPECT_TRUE(MarksOf(a).isEmpty());
    // Drops the entries made by the setup, so the count below covers the update alone.
    Db.Log.clear();
    Db.BeginTransaction(etpNormal);
    UpdateAutomaticMarksForAllRecords(Docs);
    Db.EndTransaction();
    EXPECT_EQ(MarksOf(a), TIDs{vip});
    EXPECT_TRUE(MarksOf(b).isEmpty());
    // An assertion that stops the test, because the next lines read the first entry.
    ASSERT_EQ(Db.Log.size(), 1);
    EXPECT_EQ(Db.Log[0].Action, TlmActionEdited);
    EXPECT_EQ(Db.Log[0].Details, QStringLiteral("Автоматическое выставление меток"));
}

TEST_F(MarksTableTest, ManualMarksByDate)
{
    EXPECT_FALSE(Marks->HasManualMarks(0));
    AddMark({QStringLiteral("auto"), TMarksTable::mkAutomatic});
    EXPECT_FALSE(Marks->HasManualMarks(0));
    // The end date is inclusive: the mark still counts on 45000 and no longer on 45001. A date of
    // 0 asks for manual marks without comparing dates.
    AddMark({QStringLiteral("until"), 0, MarkNoColor, false, false, 0, {}, 45000});
    EXPECT_TRUE(Marks->HasManualMarks(0));
    EXPECT_TRUE(Marks->HasManualMarks(45000));
    EXPECT_FALSE(Marks->HasManualMarks(45001));
    AddMark({QStringLiteral("open")});
    EXPECT_TRUE(Marks->HasManualMarks(46000));
}

TEST_F(MarksTableTest, MarkChangesFireTheirEvent)
{
    // Add takes the address of a pointer to the base table type, which the fixture's member is
    // not, hence this local. It stays in scope until the events are freed at the end.
    TTlmTable *docsVar = Docs;
    TriggerEvents().Add(&docsVar, 414, QStringLiteral("Изменились метки заказа"));
    auto *processor = RegisterTriggerProcessor<CountingProcessor>();
    const TID red = AddMark({QStringLiteral("red")});
    const TID doc = Change(Docs, {}, [&] { Docs->NameField()->SetValue(QStringLiteral("x")); });
    Change(Docs, doc, [&] { Docs->NameField()->SetValue(QStringLiteral("y")); });
    EXPECT_TRUE(processor->Events.isEmpty()); // the marks did not change
    // The post also recomputes automatic marks, yet the change is reported once.
    Change(Docs, doc, [&] { Docs->Marks()->SetValue({red}); });
    EXPECT_EQ(processor->Events, QList<int>{414});
    FreeTriggerProcessors();
    FreeTriggerEvents();
}

namespace
{

// A user who may write every table but, unless allowed, the general settings.
class GenRightSession : public ITlmUserSession
{
public:
    bool GenWritable = false;
    TID UserEmployee() const override { return {}; }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return false; }
    bool HasReadAccess(TTlmTable *) override { return true; }
    bool HasWriteAccess(TTlmTable *ATable) override
    {
        // Refuses only the table named "Gen", so the marks table itself is allowed by this
        // session. A refusal for it can then come only from the rule under test.
        return GenWritable || ATable->TableName() != QLatin1String("Gen");
    }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
};

class GenTestTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

} // namespace

// Marks are written only by users who may write the general settings.
TEST_F(MarksTableTest, WritingMarksNeedsTheGeneralSettingsRight)
{
    Db.Add<GenTestTable>(QStringLiteral("Gen"), QStringLiteral("N"));
    // Lives on the stack while the tables' code holds a pointer to it, so the pointer has to be
    // reset before the test ends.
    GenRightSession session;
    SetTableUserSession(&session);
    Marks->UpdateAccessByUser();
    Docs->UpdateAccessByUser();
    EXPECT_FALSE(Marks->UserHasWriteAccess());
    EXPECT_TRUE(Docs->UserHasWriteAccess());
    session.GenWritable = true;
    // The tables keep the rights they worked out, so the changed flag takes effect only after
    // another update.
    Marks->UpdateAccessByUser();
    EXPECT_TRUE(Marks->UserHasWriteAccess());
    SetTableUserSession(nullptr);
}
