// The windows built on the record window: the generic record window, the
// mark window, the log entry window and the calculated-field form with the
// edit procedure of the views' field records.
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"
#include "../orders/MessageBoxRecorder.h"
#include "LogFormsFixture.h"
#include "OpenWindows.h"
#include "ProgressRecorder.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/services/unMarksTable.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/records/unLogItemForm.h"
#include "forms/records/unMarkForm.h"
#include "forms/records/unTunedFieldForm.h"
#include "forms/records/unUniForm.h"
#include "forms/records/unUserDataFieldForm.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedFieldsTableEx.h"
#include "model/settings/unTunedTables.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Names and a hidden-by-default field; the generic window edits it.
class RecordWindowsDictTable : public TTlmTable
{
public:
    // Kept so that the test can ask the window for a bind of this field and expect none.
    TTlmStringField *Secret = nullptr;

protected:
    // Two of the three fields are shown by default, which is what the small window height in the
    // UniForm test rests on. Another visible field here could change that result.
    void CreateFields() override
    {
        AddNameField();
        AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
        Secret = AddStringField(QStringLiteral("Secret"), QStringLiteral("Скрытое"),
                                {foHideByDefault});
    }
};

class RecordWindowsMarkedTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
    // Passes the current record of this table on to the marks code, which applies the formulas of
    // the automatic marks to it.
    void CheckCurrentAutomaticMarks() override { UpdateAutomaticMarksForCurrent(this); }
};

// A session whose user may not write the users table: no administrator.
class RecordWindowsClerk : public TestUserSession
{
public:
    // UsersTable is read at each call, so a test can point it at another table and that table
    // becomes the one the clerk may not write.
    bool HasWriteAccess(TTlmTable *ATable) override { return ATable != UsersTable; }
};

} // namespace

TEST(UniForm, TwoFieldsOpenSmallAndHiddenFieldsStayOut)
{
    // The executors are static and thus shared by all tables. They are installed before the table
    // is asked for its add window and cleared at the end, so that later tests don't inherit them.
    TTlmCustomTable::SetUniFormExecutors(&UniFormExecuteAdd, &UniFormExecuteEdit);
    FakeDataBase db;
    // The etoEditByUniForm option ties this table to the executors installed above.
    auto *dict = db.Add<RecordWindowsDictTable>(QStringLiteral("Dict"), QStringLiteral("D"),
                                               etoEditByUniForm);
    dict->IncRefCount();
    ASSERT_TRUE(dict->AddFormExecute());
    TAddFormParams params(dict);
    // The call returns false at once because the window stays open without blocking. The test then
    // has to find the window itself, as the newest visible one of its type.
    EXPECT_FALSE(dict->AddFormExecute()(params)); // modeless
    auto *form = NewestVisibleWindow<TUniForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ViewParams().Options & efoHeightSmall);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление записи")));
    EXPECT_NE(form->Binds()->FindByField(dict->NameField()), nullptr);
    EXPECT_EQ(form->Binds()->FindByField(dict->Secret), nullptr);
    EXPECT_EQ(form->GetTabCaption(form->Tabs(0)), QStringLiteral("Основное"));
    // The window goes before the reference on its table is given up, since its binds still refer
    // to the fields.
    FreeRecordWindows();
    dict->DecRefCount();
    TTlmCustomTable::SetUniFormExecutors({}, {});
}

namespace
{

// Prepares a table with marks, and records the progress texts, by which the tests tell whether
// saving a mark recomputed the marks of the documents. The database is declared first, so it
// outlives the recorder and the work of the destructor.
struct MarkWindowsFixture : ::testing::Test {
    FakeDataBase db;
    RecordWindowsMarkedTable *docs = nullptr;
    TMarksTable *marks = nullptr;
    ProgressRecorder progress;
    MarkWindowsFixture()
    {
        // Comes before docs is added: the etoUseMarksTable option needs a class to make the marks
        // table from.
        RegisterMarksTableClass();
        docs = db.Add<RecordWindowsMarkedTable>(QStringLiteral("Docs"), QStringLiteral("D"),
                                                etoUseMarksTable);
        marks = MarksTableOf(docs);
        docs->IncRefCount();
        marks->IncRefCount();
        InstallMarkFormExecutors(marks);
        TProgress::SetWindowHandler(&progress);
    }
    // Undoes the constructor roughly backwards. Windows close first, while their tables are still
    // referenced; then the progress code lets go of the recorder, which is a member and about to
    // be destroyed; the shared marks class is reset last.
    ~MarkWindowsFixture() override
    {
        FreeRecordWindows();
        TProgress::SetWindowHandler(nullptr);
        marks->DecRefCount();
        docs->DecRefCount();
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }
    // Writes the mark straight to the table, without the mark window. The formula is left empty
    // for kinds that don't use one.
    TID AddMark(int AKind, const QString &AFormula = {})
    {
        db.BeginTransaction(etpNormal);
        const TID id = AddRecord(marks, [&] {
            marks->NameField()->SetValue(QStringLiteral("VIP"));
            marks->Kind()->SetValue(AKind);
            marks->Formula()->SetValue(AFormula);
        });
        db.EndTransaction();
        return id;
    }
};

} // namespace

