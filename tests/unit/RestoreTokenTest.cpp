#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/portal/RestoreToken.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class RestoreTokenTest : public ScratchFolderTest {
 protected:
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(RestoreTokenTest, IsKeptForTheUserAloneAndReplacedOrRemoved) {
  const RestoreTokenFile file(folder_ / "state" / "quenvar" / "portal-restore-token");
  EXPECT_EQ(file.Read(), "") << "no file yet";

  file.Replace("2d8f0c1e-5b7a-4c39-9f1e-0a6b3c2d1e4f");
  EXPECT_EQ(file.Read(), "2d8f0c1e-5b7a-4c39-9f1e-0a6b3c2d1e4f");
  EXPECT_EQ(fs::status(file.Path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.Path().parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);

  file.Replace("second");
  EXPECT_EQ(file.Read(), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.Path().parent_path()), {}), 1)
      << "nothing left beside the token";

  file.Replace("");  // the desktop handed out none: the next start asks
  EXPECT_FALSE(fs::exists(file.Path()));
  EXPECT_EQ(file.Read(), "");
}

TEST_F(RestoreTokenTest, WhatIsNotATokenIsReadAsNone) {
  const RestoreTokenFile file(folder_ / "portal-restore-token");
  for (const std::string& bytes :
       {std::string(""), std::string("\n"), std::string("two words\n"), std::string("bad\0byte", 8),
        std::string("\xff\xfe\x01"), std::string(1025, 'x'), std::string(100000, 'y')}) {
    Write(file.Path(), bytes);
    EXPECT_EQ(file.Read(), "") << "read from " << bytes.size() << " bytes";
  }
  Write(file.Path(), std::string(1024, 'x') + "\n");
  EXPECT_EQ(file.Read(), std::string(1024, 'x')) << "the longest token";
}

TEST_F(RestoreTokenTest, AFolderThatCannotBeWrittenIsNoFailure) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  const RestoreTokenFile file(folder_ / "quenvar" / "portal-restore-token");
  EXPECT_NO_THROW(file.Replace("token"));
  EXPECT_EQ(file.Read(), "");
}

TEST_F(RestoreTokenTest, AFileInThePlaceOfTheFolderIsNoFailure) {
  Write(folder_ / "quenvar", "not a folder");
  const RestoreTokenFile file(folder_ / "quenvar" / "portal-restore-token");
  EXPECT_NO_THROW(file.Replace("token"));
  EXPECT_EQ(file.Read(), "");
}

TEST(RestoreTokenPath, FollowsXdgStateHomeElseHome) {
  struct Case {
    const char* stateHome;  // null: unset
    const char* home;
    const char* path;  // "" where there is nowhere to keep it
  };
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string keptState = savedState ? savedState : "", keptHome = savedHome ? savedHome : "";
  for (const Case& c :
       {Case{"/state", "/home/u", "/state/quenvar/portal-restore-token"},
        Case{nullptr, "/home/u", "/home/u/.local/state/quenvar/portal-restore-token"},
        Case{"", "/home/u", "/home/u/.local/state/quenvar/portal-restore-token"},
        // Relative paths are to be ignored, as the XDG rules say.
        Case{"state", "/home/u", "/home/u/.local/state/quenvar/portal-restore-token"},
        Case{nullptr, nullptr, ""}, Case{nullptr, "home", ""}}) {
    c.stateHome ? setenv("XDG_STATE_HOME", c.stateHome, 1) : unsetenv("XDG_STATE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(RestoreTokenFile::DefaultPath(), fs::path(c.path))
        << (c.stateHome ? c.stateHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
  }
  savedState ? setenv("XDG_STATE_HOME", keptState.c_str(), 1) : unsetenv("XDG_STATE_HOME");
  savedHome ? setenv("HOME", keptHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
