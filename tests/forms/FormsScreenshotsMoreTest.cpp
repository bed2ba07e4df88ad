// Screenshots of the column header menu over its grid, the fill-by-value
// dialog in each kind of mode, the to-archive dialog and the extras dialog
// with three phones. Saved as PNG to the folder named by
// TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs this under Xvfb at
// scale 1 and 2), else to a temporary folder; the paths are printed.
#include "GridFixture.h"
#include "../common/Screenshots.h"
#include "../shell/ShellFixture.h"
#include "controls/layout/baWrapEdits.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unFieldAdditsForm.h"
#include "forms/pickers/unFillByValueForm.h"
#include "forms/pickers/unGridMoreCommands.h"
#include "forms/pickers/unToArchiveForm.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds small grids and dialogs over test tables, puts each into the state worth showing and
// saves it as a picture. This table supplies the reference and date fields that the fill-by-value
// shots need besides the plain row table. Two of the tests also check behaviour, that a header
// menu is created and that a chosen fill mode is really selected, and sit on the base fixture; the
// picture-only ones use the derived fixture, whose name sets them apart.
class MoreShotsLinks : public TTlmTable
{
public:
    TTlmRefsField *Rows = nullptr;
    TTlmDateField *From = nullptr;
    TTlmDateField *To = nullptr;
    // CreateFields reads this when it adds the Rows field and gets no argument to carry it, so it
    // has to be set before the table is added to a database.
    static inline TTlmTable *Target = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Rows = AddRefsField(QStringLiteral("Rows"), QStringLiteral("Строки"), Target);
        From = AddDateField(QStringLiteral("From"), QStringLiteral("Заезд"));
        To = AddDateField(QStringLiteral("To"), QStringLiteral("Выезд"));
    }
};

class FormsScreenshotsMore : public ::testing::Test
{
protected:
    void Save(QWidget *AWindow, const QString &AName)
    {
        SaveScreenshot(AWindow, AName, m_temp.path());
    }
    GlobalFixture m_global;
    TestFolder m_temp;
};

// Windows that are only looked at: scripts/screenshots.sh takes them, CTest
// does not.
class FormsMorePictures : public FormsScreenshotsMore
{
};

} // namespace

TEST_F(FormsScreenshotsMore, HeaderMenuScreenshot)
{
    // This is a copy, since auto drops the reference; the last line of the test writes it back
    // over whatever the registration changed.
    auto saved = GridMoreHooks();
    RegisterGridMoreCommands();
    GridDataBase d;
    // Six rows with numbers 10 to 60, the third argument alternating between 1 and 0.
    for (int i = 1; i <= 6; ++i)
        d.AddRow(QStringLiteral("Запись %1").arg(i), i * 10, i % 2);
    d.rows->Number->SetMacro(QStringLiteral("ROWS.NUMBER"));
    QWidget window;
    window.resize(640, 360);
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TGridSubForm(&window);
    layout->addWidget(grid);
    grid->Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    window.show();
    grid->SetFormShowing(true);
    // The session of the fixture has no rights: the user may write here.
    grid->Core().SetReadOnly(false);
    // Takes three ids from index 1, that is the second to the fourth that CollectAll returns.
    grid->Core().SetSelectedIDs(d.rows->CollectAll().mid(1, 3));
    // Pending layout and paint events have to run before the header's positions are read below.
    QApplication::processEvents();
    TGridHeaderView *header = grid->TreeList()->Header();
    // The header counts in sections, so the field is turned into its grid column and that into the
    // model's column index.
    const int section = grid->Core().Model().ColumnIndex(grid->Core().FieldToColumn(d.rows->Number));
    std::unique_ptr<QMenu> menu(header->CreateColumnHeaderMenu(section));
    ASSERT_NE(menu, nullptr);
    // A point in the header's own coordinates: 20 pixels right of the section's left edge and
    // halfway down.
    const QPoint at(header->sectionViewportPosition(section) + 20, header->height() / 2);
    menu->popup(header->mapToGlobal(at));
    QApplication::processEvents();
    // The menu drawn over its grid where it opened.
    QPixmap picture = window.grab();
    {
        // The block ends the painter before the pixmap is used again below.
        QPainter painter(&picture);
        painter.drawPixmap(window.mapFromGlobal(header->mapToGlobal(at)), menu->grab());
    }
    menu->hide();
    // Save takes a widget, so the finished picture is put into a label of the same size.
    QLabel shot;
    shot.setPixmap(picture);
    // Logical size, not pixels: at scale 2 the 640 x 360 window gives a 1280 x 720 pixmap, and the
    // label must still be 640 x 360.
    shot.resize(picture.deviceIndependentSize().toSize());
    Save(&shot, QStringLiteral("grid-header-menu"));
    grid->SetFormShowing(false);
    GridMoreHooks() = saved;
}

