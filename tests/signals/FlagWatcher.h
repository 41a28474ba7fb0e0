#pragma once
// Another process that shares an open file description and reads its flags,
// as fast as it can, until told to stop: it says how often it looked, and how
// often the description was non-blocking. After the fork it calls only what
// is safe there, so a test that runs threads may make one.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

class TFlagWatcher {
public:
    explicit TFlagWatcher(int shared) {
        if (pipe2(Stop, O_CLOEXEC) != 0 || pipe2(Counts, O_CLOEXEC) != 0)
            return;
        Pid = fork();
        if (Pid != 0)
            return;
        ::close(Stop[1]);
        long looks = 0, nonBlocking = 0;
        for (pollfd p{Stop[0], POLLIN, 0}; poll(&p, 1, 0) == 0;) {
            for (int i = 0; i < 1000; ++i, ++looks)
                nonBlocking += (fcntl(shared, F_GETFL) & O_NONBLOCK) != 0;
        }
        const long counts[2] = {looks, nonBlocking};
        _exit(write(Counts[1], counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    ~TFlagWatcher() {
        Finish();
        for (int fd : {Stop[0], Counts[0], Counts[1]})
            if (fd >= 0)
                close(fd);
    }
    TFlagWatcher(const TFlagWatcher &) = delete;
    TFlagWatcher &operator=(const TFlagWatcher &) = delete;

    // {looks, non-blocking looks}; {0, 0} when the watcher failed.
    std::pair<long, long> Finish() {
        long counts[2] = {0, 0};
        if (Pid <= 0)
            return {0, 0};
        close(Stop[1]);
        Stop[1] = -1;
        waitpid(Pid, nullptr, 0);
        Pid = -1;
        if (read(Counts[0], counts, sizeof counts) != sizeof counts)
            return {0, 0};
        return {counts[0], counts[1]};
    }

private:
    int Stop[2] = {-1, -1};
    int Counts[2] = {-1, -1};
    pid_t Pid = -1;
};
