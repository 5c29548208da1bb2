// The program under test in a folder of its own: k418-headless beside its
// exchange and settings files, run with a given standard input (and, for the
// fault tests, a memory limit or without the right to override file
// permissions). Standard input and output live outside the tool's folder, so
// that the folder may be read-only or full.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/util/test_util.h"

namespace app_test {

namespace fs = std::filesystem;

inline constexpr char kExchange[] = "JWC_TEMP.TXT";
inline constexpr char kSettings[] = "k418-headless.dat";
inline constexpr char kBom[] = "\xEF\xBB\xBF";

using testutil::ReadBytes;
using testutil::WriteBytes;

// The settings file as the program writes it: the check box's "0" or "1" last.
inline std::string Settings(const std::string& left, const std::string& top, const std::string& ll,
                            const std::string& checked = "0") {
  return std::string(kBom) + left + "\r\n" + top + "\r\n" + ll + "\r\n" + checked + "\r\n";
}

inline fs::path CaseDir(const std::string& name) { return fs::path(K418_TEST_DATA_DIR) / "app" / name; }

inline std::string CaseFile(const std::string& name, const std::string& file) {
  return ReadBytes(CaseDir(name) / file);
}

// How the program is started.
struct Launch {
  // Drops the capability to override file permissions (as root), so that
  // a folder without write permission really cannot be written.
  bool obeyPermissions = false;
  // Limit of the address space in bytes (0: none).
  size_t addressSpace = 0;
  // Put before the command (another user, say).
  std::string prefix;
};

inline const fs::path& ProgramPath() {
  static const fs::path exe = fs::path(K418_BIN_DIR) / "k418-headless";
  return exe;
}

class ToolFolder {
 public:
  // `withProgram` false leaves the folder empty, for a file system to be
  // mounted on it first (InstallProgram then).
  explicit ToolFolder(bool withProgram = true) {
    std::string tmpl = (fs::temp_directory_path() / "k418-app-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    // Open to other users, so that a test may run the program as one.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    dir_ = root_ / "tool";
    fs::create_directory(dir_);
    if (withProgram) InstallProgram();
  }
  ~ToolFolder() {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    fs::remove_all(root_, ec);
  }
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;

  // The program's own copy (a link where possible).
  void InstallProgram() {
    std::error_code ec;
    fs::create_hard_link(ProgramPath(), Exe(), ec);
    if (ec) fs::copy_file(ProgramPath(), Exe(), fs::copy_options::overwrite_existing);
  }

  // Mounts a tmpfs of `bytes` (rounded up to pages) on the empty folder; false
  // where that is not allowed. Unmounted at the end.
  bool MountTmpfs(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }

  const fs::path& Dir() const { return dir_; }
  fs::path Exe() const { return dir_ / "k418-headless"; }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  std::string Read(const std::string& name) const { return ReadBytes(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const { WriteBytes(Path(name), bytes); }

  // The names in the folder besides the program's own copy.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    names.erase("k418-headless");
    return names;
  }

  // Runs the program (from another working folder) with `input` as its
  // standard input; returns its standard output. `exitStatus` receives the
  // exit status when given; otherwise it must be 0.
  std::string Run(const std::string& input, const Launch& launch = {}, int* exitStatus = nullptr) const {
    WriteBytes(root_ / "stdin.txt", input);
    std::string prefix = launch.prefix;
    if (launch.obeyPermissions && ::geteuid() == 0) {
      prefix += "setpriv --bounding-set -dac_override,-dac_read_search "
                "--inh-caps -dac_override,-dac_read_search -- ";
    }
    if (launch.addressSpace > 0) prefix += "prlimit --as=" + std::to_string(launch.addressSpace) + " ";
    const std::string cmd = "timeout 120 " + prefix + "'" + Exe().string() + "' < '" +
                            (root_ / "stdin.txt").string() + "' > '" + (root_ / "stdout.txt").string() +
                            "' 2> '" + (root_ / "stderr.txt").string() + "'";
    const int rc = std::system(cmd.c_str());
    const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + (WIFSIGNALED(rc) ? WTERMSIG(rc) : 0);
    if (exitStatus != nullptr) {
      *exitStatus = status;
    } else {
      EXPECT_EQ(status, 0) << cmd << "\n" << ReadBytes(root_ / "stderr.txt");
    }
    return ReadBytes(root_ / "stdout.txt");
  }

  std::string Stderr() const { return ReadBytes(root_ / "stderr.txt"); }

 private:
  fs::path root_;  // holds the tool's folder and the program's standard streams
  fs::path dir_;   // the tool's folder
  bool mounted_ = false;
};

}  // namespace app_test
