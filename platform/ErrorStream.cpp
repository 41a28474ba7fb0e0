#include "platform/ErrorStream.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

struct TErrorStream::TQueue {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::string> Texts;
    // Queued or being written.
    size_t Bytes = 0;
    size_t Dropped = 0;
    size_t DroppedSaid = 0;
    // The program has stopped waiting: the writer takes no more texts.
    bool Closed = false;
    bool HasWriter = false;
};

namespace {

// A description another program made non-blocking is tried again after a
// pause while it has no room: waited on, never spun on.
constexpr auto kRoomWait = std::chrono::milliseconds(20);

// The text whole, or until the stream's own error (a reader that has gone).
void WriteWhole(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EAGAIN)
            std::this_thread::sleep_for(kRoomWait);
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

} // namespace

void TErrorStream::Run(const std::shared_ptr<TQueue> &queue, int fd) {
    ::pthread_setname_np(::pthread_self(), "stderr-writer");
    std::unique_lock held(queue->Lock);
    for (;;) {
        queue->Changed.wait(held, [&] { return queue->Closed || !queue->Texts.empty(); });
        if (queue->Closed)
            break;
        const std::string text = std::move(queue->Texts.front());
        queue->Texts.pop_front();
        std::string note;
        if (queue->Dropped != queue->DroppedSaid) {
            note = "(" + std::to_string(queue->Dropped - queue->DroppedSaid) +
                   " texts for standard error were dropped: it had no room)\n";
            queue->DroppedSaid = queue->Dropped;
        }
        held.unlock();
        WriteWhole(fd, note);
        WriteWhole(fd, text);
        held.lock();
        queue->Bytes -= text.size();
        queue->Changed.notify_all();
    }
    held.unlock();
    ::close(fd);
}

TErrorStream::TErrorStream(std::chrono::milliseconds endBudget, int fd, size_t room)
    : EndBudget(endBudget), Room(room), Queue(std::make_shared<TQueue>()) {
    // The same description, under a number of its own: a descriptor 2 the
    // program changes later does not move the writer.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return;
    // Blocked signals: a reader that has gone gives EPIPE, a background
    // terminal takes the text, and no signal meant for the program lands here.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        Writer = std::thread(Run, Queue, own);
        Queue->HasWriter = true;
    } catch (const std::system_error &) {
        ::close(own);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TErrorStream::~TErrorStream() {
    bool written = true;
    {
        std::unique_lock held(Queue->Lock);
        written = Queue->Changed.wait_for(held, EndBudget, [&] { return Queue->Bytes == 0; });
        // Under the same lock: a writer found idle stays so, and is joined.
        Queue->Closed = true;
        Queue->Changed.notify_all();
    }
    if (!Writer.joinable())
        return;
    // One still blocked in write(2) is not waited for: it keeps the queue
    // alive, and the process's exit ends it.
    if (written)
        Writer.join();
    else
        Writer.detach();
}

bool TErrorStream::Post(std::string_view text, TFrom from) {
    if (text.empty())
        return true;
    const size_t room = from == TFrom::Toolkit ? Room / 16 : Room;
    std::lock_guard held(Queue->Lock);
    if (!Queue->HasWriter || Queue->Closed || Queue->Bytes + text.size() > room) {
        ++Queue->Dropped;
        return false;
    }
    Queue->Texts.emplace_back(text);
    Queue->Bytes += text.size();
    Queue->Changed.notify_all();
    return true;
}

bool TErrorStream::WaitWritten(std::chrono::milliseconds limit) {
    std::unique_lock held(Queue->Lock);
    return Queue->Changed.wait_for(held, limit, [&] { return Queue->Bytes == 0; });
}

size_t TErrorStream::Dropped() const {
    std::lock_guard held(Queue->Lock);
    return Queue->Dropped;
}
