// Replacing the macros of a set in a text: condition blocks, row conditions
// and blocks of rows in HTML, then the macros in the order they were added.
#include "engine/tables/unMacros.h"

#include "base/files/cuFileUtils.h"
#include "base/formulas/cuVariant.h"
#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"

namespace
{

const QString kMacIf = MacroIfMarker;
const QString kMacElse = QStringLiteral("{ИНАЧЕ}");
const QString kMacEndIf = QStringLiteral("{КОНЕЦЕСЛИ}");
const QString kMacRowIf = MacroRowIfMarker;
const QString kMacClose = MacroCloseMarker;
// Left open, so that a row tag with attributes is found as well.
const QString kMacRowStart = QStringLiteral("<tr");
const QString kMacRowEnd = QStringLiteral("</tr>");
// Blocks of one row source expanded in one text, at most.
constexpr int kMacMaxBlocks = 1002;
// Condition blocks resolved in one text, at most.
constexpr int kMacMaxConditions = 16;

// A condition as written in HTML: "&lt;" and "&gt;" are the operators.
QString MacConditionText(QString AText)
{
    // Only these two entities are turned back; others reach the formula as written.
    // ProcessConditions applies this to plain text too.
    AText.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    AText.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return AText;
}

} // namespace

const void *TTlmMacrosFormula::GetLinkByName(const QString &ALinkName)
{
    // The link is the macro itself, so it is good only as long as the set keeps that macro.
    return FMacros ? FMacros->Find(ALinkName) : nullptr;
}

void TTlmMacrosFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    // The const goes because Value changes the macro when it reads a record on first use.
    auto *macro = static_cast<TMacro *>(const_cast<void *>(ALink));
    if (!macro || macro->ValueObject()) {
        AValue = TVariant();
        return;
    }
    const QString value = macro->Value();
    AValue = value.isEmpty() ? TVariant() : TVariant(value);
}

bool TMacros::IsTrueCondition(const QString &AFormula)
{
    TTlmMacrosFormula formula(this);
    formula.SetFormula(AFormula);
    // A faulty formula shows in Error() after SetFormula and counts as false before anything is
    // calculated.
    if (const QString error = formula.Error(); !error.isEmpty()) {
        LogError(error);
        return false;
    }
    try {
        // Only EFormula turns into false here. Other standard exceptions are logged and raised
        // again, which also ends the replacement that asked for the condition.
        return FaVarToBool(formula.CalcValue());
    } catch (const EFormula &E) {
        LogErrorEx(QStringLiteral("Macros.IsTrueCondition"), E);
        return false;
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("Macros.IsTrueCondition"), E);
        throw;
    }
}

void TMacros::ProcessConditions(const TMacrosConditionsFindTextProc &AFind,
                                const TMacrosConditionsGetTextProc &AGet,
                                const TMacrosConditionsDeleteTextProc &ADelete)
{
    // Every round searches from the start, since the deletions have moved the positions and the
    // resolved block is gone. Of 20 blocks the last four stay in the text as written.
    for (int n = 0; n < kMacMaxConditions; ++n) {
        const int ifPos = AFind(0, kMacIf);
        if (ifPos < 0)
            return;
        // The condition ends at the first ")}", so it cannot contain that pair of characters
        // itself.
        const int close = AFind(ifPos, kMacClose);
        // A malformed block ends the whole run, and it and the blocks behind it stay in the text.
        // Going on would find the same marker again.
        if (close <= ifPos)
            return;
        const QString condition = AGet(ifPos + int(kMacIf.size()), close);
        if (condition.isEmpty())
            return;
        int elsePos = AFind(close, kMacElse);
        // An "{ИНАЧЕ}" after this block's end belongs to a later block.
        if (elsePos >= 0) {
            // Without this test a block lacking its own "{ИНАЧЕ}" would take that of the next
            // block and use up that block's end marker.
            const int firstEnd = AFind(close, kMacEndIf);
            if (firstEnd >= 0 && firstEnd < elsePos)
                elsePos = -1;
        }
        // Without an else part elsePos is -1, and the search for the end starts at close.
        const int from = std::max(close, elsePos);
        const int end = AFind(from, kMacEndIf);
        if (end < from)
            return;
        const int endAfter = end + int(kMacEndIf.size());
        if (IsTrueCondition(MacConditionText(condition))) {
            // The rear part is deleted first, so the front positions still hold. In
            // "{ЕСЛИ(1=1)}A{ИНАЧЕ}B{КОНЕЦЕСЛИ}" elsePos is 12, end 20 and endAfter 31: deleting 12
            // to 31 and then 0 to 11 leaves "A".
            ADelete(elsePos >= 0 ? elsePos : end, endAfter);
            ADelete(ifPos, close + int(kMacClose.size()));
        } else if (elsePos >= 0) {
            // For a false condition the same text loses 20 to 31 and then 0 to 19, which leaves
            // "B".
            ADelete(end, endAfter);
            ADelete(ifPos, elsePos + int(kMacElse.size()));
        } else {
            ADelete(ifPos, endAfter);
        }
    }
}