// The document and the first mark are added directly, and the document has no marks yet although
// the formula fits it. Only ApplyValues of the window starts the recomputation. Source and copy
// then both carry the formula that matches the name VIP, so the document ends with two marks.
TEST_F(MarkWindowsFixture, ACopyOfAnAutomaticMarkAndSavingItRecomputes)
{
    db.BeginTransaction(etpNormal);
    const TID vip = AddRecord(docs, [&] { docs->NameField()->SetValue(QStringLiteral("VIP")); });
    db.EndTransaction();
    const TID automatic = AddMark(TMarksTable::mkAutomatic, QStringLiteral("{NAME}=\"VIP\""));
    ASSERT_TRUE(docs->Locate(vip));
    ASSERT_TRUE(docs->Marks()->Value().isEmpty());

    TAddFormParams copy(marks);
    // The window takes its kind and formula from this record, so no control has to be filled in
    // before saving.
    copy.CopyBasedOn = automatic;
    marks->AddFormExecute()(copy);
    auto *form = NewestVisibleWindow<TMarkForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление автоматической метки")));
    EXPECT_EQ(form->Kind(), TMarksTable::mkAutomatic);
    EXPECT_NE(dynamic_cast<TFormulaInEditBind *>(form->Binds()->FindByField(marks->Formula())),
              nullptr);
    // An automatic mark is set by its formula, so the window offers neither the switch for new
    // records nor the access tab. The manual mark in the next test has both.
    EXPECT_EQ(form->Binds()->FindByField(marks->EnabledForNewRecords()), nullptr);
    EXPECT_EQ(form->AccessTab(), nullptr);
    form->ApplyValues();
    EXPECT_TRUE(progress.Texts.contains(QStringLiteral("Обновление меток...")));
    ASSERT_TRUE(marks->Locate(form->RecordID()));
    EXPECT_EQ(marks->Kind()->Value(), TMarksTable::mkAutomatic);
    // Field values belong to the current record, so the document is located again before its marks
    // are read.
    ASSERT_TRUE(docs->Locate(vip));
    EXPECT_EQ(docs->Marks()->Value().size(), 2);
}

