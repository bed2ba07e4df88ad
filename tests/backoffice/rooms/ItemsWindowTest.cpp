// The rooms section in the main window: its buildings, map page and wizard
// command, the category and room dialogs' price grids, a parent's values,
// the refused cycle, and the wizard's names and extra table.
#include "../SectionWindowFixture.h"
#include "backoffice/rooms/unAddItemsForm.h"
#include "backoffice/rooms/unItemForms.h"
#include "backoffice/rooms/unItemPositionsView.h"
#include "backoffice/sections/unBackOffice.h"
#include "base/process/cuExceptions.h"
#include "controls/layout/baWizard.h"
#include "controls/layout/baWrapEdits.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBinds.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unItemsSectionHooks.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{

// Runs the rooms section inside a main window whose modules are chosen by the setup, and checks
// what the forms show against what the tables hold. Category and Room write records in
// transactions of their own; the tests then open forms through the same execute functions the
// program uses, find them with NewestVisibleWindow and read rows through their binds. Events are
// processed after a form is closed, so that the next lookup does not meet the old one. The wizard
// tests go from the names page to the stored rooms, and the map test goes from a file to the
// stored setting.
class ItemsWindow : public SectionWindow
{
protected:
    // Buildings, the map and monthly orders, without hourly orders.
    ItemsWindow()
        : SectionWindow(SectionWindowSetup{QStringLiteral("Items"),
                                           {128, 7, ModuleMonthOrders},
                                           {ModuleHourOrders},
                                           &RegisterOrdersView})
    {
    }

    // A price list of -1 adds the category alone. With 0 or more, a price row for that day list
    // goes into the same transaction, so category and price appear together.
    TID Category(const QString &AName, int ADayPriceList = -1)
    {
        TRoomTypesTable *types = RoomTypes();
        return InTransaction([&] {
            const TID id = AppendPosted(types, [&] { types->NameField()->SetValue(AName); });
            if (ADayPriceList >= 0) {
                auto *prices = static_cast<TPricesTable *>(PricesTable);
                TPricesTableDateItem item;
                item.Value = TVariant(2500.0);
                AppendPosted(prices, [&] {
                    // A price is tied to its category by two values: the name of the table and
                    // price field, and the category's ID in RefID. Both are needed for the form to
                    // find it.
                    prices->TableAndFieldName()->SetValue(TPricesTable::GetTableAndFieldName(
                        types, types->PricePerDayField(ADayPriceList)));
                    prices->ValueActualFrom()->SetValue(45000);
                    prices->RefID()->SetValue(id);
                    // The price itself is not a plain number field: the item packs 2500 into text,
                    // which is stored as the period's values.
                    prices->PeriodValues()->SetValue(item.AsPackedString());
                });
            }
            return id;
        });
    }
    // Empty arguments leave their fields unset, so a room made with a name alone has no parent,
    // category, building or floor.
    TID Room(const QString &AName, const TID &AParent = {}, const TID &AType = {},
             const TID &ABuilding = {}, const QString &AFloor = {})
    {
        TRoomsTable *rooms = Rooms();
        return InTransaction([&] {
            return AppendPosted(rooms, [&] {
                rooms->NameField()->SetValue(AName);
                if (!AParent.isEmpty())
                    rooms->OwnerItem()->ID()->SetValue(AParent);
                if (!AType.isEmpty())
                    rooms->RoomType()->ID()->SetValue(AType);
                if (!ABuilding.isEmpty())
                    rooms->Filial()->SetValue(ABuilding);
                if (!AFloor.isEmpty())
                    rooms->Floor()->SetValue(AFloor);
            });
        });
    }
    // Gives null both for an empty row and for a row that is absent or has no bind, so a check for
    // null alone does not prove that the row exists.
    static TVariant Value(TEditForm *AForm, TCustomWrap *ARow)
    {
        TBind *bind = ARow ? AForm->Binds()->Get(ARow) : nullptr;
        return bind ? bind->AsVariant() : TVariant();
    }
};

} // namespace

