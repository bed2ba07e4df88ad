/*
 * Checks the shell helpers against a replaced shell call, and the message boxes by driving real
 * modal ones. FakeShell hands its result code to ExecuteFile, OpenDocument and SendMailTo and
 * keeps what they passed for comparison. A message box blocks its caller, so those tests first
 * queue a zero timer that fires inside the box's own event loop, inspects the box and clicks a
 * button to let the call return. The system UI handler, the shell hook and the override cursor are
 * global, so a test that installs them also has to put them back.
 */
#include "base/process/cuExceptions.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/umProgramIcons.h"
#include "controls/widgets/baShellUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The installed lambda captures this, so the object must stay at its address and outlive each
// shell call. Result is read when the call happens, not when the fake is built, so a test may
// change it between calls.
struct FakeShell {
    int Result;
    QString File, Params;
    // Keeps the arrow shape if no override cursor is active during the shell call, so a missing
    // wait cursor shows up as a mismatch.
    Qt::CursorShape CursorDuringCall = Qt::ArrowCursor;
    explicit FakeShell(int AResult) : Result(AResult)
    {
        InstallSystemUI();
        SetShellExecute([this](const QString &AFile, const QString &AParams, const QString &) {
            File = AFile;
            Params = AParams;
            // overrideCursor() gives null when no override is set, so the shape may only be read
            // after this check.
            if (const QCursor *c = QGuiApplication::overrideCursor())
                CursorDuringCall = c->shape();
            return Result;
        });
    }
    ~FakeShell()
    {
        // Drops the lambda before the members it writes to are destroyed.
        SetShellExecute({});
        SetSystemUIHandler(nullptr);
    }
};

