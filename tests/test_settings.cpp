// Settings.dat: the byte layout, reading back, files that end early, bounded reading, where the
// file is kept, and a save that never loses or clobbers a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game.h"
#include "settings.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Checks the settings file byte by byte. Tests fill the settings globals, save them with
// SaveSettingsTo, then compare the bytes or load them back with LoadSettingsFrom; others write a
// damaged file by hand and check which globals keep defaults. The globals are shared by the tests,
// so SetUp resets them, and each test gets a fresh temporary folder for its file. SaveFaultTest
// builds on this fixture with small mounted disks, links, pipes and folder snapshots, and the last
// tests cover where the file is kept. A test that reads back what it saved resets the globals in
// between, so old values cannot pass for read ones.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zorvath-settings-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/Settings.dat";
  }
  // Removes just the names a plain test can leave. The ".new" name is tried both as a file and as
  // a folder, and the last rmdir works only once the folder is empty.
  void TearDown() override {
    std::remove(path_.c_str());
    std::remove((path_ + ".new").c_str());
    rmdir((path_ + ".new").c_str());
    rmdir(dir_.c_str());
  }
  // A missing file reads as no bytes, so a comparison with expected content fails instead of
  // crashing.
  Bytes ReadFile() const {
    std::ifstream f(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Binary mode and an explicit length keep NUL bytes and CR LF pairs exactly as given; an
  // existing file is truncated first.
  void WriteFile(const Bytes& b) const {
    std::ofstream f(path_, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  void WriteFile(const std::string& s) const { WriteFile(Bytes(s.begin(), s.end())); }

  std::string dir_, path_;
};

// The file for default settings with the online warning off. The fixed part is 23 bytes: 2 flags,
// "noname" with CR LF (8), the best score (4), five key codes and four pad bytes. After it come
// five rows of three text lines, two empty lines and the closing note.
Bytes DefaultFileBytes() {
  std::string s;
  // Literals holding NUL bytes need the explicit length; built from a plain char pointer, the
  // string would end at the first NUL.
  s += std::string("\x00\x00", 2) + "noname\r\n" + std::string("\x00\x00\x00\x00", 4);
  // The five key codes in file order: 37, 39, 164, 162 and 19. The first is KeyLeft, the third
  // KeyThrust, the fourth KeyFire and the last KeyHold.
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

// The name and fire key are set to other values first, so the test passes only if loading assigns
// the defaults itself when there is no file.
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
  // The default is 1, but the expected bytes begin with 0, so the flag has to be cleared before
  // saving.
  ShowOnlineWarning = 0;
  ASSERT_TRUE(SaveSettingsTo(path_));
  EXPECT_EQ(ReadFile(), DefaultFileBytes());
}

// The name has no fixed width, so all later offsets depend on its length n: CR LF at 2+n, the best
// score at 4+n to 7+n, the keys at 8+n to 12+n. For "ab" the hold key is thus byte 14. The last
// name is one character over the reading limit: it is written whole and cut only when read.
TEST_F(SettingsTest, NameLengthShiftsEveryLaterField) {
  for (const std::string& name : {std::string(""), std::string("ab"), std::string("TENLETTERS"),
                                  std::string("ABCDEFGHIJKLMNO"), std::string("a much longer name"),
                                  std::string(kLongestStoredName + 1, 'L')}) {
    // A path that does not exist loads the defaults, so nothing from the previous name carries
    // over into this round.
    LoadSettingsFrom("/nonexistent/none");
    PlayerName = name;
    PersonalBest = 0x01020304;
    KeyHold = 200;
    ASSERT_TRUE(SaveSettingsTo(path_));
    Bytes b = ReadFile();
    size_t n = name.size();
    // 17+n is the size of everything before the table, so this also keeps the fixed offsets below
    // inside the vector.
    ASSERT_GT(b.size(), 17 + n);
    EXPECT_EQ(b[2 + n], '\r') << name;
    EXPECT_EQ(b[3 + n], '\n') << name;
    EXPECT_EQ(b[4 + n], 0x04) << name;  // little-endian best
    EXPECT_EQ(b[7 + n], 0x01) << name;
    // KeyHold is the fifth key byte, 8+n+4. The value 200 is above 127, so it also shows that the
    // byte is read back unsigned.
    EXPECT_EQ(b[12 + n], 200) << name;
    // Read back: a name longer than name entry makes stays whole, up to the bound of a damaged
    // file, the rest of its line passed over.
    ResetGameState();
    LoadSettingsFrom(path_);
    // For names within the limit substr returns the whole name, so one check covers both the kept
    // and the cut case.
    EXPECT_EQ(PlayerName, name.substr(0, kLongestStoredName));
    EXPECT_EQ(PersonalBest, 0x01020304);
    EXPECT_EQ(KeyHold, 200);
  }
}

TEST_F(SettingsTest, RoundTripKeepsOddValues) {
  LoadSettingsFrom("/nonexistent/none");
  ScreenMode = 7;  // only an edited file holds this; it is kept as read
  // The largest value a key byte can hold; read through a signed char it would come back as -1.
  KeyLeft = 255;
  // Stored as FB FF FF FF, so all four bytes have to be joined into a signed 32-bit value to get
  // -5 back.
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

// The table is stored by line position alone. A line feed written inside an entry would end its
// line early and move each later entry down by one, which the checks on row 3 and on the last
// entry would catch.
TEST_F(SettingsTest, LineEndsInsideATableEntryDoNotShiftTheLaterLines) {
  // A server reply can put a whole multi-line text into a row.
  LoadSettingsFrom("/nonexistent/none");
  OnlineColumnB[2] = "two\r\nlines";
  // The length 11 takes in the literal's own terminating NUL, so the entry has one NUL in the
  // middle and one at the end; both are gone after reading back.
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
  // Byte 23 is where the table starts for the six-letter name "noname": 2 + 8 + 4 + 5 + 4.
  std::string head(b.begin(), b.begin() + 23);
  WriteFile(head + "alpha\r\nbeta\r\n99\r\ngam");
  LoadSettingsFrom(path_);
  EXPECT_EQ(OnlineColumnA[1], "alpha");
  EXPECT_EQ(OnlineColumnB[1], "beta");
  EXPECT_EQ(OnlineColumnC[1], "99");
  // The last line has no line end; what is there still counts as the entry.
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
  // With the end before the table starts, the rows get default values built from the name just
  // read, not from "noname". A file that ends inside the table leaves empty text instead.
  EXPECT_EQ(OnlineColumnA[1], "zed");
  EXPECT_EQ(OnlineColumnC[1], "0");
}

TEST_F(SettingsTest, ShortFilesNeverLeaveAFieldWithoutAValue) {
  // The lengths stop before the flags, after one flag, after both, inside the name (2 + "non") and
  // between its CR and LF (2 + 6 + 1). None reaches the best score at byte 10, so score, keys and
  // table must all be defaults.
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
    // Only the leftover value is ruled out here, because the expected name differs with the
    // length.
    EXPECT_FALSE(PlayerName == "junk") << len;
    EXPECT_EQ(OnlineColumnC[4], "0") << len;
  }
}

TEST_F(SettingsTest, NulEndsALineAndLfAloneIsEnough) {
  // Eight bytes: two flags, "na", a NUL, "me" and a lone LF. The text after the NUL is not part of
  // the name.
  WriteFile(std::string("\x01\x00na\x00me\n", 8));
  LoadSettingsFrom(path_);
  EXPECT_EQ(PlayerName, "na");
}

// ---------------------------------------------------------------------------------------------
// Saving where things go wrong. A read-only folder and a full disk are made real, for root too:
// a small tmpfs of the test's own, in a mount namespace of the test process's own.
// ---------------------------------------------------------------------------------------------

void PutFile(const std::string& path, const std::string& text) {
  // ofstream follows links and creates files with mode 0666 less the umask, so under the 022 that
  // SaveFaultTest sets a new file is 0644.
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string GetFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// "" once this process has a mount namespace of its own, otherwise why it cannot have one.
std::string OwnMountNamespace() {
  // The static is initialised once per process: later callers get the stored result and do not
  // unshare again. The process stays in the new namespace until it exits.
  static const std::string failure = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace, in which this process is root.
      const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
      // The two IDs were read beforehand, because inside a new user namespace an ID without a
      // mapping shows up as the overflow ID.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("no mount namespace: ") + std::strerror(errno);
      // The kernel refuses an unprivileged process's gid_map until setgroups is denied, so this
      // comes first. Each map line then makes the caller's own ID, and no other, ID 0 inside the
      // namespace.
      PutFile("/proc/self/setgroups", "deny");
      PutFile("/proc/self/uid_map", "0 " + uid + " 1");
      PutFile("/proc/self/gid_map", "0 " + gid + " 1");
    }
    // Mount points can be shared with the parent namespace. Marking the whole tree private keeps
    // the test's disks from spreading to the rest of the system.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mounts not private: ") + std::strerror(errno);
    return "";
  }();
  return failure;
}

// Adds real disk conditions to the settings fixture. Its TearDown replaces the base one, as these
// tests leave whole trees behind, and the order counts: unmount, leave the folder, delete the
// tree, restore the umask.
class SaveFaultTest : public SettingsTest {
 public:
  void TearDown() override {
    // Last mounted, first unmounted. MNT_DETACH lets this work while the working directory is
    // still inside the mount, since the way back out comes only afterwards.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    if (!oldFolder_.empty()) {
      EXPECT_EQ(chdir(oldFolder_.c_str()), 0);
    }
    std::error_code ignored;
    // Deletes links themselves, not what they point to, and the error_code overload reports a
    // failure without throwing out of TearDown.
    std::filesystem::remove_all(dir_, ignored);
    umask(oldMask_);
  }
  void SetUp() override {
    SettingsTest::SetUp();
    // Fixes the mask so that the 0644 and 0700 modes the tests expect do not depend on the shell
    // that started them. umask returns the previous mask, kept for TearDown.
    oldMask_ = umask(022);
  }

  // A tmpfs of `size` at `folder`: "" when mounted, otherwise why not.
  std::string MountSmallDisk(const std::string& folder, const char* size) {
    std::string why = OwnMountNamespace();
    if (!why.empty()) return why;
    // The folder may exist already, as it does for the save cases, so the result is ignored; if it
    // is really missing, the mount below fails and says so.
    mkdir(folder.c_str(), 0755);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              (std::string("mode=0755,size=") + size).c_str()) != 0)
      return std::string("tmpfs not mounted: ") + std::strerror(errno);
    // Recorded only after the mount succeeded, so TearDown unmounts just what was mounted here.
    mounts_.push_back(folder);
    return "";
  }
  static void MakeReadOnly(const std::string& folder) {
    // A remount sets the flags anew, so the ones given at mount time are repeated. A failed ASSERT
    // leaves only this helper; the caller has to look at HasFatalFailure.
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                    nullptr),
              0)
        << std::strerror(errno);
  }
  static void FillDisk(const std::string& folder) {
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(512, 'f');
    // A short write still returns a positive count, so the loop ends only when not one more byte
    // fits. The errno check then tells a full disk from another error.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    close(fd);
  }

  std::vector<std::string> mounts_;
  std::string oldFolder_;  // the working directory to go back to
  mode_t oldMask_ = 0;
};