TEST_F(ItemsWindow, TheRoomsSectionHoldsBuildingsTheMapAndTheWizard)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TViewsContainer *views = Window.ViewsContainer();
    TViewItem *rooms = views->FindItem(RoomsTable);
    ASSERT_NE(rooms, nullptr);
    QStringList captions;
    for (const TCommand &c : rooms->Commands())
        captions << c.Caption;
    EXPECT_TRUE(captions.contains(QStringLiteral("Добавить через мастер")));
    TViewItem *buildings = views->FindItem(BuildingsTable);
    ASSERT_NE(buildings, nullptr);
    // The buildings share the categories' place in the section, shown beside them, while the cell
    // checks below tie them and the map to the rooms' own cell.
    EXPECT_EQ(buildings->SiblingTo(), views->FindItem(RoomTypesTable));
    EXPECT_EQ(buildings->Cell(), rooms->Cell());
    TViewItem *map = views->FindItem(QStringLiteral("Расположение позиций"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Cell(), rooms->Cell());
    TViewNode *node = views->FindNode(rooms->Caption());
    ASSERT_NE(node, nullptr);
    QStringList under;
    // Follows siblings only, so deeper nodes are not collected, and the order of the list is the
    // order in the tree.
    for (TNode *n = node->FirstSub(); n; n = n->NextSibling())
        under << static_cast<TViewNode *>(n)->Item()->Caption();
    EXPECT_EQ(under, (QStringList{views->FindItem(RoomTypesTable)->Caption(), buildings->Caption(),
                                  QStringLiteral("Расположение позиций")}));
}

TEST_F(ItemsWindow, TheCategoryGridHasDayAndMonthRowsAndShowsFurtherListsOnlyWhenFilled)
{
    // List 0 is part of the basic grid, so a price there opens nothing more; a price in list 3
    // would be hidden unless the further lists were shown.
    const TID plain = Category(QStringLiteral("Стандарт"), 0);
    const TID third = Category(QStringLiteral("Люкс"), 3);
    for (const auto &[id, shown] : {std::pair{plain, false}, std::pair{third, true}}) {
        TEditFormParams params(RoomTypesTable, id);
        ItemTypeFormExecuteEdit(params);
        auto *form = NewestVisibleWindow<TItemTypeForm>();
        ASSERT_NE(form, nullptr);
        // The rows follow the modules of the fixture: monthly orders are on and hourly orders are
        // off, so there is a day row and a month row but no hour row.
        EXPECT_EQ(form->PriceGrid().Rows(),
                  (QList<TItemPriceLists::TFamily>{TItemPriceLists::plDay, TItemPriceLists::plMonth}));
        EXPECT_EQ(form->PriceGrid().RowCaption(0), QStringLiteral("Цена за сутки"));
        EXPECT_EQ(form->PriceGrid().RowCaption(1), QStringLiteral("Цена за месяц"));
        EXPECT_EQ(form->PriceGrid().AdditionalShown(), shown);
        // The panel that offers more prices is the opposite of the lists themselves: once they are
        // shown, there is nothing left to offer.
        EXPECT_EQ(form->MorePricesPanel()->CustomVisible(), !shown);
        form->ForceClose();
        // Lets the closed form go before the next turn of the loop looks for the newest visible
        // one.
        QApplication::processEvents();
    }
}

