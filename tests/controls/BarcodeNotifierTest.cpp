// Telling a scanner's typing apart from a person's, with the clock replaced.
#include "controls/widgets/baBarcodeNotifier.h"

#include "base/net/cuDateTimeObject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// Counted in days, the unit Wait works in. A double near 45292 still has steps far finer than a
// millisecond (about 1.2e-8 of a day), so 500 and 501 ms stay apart.
double gBarcodeNow = 45292.5;

double BarcodeClock()
{
    return gBarcodeNow;
}

// googletest builds a new fixture for each test, so the notifier and the list of codes start
// empty. The time does not, because it lives in a global.
class BarcodeNotifierTest : public ::testing::Test
{
protected:
    TBarcodeNotifier notifier;
    QStringList codes;

    BarcodeNotifierTest()
    {
        // Without this a test would start from the time the previous one had advanced to.
        gBarcodeNow = 45292.5;
        TDateTimeObject::Instance().SetMachineClock(&BarcodeClock);
        notifier.OnBarcode = [this](TBarcodeNotifier *, const QString &ACode) { codes << ACode; };
    }
    ~BarcodeNotifierTest() override
    {
        // The clock belongs to a shared instance, so the real one has to be back before other
        // tests ask for the time.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    static void Wait(int AMSecs) { gBarcodeNow += AMSecs / 86400000.0; }
    // Types the text, AMSecs between keys; answers whether the closing Enter
    // (when the text ends with "\r") was swallowed.
    bool Type(const QString &AText, int AMSecs = 30)
    {
        bool swallowed = false;
        for (QChar c : AText) {
            // The wait comes before the first key as well, so a second Type call leaves the same
            // gap after the last key of the one before.
            Wait(AMSecs);
            QChar key = c;
            // KeyPress takes the character by reference and nulls it to swallow it, hence the
            // copy. Only the verdict on the last key survives the loop.
            notifier.KeyPress(key);
            swallowed = key.isNull();
        }
        return swallowed;
    }
};

} // namespace

TEST_F(BarcodeNotifierTest, SixQuickDigitsAndEnterGiveACodeAndSwallowTheEnter)
{
    EXPECT_TRUE(Type(QStringLiteral("460123\r")));
    EXPECT_EQ(codes, QStringList({"460123"}));
    // Five digits are a person's: nothing reported, Enter passes.
    EXPECT_FALSE(Type(QStringLiteral("46012\r")));
    EXPECT_EQ(codes.size(), 1);
}

TEST_F(BarcodeNotifierTest, APauseALetterOrALateEnterResets)
{
    Type(QStringLiteral("123"));
    // The pause drops "123". If it did not, the Enter would report nine digits instead of the six
    // typed after it.
    Wait(600);
    Type(QStringLiteral("456789\r"), 0);
    EXPECT_EQ(codes, QStringList({"456789"}));

    // The letter leaves three digits on either side, and neither run reaches six.
    Type(QStringLiteral("123a456\r"));
    EXPECT_EQ(codes.size(), 1);

    // Seven digits would be enough for a code, so the lateness of the Enter alone decides here.
    Type(QStringLiteral("1234567"));
    Wait(501);
    QChar enter(13);
    EXPECT_FALSE(notifier.IsFinishKey(enter));
    EXPECT_FALSE(notifier.ProcessDialogKey(Qt::Key_Return, Qt::NoModifier));
    notifier.KeyPress(enter);
    EXPECT_FALSE(enter.isNull());
    EXPECT_EQ(codes.size(), 1);
    // The late Enter also empties the buffer, so old digits cannot join the next scan.
    EXPECT_TRUE(notifier.Collected().isEmpty());
}

TEST_F(BarcodeNotifierTest, DialogEnterIsTakenOnlyWithoutModifiers)
{
    // No "\r" at the end: the digits stay pending for the dialog keys below.
    Type(QStringLiteral("9876543"));
    EXPECT_FALSE(notifier.ProcessDialogKey(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(notifier.ProcessDialogKey(Qt::Key_Enter, Qt::ControlModifier));
    EXPECT_FALSE(notifier.ProcessDialogKey(Qt::Key_Return, Qt::AltModifier));
    EXPECT_FALSE(notifier.ProcessDialogKey(Qt::Key_Tab, Qt::NoModifier));
    // The refused keys above must leave the digits alone, since this call still delivers all
    // seven. Both Key_Return and the keypad's Key_Enter finish a code.
    EXPECT_TRUE(notifier.ProcessDialogKey(Qt::Key_Enter, Qt::NoModifier));
    EXPECT_EQ(codes, QStringList({"9876543"}));
}

TEST_F(BarcodeNotifierTest, TheKeyFilterKeepsTheFinishingEnterFromTheDialog)
{
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // An Enter that gets past the line edit makes the dialog click this button, so accepted counts
    // the Enters that were let through.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    dialog.show();
    TBarcodeKeyFilter filter(&notifier, &dialog);
    filter.Watch(edit);
    auto key = [&](int AKey, const QString &AText) {
        Wait(20);
        QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
        QApplication::sendEvent(edit, &press);
    };
    // Qt numbers Key_0 to Key_9 in sequence, so the digit 2 becomes Key_2.
    for (QChar c : QStringLiteral("2000001"))
        key(Qt::Key_0 + c.digitValue(), QString(c));
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(codes, QStringList({"2000001"}));
    // The digits still reach the edit; only the finishing Enter is held back.
    EXPECT_EQ(edit->text(), QStringLiteral("2000001"));
    EXPECT_EQ(accepted, 0);
    // A person's Enter still presses the default button.
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(accepted, 1);
}
