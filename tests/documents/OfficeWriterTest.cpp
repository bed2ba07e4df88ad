// The writer base through a writer of a text buffer: the order of the
// passes, progress and cancel, pictures, counts, immediate replacement, the
// own-company question and the choice of writer by extension.
#include "../model/TestUserSession.h"
#include "../orders/BusinessFixture.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuProgress.h"
#include "documents/unOfficeWriter.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

// A document that is a text: a block of rows is the line holding
// "{NAME.", one line per row.
class TextBufferWriter : public TOfficeWriter
{
public:
    // The whole document as one string: a test sets it before the fill and compares it afterwards.
    QString Text;
    // The passes in the order they ran. Conditions, pictures and rows are logged on each call, a
    // text replacement only when its macro was found.
    QStringList Calls;
    // Runs inside ReplaceText after the log entry and before the text changes, so a test can act
    // in the middle of a pass, as the cancel test does.
    std::function<void(const QString &AMacroText)> OnReplace;

    bool MacroExists(const QString &AText) override { return Text.contains(AText); }
    TMacrosTarget Target() override { return mtWord; }
    void ProcessConditions() override { Calls << "conditions"; }
    void ReplacePicture(const QString &AMacroText, const QString &AImageFileName) override
    {
        Calls << "picture " + AMacroText;
        Text.replace(AMacroText, "[" + AImageFileName + "]");
    }
    // Takes each line holding the start of the block as a template and puts one filled copy per
    // row in its place. For two rows the line "{R.#}-{R.#+1}" becomes "1-2" and "2-3".
    void FillRows(TMacro *AMacro, TMacroRows *ARows, const QStringList &AFieldNames) override
    {
        Calls << "rows " + AMacro->Name();
        const QString start = "{" + AMacro->Name() + ".";
        QStringList lines = Text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (!lines[i].contains(start))
                continue;
            QStringList rows;
            TMacroRowsReadLock lock(ARows);
            // Walks the rows from the first again for each template line, so two lines of the same
            // block both get all the rows.
            for (ARows->First(); !ARows->Eof(); ARows->Next()) {
                // Each row starts from the untouched template. Filling the previous result instead
                // would find no macros left in it.
                QString row = lines[i];
                for (const QString &field : AFieldNames)
                    row.replace(start + field + "}", ARows->GetValue(field));
                rows << row;
            }
            // The template goes even when there are no rows, so an empty block leaves no line
            // behind.
            lines.removeAt(i);
            for (int r = 0; r < rows.size(); ++r)
                lines.insert(i + r, rows[r]);
            // Moves to the last inserted line, and the loop's own step then goes past the block,
            // so filled rows are not searched again. With no rows this steps back by one, because
            // the next line has moved into place i.
            i += int(rows.size()) - 1;
        }
        Text = lines.join('\n');
    }
    void ReplaceText(const QString &AMacroText, const QString &AValue) override
    {
        // Leaving before the log entry keeps absent macros out of Calls, so the expected lists
        // name only the replacements that took place.
        if (!Text.contains(AMacroText))
            return;
        Calls << "text " + AMacroText;
        if (OnReplace)
            OnReplace(AMacroText);
        Text.replace(AMacroText, AValue);
    }
    bool GoToMacro(const QString &AName, TOfficeWriterTextFormatting *) override
    {
        // There is no cursor to move in a string, so the answer is only whether the macro is
        // there; the formatting argument is left untouched.
        return Text.contains("{" + AName + "}");
    }
};

// Rows without any data, enough for row numbers and counts. The end is reached when the base's
// FIndex comes up to the given count, so a count of zero is at its end at once.
class OwListRows : public TMacroRows
{
public:
    explicit OwListRows(int ACount) : FCount(ACount) {}
    bool Eof() override { return FIndex >= FCount; }

private:
    int FCount;
};

// Makes its own database the active one for the length of a test. The members are built before the
// constructor's body and destroyed after the destructor's, so the global pointer is set and
// cleared while db is alive. The hooks are cleared too, since they may hold references to a test's
// locals.
class OfficeWriterTest : public ::testing::Test
{
protected:
    BusinessDataBase db;
    TestUserSession session;
    OfficeWriterTest() { SetActiveDataBase(&db); }
    ~OfficeWriterTest() override
    {
        SetActiveDataBase(nullptr);
        OfficeWriterHooks() = {};
    }
};

