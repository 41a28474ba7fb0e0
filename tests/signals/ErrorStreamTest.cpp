// The error stream's writer against streams that take the texts, that take
// nothing more (a pipe, a terminal, a terminal's master side, a socket), that
// read slowly, and that another program shares. Each case runs in a child
// process, so that a wait without bound ends the case instead of the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ErrorStream.h"
#include "tests/signals/ChildProcess.h"
#include "tests/signals/FlagWatcher.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kBudget = 500ms;
// What a loaded machine may add to the budget; far less than a second one.
constexpr auto kSlack = 1500ms;
// Far more than the budget: a case that reaches it waited without bound.
constexpr int kHangMs = 30000;

template <class F> std::chrono::milliseconds Timed(F &&f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A stream for the writer whose far side, kept here, reads nothing: full
// before the writer starts, filled through a description of the test's own
// where there can be one, so that the one the writer gets stays blocking.
enum class TKind { Pipe, Terminal, PtyMaster, Socket };
const char *Name(TKind k) {
    const char *names[] = {"pipe", "terminal", "pty master", "socket"};
    return names[static_cast<int>(k)];
}

struct TFullStream {
    int Write = -1; // what the writer gets
    int Far = -1;   // the side that would read
};

void FillThrough(int fd) {
    const std::string block(4096, '#');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "#", 1) == 1) {
    }
}

bool MakeFull(TKind kind, TFullStream &s) {
    switch (kind) {
    case TKind::Pipe: {
        int p[2];
        if (pipe(p) != 0)
            return false;
        s = {p[1], p[0]};
        const int own = open(("/proc/self/fd/" + std::to_string(p[1])).c_str(), O_WRONLY | O_NONBLOCK);
        if (own < 0)
            return false;
        FillThrough(own);
        close(own);
        return true;
    }
    case TKind::Terminal: {
        s.Far = posix_openpt(O_RDWR | O_NOCTTY);
        if (s.Far < 0 || grantpt(s.Far) != 0 || unlockpt(s.Far) != 0)
            return false;
        s.Write = open(ptsname(s.Far), O_WRONLY | O_NOCTTY);
        const int own = open(ptsname(s.Far), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (s.Write < 0 || own < 0)
            return false;
        FillThrough(own);
        close(own);
        return true;
    }
    case TKind::PtyMaster: {
        // Cannot be opened again: filled through the shared description,
        // made blocking again before the writer gets it. Its far side is raw,
        // so it stops taking bytes instead of dropping them.
        s.Write = posix_openpt(O_RDWR | O_NOCTTY);
        if (s.Write < 0 || grantpt(s.Write) != 0 || unlockpt(s.Write) != 0)
            return false;
        s.Far = open(ptsname(s.Write), O_RDWR | O_NOCTTY);
        termios raw{};
        if (s.Far < 0 || tcgetattr(s.Far, &raw) != 0)
            return false;
        cfmakeraw(&raw);
        const int flags = fcntl(s.Write, F_GETFL);
        if (tcsetattr(s.Far, TCSANOW, &raw) != 0 || fcntl(s.Write, F_SETFL, flags | O_NONBLOCK) != 0)
            return false;
        FillThrough(s.Write);
        return fcntl(s.Write, F_SETFL, flags) == 0;
    }
    case TKind::Socket: {
        int p[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, p) != 0)
            return false;
        s = {p[1], p[0]};
        const std::string block(4096, '#');
        while (send(s.Write, block.data(), block.size(), MSG_DONTWAIT) > 0) {
        }
        while (send(s.Write, "#", 1, MSG_DONTWAIT) == 1) {
        }
        return true;
    }
    }
    return false;
}

// The mount table of this process without /proc: in a namespace of its own.
bool HideProc() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           umount2("/proc", MNT_DETACH) == 0 && access("/proc/self", F_OK) != 0;
}

