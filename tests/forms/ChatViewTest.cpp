// The staff chat as windows: the paragraphs of messages in their roles and
// order, deleting, pasting a picture, and the chat view's unread counter,
// sound and settings.
#include "../common/Screenshots.h"
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"
#include "../orders/MessageBoxRecorder.h"

#include "base/net/cuDateTimeObject.h"
#include "base/files/cuIniFile.h"
#include "controls/widgets/baSplitBox.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/chat/unChatSubForm.h"
#include "forms/chat/unChatView.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "engine/fields/unTlmNumberFields.h"
#include <QToolButton>
#include "model/settings/unGeneralValues.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"
#include "sync/chat/unChatTable.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Messages with kChvMe count as the session's own, those with kChvAnna as somebody else's.
// ChvFixture makes no employees table, so there the IDs belong to no employee record.
const TID kChvMe = QStringLiteral("ME00000000000000000000");
const TID kChvAnna = QStringLiteral("ANNA000000000000000000");

// Holds the chat's tables in a temporary folder and makes itself the active database. The table
// classes are registered before Make creates the tables, and the database becomes active once they
// exist. Employee and EmployeeMark need AWithStaff, since they write to the employees table and
// its marks.
class ChvDataBase : public ModelDataBase
{
public:
    QTemporaryDir dir;
    // AWithStaff: the employees table with its marks as well.
    explicit ChvDataBase(bool AWithStaff = false)
    {
        RegisterGeneralSettingsTables();
        RegisterFileServerFilesTable();
        RegisterChatTables();
        RegisterUsersTables();
        Folder = dir.path() + u'/';
        Identifier = QStringLiteral("CHAT-FORMS");
        if (AWithStaff) {
            RegisterMarksTableClass();
            RegisterEmployeesTables();
            Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable, &PersonsTable, &ChatTable,
                  &UsersTable},
                 {26, ModuleChat});
        } else {
            Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable, &ChatTable, &UsersTable},
                 {26, ModuleChat});
        }
        SetActiveDataBase(this);
    }
    // An employee with those marks.
    TID Employee(const QString &AName, const TIDs &AMarks = {})
    {
        return AddRecord(PersonsTable, [&] {
            PersonsTable->NameField()->SetValue(AName);
            PersonsTable->Marks()->SetValue(AMarks);
        });
    }
    // A mark of the employees with its colour, bold and italic.
    TID EmployeeMark(const QString &AName, TColor AColor, bool ABold, bool AItalic)
    {
        TMarksTable *marks = MarksTableOf(PersonsTable);
        return AddRecord(marks, [&] {
            marks->NameField()->SetValue(AName);
            marks->Color()->SetValueColor(AColor);
            marks->Bold()->SetValue(ABold);
            marks->Italic()->SetValue(AItalic);
        });
    }
    // Clears the global before the base class destructor runs, so that it does not point to a
    // database half destroyed.
    ~ChvDataBase() override { SetActiveDataBase(nullptr); }

    // Posts one message and returns its ID, which a test can pass on as the AReplyTo of a later
    // one. A chat view that is open has already taken notice of the message when this returns; the
    // unread counter's test relies on that.
    TID Add(TDateTime ALocal, const TID &AEmployee, const QString &AText, const TID &AReplyTo = {},
            const QString &AFileName = {}, const QByteArray &APreview = {},
            const QString &ARecordTable = {}, const TID &ARecordID = {},
            const QString &ARecordName = {})
    {
        TChatTable *t = Chat();
        TTableUpdateLock update(t, false);
        t->Append();
        t->DateTime()->SetValueLocal(ALocal);
        t->Employee()->SetValue(AEmployee);
        t->Text()->SetValue(AText);
        t->ReplyTo()->SetValue(AReplyTo);
        t->FileName()->SetValue(AFileName);
        t->Preview()->SetAsStream(APreview);
        t->RecordTable()->SetValue(ARecordTable);
        t->RecordID()->SetValue(ARecordID);
        t->RecordDisplayName()->SetValue(ARecordName);
        t->Post();
        return t->Cur();
    }
};

