/*
 * Checks the sections of the shell and the services around them: the registry of view classes, the
 * container that creates views and runs their life cycle, the items and nodes they fill, session
 * windows, notify icons and page interfaces. Container tests work without a session unless they
 * set one, and several feed the container a local registry of TestView classes. The views write
 * into one static list, which a test compares with the expected order of calls. That list and the
 * Refuse flags outlive a test, so the fixture resets them. Tests that set the table session or the
 * grid creator clear it themselves.
 */
#include "../base/TestLog.h"
#include "../engine/TlmTableFixture.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/rights/unAccessItems.h"
#include "shell/unNotifyItems.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unUserSessionForms.h"
#include "shell/unViews.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace
{

// What the test views did, in order.
QStringList &Calls()
{
    // One list serves all TestView classes, so calls of different views can be compared in a
    // single sequence. It lives until the process ends.
    static QStringList calls;
    return calls;
}

// Each N makes a separate class with its own ViewClassOf value and its own Refuse, so one body
// gives the registry as many different view classes as a test needs.
template <int N> class TestView : public TView
{
public:
    // Static because the container creates the views itself, and a test can set the flag without
    // having the instance. The fixture resets it for N from 1 to 3; a test that sets it for
    // another N must reset it itself.
    static inline bool Refuse = false;
    QString Name() const { return QStringLiteral("V%1").arg(N); }
    void Create() override { Calls() << Name() + ".Create"; }
    void CreateNodes() override
    {
        Calls() << Name() + ".CreateNodes";
        // The column follows from the number: V2 goes to column 2, V3 to column 3, and V4 would
        // wrap round to column 0. Lookups in the tests rely on this.
        TViewCell *cell = Container()->Columns(N % 4)->AddCell();
        AddNode(cell->Add(Name(), 1, 2, true));
    }
    bool CanClose(bool) override
    {
        // Logged before the answer, so a view that refuses is in the list too and shows where the
        // round of questions stopped.
        Calls() << Name() + ".CanClose";
        return !Refuse;
    }
    void FirstTimer() override { Calls() << Name() + ".First"; }
    void OftenTimer() override { Calls() << Name() + ".Often"; }
    void SeldomTimer() override { Calls() << Name() + ".Seldom"; }
    void Terminate() override { Calls() << Name() + ".Terminate"; }
    // One right per view, under the view's own name, so the access tree test can count the entries
    // and tell whose they are.
    void FillAccessItems(TAccessItems &AItems) override { AItems.Add(Name(), Name(), 1); }
};

class ViewsTest : public ::testing::Test
{
protected:
    ViewsTest() { Calls().clear(); }
    ~ViewsTest() override
    {
        // Done in the destructor because it also runs when an ASSERT leaves the test early; a flag
        // left set would make a later test's CanClose fail.
        TestView<1>::Refuse = false;
        TestView<2>::Refuse = false;
        TestView<3>::Refuse = false;
    }
};

TEST_F(ViewsTest, RegistryKeepsOrderAndRegistrationOrderWithin)
{
    TViewDescriptors registry;
    registry.Add(10, ViewClassOf<TestView<1>>());
    registry.Add(10, ViewClassOf<TestView<2>>());
    registry.Add(5, ViewClassOf<TestView<3>>()); // later, but lower
    registry.Add(10, ViewClassOf<TestView<4>>());
    // An ASSERT, since the lines below index up to 3. Orders 10, 10, 5, 10 for V1 to V4 must give
    // V3, V1, V2, V4: the lowest first, equal ones as they were registered.
    ASSERT_EQ(registry.Count(), 4);
    EXPECT_EQ(registry.Items(0)->ViewClass, ViewClassOf<TestView<3>>());
    EXPECT_EQ(registry.Items(1)->ViewClass, ViewClassOf<TestView<1>>());
    EXPECT_EQ(registry.Items(2)->ViewClass, ViewClassOf<TestView<2>>());
    EXPECT_EQ(registry.Items(3)->ViewClass, ViewClassOf<TestView<4>>());
    EXPECT_EQ(registry.Find(ViewClassOf<TestView<2>>())->Order, 10);

    EXPECT_TRUE(registry.Remove(ViewClassOf<TestView<2>>()));
    // Removing a class that is no longer there answers false and changes nothing; the other
    // entries close the gap and keep their order.
    EXPECT_FALSE(registry.Remove(ViewClassOf<TestView<2>>()));
    EXPECT_EQ(registry.Count(), 3);
    EXPECT_EQ(registry.Items(1)->ViewClass, ViewClassOf<TestView<1>>());
    EXPECT_EQ(registry.Items(2)->ViewClass, ViewClassOf<TestView<4>>());

    // The program's registry takes a class once. The test's view leaves it
    // again, so the program's windows made by later tests of this process
    // have no section of it.
    struct TLeaves {
        ~TLeaves() { ViewDescriptors().Remove(ViewClassOf<TestView<5>>()); }
    } leaves;
    TViewDescriptor *first = RegisterView(7, ViewClassOf<TestView<5>>());
    // The second registration gives back the first descriptor and its order is ignored: 7 stays,
    // not 8.
    EXPECT_EQ(RegisterView(8, ViewClassOf<TestView<5>>()), first);
    EXPECT_EQ(first->Order, 7);
}

TEST_F(ViewsTest, ContainerRunsTheViewsInOrderAndTerminatesInReverse)
{
    TestLog log;
    TViewDescriptors registry;
    // Registered as 20, 10, 30 on purpose: the calls V1, V2, V3 expected below can then only come
    // from the order numbers, not from the order of the Add calls.
    registry.Add(20, ViewClassOf<TestView<2>>());
    registry.Add(10, ViewClassOf<TestView<1>>());
    registry.Add(30, ViewClassOf<TestView<3>>());
    {
        // The inner scope destroys the container before the log is read; without it the two
        // Destroy lines would be missing from the text.
        TViewsContainer container(nullptr, nullptr);
        container.CreateViewsAndForms(registry);
        container.FirstTimer();
        container.OftenTimer();
        container.SeldomTimer();
        EXPECT_TRUE(container.CanClose(false));
        container.Terminate();
        // The calls are grouped by phase: every view passes one phase before the next begins, so
        // all views exist before the first CreateNodes. Only Terminate runs backwards, so the view
        // created last goes first.
        EXPECT_EQ(Calls(), QStringList({"V1.Create",     "V2.Create",     "V3.Create",
                                        "V1.CreateNodes", "V2.CreateNodes", "V3.CreateNodes",
                                        "V1.First",      "V2.First",      "V3.First",
                                        "V1.Often",      "V2.Often",      "V3.Often",
                                        "V1.Seldom",     "V2.Seldom",     "V3.Seldom",
                                        "V1.CanClose",   "V2.CanClose",   "V3.CanClose",
                                        "V3.Terminate",  "V2.Terminate",  "V1.Terminate"}));
        // These lookups come after Terminate, which shows that views, nodes and items stay in
        // place until the container itself is destroyed. Index 1 is V2, because orders 10, 20, 30
        // become indexes 0, 1, 2.
        EXPECT_EQ(container.FindView(ViewClassOf<TestView<2>>()), container.Views(1));
        EXPECT_EQ(container.FindView(ViewClassOf<TestView<4>>()), nullptr);
        EXPECT_EQ(container.FindNode("V3")->View(), container.Views(2));
        EXPECT_EQ(container.FindItem("V2"), container.Columns(2)->Cells(0)->Items(0));
        EXPECT_EQ(container.FindItem("none"), nullptr);

        Calls().clear();
        // A refusal ends the round: V1 agrees, V2 refuses, and V3 is never asked, so its name must
        // not appear in the list.
        TestView<2>::Refuse = true;
        EXPECT_FALSE(container.CanClose(true));
        EXPECT_EQ(Calls(), QStringList({"V1.CanClose", "V2.CanClose"}));
    }
    const QString text = log.Text();
    // CloseUserSessionForms stands between CanClose and CanClose.OK: once the views have agreed,
    // the session's windows are closed too, here 0 of them, before the container gives its
    // consent.
    QStringList expected = {"ViewsContainer.CreateEx",
                            "ViewsContainer.CreateViewsAndForms.Begin",
                            "CreateNodes",
                            "ViewsContainer.CreateViewsAndForms.End",
                            "ViewsContainer.FirstTimer.Begin",
                            "ViewsContainer.FirstTimer.End",
                            "ViewsContainer.SeldomTimer.Begin",
                            "ViewsContainer.SeldomTimer.End",
                            "ViewsContainer.CanClose 3",
                            "CloseUserSessionForms 0",
                            "ViewsContainer.CanClose.OK",
                            "ViewsContainer.Terminate",
                            "ViewsContainer.Destroy.Begin",
                            "ViewsContainer.Destroy.End"};
    qsizetype at = 0;
    for (const QString &line : expected) {
        // Each search starts where the previous match ended, so the lines must come in this order,
        // though others may stand between them. A missing line leaves the position alone, and the
        // rest are still checked.
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString();
        if (found >= 0)
            at = found + line.size();
    }
}

TEST_F(ViewsTest, ReportAndAdminCellsExistOnceTheFirstAskedUpper)
{
    {
        TViewsContainer container(nullptr, nullptr);
        // An ordinary cell takes index 0 first, so the two special cells, made on demand at the
        // end of column 3, get indexes 1 and 2 in the order they were asked for.
        container.Columns(3)->AddCell();
        TViewCell *admin = container.AdminCell();
        TViewCell *report = container.ReportCell();
        EXPECT_EQ(container.AdminCell(), admin);
        EXPECT_EQ(container.ReportCell(), report);
        // Three and not five: the repeated AdminCell and ReportCell calls returned the existing
        // cells and added none.
        ASSERT_EQ(container.Columns(3)->CellCount(), 3);
        EXPECT_EQ(container.Columns(3)->Cells(1), admin);
        EXPECT_EQ(container.Columns(3)->Cells(2), report);
        EXPECT_EQ(admin->ItemCount(), 0);
        ASSERT_EQ(report->ItemCount(), 1);
        TViewItem *reports = report->Items(0);
        EXPECT_EQ(reports->Caption(), "Отчеты");
        EXPECT_EQ(reports->ImageIndex16(), 28);
        EXPECT_EQ(reports->ImageIndex40(), 46);
        EXPECT_TRUE(reports->HasReadAccess()); // no session: every right
        EXPECT_EQ(reports->Table(), nullptr);
    }
    // A fresh container, asked the other way round: now the report cell is made first and takes
    // the upper place.
    TViewsContainer container(nullptr, nullptr);
    TViewCell *report = container.ReportCell();
    EXPECT_EQ(container.Columns(3)->Cells(0), report);
    EXPECT_EQ(container.Columns(3)->Cells(1), container.AdminCell());
}

// A session that denies every right. It differs from having no session at all, which the tests
// here see as full access, and so proves that an item really asks the session.
class NoRightsSession : public ITlmUserSession
{
public:
    TID UserEmployee() const override { return {}; }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return false; }
    bool HasReadAccess(TTlmTable *) override { return false; }
    bool HasWriteAccess(TTlmTable *) override { return false; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
    bool HasReadAccessItem(const QString &) override { return false; }
    bool HasWriteAccessItem(const QString &) override { return false; }
};

TEST_F(ViewsTest, TableItemsTakeWhatTheTableSays)
{
    ClientsDataBase data;
    TTlmTable *t = data.clients;
    t->SetTableCaption("Клиенты");
    t->SetImageIndex(7);
    t->SetImageIndex40(70);
    t->NeedModule(12);
    TViewsContainer container(nullptr, nullptr);
    TViewCell *cell = container.Columns(0)->AddCell();
    // Added while the table has neither a node caption nor a description, so the item falls back
    // on the table's own caption and image, and its hint is the caption alone.
    TViewItem *bare = cell->Add(t, {gfoHideFooter}, vioLowLevel);
    EXPECT_EQ(bare->Caption(), "Клиенты");
    EXPECT_EQ(bare->Hint(), "Клиенты");
    EXPECT_EQ(bare->ImageIndex16(), 7);
    EXPECT_EQ(bare->ImageIndex40(), 70);
    EXPECT_EQ(bare->Table(), t);
    EXPECT_EQ(bare->TunedTablesRootTable(), t);
    EXPECT_EQ(bare->GridFilters().Table(), t);
    EXPECT_TRUE(bare->GridFormOptions().Contains(gfoHideFooter));
    EXPECT_EQ(bare->Options(), TViewItemOptions(vioLowLevel));
    EXPECT_EQ(bare->ModuleDepending().Need(), TIntegerDynArray({12}));
    EXPECT_TRUE(bare->HasReadAccess());

    // The item takes its texts when it is added. Setting these now does not touch the first item,
    // whose caption is still "Клиенты" in the full caption below.
    t->SetViewNodeCaption("Гости");
    t->SetViewNodeImageIndex(9);
    t->SetTableDescription("Все гости");
    NoRightsSession session;
    // Read access is settled while the item is added: the session is set just around Add, and the
    // item still answers false after it is gone. The session is a local object, so the global
    // pointer must be cleared before the test ends.
    SetTableUserSession(&session);
    // The last argument is the item to insert before, so this one becomes Items(0) and pushes the
    // first to index 1.
    TViewItem *full = cell->Add(t, {}, {}, bare);
    SetTableUserSession(nullptr);
    EXPECT_EQ(full->Caption(), "Гости");
    // The hint joins the table's caption and its description with a line break; the node caption
    // "Гости" is not used in it.
    EXPECT_EQ(full->Hint(), "Клиенты\r\nВсе гости");
    EXPECT_EQ(full->ImageIndex16(), 9);
    EXPECT_FALSE(full->HasReadAccess());
    EXPECT_EQ(cell->Items(0), full);

    // The first item of a cell gives the others their full caption.
    EXPECT_EQ(full->FullCaption(), "Гости");
    EXPECT_EQ(bare->FullCaption(), "Гости – Клиенты");
    // Two items show the same table, and the search returns the first in the cell.
    EXPECT_EQ(container.FindItem(t), full);
    EXPECT_EQ(container.Columns(0)->FindCell(t), cell);

    // The report item asks the session for the named right.
    SetTableUserSession(&session);
    // This call is the first to ask for the report cell here, so its item is made under the
    // denying session. Had the cell been made earlier, with no session, the item would have full
    // access.
    EXPECT_FALSE(container.ReportCell()->Items(0)->HasReadAccess());
    SetTableUserSession(nullptr);
}

TEST_F(ViewsTest, ItemsOfEveryKindAndTheirCommands)
{
    TViewsContainer container(nullptr, nullptr);
    TViewCell *cell = container.Columns(1)->AddCell();
    bool ran = false;
    TViewItem *proc = cell->Add([&](bool, bool) { ran = true; }, "Процедура", 40, true);
    // The false denies read access, and the trailing item puts the form in front of the procedure,
    // although it is added later.
    TViewItem *form = cell->Add(FormClassOf<QLabel>(), "Форма", 16, 41, false, vioHideInView,
                                proc);
    EXPECT_EQ(cell->Items(0), form);
    // The 40 given to Add does not become the small image, which stays at -1, and without a hint
    // of its own the item shows its caption.
    EXPECT_EQ(proc->ImageIndex16(), -1);
    EXPECT_EQ(proc->Hint(), "Процедура");
    proc->Proc()(false, false);
    EXPECT_TRUE(ran);
    EXPECT_EQ(form->FormClass(), FormClassOf<QLabel>());
    EXPECT_FALSE(form->HasReadAccess());

    // Adding a command returns its index, 0 for this one and 1 for the next, and Commands() keeps
    // them in that order.
    EXPECT_EQ(form->AddCommand("Печать", "Печать списка", 5, {}, cpAfterEdit,
                               coNeedAnySelected | coRightSeparator),
              0);
    // A menu command takes no place and no hint: the place is always cpMenuItem and the hint stays
    // empty.
    EXPECT_EQ(form->AddMenuItemCommand("Ещё", 6, {}, coDisabled), 1);
    ASSERT_EQ(form->Commands().size(), 2u);
    EXPECT_EQ(form->Commands()[1].Place, cpMenuItem);
    EXPECT_TRUE(form->Commands()[1].Hint.isEmpty());
    EXPECT_EQ(form->Commands()[0].Hint, "Печать списка");
    // The first set of options is taken when the condition is true, the second when it is false;
    // both branches are tried, one with each helper.
    EXPECT_EQ(IfThenCommandOptions(false, {}, coDisabled), TCommandOptions(coDisabled));
    EXPECT_EQ(IfThenGridFormOptions(true, {gfoNoMultiSelect}, {}),
              TGridFormOptions({gfoNoMultiSelect}));
    EXPECT_FALSE(form->ForceReadOnly());
    form->SetReadOnly();
    EXPECT_TRUE(form->ForceReadOnly());
}

TEST_F(ViewsTest, NodesGoUnderTheirOwnerOrBeforeTheirSibling)
{
    TViewDescriptors registry;
    // AddNode is called on a view, so one is needed here. V1 puts its own item in column 1, which
    // leaves column 0 to the test.
    registry.Add(0, ViewClassOf<TestView<1>>());
    TViewsContainer container(nullptr, nullptr);
    container.CreateViewsAndForms(registry);
    TView *view = container.Views(0);
    TViewCell *cell = container.Columns(0)->AddCell();
    TViewNode *a = view->AddNode(cell->Add("A", 0, 0, true));
    TViewNode *a1 = view->AddNode(cell->Add("A1", 0, 0, true), a);
    TViewNode *b = view->AddNode(cell->Add("B", 0, 0, true));
    // Owner b, but before a1: under a1's owner.
    TViewNode *a0 = view->AddNode(cell->Add("A0", 0, 0, true), b, a1);
    EXPECT_EQ(a0->Owner(), a);
    EXPECT_EQ(a0->NextSibling(), a1);
    // A node added without an owner hangs from the container's root node, not from nothing.
    EXPECT_EQ(b->Owner(), container.Nodes());
    EXPECT_EQ(container.FindNode("A1"), a1);
    EXPECT_EQ(a1->View(), view);
}

TEST_F(ViewsTest, SectionFormsAreEmbeddedHiddenAndInitialised)
{
    TestLog log;
    ClientsDataBase data;
    data.clients->SetTableCaption("Клиенты");
    TViewsContainer container(nullptr, nullptr);
    TViewCell *cell = container.Columns(0)->AddCell();
    TViewItem *formItem = cell->Add(FormClassOf<QLabel>(), "Раздел", 1, 2, true);
    QWidget *initialised = nullptr;
    // The procedure gets the very widget that CreateForm returns, so a section can set up its form
    // without a class of its own for it.
    formItem->SetInitializeProc([&](QWidget *AForm) { initialised = AForm; });
    TViewItem *tableItem = cell->Add(data.clients);
    TViewItem *procItem = cell->Add([](bool, bool) {}, "Процедура", 3, true);

    QWidget parent;
    // Nodes can stand alone on the stack; CreateForm needs the item and the parent, not a
    // container.
    TViewNode formNode(nullptr, formItem);
    QWidget *form = formNode.CreateForm(&parent, {});
    ASSERT_NE(dynamic_cast<QLabel *>(form), nullptr);
    EXPECT_EQ(form->parentWidget(), &parent);
    // The parent is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the form itself is hidden and would stay so when the parent appears.
    EXPECT_FALSE(form->isVisibleTo(&parent));
    EXPECT_EQ(form->windowTitle(), "Раздел");
    EXPECT_EQ(initialised, form);

    TViewNode procNode(nullptr, procItem);
    // A procedure item has no form to embed, so the result is null and callers have to be ready
    // for it.
    EXPECT_EQ(procNode.CreateForm(&parent, {}), nullptr);

    // The grid of a table section comes from the grid's unit (which another
    // test of this program may have installed already).
    SetViewGridFormCreator({});
    TViewNode tableNode(nullptr, tableItem);
    EXPECT_EQ(tableNode.CreateForm(&parent, {}), nullptr);
    EXPECT_TRUE(log.Text().contains("ViewNode.CreateForm.NoGrid Клиенты"));
    TViewItem *asked = nullptr;
    TID tuned;
    // The stub records what it was asked for and gives the widget to the parent, which frees it.
    // It sets no title, so the title checked below comes from CreateForm.
    SetViewGridFormCreator([&](TViewItem *AItem, QWidget *AParent,
                               const TViewGridFormParams &AParams) {
        asked = AItem;
        tuned = AParams.TunedTable;
        return new QWidget(AParent);
    });
    QWidget *grid = tableNode.CreateForm(&parent, "T1");
    // The stub holds references to locals of this test, so it is removed before the ASSERT that
    // could leave early.
    SetViewGridFormCreator({});
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(asked, tableItem);
    EXPECT_EQ(tuned, "T1");
    EXPECT_EQ(grid->windowTitle(), "Клиенты");
}

TEST_F(ViewsTest, AccessTreeGetsEveryViewsRightsThenTheArchiveFeatures)
{
    TViewDescriptors registry;
    registry.Add(0, ViewClassOf<TestView<1>>());
    registry.Add(1, ViewClassOf<TestView<2>>());
    TViewsContainer container(nullptr, nullptr);
    container.CreateViewsAndForms(registry);
    TAccessItems items;
    container.FillAccessItems(items);
    // Two views with one right each plus the two archive features make 4. The features come last,
    // which is why the archive right is at index 3.
    ASSERT_EQ(items.SubCount(), 4);
    EXPECT_EQ(static_cast<TAccessItem *>(items.GetSub(0))->ItemName, "V1");
    TAccessItem *load = items.Find("All.LoadArchives");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Mode, amReadAccess);
    EXPECT_EQ(load->Caption, "Доступ к архивным записям");
    EXPECT_EQ(load->ImageIndex, 53);
    TAccessItem *archive = items.Find("All.ToArchive");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Mode, amWriteAccess);
    EXPECT_EQ(archive->Caption, "Помещение записей в архив");
    EXPECT_EQ(items.GetSub(3), archive);
    // Names are compared with case: the same name in small letters is not found.
    EXPECT_EQ(items.Find("all.toarchive"), nullptr);
}