TEST_F(ItemsWindow, AParentGivesItsValuesAndACycleIsRefused)
{
    const TID type = Category(QStringLiteral("Домик"));
    const TID building = InTransaction([&] {
        return AppendPosted(BuildingsTable, [&] { BuildingsTable->NameField()->SetValue(QStringLiteral("Корпус А")); });
    });
    // The parent carries all three values that a child can take over, and the child is stored
    // without them.
    const TID parent = Room(QStringLiteral("Корпус"), {}, type, building, QStringLiteral("2"));
    const TID child = Room(QStringLiteral("Комната"), parent);

    TAddFormParams add(RoomsTable);
    ItemFormExecuteAdd(add);
    auto *form = NewestVisibleWindow<TItemForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->PricesPanel()->CustomVisible());
    ASSERT_NE(form->FilialRow(), nullptr);
    // A text that matches no room stands in the parent row while the user is typing. It must not
    // fill anything, so the category stays null.
    form->Binds()->Get(form->OwnerItemRow())->SetAsVariant(TVariant(QStringLiteral("нет такой")));
    form->Binds()->Get(form->OwnerItemRow())->MarkChanged();
    EXPECT_TRUE(Value(form, form->ItemTypeRow()).IsNull());
    form->Binds()->Get(form->OwnerItemRow())->SetAsVariant(TVariant(parent));
    // Setting the value through the bind is not enough here: MarkChanged reports the change as a
    // user's edit would, and the form then copies the parent's values.
    form->Binds()->Get(form->OwnerItemRow())->MarkChanged();
    EXPECT_EQ(Value(form, form->ItemTypeRow()).ToText(), type);
    EXPECT_EQ(Value(form, form->FilialRow()).ToText(), building);
    EXPECT_EQ(Value(form, form->FloorRow()).ToText(), QStringLiteral("2"));
    form->ForceClose();
    QApplication::processEvents();

    TEditFormParams edit(RoomsTable, parent);
    ItemFormExecuteEdit(edit);
    form = NewestVisibleWindow<TItemForm>();
    ASSERT_NE(form, nullptr);
    // The child already points to the parent, so this would close the ring parent, child, parent.
    form->Binds()->Get(form->OwnerItemRow())->SetAsVariant(TVariant(child));
    try {
        // FAIL leaves the test by returning, not by throwing, so the handler below sees only what
        // ApplyValues throws.
        form->ApplyValues();
        FAIL() << "a cycle was saved";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Циклическая ссылка на родительский узел"));
    }
    TTableReadLock lock(RoomsTable);
    ASSERT_TRUE(RoomsTable->Locate(parent));
    // The refusal has to come before the write: the parent still has no owner in the table.
    EXPECT_TRUE(Rooms()->OwnerItem()->ID()->Value().isEmpty());
}

TEST(AddItemsNames, LinesAreTrimmedAndBlankOnesDropped)
{
    // Of the five lines, the tab and the single space are dropped, and the carriage return after
    // 102 is trimmed with the spaces. The second 101 stays: names are neither sorted nor made
    // unique.
    EXPECT_EQ(AddItemsNames(QStringLiteral("  101 \n\t\n102\r\n \n101")),
              (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("101")}));
    // No text and blank lines alone are the same case: both throw instead of giving an empty list.
    for (const QString &none : {QString(), QStringLiteral(" \n\t \r\n")}) {
        try {
            AddItemsNames(none);
            FAIL() << "no names were taken";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Укажите наименования позиций"));
        }
    }
}

