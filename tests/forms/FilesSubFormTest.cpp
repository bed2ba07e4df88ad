// The files panel as a window: the record window's Files tab with files
// dropped on it, the two views over one model, the desktop's file lists and
// addresses, the turning of pictures, and screenshots of both views.
#include "../common/Screenshots.h"
#include "../orders/MessageBoxRecorder.h"
#include "RecordFormFixture.h"

#include "base/process/cuExceptions.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/rights/unAccessItems.h"
#include "shell/unViews.h"
#include "forms/edit/unEditForm.h"
#include "forms/files/unFilesImages.h"
#include "forms/files/unFilesShell.h"
#include "forms/files/unFilesSubForm.h"
#include "forms/files/unFilesSheetPanel.h"
#include "forms/files/unFilesView.h"
#include "forms/sheets/unFilesSheetSubForm.h"
#include "shell/unInputQueries.h"
#include "base/files/cuFileUtils.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "sync/files/unJPEGMetadata.h"
#include "sync/files/unStoredFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QImageReader>
#include <QImageWriter>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// The model these tests run on: a database whose folder is a temporary directory, holding a Flats
// table that takes attached files. It is the active database from the end of its constructor until
// its destructor begins.
class FsfDataBase : public ModelDataBase
{
public:
    RecordFormThingsTable *flats = nullptr;
    // QTemporaryDir deletes its directory when destroyed. As a member it outlives the destructor's
    // body, so the database stops being the active one before its files vanish.
    QTemporaryDir dir;

    FsfDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterFileServerFilesTable();
        // The trailing slash matters: Put and the tests append relative names straight to Folder.
        Folder = dir.path() + u'/';
        Identifier = QStringLiteral("FORMS-DB");
        Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable}, {26});
        // etoAttachedFiles gives the table its files. The tests find them in the folder
        // FlatsFiles, the table's name followed by "Files".
        flats = Add<RecordFormThingsTable>(QStringLiteral("Flats"), QStringLiteral("J"),
                                           etoAttachedFiles);
        flats->SetTableCaption(QStringLiteral("Квартиры"));
        flats->IncRefCount();
        SetActiveDataBase(this);
    }
    ~FsfDataBase() override { SetActiveDataBase(nullptr); }

    // Writes AData as it is, without the encoding that CopyFileEncode applies, and returns the
    // full name. Missing folders are made first, so "FlatsFiles/Папка/b.txt" also creates the
    // folder Папка. The file is closed on return, so a caller can read it at once.
    QString Put(const QString &ARelative, const QByteArray &AData) const
    {
        const QString name = Folder + ARelative;
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(AData);
        return name;
    }
};

// Draws a plain background with one coloured block in the upper left quarter: a 320 x 200 picture
// gets a block of 160 x 100. The result is the encoded file in memory, in the format AFormat
// names.
QByteArray FsfPicture(int AWidth, int AHeight, const char *AFormat)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(QColor(230, 240, 250));
    QPainter painter(&image);
    painter.setBrush(QColor(200, 120, 80));
    painter.setPen(Qt::NoPen);
    painter.drawRect(0, 0, AWidth / 2, AHeight / 2);
    // Painting has to be finished before the image is encoded.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, AFormat);
    return buffer.data();
}