// A window that stays open when asked to close, while Keep is set.
class StubbornForm : public QWidget
{
public:
    bool Keep = true;
    // Counts requests to close, refused ones included, so a test can tell a form that refused from
    // one that was never asked.
    int Asked = 0;

protected:
    void closeEvent(QCloseEvent *AEvent) override
    {
        ++Asked;
        if (Keep)
            AEvent->ignore();
        else
            AEvent->accept();
    }
};

TEST_F(ViewsTest, SessionFormsCloseLastFirstAndStopAtOneThatStays)
{
    TestLog log;
    ClientsDataBase data;
    auto *first = new StubbornForm;
    // With this attribute an accepted close also frees the form, and an ignored one leaves it
    // alive. Nothing in the test deletes these three by hand.
    first->setAttribute(Qt::WA_DeleteOnClose);
    first->Keep = false;
    auto *stubborn = new StubbornForm;
    stubborn->setAttribute(Qt::WA_DeleteOnClose);
    auto *last = new StubbornForm;
    last->setAttribute(Qt::WA_DeleteOnClose);
    last->Keep = false;
    // These turn null when the forms are destroyed, while the raw pointers would dangle. Stubborn
    // needs none, since it is used only while it is known to be open.
    QPointer<StubbornForm> firstPtr(first), lastPtr(last);
    RegisterUserSessionForm(first);
    // An edit form is kept under its table and record together, so the same table with "R2" finds
    // nothing. It still counts in the same list as the other forms.
    RegisterUserSessionEditForm({data.clients, "R1"}, stubborn);
    RegisterUserSessionForm(last);
    EXPECT_EQ(UserSessionFormCount(), 3);
    EXPECT_EQ(FindUserSessionEditForm({data.clients, "R1"}), stubborn);
    EXPECT_EQ(FindUserSessionEditForm({data.clients, "R2"}), nullptr);

    // Asked from the end: the last form closes, the stubborn one refuses, and the first is not
    // reached, so 3 becomes 2. No event loop runs here, so the closed form must already be gone
    // when the call returns.
    EXPECT_FALSE(CloseUserSessionForms(false));
    EXPECT_TRUE(lastPtr.isNull());
    EXPECT_EQ(stubborn->Asked, 1);
    EXPECT_FALSE(firstPtr.isNull()); // registered earlier: left open
    EXPECT_EQ(UserSessionFormCount(), 2);
    EXPECT_TRUE(log.Text().contains("CloseUserSessionForms 3"));

    // With true a refusal does not stop the round: the first form closes as well, yet the answer
    // is still false because one form stays.
    EXPECT_FALSE(CloseUserSessionForms(true)); // every form asked
    EXPECT_EQ(stubborn->Asked, 2);
    EXPECT_TRUE(firstPtr.isNull());
    EXPECT_EQ(UserSessionFormCount(), 1);

    stubborn->Keep = false;
    EXPECT_TRUE(CloseUserSessionForms(false));
    EXPECT_EQ(UserSessionFormCount(), 0);

    // A form that is simply destroyed leaves the list too.
    auto *form = new QWidget;
    RegisterUserSessionForm(form);
    delete form;
    EXPECT_EQ(UserSessionFormCount(), 0);
    auto *kept = new QWidget;
    RegisterUserSessionForm(kept);
    // Unregistering only takes the form off the list; it stays alive, and its owner still has to
    // delete it.
    UnregisterUserSessionForm(kept);
    EXPECT_EQ(UserSessionFormCount(), 0);
    delete kept;
}

