// A program that links the documents library as the application does, for
// the tests that need a process of their own. Mode "no-module": the office
// module cannot be loaded (as where LibreOffice is missing); prints whether
// a text document still reaches a suite.
#include "documents/office/unOpenOffice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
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
