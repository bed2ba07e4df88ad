#pragma once
// The run's main log in a temporary folder for one test; Text() reads it back.
#include "TestFolder.h"
#include "base/process/cuLog.h"

#include <QFile>

#include <memory>

class TestLog
{
public:
    TestLog() : FLog(TLog::CreateMajor(FFolder.file(QStringLiteral("log.txt")), 0, 0)) {}
    QString Text() const
    {
        QFile file(FFolder.file(QStringLiteral("log.txt")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    QString Folder() const { return FFolder.path(); }

private:
    TestFolder FFolder;
    std::unique_ptr<TLog> FLog;
};
