// The field registry and the user-data dialogs: the warning without a free
// cell, the rebuild that keeps the selection, deleting a cell, the selection
// mode, the field dialog's cell list and the scheme dialog's tabs and drops.
#include "../model/SettingsFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ShellFixture.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/records/unUserDataFieldForm.h"
#include "forms/records/unUserDataFieldsSchemeForm.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTables.h"
#include "shell/unInputQueries.h"
#include "controls/widgets/baButtonsControl.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

// Gives each test a database with the settings tables registered before Make receives the two
// tables it needs. Rooms() is the table whose user-data scheme the tests change.
struct RegistryFormsDataBase : ModelDataBase {
    RegistryFormsDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &RoomsTable}, {});
    }
    // Stores a scheme and applies it as the database does.
    void Store(const TTlmUserDataFieldsMeta &AMeta)
    {
        // Storing and applying are two steps. The form tests below call the second one themselves
        // after a form has changed the scheme, so they can tell a scheme that is stored from one
        // whose fields have already changed.
        StoreUserDataScheme(Rooms(), AMeta);
        Rooms()->UpdateUserDataFieldsMeta();
    }
    TTlmUserDataFieldsMeta Scheme(const QStringList &ACaptions)
    {
        TTlmUserDataFieldsMeta meta;
        for (int i = 0; i < ACaptions.size(); ++i)
            UserDataFieldApply(meta, -1, {i, ACaptions[i], udkText, {}});
        return meta;
    }
};

// The field dialog as a test answers it: the cell and caption given, or a
// refusal; the calls are counted.
struct FieldDialogStandIn {
    int Calls = 0;
    bool Confirm = true;
    QString Caption = QStringLiteral("Новое");
    FieldDialogStandIn()
    {
        // The lambda captures this, so the installed function is usable only while the object
        // lives; the destructor puts an empty function in its place.
        SetUserDataFieldFormExecute([this](const QString &, bool ANew, TTlmUserDataFieldsMeta &AMeta,
                                           int &ACell) {
            ++Calls;
            if (Confirm)
                UserDataFieldApply(AMeta, ANew ? -1 : ACell, {ACell, Caption, udkText, {}});
            return Confirm;
        });
    }
    ~FieldDialogStandIn() { SetUserDataFieldFormExecute({}); }
};

// Handling one event may post another, so one pass might not be enough for a rebuild that follows
// a change. Five passes are a fixed number, not a wait for a condition.
void RegistryTestEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Finds a row by the name it shows. The scan does not stop at a match, so of two rows with one
// name the later wins. Without a match the id stays empty, and the tests use that to prove that a
// row is gone.
TID RegistryRowNamed(TTunedFieldsForm &AForm, const QString &AName)
{
    TID id;
    TTunedFieldsTableEx *table = AForm.Table();
    table->ForEachRead(
        [&] {
            if (table->Name()->Value() == AName)
                id = table->Cur();
        },
        feoNoSetWaitCursor);
    return id;
}

} // namespace

TEST(TunedFieldsForm, AllCellsInUseOnlyWarn)
{
    RegistryFormsDataBase db;
    MessageBoxRecorder boxes;
    FieldDialogStandIn dialog;
    QStringList captions;
    // One caption for each of the ItemCount cells, so that no cell is left free.
    for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i)
        captions << QStringLiteral("Поле %1").arg(i + 1);
    db.Store(db.Scheme(captions));

    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    // The command number is an index into Commands() and is -1 when the command does not exist. It
    // has to be checked first, because -1 cast to size_t below would index far outside the list.
    ASSERT_GE(form.UserDataCommand(), 0);
    TGridCore &grid = form.GridSubForm()->Core();
    grid.UpdateCommands();
    // The command stays enabled with every cell taken: the click explains the reason instead of
    // the button being grey.
    ASSERT_TRUE(grid.CommandState(form.UserDataCommand()).Enabled);
    EXPECT_EQ(form.CalculatedCommand(), -1); // no calculated-field form installed
    grid.Commands()[size_t(form.UserDataCommand())].OnClick(form.GridSubForm());
    // No call means that the check for a free cell comes before the dialog opens.
    EXPECT_EQ(dialog.Calls, 0);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0],
              QStringLiteral("К сожалению, под поля с пользовательскими данными заняты уже все "
                             "ячейки памяти. Добавить новое поле для хранения данных можно, только "
                             "удалив перед этим другое поле с пользовательскими данными."));
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Внимание"));
}

