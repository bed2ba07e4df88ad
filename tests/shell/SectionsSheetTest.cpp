// The sections sheet of a new tab and the search result sheet in the main
// window: switched-off sections, Ctrl+click into a background tab, typing
// and a pause opening the search in the same tab, the views listed under
// their table's first section, and the search's ten records, "Еще...",
// large buttons and section filter.
#include "../engine/TlmTableFixture.h"
#include "MainFormFixture.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableReference.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/sheets/unSearchResultSheetSubForm.h"
#include "forms/sheets/unSheetForms.h"
#include "forms/sheets/unViewsSheetSubForm.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTableCopy.h"
#include "model/settings/unTunedTables.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Numbers of the modules that two of the test sections need. The fixture enables neither of them,
// and the first test relies on those sections being switched off after login.
constexpr int kSectionsOwnCompanies = 40;
constexpr int kSectionsQRScanner = 41;

// Rooms and clients in the first column, a section of a switched-off module
// and one of two, and clients again in the second column.
class SectionsSheetView : public TView
{
public:
    // The view stays registered after a test, as nothing here takes it back. This flag is what
    // keeps it empty for a main window opened by other tests in the same program.
    static bool &Enabled()
    {
        static bool enabled = false;
        return enabled;
    }
    // The items of the last view built with the flag on. The pointers are only borrowed from the
    // cells, so they must not be used once that view is gone.
    static QList<TViewItem *> &Items()
    {
        static QList<TViewItem *> items;
        return items;
    }
    void CreateNodes() override
    {
        if (!Enabled())
            return;
        TViewCell *cell = Container()->Columns(0)->AddCell();
        TViewItem *rooms = cell->Add(RoomsTable);
        TViewItem *clients = cell->Add(ClientsTable);
        // The callback is empty because the tests only look at how this section is displayed and
        // never open it.
        TViewItem *own = cell->Add([](bool, bool) {}, QStringLiteral("Организации"), -1, true);
        own->ModuleDepending().NeedModule(kSectionsOwnCompanies);
        TViewItem *both = cell->Add([](bool, bool) {}, QStringLiteral("Пропуска"), -1, true);
        both->ModuleDepending().NeedModule(kSectionsOwnCompanies);
        // The second call adds to the first, so this section needs both modules. The first test
        // checks that its hint speaks of modules in the plural.
        both->ModuleDepending().NeedModule(kSectionsQRScanner);
        TViewItem *again = Container()->Columns(1)->AddCell()->Add(ClientsTable);
        TViewItem *longCaption = Container()->Columns(2)->AddCell()->Add(
            [](bool, bool) {},
            QStringLiteral("Тарифы оплат за оформление заказов агентами и партнерами"), -1, true);
        // The tests address the sections by their place in this list: 0 rooms, 1 clients, 2 one
        // module, 3 two modules, 4 clients again, 5 the long caption. A new item belongs at the
        // end, or the numbers in the tests have to change.
        Items() = {rooms, clients, own, both, again, longCaption};
    }
};

