// The formula engine: tokens, parsing, precedence, errors and links.
#include "base/formulas/cuFormula.h"
#include "base/formulas/cuFormulaFunctions.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

namespace
{

// The value of a formula as "type:text", or "error:message".
QString FormulaOutcome(TCustomFormula &AFormula)
{
    // An EFormula becomes text here so that one table can hold failures as well as values; another
    // exception, such as EAbort, passes through to the caller.
    try {
        const TVariant v = AFormula.CalcValue();
        // The enum number in front separates results with equal text: 1+2&3 gives "6:33", a text,
        // while the number 33 would read "4:33".
        return QString::number(int(v.Type())) + u':' + FaVarToStr(v);
    } catch (const EFormula &e) {
        return u"error:"_qs + e.Message();
    }
}

// Calculates in a fresh TFormula, so no tree, link or error carries over from one case to the
// next.
QString FormulaOutcome(const QString &AText)
{
    TFormula f;
    f.SetFormula(AText);
    return FormulaOutcome(f);
}

// Builds the expected outcome of a Float result from its digits, taking the type number from the
// enum just as FormulaOutcome does.
QString Float(const char16_t *AText)
{
    return QString::number(int(TVarType::Float)) + u':' + QString::fromUtf16(AText);
}

QString Error(const char16_t *AText)
{
    return u"error:"_qs + QString::fromUtf16(AText);
}

} // namespace