TEST(TunedFieldsForm, ANewFieldIsStoredAndSelectedAfterTheRebuild)
{
    RegistryFormsDataBase db;
    FieldDialogStandIn dialog;
    dialog.Caption = QStringLiteral("Вид из окна");
    db.Store(db.Scheme({QStringLiteral("Цвет стен")}));
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    TGridCore &grid = form.GridSubForm()->Core();
    const TID name = RegistryRowNamed(form, Rooms()->NameField()->Caption());
    // Selects another row first, so that the later check proves the selection moved to the new
    // field.
    grid.SetSelectedIDs({name});

    // A change of data alone does not rebuild the list.
    db.BeginTransaction(etpNormal);
    AddRecord(Rooms(), [&] { Rooms()->NameField()->SetValue(QStringLiteral("101")); });
    db.EndTransaction();
    RegistryTestEvents();
    // The commit above changed a room but no field, and the list shows fields, so the count must
    // still be 0 after the events have run.
    EXPECT_EQ(form.RebuildCount(), 0);

    form.AddUserDataField();
    EXPECT_EQ(dialog.Calls, 1);
    // Cell 0 belongs to "Цвет стен", so the new field lands in cell 1, the first free one.
    EXPECT_EQ(ReadUserDataScheme(Rooms()).Items[1].Caption, QStringLiteral("Вид из окна"));
    Rooms()->UpdateUserDataFieldsMeta(); // the database applies the stored scheme
    RegistryTestEvents();
    // Storing the scheme and applying it cost one rebuild together, not one each.
    EXPECT_EQ(form.RebuildCount(), 1);
    const TID added = RegistryRowNamed(form, QStringLiteral("Вид из окна"));
    ASSERT_FALSE(added.isEmpty());
    // The new row replaces the earlier selection of the name field; it is not added to it.
    EXPECT_EQ(grid.SelectedIDs(), TIDs{added});

    // Another rebuild keeps the selection as it is.
    grid.SetSelectedIDs({name, added});
    form.Rebuild();
    TIDs kept = grid.SelectedIDs();
    // Both lists are sorted because the check is about which rows are selected, not about the
    // order in which the grid returns them.
    std::sort(kept.begin(), kept.end());
    TIDs expected{name, added};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

TEST(TunedFieldsForm, DeletingACellReleasesItAndBaseFieldsStay)
{
    RegistryFormsDataBase db;
    MessageBoxRecorder boxes;
    db.Store(db.Scheme({QStringLiteral("Цвет стен"), QStringLiteral("Вид из окна")}));
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    TGridCore &grid = form.GridSubForm()->Core();
    const TID floor = RegistryRowNamed(form, QStringLiteral("Цвет стен"));
    const TID name = RegistryRowNamed(form, Rooms()->NameField()->Caption());
    // The selection mixes a field that can be deleted with a base field that cannot. The base
    // field gets a warning, and the other one is still deleted.
    grid.SetSelectedIDs({floor, name});
    boxes.Answers = {IDOK, IDOK}; // the warning, then the confirmation
    grid.DeleteRecords();
    RegistryTestEvents();
    // Deleting changes only the stored scheme. The list is rebuilt later, once
    // UpdateUserDataFieldsMeta has changed the table's fields.
    EXPECT_EQ(form.RebuildCount(), 0);
    EXPECT_TRUE(boxes.Texts.filter(QStringLiteral("Базовые поля нельзя удалить")).size() == 1);
    const TTlmUserDataFieldsMeta stored = ReadUserDataScheme(Rooms());
    // A deleted field leaves its cell in place as udkNotUsed. The second field stays in cell 1 and
    // does not move down to 0, so cell numbers keep their meaning.
    EXPECT_EQ(stored.Items[0].Kind, udkNotUsed);
    EXPECT_EQ(stored.Items[1].Caption, QStringLiteral("Вид из окна"));
    Rooms()->UpdateUserDataFieldsMeta();
    RegistryTestEvents();
    EXPECT_EQ(form.RebuildCount(), 1);
    EXPECT_FALSE(Rooms()->UserDataFields()->Fields(0)->Active());
    EXPECT_TRUE(RegistryRowNamed(form, QStringLiteral("Цвет стен")).isEmpty());
    EXPECT_FALSE(RegistryRowNamed(form, Rooms()->NameField()->Caption()).isEmpty());
    // With nothing of the selection left, the row after it is current.
    EXPECT_EQ(grid.SelectedIDs().size(), 1);

    boxes.Clear();
    // The id was read before the rebuild and must still find the base field here, so a field that
    // stays has to keep its row id.
    form.EditRow(name);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Базовое поле нельзя изменить")));
}

TEST(TunedFieldsForm, TheSelectionModeGivesFieldRecords)
{
    RegistryFormsDataBase db;
    db.Store(db.Scheme({QStringLiteral("Цвет стен")}));
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Добавление полей"),
                    QStringLiteral("Выберите для добавления существующие поля или создайте новые."),
                    Rooms(), true);
    // The form is never shown, so isVisible() would be false whatever the mode. isHidden() tells
    // whether the button itself was hidden.
    EXPECT_FALSE(form.AddButton()->isHidden());
    const TID floor = RegistryRowNamed(form, QStringLiteral("Цвет стен"));
    form.GridSubForm()->Core().SetSelectedIDs({floor});
    // The ids were set from code, so the test reports the change itself before it reads the
    // button's state.
    form.GridSubForm()->Core().SelectionChanged();
    ASSERT_TRUE(form.AddButton()->isEnabled());
    form.AddClick();
    ASSERT_EQ(form.SelectedRecords().size(), 1);
    auto *tuned = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    // SelectedRecords() holds ids of records in TunedFieldsTable, so the caller can locate them
    // there without the form.
    ASSERT_TRUE(tuned->Locate(form.SelectedRecords().first()));
    EXPECT_EQ(tuned->Kind()->Value(), tfkUserData);
    // The record points to its cell by the field name of that cell's field, not by the caption the
    // user sees.
    EXPECT_EQ(tuned->BasedOnField()->Value(), Rooms()->UserDataFields()->Fields(0)->FieldName());
}

