// E-mail over SMTP against a real aiosmtpd server on 127.0.0.1: addresses,
// body kinds, encoded subjects, attachments, plain / STARTTLS / implicit TLS,
// logins, and certificates of a test CA (another CA's refused).
#include "SmtpTestServer.h"
#include "base/net/cuWeb.h"
#include "messaging/unEmailThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

// Sends letters through TEmailThread to a local SMTP server and checks the result (1 for sent, 2
// for failed), the letter as the server parsed it, and the journal. A typical test starts a server
// in one mode, gives a thread the account built by Account for that port, sends, and reads the
// letters by number from 1. The fixture changes static settings of TWeb and TEmailThread in SetUp
// and puts them back in TearDown, and the tests share one set of certificates. The EmailMIME tests
// need no server: they call the functions that build the letter directly.
void EmailWriteFile(const QString &AFileName, const QByteArray &AData)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
}

class EmailSend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!SmtpServerAvailable())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        ASSERT_TRUE(Certificates().Ok());
        // These three settings are static and outlive the test, so their values are kept before
        // they are changed.
        FSavedCA = TWeb::TrustedCAFile();
        FSavedPage = TEmailThread::CheckPageURL();
        FSavedTimeout = TWeb::ReadTimeout();
        // The client must trust the test authority, or the TLS servers started with these
        // certificates would be refused.
        TWeb::SetTrustedCAFile(Certificates().CAFile());
        TEmailThread::SetCheckPageURL({});
        TWeb::SetReadTimeout(5000);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped test. Nothing was saved then, and restoring would
        // write empty values and a zero timeout.
        if (IsSkipped())
            return;
        TWeb::SetTrustedCAFile(FSavedCA);
        TEmailThread::SetCheckPageURL(FSavedPage);
        TWeb::SetReadTimeout(FSavedTimeout);
    }
    static const TestServers::TestCertificates &Certificates()
    {
        // Built on the first call and then shared by the tests of this process. That call stands
        // after the skip check in SetUp, so a skipped run creates no certificates.
        static TestServers::TestCertificates certificates;
        return certificates;
    }
    // Builds an account for the local server. Without a user and password it sends no login. The
    // sender's name has Cyrillic letters and quotes on purpose, so the From header has to be
    // encoded and decoded correctly.
    static TEmailAccount Account(int APort, TEmailTLS ATLS, const QString &AUser = {},
                                 const QString &APassword = {})
    {
        TEmailAccount a;
        a.UserName = AUser;
        a.Password = APassword;
        a.FromName = QStringLiteral("Гостевой дом «Берег»");
        a.FromEmail = QStringLiteral("office@bereg.ru");
        a.Host = QStringLiteral("127.0.0.1");
        a.Port = APort;
        a.TLS = ATLS;
        return a;
    }

    // Threads get a pointer to it, so it must outlive them; a fixture member does, as the threads
    // are locals of the test bodies. Each test has its own fixture and starts with an empty
    // journal.
    TMessagingJournal FJournal;

private:
    QString FSavedCA;
    QString FSavedPage;
    int FSavedTimeout = 0;
};

TEST_F(EmailSend, SendsToTheFirstAddressOfTheContactOnly)
{
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    TEmailThread thread(&FJournal);
    thread.SetAccount(Account(server.Port(), etlsNoTLSSupport));
    // Three shapes that lead to the same address: a name after a blank, a second address after a
    // comma, and blanks around it. The second address must not get a copy.
    const QStringList contacts{QStringLiteral("a@b.ru Иван"), QStringLiteral("a@b.ru, c@d.ru"),
                               QStringLiteral("  a@b.ru  ")};
    for (int i = 0; i < contacts.size(); ++i) {
        EXPECT_EQ(thread.SendMessage(contacts[i], QStringLiteral("Hello"), {}, QStringLiteral("x")), 1)
            << contacts[i].toStdString();
        const QJsonObject letter = server.Letter(i + 1);
        EXPECT_EQ(letter[u"rcpt_tos"].toArray(), QJsonArray{QStringLiteral("a@b.ru")});
        EXPECT_EQ(letter[u"mail_from"].toString(), QStringLiteral("office@bereg.ru"));
        // The greeting name comes from the sending code: Account sets nothing like it.
        EXPECT_EQ(letter[u"helo"].toString(), QStringLiteral("Brinmoor"));
        EXPECT_FALSE(letter[u"tls"].toBool());
    }
}

