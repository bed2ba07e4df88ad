// The dates a user enters keep to their field's range wherever they are
// entered: a birth date before 1900 or after today is refused with its
// reason on the client card, in a record window's generated row, in a grid
// cell and in an import from a file; other dates keep the range a text may
// name (1800 to 2999), refused with the reason rather than dropped. Today
// is 10.01.2024.
#include "../orders/MessageBoxRecorder.h"
#include "PersonFormFixture.h"

#include "base/process/cuLog.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unImportFormRules.h"
#include "shell/unPopupForms.h"

#include "controls/widgets/baPlatform.h"

#include <QPushButton>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace
{

// Builds the expected refusal from the date as shown, the field's caption and the first date
// allowed. The three texts go into a single arg call, which fills all places at once, so a percent
// sign inside one of them is not taken for a place.
QString DerBefore(const char *ATyped, const QString &ACaption, const char *AFirst)
{
    return QStringLiteral("Дата «%1» в поле «%2» не принята: она не может быть раньше %3.")
        .arg(QString::fromUtf8(ATyped), ACaption, QString::fromUtf8(AFirst));
}
// Caption and today's date are fixed in the text, so it fits only the birth date field and the
// fixture's clock.
QString DerAfterToday(const char *ATyped)
{
    return QStringLiteral("Дата «%1» в поле «Дата рождения» не принята: она не может быть позже "
                          "сегодняшнего дня (10.01.2024).")
        .arg(QString::fromUtf8(ATyped));
}

// A birth date as typed, shown and stored (0: refused with the reason).
struct DerBirthCase {
    // Typed holds the bare digits as keyed in, Shown the same date with dots, as the edit displays
    // it once it is left.
    const char *Typed, *Shown;
    TDateTime Stored;
    QString Refusal;
};
// The cases sit on both sides of each limit: 31.12.1899 is refused and 01.01.1900 taken, today is
// taken and tomorrow refused. The year 2999 is one a text may name, yet a birth date is still held
// to today. The refused cases come first, which the grid test makes use of.
QList<DerBirthCase> DerBirthCases()
{
    const QString birth = QStringLiteral("Дата рождения");
    return {
        {"31120015", "31.12.0015", 0, DerBefore("31.12.0015", birth, "01.01.1900")},
        {"31121899", "31.12.1899", 0, DerBefore("31.12.1899", birth, "01.01.1900")},
        {"11012024", "11.01.2024", 0, DerAfterToday("11.01.2024")},
        {"31122999", "31.12.2999", 0, DerAfterToday("31.12.2999")},
        {"01011900", "01.01.1900", EncodeDate(1900, 1, 1), {}},
        {"31121975", "31.12.1975", EncodeDate(1975, 12, 31), {}},
        {"10012024", "10.01.2024", PersonFormToday, {}},
    };
}

class DateEntryRange : public ::testing::Test
{
protected:
    GlobalFixture global;
    PersonFormDataBase db;
    MessageBoxRecorder boxes;
    // What an event's handler raised, shown in a box as the main window
    // shows it.
    TApplicationExceptionHandler previous =
        SetApplicationExceptionHandler([](const std::exception_ptr &AError) {
            // An exception_ptr gives no access to the exception it holds, so it is thrown again to
            // read its text.
            try {
                std::rethrow_exception(AError);
            } catch (const std::exception &E) {
                ShowMessageBox(ExceptionText(E), {}, MB_OK | MB_ICONERROR);
            }
        });

    // Runs before the members are destroyed, so windows waiting for deletion go while their tables
    // still exist. Deferred deletions are sent explicitly because processEvents alone does not
    // carry them out here; the rounds repeat since deleting one object may post further events.
    ~DateEntryRange() override
    {
        SetApplicationExceptionHandler(previous);
        PersonFormHooks() = {};
        SetEditFormPromptSaveOnExit({});
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The birth date of the client named so; -1 without one, 0 for none.
    TDateTime BirthOf(const QString &AName)
    {
        TTableReadLock lock(db.clients);
        // The fields read the table's current record, so the search moves the cursor; the first
        // client with that name decides.
        for (db.clients->First(); !db.clients->Eof(); db.clients->Next())
            if (db.clients->NameField()->AsDisplayText() == AName)
                return db.clients->Birthday()->IsNull() ? 0 : db.clients->Birthday()->Value();
        return -1;
    }
    // A real click gives the edit its focus and cursor the way a user would, rather than setting
    // them from code.
    static void ClickInto(QLineEdit *AEdit)
    {
        QTest::mouseClick(AEdit, Qt::LeftButton, Qt::NoModifier, AEdit->rect().center());
    }
};

} // namespace

TEST_F(DateEntryRange, TheCardRefusesABirthDateBefore1900OrAfterTodayWithItsReason)
{
    int n = 0;
    for (const DerBirthCase &c : DerBirthCases()) {
        SCOPED_TRACE(c.Typed);
        boxes.Clear();
        // A new name for each case, so that BirthOf can find only the record this case saved.
        const QString name = QStringLiteral("Клиент %1").arg(++n);
        PersonCardWindow card = PersonCardWindow::Add(TAddFormParams(db.clients));
        card.Window()->show();
        QApplication::setActiveWindow(card.Window());
        PersonCardWindow::Type(card->NameWrap(), name);
        TComEdit *edit = card->FieldEdit(db.clients->Birthday())->Edit();
        ClickInto(edit);
        QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
        // Leaving the field puts in the dots, for a refused date too. The checks below allow one
        // message in all, counted after OK has been handled.
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.Shown));
        QTest::mouseClick(card.Window()->OKButton(), Qt::LeftButton);
        QApplication::processEvents();
        if (c.Refusal.isEmpty()) {
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
            EXPECT_EQ(BirthOf(name), c.Stored);
        } else {
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_EQ(boxes.Texts.first().toStdString(), c.Refusal.toStdString());
            EXPECT_EQ(BirthOf(name), -1) << "nothing is saved";
            // This has to stop the test, because the edit belongs to the card and must not be read
            // once the card has closed.
            ASSERT_TRUE(card.Form && card.Window()->isVisible()) << "the card stays open";
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.Shown)) << "as typed, to be mended";
        }
    }
}

