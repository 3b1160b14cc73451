// The files a run writes, named on the command line; "-" is standard output.
// Each appears complete or not at all: a regular file (or a name yet to be
// made) is written to a new file in its folder, unnamed (O_TMPFILE) where the
// filesystem allows, else hidden (".NAME.random", made at the first write),
// which takes the name only once complete and on the disk; a run refused,
// failed or signalled leaves the old file as it was. Names are walked from
// open folders, so no path is too deep and a renamed folder still gets its
// file. Pipes and devices are written directly; binary output never goes to
// a terminal.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace leafshow {

// Why an output cannot be opened: what the system refused (a folder that is
// not there or may not be written, no descriptor left), or what the command
// line asks that is never done (binary output to a terminal).
struct OpenProblem {
    std::string text;  // "cannot write 'x': reason"
    bool commandLine = false;
};

class OutputFile {
public:
    // What the file holds. Binary output (pictures, video, the screen's
    // bytes) sent to a terminal would be taken for commands by it.
    enum class Content { Text, Binary };

    OutputFile(std::string name, Content content) : name_(std::move(name)), content_(content) {}
    // An output not put in place by then is abandoned.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The problem when it cannot be written.
    std::optional<OpenProblem> open();
    std::FILE* get() const { return file_; }
    // The errno of the first write the file refused; 0 while none has. No
    // byte goes to the file after it.
    int writeError() const { return writeError_; }
    // Everything written is in the file (and on the disk, for a file that is
    // to take the name's place), which takes no more; the problem names the
    // file.
    std::optional<std::string> finish();
    // Finishes the file and puts it in place, as commitAll does for several.
    std::optional<std::string> commit();
    // Gives the file up unfinished: what was made for it is removed, and
    // what the name named is left as it was. get() takes writes until the
    // object goes, and drops them.
    void abandon();

    const std::string& name() const { return name_; }
    // "could not write 'x': what"
    std::string problem(const std::string& what) const;

private:
    friend std::vector<std::string> commitAll(std::span<OutputFile* const> files);

    // How a finished replacement stands while the outputs are put in place.
    enum class Placed {
        No,            // the name is as it was
        Exchanged,     // the name holds the new file, hidden_ the old one
        BackedUp,      // the same, the old one kept under a second name
        New,           // there was no file: the name holds the new one
        Unrecoverable  // the old file could not be kept: nothing to take back
    };

    static ssize_t writeToFile(void* self, const char* bytes, std::size_t count);
    static int closeFile(void* self);
    std::optional<std::string> openStream(int fd);
    std::optional<std::string> openReplacement(int folder, const std::string& base, const struct ::stat* existing);
    int createHiddenFile();
    void adoptNewFile(int fd);
    // The steps of commitAll, each returning an errno (0: done).
    int nameReplacement();
    int putInPlace();
    void takeBack();
    void dropOld();
    // Whether name, in the folder, holds this run's new file.
    bool holdsNewFile(const std::string& name) const;
    int syncFolder() const;
    void closeDescriptors();

    std::string name_;
    Content content_;
    bool replaces_ = false;     // a file of its own takes the name's place
    bool unnamed_ = false;      // that file has no name yet (O_TMPFILE)
    bool createLater_ = false;  // a hidden file is yet to be created
    int folder_ = -1;           // the folder that holds the name, for a replacement
    std::string base_;          // the name in that folder, its links followed
    std::string hidden_;        // the new file's hidden name, once it has one
    std::string old_;           // the old file's hidden name, while it is kept
    Placed placed_ = Placed::No;
    bool oldDropped_ = false;  // an old file kept under a hidden name was removed
    bool hadFile_ = false;     // base_ named a file when the run began
    mode_t oldMode_ = 0;
    uid_t oldOwner_ = 0;
    gid_t oldGroup_ = 0;
    dev_t device_ = 0;  // the new file, told apart from any other
    ino_t inode_ = 0;
    int fd_ = -1;
    bool ownsFd_ = false;  // not standard output's
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
};

// Opens every file, or, when one cannot be opened, abandons those it had
// opened and returns that file's problem.
std::optional<OpenProblem> openAll(std::span<OutputFile* const> files);
// Finishes every file; the problems, each naming its file.
std::vector<std::string> finishAll(std::span<OutputFile* const> files);
// Puts every finished file in place, all or none: when one cannot be, those
// already in place get their old contents back (each old file is kept under
// a hidden name until all are in place) and every new file is removed.
// Returns the problems; none when all are in place.
std::vector<std::string> commitAll(std::span<OutputFile* const> files);
void abandonAll(std::span<OutputFile* const> files);

// A whole file at once, as the build's generators write theirs: write fills
// it (a problem it returns abandons the file), and it takes the name only
// complete, so a build stopped part way leaves nothing that looks up to
// date. The problem names the file.
std::optional<std::string> writeWholeFile(const std::string& name, OutputFile::Content content,
                                          const std::function<std::optional<std::string>(std::FILE*)>& write);
// The same for a text known in full.
std::optional<std::string> writeWholeFile(const std::string& name, const std::string& text);

// A file named on the command line, for the check below. "-" is the
// standard stream standardFd (-1: a file named "-").
struct NamedFile {
    const char* option;  // "--png"
    std::string name;
    int standardFd = -1;
};

// Two outputs that would write one file, or an output over an input, as the
// system tells files apart (device and inode; a file yet to be made, by its
// folder's and its name); devices and pipes, which several may write, are
// not compared. Nothing when every output has a file of its own.
std::optional<std::string> sharedFileProblem(std::span<const NamedFile> outputs, std::span<const NamedFile> inputs);

// The file a write to name reaches, its symbolic links followed even when
// the file they lead to does not exist yet; name itself when it is no link.
std::string followLinks(const std::string& name);

}  // namespace leafshow