TEST_F(EmailSend, AContactThatIsNoAddressFailsWithoutConnecting)
{
    TEmailThread thread(&FJournal);
    // Nobody listens there: a connection attempt would leave a journal line.
    thread.SetAccount(Account(TestServers::FreePort(), etlsNoTLSSupport));
    // A domain without a dot, no @ at all, nothing, and an empty place before the comma. The last
    // one shows that the search does not move on to the second address when the first is empty.
    for (const QString &contact : {QStringLiteral("a@bc"), QStringLiteral("ivan.bereg.ru"),
                                   QStringLiteral(""), QStringLiteral(" , a@b.ru")})
        EXPECT_EQ(thread.SendMessage(contact, QStringLiteral("s"), {}, QStringLiteral("b")), 2)
            << contact.toStdString();
    // The result 2 alone would also fit a refused connection; the empty journal proves the contact
    // was rejected earlier.
    EXPECT_EQ(FJournal.Count(), 0);
}

TEST_F(EmailSend, BodyKindsAndTheEncodedSubject)
{
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    TEmailThread thread(&FJournal);
    thread.SetAccount(Account(server.Port(), etlsNoTLSSupport));
    // At over a hundred bytes in UTF-8 it cannot fit one encoded word of at most 75 characters, so
    // the header must be split and still decode to the same text.
    const QString subject = QStringLiteral("Бронирование подтверждено: номер 12, заезд 1 мая — ждём вас!");
    struct Case {
        TEmailContentType Kind;
        QString Body;
        QString Type;
        QString Text;
    };
    const QString page = QStringLiteral("<html><body>Привет\r\nмир</body></html>");
    const QString wrapBegin = QStringLiteral("<html><meta http-equiv=\"Content-Type\" content=\"text/"
                                             "html; charset=utf-8\"><body>\r\n");
    const QString wrapEnd = QStringLiteral("\r\n</body></html>");
    // A fragment with inline tags gets <br> for its line break. One that has <p> or <div> already
    // makes its own lines, so its break stays as it is. Both are wrapped in a page, while ectHTML
    // and plain text go unchanged.
    const QList<Case> cases{
        {ectPlainText, QStringLiteral("Строка 1\r\nСтрока 2"), QStringLiteral("text/plain"),
         QStringLiteral("Строка 1\r\nСтрока 2")},
        {ectHTML, page, QStringLiteral("text/html"), page},
        {ectTextWithHTMLTags, QStringLiteral("<b>Да</b>\r\nнет"), QStringLiteral("text/html"),
         wrapBegin + QStringLiteral("<b>Да</b><br>нет") + wrapEnd},
        {ectTextWithHTMLTags, QStringLiteral("<p>Да</p>\r\nнет"), QStringLiteral("text/html"),
         wrapBegin + QStringLiteral("<p>Да</p>\r\nнет") + wrapEnd},
        {ectTextWithHTMLTags, QStringLiteral("<div>Да</div>\r\nнет"), QStringLiteral("text/html"),
         wrapBegin + QStringLiteral("<div>Да</div>\r\nнет") + wrapEnd},
    };
    for (int i = 0; i < cases.size(); ++i) {
        // The kind stays set on the thread until it is changed, so it is set anew for each case.
        thread.SetBodyContentType(cases[i].Kind);
        ASSERT_EQ(thread.SendMessage(QStringLiteral("guest@mail.ru"), subject, {}, cases[i].Body), 1);
        const QJsonObject letter = server.Letter(i + 1);
        // The container is the same for each kind, even when the letter has a body and no
        // attachments.
        EXPECT_EQ(letter[u"content_type"].toString(), QStringLiteral("multipart/related"));
        EXPECT_EQ(letter[u"subject"].toString(), subject);
        // The decoded subject would look right even if raw UTF-8 had been sent; the raw header
        // shows that it really was encoded.
        EXPECT_TRUE(letter[u"raw_subject"].toString().startsWith(QStringLiteral("=?utf-8?B?")));
        EXPECT_EQ(letter[u"from"].toString(),
                  QStringLiteral("Гостевой дом «Берег» <office@bereg.ru>"));
        const QJsonArray parts = letter[u"parts"].toArray();
        ASSERT_EQ(parts.size(), 1) << i;
        EXPECT_EQ(parts[0][u"type"].toString(), cases[i].Type) << i;
        EXPECT_EQ(parts[0][u"charset"].toString(), QStringLiteral("utf-8")) << i;
        EXPECT_EQ(parts[0][u"text"].toString(), cases[i].Text) << i;
    }
}