// A JPEG picture with an Exif segment telling orientation AOrientation.
QByteArray FsfJpegWithOrientation(int AWidth, int AHeight, int AOrientation)
{
    const QByteArray jpeg = FsfPicture(AWidth, AHeight, "JPEG");
    QByteArray tiff = QByteArray::fromHex("4D4D002A00000008" "0001" "011200030000000100000000"
                                          "00000000");
    // The orientation replaces one byte of the fixed block, so it must fit into a byte. The tests
    // pass 6 and 1.
    tiff[19] = char(AOrientation);
    // The length is given explicitly because the marker text contains zero bytes; without it the
    // array would end after "Exif".
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("FFE1");
    // A JPEG segment's length is stored high byte first and counts its own two bytes, but not the
    // FFE1 marker. Here the payload is 6 + 26 = 32 bytes, so the length written is 34.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    // The first two bytes are the JPEG start marker. The new segment goes directly behind them and
    // the rest of the picture follows unchanged.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed
// expectation in the test that reads it.
QByteArray ReadAllForTest(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the database with two recorders: boxes keeps the texts of message boxes, shown the errors
// that reach the application's exception handler. Tests expect both to be empty where a command
// should run quietly, and print them when it did not.
struct FsfFixture : ::testing::Test {
    FsfDataBase db;
    MessageBoxRecorder boxes;
    QStringList shown;

    FsfFixture()
    {
        RegisterFilesSubForm();
        // The error arrives as an exception pointer, so it is thrown again to learn its type. An
        // Exception leaves its message in shown, anything else a question mark.
        SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                shown << E.Message();
            } catch (...) {
                shown << QStringLiteral("?");
            }
        });
    }
    ~FsfFixture() override
    {
        // The handler holds a pointer to this fixture and must be gone before the fixture is. The
        // edit form hooks are shared as well and are emptied so that they do not reach the next
        // test.
        SetApplicationExceptionHandler({});
        EditFormHooks() = {};
    }

    // Adds one flat in a transaction of its own and returns its identifier. Tests build file names
    // from it, since a flat's files start with the identifier and a hyphen.
    TID AddFlat(const QString &AName)
    {
        db.BeginTransaction(etpNormal);
        const TID id = AddRecord(db.flats, [&] { db.flats->Name->SetValue(AName); });
        db.EndTransaction();
        return id;
    }
};

} // namespace

// Follows a file from the drag to the disk: entering the window with files brings the Files tab
// forward, the drop goes to the list's model, and the panel stores the file under the record's
// prefix and lists it.
TEST_F(FsfFixture, TheRecordWindowsFilesTabTakesDroppedFiles)
{
    const TID flat = AddFlat(QStringLiteral("Кв. 7"));
    auto *form = new TSimpleEditForm();
    form->Initialize(db.flats);
    form->AddWrapper(QStringLiteral("Основное"), -1, 0, true);
    form->ExecuteEdit(TEditFormParams(db.flats, flat), QStringLiteral("Квартира"));
    // Lets events queued while the window opened be delivered before its tab is looked for.
    QApplication::processEvents();
    ASSERT_NE(form->FilesTab(), nullptr);

    const QString source = db.Put(QStringLiteral("in/договор аренды.pdf"), "%PDF-1.4");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(source)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the active tab can be checked on the next
    // line. Entering is enough to switch tabs; nothing has been dropped yet.
    QApplication::sendEvent(form, &enter);
    EXPECT_EQ(form->ActiveTab(), form->FilesTab());
    auto *panel = qobject_cast<TFilesSubForm *>(form->FilesSubForm());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Panel().Path(), QStringLiteral("FlatsFiles\\"));
    EXPECT_TRUE(panel->Panel().CommandStates()[fcAddFiles].Enabled);
    // The flats share one folder, and the prefix ties the panel to this record's files.
    EXPECT_EQ(panel->Panel().PrefixOnly(), flat + u'-');
    // Dropped on the list (outside a real drag Qt hands a drop only to the
    // drag's target, so the list's model takes it here).
    EXPECT_TRUE(panel->Model()->canDropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
    // Row and column -1 with an invalid index are Qt's way of saying that the drop hit the view
    // itself and not an item.
    panel->Model()->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex());
    // The panel writes paths with backslashes, the disk name has slashes. The stored name is the
    // identifier, a hyphen and the source's own name.
    const QString stored = db.Folder + QStringLiteral("FlatsFiles/") + flat +
                           QStringLiteral("-договор аренды.pdf");
    // The signature shows that the file was stored encoded and not merely copied.
    EXPECT_TRUE(HasStoredFileSignature(stored));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
    ASSERT_EQ(panel->Panel().Count(), 1);
    // The caption drops both the identifier prefix and the extension.
    EXPECT_EQ(panel->Panel().Entries(0)->Caption, QStringLiteral("договор аренды"));
    EXPECT_EQ(panel->Model()->rowCount(), 1);
    EXPECT_TRUE(panel->GetFormStatus().contains(QStringLiteral("1")));

    // Both views show the one model; the table view is remembered.
    panel->SetIconSize(fis16);
    EXPECT_EQ(panel->CurrentView(), panel->TableView());
    EXPECT_EQ(panel->TableView()->model()->rowCount(), 1);
    // Column 2 tells the file's type, here the extension .pdf in capitals.
    EXPECT_EQ(panel->Model()->data(panel->Model()->index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("PDF"));
    panel->SetIconSize(fis104);
    EXPECT_EQ(panel->CurrentView(), panel->ListView());
    delete form;
}

