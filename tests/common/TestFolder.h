#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <QDir>
#include <QTemporaryDir>

class TestFolder
{
public:
    TestFolder() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
};
