// The record window: adding, copying and editing, storing in one piece (a
// failure at any step leaves everything as it was), the questions on
// closing, finding an open window, and the tabs, their layout, Ctrl+Tab and
// dropped files.
#include "RecordFormFixture.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/edit/unEditForm.h"
#include "forms/edit/unEditFormRules.h"
#include "forms/grid/unGridCore.h"
#include "forms/prices/unPricePackets.h"
#include "shell/unUserSessionForms.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Answers the questions of the window and notes them.
class EditFormAnswers : public TSystemUIHandler
{
public:
    // Installs itself for as long as it lives. The destructor sets no handler at all and does not
    // bring back an earlier one, so two of these must not overlap.
    EditFormAnswers() { SetSystemUIHandler(this); }
    ~EditFormAnswers() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    // Only the text is noted. The answer is the same for every question until a test changes
    // Answer.
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Questions << AText;
        return Answer;
    }
    QStringList Questions;
    int Answer = IDYES;
};

// A bind that raises when it writes.
class EditFormFailingBind : public TBind
{
public:
    EditFormFailingBind(TTlmField *AField, QWidget *AControl) : TBind(AField, nullptr, AControl, 0) {}
    bool Fail = false;
    void ApplyValue() override
    {
        // With Fail off it does nothing, which lets the apply go on to the later steps.
        if (Fail)
            throw Exception(QStringLiteral("сбой привязки"));
    }

protected:
    // The bind holds no value: reading gives an empty variant and setting is ignored, so throwing
    // is its only effect.
    TVariant GetAsVariant() override { return {}; }
    void SetAsVariantValue(const TVariant &) override {}
};

// The state the record window tests share: a database with one saved record, noted questions and
// errors, and a temporary folder for the data files. The database is declared first and so is
// destroyed last, after the members that follow it.
struct EditFormFixture : ::testing::Test {
    RecordFormDataBase db;
    EditFormAnswers answers;
    QTemporaryDir folder;
    TID thing;
    QStringList prompts;
    // With mrNo a changed window closes without storing. A test that wants another answer sets it
    // before closing.
    int promptAnswer = mrNo;

    EditFormFixture()
    {
        thing = db.AddThing([&] {
            db.things->Name->SetValue(QStringLiteral("Дом у моря"));
            db.things->Count->SetValue(3);
        });
        // Forgets the write that made the record, so a test counts only its own writes.
        db.Written.clear();
        // Set after the record was added, so the folder starts empty and Files() shows only what
        // the test itself wrote. The slash is added because the folder's path comes without one.
        db.DataPath = folder.path() + QLatin1Char('/');
        SetEditFormPromptSaveOnExit([this](const QString &AText) {
            prompts << AText;
            return promptAnswer;
        });
        // Errors a window shows become test failures only where expected.
        SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                // Rethrowing is the way to learn what an exception_ptr holds. The program's own
                // exceptions are noted by message, others as "?".
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                Shown << E.Message();
            } catch (...) {
                Shown << QStringLiteral("?");
            }
        });
    }
    ~EditFormFixture() override
    {
        // The handlers capture the fixture or a test's variables, so they are removed before the
        // windows left open are deleted.
        SetEditFormPromptSaveOnExit({});
        SetApplicationExceptionHandler({});
        SetPriceBindDialog({});
        EditFormHooks() = {};
        // The windows are collected before any is deleted. Should deleting one take another with
        // it, its QPointer turns null, and deleting null does nothing. This happens in the
        // destructor body because the windows use tables of the database, which is destroyed
        // later.
        QList<QPointer<TEditForm>> forms;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TEditForm *>(w))
                forms << form;
        for (const QPointer<TEditForm> &form : std::as_const(forms))
            delete form.data();
    }

    // A window with rows for the name, the count (required), the colour and
    // the price.
    TEditForm *NewForm(TEditFormViewParams AParams = {})
    {
        // The window has no parent. It goes when it is closed, when a test deletes it, or at the
        // latest in the fixture's destructor.
        auto *form = new TSimpleEditForm();
        form->Initialize(db.things, AParams);
        TWrapperDB *rows = form->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
        AddField(rows, db.things->Name, woWidthFull);
        // The requirement comes from this row's option, so ApplyValues raises for an empty count
        // only in windows built here. The failure test adds its own rows and leaves the count out.
        AddField(rows, db.things->Count, woForceRequired);
        AddField(rows, db.things->Color);
        AddField(rows, db.things->Price);
        // The share has a row as well. Notes has none, and the test of the initial values depends
        // on that.
        AddField(rows, db.things->Share);
        return form;
    }
    // The callers use the result without a check, so the field must have a bind in the window.
    TBind *Bind(TEditForm *AForm, TTlmField *AField) { return AForm->Binds()->FindByField(AField); }
    // Reads the stored record, not the window, so it shows what was really written. The text is
    // copied out while the lock is held. A record that is not found gives "<нет>", which a
    // comparison reports plainly.
    QString Name(const TID &AID)
    {
        TTableReadLock lock(db.things);
        return db.things->Locate(AID) ? db.things->Name->Value() : QStringLiteral("<нет>");
    }
    // Several passes, because handling one event may post another that only the next pass
    // delivers.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    QStringList Files() { return QDir(folder.path()).entryList(QDir::Files); }
    QStringList Shown;
};

} // namespace

