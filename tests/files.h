// Files a test makes and reads: a folder of its own for them, the names in a
// folder, and a file's bytes.
#pragma once

#include <string>
#include <vector>

namespace leafshow::testing {

// A new folder under the test's temporary directory (mkdtemp), removed with
// everything in it when the object goes. Throws when it cannot be made, so
// that no path is ever built on an empty name.
class TemporaryFolder {
public:
    // purpose names the folder, to tell whose a left-over one was.
    explicit TemporaryFolder(const std::string& purpose = "test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // The names it holds, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// The names a folder holds, sorted; none when it cannot be read.
std::vector<std::string> folderEntries(const std::string& path);

// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace leafshow::testing
