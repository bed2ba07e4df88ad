#pragma once
// The formula editor's rules without its windows: the check state behind the
// label under the editor, the text a function is inserted as, the function
// picker's list and descriptions, and the tree of links offered for insertion.
#include "base/formulas/cuFormulaFunctions.h"

#include <QList>
#include <QString>
#include <QStringList>

class TCustomFormula;

// The delay of the check after the first change of a burst, in ms.
constexpr int FormulaCheckDelay = 550;
extern const QString FormulaCheckPendingText; // "..."

// The label under the editor: "..." from a change until the check, which
// shows the formula's error (empty for a valid formula).
class TFormulaCheckState
{
public:
    // A change of the text: answers whether a check must be asked for (none
    // is pending yet).
    bool TextChanged();
    // The check: the formula takes the trimmed text; answers the label.
    const QString &Check(TCustomFormula &AFormula, const QString &AText);
    bool Pending() const { return FPending; }
    bool Changed() const { return FChanged; }
    void ClearChanged() { FChanged = false; }
    const QString &Label() const { return FLabel; }

private:
    bool FPending = false;
    bool FChanged = false;
    QString FLabel;
};

// The formula text as applied: without blanks and control characters at
// either end.
QString FormulaTrimmedText(const QString &AText);

// A function inserted into the editor: the text, and where the caret goes
// (from the start of the text).
struct TFormulaInsertion {
    QString Text;
    int Caret = 0;
};
TFormulaInsertion FormulaFunctionInsertion(const TFaFunctionClass &AClass);

// "Функция: " with the call form, an empty line and the description, then
// each example with its result (or the engine's error).
QString FormulaFunctionDescription(const TFaFunctionClass &AClass);
// The call form alone: "ЕСЛИ( A; B; [C] )", "A + B", or the name.
QString FormulaFunctionCallText(const TFaFunctionClass &AClass);

// The function picker's categories in their order, each with its functions
// (sorted by name without regard to case); empty categories are left out.
struct TFormulaPickerCategory {
    TFaCategory Category;
    QString Caption;
    QList<const TFaFunctionClass *> Functions;
};
// AFilter is the lower-cased search text; a function stays when its
// lower-cased name or description contains it as typed or retyped in the
// other keyboard layout.
QList<TFormulaPickerCategory> FormulaPickerCategories(const TFaFunctionList &AList,
                                                      const QString &AFilter);
QString FormulaCategoryCaption(TFaCategory ACategory);

// One row of the links tree: groups by path, links under their last group.
struct TFormulaLinkRow {
    int ID = 0;       // from 1
    int ParentID = 0; // 0 at the top
    bool IsGroup = false;
    QString Name; // the group's name, or the text a link inserts: "{" + macro + "}"
    QString Description;
};
// From the formula's link names: macro #1 caption #1 group path (levels
// separated by #1).
QList<TFormulaLinkRow> FormulaLinkRows(const QStringList &ALinkNames);

// The bracket the editor marks at the caret: the character before the caret
// first, then the one at it, when it is "(" or ")"; AMatch is its partner
// (brackets inside text literals do not count), -1 when unmatched. False
// when neither character is a bracket.
bool FormulaBracketsAtCaret(const QString &AText, int ACaret, int &ABracket, int &AMatch);
