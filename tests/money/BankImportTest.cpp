// Reading bank statements: the exchange file's header, version, documents,
// dates by mode, amounts, ignore lines and duplicates; the order key or
// invoice number of a purpose; the register's rows and their messages.
#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuPeriods.h"
#include "money/unBankImport.h"

#include <gtest/gtest.h>

namespace
{

// Puts the start and end markers around the key lines. AKind is the document kind, which decides
// whether the parser takes the document as a payment at all.
QStringList BiDoc(const QStringList &AKeys,
                  const QString &AKind = QStringLiteral("Платежное поручение"))
{
    QStringList lines{QStringLiteral("СекцияДокумент=") + AKind};
    lines += AKeys;
    lines << QStringLiteral("КонецДокумента");
    return lines;
}

QStringList BiFile(const QList<QStringList> &ADocs,
                   const QString &AVersion = QStringLiteral("1.03"))
{
    QStringList lines{QStringLiteral("1CClientBankExchange")};
    if (!AVersion.isEmpty())
        lines << QStringLiteral("ВерсияФормата=") + AVersion;
    lines << QStringLiteral("Кодировка=Windows");
    for (const QStringList &doc : ADocs)
        lines += doc;
    lines << QStringLiteral("КонецФайла");
    return lines;
}

// Counts as incoming because it has a date of receipt and no ДатаСписано. The two dates differ by
// a day so that the date modes can be told apart. The purpose has to stay last, since it is
// replaced through last() further down.
const QStringList kBiIncoming{
    QStringLiteral("Номер=57"),
    QStringLiteral("Дата=14.03.2024"),
    QStringLiteral("Сумма=1500.00"),
    QStringLiteral("ДатаПоступило=15.03.2024"),
    QStringLiteral("Плательщик=ООО Ромашка"),
    QStringLiteral("ПлательщикИНН=7700000000"),
    QStringLiteral("НазначениеПлатежа=Оплата по заказу 012345 от 01.03.2024")};

// A text that cannot be read as a date is recorded as a failure, but the helper still returns, so
// the comparison that uses it runs as well.
TDateTime BiDate(const char *AText)
{
    TDateTime date = 0;
    EXPECT_TRUE(TryTextToDate(QString::fromLatin1(AText), date));
    return date;
}

} // namespace

TEST(BankExchange, HeaderIsRequiredExactly)
{
    // The first header differs from the right one only by a trailing blank and must still be
    // refused.
    for (const QString &header :
         {QStringLiteral("1CClientBankExchange "), QStringLiteral("Выписка")}) {
        QStringList lines = BiFile({BiDoc(kBiIncoming)});
        lines[0] = header;
        try {
            ParseBankExchange(lines, 0, {}, {});
            // Reached only if no exception was thrown.
            ADD_FAILURE() << header.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(
                e.Message(),
                "Указанный файл не является файлом обмена, не найдена строка 1CClientBankExchange");
        }
    }
}

TEST(BankExchange, ReadsDocumentsWithDatesByModeAndOutgoingNegated)
{
    QStringList outgoing = kBiIncoming;
    // Adding the date of debit is enough to make the payment outgoing, even though the date of
    // receipt is still there.
    outgoing << QStringLiteral("ДатаСписано=16.03.2024");
    const QStringList lines =
        BiFile({BiDoc(kBiIncoming), BiDoc(outgoing, QStringLiteral("Банковский ордер")),
                BiDoc(kBiIncoming, QStringLiteral("Выписка"))});
    // Mode 0 takes the document's own date. The third document is of a kind that is no payment and
    // is passed over without an error, which leaves two of three.
    const TBankExchange byDocument = ParseBankExchange(lines, 0, {}, {});
    EXPECT_TRUE(byDocument.Errors.isEmpty()) << byDocument.Errors.join('\n').toStdString();
    ASSERT_EQ(byDocument.Payments.size(), 2);
    EXPECT_EQ(byDocument.Payments[0].Date, BiDate("14.03.2024"));
    EXPECT_EQ(byDocument.Payments[0].ExternalID, "20240314-57");
    EXPECT_EQ(byDocument.Payments[0].Summ, TMoney::FromInt(1500));
    EXPECT_EQ(byDocument.Payments[0].Payer, "ООО Ромашка");
    EXPECT_EQ(byDocument.Payments[0].Line, 4);
    EXPECT_EQ(byDocument.Payments[1].Summ, TMoney::FromInt(-1500));
    // Mode 1 takes the date the money moved: receipt on the 15th for the incoming payment, debit
    // on the 16th for the outgoing one. The identifier follows the chosen date, so the same
    // document gets a different one in each mode.
    const TBankExchange byMoney = ParseBankExchange(lines, 1, {}, {});
    ASSERT_EQ(byMoney.Payments.size(), 2);
    EXPECT_EQ(byMoney.Payments[0].ExternalID, "20240315-57");
    EXPECT_EQ(byMoney.Payments[1].Date, BiDate("16.03.2024"));
}