// Checks the reselection rule on plain states, without a form or a grid. The order of preference
// is new rows, then what is left of the selection, then the row after the focus, the row before
// it, and the last row.
TEST(TunedFieldsFormRules, TheSelectionAfterARebuild)
{
    // Rows a b c d; b and c selected, c focused, a on top.
    const TTunedFieldsGridState before{{"a", "b", "c", "d"}, {"b", "c"}, "c", "d", "b", "a"};
    struct Case {
        const char *Name;
        TIDs After;
        TIDs Selected;
        TID Focused;
    };
    // A row counts as new when it was not in the earlier list, as e here. In the third case c is
    // gone, so b alone stays selected and takes the focus. In the fourth b and c are both gone and
    // d, the row after c, takes over.
    const Case cases[] = {
        {"new rows win", {"a", "b", "c", "d", "e"}, {"e"}, "e"},
        {"the selection stays", {"a", "b", "c", "d"}, {"b", "c"}, "c"},
        {"what is left of it", {"a", "b", "d"}, {"b"}, "b"},
        {"else the row after the focus", {"a", "d"}, {"d"}, "d"},
    };
    for (const Case &c : cases) {
        const TTunedFieldsReselection after = TunedFieldsReselect(before, c.After);
        EXPECT_EQ(after.Selected, c.Selected) << c.Name;
        EXPECT_EQ(after.Focused, c.Focused) << c.Name;
        EXPECT_EQ(after.Top, TID("a")) << c.Name;
    }
    // Else the row before it, else the last row; a top row that went is none.
    const TTunedFieldsGridState lone{{"a", "b", "c", "d"}, {"c"}, "c", "d", "b", "c"};
    // Only c was selected and it is gone, as is d after it, so b before it gets the focus. With a
    // alone left, neither neighbour exists and the last row is taken. The top row was c, so Top
    // comes back empty.
    EXPECT_EQ(TunedFieldsReselect(lone, {"a", "b"}).Focused, TID("b"));
    const TTunedFieldsReselection last = TunedFieldsReselect(lone, {"a"});
    EXPECT_EQ(last.Focused, TID("a"));
    EXPECT_EQ(last.Selected, TIDs{"a"});
    EXPECT_TRUE(last.Top.isEmpty());
}