// Everything under `folder`, links not followed: its kind, a file's mode and bytes, a link's text.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> seen;
  for (auto it = std::filesystem::recursive_directory_iterator(folder);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    struct stat st;
    // lstat describes a link itself. Only regular files are opened below; opening a named pipe for
    // reading would wait for a writer.
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string& entry = seen[path.substr(folder.size() + 1)];
    char mode[8];
    // Always four octal digits here, so the mode sits at characters 5 to 8 of the entry, where the
    // save test cuts it out.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISREG(st.st_mode)) entry = std::string("file ") + mode + ": " + GetFile(path);
    else if (S_ISLNK(st.st_mode)) entry = "link to " + std::filesystem::read_symlink(path).string();
    else if (S_ISDIR(st.st_mode)) entry = "folder";
    else if (S_ISFIFO(st.st_mode)) entry = "named pipe";
    else entry = "something else";
  }
  return seen;
}

// The file that was there before the save, and the one the save writes (the defaults, with the
// online notice seen).
std::string LastGoodBytes() {
  // Differs from NewBytes in one byte, enough to tell an old file left alone from a new one.
  Bytes b = DefaultFileBytes();
  b[1] = 1;  // full screen
  return std::string(b.begin(), b.end());
}
std::string NewBytes() {
  Bytes b = DefaultFileBytes();
  return std::string(b.begin(), b.end());
}

