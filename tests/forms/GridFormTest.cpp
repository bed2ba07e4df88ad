// The record picker's window: its height by the record count, OK by the
// selection, the add-new button, Escape, and the picked record.
#include "../common/Screenshots.h"
#include "../engine/TlmTableFixture.h"
#include "../orders/BusinessFixture.h"
#include "../shell/ShellFixture.h"
#include "TestFolder.h"
#include "WidgetClicks.h"
#include "controls/widgets/baPlatform.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unGridForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct GrdFormTestFixture : ::testing::Test {
    GlobalFixture global;
    ClientsDataBase cdb;
    TIDs ids;

    void Fill(int ACount)
    {
        for (int i = 0; i < ACount; ++i)
            ids << AddRecord(cdb.clients, [&] {
                cdb.clients->NameField()->SetAsVariant(TVariant(QStringLiteral("Клиент %1").arg(i)));
            });
    }
};

} // namespace

TEST_F(GrdFormTestFixture, HeightFollowsTheRecordCount)
{
    for (int count : {8, 9}) {
        Fill(count - ids.size());
        // Without the top panel (no search box, filters or archive button).
        TGridForm form;
        form.Initialize(QStringLiteral("Клиенты"), cdb.clients, false, false,
                        TGridFormData::CreateForSelectForm(
                            false, {gfoHideLoadArchivesButton, gfoHideSearchBox,
                                    gfoHideFastFilters}));
        form.show();
        EXPECT_EQ(form.height(), count > 8 ? 560 : 420) << count;
        // With it always the larger height.
        TGridForm panel;
        panel.Initialize(QStringLiteral("Клиенты"), cdb.clients, false, false,
                         TGridFormData::CreateForSelectForm(false));
        panel.show();
        EXPECT_EQ(panel.height(), 560) << count;
        EXPECT_GE(form.width(), 460);
        EXPECT_TRUE(form.CloseButton()->isHidden());
        EXPECT_TRUE(form.SelectedCountLabel()->isHidden());
    }
}

// The picker (the template picker of "По шаблону" among them) opens at its
// size inside the screen, over its owner, wherever the owner stands.
TEST_F(GrdFormTestFixture, ThePickerOpensInsideTheScreenOverItsOwner)
{
    Fill(12);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.resize(300, 200);
    for (const QPoint &corner : {area.topLeft(), area.bottomRight() - QPoint(300, 200)}) {
        owner.move(corner);
        owner.show();
        TGridForm form(&owner);
        form.Initialize(QStringLiteral("Шаблоны"), cdb.clients, false, false,
                        TGridFormData::CreateForSelectForm(false));
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.height(), qMin(560, area.height()));
        EXPECT_TRUE(area.contains(form.frameGeometry()))
            << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
        // Over its owner as far as the screen lets it.
        EXPECT_TRUE(form.frameGeometry().intersects(owner.frameGeometry()));
    }
}

TEST_F(GrdFormTestFixture, OKNeedsASelectionUnlessAllowed)
{
    Fill(3);
    for (bool allow : {false, true}) {
        TGridFormData data = TGridFormData::CreateForSelectForm(
            true, allow ? TGridFormOptions{gfoAllowNoselected, gfoNoInitialSelected}
                        : TGridFormOptions{gfoNoInitialSelected});
        TGridForm form;
        form.Initialize(QStringLiteral("Клиенты"), cdb.clients, false, false, data);
        form.SetNeedSelectOnShow({});
        form.show();
        EXPECT_EQ(form.GridSubForm()->Core().SelectedCount(), 0);
        EXPECT_EQ(form.OKButton()->isEnabled(), allow);
        EXPECT_FALSE(form.SelectedCountLabel()->isHidden());
        form.GridSubForm()->Core().SetSelectedIDs({ids[1], ids[2]});
        form.UpdateSelection();
        EXPECT_TRUE(form.OKButton()->isEnabled());
        EXPECT_EQ(form.SelectedCountLabel()->text(), QStringLiteral("Выделено: 2"));
    }
}

TEST_F(GrdFormTestFixture, PickedRecordAndEscape)
{
    Fill(3);
    // OK with the given record selected returns it.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->NewButton()->parentWidget()->isHidden());
        form->OKButton()->click();
    });
    TID id = ids[1];
    EXPECT_TRUE(SelectRecordFormExecute(QStringLiteral("Клиент"), cdb.clients, id, nullptr));
    EXPECT_EQ(id, ids[1]);
    // Escape closes without a choice.
    QTimer::singleShot(0, [] {
        QWidget *form = QApplication::activeModalWidget();
        ASSERT_NE(form, nullptr);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form, &escape);
    });
    EXPECT_FALSE(SelectRecordFormExecute(QStringLiteral("Клиент"), cdb.clients, id, nullptr));
}

