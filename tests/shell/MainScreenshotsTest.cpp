// Screenshots of the main window on the demo database: the login sheet, the
// window logged in, and a tab with the grid of the demo's rooms. Saved as
// PNG to TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs them under Xvfb
// at scale 1 and 2), else to a temporary folder; the paths are printed.
#include "MainFormFixture.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// The sections the views of the business subsystems will bring (bookings,
// rooms with their categories, clients), so that the window shows sections;
// only while the screenshot test runs.
class ScreenshotSectionsView : public TView
{
public:
    static bool &Enabled()
    {
        static bool enabled = false;
        return enabled;
    }
    void CreateNodes() override
    {
        if (!Enabled())
            return;
        TViewCell *cell = Container()->Columns(0)->AddCell();
        AddNode(cell->Add(OrdersTable));
        TViewNode *rooms = AddNode(cell->Add(RoomsTable));
        AddNode(cell->Add(RoomTypesTable), rooms);
        AddNode(cell->Add(ClientsTable));
    }
};

class MainScreenshots : public ::testing::Test, public MainFormFixture
{
protected:
    MainScreenshots()
    {
        RegisterGridForms();
        RegisterView(10, ViewClassOf<ScreenshotSectionsView>());
        ScreenshotSectionsView::Enabled() = true;
    }
    ~MainScreenshots() override { ScreenshotSectionsView::Enabled() = false; }
    void Save(QWidget *AWidget, const QString &AName)
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QThreadSleep(60);
        }
        const QPixmap pixmap = AWidget->grab();
        ASSERT_FALSE(pixmap.isNull());
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
        if (folder.isEmpty())
            folder = Temp.path();
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
        EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
        std::printf("screenshot: %s\n", qPrintable(file));
    }
    static void QThreadSleep(int AMs)
    {
        QEventLoop loop;
        QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    TestFolder Temp;
};

TEST_F(MainScreenshots, LoginSheetLoggedInWindowAndRoomsGrid)
{
    bool created = false;
    NeedDemoAccount(global().DataBaseAccounts(), global().DataBasesPath(), created);
    TMainForm window;
    window.resize(1280, 800);
    window.SetLoginMode();
    window.show();
    Save(&window, "main-login-sheet");

    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    Save(&window, "main-logged-in");

    QWidget *grid = window.ShowTable(RoomsTable, {});
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(window.GetSheetCount(), 2);
    Save(&window, "main-rooms-grid");
    window.close();
}

} // namespace
