/*
 * Works out what the formula editor shows and inserts, from plain texts and the function list
 * alone. The check state turns a burst of changes into one request for a check, and the check puts
 * the trimmed text into the formula and takes its error as the label. The picker filters and
 * groups the functions, while a function's description extends its call text with examples
 * calculated on the spot.
 */
#include "forms/prices/unFormulaFormRules.h"

#include "base/formulas/cuFormula.h"
#include "base/formulas/cuVariant.h"
#include "engine/services/unSearchText.h"

#include <algorithm>

const QString FormulaCheckPendingText = QStringLiteral("...");

// Answers true once per burst: of three changes before the check the first gives true and the
// others false; the first change after Check gives true again.
bool TFormulaCheckState::TextChanged()
{
    FChanged = true;
    FLabel = FormulaCheckPendingText;
    if (FPending)
        return false;
    FPending = true;
    return true;
}

const QString &TFormulaCheckState::Check(TCustomFormula &AFormula, const QString &AText)
{
    // Cleared before the formula is touched, so the next change can ask for a check even if
    // SetFormula throws. FChanged stays as it is.
    FPending = false;
    AFormula.SetFormula(FormulaTrimmedText(AText));
    FLabel = AFormula.Error();
    return FLabel;
}

QString FormulaTrimmedText(const QString &AText)
{
    qsizetype from = 0, to = AText.size();
    // Cuts spaces, tabs and line breaks, but a no-break space (U+00A0) stays. For a text of blanks
    // only, from reaches to and the result is empty.
    while (from < to && AText[from].unicode() <= 0x20)
        ++from;
    while (to > from && AText[to - 1].unicode() <= 0x20)
        --to;
    return AText.mid(from, to - from);
}

TFormulaInsertion FormulaFunctionInsertion(const TFaFunctionClass &AClass)
{
    TFormulaInsertion result;
    result.Text = AClass.Data.Name;
    result.Caret = int(result.Text.size());
    // One separator fewer than the mandatory arguments: MinArgs 3 adds "(;;)" and the caret lands
    // after the opening bracket. Without mandatory arguments the bare name goes in, with the caret
    // at its end.
    if (AClass.Kind == fmkFunction && AClass.Data.MinArgs > 0) {
        result.Text += QLatin1Char('(') +
                       QString(AClass.Data.MinArgs - 1, QLatin1Char(';')) + QLatin1Char(')');
        result.Caret += 1;
    }
    return result;
}

namespace {

QString FrmRulesLetter(int AIndex)
{
    return QString(QChar(u'A' + AIndex % 26));
}

} // namespace

QString FormulaFunctionCallText(const TFaFunctionClass &AClass)
{
    const TFaFunctionData &data = AClass.Data;
    if (AClass.Kind != fmkFunction)
        return QStringLiteral("A ") + data.Name + QStringLiteral(" B");
    QString result = data.Name;
    if (data.MaxArgs <= 0)
        return result;
    result += QStringLiteral("( ");
    QStringList mandatory;
    for (int i = 0; i < data.MinArgs; ++i)
        mandatory << FrmRulesLetter(i);
    result += mandatory.join(QStringLiteral("; "));
    if (data.MinArgs < data.MaxArgs) {
        // An open-ended function shows two sample optional letters and an ellipsis: with MinArgs 1
        // the brackets read "( A; [B; C]; ... )".
        const bool unlimited = data.MaxArgs == FaAnyArgs;
        const int optionalCount = unlimited ? 2 : data.MaxArgs - data.MinArgs;
        QStringList optional;
        for (int i = 0; i < optionalCount; ++i)
            optional << FrmRulesLetter(data.MinArgs + i);
        if (!mandatory.isEmpty())
            result += QStringLiteral("; ");
        result += QLatin1Char('[') + optional.join(QStringLiteral("; ")) + QLatin1Char(']');
        if (unlimited)
            result += QStringLiteral("; ...");
    }
    return result + QStringLiteral(" )");
}

QString FormulaFunctionDescription(const TFaFunctionClass &AClass)
{
    QString result = QStringLiteral("Функция: ") + FormulaFunctionCallText(AClass) +
                     QStringLiteral("\n\n") + AClass.Data.Description;
    for (const QString &example : AClass.Data.Examples) {
        QString value;
        // Each example runs in a formula of its own, and a failing one shows its message as the
        // result, so the description still gets built.
        try {
            TCustomFormula formula;
            formula.SetFormula(example);
            value = VarToText(formula.CalcValue());
        } catch (const Exception &e) {
            value = e.Message();
        }
        result += QStringLiteral("\n\nПример: ") + example + QStringLiteral("\nРезультат: ") +
                  value;
    }
    return result;
}

QString FormulaCategoryCaption(TFaCategory ACategory)
{
    switch (ACategory) {
    case fcNumber:
        return QStringLiteral("Числовые");
    case fcBoolean:
        return QStringLiteral("Логические");
    case fcString:
        return QStringLiteral("Текстовые");
    case fcDate:
        return QStringLiteral("Дата");
    default:
        return QStringLiteral("Общие");
    }
}

