// The column filter pop-up as a window: layouts by field, changes reported
// once per user action and never for values shown, Escape closes it.
#include "../engine/TlmTableFixture.h"
#include "../shell/ShellFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unFilterPopupForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The date is fixed at noon (0.5 of a day) so that expected periods can be written as literals.
// Any change here shifts the dates the date button test compares.
TDateTime FltFormTestClock()
{
    return EncodeDate(2026, 12, 10) + 0.5;
}

// Stays name a payer and a guest.
class FltFormStaysTable : public TTlmTable
{
public:
    // Both are null until CreateFields has run, so the tests read them only after the table has
    // been added to the database.
    TTlmRefField *Payer = nullptr;
    TTlmRefField *Guest = nullptr;

protected:
    // Clients is looked up by name in the database this table belongs to, so it must be there
    // before the stays table is created. Both fields refer to that one table, which lets a test
    // tell a payer from a guest by the field alone.
    void CreateFields() override
    {
        AddNameField();
        auto *clients = static_cast<TTlmTable *>(DataBase()->TableByName(QStringLiteral("Clients")));
        Payer = AddRefField(QStringLiteral("Payer"), QStringLiteral("Плательщик"), clients);
        Guest = AddRefField(QStringLiteral("Guest"), QStringLiteral("Гость"), clients);
    }
};

// Members are destroyed in reverse order, so the owner window goes before the tables and the
// globals go last. The pop-up is a child of the owner and may also delete itself when closed. The
// QPointer then turns null, so a test can check for that and TearDown does not delete twice.
struct FltFormTestFixture : ::testing::Test {
    GlobalFixture global;
    ClientsDataBase cdb;
    QWidget owner;
    QPointer<TFilterPopupForm> popup = new TFilterPopupForm(&owner);
    int changes = 0;

    // The clock is set before any test initializes the pop-up. The callback only counts, so a test
    // can tell one report from two, or from none.
    void SetUp() override
    {
        TDateTimeObject::Instance().SetMachineClock(&FltFormTestClock);
        popup->OnFilterChange = [this] { ++changes; };
    }
    TID Client(const QString &AName)
    {
        return AddRecord(cdb.clients,
                         [&] { cdb.clients->NameField()->SetAsVariant(TVariant(AName)); });
    }
    // Returns the captions in the grid's node order. The display field reads the table's current
    // record, so its text is taken inside WithRecord, which works on the node's record. The pop-up
    // must have a grid, so this suits the list layouts only.
    QStringList ListNames(TFilterPopupForm *APopup)
    {
        QStringList names;
        TGridCore &core = APopup->GridSubForm()->Core();
        TTlmTable *table = core.Table();
        for (TGridNode *n : core.Model().NodesInOrder())
            core.Model().WithRecord(n->RecordIndex,
                                    [&] { names << table->DisplayNameField()->AsDisplayText(); });
        return names;
    }
    // Deleting null is harmless when a test has already got rid of the pop-up. The clock belongs
    // to a singleton that outlives the fixture, so it is put back for the tests that follow.
    void TearDown() override
    {
        delete popup.data();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
};

} // namespace

