// The toolkit's warnings, with standard error a journal's socket, a pipe or a
// terminal's master side that nobody reads: they are dropped rather than
// waited on, arrive whole where there is room, and never crowd out what the
// program itself says.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "forms/qt/ToolkitMessages.h"
#include "platform/ErrorStream.h"
#include "tests/signals/ChildProcess.h"

using namespace std::chrono_literals;

namespace {

constexpr int kHangMs = 30000;
constexpr auto kBudget = 300ms;

// Fills a descriptor without waiting, until it takes nothing more.
void Fill(int fd, bool socket) {
    const std::string chunk(4096, 'f');
    while ((socket ? send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT)
                   : write(fd, chunk.data(), chunk.size())) > 0) {
    }
    while ((socket ? send(fd, "f", 1, MSG_DONTWAIT) : write(fd, "f", 1)) == 1) {
    }
}

} // namespace

TEST(ToolkitMessages, AFullStandardErrorDropsThemAndOneWithRoomGetsThemWhole) {
    // A pseudo-terminal's master side: its raw far side, unread, fills up.
    enum TKind { Socket, Pipe, PtyMaster };
    const char *names[] = {"socket", "pipe", "pty master"};
    for (const TKind kind : {Socket, Pipe, PtyMaster})
        for (const bool full : {true, false}) {
            SCOPED_TRACE(std::string(names[kind]) + (full ? ", full" : ", with room"));
            const int status = InChild(
                [&] {
                    int ends[2];
                    if (kind == PtyMaster) {
                        ends[1] = posix_openpt(O_RDWR | O_NOCTTY);
                        if (ends[1] < 0 || grantpt(ends[1]) != 0 || unlockpt(ends[1]) != 0)
                            return 10;
                        ends[0] = open(ptsname(ends[1]), O_RDWR | O_NOCTTY);
                        termios raw{};
                        if (ends[0] < 0 || tcgetattr(ends[0], &raw) != 0)
                            return 10;
                        cfmakeraw(&raw);
                        if (tcsetattr(ends[0], TCSANOW, &raw) != 0)
                            return 10;
                    } else if (kind == Socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0
                                              : pipe(ends) != 0) {
                        return 10;
                    }
                    // [0] is read by nobody until the end; [1] becomes stderr.
                    if (dup2(ends[1], STDERR_FILENO) < 0)
                        return 11;
                    if (full) {
                        // Filled before the stream is made; made blocking again then.
                        const int flags = fcntl(STDERR_FILENO, F_GETFL);
                        fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
                        Fill(STDERR_FILENO, kind == Socket);
                        fcntl(STDERR_FILENO, F_SETFL, flags);
                    }
                    TErrorStream errors(kBudget);
                    TToolkitMessages messages(errors);
                    for (int i = 0; i < (full ? 100000 : 1); ++i)
                        qWarning("toolkit says %d", i);
                    if (full)
                        return errors.Dropped() > 0 ? 0 : 12; // and not held: that is the point
                    if (!errors.WaitWritten(10s))
                        return 13;
                    char got[256] = {};
                    const ssize_t n = read(ends[0], got, sizeof got - 1);
                    return n > 0 && std::string(got) == "toolkit says 0\n" ? 0 : 14;
                },
                kHangMs);
            EXPECT_TRUE(ExitedZero(status));
        }
}

// The toolkit talks without end into a full pipe while the program closes:
// its messages fill their share of the room and the rest are dropped, but the
// program's own panel still fits, and reaches the reader whole once it
// reads, after a line that says how many were dropped.
TEST(ToolkitMessages, TheyNeverCrowdOutWhatTheProgramSays) {
    const int status = InChild(
        [] {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0)
                return 10;
            close(ends[1]);
            const int flags = fcntl(STDERR_FILENO, F_GETFL);
            fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
            Fill(STDERR_FILENO, false);
            fcntl(STDERR_FILENO, F_SETFL, flags);
            std::string panel;
            for (int i = 0; i < 5000; ++i)
                panel += "> result " + std::to_string(i) + " OK\n";
            std::string got;
            std::thread reader;
            {
                TErrorStream errors(10s);
                std::optional<TToolkitMessages> messages(std::in_place, errors);
                for (int i = 0; i < 100000; ++i)
                    qWarning("qt.chatter %d", i);
                if (errors.Dropped() == 0 || !errors.Post(panel))
                    return 11;
                for (int i = 0; i < 1000; ++i)
                    qWarning("qt.chatter after %d", i);
                messages.reset();
                qWarning("after the handler's stream has gone");
                dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
                reader = std::thread([&] {
                    char buf[4096];
                    for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
                        got.append(buf, static_cast<size_t>(n));
                });
            }
            reader.join();
            if (got.size() < panel.size() || got.compare(got.size() - panel.size(), panel.size(), panel) != 0)
                return 12;
            if (got.find(" texts for standard error were dropped: it had no room)\n") == std::string::npos)
                return 13;
            return got.find("after the handler") == std::string::npos ? 0 : 14;
        },
        kHangMs);
    EXPECT_TRUE(ExitedZero(status));
}
