// The body editor of messages: the formats offered, switching between them
// (the content carried over as text), the HTML views, macros filled in each
// format, and pictures of every format.
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "documents/unRichEditUtils.h"
#include "engine/tables/unMacros.h"
#include "forms/messaging/unRichEditSubForm.h"
#include "forms/messaging/unRichViewSubForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// The tests drive the message body editor through its setters, getters and child widgets, without
// a user. Initialize receives the set of formats to offer, SetMode picks one, and SetAsHTMLCode
// then puts content into whichever format is current, so mode comes before content. GetAsHTMLCode
// reads that content back in the current format, while GetAsTextSource and GetAsTextPreparedHTML
// give the stored form and the ready HTML where the format has them. Each test builds its own
// editors, so no state passes between tests.
TTextModes RichEditAllModes()
{
    return TextModes({tmPlain, tmHTMLCode, tmRTF, tmHTMLFromFile, tmRichView});
}

// Reads the captions in combo box order, so a comparison with a list checks both which formats are
// offered and how they are ordered.
QStringList RichEditModeItems(const TRichEditSubForm &AEditor)
{
    QStringList items;
    for (int i = 0; i < AEditor.cbMode->count(); ++i)
        items << AEditor.cbMode->itemText(i);
    return items;
}

} // namespace

TEST(RichEditSubForm, TheFormatsOfferedAndThePanelOfPlainTextAlone)
{
    TRichEditSubForm plain;
    plain.Initialize(TextModes({tmPlain}));
    // With one format there is nothing to choose, so the panel is hidden. The checks use isHidden
    // because the form is never shown here: isVisible would be false for every child, while
    // isHidden tells which ones were hidden explicitly.
    EXPECT_TRUE(plain.pn1->isHidden());
    EXPECT_EQ(plain.GetMode(), tmPlain);
    EXPECT_FALSE(plain.mm1->isHidden());

    TRichEditSubForm all;
    all.Initialize(RichEditAllModes());
    EXPECT_FALSE(all.pn1->isHidden());
    EXPECT_EQ(RichEditModeItems(all),
              (QStringList{QStringLiteral("Простой текст"), QStringLiteral("HTML"), QStringLiteral("RTF"),
                           QStringLiteral("Файл MS Word или LibreOffice Writer"),
                           QStringLiteral("Текст с форматированием")}));
    TRichEditSubForm some;
    // The set names tmRichView before tmHTMLCode, yet HTML is listed first below: the editor keeps
    // its own order. The first format offered is also the one it starts in.
    some.Initialize(TextModes({tmRichView, tmHTMLCode}));
    EXPECT_EQ(RichEditModeItems(some),
              (QStringList{QStringLiteral("HTML"), QStringLiteral("Текст с форматированием")}));
    EXPECT_EQ(some.GetMode(), tmHTMLCode);
    EXPECT_FALSE(some.pnHTML->isHidden());
}

TEST(RichEditSubForm, SwitchingFormatsCarriesTheContentAsText)
{
    TRichEditSubForm editor;
    editor.Initialize(RichEditAllModes());
    editor.SetMode(tmHTMLCode);
    const QString code = QStringLiteral("<p>Добро <b>пожаловать</b></p>");
    // The text goes to the current format, so SetMode has to come first.
    editor.SetAsHTMLCode(code);
    editor.SetMode(tmPlain);
    // Nothing is rendered or stripped on the way to plain text: the tags stay in the content as
    // ordinary characters, and the same string comes back from the getter and from the memo.
    EXPECT_EQ(editor.GetAsHTMLCode(), code);
    EXPECT_EQ(editor.mm1->toPlainText(), code);
    // Plain text has neither a stored source nor prepared HTML, so both are empty although the
    // content is not.
    EXPECT_EQ(editor.GetAsTextSource(), QString());
    EXPECT_EQ(editor.GetAsTextPreparedHTML(), QString());

    // The sample holds what RTF has to escape: braces, a backslash, a line break and Cyrillic
    // letters.
    const QString text = QStringLiteral("Строка {A}\nи \\ {B}");
    editor.SetAsHTMLCode(text);
    editor.SetMode(tmRTF);
    EXPECT_FALSE(editor.re1->isHidden());
    EXPECT_TRUE(editor.mm1->isHidden());
    // In RTF both getters return the RTF code itself. The readable text is what re1 gives back,
    // and it must equal the text before the switch, which proves that the escaping loses nothing.
    EXPECT_EQ(editor.GetAsTextSource(), PlainTextToRTF(text));
    EXPECT_EQ(editor.GetAsHTMLCode(), PlainTextToRTF(text));
    EXPECT_EQ(editor.re1->PlainText(), QStringLiteral("Строка {A}\nи \\ {B}"));
    // "{A}" and the line break after it become "\{A\}\par": without the backslashes the braces
    // would open and close an RTF group.
    EXPECT_TRUE(PlainTextToRTF(text).contains(QStringLiteral("\\{A\\}\\par")));
    EXPECT_TRUE(PlainTextToRTF(text).contains(QStringLiteral("\\u1057?")));

    editor.SetMode(tmPlain);
    // Fresh text is set here so that the next switch starts from known plain text and not from RTF
    // code.
    editor.SetAsHTMLCode(QStringLiteral("Первая\nвторая"));
    editor.SetMode(tmRichView);
    // An assertion, not an expectation, because the subform is dereferenced further down.
    ASSERT_NE(editor.RichViewSubForm(), nullptr);
    EXPECT_EQ(editor.GetAsHTMLCode(), QStringLiteral("Первая\nвторая"));
    // Formatted text has three forms at once: plain text from GetAsHTMLCode, the stored source,
    // and the prepared HTML. In plain mode the last two were empty.
    EXPECT_FALSE(editor.GetAsTextSource().isEmpty());
    EXPECT_TRUE(editor.GetAsTextPreparedHTML().contains(QStringLiteral("Первая")));
    // Its previews are offered, since HTML code is among the formats.
    EXPECT_FALSE(editor.RichViewSubForm()->HTMLPreviewButton()->isHidden());
    EXPECT_EQ(editor.cbMode->currentText(), QStringLiteral("Текст с форматированием"));
}