std::string Text(int thread, int i) {
    return "thread " + std::to_string(thread) + " text " + std::to_string(i) + " " + std::string(200, 'x') +
           "\n";
}

} // namespace

// A stream that takes the texts gets each whole, in the order each thread
// queued them, none cut by another's.
TEST(ErrorStream, TextsFromSeveralThreadsArriveWholeAndInOrder) {
    const int status = InChild(
        [] {
            int p[2];
            if (pipe(p) != 0)
                return 10;
            std::string got;
            std::thread reader([&] {
                char buf[4096];
                for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
                    got.append(buf, static_cast<size_t>(n));
            });
            {
                TErrorStream err(kBudget, p[1]);
                std::vector<std::thread> posters;
                for (int t = 0; t < 4; ++t)
                    posters.emplace_back([&err, t] {
                        for (int i = 0; i < 500; ++i)
                            err.Post(Text(t, i));
                    });
                for (auto &t : posters)
                    t.join();
                if (!err.WaitWritten(20s) || err.Dropped() != 0)
                    return 11;
            }
            close(p[1]);
            reader.join();
            int next[4] = {};
            size_t from = 0;
            for (size_t at; (at = got.find('\n', from)) != std::string::npos; from = at + 1) {
                int t = -1, i = -1;
                if (std::sscanf(got.c_str() + from, "thread %d text %d ", &t, &i) != 2 || t < 0 || t > 3 ||
                    got.compare(from, at + 1 - from, Text(t, next[t]++)) != 0)
                    return 12;
            }
            return from == got.size() && next[0] == 500 && next[3] == 500 ? 0 : 13;
        },
        kHangMs);
    EXPECT_TRUE(ExitedZero(status));
}

// Four threads queue texts as fast as they can into a full stream nobody
// reads, while another process that shares the stream's description watches
// its flags: no text waits (the rest is dropped and counted), the flags never
// change, and the end waits one budget and no more. Also with no /proc.
TEST(ErrorStream, AFullSharedStreamNeverHoldsAPosterAndKeepsItsFlags) {
    struct TCase {
        TKind Kind;
        bool WithoutProc;
    };
    const TCase cases[] = {{TKind::Pipe, false},   {TKind::Terminal, false}, {TKind::PtyMaster, false},
                           {TKind::Socket, false}, {TKind::Pipe, true},      {TKind::PtyMaster, true}};
    for (const auto &c : cases) {
        const std::string trace = std::string(Name(c.Kind)) + (c.WithoutProc ? ", without /proc" : "");
        SCOPED_TRACE(trace);
        const int status = InChild(
            [&] {
                TFullStream s;
                if (!MakeFull(c.Kind, s))
                    return 10;
                if (c.WithoutProc && !HideProc())
                    return 11;
                TFlagWatcher watcher(s.Write);
                std::optional<TErrorStream> err(std::in_place, kBudget, s.Write, 64 << 10);
                std::vector<std::thread> posters;
                for (int t = 0; t < 4; ++t)
                    posters.emplace_back([&err, t] {
                        for (int i = 0; i < 20000; ++i)
                            err->Post("poster " + std::to_string(t) + "\n",
                                      i % 2 ? TErrorStream::TFrom::Toolkit : TErrorStream::TFrom::Program);
                    });
                for (auto &t : posters)
                    t.join();
                const size_t dropped = err->Dropped();
                const auto ending = Timed([&] { err.reset(); });
                const auto [looks, nonBlocking] = watcher.Finish();
                if (looks < 1000 || nonBlocking != 0)
                    return 12;
                if (dropped == 0)
                    return 13;
                return ending >= kBudget - 20ms && ending < kBudget + kSlack ? 0 : 14;
            },
            kHangMs);
        EXPECT_TRUE(ExitedZero(status)) << trace;
    }
}