QString TMacros::ReplaceMacrosInText(const QString &AText, const TReplaceMacrosValueProc &AProc)
{
    LogInfo(QStringLiteral("ReplaceMacrosInText"));
    return ReplaceMacrosEx(AText, false, AProc);
}

QString TMacros::ReplaceMacrosInHTML(const QString &AText, const TReplaceMacrosValueProc &AProc)
{
    LogInfo(QStringLiteral("ReplaceMacrosInHTML"));
    return ReplaceMacrosEx(AText, true, AProc);
}

namespace
{

// Row conditions of HTML: a true one leaves its row without the marker, a
// false one removes the table row that holds it.
void MacProcessRowConditions(TMacros *AMacros, QString &AText)
{
    while (true) {
        // Searching from the start is enough: each pass that goes on has removed the marker, alone
        // or with its row, so the text shrinks and the loop ends.
        const int m = AText.indexOf(kMacRowIf);
        if (m < 0)
            return;
        const int close = AText.indexOf(kMacClose, m);
        if (close <= m) {
            LogWarning(QStringLiteral("ReplaceMacrosEx.InvalidROWIF"));
            return;
        }
        const int from = m + int(kMacRowIf.size());
        const QString condition = AText.mid(from, close - from);
        if (condition.isEmpty()) {
            LogWarning(QStringLiteral("ReplaceMacrosEx.ConditionIsEmpty"));
            return;
        }
        if (AMacros->IsTrueCondition(MacConditionText(condition))) {
            AText.remove(m, close + int(kMacClose.size()) - m);
            continue;
        }
        // The row runs from the nearest "<tr" before the marker to the nearest "</tr>" after it,
        // in either letter case.
        const int rowStart = AText.lastIndexOf(kMacRowStart, m, Qt::CaseInsensitive);
        const int rowEnd = AText.indexOf(kMacRowEnd, close, Qt::CaseInsensitive);
        if (rowStart < 0 || rowEnd < 0) {
            LogWarning(QStringLiteral("ReplaceMacrosEx.HTMLRowNotDetected"));
            return;
        }
        AText.remove(rowStart, rowEnd + int(kMacRowEnd.size()) - rowStart);
    }
}

// Every table row holding "{NAME." becomes one row per row of the source;
// the values are text, escaped and protected from being read again.
void MacExpandRowBlocks(QString &AText, const QString &AName, TMacroRows *ARows,
                        const QStringList &AFieldNames)
{
    // The dot keeps a source named "ROWS" from matching "{ROWS2.".
    const QString start = QLatin1Char('{') + AName + QLatin1Char('.');
    int p = AText.indexOf(start);
    for (int blocks = 0; p >= 0 && blocks < kMacMaxBlocks; ++blocks) {
        // At p = 0 the search is skipped, because lastIndexOf takes -1 as the last character and
        // would look through the whole text.
        const int rowStart =
            p > 0 ? AText.lastIndexOf(kMacRowStart, p - 1, Qt::CaseInsensitive) : -1;
        const int rowEnd = AText.indexOf(kMacRowEnd, p + 1, Qt::CaseInsensitive);
        // A marker outside a table row stays as it is and the search moves on, though it uses up
        // one of the kMacMaxBlocks passes.
        if (rowStart < 0 || rowEnd < 0) {
            p = AText.indexOf(start, p + 1);
            continue;
        }
        const int rowAfter = rowEnd + int(kMacRowEnd.size());
        const QString row = AText.mid(rowStart, rowAfter - rowStart);
        // Only the fields the row names are read.
        QStringList macroTexts, fields;
        // The two lists stay parallel. A name the source does not list is left in the text, and
        // the row is still repeated once per source row.
        for (const QString &field : AFieldNames) {
            const QString text = start + field + QLatin1Char('}');
            if (row.contains(text)) {
                macroTexts << text;
                fields << field;
            }
        }
        QString rows;
        {
            // Each block walks the source anew, so two blocks of one source both get all its rows.
            TMacroRowsReadLock lock(ARows);
            for (ARows->First(); !ARows->Eof(); ARows->Next()) {
                QString line = row;
                // Without the protection a value "{ROWS.B}" put in for field A would be replaced
                // again when the loop reaches field B. Escaping adds no braces, so it can come
                // first.
                for (qsizetype i = 0; i < fields.size(); ++i)
                    line.replace(macroTexts[i],
                                 TMacros::ProtectMacroBraces(
                                     ARows->GetValueEx(-1, -1, fields[i]).toHtmlEscaped()));
                rows += line;
                rows += QStringLiteral("\r\n");
            }
        }
        // A source without rows gives an empty string here, and the template row disappears.
        AText.replace(rowStart, rowAfter - rowStart, rows);
        // Goes on behind the inserted rows: a row at 100 that became 250 characters resumes at
        // 350. Names left unreplaced in the new rows are therefore not expanded again.
        p = AText.indexOf(start, rowStart + rows.size());
    }
}

} // namespace

