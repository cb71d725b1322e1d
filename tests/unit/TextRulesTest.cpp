#include <gtest/gtest.h>

#include <string>

#include "platform/TextRules.h"

namespace {

TEST(AccessLetter, IsTheLetterAfterTheAmpersandInUpperCase) {
  EXPECT_EQ(AccessLetterOf("開始(&S)"), 'S');
  EXPECT_EQ(AccessLetterOf("停止(&p)"), 'P');
  EXPECT_EQ(AccessLetterOf("Save && E&xit"), 'X');
  EXPECT_EQ(AccessLetterOf("Fish && Chips"), '\0');
  EXPECT_EQ(AccessLetterOf("trailing&"), '\0');
  EXPECT_EQ(AccessLetterOf("&開"), '\0');  // only a letter the keyboard can type
}

TEST(ApplicationTitle, IsTheFileNameWithTheFirstLetterKeptAndTheRestLowered) {
  EXPECT_EQ(ApplicationTitleFor("C:\\Tools\\ABC.EXE"), "Abc");
  EXPECT_EQ(ApplicationTitleFor("C:\\Program Files\\Quenvar\\Quenvar.exe"), "Quenvar");
  EXPECT_EQ(ApplicationTitleFor("/usr/local/bin/quenvar"), "quenvar");
  EXPECT_EQ(ApplicationTitleFor("build/linux/QuenVar"), "Quenvar");
  EXPECT_EQ(ApplicationTitleFor("/opt/my.tools/AUTO.CLICK.EXE"), "Auto.click");
  EXPECT_EQ(ApplicationTitleFor("Q"), "Q");
}

TEST(ErrorBoxText, AppendsAFullStopAfterACharacterThatSortsAfterIt) {
  EXPECT_EQ(ErrorBoxText("タイマーを取得できません"), "タイマーを取得できません.");
  EXPECT_EQ(ErrorBoxText("Out of resources"), "Out of resources.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("Really?"), "Really?.");  // '?' sorts after '.'
  EXPECT_EQ(ErrorBoxText("Wait!"), "Wait!");       // '!' sorts before '.'
  EXPECT_EQ(ErrorBoxText("a-"), "a-");
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
