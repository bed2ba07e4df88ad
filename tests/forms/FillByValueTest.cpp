// Fill by value: the modes a field's class offers, the setup's knot, the
// changes each mode makes, protected marks, and the dialog's checks.
#include "GridFixture.h"
#include "../engine/TlmTableFixture.h"
#include "base/knots/cuKnot.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/pickers/unFillByValueForm.h"
#include "forms/pickers/unFillByValueRules.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"

#include <gtest/gtest.h>

namespace {

// A table with two dates and a text, enough to tell apart sources of the same kind and of another.
// The field pointers are null until CreateFields has run.
class FillDatesTable : public TTlmTable
{
public:
    TTlmDateField *From = nullptr;
    TTlmDateField *To = nullptr;
    TTlmStringField *Note = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        From = AddDateField(QStringLiteral("From"), QStringLiteral("С"));
        To = AddDateField(QStringLiteral("To"), QStringLiteral("По"));
        Note = AddStringField(QStringLiteral("Note"), QStringLiteral("Заметка"));
    }
};

// Declares nothing but a name. The marks come from the etoUseMarksTable option given when the
// table is added.
class FillMarkedTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

// A session whose employee carries only the marks listed.
class FillSession : public ITlmUserSession
{
public:
    // Tests change this list while the session is in use, and the next rights check sees the
    // change.
    TIDs EmployeeMarks;
    TID UserEmployee() const override { return QStringLiteral("E"); }
    TID UserPartner() const override { return {}; }
    // Without god mode the marks decide. Access to the tables is granted in general, so nothing
    // else limits the user in these tests.
    bool GodMode() const override { return false; }
    bool HasReadAccess(TTlmTable *) override { return true; }
    bool HasWriteAccess(TTlmTable *) override { return true; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
    // An empty identifier sets no condition. With marks {boss}, a call (boss, empty) is allowed
    // and a call (empty, boss) is refused.
    bool HasAccessByMarks(const TID &AWith, const TID &AWithout) const override
    {
        return (AWith.isEmpty() || EmployeeMarks.contains(AWith)) &&
               (AWithout.isEmpty() || !EmployeeMarks.contains(AWithout));
    }
};

// Reads the field of each record as text, in the order of AIDs, with an invalid QVariant for a
// null. It moves the table's current record and leaves it on the last identifier.
QList<QVariant> FillValues(TTlmTable *ATable, TTlmField *AField, const TIDs &AIDs)
{
    QList<QVariant> result;
    for (const TID &id : AIDs) {
        EXPECT_TRUE(ATable->Locate(id));
        result << (AField->IsNull() ? QVariant() : QVariant(AField->AsVariant().ToText()));
    }
    return result;
}

// Each mode is applied to what the one before has written, so the order of the steps matters for
// the expected numbers.
TEST(FillByValue, NumberModesRoundAsTheFieldStores)
{
    GridDataBase d;
    TIDs ids;
    for (int i = 1; i <= 3; ++i)
        ids << d.AddRow(QString::number(i), i);
    EditRecord(d.rows, ids[0], [&] { d.rows->Amount->SetValue(TMoney::FromInt(1000)); });
    EditRecord(d.rows, ids[1], [&] { d.rows->Amount->SetValue(TMoney::FromInt(-30)); });

    // 50 percent of the money.
    TFillByValueParams percent;
    percent.Mode = fbvfmNumberSetPercent;
    percent.Delta = 50;
    // Half of 1000 is 500 and half of -30 is -15, so the sign is kept. The third record is not in
    // the list and takes no part.
    FillByValueApply(d.rows->Amount, {ids[0], ids[1]}, percent);
    // A field's value is that of the current record, so the record is located before it is read.
    ASSERT_TRUE(d.rows->Locate(ids[0]));
    EXPECT_EQ(d.rows->Amount->Value(), TMoney::FromInt(500));
    ASSERT_TRUE(d.rows->Locate(ids[1]));
    EXPECT_EQ(d.rows->Amount->Value(), TMoney::FromInt(-15));

    // Integers plus 2.5 round halves to even: 3.5 → 4, 4.5 → 4, 5.5 → 6.
    TFillByValueParams add;
    add.Mode = fbvfmNumberAdd;
    add.Delta = 2.5;
    FillByValueApply(d.rows->Number, ids, add);
    EXPECT_EQ(FillValues(d.rows, d.rows->Number, ids), QList<QVariant>({"4", "4", "6"}));

    // Steps from 10 by 5 in the order of the identifiers, not of the table.
    TFillByValueParams steps;
    steps.Mode = fbvfmNumberIncrement;
    steps.First = 10;
    steps.Step = 5;
    FillByValueApply(d.rows->Number, {ids[2], ids[0], ids[1]}, steps);
    EXPECT_EQ(FillValues(d.rows, d.rows->Number, {ids[2], ids[0], ids[1]}),
              QList<QVariant>({"10", "15", "20"}));
    // All in one transaction.
    d.db.Written.clear();
    FillByValueApply(d.rows->Number, ids, add);
    // Three records were changed but only one entry was written, which shows a single transaction.
    EXPECT_EQ(d.db.Written.size(), 1u);
}

TEST(FillByValue, SubstringsMatchCaseOnlyWhenAsked)
{
    // In order: every spelling is replaced, only the exact spelling is replaced, an empty search
    // changes nothing, and neither does a text that does not occur.
    const struct {
        const char *Search;
        bool Case;
        const char *Result;
    } cases[] = {
        {"ab", false, "x-x-x"},
        {"ab", true, "Ab-x-AB"},
        {"", false, "Ab-ab-AB"},
        {"zz", false, "Ab-ab-AB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillByValueReplaceSubStr(QStringLiteral("Ab-ab-AB"), QString::fromLatin1(c.Search),
                                           QStringLiteral("x"), c.Case),
                  QString::fromLatin1(c.Result))
            << c.Search << c.Case;

    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("Abba abba"));
    TFillByValueParams params;
    params.Mode = fbvfmReplaceSubStr;
    params.SearchSubStr = QStringLiteral("ab");
    params.CaseSensitive = false;
    params.NewText = QStringLiteral("-");
    // Both words lose their first two letters, whatever their case: "Abba abba" becomes "-ba -ba".
    FillByValueApply(d.rows->Name, {a}, params);
    ASSERT_TRUE(d.rows->Locate(a));
    EXPECT_EQ(d.rows->Name->Value(), QStringLiteral("-ba -ba"));
    // An empty search leaves the text as it is.
    params.SearchSubStr.clear();
    FillByValueApply(d.rows->Name, {a}, params);
    EXPECT_EQ(d.rows->Name->Value(), QStringLiteral("-ba -ba"));
}