TEST_F(EditFormFixture, EditingStoresChangedValuesAndOpeningAgainFindsTheWindow)
{
    TEditForm *form = NewForm();
    int executed = 0;
    // Counts the calls. ExecuteEditFormOnce should reach it only when no open window shows the
    // record: 0 calls while the window is open, 1 after it has closed.
    const TEditFormExecute open = [&](TEditFormParams &) {
        ++executed;
        return true;
    };
    form->ExecuteEdit(TEditFormParams(db.things, thing), QStringLiteral("Вещь"));
    Settle();
    EXPECT_EQ(form->FormState(), efsShowing);
    EXPECT_TRUE(ExecuteEditFormOnce(open, TEditFormParams(db.things, thing)));
    EXPECT_EQ(executed, 0) << "the open window came forward";

    auto *name = static_cast<TComEdit *>(Bind(form, db.things->Name)->Control());
    name->setText(QStringLiteral("Дом у озера"));
    // The signal is raised by hand, as typing would raise it, since setText alone does not stand
    // for the user's input.
    Q_EMIT name->textEdited(name->text());
    // Taken before OK, because the window frees itself. After Settle the plain pointer must not be
    // used, so the checks go through the QPointer and the table.
    QPointer<TEditForm> watch(form);
    form->btOKClick();
    Settle();
    EXPECT_TRUE(watch.isNull()) << "closed after OK";
    EXPECT_EQ(Name(thing), QStringLiteral("Дом у озера"));
    // A single write and a single file: the whole record went out in one piece.
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(Files().size(), 1);
    EXPECT_TRUE(ExecuteEditFormOnce(open, TEditFormParams(db.things, thing)));
    EXPECT_EQ(executed, 1) << "the window is gone: the executor opens the record";
}

TEST_F(EditFormFixture, ANewRecordsWindowIsNeverFound)
{
    TEditForm *form = NewForm();
    form->ExecuteAdd(TAddFormParams(db.things), QStringLiteral("Новая"));
    Settle();
    int executed = 0;
    // Even the window's own record ID does not find it, so the executor runs. The lambda counts
    // the call and returns true in one expression.
    ExecuteEditFormOnce([&](TEditFormParams &) { return ++executed > 0; },
                        TEditFormParams(db.things, form->RecordID()));
    EXPECT_EQ(executed, 1);
}

TEST_F(EditFormFixture, OKOnAReadOnlyWindowRaisesAndWritesNothing)
{
    TEditForm *form = NewForm();
    form->ExecuteEdit(TEditFormParams(db.things, thing), QStringLiteral("Вещь"));
    form->SetReadOnly(true);
    EXPECT_FALSE(form->OKButton()->isEnabled());
    try {
        // Called directly, since the disabled button would not pass on a click. This reaches the
        // check that stands behind the button.
        form->btOKClick();
        FAIL() << "no exception";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Невозможно применить изменения"));
    }
    EXPECT_TRUE(db.Written.empty());
}

