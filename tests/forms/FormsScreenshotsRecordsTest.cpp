// Screenshots of the record dialogs of the engine: the field registry, the
// user-data field and scheme dialogs, a user-data tab and the history tab.
// Saved as PNG to the folder named by TELLOMAR_SCREENSHOT_DIR
// (scripts/screenshots.sh runs this under Xvfb at scale 1 and 2), else to a
// temporary folder; the paths are printed.
#include "../common/Screenshots.h"
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"
#include "../shell/ShellFixture.h"
#include "LogFormsFixture.h"
#include "OpenWindows.h"
#include "forms/binds/unBinds.h"
#include "forms/grid/unGridSubForm.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/services/unMarksTable.h"
#include "forms/records/unHistorySubForm.h"
#include "forms/records/unLogItemForm.h"
#include "forms/records/unMarkForm.h"
#include "forms/records/unTunedFieldForm.h"
#include "forms/records/unUniForm.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/records/unUserDataFieldForm.h"
#include "forms/records/unUserDataFieldsSchemeForm.h"
#include "forms/records/unUserDataFieldsSubForm.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTables.h"

#include <gtest/gtest.h>

namespace
{

// Fills small test databases, opens the record dialogs on them and saves a picture of each. Some
// dialogs are opened through the executors installed on a table, which hand back no window, so the
// test looks for the newest visible window of the expected type, pictures it and deletes it. The
// others are built directly as local objects. Table classes and executors have to be registered
// before the tables and windows that use them, and the hooks shared by all tables are cleared
// after the database is gone.
class FormsRecordsPictures : public ::testing::Test
{
protected:
    void Save(QWidget *AWindow, const QString &AName)
    {
        // The fixture's own folder is passed along as the place to fall back on.
        SaveScreenshot(AWindow, AName, m_temp.path());
    }
    GlobalFixture m_global;
    TestFolder m_temp;
};

// Rooms with a scheme of two tabs and four cells.
struct RecordsShotsDataBase : ModelDataBase {
    // Kept as a member because the dialogs are handed the scheme directly, while the user-data tab
    // also works with the fields that Rooms builds from the stored copy.
    TTlmUserDataFieldsMeta Meta;
    RecordsShotsDataBase()
    {
        // The classes are registered before Make creates the tables.
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        // Make takes the addresses of the global table pointers, not the tables, since these do
        // not exist yet.
        Make({&GeneralValuesTable, &RoomsTable}, {});
        Meta.Tabs = {TTlmUserDataFieldMetaTab{QStringLiteral("Дополнительно"), QStringLiteral("0")},
                     TTlmUserDataFieldMetaTab{QStringLiteral("Техника"), QStringLiteral("1")}};
        // Tab is a position in Meta.Tabs: cells 0 to 3 go to the first tab and cell 4 to the
        // second.
        const struct {
            int Cell;
            const char *Caption;
            int Kind;
            int Tab;
        } cells[] = {{0, "Вид из окна", udkText, 0},
                     {1, "Балкон", udkBoolean, 0},
                     {2, "Последний ремонт", udkDate, 0},
                     {3, "Заметки горничной", udkMemo, 0},
                     {4, "Модель кондиционера", udkText, 1}};
        for (const auto &c : cells) {
            // The -1 stands for no existing item, so the call adds one. Only cell 0 gets a list of
            // ready answers.
            UserDataFieldApply(Meta, -1,
                               {c.Cell, QString::fromUtf8(c.Caption), c.Kind,
                                c.Cell == 0 ? QStringList{"Море", "Горы", "Двор"} : QStringList()});
            // Items is indexed by cell number, which holds only while the cells above are listed
            // from 0, in order and without gaps.
            Meta.Items[size_t(c.Cell)].TabIndex = c.Tab;
            // The weight is text; single digits sort the same as text and as numbers, while "10"
            // would come before "2" as text.
            Meta.Items[size_t(c.Cell)].SortWeight = QString::number(c.Cell);
        }
        // The scheme is stored first and Rooms is refreshed after it, since the refresh has to
        // find the new scheme in place.
        StoreUserDataScheme(Rooms(), Meta);
        Rooms()->UpdateUserDataFieldsMeta();
    }
};

// A small dictionary of the generic window: name, code and places in one
// row, notes.
class RecordsShotsDictTable : public TTlmTable
{
protected:
    // The generic window has no layout of its own for this table and takes its rows from the
    // fields declared here.
    void CreateFields() override
    {
        AddNameField();
        AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
        AddIntegerField(QStringLiteral("Places"), QStringLiteral("Число мест"),
                        {foUniFormContinuesRow}, 0, 100);
        AddNotesField();
    }
};

// Has just a name, which is enough for a table that serves as the owner of marks.
class RecordsShotsMarkedTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

} // namespace