TEST(FillByValue, ModesAndSourcesFollowTheFieldClass)
{
    FakeDataBase db;
    auto *dates = db.Add<FillDatesTable>(QStringLiteral("Dates"), QStringLiteral("D"));
    const QList<TTlmField *> sources = FillByValueSourceFields(dates->From, false);
    // A date copies only from another date: the field itself, the name and the note are left out.
    EXPECT_EQ(sources, QList<TTlmField *>({dates->To}));
    EXPECT_EQ(FillByValueModes(dates->From, true),
              QList<TFillByValueFillMode>({fbvfmReplace, fbvfmCopyFromField}));
    // The second argument tells whether there is a source to copy from. Without one, the copy mode
    // is not offered.
    EXPECT_EQ(FillByValueModes(dates->From, false), QList<TFillByValueFillMode>({fbvfmReplace}));
    // A string takes any field; it may replace substrings.
    const QList<TTlmField *> strings = FillByValueSourceFields(dates->Note, false);
    EXPECT_TRUE(strings.contains(dates->From));
    EXPECT_TRUE(strings.contains(dates->NameField()));
    // A field is never its own source, even where any class would do.
    EXPECT_FALSE(strings.contains(dates->Note));
    EXPECT_EQ(FillByValueModes(dates->Note, true),
              QList<TFillByValueFillMode>({fbvfmReplace, fbvfmCopyFromField, fbvfmReplaceSubStr}));

    GridDataBase d;
    // Percent comes with the money field, next to adding and stepping.
    EXPECT_EQ(FillByValueModes(d.rows->Amount, false),
              QList<TFillByValueFillMode>({fbvfmReplace, fbvfmNumberAdd, fbvfmNumberIncrement,
                                           fbvfmNumberSetPercent}));
    // A technical field is offered only in the low-level mode.
    EXPECT_FALSE(FillByValueSourceFields(d.rows->Name, false).contains(d.rows->Tech));
    EXPECT_TRUE(FillByValueSourceFields(d.rows->Name, true).contains(d.rows->Tech));
}

