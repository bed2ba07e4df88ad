#pragma once
// What the stand-ins of outside services (Python processes beside the test
// programs) share with their tests: the replies file they read anew for
// every request, and their log of every request, one JSON line each with the
// scheme, method, target, header lines and the body in Base64.
#include "TestServers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

struct StandInRequest {
    QString Scheme, Method, Target;
    QList<QPair<QString, QString>> Headers;
    QByteArray Body;
    QJsonObject Entry; // the whole log line, for fields of one stand-in
    QString Header(const QString &AName) const
    {
        for (const auto &h : Headers)
            if (h.first.compare(AName, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// Replaces the replies file at once, so that the stand-in never reads half.
inline void WriteStandInReplies(const QString &AFileName, const QJsonArray &ARules)
{
    QFile file(AFileName + QStringLiteral(".tmp"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(ARules).toJson());
    file.close();
    QFile::remove(AFileName);
    QFile::rename(AFileName + QStringLiteral(".tmp"), AFileName);
}

inline QList<StandInRequest> ReadStandInRequests(const QString &ALogFile)
{
    QList<StandInRequest> result;
    for (const QString &line : TestServers::ReadTextFile(ALogFile).split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        StandInRequest r;
        r.Scheme = o.value(QStringLiteral("scheme")).toString();
        r.Method = o.value(QStringLiteral("method")).toString();
        r.Target = o.value(QStringLiteral("target")).toString();
        for (const QJsonValue &h : o.value(QStringLiteral("headers")).toArray())
            r.Headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
        r.Body = QByteArray::fromBase64(o.value(QStringLiteral("body_b64")).toString().toLatin1());
        r.Entry = o;
        result.append(r);
    }
    return result;
}