TEST_F(EmailSend, AttachmentsGoInOrderWithTypesAndContentIDs)
{
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    QTemporaryDir dir;
    // The literal's 18 bytes, the zero byte among them.
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\1\2\3binary", 18);
    // One name covers several rules: Cyrillic letters and a blank for the file name header and the
    // content ID, and an extension in capitals for the type lookup.
    const QString photo = dir.filePath(QStringLiteral("Фото 1.PNG"));
    const QString archive = dir.filePath(QStringLiteral("docs.rar"));
    EmailWriteFile(photo, picture);
    // Large enough that its base64 text runs over many lines.
    EmailWriteFile(archive, QByteArray(100000, 'r'));
    TEmailThread thread(&FJournal);
    thread.SetAccount(Account(server.Port(), etlsNoTLSSupport));
    thread.SetBodyContentType(ectHTML);
    // The body points to the picture with the ID that MakeContentID gives for the same path; the
    // link works only if the part carries that very ID, which is checked below.
    ASSERT_EQ(thread.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("Files"),
                                 {photo, archive},
                                 QStringLiteral("<html><img src=\"cid:") +
                                     TMessagingSenderThread::MakeContentID(photo) +
                                     QStringLiteral("\"></html>")),
              1);
    const QJsonArray parts = server.Letter(1)[u"parts"].toArray();
    // The body comes first, then the two files in the order they were passed.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1][u"type"].toString(), QStringLiteral("image/png"));
    EXPECT_EQ(parts[1][u"filename"].toString(), QStringLiteral("Фото 1.PNG"));
    // Made from the file name without its folder. Latin letters and digits stay, other characters
    // become four hex digits: "Фото" is 0424 043E 0442 043E, the blank 0020, "1" stays, the dot is
    // 002E, and "PNG" stays.
    EXPECT_EQ(parts[1][u"cid"].toString(), QStringLiteral("0424043E0442043E00201002EPNG"));
    // Comparing the decoded bytes shows that the zero byte and the line breaks inside the picture
    // came through unchanged.
    EXPECT_EQ(QByteArray::fromBase64(parts[1][u"data"].toString().toLatin1()), picture);
    EXPECT_EQ(parts[2][u"type"].toString(), QStringLiteral("application/x-rar-compressed"));
    EXPECT_EQ(QByteArray::fromBase64(parts[2][u"data"].toString().toLatin1()),
              QByteArray(100000, 'r'));
}

