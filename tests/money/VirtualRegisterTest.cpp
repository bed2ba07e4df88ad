// The virtual register refuses what a register refuses (through the bridge,
// which cancels the receipt and passes the driver's error on, and a payment
// short of the total called directly), and two programs printing at once
// lose no receipt and give no number twice.
#include "CashRegisterFixture.h"

#include "money/unCashRegisterReceipt.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

namespace
{

// GoogleTest builds a new fixture object for each test, so the database and the session are made
// afresh every time: db first, then session, and destroyed in the reverse order.
class VirtualRegisterTest : public CashRegisterTest
{
protected:
    CashRegisterDataBase db;
    TestUserSession session;
};

// The driver's functions, loaded on their own. The library goes with the
// object: a QLibrary left loaded keeps the driver in the process, and the
// system would then answer a later load of another driver under a name
// this one was once loaded by with this one.
struct VrDriver {
    // Only names the library; nothing is loaded until Load() is called.
    QLibrary Library{CashRegisterFullDriver()};
    VrDriver() = default;
    // A copy would hold entry pointers into a library that the other object unloads in its
    // destructor.
    VrDriver(const VrDriver &) = delete;
    VrDriver &operator=(const VrDriver &) = delete;
    // Runs also when a failed ASSERT leaves a test early, and when Load() found the library but
    // not every export, so the driver doesn't stay in the process in these cases either.
    ~VrDriver()
    {
        if (Library.isLoaded())
            Library.unload();
    }
    // The entry pointers are null until Load() fills them and dangle once the library is unloaded.
    // Their types must match the driver's exports exactly: resolve() gives an untyped address, so
    // a wrong signature compiles and fails only at the call.
    void (*CreateDriver)() = nullptr;
    void (*FreeDriver)() = nullptr;
    void (*Connect)() = nullptr;
    void (*Disconnect)() = nullptr;
    void (*CheckOpen)(int32_t) = nullptr;
    void (*CheckPrint)(const char *, double) = nullptr;
    void (*CheckClose)(double, int32_t) = nullptr;
    void (*CheckCancel)() = nullptr;
    void (*GetResult)(int32_t *, const char **) = nullptr;

    // Returns false when the library can't be loaded or at the first export it lacks. The && chain
    // stops there and leaves the later pointers null, so a test must assert the result before it
    // calls anything.
    bool Load()
    {
        if (!Library.load())
            return false;
        // AEntry is a reference to the member, so its function type is deduced and not repeated.
        // The reference has to be stripped for the cast, because decltype of a reference parameter
        // is itself a reference type.
        const auto get = [this](auto &AEntry, const char *AName) {
            AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(
                Library.resolve(AName));
            return AEntry != nullptr;
        };
        return get(CreateDriver, "CreateDriver") && get(FreeDriver, "FreeDriver") &&
               get(Connect, "Connect") && get(Disconnect, "Disconnect") &&
               get(CheckOpen, "CheckOpen") && get(CheckPrint, "CheckPrint") &&
               get(CheckClose, "CheckClose") && get(CheckCancel, "CheckCancel") &&
               get(GetResult, "GetResult");
    }
    // Joins the code and the text of the driver's result so that one comparison checks both.
    // Success reads as "0 " with the trailing space, because the text is then empty; a null text
    // gives the same.
    QString Result()
    {
        // Starts at a value no test expects, so a driver that writes nothing isn't taken for a
        // success.
        int32_t code = -1;
        const char *text = nullptr;
        GetResult(&code, &text);
        return QString::number(code) + u' ' + QString::fromUtf8(text ? text : "");
    }
};

// Carries the receipt file's name from the parent test to the child programs; the child test
// prints only when it is set.
constexpr char kVrPrinterFile[] = "TELLOMAR_VIRTUAL_REGISTER_PRINTER";
// With two programs this makes 200 receipts, so the numbers expected are 1 to 200.
constexpr int kVrReceiptsEach = 100;

} // namespace