QByteArray ChvPicture(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(QColor(90, 150, 210));
    QPainter painter(&image);
    painter.fillRect(0, 0, AWidth / 2, AHeight / 2, QColor(240, 200, 60));
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Reduces the view to a plain list of styles, so that a test can compare the whole layout at once
// or count one style in it.
QList<int> ChvStyles(const TChatSubForm &AForm)
{
    QList<int> styles;
    for (const TChatParagraph &p : AForm.Paragraphs())
        styles << p.Style;
    return styles;
}

// AStaff: with the employees' names and marks.
template <bool AStaff> struct ChvFixtureOf : ::testing::Test {
    TestUserSession session;
    MessageBoxRecorder boxes;
    ChvDataBase db{AStaff};
    // Read once per test, so that each Today() falls on the same day even if the clock passes
    // midnight meanwhile.
    TDateTime now = TDateTimeObject::Instance().LocalDateTime();
    ChvFixtureOf() { session.Employee = kChvMe; }
    // Today at a fixed hour, so that no message crosses midnight.
    TDateTime Today(double AHour) const { return std::floor(now) + AHour / 24; }
};

using ChvFixture = ChvFixtureOf<false>;
using ChvStaff = ChvFixtureOf<true>;

} // namespace

// Four stages share one form: the first fill, a second fill, a deletion, and a reply to the
// deleted message. Each builds on what the stage before left in the view, so their order matters.
TEST_F(ChvFixture, MessagesShowTheirParagraphsInTheirRolesAndOrder)
{
    const TID first = db.Add(Today(9) - 1, kChvAnna, QStringLiteral("Привет"));
    const TID second = db.Add(Today(0.5), kChvAnna,
                               QStringLiteral("Как дела?\nСмотри https://example.com/plan"));
    db.Add(Today(0.6), kChvAnna, QStringLiteral("Жду"));
    const TID reply = db.Add(Today(0.7), kChvMe, QStringLiteral("Хорошо"), second);
    db.Add(Today(0.8), kChvMe, QStringLiteral("Вот план"), {}, QStringLiteral("план.pdf"));
    TChatSubForm form;
    TIDs others;
    form.FillChat(others);
    // FillChat reports the newly shown messages of other people: Anna's three, beginning with
    // yesterday's, without the two own ones.
    EXPECT_EQ(others.size(), 3);
    EXPECT_EQ(others.first(), first);
    // Anna's name heads her first message alone; her next two start with cpsOtherBegin, even after
    // the new date, and own messages have no author line. A reply starts with the quoted message
    // in place of cpsMyBegin. The rows give 4 + 4 + 2 + 3 + 3 = 16 paragraphs, which sets the
    // indexes used below: 4 is today's date, 6 the line with the link, 10 the quote and 13 the
    // file.
    EXPECT_EQ(ChvStyles(form),
              QList<int>({cpsDate, cpsAuthor, cpsOtherContinue, cpsOtherTime,          // yesterday
                          cpsDate, cpsOtherBegin, cpsOtherContinue, cpsOtherTime,      // two lines
                          cpsOtherBegin, cpsOtherTime,                                 // same author
                          cpsMyReplyTo, cpsMyContinue, cpsMyTime,                      // a reply
                          cpsMyBegin, cpsMyContinue, cpsMyTime}));                     // a file
    const auto &p = form.Paragraphs();
    EXPECT_TRUE(p[0].Checkpoint);
    EXPECT_FALSE(p[1].Checkpoint);
    EXPECT_TRUE(p[4].Checkpoint);
    // The tags start with a letter for what they lead to: N and the message's ID on ordinary text,
    // W with the ID and the address on a link, R with the reply's ID and then the quoted one's,
    // and A on a file, ending in its name.
    EXPECT_EQ(p[2].Tag, QStringLiteral("N:") + first);
    EXPECT_TRUE(p[6].Html.contains(QStringLiteral("W:") + second + QStringLiteral(":https://example.com/plan")))
        << p[6].Html.toStdString();
    EXPECT_EQ(p[10].Tag, QStringLiteral("R:") + reply + u':' + second);
    EXPECT_TRUE(p[10].Html.contains(QStringLiteral("Как дела?")));
    EXPECT_TRUE(p[13].PictureTag.startsWith(QStringLiteral("A:")));
    EXPECT_TRUE(p[13].PictureTag.endsWith(QStringLiteral(":план.pdf")));
    // The message was saved without a preview, so the view has to supply a picture of its own.
    EXPECT_FALSE(p[13].Picture.isNull());

    // Nothing new: nothing added; an 8-day-old message never shows.
    db.Add(now - 8, kChvAnna, QStringLiteral("давно"));
    form.FillChat(others);
    EXPECT_TRUE(others.isEmpty());
    EXPECT_EQ(form.Paragraphs().size(), 16u);

    // Deleting a shown message rebuilds the view from its start.
    boxes.Answers = {IDYES};
    // The recorder answers the confirmation with IDYES. Of the five messages shown four stay; the
    // one from 8 days ago was not among them.
    form.DeleteMessage(reply);
    EXPECT_FALSE(ContainsID(form.ShowedMessages(), reply));
    EXPECT_EQ(form.ShowedMessages().size(), 4);
    EXPECT_EQ(form.Paragraphs().front().Style, cpsDate);
    EXPECT_EQ(ChvStyles(form).count(cpsMyReplyTo), 0);

    // A reply whose message is gone says so.
    db.Add(Today(0.9), kChvMe, QStringLiteral("и ещё"), reply);
    // The new message names the deleted one as its original. It must still be shown, with a notice
    // where the quoted text would stand.
    form.FillChat(others);
    bool notFound = false;
    for (const TChatParagraph &q : form.Paragraphs())
        notFound |= q.Html.contains(QStringLiteral("(запись не найдена)"));
    EXPECT_TRUE(notFound);
}

