#pragma once
// Where a name leads, for the file writer: the folder that holds the file, the
// file's name there and what that name holds now, found one name at a time
// from descriptors, so that no folder another user may write can redirect it.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/FileWrite.h"

using TFileWriteResult = std::optional<TFileWriteError>;

inline TFileWriteResult Fail(TFileWriteStep step, int err, TFileWriteNote note = TFileWriteNote::None) {
    return TFileWriteError{step, err, note};
}

// One try at a write. It starts over when the name changed under it (a file
// appeared, vanished or was swapped between two steps).
struct TAttempt {
    bool Retry = false;
    TFileWriteResult Result;
};

inline TAttempt Finish(TFileWriteResult result) {
    return {false, std::move(result)};
}

inline TAttempt Retry() {
    return {true, std::nullopt};
}

struct TLocation {
    TFd Folder; // O_PATH
    std::string Name;
    TFd Object; // O_PATH, never a symbolic link; none: the name holds nothing yet
    struct stat St {};
};

// The one rule, for each name on the way: where its folder is one that another
// user may write (a user other than this program's and root owns it, or its
// group or everyone may write it), a symbolic link there is followed only when
// it is the user's or root's, and what the name holds at the end is used only
// when it is the user's, as a file only with that one name; its ".." is not
// taken, since that user may have moved it anywhere they may write. Otherwise
// that user could point the write at any file, or take what it writes. A folder
// below such a folder is judged the same way: if that user may change it, it
// is one of these itself; if not, it holds only what the user and root put
// there, and no other user can move it there.
//
// Walks `path` one name at a time from descriptors under that rule, so that no
// step trusts a name that may change meanwhile. The error is open(2)'s
// (EACCES with the note SharedFolder where the rule refuses).
TFileWriteResult Locate(const std::string &path, TLocation &at);

// Opens the file that `at` located with `flags` (never through a link, never
// waiting for a reader); Retry when the name no longer holds it.
TAttempt OpenLocated(const TLocation &at, int flags, TFd &fd, struct stat &st);

// The folder's own record of a change of names reaches the disk too.
void SyncFolder(const TLocation &at);