// Logs a main window in with the test view switched on and gives the tests a way to drive it as a
// user would. A test usually opens a new tab through NewSectionsSheet, clicks or types into the
// widgets it finds there, and then looks at ActivePage or the window's sheets to see where that
// led. Item links a button on the sheet to the section it stands for.
class SectionsSheet : public ::testing::Test, public MainFormFixture
{
protected:
    SectionsSheet()
    {
        // The forms, the view and its flag are all set up before LogIn, because CreateNodes adds
        // nothing while the flag is off.
        RegisterGridForms();
        RegisterRecordForms();
        RegisterSetupForms();
        RegisterSheetForms();
        RegisterView(12, ViewClassOf<SectionsSheetView>());
        SectionsSheetView::Enabled() = true;
        LogIn(Window, QStringLiteral("Sections"), {1200, 800});
    }
    ~SectionsSheet() override
    {
        // The window is closed while the test view is still on. Only then is the flag lowered, so
        // that later windows do not get these sections.
        Window.close();
        SectionsSheetView::Enabled() = false;
    }
    TViewItem *Item(int AIndex) const { return SectionsSheetView::Items()[AIndex]; }
    TViewsSheetSubForm *NewSectionsSheet()
    {
        // Opens a tab and lets its events run before looking at the page. The result is null when
        // there is no active tab or its page is not a sections sheet, so check it before use.
        Window.NewTab();
        Pump(10);
        return Window.ActiveTabForm()
                   ? dynamic_cast<TViewsSheetSubForm *>(Window.ActiveTabForm()->Form())
                   : nullptr;
    }
    static void Click(QWidget *AWidget, Qt::KeyboardModifiers AModifiers = {})
    {
        // The events go straight to the widget and are handled before the call returns. No hit
        // test takes place, so a widget that is scrolled out of view can be clicked too. The
        // release carries no pressed button, as Qt reports the state after the event.
        const QPointF local = QRectF(AWidget->rect()).center();
        const QPointF global = AWidget->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          AModifiers);
        QApplication::sendEvent(AWidget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                            Qt::NoButton, AModifiers);
        QApplication::sendEvent(AWidget, &release);
    }
    static void Type(QWidget *AWidget, const QString &AText)
    {
        for (const QChar c : AText) {
            // The key code is 0 and only the text is filled in, so the letters arrive as given
            // whatever the keyboard layout. No key releases are sent.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(AWidget, &press);
        }
    }
    TID AddView(const QString &AName)
    {
        // The view is created first and named in a second edit, as the name is not among the
        // arguments. The returned ID lets a test recognise the view when it is opened.
        const TID view = AddTunedTableRecords(ClientsTable, {});
        EditRecord(TunedTablesTable, view,
                   [&] { TunedTablesTable->NameField()->SetValue(AName); });
        return view;
    }
    QWidget *ActivePage() const
    {
        return Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
    }

    TMainForm Window;
};

} // namespace

TEST_F(SectionsSheet, ANewTabShowsTheSectionsAndSwitchedOffOnesOnlyWhenAsked)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    EXPECT_TRUE(Window.acNewTab->isVisible());
    TViewsSheetSubForm *sheet = NewSectionsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Window.ActiveTabForm()->Caption(), QStringLiteral("Новая вкладка"));
    ASSERT_NE(sheet->ItemButton(Item(0)), nullptr);
    EXPECT_TRUE(sheet->ItemButton(Item(0))->isVisibleTo(sheet));
    // Rooms and clients share a cell, and only the first section of the cell has the image button,
    // so the next check expects none for the clients.
    EXPECT_NE(sheet->ItemImageButton(Item(0)), nullptr) << "the first section of a cell";
    EXPECT_EQ(sheet->ItemImageButton(Item(1)), nullptr);
    // While switched-off sections are not asked for they have no button at all, rather than a
    // disabled one.
    EXPECT_EQ(sheet->ItemButton(Item(2)), nullptr);
    EXPECT_EQ(sheet->ItemButton(Item(3)), nullptr);

    ASSERT_NE(sheet->ShowInactiveButton(), nullptr);
    Click(sheet->ShowInactiveButton());
    // The sheet needs time to lay itself out anew. The two buttons did not exist before the click,
    // so they are looked up only after this pause.
    Pump(150);
    TUserButton *own = sheet->ItemButton(Item(2));
    TUserButton *both = sheet->ItemButton(Item(3));
    ASSERT_TRUE(own && both);
    EXPECT_FALSE(own->isEnabled());
    EXPECT_TRUE(own->toolTip().startsWith(QStringLiteral("<p")));
    // The hint is rich text, which is why the quotes around the module's name are expected as
    // &quot;.
    EXPECT_TRUE(own->toolTip().contains(QStringLiteral("включите модуль &quot;Множество "
                                                       "собственных организаций&quot;")));
    EXPECT_FALSE(both->isEnabled());
    EXPECT_TRUE(both->toolTip().contains(QStringLiteral("включите модули")));
    // The hint must name the modules to switch on, not the caption of the section itself.
    EXPECT_FALSE(both->toolTip().contains(QStringLiteral("Пропуска")));
    EXPECT_EQ(sheet->ShowInactiveButton(), nullptr);
}