TEST_F(ChvFixture, APastedPictureAttachesAsJpegAndEscapeDropsIt)
{
    TChatSubForm form;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);
    // PastePicture turns the clipboard's image into a file and adds it to the form's file names;
    // true means that it has handled the paste. For plain text it returns false further down,
    // which leaves the text to ordinary pasting.
    ASSERT_TRUE(form.PastePicture());
    ASSERT_EQ(form.FileNames().size(), 1);
    const QString file = form.FileNames().first();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("Image")));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".jpg")));
    // The reader looks into the file itself, so this confirms JPEG data behind the .jpg name.
    EXPECT_EQ(QImageReader(file).format(), QByteArray("jpeg"));
    // The test does not show the form, so isVisible() would be false for its children in either
    // case; isHidden() tells the panel's own state.
    EXPECT_FALSE(form.FilePanel()->isHidden());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the checks can follow without an event loop
    // and the event may live on the stack.
    QApplication::sendEvent(form.Input(), &escape);
    EXPECT_TRUE(form.FileNames().isEmpty());
    EXPECT_TRUE(form.FilePanel()->isHidden());
    // Text pastes as usual.
    QApplication::clipboard()->setText(QStringLiteral("текст"));
    EXPECT_FALSE(form.PastePicture());
}

TEST_F(ChvFixture, TheViewCountsUnreadMessagesOfOthersAndKeepsItsBox)
{
    QTemporaryDir settings;
    TIniFile ini(settings.filePath(QStringLiteral("State.ini")));
    // The view reaches its settings through a global pointer, here to a local object, so the
    // pointer is reset at the end of the test.
    SetChatViewIniFile(&ini);
    // Two messages of others wait from before: the first update counts them
    // without a sound.
    db.Add(Today(0.2), kChvAnna, QStringLiteral("раз"));
    db.Add(Today(0.3), kChvAnna, QStringLiteral("два"));
    TViewDescriptors registry;
    registry.Add(9901, ViewClassOf<TChatView>());
    {
        TViewsContainer container(nullptr, nullptr);
        container.CreateViewsAndForms(registry);
        auto *view = dynamic_cast<TChatView *>(container.FindView(ViewClassOf<TChatView>()));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->Box(), nullptr);
        EXPECT_FALSE(view->Box()->Expanded());
        ASSERT_NE(view->NotifyItem(), nullptr);
        EXPECT_EQ(view->NotifyItem()->Count(), 2);
        EXPECT_TRUE(view->NotifyItem()->Visible());
        EXPECT_EQ(view->SoundsPlayed(), 0);
        EXPECT_EQ(view->NotifyItem()->Hint(), QStringLiteral("Есть новые сообщения в чате"));

        // A new one of another author sounds; an own one never does.
        db.Add(Today(0.4), kChvAnna, QStringLiteral("три"));
        // No fill is asked for: the view counts the message by the time Add returns. The two that
        // waited made no sound, so this third one brings the count of sounds to 1.
        EXPECT_EQ(view->NotifyItem()->Count(), 3);
        EXPECT_EQ(view->SoundsPlayed(), 1);
        db.Add(Today(0.5), kChvMe, QStringLiteral("моё"));
        EXPECT_EQ(view->NotifyItem()->Count(), 3);
        EXPECT_EQ(view->SoundsPlayed(), 1);

        // Expanding reads them all.
        view->Box()->SetExpanded(true);
        EXPECT_EQ(view->NotifyItem()->Count(), 0);
        EXPECT_FALSE(view->NotifyItem()->Visible());
        EXPECT_TRUE(view->ReadState().Unread.isEmpty());
        EXPECT_EQ(view->ReadState().Read.size(), 3);
        // The default "?" would come back for a key that was not written, so the check also shows
        // that the view has saved its list.
        EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("ChatUnreadMessages"),
                                 QStringLiteral("?")),
                  QString());
        // While expanded a new message is read at once.
        db.Add(Today(0.6), kChvAnna, QStringLiteral("четыре"));
        EXPECT_EQ(view->ReadState().Read.size(), 4);
        EXPECT_FALSE(view->NotifyItem()->Visible());
        view->Box()->SetExpandedSize(260);
    }
    // Each default differs from the value expected, so a key missing from the file fails the
    // check. The width is the 260 set just before the container closed.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("ChatVisible"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("ChatWidth"), 0), 260);
    {
        TViewsContainer container(nullptr, nullptr);
        container.CreateViewsAndForms(registry);
        auto *view = dynamic_cast<TChatView *>(container.FindView(ViewClassOf<TChatView>()));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->Box()->Expanded());
        EXPECT_EQ(view->Box()->ExpandedSize(), 260);
        EXPECT_EQ(view->ReadState().Read.size(), 4);
    }
    SetChatViewIniFile(nullptr);
}

