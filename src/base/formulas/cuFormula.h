#pragma once
// The formula language: small spreadsheet-like expressions with Russian
// function names, such as ЕСЛИ({X}>=18;"Взрослый";"Ребенок"), used by computed
// fields, tariffs, discounts and document templates.
//
// The text is split into tokens (bricks), parsed into a tree of expression
// nodes under the formula object, checked, its links (names in braces)
// resolved through the formula's hooks, and evaluated to a TVariant. The
// operators and functions are the classes of cuFormulaFunctions.h.
#include "base/formulas/cuVariant.h"
#include "base/knots/cuNode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TCustomFormula;

// A division by zero of the arithmetic; evaluation reports it as the formula
// error "Деление на ноль".
class EDivByZero : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDivByZero"); }
};

enum TFaBrickKind {
    fbkString,
    fbkFunction,
    fbkNumber,
    fbkCompare,
    fbkConcat,
    fbkPlusMinus,
    fbkMulDiv,
    fbkSign,
    fbkOpenBracket,
    fbkCloseBracket,
    fbkArgumentSeparator,
    fbkLink,
};

// The tokenizer: the formula text as a list of (text, kind) pairs. Text
// literals keep their quotes and links their braces.
class TFormulaBriks
{
public:
    struct TBrick {
        QString Value;
        TFaBrickKind Kind;
        int Position; // of its first character in the text
    };

    // Tokenizes AText (the list is emptied first); EFormula on a lexical error.
    void Execute(const QString &AText);
    // The index of the first token of AKind at bracket depth 0, walking from
    // AFrom to ATo (forward) or from ATo down to AFrom; -1 when none.
    int Find(int AFrom, int ATo, bool AForward, TFaBrickKind AKind) const;
    // Moves both ends inward past brackets that enclose the whole range.
    void GoInsideBrackets(int &AFrom, int &ATo) const;

    int Count() const { return int(FItems.size()); }
    TFaBrickKind Kinds(int AIndex) const { return FItems[AIndex].Kind; }
    const QString &Values(int AIndex) const { return FItems[AIndex].Value; }
    int Positions(int AIndex) const { return FItems[AIndex].Position; }

private:
    QList<TBrick> FItems;
    QList<int> FMatches; // per token: the index of its matching bracket, else -1
};

// The base of every node of a parsed formula; its subs are expressions too.
class TFaExpression : public TNode
{
public:
    virtual TVariant CalcValue() = 0;

    TFaExpression *FirstExpression() const { return static_cast<TFaExpression *>(FirstSub()); }
    TFaExpression *LastExpression() const { return static_cast<TFaExpression *>(LastSub()); }
    TFaExpression *NextExpression() const { return static_cast<TFaExpression *>(NextSibling()); }
    TFaExpression *PreviousExpression() const
    {
        return static_cast<TFaExpression *>(PreviousSibling());
    }
    // The formula this node belongs to: the nearest owner that is a formula,
    // or the node itself.
    TCustomFormula *OwnerFormula();
    // The position in the formula text of the token the node was made of; -1
    // for nodes not made by the parser.
    int TextPosition() const { return FTextPosition; }
    void SetTextPosition(int APosition) { FTextPosition = APosition; }

protected:
    // Only expressions may be subs of an expression.
    void ValidateSub(TNode *ANode, TNode *AInsertBefore) override;

private:
    int FTextPosition = -1;
};

// A literal.
class TFaStatic : public TFaExpression
{
public:
    explicit TFaStatic(TVariant AValue) : FValue(std::move(AValue)) {}
    const TVariant &Value() const { return FValue; }
    TVariant CalcValue() override { return FValue; }

private:
    TVariant FValue;
};

// A link: a name in braces whose value the formula supplies. The link object
// is whatever the formula's GetLinkByName gave for the name; it belongs to
// whoever supplied it.
class TFaLink : public TFaExpression
{
public:
    explicit TFaLink(const QString &ALinkName) : FLinkName(ALinkName) {}
    const QString &LinkName() const { return FLinkName; }
    const void *Link() const { return FLink; }
    TVariant CalcValue() override;

protected:
    bool DoProcess(NativeInt AJob, NativeInt AParam1, NativeInt AParam2) override;

private:
    QString FLinkName;
    const void *FLink = nullptr;
};

// Job codes of the tree walks over a parsed formula.
constexpr NativeInt FormulaJobCheck = 1;
constexpr NativeInt FormulaJobResolveLinks = 2;

// Builds the tree of a token list under a parent; EFormula on a syntax error.
class TFormulaParser
{
public:
    void Execute(const TFormulaBriks &ABriks, TFaExpression *AParent);

private:
    void ParseRange(int AFrom, int ATo, TFaExpression *AParent, int ADepth);
    const TFormulaBriks *FBriks = nullptr;
};

