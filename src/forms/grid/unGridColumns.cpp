/*
 * Turns a table field into a configured grid column, then writes that column's cell and footer
 * texts. InitColumn is the full set-up: it fills header, hint, editor, alignment, footer and, on
 * request, width from the field set beforehand in Data.Field. SetColumnEditor is the part that can
 * be repeated alone when the grid's read-only state changes. The Display kind and summary item
 * chosen there are read later by ColumnCellText, FooterSummaryText and FooterMoneyText, so set-up
 * has to come before any text is asked for. Cell texts come from the table's current record, which
 * the caller positions.
 */
#include "forms/grid/unGridColumns.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFieldHost.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridFooterSums.h"

#include <limits>

namespace {

constexpr TLocalizedString sGridColNotFloat{u"\"%1\" is not a number",
                                            u"Не удается преобразовать текст \"%1\" в число"};
constexpr TLocalizedString sGridColNotInteger{
    u"\"%1\" is not an integer", u"Не удается преобразовать текст \"%1\" в целое число"};
constexpr TLocalizedString sGridColMacro{u"Macro", u"Макрос"};
constexpr TLocalizedString sGridColRecords{u"Records", u"Записей"};
constexpr TLocalizedString sGridColAverage{u"Ave.", u"Ср."};

// Either the field's own option or the session's setting is enough to show cents.
bool GridColIsCurrencyCents(TTlmField *AField)
{
    return AField->Options().Contains(foForceShowCurrencyCents) ||
           ApplicationSession()->ShowCurrencyCents();
}

bool GridColIsInteger(TTlmField *AField)
{
    return dynamic_cast<TTlmIntegerField *>(AField) != nullptr;
}

bool GridColIsFloat(TTlmField *AField)
{
    return dynamic_cast<TTlmCustomFloatField *>(AField) != nullptr;
}

// Whether the user may change the field in this grid.
bool GridColEditable(TTlmField *AField, bool AGridReadOnly)
{
    // All three must allow it: the grid, the field and the user's rights.
    return !AGridReadOnly && !AField->ReadOnly() && AField->UserHasWriteAccess();
}

// Leaves LetterCase alone when the field has neither case option, so it relies on SetColumnEditor
// having reset it to 0. With both options set, upper case wins.
void GridColTextCase(TGridColumn &AColumn, TTlmField *AField)
{
    ITlmUserSession *session = TableUserSession();
    // A password stays masked when there is no session; only a session in god mode reveals it.
    AColumn.PasswordEcho = AField->Options().Contains(foPassword) && !(session && session->GodMode());
    if (AField->Options().Contains(foUpperCase))
        AColumn.LetterCase = 1;
    else if (AField->Options().Contains(foLowerCase))
        AColumn.LetterCase = -1;
}

// Picks editor, display and validation by the first test that matches, so the order of the
// branches matters. A field that matches none keeps the neutral values SetColumnEditor has just
// set.
void GridColSetEditor(TGridColumn &AColumn, TTlmField *F, const TGridColumnContext &AContext)
{
    // A lookup that can't be changed here is not given up: it goes on to the tests below and gets
    // the editor of its own field class.
    if (F->Lookup() && GridColEditable(F, AContext.GridReadOnly)) {
        AColumn.Editor = gekLookup;
        return;
    }
    // The option outranks the field's class. These columns keep the plain field display and no
    // validation.
    if (F->Options().Contains(foIncrementalButtons)) {
        AColumn.Editor = gekSpin;
        if (auto *i = dynamic_cast<TTlmCustomIntegerField *>(F)) {
            // The extreme qint32 values mean "no limit". A field with MinValue 0 and MaxValue
            // 2147483647 gets HasMinimum true and HasMaximum false.
            AColumn.HasMinimum = i->MinValue() != std::numeric_limits<qint32>::min();
            AColumn.HasMaximum = i->MaxValue() != std::numeric_limits<qint32>::max();
            AColumn.Minimum = i->MinValue();
            AColumn.Maximum = i->MaxValue();
        }
        return;
    }
    if (dynamic_cast<TTlmEnumField *>(F)) {
        AColumn.Editor = gekImageCombo;
    } else if (dynamic_cast<TTlmPercentField *>(F)) {
        // Tested ahead of the float branch: a field that matched both would otherwise lose its "%"
        // display.
        AColumn.Editor = gekText;
        AColumn.Validate = gvkFloat;
        AColumn.Display = gdkPercent;
    } else if (dynamic_cast<TTlmColorField *>(F)) {
        AColumn.Editor = gekLabel;
    } else if (GridColIsInteger(F)) {
        AColumn.Editor = gekText;
        if (F->Options().Contains(foTimeSeconds)) {
            AColumn.Display = gdkDuration;
        } else if (F->Options().Contains(foFileSize)) {
            AColumn.Display = gdkFileSize;
        } else {
            // A year keeps the field's own text, so 2024 is not split into digit groups. It is
            // still validated as an integer.
            if (!F->Options().Contains(foIntegerIsYear))
                AColumn.Display = gdkInteger;
            AColumn.Validate = gvkInteger;
        }
    } else if (dynamic_cast<TTlmPricesField *>(F)) {
        AColumn.Editor = gekButton;
    } else if (auto *s = dynamic_cast<TTlmStringField *>(F);
               s && !s->PredefinedValues().isEmpty() && GridColEditable(F, AContext.GridReadOnly)) {
        // The list is offered only where the value may be changed; otherwise the same field
        // reaches the plain text branch below.
        AColumn.Editor = gekCombo;
        AColumn.Items = s->PredefinedValues();
        GridColTextCase(AColumn, F);
    } else if (dynamic_cast<TTlmMemoField *>(F)) {
        // ColumnCellText asks the same option when it writes the cell, so a several-line editor
        // goes with a text whose line breaks are kept.
        AColumn.Editor = F->Options().Contains(foMemoGridCellMultiline) ? gekMemo : gekText;
        AColumn.Display = gdkMemo;
    } else if (dynamic_cast<TTlmPhoneField *>(F)) {
        AColumn.Editor = gekText;
        AColumn.Display = gdkPhone;
    } else if (dynamic_cast<TTlmStringField *>(F) || dynamic_cast<TTlmFormulaField *>(F) ||
               dynamic_cast<TTlmTableNameField *>(F) ||
               dynamic_cast<TTlmCommaSeparatedStringField *>(F)) {
        AColumn.Editor = gekText;
        GridColTextCase(AColumn, F);
    } else if (GridColIsFloat(F)) {
        AColumn.Editor = gekText;
        AColumn.Validate = gvkFloat;
    } else if (dynamic_cast<TTlmCurrencyField *>(F)) {
        AColumn.Editor = gekCurrency;
        AColumn.Display = gdkMoney;
        // Only the field's option is stored. ColumnCellText adds the session's setting each time
        // it writes an amount with the session's currency.
        AColumn.ForceCents = F->Options().Contains(foForceShowCurrencyCents);
    } else if (dynamic_cast<TTlmDateField *>(F)) {
        AColumn.Editor = gekDate;
    } else if (dynamic_cast<TTlmTimeField *>(F)) {
        AColumn.Editor = gekTime;
    } else if (dynamic_cast<TTlmBooleanField *>(F)) {
        AColumn.Editor = gekCheckBox;
    } else if (dynamic_cast<TTlmIDField *>(F) || dynamic_cast<TTlmCustomRefField *>(F)) {
        AColumn.Editor = gekText;
    }
}

void GridColSetFooter(TGridColumn &AColumn, TTlmField *F, const TGridColumnContext &AContext)
{
    // Dropped before the early return, so a column set up again with its footer hidden doesn't
    // keep its former summary.
    AColumn.Data.SummaryItem.reset();
    const TTlmFieldOptions &o = F->Options();
    if (AContext.HideFooter || !(o.Contains(foFooterSummary) || o.Contains(foFooterAverage) ||
                                 o.Contains(foFooterRecordCount) || o.Contains(foFooterCustom)))
        return;
    auto item = std::make_unique<TGridSummaryItem>();
    // A custom footer gets an item whose Kind stays gskNone, for which the footer text functions
    // return an empty text. Among the other options record count beats average, and average beats
    // sum.
    if (!o.Contains(foFooterCustom)) {
        if (o.Contains(foFooterRecordCount)) {
            item->Kind = gskCount;
            item->Prefix = QLatin1Char(' ') + LoadLocalizedString(sGridColRecords) +
                           QStringLiteral(": ");
        } else if (o.Contains(foFooterAverage)) {
            item->Kind = gskAverage;
            item->Prefix = LoadLocalizedString(sGridColAverage) + QLatin1Char(' ');
        } else {
            item->Kind = gskSum;
        }
        item->ShowCents = dynamic_cast<TTlmCurrencyField *>(F) && GridColIsCurrencyCents(F);
        // An explicit left or centre option beats the right alignment that sums and averages get
        // by default. A record count with no alignment option keeps -1.
        if (o.Contains(foAlignLeft))
            item->Alignment = taLeftJustify;
        else if (o.Contains(foAlignCenter))
            item->Alignment = taCenter;
        else if (o.Contains(foFooterSummary) || o.Contains(foFooterAverage) ||
                 o.Contains(foAlignRight))
            item->Alignment = taRightJustify;
    }
    AColumn.Data.SummaryItem = std::move(item);
}

} // namespace

