// The string and reference edits at work: suggestions after a pause in typing
// filling the address group, the countries dictionary on a double click, the
// reference picker and the record button.
#include "RecordFormFixture.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unRefBinds.h"
#include "forms/binds/unSuggestionsLookup.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/settings/unDictionaries.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A table with a name and a full address group, built in code so that its country, region and city
// fields can each be given a row. The group is created with foUseSuggestions, and the tests below
// drive those suggestions.
class EditBindsAddressTable : public TTlmTable
{
public:
    TTlmAddressFields *Address = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Address = TTlmAddressFields::CreateEx(this, afmFullAddress, QStringLiteral("Reg"),
                                              QStringLiteral("Адрес: "), QStringLiteral("REG"),
                                              {foUseSuggestions});
    }
};

// Answers every city with Moscow of the Moscow region.
class EditBindsCities : public TSuggestions
{
protected:
    bool DoCity(const QString &, const QString &, TSuggestionList &AItems,
                const QString &AQuery) override
    {
        // Country and Region are what choosing the item must put into the neighbouring rows. The
        // city's own text is the string appended beside the item.
        auto item = std::make_shared<TCitySuggestionItem>();
        item->Country = QStringLiteral("Россия");
        item->Region = QStringLiteral("Московская область");
        item->SubText = QStringLiteral("Россия, Московская область");
        // right(0) is an empty string, so the text is "Москва" whatever was typed: a query of
        // "Мос" gives "Москва" and not "МосковаМос".
        AItems.append({QStringLiteral("Москва") + AQuery.right(0), item});
        return true;
    }
};

// Runs the event loop until ADone holds or five seconds pass, because timers and queued answers
// are delivered only while events are processed. A timeout is not a failure here: the last check
// of ADone is returned, and the caller has to test it.
bool EditBindsWait(const std::function<bool()> &ADone)
{
    QElapsedTimer timer;
    timer.start();
    while (!ADone() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return ADone();
}

// The wrapper is given the window and the binds, so both are declared before it and are destroyed
// only after the destructor body has deleted it.
struct EditBindsFixture : ::testing::Test {
    RecordFormDataBase db;
    EditBindsAddressTable *people =
        db.Add<EditBindsAddressTable>(QStringLiteral("People"), QStringLiteral("P"));
    QWidget window;
    TBinds binds;
    TWrapperDB *wrapper = new TWrapperDB(&window, &binds);

    EditBindsFixture()
    {
        people->IncRefCount();
        window.resize(600, 500);
        // Emptied before and after each test, so that an answer kept from one test cannot serve
        // the same query in another.
        ClearSuggestionsCache();
        SetSuggestionsFactory([] { return std::make_shared<EditBindsCities>(); });
    }
    ~EditBindsFixture() override
    {
        // The wrapper goes first, while the table, the binds and the window it works with still
        // exist.
        delete wrapper;
        SetSuggestionsFactory({});
        ClearSuggestionsCache();
        // The tests install lambdas that capture their local variables by reference. Left in
        // place, they would point to variables that are gone.
        SetRecordsPickerExecute({});
        SetSelectRecordFormExecute({});
        people->DecRefCount();
    }
    // The cast is unchecked, so this is only for fields whose row is a string edit. The reference
    // test casts its own bind instead.
    TStringInEditBind *Row(TTlmField *AField)
    {
        return static_cast<TStringInEditBind *>(binds.Get(AddField(wrapper, AField)));
    }
    // A widget gets the keyboard focus only in an active window, hence the order. The result of
    // the wait is dropped, so a test that depends on the focus should check it itself.
    void Focus(QWidget *AControl)
    {
        window.show();
        window.activateWindow();
        AControl->setFocus();
        EditBindsWait([AControl] { return AControl->hasFocus(); });
    }
};

} // namespace

TEST_F(EditBindsFixture, CitySuggestionsFillTheAddressGroupWhenChosen)
{
    TStringInEditBind *country = Row(people->Address->Country());
    TStringInEditBind *region = Row(people->Address->Region());
    TStringInEditBind *city = Row(people->Address->City());
    TComEdit *edit = city->Control();
    EXPECT_EQ(city->AddressNeighbour(TStringInEditBind::apCountry), country);
    EXPECT_EQ(edit->DropDownItemHeight(), 42);
    int droppedDown = 0;
    edit->OnDropDown = [&](TCustomComEdit *) { ++droppedDown; };
    Focus(edit);
    ASSERT_TRUE(edit->hasFocus());
    edit->setText(QStringLiteral("Мос"));
    city->StartSuggestions();
    // An ASSERT, because the steps below choose row 0 of the list and need an answer to be there.
    ASSERT_TRUE(EditBindsWait([city] { return !city->Suggestions().isEmpty(); }));
    EXPECT_EQ(edit->Items(), QStringList{QStringLiteral("Москва")});
    EXPECT_EQ(droppedDown, 1) << "the list opened with the answer";
    // The offscreen platform gives the list window the focus, which closes
    // the list; it is opened again to choose.
    edit->SetDroppedDown(true);
    ASSERT_TRUE(edit->DroppedDown());
    EXPECT_GE(edit->PopupList()->width(), 600);
    // Choosing the row by hand and closing with true accepts it. One choice then fills three rows:
    // the city from the item's text, the country and the region from its fields.
    edit->PopupList()->setCurrentRow(0);
    edit->CloseUp(true);
    EXPECT_EQ(edit->text(), QStringLiteral("Москва"));
    EXPECT_EQ(country->Control()->text(), QStringLiteral("Россия"));
    EXPECT_EQ(region->Control()->text(), QStringLiteral("Московская область"));
    EXPECT_TRUE(region->Changed());
}

