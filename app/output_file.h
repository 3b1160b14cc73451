// The files a run writes, named on the command line; "-" is standard output.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace leafshow {

// Opening an output creates a missing file but leaves an existing one as it
// is until claim(), so a run that cannot open every output can give up with
// nothing created and nothing truncated. Standard output is flushed, never
// closed.
class OutputFile {
public:
    explicit OutputFile(std::string name) : name_(std::move(name)) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The problem, "cannot write 'x': reason", when it cannot be written.
    std::optional<std::string> open();
    // From here on the file holds this run's output: an existing one is emptied.
    std::optional<std::string> claim();
    // Closes it unwritten: a file that open() created is removed again.
    void discard();
    // Flushes and closes; a problem names the file.
    std::optional<std::string> close();

    std::FILE* get() const { return file_; }
    const std::string& name() const { return name_; }
    // "could not write 'x': what"
    std::string problem(const std::string& what) const;

private:
    std::string name_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
};

// Opens and claims every file, or, when one cannot be opened, discards those
// it had opened and returns that file's problem.
std::optional<std::string> openAll(std::span<OutputFile* const> files);

}  // namespace leafshow