// The clerk has no write access to the table UsersTable points at. The access tab is still there,
// but its only content is a label with the explanation in place of the settings.
TEST_F(MarkWindowsFixture, AManualMarkDoesNotRecomputeAndAClerkMayNotSetItsAccess)
{
    RecordWindowsClerk clerk;
    TTlmTable *oldUsers = UsersTable;
    UsersTable = docs; // any table stands for the users here
    TAddFormParams fresh(marks);
    marks->AddFormExecute()(fresh);
    auto *form = NewestVisibleWindow<TMarkForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление метки")));
    EXPECT_NE(form->Binds()->FindByField(marks->EnabledForNewRecords()), nullptr);
    ASSERT_NE(form->AccessTab(), nullptr);
    EXPECT_EQ(form->GetTabCaption(form->AccessTab()), QStringLiteral("Доступ"));
    TWrapperDB *access = form->AccessTab()->Wrapper;
    ASSERT_EQ(access->SubCount(), 1);
    auto *label = dynamic_cast<TLabelWrap *>(access->GetSub(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->LabelCaption(), QStringLiteral(
                                    "Вы не можете настроить права на включение или отключение этой "
                                    "метки. Это может сделать только пользователь, имеющий доступ "
                                    "к таблице Пользователи."));
    // FindByField gives the bind and Control its widget; the cast relies on the name field being
    // edited in a TComEdit.
    auto *name = static_cast<TComEdit *>(form->Binds()->FindByField(marks->NameField())->Control());
    name->setText(QStringLiteral("Ручная"));
    // As in QLineEdit, setText doesn't emit textEdited. The signal is sent by hand so that the
    // change counts as typed by the user and is saved.
    Q_EMIT name->textEdited(name->text());
    form->ApplyValues();
    // No progress text at all means no recomputation: a manual mark has no formula to apply.
    EXPECT_TRUE(progress.Texts.isEmpty());
    ASSERT_TRUE(marks->Locate(form->RecordID()));
    EXPECT_EQ(marks->Kind()->Value(), TMarksTable::mkManual);
    // The global has to be restored before the fixture destroys the database that owns docs.
    UsersTable = oldUsers;
}

// Adding the guest writes the log entry the test looks up. Its caption is taken while the entry is
// the current record and must equal the window title. The window is read-only and has its tabs
// hidden, yet the details still have a bind.
TEST(LogItemForm, CaptionAndReadOnlyDetails)
{
    LogFormsDataBase db;
    const TID anna = db.AddGuest(QStringLiteral("Анна"));
    const TID entry = db.EntryOf(LogActionAdded, anna);
    ASSERT_TRUE(db.Log->Locate(entry));
    const QString caption = db.Log->CurrentItemCaption();
    TEditFormParams params(db.Log, entry);
    EXPECT_FALSE(LogItemFormExecuteEdit(params));
    auto *form = NewestVisibleWindow<TLogItemForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_TRUE(caption.endsWith(QStringLiteral(", Добавление")));
    EXPECT_TRUE(form->ReadOnly());
    EXPECT_FALSE(form->TabsVisible());
    EXPECT_NE(form->Binds()->FindByField(db.Log->Details()), nullptr);
    FreeRecordWindows();
    TEditFormParams missing(db.Log, QStringLiteral("missing"));
    // An unknown identifier raises an exception instead of opening an empty window.
    EXPECT_THROW(LogItemFormExecuteEdit(missing), Exception);
}

namespace
{

// The table classes are registered before Make creates the tables. TunedFieldsTable isn't in the
// list given to Make, but is set once it returns. InstallTunedFieldsProcedures then gives the
// table the add and edit procedures the tests call.
struct TunedFieldWindowsDataBase : ModelDataBase {
    TTunedFieldsTable *fields = nullptr;
    TunedFieldWindowsDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &RoomsTable}, {});
        fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
        InstallTunedFieldsProcedures(fields);
    }
    // Adds a field record for the Rooms table without a window. ABasedOnField is the name of a
    // field of Rooms: "Name" for a standard field, the name of a cell's field for a user-data one.
    TID AddField(int AKind, const QString &ABasedOnField)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(fields, [&] {
            fields->BasedOnTable()->SetValue(QStringLiteral("Rooms"));
            fields->Kind()->SetValue(AKind);
            fields->BasedOnField()->SetValue(ABasedOnField);
            fields->DataType()->SetValue(0);
        });
        EndTransaction();
        return id;
    }
};

} // namespace

