// Screenshots of the shell's look: the period dialog, an integer query, the
// calendar, a button of each shared painter and service badges. Saved as PNG
// to the folder named by TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs
// this under Xvfb at scale 1 and 2), else to a temporary folder; the paths
// are printed.
#include "ScreenshotSaver.h"
#include "ShellFixture.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baComEdit.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "controls/layout/baWrappedForm.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unDateForms.h"
#include "shell/unPopupForms.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>


namespace {

// Each test builds one window or sheet with fixed contents, shows it and hands it to Save, which
// passes it on to the saver under the picture's name. The shared painters and image lists that the
// later tests draw come from m_global. It is declared before m_saver, so it is constructed first
// and destroyed last. The tests make no checks of their own on the look: their result is the saved
// picture.
class ShellPictures : public ::testing::Test
{
protected:
    QString Save(QWidget *AWidget, const QString &AName) { return m_saver.Save(AWidget, AName); }
    GlobalFixture m_global;
    ScreenshotSaver m_saver;
};

} // namespace

TEST_F(ShellPictures, PeriodDialog)
{
    // The period is fixed rather than counted from today, so the dates picked in the picture do
    // not depend on the day of the run.
    TDatePeriodForm form("Выбор периода", {EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 15)});
    form.Mode()->SetSelectedValue(1);
    form.Show();
    Save(form.Form(), "period-dialog");
    form.Form()->close();
}

TEST_F(ShellPictures, IntegerQuery)
{
    TStringForm form("Количество гостей", "Сколько гостей заселяется в номер?");
    form.Edit()->SetValue("2");
    form.AddFooterWithOKCancelButtons();
    form.Show();
    Save(form.Form(), "integer-query");
    form.Form()->close();
}

TEST_F(ShellPictures, Calendar)
{
    QWidget window;
    auto *edit = new TComEdit(&window);
    SetupDateEdit(edit);
    window.show();
    auto *popup = new TCalendarPopupForm(edit, QDate(2024, 3, 15));
    popup->Popup(0, 0);
    Save(popup, "calendar");
    popup->close();
}

TEST_F(ShellPictures, PainterButtons)
{
    // One button of each shared painter, one below the other.
    QWidget page;
    page.setAutoFillBackground(true);
    // y is the top of the next button and width the widest row so far. Both grow in the loop, and
    // the page gets its size from them after the last button.
    int y = 8, width = 0;
    for (const auto &[name, painter] : m_global.global().Painters()) {
        auto *button = new TUserWinButton(&page);
        // Painters for information bars are told by name. They get a long caption and no image,
        // the others just their name and image 5.
        const bool bar = name.contains("Bar") || name == "InfoPainter";
        button->SetCaption(bar ? name + ": длинная подпись информационной панели, которая "
                                        "переносится на следующую строку"
                               : name);
        button->SetImageIndex(bar ? -1 : 5);
        button->SetPainter(painter);
        if (bar) {
            // A bar keeps the width of 360 and adjusts only its height, so the long caption has to
            // wrap. The other buttons adjust both sides to their caption.
            button->resize(360, 20);
            button->SetOptions(boAutoHeight);
        } else {
            button->SetOptions(boAutoWidth | boAutoHeight);
        }
        // The size must be settled here, because the next lines read height() and width() to place
        // the following button and to widen the page.
        button->AdjustButtonSize();
        button->move(8, y);
        y += button->height() + 8;
        width = qMax(width, button->width() + 16);
    }
    page.resize(width, y);
    page.show();
    Save(&page, "painters");
}

TEST_F(ShellPictures, IconSheets)
{
    // Every built-in icon of the small and the two large lists, in index order.
    for (const auto &[name, list] :
         {std::pair{QStringLiteral("icons16"), m_global.global().iml16()},
          std::pair{QStringLiteral("icons40"), m_global.global().iml40()},
          std::pair{QStringLiteral("icons40new"), m_global.global().iml40New()}}) {
        // The counts are written by hand and must follow the lists: an icon added beyond them
        // would not get into the picture.
        const int count = name == "icons16" ? 217 : 101;
        const int cell = list->Width() + 4, columns = 20;
        QWidget sheet;
        // The row count is rounded up so that a partly filled last row still fits: 217 icons give
        // (217 + 19) / 20 = 11 rows, 101 icons give 6.
        sheet.setFixedSize(columns * cell, (count + columns - 1) / columns * cell);
        sheet.setAutoFillBackground(true);
        sheet.show();
        // The pixmap is made in device pixels and then told its ratio, so the drawing below can
        // use logical coordinates and stays sharp at scale 2.
        QPixmap pixmap(sheet.size() * sheet.devicePixelRatioF());
        pixmap.setDevicePixelRatio(sheet.devicePixelRatioF());
        pixmap.fill(Qt::white);
        {
            // The inner block ends the painter before the pixmap is given to the label.
            QPainter painter(&pixmap);
            for (int i = 0; i < count; ++i)
                list->Draw(painter, i % columns * cell + 2, i / columns * cell + 2, i);
        }
        auto *label = new QLabel(&sheet);
        label->setPixmap(pixmap);
        label->resize(sheet.size());
        // A child added to a window that is already visible stays hidden until it is shown itself.
        label->show();
        Save(&sheet, name);
    }
}

TEST_F(ShellPictures, ServiceBadges)
{
    // Badges of services as the shared 16-pixel list holds them, drawn at
    // their size and four times enlarged.
    const std::pair<const char *, TColor> signs[] = {
        {"B", clYellow}, {"W", clNavy}, {"СП", clRed}, {"Z", RGBToColor(128, 128, 128)},
        {"ТВ", clLime},  {"b", clYellow}};
    TImageList *list = m_global.global().iml16();
    QList<int> indexes;
    for (const auto &[sign, color] : signs)
        indexes << TServicesTable::GetImageIndexEx({}, false, color, QString::fromUtf8(sign), false);
    QWidget sheet;
    // The width follows the number of badges, 6 * 72 = 432, so the indexes are collected before
    // the sheet is sized.
    sheet.setFixedSize(int(indexes.size()) * 72, 92);
    sheet.show();
    QPixmap pixmap(sheet.size() * sheet.devicePixelRatioF());
    pixmap.setDevicePixelRatio(sheet.devicePixelRatioF());
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        for (int i = 0; i < indexes.size(); ++i) {
            // Both sizes are centred in a column 72 wide: 28 + 16 + 28 for the small badge, 4 + 64
            // + 4 for the enlarged one. The large one starts at 24, below the small one, and ends
            // at 88 of the 92 pixels.
            list->Draw(painter, i * 72 + 28, 4, indexes[i]);
            painter.drawImage(QRect(i * 72 + 4, 24, 64, 64), list->Image(indexes[i]));
        }
    }
    auto *label = new QLabel(&sheet);
    label->setPixmap(pixmap);
    label->resize(sheet.size());
    label->show();
    Save(&sheet, "service-badges");
}
