// The cleaning dialogs and the rule dialog: the mode dialog's entries, the
// cleaning dialog in both modes (done cells, marking done, asking before
// changes are lost) and the rule dialog's step check.
#include "../CleaningFixture.h"
#include "../../matrix/ChessboardTestUtil.h"

#include "backoffice/rooms/unCleaningForms.h"
#include "backoffice/rooms/unCleaningView.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuFormatSettings.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/grid/unGridSubForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime CwDay = ChessToday;

// Gives each test a zone with two rooms and two kinds, and replaces the questions the dialogs ask
// with prepared answers. Texts shown to the user are collected, so a test can check both what was
// asked and that nothing was asked.
struct CleaningWindow : ::testing::Test {
    CleaningDataBase db;
    TID zone, wet, full, a, b;
    QStringList informed;
    QStringList prompts;
    // Read when the question comes up, not when the hook is installed, so a test may change the
    // answer between two calls. The same holds for pickedKinds.
    int promptAnswer = mrCancel;
    TIDs pickedKinds;

    void SetUp() override
    {
        zone = db.AddZone(QStringLiteral("Этаж 1"));
        wet = db.AddCleaningType(QStringLiteral("Влажная"), 2);
        full = db.AddCleaningType(QStringLiteral("Генеральная"), 3);
        a = db.AddZoneRoom(QStringLiteral("101"), zone);
        b = db.AddZoneRoom(QStringLiteral("102"), zone);
        // A reference to the shared hooks: assigning through it changes what the dialogs call from
        // then on.
        TCleaningFormHooks &hooks = CleaningFormHooks();
        hooks.Confirm = [](const QString &, bool) { return true; };
        // Returning true stands for a confirmed choice; the chosen kinds go back through the
        // reference parameter.
        hooks.PickKinds = [this](const QString &, TIDs &AKinds) {
            AKinds = pickedKinds;
            return true;
        };
        // False means that no cleaner was chosen. Marking done still goes through without one, as
        // the mark-done test shows.
        hooks.PickCleaner = [](TID &) { return false; };
        hooks.Inform = [this](const QString &AText) { informed << AText; };
        hooks.PromptSave = [this](const QString &AText) {
            prompts << AText;
            return promptAnswer;
        };
    }
    // The hooks capture the fixture by pointer and outlive it, so they must be emptied before it
    // is destroyed.
    void TearDown() override { CleaningFormHooks() = {}; }

    // Focuses and selects the room's row.
    void Focus(TCleaningForm &AForm, const TID &ARoom)
    {
        TGridCore &grid = AForm.Grid()->Core();
        grid.SetSelectedIDs({QStringLiteral("0") + ARoom});
        // In a helper, a failed ASSERT returns from the helper only; the calling test records the
        // failure and goes on.
        ASSERT_EQ(grid.SelectedNodes().size(), 1);
        grid.SetFocusedNode(grid.SelectedNodes().first(), false);
    }
    // Returns the field of the table's current row, so its value depends on where the cursor
    // stands. AKind must have a group, as the index is used directly.
    TTlmBooleanField *SetField(TCleaningForm &AForm, const TID &AKind)
    {
        return AForm.Table()->Flags()[AForm.Table()->FlagIndexByCleaningType(AKind)].CleaningSet;
    }
    // Moves the table to the room's row as a side effect. False can mean an unset mark or a room
    // that is not listed.
    bool IsSet(TCleaningForm &AForm, const TID &ARoom, const TID &AKind)
    {
        return AForm.Table()->Locate(QStringLiteral("0") + ARoom) && SetField(AForm, AKind)->Value();
    }
};

