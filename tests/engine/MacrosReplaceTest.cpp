// Replacing a macro set's macros in texts and HTML: condition blocks, row
// conditions, blocks of rows, counts, sums and pictures.
#include "TlmTableFixture.h"

#include "base/files/cuFileUtils.h"
#include "base/values/cuFormatSettings.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTlmPeriodTables.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// A row source over a list of names: "#", "#+1" and "NAME".
class ListMacroRows : public TMacroRows
{
public:
    // The list is taken by value and moved, so a test can pass a temporary and the source keeps
    // its own copy.
    explicit ListMacroRows(QStringList ANames) : FNames(std::move(ANames)) {}
    // FIndex comes from the base class and is not touched here. With an empty list the condition
    // already holds at index 0, so such a source is at its end before its first row.
    bool Eof() override { return FIndex >= FNames.size(); }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        // The base class lists its own row number names first, so NAME comes last. GetValue below
        // mirrors this split: NAME is answered here, every other name goes to the base class.
        TMacroRows::GetFieldNames(ANames, ACaptions);
        ANames << QStringLiteral("NAME");
    }
    QString GetValue(const QString &AFieldName) override
    {
        // QStringList::value gives an empty string for an index outside the list, so a read past
        // the last row yields no text instead of failing an assertion.
        if (AFieldName == QLatin1String("NAME"))
            return FNames.value(FIndex);
        return TMacroRows::GetValue(AFieldName);
    }

private:
    QStringList FNames;
};

// Returns the address of the set it was given, so a case can fill a set and replace macros in one
// expression. The caller still owns the set, which must outlive the pointer.
TMacros *ConditionMacros(TMacros &AMacros)
{
    AMacros.Add("A", "1");
    AMacros.Add("EMPTY", "");
    AMacros.Add("NAME", "Иван");
    return &AMacros;
}

// Runs every case through both the text and the HTML replacement and expects the same result, so
// the rules for condition blocks may not drift apart between the two. A case added here must
// therefore hold nothing that HTML replacement treats differently, such as a table row or a value
// with markup.
TEST(MacrosReplaceTest, ConditionBlocksKeepTheirThenOrElseTextOrNothing)
{
    // One block more than a single call resolves: the matching case expects sixteen "a" and then
    // the seventeenth block untouched, markers included.
    const QString seventeen = QString("{ЕСЛИ(1=1)}a{КОНЕЦЕСЛИ}").repeated(17);
    const struct {
        QString Text;
        QString Expected;
    } cases[] = {
        {"{ЕСЛИ({A}=\"1\")}Да{ИНАЧЕ}Нет{КОНЕЦЕСЛИ}!", "Да!"},
        {"{ЕСЛИ({A}=\"2\")}Да{ИНАЧЕ}Нет{КОНЕЦЕСЛИ}!", "Нет!"},
        {"x{ЕСЛИ({A}=\"2\")}Да{КОНЕЦЕСЛИ}y", "xy"},
        {"x{ЕСЛИ({A}=\"1\")}Да{КОНЕЦЕСЛИ}y", "xДаy"},
        // "&lt;" and "&gt;" are the operators of conditions written in HTML.
        {"{ЕСЛИ(1&lt;2)}меньше{ИНАЧЕ}больше{КОНЕЦЕСЛИ}", "меньше"},
        {"{ЕСЛИ(1&gt;2)}больше{ИНАЧЕ}не больше{КОНЕЦЕСЛИ}", "не больше"},
        // A condition that cannot be read is false.
        {"{ЕСЛИ(1+)}A{ИНАЧЕ}B{КОНЕЦЕСЛИ}", "B"},
        {"{ЕСЛИ({UNKNOWN}=1)}A{ИНАЧЕ}B{КОНЕЦЕСЛИ}", "B"},
        // An empty macro is Null: false, and of length 0.
        {"{ЕСЛИ({EMPTY})}A{ИНАЧЕ}B{КОНЕЦЕСЛИ}", "B"},
        {"{ЕСЛИ(ДЛСТР({EMPTY})=0)}пусто{КОНЕЦЕСЛИ}", "пусто"},
        // Without the end marker the block stays.
        {"{ЕСЛИ(1=1)}A{ИНАЧЕ}B", "{ЕСЛИ(1=1)}A{ИНАЧЕ}B"},
        // Blocks do not nest; an else of a later block is not this one's.
        {"{ЕСЛИ(1=2)}X{КОНЕЦЕСЛИ}|{ЕСЛИ(1=1)}Y{ИНАЧЕ}Z{КОНЕЦЕСЛИ}", "|Y"},
        {"{ЕСЛИ(1=1)}X{КОНЕЦЕСЛИ}|{ЕСЛИ(1=2)}Y{ИНАЧЕ}Z{КОНЕЦЕСЛИ}", "X|Z"},
        // The seventeenth block stays.
        {seventeen, QString("a").repeated(16) + "{ЕСЛИ(1=1)}a{КОНЕЦЕСЛИ}"},
        // Macros are replaced after the conditions, in the whole text.
        {"{ЕСЛИ({NAME}=\"Иван\")}Здравствуйте, {NAME}!{КОНЕЦЕСЛИ}", "Здравствуйте, Иван!"},
    };
    for (const auto &c : cases) {
        // Each case and each mode gets a fresh set, so nothing one replacement leaves in a set can
        // affect the next.
        TMacros macros(mtGeneral, mfmAll);
        EXPECT_EQ(ConditionMacros(macros)->ReplaceMacrosInText(c.Text), c.Expected)
            << c.Text.toStdString();
        TMacros html(mtHTML, mfmAll);
        EXPECT_EQ(ConditionMacros(html)->ReplaceMacrosInHTML(c.Text), c.Expected)
            << c.Text.toStdString();
    }
}

