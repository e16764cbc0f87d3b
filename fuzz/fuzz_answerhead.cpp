// SPDX-License-Identifier: MIT
// The head of an answer to the program's own requests, from a server in this process. The first
// byte chooses the request and whether it goes through a proxy; the rest is sent unchanged, before
// the connection is closed.

#include "fuzz/support/inputreader.h"
#include "fuzz/support/require.h"
#include "net/requests.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace
{

/// One second, doubled for the sanitizers.
constexpr double kLimitSeconds = 2;

/// Only reached by a reply that never finishes: other programs may use the processor meanwhile.
constexpr int kWallLimitMs = 20000;

/// The limit for a reply that may wait forever.
constexpr int kStillMs = 300;

/// Qt sends a request again when the connection ends before it has read the head of an answer.
constexpr int kMostAttempts = 4;

/// Qt may ignore an answer that arrives before it has noticed that the request was sent. So a
/// second request is a finding only if it also comes when the server answers late.
constexpr std::array<int, 4> kDelaysMs{1, 10, 100, 500};

constexpr qint64 kMaxCheckReplyBytes = 8LL * 1024 * 1024;

/// Lines of heads, so that inputs stay well-formed.
constexpr std::array<const char *, 40> kLines{
    "HTTP/1.1 200 OK",
    "HTTP/1.0 200 OK",
    "HTTP/1.1 100 Continue",
    "HTTP/1.1 204 No Content",
    "HTTP/1.1 206 Partial Content",
    "HTTP/1.1 302 Found",
    "HTTP/1.1 304 Not Modified",
    "HTTP/1.1 308 Permanent Redirect",
    "HTTP/1.1 401 Unauthorized",
    "HTTP/1.1 407 Proxy Authentication Required",
    "HTTP/1.1 408 Request Timeout",
    "HTTP/1.1 425 Too Early",
    "HTTP/1.1 503 Service Unavailable",
    "WWW-Authenticate: Basic realm=\"a\"",
    "WWW-Authenticate: Digest realm=\"a\", nonce=\"b\", qop=\"auth\", algorithm=MD5",
    "WWW-Authenticate: Digest realm=\"a\", nonce=\"b\", stale=true, opaque=\"c",
    "WWW-Authenticate: NTLM",
    "WWW-Authenticate: NTLM TlRMTVNTUAACAAAAAAAAADgAAAABAgAC",
    "WWW-Authenticate: Negotiate",
    "Proxy-Authenticate: Basic realm=\"a\"",
    "Proxy-Authenticate: Digest realm=\"a\", nonce=\"b\"",
    "Proxy-Authenticate: NTLM",
    "Proxy-Authenticate: Negotiate oYG2MIGzoAMKAQE=",
    "Location: /other",
    "Location: http://user:password@127.0.0.1/",
    "Set-Cookie: a=b; path=/; domain=127.0.0.1",
    "Content-Length: 0",
    "Content-Length: 2",
    "Content-Length: 9223372036854775807",
    "Content-Encoding: gzip",
    "Content-Encoding: deflate",
    "Transfer-Encoding: chunked",
    "Transfer-Encoding: gzip, chunked",
    "Connection: close",
    "Connection: keep-alive",
    "Proxy-Connection: keep-alive",
    "Upgrade: h2c",
    "Retry-After: 0",
    "Strict-Transport-Security: max-age=99999999",
    "2;extension=\"a\"\r\nPK\r\n0\r\n"};

/// Qt is not built for coverage, so its results count as coverage instead.
enum Outcome { Status = 0, Error = 1000, Headers = 2000, BodySize = 2032, Connections = 2064 };
__attribute__((section("__libfuzzer_extra_counters"))) std::array<uint8_t, 2080> g_outcomes{};

void Note(Outcome kind, int value)
{
    g_outcomes.at(size_t(kind) + size_t(value)) = 1;
}

void NoteOutcome(const QNetworkReply &reply, qint64 bodySize)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Note(Status, qBound(0, status, 999));
    Note(Error, qBound(0, int(reply.error()), 999));
    Note(Headers, qMin(reply.rawHeaderList().size(), 31));
    Note(BodySize, 32 - int(qCountLeadingZeroBits(quint32(bodySize))));
}

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// The length of the request at the start of @p bytes, or -1 while it is incomplete.
int RequestLength(const QByteArray &bytes)
{
    const QByteArray field("\r\ncontent-length: ");
    const int headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    const QByteArray head = bytes.left(headEnd + 2).toLower();
    const int start = head.indexOf(field);
    int length = headEnd + 4;
    if (start >= 0) {
        const int value = start + field.size();
        length += head.mid(value, head.indexOf('\r', value) - value).toInt();
    }
    return length <= bytes.size() ? length : -1;
}

/// Answers the first request on each connection with the same bytes, and closes it.
class Service
{
public:
    Service()
    {
        Require(m_server.listen(QHostAddress::LocalHost), "the server listens");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { Accept(); });
    }

    quint16 Port() const { return m_server.serverPort(); }
    int DelayMs() const { return m_delayMs; }
    int Connections() const { return m_connections; }
    const QList<QByteArray> &Requests() const { return m_requests; }

    void AnswerWith(const QByteArray &answer, int delayMs)
    {
        m_answer = answer;
        m_delayMs = delayMs;
        m_connections = 0;
        m_requests.clear();
    }