class StyleForm : public QWidget
{
public:
    int StyleEvents = 0;

protected:
    bool event(QEvent *AEvent) override
    {
        if (AEvent->type() == UserSessionStyleChangedEvent())
            ++StyleEvents;
        // The event is counted and then passed on, so showing and painting go on as in any widget.
        return QWidget::event(AEvent);
    }
};

TEST_F(ViewsTest, StyleChangeReachesHiddenFormsAtOnceAndVisibleOnesLater)
{
    StyleForm hidden, shown;
    shown.show();
    RegisterUserSessionForm(&hidden);
    RegisterUserSessionForm(&shown);
    UpdateUserSessionFormsByStyleChange();
    EXPECT_EQ(hidden.StyleEvents, 1);
    EXPECT_EQ(shown.StyleEvents, 0);
    // The visible form gets its event only when the event loop runs, so a caller must not expect
    // it to be restyled when the update call returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.StyleEvents, 1);
    UnregisterUserSessionForm(&hidden);
    UnregisterUserSessionForm(&shown);
}

TEST_F(ViewsTest, NotifyIconsReportChangesAndBlink)
{
    int changes = 0;
    auto items = std::make_unique<TNotifyItems>();
    // The timer runs from the start, every 550 ms, but the test calls the tick itself and lets no
    // event loop run, so each tick happens exactly where it is written.
    EXPECT_TRUE(items->BlinkTimer().isActive());
    EXPECT_EQ(items->BlinkTimer().interval(), 550);
    items->SetOnItemsChange([&](TNotifyItems *) { ++changes; });
    TNotifyItem *a = items->Add();
    TNotifyItem *b = items->Add();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(a->ImageIndex(), -1);
    EXPECT_TRUE(a->Visible());
    changes = 0;
    // Setting a value the item already has reports nothing. Of the four calls only the count going
    // from 0 to 3 and the image from -1 to 5 are changes, hence 2.
    a->SetCount(0); // no change
    a->SetCount(3);
    a->SetImageIndex(5);
    a->SetVisible(true); // no change
    EXPECT_EQ(changes, 2);

    changes = 0;
    items->BlinkTimerTick(); // nothing blinks
    EXPECT_EQ(changes, 0);
    a->SetBlink(true);
    b->SetBlink(true);
    b->SetVisible(false);
    changes = 0;
    // Both items are set to blink, but the hidden one is passed over: it keeps its stage, and the
    // tick makes one report. The next tick brings the visible one back, so a full blink takes two
    // ticks.
    items->BlinkTimerTick();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(a->BlinkHideStage());
    EXPECT_FALSE(b->BlinkHideStage());
    items->BlinkTimerTick();
    EXPECT_FALSE(a->BlinkHideStage());

    QString notified;
    // The handler gets the list and not the text, so Notify has to store the text before it calls
    // the handler.
    items->SetOnNotify([&](TNotifyItems *AItems) { notified = AItems->NotifyText(); });
    items->Notify("Новое сообщение");
    EXPECT_EQ(notified, "Новое сообщение");

    changes = 0;
    items->BeginUpdate();
    a->SetCount(4);
    // Changes made inside the pair are not reported afterwards either: EndUpdate stays silent, so
    // a caller cannot count on it for a refresh.
    items->EndUpdate();
    EXPECT_EQ(changes, 0);
    items.reset(); // freeing reports nothing
    EXPECT_EQ(changes, 0);
}