TEST_F(EmailSend, AnUnreadableFileFailsTheLetterWithItsReason)
{
    TEmailThread thread(&FJournal);
    thread.SetAccount(Account(TestServers::FreePort(), etlsNoTLSSupport));
    EXPECT_EQ(thread.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("s"),
                                 {QStringLiteral("/nonexistent/счёт.pdf")}, QStringLiteral("b")),
              2);
    // Nobody listens on the port, so a refused connection would give 2 as well. The file's name in
    // the journal shows that the file was the reason.
    EXPECT_TRUE(FJournal.Lines().join(u'\n').contains(QStringLiteral("счёт.pdf")));
}

TEST_F(EmailSend, TLSModesAgainstTheirServers)
{
    struct Case {
        const char *Mode;
        TEmailTLS TLS;
        int Result;
        bool OverTLS;
    };
    // A STARTTLS server also takes a client that asks for no TLS, and the letter then travels
    // unencrypted. The other way round nothing falls back: both STARTTLS settings fail on the
    // plain server instead of sending openly.
    const Case cases[] = {
        {"starttls", etlsUseExplicitTLS, 1, true}, {"starttls", etlsUseRequireTLS, 1, true},
        {"implicit", etlsUseImplicitTLS, 1, true}, {"starttls", etlsNoTLSSupport, 1, false},
        {"plain", etlsUseExplicitTLS, 2, false},   {"plain", etlsUseRequireTLS, 2, false},
    };
    for (const Case &c : cases) {
        // A new server for each case, so that letter 1 and the letter count belong to this case
        // alone. The journal is cleared for the same reason.
        SmtpTestServer server(QString::fromLatin1(c.Mode), &Certificates());
        ASSERT_TRUE(server.Ready());
        FJournal.Clear();
        TEmailThread thread(&FJournal);
        thread.SetAccount(Account(server.Port(), c.TLS));
        EXPECT_EQ(thread.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("s"), {},
                                     QStringLiteral("b")),
                  c.Result)
            << c.Mode << ' ' << int(c.TLS);
        if (c.Result == 1) {
            EXPECT_EQ(server.Letter(1)[u"tls"].toBool(), c.OverTLS) << c.Mode << ' ' << int(c.TLS);
        } else {
            EXPECT_EQ(server.LetterCount(), 0);
            // The reason in Russian, in the journal and for the recipient.
            const QString reason =
                QStringLiteral("Почтовый сервер 127.0.0.1:%1 не поддерживает защищенное "
                               "соединение (STARTTLS). Выберите в настройках аккаунта другую "
                               "защиту соединения")
                    .arg(server.Port());
            // Compares only the end, because the line has more text before the separator.
            EXPECT_TRUE(FJournal.Lines().last().endsWith(QStringLiteral("  -  ") + reason))
                << FJournal.Lines().join(u'\n').toStdString();
            EXPECT_EQ(thread.SendError(), reason);
        }
    }
}

TEST_F(EmailSend, ACertificateOfAnotherAuthorityIsRefused)
{
    // A second, separate authority: its server certificates are well formed, but the client trusts
    // only the CA file set in SetUp.
    TestServers::TestCertificates other;
    ASSERT_TRUE(other.Ok());
    // Both ways are tried because the handshake comes at different moments: at once with implicit
    // TLS, and after the first SMTP commands with STARTTLS.
    for (const char *mode : {"starttls", "implicit"}) {
        SmtpTestServer server(QString::fromLatin1(mode), &other);
        ASSERT_TRUE(server.Ready());
        TEmailThread thread(&FJournal);
        thread.SetAccount(Account(server.Port(), QByteArray(mode) == "implicit" ? etlsUseImplicitTLS
                                                                                 : etlsUseExplicitTLS));
        EXPECT_EQ(thread.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("s"), {},
                                     QStringLiteral("b")),
                  2)
            << mode;
        // The connection must break before a letter is handed over, so a failed result alone is
        // not enough.
        EXPECT_EQ(server.LetterCount(), 0) << mode;
    }
}

