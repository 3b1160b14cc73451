// The files a run writes, named on the command line; "-" is standard output.
//
// An output appears complete or not at all. A regular file, or a name that
// does not exist yet, is written to a new temporary file in the same folder,
// which takes the name's place only once it is complete and on the disk: a
// run that is refused, fails or is signalled removes its temporary files and
// leaves an existing file as it was. Standard output, pipes and devices are
// written directly, as nothing could stand in for them.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace leafshow {

class OutputFile {
public:
    explicit OutputFile(std::string name) : name_(std::move(name)) {}
    // An output not put in place by then is abandoned.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The problem, "cannot write 'x': reason", when it cannot be written.
    std::optional<std::string> open();
    std::FILE* get() const { return file_; }
    // The errno of the first write the file refused; 0 while none has. No
    // byte goes to the file after it.
    int writeError() const { return writeError_; }
    // Everything written is in the file (and on the disk, for a temporary
    // file), which is closed; the problem names the file.
    std::optional<std::string> finish();
    // A finished temporary file takes the name's place.
    std::optional<std::string> commit();
    // Gives the file up unfinished: a temporary file is removed, and what
    // the name named is left as it was. get() takes writes until the object
    // goes, and drops them.
    void abandon();

    const std::string& name() const { return name_; }
    // "could not write 'x': what"
    std::string problem(const std::string& what) const;

private:
    static ssize_t writeToFile(void* self, const char* bytes, std::size_t count);
    static int closeFile(void* self);
    std::optional<std::string> openDirect(int fd);
    std::optional<std::string> openTemporary();

    std::string name_;
    std::string target_;     // the name with its symbolic links followed: what the temporary file replaces
    std::string temporary_;  // empty while none exists
    int fd_ = -1;
    bool ownsFd_ = false;  // not standard output's
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
};

// Opens every file, or, when one cannot be opened, abandons those it had
// opened and returns that file's problem.
std::optional<std::string> openAll(std::span<OutputFile* const> files);
// Finishes every file; the problems, each naming its file.
std::vector<std::string> finishAll(std::span<OutputFile* const> files);
// Puts every finished file in place; the problems.
std::vector<std::string> commitAll(std::span<OutputFile* const> files);
void abandonAll(std::span<OutputFile* const> files);

// A file named on the command line, for the check below. "-" is the
// standard stream standardFd (-1: a file named "-").
struct NamedFile {
    const char* option;  // "--png"
    std::string name;
    int standardFd = -1;
};

// Two outputs that would write the same file, or an output that would write
// over an input, compared as the system sees them (device and inode; for a
// file that does not exist yet, its folder resolved and its name); nothing
// when every output is a file of its own. Only regular files and names yet
// to be created are compared: a device or a pipe may be written by several.
std::optional<std::string> sharedFileProblem(std::span<const NamedFile> outputs, std::span<const NamedFile> inputs);

// The file a write to name reaches, its symbolic links followed even when
// the file they lead to does not exist yet; name itself when it is no link.
std::string followLinks(const std::string& name);

}  // namespace leafshow