TEST_F(OfficeWriterTest, ObjectsFirstThenPlainMacrosWithTheGeneralValues)
{
    TextBufferWriter writer;
    // DBACCOUNT is never added by the test: it is one of the general values the set brings itself,
    // here "Test".
    writer.Text = "{A} {DBACCOUNT} {PIC} {EMPTYPIC}\n{R.#}-{R.#+1}\n{COUNT(R)} {COUNT(ONLY)}";
    TMacros *macros = writer.Macros();
    ASSERT_EQ(macros->Target(), mtWord);
    ASSERT_EQ(macros->FillMode(), mfmAll);
    macros->Add("A", "a");
    macros->AddPictureCur("PIC", nullptr, "", nullptr)->SetValue("/tmp/q.png");
    // A picture without a value goes through ReplaceText with an empty text, not through
    // ReplacePicture. That is why the log has "text {EMPTYPIC}" and the first line ends in a
    // space.
    macros->AddPictureCur("EMPTYPIC", nullptr, "", nullptr);
    macros->AddRows("R", std::make_unique<OwListRows>(2));
    // A count without a block of rows is still filled.
    macros->AddRows("ONLY", std::make_unique<OwListRows>(3));
    writer.ReplaceMacros();
    EXPECT_EQ(writer.Text, "a Test [/tmp/q.png] \n1-2\n2-3\n2 3");
    // The objects come in the order they were added, each block followed by its count. "rows ONLY"
    // is logged although no line holds that block. The plain macros follow, DBACCOUNT before A
    // because the general values are first in the set.
    EXPECT_EQ(writer.Calls, (QStringList{"conditions", "picture {PIC}", "text {EMPTYPIC}", "rows R",
                                         "text {COUNT(R)}", "rows ONLY", "text {COUNT(ONLY)}",
                                         "text {DBACCOUNT}", "text {A}"}));
}

TEST_F(OfficeWriterTest, ACancelEndsAPassAndTheNextStillStarts)
{
    TextBufferWriter writer;
    TMacros *macros = writer.Macros();
    // The general macros carry no value object, so they belong to the plain pass and do not shift
    // the count of the blocks below.
    for (int i = 0; i < macros->Count(); ++i)
        ASSERT_EQ(macros->Macros(i)->ValueObject(), nullptr);
    // With more than four general macros ahead of LAST, a poll is sure to fall between DBACCOUNT
    // at index 0 and LAST.
    ASSERT_GT(macros->Count(), 4);
    ASSERT_EQ(macros->Macros(0)->Name(), "DBACCOUNT");
    for (int i = 0; i < 8; ++i) {
        // One row each, so a filled count reads "1" and the number of ones in the result tells how
        // many blocks were reached.
        macros->AddRows(QString("R%1").arg(i), std::make_unique<OwListRows>(1));
        writer.Text += QString("{COUNT(R%1)}").arg(i);
    }
    macros->Add("LAST", "x");
    writer.Text += "{DBACCOUNT}{LAST}";
    // The cancel comes while the second block is filled; every fourth macro
    // polls.
    writer.OnReplace = [](const QString &AText) {
        if (AText == "{COUNT(R1)}")
            TProgress::Cancel();
    };
    TProgress::Show("Печать", poAllowCancel | poNoInformCancelled);
    writer.ReplaceMacros(true, "Заполнение", 0, 0);
    TProgress::Hide();
    // The blocks: R0 to R2 before the poll of the fourth, then the pass ends.
    EXPECT_EQ(writer.Text, "111{COUNT(R3)}{COUNT(R4)}{COUNT(R5)}{COUNT(R6)}{COUNT(R7)}Test{LAST}");
}

TEST_F(OfficeWriterTest, ImmediateModeReplacesOnAdding)
{
    TextBufferWriter writer;
    writer.Text = "{A} {B} {DBACCOUNT}";
    writer.Macros()->Add("A", "1");
    // Switching the mode fills at once what the set already holds, A as well as the general
    // values; {B} stays because nothing of that name has been added yet.
    writer.SetMacroMode(owmmReplaceImmediately);
    EXPECT_EQ(writer.Text, "1 {B} Test");
    writer.Macros()->Add("B", "2");
    EXPECT_EQ(writer.Text, "1 2 Test");
    // Back in command mode, adding C only stores it, and the text keeps {C} until a fill is asked
    // for.
    writer.SetMacroMode(owmmReplaceByCommand);
    writer.Text += " {C}";
    writer.Macros()->Add("C", "3");
    EXPECT_EQ(writer.Text, "1 2 Test {C}");
    // A set made while replacing immediately replaces its general values too.
    TextBufferWriter fresh;
    fresh.Text = "{DBACCOUNT}";
    fresh.SetMacroMode(owmmReplaceImmediately);
    fresh.Macros();
    EXPECT_EQ(fresh.Text, "Test");
}

TEST_F(OfficeWriterTest, AFailingMacroIsLoggedAndRaised)
{
    TextBufferWriter writer;
    writer.Text = "{BAD}";
    const TID client = db.AddClient("Иванов");
    ASSERT_TRUE(db.clients->Locate(client));
    // The function runs only when the fill asks for the value. This line stands outside the
    // EXPECT_THROW, so an exception on adding would fail the test.
    writer.Macros()->AddCur("BAD", db.clients, "", []() -> QString { throw Exception("сбой"); });
    EXPECT_THROW(writer.ReplaceMacros(), Exception);
}