// A reader that takes a little every 20 ms: every write makes some progress,
// yet the end waits for all of the texts one budget in all, not one for each.
TEST(ErrorStream, ASlowReaderHoldsTheEndOneBudgetInAll) {
    const int status = InChild(
        [] {
            TFullStream s;
            if (!MakeFull(TKind::Pipe, s))
                return 10;
            std::atomic<bool> stop{false};
            std::atomic<size_t> taken{0};
            std::thread reader([&] {
                char little[512];
                while (!stop) {
                    std::this_thread::sleep_for(20ms);
                    const ssize_t n = read(s.Far, little, sizeof little);
                    taken += n > 0 ? static_cast<size_t>(n) : 0;
                }
            });
            std::optional<TErrorStream> err(std::in_place, kBudget, s.Write);
            for (int i = 0; i < 64; ++i)
                err->Post(std::string(2 << 10, static_cast<char>('a' + i % 26)));
            const auto ending = Timed([&] { err.reset(); });
            stop = true;
            reader.join();
            if (taken == 0)
                return 11;
            return ending >= kBudget - 20ms && ending < kBudget + kSlack ? 0 : 12;
        },
        kHangMs);
    EXPECT_TRUE(ExitedZero(status));
}

// What was queued reaches, whole, a reader that starts reading only after a
// while; a stream that another program made non-blocking is waited on
// the same way, without spinning; one whose reader has gone does not hold
// the wait at all.
TEST(ErrorStream, WhatWasQueuedReachesAReaderThatStartsLate) {
    struct TCase {
        const char *Name;
        bool NonBlocking;
    };
    for (const TCase c : {TCase{"blocking", false}, TCase{"made non-blocking by another program", true}}) {
        SCOPED_TRACE(c.Name);
        const int status = InChild(
            [&] {
                TFullStream s;
                if (!MakeFull(TKind::Pipe, s))
                    return 10;
                if (c.NonBlocking)
                    fcntl(s.Write, F_SETFL, fcntl(s.Write, F_GETFL) | O_NONBLOCK);
                const int flags = fcntl(s.Write, F_GETFL);
                std::string panel;
                for (int i = 0; i < 3000; ++i)
                    panel += "> panel line " + std::to_string(i) + "\n";
                std::string got;
                rusage before{}, after{};
                std::optional<TErrorStream> err(std::in_place, 10s, s.Write);
                if (!err->Post(panel))
                    return 11;
                // Nobody reads for a while: the writer waits for room.
                getrusage(RUSAGE_SELF, &before);
                if (err->WaitWritten(300ms))
                    return 12;
                getrusage(RUSAGE_SELF, &after);
                std::thread reader([&] {
                    char buf[4096];
                    for (ssize_t n; (n = read(s.Far, buf, sizeof buf)) > 0;)
                        got.append(buf, static_cast<size_t>(n));
                });
                const bool written = err->WaitWritten(20s);
                const bool sameFlags = fcntl(s.Write, F_GETFL) == flags;
                // The writer's own descriptor goes with it: then the reader sees the end.
                err.reset();
                close(s.Write);
                reader.join();
                if (!written)
                    return 13;
                if (!sameFlags)
                    return 16;
                const auto cpu = [](const rusage &r) {
                    return std::chrono::seconds(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                           std::chrono::microseconds(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
                };
                if (cpu(after) - cpu(before) > 150ms)
                    return 14; // spun on the full stream
                const size_t start = got.find_first_not_of('#');
                if (start == std::string::npos || got.substr(start) != panel)
                    return 15;
                return 0;
            },
            kHangMs);
        EXPECT_TRUE(ExitedZero(status)) << c.Name;
    }
    const int gone = InChild(
        [] {
            int p[2];
            if (pipe(p) != 0)
                return 10;
            close(p[0]);
            TErrorStream err(10s, p[1]);
            err.Post("nobody\n");
            return err.WaitWritten(5s) ? 0 : 11;
        },
        kHangMs);
    EXPECT_TRUE(ExitedZero(gone)) << "reader gone";
}