// A width option on the field outranks its class; the class tests then run in order, and 100 is
// left for the rest.
int DefaultColumnWidth(TTlmField *AField)
{
    // Searched from the top, so a field with several width options takes the earliest here:
    // foWidthShort with foWidthLong gives 45.
    static const struct {
        TTlmFieldOption Option;
        int Width;
    } widths[] = {
        {foWidthShort, 45},   {foWidthSmall, 70},  {foWidthSmaller, 85},    {foWidthLonger, 180},
        {foWidthLong, 380},   {foWidthLongest, 560}, {foWidthSuperLong, 1000},
    };
    for (const auto &w : widths)
        if (AField->Options().Contains(w.Option))
            return w.Width;
    if (dynamic_cast<TTlmStringField *>(AField))
        return 180;
    if (dynamic_cast<TTlmPhoneField *>(AField))
        return 120;
    if (dynamic_cast<TTlmPercentField *>(AField))
        return 50;
    if (dynamic_cast<TTlmEnumField *>(AField))
        return 150;
    if (dynamic_cast<TTlmColorField *>(AField) || dynamic_cast<TTlmBooleanField *>(AField))
        return 50;
    if (GridColIsInteger(AField) || GridColIsFloat(AField))
        return 70;
    if (dynamic_cast<TTlmDateField *>(AField))
        return 98;
    if (dynamic_cast<TTlmTimeField *>(AField))
        return AField->Options().Contains(foTimeFieldUseSeconds) ? 72 : 54;
    if (dynamic_cast<TTlmCurrencyField *>(AField))
        return GridColIsCurrencyCents(AField) ? 110 : 90;
    return 100;
}