TEST(UserDataFieldForm, TheCellListAndWhatOKWrites)
{
    MessageBoxRecorder boxes;
    TTlmUserDataFieldsMeta meta;
    // Cells 0, 1 and 3 are in use, which leaves a gap at 2. The form is opened for the field in
    // cell 1, so 0 and 3 belong to other fields and must not be offered.
    for (int cell : {0, 1, 3})
        UserDataFieldApply(meta, -1, {cell, QStringLiteral("Поле %1").arg(cell + 1), udkInteger, {}});
    // The form writes its result into meta itself: the checks after OKClick read this same
    // variable.
    TUserDataFieldForm form(QStringLiteral("Поле, хранящее пользовательские данные"), false, meta, 1);
    // The field's own cell and the free ones.
    EXPECT_EQ(form.Cells().first(), 1);
    EXPECT_FALSE(form.Cells().contains(0));
    EXPECT_FALSE(form.Cells().contains(3));
    // Cells are counted from 0 in the scheme but shown from 1, so cell 1 reads "2".
    EXPECT_EQ(form.CellBox()->ComboBox()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(form.CaptionEdit()->Value(), QStringLiteral("Поле 2"));
    EXPECT_EQ(form.KindBox()->ComboBox()->currentText(), QStringLiteral("Целое число"));
    EXPECT_FALSE(form.ValuesButton()->Visible()); // offered values only for a text
    form.KindBox()->SetItemIndex(0);
    // After the index is set from code the test reports the change itself; the form then shows the
    // button for the values.
    form.KindBox()->NotifyChange();
    EXPECT_TRUE(form.ValuesButton()->Visible());

    // Another cell: the field moves there and its former cell is released.
    form.CellBox()->SetItemIndex(int(form.Cells().indexOf(5)));
    // The box works with positions in Cells(), not with cell numbers. The list leaves out cells in
    // use, so the position of cell 5 was looked up above.
    form.OKClick();
    EXPECT_EQ(form.ChosenCell(), 5);
    EXPECT_EQ(meta.Items[5].Caption, QStringLiteral("Поле 2"));
    EXPECT_EQ(meta.Items[5].Kind, udkText);
    EXPECT_EQ(meta.Items[1].Kind, udkNotUsed);

    TTlmUserDataFieldsMeta fresh;
    TUserDataFieldForm added(QStringLiteral("Добавление поля для хранения пользовательских данных"),
                             true, fresh, 2);
    // The proposed caption uses the shown number: cell 2 gives "Новое поле 3".
    EXPECT_EQ(added.CaptionEdit()->Value(), QStringLiteral("Новое поле 3"));
    EXPECT_EQ(added.KindBox()->ComboBox()->currentText(), QStringLiteral("Текст"));
}

// Walks one form through its life, and each part builds on the state left by the part before: the
// refused deletion, the second tab, the drops and the question on closing.
TEST(UserDataFieldsSchemeForm, TheOnlyTabStaysAndDropsRenumber)
{
    MessageBoxRecorder boxes;
    TTlmUserDataFieldsMeta meta;
    meta.Tabs = {TTlmUserDataFieldMetaTab{QStringLiteral("Основная"), QStringLiteral("0")}};
    for (int cell : {0, 1})
        UserDataFieldApply(meta, -1, {cell, QStringLiteral("Поле %1").arg(cell + 1), udkText, {}});
    meta.Items[0].SortWeight = QStringLiteral("1");
    meta.Items[1].SortWeight = QStringLiteral("2");
    TUserDataFieldsSchemeForm form(QStringLiteral("Настройка пользовательских полей"), meta);
    EXPECT_FALSE(form.OKButton()->Enabled());
    TGridCore &grid = form.GridSubForm()->Core();
    // In the tree ids a tab is "G" with its index and a cell is its bare number. Each tab is
    // followed by its cells.
    EXPECT_EQ(form.TreeOrder(), (QStringList{"G0", "0", "1"}));

    // The only tab cannot be deleted.
    QStringList errors;
    // The refusal may reach the test through the application's handler or as an exception from
    // DeleteRecords. Both ways add to the same list, and exactly one message is expected in all.
    const TApplicationExceptionHandler old =
        SetApplicationExceptionHandler([&](const std::exception_ptr &AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                errors << E.Message();
            }
        });
    grid.SetSelectedIDs({QStringLiteral("G0")});
    try {
        grid.DeleteRecords();
    } catch (const Exception &E) {
        errors << E.Message();
    }
    // The handler holds a reference to the local list, so the former handler is put back as soon
    // as the deletion is over.
    SetApplicationExceptionHandler(old);
    EXPECT_EQ(errors, QStringList{"Нельзя удалять единственную вкладку"});
    EXPECT_EQ(form.Meta().Tabs.size(), 1);
    EXPECT_FALSE(form.Changed());

    // A second tab, and the last cell of it dropped on the first tab.
    SetInputQueryDialog([](const QString &, const QString &, QString &AText) {
        AText = QStringLiteral("Дополнительно");
        return true;
    });
    form.AddTabClick();
    SetInputQueryDialog({});
    ASSERT_EQ(form.Meta().Tabs.size(), 2);
    EXPECT_TRUE(form.OKButton()->Enabled());
    EXPECT_TRUE(form.DropRow(QStringLiteral("1"), QStringLiteral("G1")));
    EXPECT_EQ(form.Meta().Items[1].TabIndex, 1);
    // A cell dropped on a tab becomes its first cell and the tab is renumbered from 0. The weights
    // were "1" for cell 0 and "2" for cell 1; after the drop cell 1 has "0" and cell 0 has "1".
    EXPECT_TRUE(form.DropRow(QStringLiteral("1"), QStringLiteral("G0")));
    EXPECT_EQ(form.Meta().Items[1].TabIndex, 0);
    EXPECT_EQ(form.Meta().Items[1].SortWeight, QStringLiteral("0"));
    EXPECT_EQ(form.Meta().Items[0].SortWeight, QStringLiteral("1"));
    EXPECT_FALSE(form.DropRow(QStringLiteral("G1"), QStringLiteral("0"))); // a tab on a cell
    // Both tabs weigh 0: by name, the new one first.
    EXPECT_EQ(form.TreeOrder(), (QStringList{"G1", "G0", "1", "0"}));

    // Closing otherwise than by OK asks; Cancel keeps the window open.
    QStringList asked;
    form.PromptSaveOnExit = [&](const QString &AText) {
        asked << AText;
        return int(mrCancel);
    };
    // The window has to be shown first, or the later check that it is still visible would prove
    // nothing.
    form.Form()->show();
    form.Form()->reject();
    EXPECT_EQ(asked, QStringList{"Сохранить изменения?"});
    EXPECT_TRUE(form.Form()->isVisible());
    // With Yes as the answer the same reject() accepts the changes, which Applyed() reports.
    form.PromptSaveOnExit = [](const QString &) { return int(mrYes); };
    form.Form()->reject();
    EXPECT_TRUE(form.Applyed());
}

