#pragma once
// The toolkit's own messages go to the error stream's queue while this lives,
// and are dropped after: its default handler writes with a plain, blocking
// write, which a pipe nobody reads would hold, past every signal. Made in
// main before the toolkit, after the error stream.
class TErrorStream;

class TToolkitMessages {
public:
    explicit TToolkitMessages(TErrorStream &stream);
    ~TToolkitMessages();
    TToolkitMessages(const TToolkitMessages &) = delete;
    TToolkitMessages &operator=(const TToolkitMessages &) = delete;
};
