// The references panel and the image panel as windows: adding, uniqueness,
// missing records, moving, commands; choosing, reducing and viewing pictures.
#include "RecordFormFixture.h"
#include "base/process/cuSystemUtils.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Encodes a one-colour picture in memory and returns the bytes a file of that format would hold,
// so a test can write them to disk, feed them through a stream or compare them byte for byte.
QByteArray PanelsPicture(int AWidth, int AHeight, const char *AFormat = "PNG")
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; y += 97)
        image.setPixelColor(0, y, Qt::red);
    image.fill(QColor(40, 120, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, AFormat);
    return buffer.data();
}

// Records the message boxes instead of showing them.
class PanelsMessages : public TSystemUIHandler
{
public:
    // The handler is global to the process, so the object installs itself for its own lifetime and
    // the destructor takes it out again. Keep it in scope as long as a message may appear.
    PanelsMessages() { SetSystemUIHandler(this); }
    ~PanelsMessages() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    // Answers as if OK were pressed, so the calling code goes on without waiting for a user.
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Texts << AText;
        return IDOK;
    }
    QStringList Texts;
};

// A references panel over the Links field of the things table, with four tags to put in it. The
// panel is declared after the database and so is destroyed before it. The changes counter goes up
// with each OnChanged call.
struct RefsPanelFixture : ::testing::Test {
    RecordFormDataBase db;
    TRefsSubForm panel;
    TID a, b, c, d;
    int changes = 0;

    RefsPanelFixture()
    {
        a = db.AddTag(QStringLiteral("Альфа"));
        b = db.AddTag(QStringLiteral("Бета"));
        c = db.AddTag(QStringLiteral("Гамма"));
        d = db.AddTag(QStringLiteral("Дельта"));
        panel.Initialize(db.things->Links);
        panel.OnChanged = [this](TRefsSubForm *) { ++changes; };
    }
    // The picker is shared by all panels, and the tests install lambdas that capture their locals
    // by reference, so it is removed before another test can call it.
    ~RefsPanelFixture() override { SetRefsSubFormPicker({}); }
};

} // namespace

TEST_F(RefsPanelFixture, UniqueListAddsNothingTwiceAndMissingRecordsShowThePlaceholder)
{
    EXPECT_EQ(panel.Options(), erfUnique | erfArrangeImportant);
    EXPECT_EQ(panel.AddItem(b), 0);
    EXPECT_EQ(panel.AddItem(a), 1) << "the order matters: no sorting";
    EXPECT_EQ(changes, 2);
    // Adding a listed record returns the index of its existing line, here 0, and raises no
    // OnChanged, so the counter stays at 2.
    EXPECT_EQ(panel.AddItem(b), 0);
    EXPECT_EQ(changes, 2);
    const int missing = panel.AddItem(QStringLiteral("NOSUCHRECORD"));
    EXPECT_EQ(panel.Captions(missing), QStringLiteral("(запись не найдена)"));
    // A missing record has no table image to show, so its line gets -1 instead of the table's
    // image index.
    EXPECT_EQ(static_cast<TFormItemObject *>(panel.List()->item(missing))->ImageIndex, -1);
    EXPECT_EQ(panel.Value(), (TIDs{b, a, QStringLiteral("NOSUCHRECORD")}));
}