TEST_F(FormsRecordsPictures, GenericAndMarkWindows)
{
    TestUserSession session;
    // Set on the class, not on one table, so they apply to whatever table asks for the generic
    // window until they are cleared at the end.
    TTlmCustomTable::SetUniFormExecutors(&UniFormExecuteAdd, &UniFormExecuteEdit);
    // Has to come before the tables with etoUseMarksTable are added, as they need the class of
    // their marks table.
    RegisterMarksTableClass();
    {
        // Lives in an inner block, so the tables are gone before the shared hooks are reset below.
        FakeDataBase db;
        auto *dict = db.Add<RecordsShotsDictTable>(QStringLiteral("Dict"), QStringLiteral("D"),
                                                   etoEditByUniForm);
        dict->SetTableCaption(QStringLiteral("Типы карт"));
        // Holds the table in use while its window is open; the matching DecRefCount calls stand at
        // the end of the block.
        dict->IncRefCount();
        TAddFormParams add(dict);
        // The executor returns with the window still open, which is why it can be looked up and
        // pictured next.
        dict->AddFormExecute()(add);
        if (auto *form = NewestVisibleWindow<TUniForm>()) {
            Save(form, QStringLiteral("generic-record-window"));
            // Deleted at once, so no window is left on the table when its reference is released.
            delete form;
        }

        // Staff marks: the access rows of a manual mark name them.
        auto *persons =
            db.Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"), etoUseMarksTable);
        persons->IncRefCount();
        auto *docs = db.Add<RecordsShotsMarkedTable>(QStringLiteral("Docs"), QStringLiteral("E"),
                                                     etoUseMarksTable);
        // The marks table is not added by hand: it comes with Docs, through the option given
        // above.
        TMarksTable *marks = MarksTableOf(docs);
        docs->IncRefCount();
        marks->IncRefCount();
        // Unlike the generic executors, these are installed on this one marks table.
        InstallMarkFormExecutors(marks);
        TAddFormParams automatic(marks);
        // The starting kind turns the new mark into an automatic one; the second window below gets
        // no starting value and opens as a manual mark.
        automatic.AddInitialValue(marks->Kind(), TVariant(1));
        marks->AddFormExecute()(automatic);
        if (auto *form = NewestVisibleWindow<TMarkForm>()) {
            Save(form, QStringLiteral("mark-window-automatic"));
            delete form;
        }
        TAddFormParams manual(marks);
        marks->AddFormExecute()(manual);
        if (auto *form = NewestVisibleWindow<TMarkForm>()) {
            Save(form, QStringLiteral("mark-window"));
            form->SetActiveTab(form->AccessTab());
            Save(form, QStringLiteral("mark-window-access"));
            delete form;
        }
        // The references are released in the reverse order of taking them, while the database
        // still exists.
        marks->DecRefCount();
        docs->DecRefCount();
        persons->DecRefCount();
        dict->DecRefCount();
    }
    // Both hooks outlive the test unless cleared, and later tests would then get marks tables and
    // generic windows they did not ask for.
    TTlmCustomTable::SetMarksTableClass(nullptr);
    TTlmCustomTable::SetUniFormExecutors({}, {});
}

