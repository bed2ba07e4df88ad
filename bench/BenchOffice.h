#pragma once
// LibreOffice for a benchmark: the layer starts "<program> --invisible
// --norestore --accept=… -env:UserInstallation=<profile>" with the profile
// in the user's cache; here the cache is the benchmark's folder, and the
// program a small wrapper that adds no display. Empty when soffice is not
// installed or the wrapper cannot be written.
#include <QFile>
#include <QStandardPaths>
#include <QString>

inline QString BenchHeadlessOffice(const QString &AFolder)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    qputenv("XDG_CACHE_HOME", (AFolder + QStringLiteral("/cache")).toUtf8());
    const QString wrapper = AFolder + QStringLiteral("/soffice");
    QFile script(wrapper);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\nexec \"%1\" --headless \"$@\"\n").arg(soffice).toUtf8());
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return wrapper;
}