// A record window's generated rows ask the same field: the birth date's
// range there, and the range a text may name for another date, refused
// with the reason rather than stored empty.
TEST_F(DateEntryRange, AGeneratedRowKeepsTheFieldsRange)
{
    // The two fields differ in both limits: the passport date may go back to 1800 and may lie
    // after today, so 11.01.2024 is refused for one and stored for the other.
    const struct {
        TTlmDateField *Field;
        const char *Typed;
        TDateTime Stored;
        QString Refusal;
    } cases[] = {
        {db.clients->Birthday(), "31120015", 0,
         DerBefore("31.12.0015", db.clients->Birthday()->Caption(), "01.01.1900")},
        {db.clients->Birthday(), "11012024", 0, DerAfterToday("11.01.2024")},
        {db.clients->Birthday(), "15051980", EncodeDate(1980, 5, 15), {}},
        {db.clients->PassportFrom(), "31120015", 0,
         DerBefore("31.12.0015", db.clients->PassportFrom()->Caption(), "01.01.1800")},
        {db.clients->PassportFrom(), "11012024", EncodeDate(2024, 1, 11), {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Field->FieldName().toStdString() + " " + c.Typed);
        auto *form = new TSimpleEditForm();
        form->Initialize(db.clients, {});
        TWrapperDB *rows = form->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
        // The name is there only to find the saved record again; it is set directly, while the
        // date under test is typed key by key.
        AddField(rows, db.clients->NameField(), woWidthFull);
        AddField(rows, c.Field);
        form->ExecuteAdd(TAddFormParams(db.clients), QStringLiteral("Клиент"));
        form->show();
        QApplication::setActiveWindow(form);
        const QString name = QStringLiteral("Строка %1").arg(++n);
        static_cast<QLineEdit *>(form->Binds()->FindByField(db.clients->NameField())->Control())
            ->setText(name);
        auto *edit = static_cast<TComEdit *>(form->Binds()->FindByField(c.Field)->Control());
        ClickInto(edit);
        QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
        QTest::keyClick(edit, Qt::Key_Tab);
        // ApplyValues is called directly, so the refusal arrives here as an exception instead of
        // in a box. Both wrong outcomes fail: saving in spite of an expected refusal, and an
        // exception where the expected text is empty.
        try {
            form->ApplyValues();
            EXPECT_TRUE(c.Refusal.isEmpty()) << "saved";
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message().toStdString(), c.Refusal.toStdString());
        }
        TTableReadLock lock(db.clients);
        bool found = false;
        for (db.clients->First(); !db.clients->Eof(); db.clients->Next())
            if (db.clients->NameField()->AsDisplayText() == name) {
                found = true;
                // c.Field belongs to the table, so it gives the value of the record the cursor
                // stands on; an empty date counts as 0.
                EXPECT_EQ(c.Field->IsNull() ? 0 : c.Field->Value(), c.Stored);
            }
        // A refused date must keep the whole record out, not save it with an empty date.
        EXPECT_EQ(found, c.Refusal.isEmpty());
        form->ForceClose();
    }
}