TEST(RichEditSubForm, TheHTMLTabsShowTheCodeTheViewOrBoth)
{
    TRichEditSubForm editor;
    editor.Initialize(RichEditAllModes());
    editor.resize(800, 500);
    editor.SetMode(tmHTMLCode);
    editor.SetAsHTMLCode(QStringLiteral("<h1>Заголовок</h1>"));
    // No browser exists while only the code tab has been used, so callers must expect null until a
    // tab with the view is chosen.
    EXPECT_EQ(editor.HTMLWebBrowser(), nullptr);
    // Tab 0 is the code, 1 the view and 2 both. RealMode tells these apart, while GetMode stays
    // tmHTMLCode.
    editor.tcHTML->setCurrentIndex(2);
    EXPECT_EQ(editor.RealMode(), TRichEditSubForm::rtmHTMLBoth);
    ASSERT_NE(editor.HTMLWebBrowser(), nullptr);
    EXPECT_FALSE(editor.HTMLEditor()->isHidden());
    EXPECT_FALSE(editor.HTMLWebBrowser()->isHidden());
    // The browser returns the heading without its tags, so the code was rendered and not just
    // copied.
    EXPECT_EQ(editor.HTMLWebBrowser()->toPlainText(), QStringLiteral("Заголовок"));
    // A change of the code restarts the live view's timer.
    editor.HTMLEditor()->setPlainText(QStringLiteral("<p>Новый</p>"));
    EXPECT_TRUE(editor.tmHTML->isActive());
    // The timer is stopped so that the call below is the only refresh and the test need not wait
    // for the interval.
    editor.tmHTML->stop();
    // QTimer::timeout is a private signal and cannot be emitted from outside the class, so it is
    // invoked by name. The view is already refreshed when the call returns.
    QMetaObject::invokeMethod(editor.tmHTML, "timeout");
    EXPECT_EQ(editor.HTMLWebBrowser()->toPlainText(), QStringLiteral("Новый"));
    editor.tcHTML->setCurrentIndex(1);
    // The view tab only hides the code editor. Its text stays the content, as the getter below
    // shows.
    EXPECT_TRUE(editor.HTMLEditor()->isHidden());
    EXPECT_EQ(editor.GetMode(), tmHTMLCode);
    EXPECT_EQ(editor.GetAsHTMLCode(), QStringLiteral("<p>Новый</p>"));
}

