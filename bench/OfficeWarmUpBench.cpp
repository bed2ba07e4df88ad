// The first document of a session through LibreOffice: with the suite cold
// (nothing running: the document waits for the suite to start, as a user's
// first document did), and with the suite started in the background at the
// start of work (StartOfficeWarmUp, then the user's time before printing,
// not timed), beside the next document of a warm session. The suite runs
// headless with a profile of its own, started by the layer itself through a
// small wrapper script; every suite it starts is ended as the program ends it.
// Prints the three times and the ratio of cold to warm.
#include "BenchOffice.h"
#include "BenchTiming.h"

#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOfficeWarmUp.h"
#include "documents/office/unOpenOffice.h"
#include "documents/unWordWriter.h"
#include "engine/tables/unMacros.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace
{

QString OwbTemplate(const QString &AFolder)
{
    const QString name = AFolder + QStringLiteral("/order.fodt");
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
                       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                       "office:version=\"1.3\" "
                       "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body>"
                       "<office:text><text:p>Заказ № {ORDERKEY}</text:p><text:p>Гости: {CLIENTS}"
                       "</text:p><text:p>К оплате: {SUMMTOPAY}</text:p></office:text></office:body>"
                       "</office:document>")
                       .toUtf8());
    return name;
}

// One document as the program makes it: opened from the template, filled,
// saved, closed in the suite.
void OwbDocument(const QString &ATemplate, const QString &AOut)
{
    TWordWriter writer(wwmLibreOpenOfficeWriter, ATemplate, QString());
    writer.SetShowAtFinish(false);
    writer.Macros()->Add(QStringLiteral("ORDERKEY"), QStringLiteral("012345"));
    writer.Macros()->Add(QStringLiteral("CLIENTS"), QStringLiteral("Петров Пётр"));
    writer.Macros()->Add(QStringLiteral("SUMMTOPAY"), QStringLiteral("1 800,00"));
    writer.ReplaceMacros();
    writer.SaveToFile(AOut);
}

bool OwbAnswers()
{
    return OfficeModuleBridge()->Resolve(OfficePipeName()) != nullptr;
}

bool OwbWait(bool AAnswering, int AMSecs)
{
    const QDeadlineTimer deadline(AMSecs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (OwbAnswers() == AAnswering)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Ends the suite as the program does at its end (it shows no window), and
// waits until its pipe is gone: a suite that ends itself when its last
// document closes may still take a call while it shuts down, and fail it.
bool OwbEndSuite()
{
    EndOfficeProcess();
    return OwbWait(false, 60000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef TELLOMAR_OFFICE_MODULE
    SetOfficeModuleFile(QStringLiteral(TELLOMAR_OFFICE_MODULE));
#endif
    if (!OfficeModuleBridge()) {
        std::printf("The office module does not load\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString wrapper = BenchHeadlessOffice(folder.path());
    if (wrapper.isEmpty()) {
        std::printf("LibreOffice is not installed\n");
        return 1;
    }
    SetOfficeProgram(wrapper);
    SetOfficePipeName(QStringLiteral("tellomar_warmup_%1").arg(QCoreApplication::applicationPid()));
    SetOfficeConnectTimeout(120000);
    const QString tpl = OwbTemplate(folder.path());
    const QString out = folder.filePath(QStringLiteral("order.doc"));

    // The profile's first start, not timed.
    OwbDocument(tpl, out);
    if (!OwbEndSuite()) {
        std::printf("LibreOffice does not end\n");
        return 1;
    }
    constexpr int Rounds = 2;
    const double cold = BenchBestMs(Rounds, [&] { OwbDocument(tpl, out); },
                                    [] { OwbEndSuite(); });
    OwbEndSuite();
    const double warm = BenchBestMs(
        Rounds, [&] { OwbDocument(tpl, out); },
        [] {
            // The hidden document closes in the background.
            StopOfficeWarmUp();
            OfficeWaitBackground(60000);
            OwbEndSuite();
            // Login: the suite starts in the background; the user works a
            // while before the first document.
            StartOfficeWarmUp();
            const QDeadlineTimer deadline(120000);
            while (!OfficeWarmUpReady() && !deadline.hasExpired()) {
                QCoreApplication::processEvents();
                QThread::msleep(50);
            }
        });
    const double next = BenchBestMs(3, [&] { OwbDocument(tpl, out); });
    StopOfficeWarmUp();
    OfficeWaitBackground(60000);
    OwbEndSuite();
    std::printf("First document, suite cold:                    %8.0f ms\n", cold);
    std::printf("First document, suite started at login:        %8.0f ms\n", warm);
    std::printf("Next document of a session:                    %8.0f ms\n", next);
    std::printf("Cold / started at login:                       %8.1f x\n", cold / warm);
    return 0;
}