TEST_F(EditFormFixture, WithChecksLockedARequiredEmptyFieldIsStored)
{
    TEditForm *form = NewForm();
    form->ExecuteAdd(TAddFormParams(db.things), QStringLiteral("Новая"));
    // Only the name is filled in. The empty count is what makes the first ApplyValues raise.
    static_cast<TComEdit *>(Bind(form, db.things->Name)->Control())->setText(QStringLiteral("Без счёта"));
    EXPECT_THROW(form->ApplyValues(), Exception) << "the count is required";
    EXPECT_TRUE(db.Written.empty());
    // The same values that were refused a moment ago are now stored, with the count still empty.
    form->LockCheckValues();
    form->ApplyValues();
    EXPECT_EQ(Name(form->RecordID()), QStringLiteral("Без счёта"));
    // ApplyValues stores without closing, and the window goes from adding the record to editing
    // it.
    EXPECT_TRUE(form->Editing());
}

TEST_F(EditFormFixture, InitialValuesShowByKindAndAColourOneIsDropped)
{
    TAddFormParams params(db.things);
    params.AddInitialValue(db.things->Count, TVariant(750));
    params.AddInitialValue(db.things->Share, TVariant(12345));
    params.AddInitialValue(db.things->Color, TVariant(qint32(clRed)));
    params.AddInitialValue(db.things->Notes, TVariant(QStringLiteral("без строки")));
    TEditForm *form = NewForm();
    form->ExecuteAdd(params, QStringLiteral("Новая"));
    // The share is shown with its digits grouped, while the record below still holds the plain
    // number 12345.
    EXPECT_EQ(static_cast<TComEdit *>(Bind(form, db.things->Share)->Control())->text(),
              QStringLiteral("12 345"));
    // An index of -1 means that nothing is selected: the initial red was dropped, and the stored
    // colour is null as well.
    EXPECT_EQ(static_cast<QComboBox *>(Bind(form, db.things->Color)->Control())->currentIndex(), -1);
    // The value of a field without a row stays, to be written with the record.
    EXPECT_EQ(form->AddFormParams().InitialValuesFields, (QList<TTlmField *>{db.things->Notes}));
    static_cast<TComEdit *>(Bind(form, db.things->Name)->Control())->setText(QStringLiteral("Новая"));
    form->ApplyValues();
    // Taken once ApplyValues has finished writing. Locate then makes the new record current, and
    // the Value calls below read from it.
    TTableReadLock lock(db.things);
    db.things->Locate(form->RecordID());
    EXPECT_EQ(db.things->Count->Value(), 750);
    EXPECT_EQ(db.things->Share->Value(), 12345);
    EXPECT_TRUE(db.things->Color->IsNull());
    EXPECT_EQ(db.things->Notes->Value(), QStringLiteral("без строки"));
}

TEST_F(EditFormFixture, ClosingANewRecordWithNoOrUnchangedStoresNothing)
{
    {
        TEditForm *form = NewForm();
        TAddFormParams params(db.things);
        params.AddInitialValue(db.things->Name, TVariant(QStringLiteral("Начальное")));
        form->ExecuteAdd(params, QStringLiteral("Новая"));
        Settle();
        QPointer<TEditForm> watch(form);
        form->close();
        Settle();
        EXPECT_TRUE(watch.isNull());
        EXPECT_TRUE(prompts.isEmpty()) << "initial values count as unchanged";
    }
    {
        TEditForm *form = NewForm();
        form->ExecuteAdd(TAddFormParams(db.things), QStringLiteral("Новая"));
        Settle();
        auto *name = static_cast<TComEdit *>(Bind(form, db.things->Name)->Control());
        name->setText(QStringLiteral("Черновик"));
        Q_EMIT name->textEdited(name->text());
        QPointer<TEditForm> watch(form);
        form->close();
        Settle();
        // The list of questions is shared by the three blocks. It was empty after the first, so
        // this one entry belongs to the draft, and the answer mrNo closes the window without
        // storing.
        EXPECT_EQ(prompts, QStringList{QStringLiteral("Сохранить изменения?")});
        EXPECT_TRUE(watch.isNull());
    }
    {
        TEditForm *form = NewForm();
        form->ExecuteAdd(TAddFormParams(db.things), QStringLiteral("Новая"));
        Settle();
        // Marked as changed on purpose: closing such a window would ask, as the block above shows,
        // but Delete must not.
        Bind(form, db.things->Name)->MarkChanged();
        QPointer<TEditForm> watch(form);
        form->RecordDeleteAction()->trigger();
        Settle();
        EXPECT_TRUE(watch.isNull()) << "Delete on a new record closes it";
        EXPECT_EQ(prompts.size(), 1) << "without a question";
    }
    // Checked once for all three windows. The questions of the message box are kept apart from the
    // prompts on closing, and there must be none of them either.
    EXPECT_TRUE(db.Written.empty());
    EXPECT_TRUE(answers.Questions.isEmpty());
}

