// An order's document through LibreOffice on the demo database, by each path
// that prints one: the order dialog's print (the shipped "Заказ" template,
// the dialog's model), several orders on pages of one document from the
// orders' grid, and the chessboard's "Данные по клиентам..." for eight
// guests. The suite runs headless with a profile of its own, started by the
// layer through a small wrapper script, as in the office warm-up benchmark.
//
// Each figure is per order: the CPU time of the program's thread (its own
// work: the macros, the calls it makes; the suite's own work is in another
// process) and the wall time beside it, the best of the rounds. The goal is
// 200 ms of the program's work per order on every path. Each path runs the
// previous way too in the same run, the owner trees' lists walked from their
// first item for every position asked (as every indexed read did), and the
// ratio is printed.
//
//   bench_OrderPrintBench [rounds]   (3 by default)
//
// Run it pinned as users' two-core machines are: taskset -c 0,1.
#include "BenchOffice.h"
#include "BenchProgram.h"
#include "BenchTiming.h"

#include "base/knots/cuNode.h"
#include "base/process/cuApplicationSession.h"
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOfficeWarmUp.h"
#include "documents/office/unOpenOffice.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/orders/unOrderReceipt.h"
#include "forms/print/unGridPrint.h"
#include "forms/print/unPrintByTemplate.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "model/settings/unGeneralValues.h"
#include "orders/form/unOrderFormModel.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unMainForm.h"

#include <QRadioButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

constexpr int OpbPages = 5;
constexpr int OpbGuests = 8;
constexpr double OpbGoalMs = 200;

// The documents the suite has open.
QList<TOOValue> OpbDocuments()
{
    QList<TOOValue> documents;
    const TOOValue desktop =
        OOCall(OOServiceManager(), "CreateInstance", {QStringLiteral("com.sun.star.frame.Desktop")});
    const TOOValue components = OOCall(OOCall(desktop, "GetComponents"), "CreateEnumeration");
    while (OOToBool(OOCall(components, "HasMoreElements")))
        documents << OOCall(components, "NextElement");
    return documents;
}

// Closes the documents a print left shown, untimed.
void OpbCloseShown(const QList<TOOValue> &ABefore)
{
    for (const TOOValue &document : OpbDocuments())
        if (std::none_of(ABefore.begin(), ABefore.end(),
                         [&](const TOOValue &AOld) { return OOSame(AOld, document); }))
            OOCall(document, "Close", {true});
}

// The orders of the demo with clients and rooms, by their start.
TIDs OpbOrders()
{
    TOrdersTable *orders = Orders();
    QList<QPair<TDateTime, TID>> found;
    TTableReadLock lock(orders);
    orders->ForEachRead(
        [&] {
            if (!orders->Clients()->Value().isEmpty() && !orders->Locations()->IsNull() &&
                orders->State()->Value() != osCancelled)
                found << qMakePair(TDateTime(orders->DateFrom()->Value()), orders->Cur());
        },
        feoNoSetWaitCursor);
    std::sort(found.begin(), found.end());
    TIDs ids;
    for (const auto &order : std::as_const(found))
        ids << order.second;
    return ids;
}

// The suite the session started, with its hidden document open.
void OpbWaitWarmUp()
{
    const QDeadlineTimer deadline(180000);
    while (!OfficeWarmUpReady() && !deadline.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(50);
    }
}

struct TOpbFigure {
    BenchTimes Now, Previous;
};

// The best times per order of APrint over the rounds, the new way and the
// previous way.
TOpbFigure OpbTime(int ARounds, int AOrders, const std::function<void()> &APrint)
{
    TOpbFigure figure;
    for (const bool previous : {false, true}) {
        TNode::SetPlainSubWalks(previous);
        BenchTimes &best = previous ? figure.Previous : figure.Now;
        for (int r = 0; r < ARounds; ++r) {
            const QList<TOOValue> before = OpbDocuments();
            const BenchTimes once = BenchBestTimes(1, APrint);
            best.CpuMs = std::min(best.CpuMs, once.CpuMs / AOrders);
            best.WallMs = std::min(best.WallMs, once.WallMs / AOrders);
            OpbCloseShown(before);
        }
    }
    TNode::SetPlainSubWalks(false);
    return figure;
}

void OpbPrint(const char *AName, const TOpbFigure &AFigure)
{
    std::printf("%-44s %7.0f ms of the program (wall %6.0f)   previous way %7.0f ms (wall %6.0f)  "
                "%5.1f x%s\n",
                AName, AFigure.Now.CpuMs, AFigure.Now.WallMs, AFigure.Previous.CpuMs,
                AFigure.Previous.WallMs, AFigure.Previous.CpuMs / std::max(AFigure.Now.CpuMs, 0.001),
                AFigure.Now.CpuMs <= OpbGoalMs ? "" : "  OVER");
    std::fflush(stdout);
}