TEST(TunedFieldsForm, ANewCalculatedFieldIsSelectedAfterTheFieldsChanged)
{
    RegistryFormsDataBase db;
    auto *tuned = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    TID made;
    // This has to be installed before Initialize: without an Add function the form has no command
    // for calculated fields, as the first test shows with -1. The function hands back the new
    // record's id in ANewID, and the form selects that row after the rebuild.
    TunedFieldFormProcs().Add = [&](TTlmTable *ABase, int AKind, TID &ANewID) {
        db.BeginTransaction(etpNormal);
        ANewID = AddRecord(tuned, [&] {
            tuned->NameField()->SetValue(QStringLiteral("Удвоенное"));
            tuned->BasedOnTable()->SetValue(ABase->TableName());
            tuned->Kind()->SetValue(AKind);
            tuned->DataType()->SetValue(1);
            tuned->Formula()->SetValue(QStringLiteral("2"));
        });
        db.EndTransaction();
        made = ANewID;
        return true;
    };
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    ASSERT_GE(form.CalculatedCommand(), 0);
    form.AddCalculatedField();
    RegistryTestEvents(); // the table rebuilt its fields; the list follows
    // The function refers to locals of this test, so it is removed once the form has used it.
    TunedFieldFormProcs() = {};
    // At least one rebuild is needed; the exact number is left open, since only the final
    // selection matters.
    EXPECT_GE(form.RebuildCount(), 1);
    ASSERT_FALSE(made.isEmpty());
    // The form's own table finds the row by the id of the TunedFieldsTable record, so both share
    // one id.
    ASSERT_TRUE(form.Table()->Locate(made));
    EXPECT_EQ(form.Table()->Kind()->Value(), tfkCalculated);
    EXPECT_EQ(form.GridSubForm()->Core().SelectedIDs(), TIDs{made});
}

TEST(TunedFieldsForm, TheSearchBoxStandsBesideTheCommandsNotOverThem)
{
    GlobalFixture global;
    RegistryFormsDataBase db;
    // The function is not called in this test. Its presence during Initialize adds the second
    // command, which makes the command bar wider.
    TunedFieldFormProcs().Add = [](TTlmTable *, int, TID &) { return false; };
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    TunedFieldFormProcs() = {};
    form.show();
    // The positions are worth reading only after the form is shown and the layout has handled its
    // events.
    RegistryTestEvents();
    TGridSubForm *grid = form.GridSubForm();
    const QRect bar = grid->CommandBar()->geometry();
    const QRect box = grid->SearchBox()->geometry();
    // QRect::right() is the last column inside the rectangle, so a strictly greater left edge
    // means that no column is shared.
    EXPECT_GT(box.left(), bar.right()) << "the box covers the commands";
    EXPECT_GE(box.width(), 120) << "room to type in";
    EXPECT_LE(box.right(), grid->width());
}
