#pragma once
// Standard error, written by one thread of its own, the only one that ever
// waits on it: every other thread only queues its text in bounded room, and a
// text that does not fit is dropped and counted. When the program ends it
// waits for the queue once, at most one budget, and then ends even if the
// writer is still blocked; the process's exit ends that thread.
//
// The stream's open file description may be shared with other programs (a
// supervisor's pipe, the shell's terminal): its flags are never changed. The
// writer does plain blocking writes to a duplicate of the descriptor; it
// needs neither /proc nor any kind of stream in particular.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <thread>

class TErrorStream {
public:
    // Whose text it is. The toolkit's messages may fill only a sixteenth of
    // the room, so that they never crowd out what the program itself says.
    enum class TFrom { Program, Toolkit };

    static constexpr std::chrono::milliseconds kEndBudget{2000};
    static constexpr size_t kRoom = 4 << 20;

    // Starts the writer, with every signal blocked in it. Made after the end
    // signals are set up (it is a thread) and before the toolkit.
    explicit TErrorStream(std::chrono::milliseconds endBudget = kEndBudget, int fd = 2, size_t room = kRoom);
    // Waits for what is queued at most the end budget, then leaves the
    // writer: the texts it has not taken by then are dropped.
    ~TErrorStream();
    TErrorStream(const TErrorStream &) = delete;
    TErrorStream &operator=(const TErrorStream &) = delete;

    // Queues the text whole, never waiting; safe from any thread. False when
    // it was dropped, for want of room or of a writer.
    bool Post(std::string_view text, TFrom from = TFrom::Program);
    // Waits until everything queued so far is written or failed, at most
    // `limit`; true when it was.
    bool WaitWritten(std::chrono::milliseconds limit);
    // Texts dropped so far.
    size_t Dropped() const;

private:
    struct TQueue;
    static void Run(const std::shared_ptr<TQueue> &queue, int fd);
    std::chrono::milliseconds EndBudget;
    size_t Room;
    std::shared_ptr<TQueue> Queue;
    std::thread Writer;
};
