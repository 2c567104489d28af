// The instance channel served in this process: who may use it, how long a silent peer may keep
// a connection, and the lock that makes one instance per user.
#include "app/InstanceChannel.h"
#include "app/InstanceLock.h"
#include "foundation/TimeScale.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocalSocket>

#include <future>
#include <memory>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kindrel;
using namespace kindrel::test;

namespace {

constexpr uid_t kNobody = 65534;

// What a peer of another user saw, as its exit status.
enum PeerOutcome {
    answered = 0,
    closedWithoutAnswer = 1,
    cannotConnect = 2,
    noAnswer = 3,
    cannotBecomeNobody = 4
};

// Runs in a forked child: becomes "nobody", sends a request and reports what came back. Only
// system calls, as befits a child of a threaded process.
int requestAsNobody(const char* path) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return cannotBecomeNobody;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return cannotConnect;
    static const char request[] = "status\n";
    if (::write(fd, request, sizeof request - 1) != static_cast<ssize_t>(sizeof request - 1))
        return closedWithoutAnswer;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, kWaitMs) != 1)
        return noAnswer;
    char answer[64];
    return ::read(fd, answer, sizeof answer) > 0 ? answered : closedWithoutAnswer;
}

// Lets every user through the directories for its lifetime, then makes them owner-only again.
class OpenToEverybody {
public:
    explicit OpenToEverybody(QStringList directories)
        : m_directories(std::move(directories)) {
        for (const QString& directory : m_directories)
            ::chmod(QFile::encodeName(directory).constData(), 0711);
    }
    ~OpenToEverybody() {
        for (const QString& directory : m_directories)
            ::chmod(QFile::encodeName(directory).constData(), 0700);
    }
    OpenToEverybody(const OpenToEverybody&) = delete;
    OpenToEverybody& operator=(const OpenToEverybody&) = delete;

private:
    QStringList m_directories;
};

} // namespace

class InstanceChannelTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<InstanceChannel> m_channel;
    int m_requests = 0;

    // A second invocation's request: it blocks, so it runs beside this thread's event loop,
    // which serves the channel.
    static std::optional<QByteArray> requestFromAnotherThread(const QByteArray& line) {
        auto answer =
            std::async(std::launch::async, [line] { return InstanceChannel::request(line); });
        // The request gives up on its own after 3 s; until then the channel must be served.
        [[maybe_unused]] const bool ready = QTest::qWaitFor(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kWaitMs);
        return answer.get();
    }

private slots:
    void init() {
        m_requests = 0;
        m_channel = std::make_unique<InstanceChannel>([this](const QString&) {
            ++m_requests;
            return QByteArray(R"({"ok":true})");
        });
        QVERIFY(m_channel->listen());
    }
    void cleanup() {
        m_channel.reset();
        setTimeScaleForTesting(0);
    }

    void answersThisUser() {
        QCOMPARE(requestFromAnotherThread("status"), std::optional<QByteArray>(R"({"ok":true})"));
        QCOMPARE(m_requests, 1);
    }

    // The socket file is this user's alone: nobody else may even connect to it.
    void socketIsOwnerOnly() {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(InstanceChannel::socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0077, mode_t(0));
    }

    // An instance that died leaves its socket file behind, with nobody listening on it; the
    // next instance takes the path over and answers there.
    void takesOverAStaleSocket() {
        m_channel.reset();
        const QByteArray path = QFile::encodeName(InstanceChannel::socketPath());
        QVERIFY(!QFile::exists(InstanceChannel::socketPath()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd); // the file stays
        QVERIFY(QFile::exists(InstanceChannel::socketPath()));
        QVERIFY(!InstanceChannel::request("status", 1000));

        init();
        QCOMPARE(requestFromAnotherThread("status"), std::optional<QByteArray>(R"({"ok":true})"));
        QCOMPARE(m_requests, 1);
    }

    // The socket and its directories opened to everybody, as a careless system might: the
    // peer's user id alone keeps another user out.
    void refusesAnotherUser() {
        if (::geteuid() != 0)
            QSKIP("connecting as another user needs root");
        const QByteArray path = QFile::encodeName(InstanceChannel::socketPath());
        const OpenToEverybody open({TestEnvironment::current().root(),
                                    TestEnvironment::current().path(QStringLiteral("runtime"))});
        QCOMPARE(::chmod(path.constData(), 0777), 0);

        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(requestAsNobody(path.constData()));
        QVERIFY(child > 0);
        int status = 0;
        QVERIFY(
            QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kWaitMs));

        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(closedWithoutAnswer));
        QCOMPARE(m_requests, 0);
    }

    void dropsSilentPeer() {
        setTimeScaleForTesting(0.05);
        QLocalSocket peer;
        peer.connectToServer(InstanceChannel::socketPath());
        QVERIFY(peer.waitForConnected(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kWaitMs);
        QCOMPARE(m_requests, 0);
    }

    // A request line over the bound is refused however the peer's writes arrive: sent in one
    // write it used to be cut to its first bytes and served.
    void refusesOverLongRequest_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("chunkBytes");
        QTest::addColumn<bool>("served");
        const QByteArray longLine = "status" + QByteArray(300, ' ') + "x\n";
        QTest::newRow("long line in one write") << longLine << int(longLine.size()) << false;
        QTest::newRow("long line in small writes") << longLine << 7 << false;
        QTest::newRow("padded line within the bound") << "status" + QByteArray(240, ' ') + "\n"
                                                      << 7 << true;
    }
    void refusesOverLongRequest() {
        QFETCH(QByteArray, request);
        QFETCH(int, chunkBytes);
        QFETCH(bool, served);
        QLocalSocket peer;
        peer.connectToServer(InstanceChannel::socketPath());
        QVERIFY(peer.waitForConnected(kWaitMs));
        for (qsizetype offset = 0; offset < request.size(); offset += chunkBytes) {
            peer.write(request.mid(offset, chunkBytes));
            peer.flush();
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kWaitMs);
        QCOMPARE(peer.readAll(), served ? QByteArray("{\"ok\":true}\n") : QByteArray());
        QCOMPARE(m_requests, served ? 1 : 0);
    }

    // The lock, not the socket, decides which instance runs; it is free again once released.
    void oneLockPerUser() {
        auto first = std::make_unique<InstanceLock>();
        QCOMPARE(first->acquire(), InstanceLock::Result::acquired);
        InstanceLock second;
        QCOMPARE(second.acquire(), InstanceLock::Result::heldByAnother);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(InstanceLock::path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        first.reset();
        QCOMPARE(second.acquire(), InstanceLock::Result::acquired);
    }
};

KINDREL_TEST_MAIN(InstanceChannelTest)
#include "test_instance_channel.moc"