TEST(FillByValue, CopyingTakesTheValueOrItsText)
{
    FakeDataBase db;
    auto *dates = db.Add<FillDatesTable>(QStringLiteral("Dates"), QStringLiteral("D"));
    dates->IncRefCount();
    const TID a = AddRecord(dates, [&] { dates->From->SetValue(EncodeDate(2026, 3, 4)); });
    TFillByValueParams params;
    params.Mode = fbvfmCopyFromField;
    params.SourceField = dates->From;
    // Between two dates the value itself is copied. The note, being a string, gets the date's
    // display text.
    FillByValueApply(dates->To, {a}, params);
    FillByValueApply(dates->Note, {a}, params);
    ASSERT_TRUE(dates->Locate(a));
    EXPECT_EQ(dates->To->Value(), EncodeDate(2026, 3, 4));
    EXPECT_EQ(dates->Note->Value(), dates->From->AsDisplayText());
    dates->DecRefCount();
}

TEST(FillByValue, TheSetupKnot)
{
    TFillByValueData data;
    data.FMode = fbvfmReplaceSubStr;
    data.FSearchSubStr = QStringLiteral("ab");
    data.FSearchSubStrCaseSensitive = false;
    data.FNumberDelta = 2.5;
    TKnot knot;
    knot.SetAsText(data.AsString());
    EXPECT_EQ(knot.Name(), QStringLiteral("Data"));
    // The mode is kept as its number, not its name, so the numbers of the modes are part of the
    // stored format.
    EXPECT_EQ(knot.ReadStr(QStringLiteral("Mode")), QStringLiteral("2"));
    // Case sensitivity is written only when it is off, because a missing param reads as on.
    EXPECT_EQ(knot.ReadStr(QStringLiteral("CaseSensitive")), QStringLiteral("0"));
    EXPECT_EQ(knot.ReadStr(QStringLiteral("NumberDelta")), QStringLiteral("2.5"));
    // Values at their cleared state are not written at all.
    EXPECT_FALSE(knot.HasParam(QStringLiteral("NewValue")));
    EXPECT_FALSE(knot.HasParam(QStringLiteral("IncrementStep")));

    data.FSearchSubStrCaseSensitive = true;
    data.FNumberDelta = 0;
    knot.SetAsText(data.AsString());
    EXPECT_FALSE(knot.HasParam(QStringLiteral("CaseSensitive")));
    EXPECT_FALSE(knot.HasParam(QStringLiteral("NumberDelta")));
    EXPECT_TRUE(knot.HasParam(QStringLiteral("Mode")));

    // Read back: missing params are the cleared values, texts stay.
    TFillByValueData read;
    // The object starts with values opposite to the stored ones, so the checks below show that
    // SetAsString resets them and does not just leave them.
    read.FSearchSubStrCaseSensitive = false;
    read.FNumberDelta = 7;
    read.FNewValue = QStringLiteral("kept");
    read.SetAsString(data.AsString());
    EXPECT_EQ(read.FMode, fbvfmReplaceSubStr);
    EXPECT_TRUE(read.FSearchSubStrCaseSensitive);
    EXPECT_EQ(read.FNumberDelta, 0);
    EXPECT_EQ(read.FSearchSubStr, QStringLiteral("ab"));
    // An absent text is the exception: it does not clear what the object already holds.
    EXPECT_EQ(read.FNewValue, QStringLiteral("kept"));
}