TEST(Formula, PrecedenceAndSigns)
{
    // Whole results are Float too, since the expectations go through Float(). Equal operators
    // group from the left: 1-2-3 is -4 and 12/3/2 is 2, where grouping from the right would give 2
    // and 8. The quotient 10.6/3.5 shows the text rounded to 15 significant digits.
    const struct {
        const char16_t *formula;
        const char16_t *value;
    } cases[] = {
        {u"1+2*3", u"7"},        {u"1-2-3", u"-4"},       {u"-2*3", u"-6"},
        {u"(1+2)*3", u"9"},      {u"-(-2)", u"2"},        {u"2*-3", u"-6"},
        {u"+2", u"2"},           {u"12/3/2", u"2"},       {u"((((7))))", u"7"},
        {u"(1+2)*(3+4)", u"21"}, {u"1+10+10.5", u"21.5"}, {u"10.6/3.5", u"3.02857142857143"},
        {u" 1 +\t2\n", u"3"},    {u"0.1+0.2", u"0.3"},    {u"-2-(-3)", u"1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormulaOutcome(QString::fromUtf16(c.formula)), Float(c.value))
            << QString::fromUtf16(c.formula).toStdString();
}

TEST(Formula, OperatorsBindInTheirOrder)
{
    // Comparison is lowest, then "&", then "+"/"-", "*"/"/", sign, function.
    const struct {
        // In 1+2&3 the sum is taken first, then 3 and 3 are joined as text to give 33. In 2*3&-1
        // the minus follows an operator, so it is the sign of 1 and the result is the text 6-1,
        // not a subtraction.
        const char16_t *formula;
        const char16_t *outcome;
    } cases[] = {
        {u"1+1=2", u"1:ИСТИНА"}, {u"\"a\"&\"b\"=\"ab\"", u"1:ИСТИНА"},
        {u"1+2&3", u"6:33"},     {u"2*3&-1", u"6:6-1"},
        {u"ABS(-2)*3", u"4:6"},  {u"-ABS(-2)", u"4:-2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormulaOutcome(QString::fromUtf16(c.formula)), QString::fromUtf16(c.outcome))
            << QString::fromUtf16(c.formula).toStdString();
}

TEST(Formula, LiteralsAndNames)
{
    // A doubled quote inside a string stands for one quote, so four quotes in a row are a string
    // holding a single quote. The letter case of ABS does not matter, and ИСТИНА works with or
    // without brackets.
    const struct {
        const char16_t *formula;
        const char16_t *outcome;
    } cases[] = {
        {u"\"a\"\"b\"", u"6:a\"b"}, {u"\"\"\"\"", u"6:\""},     {u"\"\"", u"6:"},
        {u"ИСТИНА", u"1:ИСТИНА"},   {u"ИСТИНА()", u"1:ИСТИНА"}, {u"abs(-1)", u"4:1"},
        {u"Abs(-1)", u"4:1"},       {u"007", u"4:7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormulaOutcome(QString::fromUtf16(c.formula)), QString::fromUtf16(c.outcome))
            << QString::fromUtf16(c.formula).toStdString();
}

TEST(Formula, ParseAndCheckErrors)
{
    // Counting brackets is not enough: )( has one of each, yet the closing one comes first and is
    // reported as surplus. In "abc"" the last two quotes read as one doubled quote, which leaves
    // the string open. The pair =< is read as one comparison sign and then fails as an unknown
    // function. One sign may follow an operator, but a second sign in a row lacks its argument.
    const struct {
        const char16_t *formula;
        const char16_t *message;
    } cases[] = {
        {u"", u"Не задана формула"},
        {u"  \t ", u"Не задана формула"},
        {u"--2", u"Отсутствует аргумент"},
        {u"-", u"Отсутствует аргумент"},
        {u"2+", u"Отсутствует правый аргумент для функции +"},
        {u"*2", u"Отсутствует левый аргумент для функции *"},
        {u"1&", u"Отсутствует правый аргумент для функции &"},
        {u"=1", u"Отсутствует левый аргумент для функции ="},
        {u"(1+2", u"Открывающих скобок больше, чем закрывающих"},
        {u"1+2)", u"Закрывающих скобок больше, чем открывающих"},
        {u")(", u"Закрывающих скобок больше, чем открывающих"},
        {u"\"abc", u"Не найден символ окончания строки"},
        {u"\"abc\"\"", u"Не найден символ окончания строки"},
        {u"{abc", u"Не найден символ окончания ссылки: }"},
        {u"1 # 2", u"Неожиданный символ: #"},
        {u".5", u"Неожиданный символ: ."},
        {u"1 2", u"Нарушена структура формулы"},
        {u"(1)(2)", u"Нарушена структура формулы"},
        {u"ABS 1", u"Нарушена структура формулы"},
        {u"1 ABS(1)", u"Нарушена структура формулы"},
        {u"ЕСЛИ(;1;2)", u"Нарушена структура формулы"},
        {u"ЕСЛИ(1;;2)", u"Нарушена структура формулы"},
        {u"()", u"Нарушена структура формулы"},
        {u"ФУНК(1)", u"Неизвестная функция ФУНК"},
        {u"сумм(1;2)", u"Неизвестная функция сумм"},
        {u"1=<2", u"Неизвестная функция =<"},
        {u"СУММ(1)", u"Недостаточно аргументов функции СУММ"},
        {u"СУММ(1;)", u"Недостаточно аргументов функции СУММ"},
        {u"НЕ(1;2)", u"Избыток аргументов функции НЕ"},
        {u"ПИ(1)", u"Избыток аргументов функции ПИ"},
        {u"{}", u"Не задана ссылка"},
        {u"{x}", u"Не найдено значение по ссылке {x}"},
        {u"1.2.3", u"Не удается преобразовать \"1.2.3\" в число"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormulaOutcome(QString::fromUtf16(c.formula)), Error(c.message))
            << QString::fromUtf16(c.formula).toStdString();
}

TEST(Formula, ErrorPositions)
{
    // Positions are zero-based character offsets into the text, spaces included, and -1 means that
    // no place can be named. For 1+(2*(3) the answer is 2, the bracket left open, not 5, the inner
    // one that is closed. In ЕСЛИ(1;;2) it is 7, the second separator, where an argument was
    // expected.
    const struct {
        const char16_t *formula;
        int position;
    } cases[] = {
        {u"", -1},        {u"--2", 1},     {u"2+", 1},         {u"*2", 0},        {u"(1+2", 0},
        {u"1+(2*(3)", 2}, {u"1+2)", 3},    {u"1+\"abc", 2},    {u"{abc", 0},      {u"1 # 2", 2},
        {u"1 2", 2},      {u"()", 1},      {u"ФУНК(1)", 0},    {u"1+СУММ(1)", 2}, {u"НЕ(1;2)", 0},
        {u"1+{}", 2},     {u"1 + {x}", 4}, {u"ЕСЛИ(1;;2)", 7}, {u"ABS 1", 4},     {u"7*1.2.3", 2},
    };
    for (const auto &c : cases) {
        TFormula f;
        f.SetFormula(QString::fromUtf16(c.formula));
        EXPECT_FALSE(f.Error().isEmpty());
        EXPECT_EQ(f.ErrorPosition(), c.position) << QString::fromUtf16(c.formula).toStdString();
        // The error is already known after SetFormula; calculating must raise it with the same
        // position, so both ways of asking agree.
        try {
            f.CalcValue();
            ADD_FAILURE();
        } catch (const EFormula &e) {
            EXPECT_EQ(e.Position(), c.position);
        }
    }
}

TEST(Formula, ErrorOrderAndAssignment)
{
    TFormula f;
    EXPECT_EQ(f.Error(), u"Не задана формула");
    // A parse error wins over a link error, and the link error is still kept.
    f.SetFormula(u"{x}+СУММ(1)"_qs);
    EXPECT_EQ(f.ParseError(), u"Недостаточно аргументов функции СУММ");
    EXPECT_EQ(f.LinkError(), u"Не найдено значение по ссылке {x}");
    EXPECT_EQ(f.Error(), f.ParseError());

    // A valid text clears both errors left by the previous one.
    f.SetFormula(u"1+2"_qs);
    EXPECT_TRUE(f.Error().isEmpty());
    // The node address is kept to show that setting an equal text leaves the existing tree in
    // place.
    TFaExpression *root = f.Root();
    f.SetFormula(u"1+2"_qs); // the same text is not parsed again
    EXPECT_EQ(f.Root(), root);
    f.Clear();
    EXPECT_EQ(f.Root(), nullptr);
    EXPECT_TRUE(f.Formula().isEmpty());
    EXPECT_EQ(f.Error(), u"Не задана формула");
}

TEST(Formula, TreeShape)
{
    TFormula f;
    f.SetFormula(u"1-2-3"_qs);
    // (1-2)-3: the rightmost operator is the root.
    auto *root = dynamic_cast<TFaFunction *>(f.Root());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ArgCount(), 2);
    auto *left = dynamic_cast<TFaFunction *>(root->Arg(0));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(FaVarToStr(root->Arg(1)->CalcValue()), u"3");
    // Nested nodes point to the formula that holds them, and the formula names itself as its own
    // owner.
    EXPECT_EQ(left->OwnerFormula(), &f);
    EXPECT_EQ(f.OwnerFormula(), &f);
}

TEST(Formula, TokenKinds)
{
    TFormulaBriks b;
    b.Execute(u"-{a}+\"x\"&ЕСЛИ(1.5;2)<=-3*4/5"_qs);
    // A minus is a sign at the start and after <=, while the plus after a link is a binary
    // operator. The comparison sign <= and the number 1.5 are single tokens.
    const TFaBrickKind kinds[] = {fbkSign,        fbkLink,         fbkPlusMinus,
                                  fbkString,      fbkConcat,       fbkFunction,
                                  fbkOpenBracket, fbkNumber,       fbkArgumentSeparator,
                                  fbkNumber,      fbkCloseBracket, fbkCompare,
                                  fbkSign,        fbkNumber,       fbkMulDiv,
                                  fbkNumber,      fbkMulDiv,       fbkNumber};
    // The count must match before the loop, which indexes the expected array by the token number.
    ASSERT_EQ(b.Count(), int(std::size(kinds)));
    for (int i = 0; i < b.Count(); ++i)
        EXPECT_EQ(b.Kinds(i), kinds[i]) << i;
    // Links and strings keep their delimiters in the token text.
    EXPECT_EQ(b.Values(1), u"{a}");
    EXPECT_EQ(b.Values(3), u"\"x\"");
    EXPECT_EQ(b.Values(11), u"<=");
    // Find skips nested brackets; GoInsideBrackets only strips a matching pair.
    EXPECT_EQ(b.Find(0, b.Count() - 1, false, fbkArgumentSeparator), -1);
    // Tokens 7 to 9 are the inside of the brackets of ЕСЛИ, so the separator at 8 is no longer
    // nested and is found.
    EXPECT_EQ(b.Find(7, 9, true, fbkArgumentSeparator), 8);
    TFormulaBriks p;
    p.Execute(u"(1)+(2)"_qs);
    int from = 0, to = p.Count() - 1;
    // The first bracket closes at token 2, not at the end, so stripping the outer tokens would
    // break the expression and the range stays as it was.
    p.GoInsideBrackets(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, p.Count() - 1);
    p.Execute(u"((1)+(2))"_qs);
    // Execute has replaced the old tokens, so the range is taken again. Here the outer brackets do
    // match, and 0..8 shrinks to 1..7 by one pair.
    from = 0, to = p.Count() - 1;
    p.GoInsideBrackets(from, to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, p.Count() - 2);
}

TEST(Formula, LinksThroughEvents)
{
    QHash<QString, TVariant> values{{u"X"_qs, TVariant(20)}, {u"Имя"_qs, TVariant(u"Анна")}};
    int lookups = 0;
    TFormula f;
    // The name arrives without braces. The link is the address of the value inside the hash, and
    // leaving it unset reports the name as not found.
    f.SetOnGetLinkByName([&](TFormula *, const QString &name, const void *&link) {
        ++lookups;
        auto it = values.constFind(name);
        if (it != values.constEnd())
            link = &it.value();
    });
    f.SetOnGetLinkValue([](TFormula *, const void *link, TVariant &value) {
        value = *static_cast<const TVariant *>(link);
    });
    f.SetFormula(u"ЕСЛИ({X}>=18;\"Взрослый\";\"Ребенок\")&\" \"&{Имя}"_qs);
    // Names are looked up while the text is set, once for each of the two links; calculating reads
    // through the stored addresses.
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(FormulaOutcome(f), u"6:Взрослый Анна");
    values[u"X"_qs] = TVariant(5); // the same link object, a new value
    EXPECT_EQ(FormulaOutcome(f), u"6:Ребенок Анна");
    // An unchanged text causes no new lookup, so the counter stays at 2.
    f.SetFormula(f.Formula());
    EXPECT_EQ(lookups, 2);

    f.SetFormula(u"{Y}*2"_qs);
    EXPECT_EQ(FormulaOutcome(f), Error(u"Не найдено значение по ссылке {Y}"));
    // An insert may move the values of a QHash, which would spoil stored addresses, but at this
    // point the formula holds no resolved link. Setting the same text again would be skipped, so
    // UpdateLinks is what repeats the lookup. The text "4" is then read as a number for the
    // product.
    values.insert(u"Y"_qs, TVariant(u"4"));
    f.UpdateLinks();
    EXPECT_TRUE(f.Error().isEmpty());
    EXPECT_EQ(FormulaOutcome(f), Float(u"8"));
}

TEST(Formula, NonFormulaErrorsOfLinksPassThrough)
{
    TFormula f;
    // Any address that is not null counts as a found link; the value handler ignores it.
    f.SetOnGetLinkByName([](TFormula *, const QString &, const void *&link) { link = &link; });
    f.SetOnGetLinkValue([](TFormula *, const void *, TVariant &) { throw EAbort(); });
    f.SetFormula(u"ЕСЛИОШИБКА({a};1)"_qs);
    // ЕСЛИОШИБКА must not turn an EAbort into its fallback value 1.
    EXPECT_THROW(f.CalcValue(), EAbort);
}

namespace
{

// Serves two macros, with captions and groups in one list and values in the other, matched by
// name. It counts the value reads so that a test can see caching.
class TFakeDataBase : public IFormulaDataBase
{
public:
    int ValueReads = 0;
    QString Organisation = u"ООО Ромашка"_qs;

    QList<TFormulaGlobalMacro> GeneralMacroDefinitions() override
    {
        return {{u"ORG"_qs, u"Организация"_qs, u"Общие"_qs, {}},
                {u"INN"_qs, u"ИНН"_qs, u"Общие\\Реквизиты"_qs, {}}};
    }
    QList<TFormulaGlobalMacro> GeneralMacroValues() override
    {
        ++ValueReads;
        return {{u"ORG"_qs, {}, {}, Organisation}, {u"INN"_qs, {}, {}, u"7700000000"_qs}};
    }
};

} // namespace

TEST(Formula, GlobalMacrosOfTheDataBase)
{
    // The formula is given a pointer to the database, so the database is declared first and
    // destroyed last.
    TFakeDataBase db;
    TTlmCustomFormula f(&db);
    QStringList names;
    f.GetLinkNames(names);
    // Character 1 separates the link name, the caption and the group within one entry.
    const QChar one(1);
    EXPECT_EQ(names, QStringList({u"GLOBAL.ORG"_qs + one + u"Организация" + one + u"Общие",
                                  u"GLOBAL.INN"_qs + one + u"ИНН" + one + u"Общие\\Реквизиты"}));

    f.SetFormula(u"{GLOBAL.ORG}&\", ИНН \"&{GLOBAL.INN}"_qs);
    EXPECT_EQ(FormulaOutcome(f), u"6:ООО Ромашка, ИНН 7700000000");
    // The values are read once and kept while the formula lives.
    db.Organisation = u"Другая"_qs;
    // A new text on the same object still sees the old organisation, because the values belong to
    // the formula object and not to its text.
    f.SetFormula(u"{GLOBAL.ORG}"_qs);
    EXPECT_EQ(FormulaOutcome(f), u"6:ООО Ромашка");
    EXPECT_EQ(db.ValueReads, 1);

    // The prefix is case-sensitive, the name exact.
    for (const QString &name : {u"global.ORG"_qs, u"GLOBAL.org"_qs, u"GLOBAL."_qs, u"ORG"_qs}) {
        TTlmCustomFormula g(&db);
        g.SetFormula(u'{' + name + u'}');
        EXPECT_EQ(g.LinkError(), u"Не найдено значение по ссылке {" + name + u'}');
    }
    // Without a database the formula can still be built and parsed, but a global name ends as a
    // link error.
    TTlmCustomFormula without(nullptr);
    without.SetFormula(u"{GLOBAL.ORG}"_qs);
    EXPECT_FALSE(without.LinkError().isEmpty());
}