// The four cleanings make two batches: two records share noon, one belongs to 18:00 of the day
// before, and the one made by hand has no batch.
TEST_F(CleaningWindow, TheModeDialogListsEachBatchOnceAndOffersANewOneOnlyToWriters)
{
    db.AddZoneCleaning(CwDay, zone, a, wet, ckAutomatic, false, CwDay + 0.5);
    db.AddZoneCleaning(CwDay, zone, b, wet, ckAutomatic, false, CwDay + 0.5);
    db.AddZoneCleaning(CwDay, zone, b, full, ckAutomatic, false, CwDay - 1 + 0.75);
    db.AddZoneCleaning(CwDay, zone, a, full); // by hand: no batch
    const QList<TCleaningModeEntry> reader = CleaningModeEntries(db.cleaning, CwDay, false);
    ASSERT_EQ(reader.size(), 2);
    EXPECT_EQ(reader[0].Caption, QStringLiteral("Открыть 12:00:00"));
    EXPECT_EQ(reader[1].Caption, QStringLiteral("Открыть ") + DateToStr(CwDay - 1) + QStringLiteral(" 18:00:00"));
    // For a writer the entry for a new batch comes first and the two existing ones follow, so
    // positions shift by one against the reader's list.
    const QList<TCleaningModeEntry> writer = CleaningModeEntries(db.cleaning, CwDay, true);
    ASSERT_EQ(writer.size(), 3);
    EXPECT_EQ(writer[0].Caption, QStringLiteral("Создать назначение"));
    EXPECT_TRUE(writer[0].NewBatch);

    TCleaningModeForm form;
    // Setting the text is enough to refill the list; no further call is needed.
    form.ceDate->setText(DateToText(CwDay));
    EXPECT_EQ(form.lbx1->count(), 3);
    EXPECT_TRUE(form.btOK->isEnabled());
    // 31 February is not a date, so the entries of the previous date must go and OK must be
    // disabled, or a batch of the wrong day could be opened.
    form.ceDate->setText(QStringLiteral("31.02.2026"));
    EXPECT_EQ(form.lbx1->count(), 0);
    EXPECT_FALSE(form.btOK->isEnabled());
}

// Opens the assigning dialog three times on the same data: to touch a done cell, to change an open
// one and discard it, and to set a kind for two rooms and save on closing.
TEST_F(CleaningWindow, AssignModeLeavesDoneCellsAndAsksBeforeLosingChanges)
{
    db.AddZoneCleaning(CwDay, zone, a, wet, ckManual, true); // done by hand
    {
        TCleaningForm form(true, CwDay, CwDay + 0.5);
        EXPECT_TRUE(form.ReadyButton()->isHidden());
        EXPECT_TRUE(form.CloseButton()->isHidden());
        EXPECT_FALSE(form.OKButton()->isHidden());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Уборка на ") + DateToStr(CwDay));
        Focus(form, a);
        // A double click switches the cell of the focused row, which is why Focus comes first. On
        // a done cell it must change neither the mark nor the Changed state.
        form.CellDoubleClick(SetField(form, wet));
        EXPECT_TRUE(IsSet(form, a, wet)) << "a done cell keeps its mark";
        EXPECT_FALSE(form.Changed());
        form.reject();
        EXPECT_TRUE(prompts.isEmpty()) << "nothing changed, nothing asked";
    }
    {
        TCleaningForm form(true, CwDay, CwDay + 0.5);
        Focus(form, a);
        form.CellDoubleClick(SetField(form, full));
        EXPECT_TRUE(IsSet(form, a, full));
        EXPECT_TRUE(form.Changed());
        promptAnswer = mrCancel;
        // -1 is neither Accepted nor Rejected. If it is still there after reject, the dialog did
        // not finish; a fresh result would equal Rejected and prove nothing.
        form.setResult(-1);
        form.reject();
        EXPECT_EQ(prompts, QStringList{QStringLiteral("Сохранить изменения?")});
        EXPECT_EQ(form.result(), -1) << "cancel keeps the dialog";
        // The same dialog is rejected again with another answer: "no" drops the change and lets it
        // close.
        promptAnswer = mrNo;
        form.reject();
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
    }
    EXPECT_EQ(db.CleaningCount(), 1) << "closed without saving";

    TCleaningForm form(true, CwDay, CwDay + 0.5);
    // Has to be set before Process, which gets the kinds to apply from the hook.
    pickedKinds = {full};
    form.Grid()->Core().SetSelectedIDs({QStringLiteral("0") + a, QStringLiteral("0") + b});
    ASSERT_EQ(form.Grid()->Core().SelectedCount(), 2);
    form.Process(true);
    EXPECT_EQ(form.SelectedCountLabel()->text(), QStringLiteral("Выбрано: 2"));
    EXPECT_TRUE(IsSet(form, a, full) && IsSet(form, b, full));
    // With "yes" the rejected dialog saves first and then ends as Accepted, so the caller sees a
    // normal confirmation.
    promptAnswer = mrYes;
    form.reject();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // The done hand-made cleaning is set as well, so three are written.
    EXPECT_EQ(db.CleaningCount(), 4);
    // The three new records share the moment given to the form, so they are one batch; the older
    // one made by hand is not listed.
    EXPECT_EQ(CleaningBatchesOfDate(db.cleaning, CwDay).size(), 1);
}