TEST_F(VirtualRegisterTest, LinesARegisterRefusesCancelTheReceiptWithTheDriversError)
{
    // Each case is the second line of a receipt whose first line is good, so the refusal comes
    // when something has already been printed and there is a receipt to cancel. A name of blanks
    // counts as no name.
    const struct {
        CashRegisterLine Line;
        const char *Error;
    } cases[] = {
        {{QString(), 100, 1}, "Ошибка 9: Не задано наименование"},
        {{QStringLiteral("  "), 100, 1}, "Ошибка 9: Не задано наименование"},
        {{QStringLiteral("Скидка"), -100, 1}, "Ошибка 10: Цена не может быть отрицательной"},
        {{QStringLiteral("Услуга"), 100, 0}, "Ошибка 11: Количество должно быть больше нуля"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Error);
        // Otherwise the cancellation printed for an earlier case could satisfy the check of this
        // one.
        ClearFile();
        auto lines = NewLines();
        AddLine(lines.get(), {QStringLiteral("Проживание"), 1000, 1});
        AddLine(lines.get(), c.Line);
        TCashRegisterReceiptJob job;
        job.Items = lines.get();
        // The bridge words the driver's code and text as "Ошибка 9: ...", while VrDriver::Result()
        // gives the same pair as "9 ...".
        EXPECT_EQ(CASH_REGISTER_ERROR(PrintCashRegisterReceipt(job)), QString::fromUtf8(c.Error));
        EXPECT_TRUE(Printed().contains(QStringLiteral("Чек аннулирован")))
            << Printed().join(u'\n').toStdString();
        EXPECT_FALSE(Printed().join(u'\n').contains(QStringLiteral("Итого")));
        // The driver must not stay loaded after a failed print.
        EXPECT_FALSE(TCashRegister::Loaded());
    }
    EXPECT_EQ(db.ReceiptCount(), 0);
}