TEST_F(GrdFormTestFixture, AddNewButtonShowsWithAnAddForm)
{
    Fill(1);
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    data.AddFormExecute = [](TAddFormParams &) { return false; };
    TGridForm form;
    form.Initialize(QStringLiteral("Клиенты"), cdb.clients, GridFormShowsAddNew(data, cdb.clients),
                    false, data);
    form.show();
    EXPECT_FALSE(form.ToolsPanel()->isHidden());
    EXPECT_TRUE(form.NewButton()->isEnabled());
    // Not a persons-and-companies table: no kind buttons.
    EXPECT_TRUE(form.CompanyButton()->isHidden());
}

TEST_F(GrdFormTestFixture, AddNewTakesTheSearchText)
{
    Fill(2);
    TAddFormParams seen;
    int calls = 0;
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    data.AddFormExecute = [&](TAddFormParams &AParams) {
        seen = AParams;
        ++calls;
        return false;
    };
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->GridSubForm()->SearchBox()->setText(QStringLiteral("Петров"));
        form->NewButton()->click();
    });
    TID id;
    EXPECT_FALSE(SelectRecordFormExecute(QStringLiteral("Клиент"), cdb.clients, id, &data));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen.ModalMode);
    EXPECT_EQ(seen.GetInitialValue(cdb.clients->NameField()), TVariant(QStringLiteral("Петров")));

    // An empty box gives no initial values.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->NewButton()->click();
    });
    TIDs picked;
    EXPECT_FALSE(SelectRecordsFormExecute(QStringLiteral("Клиенты"), cdb.clients, picked, false,
                                          &data));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(seen.InitialValuesFields.isEmpty());
}

TEST_F(GrdFormTestFixture, EscapeClearsTheSearchTextBeforeClosing)
{
    Fill(3);
    bool cleared = false;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        QLineEdit *box = form->GridSubForm()->SearchBox();
        QApplication::setActiveWindow(form);
        box->setFocus();
        box->setText(QStringLiteral("Клиент 1"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
        cleared = box->text().isEmpty() && form->GridSubForm()->Core().SearchText().isEmpty();
        stillOpen = form->isVisible();
        // The empty box no longer holds Escape: the window closes.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &again);
    });
    TID id;
    EXPECT_FALSE(SelectRecordFormExecute(QStringLiteral("Клиент"), cdb.clients, id, nullptr));
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(stillOpen);
}

// A double click on a record picks it; so does Enter typed in the search box
// (the window's default button), as in any dialog.
TEST_F(GrdFormTestFixture, ADoubleClickOrEnterInTheSearchBoxPicksTheRecord)
{
    Fill(3);
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        TGridCore &core = form->GridSubForm()->Core();
        core.SetSelectedIDs({ids[2]});
        TGridTreeView *tree = form->GridSubForm()->TreeList();
        const QPoint at = tree->visualRect(core.Model().IndexOf(core.FocusedNode())).center();
        core.SetSelectedIDs({ids[0]});
        SendDoubleClick(tree->viewport(), at);
        if (form->isVisible())
            form->reject();
    });
    TID id;
    EXPECT_TRUE(SelectRecordFormExecute(QStringLiteral("Клиент"), cdb.clients, id, nullptr));
    EXPECT_EQ(id, ids[2]);

    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->GridSubForm()->Core().SetSelectedIDs({ids[1]});
        QLineEdit *box = form->GridSubForm()->SearchBox();
        QApplication::setActiveWindow(form);
        box->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box, &enter);
        // Nothing else closes the window: a failure ends here, not in a hang.
        if (form->isVisible())
            form->reject();
    });
    id = TID();
    EXPECT_TRUE(SelectRecordFormExecute(QStringLiteral("Клиент"), cdb.clients, id, nullptr));
    EXPECT_EQ(id, ids[1]);
}

// A picker fitting its columns to its width opens wide enough for the
// columns' own widths (up to five sixths of the screen), not at the width its
// squeezed columns had before it was sized.
TEST_F(GrdFormTestFixture, AFittedPickerOpensAsWideAsItsColumns)
{
    Fill(3);
    TGridForm form;
    form.Initialize(QStringLiteral("Клиенты"), cdb.clients, false, false,
                    TGridFormData::CreateForSelectForm(false));
    form.show();
    QApplication::processEvents();
    TGridCore &core = form.GridSubForm()->Core();
    TGridTreeView *tree = form.GridSubForm()->TreeList();
    int columns = 0;
    for (int i = 0; i < core.Model().ColumnCount(); ++i)
        if (!tree->isColumnHidden(i))
            columns += core.Model().Columns(i)->Width;
    const int screen = form.screen()->availableGeometry().width();
    EXPECT_EQ(form.width(), std::clamp(30 + columns, 460, screen * 5 / 6))
        << columns << " " << screen;
}