TEST_F(CleaningWindow, MarkDoneModeListsTheBatchAndMarksOnlyPickedKinds)
{
    const TDateTime moment = CwDay + 0.5;
    const TID wetA = db.AddZoneCleaning(CwDay, zone, a, wet, ckAutomatic, false, moment);
    const TID fullA = db.AddZoneCleaning(CwDay, zone, a, full, ckAutomatic, false, moment);
    db.AddZoneCleaning(CwDay, zone, b, wet, ckAutomatic, false, CwDay + 0.25); // another batch
    TCleaningForm form(false, CwDay, moment);
    EXPECT_TRUE(form.SetButton()->isHidden());
    EXPECT_TRUE(form.OKButton()->isHidden());
    EXPECT_EQ(form.Table()->RecordCount(), 1) << "only the batch's places";
    // The form selects the rows itself on opening, so MarkReady can be used below without a
    // selection by the test.
    EXPECT_EQ(form.Grid()->Core().SelectedCount(), 1) << "where any cleaning is set";

    pickedKinds = {wet};
    // Works on the selected rows and the picked kinds, then reports the count through Inform. Room
    // a has two open cleanings in the batch and only wet is picked, hence 1.
    form.MarkReady();
    EXPECT_EQ(informed, QStringList{QStringLiteral("Выполнено заданий: 1")});
    ASSERT_TRUE(db.cleaning->Locate(wetA));
    EXPECT_TRUE(db.cleaning->Ready()->Value());
    ASSERT_TRUE(db.cleaning->Locate(fullA));
    EXPECT_FALSE(db.cleaning->Ready()->Value()) << "an unpicked kind stays open";
    EXPECT_EQ(form.Table()->RecordCount(), 1) << "a done place stays listed";

    // The same kind again: its cleaning is already done and is not counted twice, so the report
    // says 0.
    form.MarkReady();
    EXPECT_EQ(informed.last(), QStringLiteral("Выполнено заданий: 0"));
    // Having no row selected is an error, unlike having nothing left to mark, which is reported as
    // 0.
    form.Grid()->Core().SetSelectedIDs({});
    EXPECT_THROW(form.MarkReady(), Exception);
}

TEST(CleaningDialog, WithoutKindsOfCleaningItDoesNotOpen)
{
    CleaningDataBase db;
    try {
        // The error has to come from the call itself, before a dialog is shown; the exact text is
        // compared because it tells the user where to define the kinds.
        CleaningFormExecute(true, CwDay, CwDay);
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Виды уборки не определены. Предварительно определите "
                                              "виды в таблице Уборка - подтаблица Виды"));
    }
}