private:
    void Accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, received = QByteArray()]() mutable {
                                 received += socket->readAll();
                                 TakeRequests(*socket, received);
                             });
        }
    }

    void TakeRequests(QTcpSocket &socket, QByteArray &received)
    {
        for (int length = RequestLength(received); length >= 0; length = RequestLength(received)) {
            m_requests.append(received.left(length));
            received.remove(0, length);
            QTimer::singleShot(m_delayMs, Qt::PreciseTimer, &socket, [this, &socket] {
                if (socket.state() != QAbstractSocket::ConnectedState)
                    return;
                socket.write(m_answer);
                socket.disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    QByteArray m_answer;
    int m_delayMs = 0;
    int m_connections = 0;
    QList<QByteArray> m_requests;
};

Service &TheService()
{
    static Service service;
    return service;
}

/// What the first byte of an input chooses.
struct Choices {
    bool asksForPackage;
    bool usesProxy;
    bool asksAgain;
    bool hasPassword; ///< in the address and for the proxy, where Qt would take it from
};

std::unique_ptr<QNetworkAccessManager> NewManager(const Choices &choices)
{
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (choices.usesProxy)
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                              TheService().Port());
    if (choices.usesProxy && choices.hasPassword) {
        proxy.setUser(QStringLiteral("user"));
        proxy.setPassword(QStringLiteral("password"));
    }
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxy(proxy);
    return manager;
}

QNetworkReply *Send(QNetworkAccessManager &manager, const Choices &choices)
{
    const QString credentials = choices.hasPassword ? QStringLiteral("user:password@") : QString();
    const QString address = QStringLiteral("http://") + credentials +
                            QStringLiteral("127.0.0.1:%1/folder/").arg(TheService().Port());
    if (choices.asksForPackage)
        return manager.get(PackageRequest(address));
    QNetworkReply *reply = manager.post(CheckRequest(address), CheckRequestBody(address));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply] { reply->setReadBufferSize(kMaxCheckReplyBytes); });
    return reply;
}

/// Sends the request and waits for the end of its reply; returns whether the reply has a status.
bool Ask(QNetworkAccessManager &manager, const Choices &choices, const QByteArray &answer)
{
    const double start = CpuSeconds();
    const std::unique_ptr<QNetworkReply> reply(Send(manager, choices));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // After a chunk size that is no number, Qt waits forever; the program's time limits end that.
    const bool mayStandStill = answer.toLower().contains("chunked");
    QTimer::singleShot(mayStandStill ? TheService().DelayMs() + kStillMs : kWallLimitMs, &loop,
                       &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const double seconds = CpuSeconds() - start;
    Require(reply->isFinished() || mayStandStill, "a reply finishes");
    Require(seconds < kLimitSeconds, "a reply finishes within a second", QString::number(seconds));
    const qint64 bodySize = reply->readAll().size();
    NoteOutcome(*reply, bodySize);
    Require(bodySize <= answer.size(), "Qt decompresses no body");
    return reply->isFinished() &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

/// Makes the requests; returns whether Qt read the head of the answer to each of them.
bool AskAll(const Choices &choices, const QByteArray &answer, int delayMs)
{
    TheService().AnswerWith(answer, delayMs);
    auto manager = NewManager(choices);
    bool answered = Ask(*manager, choices, answer);
    // The program has one manager for each check, and one for a package including all retries.
    if (choices.asksAgain && !choices.asksForPackage)
        manager = NewManager(choices);
    if (choices.asksAgain)
        answered = Ask(*manager, choices, answer) && answered;
    // This ends the manager's thread, so no further request can come.
    manager.reset();
    QCoreApplication::processEvents();
    Note(Connections, qMin(TheService().Connections(), 15));
    return answered;
}

void RequireBareRequests(const Choices &choices)
{
    const QList<QByteArray> &requests = TheService().Requests();
    for (const QByteArray &request : requests) {
        const QByteArray head = request.left(request.indexOf("\r\n\r\n")).toLower();
        Require(!head.contains("\r\nauthorization:") && !head.contains("\r\nproxy-authorization:"),
                "no request signs in", QString::fromLatin1(request));
        if (!choices.asksForPackage)
            Require(!head.contains("\r\ncookie:"), "no check sends a cookie",
                    QString::fromLatin1(request));
        if (!choices.asksAgain)
            Require(request == requests.first(), "Qt repeats a request unchanged",
                    QString::fromLatin1(request));
    }
}

bool CameOnce(int asked)
{
    return TheService().Connections() == asked && TheService().Requests().size() == asked;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    TheService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader reader(data, size);
    const auto byte = reader.Take<quint8>();
    const Choices choices{(byte & 1) != 0, (byte & 2) != 0, (byte & 4) != 0, (byte & 8) != 0};
    const QByteArray answer = reader.Rest();
    const int asked = choices.asksAgain ? 2 : 1;

    const CleanLog log;
    bool once = false;
    for (const int delayMs : kDelaysMs) {
        const bool answered = AskAll(choices, answer, delayMs);
        RequireBareRequests(choices);
        const int most = asked * kMostAttempts;
        Require(TheService().Connections() <= most && TheService().Requests().size() <= most,
                "the number of repetitions is limited",
                QString::number(TheService().Connections()));
        once = !answered || CameOnce(asked);
        if (once)
            break;
    }
    Require(once, "an answered request is sent once",
            QString::number(TheService().Requests().size()));
    return 0;
}

/// Half of the time inserts a line of a head before another line, half of the time mutates as
/// libFuzzer does by default.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    std::minstd_rand random(seed);
    QByteArray line(kLines.at(random() % kLines.size()));
    line += "\r\n";
    if (size == 0 || size + size_t(line.size()) > maxSize || random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    uint8_t *const end = data + size;
    uint8_t *const found = std::find(data + 1 + random() % size, end, '\n');
    uint8_t *const place = found == end ? data + 1 : found + 1;
    std::copy_backward(place, end, end + line.size());
    std::copy(line.cbegin(), line.cend(), place);
    return size + size_t(line.size());
}