TEST_F(RefsPanelFixture, MovingUpLinesZeroOneAndThreeMovesOnlyThree)
{
    panel.SetValue({a, b, c, d});
    panel.SetSelectedIndexes({0, 1, 3});
    // Filling the panel may have counted as a change, so the counter starts again and measures the
    // move alone.
    changes = 0;
    panel.MoveUp();
    EXPECT_EQ(panel.Value(), (TIDs{a, b, d, c}));
    EXPECT_EQ(panel.SelectedIndexes(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(changes, 1);
    panel.SetSelectedIndexes({2});
    panel.MoveDown();
    EXPECT_EQ(panel.Value(), (TIDs{a, b, c, d}));
}

TEST_F(RefsPanelFixture, CommandsFollowSelectionAndReadOnly)
{
    panel.SetValue({a, b});
    EXPECT_TRUE(panel.AddAction()->isEnabled());
    // Deleting needs a selected line, while adding depends on the read-only state alone, as the
    // steps below show.
    EXPECT_FALSE(panel.DeleteAction()->isEnabled());
    EXPECT_FALSE(panel.EditAction()->isVisible()) << "the table has no edit window";
    panel.SetSelectedIndexes({1});
    EXPECT_TRUE(panel.DeleteAction()->isEnabled());
    EXPECT_TRUE(panel.MoveUpAction()->isEnabled());
    panel.DeleteUI();
    EXPECT_EQ(panel.Value(), (TIDs{a}));
    panel.SetReadOnly(true);
    panel.SetSelectedIndexes({0});
    EXPECT_FALSE(panel.AddAction()->isEnabled());
    EXPECT_FALSE(panel.DeleteAction()->isEnabled());
    EXPECT_FALSE(panel.MoveUpAction()->isEnabled());

    // A sorted panel hides the move commands.
    TRefsSubForm sorted;
    // The options are 0 here, so erfArrangeImportant is absent and the panel orders its lines
    // itself: d, a, c comes back as a, c, d, the alphabetical order of the tag names.
    sorted.InitializeEx(db.tags, nullptr, nullptr, {}, {}, {}, 0);
    EXPECT_FALSE(sorted.MoveUpAction()->isVisible());
    sorted.SetValue({d, a, c});
    EXPECT_EQ(sorted.Value(), (TIDs{a, c, d}));
}

TEST_F(RefsPanelFixture, AddingThroughThePickerSelectsTheLastChosen)
{
    QString caption;
    // Stands in for the selection dialog. AIDs works both ways: it brings the records already
    // chosen and takes back the new choice, and the return value tells whether the user confirmed.
    SetRefsSubFormPicker([&](const QString &ACaption, TTlmTable *ATable, TIDs &AIDs) {
        caption = ACaption;
        EXPECT_EQ(ATable, db.tags);
        EXPECT_TRUE(AIDs.isEmpty());
        // c is chosen before a, so the last chosen record differs from the last in name order. The
        // panel has to keep this order and select a.
        AIDs = {c, a};
        return true;
    });
    int added = 0;
    panel.OnAddedUI = [&](TRefsSubForm *) { ++added; };
    panel.AddUI(false);
    EXPECT_EQ(caption, QStringLiteral("Связанные метки"));
    EXPECT_EQ(panel.Value(), (TIDs{c, a}));
    EXPECT_EQ(panel.SelectedIDs(), (TIDs{a}));
    // The event comes once for each confirmed choice, not once for each record added.
    EXPECT_EQ(added, 1);
    // Replacing starts from the listed records; a cancel changes nothing.
    SetRefsSubFormPicker([&](const QString &, TTlmTable *, TIDs &AIDs) {
        EXPECT_EQ(AIDs, (TIDs{c, a}));
        return false;
    });
    panel.AddUI(true);
    EXPECT_EQ(panel.Value(), (TIDs{c, a}));
}

TEST_F(RefsPanelFixture, LinesFollowARenamedRecord)
{
    panel.SetValue({a});
    db.BeginTransaction(etpNormal);
    {
        // The lock lives in its own block so that the table's update ends before the transaction
        // does. The panel is not touched in between: its caption has to change through its own
        // listening to the table.
        TTableUpdateLock lock(db.tags, false);
        db.tags->Locate(a);
        db.tags->Edit();
        db.tags->NameField()->SetValue(QStringLiteral("Альфа-2"));
        db.tags->Post();
    }
    db.EndTransaction();
    EXPECT_EQ(panel.Captions(0), QStringLiteral("Альфа-2"));
}

// A line's handler reads its own record: the order dialog takes a room's
// category and zone, a guest's discount and black list from it, whatever
// record of the table was current before.
TEST_F(RefsPanelFixture, TheLinesHandlerReadsTheLinesRecord)
{
    QStringList read;
    // Reads the table's current record, not the line object, so it gets the right name only if the
    // panel has moved the table to the line's record before the call.
    panel.OnFillIDObjectByCurrent = [&](TRefsSubForm *, bool AFound, TIDObject *, QString &) {
        if (AFound)
            read << db.tags->NameField()->Value();
    };
    // Leaves d current on purpose: if the panel did not locate each line's record first, "Дельта"
    // would turn up in the list.
    db.tags->Locate(d);
    panel.AddItem(b);
    panel.SetValue({a, c});
    EXPECT_EQ(read.join(u',').toStdString(), "Бета,Альфа,Гамма");
}

TEST(ImagePanelTest, LargePictureReducedAfterTheMessageSmallOneKeptNonPictureIgnored)
{
    PanelsMessages messages;
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.png"));
    {
        // The inner block closes the file, so all its bytes are written out before the panel opens
        // it.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PanelsPicture(1600, 1200));
    }
    QString chosen = big;
    // The dialog is a static setting shared by all image panels. It captures chosen by reference,
    // so changing that variable later makes the same dialog return another file; it has to be
    // cleared before these locals go.
    TImageSubForm::SetFileDialog([&](QWidget *, QString &AFileName) {
        AFileName = chosen;
        return true;
    });
    TImageSubForm panel;
    panel.Initialize(true, 800, 600);
    int changes = 0;
    panel.OnChange = [&](TImageSubForm *) { ++changes; };
    panel.OpenUI();
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(
        QStringLiteral("Размер изображения выходит за допустимый размер 800x600. "
                       "Изображение будет пропорционально уменьшено, чтобы вписаться в "
                       "допустимый размер")));
    // The limit is 800x600 and the picture 1600x1200, so both sides are halved and the proportions
    // stay 4:3.
    EXPECT_EQ(QImage::fromData(panel.Stream()).size(), QSize(800, 600));
    EXPECT_EQ(changes, 1);

    const QByteArray small = PanelsPicture(300, 200, "JPEG");
    QBuffer buffer;
    buffer.setData(small);
    buffer.open(QIODevice::ReadOnly);
    panel.SetFromStream(buffer, true);
    // 300x200 fits the limit, so the panel keeps the very bytes it was given. Encoding the JPEG
    // again would be likely to change them, which is why bytes are compared and not sizes.
    EXPECT_EQ(panel.Stream(), small);
    EXPECT_EQ(messages.Texts.size(), 1);

    // The name ends in .png but the content is text, so a check of the extension would let it
    // through.
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    chosen = text;
    // The test accepts either an exception or a quiet return. What counts is that the earlier
    // picture stays and OnChange is not raised: the two changes are the reduced picture and the
    // small one.
    try {
        panel.OpenUI();
    } catch (const std::exception &) {
    }
    EXPECT_EQ(panel.Stream(), small);
    EXPECT_EQ(changes, 2);
    TImageSubForm::SetFileDialog({});
}

TEST(ImagePanelTest, ReadOnlyPanelOffersOnlyViewing)
{
    TImageSubForm panel;
    panel.SetReadOnly(true);
    EXPECT_FALSE(panel.OpenAction()->isEnabled());
    // There is nothing to view yet, so viewing is off because the panel is empty, not because it
    // is read-only. With a picture loaded it is on in the same read-only state.
    EXPECT_FALSE(panel.ViewAction()->isEnabled());
    EXPECT_FALSE(panel.ClearAction()->isEnabled());
    // Picture() is not null even without a value, so it cannot tell whether the panel is empty;
    // HasValue() can.
    EXPECT_FALSE(panel.Picture().isNull()) << "the placeholder";
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the click before it returns, so the result can be checked on the next
    // line.
    QApplication::sendEvent(&panel, &click);
    EXPECT_FALSE(panel.HasValue());

    QBuffer buffer;
    buffer.setData(PanelsPicture(30, 20));
    buffer.open(QIODevice::ReadOnly);
    panel.SetReadOnly(false);
    panel.SetFromStream(buffer, false);
    panel.SetReadOnly(true);
    EXPECT_FALSE(panel.OpenAction()->isEnabled());
    EXPECT_TRUE(panel.ViewAction()->isEnabled());
    EXPECT_FALSE(panel.ClearAction()->isEnabled());
}

TEST(ImagePanelTest, ViewerSizesToThePictureAndNamesIt)
{
    const QSize design(879, 669);
    // Three cases against a 1600x1000 area: a small picture gets a 600x400 window, one that fits
    // gets its own size, and one larger than the area falls back to the design size.
    EXPECT_EQ(TImageForm::ViewerClientSize({300, 200}, {1600, 1000}, design), QSize(600, 400));
    EXPECT_EQ(TImageForm::ViewerClientSize({1000, 800}, {1600, 1000}, design), QSize(1000, 800));
    EXPECT_EQ(TImageForm::ViewerClientSize({4000, 3000}, {1600, 1000}, design), design);

    TImageForm *viewer = ImageFormExecuteByStream(QStringLiteral("Просмотр"),
                                                  PanelsPicture(30, 20), true);
    EXPECT_TRUE(viewer->windowTitle().startsWith(QStringLiteral("Просмотр   30x20   ")));
    EXPECT_TRUE(viewer->ButtonBar()->isVisible());
    viewer->Rotate(90);
    // A quarter turn swaps the sides, so 30x20 becomes 20x30.
    EXPECT_EQ(viewer->Picture().size(), QSize(20, 30));
    viewer->close();
}
