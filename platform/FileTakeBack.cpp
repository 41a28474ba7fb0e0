// What a failed write may undo: only its own bytes. It knows them to be the
// file's only while it holds the file's lock and the file is as long as it
// left it; else another program may have written meanwhile (one that ignores
// the lock, or any where there are no locks), and the write leaves its bytes
// rather than take that program's with them. A program that ignores the lock
// and writes between the look at the length and the cut still loses it.
#include <unistd.h>

#include "platform/FileWriteWays.h"

TFileWriteResult LockRefused(TFileLock lock) {
    if (lock == TFileLock::Busy)
        return Fail(TFileWriteStep::Write, EWOULDBLOCK, TFileWriteNote::Locked);
    return std::nullopt;
}

TFileWriteNote MayTakeBack(int fd, TFileLock lock, off_t left) {
    if (lock != TFileLock::Held)
        return TFileWriteNote::NotTakenBack;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return TFileWriteNote::NotPutBack;
    return st.st_size == left ? TFileWriteNote::None : TFileWriteNote::NotTakenBack;
}

TFileWriteNote TakeBack(int fd, TFileLock lock, off_t left, std::string_view old, off_t keep) {
    if (const TFileWriteNote refused = MayTakeBack(fd, lock, left); refused != TFileWriteNote::None)
        return refused;
    const bool back = WriteAll(fd, old, 0) == 0 && ::ftruncate(fd, keep) == 0 && ::fsync(fd) == 0;
    return back ? TFileWriteNote::None : TFileWriteNote::NotPutBack;
}

TFileWriteNote CutBack(int fd, TFileLock lock, off_t before, size_t added) {
    if (added == 0)
        return TFileWriteNote::None;
    return TakeBack(fd, lock, before + static_cast<off_t>(added), {}, before);
}
