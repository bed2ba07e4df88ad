#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <QTemporaryDir>

class TestFolder
{
public:
    TestFolder() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