TEST_F(EditFormFixture, ACopyShowsCopyOfTheName)
{
    TEditForm *form = NewForm();
    TAddFormParams params(db.things);
    params.CopyBasedOn = thing;
    form->ExecuteAdd(params, QStringLiteral("Копия"));
    EXPECT_TRUE(form->IsRecordCopy());
    // The name gets a prefix, "Копия " before "Дом у моря", while the count of 3 is copied as it
    // is.
    EXPECT_EQ(static_cast<TComEdit *>(Bind(form, db.things->Name)->Control())->text(),
              QStringLiteral("Копия Дом у моря"));
    EXPECT_EQ(static_cast<TComEdit *>(Bind(form, db.things->Count)->Control())->text(),
              QStringLiteral("3"));
}

TEST_F(EditFormFixture, AFailureAtAnyApplyStepLeavesEverythingAsItWas)
{
    // The record starts with a single price period, "A". Preparing it writes data too, so the
    // noted writes and the files are cleared before the rounds begin.
    SavePricePacket(db.things, db.things->Price, thing, {{EncodeDate(2024, 1, 1), QStringLiteral("A")}});
    db.Written.clear();
    for (const QString &file : Files())
        QFile::remove(folder.filePath(file));
    // Stands in for the price dialog and offers two periods, "B" and "C". If a failed apply let
    // them through, the packet would hold them instead of the one "A".
    SetPriceBindDialog([](const QString &, TPriceFieldMode, const TTlmFieldOptions &,
                          QString &AValueStr, TPricePacket &APacket, bool) {
        AValueStr = QStringLiteral("999");
        APacket = {{EncodeDate(2025, 1, 1), QStringLiteral("B")}, {EncodeDate(2025, 6, 1), QStringLiteral("C")}};
        return true;
    });
    enum Step { BindStep, ApplyHandler, PostStep, AfterApply };
    // Four steps, each with an edited and a new record, make eight rounds. They all use the same
    // database, so a round that left something behind would also spoil those after it.
    for (const Step step : {BindStep, ApplyHandler, PostStep, AfterApply}) {
        for (const bool appending : {false, true}) {
            // Counted anew in each round, before the window is made, to be compared after the
            // failure.
            const int records = db.things->RecordCount();
            const int priceRows = db.prices->RecordCount();
            auto *form = new TEditForm();
            // The handlers capture these flags by reference, so the window must be deleted before
            // the round ends. Both are off while the window opens.
            bool failApply = false, failAfter = false;
            form->Initialize(nullptr, db.things, {}, {}, {},
                             [&](TEditForm *) {
                                 if (failApply)
                                     throw Exception(QStringLiteral("сбой обработчика"));
                             },
                             [&](TEditForm *) {
                                 if (failAfter)
                                     throw Exception(QStringLiteral("сбой после записи"));
                             },
                             {});
            TWrapperDB *rows = form->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
            AddField(rows, db.things->Name);
            AddField(rows, db.things->Price);
            auto *price = static_cast<TPriceInEditBind *>(Bind(form, db.things->Price));
            // The failing bind needs a control, though none is shown. It has to outlive the
            // window, which is deleted at the end of the round.
            QWidget dummy;
            auto *failing = form->Binds()->Add(new EditFormFailingBind(db.things->Area, &dummy));
            if (appending)
                form->ExecuteAdd(TAddFormParams(db.things), QStringLiteral("Новая"));
            else
                form->ExecuteEdit(TEditFormParams(db.things, thing), QStringLiteral("Вещь"));
            static_cast<TComEdit *>(Bind(form, db.things->Name)->Control())
                ->setText(QStringLiteral("Изменённое имя"));
            // The text was set by the program, so the bind is told that it has changed.
            Bind(form, db.things->Name)->MarkChanged();
            ASSERT_TRUE(price->EditPrices());
            failing->MarkChanged();
            // Just one of the four switches is on in each round. They are set only now, so that
            // filling in the window cannot set off the failure early.
            failing->Fail = step == BindStep;
            failApply = step == ApplyHandler;
            db.things->FailPost = step == PostStep;
            failAfter = step == AfterApply;
            EXPECT_THROW(form->ApplyValues(), Exception) << step << appending;
            // Unlike the other switches, this one belongs to the table and outlives the window, so
            // it is turned off before anything else posts.
            db.things->FailPost = false;
            EXPECT_EQ(db.things->RecordCount(), records) << step << appending;
            EXPECT_EQ(Name(thing), QStringLiteral("Дом у моря")) << step << appending;
            EXPECT_EQ(db.prices->RecordCount(), priceRows) << step << appending;
            const TPricePacket packet = LoadPricePacket(db.things, db.things->Price, thing);
            ASSERT_EQ(packet.size(), 1) << step << appending;
            EXPECT_EQ(packet[0].PeriodValues, QStringLiteral("A"));
            // Matters when adding: no prices may remain under the ID meant for the new record.
            // When editing, the second half of the condition is true and the check passes, as the
            // record rightly keeps its "A".
            EXPECT_TRUE(LoadPricePacket(db.things, db.things->Price, form->RecordID()).isEmpty() ||
                        !appending);
            EXPECT_TRUE(db.Written.empty()) << step << appending;
            EXPECT_TRUE(Files().isEmpty()) << step << appending;
            // The table must not be left in the middle of an edit or an insert, or the next round
            // would start from there.
            EXPECT_FALSE(db.things->IsEditing() || db.things->IsInserting());
            EXPECT_EQ(form->Appending(), appending) << "the window stays as it was";
            EXPECT_FALSE(form->Applyed());
            // Deleted and not closed: the window still has unsaved changes, and closing it would
            // bring up the question about them.
            delete form;
        }
    }
}