// The right to set a mark can depend on another mark that the employee carries. The test builds
// such a mark, then removes and adds references as a user without it, and last as one with it.
TEST(FillByValue, RemovingReferencesKeepsMarksTheUserMayNotChange)
{
    // The class is set for all tables, so it must be registered before the tables are added, and
    // it is taken away again at the end.
    RegisterMarksTableClass();
    FakeDataBase db;
    auto *persons =
        db.Add<FillMarkedTable>(QStringLiteral("Persons"), QStringLiteral("P"), etoUseMarksTable);
    auto *docs =
        db.Add<FillMarkedTable>(QStringLiteral("Docs"), QStringLiteral("D"), etoUseMarksTable);
    TMarksTable *marks = MarksTableOf(docs);
    TMarksTable *personMarks = MarksTableOf(persons);
    for (TTlmTable *t : {static_cast<TTlmTable *>(docs), static_cast<TTlmTable *>(marks),
                         static_cast<TTlmTable *>(personMarks)})
        t->IncRefCount();
    ASSERT_NE(marks->WriteAccessWithMark(), nullptr);
    // The boss mark belongs to the marks of Persons, since it is the employee who carries it.
    const TID boss = AddRecord(personMarks, [&] { personMarks->NameField()->SetValue("Boss"); });
    // "Locked" needs the boss mark, which the user lacks.
    const TID locked = AddRecord(marks, [&] {
        marks->NameField()->SetValue("Locked");
        marks->WriteAccessWithMark()->ID()->SetValue(boss);
    });
    const TID free = AddRecord(marks, [&] { marks->NameField()->SetValue("Free"); });
    const TID other = AddRecord(marks, [&] { marks->NameField()->SetValue("Other"); });
    // Both records are filled before the session is set, so no user's rights stand in the way of
    // giving them the locked mark.
    const TID both = AddRecord(docs, [&] { docs->Marks()->SetValue({locked, free}); });
    const TID freeOnly = AddRecord(docs, [&] { docs->Marks()->SetValue({free}); });

    FillSession session;
    SetTableUserSession(&session);
    EXPECT_EQ(FillByValueProtectedMarks(docs->Marks()), TIDs({locked}));
    TFillByValueParams params;
    params.Mode = fbvfmDeleteRefs;
    params.Refs = {locked, free};
    // Both marks are asked to go. The first record keeps the protected one, the second has only
    // the free one and ends up empty.
    FillByValueApply(docs->Marks(), {both, freeOnly}, params);
    ASSERT_TRUE(docs->Locate(both));
    EXPECT_EQ(docs->Marks()->Value(), TIDs({locked}));
    ASSERT_TRUE(docs->Locate(freeOnly));
    EXPECT_TRUE(docs->Marks()->Value().isEmpty());
    // Adding cannot set it either.
    params.Mode = fbvfmAddRefs;
    params.Refs = {locked, other};
    // Only the protected mark is left out; the other one in the same request is still added.
    FillByValueApply(docs->Marks(), {freeOnly}, params);
    ASSERT_TRUE(docs->Locate(freeOnly));
    EXPECT_EQ(docs->Marks()->Value(), TIDs({other}));
    // With the boss mark the user may.
    session.EmployeeMarks = {boss};
    EXPECT_TRUE(FillByValueProtectedMarks(docs->Marks()).isEmpty());
    // The session lives on this function's stack, so the shared pointer is cleared before it goes.
    SetTableUserSession(nullptr);

    for (TTlmTable *t : {static_cast<TTlmTable *>(personMarks), static_cast<TTlmTable *>(marks),
                         static_cast<TTlmTable *>(docs)})
        t->DecRefCount();
    TTlmCustomTable::SetMarksTableClass(nullptr);
}

