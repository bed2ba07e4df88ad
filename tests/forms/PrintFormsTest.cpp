// The dialogs before a printout: the print options dialog only with
// "PrintConfirm", the items print dialog's remembered choice (also of items
// holding a comma), OK only with a ticked item, Cancel leaving the caller's
// values, and the records of a table as items.
#include "../engine/TlmTableFixture.h"
#include "../shell/ShellFixture.h"
#include "base/files/cuIniFile.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/print/unPrintForm.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// A new instance serves each test. Members are built in declaration order and destroyed in
// reverse, so the ini file is gone before the GlobalFixture whose folder holds it, and
// savedConfirm takes its value before a test body can change the setting.
struct PrintFormsTest : ::testing::Test {
    GlobalFixture global;
    int savedConfirm = GlobalSettings().PrintConfirm;
    std::unique_ptr<TIniFile> ini;

    PrintFormsTest()
    {
        // SetItemsPrintIniFile gets a bare pointer, so ownership stays with the fixture.
        ini = std::make_unique<TIniFile>(global.folder().path() + QStringLiteral("/State.ini"));
        SetItemsPrintIniFile(ini.get());
    }
    // The body of a destructor runs before the members are destroyed, so the print dialog lets go
    // of the ini file while the object still exists. PrintConfirm is put back because the settings
    // are shared and the next test would otherwise start with this test's value.
    ~PrintFormsTest() override
    {
        SetItemsPrintIniFile(nullptr);
        GlobalSettings().PrintConfirm = savedConfirm;
    }

    // Runs AWork on the dialog once it is shown modally.
    template <class T> static void OnDialog(std::function<void(T *)> AWork)
    {
        // The zero timer fires once an event loop runs, which here is the loop of the modal
        // dialog. OnDialog therefore has to be called before the function that opens the dialog,
        // and AWork has to end with reject or a click on OK, since that function returns only when
        // the dialog closes. The lambda holds its own copy of AWork because the parameter is gone
        // by then.
        QTimer::singleShot(0, [AWork] {
            auto *form = qobject_cast<T *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            AWork(form);
        });
    }
};

// The second caption holds a comma, which would split it in two if remembered names were joined
// without quotes. The tests pick items by index and compare whole items, caption and number.
const TPrintItems kItems{{QStringLiteral("Номер"), 10},
                         {QStringLiteral("Сумма, руб."), 20},
                         {QStringLiteral("Клиент"), 30}};

