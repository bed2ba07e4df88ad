// The rules of the generic record window and of the mark window: which fields
// the generic window shows with which layout, its height, the kind and
// caption a mark window opens with, and the recomputation of automatic marks
// after a mark was saved.
#include "../forms/ProgressRecorder.h"
#include "TlmTableFixture.h"
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/services/unMarkFormRules.h"
#include "engine/services/unMarksTable.h"
#include "engine/services/unUniFormRules.h"

#include <gtest/gtest.h>

namespace
{

// A small dictionary edited in the generic window.
class UniDictTable : public TTlmTable
{
public:
    TTlmStringField *Code = nullptr;
    TTlmStringField *Secret = nullptr;
    TTlmStringField *Internal = nullptr;
    TTlmStringField *Off = nullptr;
    TTlmLookupField *Owner = nullptr;

protected:
    // Each field stands for one rule of the generic window: layout flags, hidden by default,
    // low-level, switched off, lookup, notes and user data.
    void CreateFields() override
    {
        AddNameField();
        Code = AddStringField(QStringLiteral("Code"), QStringLiteral("Код"),
                              {foUniFormContinuesRow, foUniFormWidthHalf});
        Secret = AddStringField(QStringLiteral("Secret"), QStringLiteral("Скрытое"),
                                {foHideByDefault});
        Internal =
            AddStringField(QStringLiteral("Internal"), QStringLiteral("Служебное"), {foLowLevel});
        Off = AddStringField(QStringLiteral("Off"), QStringLiteral("Выключенное"));
        // Switched off after creation, so the field exists in the table but is not active.
        Off->SetCustomActive(false);
        // The target is looked up by name while the fields are created, so Persons has to be in
        // the database before this table is added.
        Owner = AddLookupField(QStringLiteral("Owner"), QStringLiteral("Владелец"), {},
                               DataBase()->TableByName(QStringLiteral("Persons")));
        AddNotesField();
        AddUserDataFields(QStringLiteral("77"));
    }
};

// Two visible fields only.
class UniPairTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        // Two rows are the largest number that still gets the small height without asking for it.
        AddNameField();
        AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
    }
};

// Keeps the order of the rows, so a comparison checks the order of the fields as well as which
// ones are shown.
QStringList UniFormFieldNames(const QList<TUniFormRow> &ARows)
{
    QStringList names;
    for (const TUniFormRow &row : ARows)
        names << row.Field->FieldName();
    return names;
}

} // namespace

TEST(UniFormRules, FieldsAndTheirLayout)
{
    FakeDataBase db;
    db.Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    auto *dict = db.Add<UniDictTable>(QStringLiteral("Dict"), QStringLiteral("D"), etoEditByUniForm);
    // Giving the first user-data field a caption makes it active, as the assertion confirms. Its
    // absence from the rows is then due to the window's rule and not to the field being off.
    TTlmUserDataFieldsMeta meta;
    meta.Items[0].Caption = QStringLiteral("Этаж");
    dict->UserDataFields()->UpdateMeta(meta.GetAsText());
    ASSERT_TRUE(dict->UserDataFields()->Fields(0)->Active());

    const QList<TUniFormRow> rows = UniFormRows(dict);
    // Hidden by default, low-level, switched off and user-data fields stay
    // out; a lookup shows through its (hidden) reference.
    EXPECT_EQ(UniFormFieldNames(rows),
              (QStringList{"Name", "Code", "OwnerID", "Notes"}));
    // Name takes the full width and starts a row. Code carries the two layout flags: it continues
    // that row at half width, which also takes the full width away from it.
    EXPECT_TRUE(rows[0].WidthFull);
    EXPECT_FALSE(rows[0].ContinuesRow);
    EXPECT_TRUE(rows[1].ContinuesRow && rows[1].WidthHalf && !rows[1].WidthFull);
    EXPECT_TRUE(rows[3].HeightFull);
    EXPECT_FALSE(UniFormHeightSmall(dict, int(rows.size())));
}

TEST(UniFormRules, SmallHeight)
{
    FakeDataBase db;
    auto *pair = db.Add<UniPairTable>(QStringLiteral("Pair"), QStringLiteral("A"), etoEditByUniForm);
    EXPECT_EQ(UniFormRows(pair).size(), 2);
    // The number of rows is an argument and is not counted from the table, so one table can be
    // asked on both sides of the limit: 2 is small, 3 is not. With etoUniFormHeightSmall even 5
    // is.
    EXPECT_TRUE(UniFormHeightSmall(pair, 2));
    EXPECT_FALSE(UniFormHeightSmall(pair, 3));
    auto *asked = db.Add<UniPairTable>(QStringLiteral("Asked"), QStringLiteral("B"),
                                       etoEditByUniForm | etoUniFormHeightSmall);
    EXPECT_TRUE(UniFormHeightSmall(asked, 5));
}

namespace
{

class MarkFormDocsTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
    // The recomputation reaches each record through this hook. Without it the marks of the
    // documents would stay as they were.
    void CheckCurrentAutomaticMarks() override { UpdateAutomaticMarksForCurrent(this); }
};

class MarkFormRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The marks table class has to be registered before Docs is added, as MarksTableOf needs a
        // table of that class.
        RegisterMarksTableClass();
        Docs = Db.Add<MarkFormDocsTable>(QStringLiteral("Docs"), QStringLiteral("D"),
                                         etoUseMarksTable);
        Marks = MarksTableOf(Docs);
        Docs->IncRefCount();
        Marks->IncRefCount();
        TProgress::SetWindowHandler(&Progress);
    }
    void TearDown() override
    {
        // The handler points to a member of the fixture, so it is taken away before that member is
        // destroyed.
        TProgress::SetWindowHandler(nullptr);
        Marks->DecRefCount();
        Docs->DecRefCount();
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }
    // The formula matters for an automatic mark only; a manual one is added with an empty formula.
    // All marks get the same name, so tests tell them apart by identifier.
    TID AddMark(int AKind, const QString &AFormula = {})
    {
        return AddRecord(Marks, [&] {
            Marks->NameField()->SetValue(QStringLiteral("vip"));
            Marks->Kind()->SetValue(AKind);
            Marks->Formula()->SetValue(AFormula);
        });
    }

    FakeDataBase Db;
    MarkFormDocsTable *Docs = nullptr;
    TMarksTable *Marks = nullptr;
    ProgressRecorder Progress;
};

} // namespace

TEST_F(MarkFormRulesTest, KindAndCaptions)
{
    const TID automatic = AddMark(TMarksTable::mkAutomatic, QStringLiteral("1=1"));
    const TID manual = AddMark(TMarksTable::mkManual);

    // A copy takes its kind from the record it is based on, read by identifier, so the caption
    // follows the source mark.
    TAddFormParams copy(Marks);
    copy.CopyBasedOn = automatic;
    EXPECT_EQ(MarkFormAddKind(Marks, copy), TMarksTable::mkAutomatic);
    EXPECT_EQ(MarkFormAddCaption(MarkFormAddKind(Marks, copy)),
              QStringLiteral("Добавление автоматической метки"));
    copy.CopyBasedOn = manual;
    EXPECT_EQ(MarkFormAddCaption(MarkFormAddKind(Marks, copy)), QStringLiteral("Добавление метки"));

    // The grid's "Автоматическая" command gives the kind as an initial value.
    TAddFormParams fresh(Marks);
    // With neither a source record nor an initial value the kind is manual. The initial value 1
    // for the kind field then turns it into mkAutomatic.
    EXPECT_EQ(MarkFormAddKind(Marks, fresh), TMarksTable::mkManual);
    fresh.AddInitialValue(Marks->Kind(), TVariant(1));
    EXPECT_EQ(MarkFormAddKind(Marks, fresh), TMarksTable::mkAutomatic);

    EXPECT_EQ(MarkFormEditCaption(MarkFormEditKind(Marks, {Marks, automatic})),
              QStringLiteral("Автоматическая метка"));
    EXPECT_EQ(MarkFormEditCaption(MarkFormEditKind(Marks, {Marks, manual})),
              QStringLiteral("Метка"));

    // A missing record raises before any window is built.
    copy.CopyBasedOn = QStringLiteral("missing");
    EXPECT_THROW(MarkFormAddKind(Marks, copy), Exception);
    EXPECT_THROW(MarkFormEditKind(Marks, {Marks, QStringLiteral("missing")}), Exception);
    // Edited, a formula names the fields of the marked table.
    ASSERT_TRUE(Marks->Formula()->OnGetLinksTable());
    // The callback is called with an empty argument and must still name Docs, the table the marks
    // belong to.
    EXPECT_EQ(Marks->Formula()->OnGetLinksTable()({}), Docs);
}

TEST_F(MarkFormRulesTest, OnlyAnAutomaticMarkRecomputesTheOwnerTable)
{
    const TID a = AddRecord(Docs, [&] { Docs->NameField()->SetValue(QStringLiteral("VIP")); });
    const TID b = AddRecord(Docs, [&] { Docs->NameField()->SetValue(QStringLiteral("B")); });
    // The first document matches the formula by its name, the second does not. Saving the mark
    // record alone changes no document, which the check of empty marks below confirms.
    const TID vip = AddMark(TMarksTable::mkAutomatic, QStringLiteral("{NAME}=\"VIP\""));
    ASSERT_TRUE(Docs->Locate(a));
    ASSERT_TRUE(Docs->Marks()->Value().isEmpty());

    Db.BeginTransaction(etpNormal);
    // An automatic mark exists and would match, but the saved one is said to be manual: no
    // progress text appears and the documents keep empty marks.
    RecomputeMarksAfterSave(Marks, TMarksTable::mkManual, nullptr);
    Db.EndTransaction();
    EXPECT_TRUE(Progress.Texts.isEmpty());
    ASSERT_TRUE(Docs->Locate(a));
    EXPECT_TRUE(Docs->Marks()->Value().isEmpty());

    Db.BeginTransaction(etpNormal);
    RecomputeMarksAfterSave(Marks, TMarksTable::mkAutomatic, nullptr);
    Db.EndTransaction();
    EXPECT_TRUE(Progress.Texts.contains(QStringLiteral("Обновление меток...")));
    // The progress window was shown during the recomputation and must be gone when the call
    // returns.
    EXPECT_FALSE(TProgress::Visible());
    // The recomputation walks the documents, so the record is located again before its marks are
    // read.
    ASSERT_TRUE(Docs->Locate(a));
    EXPECT_EQ(Docs->Marks()->Value(), TIDs{vip});
    ASSERT_TRUE(Docs->Locate(b));
    EXPECT_TRUE(Docs->Marks()->Value().isEmpty());
}