TEST_F(EditFormFixture, NeedRecordExistingAsksAndStores)
{
    TEditForm *form = NewForm();
    form->ExecuteAdd(TAddFormParams(db.things), QStringLiteral("Новая"));
    static_cast<TComEdit *>(Bind(form, db.things->Name)->Control())->setText(QStringLiteral("Сразу"));
    // The count is required in this window, so without it the record could not be stored even
    // after a Yes.
    static_cast<TComEdit *>(Bind(form, db.things->Count)->Control())->setText(QStringLiteral("1"));
    answers.Answer = IDNO;
    // A No ends in EAbort, which stops the caller's operation, and the window is still adding its
    // record.
    EXPECT_THROW(form->NeedRecordExisting(), EAbort);
    EXPECT_TRUE(form->Appending());
    answers.Answer = IDYES;
    // The same call after a Yes stores the record and returns normally, so the caller can go on
    // with a record that exists.
    form->NeedRecordExisting();
    EXPECT_FALSE(form->Appending());
    EXPECT_EQ(Name(form->RecordID()), QStringLiteral("Сразу"));
    // One question for each of the two calls; nothing was remembered from the No.
    ASSERT_EQ(answers.Questions.size(), 2);
    EXPECT_EQ(answers.Questions[0],
              QStringLiteral("Перед выполнением этой операции необходимо сохранить запись.\n\n"
                             "Продолжить?"));
}

