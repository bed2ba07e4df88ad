/*
 * Serves scripted replies from one background thread, so client code can be tested against real
 * sockets. Run accepts a connection, does the TLS handshake if there is a context, and hands it to
 * Serve, which reads one request, records it, calls the handler and sends what it returns. The
 * handler therefore runs on the server's thread, and data it shares with the test needs its own
 * protection. The stop flag, the count of sent bytes and the locked request list are what the two
 * threads share.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the web tests, plain or over TLS
// with a certificate made at start (self-signed, for a host name of the
// test's choice). One connection at a time, each closed after its reply.
// A handler answers each request; it may also stall the reply or send a long
// body slowly.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct WebTestRequest {
    QByteArray Method, Path, Head, Body;
    // Names match in any letter case, and a missing header gives an empty value. The cut is at the
    // first colon, so "Host: localhost:80" yields "localhost:80"; trimming also removes the \r
    // left by the split at \n.
    QByteArray Header(const QByteArray &AName) const
    {
        for (const QByteArray &line : Head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == AName.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

struct WebTestReply {
    int Status = 200;
    QByteArray Headers; // extra header lines, each ending in \r\n
    QByteArray Body;
    bool Stall = false;  // send the headers and half the body, then nothing
    int ChunkDelayMs = 0; // send the body in pieces with this pause
    // Used only with a delay above 0, and must then be above 0 itself, since the send loop
    // advances by this much.
    int ChunkSize = 16384; // the pieces' size
};

class WebTestServer
{
public:
    using Handler = std::function<WebTestReply(const WebTestRequest &)>;

    // ATlsHost empty: plain HTTP; otherwise TLS with a certificate for that
    // name, written as PEM to ACertFile when given.
    explicit WebTestServer(Handler AHandler, const QByteArray &ATlsHost = {},
                           const QString &ACertFile = {})
        : FHandler(std::move(AHandler))
    {
        // A client that hangs up must not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        // Must come before the thread starts: Run and Url() both take the presence of the context
        // as the sign for TLS.
        if (!ATlsHost.isEmpty())
            MakeTls(ATlsHost, ACertFile);
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port is left at 0, so the system picks a free one, and getsockname reads it back for
        // Url() and Port().
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        ::listen(FSocket, 8);
        FThread = std::thread([this] { Run(); });
    }
    // The flag is seen within about 20 ms while waiting, but a read, write or handler in progress
    // is waited out. Socket and context are released only after the join because the thread uses
    // both.
    ~WebTestServer()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
        if (FCtx)
            SSL_CTX_free(FCtx);
    }

    // The path is appended right after the port, so it needs its leading slash. A given scheme
    // overrides the one that fits the server, for instance to speak http to a TLS port.
    QString Url(const QString &APath, const QString &AScheme = {}) const
    {
        const QString scheme = !AScheme.isEmpty() ? AScheme : FCtx ? QStringLiteral("https")
                                                                  : QStringLiteral("http");
        return scheme + QStringLiteral("://127.0.0.1:") + QString::number(FPort) + APath;
    }
    int Port() const { return FPort; }
    QList<WebTestRequest> Requests()
    {
        // The list is returned as a copy made under the lock, so a test can go through it while
        // more requests arrive.
        std::lock_guard lock(FLock);
        return FRequests;
    }
    // Bytes of body the server managed to send in its last reply.
    qint64 LastBodySent() const { return FLastBodySent; }

private:
    void MakeTls(const QByteArray &AHost, const QString &ACertFile)
    {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *cert = X509_new();
        // The value 2 stands for X.509 version 3, which the extensions added below require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago until a day ahead, so a small clock difference does no harm.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(AHost.constData()), -1,
                                   -1, 0);
        // Issuer and subject are the same name, and the certificate is signed with its own key.
        // With CA:TRUE below, a client can be given the written PEM as its trusted root.
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        const QByteArray san = "IP:" + AHost;
        const QByteArray sanValue = AHost.front() >= '0' && AHost.front() <= '9'
                                        ? san
                                        : "DNS:" + AHost;
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, sanValue},
                                  std::pair{NID_basic_constraints, QByteArray("critical,CA:TRUE")}}) {
            X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.constData());
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signed last, because the signature covers the names, dates, key and extensions set
        // above.
        X509_sign(cert, key, EVP_sha256());
        FCtx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(FCtx, cert);
        SSL_CTX_use_PrivateKey(FCtx, key);
        if (!ACertFile.isEmpty()) {
            FILE *f = ::fopen(ACertFile.toLocal8Bit().constData(), "w");
            PEM_write_X509(f, cert);
            ::fclose(f);
        }
        // The context holds its own references to certificate and key, so these can be released
        // here.
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    // Waits for the socket; false when the server stops.
    bool Wait(int AFd, short AEvents)
    {
        // Short waits of 20 ms instead of one endless poll let the loop notice the stop flag.
        while (!FStop) {
            pollfd p{AFd, AEvents, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    // Hides whether the connection is plain or TLS. It owns neither handle; Run releases both
    // after Serve returns. A result of 0 or less means end, error or timeout, and callers give up
    // on it.
    struct Conn {
        int Fd;
        SSL *Ssl;
        long Read(char *ABuf, int ASize) const
        {
            return Ssl ? SSL_read(Ssl, ABuf, ASize) : ::recv(Fd, ABuf, ASize, 0);
        }
        long Write(const char *AData, int ASize) const
        {
            return Ssl ? SSL_write(Ssl, AData, ASize)
                       : ::send(Fd, AData, ASize, MSG_NOSIGNAL);
        }
    };

    void Run()
    {
        while (Wait(FSocket, POLLIN)) {
            const int fd = ::accept(FSocket, nullptr, nullptr);
            if (fd < 0)
                continue;
            // With a single thread, a client that goes quiet would block the server for good;
            // after 2 seconds the read or write fails instead.
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            SSL *ssl = nullptr;
            if (FCtx) {
                ssl = SSL_new(FCtx);
                SSL_set_fd(ssl, fd);
                // A client that rejects the certificate can end up here. The connection is dropped
                // without a recorded request, and the server goes on to the next one.
                if (SSL_accept(ssl) <= 0) {
                    SSL_free(ssl);
                    ::close(fd);
                    continue;
                }
            }
            Serve(Conn{fd, ssl});
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            ::close(fd);
        }
    }

    void Serve(const Conn &AConn)
    {
        QByteArray data;
        char buf[16384];
        qsizetype headEnd = -1;
        // One read may bring part of the head, or the head with some of the body, so data is
        // gathered until the blank line shows up.
        while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
            const long n = AConn.Read(buf, sizeof buf);
            if (n <= 0)
                return;
            data.append(buf, n);
        }
        WebTestRequest request;
        request.Head = data.left(headEnd);
        const QList<QByteArray> first = request.Head.left(request.Head.indexOf("\r\n")).split(' ');
        request.Method = first.value(0);
        request.Path = first.value(1);
        // Without the header this is 0, and no further body is read.
        const qsizetype length = request.Header("Content-Length").toLongLong();
        request.Body = data.mid(headEnd + 4);
        while (request.Body.size() < length) {
            const long n = AConn.Read(buf, sizeof buf);
            if (n <= 0)
                return;
            request.Body.append(buf, n);
        }
        {
            // Recorded before the handler runs, so even a stalled request can be seen. The lock
            // ends with this block, so the handler may call Requests() itself.
            std::lock_guard lock(FLock);
            FRequests.append(request);
        }
        const WebTestReply reply = FHandler(request);
        // The announced length is that of the full body even when only half will be sent; that
        // keeps the client of a stalled reply waiting for the rest.
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.Status) + " Status\r\n" +
                                "Content-Length: " + QByteArray::number(reply.Body.size()) +
                                "\r\nConnection: close\r\n" + reply.Headers + "\r\n";
        if (AConn.Write(head.constData(), int(head.size())) <= 0)
            return;
        FLastBodySent = 0;
        const qsizetype limit = reply.Stall ? reply.Body.size() / 2 : reply.Body.size();
        // With a delay and the default size, a body of 40000 bytes goes out as 16384, 16384 and
        // 7232. Without a delay the whole limit is one piece.
        const qsizetype piece = reply.ChunkDelayMs > 0 ? qsizetype(reply.ChunkSize) : limit;
        for (qsizetype at = 0; at < limit && !FStop;) {
            const int n = int(qMin(piece, limit - at));
            if (n > 0 && AConn.Write(reply.Body.constData() + at, n) <= 0)
                return;
            at += n;
            // Counts bytes the socket accepted, which the client may not have read yet.
            FLastBodySent = at;
            if (reply.ChunkDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.ChunkDelayMs));
        }
        if (reply.Stall) {
            // Nothing more until the client gives up (or the server stops).
            while (Wait(AConn.Fd, POLLIN)) {
                if (AConn.Read(buf, sizeof buf) <= 0)
                    return;
            }
        }
    }

    Handler FHandler;
    SSL_CTX *FCtx = nullptr;
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FLastBodySent{0};
    std::mutex FLock;
    QList<WebTestRequest> FRequests;
    std::thread FThread;
};
