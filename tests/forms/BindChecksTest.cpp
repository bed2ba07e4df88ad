/*
 * Holds the checks on typed integers, times and references to their exact results and Russian
 * messages. Each refused text goes through a helper that turns the raised exception into its
 * message, so a whole sentence can be compared; accepted texts are compared by the value returned.
 * The limits are tried at their edges, for both signs.
 */
#include "base/process/cuExceptions.h"
#include "forms/binds/unBindChecks.h"

#include <gtest/gtest.h>

namespace
{

// Gives an empty string when the check passes, so a refusal that did not happen shows up as a
// difference from the expected message. An exception of another family is not caught and fails the
// test.
QString BindChecksMessage(const std::function<void()> &ACheck)
{
    try {
        ACheck();
    } catch (const Exception &E) {
        return E.Message();
    }
    return {};
}

} // namespace

TEST(BindChecks, IntegerRangeAndConversion)
{
    const QString caption = QStringLiteral("Этаж");
    // The lower limit itself is allowed; 999 is the first value refused.
    EXPECT_EQ(CheckIntegerText(caption, QStringLiteral("1000"), 1000, 5000), 1000);
    EXPECT_EQ(BindChecksMessage([&] { CheckIntegerText(caption, QStringLiteral("999"), 1000); }),
              QStringLiteral("Значение \"Этаж\" должно быть не меньше 1 000"));
    EXPECT_EQ(
        BindChecksMessage([&] { CheckIntegerText(caption, QStringLiteral("20000"), 0, 12000); }),
        QStringLiteral("Значение \"Этаж\" должно быть не больше 12 000"));
    // A negative limit reads as a number: the minus joins the digits.
    EXPECT_EQ(BindChecksMessage([&] { CheckIntegerText(caption, QStringLiteral("-101"), -100); }),
              QStringLiteral("Значение \"Этаж\" должно быть не меньше -100"));
    EXPECT_EQ(
        BindChecksMessage([&] { CheckIntegerText(caption, QStringLiteral("-2000"), -1000, 5); }),
        QStringLiteral("Значение \"Этаж\" должно быть не меньше -1 000"));
    // The last character is a Cyrillic letter, so the text is no number although it begins with
    // digits.
    EXPECT_EQ(BindChecksMessage([&] { CheckIntegerText(caption, QStringLiteral("12а")); }),
              QStringLiteral("Не удается преобразовать текст \"12а\" в целое число"));
    // The extreme limits mean none.
    EXPECT_EQ(CheckIntegerText(caption, QStringLiteral("-2147483648")),
              std::numeric_limits<qint32>::min());
}

TEST(BindChecks, TimeAndReference)
{
    // Times are fractions of a day: 12 hours are 0.5 and each minute adds 1/1440; seconds count in
    // 1/86400.
    EXPECT_DOUBLE_EQ(CheckTimeText(QStringLiteral("12:30")), 0.5 + 30.0 / 1440);
    EXPECT_DOUBLE_EQ(CheckTimeText(QStringLiteral("0:00:30")), 30.0 / 86400);
    // The hour ends at 23 and the minute at 59, and a lone hour without minutes is refused as
    // well.
    for (const char *bad : {"24:00", "12:60", "12", "", "ab:cd"})
        EXPECT_EQ(BindChecksMessage([&] { CheckTimeText(QString::fromLatin1(bad)); }),
                  QStringLiteral("Некорректный ввод времени: \"%1\"").arg(QLatin1String(bad)));
    EXPECT_EQ(RefNotFoundMessage(QStringLiteral("Клиент"), QStringLiteral("Иванов")),
              QStringLiteral("Значение для Клиент не найдено: Иванов"));
}