QString GetCurrencyDisplayFormat(bool AForceCents, const QString &ACurrencyText)
{
    QString text = ACurrencyText;
    // In a display format a bare "." is the decimal point, so the session's text is quoted: "р."
    // becomes "р'.'". A text passed in is used as it is, and its caller has to quote it.
    if (text.isEmpty())
        text = QString(ApplicationSession()->CurrencyString())
                   .replace(QLatin1Char('.'), QStringLiteral("'.'"));
    const bool cents = AForceCents || ApplicationSession()->ShowCurrencyCents();
    const QString format =
        cents ? QStringLiteral(",0.00 %1;-,0.00 %1") : QStringLiteral(",0 %1;-,0 %1");
    // One arg call fills both places of %1, the positive and the negative section.
    return format.arg(text);
}

// Minutes are padded to two digits even below an hour, while hours are not. 65 gives "01:05"; 3725
// gives 1 hour, 125 / 60 = 2 minutes and 5 seconds, "1:02:05".
QString SecondsColumnText(qint64 ASeconds)
{
    const qint64 hours = ASeconds / 3600;
    auto two = [](qint64 AValue) { return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QString::number(hours) + QLatin1Char(':') + two(ASeconds % 3600 / 60) +
               QLatin1Char(':') + two(ASeconds % 60);
    return two(ASeconds / 60) + QLatin1Char(':') + two(ASeconds % 60);
}

QString FloatColumnValidate(const QString &AText)
{
    double value = 0;
    // Empty text passes because it clears the value: TGridCore::WriteEditedValue turns it into a
    // null.
    if (AText.isEmpty() || TryTextToFloat(AText, value))
        return {};
    return FormatLocalizedString(sGridColNotFloat, {AText});
}

QString IntegerColumnValidate(const QString &AText)
{
    int value = 0;
    if (AText.isEmpty() || TryTextToInt(AText, value))
        return {};
    return FormatLocalizedString(sGridColNotInteger, {AText});
}

QString GridMemoText(const QString &AText, bool AMultiline, bool AReadOnly)
{
    if (AMultiline)
        return AText;
    QString text = AText;
    // The pair goes first so that it becomes one blank; replacing CR and LF separately would leave
    // two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of exactly 2,048 characters stays whole; one of 2,049 becomes 2,047 plus three dots.
    if (AReadOnly && text.size() > 2048)
        text = text.left(2047) + QStringLiteral("...");
    return text;
}

// Null is returned for null. A lookup without its own key field or referenced table also stands
// for itself.
TTlmField *ResolveLookupKeyField(TTlmField *AField)
{
    TTlmFieldLookup *lookup = AField ? AField->Lookup() : nullptr;
    if (!lookup || !lookup->OwnKeyField() || !lookup->RefTo())
        return AField;
    TTlmField *value = lookup->RefToValueField();
    // The null test matters: with no value field and no display-name field, two null pointers
    // would compare equal.
    if (value && value == lookup->RefTo()->DisplayNameField())
        return lookup->OwnKeyField();
    return AField;
}

// AField must not be null. Money takes the session's currency as its measure; other fields have
// their own.
QString ColumnHint(TTlmField *AField, const QString &ATunedMacro)
{
    QString measure;
    if (dynamic_cast<TTlmCurrencyField *>(AField))
        measure = ApplicationSession()->CurrencyString();
    else
        measure = AField->Measure();
    QString hint = AField->Caption();
    // Blanks and control characters at both ends go.
    while (!hint.isEmpty() && hint.front() <= QLatin1Char(' '))
        hint.remove(0, 1);
    while (!hint.isEmpty() && hint.back() <= QLatin1Char(' '))
        hint.chop(1);
    if (!measure.isEmpty())
        hint = QStringLiteral("%1, %2").arg(AField->Caption(), measure);
    if (!AField->Description().isEmpty())
        hint += QStringLiteral("\r\n") + AField->Description();
    // A saved view's macro wins. Otherwise a lookup showing the display name offers its key
    // field's macro.
    const QString macro =
        !ATunedMacro.isEmpty() ? ATunedMacro : ResolveLookupKeyField(AField)->Macro();
    if (!macro.isEmpty()) {
        hint += QStringLiteral("\r\n") + LoadLocalizedString(sGridColMacro) +
                QStringLiteral(": {") + macro + QLatin1Char('}');
        // Money has a second macro for the amount as text: a macro named Sum adds "{Sum},
        // {SumTEXT}".
        if (dynamic_cast<TTlmCurrencyField *>(AField))
            hint += QStringLiteral(", {") + macro + QStringLiteral("TEXT}");
    }
    return hint;
}

// Everything GridColSetEditor may leave untouched is reset first, or a column changing to
// read-only would keep its former list or limits. Header, width and footer are not touched.
void SetColumnEditor(TGridColumn &AColumn, bool AGridReadOnly)
{
    AColumn.Editor = gekNone;
    AColumn.Display = gdkField;
    AColumn.Validate = gvkNone;
    AColumn.PasswordEcho = false;
    AColumn.LetterCase = 0;
    AColumn.ForceCents = false;
    AColumn.Items.clear();
    // Minimum and Maximum keep old numbers; they count only while these flags are set.
    AColumn.HasMinimum = AColumn.HasMaximum = false;
    // The read-only flag is the one part of the context GridColSetEditor reads, so the rest stays
    // at its defaults.
    TGridColumnContext context;
    context.GridReadOnly = AGridReadOnly;
    GridColSetEditor(AColumn, AColumn.Data.Field, context);
}

void InitColumn(TGridColumn &AColumn, bool ASetWidth, const TGridColumnContext &AContext)
{
    TTlmField *F = AColumn.Data.Field;
    AColumn.Header = !AContext.TunedName.isEmpty() ? AContext.TunedName : F->Caption();
    AColumn.GlyphIndex = F->ImageIndex() >= 0 ? F->ImageIndex() : -1;
    AColumn.Hint = ColumnHint(F, AContext.TunedMacro);
    SetColumnEditor(AColumn, AContext.GridReadOnly);
    // Holds the field's rule only. The grid's read-only state is left out, and
    // TGridCore::CanEditCell tests it separately.
    AColumn.ReadOnly = F->ReadOnly() || !F->UserHasWriteAccess();
    AColumn.Alignment = F->Alignment();
    GridColSetFooter(AColumn, F, AContext);
    // Without ASetWidth a repeated set-up keeps the present width and the mark that the user chose
    // it.
    if (ASetWidth) {
        AColumn.Width = DefaultColumnWidth(F);
        AColumn.WidthByUser = false;
    }
}

QString ColumnCellText(const TGridColumn &AColumn)
{
    TTlmField *F = AColumn.Data.Field;
    switch (AColumn.Display) {
    case gdkDuration:
    case gdkFileSize:
    case gdkInteger: {
        const TVariant v = F->AsVariant();
        // A null gives a blank cell, not a 0.
        if (v.IsNull())
            return {};
        const qint64 value = v.ToInt64();
        if (AColumn.Display == gdkDuration)
            return SecondsColumnText(value);
        if (AColumn.Display == gdkFileSize)
            return value >= 0 ? FileSizeToText(value) : QString::number(value);
        return IntToGroupedStr(value);
    }
    case gdkPercent: {
        const QString text = F->AsDisplayText(dvoEditControl);
        // A blank value stays blank instead of showing a lone "%".
        return text.isEmpty() ? text : text + QLatin1Char('%');
    }
    case gdkMoney: {
        const TVariant v = F->AsVariant();
        if (v.IsNull())
            return {};
        const TMoney value = v.ToMoney();
        if (AColumn.CurrencyNameColumn) {
            // The currency is read from the other column's field at the same current record, and a
            // no-break space keeps it on the amount's line.
            const QString currency = AColumn.CurrencyNameColumn->Data.Field->AsDisplayText();
            return CurrToDisplayStr(value, false, AColumn.ForceCents) + QChar(0x00A0) + currency;
        }
        return CurrToDisplayStr(value, true,
                                AColumn.ForceCents || ApplicationSession()->ShowCurrencyCents());
    }
    case gdkMemo:
        return GridMemoText(F->AsDisplayText(), F->Options().Contains(foMemoGridCellMultiline),
                            AColumn.ReadOnly);
    // Phones need nothing extra here: like plain fields, they use the field's own display text.
    case gdkPhone:
    case gdkField:
        break;
    }
    return F->AsDisplayText();
}

// Works in double; FooterMoneyText is the exact way for money. Values that are neither money nor
// float are rounded to a whole number, so an integer average of 5 over 2 records shows 3.
QString FooterSummaryText(const TGridColumn &AColumn, double ASum, int ACount)
{
    const TGridSummaryItem *item = AColumn.Data.SummaryItem.get();
    if (!item || item->Kind == gskNone)
        return {};
    TTlmField *F = AColumn.Data.Field;
    // An average over no values is 0, which avoids dividing by zero.
    double value = ASum;
    if (item->Kind == gskCount)
        value = ACount;
    else if (item->Kind == gskAverage)
        value = ACount > 0 ? ASum / ACount : 0;
    QString text;
    if (item->Kind != gskCount && dynamic_cast<TTlmCurrencyField *>(F))
        text = CurrToDisplayStr(TMoney::FromDouble(value), true, item->ShowCents);
    else if (item->Kind != gskCount && GridColIsFloat(F)) {
        // Rounding the absolute value first keeps the sign right: -1234.5 gives 123450 cents and
        // ends in ",50" after a minus, while -0.004 gives 0 cents and shows "0,00" without one.
        const qint64 cents = qRound64(qAbs(value) * 100);
        text = (value < 0 && cents > 0 ? QStringLiteral("-") : QString()) +
               IntToGroupedStr(cents / 100) +
               QStringLiteral(",%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    } else
        text = IntToGroupedStr(qRound64(value));
    return item->Prefix + text;
}

QString FooterMoneyText(const TGridColumn &AColumn, TMoney ASum, int ACount)
{
    const TGridSummaryItem *item = AColumn.Data.SummaryItem.get();
    if (!item || item->Kind == gskNone)
        return {};
    // A count is not money, so it goes through the general function, which ignores the sum for
    // this kind.
    if (item->Kind == gskCount)
        return FooterSummaryText(AColumn, 0, ACount);
    // The value stays TMoney throughout, so large totals don't pick up the rounding of a double.
    const TMoney value = item->Kind == gskAverage ? GridFooterMoneyAverage(ASum, ACount) : ASum;
    return item->Prefix + CurrToDisplayStr(value, true, item->ShowCents);
}

QString GridCellHint(const QString &AHint)
{
    // The dots are added to the 255 characters kept, so a hint of 256 becomes 258 long.
    return AHint.size() > 255 ? AHint.left(255) + QStringLiteral("...") : AHint;
}
