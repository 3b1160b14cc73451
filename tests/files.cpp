/*
 * Gives a test a folder of its own that goes when its object does, and reads folders and files
 * back, with an empty result where one cannot be opened.
 */
#include "tests/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace leafshow::testing {

TemporaryFolder::TemporaryFolder(const std::string& purpose) {
    std::string pattern = ::testing::TempDir() + "leafshow_" + purpose + "_XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real name; path_ is set only
    // once the folder exists.
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // A test may have taken the write permission away to see a run fail.
    chmod(path_.c_str(), 0700);
    // Takes the error in place of an exception, which must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryFolder::entries() const { return folderEntries(path_); }

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace leafshow::testing
