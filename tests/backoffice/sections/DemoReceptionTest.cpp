// A receptionist's day on the demo guest house, in the main window: a
// receipt of an order printed on the demo's virtual register, "Чек" shut for
// a user who may only read orders, an order opened by a double click on the
// orders grid's first column, a search that lists each record once, and the
// card of a demo guest saved without a change writing nothing.
#include "../DemoWindowFixture.h"
#include "TestFolder.h"
#include "TestPaths.h"
#include "WidgetClicks.h"
#include "WidgetOverlaps.h"
#include "base/process/cuLog.h"
#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baChromeTabs.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/channels/unChannelForms.h"
#include "forms/channels/unTravelLineView.h"
#include "forms/chat/unChatView.h"
#include "forms/documents/unTemplateForms.h"
#include "forms/files/unFilesView.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unPhoneView.h"
#include "forms/messaging/unSelectTriggerEventForm.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "forms/money/unCashRegisterView.h"
#include "forms/money/unMoneyForms.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/sheets/unSearchResultRules.h"
#include "forms/sheets/unViewsSheetRules.h"
#include "matrix/chessboard/unOrdersView.h"
#include "matrix/schedule/unEmployeeWorkScheduleMatrix.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unMessaging.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "money/unCashRegister.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace
{

class DemoReception : public ::testing::Test, public DemoWindowFixture
{
protected:
    // The orders' sections are the orders view's, as at the program's start.
    DemoReception() : DemoWindowFixture(&RegisterOrdersView) { QApplication::processEvents(); }
    ~DemoReception() override
    {
        SetCashRegisterPrintFormAnswer({});
        TCashRegister::Finalize();
        TCashRegister::SetLibraryFolder(QString());
        qunsetenv("TELLOMAR_KKM_TEST_SETTINGS");
    }
    // The first order with a price.
    static TID PricedOrder()
    {
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof(); orders->Next())
            if (orders->Price()->Value() > TMoney() && orders->State()->Value() != osCancelled)
                return orders->Cur();
        return {};
    }
    // The order's dialog as its executor opens it.
    static TOrderForm *OpenOrder(const TID &AOrder)
    {
        TEditFormParams params(Orders(), AOrder);
        Orders()->EditFormExecute()(params);
        QApplication::processEvents();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(widget); window && window->isVisible())
                if (auto *form = qobject_cast<TOrderForm *>(window->SatelliteForm()))
                    return form;
        return nullptr;
    }
};

// Order → "Расчет" → "Чек" → OK prints on the virtual register the demo
// uses, with no word of a missing driver.
TEST_F(DemoReception, AnOrdersReceiptPrintsOnTheDemosVirtualRegister)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TestFolder receipts;
    const QString receiptFile = receipts.file(QStringLiteral("receipts.txt"));
    qputenv("TELLOMAR_KKM_TEST_SETTINGS", (QStringLiteral("File=") + receiptFile).toUtf8());
    TCashRegister::SetLibraryFolder(BuiltFile(TELLOMAR_KKM_DRIVER_DIR));
    int asked = 0;
    // The receipt's line is named as the user names it when the form offers
    // one line for the payment.
    SetCashRegisterPrintFormAnswer([&asked](TCashRegisterPrintForm &AForm) {
        if (AForm.NameEdit()->Value().isEmpty())
            AForm.NameEdit()->SetValue(QStringLiteral("Проживание"));
        return ++asked > 0;
    });
    const TID order = PricedOrder();
    ASSERT_FALSE(order.isEmpty());
    TOrderForm *form = OpenOrder(order);
    ASSERT_NE(form, nullptr);
    auto *receipt = form->EditForm()->findChild<QPushButton *>(QStringLiteral("btPrintCashReg"));
    ASSERT_NE(receipt, nullptr);
    EXPECT_FALSE(receipt->isHidden());
    EXPECT_TRUE(receipt->isEnabled());
    Boxes.Texts.clear();
    SendClick(receipt);
    EXPECT_EQ(asked, 1);
    // Printed, and said so: no word of a missing driver.
    ASSERT_EQ(Boxes.Texts.size(), 1) << Boxes.Texts.join(u'\n').toStdString();
    EXPECT_TRUE(Boxes.Texts[0].startsWith(QStringLiteral("Чек на сумму "))) << Boxes.Texts[0].toStdString();
    QFile file(receiptFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString printed = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(printed.contains(QStringLiteral("CheckClose"))) << printed.toStdString();
}