TEST_F(ChvFixture, TheUsersToggleCountsTheUsersOnLineAndAddressesThem)
{
    auto *users = static_cast<TUsersTable *>(UsersTable);
    TIDs online;
    // oleg is added before anna, yet anna's button is expected first below, so the buttons do not
    // follow the order of adding.
    for (const QString &login : {QStringLiteral("oleg"), QStringLiteral("anna")}) {
        TTableUpdateLock update(users, false);
        users->Append();
        users->Login()->SetValue(login);
        users->Post();
        online << users->Cur();
    }
    db.EditFirstRecord(Gen(), [] { Gen()->InformUserOnline()->SetValue(true); });
    TChatSubForm form;
    // The list is captured by reference, so the removal further down is seen by the next FillUsers
    // without setting the callback again.
    form.OnlineUsers = [&] { return online; };
    form.FillUsers();
    EXPECT_FALSE(form.UsersToggle()->isHidden());
    EXPECT_EQ(form.UsersToggle()->text(), QStringLiteral("Сотрудники онлайн (2)"));
    const QList<QToolButton *> buttons = form.UsersList()->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("anna"));
    form.Input()->setPlainText(QStringLiteral("ключи у тебя?"));
    buttons[0]->click();
    // The click puts the login, a comma and a space in front of the text already typed and keeps
    // that text.
    EXPECT_EQ(form.Input()->toPlainText(), QStringLiteral("anna, ключи у тебя?"));
    // One goes off line.
    online.removeLast();
    form.FillUsers();
    EXPECT_EQ(form.UsersToggle()->text(), QStringLiteral("Сотрудники онлайн (1)"));
    // The old buttons have to be gone by the time FillUsers returns; ones merely waiting for a
    // later deletion would still be found here.
    EXPECT_EQ(form.UsersList()->findChildren<QToolButton *>().size(), 1);
    // Without the general setting the toggle goes.
    db.EditFirstRecord(Gen(), [] { Gen()->InformUserOnline()->SetValue(false); });
    // There is no FillUsers in between: the form takes up the changed setting by itself.
    EXPECT_TRUE(form.UsersToggle()->isHidden());
}