namespace {

bool FrmRulesMatches(const TFaFunctionData &AData, const QString &AFilter)
{
    if (AFilter.isEmpty())
        return true;
    const QString name = AData.Name.toLower();
    const QString description = AData.Description.toLower();
    for (const QString &form : {AFilter, TSearchText::TextToLatinKeyboardLayout(AFilter),
                                TSearchText::TextToCyrKeyboardLayout(AFilter)})
        if (name.contains(form) || description.contains(form))
            return true;
    return false;
}

} // namespace

QList<TFormulaPickerCategory> FormulaPickerCategories(const TFaFunctionList &AList,
                                                      const QString &AFilter)
{
    QList<TFormulaPickerCategory> result;
    for (TFaCategory category : {fcGeneral, fcNumber, fcBoolean, fcString, fcDate}) {
        TFormulaPickerCategory node{category, FormulaCategoryCaption(category), {}};
        for (int i = 0; i < AList.Count(); ++i) {
            const TFaFunctionClass &item = AList.Items(i);
            if (item.Kind == fmkSign)
                continue;
            // A function without categories goes under fcGeneral; one with several is listed under
            // each that matches. The category's value is its bit number in the mask.
            const TFaCategories categories =
                item.Data.Categories ? item.Data.Categories : FaCategories({fcGeneral});
            if (!(categories & (1u << category)) || !FrmRulesMatches(item.Data, AFilter))
                continue;
            // Only the address is kept, so the result is usable no longer than the items of AList.
            node.Functions.append(&item);
        }
        std::stable_sort(node.Functions.begin(), node.Functions.end(),
                         [](const TFaFunctionClass *A, const TFaFunctionClass *B) {
                             return A->Data.Name.compare(B->Data.Name, Qt::CaseInsensitive) < 0;
                         });
        if (!node.Functions.isEmpty())
            result.append(node);
    }
    return result;
}

QList<TFormulaLinkRow> FormulaLinkRows(const QStringList &ALinkNames)
{
    QList<TFormulaLinkRow> rows;
    const QChar separator(1);
    for (const QString &line : ALinkNames) {
        const QStringList parts = line.split(separator);
        const QString macro = parts.value(0);
        if (macro.isEmpty())
            continue;
        int parent = 0;
        for (qsizetype level = 2; level < parts.size(); ++level) {
            const QString &group = parts[level];
            if (group.isEmpty())
                continue;
            // Groups match only under the same parent, so equal names on different branches stay
            // separate.
            auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const TFormulaLinkRow &R) {
                return R.IsGroup && R.ParentID == parent && R.Name == group;
            });
            if (found != rows.cend()) {
                parent = found->ID;
                continue;
            }
            // IDs follow row positions, which puts a parent ahead of its children. A first link m
            // with path G1, G2 yields G1 (ID 1, parent 0), G2 (2, parent 1) and {m} (3, parent 2);
            // a later link in G1 reuses ID 1.
            rows.append({int(rows.size()) + 1, parent, true, group, QString()});
            parent = rows.last().ID;
        }
        rows.append({int(rows.size()) + 1, parent, false,
                     QLatin1Char('{') + macro + QLatin1Char('}'), parts.value(1)});
    }
    return rows;
}

namespace {

// Whether the character at AIndex lies inside a text literal.
QList<bool> FrmRulesInsideStrings(const QString &AText)
{
    QList<bool> result(AText.size(), false);
    bool inside = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        // The quotes themselves count as inside. A doubled quote closes and reopens the literal,
        // and an unclosed one marks the rest of the text.
        if (AText[i] == u'"') {
            result[i] = true;
            inside = !inside;
            continue;
        }
        result[i] = inside;
    }
    return result;
}

} // namespace

bool FormulaBracketsAtCaret(const QString &AText, int ACaret, int &ABracket, int &AMatch)
{
    const QList<bool> inside = FrmRulesInsideStrings(AText);
    auto isBracket = [&](int AIndex) {
        return AIndex >= 0 && AIndex < AText.size() && !inside[AIndex] &&
               (AText[AIndex] == u'(' || AText[AIndex] == u')');
    };
    if (isBracket(ACaret - 1))
        ABracket = ACaret - 1;
    else if (isBracket(ACaret))
        ABracket = ACaret;
    else
        return false;
    AMatch = -1;
    const bool open = AText[ABracket] == u'(';
    const int step = open ? 1 : -1;
    int depth = 0;
    for (int i = ABracket; i >= 0 && i < AText.size(); i += step) {
        if (inside[i])
            continue;
        // Adding the step makes the starting bracket count as +1 in either direction. In "(a(b))"
        // from index 5 leftwards the depth runs 1, 2, 1, 0, so the match is index 0.
        if (AText[i] == u'(')
            depth += step;
        else if (AText[i] == u')')
            depth -= step;
        if (depth == 0) {
            AMatch = i;
            break;
        }
    }
    return true;
}