// A register kind without its library: the error is shown and the dialog
// and the program stay.
TEST_F(DemoReception, AReceiptWithoutTheRegistersLibraryIsShownAndTheDialogStays)
{
    TestFolder empty;
    TCashRegister::SetLibraryFolder(empty.path());
    SetCashRegisterPrintFormAnswer([](TCashRegisterPrintForm &) { return true; });
    TOrderForm *form = OpenOrder(PricedOrder());
    ASSERT_NE(form, nullptr);
    auto *receipt = form->EditForm()->findChild<QPushButton *>(QStringLiteral("btPrintCashReg"));
    ASSERT_NE(receipt, nullptr);
    Boxes.Texts.clear();
    SendClick(receipt);
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_TRUE(Boxes.Texts[0].startsWith(QStringLiteral("Не удается загрузить библиотеку libtellomar-kkm3.so")))
        << Boxes.Texts[0].toStdString();
    EXPECT_TRUE(form->EditForm()->isVisible());
}

// "Сергей" may read the orders but not change them: "Чек", which stores the
// order, is shut like OK.
TEST_F(DemoReception, AUserWhoOnlyReadsOrdersCannotPrintTheirReceipt)
{
    TDataBaseAccount *demo = Window.Account();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(Window.CloseUserSession(false));
    Window.SetLoginMode();
    Window.TrySetWorkingMode(demo, QStringLiteral("Сергей"), QStringLiteral("2"));
    ASSERT_EQ(Window.AppMode(), amWorking);
    TOrderForm *form = OpenOrder(PricedOrder());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->EditForm()->ReadOnly());
    auto *receipt = form->EditForm()->findChild<QPushButton *>(QStringLiteral("btPrintCashReg"));
    ASSERT_NE(receipt, nullptr);
    EXPECT_FALSE(receipt->isEnabled());
}

// A double click on the first column of the orders grid (the number, in the
// fixed band) opens the order, as on any other column.
TEST_F(DemoReception, ADoubleClickOnTheOrdersNumberOpensTheOrder)
{
    QWidget *page = Window.ShowTable(OrdersTable, {});
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    auto *grid = qobject_cast<TGridSubForm *>(page);
    if (!grid)
        grid = page->findChild<TGridSubForm *>();
    ASSERT_NE(grid, nullptr);
    TGridFixedView *fixed = grid->TreeList()->FixedView();
    ASSERT_NE(fixed, nullptr);
    ASSERT_TRUE(fixed->isVisible());
    TGridCore &core = grid->Core();
    // The rows come once the page shows.
    for (int round = 0; round < 100 && core.Model().rowCount() == 0; ++round)
        Pump(20);
    ASSERT_GT(core.Model().rowCount(), 0);
    EXPECT_TRUE(core.EditByDoubleClick());
    const int key = core.Model().ColumnIndex(core.FieldToColumn(Orders()->Key()));
    ASSERT_GE(key, 0);
    ASSERT_FALSE(fixed->isColumnHidden(key));
    const QModelIndex cell = core.Model().index(0, key);
    const QPoint at = fixed->visualRect(cell).center();
    SendDoubleClick(fixed->viewport(), at);
    TOrderForm *opened = nullptr;
    for (int round = 0; round < 50 && !opened; ++round) {
        Pump(20);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(widget); window && window->isVisible())
                if (auto *form = qobject_cast<TOrderForm *>(window->SatelliteForm()))
                    opened = form;
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->EditForm()->RecordID(), core.SelectedIDs().value(0));
}

// The search over every section lists a record once, however many ways it
// was found (the orders of a guest named like the text, and by their own
// client names).
TEST_F(DemoReception, TheSearchListsEachRecordOnce)
{
    const TSearchResult result = RunSearchResult(
        SearchResultSections(Window.ViewsContainer(), Window.DataBase()->EnabledModules(), false),
        QStringLiteral("Сергей"));
    QHash<TTlmTable *, QList<TID>> found;
    for (const TSearchResultEntry &entry : result.Entries)
        if (entry.Record)
            found[entry.Section->Table()] << entry.Record->ID();
    ASSERT_TRUE(found.contains(OrdersTable));
    EXPECT_GE(found[OrdersTable].size(), 2);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_EQ(QSet<TID>(it.value().begin(), it.value().end()).size(), it.value().size())
            << it.key()->TableName().toStdString();
}