// Uses the panel without a record window, so no prefix narrows the list. It checks which commands
// are enabled with and without a selection, then walks into a folder and back.
TEST_F(FsfFixture, CommandsFollowTheSelection)
{
    auto *panel = new TFilesSubForm;
    panel->Initialize(QString(), TFilesFormOptions(ffoShowLevelUpButton));
    panel->SetPath(QStringLiteral("FlatsFiles\\"));
    db.Put(QStringLiteral("FlatsFiles/a.txt"), "a");
    db.Put(QStringLiteral("FlatsFiles/Папка/b.txt"), "b");
    panel->SetFormShowing(true);
    // The two entries are a.txt and the folder Папка. The file b.txt lies one level lower and is
    // not counted.
    ASSERT_EQ(panel->Panel().Count(), 2);
    // Downloading needs a selected entry, adding files does not.
    EXPECT_FALSE(panel->Action(fcDownload)->isEnabled());
    EXPECT_TRUE(panel->Action(fcAddFiles)->isEnabled());
    // The second argument of FindEntry tells what is wanted: false for a file, true for a folder.
    panel->SelectEntries({panel->Panel().FindEntry(QStringLiteral("a.txt"), false)});
    EXPECT_TRUE(panel->Action(fcDownload)->isEnabled());
    EXPECT_TRUE(panel->Action(fcDelete)->isEnabled());
    // Opening a folder goes into it; the path bar shows it and leads back.
    panel->OpenEntry(panel->Panel().FindEntry(QStringLiteral("Папка"), true));
    EXPECT_EQ(panel->Panel().Path(), QStringLiteral("FlatsFiles\\Папка\\"));
    EXPECT_FALSE(panel->PathBar()->isHidden());
    EXPECT_EQ(panel->Panel().Count(), 1);
    // From "FlatsFiles\Папка\" the level above is "FlatsFiles\", where both entries are listed
    // again.
    panel->SetPath(panel->Panel().LevelUpPath());
    EXPECT_EQ(panel->Panel().Count(), 2);
    // The edit command waits for the file dialog's executor.
    EXPECT_FALSE(panel->Action(fcEdit)->isVisible());
    // The executor is only set here, not run: having one is enough for the edit command to show
    // after the next Fill.
    FileServerFiles()->SetEditFormExecute([](TEditFormParams &) { return false; });
    panel->Fill();
    EXPECT_TRUE(panel->Action(fcEdit)->isVisible());
    delete panel;
}