TEST(MacrosReplaceTest, AnEmptyMacroIsNullInAFormula)
{
    TMacros macros(mtGeneral, mfmAll);
    ConditionMacros(macros);
    // The source holds one row, so the Null expected for {ROWS} does not come from a lack of rows:
    // a rows macro named without a field has no single value to give.
    macros.AddRows("ROWS", std::make_unique<ListMacroRows>(QStringList{"a"}));
    for (const char *name : {"{EMPTY}", "{ROWS}"}) {
        TTlmMacrosFormula formula(&macros);
        formula.SetFormula(name);
        // Checked before the value, because a formula that failed to parse might also give Null
        // and the test would pass for the wrong reason.
        ASSERT_TRUE(formula.Error().isEmpty()) << formula.Error().toStdString();
        EXPECT_TRUE(formula.CalcValue().IsNull()) << name;
    }
    // The counterpart to the Nulls above: a filled macro does reach the formula, and comes as the
    // text it was added with.
    TTlmMacrosFormula formula(&macros);
    formula.SetFormula("{A}");
    EXPECT_EQ(formula.CalcValue(), TVariant(QStringLiteral("1")));
}

TEST(MacrosReplaceTest, AValueIsInsertedOnceAndNeverReadAsATemplate)
{
    TMacros macros(mtGeneral, mfmAll);
    // FIRST names a macro added after it and THIRD one added before it, so a replacement that went
    // through the set in either order and read its own output again would be caught.
    macros.Add("FIRST", "<{SECOND}>");
    macros.Add("SECOND", "2");
    macros.Add("THIRD", "{FIRST}");
    // Neither a later macro nor an earlier one reads a value again, nor do
    // braces of two values and the text between them make a macro.
    EXPECT_EQ(macros.ReplaceMacrosInText("{FIRST} {THIRD} {first} {SECOND}"),
              "<{SECOND}> {FIRST} {first} 2");
    // Put side by side, these three values spell {SECOND}, the name of an existing macro. The
    // result must stay those eight characters and not become 2.
    macros.Add("OPEN", "{");
    macros.Add("NAME", "SECOND");
    macros.Add("CLOSE", "}");
    EXPECT_EQ(macros.ReplaceMacrosInText("{OPEN}{NAME}{CLOSE}"), "{SECOND}");
    // The characters that stand for braces meanwhile are no braces.
    const QString odd = QString(QChar(TMacros::ProtectedOpenBrace)) + QStringLiteral("SECOND") +
                        QChar(TMacros::ProtectedCloseBrace);
    macros.Add("ODD", odd);
    const QString replaced = QString(QChar(QChar::ReplacementCharacter)) +
                             QStringLiteral("SECOND") + QChar(QChar::ReplacementCharacter);
    EXPECT_EQ(macros.ReplaceMacrosInText("{ODD}"), replaced);
    QStringList seen;
    // The value procedure gets the macro's text with its braces and may overwrite the value: "2"
    // becomes "два". The list of seen texts then shows that it ran once for the single macro.
    EXPECT_EQ(macros.ReplaceMacrosInText("{SECOND}",
                                         [&](const QString &AText, QString &AValue) {
                                             seen << AText;
                                             AValue = "два";
                                         }),
              "два");
    EXPECT_EQ(seen, QStringList{"{SECOND}"});
}