TEST(CleaningRuleDialog, AnIndependentZoneAlwaysChecksItsStepOthersOnlyForRegularCleaning)
{
    CleaningDataBase db;
    const TID hall = db.AddZone(QStringLiteral("Холл"), true);
    const TID floor = db.AddZone(QStringLiteral("Этаж 1"));
    // Turns the outcome of CheckStep into text: the message of the exception, or an empty string
    // when the step is accepted.
    const auto message = [](TCleaningRuleForm &AForm) {
        try {
            AForm.CheckStep();
        } catch (const Exception &E) {
            return E.Message();
        }
        return QString();
    };
    {
        auto *form = new TCleaningRuleForm();
        // Prepare receives the zone and decides which rows exist, so the rows are asked for only
        // after it.
        form->Prepare(db.rules, hall);
        EXPECT_EQ(form->AddForEmptyRow(), nullptr) << "no event rows";
        EXPECT_EQ(form->AddOnLivingRow(), nullptr);
        ASSERT_NE(form->StepRow(), nullptr);
        form->StepRow()->SetValue(QString());
        EXPECT_EQ(message(*form), QStringLiteral("Значение нужно задать: Шаг"));
        form->StepRow()->SetValue(QStringLiteral("0"));
        EXPECT_EQ(message(*form), QStringLiteral("Шаг должен быть больше нуля"));
        // Text that is not a number must be refused too; only the presence of a message is
        // checked, not its wording.
        form->StepRow()->SetValue(QStringLiteral("два"));
        EXPECT_FALSE(message(*form).isEmpty());
        form->StepRow()->SetValue(QStringLiteral("2"));
        EXPECT_EQ(message(*form), QString());
        delete form;
    }
    auto *form = new TCleaningRuleForm();
    form->Prepare(db.rules, floor);
    ASSERT_NE(form->AddForEmptyRow(), nullptr);
    // The same 0 that the hall refused passes here, because the step row is disabled until a
    // regular-cleaning box is ticked.
    form->StepRow()->SetValue(QStringLiteral("0"));
    EXPECT_FALSE(form->StepRow()->CustomEnabled());
    EXPECT_EQ(message(*form), QString()) << "neither regular box: the step is not checked";
    // Ticking the box takes effect at once: the row becomes enabled and the 0 left in it now fails
    // the check.
    form->AddOnLivingRow()->SetChecked(true);
    EXPECT_TRUE(form->StepRow()->CustomEnabled());
    EXPECT_EQ(message(*form), QStringLiteral("Шаг должен быть больше нуля"));
    delete form;
}

TEST(CleaningRuleDialog, TheDefaultIconClearsAKindsImage)
{
    CleaningDataBase db;
    const TID kind = db.AddCleaningType(QStringLiteral("Влажная"), 2);
    // Image 0 is the default icon and is stored as null, while the index shown is still the one
    // for image 0. Other numbers, such as 4, are stored as they are.
    SetCleaningTypeImage(kind, 0);
    ASSERT_TRUE(db.cleaningTypes->Locate(kind));
    EXPECT_TRUE(db.cleaningTypes->Image()->IsNull());
    EXPECT_EQ(db.cleaningTypes->CurrentImageIndex(), TCleaningTypesTable::ImageToImageIndex(0));
    SetCleaningTypeImage(kind, 4);
    ASSERT_TRUE(db.cleaningTypes->Locate(kind));
    EXPECT_EQ(db.cleaningTypes->Image()->Value(), 4);
}

} // namespace

TEST(CleaningDialog, TheChessboardsCleaningCommandsGetTheirBodies)
{
    InstallChessboardCleaningCommands();
    // An entry converts to true once it holds a body, so this checks that both commands were given
    // one without running them.
    EXPECT_TRUE(bool(ChessboardCommandBodies()[cbcCleaning]));
    EXPECT_TRUE(bool(ChessboardCommandBodies()[cbcCleaningOnDate]));
}

TEST(CleaningDialog, ASavedBatchShowsOnTheChessboard)
{
    CleaningDataBase db;
    const TID zone = db.AddZone(QStringLiteral("Этаж 1"));
    const TID kind = db.AddCleaningType(QStringLiteral("Текущая"), 2);
    const TID room = db.AddZoneRoom(QStringLiteral("101"), zone);
    db.AddRule(zone, kind, {.ForEmpty = true, .Step = 0});
    // The page is created before the batch exists, so the check for no cleaning layers below has
    // an empty state to compare with.
    TChessPage page;
    EXPECT_TRUE(page.LayersOf<TCleaningLayer>().empty());
    {
        // Assigns for tomorrow at a moment of today. The rule proposes the kind for the empty
        // room, so Save has a mark to write without a click.
        TCleaningForm form(true, ChessToday + 1, ChessToday + 0.4);
        ASSERT_TRUE(form.Table()->Locate(QStringLiteral("0") + room));
        EXPECT_TRUE(form.Table()->Flags()[0].CleaningSet->Value()) << "the rule's proposal";
        form.Save();
    }
    // The layers are filled again because the page was built before the save; the single saved
    // cleaning gives a single layer.
    page.Matrix()->FillLayers();
    EXPECT_EQ(page.LayersOf<TCleaningLayer>().size(), 1u);
}