TEST(FilesShell, FileAddressesAndClipboardLists)
{
    // The escapes are UTF-8 bytes, two for each Cyrillic letter: %D0%A1 becomes "С", and %20
    // becomes a space.
    EXPECT_EQ(FileURLToPath(QStringLiteral("file:///home/user/My%20Documents/%D0%A1%D1%87%D0%B5%D1%82.pdf")),
              QStringLiteral("/home/user/My Documents/Счет.pdf"));
    // An address that was never escaped is accepted too, with its space and Cyrillic letters kept.
    EXPECT_EQ(FileURLToPath(QStringLiteral("file:///tmp/Счет 1.pdf")), QStringLiteral("/tmp/Счет 1.pdf"));
    // An address that is not a file's comes back untouched, escapes included.
    EXPECT_EQ(FileURLToPath(QStringLiteral("https://example.org/a%20b")),
              QStringLiteral("https://example.org/a%20b"));

    const QStringList files{QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/Счет.pdf")};
    std::unique_ptr<QMimeData> cut(MakeFilesMimeData(files, true));
    // A list of addresses alone cannot tell a cut from a copy. The GNOME clipboard format can, as
    // its first line names the operation.
    EXPECT_TRUE(cut->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut\n"));
    bool move = false;
    EXPECT_EQ(FilesOfMimeData(cut.get(), &move), files);
    EXPECT_TRUE(move);
    std::unique_ptr<QMimeData> copy(MakeFilesMimeData(files, false));
    // The flag is still true from the cut list when this call starts, so the call has to clear it
    // and not just leave it alone.
    EXPECT_EQ(FilesOfMimeData(copy.get(), &move), files);
    EXPECT_FALSE(move);
    // A plain URI list, as other programs drop it, is a copy.
    QMimeData plain;
    plain.setUrls({QUrl::fromLocalFile(files[1])});
    EXPECT_EQ(FilesOfMimeData(&plain, &move), QStringList({files[1]}));
    EXPECT_FALSE(move);
    // A file that does not exist is reported by the result false.
    EXPECT_FALSE(ShowFileInExplorer(QStringLiteral("/no/such/file.txt"), false));
}

TEST_F(FsfFixture, AJpegIsTurnedByItsOrientationAndLosesItsExif)
{
    // Installed before the copy below, because the picture is turned while it is being stored.
    InstallFilesImages();
    const QString source = db.Put(QStringLiteral("in/photo.jpg"), FsfJpegWithOrientation(40, 20, 6));
    // Proves that the built segment is readable; otherwise finding no Exif later on would show
    // nothing.
    ASSERT_EQ(ReadJPEGMetadata(ReadAllForTest(source)).Orientation, 6);
    const QString stored = db.Folder + QStringLiteral("photo.jpg");
    CopyFileEncode(fmAttachedFiles, source, stored, true);
    const QString plain = db.Folder + QStringLiteral("plain.jpg");
    CopyFileDecode(stored, plain);
    QImageReader reader(plain);
    // The pixels must be read as they are stored. With automatic turning, an orientation left in
    // the file could produce 20 x 40 by itself.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(20, 40)); // a quarter turn
    // The orientation has to go once the pixels are turned, or a viewer that honours it would turn
    // the picture a second time.
    EXPECT_FALSE(ReadJPEGMetadata(ReadAllForTest(plain)).HasExif);
    // The source itself is never changed.
    EXPECT_EQ(ReadJPEGMetadata(ReadAllForTest(source)).Orientation, 6);
    // Thumbnails fit their box, from stored files too.
    const QImage thumbnail = ThumbnailImage(MakeImageThumbnail(stored, 10, 10));
    // The stored picture is 20 x 40 after its turn. Fitting it into 10 x 10 scales it by a
    // quarter, which gives 5 x 10.
    EXPECT_EQ(thumbnail.size(), QSize(5, 10));
}

// Fills one flat's files with a folder, a file in a cell and ordinary files, then shows the same
// content in a fresh panel for each view.
TEST_F(FsfFixture, FilesTabScreenshot)
{
    const TID flat = AddFlat(QStringLiteral("Кв. 12"));
    const QString prefix = flat + u'-';
    // Writes a plain source first and then stores it encoded under the flat's prefix, the form in
    // which the panel expects its files.
    const auto add = [&](const QString &AName, const QByteArray &AData) {
        const QString source = db.Put(QStringLiteral("in/") + AName, AData);
        CopyFileEncode(fmAttachedFiles, source,
                       db.Folder + QStringLiteral("FlatsFiles/") + prefix + AName, true);
    };
    QDir().mkpath(db.Folder + QStringLiteral("FlatsFiles"));
    add(QStringLiteral("Фото гостиной.png"), FsfPicture(320, 200, "PNG"));
    add(QStringLiteral("Договор аренды.pdf"), "%PDF-1.4");
    add(QStringLiteral("Акт приема-передачи.docx"), "PK");
    add(QStringLiteral("Опись имущества.xlsx"), "PK");
    // "CellFile-1-" in the name puts the file into a cell. The number counts from one, so this
    // file fills the cell with index 0.
    add(QStringLiteral("CellFile-1-паспорт.jpg"), FsfPicture(200, 280, "JPEG"));
    QDir().mkpath(db.Folder + QStringLiteral("FlatsFiles/") + prefix + QStringLiteral("Счета"));
    // Two cells are enabled. The passport picture fills the first, the second stays empty.
    TTlmFileCellsMeta cells;
    cells.Items[0].Enabled = true;
    cells.Items[0].Caption = QStringLiteral("Паспорт владельца");
    cells.Items[1].Enabled = true;
    cells.Items[1].Caption = QStringLiteral("Свидетельство");

    for (TFilesSubFormIconSize size : {fis104, fis16}) {
        auto *panel = new TFilesSubForm;
        panel->resize(760, 460);
        panel->Initialize(QString(), TFilesFormOptions(ffoUseCells) | ffoShowLevelUpButton);
        panel->SetFileCellsMeta(cells.GetAsText());
        panel->SetPrefixOnly(prefix);
        panel->SetPath(QStringLiteral("FlatsFiles\\"));
        panel->SetIconSize(size);
        panel->SetFormShowing(true);
        // Seven entries: one folder, two cells and four ordinary files. The picture inside the
        // first cell is not listed a second time.
        ASSERT_EQ(panel->Panel().Count(), 7);
        // The folder first, then the cells, then the files by name.
        EXPECT_TRUE(panel->Panel().Entries(0)->IsDirectory);
        EXPECT_EQ(panel->Panel().Entries(1)->FileCellIndex, 0);
        EXPECT_EQ(panel->Panel().Entries(1)->Caption, QStringLiteral("Паспорт владельца"));
        // An enabled cell without a file still takes its place in the list.
        EXPECT_TRUE(panel->Panel().Entries(2)->IsEmptyFileCell());
        panel->SelectEntries({panel->Panel().Entries(3)});
        // Each view gets its own picture name, so the second pass does not overwrite the first.
        SaveScreenshot(panel,
                       size == fis16 ? QStringLiteral("files-tab-table")
                                     : QStringLiteral("files-tab-tiles"),
                       QDir::tempPath() + QStringLiteral("/tellomar-screenshots"));
        delete panel;
    }
}

// The files sheet around the real panel: the tree names the tables' folders
// by their captions, server-only folders join them, the panel and the tree
// follow each other.
TEST_F(FsfFixture, FilesSheetScreenshot)
{
    RegisterFilesSheetPanel();
    const TID flat = AddFlat(QStringLiteral("Кв. 12"));
    QDir().mkpath(db.Folder + QStringLiteral("FlatsFiles/") + flat + QStringLiteral("-Договоры"));
    db.Put(QStringLiteral("FlatsFiles/") + flat + QStringLiteral("-план.pdf"), "%PDF-1.4");
    db.Put(QStringLiteral("FlatsFiles/") + flat + QStringLiteral("-фото.png"),
           FsfPicture(320, 200, "PNG"));
    TFileServerFilesTable *server = FileServerFiles();
    // This record describes a folder known only to the server: Архив is never made on disk, and
    // the tree can learn of it only from the record's path.
    db.BeginTransaction(etpNormal);
    {
        // The block ends the lock's life before the transaction is ended.
        TTableUpdateLock update(server, true);
        server->Append();
        server->Path->SetValue(QStringLiteral("FlatsFiles\\Архив\\"));
        server->RealName->SetValue(QStringLiteral("2023"));
        server->IsDirectory->SetValue(true);
        server->Post();
    }
    db.EndTransaction();

    TFilesSheetSubForm sheet;
    sheet.resize(1000, 560);
    sheet.InitializeFiles({}, QStringLiteral("Файлы"), QStringLiteral("Управление файлами."), 0);
    sheet.show();
    sheet.SetFormShowing(true);
    auto *panel = sheet.findChild<TFilesSubForm *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->GetFormShowing());
    QTreeWidgetItem *root = sheet.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem *flats = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == "Квартиры")
            flats = root->child(i);
    ASSERT_NE(flats, nullptr);
    QStringList below;
    for (int i = 0; i < flats->childCount(); ++i)
        below << flats->child(i)->text(0);
    EXPECT_TRUE(below.contains("Архив")) << below.join(u',').toStdString();
    // A folder that does exist on disk appears in the tree under its full name, with the
    // identifier prefix.
    EXPECT_TRUE(below.contains(flat + QStringLiteral("-Договоры")));

    sheet.Tree()->setCurrentItem(flats);
    EXPECT_EQ(panel->Panel().Path(), "FlatsFiles\\");
    // The folder Договоры and the two files make three.
    EXPECT_EQ(panel->Panel().Count(), 3);
    EXPECT_FALSE(sheet.GetFormStatus().isEmpty());
    // A folder opened in the panel is the sheet's next folder.
    TFileItem *folder = panel->Panel().FindEntry(flat + QStringLiteral("-Договоры"), true);
    ASSERT_NE(folder, nullptr);
    panel->OpenEntry(folder);
    // The sheet tells its path with slashes, the panel with backslashes.
    EXPECT_EQ(sheet.Path(), QStringLiteral("FlatsFiles/") + flat + QStringLiteral("-Договоры/"));
    ASSERT_TRUE(sheet.CanGoBack());
    // Going back in the sheet has to take the panel along as well.
    sheet.GoBack();
    EXPECT_EQ(panel->Panel().Path(), "FlatsFiles\\");
    // Layout requests are posted events, and handling one may post others, so a few rounds are run
    // before positions are compared.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The tree starts level with the file list.
    EXPECT_EQ(sheet.Tree()->mapTo(&sheet, QPoint(0, 0)).y(),
              panel->CurrentView()->mapTo(&sheet, QPoint(0, 0)).y() + 3);
    EXPECT_TRUE(sheet.TotalsPanel()->isVisibleTo(&sheet));
    SaveScreenshot(&sheet, QStringLiteral("files-sheet"),
                   QDir::tempPath() + QStringLiteral("/tellomar-screenshots"));
    sheet.SetFormShowing(false);

    // Attached files kept on an external server: their space is not ours to
    // count, the totals stay hidden.
    db.EditFirstRecord(GenTable, [] {
        Gen()->AttachedFilesOptions().Storage.ExternalServerActive->SetValue(true);
    });
    TFilesSheetSubForm external;
    // Made after the setting is stored, so the new sheet starts with the external server active.
    external.InitializeFiles({}, QStringLiteral("Файлы"), {}, 0);
    // This sheet is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the panel itself has been hidden.
    EXPECT_FALSE(external.TotalsPanel()->isVisibleTo(&external));
}

