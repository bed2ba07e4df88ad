/*
 * Checks how the text of a form's number is split into series and number, and how the table
 * stores, names and colours its forms. The splitting tests are plain function calls without a
 * database. The table tests add a record and then Locate it, because the fields give the values of
 * the record under the cursor.
 */
#include "CashboxFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/money/unBSOTable.h"

#include <gtest/gtest.h>

namespace
{

// The last six characters are the number and the rest is the series, so "12000001" gives the
// series "12" and the number 1, without its leading zeros.
TEST(BSONumberTest, SplitsSeriesAndSixDigitNumber)
{
    const struct {
        const char *text;
        bool ok;
        const char *series;
        int number;
    } cases[] = {
        {"KX123456", true, "KX", 123456},
        {"АБВ000042", true, "АБВ", 42},
        {"12000001", true, "12", 1},
        {"K123456", false, "K", 123456}, // the series is too short
        {"KX12345", false, "", -1},      // too short altogether
        {"KXM12345X", false, "", -1},    // the last six are not a number
        {"KX-12345", false, "", -1},     // nor is a sign
        {"KX 12345", false, "", -1},     // nor a blank
        {"", false, "", -1},
    };
    for (const auto &c : cases) {
        // Starting from "old" proves that a failed split still overwrites the series. "K123456" is
        // refused too, yet both of its parts are filled in.
        QString series = QStringLiteral("old");
        int number = -1;
        EXPECT_EQ(SplitBSONumber(QString::fromUtf8(c.text), series, number), c.ok) << c.text;
        EXPECT_EQ(series, QString::fromUtf8(c.series)) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(BSONumberTest, TheErrorQuotesTheTextAndSaysWhatIsExpected)
{
    try {
        RaiseInvalidBSONumber(QStringLiteral("K123456"));
        FAIL() << "must raise";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  "Некорректный ввод номера БСО: \"K123456\"\r\n\r\nДолжно быть введено две или "
                  "более букв или цифр серии и 6 цифр номера (без пробелов).");
    }
}

class BSOTableTest : public ::testing::Test
{
protected:
    CashboxDataBase db;
    // Members are initialised in the order of declaration, so the global BSOTable is read after db
    // has been built. Keep db first.
    TBSOTable *bso = static_cast<TBSOTable *>(BSOTable);
};

TEST_F(BSOTableTest, ATypedNumberIsKeptInUpperCaseWithoutSpaces)
{
    ASSERT_NE(bso, nullptr);
    const TID id = AddRecord(bso, [&] {
        // The value goes in as typed text, the way that tidies it up. The other test uses SetValue
        // with numbers already in their stored form.
        bso->NameField()->SetAsDisplayVariant(TVariant(QStringLiteral(" kx 123 456 ")));
    });
    bso->Locate(id);
    EXPECT_EQ(bso->NameField()->Value(), "KX123456");
    // Filled with today for a new record.
    EXPECT_FALSE(bso->Date()->IsNull());
    EXPECT_EQ(bso->TableCaption(), "БСО");
    EXPECT_EQ(bso->CharName(), "B5");
}

TEST_F(BSOTableTest, TheNameShowsTheSumAndAWrittenOffFormIsBackground)
{
    const TID plain = AddRecord(bso, [&] { bso->NameField()->SetValue("KX000001"); });
    const TID paid = AddRecord(bso, [&] {
        bso->NameField()->SetValue("KX000002");
        bso->Money()->SetValue(TMoney::FromInt(1500));
        // This form has both a sum and the written-off mark. The sum shows in the name, the mark
        // in the colour, while the plain form has neither.
        bso->Cancelled()->SetValue(true);
    });
    bso->Locate(plain);
    EXPECT_EQ(bso->CurrentDisplayName(), "KX000001");
    EXPECT_EQ(bso->CurrentColoring(bso->NameField()), tclNone);
    bso->Locate(paid);
    // Thousands are parted by a non-breaking space, so an ordinary one would not match. Text after
    // the sum is left unchecked.
    EXPECT_TRUE(bso->CurrentDisplayName().startsWith(QStringLiteral("KX000002 на 1\u00A0500,00")))
        << bso->CurrentDisplayName().toStdString();
    EXPECT_EQ(bso->CurrentColoring(bso->NameField()), tclBack);
}

} // namespace
