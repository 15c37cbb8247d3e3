// Settings.dat: the byte layout, reading back, files that end early, and safe saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game.h"
#include "settings.h"

namespace {

using Bytes = std::vector<unsigned char>;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    char tmpl[] = "/tmp/zorvath-settings-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/Settings.dat";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    std::remove((path_ + ".new").c_str());
    rmdir((path_ + ".new").c_str());
    rmdir(dir_.c_str());
  }
  Bytes ReadFile() const {
    std::ifstream f(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  void WriteFile(const Bytes& b) const {
    std::ofstream f(path_, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  void WriteFile(const std::string& s) const { WriteFile(Bytes(s.begin(), s.end())); }

  std::string dir_, path_;
};

Bytes DefaultFileBytes() {
  std::string s;
  s += std::string("\x00\x00", 2) + "noname\r\n" + std::string("\x00\x00\x00\x00", 4);
  s += "\x25\x27\xA4\xA2\x13";
  s += std::string("\x00\x00\x01\x00", 4);
  for (int r = 0; r < 5; ++r) s += "noname\r\n\r\n0\r\n";
  s += "\r\n\r\n";
  s += "Don't bother trying to changing any\r\n";
  s += "of these values, because they're not\r\n";
  s += "synced with the online server - only\r\n";
  s += "the latest in-game score is synced.\r\n";
  return Bytes(s.begin(), s.end());
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
  PlayerName = "x";
  KeyFire = 1;
  LoadSettingsFrom(path_);
  EXPECT_EQ(ShowOnlineWarning, 1);
  EXPECT_EQ(ScreenMode, 0);
  EXPECT_EQ(PlayerName, "noname");
  EXPECT_EQ(KeyLeft, 37);
  EXPECT_EQ(KeyFire, 162);
  EXPECT_EQ(PadThrustButton, 1);
  EXPECT_EQ(OnlineColumnA[3], "noname");
  EXPECT_EQ(OnlineColumnB[3], "");
  EXPECT_EQ(OnlineColumnC[3], "0");
}

TEST_F(SettingsTest, DefaultSettingsWriteTheKnownBytes) {
  LoadSettingsFrom(path_);  // defaults
  ShowOnlineWarning = 0;
  ASSERT_TRUE(SaveSettingsTo(path_));
  EXPECT_EQ(ReadFile(), DefaultFileBytes());
}

TEST_F(SettingsTest, NameLengthShiftsEveryLaterField) {
  for (const std::string& name : {std::string(""), std::string("ab"), std::string("a much longer name")}) {
    LoadSettingsFrom("/nonexistent/none");
    PlayerName = name;
    PersonalBest = 0x01020304;
    KeyHold = 200;
    ASSERT_TRUE(SaveSettingsTo(path_));
    Bytes b = ReadFile();
    size_t n = name.size();
    ASSERT_GT(b.size(), 17 + n);
    EXPECT_EQ(b[2 + n], '\r') << name;
    EXPECT_EQ(b[3 + n], '\n') << name;
    EXPECT_EQ(b[4 + n], 0x04) << name;  // little-endian best
    EXPECT_EQ(b[7 + n], 0x01) << name;
    EXPECT_EQ(b[12 + n], 200) << name;
    // Read back: the whole name, even past the ten characters of name entry.
    ResetGameState();
    LoadSettingsFrom(path_);
    EXPECT_EQ(PlayerName, name);
    EXPECT_EQ(PersonalBest, 0x01020304);
    EXPECT_EQ(KeyHold, 200);
  }
}

TEST_F(SettingsTest, RoundTripKeepsOddValues) {
  LoadSettingsFrom("/nonexistent/none");
  ScreenMode = 7;  // only an edited file holds this; it is kept as read
  KeyLeft = 255;
  PersonalBest = -5;
  OnlineColumnA[1] = "ace";
  OnlineColumnB[2] = "b\rc";  // a CR inside an entry is written and dropped on reading
  OnlineColumnC[5] = "123456";
  ASSERT_TRUE(SaveSettingsTo(path_));
  ResetGameState();
  LoadSettingsFrom(path_);
  EXPECT_EQ(ScreenMode, 7);
  EXPECT_EQ(KeyLeft, 255);
  EXPECT_EQ(PersonalBest, -5);
  EXPECT_EQ(OnlineColumnA[1], "ace");
  EXPECT_EQ(OnlineColumnB[2], "bc");
  EXPECT_EQ(OnlineColumnC[5], "123456");
}

TEST_F(SettingsTest, LineEndsInsideATableEntryDoNotShiftTheLaterLines) {
  // A server reply can put a whole multi-line text into a row.
  LoadSettingsFrom("/nonexistent/none");
  OnlineColumnB[2] = "two\r\nlines";
  OnlineColumnC[2] = std::string("nul\0inside", 11);
  OnlineColumnA[3] = "third";
  ASSERT_TRUE(SaveSettingsTo(path_));
  ResetGameState();
  LoadSettingsFrom(path_);
  EXPECT_EQ(OnlineColumnB[2], "twolines");
  EXPECT_EQ(OnlineColumnC[2], "nulinside");
  EXPECT_EQ(OnlineColumnA[3], "third");
  EXPECT_EQ(OnlineColumnC[5], "0");
}

TEST_F(SettingsTest, FileEndingInsideTheTableLines) {
  Bytes b = DefaultFileBytes();
  std::string head(b.begin(), b.begin() + 23);
  WriteFile(head + "alpha\r\nbeta\r\n99\r\ngam");
  LoadSettingsFrom(path_);
  EXPECT_EQ(OnlineColumnA[1], "alpha");
  EXPECT_EQ(OnlineColumnB[1], "beta");
  EXPECT_EQ(OnlineColumnC[1], "99");
  EXPECT_EQ(OnlineColumnA[2], "gam");
  EXPECT_EQ(OnlineColumnB[2], "");  // missing lines read as empty text
  EXPECT_EQ(OnlineColumnC[5], "");
}

TEST_F(SettingsTest, FileEndingInsideTheByteFieldsKeepsWhatWasRead) {
  // Warning 0, window 1, name "zed", best 77, left 65, right 66 ... and then the end.
  WriteFile(std::string("\x00\x01zed\r\n\x4d\x00\x00\x00\x41\x42", 13));
  LoadSettingsFrom(path_);
  EXPECT_EQ(ShowOnlineWarning, 0);
  EXPECT_EQ(ScreenMode, 1);
  EXPECT_EQ(PlayerName, "zed");
  EXPECT_EQ(PersonalBest, 77);
  EXPECT_EQ(KeyLeft, 65);
  EXPECT_EQ(KeyRight, 66);
  EXPECT_EQ(KeyThrust, 164);  // the rest: defaults
  EXPECT_EQ(PadFireButton, 0);
  EXPECT_EQ(OnlineColumnA[1], "zed");
  EXPECT_EQ(OnlineColumnC[1], "0");
}

TEST_F(SettingsTest, ShortFilesNeverLeaveAFieldWithoutAValue) {
  for (size_t len : {0u, 1u, 2u, 5u, 9u}) {
    Bytes b = DefaultFileBytes();
    b[0] = 0;
    b.resize(len);
    WriteFile(b);
    ResetGameState();
    PlayerName = "junk";
    LoadSettingsFrom(path_);
    EXPECT_EQ(KeyFire, 162) << len;
    EXPECT_EQ(PersonalBest, 0) << len;
    EXPECT_FALSE(PlayerName == "junk") << len;
    EXPECT_EQ(OnlineColumnC[4], "0") << len;
  }
}

TEST_F(SettingsTest, NulEndsALineAndLfAloneIsEnough) {
  WriteFile(std::string("\x01\x00na\x00me\n", 8));
  LoadSettingsFrom(path_);
  EXPECT_EQ(PlayerName, "na");
}

TEST_F(SettingsTest, AFailedWriteKeepsTheLastGoodFile) {
  LoadSettingsFrom("/nonexistent/none");
  ShowOnlineWarning = 0;
  ASSERT_TRUE(SaveSettingsTo(path_));
  Bytes good = ReadFile();
  // The temporary file cannot be created: nothing is saved, the old file stays whole.
  ASSERT_EQ(mkdir((path_ + ".new").c_str(), 0700), 0);
  PlayerName = "changed";
  EXPECT_FALSE(SaveSettingsTo(path_));
  EXPECT_EQ(ReadFile(), good);
}

TEST_F(SettingsTest, UnwritableFolderEndsQuietly) {
  EXPECT_FALSE(SaveSettingsTo("/nonexistent-folder/Settings.dat"));
}

}  // namespace
