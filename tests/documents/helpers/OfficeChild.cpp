// A program that links the documents library as the application does, for
// the tests that need a process of their own.
//   no-module: the office module cannot be loaded (as where LibreOffice is
//     missing); prints whether a text document still reaches a suite.
//   own-office <module> <document> [shown]: a program instance as the
//     application is one: the layer's own pipe and suite, reached as a
//     document is made; saves an empty text document to <document>, keeps it
//     open (hidden, or shown to the user and typed into after the save),
//     prints "pipe=<pipe> office=<process id>" and ends when a line comes on
//     its standard input (or when it is killed).
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeCursors.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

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
        writer.OpenDocument(QString(), shown ? TOpenOM() : TOpenOM(oomHidden), ommNever);
        writer.SaveDocument(args[3], QString());
        if (shown)
            writer.ModelCursor()->SetText(QStringLiteral("Текст пользователя"));
        std::printf("pipe=%s office=%lld\n", qPrintable(OfficePipeName()), OfficeProcessId());
        std::fflush(stdout);
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            input.readLine();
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