TEST(MacrosReplaceTest, AClientsNameWithMacroTextAndMarkupIsPrintedOnceAndEscapedInHTML)
{
    TMacros macros(mtHTML, mfmAll);
    // The value mixes text that looks like a macro with tags and an ampersand. OWN.INN exists and
    // is used in the same templates, so a second reading of the name would show up as digits
    // inside it.
    macros.Add("CLIENT.NAME", "Ivan {OWN.INN} <b>x</b> & Co");
    macros.Add("OWN.INN", "7701234567");
    macros.AddRows("R", std::make_unique<ListMacroRows>(QStringList{"{OWN.INN}<i>", "ok"}));
    // Escaping belongs to the HTML method and not to the set's type: this set is made with mtHTML,
    // yet the text method returns the tags and the ampersand as they are.
    EXPECT_EQ(macros.ReplaceMacrosInText("Гость {CLIENT.NAME}, ИНН {OWN.INN}"),
              "Гость Ivan {OWN.INN} <b>x</b> & Co, ИНН 7701234567");
    // Values from rows follow the same rule as single macros: the first row's {OWN.INN} stays text
    // and its <i> is escaped, while the template's own tags pass through unchanged.
    EXPECT_EQ(macros.ReplaceMacrosInHTML("<p>{CLIENT.NAME}</p><table><tr><td>{R.NAME}</td></tr>"
                                         "</table>{OWN.INN}"),
              "<p>Ivan {OWN.INN} &lt;b&gt;x&lt;/b&gt; &amp; Co</p><table>"
              "<tr><td>{OWN.INN}&lt;i&gt;</td></tr>\r\n<tr><td>ok</td></tr>\r\n</table>7701234567");
    // A caller's value procedure sees the value before it is escaped.
    EXPECT_EQ(macros.ReplaceMacrosInHTML("{OWN.INN}",
                                         [](const QString &, QString &AValue) { AValue += "<"; }),
              "7701234567&lt;");
}

TEST(MacrosReplaceTest, BlocksOfRowsInHTMLBecomeOneRowEach)
{
    // The header row names no field of R and must not be repeated. The second row is written with
    // capital TR tags to show that the search for rows ignores case, and that the copies keep the
    // template's spelling.
    const QString table = "<table><tr><th>N</th></tr>\r\n<TR><td>{R.#}</td><td>{R.#+1}</td>"
                          "<td>{R.NAME}</td></TR></table> {COUNT(R)}";
    TMacros three(mtHTML, mfmAll);
    three.AddRows("R", std::make_unique<ListMacroRows>(QStringList{"a", "b", "c"}));
    // "#" counts from 1 and "#+1" is one more, so row "b" gives 2 and 3. Each copy is followed by
    // a line break, and COUNT, which stands outside the table, gives 3.
    EXPECT_EQ(three.ReplaceMacrosInHTML(table), "<table><tr><th>N</th></tr>\r\n"
                                                "<TR><td>1</td><td>2</td><td>a</td></TR>\r\n"
                                                "<TR><td>2</td><td>3</td><td>b</td></TR>\r\n"
                                                "<TR><td>3</td><td>4</td><td>c</td></TR>\r\n"
                                                "</table> 3");
    TMacros none(mtHTML, mfmAll);
    // With no rows the whole row template disappears instead of leaving an empty row. The header
    // and the line break after it stay, and the count is 0.
    none.AddRows("R", std::make_unique<ListMacroRows>(QStringList{}));
    EXPECT_EQ(none.ReplaceMacrosInHTML(table), "<table><tr><th>N</th></tr>\r\n</table> 0");
    // Outside a table row the field stays; the plain text mode leaves blocks,
    // counts and pictures alone.
    EXPECT_EQ(three.ReplaceMacrosInHTML("{R.NAME}"), "{R.NAME}");
    TMacros text(mtGeneral, mfmAll);
    text.AddRows("R", std::make_unique<ListMacroRows>(QStringList{"a"}));
    text.AddPictureCur("PIC", nullptr, "", nullptr);
    EXPECT_EQ(text.ReplaceMacrosInText("<tr>{R.NAME}</tr>{COUNT(R)}{PIC}"),
              "<tr>{R.NAME}</tr>{COUNT(R)}{PIC}");
}

