#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/UserFiles.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFileAtomicallyTest : public ScratchFolderTest {
 protected:
  static std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static std::vector<fs::path> Beside(const fs::path& path) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  // The old file, in place before a write that must fail.
  fs::path OldFile() {
    const fs::path path = folder_ / "quenvar" / "quenvar.conf";
    ReplaceFileAtomically(path, "old\n");
    return path;
  }
};

TEST_F(ReplaceFileAtomicallyTest, CreatesTheFoldersThenWritesAndReplacesForTheUserAlone) {
  const fs::path path = folder_ / "config" / "quenvar" / "quenvar.conf";
  ReplaceFileAtomically(path, "first\n");
  EXPECT_EQ(Contents(path), "first\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  const std::string large(300'000, 'x');
  ReplaceFileAtomically(path, large);
  EXPECT_EQ(Contents(path), large);
  ReplaceFileAtomically(path, "");
  EXPECT_EQ(Contents(path), "");
  EXPECT_EQ(Beside(path), std::vector<fs::path>{"quenvar.conf"}) << "nothing left beside it";
}

TEST_F(ReplaceFileAtomicallyTest, AFileOfTheUsersWithOtherModesBecomesPrivate) {
  const fs::path path = folder_ / "quenvar.conf";
  std::ofstream(path) << "old\n";
  fs::permissions(path, fs::perms::all);
  ReplaceFileAtomically(path, "new\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// As a dotfiles manager leaves it: the link stays, and the file it names is replaced.
TEST_F(ReplaceFileAtomicallyTest, ALinkToTheFileIsKeptAndItsTargetReplaced) {
  const fs::path target = folder_ / "dotfiles" / "quenvar.conf";
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "old\n";
  const fs::path path = folder_ / "config" / "quenvar.conf";
  fs::create_directories(path.parent_path());
  fs::create_symlink("../dotfiles/quenvar.conf", path);

  ReplaceFileAtomically(path, "new\n");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(Contents(target), "new\n");
  EXPECT_EQ(Beside(target), std::vector<fs::path>{"quenvar.conf"});
  EXPECT_EQ(Beside(path), std::vector<fs::path>{"quenvar.conf"});
}

// The file grows past what the process may write: a full disk as the write sees it.
TEST_F(ReplaceFileAtomicallyTest, AWriteCutShortLeavesTheOldFileAndNothingElse) {
  const fs::path path = OldFile();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);  // else the write kills the process
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string what;
  try {
    ReplaceFileAtomically(path, std::string(100'000, 'n'));
  } catch (const std::system_error& error) {
    what = error.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_NE(what.find("cannot write " + path.string()), std::string::npos) << what;
  EXPECT_EQ(Contents(path), "old\n");
  EXPECT_EQ(Beside(path), std::vector<fs::path>{"quenvar.conf"});
}

TEST_F(ReplaceFileAtomicallyTest, AFolderInThePlaceOfTheFileIsLeftAsItWas) {
  const fs::path path = folder_ / "quenvar.conf";
  fs::create_directory(path);
  std::ofstream(path / "inside") << "kept";
  EXPECT_THROW(ReplaceFileAtomically(path, "new\n"), std::system_error);
  EXPECT_EQ(Contents(path / "inside"), "kept");
  EXPECT_EQ(Beside(path), std::vector<fs::path>{"quenvar.conf"});
}

TEST_F(ReplaceFileAtomicallyTest, AFileInThePlaceOfTheFolderIsNamed) {
  std::ofstream(folder_ / "quenvar") << "not a folder";
  try {
    ReplaceFileAtomically(folder_ / "quenvar" / "quenvar.conf", "new\n");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("cannot make the folder " + (folder_ / "quenvar").string()),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Contents(folder_ / "quenvar"), "not a folder");
}

TEST_F(ReplaceFileAtomicallyTest, AFolderThatCannotBeWrittenLeavesTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const fs::path path = OldFile();
  fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(ReplaceFileAtomically(path, "new\n"), std::system_error);
  fs::permissions(path.parent_path(), fs::perms::owner_all);
  EXPECT_EQ(Contents(path), "old\n");
  EXPECT_EQ(Beside(path), std::vector<fs::path>{"quenvar.conf"});
}

// Two copies of the program saving at once: each write is whole, whichever lands last.
TEST_F(ReplaceFileAtomicallyTest, TwoWritersAtOnceLeaveOneWholeFile) {
  const fs::path path = folder_ / "quenvar.conf";
  const std::string a(200'000, 'a');
  const std::string b(200'000, 'b');
  const auto writer = [&path](const std::string& text, int& failures) {
    for (int i = 0; i < 20; ++i) {
      try {
        ReplaceFileAtomically(path, text);
      } catch (const std::system_error&) {
        ++failures;
      }
    }
  };
  int failuresA = 0;
  int failuresB = 0;
  std::thread first(writer, std::cref(a), std::ref(failuresA));
  std::thread second(writer, std::cref(b), std::ref(failuresB));
  first.join();
  second.join();
  EXPECT_EQ(failuresA + failuresB, 0);
  const std::string last = Contents(path);
  EXPECT_TRUE(last == a || last == b) << "a file of " << last.size() << " bytes, mixed";
  EXPECT_EQ(Beside(path), std::vector<fs::path>{"quenvar.conf"});
}

// The environment changed for one test and restored after it.
class XdgFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(XdgFolderTest, TakesOnlyAnAbsoluteFolderThenHomesFallback) {
  struct Case {
    std::optional<std::string> config;
    std::optional<std::string> home;
    fs::path folder;
  };
  for (const Case& c : {Case{"/x/config", "/home/u", "/x/config"},
                        Case{"config", "/home/u", "/home/u/.config"},
                        Case{"", "/home/u", "/home/u/.config"},
                        Case{std::nullopt, "/home/u", "/home/u/.config"},
                        Case{std::nullopt, "home/u", ""}, Case{std::nullopt, std::nullopt, ""},
                        Case{"/x/config", std::nullopt, "/x/config"}}) {
    Set("XDG_CONFIG_HOME", c.config);
    Set("HOME", c.home);
    EXPECT_EQ(XdgFolder("XDG_CONFIG_HOME", ".config"), c.folder)
        << c.config.value_or("(unset)") << ", " << c.home.value_or("(unset)");
  }
}

}  // namespace