// A picker of rooms fitting its columns to its width opens with every
// column's caption whole ("Число мест" is wider than its column's own
// width), and keeps them whole when made narrower while the room allows.
TEST(GridForm, AFittedPickerShowsEveryCaptionWhole)
{
    GlobalFixture global;
    BusinessDataBase db;
    TGridForm form;
    form.Initialize(QStringLiteral("Выберите позиции"), db.rooms, false, false,
                    TGridFormData::CreateForSelectForm(true));
    form.show();
    QApplication::processEvents();
    TGridCore &core = form.GridSubForm()->Core();
    TGridTreeView *tree = form.GridSubForm()->TreeList();
    ASSERT_TRUE(tree->header()->isVisible());
    const QFontMetrics metrics(tree->header()->font());
    int least = 0;
    for (int i = 0; i < core.Model().ColumnCount(); ++i)
        if (!tree->isColumnHidden(i))
            least += tree->ColumnLeastWidth(i);
    const int frame = form.width() - tree->viewport()->width();
    for (const int width : {form.width(), least + frame}) {
        SCOPED_TRACE(width);
        form.resize(width, form.height());
        QApplication::processEvents();
        for (int i = 0; i < core.Model().ColumnCount(); ++i) {
            if (tree->isColumnHidden(i))
                continue;
            EXPECT_GE(tree->columnWidth(i),
                      metrics.horizontalAdvance(core.Model().Columns(i)->Header) + 8)
                << core.Model().Columns(i)->Header.toStdString();
        }
    }
}

// The add-new button stands over the info bar's right end: the info's text
// keeps left of it, however narrow the picker.
TEST_F(GrdFormTestFixture, TheInfoTextKeepsClearOfTheAddNewButton)
{
    Fill(2);
    TGridFormData data = TGridFormData::CreateForSelectForm(true);
    data.AddFormExecute = [](TAddFormParams &) { return false; };
    TGridForm form;
    form.Initialize(QStringLiteral("Клиенты"), cdb.clients, true, false, data);
    form.show();
    QApplication::processEvents();
    QWidget *info = nullptr;
    for (QWidget *w : form.GridSubForm()->findChildren<QWidget *>())
        if (w->inherits("TUserButton") && w->isVisible())
            info = w;
    ASSERT_NE(info, nullptr);
    const QRect text(info->mapTo(&form, QPoint(0, 0)), info->size());
    const QRect button(form.NewButton()->mapTo(&form, QPoint(0, 0)), form.NewButton()->size());
    EXPECT_FALSE(text.intersects(button)) << form.width();
}

// Guests and companies, in a picker that offers a new record.
struct GuestPicker {
    GlobalFixture global;
    BusinessDataBase db;
    TGridForm form;
    GuestPicker()
    {
        db.AddClient(QStringLiteral("Иванов Иван"));
        db.AddClient(QStringLiteral("ООО «Ромашка»"), true);
        TGridFormData data = TGridFormData::CreateForSelectForm(false);
        data.AddFormExecute = [](TAddFormParams &) { return false; };
        form.Initialize(QStringLiteral("Клиенты"), db.clients, true, false, data);
        form.show();
        QApplication::processEvents();
    }
};

// The picker of guests and companies: its add-new button and the two kind
// buttons stand clear of the list's search box, its filter captions and its
// info, however wide the picker, and inside the window.
TEST(GridForm, TheAddNewAndKindButtonsCoverNothingOfTheList)
{
    GuestPicker picker;
    TGridForm &form = picker.form;
    for (int width : {520, 700, 1000}) {
        SCOPED_TRACE(width);
        form.resize(width, form.height());
        QApplication::processEvents();
        ASSERT_TRUE(form.IndividualButton()->isVisible());
        ASSERT_TRUE(form.CompanyButton()->isVisible());
        ASSERT_TRUE(form.NewButton()->isVisible());
        const auto rect = [&](QWidget *AWidget) {
            return QRect(AWidget->mapTo(&form, QPoint(0, 0)), AWidget->size());
        };
        // What of the list shows above its rows: the search box's panel
        // (with the filter captions) and the info.
        QList<QWidget *> list = {form.GridSubForm()->SearchBox()->parentWidget()};
        for (QWidget *w : form.GridSubForm()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->inherits("TUserButton") && w->isVisible())
                list << w;
        for (QWidget *own : {static_cast<QWidget *>(form.NewButton()),
                             static_cast<QWidget *>(form.IndividualButton()),
                             static_cast<QWidget *>(form.CompanyButton())}) {
            EXPECT_TRUE(form.rect().contains(rect(own))) << own->metaObject()->className();
            for (QWidget *part : list)
                EXPECT_FALSE(rect(own).intersects(rect(part)))
                    << own->metaObject()->className() << " covers "
                    << part->metaObject()->className();
        }
        EXPECT_FALSE(rect(form.IndividualButton()).intersects(rect(form.CompanyButton())));
        EXPECT_FALSE(rect(form.CompanyButton()).intersects(rect(form.NewButton())));
    }
}

TEST(GridFormPictures, GuestPickerWithKinds)
{
    TestFolder temp;
    GuestPicker picker;
    SaveScreenshot(&picker.form, QStringLiteral("record-picker-kinds"), temp.path());
}
