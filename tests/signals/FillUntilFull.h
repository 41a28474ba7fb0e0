#pragma once
// Writes into a non-blocking descriptor until its pipe or terminal holds all
// it can take: true when the last byte was refused as one that would block.
#include <cerrno>
#include <string>
#include <unistd.h>

inline bool FillUntilFull(int fd) {
    const std::string block(4096, '#');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "#", 1) == 1) {
    }
    return write(fd, "#", 1) < 0 && errno == EAGAIN;
}