int OpbRun(int ARounds)
{
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    if (window.AppMode() != amWorking) {
        std::fprintf(stderr, "the demo did not open\n");
        return 1;
    }
    GlobalSettings().PrintConfirm = 0;
    // The templates the demo's first start put in its groups.
    const auto groupFile = [](const char *AGroup) {
        QString file;
        if (TTemplateGroup *group = Templates().GroupByName(QString::fromLatin1(AGroup)))
            group->AskUserTemplateFile(QString(), file);
        return file.isEmpty() ? file : Templates().DecodeUserTemplateFile(file);
    };
    const QString file = groupFile("Order");
    const QString cards = groupFile("ClientOrderCard");
    if (file.isEmpty() || cards.isEmpty()) {
        std::fprintf(stderr, "the demo has no order or card template\n");
        return 1;
    }
    const TIDs ids = OpbOrders();
    if (ids.size() < OpbPages) {
        std::fprintf(stderr, "the demo has %lld orders with guests\n", qlonglong(ids.size()));
        return 1;
    }

    // The order dialog's print: the dialog's model, the template filled
    // (shown at the end as the dialog does; closed untimed here).
    TOrderFormModel *model = nullptr;
    std::unique_ptr<TOrderFormModel> dialog;
    {
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        orders->Locate(ids.first(), etloRaiseException);
        dialog = std::make_unique<TOrderFormModel>(orders->CurrentOrderKind());
        dialog->ShowValues(orders, false);
        model = dialog.get();
    }
    const auto dialogPrint = [&] {
        std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file);
        OrderWriteDocument(*model, writer.get(), {});
        writer.reset();
    };
    // The suite's start and the profile's first run, untimed; the suite's
    // own hidden document stays.
    OpbWaitWarmUp();
    const QList<TOOValue> kept = OpbDocuments();
    dialogPrint();
    OpbCloseShown(kept);
    OpbPrint("The order dialog's print", OpbTime(ARounds, 1, dialogPrint));

    // Several orders on pages of one document from the orders' grid.
    TGridCore grid;
    grid.InitializeEx({}, Orders(), TGridFormOptions(gfoWaitForRecordsFilled), {}, {}, {});
    grid.SetFormShowing(true);
    grid.SetSelectedIDs(ids.mid(0, OpbPages));
    const auto pagesPrint = [&] {
        QTimer::singleShot(0, [] {
            if (auto *form = qobject_cast<TPrintMultiForm1 *>(QApplication::activeModalWidget())) {
                form->PagesButton()->setChecked(true);
                form->accept();
            }
        });
        GridPrintByTemplate(grid, file);
    };
    OpbPrint(qPrintable(QStringLiteral("%1 orders on pages, per order").arg(OpbPages)),
             OpbTime(ARounds, OpbPages, pagesPrint));

    // "Данные по клиентам...": the guests of the orders from the first one's
    // start, eight of them.
    TDatePeriod period;
    QList<TClientInOrders> guests;
    {
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        orders->Locate(ids.first(), etloRaiseException);
        period.Start = DateOf(orders->DateFrom()->Value());
    }
    for (period.Finish = period.Start; guests.size() < OpbGuests && period.Finish < period.Start + 60;
         period.Finish += 1)
        guests = ClientOrderCardGuests(period);
    guests = guests.mid(0, OpbGuests);
    const auto cardsPrint = [&] {
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        word.SetShowAtFinish(false);
        WriteClientOrderCards(&word, cards, period, guests);
    };
    OpbPrint(qPrintable(QStringLiteral("Данные по клиентам, %1 guests, per guest").arg(guests.size())),
             OpbTime(ARounds, int(std::max<qsizetype>(guests.size(), 1)), cardsPrint));
    window.SetTerminatingMode();
    window.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    return BenchProgramMain(argv[0], [rounds](const QString &AFolder) {
#ifdef TELLOMAR_OFFICE_MODULE
        SetOfficeModuleFile(QStringLiteral(TELLOMAR_OFFICE_MODULE));
#endif
        const QString office = BenchHeadlessOffice(AFolder);
        if (office.isEmpty() || !OfficeModuleBridge()) {
            std::printf("LibreOffice or the office module is missing\n");
            return 1;
        }
        SetOfficeProgram(office);
        SetOfficeConnectTimeout(120000);
        SetTemplatesSourcePath(QStringLiteral(TELLOMAR_TEMPLATES_DIR "/"));
        if (QFile load(QStringLiteral("/proc/loadavg")); load.open(QIODevice::ReadOnly))
            std::printf("load average: %s", load.readAll().constData());
        return OpbRun(rounds);
    });
}
