// The bytes after a regular file's end, all or none, under the file's lock so
// that of two writers only one writes the header, and neither takes back what
// the other added.
#include <fcntl.h>
#include <unistd.h>

#include "platform/FileWriteWays.h"

TAttempt AppendToFile(const TLocation &at, const TFileWriteJob &job) {
    TFd fd;
    struct stat st {};
    if (TAttempt opened = OpenLocated(at, O_WRONLY | O_APPEND, fd, st); opened.Retry || opened.Result)
        return opened;
    const TFileLock lock = LockFile(fd.Get(), job.Wait);
    if (auto refused = LockRefused(lock))
        return Finish(refused);
    // The length and whether the header is due are taken under the lock.
    if (::fstat(fd.Get(), &st) != 0)
        return Finish(Fail(TFileWriteStep::Write, errno));
    // Removed or replaced while this write waited: the name's file now.
    if (st.st_nlink == 0)
        return Retry();
    size_t added = 0, more = 0;
    int err = st.st_size == 0 ? WriteAll(fd.Get(), job.Header, -1, &added) : 0;
    if (err == 0)
        err = WriteAll(fd.Get(), job.Bytes, -1, &more);
    added += more;
    if (err == 0 && ::fsync(fd.Get()) != 0)
        err = errno;
    auto failed = [&](int with, int error) {
        return Finish(Fail(TFileWriteStep::Write, error, CutBack(with, lock, st.st_size, added)));
    };
    if (err != 0)
        return failed(fd.Get(), err);
    // A second descriptor cuts the tail back if the close reports a failure;
    // it holds the lock until then.
    TFd spare(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
    if ((err = fd.Close())) {
        if (spare.Get() < 0)
            return Finish(Fail(TFileWriteStep::Write, err, TFileWriteNote::NotPutBack));
        return failed(spare.Get(), err);
    }
    return Finish(std::nullopt);
}
