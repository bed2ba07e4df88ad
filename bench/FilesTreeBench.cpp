// The files sheet's folder tree over a server-files table of 100,000
// records in 5,000 folders: the whole refill of the sheet (the table read,
// the folders found through their hash, the tree widget filled), beside the
// same tree made by finding each folder's node with a walk of the tree from
// its root, as a naive program would. Prints the best of several runs and
// the ratio.
#include "../tests/engine/TlmTableFixture.h"
#include "BenchTiming.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/sheets/unFilesSheetSubForm.h"

#include <QApplication>

#include <cstdio>

namespace
{

constexpr int FilesBenchRecords = 100000;
constexpr int FilesBenchFolders = 5000;
constexpr int FilesBenchRuns = 5;

// The folder i: "Files/<i / 50>/<i>" (100 parents of 50 folders each).
QString FilesBenchFolderPath(int AIndex)
{
    return QStringLiteral("ClientsFiles\\%1\\").arg(AIndex / 50);
}

// The naive tree: each folder's parent found by walking the tree.
struct NaiveNode {
    QString Name;
    QList<NaiveNode *> Children;
    ~NaiveNode() { qDeleteAll(Children); }
};

NaiveNode *NaiveFind(NaiveNode *ANode, const QStringList &AParts, int AFrom)
{
    if (AFrom == AParts.size())
        return ANode;
    for (NaiveNode *child : ANode->Children)
        if (child->Name.compare(AParts[AFrom], Qt::CaseInsensitive) == 0)
            return NaiveFind(child, AParts, AFrom + 1);
    auto *added = new NaiveNode{AParts[AFrom], {}};
    ANode->Children << added;
    return NaiveFind(added, AParts, AFrom + 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeDataBase db;
    auto *files = db.Add<TFileServerFilesTable>(QStringLiteral("FileServerFiles"),
                                                QStringLiteral("F"));
    files->IncRefCount();
    FileServerFilesTable = files;
    {
        TTableUpdateLock lock(files, false);
        for (int i = 0; i < FilesBenchRecords; ++i) {
            files->Append();
            const bool folder = i < FilesBenchFolders;
            files->IsDirectory->SetValue(folder);
            if (folder) {
                files->Path->SetValue(FilesBenchFolderPath(i));
                files->RealName->SetValue(QString::number(i));
            } else {
                const int owner = i % FilesBenchFolders;
                files->Path->SetValue(FilesBenchFolderPath(owner) + QString::number(owner) +
                                      u'\\');
                files->RealName->SetValue(QStringLiteral("%1-scan.pdf").arg(i));
                files->FileSize->SetValue(1000 + i % 5000);
            }
            files->Post();
        }
    }
    SetFilesSheetFolderLister([](const QString &) { return QStringList(); });
    TFilesSheetSubForm sheet;
    sheet.Initialize({}, QStringLiteral("Файлы"), {}, false, false, 0);
    sheet.SetFormShowing(true);
    const int nodes = int(sheet.DirTree()->Nodes().size());
    const double fill = BenchBestMs(FilesBenchRuns, [&] { sheet.Fill(); });

    const double naive = BenchBestMs(FilesBenchRuns, [&] {
        NaiveNode root;
        TTableReadLock lock(files);
        files->ForEachRead(
            [&] {
                if (!files->IsDirectory->Value())
                    return;
                QStringList parts = FilesSheetPath(files->Path->Value()).split(u'/', Qt::SkipEmptyParts);
                parts << files->RealName->Value();
                NaiveFind(&root, parts, 0);
            },
            {});
    });
    sheet.SetFormShowing(false);
    std::printf("files tree: %d records, %d folders (%d nodes)\n", FilesBenchRecords,
                FilesBenchFolders, nodes);
    std::printf("sheet refill (hash, tree widget filled): %.1f ms (goal <= 300 ms)\n", fill);
    std::printf("naive tree walk, nodes only: %.1f ms; ratio walk / sheet: %.2f\n", naive,
                naive / fill);
    FileServerFilesTable = nullptr;
    files->DecRefCount();
    return fill <= 300 ? 0 : 1;
}