TEST_F(EditFormFixture, TabsPanelsSizeAndCtrlTab)
{
    TEditForm *form = NewForm(TEditFormViewParams::Create(efoHeightSmall));
    TEditFormTabObject *first = form->Tabs(0);
    TEditFormTabObject *second = form->AddTab(QStringLiteral("Второй"), -1, 0);
    TEditFormTabObject *third = form->AddTab(QStringLiteral("Третий"), -1, 0);
    // The starting size is 609 by 570. With efoHeightSmall the opened window is expected to be
    // built on a height of 380, with the same width.
    EXPECT_EQ(form->InitialTabSize(), QSize(609, 570));
    form->ExecuteEdit(TEditFormParams(db.things, thing), QStringLiteral("Вещь"));
    Settle();
    EXPECT_FALSE(first->Panel->isHidden());
    EXPECT_TRUE(second->Panel->isHidden());
    // Asked from the strip itself, because its height depends on the style and the font.
    const int strip = form->TabStrip()->sizeHint().height();
    EXPECT_EQ(form->size(), EditFormClientSize({609, 380}, 7, true, strip, 25));

    // Measured while the strip is shown. Hiding it moves the panel up to 0 and makes it higher by
    // the same amount, the strip and a gap of 7: with a strip of 30, the top goes from 37 to 0 and
    // the height grows by 37.
    const int contentTop = first->Panel->geometry().top();
    const int contentHeight = first->Panel->height();
    form->SetTabsVisible(false);
    EXPECT_EQ(first->Panel->geometry().top(), 0);
    EXPECT_EQ(first->Panel->height(), contentHeight + strip + 7);
    EXPECT_EQ(contentTop, strip + 7);
    form->SetTabsVisible(true);

    form->SetTabVisible(second, false);
    // The keys are sent to a control inside the window, as they would be in use, so the window has
    // to catch them on their way.
    QWidget *focus = form->OKButton();
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(focus, &ctrlTab);
    EXPECT_EQ(form->ActiveTab(), third) << "the hidden tab is skipped";
    QApplication::sendEvent(focus, &ctrlTab);
    EXPECT_EQ(form->ActiveTab(), first) << "and it wraps round";
    // Qt reports Tab with Shift as Key_Backtab, so going backwards arrives as a different key.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(focus, &back);
    EXPECT_EQ(form->ActiveTab(), third);
    EXPECT_TRUE(second->Panel->isHidden());
    // The same rule without a window. From 0 forward, the hidden 1 is skipped and 2 is next; from
    // 2 forward it wraps to 0; from 0 backwards it wraps to 2.
    EXPECT_EQ(EditFormNextVisibleTab({true, false, true}, 0, true), 2);
    EXPECT_EQ(EditFormNextVisibleTab({true, false, true}, 2, true), 0);
    EXPECT_EQ(EditFormNextVisibleTab({true, false, true}, 0, false), 2);
}

TEST_F(EditFormFixture, ADraggedFileActivatesTheFilesTab)
{
    // The files tab is tried on a table with etoAttachedFiles. NewForm builds its windows on
    // another table, so this test makes its own.
    auto *withFiles = db.Add<RecordFormThingsTable>(QStringLiteral("Flats"), QStringLiteral("J"),
                                                    etoAttachedFiles);
    withFiles->IncRefCount();
    const TID flat = db.AddThing([] {});
    Q_UNUSED(flat);
    QWidget *panel = nullptr;
    int entered = 0;
    class FilesPanel : public QWidget
    {
    public:
        // A class inside a function cannot use the function's local variables, so it gets a
        // pointer to the counter.
        int *Entered;
        explicit FilesPanel(QWidget *AParent, int *AEntered) : QWidget(AParent), Entered(AEntered) {}

    protected:
        void dragEnterEvent(QDragEnterEvent *AEvent) override
        {
            ++*Entered;
            AEvent->acceptProposedAction();
        }
    };
    // Set before the window is made, so that the window can take its files panel from here. The
    // fixture clears it afterwards.
    EditFormHooks().FilesPanel = [&](TEditForm *, QWidget *AParent) {
        panel = new FilesPanel(AParent, &entered);
        return panel;
    };
    db.BeginTransaction(etpNormal);
    const TID record = AddRecord(withFiles, [&] { withFiles->Name->SetValue(QStringLiteral("Кв. 5")); });
    db.EndTransaction();
    auto *form = new TSimpleEditForm();
    form->Initialize(withFiles);
    AddField(form->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper, withFiles->Name);
    form->ExecuteEdit(TEditFormParams(withFiles, record), QStringLiteral("Квартира"));
    Settle();
    ASSERT_NE(form->FilesTab(), nullptr);
    // The window starts on its main tab, so the change checked below can only come from the drag.
    EXPECT_EQ(form->ActiveTab(), form->Tabs(0));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/договор.pdf"))});
    // The event keeps only a pointer to the data, which therefore has to live as long as the event
    // does.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    EXPECT_EQ(form->ActiveTab(), form->FilesTab());
    EXPECT_EQ(form->FilesSubForm(), panel);
    // The event was sent to the window, not to the panel, so this count shows that it was passed
    // on, and only once.
    EXPECT_EQ(entered, 1);
    // The window uses the table, so it is deleted before the reference to the table is given up.
    delete form;
    withFiles->DecRefCount();
}