// A page offering two of the interfaces.
class MatrixPage : public QWidget, public ITabForm, public ITabFormMatrix
{
public:
    bool Showing = false;
    bool GetFormShowing() override { return Showing; }
    void SetFormShowing(bool AValue) override { Showing = AValue; }
    // The answers depend on the argument, so a true result proves that the call reached this page
    // with its value.
    bool ShowRecord(TTlmTable *, const TID &AItem) override { return AItem == "R"; }
    bool FocusItem(const TID &AItemID) override { return !AItemID.isEmpty(); }
};

TEST_F(ViewsTest, PagesAreFoundThroughTheirInterfaces)
{
    MatrixPage page;
    QWidget *widget = &page;
    // A plain widget pointer says nothing about the interfaces, so the lookup goes by the object's
    // real class. A page without the interface gives null, as the history one does below.
    ITabFormMatrix *matrix = TabFormInterface<ITabFormMatrix>(widget);
    ASSERT_NE(matrix, nullptr);
    EXPECT_TRUE(matrix->ShowRecord(nullptr, "R"));
    EXPECT_TRUE(matrix->FocusItem("Room"));
    TabFormInterface<ITabForm>(widget)->SetFormShowing(true);
    EXPECT_TRUE(page.Showing);
    EXPECT_EQ(TabFormInterface<ITabFormHistory>(widget), nullptr);
}

} // namespace