QString TMacros::ReplaceMacrosEx(const QString &AText, bool AHTML,
                                 const TReplaceMacrosValueProc &AProc)
{
    QString text = AText;
    // Conditions are settled before any value is inserted, so a value cannot be taken for a
    // marker. Macros that stand only in removed parts are not read by the loop below.
    if (AHTML && !text.isEmpty())
        MacProcessRowConditions(this, text);
    if (!text.isEmpty())
        ProcessConditions(
            [&](int AStart, const QString &AWhat) { return int(text.indexOf(AWhat, AStart)); },
            [&](int AStart, int AEnd) { return text.mid(AStart, AEnd - AStart); },
            [&](int AStart, int AEnd) { text.remove(AStart, AEnd - AStart); });
    // No value has been inserted yet, so there are no protected braces to restore on this return.
    if (!text.contains(QLatin1Char('{')))
        return text;
    // AMarkup: the value is HTML of our own (a picture), not text.
    const auto replace = [&](const QString &AMacroText, QString AValue, bool AMarkup = false) {
        // The procedure gets the value before escaping; for a picture it gets the finished image
        // tag. Values inside blocks of rows do not pass through here.
        if (AProc)
            AProc(AMacroText, AValue);
        if (AHTML && !AMarkup)
            AValue = AValue.toHtmlEscaped();
        // Replaces every occurrence. The protected braces keep macros later in the loop from
        // matching inside this value.
        text.replace(AMacroText, ProtectMacroBraces(AValue));
    };
    for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
        auto *macro = static_cast<TMacro *>(n);
        TMacroValueObject *object = macro->ValueObject();
        if (!object) {
            const QString macroText = macro->MacroName();
            // The test spares a record read: Value is called only for macros the text still holds.
            if (text.contains(macroText))
                replace(macroText, macro->Value());
            continue;
        }
        // In plain text the names of rows and pictures stay as written.
        if (!AHTML)
            continue;
        if (dynamic_cast<TMacroPictureValueObject *>(object)) {
            const QString macroText = macro->MacroName();
            if (!text.contains(macroText))
                continue;
            // A picture without a file only removes its macro text.
            const QString file = macro->Value();
            replace(macroText,
                    file.isEmpty()
                        ? QString()
                        : QStringLiteral("<img src=\"") +
                              GetHTMLInlineImageFromFile(
                                  file, GetImageMimeType(ExtractFileExtWithoutDot(file))) +
                              QStringLiteral("\"/>"),
                    true);
            continue;
        }
        auto *rows = dynamic_cast<TMacroRows *>(object);
        if (!rows)
            continue;
        const QString name = macro->Name();
        const QString block = QLatin1Char('{') + name + QLatin1Char('.');
        const QString count = QStringLiteral("{COUNT(") + name + QStringLiteral(")}");
        const QString summ = QStringLiteral("{SUMM(") + name + QLatin1Char('.');
        if (!text.contains(block) && !text.contains(count) && !text.contains(summ))
            continue;
        QStringList fields;
        rows->GetFieldNames(fields);
        // Blocks go first, so a "{COUNT(" inside a repeated row is copied with it, and the single
        // replacement below fills all the copies.
        MacExpandRowBlocks(text, name, rows, fields);
        if (text.contains(count)) {
            // Counting walks the source again, so it takes its own lock; the one in
            // MacExpandRowBlocks has already ended.
            TMacroRowsReadLock lock(rows);
            replace(count, QString::number(rows->GetRowCount()));
        }
        if (!text.contains(summ))
            continue;
        for (const QString &field : std::as_const(fields)) {
            const QString macroText = summ + field + QStringLiteral(")}");
            // A field the source cannot sum keeps its "{SUMM(" text.
            if (!text.contains(macroText) || !rows->CanSumm(field))
                continue;
            TMacroRowsReadLock lock(rows);
            replace(macroText, rows->GetSumm(field));
        }
    }
    // Has to follow the last replacement: a brace restored earlier could make a value match a
    // later macro.
    RestoreMacroBraces(text);
    return text;
}

QString TMacros::ProtectMacroBraces(const QString &AValue)
{
    QString value = AValue;
    for (QChar &c : value) {
        // One character stands for one, so the length does not change. A noncharacter already in
        // the value becomes U+FFFD, or else RestoreMacroBraces would turn it into a brace the
        // value never had.
        if (c == u'{')
            c = QChar(ProtectedOpenBrace);
        else if (c == u'}')
            c = QChar(ProtectedCloseBrace);
        else if (c == QChar(ProtectedOpenBrace) || c == QChar(ProtectedCloseBrace))
            c = QChar::ReplacementCharacter;
    }
    return value;
}

bool TMacros::HasProtectedMacroBraces(const QString &AText)
{
    return AText.contains(QChar(ProtectedOpenBrace)) || AText.contains(QChar(ProtectedCloseBrace));
}

void TMacros::RestoreMacroBraces(QString &AText)
{
    if (!HasProtectedMacroBraces(AText))
        return;
    AText.replace(QChar(ProtectedOpenBrace), QLatin1Char('{'));
    AText.replace(QChar(ProtectedCloseBrace), QLatin1Char('}'));
}
