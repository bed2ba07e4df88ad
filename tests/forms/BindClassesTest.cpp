// The bind classes on choosing controls, panels and dialogs: radio groups,
// colours, table names, memos, date pickers, check lists, the references and
// image panels, formulas and tariffs, each on a record of a real table.
#include "RecordFormFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "engine/tables/unTlmTableLocks.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baDatePicker.h"
#include "controls/widgets/baTreeViewEx.h"
#include "forms/binds/unChoiceBinds.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unPanelBinds.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/prices/unPricePackets.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Returns the message of a failed check, or an empty string when the value is accepted, so both
// outcomes can be compared in one line.
QString BindClassesMessage(TBind *ABind)
{
    try {
        ABind->CheckValue();
    } catch (const Exception &E) {
        return E.Message();
    }
    return {};
}

// Draws a one-colour picture, so calling it twice with the same size gives equal bytes; the image
// test relies on that when it compares the stored photo with a second call.
QByteArray BindClassesPng(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// One record of the things table with a window around it. Members go in reverse order, so the
// binds are destroyed before the window and the tables they refer to.
struct BindClassesFixture : ::testing::Test {
    RecordFormDataBase db;
    QWidget window;
    TBinds binds;
    TWrapperDB *wrapper = new TWrapperDB(&window, &binds);
    TID oldTag, tag1, tag2, tag10;
    TID thing;

    BindClassesFixture()
    {
        // The date in 2000 makes this tag an ended one. The other three are added as 10, 2, 1, so
        // a list that merely kept the order of adding would not pass the sorting test.
        oldTag = db.AddTag(QStringLiteral("Старая"), EncodeDate(2000, 1, 1));
        tag10 = db.AddTag(QStringLiteral("Метка 10"));
        tag2 = db.AddTag(QStringLiteral("Метка 2"));
        tag1 = db.AddTag(QStringLiteral("Метка 1"));
        thing = db.AddThing([&] { db.things->Name->SetValue(QStringLiteral("Дом у моря")); });
    }
    ~BindClassesFixture() override
    {
        // Deleted by hand while the binds and the window still exist, since both are destroyed
        // after this body.
        delete wrapper;
        // The replaced dialogs are set outside the fixture and would outlast it; resetting them
        // keeps one test's lambda from answering in the next.
        SetPriceBindDialog({});
        SetFormulaBindDialog({});
    }

    // Lets the wrapper choose the control and bind for the field and returns that bind. Callers
    // cast it with static_cast, which checks nothing, so the cast has to match the field's kind.
    TBind *Row(TTlmField *AField, TWrapOptions AOptions = {})
    {
        return binds.Get(AddField(wrapper, AField, AOptions));
    }
    // Writes the binds into the thing as the record window does.
    void Apply()
    {
        db.BeginTransaction(etpNormal);
        {
            TTableUpdateLock lock(db.things, false);
            ASSERT_TRUE(db.things->Locate(thing));
            db.things->Edit();
            binds.ApplyValues(false);
            db.things->Post();
        }
        db.EndTransaction();
    }
    void Show()
    {
        TTableReadLock lock(db.things);
        ASSERT_TRUE(db.things->Locate(thing));
        binds.ShowValues(false);
        // Filling the controls must not count as the user's change, so the marks are cleared after
        // showing.
        binds.ResetChanged();
    }
};

} // namespace

TEST_F(BindClassesFixture, RequiredEnumerationRadioShowsAndWritesItsFirstItem)
{
    TRadioButtonsWrap *kind = AddEnumFieldAsRadio(wrapper, db.things->Kind, 0);
    Show();
    EXPECT_TRUE(kind->Button(0)->isChecked());
    // Show has just cleared the marks, so this bind reports a change by itself: the record holds
    // nothing while the screen shows the first item, and the two would differ if it were not
    // written.
    EXPECT_TRUE(binds.Get(kind)->Changed()) << "written although not touched";
    Apply();
    // The first button has index 0 but its item has the value 2; the value is what is stored.
    EXPECT_EQ(db.things->Kind->Value(), 2);
}

