// The about and what's-new pages: the what's-new text's paragraphs, bullets
// and links, the about page's rows with and without web links and the
// re-branding folder.
#include "../shell/ShellFixture.h"
#include "base/process/cuApplicationSession.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/layout/baWrapper.h"
#include "forms/sheets/unAboutSheetSubForm.h"
#include "shell/unFieldRows.h"
#include "shell/unWebLinks.h"

#include <QDir>
#include <QFile>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace
{

// Checks the two pages from parsed text to finished controls. The WhatsNewTest cases need no form:
// they feed lines to WhatsNewParagraphs and look at the runs, link targets and HTML that come out.
// The AboutSheetsTest cases build real pages over the fixture's folder, which stands in for the
// program's own, and change the folder or the web link setting to see what the page shows.
TEST(WhatsNewTest, ADashLineWithAnEMailBecomesABulletWithAMailLink)
{
    const QList<TWhatsNewParagraph> paragraphs =
        WhatsNewParagraphs({QStringLiteral("- Пишите на help@tellomar.ru, ответим.")});
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_TRUE(paragraphs[0].Bullet);
    ASSERT_EQ(paragraphs[0].Runs.size(), 3);
    // The dash is gone from the text, but the space before the address stays in the run.
    EXPECT_EQ(paragraphs[0].Runs[0], (TWhatsNewRun{"Пишите на ", {}, false}));
    EXPECT_EQ(paragraphs[0].Runs[1].Link, "help@tellomar.ru");
    // The comma ends the address, so it opens the next run and isn't part of the link.
    EXPECT_EQ(paragraphs[0].Runs[2].Text, ", ответим.");
    EXPECT_EQ(WhatsNewLinkTarget(paragraphs[0].Runs[1].Link), "mailto:help@tellomar.ru");
    EXPECT_EQ(WhatsNewLinkTarget(QStringLiteral("https://tellomar.ru")), "https://tellomar.ru");
}

TEST(WhatsNewTest, PlainLinesRunOnUntilAnEmptyLineAHeadingOrABullet)
{
    const QList<TWhatsNewParagraph> paragraphs = WhatsNewParagraphs(
        {QStringLiteral("Версия 8.39"), QStringLiteral("Первая строка"),
         QStringLiteral("вторая строка https://tellomar.ru/news"), QString(),
         QStringLiteral("После пустой"), QStringLiteral("- пункт"), QStringLiteral("продолжение")});
    // Seven lines make five paragraphs: the heading, two joined lines, the empty line, the line
    // after it, and the bullet with its continuation.
    ASSERT_EQ(paragraphs.size(), 5);
    EXPECT_TRUE(paragraphs[0].Runs[0].Head);
    EXPECT_EQ(paragraphs[1].Runs[0].Text, "Первая строка");
    EXPECT_EQ(paragraphs[1].Runs.last().Link, "https://tellomar.ru/news");
    // An empty line is kept as a paragraph of its own with no runs.
    EXPECT_TRUE(paragraphs[2].Runs.isEmpty());
    EXPECT_FALSE(paragraphs[3].Bullet);
    EXPECT_TRUE(paragraphs[4].Bullet);
    EXPECT_EQ(paragraphs[4].Runs.last().Text, "продолжение");
    const QString html = WhatsNewHtml(paragraphs, "#000000", "#808080", "#0067bc");
    // The HTML holds a link's number, not its address; the page turns the number back into the
    // address on a click.
    EXPECT_TRUE(html.contains("<a href=\"link:0\""));
    EXPECT_TRUE(html.contains("<li>"));
}

// Both settings are global to the process. The web link flag is saved by its initialiser before a
// test can change it, and the destructor puts it back and clears the program folder while the
// fixture's folder still exists.
struct AboutSheetsTest : ::testing::Test {
    GlobalFixture global;
    bool savedLinks = ApplicationSession()->ShowWebLinks();
    AboutSheetsTest() { SetAboutProgramFolder(global.folder().path()); }
    ~AboutSheetsTest() override
    {
        SetAboutProgramFolder({});
        ApplicationSession()->SetShowWebLinks(savedLinks);
    }
    static int Hyperlinks(TWrapper *AWrapper)
    {
        int count = 0;
        // Looks at direct children only; the cast gives null for labels and other kinds, which are
        // skipped.
        for (int i = 0; i < AWrapper->SubCount(); ++i)
            if (dynamic_cast<THyperlinkWrap *>(AWrapper->GetSub(i)))
                ++count;
        return count;
    }
};

TEST_F(AboutSheetsTest, TheRebrandingFolderDropsItsLinkAndNoWebLinksLeaveTheEssentials)
{
    const QList<TAboutLink> all = AboutPageLinks(true, false, QStringLiteral("hotel7"));
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[3].Address, MakerServiceSettings().RebrandingURL);
    EXPECT_EQ(all[5].Address, MakerServiceSettings().OnlineURL + "hotel7");
    // Two fewer than the six above: the re-branding link goes with the second argument, the online
    // one with the empty third.
    EXPECT_EQ(AboutPageLinks(true, true, {}).size(), 4);
    EXPECT_TRUE(AboutPageLinks(false, false, QStringLiteral("hotel7")).isEmpty());

    ApplicationSession()->SetMachineID(QStringLiteral("AB12CD"));
    ApplicationSession()->SetShowWebLinks(true);
    TAboutSheetSubForm page;
    page.SetFormShowing(true);
    EXPECT_EQ(Hyperlinks(page.Wrapper()), 5);
    // Made after the first count, so the drop from 5 to 4 comes from this folder alone; Build has
    // to run again to notice it.
    ASSERT_TRUE(QDir(global.folder().path()).mkdir(QStringLiteral("Vantor")));
    page.Build();
    EXPECT_EQ(Hyperlinks(page.Wrapper()), 4);

    ApplicationSession()->SetShowWebLinks(false);
    page.Build();
    EXPECT_EQ(Hyperlinks(page.Wrapper()), 0);
    // The title, the version, two spaces and the identifier.
    EXPECT_EQ(page.Wrapper()->SubCount(), 5);
    auto *id = dynamic_cast<TLabelWrap *>(page.Wrapper()->GetSub(4));
    // Stops the test here, as the next line reads through the pointer.
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->LabelCaption(), "Идентификатор компьютера: AB12CD");
}

TEST_F(AboutSheetsTest, TheWhatsNewPageShowsTheFileBesideTheProgram)
{
    QFile file(global.folder().path() + QStringLiteral("/WhatsNew.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Версия 8.39\r\n- Новое: см. https://tellomar.ru/news\r\n").toUtf8());
    // The file must be complete before the page is constructed, since the test makes no later call
    // to load it.
    file.close();
    TWhatsNewSheetSubForm page;
    // The heading and the bullet: neither the CR LF endings nor the final line break adds a
    // paragraph.
    ASSERT_EQ(page.Paragraphs().size(), 2);
    EXPECT_TRUE(page.Browser()->toPlainText().contains("Версия 8.39"));
    QString opened;
    page.OnOpenLink = [&](const QString &ATarget) { opened = ATarget; };
    // Emits the browser's signal directly in place of a mouse click; number 0 is the first link in
    // the text.
    Q_EMIT page.Browser()->anchorClicked(QUrl(QStringLiteral("link:0")));
    EXPECT_EQ(opened, "https://tellomar.ru/news");
}

} // namespace