TEST_F(EmailSend, LogsInWithTheAccountsCredentials)
{
    // The last argument is the login the server demands, as user and password joined by a colon.
    // The password has Cyrillic letters and a blank, so its encoding is tested too.
    SmtpTestServer server(QStringLiteral("starttls"), &Certificates(),
                          QStringLiteral("office@bereg.ru:пароль 1"));
    ASSERT_TRUE(server.Ready());
    TEmailThread good(&FJournal);
    good.SetAccount(Account(server.Port(), etlsUseExplicitTLS, QStringLiteral("office@bereg.ru"),
                            QStringLiteral("пароль 1")));
    EXPECT_EQ(good.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("s"), {},
                               QStringLiteral("b")),
              1);
    EXPECT_EQ(server.Letter(1)[u"login"].toString(), QStringLiteral("office@bereg.ru"));
    TEmailThread bad(&FJournal);
    bad.SetAccount(Account(server.Port(), etlsUseExplicitTLS, QStringLiteral("office@bereg.ru"),
                           QStringLiteral("wrong")));
    EXPECT_EQ(bad.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("s"), {},
                              QStringLiteral("b")),
              2);
    // With no user in the account no login is sent, and a server that demands one must turn the
    // letter away.
    TEmailThread none(&FJournal);
    none.SetAccount(Account(server.Port(), etlsUseExplicitTLS));
    EXPECT_EQ(none.SendMessage(QStringLiteral("guest@mail.ru"), QStringLiteral("s"), {},
                               QStringLiteral("b")),
              2);
    // Only the first of the three threads got its letter through.
    EXPECT_EQ(server.LetterCount(), 1);
}

TEST_F(EmailSend, TheJournalNamesTheAccountAndTheAddress)
{
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    TEmailThread thread(&FJournal);
    // The user name differs from the sender address here, which shows that the journal names the
    // account as user@host and not by its FromEmail.
    TEmailAccount account = Account(server.Port(), etlsNoTLSSupport, QStringLiteral("office"));
    account.Password = QStringLiteral("p");
    thread.SetAccount(account);
    // A server without logins: libcurl skips AUTH when none is offered.
    EXPECT_EQ(thread.SendMessage(QStringLiteral("a@b.ru"), QStringLiteral("s"), {}, QStringLiteral("b")),
              1);
    thread.SendMessage(QStringLiteral("c@d.ru"), QStringLiteral("s"), {}, QStringLiteral("b"));
    const QStringList lines = FJournal.Lines();
    // Two lines per letter, the route and then the server's answer, with an empty line between the
    // letters: 2 + 1 + 2.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  -  office@127.0.0.1 -> a@b.ru")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  -  250 Message accepted for delivery")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("  -  office@127.0.0.1 -> c@d.ru")));
}