TEST_F(VirtualRegisterTest, APaymentShortOfTheTotalOrACardPaymentAboveItIsRefused)
{
    VrDriver driver;
    ASSERT_TRUE(driver.Load()) << driver.Library.errorString().toStdString();
    driver.CreateDriver();
    driver.Connect();
    // Each receipt totals 1000. A payment one hundredth short is refused, by card as well as in
    // cash; by card one hundredth over is refused too, while cash may exceed the total and gives
    // change. Both refusals have code 12, so only the text tells them apart.
    const struct {
        double Paid;
        int32_t ByCard;
        const char *Result;
    } cases[] = {
        {1.0, 0, "12 Сумма оплаты меньше итога чека"},
        {999.99, 1, "12 Сумма оплаты меньше итога чека"},
        {1000.01, 1, "12 Оплата картой больше итога чека"},
        {1500.0, 0, "0 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Paid);
        driver.CheckOpen(0);
        // Also shows that the refused receipt of the case before was really cancelled.
        ASSERT_EQ(driver.Result(), QStringLiteral("0 "));
        driver.CheckPrint("Проживание", 1000);
        driver.CheckClose(c.Paid, c.ByCard);
        EXPECT_EQ(driver.Result(), QString::fromUtf8(c.Result));
        // A refused close leaves the receipt open, so it is cancelled here before the next case
        // opens its own.
        if (QString::fromUtf8(c.Result) != QStringLiteral("0 "))
            driver.CheckCancel();
    }
    driver.Disconnect();
    driver.FreeDriver();
    const QStringList printed = Printed();
    // Only the last of the four receipts closes, so a single total is printed; its change is 1500
    // - 1000 = 500.
    EXPECT_EQ(printed.filter(QStringLiteral("Итого")).size(), 1);
    EXPECT_TRUE(printed.contains(QStringLiteral("Наличными: 1500.00, сдача 500.00")))
        << printed.join(u'\n').toStdString();
}

// A receipt without a line is refused at its close, as a register refuses
// it: with no line printed, and with its only line refused.
TEST_F(VirtualRegisterTest, AReceiptWithoutALineIsNotClosed)
{
    {
        SCOPED_TRACE("no line");
        ClearFile();
        auto lines = NewLines();
        TCashRegisterReceiptJob job;
        job.Items = lines.get();
        EXPECT_EQ(CASH_REGISTER_ERROR(PrintCashRegisterReceipt(job)),
                  QStringLiteral("Ошибка 13: Чек не содержит позиций"));
        EXPECT_TRUE(Printed().contains(QStringLiteral("Чек аннулирован")))
            << Printed().join(u'\n').toStdString();
        EXPECT_FALSE(Printed().join(u'\n').contains(QStringLiteral("Итого")));
    }
    EXPECT_EQ(db.ReceiptCount(), 0);

    // The same rule on the driver itself, where the receipt can be kept open after the refusal.
    VrDriver driver;
    ASSERT_TRUE(driver.Load()) << driver.Library.errorString().toStdString();
    driver.CreateDriver();
    driver.Connect();
    driver.CheckOpen(0);
    ASSERT_EQ(driver.Result(), QStringLiteral("0 "));
    driver.CheckPrint("Скидка", -100);
    EXPECT_EQ(driver.Result(), QStringLiteral("10 Цена не может быть отрицательной"));
    // The refused line added nothing, so the total is 0 and a payment of 0 isn't short of it: the
    // error is 13 for the missing line, not 12 for the payment.
    driver.CheckClose(0, 0);
    EXPECT_EQ(driver.Result(), QStringLiteral("13 Чек не содержит позиций"));
    // Still open: a line may follow, and then it closes.
    driver.CheckPrint("Проживание", 1000);
    driver.CheckClose(1000, 0);
    EXPECT_EQ(driver.Result(), QStringLiteral("0 "));
    driver.Disconnect();
    driver.FreeDriver();
    const QStringList printed = Printed();
    // The refused -100 must not lower the total, and the close that failed must not have printed
    // one.
    EXPECT_EQ(printed.filter(QStringLiteral("Итого")), QStringList{QStringLiteral("Итого: 1000.00")})
        << printed.join(u'\n').toStdString();
}

// One of the two programs: prints its receipts on the file the parent names.
TEST(VirtualRegisterPrinterChild, PrintsItsReceipts)
{
    // In an ordinary run the variable is unset and the test is skipped; the parent test sets it
    // for the programs it starts.
    if (qEnvironmentVariableIsEmpty(kVrPrinterFile))
        GTEST_SKIP() << "run by VirtualRegisterTest.TwoProgramsPrintingAtOnce";
    // There is no fixture here to point the driver at a file, so the settings are put in place
    // before the driver is loaded.
    qputenv("TELLOMAR_KKM_TEST_SETTINGS",
            (QStringLiteral("File=") + qEnvironmentVariable(kVrPrinterFile)).toUtf8());
    VrDriver driver;
    ASSERT_TRUE(driver.Load()) << driver.Library.errorString().toStdString();
    for (int i = 0; i < kVrReceiptsEach; ++i) {
        // Loaded and released around every receipt, as the program does.
        driver.CreateDriver();
        driver.Connect();
        driver.CheckOpen(0);
        driver.CheckPrint("Услуга", 10);
        driver.CheckClose(10, 0);
        ASSERT_EQ(driver.Result(), QStringLiteral("0 ")) << i;
        driver.Disconnect();
        driver.FreeDriver();
    }
}

TEST_F(VirtualRegisterTest, TwoProgramsPrintingAtOnceLoseNoReceiptAndShareNoNumber)
{
    QList<QProcess *> programs;
    for (int i = 0; i < 2; ++i) {
        auto *program = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kVrPrinterFile), receiptFile);
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same test program again, limited to the child test. Both are started before
        // either is waited for, so that their printing overlaps.
        program->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=VirtualRegisterPrinterChild.*")});
        programs << program;
    }
    for (QProcess *program : programs) {
        EXPECT_TRUE(program->waitForFinished(120000));
        // A skipped child also exits with 0, so the receipts counted below are what proves that
        // both printed.
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardOutput().toStdString();
        delete program;
    }
    // Matches the opening line of a sale receipt and captures its number; the shift may be any.
    const QRegularExpression receipt(QStringLiteral("^Чек (\\d+), смена \\d+: приход$"));
    QSet<int> numbers;
    int receipts = 0;
    for (const QString &line : Printed())
        if (const QRegularExpressionMatch match = receipt.match(line); match.hasMatch()) {
            ++receipts;
            numbers.insert(match.captured(1).toInt());
        }
    // The count finds lost receipts, the set repeated numbers: if two receipts shared number 57,
    // there would be 200 receipts but only 199 numbers.
    EXPECT_EQ(receipts, 2 * kVrReceiptsEach);
    EXPECT_EQ(numbers.size(), 2 * kVrReceiptsEach);
    EXPECT_TRUE(numbers.contains(1) && numbers.contains(2 * kVrReceiptsEach));
}