// One situation for a save. The test loop picks its checks by `savedInto`: a path means the save
// must succeed silently, "" means it must fail with one line that contains `reason`.
struct SaveCase {
  const char* what;
  // Lays the case out in its own folder `d` and returns the path the save is given, or sets
  // `skip` to why the case cannot be made here.
  std::function<std::string(const std::string& d, std::string* skip)> arrange;
  const char* savedInto;  // the file then holding the new bytes, under `d`; "" when the save fails
  const char* reason;     // in the failed save's line
  std::vector<std::string> removed = {};  // what the save removes besides, under `d`
};

// Sets a file's (or a link's own) times `seconds` back.
void Age(const std::string& path, int seconds) {
  // Index 0 is the access time and 1 the modification time. The real-time clock is used because
  // file times are measured by it, and the no-follow flag keeps ageing a link from touching its
  // target.
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// For each case: lay out a folder, take a snapshot, save, take another. The file the save may
// change is taken out of both snapshots and the rest must be equal, so a temporary file left
// behind or a link replaced by a file fails the test without a check of its own.
TEST_F(SaveFaultTest, TheSaveNeverLosesOrClobbersAFileAndSaysWhyItFailed) {
  const std::string good = LastGoodBytes();
  const SaveCase cases[] = {
      {"a plain file (its mode kept)",
       [&](const std::string& d, std::string*) {
         PutFile(d + "/Settings.dat", good);
         // An unusual mode, so a save that creates a replacement with the default 0644 is noticed.
         chmod((d + "/Settings.dat").c_str(), 0600);
         return d + "/Settings.dat";
       },
       "Settings.dat", ""},
      {"no file yet",
       [&](const std::string& d, std::string*) { return d + "/Settings.dat"; },
       "Settings.dat", ""},
      {"a read-only folder",
       [&](const std::string& d, std::string* skip) {
         *skip = MountSmallDisk(d, "64k");
         // When the disk could not be mounted nothing is laid out; the returned path goes unused
         // because the loop skips the case. The old file has to be written before the disk turns
         // read-only.
         if (skip->empty()) {
           PutFile(d + "/Settings.dat", good);
           MakeReadOnly(d);
         }
         return d + "/Settings.dat";
       },
       "", "Read-only file system"},
      {"a full disk",
       [&](const std::string& d, std::string* skip) {
         *skip = MountSmallDisk(d, "16k");
         if (skip->empty()) {
           PutFile(d + "/Settings.dat", good);
           FillDisk(d);
         }
         return d + "/Settings.dat";
       },
       "", "No space left on device"},
      {"Settings.dat a link to a file in another folder",
       [&](const std::string& d, std::string*) {
         mkdir((d + "/dotfiles").c_str(), 0755);
         mkdir((d + "/game").c_str(), 0755);
         PutFile(d + "/dotfiles/zorvath.dat", good);
         // A relative link is resolved from the folder that holds it, so from game/ this leads to
         // dotfiles/ beside it. The new bytes must land there and the link must remain.
         symlink("../dotfiles/zorvath.dat", (d + "/game/Settings.dat").c_str());
         return d + "/game/Settings.dat";
       },
       "dotfiles/zorvath.dat", ""},
      {"Settings.dat an absolute link to a link",
       [&](const std::string& d, std::string*) {
         mkdir((d + "/game").c_str(), 0755);
         PutFile(d + "/real.dat", good);
         symlink("real.dat", (d + "/hop").c_str());
         // Two hops: an absolute link to `hop`, which is itself relative to `d`, and from there to
         // real.dat.
         symlink((d + "/hop").c_str(), (d + "/game/Settings.dat").c_str());
         return d + "/game/Settings.dat";
       },
       "real.dat", ""},
      {"Settings.dat a link to a file not made yet",
       [&](const std::string& d, std::string*) {
         mkdir((d + "/store").c_str(), 0755);
         // The link's folder exists but its target does not, so the save creates the target, with
         // mode 0644, and keeps the link.
         symlink("store/zorvath.dat", (d + "/Settings.dat").c_str());
         return d + "/Settings.dat";
       },
       "store/zorvath.dat", ""},
      {"Settings.dat a link into a folder that does not exist",
       [&](const std::string& d, std::string*) {
         symlink("gone/zorvath.dat", (d + "/Settings.dat").c_str());
         return d + "/Settings.dat";
       },
       "", "No such file or directory"},
      {"a stale Settings.dat.new, a link to somebody's file",
       [&](const std::string& d, std::string*) {
         PutFile(d + "/notes.txt", "somebody's notes\n");
         PutFile(d + "/Settings.dat", good);
         // A save that wrote through this name would overwrite notes.txt. Both the link and the
         // notes must be the same afterwards.
         symlink("notes.txt", (d + "/Settings.dat.new").c_str());
         return d + "/Settings.dat";
       },
       "Settings.dat", ""},
      {"a stale Settings.dat.new, a folder",
       [&](const std::string& d, std::string*) {
         PutFile(d + "/Settings.dat", good);
         mkdir((d + "/Settings.dat.new").c_str(), 0755);
         return d + "/Settings.dat";
       },
       "Settings.dat", ""},
      {"new files of saves killed before their rename: the save's own, regular, ours and a minute old, removed",
       [&](const std::string& d, std::string*) {
         PutFile(d + "/Settings.dat", good);
         PutFile(d + "/notes.txt", "somebody's notes\n");
         // Leftovers are recognised by this prefix and twelve lowercase hex digits. Each other
         // entry misses one condition: age, letter case, length, prefix, file kind or owner. Only
         // the first may be deleted.
         const std::string old = d + "/Settings.dat.tmp-";
         PutFile(old + "0123456789ab", "the progress of a killed save");  // removed
         PutFile(old + "a1b2c3d4e5f6", "a save of another copy, running");  // too new
         PutFile(old + "0123456789AB", "not the save's name");
         PutFile(old + "0123456789abc", "not the save's name");
         PutFile(d + "/Other.dat.tmp-0123456789ab", "another file's");
         symlink("notes.txt", (old + "bbbbbbbbbbbb").c_str());
         mkdir((old + "cccccccccccc").c_str(), 0755);
         PutFile(old + "dddddddddddd", "somebody else's");
         // Giving a file away needs privileges and a mapped ID. Where that fails the file is
         // dropped from the case, since it would be one of our own and due for removal; ageing the
         // missing name then has no effect.
         if (lchown((old + "dddddddddddd").c_str(), 65534, 65534) != 0) unlink((old + "dddddddddddd").c_str());
         for (const char* name : {"notes.txt", "Settings.dat.tmp-0123456789ab", "Settings.dat.tmp-0123456789AB",
                                  "Settings.dat.tmp-0123456789abc", "Other.dat.tmp-0123456789ab",
                                  "Settings.dat.tmp-bbbbbbbbbbbb", "Settings.dat.tmp-cccccccccccc",
                                  "Settings.dat.tmp-dddddddddddd"})
           Age(d + "/" + name, 120);
         // Half a minute is under the one-minute limit, so this counts as a save still running,
         // while the others at 120 seconds are old enough.
         Age(old + "a1b2c3d4e5f6", 30);
         return d + "/Settings.dat";
       },
       "Settings.dat", "", {"Settings.dat.tmp-0123456789ab"}},
      {"Settings.dat a folder",
       [&](const std::string& d, std::string*) {
         mkdir((d + "/Settings.dat").c_str(), 0755);
         return d + "/Settings.dat";
       },
       "", "Is a directory"},
      {"Settings.dat a named pipe",
       [&](const std::string& d, std::string*) {
         mkfifo((d + "/Settings.dat").c_str(), 0644);
         return d + "/Settings.dat";
       },
       "", "not a regular file"},
      {"a folder that does not exist",
       [&](const std::string& d, std::string*) { return d + "/none/Settings.dat"; },
       "", "No such file or directory"},
  };
  std::vector<std::string> skipped;
  int n = 0;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = dir_ + "/case" + std::to_string(++n);
    mkdir(d.c_str(), 0755);
    std::string skip;
    const std::string path = c.arrange(d, &skip);
    // A failed ASSERT in MakeReadOnly or FillDisk returns only from that helper, so the test
    // itself has to stop here.
    if (HasFatalFailure()) return;
    if (!skip.empty()) {
      skipped.push_back(std::string(c.what) + ": " + skip);
      continue;
    }
    std::map<std::string, std::string> before = Snapshot(d);
    // Defaults plus a cleared warning are exactly the state that is written as NewBytes. Loading
    // comes before the capture so that its messages are not taken for the save's.
    LoadSettingsFrom("/nonexistent/none");
    ShowOnlineWarning = 0;
    testing::internal::CaptureStderr();
    const bool saved = SaveSettingsTo(path);
    const std::string said = testing::internal::GetCapturedStderr();
    std::map<std::string, std::string> after = Snapshot(d);
    if (*c.savedInto) {
      EXPECT_TRUE(saved);
      EXPECT_EQ(said, "");
      const bool existed = before.count(c.savedInto) != 0;
      // Skips "file " (5 characters) and takes the four mode digits. A file that existed must keep
      // its mode; a new one gets 0644 under the umask of 022.
      const std::string mode = existed ? before[c.savedInto].substr(5, 4) : "0644";
      EXPECT_EQ(after[c.savedInto], "file " + mode + ": " + NewBytes());
      // Its content has been checked, so it leaves both maps; otherwise the final comparison would
      // fail on each successful save.
      before.erase(c.savedInto);
      after.erase(c.savedInto);
      for (const std::string& gone : c.removed) {
        EXPECT_EQ(after.count(gone), 0u) << gone << " was left";
        before.erase(gone);
      }
    } else {
      EXPECT_FALSE(saved);
      // Counting line ends demands exactly one message, which must name the path as it was given,
      // not a link's target.
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(path + ":"), std::string::npos) << said;
      EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
    // Links stay links, the last good file and everybody else's stay whole (only the removed ones
    // gone), no new file is left.
    EXPECT_EQ(after, before);
  }
  if (!skipped.empty()) {
    std::string all;
    for (const std::string& s : skipped) all += "\n  " + s;
    // Reached after all the cases that could be made have run, so the skip only lists what went
    // unchecked.
    GTEST_SKIP() << "cases that cannot be made here:" << all;
  }
}

