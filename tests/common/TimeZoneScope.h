#pragma once
// The process's time zone for one test (a POSIX TZ value such as "UTC-3",
// three hours ahead of GMT), restored when the scope ends.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char *AZone)
        : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", AZone);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    QByteArray FOld;
    bool FHad;
};