TEST_F(SectionsSheet, CtrlClickOpensASectionInABackgroundTab)
{
    TViewsSheetSubForm *sheet = NewSectionsSheet();
    ASSERT_NE(sheet, nullptr);
    // The active sheet and the count are remembered before the click. A new sheet is added at the
    // end, so the old count is also its index: with 2 sheets before, the new one is number 2.
    TFacadeSheet *active = Window.ActiveSheet();
    const int count = Window.GetSheetCount();
    Click(sheet->ItemButton(Item(0)), Qt::ControlModifier);
    ASSERT_EQ(Window.GetSheetCount(), count + 1);
    EXPECT_EQ(Window.ActiveSheet(), active);
    TFacadeSheet *background = Window.GetSheets(count);
    auto *grid = dynamic_cast<TGridSubForm *>(background->Form()->Form());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Core().Table(), RoomsTable);

    // A plain click opens in the sheet's own tab.
    Click(sheet->ItemButton(Item(0)));
    EXPECT_EQ(Window.GetSheetCount(), count + 1);
    EXPECT_EQ(Window.ActiveSheet(), active);
    // Neither the count nor the active sheet has changed, so the page inside the tab is what must
    // have turned from the sections into the grid.
    EXPECT_NE(dynamic_cast<TGridSubForm *>(ActivePage()), nullptr);
}

TEST_F(SectionsSheet, TypingAndAPauseClearsTheBoxAndSearchesInTheSameTab)
{
    TViewsSheetSubForm *sheet = NewSectionsSheet();
    ASSERT_NE(sheet, nullptr);
    const int count = Window.GetSheetCount();
    TComEdit *box = sheet->SearchBox();
    Type(box, QStringLiteral("апарт"));
    ASSERT_NE(box->DelayedTypingTimer(), nullptr);
    // The running timer proves that typing started the pause. The next line then calls its handler
    // directly, so the test does not have to wait.
    EXPECT_TRUE(box->DelayedTypingTimer()->isActive());
    box->DelayedTypingTimerTimer();
    // The box is read after the tab has moved on to the result page, so the sections sheet must
    // outlive the navigation.
    EXPECT_TRUE(box->text().isEmpty());
    auto *result = dynamic_cast<TSearchResultSheetSubForm *>(ActivePage());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Window.GetSheetCount(), count);
    EXPECT_EQ(Window.ActiveTabForm()->Caption(), QStringLiteral("Результат поиска"));
    EXPECT_EQ(result->SearchBox()->text(), QStringLiteral("апарт"));
    // The rooms section is found by its caption.
    ASSERT_FALSE(result->Rows().isEmpty());
    EXPECT_EQ(result->Result().Entries[0].Section, Item(0));

    // An empty box goes back to the sections.
    result->SearchBox()->clear();
    result->SearchBox()->DelayedTypingTimerTimer();
    EXPECT_NE(dynamic_cast<TViewsSheetSubForm *>(ActivePage()), nullptr);
    EXPECT_EQ(Window.GetSheetCount(), count);
}

