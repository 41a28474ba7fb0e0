// What a failed write may undo: only its own bytes. They are known to be its
// own only while it holds the file's lock and the file is as long as the write
// left it; otherwise another program may have written meanwhile (one that
// ignores the lock, or any where there are no locks), and the write leaves its
// bytes rather than take that program's with them. A program that ignores the
// lock and writes between the look at the length and the cut can still lose
// what it wrote.
#include <unistd.h>

#include "platform/FileWriteWays.h"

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