TEST_F(ItemsWindow, TheWizardRebuildsItsExtraTableAndAddsTheRoomsInOrder)
{
    const TID type = Category(QStringLiteral("Стандарт"));
    TAddItemsForm form(QStringLiteral("Добавление позиций"));
    TWizard *wizard = form.Wizard();
    wizard->NextButtonClick();
    ASSERT_EQ(wizard->ActivePage(), form.ItemsPage());
    form.ItemsMemo()->SetValue(QStringLiteral("\n"));
    // A memo with only a line break yields no names, so the exception stops the step and the
    // wizard stays on the page.
    EXPECT_THROW(wizard->NextButtonClick(), Exception);
    EXPECT_EQ(wizard->ActivePage(), form.ItemsPage());

    form.ItemsMemo()->SetValue(QStringLiteral(" 301 \n\n302"));
    form.SetItemType(type);
    wizard->NextButtonClick();
    ASSERT_EQ(wizard->ActivePage(), form.AdditsPage());
    TAIAdditsTable *addits = form.AdditsTable();
    // Reads the names in table order under a read lock of its own, so it must be called while no
    // update lock is held here; the edits below are therefore in blocks of their own.
    const auto names = [addits] {
        QStringList list;
        TTableReadLock lock(addits);
        for (addits->First(); !addits->Eof(); addits->Next())
            list << addits->NameField()->Value();
        return list;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("301"), QStringLiteral("302")}));
    // An edit here is dropped when the names page is passed again.
    {
        TTableUpdateLock lock(addits, true);
        addits->First();
        addits->Edit();
        addits->NameField()->SetValue(QStringLiteral("Изменено"));
        addits->Floor()->SetValue(QStringLiteral("3"));
        addits->Post();
    }
    wizard->BackButtonClick();
    ASSERT_EQ(wizard->ActivePage(), form.ItemsPage());
    form.ItemsMemo()->SetValue(QStringLiteral("301\n302\n303"));
    wizard->NextButtonClick();
    // The table is built anew from the memo: three rows, with the changed name and the floor of
    // the first row gone.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("301"), QStringLiteral("302"), QStringLiteral("303")}));
    {
        // This edit comes after the last pass over the names page, so nothing rebuilds the table
        // and the two places must reach the stored room.
        TTableUpdateLock lock(addits, true);
        addits->First();
        addits->Edit();
        addits->Places()->SetValue(2);
        addits->Post();
    }
    wizard->NextButtonClick();
    ASSERT_EQ(wizard->ActivePage(), form.ReadyPage());
    wizard->DoneButtonClick();
    // The IDs come in the order of the names, which lets the loop below expect 301 + i at index i.
    const TIDs added = form.AddedItems();
    ASSERT_EQ(added.size(), 3);
    TRoomsTable *rooms = Rooms();
    TTableReadLock lock(rooms);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rooms->Locate(added[i]));
        EXPECT_EQ(rooms->NameField()->Value(), QString::number(301 + i));
        // The category was chosen once on the names page and goes to every added room.
        EXPECT_EQ(rooms->RoomType()->ID()->Value(), type);
        EXPECT_TRUE(rooms->Filial()->Value().isEmpty());
        // Also shows that the floor typed before the rebuild did not survive in the first room.
        EXPECT_TRUE(rooms->Floor()->Value().isEmpty());
        // Null counts as 0, so the two rooms without an edit may keep the field empty; only the
        // first one has 2.
        EXPECT_EQ(rooms->Places()->IsNull() ? 0 : rooms->Places()->Value(), i == 0 ? 2 : 0);
    }
}