// The flag goes in as true and must come out as false, so the check can't pass merely because
// nothing was written. No work is queued with OnDialog: a dialog appearing here would have nobody
// to close it.
TEST_F(PrintFormsTest, WithoutPrintConfirmNothingIsAskedAndThePrintoutGoesToTheScreen)
{
    GlobalSettings().PrintConfirm = 0;
    bool force = true;
    EXPECT_TRUE(PrintFormExecute(QStringLiteral("Печать"), true, force));
    EXPECT_FALSE(force);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Both halves choose the screen and differ in how the dialog ends. After reject the caller's flag
// is still true, after OK it is false, so the choice is written back on OK alone.
TEST_F(PrintFormsTest, PrintConfirmAsksAndCancelKeepsTheFlag)
{
    GlobalSettings().PrintConfirm = 1;
    bool force = true;
    OnDialog<TPrintForm>([](TPrintForm *AForm) {
        EXPECT_TRUE(AForm->PrinterButton()->isChecked());
        EXPECT_FALSE(AForm->InfoLine()->isVisible());
        AForm->ScreenButton()->setChecked(true);
        AForm->reject();
    });
    EXPECT_FALSE(PrintFormExecute(QStringLiteral("Печать"), false, force));
    EXPECT_TRUE(force);

    OnDialog<TPrintForm>([](TPrintForm *AForm) {
        EXPECT_EQ(AForm->windowTitle(), "Печать");
        AForm->ScreenButton()->setChecked(true);
        AForm->OKButton()->click();
    });
    EXPECT_TRUE(PrintFormExecute(QStringLiteral("Печать"), true, force));
    EXPECT_FALSE(force);
}

// The list covers a comma, a space, inner quotes and an empty last name, which must come back as a
// fourth element and not vanish. Empty text, on the other hand, gives an empty list, not a list
// with one empty name.
TEST_F(PrintFormsTest, RememberedNamesSurviveCommasAndQuotes)
{
    const QStringList names{QStringLiteral("Сумма, руб."), QStringLiteral("Просто"),
                            QStringLiteral("Так \"сказать\""), QString()};
    EXPECT_EQ(ItemsPrintTextToNames(ItemsPrintNamesToText(names)), names);
    EXPECT_EQ(ItemsPrintNamesToText({QStringLiteral("a,b")}), "\"a,b\"");
    EXPECT_TRUE(ItemsPrintTextToNames({}).isEmpty());
}

// The caller ticks the first item throughout, while the ini file comes to hold the second. The
// first dialog remembers and is cancelled, which stores the choice but leaves ticked alone; the
// second dialog must start from the stored name.
TEST_F(PrintFormsTest, ARememberedChoiceWithACommaIsRestoredOverTheCallersTicks)
{
    TPrintItems ticked{kItems[0]};
    bool force = false;
    // Remember "Сумма, руб." alone.
    OnDialog<TItemsPrintForm>([](TItemsPrintForm *AForm) {
        EXPECT_TRUE(AForm->RememberAction()->isEnabled());
        AForm->InvertChoice(); // Сумма and Клиент
        // Inverting a tick on item 0 leaves items 1 and 2 ticked. CheckByNames then leaves item 1
        // alone, as the single name stored below shows: it replaces the ticks and does not add to
        // them.
        AForm->Table()->CheckByNames({QStringLiteral("Сумма, руб.")});
        AForm->RememberChoice();
        AForm->reject();
    });
    EXPECT_FALSE(ItemsPrintFormExecute(QStringLiteral("Orders"), QStringLiteral("Печать"),
                                       QStringLiteral("Столбцы"), true, true, kItems, ticked,
                                       force));
    EXPECT_EQ(ticked, TPrintItems{kItems[0]});
    EXPECT_EQ(ini->ReadString(QStringLiteral("ItemsPrint"), QStringLiteral("Orders"), {}),
              "\"Сумма, руб.\"");
    // The value is read back through a second TIniFile, so it comes from the disk and not from the
    // first object's memory. The outer quotes belong to the value and must survive the file.
    ini->UpdateFile();
    TIniFile reread(ini->FileName());
    EXPECT_EQ(reread.ReadString(QStringLiteral("ItemsPrint"), QStringLiteral("Orders"), {}),
              "\"Сумма, руб.\"");

    OnDialog<TItemsPrintForm>([](TItemsPrintForm *AForm) {
        EXPECT_EQ(AForm->Table()->CheckedNames(), QStringList{"Сумма, руб."});
        AForm->ForcePrintBox()->setChecked(true);
        AForm->OKButton()->click();
    });
    EXPECT_TRUE(ItemsPrintFormExecute(QStringLiteral("Orders"), QStringLiteral("Печать"),
                                      QStringLiteral("Столбцы"), true, true, kItems, ticked,
                                      force));
    EXPECT_EQ(ticked, TPrintItems{kItems[1]});
    EXPECT_TRUE(force);
}

// The stored name matches none of kItems, and the caller passes all three ticked. The stored
// choice still wins, so nothing is ticked, and OK follows the ticks from then on: enabled by
// SelectAll, disabled again by ClearChoice.
TEST_F(PrintFormsTest, ARememberedChoiceOfNoCurrentItemUnticksAllAndDisablesOK)
{
    ini->WriteString(QStringLiteral("ItemsPrint"), QStringLiteral("Old"),
                     QStringLiteral("\"Удалённый столбец\""));
    TPrintItems ticked = kItems;
    bool force = true;
    OnDialog<TItemsPrintForm>([](TItemsPrintForm *AForm) {
        EXPECT_FALSE(AForm->Table()->AnyChecked());
        EXPECT_FALSE(AForm->OKButton()->isEnabled());
        AForm->SelectAll();
        EXPECT_TRUE(AForm->OKButton()->isEnabled());
        AForm->ClearChoice();
        EXPECT_FALSE(AForm->OKButton()->isEnabled());
        // Changed just before the cancel, to show that force keeps its value too.
        AForm->ForcePrintBox()->setChecked(false);
        AForm->reject();
    });
    EXPECT_FALSE(ItemsPrintFormExecute(QStringLiteral("Old"), QStringLiteral("Печать"),
                                       QStringLiteral("Столбцы"), false, false, kItems, ticked,
                                       force));
    EXPECT_EQ(ticked, kItems);
    EXPECT_TRUE(force);
}

TEST_F(PrintFormsTest, WithoutAStoreNameNothingIsRememberedAndTheLayoutFollowsTheFlags)
{
    TPrintItems ticked{kItems[2]};
    bool force = false;
    OnDialog<TItemsPrintForm>([](TItemsPrintForm *AForm) {
        EXPECT_FALSE(AForm->RememberAction()->isEnabled());
        EXPECT_FALSE(AForm->InfoLine()->isVisible());
        EXPECT_FALSE(AForm->ForcePrintBox()->isVisible());
        EXPECT_EQ(AForm->ListLabel()->text(), "Части");
        EXPECT_EQ(AForm->Table()->CheckedNames(), QStringList{"Клиент"});
        // The caller's tick on item 2 is used as there is no stored choice; inverted, it gives
        // items 0 and 1, in the order of kItems.
        AForm->InvertChoice();
        AForm->OKButton()->click();
    });
    EXPECT_TRUE(ItemsPrintFormExecute({}, QStringLiteral("Печать"), QStringLiteral("Части"), false,
                                      false, kItems, ticked, force));
    EXPECT_EQ(ticked, (TPrintItems{kItems[0], kItems[1]}));
    EXPECT_TRUE(ini->ReadString(QStringLiteral("ItemsPrint"), QString(), {}).isEmpty());
}

// Identifiers go in and come out instead of items. With the first of three records ticked,
// inverting leaves the other two; contains is used so that their order doesn't matter.
TEST_F(PrintFormsTest, TheRecordsOfATableAreTheItemsAndComeBackAsIdentifiers)
{
    ClientsDataBase cdb;
    TIDs ids;
    for (const char *name : {"Вера", "Анна", "Борис"})
        ids << AddRecord(cdb.clients, [&] {
            cdb.clients->NameField()->SetAsVariant(TVariant(QString::fromUtf8(name)));
        });
    TIDs ticked{ids[0]};
    bool force = false;
    OnDialog<TItemsPrintForm>([](TItemsPrintForm *AForm) {
        EXPECT_EQ(AForm->Table()->RecordCount(), 3);
        EXPECT_EQ(AForm->Table()->CheckedNames(), QStringList{"Вера"});
        AForm->InvertChoice();
        AForm->OKButton()->click();
    });
    EXPECT_TRUE(ItemsPrintFormExecuteTable({}, QStringLiteral("Печать"), QStringLiteral("Клиенты"),
                                           true, true, cdb.clients, 0, ticked, force));
    ASSERT_EQ(ticked.size(), 2);
    EXPECT_TRUE(ticked.contains(ids[1]));
    EXPECT_TRUE(ticked.contains(ids[2]));
}

} // namespace
