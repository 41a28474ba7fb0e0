/*
 * Writes a buffer whole, retrying interrupted writes, and takes a file's flock without blocking,
 * trying again every kLockRetry until kNoProgressLimit passes.
 */
#include "platform/FileDescriptor.h"

#include <sys/file.h>

int WriteAll(int fd, std::string_view bytes, off_t at, size_t *written) {
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            at < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                   : ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes would loop forever, so it ends the loop as EIO.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written)
        *written = done;
    return err;
}

TFileLock LockFile(int fd, TFileWait &wait) {
    const auto start = wait.Now();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return TFileLock::Held;
        if (errno == EINTR)
            continue;
        // These errors mean the file system has no flock, so the caller writes without one.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return TFileLock::NoLocksHere;
        // Any other error also gives Busy.
        if (errno != EWOULDBLOCK || wait.Now() - start >= kNoProgressLimit)
            return TFileLock::Busy;
        wait.Pause(kLockRetry);
    }
}
