/*
 * Asks the user for a string or a number and reports whether a value was accepted. The number
 * queries supply a starting text and a parser to one shared loop, which asks again until the text
 * is accepted or the user cancels. Each query reaches the user through ShowQuery, which prefers a
 * dialog installed with SetInputQueryDialog over the built-in form. The caller's variable is
 * written only on success.
 */
#include "unInputQueries.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "controls/layout/baWrappedForm.h"

#include <optional>

namespace {

// Holds the one installed dialog for the whole program, created on first use. It is returned by
// reference so that SetInputQueryDialog can assign to it.
TInputQueryDialog &QueryDialog()
{
    static TInputQueryDialog dialog;
    return dialog;
}

// AText carries the starting text in and the edited text out. False means that the user cancelled.
bool ShowQuery(const QString &ACaption, const QString &APrompt, QString &AText)
{
    if (QueryDialog())
        return QueryDialog()(ACaption, APrompt, AText);
    return EditStringForm(ACaption, APrompt, AText);
}

// A number in the regional format, without digit groups.
QString PlainNumber(double AValue)
{
    // Fifteen significant digits hide binary rounding, so 0.1 is shown as 0.1. With a comma as
    // separator, 1234.5 becomes "1234,5". From 1e15 upwards the 'g' format switches to an
    // exponent.
    return QString::number(AValue, 'g', 15).replace(u'.', FormatSettings().DecimalSeparator);
}

// The loop shared by the number queries: AParse reads the text into a value
// or answers the message that refuses it.
template <class T>
bool NumberQuery(const QString &AName, const QString &ACaption, const QString &APrompt,
                 T &AValue, const QString &AText,
                 const std::function<std::optional<QString>(const QString &, T &)> &AParse)
{
    LogInfo(AName + QStringLiteral(".Begin"));
    // Declared outside the loop, so after a refusal the dialog opens with the user's last entry
    // and not with the starting value.
    QString text = AText;
    for (;;) {
        if (!ShowQuery(ACaption, APrompt, text)) {
            LogInfo(AName + QStringLiteral(".End 0"));
            return false;
        }
        // The parser works on a fresh local value, which keeps half-read or out-of-range results
        // away from AValue.
        T value{};
        const std::optional<QString> message = AParse(text, value);
        if (!message) {
            AValue = value;
            LogInfo(AName + QStringLiteral(".End 1"));
            return true;
        }
        ShowMessageBox(*message, ACaption, MB_OK | MB_ICONINFORMATION);
    }
}

// Both limits are inclusive and a null pointer means no limit. With a minimum of 1, the value 0 is
// refused and 1 passes. Only the < operator is used, so T needs no other comparison.
template <class T>
std::optional<QString> CheckRange(const T &AValue, const T *AMin, const T *AMax,
                                  const std::function<QString(const T &)> &AText)
{
    if (AMin && AValue < *AMin)
        return QStringLiteral("Значение должно быть больше или равно %1").arg(AText(*AMin));
    if (AMax && *AMax < AValue)
        return QStringLiteral("Значение должно быть меньше или равно %1").arg(AText(*AMax));
    return std::nullopt;
}

const QString kNotANumber = QStringLiteral("Значение должно быть числом");

} // namespace

// Replaces the dialog for all later queries. Passing an empty one brings back the built-in form.
void SetInputQueryDialog(TInputQueryDialog ADialog)
{
    QueryDialog() = std::move(ADialog);
}

// No check is made on the text, so an empty string is a valid answer. After a cancel AValue keeps
// its old content.
bool StringInputQuery(const QString &ACaption, const QString &APrompt, QString &AValue)
{
    LogInfo(QStringLiteral("StringInputQuery.Begin"));
    QString text = AValue;
    const bool result = ShowQuery(ACaption, APrompt, text);
    if (result)
        AValue = text;
    LogInfo(QStringLiteral("StringInputQuery.End ") + (result ? u'1' : u'0'));
    return result;
}

bool IntegerInputQuery(const QString &ACaption, const QString &APrompt, int &AValue,
                       const int *AMinValue, const int *AMaxValue)
{
    // The type is named because it cannot be deduced from a lambda passed as std::function.
    // Capturing by reference is enough, since the loop finishes before this function returns.
    return NumberQuery<int>(
        QStringLiteral("IntegerInputQuery"), ACaption, APrompt, AValue, QString::number(AValue),
        [&](const QString &AText, int &AResult) -> std::optional<QString> {
            if (!TryTextToInt(AText, AResult))
                return kNotANumber;
            return CheckRange<int>(AResult, AMinValue, AMaxValue,
                                   [](const int &V) { return IntToGroupedStr(V); });
        });
}

bool FloatInputQuery(const QString &ACaption, const QString &APrompt, double &AValue,
                     const double *AMinValue, const double *AMaxValue)
{
    return NumberQuery<double>(
        QStringLiteral("FloatInputQuery"), ACaption, APrompt, AValue, PlainNumber(AValue),
        [&](const QString &AText, double &AResult) -> std::optional<QString> {
            if (!TryTextToFloat(AText, AResult))
                return kNotANumber;
            // The limits in the message are written by PlainNumber, in the same form as the
            // starting text of the dialog.
            return CheckRange<double>(AResult, AMinValue, AMaxValue,
                                      [](const double &V) { return PlainNumber(V); });
        });
}

// The starting text is made from the raw amount. Converting to double before dividing keeps the
// fraction: a raw amount of one and a half times Scale gives 1.5.
bool CurrencyInputQuery(const QString &ACaption, const QString &APrompt, TMoney &AValue,
                        const TMoney *AMinValue, const TMoney *AMaxValue)
{
    return NumberQuery<TMoney>(
        QStringLiteral("CurrencyInputQuery"), ACaption, APrompt, AValue,
        PlainNumber(double(AValue.Raw()) / TMoney::Scale),
        [&](const QString &AText, TMoney &AResult) -> std::optional<QString> {
            if (!TryTextToCurr(AText, AResult))
                return kNotANumber;
            return CheckRange<TMoney>(AResult, AMinValue, AMaxValue, [](const TMoney &V) {
                return CurrToDisplayStr(V, false, false);
            });
        });
}
