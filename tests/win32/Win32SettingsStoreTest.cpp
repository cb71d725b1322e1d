// The Windows settings store in a scratch folder of its own, under wine: the file replaced in one
// step, its folder made, and a failure that leaves the old file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/SettingsStore.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32.h"

namespace {

class Win32SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // A name outside the ANSI code page: the store must use the wide functions throughout.
    folder =
        std::filesystem::path(temp) / (L"設定テスト-" + std::to_wstring(GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(GetTickCount()));
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string PathOf(const std::wstring& relative) const {
    return Utf8FromWide((folder / relative).wstring());
  }

  bool Exists(const std::string& path) const {
    return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::filesystem::path folder;
};

TEST_F(Win32SettingsStore, WritingMakesTheFoldersThenReplacesTheFileLeavingNothingBeside) {
  const std::string path = PathOf(L"Roaming\\Quenvar\\Quenvar.ini");
  EXPECT_EQ(ReadSettingsFile(path), std::nullopt) << "no file, no folder";
  for (const std::string text : {"[Quenvar]\r\nHold=120\r\n", "[Quenvar]\r\nButton=right\r\n"}) {
    WriteSettingsFile(path, text);
    EXPECT_EQ(ReadSettingsFile(path), text);
    EXPECT_FALSE(Exists(path + ".new"));
  }
}

// Another program holding the file open without letting it be replaced (an editor, a scanner).
TEST_F(Win32SettingsStore, AFileThatCannotBeReplacedStaysAsItWasAndTheFailureIsOneSentence) {
  const std::string path = PathOf(L"Quenvar.ini");
  WriteSettingsFile(path, "old");
  const HANDLE held = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    WriteSettingsFile(path, "new");
    ADD_FAILURE() << "replaced a file held open";
  } catch (const std::runtime_error& error) {
    const std::string sentence = error.what();
    EXPECT_EQ(sentence.rfind("The settings could not be saved: cannot replace " + path + ": ", 0),
              0u)
        << sentence;
    EXPECT_TRUE(sentence.ends_with(" The file is as it was.")) << sentence;
  }
  CloseHandle(held);
  EXPECT_EQ(ReadSettingsFile(path), "old");
  EXPECT_FALSE(Exists(path + ".new"));
}

TEST_F(Win32SettingsStore, AFolderInTheFilesPlaceCannotBeReadAndSaysWhich) {
  const std::string path = PathOf(L"Quenvar.ini");
  std::filesystem::create_directories(folder / L"Quenvar.ini");
  try {
    ReadSettingsFile(path);
    ADD_FAILURE() << "read a folder";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("The settings file " + path + " cannot be read: ", 0),
              0u)
        << error.what();
  }
}

// The whole way through the APPDATA variable, as the program takes it.
TEST_F(Win32SettingsStore, SavedSettingsAreLoadedBackFromAppDataQuenvarQuenvarIni) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", folder.wstring().c_str()));
  EXPECT_EQ(SettingsFilePath(), PathOf(L"Quenvar\\Quenvar.ini"));
  Settings settings;
  settings.Click.Button = MouseButton::Middle;
  settings.Click.StopAfterTime = 1500;
  settings.GlobalKeys = true;
  SaveSettings(settings);
  const LoadedSettings loaded = LoadSettings();
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.settings, settings);
}

}  // namespace