// Covers what the view sets up: the table's edit and add executors, the sheet's item, the
// low-level table item with its rename command, an access item and the timer that clears local
// copies of files deleted on the server.
TEST_F(FsfFixture, TheFilesViewInstallsItsItemsAndRemovesDeletedCopies)
{
    TFileServerFilesTable *server = FileServerFiles();
    {
        TTableUpdateLock update(server, true);
        server->Append();
        server->Path->SetValue(QStringLiteral("FlatsFiles\\"));
        server->RealName->SetValue(QStringLiteral("gone.txt"));
        server->State->SetValue(FileServerStateDeleted);
        server->Post();
    }
    // The local copy has the same path and name as the record marked deleted, which is how a tick
    // finds it.
    const QString local = db.Put(QStringLiteral("FlatsFiles/gone.txt"), "x");
    TViewDescriptors registry;
    registry.Add(0, ViewClassOf<TFilesView>());
    TViewsContainer container(nullptr, nullptr);
    container.CreateViewsAndForms(registry);
    auto *view = dynamic_cast<TFilesView *>(container.FindView(ViewClassOf<TFilesView>()));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(server->EditFormExecute());
    EXPECT_TRUE(server->AddFormExecute());
    TViewItem *files = container.FindItem(QStringLiteral("Файлы"));
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(bool(files->Proc())); // opens the files sheet
    TViewItem *table = container.FindItem(server);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->Options().testFlag(vioLowLevel));
    ASSERT_EQ(table->Commands().size(), 1u);
    EXPECT_EQ(table->Commands()[0].Caption, QStringLiteral("Переименовать файлы на сервере..."));
    TAccessItems items;
    view->FillAccessItems(items);
    ASSERT_NE(items.Find(QStringLiteral("FileServer")), nullptr);

    // One tick removes the copy; the next finds nothing and stops the timer
    // until the table changes again.
    ASSERT_NE(view->Timer(), nullptr);
    EXPECT_TRUE(view->Timer()->isActive());
    // The step is called directly, so the test does not wait for the timer to fire.
    view->TimerStep();
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_TRUE(view->Timer()->isActive());
    view->TimerStep();
    EXPECT_FALSE(view->Timer()->isActive());
    db.BeginTransaction(etpNormal);
    {
        TTableUpdateLock update(server, true);
        server->Append();
        server->RealName->SetValue(QStringLiteral("new.txt"));
        server->Post();
    }
    db.EndTransaction();
    // The record added is an ordinary one, not marked deleted. The change to the table is enough
    // to start the timer again.
    EXPECT_TRUE(view->Timer()->isActive());

    // The batch rename asks, and an empty text to find renames nothing.
    int asked = 0;
    // The two texts come by reference and are left empty, and true accepts the dialog.
    SetFilesRenameQuery([&](QString &, QString &) {
        ++asked;
        return true;
    });
    FilesViewRenameOnServer({});
    // The query refers to the local counter, so it is removed before the counter goes out of
    // scope.
    SetFilesRenameQuery({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.Texts.last().contains(QStringLiteral("выделенных записей (0)")));
}

