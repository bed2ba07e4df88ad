// Screenshots of a generated record window with a row of every field class,
// of the references panel, the image panel and the image viewer. Saved as PNG
// to the folder named by TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs
// this under Xvfb at scale 1 and 2), else to a temporary folder; the paths
// are printed.
#include "../shell/ShellFixture.h"
#include "../common/CurrencyScope.h"
#include "RecordFormFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/edit/unEditForm.h"
#include "forms/prices/unPricePackets.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds the widgets of two tests from scratch and grabs each one into an image file. The fixture
// pins the shared clock to a fixed noon for the length of a test, so the pictures do not depend on
// the day of the run. One test stores a record first, then lays out its fields on two tabs and
// opens the window on that record by id. The other places panels on a plain host widget and then
// opens the viewer on a drawn photo. Windows are closed and their deferred deletion delivered
// before the database of the fixture goes away.
TDateTime RecordShotsClock()
{
    // The fraction counts parts of a day, so 0.5 is 12:00.
    return EncodeDate(2026, 12, 10) + 0.5;
}

// Draws the photo in code, so the tests need no image file. At 320 x 220 the ground starts at row
// 440 / 3 = 146 and the block spans rows 73 to 146, so it stands on the ground.
QByteArray RecordShotsPhoto(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, AHeight);
    sky.setColorAt(0, QColor(110, 170, 230));
    sky.setColorAt(1, QColor(230, 240, 250));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(90, 140, 70));
    // Without a pen drawRect fills exactly the given size; an outline would make each shape a
    // pixel larger.
    painter.setPen(Qt::NoPen);
    painter.drawRect(0, AHeight * 2 / 3, AWidth, AHeight / 3);
    painter.setBrush(QColor(200, 120, 80));
    painter.drawRect(AWidth / 3, AHeight / 3, AWidth / 3, AHeight / 3);
    // The painter has to let go of the image before it is encoded below.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer, unlike a file, has no suffix from which Qt could tell
    // it.
    image.save(&buffer, "PNG");
    return buffer.data();
}

class FormsRecordPictures : public ::testing::Test
{
protected:
    // Runs after the members are built, so the database of the fixture is created before the clock
    // is fixed.
    void SetUp() override { TDateTimeObject::Instance().SetMachineClock(&RecordShotsClock); }
    void TearDown() override
    {
        // The time object is a single shared instance, so a clock left in place would carry the
        // fixed date into later tests of the same program.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    void Save(QWidget *AWindow, const QString &AName)
    {
        AWindow->show();
        // Handling the events of a newly shown window can queue more of them, such as layout and
        // repaint requests, so several passes are made before the grab.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QPixmap pixmap = AWindow->grab();
        EXPECT_FALSE(pixmap.isNull()) << AName.toStdString();
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        const QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
        const QString path = folder.isEmpty() ? m_temp.path() : folder;
        QDir().mkpath(path);
        const QString file = QDir(path).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
        EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
        std::printf("screenshot: %s\n", qPrintable(file));
    }
    // Members are destroyed in reverse order, so the database goes first, then the temporary
    // folder, then the global state.
    GlobalFixture m_global;
    TestFolder m_temp;
    RecordFormDataBase m_db;
};

} // namespace

