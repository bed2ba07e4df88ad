// The free-room finder: the dialog over the room filter, and the inventory
// rule of the chessboard's rows.
#include "ChessboardTestUtil.h"

#include "base/process/cuExceptions.h"
#include "matrix/chessboard/unMatrixFilterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include "shell/unPopupForms.h"
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// Drives the room filter dialog and checks the rule by which the chessboard drops rows under the
// same filter. Most tests run one round trip: LoadSpec fills the controls from a
// TMatrixFilterSpec, the test changes controls, CheckInput throws on bad input, and SaveSpec
// writes the controls back into a spec. The last test opens no dialog; it edits the page's own
// filter and calls FilterApplied to get new rows. The database fills the lists, so records are
// added before a form is built or loaded.
struct FreeRoomFinder : ::testing::Test {
    ChessboardDataBase db;
    void SetUp() override { RegisterMatrixFilterForm(); }
    void TearDown() override
    {
        // The hooks are reached through free functions and outlive the fixture, so one left set
        // would still act in the next test.
        MatrixFilterFormExecuteHook() = {};
        ChessboardHooks().RoomHoldsInventory = {};
    }
};

QString FinderSelected(const QListWidget *AList)
{
    // In a QListWidget the current item need not be selected, so both are checked; an empty string
    // means that nothing is chosen.
    const QListWidgetItem *item = AList->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

QStringList FinderItems(const QListWidget *AList)
{
    QStringList items;
    for (int i = 0; i < AList->count(); ++i)
        items << AList->item(i)->text();
    return items;
}

TEST_F(FreeRoomFinder, AClearedFilterShowsEverythingOffFromTodayToTomorrow)
{
    db.AddBuilding(QStringLiteral("Корпус 10"));
    db.AddBuilding(QStringLiteral("Корпус 2"));
    db.AddType(QStringLiteral("Люкс"));
    TMatrixFilterSpec spec;
    spec.Clear();
    EXPECT_TRUE(spec.IsEmpty());
    TMatrixFilterForm form;
    form.LoadSpec(spec);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Подбор апартаментов"));
    // The buildings were added with 10 first, and plain text order would also put 10 before 2. The
    // expected order therefore shows that the numbers in names are compared as numbers, after the
    // fixed "(Все)" entry.
    EXPECT_EQ(FinderItems(form.FilialList()),
              (QStringList{"(Все)", "Корпус 2", "Корпус 10"}));
    EXPECT_EQ(FinderSelected(form.FilialList()), QStringLiteral("(Все)"));
    EXPECT_EQ(FinderSelected(form.ItemTypeList()), QStringLiteral("(Все)"));
    EXPECT_FALSE(form.NeedFree()->isChecked());
    EXPECT_FALSE(form.FreeFrom()->isEnabled());
    EXPECT_FALSE(form.FreeTo()->isEnabled());
    EXPECT_FALSE(form.PlacesCheck()->isChecked());
    EXPECT_FALSE(form.PlacesEdit()->isEnabled());
    EXPECT_FALSE(form.GenderModeCheck()->isChecked());
    EXPECT_FALSE(form.GenderModeList()->isEnabled());
    EXPECT_EQ(form.PlacesEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(form.FreeFrom()->date(), QDateFromDate(ChessToday));
    EXPECT_EQ(form.FreeTo()->date(), QDateFromDate(ChessToday + 1));
    // Confirming as shown gives the cleared filter back.
    TMatrixFilterSpec back = spec;
    // The box shows 3, so a 7 that survives SaveSpec proves the number was skipped and not
    // rewritten.
    back.MinPlaces = 7;
    form.CheckInput();
    form.SaveSpec(back);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.MinPlaces, 7); // kept: the places box is clear
    // Unlike the places, the dates are written even with the free box clear, and the spec still
    // counts as empty: dates alone are no condition.
    EXPECT_EQ(back.FreeFromDate, ChessToday);
    EXPECT_EQ(back.FreeToDate, ChessToday + 1);

    form.NeedFree()->setChecked(true);
    EXPECT_TRUE(form.FreeFrom()->isEnabled());
    form.PlacesCheck()->setChecked(true);
    EXPECT_TRUE(form.PlacesEdit()->isEnabled());
}

TEST_F(FreeRoomFinder, ThePeriodAndThePlacesAreChecked)
{
    TMatrixFilterSpec spec;
    spec.Clear();
    TMatrixFilterForm form;
    form.LoadSpec(spec);
    // Equal dates are refused although "Свободно" is clear.
    form.FreeTo()->setDate(form.FreeFrom()->date());
    // A try block is used in place of EXPECT_THROW because the text shown to the user is checked
    // too.
    try {
        form.CheckInput();
        FAIL() << "equal dates accepted";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Период задан неверно, дата окончания должна быть позже даты начала"));
    }
    // Moving the start onto the finish moves the finish a day on.
    form.FreeFrom()->setDate(QDateFromDate(ChessToday + 5));
    // Both dates stood at today. The start jumps to today + 5, past the finish, and the finish
    // becomes the new start plus one day, today + 6, so the check that follows passes.
    EXPECT_EQ(form.FreeTo()->date(), QDateFromDate(ChessToday + 6));
    form.CheckInput();
    // An empty places text is refused only while the box is ticked.
    form.PlacesEdit()->setText(QString());
    form.CheckInput();
    form.PlacesCheck()->setChecked(true);
    EXPECT_THROW(form.CheckInput(), Exception);
    form.PlacesEdit()->setText(QStringLiteral("5"));
    form.CheckInput();
    form.SaveSpec(spec);
    // The flag and the number are separate fields. With the other boxes clear, the flag alone
    // makes the spec non-empty.
    EXPECT_TRUE(spec.Places);
    EXPECT_EQ(spec.MinPlaces, 5);
    EXPECT_FALSE(spec.IsEmpty());
}

TEST_F(FreeRoomFinder, TheAutomaticRoomTypeCannotBeChosen)
{
    TMatrixFilterForm form;
    QList<int> values;
    for (int i = 0; i < form.GenderModeList()->count(); ++i)
        values << form.GenderModeList()->itemData(i).toInt();
    // These are the values stored with the entries, not their positions: 5 sits at index 3. Code
    // that maps a mode to a row has to search the data.
    EXPECT_EQ(values, (QList<int>{0, 1, 2, 5}));
    TMatrixFilterSpec spec;
    spec.Clear();
    spec.GenderMode = 3;
    form.LoadSpec(spec);
    // Mode 3 has no entry, yet it still ticks the box, and the list falls back to its first row.
    // Saving then turns 3 into 0.
    EXPECT_TRUE(form.GenderModeCheck()->isChecked());
    EXPECT_EQ(form.GenderModeList()->currentIndex(), 0);
    form.SaveSpec(spec);
    EXPECT_EQ(spec.GenderMode, 0);
    spec.GenderMode = 5;
    form.LoadSpec(spec);
    form.GenderModeCheck()->setChecked(false);
    form.SaveSpec(spec);
    // Clearing the box wins over the 5 still chosen in the list. "No mode asked" is -1, since 0 is
    // itself one of the choices.
    EXPECT_EQ(spec.GenderMode, -1);
}

TEST_F(FreeRoomFinder, TheInventoryListKeepsOneEntryARecordAndCategoriesFirst)
{
    const TID furniture = db.AddInventoryType(QStringLiteral("Мебель"));
    const TID sofa = db.AddInventory(QStringLiteral("Диван"), furniture);
    const TID tv = db.AddInventory(QStringLiteral("Телевизор"), {});
    TMatrixFilterSpec spec;
    spec.Clear();
    spec.Inventory = {tv};
    spec.InventoryTypes = {furniture};
    TMatrixFilterForm form;
    form.LoadSpec(spec);
    EXPECT_FALSE(form.InventoryList()->isHidden());
    EXPECT_EQ(form.InventoryLabel()->text(), QStringLiteral("Инвентарь"));
    EXPECT_EQ(FinderItems(form.InventoryList()), (QStringList{"Мебель", "Телевизор"}));
    form.AddInventory(TMatrixFilterForm::ikItem, tv);
    // Adding a record already listed makes no second entry; it only selects the existing one, so
    // the count stays at 2.
    EXPECT_EQ(form.InventoryList()->count(), 2);
    EXPECT_EQ(FinderSelected(form.InventoryList()), QStringLiteral("Телевизор"));
    form.AddInventory(TMatrixFilterForm::ikItem, sofa);
    // The category goes.
    form.InventoryList()->setCurrentRow(0);
    // Deletion works on the current row. Row 0 is the category, because categories are listed
    // before items.
    form.DeleteInventory();
    form.SaveSpec(spec);
    EXPECT_TRUE(spec.InventoryTypes.isEmpty());
    // Items are saved in the order they were added: by name the sofa would come before the
    // television. Removing the category leaves the sofa, one of its items, in place.
    EXPECT_EQ(spec.Inventory, (TIDs{tv, sofa}));
}

TEST(FreeRoomFinderModules, WithoutBuildingsAndInventoryTheirListsHideAndInventoryStays)
{
    // The fixture is not used here because the modules are given to the database when it is
    // constructed, so the list has to be trimmed first.
    TIntegerDynArray modules = ChessModules();
    modules.removeAll(ModuleInventory);
    modules.removeAll(128);
    ChessboardDataBase db(modules);
    TMatrixFilterSpec spec;
    spec.Clear();
    spec.Filial = QStringLiteral("gone-building");
    spec.InventoryTypes = {QStringLiteral("t1")};
    spec.Inventory = {QStringLiteral("i1"), QStringLiteral("i2")};
    TMatrixFilterForm form;
    form.LoadSpec(spec);
    EXPECT_TRUE(form.FilialList()->isHidden());
    EXPECT_TRUE(form.FilialLabel()->isHidden());
    EXPECT_TRUE(form.InventoryList()->isHidden());
    form.SaveSpec(spec);
    // The two hidden lists differ on saving: the building is dropped, while the inventory ids pass
    // through unchanged, though no such records were added.
    EXPECT_TRUE(spec.Filial.isEmpty());
    EXPECT_EQ(spec.InventoryTypes, (TIDs{QStringLiteral("t1")}));
    EXPECT_EQ(spec.Inventory, (TIDs{QStringLiteral("i1"), QStringLiteral("i2")}));
}

TEST_F(FreeRoomFinder, ARoomShowsOnlyHoldingEveryCategoryAndItemAsked)
{
    const TID furniture = db.AddInventoryType(QStringLiteral("Мебель"));
    const TID kitchen = db.AddInventoryType(QStringLiteral("Кухня"));
    const TID sofa = db.AddInventory(QStringLiteral("Диван"), furniture);
    const TID bed = db.AddInventory(QStringLiteral("Кровать"), furniture);
    const TID stove = db.AddInventory(QStringLiteral("Плита"), kitchen);
    const TID tv = db.AddInventory(QStringLiteral("Телевизор"), {});
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID r2 = db.AddRoom({QStringLiteral("102")});
    const TID r3 = db.AddRoom({QStringLiteral("103")});
    // Room 104 holds nothing, so it shows only while no inventory is asked for.
    db.AddRoom({QStringLiteral("104")});
    db.AddRoomInventory(r1, sofa);
    db.AddRoomInventory(r1, stove);
    db.AddRoomInventory(r1, tv);
    db.AddRoomInventory(r2, bed);
    db.AddRoomInventory(r2, stove);
    db.AddRoomInventory(r3, sofa);
    db.AddRoomInventory(r3, tv);
    TChessPage page;
    EXPECT_EQ(page.Matrix()->RoomRowCount(), 4);
    // This is a reference into the matrix, so edits land in the live filter; the rows are read
    // again only after FilterApplied.
    TMatrixFilterSpec &filter = page.Matrix()->Filter();
    filter.InventoryTypes = {furniture, kitchen};
    page.Page->FilterApplied();
    // Any item of a category will do: 101 has the sofa and the stove, 102 the bed and the stove.
    // Room 103 has furniture but nothing from the kitchen category.
    EXPECT_EQ(page.Rows(), (QStringList{"101", "102"}));
    filter.Inventory = {tv};
    page.Page->FilterApplied();
    // Items and categories must all be met together. Room 102 has both categories but no
    // television, so it goes.
    EXPECT_EQ(page.Rows(), (QStringList{"101"}));
    filter.InventoryTypes.clear();
    page.Page->FilterApplied();
    EXPECT_EQ(page.Rows(), (QStringList{"101", "103"}));
    // A new record of what a room holds rebuilds the rows.
    db.AddRoomInventory(r2, tv);
    QElapsedTimer wait;
    wait.start();
    // The rebuild arrives through the event loop, without a FilterApplied call, so events are
    // pumped until the third row appears. The limit of 3000 ms keeps a missing update from hanging
    // the test; the comparison below then fails.
    while (page.Rows().size() < 3 && wait.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(page.Rows(), (QStringList{"101", "102", "103"}));
}

} // namespace