// The add call blocks until its window closes, so the window is filled in from a timer queued
// beforehand. The base table and kind come from the arguments, the owner from the session's
// employee, and the name from the edit.
TEST(TunedFieldForm, ACalculatedFieldIsAddedForItsBaseTable)
{
    TunedFieldWindowsDataBase db;
    TestUserSession session;
    session.Employee = QStringLiteral("E1");
    // The timer's work returns early if it finds no window. This flag turns that silent case into
    // a failure after the call.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *form = NewestVisibleWindow<TTunedFieldForm>();
        if (!form)
            return;
        seen = true;
        EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление расчетного поля")));
        // The formula names the fields of the base table.
        auto *formula =
            dynamic_cast<TFormulaInEditBind *>(form->Binds()->FindByField(db.fields->Formula()));
        EXPECT_NE(formula, nullptr);
        if (formula) {
            EXPECT_EQ(formula->LinksTable(), Rooms());
        }
        auto *name =
            static_cast<TComEdit *>(form->Binds()->FindByField(db.fields->NameField())->Control());
        name->setText(QStringLiteral("Удвоенное"));
        Q_EMIT name->textEdited(name->text());
        ASSERT_NE(form->AccessWithMarkRow(), nullptr);
        // Hidden while no access kind is chosen; the value 1 set in the loop below brings the row
        // up.
        EXPECT_FALSE(form->AccessWithMarkRow()->Visible());
        // A data type and the access are required.
        for (TTlmField *field : {static_cast<TTlmField *>(db.fields->DataType()),
                                 static_cast<TTlmField *>(db.fields->AccessKind())}) {
            TBind *bind = form->Binds()->FindByField(field);
            bind->SetAsVariant(TVariant(1));
            // A value set from code isn't taken as an edit by the user, so the bind is marked as
            // changed explicitly.
            bind->MarkChanged();
        }
        // The marks of the access show only for "all users of the base table".
        EXPECT_TRUE(form->AccessWithMarkRow() && form->AccessWithMarkRow()->Visible());
        // An exception must not leave a function called from Qt's event loop. It is reported as a
        // test failure instead, and ForceClose ends the window, without which the blocked call
        // would never return.
        try {
            form->btOKClick();
        } catch (const Exception &E) {
            ADD_FAILURE() << E.Message().toStdString();
            form->ForceClose();
        }
    });
    TID id;
    EXPECT_TRUE(TunedFieldFormExecuteAddEx(Rooms(), tfkCalculated, id));
    EXPECT_TRUE(seen);
    ASSERT_TRUE(db.fields->Locate(id));
    EXPECT_EQ(db.fields->BasedOnTable()->Value(), QStringLiteral("Rooms"));
    EXPECT_EQ(db.fields->Kind()->Value(), tfkCalculated);
    EXPECT_EQ(db.fields->OwnerEmployeeID()->Value(), QStringLiteral("E1"));
    EXPECT_EQ(db.fields->NameField()->Value(), QStringLiteral("Удвоенное"));
    FreeRecordWindows();
}

// Follows the edit procedure through its branches: a standard field is refused with a message, a
// user-data field goes to the dialog for its cell, and a plain add returns false.
TEST(TunedFieldForm, EditingByKind)
{
    TunedFieldWindowsDataBase db;
    MessageBoxRecorder boxes;
    TTlmUserDataFieldsMeta meta;
    // The -1 stands for a new field, and the 0 that follows is the cell it goes into.
    UserDataFieldApply(meta, -1, {0, QStringLiteral("Вид из окна"), udkText, {}});
    StoreUserDataScheme(Rooms(), meta);
    // The table has to take over the stored scheme before the name of the field in cell 0 is asked
    // for below.
    Rooms()->UpdateUserDataFieldsMeta();
    const TID standard = db.AddField(tfkStandard, QStringLiteral("Name"));
    const QString cell0 = Rooms()->UserDataFields()->Fields(0)->FieldName();
    const TID userData = db.AddField(tfkUserData, cell0);

    TEditFormParams params(db.fields, standard);
    EXPECT_FALSE(db.fields->EditFormExecute()(params));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Базовое поле нельзя изменить")));
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Внимание"));

    // A user-data field opens the field dialog on its cell; given another
    // cell, the field's records follow it.
    int asked = -1;
    // Takes the place of the dialog. It moves the field from cell 0 to cell 3 and reports the new
    // cell through ACell, as a user picking another cell would.
    SetUserDataFieldFormExecute([&](const QString &, bool ANew, TTlmUserDataFieldsMeta &AMeta,
                                    int &ACell) {
        asked = ACell;
        UserDataFieldApply(AMeta, ANew ? -1 : ACell, {3, QStringLiteral("Вид из окна"), udkText, {}});
        ACell = 3;
        return true;
    });
    TEditFormParams cell(db.fields, userData);
    EXPECT_TRUE(db.fields->EditFormExecute()(cell));
    // The lambda refers to a local variable of this test, so it is removed as soon as the call is
    // over.
    SetUserDataFieldFormExecute({});
    EXPECT_EQ(asked, 0);
    const TTlmUserDataFieldsMeta stored = ReadUserDataScheme(Rooms());
    // After the move cell 0 is unused and cell 3 holds the caption. The record keeps its
    // identifier, and its BasedOnField now names the field of cell 3; without that it would point
    // at an unused cell.
    EXPECT_EQ(stored.Items[0].Kind, udkNotUsed);
    EXPECT_EQ(stored.Items[3].Caption, QStringLiteral("Вид из окна"));
    ASSERT_TRUE(db.fields->Locate(userData));
    EXPECT_EQ(db.fields->BasedOnField()->Value(), Rooms()->UserDataFields()->Fields(3)->FieldName());
    TAddFormParams add(db.fields);
    EXPECT_FALSE(db.fields->AddFormExecute()(add));
}
