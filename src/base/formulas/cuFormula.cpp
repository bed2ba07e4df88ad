/*
 * Turns the text of a formula into a tree of expression nodes and evaluates it. SetFormula runs
 * the stages in order: TFormulaBriks cuts the text into tokens and pairs the brackets,
 * TFormulaParser splits the token range recursively at its loosest operator, and two walks over
 * the tree then check the nodes and resolve the links. Failures in these stages travel as EFormula
 * with a text position and are stored in the formula, where CalcValue finds them before it touches
 * the tree. Link names and values come through the virtual hooks GetLinkByName and GetLinkValue,
 * which the formula classes at the end override.
 */
#include "base/formulas/cuFormula.h"

#include "base/formulas/cuFormulaFunctions.h"
#include "base/values/cuLocalization.h"

namespace
{

constexpr TLocalizedString sNoStringEnd{u"The closing quote of a text is missing",
                                        u"Не найден символ окончания строки"};
constexpr TLocalizedString sNoLinkEnd{u"The closing brace of a link is missing: }",
                                      u"Не найден символ окончания ссылки: }"};
constexpr TLocalizedString sTooManyClosing{u"More closing brackets than opening ones",
                                           u"Закрывающих скобок больше, чем открывающих"};
constexpr TLocalizedString sUnexpectedChar{u"Unexpected character: %1", u"Неожиданный символ: %1"};
constexpr TLocalizedString sTooManyOpening{u"More opening brackets than closing ones",
                                           u"Открывающих скобок больше, чем закрывающих"};
constexpr TLocalizedString sBadStructure{u"The structure of the formula is broken",
                                         u"Нарушена структура формулы"};
constexpr TLocalizedString sUnknownFunction{u"Unknown function %1", u"Неизвестная функция %1"};
constexpr TLocalizedString sNoArgument{u"An argument is missing", u"Отсутствует аргумент"};
constexpr TLocalizedString sNoLeftArgument{u"The left argument of the function %1 is missing",
                                           u"Отсутствует левый аргумент для функции %1"};
constexpr TLocalizedString sNoRightArgument{u"The right argument of the function %1 is missing",
                                            u"Отсутствует правый аргумент для функции %1"};
constexpr TLocalizedString sNoLinkName{u"The link is not given", u"Не задана ссылка"};
constexpr TLocalizedString sLinkNotFound{u"No value found for the link {%1}",
                                         u"Не найдено значение по ссылке {%1}"};
constexpr TLocalizedString sNoFormula{u"The formula is not given", u"Не задана формула"};
constexpr TLocalizedString sDivisionByZero{u"Division by zero", u"Деление на ноль"};
constexpr TLocalizedString sConversionError{u"Type conversion error: ",
                                            u"Ошибка преобразования типов: "};
constexpr TLocalizedString sTooDeep{u"The formula is nested too deeply",
                                    u"Слишком большая вложенность формулы"};

[[noreturn]] void FormulaFail(qsizetype APosition, const TLocalizedString &AText)
{
    throw EFormula(LoadLocalizedString(AText), int(APosition));
}

[[noreturn]] void FormulaFail(qsizetype APosition, const TLocalizedString &AText, const QString &AArg)
{
    throw EFormula(FormatLocalizedString(AText, {AArg}), int(APosition));
}

// Letters of any script count, so Cyrillic function names are read as identifiers. Digits are not
// accepted here; the tokenizer allows them after the first character.
bool IsIdentifierStart(QChar c)
{
    return c == u'_' || c.isLetter();
}

// ASCII digits only: QChar::isDigit would also accept digits of other scripts.
bool FormulaIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The value of a text literal: without its outer quotes, doubled quotes single.
QString UnquoteText(const QString &AToken)
{
    // The tokenizer passes on a text only with both quotes, so the token has at least two
    // characters. The six characters "a""b" give a"b, and a bare pair of quotes gives the empty
    // text.
    return AToken.mid(1, AToken.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

} // namespace

// ---------------------------------------------------------------- tokenizer

void TFormulaBriks::Execute(const QString &AText)
{
    FItems.clear();
    FMatches.clear();
    // Holds token indices, not text positions; its size equals depth as long as no error is
    // raised.
    QList<int> open; // indices of the brackets not closed yet
    int depth = 0;
    const qsizetype n = AText.size();
    qsizetype i = 0;
    // Captures i by reference and records it as the token's position, so each branch must call add
    // before it advances i. FItems and FMatches grow together and share their indices.
    auto add = [this, &i](QString AValue, TFaBrickKind AKind) {
        FItems.append({std::move(AValue), AKind, int(i)});
        FMatches.append(-1);
    };
    while (i < n) {
        const QChar c = AText[i];
        if (IsIdentifierStart(c)) {
            qsizetype j = i + 1;
            while (j < n && (IsIdentifierStart(AText[j]) || FormulaIsDigit(AText[j])))
                ++j;
            add(AText.mid(i, j - i), fbkFunction);
            i = j;
        } else if (c.unicode() >= 1 && c.unicode() <= 32) {
            // Blanks and control characters separate tokens. Character 0 and the no-break space
            // (160) are not covered and end as unexpected characters.
            ++i;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    FormulaFail(i, sNoStringEnd);
                if (AText[j] == u'"') {
                    // A doubled quote stays inside the text and is skipped as a pair; a single one
                    // ends it. The doubling is undone later by UnquoteText.
                    if (j + 1 < n && AText[j + 1] == u'"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            add(AText.mid(i, j - i + 1), fbkString);
            i = j + 1;
        } else if (c == u'&') {
            add(QString(c), fbkConcat);
            ++i;
        } else if (c == u'(') {
            ++depth;
            open.append(int(FItems.size()));
            add(QString(c), fbkOpenBracket);
            ++i;
        } else if (c == u')') {
            // Must come before takeLast, which needs a non-empty list. In "1)" the depth falls to
            // -1 and the formula is refused here.
            if (--depth < 0)
                FormulaFail(i, sTooManyClosing);
            const int opening = open.takeLast();
            // The closing bracket is about to be appended, so the current size is its index. In
            // "(1)" token 0 gets match 2, and after add token 2 gets match 0.
            FMatches[opening] = int(FItems.size());
            add(QString(c), fbkCloseBracket);
            FMatches.last() = opening;
            ++i;
        } else if (c == u'*' || c == u'/') {
            add(QString(c), fbkMulDiv);
            ++i;
        } else if (c == u'+' || c == u'-') {
            // A plus or minus is binary only directly after something that can end an operand. In
            // "2-3" it follows a number and is binary; in "2*-3", after an opening bracket or at
            // the start of the text it is a sign.
            bool operand = false;
            if (!FItems.isEmpty()) {
                switch (FItems.last().Kind) {
                case fbkString:
                case fbkFunction:
                case fbkNumber:
                case fbkCloseBracket:
                case fbkLink:
                    operand = true;
                    break;
                default:
                    break;
                }
            }
            add(QString(c), operand ? fbkPlusMinus : fbkSign);
            ++i;
        } else if (FormulaIsDigit(c)) {
            qsizetype j = i + 1;
            // Takes any number of dots, so 1.2.3 stays one token and the parser can refuse it as a
            // whole.
            while (j < n && (FormulaIsDigit(AText[j]) || AText[j] == u'.'))
                ++j;
            add(AText.mid(i, j - i), fbkNumber);
            i = j;
        } else if (c == u';') {
            add(QString(c), fbkArgumentSeparator);
            ++i;
        } else if (c == u'<' || c == u'=' || c == u'>') {
            qsizetype j = i + 1;
            // A run of these characters is one token, so >= and <> need no special case. A run
            // that names no operator is refused by the function lookup in ParseRange.
            while (j < n && (AText[j] == u'<' || AText[j] == u'=' || AText[j] == u'>'))
                ++j;
            add(AText.mid(i, j - i), fbkCompare);
            i = j;
        } else if (c == u'{') {
            // The link ends at the first closing brace, whatever stands before it, including
            // quotes, brackets and semicolons. An empty link {} passes here and is refused by the
            // check walk.
            const qsizetype j = AText.indexOf(u'}', i + 1);
            if (j < 0)
                FormulaFail(i, sNoLinkEnd);
            add(AText.mid(i, j - i + 1), fbkLink);
            i = j + 1;
        } else {
            FormulaFail(i, sUnexpectedChar, QString(c));
        }
    }
    // Reports the outermost bracket left open: for "(1+(2" that is position 0, not 3.
    if (depth > 0)
        FormulaFail(FItems[open.first()].Position, sTooManyOpening);
}

// The range must be balanced for the depth to be meaningful. Walking backward the depth goes
// negative inside brackets and returns to 0 at the opening one, so the same test serves both
// directions.
int TFormulaBriks::Find(int AFrom, int ATo, bool AForward, TFaBrickKind AKind) const
{
    int depth = 0;
    const int step = AForward ? 1 : -1;
    for (int i = AForward ? AFrom : ATo; AForward ? i <= ATo : i >= AFrom; i += step) {
        const TFaBrickKind kind = FItems[i].Kind;
        if (depth == 0 && kind == AKind)
            return i;
        if (kind == fbkOpenBracket)
            ++depth;
        else if (kind == fbkCloseBracket)
            --depth;
    }
    return -1;
}

// Comparing the match with ATo keeps "(1)+(2)" intact: its first bracket closes at token 2, not at
// 6. "((1+2))" shrinks from 0..6 to 2..4. For "()" the ends cross, giving AFrom 1 and ATo 0, which
// ParseRange has to expect.
void TFormulaBriks::GoInsideBrackets(int &AFrom, int &ATo) const
{
    // The bracket opened at AFrom must close exactly at ATo.
    while (AFrom < ATo && FItems[AFrom].Kind == fbkOpenBracket && FMatches[AFrom] == ATo) {
        ++AFrom;
        --ATo;
    }
}

// ---------------------------------------------------------------- nodes

TCustomFormula *TFaExpression::OwnerFormula()
{
    return FindSelfOrOwnerByClassType<TCustomFormula>();
}

// FirstExpression and its sibling accessors use static_cast and rely on this check. The exception
// keeps the rule where Q_ASSERT is compiled out.
void TFaExpression::ValidateSub(TNode *ANode, TNode *AInsertBefore)
{
    Q_ASSERT(dynamic_cast<TFaExpression *>(ANode));
    if (!dynamic_cast<TFaExpression *>(ANode))
        throw Exception(QStringLiteral("Only expressions may be subs of an expression"));
}

// Without an owning formula, or when the hook leaves the value alone, the result is a default
// TVariant.
TVariant TFaLink::CalcValue()
{
    TVariant value;
    if (TCustomFormula *formula = OwnerFormula())
        formula->GetLinkValue(FLink, value);
    return value;
}

// Serves both tree walks of SetFormula; a failure is thrown with the link's own text position.
// Resolving stores the bare pointer, so the object behind it must live until the links are
// resolved again or the tree is dropped.
bool TFaLink::DoProcess(NativeInt AJob, NativeInt AParam1, NativeInt AParam2)
{
    if (AJob == FormulaJobCheck) {
        if (FLinkName.isEmpty())
            FormulaFail(TextPosition(), sNoLinkName);
        return true;
    }
    if (AJob == FormulaJobResolveLinks) {
        TCustomFormula *formula = OwnerFormula();
        FLink = formula ? formula->GetLinkByName(FLinkName) : nullptr;
        if (!FLink)
            FormulaFail(TextPosition(), sLinkNotFound, FLinkName);
        return true;
    }
    return TFaExpression::DoProcess(AJob, AParam1, AParam2);
}

// ---------------------------------------------------------------- parser

void TFormulaParser::Execute(const TFormulaBriks &ABriks, TFaExpression *AParent)
{
    FBriks = &ABriks;
    // Drops the pointer to the caller's token list also when ParseRange throws, so that it never
    // outlives that list.
    struct Reset {
        const TFormulaBriks *&Briks;
        ~Reset() { Briks = nullptr; }
    } reset{FBriks};
    if (ABriks.Count() > 0)
        ParseRange(0, ABriks.Count() - 1, AParent, 1);
}

// Builds the node for tokens AFrom..ATo under AParent and recurses into its operands. Enclosing
// brackets cost no depth, but chains do: the left operand of 1+1+1 is parsed one level deeper, so
// a plain sum may have 399 plus signs and is refused at 400.
void TFormulaParser::ParseRange(int AFrom, int ATo, TFaExpression *AParent, int ADepth)
{
    const TFormulaBriks &b = *FBriks;
    if (ADepth > FormulaMaxDepth)
        FormulaFail(b.Positions(AFrom), sTooDeep);
    b.GoInsideBrackets(AFrom, ATo);

    int op = -1;
    // Ordered from loosest to tightest binding, since the operator found first becomes the root of
    // the range. In 1+2*3 the plus is taken first and the product becomes its right operand.
    for (TFaBrickKind kind :
         {fbkCompare, fbkConcat, fbkPlusMinus, fbkMulDiv, fbkSign, fbkFunction}) {
        // Searching from the right makes operators of one kind left-associative: 10-2-3 splits at
        // the second minus and gives (10-2)-3 = 5.
        op = b.Find(AFrom, ATo, false, kind);
        if (op >= 0)
            break;
    }

    if (op < 0) {
        // Several tokens, or none left inside "()".
        if (AFrom != ATo)
            FormulaFail(b.Positions(AFrom < ATo ? AFrom + 1 : ATo + 1), sBadStructure);
        // Here the range is exactly one token, with no operator or function in it.
        const QString &value = b.Values(AFrom);
        TFaExpression *node = nullptr;
        switch (b.Kinds(AFrom)) {
        case fbkString:
            node = new TFaStatic(UnquoteText(value));
            break;
        case fbkNumber: {
            double number = 0;
            // A literal such as 1.2.3 is a parse error of its own.
            if (!TryTextToFloatStrict(value, QLatin1Char('.'), number))
                throw EFormula(FaNotANumberText(value), b.Positions(AFrom));
            node = new TFaStatic(number);
            break;
        }
        case fbkLink:
            node = new TFaLink(value.mid(1, value.size() - 2));
            break;
        default:
            FormulaFail(b.Positions(AFrom), sBadStructure);
        }
        node->SetTextPosition(b.Positions(AFrom));
        // From here on the tree owns the node.
        node->SetOwner(AParent);
        return;
    }

    const QString &name = b.Values(op);
    // The sign and the binary operator share the same text, so the flag tells the lookup which of
    // the two is meant.
    const TFaFunctionClass *cls = FormulaFunctions().Find(name, b.Kinds(op) == fbkSign);
    const int at = b.Positions(op);
    if (!cls)
        FormulaFail(at, sUnknownFunction, name);
    TFaFunction *node = cls->Create();
    node->SetTextPosition(at);
    // Attached before the operands are parsed: if one of them throws, the node already belongs to
    // the tree and is freed with it.
    node->SetOwner(AParent);
    switch (cls->Kind) {
    case fmkSign:
        // A sign has no left operand, so it must be the first token of its range and have
        // something after it.
        if (op != AFrom || op == ATo)
            FormulaFail(at, sNoArgument);
        ParseRange(op + 1, ATo, node, ADepth + 1);
        break;
    case fmkCompare:
    case fmkConcat:
    case fmkPlusMinus:
    case fmkMulDiv:
        // The two tests also keep the recursive calls from getting an empty range.
        if (op == AFrom)
            FormulaFail(at, sNoLeftArgument, name);
        if (op == ATo)
            FormulaFail(at, sNoRightArgument, name);
        ParseRange(AFrom, op - 1, node, ADepth + 1);
        ParseRange(op + 1, ATo, node, ADepth + 1);
        break;
    case fmkFunction: {
        // The name must lead its range. In "F(1)G(2)" the search from the right finds G behind
        // other tokens, and the formula is refused.
        if (op != AFrom)
            FormulaFail(at, sBadStructure);
        // A name without brackets becomes a node without arguments. The number of arguments is not
        // checked in the parser.
        if (ATo == AFrom)
            break;
        if (b.Kinds(AFrom + 1) != fbkOpenBracket)
            FormulaFail(b.Positions(AFrom + 1), sBadStructure);
        if (ATo < AFrom + 2 || b.Kinds(ATo) != fbkCloseBracket)
            FormulaFail(b.Positions(ATo), sBadStructure);
        // Skips the name and the opening bracket. F(1;2) has tokens 0..5, so the arguments lie in
        // 2..4 and the separator at 3 splits them into 2..2 and 4..4. For F() start is 2 and last
        // is 1, and the loop does not run.
        int start = AFrom + 2;
        const int last = ATo - 1;
        while (start <= last) {
            // Only separators at depth 0 of this call count; those of nested calls are handled
            // when their own range is parsed.
            const int separator = b.Find(start, last, true, fbkArgumentSeparator);
            if (separator < 0) {
                ParseRange(start, last, node, ADepth + 1);
                break;
            }
            if (separator == start)
                FormulaFail(b.Positions(separator), sBadStructure);
            ParseRange(start, separator - 1, node, ADepth + 1);
            start = separator + 1;
        }
        break;
    }
    }
}

// ---------------------------------------------------------------- formulas

void TCustomFormula::SetFormula(const QString &AFormula)
{
    // An unchanged text is not parsed again and its links are not resolved again; UpdateLinks does
    // that. The test also covers passing the formula's own Formula(), a reference to the string
    // that Clear empties.
    if (AFormula == FFormula)
        return;
    Clear();
    FFormula = AFormula;
    try {
        TFormulaBriks briks;
        briks.Execute(FFormula);
        TFormulaParser().Execute(briks, this);
        ProcessSelfAndSub(FormulaJobCheck, 0, 0, true);
    } catch (const EFormula &e) {
        // The nodes built before the error stay in the tree, so Root() may be set although the
        // formula is invalid. Callers must go by Error().
        FParseError = e.Message();
        FParseErrorPosition = e.Position();
    }
    UpdateLinks();
}

QString TCustomFormula::Error() const
{
    if (!FParseError.isEmpty())
        return FParseError;
    if (!FLinkError.isEmpty())
        return FLinkError;
    if (!Root())
        return LoadLocalizedString(sNoFormula);
    return QString();
}

int TCustomFormula::ErrorPosition() const
{
    if (!FParseError.isEmpty())
        return FParseErrorPosition;
    if (!FLinkError.isEmpty())
        return FLinkErrorPosition;
    return -1;
}

TVariant TCustomFormula::CalcValue()
{
    const QString error = Error();
    // An empty Error() also means that a root exists, so Root() needs no test below. An EFormula
    // raised during evaluation passes through the handlers unchanged.
    if (!error.isEmpty())
        throw EFormula(error, ErrorPosition());
    try {
        return Root()->CalcValue();
    } catch (const EDivByZero &) {
        throw EFormula(FormulaDivisionByZeroText());
    } catch (const EConvertError &e) {
        throw EFormula(LoadLocalizedString(sConversionError) + e.Message());
    }
}

QString FormulaDivisionByZeroText()
{
    return LoadLocalizedString(sDivisionByZero);
}

void TCustomFormula::Clear()
{
    FFormula.clear();
    FParseError.clear();
    FLinkError.clear();
    FParseErrorPosition = -1;
    FLinkErrorPosition = -1;
    ClearSub();
}

// Needed whenever the answers of GetLinkByName may have changed. The first link that fails ends
// the walk, and the links not reached may keep earlier objects; the stored error then stops
// CalcValue from using them.
void TCustomFormula::UpdateLinks()
{
    FLinkError.clear();
    FLinkErrorPosition = -1;
    try {
        ProcessSelfAndSub(FormulaJobResolveLinks, 0, 0, true);
    } catch (const EFormula &e) {
        FLinkError = e.Message();
        FLinkErrorPosition = e.Position();
    }
}

void TCustomFormula::GetLinkNames(QStringList &AList) {}

const void *TCustomFormula::GetLinkByName(const QString &ALinkName)
{
    return nullptr;
}

void TCustomFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    AValue = TVariant();
}

// Called while links are resolved, not during evaluation. An event set after SetFormula therefore
// takes effect only with the next UpdateLinks or a new text.
const void *TFormula::GetLinkByName(const QString &ALinkName)
{
    const void *link = TCustomFormula::GetLinkByName(ALinkName);
    if (FOnGetLinkByName)
        FOnGetLinkByName(this, ALinkName, link);
    return link;
}

void TFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    TCustomFormula::GetLinkValue(ALink, AValue);
    if (FOnGetLinkValue)
        FOnGetLinkValue(this, ALink, AValue);
}

namespace
{
const QString kGlobalPrefix = QStringLiteral("GLOBAL.");
}

void TTlmCustomFormula::GetLinkNames(QStringList &AList)
{
    TCustomFormula::GetLinkNames(AList);
    if (!FDataBase)
        return;
    // Character code 1 separates the three fields of a line, so names and descriptions may contain
    // ordinary punctuation.
    const QChar separator(1);
    for (const TFormulaGlobalMacro &m : FDataBase->GeneralMacroDefinitions())
        AList.append(kGlobalPrefix + m.Name + separator + m.Description + separator +
                     m.DescriptionPath);
}

const void *TTlmCustomFormula::GetLinkByName(const QString &ALinkName)
{
    // The prefix is compared with regard to case. Other names go to the base class, which knows
    // none.
    if (!ALinkName.startsWith(kGlobalPrefix))
        return TCustomFormula::GetLinkByName(ALinkName);
    if (!FDataBase)
        return nullptr;
    // The optional tells "not read yet" from "read and empty", so a database without macros is
    // asked only once.
    if (!FGlobalValues)
        FGlobalValues = FDataBase->GeneralMacroValues();
    const QStringView name = QStringView(ALinkName).mid(kGlobalPrefix.size());
    for (const TFormulaGlobalMacro &m : *FGlobalValues)
        if (m.Name == name)
            return &m;
    return nullptr;
}

void TTlmCustomFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    if (FGlobalValues) {
        // Looks for the link by address instead of casting it, because ALink may be an object of
        // another kind supplied by a descendant. A pointer not in the list falls through to the
        // base class and gives a null value.
        for (const TFormulaGlobalMacro &m : *FGlobalValues) {
            if (&m == ALink) {
                AValue = TVariant(m.Value);
                return;
            }
        }
    }
    TCustomFormula::GetLinkValue(ALink, AValue);
}