TEST(BankExchange, VersionAndIncompleteDocumentsAreReported)
{
    // Has a document date but neither a receipt nor a debit date. It is reported as having no date
    // even in mode 0, which would use the document date.
    const QStringList onlyDate{QStringLiteral("Номер=5"), QStringLiteral("Дата=01.03.2024"),
                               QStringLiteral("Сумма=10"),
                               QStringLiteral("НазначениеПлатежа=Тест")};
    const TBankExchange old =
        ParseBankExchange(BiFile({BiDoc(kBiIncoming), BiDoc(onlyDate)}, "1.00"), 0, {}, {});
    // The version warning comes first and does not stop the reading: the complete document is
    // still imported. value(0) gives an empty string if the list is empty, where indexing would be
    // invalid.
    EXPECT_EQ(old.Errors.value(0),
              "Внимание! Версия файла не 1.01, 1.02, 1.03 - возможен некорректный импорт");
    EXPECT_EQ(old.Payments.size(), 1);
    EXPECT_TRUE(old.Errors.contains("Строка 13: не найдена дата"))
        << old.Errors.join('\n').toStdString();
    const TBankExchange none =
        ParseBankExchange(BiFile({BiDoc({QStringLiteral("Сумма=abc")})}, {}), 0, {}, {});
    EXPECT_EQ(
        none.Errors,
        QStringList(
            {"Внимание! Не удалось определить версию файла. Проверьте формат файла, а также его "
             "кодировку.",
             "Ошибка при попытке распознать сумму платежа: abc", "Строка 3: не найдена дата",
             "Строка 3: не найдена сумма платежа", "Строка 3: не найдено назначение платежа",
             "Строка 3: не найден номер платежного поручения"}));
}

TEST(BankExchange, IgnoreLinesAndDuplicatesByIDAndAmount)
{
    QStringList fee = kBiIncoming;
    // Only the purpose changes, so number, date and amount equal those of the first document and
    // the ignore line alone decides.
    fee.last() = QStringLiteral("НазначениеПлатежа=Комиссия банка за ведение счета");
    QStringList outgoing = kBiIncoming;
    outgoing << QStringLiteral("ДатаСписано=16.03.2024");
    const QStringList lines = BiFile({BiDoc(kBiIncoming), BiDoc(fee), BiDoc(outgoing)});
    // Blanks only ignore nothing; case does not matter, and "ё" in a line
    // matches "е" in the purpose.
    for (const QStringList &ignores :
         {QStringList{QStringLiteral("   "), QStringLiteral("комиссия")},
          QStringList{QStringLiteral("ведение счёта")}}) {
        const TBankExchange ignored = ParseBankExchange(lines, 0, ignores, {});
        ASSERT_EQ(ignored.Ignored.size(), 1);
        EXPECT_TRUE(ignored.Ignored[0].startsWith("Строка 13: платежное поручение 57 на 1"))
            << ignored.Ignored[0].toStdString();
        EXPECT_EQ(ignored.Payments.size(), 2);
    }
    EXPECT_EQ(ParseBankExchange(lines, 0, {QStringLiteral("   ")}, {}).Payments.size(), 3);
    // Imported before: by identifier or bare number, and with the same amount.
    TBankImportedIndex existing;
    // The index maps an identifier or a bare number to the amounts already booked under it. Both
    // documents have the identifier 20240314-57 here; the first matches there with 1500, the
    // outgoing one only under "57" with -1500.
    existing["20240314-57"] = {TMoney::FromInt(1500)};
    existing["57"] = {TMoney::FromInt(-1500)};
    const TBankExchange twice =
        ParseBankExchange(BiFile({BiDoc(kBiIncoming), BiDoc(outgoing)}), 0, {}, existing);
    EXPECT_EQ(twice.Duplicates.size(), 2);
    // The outgoing amount is held as -1500, but the message shows it without the sign, so "на 1"
    // is found.
    EXPECT_TRUE(twice.Duplicates[1].contains("на 1"))
        << twice.Duplicates[1].toStdString(); // shown as read
    TBankImportedIndex otherAmount;
    // The identifier is known, but 700 is not 1500, so the payment counts as new.
    otherAmount["20240314-57"] = {TMoney::FromInt(700)};
    EXPECT_EQ(ParseBankExchange(BiFile({BiDoc(kBiIncoming)}), 0, {}, otherAmount).Payments.size(),
              1);
    // The same document twice in one file gives two payments.
    EXPECT_EQ(ParseBankExchange(BiFile({BiDoc(kBiIncoming), BiDoc(kBiIncoming)}), 0, {}, {})
                  .Payments.size(),
              2);
}

TEST(BankExchange, FileWithoutMarkIsWindows1251)
{
    // The text ends with a line break, and the comparison below expects no empty last line from
    // it.
    const QString text = BiFile({BiDoc(kBiIncoming)}).join("\r\n") + "\r\n";
    const QStringList lines = BankExchangeFileLines(EncodeWindows1251(text));
    EXPECT_EQ(lines, BiFile({BiDoc(kBiIncoming)}));
    // With the UTF-8 mark in front the same text is read as UTF-8, although its own line still
    // says Кодировка=Windows.
    EXPECT_EQ(BankExchangeFileLines("\xEF\xBB\xBF" + text.toUtf8()), lines);
}