TEST(MacrosReplaceTest, RowConditionsKeepOrRemoveTheirTableRow)
{
    TMacros macros(mtHTML, mfmAll);
    ConditionMacros(macros);
    // A is "1", so the first condition holds and only its marker goes. The second fails and takes
    // its whole row along, attributes of the tag included. The third has no condition and just
    // gets its macro replaced.
    const QString html = "<table><tr><td>{СТРОКАЕСЛИ({A}=\"1\")}один</td></tr>"
                         "<tr class=\"x\"><td>{СТРОКАЕСЛИ({A}=\"2\")}два</td></tr>"
                         "<tr><td>{A}</td></tr></table>";
    EXPECT_EQ(macros.ReplaceMacrosInHTML(html),
              "<table><tr><td>один</td></tr><tr><td>1</td></tr></table>");
    // Malformed row conditions stop that step and leave the rest.
    EXPECT_EQ(macros.ReplaceMacrosInHTML("{СТРОКАЕСЛИ(){A}"), "{СТРОКАЕСЛИ()1");
    // An empty condition counts as malformed, not as false. The macro after it is still replaced,
    // so the later steps run even though this one gave up.
    EXPECT_EQ(macros.ReplaceMacrosInHTML("{СТРОКАЕСЛИ()}{A}"), "{СТРОКАЕСЛИ()}1");
    // Here the condition can be read and is false, but no table row surrounds it. There is nothing
    // to remove, so the marker stays in the text.
    EXPECT_EQ(macros.ReplaceMacrosInHTML("<td>{СТРОКАЕСЛИ(1=2)}</td>{A}"),
              "<td>{СТРОКАЕСЛИ(1=2)}</td>1");
}

TEST(MacrosReplaceTest, APictureBecomesAnInlineImageAndAnEmptyOneGoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("q.png");
    // The length is given explicitly: eight bytes of PNG signature and four letters make 12. The
    // file's name and its content both say PNG, so the test does not show which of them decides on
    // image/png.
    const QByteArray bytes("\x89PNG\r\n\x1a\nbody", 12);
    {
        // The inner scope closes the file, which flushes the bytes to disk before the replacement
        // reads them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TMacros macros(mtHTML, mfmAll);
    macros.AddPictureCur("PIC", nullptr, "", nullptr)->SetValue(file);
    // No file name is set here, so the macro is replaced by nothing, while the paragraph around it
    // stays.
    macros.AddPictureCur("NOPIC", nullptr, "", nullptr);
    EXPECT_EQ(macros.ReplaceMacrosInHTML("<p>{PIC}</p><p>{NOPIC}</p>"),
              "<p><img src=\"data:image/png;base64," + QString::fromLatin1(bytes.toBase64()) +
                  "\"/></p><p></p>");
}

// A table whose money and count fields are summed in footers.
class SummedTestTable : public TTlmTable
{
public:
    TTlmCurrencyField *Money = nullptr;
    TTlmIntegerField *Count = nullptr;
    TTlmIntegerField *Plain = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Money = AddCurrencyField("Money", "Сумма", {foFooterSummary});
        Money->SetMacro("MONEY");
        Count = AddIntegerField("Count", "Количество", {foFooterSummary}, 0, 1000);
        Count->SetMacro("COUNT");
        // Same type and limits as Count, only without foFooterSummary. That makes the option the
        // sole reason why this field cannot be summed.
        Plain = AddIntegerField("Plain", "Число", {}, 0, 1000);
        Plain->SetMacro("PLAIN");
    }
};