TEST_F(FormsRecordsPictures, LogEntryAndCalculatedFieldWindows)
{
    {
        // Destroyed at the end of its block, before the second database is built, so the two never
        // share the global tables.
        LogFormsDataBase db;
        const TID anna = db.AddGuest(QStringLiteral("Анна Смирнова"));
        // The edit leaves an entry in the log, which EntryOf then finds by the action and the
        // guest's id.
        EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("+7 900 123-45-67"); });
        TEditFormParams entry(db.Log, db.EntryOf(LogActionEdited, anna));
        LogItemFormExecuteEdit(entry);
        if (auto *form = NewestVisibleWindow<TLogItemForm>()) {
            Save(form, QStringLiteral("log-entry-window"));
            delete form;
        }
    }
    RecordsShotsDataBase db;
    // The global pointer has a more general type; the cast is not checked and relies on the
    // registration done by the database above.
    auto *fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    // The record is added inside a transaction that is ended before the window opens on it.
    db.BeginTransaction(etpNormal);
    const TID id = AddRecord(fields, [&] {
        fields->NameField()->SetValue(QStringLiteral("Мест на этаже"));
        fields->BasedOnTable()->SetValue(QStringLiteral("Rooms"));
        fields->Kind()->SetValue(tfkCalculated);
        fields->DataType()->SetValue(1);
        // Refers to another field by its name in braces: a room with 3 places would give 6.
        fields->Formula()->SetValue(QStringLiteral("{PLACES}*2"));
        fields->AccessKind()->SetValue(takBaseTableUsers);
    });
    db.EndTransaction();
    // Has to precede EditFormExecute, which returns the procedure installed here.
    InstallTunedFieldsProcedures(fields);
    TEditFormParams edit(fields, id);
    fields->EditFormExecute()(edit);
    if (auto *form = NewestVisibleWindow<TTunedFieldForm>()) {
        Save(form, QStringLiteral("calculated-field-window"));
        form->SetActiveTabIndex(1);
        Save(form, QStringLiteral("calculated-field-window-more"));
        delete form;
    }
}

TEST_F(FormsRecordsPictures, FieldRegistry)
{
    RecordsShotsDataBase db;
    // Declared after the database, so it ends before the tables do.
    TestUserSession session; // an administrator: the commands are enabled
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    Save(&form, QStringLiteral("field-registry"));
    TTunedFieldsForm select;
    // The last argument switches the same form to choosing fields, and the text before it is the
    // hint for the user.
    select.Initialize(QStringLiteral("Добавление полей"),
                      QStringLiteral("Выберите для добавления существующие поля или создайте новые."),
                      Rooms(), true);
    Save(&select, QStringLiteral("field-registry-select"));
}

TEST_F(FormsRecordsPictures, UserDataDialogs)
{
    RecordsShotsDataBase db;
    TUserDataFieldForm field(QStringLiteral("Поле, хранящее пользовательские данные"), false,
                             db.Meta, 0);
    Save(field.Form(), QStringLiteral("user-data-field"));
    // The lowest free cell is the number for the new field: cells 0 to 4 are taken, so it is 5.
    TUserDataFieldForm added(QStringLiteral("Добавление поля для хранения пользовательских данных"),
                             true, db.Meta, UserDataLowestFreeCell(db.Meta));
    Save(added.Form(), QStringLiteral("user-data-field-new"));
    TUserDataFieldsSchemeForm scheme(QStringLiteral("Настройка пользовательских полей"), db.Meta);
    Save(scheme.Form(), QStringLiteral("user-data-scheme"));

    QWidget window;
    window.resize(520, 330);
    TBinds binds;
    // The window owns the tab and deletes it; with no layout in between, the tab has to be sized
    // by hand.
    auto *tab = new TUserDataFieldsSubForm(&window);
    tab->resize(window.size());
    // The 0 is the position of the tab in the scheme, the one with cells 0 to 3.
    tab->Init(&binds, Rooms()->UserDataFields(), 0, db.Meta);
    Save(&window, QStringLiteral("user-data-tab"));
}

TEST_F(FormsRecordsPictures, HistoryTab)
{
    LogFormsDataBase db;
    TestUserSession session; // with the undo rights
    const TID anna = db.AddGuest(QStringLiteral("Анна Смирнова"));
    // Two edits of the same field give the history more than one change to list.
    EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("+7 900 123-45-67"); });
    EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("+7 900 765-43-21"); });
    QWidget window;
    window.resize(640, 300);
    auto *history = new THistorySubForm(&window);
    history->resize(window.size());
    history->Initialize(db.Guests, {anna});
    // The tab is told that its form is showing before it is filled, and FillNow fills it at once,
    // so the picture does not catch an empty list.
    history->SetFormShowing(true);
    history->FillNow();
    Save(&window, QStringLiteral("history-tab"));
    // Switched off before the window and then the database are destroyed.
    history->SetFormShowing(false);
}