TEST_F(BindClassesFixture, ColourBoxListsNoColourOnlyWhenNotRequiredAndWritesTheColour)
{
    auto *bind = static_cast<TColorInColorBoxBind *>(Row(db.things->Color));
    QComboBox *box = bind->Control();
    EXPECT_EQ(box->itemText(0), QStringLiteral("(не выбрано)"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Black"));
    EXPECT_EQ(box->itemText(box->count() - 1), TColorInColorBoxBind::CustomColorCaption());
    // 18 entries are the "not chosen" item, 16 colours and the custom colour at the end.
    EXPECT_EQ(box->count(), 18);
    Show();
    EXPECT_TRUE(bind->AsVariant().IsNull());
    bind->SetAsVariant(TVariant(qint32(clRed)));
    EXPECT_EQ(box->currentText(), QStringLiteral("Red"));
    // Setting the value from code is not the user's doing, so the bind is marked by hand to have
    // Apply write it.
    bind->MarkChanged();
    Apply();
    EXPECT_EQ(db.things->Color->ValueColor(), clRed);

    // A second bind on the same field, this time required: the "not chosen" item is gone and Black
    // moves to the top.
    TBind *required = Row(db.things->Color, woForceRequired);
    EXPECT_EQ(static_cast<QComboBox *>(required->Control())->itemText(0), QStringLiteral("Black"));
    required->SetAsVariant(TVariant());
    EXPECT_EQ(BindClassesMessage(required), QStringLiteral("Значение нужно задать: Цвет"));
}

TEST_F(BindClassesFixture, TableNamesSortedByCaptionAndReadBack)
{
    auto *bind = static_cast<TTableNameInComboBoxBind *>(Row(db.things->TableName));
    QComboBox *box = bind->Control();
    ASSERT_GE(box->count(), 3);
    EXPECT_TRUE(box->itemText(0).isEmpty());
    // Starts at 1 to pass over the empty item, which stands for no table.
    QStringList captions;
    for (int i = 1; i < box->count(); ++i)
        captions << box->itemText(i);
    EXPECT_LT(captions.indexOf(QStringLiteral("Вещи")), captions.indexOf(QStringLiteral("Метки")));
    // The list shows captions while the bind's value is the table's name; the same choice can also
    // be read as the table object.
    bind->SetAsVariant(TVariant(QStringLiteral("Tags")));
    EXPECT_EQ(bind->SelectedTable(), db.tags);
    EXPECT_EQ(bind->AsVariant().ToText(), QStringLiteral("Tags"));
}

TEST_F(BindClassesFixture, MemoTurnsCaseAndIsNullWhenEmpty)
{
    // The option is added before the bind is made, so that it already holds when the memo is set
    // up.
    db.things->Notes->SetOptions(db.things->Notes->Options() + foUpperCase);
    TBind *bind = Row(db.things->Notes);
    auto *memo = static_cast<QPlainTextEdit *>(bind->Control());
    EXPECT_TRUE(bind->AsVariant().IsNull());
    memo->setPlainText(QStringLiteral("тихо"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ТИХО"));
    // The text was set from code and still counts as a change, so Apply writes it without
    // MarkChanged.
    EXPECT_TRUE(bind->Changed());
    Apply();
    EXPECT_EQ(db.things->Notes->Value(), QStringLiteral("ТИХО"));
}

TEST_F(BindClassesFixture, DatePickerWithoutDateIsUncheckedToday)
{
    TDatePicker picker;
    picker.SetShowCheckbox(true);
    auto *bind = binds.Add(new TDateInDatePickerBind(db.things->Day, &picker, 0));
    Show();
    // A picker has to show some date, so an empty field appears as today with the box unticked.
    // The tick decides: the value is null although a date is on screen.
    EXPECT_FALSE(picker.Checked());
    EXPECT_EQ(picker.Date(), DateOf(LocalDateToday()));
    EXPECT_TRUE(bind->AsVariant().IsNull());
    picker.SetDate(EncodeDate(2024, 5, 9));
    // Choosing a date and ticking the box are both done; the click marks the change that Apply
    // then writes.
    picker.CheckBox()->click();
    EXPECT_TRUE(bind->Changed());
    Apply();
    EXPECT_EQ(db.things->Day->ValueLocal(), EncodeDate(2024, 5, 9));
}

TEST_F(BindClassesFixture, CheckListSortsNumbersAndHidesEndedRecordsUnlessHeld)
{
    auto *bind = static_cast<TRefsInCheckListBoxBind *>(Row(db.things->Tags));
    TTreeViewEx *tree = bind->Control();
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    // Digits are compared as numbers, so 2 stands before 10; plain text order would put "Метка 10"
    // ahead of "Метка 2". The ended tag is absent because the record does not hold it.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Метка 1"), QStringLiteral("Метка 2"),
                                  QStringLiteral("Метка 10")}));

    // A record that holds an ended tag shows it struck out and keeps it.
    {
        db.BeginTransaction(etpNormal);
        TTableUpdateLock lock(db.things, false);
        db.things->Locate(thing);
        db.things->Edit();
        // Written straight into the field, past the bind, to make a record that already holds the
        // ended tag when it is shown.
        db.things->Tags->SetValue({tag10, oldTag});
        db.things->Post();
        db.EndTransaction();
    }
    Show();
    // The node appears once the record holding the tag is shown; the ASSERT guards the use of the
    // pointer below.
    ASSERT_NE(bind->NodeOf(oldTag), nullptr);
    EXPECT_TRUE(bind->NodeOf(oldTag)->font(0).strikeOut());
    EXPECT_EQ(tree->CheckedCount(), 2);
    // The box is ticked from code, and CheckClick then reports it as the user's click would.
    tree->SetNodeChecked(bind->NodeOf(tag1), true);
    tree->CheckClick(bind->NodeOf(tag1));
    EXPECT_TRUE(bind->Changed());
    Apply();
    // Tags 10 and the ended one were held before, and tag 1 joins them: 3. Saving must not drop
    // the ended tag.
    EXPECT_EQ(db.things->Tags->Value().size(), 3);
    EXPECT_TRUE(db.things->Tags->Value().contains(oldTag));
}

TEST_F(BindClassesFixture, ReferencesPanelAndImagePanelWriteThroughTheirBinds)
{
    auto *links = static_cast<TRefsInRefSubFormBind *>(Row(db.things->Links, woForceRequired));
    auto *photo = static_cast<TImageInImageSubFormBind *>(
        binds.Get(AddFieldAsImage(wrapper, db.things->Photo, woForceRequired)));
    Show();
    // Both fields are empty and forced to be required, so each check names its own caption.
    EXPECT_EQ(BindClassesMessage(links), QStringLiteral("Значение нужно задать: Связанные метки"));
    EXPECT_EQ(BindClassesMessage(photo), QStringLiteral("Значение нужно задать: Фото"));
    links->Control()->AddItems({tag2, tag1});
    EXPECT_TRUE(links->Changed());
    QBuffer png;
    // QBuffer ignores setData while it is open, so the bytes are put in before open().
    png.setData(BindClassesPng(30, 20));
    png.open(QIODevice::ReadOnly);
    photo->Control()->SetFromStream(png, false);
    EXPECT_TRUE(photo->Changed());
    Apply();
    // The references keep the order in which they were added, tag 2 first, and are not sorted by
    // name.
    EXPECT_EQ(db.things->Links->Value(), (TIDs{tag2, tag1}));
    EXPECT_EQ(db.things->Photo->AsStream(), BindClassesPng(30, 20));
}

TEST_F(BindClassesFixture, FormulaCheckedAgainstItsLinksAndEditedInTheEditor)
{
    auto *bind = static_cast<TFormulaInEditBind *>(Row(db.things->Formula));
    bind->Control()->setText(QStringLiteral("1 +"));
    // The sum lacks its second operand. The start of the message is compared, since the details
    // after it come from the formula's own error.
    EXPECT_TRUE(BindClassesMessage(bind).startsWith(QStringLiteral("Ошибка в формуле. ")));
    bind->Control()->setText(QStringLiteral("2*3"));
    EXPECT_TRUE(BindClassesMessage(bind).isEmpty());

    // Takes the place of the formula editor: it gets the text now in the edit, changes the formula
    // through the pointer and returns true for OK, upon which the bind puts 2*4 into the edit.
    SetFormulaBindDialog([](const QString &ACaption, bool AReadOnly, TTlmTableFormula *AFormula) {
        EXPECT_EQ(ACaption, QStringLiteral("Формула"));
        EXPECT_FALSE(AReadOnly);
        EXPECT_EQ(AFormula->Formula(), QStringLiteral("2*3"));
        AFormula->SetFormula(QStringLiteral("2*4"));
        return true;
    });
    EXPECT_TRUE(bind->EditFormula());
    EXPECT_EQ(bind->Control()->text(), QStringLiteral("2*4"));
    EXPECT_TRUE(bind->Changed());
}

TEST_F(BindClassesFixture, TariffsWrittenWithTheRecordOneSummaryEntryForTwoPriceRows)
{
    auto *price = static_cast<TPriceInEditBind *>(Row(db.things->Price));
    auto *extra = static_cast<TPriceInEditBind *>(Row(db.things->ExtraPrice));
    EXPECT_TRUE(price->Control()->isReadOnly());
    // Saved before Show, so the bind has one packet entry to load. The edit is read-only because
    // prices are changed through the dialog.
    SavePricePacket(db.things, db.things->Price, thing, {{EncodeDate(2024, 1, 1), QStringLiteral("A")}});
    Show();
    ASSERT_EQ(price->PricePacket().size(), 1);

    // Answers for both price rows and puts the caption into the packet, so that the saved entries
    // show which row they came from.
    SetPriceBindDialog([](const QString &ACaption, TPriceFieldMode, const TTlmFieldOptions &,
                          QString &AValueStr, TPricePacket &APacket, bool) {
        AValueStr = ACaption == QStringLiteral("Цена за сутки") ? QStringLiteral("2 500 ₽")
                                                                 : QStringLiteral("300 ₽");
        APacket = {{EncodeDate(2024, 2, 1), ACaption}};
        return true;
    });
    EXPECT_TRUE(price->EditPrices());
    EXPECT_TRUE(extra->EditPrices());
    // Saving the first packet above may have logged too; from here the log holds what Apply
    // writes.
    db.Log.clear();
    Apply();
    EXPECT_EQ(db.things->Price->ValueStr(), QStringLiteral("2 500 ₽"));
    const TPricePacket saved = LoadPricePacket(db.things, db.things->Price, thing);
    // The packet from the dialog replaces the old one: a single entry remains, and it is no longer
    // "A".
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].PeriodValues, QStringLiteral("Цена за сутки"));
    EXPECT_EQ(LoadPricePacket(db.things, db.things->ExtraPrice, thing).size(), 1);
    int summaries = 0;
    for (const LoggedAction &entry : std::as_const(db.Log))
        if (entry.Table == QStringLiteral("Prices")) {
            EXPECT_EQ(entry.Action, 5);
            EXPECT_TRUE(entry.Record.isEmpty());
            ++summaries;
        }
    // Both tariffs go into the one Prices table, and their writing is summed up in one entry that
    // names no record, instead of one for each row.
    EXPECT_EQ(summaries, 1);
}