// Something other than a regular file, made at the settings path, and the words the message must
// use for it.
struct LoadCase {
  const char* what;
  std::function<void(const std::string& path)> arrange;
  const char* kind;  // named in the line
};

TEST_F(SaveFaultTest, WhatIsNotARegularFileIsNeverReadAndGivesTheDefaults) {
  const LoadCase cases[] = {
      {"a named pipe", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "a named pipe"},
      {"a folder", [](const std::string& p) { mkdir(p.c_str(), 0755); }, "a folder"},
      {"a link to a device", [](const std::string& p) { symlink("/dev/zero", p.c_str()); },
       "a device"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears away what the previous round made, be it a pipe, a link or a folder. Removing the
    // link leaves the device it points to alone.
    std::remove(path_.c_str());
    rmdir(path_.c_str());
    c.arrange(path_);
    ResetGameState();
    // Values that are neither defaults nor likely in a file, so the checks below prove that
    // loading replaced them.
    PlayerName = "junk";
    ShowOnlineWarning = 7;
    testing::internal::CaptureStderr();
    alarm(20);  // a reader that waits for a writer would stop the test here
    LoadSettingsFrom(path_);
    // Cancels the timer, which would otherwise go off in a later test and end the whole run.
    alarm(0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(PlayerName, "noname");
    EXPECT_EQ(ShowOnlineWarning, 1);
    EXPECT_EQ(KeyFire, 162);
    EXPECT_EQ(OnlineColumnC[5], "0");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(path_), std::string::npos) << said;
    EXPECT_NE(said.find(c.kind), std::string::npos) << said;
  }
}

TEST_F(SettingsTest, LinesLongerThanTheirFieldsAreCutAndTheLaterFieldsStayInPlace) {
  // 10 << 20 is 10,485,760 characters, far over both limits. The fields behind such a line are
  // only found if the reader skips the rest of it up to the line end.
  const std::string huge(10 << 20, 'N');
  std::string s("\x00\x01", 2);
  s += huge + "\r\n";
  // The keys are a literal of their own: written right after \x00, the letters A to E would be
  // read as more hex digits of that escape. The five letters are KeyLeft to KeyHold.
  s += std::string("\x4d\x00\x00\x00", 4) + "ABCDE" + std::string("\x01\x01\x00\x01", 4);
  // Mixes lone LF with CR LF, since either ends a line.
  s += std::string(10 << 20, 'a') + "\n" + "b\r\n" + "99\n" + "second\n";
  WriteFile(s);
  LoadSettingsFrom(path_);
  EXPECT_EQ(ScreenMode, 1);
  EXPECT_EQ(PlayerName, std::string(kLongestStoredName, 'N'));
  // The capacity shows that the long line was not gathered in the string first and shortened
  // afterwards, which would leave megabytes allocated.
  EXPECT_LE(PlayerName.capacity(), 1024u);
  EXPECT_EQ(PersonalBest, 77);
  EXPECT_EQ(KeyLeft, 'A');
  EXPECT_EQ(KeyHold, 'E');
  EXPECT_EQ(PadEnabled, 1);
  EXPECT_EQ(PadFireButton, 1);
  EXPECT_EQ(OnlineColumnA[1], std::string(kLongestTableLine, 'a'));
  EXPECT_LE(OnlineColumnA[1].capacity(), 4096u);
  EXPECT_EQ(OnlineColumnB[1], "b");
  EXPECT_EQ(OnlineColumnC[1], "99");
  EXPECT_EQ(OnlineColumnA[2], "second");
  EXPECT_EQ(OnlineColumnB[2], "");
}

// ChooseSettingsPlace gets all it decides by as arguments, so the paths here need not exist. A
// writable program folder wins; otherwise an absolute XDG_DATA_HOME, then an absolute HOME with
// .local/share. Empty or relative values count as unset, so "data" falls through to HOME, and a
// trailing slash is not doubled.
TEST(SettingsPlace, TheProgramsFolderWhileItCanBeWrittenOtherwiseTheUsersDataFolder) {
  // `file` is where settings are kept, `readBefore` the older file to read until a first save, and
  // `made` the folder to create for it. The last two are empty when the program's folder is used.
  struct Case {
    const char* folder;
    bool writable;
    const char* xdg;
    const char* home;
    const char* file;
    const char* readBefore;
    const char* made;
  };
  const Case cases[] = {
      {"/games/zorvath", true, "/data", "/home/ann", "/games/zorvath/Settings.dat", "", ""},
      {"/games/zorvath", true, nullptr, nullptr, "/games/zorvath/Settings.dat", "", ""},
      {"/", true, nullptr, "/home/ann", "/Settings.dat", "", ""},
      {"/opt/zorvath", false, "/data", "/home/ann", "/data/zorvath/Settings.dat",
       "/opt/zorvath/Settings.dat", "/data/zorvath"},
      {"/opt/zorvath", false, "/data/", "/home/ann", "/data/zorvath/Settings.dat",
       "/opt/zorvath/Settings.dat", "/data/zorvath"},
      {"/opt/zorvath", false, nullptr, "/home/ann", "/home/ann/.local/share/zorvath/Settings.dat",
       "/opt/zorvath/Settings.dat", "/home/ann/.local/share/zorvath"},
      {"/opt/zorvath", false, "", "/home/ann/", "/home/ann/.local/share/zorvath/Settings.dat",
       "/opt/zorvath/Settings.dat", "/home/ann/.local/share/zorvath"},
      {"/opt/zorvath", false, "data", "/home/ann", "/home/ann/.local/share/zorvath/Settings.dat",
       "/opt/zorvath/Settings.dat", "/home/ann/.local/share/zorvath"},
      // Nowhere else to go: the program's folder, where a save then fails out loud.
      {"/opt/zorvath", false, nullptr, nullptr, "/opt/zorvath/Settings.dat", "", ""},
      {"/opt/zorvath", false, "", "home", "/opt/zorvath/Settings.dat", "", ""},
  };
  for (const Case& c : cases) {
    // Unset variables are null pointers, which must not be appended to a std::string, so they are
    // spelled out.
    SCOPED_TRACE(std::string(c.folder) + (c.writable ? " writable" : " read-only") + ", XDG_DATA_HOME " +
                 (c.xdg ? c.xdg : "unset") + ", HOME " + (c.home ? c.home : "unset"));
    SettingsPlace p = ChooseSettingsPlace(c.folder, c.writable, c.xdg, c.home);
    EXPECT_EQ(p.file, c.file);
    EXPECT_EQ(p.readBefore, c.readBefore);
    EXPECT_EQ(p.folder, c.made);
    // A line says where the settings went, and only when they leave the program's folder.
    EXPECT_EQ(p.note.empty(), c.writable);
    if (!c.writable) {
      EXPECT_NE(p.note.find(c.file), std::string::npos) << p.note;
    }
    // The note carries no line end of its own.
    EXPECT_EQ(std::count(p.note.begin(), p.note.end(), '\n'), 0);
  }
}

// Runs the pathless LoadSettings and SaveSettings, steered by the working directory and
// XDG_DATA_HOME, through three steps: read the old file from the read-only folder, save to the
// data folder, read from there.
TEST_F(SaveFaultTest, AReadOnlyProgramFolderKeepsTheSettingsInTheUsersDataFolder) {
  const std::string program = dir_ + "/program", data = dir_ + "/data";
  const std::string why = MountSmallDisk(program, "64k");
  if (!why.empty()) GTEST_SKIP() << why;
  // Seven bytes: two flags, "OLD" and CR LF. The file ends after the name, so the other settings
  // take their defaults.
  PutFile(program + "/Settings.dat", std::string("\x00\x00" "OLD\r\n", 7));
  MakeReadOnly(program);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Stored before the chdir, so TearDown can go back even if a later ASSERT ends the test early.
  oldFolder_ = cwd;
  ASSERT_EQ(chdir(program.c_str()), 0);
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied because the setenv below may invalidate the pointer getenv returned; afterwards
  // `oldXdg` only tells whether the variable was set.
  const std::string keptXdg = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::string kept = data + "/zorvath/Settings.dat";

  // Read from the program's folder until the first save, said once.
  ResetGameState();
  testing::internal::CaptureStderr();
  LoadSettings();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(PlayerName, "OLD");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(kept), std::string::npos) << said;

  // The first save makes the folder, for its owner only.
  PlayerName = "NEW";
  testing::internal::CaptureStderr();
  SaveSettings();
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "");
  struct stat st;
  ASSERT_EQ(stat((data + "/zorvath").c_str(), &st), 0);
  // An ordinary mkdir with 0777 would give 0755 under the umask of 022, so 0700 has to be asked
  // for.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetFile(program + "/Settings.dat"), std::string("\x00\x00" "OLD\r\n", 7));

  // From now on they are read from there.
  ResetGameState();
  testing::internal::CaptureStderr();
  LoadSettings();
  // Ends the capture and drops the text; what this second load says is not part of the test.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(PlayerName, "NEW");

  if (oldXdg) setenv("XDG_DATA_HOME", keptXdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