TEST_F(SectionsSheet, TwoViewsOfATableAreListedSortedUnderItsFirstSectionOnly)
{
    // The view that sorts last is created first. A list in order of creation would therefore fail
    // the checks below.
    const TID last = AddView(QStringLiteral("Я последний"));
    AddView(QStringLiteral("Должники"));
    TViewsSheetSubForm *sheet = NewSectionsSheet();
    ASSERT_NE(sheet, nullptr);
    const QList<TUserButton *> tuned = sheet->TunedButtons();
    ASSERT_EQ(tuned.size(), 2);
    EXPECT_EQ(tuned[0]->Caption(), QStringLiteral("Должники"));
    EXPECT_EQ(tuned[1]->Caption(), QStringLiteral("Я последний"));
    TUserButton *clients = sheet->ItemButton(Item(1));
    for (TUserButton *button : tuned) {
        // The clients table stands in the view twice, as items 1 and 4. Two buttons in all, both
        // in the column of item 1 and below it, show that the second section does not repeat them.
        EXPECT_EQ(button->parentWidget(), clients->parentWidget());
        EXPECT_GT(button->y(), clients->y());
    }
    EXPECT_LT(tuned[0]->y(), tuned[1]->y());

    // Ctrl+click on a view opens it in a background tab.
    const int count = Window.GetSheetCount();
    Click(tuned[1], Qt::ControlModifier);
    ASSERT_EQ(Window.GetSheetCount(), count + 1);
    // The second button in sorted order must open the view created first, which proves that
    // buttons and IDs stay matched after sorting.
    EXPECT_EQ(Window.GetSheets(count)->Form()->TunedTable(), last);

    // Deleting one (after the question) leaves the other.
    Boxes.Answers.push_back(IDYES);
    sheet->DeleteTuned(tuned[1]);
    EXPECT_TRUE(Boxes.Texts.last().endsWith(QStringLiteral("Действительно удалить представление?")));
    // The sections tab was the last one when count was taken, so its index is count - 1. The
    // background tab opened since then comes after it.
    Window.SetActiveSheet(Window.GetSheets(count - 1));
    Pump(150);
    ASSERT_EQ(sheet->TunedButtons().size(), 1);
    EXPECT_EQ(sheet->TunedButtons().first()->Caption(), QStringLiteral("Должники"));
}

TEST_F(SectionsSheet, TheSearchShowsTenRecordsThenAllAtTheSameScrollPosition)
{
    {
        TTableReference reference(ClientsTable);
        for (int i = 0; i < 25; ++i)
            AddRecord(ClientsTable, [&] {
                // The number is padded to two digits, giving names from "Тестов 00" to "Тестов
                // 24".
                ClientsTable->NameField()->SetValue(QStringLiteral("Тестов %1").arg(i, 2, 10,
                                                                                   QLatin1Char('0')));
            });
    }
    // The window is made low so that the result does not fit and the scroll bar has a range. The
    // check that position is above 0 depends on it.
    Window.resize(1200, 500);
    TViewsSheetSubForm *sheet = NewSectionsSheet();
    ASSERT_NE(sheet, nullptr);
    // The same keys in the Russian layout type "тестов".
    Window.ActiveSheet()->NavigateSearchResult(QStringLiteral("ntcnjd"));
    auto *result = dynamic_cast<TSearchResultSheetSubForm *>(ActivePage());
    ASSERT_NE(result, nullptr);
    Pump(20);
    // Typed in the Latin layout: the clients are found all the same, under
    // both sections of their table, ten each and then "Еще...".
    auto firstSection = [&] {
        // Writes the rows of the first section as a string, one character each: S for the section,
        // r for a record, + for the row that offers more. The scan stops at the next section row;
        // row 0 is exempt, being the section itself.
        QString kinds;
        for (int i = 0; i < result->Rows().size(); ++i) {
            const TSearchResultRowKind kind = result->Rows()[i].Kind;
            if (i > 0 && kind == srrSection)
                break;
            kinds += kind == srrSection ? u'S' : kind == srrRecord ? u'r' : u'+';
        }
        return kinds;
    };
    EXPECT_EQ(firstSection(), QStringLiteral("S") + QString(10, u'r') + u'+');
    // Row 0 is the section and rows 1 to 10 are its records, so the row that offers more is number
    // 11.
    const int more = 11;
    ASSERT_EQ(result->Rows()[more].Kind, srrMore);
    EXPECT_EQ(result->List()->Buttons().Items(more)->PainterClient()->Caption(),
              QStringLiteral("Еще..."));
    // The clients' large button shows only their hits.
    ASSERT_FALSE(result->LargeButtons().isEmpty());

    QScrollBar *bar = result->ScrollBox()->verticalScrollBar();
    // Scrolled to the very end, the position shows at once whether filling the list again resets
    // it. The section grows from 12 rows to 26, so the old position is still within the range
    // afterwards.
    bar->setValue(bar->maximum());
    const int position = bar->value();
    EXPECT_GT(position, 0);
    result->OpenRow(more, false);
    Pump(150);
    EXPECT_EQ(firstSection(), QStringLiteral("S") + QString(25, u'r'));
    EXPECT_EQ(bar->value(), position);

    // A large button: only that table, all of its hits.
    TUserButton *clients = result->LargeButtons().first();
    EXPECT_TRUE(clients->isEnabled());
    Click(clients);
    EXPECT_EQ(result->TableOnly(), ClientsTable);
    for (const TSearchResultRow &row : result->Rows()) {
        // Only section and record rows are traced back to an entry here; the row that offers more
        // is passed over.
        if (row.Kind != srrMore) {
            EXPECT_EQ(result->Result().Entries[size_t(row.Entry)].Section->Table(), ClientsTable);
        }
    }

    // A section row opens the section filtered to the records found.
    int section = -1;
    // The loop stops at the first section row. If there is none, section stays -1 and the
    // assertion below ends the test before the index is used.
    for (int i = 0; i < result->Rows().size() && section < 0; ++i)
        if (result->Rows()[i].Kind == srrSection)
            section = i;
    ASSERT_GE(section, 0);
    result->OpenRow(section, false);
    auto *grid = dynamic_cast<TGridSubForm *>(ActivePage());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Core().Table(), ClientsTable);
    bool filtered = false;
    // The grid may carry filters of other kinds as well, so one filter of the user kind is enough.
    for (TGridFilter *filter : grid->Core().GridFilters().List())
        filtered |= filter->Kind() == gfkUser;
    EXPECT_TRUE(filtered);
}

