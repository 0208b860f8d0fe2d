// What one run of ostrel-cli talks to: its arguments, standard output and
// standard error (written unbuffered, so plain lines always precede the
// envelope), and standard input. Tests give string sinks instead.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Straight to a file descriptor, with no buffer in between.
class FileDescriptorSink : public OutputSink {
public:
    explicit FileDescriptorSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    // The errno of the first write that failed (0 when none did). Later
    // writes are dropped: what would follow a lost piece is no whole output.
    int writeError() const { return writeError_; }

private:
    int fd_;
    int writeError_ = 0;
};

class StringSink : public OutputSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

struct CommandIO {
    OutputSink& out;
    OutputSink& err;
    // The whole of standard input, read once when a command asks for it, at
    // most `bound` bytes: nullopt when it holds more.
    std::function<std::optional<std::string>(size_t bound)> readStandardInput;
    // The invocation as given, the program name first.
    std::vector<std::string> arguments;
    // Set when an envelope could not be encoded; the run then exits with 1.
    bool encodingFailed = false;
    // The same invocation byte for byte, before bytes that are not UTF-8
    // were repaired in `arguments`: a path is looked up by these.
    std::vector<std::string> givenArguments = {};
    // The string values of the parsed command as typed, by argument name:
    // `givenArguments` parsed like `arguments`. Empty when they do not parse
    // to the same command.
    std::map<std::string, std::string> givenValues = {};
};

// A name, title or path as it stands in a printed line for people and
// agents: valid UTF-8 on one line, each line break (CR LF as one) and tab a
// blank, and every other control character U+FFFD, so it neither splits its
// line nor sends the terminal a sequence. Envelopes carry the value itself.
std::string printedField(std::string_view value);

// Reads file descriptor 0 to its end; a read error ends the text there.
// Nullopt once it holds more than `bound` bytes: it is read no further than
// one byte past the bound, and its writer is left to a broken pipe.
std::optional<std::string> readAllStandardInput(size_t bound);

} // namespace ostrel
