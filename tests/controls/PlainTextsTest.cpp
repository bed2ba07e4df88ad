// Texts from outside (a guest's name, a note, a file name) in labels and
// tooltips are shown as written: "<img src=…>" is no picture and
// "<a href=…>" no link. And Qt's own texts speak the program's language.
#include "Screenshots.h"
#include "WidgetClicks.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/widgets/baApplication.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QToolTip>
#include <QTranslator>


namespace {

const QString kPlainHostile = QStringLiteral(
    "<img src=\"/usr/share/icons/hicolor/48x48/apps/x.png\"> <a href=\"http://example.com\">Иванов</a>");

} // namespace

TEST(PlainTexts, LabelsAndTooltipsShowMarkupAsWritten)
{
    QLabel label;
    label.setText(kPlainHostile);
    label.show();
    QApplication::processEvents();
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), kPlainHostile);

    // A label meant to show a link says so, and keeps it.
    QLabel link;
    link.setTextFormat(Qt::RichText);
    link.setText(QStringLiteral("<a href=\"#\">Подробнее</a>"));
    link.show();
    QApplication::processEvents();
    EXPECT_EQ(link.textFormat(), Qt::RichText);

    // The tooltip's own label, for a widget's tooltip as for one shown by code.
    label.setToolTip(kPlainHostile);
    const QPoint at(label.width() / 2, label.height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, label.mapToGlobal(at));
    QApplication::sendEvent(&label, &help);
    QLabel *tip = ShownToolTipLabel();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), kPlainHostile);
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    QToolTip::hideText();
    QToolTip::showText(label.mapToGlobal(at), kPlainHostile + QStringLiteral("\n2"), &label);
    tip = ShownToolTipLabel();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    QToolTip::hideText();
}

// Qt's translations make its context menus and dialogs Russian; without
// them (a missing folder) Qt stays English and nothing fails.
TEST(QtTranslations, QtsOwnTextsAreRussianWhenTheTranslationsAreThere)
{
    const QLocale locale;
    // The edits' context menu, as Qt translates it.
    const auto englishPaste = [] { return QLineEdit::tr("&Paste").remove(u'&'); };
    ASSERT_TRUE(englishPaste().contains(QStringLiteral("Paste")));
    EXPECT_FALSE(InstallQtTranslations(QStringLiteral("/nonexistent/translations")));
    EXPECT_TRUE(englishPaste().contains(QStringLiteral("Paste")));
    ASSERT_TRUE(InstallQtTranslations())
        << "Qt's translations are missing: scripts/install-deps.sh installs them";
    EXPECT_TRUE(englishPaste().contains(QStringLiteral("Вставить"))) << englishPaste().toStdString();
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // The rest of the tests run as they began.
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QLocale::setDefault(locale);
    EXPECT_TRUE(englishPaste().contains(QStringLiteral("Paste")));
}

// Qt's dialogs as the program shows them, with Qt's translations loaded,
// and the message boxes in their look: pictures only.
TEST(QtDialogsPictures, Pictures)
{
    const QLocale locale;
    ASSERT_TRUE(InstallQtTranslations());
    InstallSystemUI();
    QFileDialog files(nullptr, QStringLiteral("Выберите файл"), QDir::tempPath());
    files.setOption(QFileDialog::DontUseNativeDialog);
    SaveScreenshot(&files, QStringLiteral("qt-file-dialog"), QDir::tempPath());
    QColorDialog colors;
    colors.setOption(QColorDialog::DontUseNativeDialog);
    SaveScreenshot(&colors, QStringLiteral("qt-color-dialog"), QDir::tempPath());
    const struct {
        QMessageBox::Icon Icon;
        const char *Name;
    } boxes[] = {{QMessageBox::Warning, "message-box-warning"},
                 {QMessageBox::Critical, "message-box-error"},
                 {QMessageBox::Question, "message-box-question"},
                 {QMessageBox::Information, "message-box-information"}};
    for (const auto &b : boxes) {
        QMessageBox box(b.Icon, QStringLiteral("Tellomar"),
                        QStringLiteral("Сохранить изменения в карточке клиента «Смирнова Анна»?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setTextFormat(Qt::PlainText);
        CaptionMessageBoxButtons(box);
        StyleMessageBox(box);
        SaveScreenshot(&box, QString::fromLatin1(b.Name), QDir::tempPath());
    }
    SetSystemUIHandler(nullptr);
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QLocale::setDefault(locale);
}