// The card of a demo guest opened and closed with OK writes nothing: the
// phone reads back as it is stored.
TEST_F(DemoReception, AGuestsCardSavedWithoutAChangeWritesNothing)
{
    TClientsTable *clients = Clients();
    TID guest;
    QString phone;
    clients->ForEachRead(
        [&] {
            if (clients->NameField()->Value().startsWith(QStringLiteral("Алексеев")))
                guest = clients->Cur();
        },
        feoNoSetWaitCursor);
    ASSERT_FALSE(guest.isEmpty());
    {
        TTableReadLock lock(clients);
        ASSERT_TRUE(clients->Locate(guest));
        phone = clients->Phone()->Value();
    }
    const QString folder = Window.Account()->Path() + QStringLiteral("Data");
    const QStringList before = QDir(folder).entryList({QStringLiteral("*.ts")}, QDir::Files);
    TEditFormParams params(clients, guest);
    clients->EditFormExecute()(params);
    QApplication::processEvents();
    TEditForm *card = NewestVisibleWindow<TEditForm>();
    ASSERT_NE(card, nullptr);
    card->ApplyValues();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.ts")}, QDir::Files), before);
    TTableReadLock lock(clients);
    ASSERT_TRUE(clients->Locate(guest));
    EXPECT_EQ(clients->Phone()->Value(), phone);
}

// The demo's own company writes its phone with the country code: a
// document's seller (its macro) and its card show it as written, the code
// once.
TEST_F(DemoReception, TheOwnCompanysPhoneShowsAsWritten)
{
    auto *own = dynamic_cast<TCustomExtPersonsTable *>(OwnCompaniesTable);
    ASSERT_NE(own, nullptr);
    TTableReadLock lock(own);
    own->First();
    ASSERT_FALSE(own->Eof());
    EXPECT_TRUE(own->FullPhoneSpecified()->Value());
    EXPECT_EQ(own->Phone()->AsDisplayText(dvoMacroValue).toStdString(), "+7 (40150) 3-12-34");
    EXPECT_EQ(own->Phone()->AsDisplayText().toStdString(), "+7 (40150) 3-12-34");
}

// What a built-in picture of a list stands for; empty for the plain page
// that stands for nothing. A picture made at run time (a derived one) has a
// meaning of its own.
QString DemoPictureMeaning(TProgramIconSet ASet, int AIndex)
{
    if (AIndex >= ProgramIconCount(ASet))
        return QStringLiteral("derived");
    for (const TProgramIconEntry &entry : ProgramIconTable())
        if (entry.Set == ASet && entry.Index == AIndex)
            return QString::fromLatin1(entry.Meaning);
    return {};
}

// The demo with every section the program registers at its start.
void DemoRegisterProgramViews()
{
    RegisterOrdersView();
    RegisterEmployeeWorkScheduleMatrix();
    RegisterSetupForms();
    RegisterDocumentForms();
    RegisterFilesView();
    RegisterChatView();
    RegisterMessagingForms();
    RegisterCashRegisterForms();
    RegisterMoneyForms();
    RegisterPhoneForms();
    RegisterMessagingChannelViews();
    RegisterTravelLineView();
    RegisterChannelForms();
}

class DemoProgram : public ::testing::Test, public DemoWindowFixture
{
protected:
    DemoProgram() : DemoWindowFixture(&DemoRegisterProgramViews) { QApplication::processEvents(); }
};