TEST(MacrosReplaceTest, SumsOfRowsAreTheFieldsFooterTexts)
{
    FakeDataBase db;
    auto *table = db.Add<SummedTestTable>("Summed", "S");
    table->IncRefCount();
    const TID a = AddRecord(table, [&] {
        table->Money->SetValue(TMoney::FromInt(10));
        table->Count->SetValue(2);
    });
    // Money is left unset in this record, so the money sum has to pass over an empty value: 10 and
    // nothing give 10, while the counts 2 and 3 give 5.
    const TID b = AddRecord(table, [&] { table->Count->SetValue(3); });
    TMacros macros(mtHTML, mfmAll);
    macros.AddRows("R", std::make_unique<TTableMacroRows>(table, TIDs{a, b}, false));
    macros.AddRows("E", std::make_unique<TTableMacroRows>(table, TIDs{}, false));
    // The unchecked cast holds because E was added with AddRows, so its value object is a row
    // source.
    auto *rows = static_cast<TMacroRows *>(macros.Find("E")->ValueObject());
    EXPECT_TRUE(rows->CanSumm("MONEY"));
    EXPECT_FALSE(rows->CanSumm("PLAIN"));
    EXPECT_FALSE(rows->CanSumm("NONE"));
    // The expected text is asked from the field itself, with the same options, so the test does
    // not depend on how money is formatted.
    const QString nullMoney = table->Money->AsSummaryValue(
        TVariant(), TTlmDisplayValueOptions(dvoNoSkipEmpty) | dvoMacroValue);
    // A sum over a field that cannot be summed stays in the text as written, and a sum over no
    // records prints what the field shows for an empty value.
    EXPECT_EQ(macros.ReplaceMacrosInHTML("{SUMM(R.MONEY)}|{SUMM(R.COUNT)}|{SUMM(R.PLAIN)}|"
                                         "{SUMM(E.MONEY)}|{COUNT(E)}"),
              table->Money->AsSummaryValue(TVariant(10.0), TTlmDisplayValueOptions(dvoNoSkipEmpty) |
                                                               dvoMacroValue) +
                  "|5|{SUMM(R.PLAIN)}|" + nullMoney + "|0");
    table->DecRefCount();
}

TEST(MacrosReplaceTest, AnEmptyTableGivesOnlyTheRowNumbers)
{
    FakeDataBase db;
    auto *table = db.Add<SummedTestTable>("Summed", "S");
    table->IncRefCount();
    // Both modes must agree: with no records, even a set that only describes its macros lists none
    // of the table's fields.
    for (TMacrosFillMode mode : {mfmDefine, mfmAll}) {
        TMacros macros(mtGeneral, mode);
        TMacro *macro =
            macros.AddRows("R", std::make_unique<TTableMacroRows>(table, TIDs{}, false));
        QStringList names;
        static_cast<TMacroRows *>(macro->ValueObject())->GetFieldNames(names);
        EXPECT_EQ(names, (QStringList{"#", "#+1"}));
    }
    table->DecRefCount();
}

// A report table of two records that counts its builds.
class CountedReportTable : public TTlmReportTable
{
public:
    // Static because the row source creates the table itself through the creator it is given, so
    // the test has no instance to ask.
    static inline int Builds = 0;

protected:
    void CreateFields() override { AddNameField(); }
    // Puts the report date into each name, so the expected texts also prove that the date handed
    // to the row source reaches the table.
    void DoBuild() override
    {
        ++Builds;
        for (const char *name : {"первая", "вторая"}) {
            Append();
            NameField()->SetValue(QString::fromUtf8(name) + " " + DateToStr(FOnDate));
            Post();
        }
    }
};

TEST(MacrosReplaceTest, AReportTableIsBuiltOnceForTwoBlocksAndACount)
{
    // The counter outlives a test run within the process, so it is reset before use.
    CountedReportTable::Builds = 0;
    TMacros macros(mtHTML, mfmAll);
    macros.AddRows("REP", std::make_unique<TReportTableMacroRows>(
                              TableCreatorOf<CountedReportTable>(), EncodeDate(2026, 3, 1),
                              TDatePeriod(), TDatePeriod(), TDatePeriod()));
    // Adding the rows must not build the report; the work waits until something reads them.
    EXPECT_EQ(CountedReportTable::Builds, 0);
    // The second block starts again from the first record, so the row source has to rewind between
    // blocks while keeping the table it built.
    EXPECT_EQ(
        macros.ReplaceMacrosInHTML("<tr>{REP.#}:{REP.NAME}</tr><tr>{REP.NAME}</tr>{COUNT(REP)}"),
        "<tr>1:первая 01.03.2026</tr>\r\n<tr>2:вторая 01.03.2026</tr>\r\n"
        "<tr>первая 01.03.2026</tr>\r\n<tr>вторая 01.03.2026</tr>\r\n2");
    EXPECT_EQ(CountedReportTable::Builds, 1);
}

} // namespace