// Puts the kinds of message side by side for one picture: a question, a link, a reply, an image
// with its preview, a file without one and a link to a record. The picture is saved without being
// compared here.
TEST_F(ChvStaff, Pictures)
{
    const TID anna = db.Employee(QStringLiteral("Анна Смирнова"),
                                 {db.EmployeeMark(QStringLiteral("Старший смены"), 0x2060C0, true, false)});
    const TID question = db.Add(Today(10), anna, QStringLiteral("Кто заселяет гостей в 12-ю?"));
    db.Add(Today(10.1), anna, QStringLiteral("Ключи у администратора, подробности: https://example.com/rules"));
    db.Add(Today(10.2), kChvMe, QStringLiteral("Я заселю, буду к трём"), question);
    db.Add(Today(10.3), kChvMe, QString(), {}, QStringLiteral("План этажа.png"), ChvPicture(128, 90));
    db.Add(Today(10.4), kChvMe, QStringLiteral("Договор во вложении"), {}, QStringLiteral("Договор.pdf"));
    db.Add(Today(10.5), anna, QStringLiteral("Проверь оплату"), {}, {}, {},
            QStringLiteral("FileServerFiles"), QStringLiteral("R1"),
            QStringLiteral("Счет № 118 от 12.12.2026"));
    TChatSubForm form;
    form.resize(320, 760);
    TIDs others;
    form.FillChat(others);
    form.Input()->setPlainText(QStringLiteral("Спасибо!"));
    SaveScreenshot(&form, QStringLiteral("chat"),
                   QDir::tempPath() + QStringLiteral("/tellomar-screenshots"));
}

TEST_F(ChvStaff, AnAuthorLineTakesTheColourOfItsAuthorsMarks)
{
    const TColor red = 0x0000C0; // $00BBGGRR
    const TID boss = db.EmployeeMark(QStringLiteral("Руководство"), red, true, false);
    const TID plain = db.EmployeeMark(QStringLiteral("Без цвета"), clNoColor, false, true);
    const TID anna = db.Employee(QStringLiteral("Анна"), {boss});
    const TID boris = db.Employee(QStringLiteral("Борис"));
    const TID vera = db.Employee(QStringLiteral("Вера"), {plain});
    db.Add(Today(9), anna, QStringLiteral("Совещание в 10"));
    db.Add(Today(9.1), boris, QStringLiteral("Буду"));
    db.Add(Today(9.2), vera, QStringLiteral("И я"));
    TChatSubForm form;
    TIDs others;
    form.FillChat(others);
    QList<TChatParagraph> authors;
    for (const TChatParagraph &p : form.Paragraphs())
        if (p.Style == cpsAuthor)
            authors << p;
    ASSERT_EQ(authors.size(), 3);
    // The marked author: the mark's colour, bold.
    EXPECT_TRUE(authors[0].Html.contains(QStringLiteral("<b>Анна</b>"))) << authors[0].Html.toStdString();
    // The lowest byte of a TColor is red, so 0x0000C0 has to arrive as QColor(0xC0, 0, 0); with
    // the bytes swapped the name would turn blue.
    EXPECT_EQ(authors[0].Color, QColor(0xC0, 0, 0));
    // No marks: the view's colour.
    EXPECT_TRUE(authors[1].Html.contains(QStringLiteral("Борис")));
    EXPECT_FALSE(authors[1].Color.isValid());
    EXPECT_FALSE(authors[1].Html.contains(QStringLiteral("<i>")));
    // A mark without a colour: italic only.
    EXPECT_TRUE(authors[2].Html.contains(QStringLiteral("<i>Вера</i>"))) << authors[2].Html.toStdString();
    // The mark has clNoColor, so the paragraph's colour stays unset while the italic still
    // applies: a mark's font style does not depend on its having a colour.
    EXPECT_FALSE(authors[2].Color.isValid());
}
