// A program that links the documents library as the application does, for
// the tests that need a process of their own.
//   broken-pipe <module>: loads the office module, then writes from a thread
//     of its own to a pipe whose reader has gone, as the suite's bridge does
//     when the suite ends under it; prints "write=<errno>".
//   no-module: the office module cannot be loaded (as where LibreOffice is
//     missing); prints whether a text document still reaches a suite.
//   own-office <module> <document> [shown]: a program instance as the
//     application is one: the layer's own pipe and suite, reached as a
//     document is made; saves an empty text document to <document>, keeps it
//     open (hidden, or shown to the user and typed into after the save),
//     prints "pipe=<pipe> office=<process id>" and ends when an empty line
//     comes on its standard input or the input ends (or when it is killed);
//     a line "shown?" is answered "shown=<1|0>", what the suite's watch was
//     last told (the program's events run meanwhile).
//   own-office <module> <document> printed <template>: as above, the
//     document kept hidden; then the template printed as a print leaves it
//     (filled by the word-processor writer, shown at the end) and typed into.
//   own-office <module> <document> gone: as above, the suite ended under it
//     before the line comes: then asks the suite again, closes its document
//     and prints "answers=<true|false> closed=<true|false>".
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeCursors.h"
#include "documents/unWordWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("own-office")) {
        SetOfficeModuleFile(args[2]);
        // A new profile takes the suite a while under a loaded machine.
        SetOfficeConnectTimeout(90000);
        // The document stays open, as the program's own keeps the suite
        // from ending with its last window.
        TOOWriter writer;
        writer.SetConnect(true);
        if (!writer.Connect()) {
            std::printf("connect=false\n");
            return 1;
        }
        const bool shown = args.size() >= 5 && args[4] == QLatin1String("shown");
        const bool gone = args.size() >= 5 && args[4] == QLatin1String("gone");
        const bool printed = args.size() >= 6 && args[4] == QLatin1String("printed");
        writer.OpenDocument(QString(), shown ? TOpenOM() : TOpenOM(oomHidden), ommNever);
        writer.SaveDocument(args[3], QString());
        if (shown)
            writer.ModelCursor()->SetText(QStringLiteral("Текст пользователя"));
        if (printed) {
            TOOValue document;
            {
                TWordWriter print(wwmLibreOpenOfficeWriter, args[5], QString());
                print.Macros()->Add(QStringLiteral("KEY"), QStringLiteral("000146"));
                print.ReplaceMacros();
                document = print.OpenOffice()->Document();
            }
            const TOOValue cursor = OOCall(OOCall(document, "GetText"), "CreateTextCursor");
            OOCall(cursor, "GotoEnd", {false});
            OOCall(cursor, "SetString", {QStringLiteral("Текст пользователя")});
        }
        std::printf("pipe=%s office=%lld\n", qPrintable(OfficePipeName()), OfficeProcessId());
        std::fflush(stdout);
        QFile input;
        if (input.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            QSocketNotifier said(input.handle(), QSocketNotifier::Read);
            QObject::connect(&said, &QSocketNotifier::activated, [&input] {
                const QByteArray line = input.readLine().trimmed();
                if (line == "shown?") {
                    std::printf("shown=%d\n", OfficeWatchToldShown() ? 1 : 0);
                    std::fflush(stdout);
                    return;
                }
                QCoreApplication::exit(0);
            });
            app.exec();
        }
        if (gone) {
            // No suite of its own again: only the one that ended is asked.
            SetOfficeProgram(QStringLiteral("/nonexistent/soffice"));
            const bool answers = OfficeModuleBridge()->Resolve(OfficePipeName()) != nullptr;
            bool closed = true;
            try {
                writer.CloseDocument();
            } catch (const std::exception &) {
                closed = false;
            }
            std::printf("answers=%s closed=%s\n", answers ? "true" : "false", closed ? "true" : "false");
        }
        return 0;
    }
    if (args.size() >= 3 && args[1] == QLatin1String("broken-pipe")) {
        SetOfficeModuleFile(args[2]);
        if (!OfficeModuleBridge())
            return 1;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return 1;
        ::close(ends[1]);
        int error = 0;
        std::thread writer([&] {
            if (::write(ends[0], "release", 7) < 0)
                error = errno;
        });
        writer.join();
        std::printf("write=%s\n", error == EPIPE ? "EPIPE" : "other");
        return 0;
    }
    if (args.size() < 2 || args[1] != QLatin1String("no-module"))
        return 2;
    SetOfficeModuleFile(QStringLiteral("/nonexistent/libtellomar_office.so"));
    SetOfficeProgram(QStringLiteral("/nonexistent/soffice"));
    TOOWriter writer;
    writer.SetConnect(true);
    std::printf("connect=%s module=%s\n", writer.Connect() ? "true" : "false",
                OfficeModuleBridge() ? "loaded" : "none");
    return 0;
}