TEST_F(FormsRecordPictures, RecordWindowWithEveryFieldClass)
{
    const CurrencyScope currency(QStringLiteral("₽"));
    RecordFormThingsTable *things = m_db.things;
    const TID sea = m_db.AddTag(QStringLiteral("У моря"));
    const TID quiet = m_db.AddTag(QStringLiteral("Тихий район"));
    const TID family = m_db.AddTag(QStringLiteral("Для семьи"));
    // The ids of this tag and the next are dropped, since the record below refers only to the
    // first three.
    m_db.AddTag(QStringLiteral("Парковка"));
    m_db.AddTag(QStringLiteral("Архивная"), EncodeDate(2020, 1, 1));
    // The values are set inside the callback, and the id that comes back is what the window is
    // opened with later.
    const TID id = m_db.AddThing([&] {
        things->Name->SetValue(QStringLiteral("Апартаменты «Маяк»"));
        things->Phone->SetValue(QStringLiteral("+7 912 345-67-89"));
        things->Notes->SetValue(QStringLiteral("Ключи у администратора.\nЗаезд после 14:00."));
        things->Count->SetValue(4);
        things->Share->SetValue(15);
        things->Area->SetValue(52.5);
        things->Amount->SetValue(TMoney::FromDouble(3500));
        // This date and the next lie 14 and 21 days after the fixed clock.
        things->Day->SetValueLocal(EncodeDate(2026, 12, 24));
        things->ShortDay->SetValueLocal(EncodeDate(2026, 12, 31));
        // A time is a part of a day, so 14 / 24 is 14:00.
        things->Hour->SetValueLocal(14.0 / 24);
        things->Flag->SetValue(true);
        things->Kind->SetValue(2);
        things->Level->SetValue(2);
        things->Color->SetValueColor(clTeal);
        things->Parent->SetValue(sea);
        things->Tags->SetValue({sea, family});
        things->Links->SetValue({quiet, sea});
        things->Price->SetValueStr(QStringLiteral("3 500-4 200 ₽"));
        things->Formula->SetValue(QStringLiteral("{Count}*1000"));
        things->TableName->SetValue(QStringLiteral("Tags"));
        things->Photo->SetAsStream(RecordShotsPhoto(320, 220));
    });
    auto *form = new TSimpleEditForm();
    form->Initialize(things);
    // The order of the calls is the layout: a field with woContinuesRow joins the row of the field
    // before it, so Count, Share, Area and Amount stand in one row.
    TWrapperDB *main = form->AddWrapper(QStringLiteral("Основное"), 47, 0, true)->Wrapper;
    AddField(main, things->Name, woWidthFull);
    AddFieldAsPhone(main, things->Phone);
    AddField(main, things->Kind, woContinuesRow);
    AddField(main, things->Count);
    AddField(main, things->Share, woContinuesRow);
    AddField(main, things->Area, woContinuesRow);
    AddField(main, things->Amount, woContinuesRow);
    AddField(main, things->Day);
    AddField(main, things->ShortDay, woContinuesRow);
    AddField(main, things->Hour, woContinuesRow);
    AddField(main, things->Flag);
    AddEnumFieldAsRadio(main, things->Level, 3);
    AddField(main, things->Color);
    AddField(main, things->TableName, woContinuesRow);
    AddField(main, things->Parent);
    AddField(main, things->Price, woContinuesRow);
    AddField(main, things->Discount);
    AddField(main, things->Notes);

    TWrapperDB *more = form->AddWrapper(QStringLiteral("Метки и фото"), 171, 0, true)->Wrapper;
    AddField(more, things->Tags, woWidthHalf);
    AddFieldAsImage(more, things->Photo, woContinuesRow);
    AddField(more, things->Links);
    AddField(more, things->Formula);
    TExpandWrap *group = AddExpand(more, QStringLiteral("Дополнительно"));
    // Phone is bound a second time, next to its row on the first tab, so one field feeds two
    // controls of the same window.
    AddField(group, things->Phone);

    form->ExecuteEdit(TEditFormParams(things, id), QStringLiteral("Вещь:"));
    Save(form, QStringLiteral("record-window"));
    // Tabs count from 0, so this is the second one.
    form->SetActiveTabIndex(1);
    Save(form, QStringLiteral("record-window-tab2"));
    form->ForceClose();
    // processEvents leaves deleteLater requests alone and a test has no event loop to return to,
    // so they are delivered by hand while the tables still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FormsRecordPictures, ReferencesAndImagePanels)
{
    const TIDs ids{m_db.AddTag(QStringLiteral("У моря")), m_db.AddTag(QStringLiteral("Тихий район")),
                   m_db.AddTag(QStringLiteral("Для семьи"))};
    QWidget host;
    host.resize(720, 260);
    // The three panels are children of the host, which deletes them when it leaves the scope.
    auto *refs = new TRefsSubForm(&host);
    refs->Initialize(m_db.things->Links);
    // The last id belongs to no record, so the picture also covers a reference whose target is
    // missing.
    refs->SetValue(ids + TIDs{QStringLiteral("GONE")});
    refs->setGeometry(10, 10, 312, 192);
    refs->SetSelectedIndexes({1});
    auto *placeholder = new TImageSubForm(&host);
    // This panel is given no picture, so it is caught in its empty state.
    placeholder->Initialize(true, 800, 600);
    placeholder->setGeometry(332, 10, 180, 192);
    auto *picture = new TImageSubForm(&host);
    picture->Initialize(false, 800, 600);
    QBuffer photo;
    // The data must be set before the buffer is opened, because setData does nothing on an open
    // one.
    photo.setData(RecordShotsPhoto(640, 440));
    photo.open(QIODevice::ReadOnly);
    picture->SetFromStream(photo, false);
    // The panels are 10 pixels apart: the first ends at 322, the second runs from 332 to 512 and
    // this one from 522 to 712, inside the host's 720.
    picture->setGeometry(522, 10, 190, 192);
    Save(&host, QStringLiteral("references-and-image-panels"));

    TImageForm *viewer =
        ImageFormExecuteByStream(QStringLiteral("Просмотр"), RecordShotsPhoto(640, 440), true);
    Save(viewer, QStringLiteral("image-viewer"));
    viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
