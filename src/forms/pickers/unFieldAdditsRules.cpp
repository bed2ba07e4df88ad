/*
 * Turns a field's further values into knot text and back, and a phone value into its stored and
 * shown forms. Reading and writing share the names "Value" and "Notes", so a param renamed on one
 * side alone would lose the saved values.
 */
#include "forms/pickers/unFieldAdditsRules.h"

#include "base/knots/cuKnot.h"

TFieldAdditsDocument ReadFieldAdditsText(const QString &AText)
{
    TFieldAdditsDocument result;
    if (AText.isEmpty())
        return result;
    TKnot knot(QStringLiteral("Addits"));
    knot.SetAsText(AText);
    result.MainNotes = knot.ReadStr(QStringLiteral("Notes"), {});
    for (TKnot *child = knot.FirstKnot(); child; child = child->NextSiblingKnot())
        result.Items.append(
            {child->ReadStr(QStringLiteral("Value"), {}), child->ReadStr(QStringLiteral("Notes"), {})});
    return result;
}

QString FieldAdditsText(const QString &AMainNotes, const QList<TFieldAdditsRow> &AItems)
{
    TKnot knot(QStringLiteral("Addits"));
    knot.SetDynamicChildren();
    if (!AMainNotes.isEmpty())
        knot.WriteStr(QStringLiteral("Notes"), AMainNotes);
    for (const TFieldAdditsRow &row : AItems) {
        TKnot *item = knot.AddKnot(QStringLiteral("Item"));
        item->WriteStr(QStringLiteral("Value"), row.Value);
        item->WriteStr(QStringLiteral("Notes"), row.Notes);
    }
    return knot.IsEmpty() ? QString() : knot.AsText();
}

QString FieldAdditsMainValue(const QString &AText, TPhoneFormat AFormat)
{
    if (AFormat == pfRussiaShort)
        return ExtractPhoneChars(AText);
    // A mask without a digit, such as "(   )   -  -", counts as no value; a single digit is enough
    // to keep the text whole, punctuation included.
    for (QChar c : AText)
        if (c.isDigit())
            return AText;
    return {};
}

QString FieldAdditsShownValue(const QString &AValue, TPhoneFormat AFormat)
{
    return AFormat == pfRussiaShort ? FormatPhoneNumber(AValue) : AValue;
}
