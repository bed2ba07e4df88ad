#pragma once
// The program's start for a benchmark that works in its windows: offscreen
// unless a platform is given, a work folder of its own (removed at the end),
// the program's parts registered, its global objects and run log, message
// boxes answered on standard error. ARun gets the work folder; its result is
// the benchmark's, an exception's text goes to standard error.
#include "unProgramParts.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class TBenchBoxes : public TSystemUIHandler
{
public:
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &, int AFlags) override
    {
        std::fprintf(stderr, "message: %s\n", AText.toUtf8().constData());
        return (AFlags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
};

inline int BenchProgramMain(const char *AArgv0, const std::function<int(const QString &)> &ARun)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    // The program's own parameters: its work folder.
    std::vector<QByteArray> arguments{QByteArray(AArgv0),
                                      QByteArray("WorkPath=") + folder.path().toLocal8Bit()};
    std::vector<char *> args;
    for (QByteArray &argument : arguments)
        args.push_back(argument.data());
    int count = int(args.size());
    QApplication app(count, args.data());
    QApplication::setCursorFlashTime(0);
    InstallSystemUI();
    TBenchBoxes boxes;
    SetSystemUIHandler(&boxes);
    RegisterProgramParts();
    int result = 1;
    try {
        auto global = std::make_unique<TGlobal>(TCommandLine());
        std::unique_ptr<TLog> log(TLog::CreateMajor(global->LogFileName(), 10485760, 0));
        result = ARun(folder.path());
        global.reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionText(e).toUtf8().constData());
    }
    SetSystemUIHandler(nullptr);
    return result;
}
