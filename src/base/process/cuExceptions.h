#pragma once
// The exception family of the system. Every error a user may see carries its
// text (Russian or English, already localised) and the name of its class, which
// log lines print as "ClassName: message".
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)) {}
    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message) { m_message = message; m_utf8.clear(); }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char *what() const noexcept override;

private:
    QString m_message;
    mutable QByteArray m_utf8;
};

// Cancels an operation without any message; the top level swallows it.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

// A failure of the operating system or of a file operation.
class EOSError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EOSError"); }
};

class EFileError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EFileError"); }
};

// Raises EAbort: leaves the current operation silently.
[[noreturn]] void Abort();
