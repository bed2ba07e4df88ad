#include "cuApplicationSession.h"

#include <QDateTime>

TApplicationSession::TApplicationSession()
{
    // Local date and time as a day number since 1899-12-30.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    FStartDateTime = double(days) + double(now.time().msecsSinceStartOfDay()) / 86400000.0;
}

TApplicationSession *ApplicationSession()
{
    static TApplicationSession session;
    return &session;
}
