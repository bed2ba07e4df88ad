// Input queries: range checks, asking again with the typed text, Cancel.
#include "base/process/cuSystemUtils.h"
#include "shell/unInputQueries.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Answers the queries from a script: each entry is the text typed, or
// nullopt for Cancel; records what each dialog showed.
class ScriptedQueries : public TSystemUIHandler
{
public:
    explicit ScriptedQueries(QList<std::optional<QString>> AAnswers) : m_answers(AAnswers)
    {
        SetInputQueryDialog([this](const QString &, const QString &, QString &AText) {
            // The offered text is recorded before it is replaced, so Shown also tells what a
            // repeated query starts from.
            Shown.append(AText);
            // A script that has run out counts as Cancel. Otherwise a query that keeps asking
            // after a refusal would never end.
            if (m_answers.isEmpty())
                return false;
            const std::optional<QString> answer = m_answers.takeFirst();
            if (!answer)
                return false;
            AText = *answer;
            return true;
        });
        SetSystemUIHandler(this);
    }
    ~ScriptedQueries() override
    {
        // The dialog function captures this object, so both hooks must be taken out before it is
        // gone.
        SetInputQueryDialog({});
        SetSystemUIHandler(nullptr);
    }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    // Answers at once with OK, so a refusal is recorded and no window waits for a user.
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Messages.append(AText);
        return IDOK;
    }
    QStringList Shown, Messages;

private:
    QList<std::optional<QString>> m_answers;
};

} // namespace

TEST(InputQueries, IntegerRefusesNonNumbersAndValuesOutOfRange)
{
    // The first three answers fail in turn: not a number, 5 below 10, 1500 above 1000. The space
    // in "1 500" is read as a thousands separator, so that text fails on range and not as a
    // non-number. 12 is accepted.
    ScriptedQueries script({QString("abc"), QString("5"), QString("1 500"), QString("12")});
    int value = 7;
    const int min = 10, max = 1000;
    EXPECT_TRUE(IntegerInputQuery("Число", "Введите", value, &min, &max));
    EXPECT_EQ(value, 12);
    // After the initial 7, each query offers the refused text again, so that the user can correct
    // it.
    EXPECT_EQ(script.Shown, QStringList({"7", "abc", "5", "1 500"}));
    // (the message box ends each text with a full stop)
    EXPECT_EQ(script.Messages, QStringList({"Значение должно быть числом.",
                                            "Значение должно быть больше или равно 10.",
                                            "Значение должно быть меньше или равно 1 000."}));
}

TEST(InputQueries, CancelLeavesTheValueAsItCame)
{
    {
        // 55 is over the limit of 10 and is refused; the Cancel that follows must not let it reach
        // the value.
        ScriptedQueries script({QString("55"), std::nullopt});
        int value = 7;
        const int max = 10;
        // A null limit means no check on that side.
        EXPECT_FALSE(IntegerInputQuery("Число", "Введите", value, nullptr, &max));
        EXPECT_EQ(value, 7);
    }
    {
        ScriptedQueries script({QString("9,5"), std::nullopt});
        double value = 1.5;
        const double max = 2;
        EXPECT_FALSE(FloatInputQuery("Число", "Введите", value, nullptr, &max));
        EXPECT_EQ(value, 1.5);
        // The value 1.5 is offered with a decimal comma.
        EXPECT_EQ(script.Shown.first(), "1,5");
    }
    {
        ScriptedQueries script({std::nullopt});
        TMoney value = TMoney::FromInt(3);
        EXPECT_FALSE(CurrencyInputQuery("Сумма", "Введите", value));
        EXPECT_EQ(value, TMoney::FromInt(3));
    }
    {
        ScriptedQueries script({std::nullopt});
        QString value = "было";
        EXPECT_FALSE(StringInputQuery("Текст", "Введите", value));
        EXPECT_EQ(value, "было");
    }
}

TEST(InputQueries, FloatAndMoneyReadEitherDecimalSeparator)
{
    // 2.25 answers the first query. The second reads 1234.5, which is over 1000, and the script is
    // then empty, so asking again ends as Cancel.
    ScriptedQueries script({QString("2.25"), QString("1 234,5")});
    double number = 0;
    const double min = 0;
    EXPECT_TRUE(FloatInputQuery("Число", "Введите", number, &min));
    EXPECT_EQ(number, 2.25);
    TMoney money = TMoney::FromInt(0);
    const TMoney max = TMoney::FromInt(1000);
    EXPECT_FALSE(CurrencyInputQuery("Сумма", "Введите", money, nullptr, &max));
    ASSERT_EQ(script.Messages.size(), 1);
    // The range message, and not the one about numbers, shows that the text was understood. Only
    // its start is compared, which leaves the format of the amount open.
    EXPECT_TRUE(script.Messages.first().startsWith("Значение должно быть меньше или равно 1"));
    EXPECT_EQ(money, TMoney::FromInt(0));
}
