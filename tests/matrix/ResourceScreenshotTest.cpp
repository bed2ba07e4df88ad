// Pictures of the free-room finder, the resource matrix and the resources
// attached to a booking. Saved as PNG to the folder named by
// TELLOMAR_SCREENSHOT_DIR, else to "tellomar-matrix" in the temporary
// folder; the paths are printed.
#include "../shell/ShellFixture.h"
#include "ChessboardTestUtil.h"

#include "matrix/chessboard/unMatrixFilterForm.h"
#include "matrix/resources/unAttachmentsForm.h"
#include "matrix/resources/unResourceMatrix.h"

#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Fills a test database once, shows three widgets over it one after another, and stores a picture
// of each as PNG while checking a few counts. The finder needs the buildings, room, inventory and
// booking added first; the matrix and the attachments also need the parking places, the sauna and
// their use, which are added between the blocks. Each widget lives in its own block, so it is gone
// before the next one is shown. RsShot does the grabbing and saving, and an assertion that fails
// there ends only that call, not the test.
void RsShot(QWidget &AWidget, const QString &AName)
{
    QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("tellomar-matrix"));
    // QPixmap::save does not create folders, so the path must exist first; mkpath also succeeds
    // when it already does.
    QDir().mkpath(folder);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    const QString file = QDir(folder).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
    const QPixmap pixmap = AWidget.grab();
    ASSERT_FALSE(pixmap.isNull());
    ASSERT_TRUE(pixmap.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

TEST(ResourceScreenshot, FinderResourceMatrixAndAttachments)
{
    GlobalFixture global;
    ChessboardDataBase db;
    const TID north = db.AddBuilding(QStringLiteral("Корпус «Север»"));
    db.AddBuilding(QStringLiteral("Корпус «Юг»"));
    db.AddType(QStringLiteral("Стандарт"));
    db.AddType(QStringLiteral("Люкс"));
    const TID furniture = db.AddInventoryType(QStringLiteral("Мебель"));
    const TID tv = db.AddInventory(QStringLiteral("Телевизор"), {});
    const TID room = db.AddRoom({QStringLiteral("Номер 101"), north});
    const TID guest = db.AddClient(QStringLiteral("Иванов Иван Иванович"));
    const TID booking =
        db.AddOrder({{room}, ChessToday - 1, ChessToday + 3, osLiving, {guest}, 12000, 0, "100201"});

    // The finder with a period, places and inventory asked.
    {
        TMatrixFilterSpec spec;
        spec.Clear();
        spec.NeedFree = true;
        spec.Places = true;
        spec.Filial = north;
        spec.InventoryTypes = {furniture};
        spec.Inventory = {tv};
        TMatrixFilterForm form;
        form.LoadSpec(spec);
        form.show();
        QApplication::processEvents();
        // One inventory type and one inventory item were added and asked for, which makes two
        // entries.
        EXPECT_EQ(form.InventoryList()->count(), 2);
        EXPECT_TRUE(form.FilialList()->isVisible());
        RsShot(form, QStringLiteral("free-room-finder"));
    }

    // The resource matrix: parking places by type, a sauna, orders.
    const TID parking = db.In(ResourceTypesTable, [&] {
        ResourceTypesTable->NameField()->SetValue(QStringLiteral("Парковка"));
    });
    QList<TID> resources;
    for (const QString &name : {QStringLiteral("Место 1"), QStringLiteral("Место 2")})
        resources << db.In(db.resources, [&] {
            db.resources->NameField()->SetValue(name);
            db.resources->ResourceType()->SetValue(parking);
        });
    resources << db.In(db.resources, [&] { db.resources->NameField()->SetValue(QStringLiteral("Сауна")); });
    // Splits each moment into a date field and a time field. The whole part of a TDateTime is the
    // day and the fraction is the time, so adding 0.5 means noon.
    const auto use = [&](const TID &AResource, TDateTime AFrom, TDateTime ATo, const TID &AOrder,
                         double ASumm, double AReceived) {
        db.In(db.executions, [&] {
            db.executions->Resource()->SetValue(AResource);
            db.executions->OrderID()->SetValue(AOrder);
            db.executions->DateFrom()->SetValue(DateOf(AFrom));
            db.executions->TimeFrom()->SetValue(TimeOf(AFrom));
            db.executions->DateTo()->SetValue(DateOf(ATo));
            db.executions->TimeTo()->SetValue(TimeOf(ATo));
            db.executions->Summ()->SetValue(TMoney::FromDouble(ASumm));
            db.executions->SummReceived()->SetValue(TMoney::FromDouble(AReceived));
        });
    };
    use(resources[0], ChessToday - 1 + 0.5, ChessToday + 3 + 0.5, booking, 2000, 0);
    // This use belongs to no order, so the attachments form below must not count it.
    use(resources[1], ChessToday + 1 + 0.5, ChessToday + 4 + 0.5, {}, 3000, 1000);
    // 18.0 / 24 is 0.75, which is 18:00 today, and the use ends at 21:00. The ".0" matters: 18 /
    // 24 in integers would be 0, midnight.
    use(resources[2], ChessToday + 18.0 / 24, ChessToday + 21.0 / 24, booking, 1500, 0);
    {
        TResourceMatrixSubForm page;
        page.resize(1100, 360);
        page.show();
        QApplication::processEvents();
        page.SetFormShowing(true);
        // Pending events are handled after each change so that the widget is up to date before it
        // is scrolled, checked and grabbed.
        QApplication::processEvents();
        page.Form()->ScrollToDateTime(ChessToday + 0.5, 0);
        QApplication::processEvents();
        EXPECT_EQ(page.Matrix()->RowCount(), 4);
        RsShot(page, QStringLiteral("resource-matrix"));
        page.SetFormShowing(false);
    }
    {
        ResourceMatrix::TAttachmentsForm form(booking);
        form.Prepare();
        form.show();
        QApplication::processEvents();
        // Of the three uses above, the first and the third carry this booking.
        EXPECT_EQ(form.Table()->RecordCount(), 2);
        EXPECT_TRUE(form.AddResourceButton()->isVisible());
        RsShot(form, QStringLiteral("attached-resources"));
    }
}

} // namespace
