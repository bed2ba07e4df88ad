#pragma once
// The operators and built-in functions of the formula language: node classes
// derived from TFaFunction, described by TFaFunctionData and registered once in
// the global registry FormulaFunctions(), which the parser and the
// function picker of the formula editor read.
#include "base/formulas/cuFormula.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <climits>
#include <initializer_list>

enum TFaCategory : quint8 { fcGeneral, fcNumber, fcBoolean, fcString, fcDate };
// A set of TFaCategory: bit n stands for the category n.
using TFaCategories = quint8;

constexpr TFaCategories FaCategories(std::initializer_list<TFaCategory> ACategories)
{
    TFaCategories result = 0;
    for (TFaCategory c : ACategories)
        result |= TFaCategories(1u << c);
    return result;
}

// Any number of arguments.
constexpr int FaAnyArgs = INT_MAX;

struct TFaFunctionData {
    TFaCategories Categories = 0;
    QString Name; // as written in formulas; operators use their symbol
    QString Description;
    int MinArgs = 0;
    int MaxArgs = 0;
    QStringList Examples;
};

enum TFaMethodKind { fmkCompare, fmkConcat, fmkPlusMinus, fmkMulDiv, fmkSign, fmkFunction };

// An operator or function node; its arguments are its subs, in order.
class TFaFunction : public TFaExpression
{
public:
    // A check of one argument during the formula's check job; nothing here.
    virtual void CheckArgument(int AIndex, TFaExpression *AArgument) {}
    // The class's description: cleared here.
    virtual void GetData(TFaFunctionData &AData) const { AData = TFaFunctionData(); }
    virtual TFaMethodKind GetKind() const { return fmkFunction; }

    int ArgCount() const { return int(SubCount()); }
    TFaExpression *Arg(int AIndex) const;
    TVariant ArgValue(int AIndex) const { return Arg(AIndex)->CalcValue(); }
    // The argument's value through FaVarToFloat, FaVarToInt, FaVarToStr and
    // FaVarToBool.
    double X(int AIndex) const { return FaVarToFloat(ArgValue(AIndex)); }
    int I(int AIndex) const { return FaVarToInt(ArgValue(AIndex)); }
    QString T(int AIndex) const { return FaVarToStr(ArgValue(AIndex)); }
    bool B(int AIndex) const { return FaVarToBool(ArgValue(AIndex)); }

protected:
    // The check job: the argument count against the data, then CheckArgument.
    bool DoProcess(NativeInt AJob, NativeInt AParam1, NativeInt AParam2) override;
};

// One registered class: its name, description, kind and factory.
struct TFaFunctionClass {
    QString ClassName;
    TFaFunctionData Data;
    TFaMethodKind Kind = fmkFunction;
    TFaFunction *(*Create)() = nullptr;
};

class TFaFunctionList
{
public:
    void Register(const QString &AClassName, TFaFunction *(*ACreate)());
    template <class T> void Register(const QString &AClassName)
    {
        Register(AClassName, []() -> TFaFunction * { return new T; });
    }
    // The first class of the name whose kind is fmkSign exactly when
    // AIsSign; names compare ignoring the case of Latin A to Z only.
    const TFaFunctionClass *Find(const QString &AName, bool AIsSign) const;
    int Count() const { return int(FItems.size()); }
    const TFaFunctionClass &Items(int AIndex) const { return FItems[AIndex]; }

private:
    QList<TFaFunctionClass> FItems;
};

// Registers a class under its own name.
#define FA_REGISTER(AList, AClass) (AList).Register<AClass>(QStringLiteral(#AClass))

// The registry of every operator and function, filled on first use.
const TFaFunctionList &FormulaFunctions();

// Registration of the three groups, in the registry's fixed order.
void RegisterFormulaNumberFunctions(TFaFunctionList &AList);
void RegisterFormulaTextFunctions(TFaFunctionList &AList);
void RegisterFormulaDateFunctions(TFaFunctionList &AList);

// Raises EFormula when a text of ALength would exceed FormulaMaxTextLength.
void CheckFormulaTextLength(qint64 ALength);
// A whole-number result: a 32-bit integer when it fits, else a 64-bit one;
// EConvertError beyond that or for NaN.
TVariant FormulaWholeNumber(double AValue);