TEST_F(FltFormTestFixture, DateButtonWritesThePeriodAndReportsOnce)
{
    popup->Initialize({cdb.clients->Birthday});
    EXPECT_EQ(popup->Kind(), fkDate);
    EXPECT_TRUE(popup->FromEdit()->isVisibleTo(popup));
    EXPECT_TRUE(popup->EmptyButtons()->isVisibleTo(popup));
    EXPECT_EQ(changes, 0);
    // The button is found by tag because its index depends on the layout. Tag 18 covers thirty
    // days with today included: 20 days from 11 to 30 November and 10 in December. One click fills
    // both edits, yet counts as one change.
    popup->ClickItem(popup->Model().IndexOfTag(18), false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(popup->FromEdit()->text(), QStringLiteral("11.11.2026"));
    EXPECT_EQ(popup->ToEdit()->text(), QStringLiteral("10.12.2026"));
    // The caller owns the returned filter, hence the unique_ptr here and in the other tests.
    std::unique_ptr<TGridFilter> filter(popup->ApplyFilterValues());
    ASSERT_NE(dynamic_cast<TDateGridFilter *>(filter.get()), nullptr);

    // Shown again in a new pop-up, without a report.
    auto *again = new TFilterPopupForm(&owner);
    int againChanges = 0;
    again->OnFilterChange = [&] { ++againChanges; };
    again->Initialize({cdb.clients->Birthday});
    // Filling the edits from a filter must not look like a user action. A report here would make
    // the receiver apply a filter that it has just supplied.
    again->ShowFilterValues(filter.get());
    EXPECT_EQ(againChanges, 0);
    EXPECT_EQ(again->FromEdit()->text(), QStringLiteral("11.11.2026"));
    delete again;
}

TEST_F(FltFormTestFixture, TypedTextIsTheConditionAndEmptyTextNone)
{
    popup->Initialize({cdb.clients->Phone});
    EXPECT_EQ(popup->Kind(), fkString);
    // In Qt, setText does not emit textEdited, which stands for typing by the user. The test
    // therefore emits it by hand, and the same goes for clear below.
    popup->TextEdit()->setText(QStringLiteral("900"));
    Q_EMIT popup->TextEdit()->textEdited(QStringLiteral("900"));
    EXPECT_EQ(changes, 1);
    std::unique_ptr<TGridFilter> filter(popup->ApplyFilterValues());
    ASSERT_NE(dynamic_cast<TStringGridFilter *>(filter.get()), nullptr);
    popup->TextEdit()->clear();
    Q_EMIT popup->TextEdit()->textEdited(QString());
    // Cleared text yields a null pointer, not a filter with an empty condition, so receivers have
    // to accept null.
    EXPECT_EQ(popup->ApplyFilterValues(), nullptr);
}

TEST_F(FltFormTestFixture, EscapeClosesAndTellsItsUser)
{
    popup->Initialize({cdb.clients->Vip});
    EXPECT_EQ(popup->Kind(), fkBoolean);
    EXPECT_FALSE(popup->EmptyButtons()->isVisibleTo(popup));
    bool hidden = false;
    popup->OnHiding = [&] { hidden = true; };
    popup->Popup(10, 10);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes straight to the form, so the test does not depend on which window has the
    // focus.
    QApplication::sendEvent(popup, &escape);
    EXPECT_TRUE(hidden);
    // No event loop runs in the test, so a deferred delete would stay queued. Sending those events
    // by hand lets the QPointer show that the closed form is really gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

TEST_F(FltFormTestFixture, QuickFilterButtonOpensThePopupForItsItem)
{
    // The hook is shared by all bars, so a copy is kept and assigned back at the end of the test.
    const TFastFiltersBar::TPopupHook saved = TFastFiltersBar::PopupHook();
    InstallFastFiltersPopup();
    QWidget container;
    container.resize(500, 60);
    TFastFiltersBar bar(&container);
    bar.BeginUpdate();
    bar.Add({cdb.clients->Phone});
    bar.AddDate(QStringLiteral("Период"), false, true, true);
    bar.EndUpdate();
    TGridFilter *announced = nullptr;
    bar.OnFilter = [&](TFastFiltersBar *, TPopItem *, TGridFilter *AFilter) {
        announced = AFilter;
    };

    // The bar takes no pop-up from the test. The installed hook creates one somewhere below the
    // container, where findChild can reach it.
    bar.ButtonClick(0);
    QPointer<TFilterPopupForm> text = container.findChild<TFilterPopupForm *>();
    ASSERT_FALSE(text.isNull());
    EXPECT_EQ(text->Kind(), fkString);
    text->TextEdit()->setText(QStringLiteral("900"));
    Q_EMIT text->TextEdit()->textEdited(QStringLiteral("900"));
    ASSERT_NE(bar.Items(0)->GridFilter(), nullptr);
    // The bar announces the very object the item holds, not a copy, so the pointers are compared.
    EXPECT_EQ(announced, bar.Items(0)->GridFilter());
    // The active item gets its reset button.
    EXPECT_EQ(bar.Buttons().size(), 3);
    // The old form has to be destroyed before the button is clicked again, or findChild could
    // return it in place of the new one.
    text->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(text.isNull());

    // Opened again it shows the item's filter; emptied, the filter goes.
    bar.ButtonClick(0);
    text = container.findChild<TFilterPopupForm *>();
    ASSERT_FALSE(text.isNull());
    EXPECT_EQ(text->TextEdit()->text(), QStringLiteral("900"));
    text->TextEdit()->clear();
    Q_EMIT text->TextEdit()->textEdited(QString());
    EXPECT_EQ(bar.Items(0)->GridFilter(), nullptr);
    text->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A special item gets its own layout.
    bar.ButtonClick(1);
    QPointer<TFilterPopupForm> date = container.findChild<TFilterPopupForm *>();
    ASSERT_FALSE(date.isNull());
    EXPECT_EQ(date->Kind(), fkDate);
    date->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFastFiltersBar::PopupHook() = saved;
}

TEST_F(FltFormTestFixture, AReferenceColumnListsTheRecordsInUseAndFiltersByTheChoice)
{
    auto *stays = cdb.db.Add<FltFormStaysTable>(QStringLiteral("Stays"), QStringLiteral("S"));
    stays->IncRefCount();
    const TID anna = Client(QStringLiteral("Анна"));
    Client(QStringLiteral("Борис"));
    const TID vera = Client(QStringLiteral("Вера"));
    // Анна appears only as payer and Вера only as guest, while Борис is in no stay. Each list
    // below can thus be told from the others.
    AddRecord(stays, [&] {
        stays->Payer->SetValue(anna);
        stays->Guest->SetValue(vera);
    });
    popup->Initialize({stays->Payer});
    ASSERT_NE(popup->GridSubForm(), nullptr);
    EXPECT_EQ(ListNames(popup), QStringList({QStringLiteral("Анна")})) << "Борис pays nothing";
    EXPECT_EQ(changes, 0);
    // Selecting in the grid is the user action here, and it is reported through the same
    // OnFilterChange as typed text.
    popup->GridSubForm()->Core().SetSelectedIDs({anna});
    EXPECT_EQ(changes, 1);
    std::unique_ptr<TGridFilter> filter(popup->ApplyFilterValues());
    auto *ref = dynamic_cast<TRefGridFilter *>(filter.get());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->IDs(), TIDs({anna}));

    // Shown again, the list selects the filter's records without a report.
    auto *again = new TFilterPopupForm(&owner);
    int againChanges = 0;
    again->OnFilterChange = [&] { ++againChanges; };
    again->Initialize({stays->Payer});
    again->ShowFilterValues(filter.get());
    EXPECT_EQ(again->GridSubForm()->Core().SelectedIDs(), TIDs({anna}));
    EXPECT_EQ(againChanges, 0);
    // "Пусто" releases the choice.
    again->EmptyButtons()->Buttons().Items(0)->Click();
    EXPECT_TRUE(again->GridSubForm()->Core().SelectedIDs().isEmpty());
    delete again;

    // Two fields list what each refers to.
    auto *both = new TFilterPopupForm(&owner);
    // The list is the union over the fields: Анна comes from Payer and Вера from Guest. Борис
    // stays out again.
    both->Initialize({stays->Payer, stays->Guest});
    EXPECT_EQ(ListNames(both), QStringList({QStringLiteral("Анна"), QStringLiteral("Вера")}));
    delete both;
    // The pop-up was initialized with a field of the stays table, so it goes before the reference
    // to that table is released. TearDown then finds a null pointer.
    delete popup.data();
    stays->DecRefCount();
}

TEST_F(FltFormTestFixture, ATableNameColumnListsTheTablesOfTheDatabase)
{
    cdb.clients->SetTableCaption(QStringLiteral("Клиенты"));
    cdb.persons->SetTableCaption(QStringLiteral("Лица"));
    TTlmCustomDataBase *oldActive = ActiveDataBase();
    // InitializeAsTableName is given no database, so the one to list is made active first. The
    // setting is global and is restored at the end.
    SetActiveDataBase(&cdb.db);
    popup->InitializeAsTableName(true);
    EXPECT_EQ(ListNames(popup), QStringList({QStringLiteral("Клиенты"), QStringLiteral("Лица")}));
    TGridCore &core = popup->GridSubForm()->Core();
    // Focusing a node is enough to choose it, with no explicit selection. The first node is
    // Клиенты.
    core.SetFocusedNode(core.Model().NodesInOrder().first());
    EXPECT_EQ(changes, 1);
    std::unique_ptr<TGridFilter> filter(popup->ApplyFilterValues());
    auto *text = dynamic_cast<TStringGridFilter *>(filter.get());
    ASSERT_NE(text, nullptr);
    // The list shows captions, but the filter carries the table's name: Клиенты is chosen and
    // Clients is the text to match.
    EXPECT_EQ(text->Text(), QStringLiteral("Clients"));
    SetActiveDataBase(oldActive);
}