TEST_F(EmailSend, AnInjectedRecipientFailsWithItsReasonAndForgesNothing)
{
    // A contact as an attacker imports it: commands after a line break.
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    TEmailThread thread(&FJournal);
    thread.SetAccount(Account(server.Port(), etlsNoTLSSupport));
    thread.SetBodyContentType(ectHTML);
    // Replaces the pause by nothing, so that a run over seven recipients does not wait.
    thread.SetPauseProc([](int) {});
    // Line breaks followed by SMTP commands, a command with a tab, a single line feed with a
    // header, angle brackets, a semicolon between two addresses, and two @ signs. None of them may
    // be shortened to a usable address.
    const QStringList injected{
        QStringLiteral("guest@hotel.ru>\r\nRCPT TO:<victim@evil.ru>\r\nDATA\r\nSubject: x\r\n.\r\n"),
        QStringLiteral("guest@hotel.ru>\r\nRCPT\tTO:<victim@evil.ru>"),
        QStringLiteral("guest@hotel.ru\nBcc:victim@evil.ru"),
        QStringLiteral("<victim@evil.ru>"),
        QStringLiteral("guest@hotel.ru;victim@evil.ru"),
        QStringLiteral("a@b@evil.ru")};
    for (const QString &contact : injected)
        thread.AddRecipient({{}, {}, {}, {}, QStringLiteral("Гость"), contact, 0, {}});
    // Stands last on purpose: it is reached only if the six failures before it do not stop the
    // run. The markup in the name tests escaping.
    thread.AddRecipient({{}, {}, {}, {}, QStringLiteral("Анна <b>"), QStringLiteral("anna@bereg.ru"), 0, {}});
    // The macro is replaced for each recipient with that recipient's name, in the subject and in
    // the body.
    thread.SetSubject(QStringLiteral("Бронь {DESTNAME}"));
    thread.SetBody(QStringLiteral("<p>Здравствуйте, {DESTNAME}!</p>"));
    thread.Execute();
    // Recipients keep the order in which they were added, so the first six are the refused ones.
    for (int i = 0; i < injected.size(); ++i)
        EXPECT_EQ(thread.Recipients()[i].SendStatus, 2) << i;
    EXPECT_EQ(thread.Recipients().last().SendStatus, 1);
    // One letter, to the one real recipient; nobody else got anything.
    ASSERT_EQ(server.LetterCount(), 1);
    const QJsonObject letter = server.Letter(1);
    EXPECT_EQ(letter[u"rcpt_tos"].toArray(), QJsonArray{QStringLiteral("anna@bereg.ru")});
    EXPECT_EQ(letter[u"to"].toString(), QStringLiteral("anna@bereg.ru"));
    // The name is text in the HTML body, plain in the subject.
    EXPECT_EQ(letter[u"subject"].toString(), QStringLiteral("Бронь Анна <b>"));
    const QJsonArray parts = letter[u"parts"].toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0][u"text"].toString(), QStringLiteral("<p>Здравствуйте, Анна &lt;b&gt;!</p>"));
    // Each refused recipient has its reason in the journal, line breaks
    // written as codes.
    const QString journal = FJournal.Lines().join(u'\n');
    // One message per refused recipient. The checks below then look for three different reasons,
    // each of which must occur at least once.
    EXPECT_EQ(journal.count(QStringLiteral("Недопустимый адрес получателя")), injected.size());
    EXPECT_TRUE(journal.contains(QStringLiteral("адрес содержит управляющие символы")));
    EXPECT_TRUE(journal.contains(QStringLiteral("адрес содержит угловые скобки")));
    EXPECT_TRUE(journal.contains(QStringLiteral("в адресе должен быть один знак @")));
    EXPECT_FALSE(journal.contains(QStringLiteral("\r\nRCPT")));
}

TEST_F(EmailSend, AnAccountWhoseSenderIsNoAddressSendsNothing)
{
    SmtpTestServer server(QStringLiteral("plain"), nullptr);
    ASSERT_TRUE(server.Ready());
    TEmailThread thread(&FJournal);
    TEmailAccount account = Account(server.Port(), etlsNoTLSSupport);
    // The sender's address goes into the SMTP dialogue just as the recipient's does, so it has to
    // pass the same kind of check.
    account.FromEmail = QStringLiteral("office@bereg.ru>\r\nRCPT TO:<victim@evil.ru>");
    thread.SetAccount(account);
    EXPECT_EQ(thread.SendMessage(QStringLiteral("a@b.ru"), QStringLiteral("s"), {}, QStringLiteral("b")),
              2);
    // The recipient is valid here, so the sender alone must stop the letter.
    EXPECT_EQ(server.LetterCount(), 0);
    EXPECT_TRUE(FJournal.Lines().join(u'\n').contains(QStringLiteral("Недопустимый адрес отправителя")));
}

