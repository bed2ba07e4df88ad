// Screenshots of the shell's look: the period dialog, an integer query, the
// calendar and a button of each shared painter. Saved as PNG to the folder
// named by TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs this under
// Xvfb at scale 1 and 2), else to a temporary folder; the paths are printed.
#include "ShellFixture.h"
#include "controls/baComEdit.h"
#include "controls/baStyledPainter.h"
#include "controls/baUserButtons.h"
#include "controls/baWrappedForm.h"
#include "shell/unDateForms.h"
#include "shell/unPopupForms.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class Screenshots : public ::testing::Test
{
protected:
    QString Save(QWidget *AWidget, const QString &AName)
    {
        QApplication::processEvents();
        const QPixmap pixmap = AWidget->grab();
        EXPECT_FALSE(pixmap.isNull()) << AName.toStdString();
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        const QString file =
            QDir(Folder()).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
        EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
        std::printf("screenshot: %s\n", qPrintable(file));
        // Something is drawn: more than one colour.
        const QImage image = pixmap.toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 2) << AName.toStdString();
        return file;
    }
    QString Folder()
    {
        const QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            return folder;
        }
        return m_temp.path();
    }
    GlobalFixture m_global;
    TestFolder m_temp;
};

} // namespace

TEST_F(Screenshots, PeriodDialog)
{
    TDatePeriodForm form("Выбор периода", {EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 15)});
    form.Mode()->SetSelectedValue(1);
    form.Show();
    Save(form.Form(), "period-dialog");
    form.Form()->close();
}

TEST_F(Screenshots, IntegerQuery)
{
    TStringForm form("Количество гостей", "Сколько гостей заселяется в номер?");
    form.Edit()->SetValue("2");
    form.AddFooterWithOKCancelButtons();
    form.Show();
    Save(form.Form(), "integer-query");
    form.Form()->close();
}

TEST_F(Screenshots, Calendar)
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

TEST_F(Screenshots, PainterButtons)
{
    QWidget page;
    page.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&page);
    for (const auto &[name, painter] : m_global.global().Painters()) {
        auto *button = new TUserWinButton(&page);
        const bool bar = name.contains("Bar") || name == "InfoPainter";
        button->SetCaption(bar ? name + ": длинная подпись информационной панели, которая "
                                        "переносится на следующую строку"
                               : name);
        button->SetImageIndex(bar ? -1 : 5);
        button->SetPainter(painter);
        if (bar) {
            button->SetOptions(boAutoHeight);
            button->setFixedWidth(320);
        } else {
            button->SetOptions(boAutoWidth | boAutoHeight);
        }
        button->AdjustButtonSize();
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    page.show();
    page.adjustSize();
    Save(&page, "painters");
}
