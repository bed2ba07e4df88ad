// Fiscal receipts on the built drivers: the calls of one receipt in order,
// the line functions and their arguments, the measure codes, the guard that
// cancels a failing receipt, the recorded receipts, the section's shift
// actions and the free receipt.
#include "CashRegisterFixture.h"

#include "base/formulas/cuVariant.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmRefFields.h"
#include "money/unCashRegisterPrintFormRules.h"
#include "money/unCashRegisterReceipt.h"

namespace
{

// Adds to the register fixture what a receipt needs: a database with employees and recorded
// receipts, a user session whose employee is the cashier, and a table of lines. A test fills the
// lines, prints, then compares the driver's calls with the rows that were recorded.
class CashRegisterReceiptTest : public CashRegisterTest
{
protected:
    CashRegisterDataBase db;
    TestUserSession session;
    std::unique_ptr<CashRegisterLinesTable> lines = NewLines();

    // Keeps an unset amount apart from zero. A sale leaves the outgoing amount null and a return
    // the incoming one, and a plain 0 would hide that difference.
    static QString MoneyText(TTlmCurrencyField *AField)
    {
        return AField->IsNull() ? QStringLiteral("null") : AField->Value().ToString();
    }
    // The recorded receipts as "order in out card".
    QStringList Recorded()
    {
        QStringList records;
        db.receipts->ForEachRead(
            [&] {
                // A receipt without an order starts with a blank, because the order is empty: a
                // cash sale of 1200.5 gives " 1200.5 null 0".
                records << db.receipts->Order()->Value() + u' ' +
                               MoneyText(db.receipts->MoneyIn()) + u' ' +
                               MoneyText(db.receipts->MoneyOut()) + u' ' +
                               (db.receipts->PayByCard()->Value() ? u'1' : u'0');
            },
            {});
        return records;
    }
};

TEST_F(CashRegisterReceiptTest, AReceiptLeavesExactlyItsCallsInOrder)
{
    // The stored text names the same receipt file as the environment does, so the calls stay in
    // one file and SetSettingsStr has something to pass.
    WriteLongIniString(*program, QStringLiteral("CashRegister"), QStringLiteral("SettingsStr"),
                       ScrambleSettingValue(QStringLiteral("File=") + receiptFile,
                                            CashRegisterSettingsScrambleKey));
    // Without this option the two cashier tags and the login would be missing from the calls.
    SetOption(QStringLiteral("PrintUser"), QStringLiteral("1"));
    SetOption(QStringLiteral("UserPrefix"), QStringLiteral("Администратор"));
    session.Employee = db.AddEmployee(QStringLiteral("Орлова"), QStringLiteral("Орлова Вера"),
                                      QStringLiteral("500100732259"));
    // The values after the unit are the object type 4 and the department 3. The second line leaves
    // them out and takes the defaults: pieces, type 1 and no department, which reaches the driver
    // as null.
    AddLine(lines.get(), {QStringLiteral("Проживание"), 1500, 2, QStringLiteral("сут."), 4, 3});
    AddLine(lines.get(), {QStringLiteral("Завтрак"), 250, 1});
    TCashRegisterReceiptJob job;
    job.Items = lines.get();
    job.Order = QStringLiteral("ORDER1");
    job.ByCard = true;
    job.BuyerContact = QStringLiteral("79001234567");
    job.BuyerINN = QStringLiteral("7707083893");
    job.HeadStrings = {QStringLiteral("Заказ 15")};
    job.TailStrings = {QStringLiteral("Применена скидка 100")};
    // The returned total is the sum of the lines: 1500 x 2 + 250 x 1 = 3250.
    EXPECT_EQ(PrintCashRegisterReceipt(job), TMoney::FromInt(3250));
    // The order matters to the register: the cashier and the buyer's tags come before CheckOpen,
    // the head and tail strings around the lines. CheckPrint5 takes type, department, name, price,
    // count, tax rate and measure code, so the first line ends with tax 0, as none is set, and 70
    // for days. CheckClose gets the total and 1 for a card.
    EXPECT_EQ(Calls(),
              (QStringList{
                  "CreateDriver",
                  "SetSettingsStr \"File=" + receiptFile + "\"",
                  "Connect",
                  "SetParam 1021 \"Администратор Орлова Вера\"",
                  "SetParam 1203 \"500100732259\"",
                  "OperatorLogin",
                  "SetParam 1008 \"79001234567\"",
                  "SetParam 1228 \"7707083893\"",
                  "CheckOpen 0",
                  "CheckPrintString \"Заказ 15\"",
                  "CheckPrint5 4 3 \"Проживание\" 1500 2 0 70",
                  "CheckPrint5 1 null \"Завтрак\" 250 1 0 0",
                  "CheckPrintString \"Применена скидка 100\"",
                  "CheckClose 3250 1",
                  "Disconnect",
                  "FreeDriver",
              }));
    EXPECT_FALSE(TCashRegister::Loaded());
    EXPECT_TRUE(Printed().contains(QStringLiteral("Итого: 3250.00")));
    EXPECT_TRUE(Printed().contains(QStringLiteral("Оплата картой: 3250.00")));
    // The sale stands on the incoming side with the card flag set, and the outgoing amount stays
    // null.
    EXPECT_EQ(Recorded(), QStringList{"ORDER1 3250 null 1"});
}

TEST_F(CashRegisterReceiptTest, UnitsMapToMeasureCodes)
{
    const struct {
        const char *Unit;
        int Code;
    } cases[] = {
        {"шт.", 0},     {"ед.", 0},    {"кг", 11},      {"кв. м", 32},   {"м2", 32},
        {"м.куб.", 42}, {"дней", 70},  {"сут.", 70},    {"ч.", 71},      {"мин.", 72},
        {"Шт.", 255},  {" шт.", 255},   {"шт. ", 255},   {"", 255},
        {"упак.", 255}, {"М2", 255},   {"гигабайт", 82}, {"киловатт час", 50},
    };
    // The match is exact: "шт." gives 0, while a capital letter or a blank on either side gives
    // 255, the code of every unit that is not recognised. Several spellings may share a code, as
    // "кв. м" and "м2" do with 32.
    for (const auto &c : cases)
        EXPECT_EQ(KKMMeasureCode(QString::fromUtf8(c.Unit)), c.Code) << c.Unit;
}

TEST_F(CashRegisterReceiptTest, LineSumsRoundToCentsHalvesAwayFromZero)
{
    const struct {
        double Price, Count, Summ;
    } cases[] = {
        {33.333, 3, 100.00}, {0.125, 1, 0.13}, {-0.125, 1, -0.13}, {10.005, 1, 10.01},
        {1.1, 3, 3.30},      {99.99, 0.5, 50.00}, {0.0049, 1, 0.00},
    };
    // 33.333 x 3 is 99.999 and becomes 100.00; 99.99 x 0.5 is 49.995 and becomes 50.00. The value
    // 10.005 has no exact binary form and lies slightly below the half as a double, so 10.01 comes
    // out only if the rounding works on the decimal amount.
    for (const auto &c : cases)
        EXPECT_EQ(CashRegisterLineSumm(TMoney::FromDouble(c.Price), c.Count),
                  TMoney::FromDouble(c.Summ))
            << c.Price << " x " << c.Count;
}

// The oldest line function gets the line's amount rounded to cents; the tax
// rate of the settings goes with every richer one.
TEST_F(CashRegisterReceiptTest, TheRichestExportedLineFunctionIsCalled)
{
    AddLine(lines.get(), {QStringLiteral("Услуга"), 33.333, 3, QStringLiteral("кв. м"), 4});
    SetOption(QStringLiteral("TaxType"), QStringLiteral("7"));
    TCashRegisterReceiptJob job;
    job.Items = lines.get();
    PrintCashRegisterReceipt(job);
    // The richest function gets the price and the count as they are, 33.333 and 3, and not the
    // rounded amount. The 7 is the tax rate from the options and 32 the code of the unit.
    EXPECT_TRUE(Calls().contains(QStringLiteral("CheckPrint5 4 null \"Услуга\" 33.333 3 7 32")));
    // The close gets the sum of the rounded line, 99.999 brought to 100, so it agrees with what
    // the oldest line function is given below.
    EXPECT_TRUE(Calls().contains(QStringLiteral("CheckClose 100 0")));

    // Replacing the link takes effect because the receipt before has released its library, so the
    // next one loads the file anew.
    UseDriver(kkmtTest, CashRegisterMinimalDriver());
    ClearFile();
    PrintCashRegisterReceipt(job);
    // CheckPrint knows only a name and an amount, so price and count are multiplied beforehand.
    // Connect and Disconnect are not exported by this driver and leave no trace.
    EXPECT_EQ(Calls(), (QStringList{"CreateDriver", "CheckOpen 0", "CheckPrint \"Услуга\" 100",
                                    "CheckClose 100 0", "FreeDriver"}));
}

TEST_F(CashRegisterReceiptTest, AFailureAmongTheLinesCancelsAndRecordsNothing)
{
    SetDriverEnvironment(QStringLiteral("Fail=CheckPrint5:-3807:Нет бумаги"));
    AddLine(lines.get(), {QStringLiteral("Проживание"), 1000, 1});
    TCashRegisterReceiptJob job;
    job.Items = lines.get();
    job.Order = QStringLiteral("ORDER2");
    // The caller gets the error of the line itself: cancelling and disconnecting on the way out do
    // not replace it.
    EXPECT_EQ(CASH_REGISTER_ERROR(PrintCashRegisterReceipt(job)),
              QStringLiteral("Ошибка -3807: Нет бумаги"));
    // CheckCancel has to come before Disconnect, while the driver can still reach the register;
    // otherwise the receipt would stay open there.
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "Connect", "CheckOpen", "CheckPrint5",
                                        "CheckCancel", "Disconnect", "FreeDriver"}));
    // Index 3 is the CheckPrint5 call. The driver adds the code and the text of a failure to the
    // end of the line, which CallNames does not notice because it takes only the first word.
    EXPECT_TRUE(Calls()[3].endsWith(QStringLiteral(" => -3807 Нет бумаги")));
    EXPECT_TRUE(Printed().contains(QStringLiteral("Чек аннулирован")));
    EXPECT_FALSE(TCashRegister::Loaded());
    // A receipt is recorded only once it has been printed, so a cancelled one leaves no row to
    // count against its order.
    EXPECT_EQ(db.ReceiptCount(), 0);
}

