#pragma once
// What the stand-alone run tests share: waiting until every channel has
// counted its runs, the completion lines a channel shows, and the demo's
// simulator run as its own process on the rig's ports.
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/SerialDeviceMap.h"
#include "tests/e2e/GangRig.h"

// Pumps until every channel has counted at least `runs` results.
inline bool EveryChannelCounted(GangRig &r, size_t runs) {
    return r.PumpUntil(
        [&] {
            for (int n = 1; n <= kChannels; ++n)
                if (r.Ctx().ChannelOkCount[r.k(n)] + r.Ctx().ChannelNgCount[r.k(n)] < runs)
                    return false;
            return true;
        },
        60000);
}

// The "Progrmming Completed" lines channel n shows, in order.
inline std::vector<std::string> CompletedTexts(GangRig &r, int n) {
    std::vector<std::string> done;
    for (const auto &t : r.ChannelTexts(n))
        if (t.find("Progrmming Completed") != std::string::npos)
            done.push_back(t);
    return done;
}

// The simulator program serving four devices through a map in the rig's
// folder; stopped and reaped when this goes.
class TDevSimProcess {
public:
    TDevSimProcess() = default;
    TDevSimProcess(const TDevSimProcess &) = delete;
    TDevSimProcess &operator=(const TDevSimProcess &) = delete;
    ~TDevSimProcess() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        if (Out >= 0)
            close(Out);
    }

    // Starts it with `options` after its map, waits until it prints the ports
    // it serves, and shows the program on them until every channel is
    // connected. Call through ASSERT_NO_FATAL_FAILURE.
    void Start(GangRig &r, const std::vector<std::string> &options) {
        const std::string map = (r.Dir / "devsim.map").string();
        std::vector<std::string> args{PELMOR_DEVSIM_EXE, "--map", map};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        Pid = fork();
        if (Pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execv(PELMOR_DEVSIM_EXE, argv.data());
            _exit(127);
        }
        close(out[1]);
        Out = out[0];
        ASSERT_GE(Pid, 0);
        // It prints the ports once the map is written and they are served.
        std::string printed;
        while (printed.find("\\Device\\VCP3 ") == std::string::npos) {
            pollfd pf{Out, POLLIN, 0};
            char buf[512];
            ASSERT_GT(poll(&pf, 1, 20000), 0) << printed;
            const ssize_t n = read(Out, buf, sizeof buf);
            ASSERT_GT(n, 0) << printed;
            printed.append(buf, static_cast<size_t>(n));
        }
        r.Program.PortScan.DeviceMap = [map] { return ReadSerialDeviceMap(map.c_str()); };
        r.Program.Show();
        ASSERT_TRUE(r.PumpUntil([&] {
            for (int n = 1; n <= kChannels; ++n)
                if (r.Ctx().ChannelConnected[r.k(n)] == 0)
                    return false;
            return true;
        }));
    }

private:
    pid_t Pid = -1;
    int Out = -1;
};
