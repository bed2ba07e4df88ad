#pragma once
// Programs and libraries built beside the tests. Their names are given
// relative to the folder of the test program, so the compiled tests do not
// depend on where the checkout lies and another clone reuses the compiler
// cache.
#include <QCoreApplication>
#include <QDir>

inline QString BuiltFile(const char *ARelativePath)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromUtf8(ARelativePath));
}
