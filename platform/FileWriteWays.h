#pragma once
// How the bytes get to a file, one way each, for the file writer: a new file,
// a replacement (by rename or in place), an append and a stream. Each is one
// try (TAttempt) at what Locate found.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/FileLocation.h"
#include "platform/FileWait.h"

// What one call writes.
struct TFileWriteJob {
    std::string_view Bytes;
    TFileWriteMode Mode = TFileWriteMode::Replace;
    // Appended first to a missing or empty file.
    std::string_view Header;
    TFileWait &Wait;
};

// The whole write, with `job.Wait` for its waits.
TFileWriteResult WriteFileWith(const std::string &path, const TFileWriteJob &job);

// A missing file (FileNew.cpp): the header and the bytes.
TAttempt PutNewFile(const TLocation &at, const TFileWriteJob &job);
// A regular file's new content (FileReplace.cpp).
TAttempt ReplaceFile(const TLocation &at, const TFileWriteJob &job);
// The bytes after a regular file's end (FileAppend.cpp).
TAttempt AppendToFile(const TLocation &at, const TFileWriteJob &job);
// A pipe, a device or a folder (FileStream.cpp).
TAttempt WriteStream(const TLocation &at, const TFileWriteJob &job);

// Why a write that asked for the file's lock may not go on (Busy: locked by
// another process), or nothing.
inline TFileWriteResult LockRefused(TFileLock lock) {
    if (lock == TFileLock::Busy)
        return Fail(TFileWriteStep::Write, EWOULDBLOCK, TFileWriteNote::Locked);
    return std::nullopt;
}

// Whether a failed write that left the file `left` bytes long may take its
// bytes back: None while it holds the lock and the length is still that,
// else the note that says why not.
TFileWriteNote MayTakeBack(int fd, TFileLock lock, off_t left);

// After a failed write that left the file `left` bytes long: puts `old` back
// at its start and makes it `keep` bytes long, but only while the write holds
// the file's lock and the length is still what it left. None when the file
// is as it was; NotTakenBack when another program may have written meanwhile;
// NotPutBack when the taking back failed.
TFileWriteNote TakeBack(int fd, TFileLock lock, off_t left, std::string_view old, off_t keep);

// Takes back the `added` bytes an append wrote after `before`, as TakeBack.
TFileWriteNote CutBack(int fd, TFileLock lock, off_t before, size_t added);