TEST_F(OfficeWriterTest, ShiftAsksForTheOwnCompanyOnlyWhileOwnCompaniesAreUsed)
{
    auto *own = OwnCompaniesTable;
    const TID first = db.InTransaction(
        [&] { return AddRecord(own, [&] { own->NameField()->SetValue("ООО Первая"); }); });
    const TID second = db.InTransaction(
        [&] { return AddRecord(own, [&] { own->NameField()->SetValue("ООО Вторая"); }); });
    db.EditFirstRecord(Gen(), [&] { Gen()->DefaultOwnCompany()->SetValue(first); });
    bool shift = false;
    int asked = 0;
    // Reads shift by reference, so the test can press and release it between fills without setting
    // the hook again.
    OfficeWriterHooks().ShiftPressed = [&] { return shift; };
    // The argument works both ways: it comes in holding the default company from the general
    // settings and goes out holding the chosen one. Returning true accepts the choice.
    OfficeWriterHooks().SelectOwnCompany = [&](TID &AOwnCompany) {
        ++asked;
        EXPECT_EQ(AOwnCompany, first);
        AOwnCompany = second;
        return true;
    };
    // A new writer for each call, so that the general values, and with them the question, are
    // worked out afresh.
    const auto ownName = [] {
        TextBufferWriter writer;
        writer.Text = "{OWN.NAME}";
        writer.ReplaceMacros();
        return writer.Text;
    };
    EXPECT_EQ(ownName(), "ООО Первая");
    EXPECT_EQ(asked, 0);
    shift = true;
    EXPECT_EQ(ownName(), "ООО Вторая");
    EXPECT_EQ(asked, 1);
    // The general settings ask too.
    shift = false;
    db.EditFirstRecord(Gen(), [&] { Gen()->AskOwnCompany()->SetValue(true); });
    EXPECT_EQ(ownName(), "ООО Вторая");
    EXPECT_EQ(asked, 2);

    // Shift and the general setting both still call for the question here, yet with the table
    // inactive the hook is not called and asked stays at 2.
    db.Modules.removeAll(40);
    own->UpdateActiveByModules();
    ASSERT_FALSE(own->Active());
    shift = true;
    ownName();
    EXPECT_EQ(asked, 2);
}

TEST_F(OfficeWriterTest, TheExtensionChoosesTheWriter)
{
    // No factories are set at this point, and asking for a writer raises instead of returning
    // null.
    EXPECT_THROW(CreateOfficeWriter("/tmp/a.odt"), Exception);
    QStringList made;
    const auto factory = [&](const char *AKind) {
        // The made list is held by reference in factories that are stored globally, so they have
        // to be cleared before the list goes out of scope.
        return [&made, AKind](const QString &ATemplate, const QString &ALoadFrom) {
            made << QString::fromLatin1(AKind) + ":" + ATemplate + ":" + ALoadFrom;
            return std::unique_ptr<TOfficeWriter>(new TextBufferWriter);
        };
    };
    SetOfficeWriterFactories(factory("text"), factory("sheet"));
    // The case of the extension does not matter: xls, xlsx, ods and fods give the sheet writer.
    // Everything else here gives the text writer, including xlsm and a name with no extension.
    for (const char *name : {"a.XLSX", "b.xls", "c.xlsm", "d.doc", "e.odt", "f", "g.ods", "h.FODS"})
        EXPECT_NE(CreateOfficeWriter(name, "from"), nullptr);
    SetOfficeWriterFactories({}, {});
    EXPECT_EQ(made, (QStringList{"sheet:a.XLSX:from", "sheet:b.xls:from", "text:c.xlsm:from",
                                 "text:d.doc:from", "text:e.odt:from", "text:f:from", "sheet:g.ods:from",
                                 "sheet:h.FODS:from"}));
}

TEST_F(OfficeWriterTest, OnlyTheOfficeSuiteIsKnown)
{
    // The stored engine number makes no difference to the mode; it is set back to 0 below because
    // the settings are shared.
    for (int engine : {0, 1, 2}) {
        GlobalSettings().PrintEngine = engine;
        EXPECT_EQ(DefaultWordWriterMode(), wwmLibreOpenOfficeWriter);
    }
    GlobalSettings().PrintEngine = 0;
    EXPECT_FALSE(IsProgIDRegistered("Word.Application"));
    // Compared with a search of the PATH rather than with true, so the test holds on machines with
    // and without the suite.
    EXPECT_EQ(IsProgIDRegistered("com.sun.star.ServiceManager"),
              !QStandardPaths::findExecutable("soffice").isEmpty());
}

} // namespace