TEST_F(EditBindsFixture, ALookupWhoseEditLostTheFocusChangesNothing)
{
    TStringInEditBind *city = Row(people->Address->City());
    // Created before Focus shows the window: a child added to a visible window stays hidden, and a
    // hidden widget cannot take the focus.
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    Focus(city->Control());
    city->Control()->setText(QStringLiteral("Мос"));
    city->StartSuggestions();
    other.setFocus();
    EXPECT_TRUE(EditBindsWait([city] { return !city->SuggestionsRunning(); }));
    // One more pass, so that anything still queued when the lookup ended would show up in the
    // checks below.
    QApplication::processEvents();
    EXPECT_TRUE(city->Suggestions().isEmpty());
    EXPECT_FALSE(city->Control()->DroppedDown());
    // Without the focus nothing is asked at all.
    city->StartSuggestions();
    EXPECT_FALSE(city->SuggestionsRunning());
}

TEST_F(EditBindsFixture, CountryDoubleClickOffersTheDictionaryOnTheTypedName)
{
    TStringInEditBind *country = Row(people->Address->Country());
    country->Control()->setText(QStringLiteral("Франция"));
    TID offered;
    QString dictionary;
    SetSelectRecordFormExecute([&](const QString &ACaption, TTlmTable *ATable, TID &AID, int) {
        dictionary = ACaption;
        EXPECT_EQ(ATable, CountryDict());
        // Copied before the loop overwrites it: AID comes in as the record to stand on and goes
        // out as the one chosen.
        offered = AID;
        TTableReadLock lock(ATable);
        for (const TTlmRecordName &n : ATable->NamesAll())
            if (n.Name == QStringLiteral("Италия"))
                AID = n.ID;
        return true;
    });
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the dictionary has already been
    // offered and answered when the checks run.
    QApplication::sendEvent(country->Control(), &click);
    EXPECT_EQ(dictionary, people->Address->Country()->Caption());
    EXPECT_FALSE(offered.isEmpty()) << "positioned on the typed country";
    EXPECT_EQ(country->Control()->text(), QStringLiteral("Италия"));
    EXPECT_TRUE(country->Changed());
}

TEST_F(EditBindsFixture, ReferencePickerAndRecordButton)
{
    const TID first = db.AddTag(QStringLiteral("Первая"));
    const TID second = db.AddTag(QStringLiteral("Вторая"));
    auto *bind = static_cast<TRefInEditBind *>(binds.Get(AddField(wrapper, db.things->Parent)));
    EXPECT_EQ(bind->Control()->EditKind(), ekEllipsis);
    SetRecordsPickerExecute([&](const QString &ACaption, TTlmTable *ATable, TIDs &AIDs,
                                bool AMultiple, const TGridFormData &) {
        EXPECT_EQ(ACaption, QStringLiteral("Метка"));
        EXPECT_EQ(ATable, db.tags);
        EXPECT_FALSE(AMultiple);
        AIDs = {second};
        return true;
    });
    EXPECT_TRUE(bind->Pick());
    EXPECT_EQ(bind->SelectedRecord(), second);
    EXPECT_EQ(bind->Control()->text(), QStringLiteral("Вторая"));
    EXPECT_TRUE(bind->Changed());
    EXPECT_FALSE(bind->Pick()) << "the same choice changes nothing";

    // With a record window the button opens the selected record.
    TEditFormParams opened;
    db.tags->SetEditFormExecute([&](TEditFormParams &AParams) {
        opened = AParams;
        return true;
    });
    bind->ButtonClick();
    EXPECT_EQ(opened.Table, db.tags);
    EXPECT_EQ(opened.RecordID, second);

    // The shown names follow the referenced records.
    db.BeginTransaction(etpNormal);
    {
        // The inner block lets go of the update lock before the transaction ends.
        TTableUpdateLock lock(db.tags, false);
        db.tags->Locate(second);
        db.tags->Edit();
        db.tags->NameField()->SetValue(QStringLiteral("Вторая бис"));
        db.tags->Post();
    }
    db.EndTransaction();
    // No events are processed and nothing is picked in between, so the edit must have taken the
    // new name by the time EndTransaction returns.
    EXPECT_EQ(bind->Control()->text(), QStringLiteral("Вторая бис"));
    EXPECT_EQ(bind->SelectedRecord(), second);
    Q_UNUSED(first);
}