TEST(BankExchange, PurposeNamesAnOrderKeyOrAnInvoice)
{
    // The key length passed below is 6. Without masks, five digits give no key, and of the seven
    // in 9012345 the last six are taken. A mask must fit exactly around the number: the comma in
    // "17," breaks "{INVOICE} от". With several masks, 55555 is still too short for a key.
    struct Case {
        const char *Purpose;
        QStringList Masks;
        const char *Key;
        const char *Invoice;
    } cases[] = {
        {"Оплата по заказу 012345 от 01.03.2024", {}, "012345", ""},
        {"Оплата 12345", {}, "", ""},
        {"Оплата 9012345", {}, "012345", ""},
        {"Оплата по счету 17 от 01.03.2024", {"оплата по счету {INVOICE} от"}, "", "17"},
        {"Оплата по счету 17, от 01.03.2024", {"оплата по счету {INVOICE} от"}, "", ""},
        {"Заказ 123456 оплачен", {"ЗАКАЗ {ORDERKEY}"}, "123456", ""},
        {"по брони 55555", {"{ORDERKEY} руб", "брони {ORDERKEY}"}, "", ""},
        {"654321 за проживание", {"{ORDERKEY}"}, "654321", ""},
        {"Счёт 42 оплачен", {"{INVOICE} оплачен"}, "", "42"},
    };
    for (const Case &c : cases) {
        QString key, invoice;
        ParsePaymentTarget(QString::fromUtf8(c.Purpose), 6, c.Masks, key, invoice);
        EXPECT_EQ(key, QString::fromUtf8(c.Key)) << c.Purpose;
        EXPECT_EQ(invoice, QString::fromUtf8(c.Invoice)) << c.Purpose;
    }
    // Letters are raised and "ё" becomes "е". Pairs of blanks are replaced in a single pass, so
    // two blanks become one but three become two.
    EXPECT_EQ(NormalizePaymentText("ёлка   и  ель"), "ЕЛКА  И ЕЛЬ");
}

TEST(BankRegister, RowsAndTheirMessages)
{
    TCSVTable table;
    // Indexes count from zero while the messages count from one: an error in the debit at index 9
    // is reported as column 10.
    const auto row = [&](const QString &ADate, const QString &ADebit, const QString &ACredit,
                         const QString &ANumber, const QString &APurpose) {
        TCSVRecord *record = table.Add();
        record->SetValues(1, ADate);
        record->SetValues(9, ADebit);
        record->SetValues(13, ACredit);
        record->SetValues(14, ANumber);
        record->SetValues(20, APurpose);
    };
    // The heading has no valid date and is passed over without a message, but it still counts as
    // row 1.
    row("Дата", "Дебет", "Кредит", "Номер", "Назначение");     // 1: heading
    // The amount is read despite the blanks around it and the decimal comma.
    row("02.04.2024", "", " 2500,00 ", "311", "Оплата услуг"); // 2: in
    // With both amounts filled in, the debit wins: the result is -1000 and the 500 is dropped.
    row("02.04.2024", "1000", "500", "312", "Аренда");         // 3: out
    row("02.04.2024", "0", "700", "313", "Возврат");           // 4: zero debit: the credit
    row("02.04.2024", "abc", "", "314", "Ошибка");             // 5
    row("02.04.2024", "", "x", "315", "Ошибка");               // 6
    row("02.04.2024", "", "", "316", "Ошибка");                // 7
    row("02.04.2024", "", "10", "", "Ошибка");                 // 8
    // Leaves neither a payment nor a message, unlike the row before it, where the missing number
    // is reported.
    row("02.04.2024", "", "10", "317", "");                    // 9: no purpose
    QStringList report;
    const QList<TBankRegisterPayment> payments = ReadBankRegister(table, report);
    // Rows 2 to 4 give the payments and rows 5 to 8 give one message each. The report is compared
    // as a whole, so a message for the heading or for row 9 would fail here too.
    ASSERT_EQ(payments.size(), 3);
    EXPECT_EQ(payments[0].Summ, TMoney::FromInt(2500));
    EXPECT_EQ(payments[0].ExternalID, "20240402-311");
    EXPECT_EQ(payments[0].Notes, "Оплата услуг");
    EXPECT_EQ(payments[1].Summ, TMoney::FromInt(-1000));
    EXPECT_EQ(payments[2].Summ, TMoney::FromInt(700));
    EXPECT_EQ(
        report,
        QStringList(
            {"Строка 5, столбец 10: Не удается преобразовать abc в денежное значение. Запись не "
             "импортирована.",
             "Строка 6, столбец 14: Не удается преобразовать x в денежное значение. Запись не "
             "импортирована.",
             "Строка 7: Не указано денежное значение. Запись не импортирована.",
             "Строка 8, столбец 15: Не указан номер платежного поручения. Запись не "
             "импортирована."}));
}