TEST_F(ItemsWindow, TheWizardCommandLeavesTheAddedRoomsSelected)
{
    // A room from before the command, so that selecting the whole grid would not pass.
    Room(QStringLiteral("Старый"));
    auto *grid = qobject_cast<TGridSubForm *>(Window.ShowTable(RoomsTable, {}));
    ASSERT_NE(grid, nullptr);
    TViewItem *rooms = Window.ViewsContainer()->FindItem(RoomsTable);
    const TCommand *command = nullptr;
    for (const TCommand &c : rooms->Commands())
        if (c.Caption == QStringLiteral("Добавить через мастер"))
            command = &c;
    ASSERT_NE(command, nullptr);
    // The wizard answers as if the user added two rooms.
    TItemsSectionHooks &hooks = ItemsSectionHooks();
    // The hooks are shared by the program, and the replacement refers to locals of this test, so
    // the real handler is kept and put back right after the click.
    const auto wizard = hooks.AddItems;
    QString caption;
    hooks.AddItems = [&](const QString &ACaption, TIDs &AAdded) {
        caption = ACaption;
        // The rooms are really stored, so the grid has rows to select when it fills again.
        AAdded = {Room(QStringLiteral("Новый 1")), Room(QStringLiteral("Новый 2"))};
        return true;
    };
    command->OnClick(grid);
    hooks.AddItems = wizard;
    // The grid's own refills come and go meanwhile.
    QElapsedTimer timer;
    timer.start();
    // The selection is read only after 400 ms of events, so a refill that lost it would be
    // noticed.
    while (timer.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(caption, QStringLiteral("Добавление позиций"));
    TIDs selected = grid->Core().SelectedIDs();
    // Both lists are sorted, since the order of the selected IDs is not part of the check.
    std::sort(selected.begin(), selected.end());
    TIDs expected;
    {
        TTableReadLock lock(RoomsTable);
        // The expected IDs come from the table by name prefix, not from the handler, and the old
        // room does not match.
        for (RoomsTable->First(); !RoomsTable->Eof(); RoomsTable->Next())
            if (RoomsTable->NameField()->Value().startsWith(QStringLiteral("Новый")))
                expected << RoomsTable->Cur();
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
}

TEST_F(ItemsWindow, TheMapPageTakesAFileOfUpTo512000BytesAndNudgesWithTheKeys)
{
    TItemPositionsSubForm page;
    page.resize(600, 400);
    // The page stands alone without a main window, so the test tells it that it is showing, and at
    // the end that it no longer is.
    page.SetFormShowing(true);
    // With no picture stored, the map is a single pixel and not a null image.
    EXPECT_EQ(page.Map().size(), QSize(1, 1));

    // A picture drawn here, padded to the limit: PNG readers stop at its end.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(5, 5, 20, 10), Qt::darkGreen);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTemporaryDir dir;
    // Pads the picture with zero bytes to exactly ASize, which must not be below the size of the
    // PNG itself. The file closes when the lambda returns, so its content is on disk before the
    // page reads it.
    const auto write = [&](const QString &AName, qsizetype ASize) {
        QByteArray file = bytes;
        file.append(QByteArray(ASize - file.size(), '\0'));
        QFile out(dir.filePath(AName));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        return out.fileName();
    };
    page.SetMapFile(write(QStringLiteral("full.png"), 512000));
    EXPECT_EQ(page.Map().size(), QSize(40, 30));
    const QString stored = GeneralValues()->GetValues(QStringLiteral("100"));
    // Two hexadecimal digits for each byte: 512000 * 2 = 1024000 characters.
    EXPECT_EQ(stored.size(), 1024000);
    try {
        // One byte over the limit, with a picture that would otherwise load, so only the size can
        // be the reason for the refusal.
        page.SetMapFile(write(QStringLiteral("over.png"), 512001));
        FAIL() << "a file over the limit was taken";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Выбранный файл изображения имеет размер 500 КБайт.")));
    }
    // The check runs before anything is stored, so the earlier map is still there.
    EXPECT_EQ(GeneralValues()->GetValues(QStringLiteral("100")), stored);

    // A room put on the map, then moved by ten pixels with Ctrl and one without.
    const TID room = Room(QStringLiteral("101"));
    // Placing puts the centre at (0, 0), so the values read at the end are the moves themselves.
    ASSERT_TRUE(TItemPositionsState::PlaceItem(Rooms(), room));
    // The room was added and placed through the table, so the page must load it before it can be
    // selected.
    page.UpdateItems();
    page.State().SelectID(room);
    QKeyEvent ctrlRight(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    // sendEvent delivers the key at once, without focus or a turn of the event loop, and the new
    // position is stored when it returns.
    QApplication::sendEvent(page.Box(), &ctrlRight);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(page.Box(), &down);
    TTableReadLock lock(RoomsTable);
    ASSERT_TRUE(RoomsTable->Locate(room));
    // Ctrl with Right gives 0 + 10 and plain Down gives 0 + 1; neither key touches the other axis.
    EXPECT_EQ(Rooms()->PositionLeft()->Value(), 10);
    EXPECT_EQ(Rooms()->PositionTop()->Value(), 1);
    page.SetFormShowing(false);
}