// A formula: its text, its tree (the only sub) and its errors. Links resolve
// to nothing here; descendants supply them.
class TCustomFormula : public TFaExpression
{
public:
    TCustomFormula() = default;

    const QString &Formula() const { return FFormula; }
    // Clears, stores, parses, checks and resolves the links. Never raises a
    // formula error: they are kept and shown by Error().
    void SetFormula(const QString &AFormula);
    // The parse error, else the link error, else "Не задана формула" without a
    // tree, else empty.
    QString Error() const;
    const QString &ParseError() const { return FParseError; }
    const QString &LinkError() const { return FLinkError; }
    // Where in the text the error of Error() was found (from 0); -1 when it
    // has no place.
    int ErrorPosition() const;
    // The root of the parsed tree, or nullptr.
    TFaExpression *Root() const { return FirstExpression(); }

    // Evaluates: EFormula with Error() when there is one; a division by zero
    // or a conversion error of the arithmetic becomes EFormula too.
    TVariant CalcValue() override;
    void Clear();
    // Resolves the links of the tree again; an EFormula becomes LinkError().
    void UpdateLinks();

    // Link hooks. The names a formula editor offers (one line per name);
    // the link object of a name, nullptr when unknown; the value of a link
    // object (null here).
    virtual void GetLinkNames(QStringList &AList);
    virtual const void *GetLinkByName(const QString &ALinkName);
    virtual void GetLinkValue(const void *ALink, TVariant &AValue);

private:
    QString FFormula;
    QString FParseError;
    QString FLinkError;
    int FParseErrorPosition = -1;
    int FLinkErrorPosition = -1;
};

// A formula whose links are supplied by two events, each called after the
// parent's own answer and free to replace it.
class TFormula : public TCustomFormula
{
public:
    using TGetLinkByNameEvent =
        std::function<void(TFormula *ASender, const QString &ALinkName, const void *&ALink)>;
    using TGetLinkValueEvent =
        std::function<void(TFormula *ASender, const void *ALink, TVariant &AValue)>;

    void SetOnGetLinkByName(TGetLinkByNameEvent AEvent) { FOnGetLinkByName = std::move(AEvent); }
    void SetOnGetLinkValue(TGetLinkValueEvent AEvent) { FOnGetLinkValue = std::move(AEvent); }

    const void *GetLinkByName(const QString &ALinkName) override;
    void GetLinkValue(const void *ALink, TVariant &AValue) override;

private:
    TGetLinkByNameEvent FOnGetLinkByName;
    TGetLinkValueEvent FOnGetLinkValue;
};

// One general macro of a database as formulas see it.
struct TFormulaGlobalMacro {
    QString Name;
    QString Description;
    QString DescriptionPath;
    QString Value; // the plain value text
};

// What a formula of a database needs from the database: its general macros.
// The database object (through the macro language) implements it.
class IFormulaDataBase
{
public:
    virtual ~IFormulaDataBase() = default;
    // The general macros a formula may name, for the editor's list: those
    // defined for the general target that are neither deprecated nor backed
    // by a value object (Name, Description, DescriptionPath).
    virtual QList<TFormulaGlobalMacro> GeneralMacroDefinitions() = 0;
    // The general macros with their plain values (Name, Value).
    virtual QList<TFormulaGlobalMacro> GeneralMacroValues() = 0;
};

// A formula of a database: "GLOBAL." + a macro name links to that general
// macro of the database, whose value text is the link's value. The macro
// values are read on the first such link and kept until the formula is freed.
class TTlmCustomFormula : public TCustomFormula
{
public:
    explicit TTlmCustomFormula(IFormulaDataBase *ADataBase) : FDataBase(ADataBase) {}

    IFormulaDataBase *DataBase() const { return FDataBase; }

    // Adds "GLOBAL." + name + #1 + description + #1 + description path.
    void GetLinkNames(QStringList &AList) override;
    const void *GetLinkByName(const QString &ALinkName) override;
    void GetLinkValue(const void *ALink, TVariant &AValue) override;

private:
    IFormulaDataBase *FDataBase;
    std::optional<QList<TFormulaGlobalMacro>> FGlobalValues;
};

// The formula error text of a division by zero.
QString FormulaDivisionByZeroText();

// The deepest nesting of a formula's tree; deeper formulas are refused with a
// parse error, so that parsing, evaluating and freeing never exhaust the stack.
constexpr int FormulaMaxDepth = 400;
// The longest text a formula function may build (UTF-16 units).
constexpr qsizetype FormulaMaxTextLength = 1024 * 1024;