TEST_F(SectionsSheet, NothingFoundShowsTheTypedText)
{
    // The returned sheet is not needed: the call only provides an active tab to search in.
    NewSectionsSheet();
    Window.ActiveSheet()->NavigateSearchResult(QStringLiteral("Щщщщ"));
    auto *result = dynamic_cast<TSearchResultSheetSubForm *>(ActivePage());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Rows().isEmpty());
    // Visibility is asked relative to the page, so the answer does not depend on whether the
    // window around it is on screen.
    EXPECT_TRUE(result->NotFoundLabel()->isVisibleTo(result));
    EXPECT_EQ(result->NotFoundLabel()->text(),
              QStringLiteral("По запросу \"Щщщщ\" ничего не найдено."));
    EXPECT_FALSE(result->List()->isVisibleTo(result));
}

// A caption longer than an equal share of the window widens its column; when
// the window is narrower than the captions need, the sheet scrolls sideways:
// no caption is cut by its column.
TEST_F(SectionsSheet, ALongCaptionWidensItsColumnAndIsNeverCut)
{
    // A fresh tab is opened at each width, so each round checks a sheet first laid out at that
    // size.
    for (const int width : {1200, 640}) {
        Window.resize(width, 800);
        Pump(10);
        TViewsSheetSubForm *sheet = NewSectionsSheet();
        ASSERT_NE(sheet, nullptr);
        // The sheet is resized itself as well, so that it has the tested width whatever room the
        // window leaves it.
        sheet->resize(width, 700);
        Pump(10);
        TUserButton *button = sheet->ItemButton(Item(5));
        ASSERT_NE(button, nullptr);
        QWidget *column = button->parentWidget();
        // In Qt, right() is the last pixel inside the rectangle, hence the - 1: a column 300 wide
        // holds pixels 0 to 299.
        EXPECT_LE(button->geometry().right(), column->width() - 1) << width;
        QWidget *content = column->parentWidget();
        // The column is compared with the content and not with the window, because the content may
        // be wider and scroll.
        EXPECT_LE(column->geometry().right(), content->width() - 1) << width;
        // Every column holds its own captions.
        for (QWidget *other : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            for (auto *caption : other->findChildren<TUserButton *>(Qt::FindDirectChildrenOnly))
                EXPECT_LE(caption->geometry().right(), other->width() - 1)
                    << width << ' ' << caption->Caption().toStdString();
    }
}