TEST(EmailMIME, ALetterToAnAddressThatIsNoneIsNotBuilt)
{
    TEmailLetter letter;
    letter.FromEmail = QStringLiteral("office@bereg.ru");
    letter.ToEmail = QStringLiteral("a@b.ru");
    // A proper address is written in angle brackets on a line of its own. This also proves that
    // the letter can be built, so the exceptions below come from the addresses.
    EXPECT_TRUE(BuildEmailMessage(letter).contains("\r\nTo: <a@b.ru>\r\n"));
    // Blanks around an address are trimmed; inside it nothing may end a line.
    for (const QString &bad :
         {QStringLiteral("a@b.ru>\r\nBcc: x@y.ru"), QStringLiteral("a@b.ru\r\n.\r\nQUIT")}) {
        letter.ToEmail = bad;
        EXPECT_THROW(BuildEmailMessage(letter), Exception);
    }
    // Back to a good recipient, so that the next exception can only come from the sender.
    letter.ToEmail = QStringLiteral("a@b.ru");
    letter.FromEmail = QStringLiteral("office@bereg.ru>\nX: y");
    EXPECT_THROW(BuildEmailMessage(letter), Exception);
    // The address ends at the first comma or blank after the leading blanks are dropped, so one
    // call cuts off a second address and the other a name.
    EXPECT_EQ(EmailContactAddress(QStringLiteral(" a@b.ru, c@d.ru")), QStringLiteral("a@b.ru"));
    EXPECT_EQ(EmailContactAddress(QStringLiteral("a@b.ru Иван")), QStringLiteral("a@b.ru"));
}

TEST(EmailMIME, AttachmentTypesByExtension)
{
    // The extension is compared without regard to case, and the four JPEG extensions share one
    // type. A file without an extension, or with one that has no type of its own here, such as
    // pdf, is sent as application/octet-stream.
    const QList<std::pair<const char *, const char *>> cases{
        {"a.xls", "application/vnd.ms-excel"},
        {"a.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"a.Rar", "application/x-rar-compressed"},
        {"a.zip", "application/zip"},
        {"a.doc", "application/msword"},
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.html", "text/html; charset=utf-8"},
        {"a.txt", "text/plain; charset=utf-8"},
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.jpe", "image/jpeg"},
        {"a.jfif", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.png", "image/png"},
        {"a.pdf", "application/octet-stream"},
        {"noext", "application/octet-stream"},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(AttachmentContentType(QString::fromLatin1(name)), QString::fromLatin1(type)) << name;
}

TEST(EmailMIME, EncodedWordsAreShortAndKeepCharactersWhole)
{
    // Pure ASCII needs no encoding and stays readable in the header.
    EXPECT_EQ(EncodeHeaderText(QStringLiteral("Plain subject")), QByteArray("Plain subject"));
    // The tree takes four bytes in UTF-8 and a surrogate pair in UTF-16, and each "ж" takes two
    // bytes. A split by plain byte or code unit count could therefore cut a character in half.
    const QString text = QStringLiteral("Ёлка 🎄 ") + QString(40, QChar(u'ж')) + QStringLiteral("🎄");
    const QByteArray encoded = EncodeHeaderText(text);
    QString decoded;
    // Long headers are folded, one encoded word per line; trimming removes the rest of the line
    // break and the blank that starts a continuation line.
    for (const QByteArray &word : encoded.split('\n')) {
        const QByteArray w = word.trimmed();
        // RFC 2047 allows an encoded word 75 characters, markers included.
        ASSERT_LE(w.size(), 75);
        ASSERT_TRUE(w.startsWith("=?utf-8?B?") && w.endsWith("?="));
        // The prefix "=?utf-8?B?" has 10 characters and the suffix "?=" has 2, which leaves size -
        // 12 characters of base64 from position 10.
        const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12));
        // Each word is valid UTF-8 on its own.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        // Joined with nothing between them, as a mail reader does: white space between
        // neighbouring encoded words is not part of the text.
        decoded += QString::fromUtf8(bytes);
    }
    EXPECT_EQ(decoded, text);
    // A line break inside the subject must not begin a new header line.
    EXPECT_FALSE(EncodeHeaderText(QStringLiteral("Тема\r\nBcc: x@y.ru")).contains("\r\nBcc"));
}

} // namespace