// A birth date typed into a grid cell: refused with its reason, the cell
// keeping its date, or written.
TEST_F(DateEntryRange, AGridCellKeepsTheFieldsRange)
{
    // The starting date equals none of the cases, so any write by a case is visible.
    const TID client = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetAsVariant(TVariant(QStringLiteral("Смирнов")));
        db.clients->Birthday()->SetValue(EncodeDate(1980, 12, 31));
    });
    TGridSubForm grid;
    grid.resize(900, 300);
    grid.Core().InitializeEx({}, db.clients, {gfoWaitForRecordsFilled, gfoForceEditing}, {}, {}, {});
    grid.SetFormShowing(true);
    grid.show();
    QApplication::setActiveWindow(&grid);
    QApplication::processEvents();
    grid.Core().SelectFirstRecord();
    // The birth date may not be among the columns shown at first; the action brings in the minor
    // fields, and the record is selected again afterwards.
    if (!grid.Core().FieldToColumn(db.clients->Birthday()))
        grid.Core().ExecuteAction(gaShowMinorFields);
    QApplication::processEvents();
    grid.Core().SelectFirstRecord();
    TGridColumn *column = grid.Core().FieldToColumn(db.clients->Birthday());
    ASSERT_NE(column, nullptr);
    for (const DerBirthCase &c : DerBirthCases()) {
        SCOPED_TRACE(c.Typed);
        boxes.Clear();
        // All cases edit the same record. The refused ones come first, so for them this is still
        // 31.12.1980; later it is the date accepted last.
        const TDateTime before = db.Value(db.clients, client, db.clients->Birthday()).ToFloat();
        // Looked up anew in each pass, as a model index is not meant to be kept while the model
        // changes.
        const QModelIndex cell = grid.Core().Model().IndexOf(grid.Core().FocusedNode(),
                                                             grid.Core().Model().ColumnIndex(column));
        grid.TreeList()->setCurrentIndex(cell);
        grid.TreeList()->edit(cell);
        auto *editor = grid.TreeList()->findChild<TDateEdit *>();
        ASSERT_NE(editor, nullptr);
        // Without this the digits would go into the old date instead of replacing it.
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromUtf8(c.Typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // The closed editor is only marked for deletion; it must be gone before the next pass, or
        // findChild could return it instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Return may close the editor and leave the record in editing, so the change is posted
        // before the value is read back.
        if (db.clients->IsEditing())
            grid.Core().Post();
        const TDateTime after = db.Value(db.clients, client, db.clients->Birthday()).ToFloat();
        if (c.Refusal.isEmpty()) {
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
            EXPECT_EQ(after, c.Stored);
        } else {
            // Comparing the joined texts checks the number of boxes as well: a second one would
            // add a line.
            EXPECT_EQ(boxes.Texts.join(u'\n').toStdString(), c.Refusal.toStdString());
            EXPECT_EQ(after, before) << "the cell keeps its date";
        }
    }
    grid.SetFormShowing(false);
}

// Birth dates imported from a file: one out of the range is a remark with
// its reason and is not imported; the others are.
TEST_F(DateEntryRange, AnImportKeepsTheFieldsRange)
{
    std::unique_ptr<TTlmTable> temp(ImportCreateTempTable(db.clients));
    ASSERT_NE(temp, nullptr);
    temp->IncRefCount();
    TImportFormParams params = TImportFormParams::Create(db.clients);
    params.TempTable = temp.get();
    // The first line names the columns by the captions of the fields, separated by semicolons like
    // the rows below.
    const QString header = db.clients->NameField()->Caption() + u';' + db.clients->Birthday()->Caption();
    QStringList lines{header};
    const QList<DerBirthCase> cases = DerBirthCases();
    for (int i = 0; i < cases.size(); ++i)
        lines << QStringLiteral("Клиент %1;%2").arg(i).arg(QString::fromUtf8(cases[i].Shown));
    QStringList remarks;
    ImportDefaultGetRecords(params, temp.get(), lines, remarks, [](const QString &) { return true; });
    QStringList expected;
    for (int i = 0; i < cases.size(); ++i)
        if (!cases[i].Refusal.isEmpty())
            expected << QStringLiteral("Строка %1: ").arg(i + 2) + cases[i].Refusal +
                            QStringLiteral(" Значение не импортировано.");
    EXPECT_EQ(remarks.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // The temporary table has its own field objects; the one from db.clients would read another
    // table's record.
    auto *birthday = static_cast<TTlmDateField *>(temp->FieldByName(QStringLiteral("Birthday")));
    ASSERT_NE(birthday, nullptr);
    {
        // The inner block releases the lock before the reference to the table is given up.
        TTableReadLock lock(temp.get());
        // A refused date does not drop its row: every line is imported, and only the date stays
        // empty.
        ASSERT_EQ(temp->RecordCount(), cases.size());
        int i = 0;
        for (temp->First(); !temp->Eof(); temp->Next(), ++i) {
            SCOPED_TRACE(cases[i].Typed);
            EXPECT_EQ(birthday->IsNull() ? 0 : birthday->Value(), cases[i].Stored);
        }
    }
    temp->DecRefCount();
}