TEST(EditFormRulesTest, UserDataTabsOrderedByWeight)
{
    QStringList keys{UserDataTabSortKey(QStringLiteral("10"), QStringLiteral("Десять")),
                     UserDataTabSortKey(QStringLiteral("x"), QStringLiteral("Икс")),
                     UserDataTabSortKey(QStringLiteral("-5"), QStringLiteral("Минус"))};
    // The keys are compared as text, so they must be built to sort by weight: -5 first, then "x",
    // which is not a number, then 10.
    keys.sort();
    EXPECT_TRUE(keys[0].endsWith(QStringLiteral("Минус")));
    EXPECT_TRUE(keys[1].endsWith(QStringLiteral("Икс")));
    EXPECT_TRUE(keys[2].endsWith(QStringLiteral("Десять")));
    // 2147483647 - 5 is 2147483642, so a more negative weight gives a smaller number. The "!"
    // comes before the digits in a text sort, which puts negative weights ahead of the others.
    EXPECT_EQ(UserDataTabSortKey(QStringLiteral("-5"), {}), QStringLiteral("!02147483642"));
    // Padded with zeros to twelve digits. Without that, "10" would sort before "9".
    EXPECT_EQ(UserDataTabSortKey(QStringLiteral("10"), {}), QStringLiteral("000000000010"));
}

TEST_F(EditFormFixture, GridLinksOpenRecordsOnce)
{
    // Comes before the link is opened, since it sets up what GridLinkOpeners() offers.
    RegisterEditForms();
    TEditFormParams opened;
    db.things->SetEditFormExecute([&](TEditFormParams &AParams) {
        opened = AParams;
        return true;
    });
    GridLinkOpeners().OpenRecord(db.things, thing);
    EXPECT_EQ(opened.RecordID, thing);
    // The handler refers to a local variable of this test, and the openers are shared by the whole
    // program, so both are cleared before the test ends.
    db.things->SetEditFormExecute({});
    GridLinkOpeners() = {};
}

TEST_F(EditFormFixture, EndingTheSessionFreesItsRecordWindowsAtOnce)
{
    // The database goes right after the session's windows are closed: a
    // window freed later would let go of tables that are gone by then.
    TEditForm *plain = NewForm();
    plain->ExecuteEdit(TEditFormParams(db.things, thing), QStringLiteral("Вещь"));
    // A second record, so that each of the two windows shows its own.
    const TID other = db.AddThing([&] { db.things->Name->SetValue(QStringLiteral("Сарай")); });
    // A window that goes with the object behind it, as the order dialog does.
    QPointer<QObject> satellite = new QObject;
    auto *withSatellite = new TEditForm();
    withSatellite->Initialize(satellite, db.things, {}, {}, {}, {}, {}, {});
    AddField(withSatellite->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper,
             db.things->Name, woWidthFull);
    withSatellite->ExecuteEdit(TEditFormParams(db.things, other), QStringLiteral("Сарай"));
    Settle();
    ASSERT_EQ(UserSessionFormCount(), 2);
    // Taken before closing, because the plain pointers are of no use once the windows are freed.
    const QPointer<TEditForm> watchPlain(plain), watchSatellite(withSatellite);

    // There is no Settle between this call and the checks: the windows, and the object behind the
    // second one, must be gone when it returns. A deletion left for the event loop would fail
    // here.
    EXPECT_TRUE(CloseUserSessionForms(false));
    EXPECT_TRUE(watchPlain.isNull());
    EXPECT_TRUE(watchSatellite.isNull());
    EXPECT_TRUE(satellite.isNull());
    EXPECT_EQ(UserSessionFormCount(), 0);
}