TEST_F(FormsScreenshotsMore, FillByValueScreenshot)
{
    GridDataBase d;
    TIDs ids;
    for (int i = 1; i <= 4; ++i)
        ids << d.AddRow(QStringLiteral("Запись %1").arg(i), i);
    MoreShotsLinks::Target = d.rows;
    auto *links = d.db.Add<MoreShotsLinks>(QStringLiteral("Links"), QStringLiteral("L"));
    // Holds the table for as long as the forms use its fields; the matching DecRefCount is the
    // last step of the test.
    links->IncRefCount();
    // The one link record points at the first and third rows, so the reference field has a value
    // before the dialog opens on it.
    const TID link = AddRecord(links, [&] { links->Rows->SetValue({ids[0], ids[2]}); });
    // Each entry pairs a mode with a field of a fitting type and with records of that field's own
    // table: the row ids for the first four, the link record for the last two.
    const struct {
        const char *Name;
        TTlmField *Field;
        TFillByValueFillMode Mode;
        TIDs Records;
    } shots[] = {
        {"fill-by-value-replace", d.rows->Name, fbvfmReplace, ids},
        {"fill-by-value-substring", d.rows->Name, fbvfmReplaceSubStr, ids},
        {"fill-by-value-percent", d.rows->Amount, fbvfmNumberSetPercent, ids},
        {"fill-by-value-steps", d.rows->Number, fbvfmNumberIncrement, ids},
        {"fill-by-value-refs", links->Rows, fbvfmAddRefs, {link}},
        {"fill-by-value-copy", links->To, fbvfmCopyFromField, {link}},
    };
    for (const auto &s : shots) {
        TFillByValueForm form(QStringLiteral("Изменение значений в ") + s.Field->Caption());
        form.Initialize(s.Field, s.Records);
        // The mode is chosen after Initialize has given the form its field and records, then read
        // back, so a mode that did not take is reported under its picture's name while the loop
        // goes on.
        form.SubForm()->SelectMode(s.Mode);
        EXPECT_EQ(form.SubForm()->SelectedMode(), s.Mode) << s.Name;
        Save(form.Form(), QString::fromLatin1(s.Name));
    }
    links->DecRefCount();
}

TEST_F(FormsMorePictures, ToArchiveDialog)
{
    TToArchiveForm form(QStringLiteral("Архив"));
    Save(form.Form(), QStringLiteral("to-archive"));
}

TEST_F(FormsMorePictures, FieldAdditsDialog)
{
    TFieldAdditsForm form;
    // The main number is passed apart from the XML, which holds two more items: three phones in
    // all.
    form.Initialize(fakPhone, false, QStringLiteral("Телефоны"),
                    QStringLiteral("<Addits Notes=\"мобильный\">"
                                   "<Item Value=\"+7(912)345-67-89\" Notes=\"рабочий\"/>"
                                   "<Item Value=\"(343)222-33-44\" Notes=\"домашний\"/></Addits>"),
                    QStringLiteral("9123456789"), pfRussiaShort, QStringLiteral("Номер телефона"));
    Save(&form, QStringLiteral("field-addits"));
}