// Returns the message of the exception ACall throws, or an empty string when it returns normally,
// so success and failure fit one table column. Exceptions not derived from Exception pass through
// to the test.
QString ShellUtilsErrorOf(const std::function<void()> &ACall)
{
    try {
        ACall();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(ShellUtils, ExecuteFileErrors)
{
    struct Case {
        int result;
        const char *file, *error;
    };
    // Codes above 32 mean success, so 42 expects no message. Code 2 names the file, 3 and 5 both
    // name the path, and 31 falls back to a general text with the code and the file in it.
    const Case cases[] = {
        {42, "/tmp/a.pdf", ""},
        {2, "/tmp/a.pdf", "Файл не найден: /tmp/a.pdf"},
        {5, "/tmp/dir/", "Путь не найден: /tmp/dir/"},
        {3, "/tmp/x/a.pdf", "Путь не найден: /tmp/x/a.pdf"},
        {31, "/tmp/a.xyz", "ShellExecute error (31) to launch \"/tmp/a.xyz\""},
    };
    for (const Case &c : cases) {
        // A new fake for each row, so Params and the recorded cursor cannot be left over from the
        // row before.
        FakeShell shell(c.result);
        EXPECT_EQ(ShellUtilsErrorOf([&] { ExecuteFile(c.file, "-p 1"); }), QString::fromUtf8(c.error));
        EXPECT_EQ(shell.Params, "-p 1");
        EXPECT_EQ(shell.CursorDuringCall, Qt::WaitCursor);
        // The wait cursor has to be gone after a throw as well, not just after a normal return.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        int result = 0;
        // With the fourth argument false, failure comes back as the return value instead of an
        // exception, and the raw code arrives through the pointer: 31 gives false and 31, 42 gives
        // true and 42.
        EXPECT_EQ(ExecuteFile(c.file, {}, "open", false, &result), c.result > 32);
        EXPECT_EQ(result, c.result);
    }
}

TEST(ShellUtils, OpenDocumentAndMail)
{
    // Zero is a failure too. OpenDocument reports it by throwing, SendMailTo by returning false.
    FakeShell shell(0);
    EXPECT_EQ(ShellUtilsErrorOf([] { OpenDocument("/tmp/a.odt"); }),
              "ShellExecute error (0) to open \"/tmp/a.odt\"");
    EXPECT_FALSE(SendMailTo("a@b.cd"));
    EXPECT_EQ(shell.File, "mailto:a@b.cd");
    // 33 is the lowest code that counts as success.
    shell.Result = 33;
    EXPECT_TRUE(OpenDocument("https://example.com"));
    EXPECT_TRUE(SendMailTo("a@b.cd"));
}

TEST(ShellUtils, MessageBoxFlags)
{
    // One number carries the button set, the icon and the default button, so each helper has to
    // pick out its own part and ignore the rest.
    EXPECT_EQ(MessageBoxButtons(MB_YESNOCANCEL | MB_ICONWARNING),
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(MessageBoxIcon(MB_YESNOCANCEL | MB_ICONWARNING), QMessageBox::Warning);
    EXPECT_EQ(MessageBoxIcon(64), QMessageBox::Information);
    // The default flag counts positions within the button set: the second of Yes and No is No, the
    // third of Yes, No and Cancel is Cancel.
    EXPECT_EQ(MessageBoxDefaultButton(MB_YESNO | MB_DEFBUTTON2), QMessageBox::No);
    EXPECT_EQ(MessageBoxDefaultButton(MB_YESNOCANCEL | MB_DEFBUTTON3), QMessageBox::Cancel);
    EXPECT_EQ(MessageBoxDefaultButton(MB_OK), QMessageBox::Ok);
    EXPECT_EQ(MessageBoxResult(QMessageBox::Yes), IDYES);
    EXPECT_EQ(MessageBoxResult(QMessageBox::No), IDNO);
    // Having no button at all counts as cancelling, so a caller cannot take it for a yes.
    EXPECT_EQ(MessageBoxResult(QMessageBox::NoButton), IDCANCEL);
}

// The boxes speak the program's language: Russian captions on the standard
// buttons, not the toolkit's English ones.
TEST(ShellUtils, MessageBoxButtonsAreCaptionedInRussian)
{
    InstallSystemUI();
    QStringList captions;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The mnemonic ampersands are removed so that only the words are compared.
        for (QAbstractButton *button : box->buttons())
            captions << button->text().remove(u'&');
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Сохранить?"), QStringLiteral("Вопрос"),
                             MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    // The order of the buttons depends on the platform's layout, so the captions are sorted before
    // comparing.
    captions.sort();
    EXPECT_EQ(captions.join(u',').toStdString(), "Да,Нет,Отмена");
    SetSystemUIHandler(nullptr);
}

// A message often carries text from outside (a guest's name, a server's
// answer, a file name): it is shown as written, never read as markup.
TEST(ShellUtils, MessageBoxShowsOutsideTextAsWritten)
{
    InstallSystemUI();
    const QString text = QStringLiteral("<b>Иванов</b> <a href=\"x\">ссылка</a>");
    // Starts as a value other than PlainText, so the check below cannot pass unless the callback
    // has run.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowMessageBox(text, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(format, Qt::PlainText);
    // The box ends the sentence with a full stop; the rest is as given.
    EXPECT_EQ(shown.toStdString(), QString(text + u'.').toStdString());
    SetSystemUIHandler(nullptr);
}

// Override cursors form a stack: each begin pushes a shape and each end pops one. After two begins
// it takes two ends before the override is gone.
TEST(ShellUtils, WaitCursorShowsAsOverrideCursor)
{
    InstallSystemUI();
    BeginWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    BeginWaitCursor(Qt::BusyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EndWaitCursor();
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetSystemUIHandler(nullptr);
}

// The boxes look like the program's windows: each kind shows the drawing of
// the program's own icons for it (not the style's grey bitmaps), on the
// light colour of the windows' content.
TEST(ShellUtils, MessageBoxesShowTheProgramsOwnIcons)
{
    InstallSystemUI();
    const struct {
        int Flag;
        int Icon;
    } cases[] = {{MB_ICONINFORMATION, 0}, {MB_ICONWARNING, 1}, {MB_ICONERROR, 2}, {MB_ICONQUESTION, 3}};
    for (const auto &c : cases) {
        QImage shown;
        QPalette::ColorRole role = QPalette::NoRole;
        bool filled = false;
        bool whole = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The text is shown whole, on one line or wrapped.
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            // The lookup depends on the object name Qt gives the text label inside QMessageBox.
            ASSERT_NE(label, nullptr);
            // Wrapped text needs a label at least as high as heightForWidth asks for; a single
            // line needs an inner width that holds the advance of the full text.
            whole = label->wordWrap()
                        ? label->height() >= label->heightForWidth(label->width())
                        : label->contentsRect().width() >=
                              label->fontMetrics().horizontalAdvance(label->text());
            shown = box->iconPixmap().toImage();
            role = box->backgroundRole();
            filled = box->autoFillBackground();
            box->button(QMessageBox::Ok)->click();
        });
        ShowMessageBox(QStringLiteral("Сохранить изменения в карточке клиента «Смирнова Анна»"),
                       QStringLiteral("Tellomar"), MB_OK | c.Flag);
        const QIcon own(ProgramIconFile(pis32, c.Icon));
        ASSERT_FALSE(own.isNull()) << c.Icon;
        // Rendered at the pixel ratio of the shown image, because on a scaled screen a 48 by 48
        // icon has more real pixels and the two sizes would differ.
        const QImage expected = own.pixmap(QSize(48, 48), shown.devicePixelRatio()).toImage();
        EXPECT_FALSE(shown.isNull()) << c.Icon;
        // QImage treats images of different formats as unequal, so both are brought to one format
        // first.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32))
            << c.Icon;
        EXPECT_EQ(role, QPalette::Base) << c.Icon;
        EXPECT_TRUE(filled) << c.Icon;
        EXPECT_TRUE(whole) << c.Icon;
    }
    SetSystemUIHandler(nullptr);
}