TEST_F(FsfFixture, AScanThroughTheSaneTestBackendAddsOnePicture)
{
    // SANE reads its configuration once per run: only the test backend, one
    // small grey page.
    QTemporaryDir config;
    // ASSERT_TRUE needs a function that returns nothing. When it fails it leaves only this lambda,
    // not the whole test.
    const auto put = [&](const QString &AName, const QByteArray &AText) {
        QFile file(config.filePath(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
    };
    put(QStringLiteral("dll.conf"), "test\n");
    put(QStringLiteral("test.conf"), "number_of_devices 1\nmode Gray\ndepth 8\nresolution 25.0\n"
                                     "tl_x 0.0\ntl_y 0.0\nbr_x 20.0\nbr_y 30.0\n");
    // Set before the first scan, since the configuration is read only once.
    qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());
    const TID flat = AddFlat(QStringLiteral("Кв. 9"));
    auto *panel = new TFilesSubForm;
    panel->Initialize(QString(), TFilesFormOptions(ffoUseCells) | ffoShowScanButton);
    panel->SetPrefixOnly(flat + u'-');
    panel->SetPath(QStringLiteral("FlatsFiles\\"));
    panel->SetFormShowing(true);
    // Without "FilesFromScanner" (no program settings here) no scan command shows.
    EXPECT_FALSE(panel->Action(fcScan)->isVisible());
    EXPECT_FALSE(panel->Action(fcEmptyFileCellScan)->isVisible());

    // Called directly because the commands are hidden. With -1 the scan goes to no cell, and the
    // name below has no "CellFile-" part.
    panel->Scan(-1);
    ASSERT_EQ(panel->Panel().Count(), 1);
    TFileItem *item = panel->Panel().Entries(0);
    EXPECT_EQ(item->RealName, flat + QStringLiteral("-Image.png"));
    // The stored file is encoded, so it is decoded into a temporary file before QImage can read
    // it. QImage loads everything at once, and the file can be removed right after.
    const QString temp = MakeTempFileName(QStringLiteral("png"));
    CopyFileDecode(item->LocalFileName(), temp);
    const QImage picture(temp);
    QFile::remove(temp);
    ASSERT_FALSE(picture.isNull());
    // 20 x 30 mm at 25 dpi.
    EXPECT_NEAR(picture.width(), 20, 1);
    // 30 mm at 25 dpi is 30 / 25.4 * 25, about 29.5 pixels; the tolerance of one covers the
    // rounding.
    EXPECT_NEAR(picture.height(), 30, 1);
    delete panel;
    qunsetenv("SANE_CONFIG_DIR");
}

TEST_F(FsfFixture, ThePanelShrinksLargePicturesAndStripsTheirMetadata)
{
    auto *panel = new TFilesSubForm;
    panel->Initialize(QString(), TFilesFormOptions(ffoShowLevelUpButton));
    panel->SetPath(QStringLiteral("FlatsFiles\\"));
    panel->SetFormShowing(true);
    const QString big = db.Put(QStringLiteral("in/big.png"), FsfPicture(1600, 800, "PNG"));
    // Orientation 1 means upright, so this picture carries Exif data but needs no turn, and its
    // size can be compared directly.
    const QString small = db.Put(QStringLiteral("in/small.jpg"), FsfJpegWithOrientation(60, 40, 1));
    panel->AddFiles({big, small}, {}, nullptr, true);
    ASSERT_EQ(panel->Panel().Count(), 2);
    SetInputQueryDialog([](const QString &, const QString &, QString &) {
        return true; // the defaults: 1024 x 1024
    });
    panel->SelectEntries({panel->Panel().FindEntry(QStringLiteral("big.png"), false),
                          panel->Panel().FindEntry(QStringLiteral("small.jpg"), false)});
    // Forgets earlier messages so that the single text expected below is the command's own report.
    boxes.Clear();
    panel->ExecuteCommand(fcImageReduceSize);
    SetInputQueryDialog({});
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    ASSERT_EQ(boxes.Texts.size(), 1);
    // Both pictures are processed but only one is reduced: 60 x 40 already fits the limit.
    EXPECT_TRUE(boxes.Texts[0].startsWith(
        QStringLiteral("Обработано записей: 2, уменьшено изображений: 1, освобождено: ")))
        << boxes.Texts[0].toStdString();
    const QString temp = MakeTempFileName(QStringLiteral("png"));
    CopyFileDecode(panel->Panel().FindEntry(QStringLiteral("big.png"), false)->LocalFileName(), temp);
    // The longer side decides: 1600 becomes 1024, a factor of 0.64, and 800 becomes 512.
    EXPECT_EQ(QImage(temp).size(), QSize(1024, 512));
    QFile::remove(temp);

    // The JPEG keeps its picture and loses its Exif segment.
    panel->SelectEntries({panel->Panel().FindEntry(QStringLiteral("small.jpg"), false)});
    panel->ExecuteCommand(fcImageResetMetadata);
    const QString jpeg = MakeTempFileName(QStringLiteral("jpg"));
    CopyFileDecode(panel->Panel().FindEntry(QStringLiteral("small.jpg"), false)->LocalFileName(),
                   jpeg);
    const QByteArray bytes = ReadAllForTest(jpeg);
    QFile::remove(jpeg);
    EXPECT_FALSE(bytes.contains(QByteArray("Exif\0\0", 6)));
    // Removing the metadata leaves the picture's size alone.
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(60, 40));
    delete panel;
}