TEST(RichEditSubForm, MacrosAreFilledInEveryFormat)
{
    TMacros macros(mtHTML, mfmAll);
    // The angle brackets in the value make the formats differ: plain text must keep "<Б>", HTML
    // must turn it into "&lt;Б&gt;".
    macros.Add(QStringLiteral("DESTNAME"), QStringLiteral("Анна <Б>"));
    struct Case {
        TTextMode Mode;
        QString Text;
        QString Expected;
    };
    const QList<Case> cases{
        {tmPlain, QStringLiteral("Здравствуйте, {DESTNAME}!"), QStringLiteral("Здравствуйте, Анна <Б>!")},
        // HTML takes values as text, escaped: a name is no markup.
        {tmHTMLCode, QStringLiteral("<p>{DESTNAME}</p>"), QStringLiteral("<p>Анна &lt;Б&gt;</p>")},
        {tmRichView, QStringLiteral("Гость {DESTNAME}"), QStringLiteral("Гость Анна <Б>")},
    };
    for (const Case &c : cases) {
        TRichEditSubForm editor;
        editor.Initialize(RichEditAllModes());
        editor.SetMode(c.Mode);
        editor.SetAsHTMLCode(c.Text);
        int changes = 0;
        // The handler is set after the content, so the counter covers ReplaceMacros alone.
        editor.SetOnDataChanged([&] { ++changes; });
        editor.ReplaceMacros(&macros);
        // The mode is printed on failure, since all the cases share this line.
        EXPECT_EQ(editor.GetAsHTMLCode(), c.Expected) << int(c.Mode);
        // At least one report is required. How many a replacement makes is left open, as a format
        // may change its document in several steps.
        EXPECT_GE(changes, 1);
    }
    // The documents format fills its converted text.
    TRichEditSubForm editor;
    editor.Initialize(RichEditAllModes());
    // The content is given directly as HTML, so no document file has to be converted for this
    // check.
    editor.SetMode(tmHTMLFromFile);
    editor.SetAsHTMLCode(QStringLiteral("<p>{DESTNAME}</p>"));
    editor.ReplaceMacros(&macros);
    EXPECT_EQ(editor.GetAsHTMLCode(), QStringLiteral("<p>Анна &lt;Б&gt;</p>"));
}

TEST(RichEditSubForm, UserChangesAreReportedAndProgramChangesAreNot)
{
    TRichEditSubForm editor;
    editor.Initialize(RichEditAllModes());
    int changes = 0;
    // The handler is set before any content, so loading text and both switches below run under the
    // counter and must leave it at 0.
    editor.SetOnDataChanged([&] { ++changes; });
    editor.SetAsHTMLCode(QStringLiteral("x"));
    editor.SetMode(tmHTMLCode);
    editor.SetMode(tmRichView);
    EXPECT_EQ(changes, 0);
    // Text inserted straight into the inner widget bypasses the editor's own setters and so counts
    // as a user's change: one insertion, one report.
    editor.RichViewSubForm()->Editor()->insertPlainText(QStringLiteral("y"));
    EXPECT_EQ(changes, 1);
    // This switch adds nothing either: the count goes from 1 to 2 only because of the "z" inserted
    // next.
    editor.SetMode(tmPlain);
    editor.mm1->insertPlainText(QStringLiteral("z"));
    EXPECT_EQ(changes, 2);
}

TEST(MessageEditorsPictures, BodyEditorInEachFormat)
{
    struct Shot {
        TTextMode Mode;
        // Index for tcHTML, used only when Mode is tmHTMLCode; the other shots leave it at 0.
        int Tab;
        const char *Name;
        QString Text;
    };
    const QString html = QStringLiteral(
        "<h2>Подтверждение бронирования</h2><p>Здравствуйте, {DESTNAME}!</p>"
        "<p>Ждём вас <b>{ORDER.DATEFROM}</b> в номере <i>{ORDER.ROOM}</i>.</p>");
    const QList<Shot> shots{
        {tmPlain, 0, "body-editor-plain", QStringLiteral("Здравствуйте, {DESTNAME}!\nЖдём вас {ORDER.DATEFROM}.")},
        {tmHTMLCode, 0, "body-editor-html-code", html},
        {tmHTMLCode, 1, "body-editor-html-view", html},
        {tmHTMLCode, 2, "body-editor-html-both", html},
        {tmRTF, 0, "body-editor-rtf", QStringLiteral("Здравствуйте, {DESTNAME}!\nЖдём вас {ORDER.DATEFROM}.")},
        {tmHTMLFromFile, 0, "body-editor-document", html},
        {tmRichView, 0, "body-editor-formatted", QStringLiteral("Здравствуйте, {DESTNAME}!\nЖдём вас.")},
    };
    TestFolder dir;
    for (const Shot &s : shots) {
        TRichEditSubForm editor;
        editor.resize(760, 420);
        editor.Initialize(RichEditAllModes());
        // The form is really shown here, unlike in the other tests, so that its layout is applied
        // before the picture.
        editor.show();
        editor.SetMode(s.Mode);
        if (s.Mode == tmHTMLCode)
            editor.tcHTML->setCurrentIndex(s.Tab);
        // Content follows the mode and the tab, because it is stored in the format that is current
        // at that moment.
        editor.SetAsHTMLCode(s.Text);
        // Lets pending layout and paint events run, otherwise the picture could catch a
        // half-arranged form.
        QApplication::processEvents();
        SaveScreenshot(&editor, QString::fromLatin1(s.Name), dir.path());
    }
}