// Every command shown as a button and every section of the demo has a
// picture of its own: no command without one, none drawn as the plain page.
TEST_F(DemoProgram, EveryVisibleCommandAndSectionHasAPictureOfItsOwn)
{
    QStringList missing;
    const auto check = [&missing](const QString &AWhat, TProgramIconSet ASet, int AIndex) {
        if (AIndex < 0 || DemoPictureMeaning(ASet, AIndex).isEmpty())
            missing << AWhat + QStringLiteral(" (%1)").arg(AIndex);
    };
    TViewsContainer *views = Window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    const TIntegerDynArray modules = Window.DataBase()->EnabledModules();
    for (int c = 0; c < TViewsContainer::ColumnCount; ++c) {
        TViewColumn *column = views->Columns(c);
        for (int k = 0; k < column->CellCount(); ++k) {
            TViewCell *cell = column->Cells(k);
            for (int i = 0; i < cell->ItemCount(); ++i) {
                TViewItem *item = cell->Items(i);
                // What the sections sheet shows: a section's picture in the
                // lists and the tree, the large one heading its cell.
                if (!ViewsSheetItemShown(item, modules, false, false))
                    continue;
                // A section that opens something stands in the tree and the
                // lists with its small picture.
                if (item->Table() || item->FormClass() || item->Proc()) {
                    check(QStringLiteral("section ") + item->Caption(), pis16, item->ImageIndex16());
                }
                if (i == 0)
                    check(QStringLiteral("head ") + item->Caption(), pis40, item->ImageIndex40());
                // The grid's command bar draws its buttons from the large list.
                for (const TCommand &command : item->Commands())
                    if (command.Place != cpMenuItem)
                        check(item->Caption() + QStringLiteral(": ") + command.Caption, pis40,
                              command.ImageIndex);
            }
        }
    }
    for (TGridAction action : {gaAdd, gaEdit, gaEditing, gaShowMinorFields, gaLoadArchives, gaDelete,
                               gaPrint})
        check(QStringLiteral("grid: ") + GridActionText(action).Caption, pis40,
              GridActionText(action).ImageIndex);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

// Every section of the demo opened as the tree opens it: each button of its
// command bars (drawn from the large or the small list) has a picture of its
// own.
TEST_F(DemoProgram, EveryCommandBarOfEverySectionShowsPicturesOfItsOwn)
{
    TGlobal *global = Global();
    ASSERT_NE(global, nullptr);
    QStringList missing;
    QList<TViewNode *> nodes;
    std::function<void(TNode *)> gather = [&](TNode *ANode) {
        for (TNode *sub = ANode->FirstSub(); sub; sub = sub->NextSibling()) {
            if (auto *node = dynamic_cast<TViewNode *>(sub))
                nodes << node;
            gather(sub);
        }
    };
    gather(Window.ViewsContainer()->Nodes());
    ASSERT_GT(nodes.size(), 10);
    for (TViewNode *node : std::as_const(nodes)) {
        if (!node->Item()->HasReadAccess())
            continue;
        try {
            Window.NavigateToItem(false, false, {}, {}, node->Item(), false);
        } catch (const std::exception &E) {
            missing << node->Item()->Caption() + QStringLiteral(": ") + ExceptionText(E);
            continue;
        }
        QApplication::processEvents();
        // The warehouse's moves stand in its grid's menu, with pictures of
        // the small list.
        if (node->Item()->Caption() == QStringLiteral("Склад"))
            for (TGridSubForm *grid : Window.findChildren<TGridSubForm *>())
                for (const TCommand &command : grid->Core().Commands())
                    if (grid->isVisible())
                    if (command.Place == cpMenuItem &&
                        (command.ImageIndex < 0 ||
                         DemoPictureMeaning(pis16, command.ImageIndex).isEmpty()))
                        missing << QStringLiteral("Склад: ") + command.Caption +
                                       QStringLiteral(" (%1)").arg(command.ImageIndex);
        for (TCustomButtonsControl *bar : Window.findChildren<TCustomButtonsControl *>()) {
            if (!bar->isVisible())
                continue;
            for (int i = 0; i < bar->Buttons().Count(); ++i) {
                TDifButton *button = bar->Buttons().Items(i);
                if (!button->Visible() || button->Style() == bsSeparator ||
                    button->Caption().isEmpty())
                    continue;
                // The command bars' large buttons; the quick filters' bars
                // show texts only.
                TPainter *painter = button->Painter() ? button->Painter() : bar->Painter();
                if (painter != global->LargeButtonPainter)
                    continue;
                // A picture made at run time for the small list is none of
                // the large one.
                const int index = button->ImageIndex();
                if (index < 0 || index >= global->iml40()->Count() ||
                    DemoPictureMeaning(pis40, index).isEmpty()) {
                    const QString what = node->Item()->Caption() + QStringLiteral(": ") +
                                         button->Caption() + QStringLiteral(" (%1)").arg(index);
                    if (!missing.contains(what))
                        missing << what;
                }
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}


// A newcomer sees what the program does: the demo has the invoices and the
// e-mail sections, with the other modules that need no outside account; the
// calls, the SMS and the channel manager, each needing its service's
// account, stay off.
TEST_F(DemoProgram, TheDemoShowsInvoicesAndMessages)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    const TIntegerDynArray modules = Window.DataBase()->EnabledModules();
    for (int module : {ModuleInvoices, ModuleEmail})
        EXPECT_TRUE(modules.contains(module)) << module;
    constexpr int channelManager = 2048;
    for (int module : {ModulePhone, ModuleSMS, channelManager})
        EXPECT_FALSE(modules.contains(module)) << module;
    TViewsContainer *views = Window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    EXPECT_NE(views->FindItem(InvoicesTable), nullptr);
    EXPECT_NE(views->FindItem(EmailTasksTable), nullptr);
}

} // namespace

namespace
{

// The card of the demo's first guest (not a company), opened as the program
// opens it; null when none opened.
TEditForm *OpenAGuestsCard(TClientsTable *AClients)
{
    TID guest;
    AClients->ForEachRead(
        [&] {
            if (guest.isEmpty() && !AClients->IsCompany()->Value())
                guest = AClients->Cur();
        },
        feoNoSetWaitCursor);
    if (guest.isEmpty())
        return nullptr;
    TEditFormParams params(AClients, guest);
    AClients->EditFormExecute()(params);
    QApplication::processEvents();
    return NewestVisibleWindow<TEditForm>();
}

} // namespace

// A guest's card in the program, with every page the program's sections add
// to it (some of a designed size): at the size it opens at on a large enough
// screen, the fields of its pages show whole, none cut by the window.
TEST_F(DemoProgram, AGuestsCardShowsItsPagesWhole)
{
    TEditForm *card = OpenAGuestsCard(Clients());
    ASSERT_NE(card, nullptr);
    card->resize(card->NaturalSize());
    for (int i = 0; i < card->TabCount(); ++i) {
        if (!card->TabStrip()->isTabVisible(i) || !card->Tabs(i)->Wrapper)
            continue;
        card->SetActiveTabIndex(i);
        QApplication::processEvents();
        const QStringList overlaps = WidgetOverlaps(card);
        EXPECT_TRUE(overlaps.isEmpty())
            << card->TabStrip()->tabText(i).toStdString() << " " << card->width() << "x"
            << card->height() << ": " << overlaps.join(u'\n').toStdString();
    }
    card->ForceClose();
    QApplication::processEvents();
}

namespace
{

// Whether a tab of a strip can be brought into view: it shows whole between
// the strip's edges and clear of its scroll buttons, at once or after the
// strip's forward scroll button is pressed.
bool TabReachable(QTabBar *AStrip, int AIndex)
{
    for (int press = 0; press <= AStrip->count(); ++press) {
        const QRect tab = AStrip->tabRect(AIndex);
        QToolButton *forward = nullptr;
        bool covered = false;
        for (QToolButton *button : AStrip->findChildren<QToolButton *>()) {
            if (!button->isVisible())
                continue;
            covered = covered || button->geometry().intersects(tab);
            if (button->arrowType() == Qt::RightArrow)
                forward = button;
        }
        if (AStrip->rect().contains(tab) && !covered)
            return true;
        if (!forward || !forward->isEnabled())
            return false;
        forward->click();
        QApplication::processEvents();
    }
    return false;
}

} // namespace

// A guest's card at the size it opens at: every one of its many pages can be
// reached on the strip, the last one too.
TEST_F(DemoProgram, EveryPageOfAGuestsCardIsReachableOnItsStrip)
{
    TEditForm *card = OpenAGuestsCard(Clients());
    ASSERT_NE(card, nullptr);
    card->resize(card->NaturalSize());
    QApplication::processEvents();
    QTabBar *strip = card->TabStrip();
    EXPECT_TRUE(card->rect().contains(strip->geometry()));
    int last = -1;
    for (int i = 0; i < strip->count(); ++i)
        if (strip->isTabVisible(i))
            last = i;
    ASSERT_GT(last, 8);
    // More pages than the strip shows side by side at this width.
    EXPECT_GT(strip->tabRect(last).right(), card->width());
    EXPECT_TRUE(TabReachable(strip, last))
        << strip->tabText(last).toStdString() << " at " << card->width() << " px";
    card->ForceClose();
}