// Drives the percent mode through the dialog's rows: which are visible in a mode, what they start
// with, and that a value which is not a number stops the change before anything is written.
TEST(FillByValueForm, PercentThroughTheDialog)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    EditRecord(d.rows, a, [&] { d.rows->Amount->SetValue(TMoney::FromInt(1000)); });
    EditRecord(d.rows, b, [&] { d.rows->Amount->SetValue(TMoney::FromInt(300)); });
    TFillByValueForm form(QStringLiteral("Изменение значений в Сумма"));
    form.Initialize(d.rows->Amount, {a, b});
    TFillByValueSubForm *sub = form.SubForm();
    EXPECT_EQ(sub->FillMode()->Items(),
              QStringList({"Заменить", "Прибавить или отнять",
                           "Постепенное увеличение (в порядке выделения)", "Установить процент"}));
    EXPECT_EQ(sub->SelectedMode(), fbvfmReplace);
    ASSERT_NE(sub->NumberDelta(), nullptr);
    // Only the rows that the selected mode uses are visible. Replacing shows the new value,
    // percent shows the number instead.
    EXPECT_FALSE(sub->NumberDelta()->Visible());
    EXPECT_TRUE(sub->NewValue()->Visible());
    sub->SelectMode(fbvfmNumberSetPercent);
    EXPECT_TRUE(sub->NumberDelta()->Visible());
    EXPECT_FALSE(sub->NewValue()->Visible());
    // Percent starts at 100, which would leave the amounts as they are.
    EXPECT_EQ(sub->NumberDelta()->Value(), QStringLiteral("100"));
    // Not a number: nothing changes.
    sub->NumberDelta()->SetValue(QStringLiteral("half"));
    EXPECT_THROW(sub->ApplyValues({a, b}), EConvertError);
    ASSERT_TRUE(d.rows->Locate(a));
    EXPECT_EQ(d.rows->Amount->Value(), TMoney::FromInt(1000));
    sub->NumberDelta()->SetValue(QStringLiteral("50"));
    form.OKClick();
    EXPECT_EQ(form.Form()->result(), mrOk);
    ASSERT_TRUE(d.rows->Locate(a));
    EXPECT_EQ(d.rows->Amount->Value(), TMoney::FromInt(500));
    // Both records take the same percentage of their own amounts: 1000 gives 500 and 300 gives
    // 150.
    ASSERT_TRUE(d.rows->Locate(b));
    EXPECT_EQ(d.rows->Amount->Value(), TMoney::FromInt(150));
}

TEST(FillByValueForm, ReplaceShowsTheLastRecordAndWritesItsRow)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"));
    const TID b = d.AddRow(QStringLiteral("b"));
    TFillByValueForm form(QStringLiteral("Изменение значений в Название"));
    form.Initialize(d.rows->Name, {a, b});
    TFillByValueSubForm *sub = form.SubForm();
    auto *row = dynamic_cast<TEditWrap *>(sub->NewValue());
    ASSERT_NE(row, nullptr);
    // Of several records the last one, b, supplies the value the row starts with.
    EXPECT_EQ(row->Value(), QStringLiteral("b"));
    EXPECT_EQ(row->PreLabelCaption(), QStringLiteral("Новое значение"));
    row->SetValue(QStringLiteral("c"));
    form.OKClick();
    EXPECT_EQ(FillValues(d.rows, d.rows->Name, {a, b}), QList<QVariant>({"c", "c"}));
}

TEST(FillByValueForm, CopyWithoutASourceKeepsTheDialogOpen)
{
    GridDataBase d;
    const TID a = d.AddRow(QStringLiteral("a"), 5);
    TFillByValueForm form(QStringLiteral("Изменение значений в Название"));
    form.Initialize(d.rows->Name, {a});
    TFillByValueSubForm *sub = form.SubForm();
    sub->SelectMode(fbvfmCopyFromField);
    ASSERT_NE(sub->CopyFromField(), nullptr);
    EXPECT_TRUE(sub->CopyFromField()->Visible());
    // No source is chosen beforehand; -1 is the empty choice that the check refuses.
    EXPECT_EQ(sub->CopyFromField()->ItemIndex(), -1);
    try {
        sub->CheckValues();
        // Reached only if CheckValues accepts the missing source.
        FAIL() << "no source accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Нужно выбрать поле-источник"));
    }
    form.OKClick();
    // The button runs into the same refusal but lets no exception out; the dialog just does not
    // finish with mrOk.
    EXPECT_NE(form.Form()->result(), mrOk);
    // With a source chosen the text of the number is copied.
    const int number = int(sub->SourceFields().indexOf(d.rows->Number));
    ASSERT_GE(number, 0);
    // The items of the list stand in the same order as SourceFields, so an index in one is valid
    // in the other.
    sub->CopyFromField()->SetItemIndex(number);
    form.OKClick();
    EXPECT_EQ(form.Form()->result(), mrOk);
    EXPECT_EQ(FillValues(d.rows, d.rows->Name, {a}), QList<QVariant>({"5"}));
}

} // namespace