// A failing close cancels too; a failing open has nothing to cancel.
TEST_F(CashRegisterReceiptTest, FailuresOfOpenAndCloseDisconnect)
{
    AddLine(lines.get(), {QStringLiteral("Проживание"), 1000, 1});
    TCashRegisterReceiptJob job;
    job.Items = lines.get();
    const struct {
        const char *Failing;
        QStringList Expected;
    } cases[] = {
        {"CheckOpen", {"CreateDriver", "Connect", "CheckOpen", "Disconnect", "FreeDriver"}},
        {"CheckClose",
         {"CreateDriver", "Connect", "CheckOpen", "CheckPrint5", "CheckClose", "CheckCancel",
          "Disconnect", "FreeDriver"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Failing);
        ClearFile();
        // The driver takes these settings when it is created. Every receipt creates its own
        // driver, so each row gets its own failure.
        SetDriverEnvironment(QStringLiteral("Fail=") + QLatin1String(c.Failing) +
                             QStringLiteral(":7:Отказ"));
        EXPECT_EQ(CASH_REGISTER_ERROR(PrintCashRegisterReceipt(job)),
                  QStringLiteral("Ошибка 7: Отказ"));
        // The two lists differ in CheckCancel. After a failed open there is no receipt to cancel,
        // while after a failed close the receipt is still open.
        EXPECT_EQ(CallNames(), c.Expected);
        EXPECT_FALSE(TCashRegister::Loaded());
    }
    EXPECT_EQ(db.ReceiptCount(), 0);
}

TEST_F(CashRegisterReceiptTest, SalesAndReturnsAreRecordedOnTheirSide)
{
    AddLine(lines.get(), {QStringLiteral("Проживание"), 1200.5, 1});
    for (const bool back : {false, true}) {
        TCashRegisterReceiptJob job;
        job.Items = lines.get();
        job.Back = back;
        // Tying the card flag to the direction checks both values of each in two receipts: a cash
        // sale and a return to a card.
        job.ByCard = back;
        PrintCashRegisterReceipt(job);
    }
    EXPECT_EQ(Recorded(), (QStringList{" 1200.5 null 0", " null 1200.5 1"}));
    // The return is receipt 2 of shift 1 although each receipt loads and frees the library, so the
    // numbering carries on from one load to the next.
    EXPECT_TRUE(Printed().contains(QStringLiteral("Чек 2, смена 1: возврат прихода")));
}

TEST_F(CashRegisterReceiptTest, WithoutTheModuleTheReceiptIsPrintedButNotRecorded)
{
    db.Modules = {};
    // Emptying the list of modules is not enough: the table keeps its active state until it is
    // worked out again. The assertion below makes sure that the test really runs with an inactive
    // table.
    db.receipts->UpdateActiveByModules();
    ASSERT_FALSE(db.receipts->Active());
    AddLine(lines.get(), {QStringLiteral("Проживание"), 100, 1});
    TCashRegisterReceiptJob job;
    job.Items = lines.get();
    PrintCashRegisterReceipt(job);
    EXPECT_TRUE(CallNames().contains(QStringLiteral("CheckClose")));
    EXPECT_EQ(db.ReceiptCount(), 0);
    EXPECT_FALSE(CashRegisterAvailable());
}

// The section's shift buttons log the cashier in only with "PrintUser".
TEST_F(CashRegisterReceiptTest, ShiftActionsLogTheCashierInOnlyWhenAsked)
{
    // With neither a full name nor a taxpayer number the cashier gives a single SetParam, the name
    // tag, which is why the expected list below has just one.
    session.Employee = db.AddEmployee(QStringLiteral("Орлова"), QString(), QString());
    const struct {
        TCashRegisterSessionAction Action;
        const char *Call;
    } actions[] = {{crsaOpenSession, "OpenSession"},
                   {crsaXReport, "PrintXReport"},
                   {crsaZReport, "PrintZReportAndCloseSession"}};
    // The order of the actions matters. The Z report closes the shift at the end of each pass, so
    // the second pass can open one again and the last check of the test finds it closed.
    for (const bool printUser : {false, true}) {
        SetOption(QStringLiteral("PrintUser"), printUser ? QStringLiteral("1") : QStringLiteral("0"));
        for (const auto &a : actions) {
            SCOPED_TRACE(a.Call);
            ClearFile();
            CashRegisterSessionAction(a.Action);
            QStringList expected{QStringLiteral("CreateDriver"), QStringLiteral("Connect")};
            if (printUser)
                expected << QStringLiteral("SetParam") << QStringLiteral("OperatorLogin");
            expected << QLatin1String(a.Call) << QStringLiteral("Disconnect")
                     << QStringLiteral("FreeDriver");
            EXPECT_EQ(CallNames(), expected);
        }
    }
    // A refused action still releases the driver.
    ClearFile();
    EXPECT_EQ(CASH_REGISTER_ERROR(CashRegisterSessionAction(crsaZReport)),
              QStringLiteral("Ошибка 5: Смена не открыта"));
    EXPECT_FALSE(TCashRegister::Loaded());
    // The refusal comes from the report itself, with the driver already connected, so the release
    // has to happen on the way out of the error as well.
    EXPECT_EQ(CallNames().last(), QStringLiteral("FreeDriver"));
}

TEST_F(CashRegisterReceiptTest, AFreeReceiptPrintsTheOneLineAndRecordsAnEmptyOrder)
{
    // This line must disappear: the free receipt replaces whatever the table held with the one
    // line typed in the dialog.
    AddLine(lines.get(), {QStringLiteral("Проживание"), 5000, 2});
    TCashRegisterPrintFormData data;
    data.Mode = crpmSale;
    data.ObjectType = 0;
    data.Name = QStringLiteral("Экскурсия");
    // The price is typed text with a blank between the thousands and a decimal comma. It must be
    // read as 1250.5, which times 2 gives the 2501 recorded below.
    data.Price = QStringLiteral("1 250,50");
    data.Count = QStringLiteral("2");
    data.Measure = QStringLiteral("услуга");
    // Both start as true, so finding them false shows that the call writes them and does not leave
    // them as they were.
    bool byCard = true, back = true;
    CashRegisterPrintFormApply(data, lines.get(), byCard, back);
    EXPECT_FALSE(byCard);
    EXPECT_FALSE(back);
    CashRegisterPrintFreeReceipt(lines.get(), back, byCard);
    QStringList printLines;
    // The prefix also fits CheckPrintString and every line function, so the comparison would show
    // any second line or extra text on the receipt.
    for (const QString &call : Calls())
        if (call.startsWith(QStringLiteral("CheckPrint")))
            printLines << call;
    EXPECT_EQ(printLines, QStringList{"CheckPrint5 0 null \"Экскурсия\" 1250.5 2 0 255"});
    EXPECT_EQ(Recorded(), QStringList{" 2501 null 0"});
}

// ---- the room of an order's receipts

// The rule every receipt of an order keeps: its receipts' sales less their
// returns stay between nothing and what it received. A receipt past it is
// refused before the register is touched, with the message the print
// dialog gives; one within it is printed and recorded with the order.
TEST_F(CashRegisterReceiptTest, AReceiptOfAnOrderKeepsToWhatItReceived)
{
    // 1 500 received and receipted, then 400 refunded: 1 100 received.
    const TCashRegisterReceiptRoom room{TMoney::FromInt(1100), TMoney::FromInt(1500)};
    EXPECT_EQ(room.SaleLeft(), TMoney());
    EXPECT_EQ(room.BackLeft(), TMoney::FromInt(1500));
    EXPECT_EQ(room.BackOwed(), TMoney::FromInt(400));
    const struct {
        const char *What;
        qint64 Total;
        bool Back;
        bool Refused;
    } cases[] = {
        {"a sale of a kopeck", 0, false, true},
        {"the return of the refund", 400, true, false},
        {"a return of all that was receipted", 1500, true, false},
        {"a return of more", 5000, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // A total of 0 in the table stands for one kopeck, which whole roubles cannot express: 100
        // raw units are 0.01.
        const TMoney total = c.Total ? TMoney::FromInt(c.Total) : TMoney::FromRaw(100);
        const QString over = CashRegisterReceiptOverRoom(room, total, c.Back, false);
        EXPECT_EQ(!over.isEmpty(), c.Refused) << over.toStdString();
        lines = NewLines();
        AddLine(lines.get(), {QStringLiteral("Проживание"), total.ToDouble(), 1});
        TCashRegisterReceiptJob job;
        job.Items = lines.get();
        job.Order = QStringLiteral("ORDER1");
        // Each row is judged by the same room, which printing does not change. That is why the
        // return of 1500 passes even though 400 was returned in the row before.
        job.Room = room;
        job.Back = c.Back;
        // The file is not cleared between the rows, so a refusal is checked by the number of calls
        // staying the same.
        const int calls = int(Calls().size());
        if (c.Refused) {
            try {
                PrintCashRegisterReceipt(job);
                ADD_FAILURE() << "printed";
            } catch (const Exception &E) {
                // The refusal repeats the text of CashRegisterReceiptOverRoom and adds its own
                // sentence, so the dialog and the printing give the same reason.
                EXPECT_EQ(E.Message(), over + QStringLiteral("\n\nТакой чек не может быть напечатан."));
            }
            EXPECT_EQ(Calls().size(), calls) << "the register was touched";
        } else {
            EXPECT_EQ(PrintCashRegisterReceipt(job), total);
        }
    }
    // Only the two returns are there, in the order of the rows and on the outgoing side; the
    // refused sale and the refused return have left nothing.
    EXPECT_EQ(Recorded(), (QStringList{"ORDER1 null 400 0", "ORDER1 null 1500 0"}));
    // What the print dialog offers for the last payment, once: the return
    // of the refund, no sale.
    const auto offered = [&](bool ABack, qint64 ASumm) {
        return CashRegisterPrintFormStart(true, false, ABack, TMoney::FromInt(ASumm), true, room);
    };
    // A return of 400 matches what is owed and is offered. One of 600 is cut down to those 400,
    // and a sale of 300 finds no room, so the dialog falls back to all the lines.
    EXPECT_EQ(offered(true, 400).Mode, crpmBack);
    EXPECT_EQ(offered(true, 600).Price, CurrToDisplayStr(TMoney::FromInt(400), false, false));
    EXPECT_EQ(offered(false, 300).Mode, crpmAllItems);
    // The state after the return of 400 was receipted: 1500 - 400 = 1100, equal to what was
    // received. Nothing is owed any more, so the same refund must not be proposed a second time.
    const TCashRegisterReceiptRoom returned{TMoney::FromInt(1100), TMoney::FromInt(1100)};
    EXPECT_EQ(CashRegisterPrintFormStart(true, false, true, TMoney::FromInt(400), true, returned).Mode,
              crpmAllItems)
        << "the return offered again";
}

// ---- the print dialog's rules

TEST_F(CashRegisterReceiptTest, ThePrintDialogStartsByTheGivenSumAndTheLines)
{
    const struct {
        bool GivenSumm, Back, HasItems;
        TCashRegisterPrintMode Mode;
        const char *Price;
    } cases[] = {
        {false, false, true, crpmAllItems, ""},
        {false, false, false, crpmSale, ""},
        {false, true, false, crpmSale, ""},
        {true, false, true, crpmSale, "1 500"},
        {true, true, true, crpmBack, "1 500"},
    };
    // A given sum decides the mode by its direction and fills in the price. Without one, the
    // dialog starts with all the lines if there are some and with a sale if there are none, even
    // when a return was asked for, as in the third row.
    for (const auto &c : cases) {
        const TCashRegisterPrintFormStart start =
            CashRegisterPrintFormStart(c.GivenSumm, true, c.Back, TMoney::FromInt(1500), c.HasItems);
        EXPECT_EQ(start.Mode, c.Mode);
        EXPECT_EQ(start.AllItemsEnabled, c.HasItems);
        EXPECT_TRUE(start.ByCard);
        // The dialog separates thousands with a no-break space, while the table is written with
        // plain blanks, so these are replaced before comparing.
        EXPECT_EQ(start.Price, QString::fromUtf8(c.Price).replace(u' ', QChar(0x00A0)));
    }
}

TEST_F(CashRegisterReceiptTest, ThePrintDialogOffersObjectsUnitsAndNames)
{
    const QList<TCashRegisterObjectType> types = CashRegisterObjectTypes();
    ASSERT_EQ(types.size(), 27);
    EXPECT_EQ(types[0].Code, 0);
    EXPECT_TRUE(types[0].Caption.isEmpty());
    // The default type is used here as an index, which works only while each type stands at the
    // position of its code.
    EXPECT_EQ(types[CashRegisterDefaultObjectType].Caption, QStringLiteral("Товар"));
    EXPECT_EQ(types[26].Code, 26);
    EXPECT_EQ(CashRegisterReceiptUnits().first(), QStringLiteral("шт."));
    EXPECT_EQ(CashRegisterReceiptUnits().size(), 11);

    AddLine(lines.get(), {QStringLiteral("Проживание"), 100, 1});
    // The custom names are kept as one text with a name per line. The blank line and the stray
    // blanks are there to show that empty names are dropped and the others trimmed.
    db.EditFirstRecord(GenTable, [&] {
        Gen()->CashRegisterReceiptCustomNames()->SetValue(
            QStringLiteral("Трансфер\n\n Парковка \n"));
    });
    // The names of the order's own lines come first and the custom ones follow in their stored
    // order.
    EXPECT_EQ(CashRegisterReceiptNames(lines.get()),
              (QStringList{"Проживание", "Трансфер", "Парковка"}));
}

// The page of all the order's lines says what the receipt will hold, in
// place of an empty area.
TEST_F(CashRegisterReceiptTest, AllTheLinesAreListedWithTheirTotal)
{
    // Without lines there is no heading either: the text is empty, not a sentence about 0
    // positions.
    EXPECT_EQ(CashRegisterReceiptLinesText(lines.get()), QString());
    AddLine(lines.get(), {QStringLiteral("Проживание"), 3500, 2});
    // One line: the verb agrees with it.
    EXPECT_EQ(
        CashRegisterReceiptLinesText(lines.get()).replace(QChar(0x00A0), u' ').split(u'\n')[0],
        QStringLiteral("В чек войдёт 1 позиция заказа на сумму 7 000,00:"));
    AddLine(lines.get(), {QStringLiteral("Завтрак"), 400, 2});
    AddLine(lines.get(), {QStringLiteral("Парковка"), 300, 1});
    // The limit of 2 applies only to the listed lines. The heading still counts all three and
    // their sum, 7000 + 800 + 300 = 8100, and the last row tells how many were left out.
    const QString text = CashRegisterReceiptLinesText(lines.get(), 2).replace(QChar(0x00A0), u' ');
    const QStringList shown = text.split(u'\n');
    ASSERT_EQ(shown.size(), 4) << text.toStdString();
    // Without a currency name the amounts end with their digits.
    EXPECT_EQ(shown[0], QStringLiteral("В чек войдут 3 позиции заказа на сумму 8 100,00:"));
    EXPECT_EQ(shown[1], QStringLiteral("Проживание: 2 × 3 500,00 = 7 000,00"));
    EXPECT_EQ(shown[2], QStringLiteral("Завтрак: 2 × 400,00 = 800,00"));
    EXPECT_EQ(shown[3], QStringLiteral("… и ещё 1 позиция"));
}

TEST_F(CashRegisterReceiptTest, ThePrintDialogChecksOnlyTheShownLine)
{
    TCashRegisterPrintFormData data;
    data.Price = QStringLiteral("abc");
    data.Count = QStringLiteral("x");
    // All lines: the line fields are hidden and not read.
    EXPECT_TRUE(CASH_REGISTER_ERROR(CashRegisterPrintFormCheck(data)).isEmpty());
    // With a single line shown, its fields are read. The price is mended first and the count
    // second, so each check between fails on one field alone, until "1,5" with its decimal comma
    // is accepted.
    data.Mode = crpmBack;
    EXPECT_FALSE(CASH_REGISTER_ERROR(CashRegisterPrintFormCheck(data)).isEmpty());
    data.Price = QStringLiteral("10");
    EXPECT_FALSE(CASH_REGISTER_ERROR(CashRegisterPrintFormCheck(data)).isEmpty());
    data.Count = QStringLiteral("1,5");
    EXPECT_TRUE(CASH_REGISTER_ERROR(CashRegisterPrintFormCheck(data)).isEmpty());
    // The return leaves its one line; all lines leave the table as it is.
    AddLine(lines.get(), {QStringLiteral("Проживание"), 100, 1});
    AddLine(lines.get(), {QStringLiteral("Завтрак"), 100, 1});
    bool byCard = false, back = false;
    TCashRegisterPrintFormData all;
    all.ByCard = true;
    // The mode of a new data object is all lines, so the table keeps its two rows and only the two
    // flags are taken over.
    CashRegisterPrintFormApply(all, lines.get(), byCard, back);
    EXPECT_EQ(lines->RecordCount(), 2);
    EXPECT_TRUE(byCard);
    EXPECT_FALSE(back);
    data.Name = QStringLiteral("Возврат аванса");
    // The flags are written again from this data: byCard was true after the call before and
    // becomes false. Both lines give way to the single return line.
    CashRegisterPrintFormApply(data, lines.get(), byCard, back);
    EXPECT_TRUE(back);
    EXPECT_FALSE(byCard);
    ASSERT_EQ(lines->RecordCount(), 1);
    lines->First();
    EXPECT_EQ(lines->Name()->Value(), QStringLiteral("Возврат аванса"));
    EXPECT_EQ(lines->Count()->Value(), 1.5);
    EXPECT_EQ(lines->Price()->Value(), TMoney::FromInt(10));
    // The type was never set in the data, so the line gets the default one.
    EXPECT_EQ(lines->ReceiptObjectType()->Value(), CashRegisterDefaultObjectType);
}

} // namespace
