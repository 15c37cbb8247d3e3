// Portable platform operations: numbers, text, chance, data statements, embedded files,
// libraries and the end of the program (the files and streams: files.cpp).
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>

#include "platform.h"

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

int TruncateToInt(double v) {
  // Casting a NaN or an out-of-range double to int is undefined, so those cases are answered
  // before the cast: NaN gives 0, 3e9 gives INT_MAX, -3e9 gives INT_MIN. The rest drops its
  // fraction towards zero, -2.7 becoming -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

// -INT_MIN does not fit an int, so it is answered with INT_MAX, one short of the true magnitude.
int AbsInt(int v) { return v < 0 ? (v == INT_MIN ? INT_MAX : -v) : v; }

// The result takes the sign of a: -7 modulo 3 is -1, not 2. A zero b gives NaN.
double FloatModulo(double a, double b) { return std::fmod(a, b); }

double SquareRootOf(double v) { return std::sqrt(v); }

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

double SinDegrees(double degrees) { return std::sin(degrees * kDegToRad); }
double CosDegrees(double degrees) { return std::cos(degrees * kDegToRad); }
double Atan2Degrees(double y, double x) {
  // atan2 answers -180 for a negative zero y to the left (a velocity that decayed to -0.0);
  // the same direction is 180 in the half-open range (-180, 180].
  double d = std::atan2(y, x) / kDegToRad;
  return d <= -180.0 ? 180.0 : d;
}

// ---------------------------------------------------------------------------------------------
// Chance: one generator for the whole program
// ---------------------------------------------------------------------------------------------

namespace {
// This start value serves until SeedRandomGenerator is called, so an unseeded run repeats the same
// sequence. The draws share it without a lock.
uint64_t g_rngState = 0x853c49e6748fea9bULL;

uint32_t NextRandom32() {
  // PCG32 (XSH RR): small, fast and the same on every machine.
  uint64_t old = g_rngState;
  // The state steps on by a 64-bit multiply and add that wraps on purpose; the answer below is
  // made from the old state.
  g_rngState = old * 6364136223846793005ULL + 1442695040888963407ULL;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  // The top five bits of the old state choose a rotation of 0 to 31.
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  // The mask keeps the left shift defined when rot is 0: 32 would be too far for 32 bits, and 32 &
  // 31 is 0.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

double NextUnit() {
  // 53 random bits -> [0, 1)
  uint64_t hi = NextRandom32() >> 5;  // 27 bits
  // Two statements fix the order of the draws, so a seed gives the same doubles everywhere. Each
  // call uses up two steps of the generator.
  uint64_t lo = NextRandom32() >> 6;  // 26 bits
  // The divisor is 2^53 and the joined bits reach at most 2^53 - 1, so 1 itself does not come out.
  return static_cast<double>((hi << 26) | lo) / 9007199254740992.0;
}
}  // namespace

void SeedRandomGenerator(int seed) {
  // Starting from 0 makes the sequence depend on the seed alone, whatever was drawn before. The
  // step after the seed is added mixes it through the state before the first draw.
  g_rngState = 0;
  NextRandom32();
  g_rngState += static_cast<uint64_t>(static_cast<uint32_t>(seed)) + 0x9E3779B97F4A7C15ULL;
  NextRandom32();
}

int RandomIntRange(int low, int high) {
  if (low > high) std::swap(low, high);
  // In 64 bits, as the span from INT_MIN to INT_MAX is 2^32. Both ends count: 1 to 6 has span 6,
  // and a unit of 0.5 picks 3, giving 4.
  int64_t span = static_cast<int64_t>(high) - low + 1;
  int64_t pick = static_cast<int64_t>(NextUnit() * static_cast<double>(span));
  if (pick >= span) pick = span - 1;
  return static_cast<int>(low + pick);
}

// Bounds in the wrong order need no swap: the difference turns negative and the result runs from
// low downwards.
double RandomFloatRange(double low, double high) { return low + NextUnit() * (high - low); }

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------

std::string IntAsText(int v) { return std::to_string(v); }

std::string ConcatStrings(const std::string& a, const std::string& b) { return a + b; }

// Bytes are compared, so capitals sort before small letters; the sign is folded to exactly -1, 0
// or 1.
int CompareStrings(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Positions count from 1 and in bytes: "hello", 2, 3 gives "ell". A count passed as negative means
// the rest of the string.
std::string MidString(const std::string& s, int pos1, int count) {
  if (pos1 < 1) {
    // The places before the string use up part of the count: position 0 with count 3 becomes
    // position 1 with count 2.
    if (count >= 0) count += pos1 - 1;
    pos1 = 1;
  }
  size_t start = static_cast<size_t>(pos1 - 1);
  // Must come before substr, which throws for a start beyond the end.
  if (start >= s.size() || count == 0) return "";
  if (count < 0) return s.substr(start);
  return s.substr(start, static_cast<size_t>(count));
}

std::string LeftString(const std::string& s, int count) {
  if (count <= 0) return "";
  return s.substr(0, static_cast<size_t>(count));
}

std::string RightString(const std::string& s, int count) {
  if (count <= 0) return "";
  // Without this the unsigned subtraction below would wrap for a count longer than the string.
  if (static_cast<size_t>(count) >= s.size()) return s;
  return s.substr(s.size() - static_cast<size_t>(count));
}

// The result is exactly width bytes: "7" in 3 is padded to "  7", while "abcd" in 3 loses its
// front and gives "bcd".
std::string RightJustify(const std::string& s, int width) {
  if (width <= 0) return "";
  size_t w = static_cast<size_t>(width);
  if (s.size() >= w) return s.substr(s.size() - w);
  return std::string(w - s.size(), ' ') + s;
}

std::string ReplaceSubstrings(const std::string& s, const std::string& from, const std::string& to) {
  // An empty pattern is found at every position without moving pos on, so the loop would not end.
  if (from.empty()) return s;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    // The search resumes after the match in the source, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "a" gives "aa".
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

// Positions here count from 0, so a hit needs 1 added before it goes to MidString. A start equal
// to the length is allowed, and there only an empty sub is found.
int FindSubstring(const std::string& s, const std::string& sub, int start0) {
  if (start0 < 0) start0 = 0;
  if (static_cast<size_t>(start0) > s.size()) return -1;
  size_t hit = s.find(sub, static_cast<size_t>(start0));
  return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

// Only A to Z change, whatever the locale; the bytes of accented UTF-8 letters pass through
// untouched.
std::string LowerCaseText(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string UpperCaseText(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only the low byte counts: 321 gives "A" (65). Code 0 gives a string of length 1 holding a zero
// byte, not an empty one.
std::string CharCodeAsText(int code) { return std::string(1, static_cast<char>(code & 0xFF)); }

std::string CurrentDateText(const std::string& format) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  // English names whatever the locale: %b, %a and %d are done by hand.
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone % at the very end has no letter after it and is copied as it is.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    char f = format[++i];
    char buf[16];
    switch (f) {
      case 'd': std::snprintf(buf, sizeof buf, "%02d", tmv.tm_mday); out += buf; break;
      case 'm': std::snprintf(buf, sizeof buf, "%02d", tmv.tm_mon + 1); out += buf; break;
      case 'Y': std::snprintf(buf, sizeof buf, "%04d", tmv.tm_year + 1900); out += buf; break;
      case 'b': out += kMonths[tmv.tm_mon % 12]; break;
      case 'a': out += kDays[tmv.tm_wday % 7]; break;
      case '%': out += '%'; break;
      // Unknown letters stay in the text with their %, so "%H" comes out as "%H".
      default: out += '%'; out += f; break;
    }
  }
  return out;
}

std::string FileBaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The folder is cut off first, so a dot in a folder's name does no harm: "v1.2/readme" gives
  // "readme". Only the last extension goes: "b.tar.gz" gives "b.tar".
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

// The caller owns the result and gives it back through FreeCString, as it comes from malloc. It is
// null when memory runs out.
char* ToNarrowCString(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return out;
}

std::string FromNarrowCString(const char* s) { return s ? std::string(s) : std::string(); }

void FreeCString(char* s) { std::free(s); }

// ---------------------------------------------------------------------------------------------
// Embedded files
// ---------------------------------------------------------------------------------------------

namespace {
struct EmbeddedFile {
  const unsigned char* data;
  size_t size;
};
// The map is made on first use, so files can be registered from static initialisers in any order.
std::map<std::string, EmbeddedFile>& EmbeddedFiles() {
  static std::map<std::string, EmbeddedFile> files;
  return files;
}
}  // namespace

// Only the pointer is kept, so the bytes must outlive every lookup. Registering a name again
// replaces the earlier entry.
void RegisterEmbeddedFile(const std::string& name, const void* data, size_t size) {
  EmbeddedFiles()[name] = EmbeddedFile{static_cast<const unsigned char*>(data), size};
}

const unsigned char* EmbeddedFileData(const std::string& name) {
  auto it = EmbeddedFiles().find(name);
  return it == EmbeddedFiles().end() ? nullptr : it->second.data;
}

// A missing file answers -1, which keeps it apart from an empty one at 0.
int EmbeddedFileSize(const std::string& name) {
  auto it = EmbeddedFiles().find(name);
  return it == EmbeddedFiles().end() ? -1 : static_cast<int>(it->second.size);
}

std::vector<std::string> EmbeddedFileNames() {
  std::vector<std::string> names;
  for (const auto& kv : EmbeddedFiles()) names.push_back(kv.first);
  return names;
}

// ---------------------------------------------------------------------------------------------
// Data statements
// ---------------------------------------------------------------------------------------------

namespace {
DataLabel g_dataLabel{nullptr, 0};
size_t g_dataPos = 0;

// The three DataItemTo functions share this cursor, and each call takes one item whatever its
// kind. At the end it stays put and gives null, which they turn into 0 or empty text.
const DataItem* NextDataItem() {
  if (!g_dataLabel.items || g_dataPos >= g_dataLabel.count) return nullptr;
  return &g_dataLabel.items[g_dataPos++];
}
}  // namespace

void RestoreData(const DataLabel& label) {
  g_dataLabel = label;
  g_dataPos = 0;
}

int DataItemToInt() {
  const DataItem* item = NextDataItem();
  if (!item) return 0;
  switch (item->kind) {
    case DataItem::Int: return item->i;
    case DataItem::Float: return TruncateToInt(item->f);
    // Reads the leading digits only: "12abc" gives 12, and text without a number gives 0.
    case DataItem::Text: return item->s ? static_cast<int>(std::strtol(item->s, nullptr, 10)) : 0;
  }
  return 0;
}

float DataItemToFloat() {
  const DataItem* item = NextDataItem();
  if (!item) return 0.0f;
  switch (item->kind) {
    case DataItem::Int: return static_cast<float>(item->i);
    case DataItem::Float: return item->f;
    case DataItem::Text: return item->s ? std::strtof(item->s, nullptr) : 0.0f;
  }
  return 0.0f;
}

std::string DataItemToString() {
  const DataItem* item = NextDataItem();
  if (!item) return "";
  switch (item->kind) {
    case DataItem::Int: return std::to_string(item->i);
    case DataItem::Float: {
      char buf[32];
      // Six significant digits without trailing zeros: 3.0 becomes "3" and 1234567 becomes
      // "1.23457e+06".
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(item->f));
      return buf;
    }
    case DataItem::Text: return item->s ? item->s : "";
  }
  return "";
}

// ---------------------------------------------------------------------------------------------
// Program and libraries
// ---------------------------------------------------------------------------------------------

namespace {
std::string g_folderProblem;
std::string g_loadError;
}  // namespace

std::string ExecutableFolder() {
  char buf[PATH_MAX + 1];
  // Cleared so that a leftover ENAMETOOLONG from an earlier call cannot pass for this one's
  // reason.
  errno = 0;
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // A path that fills the buffer may have been cut short: it is not taken.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) {
    const bool tooLong = n > 0 || errno == ENAMETOOLONG;
    g_folderProblem = tooLong ? "its path is longer than the system's limit of " + std::to_string(PATH_MAX) + " bytes"
                              : std::string("/proc/self/exe cannot be read: ") + std::strerror(errno);
    return ".";
  }
  g_folderProblem.clear();
  // readlink writes no terminating zero, so the length it returned sets the end.
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A program directly in the root, such as "/game", would otherwise give an empty folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ExecutableFolderProblem() { return g_folderProblem; }

bool SetCurrentFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

void* LoadLibraryA(const char* fileName) {
  if (!fileName) return nullptr;
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded after it.
  void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror clears its message when read, so it is read once and kept.
    const char* why = dlerror();
    g_loadError = why ? why : "unknown reason";
  }
  return library;
}

void* GetProcAddress(void* library, const char* name) {
  if (!library || !name) return nullptr;
  // Drops any older message, so that the one read below belongs to this lookup.
  dlerror();
  void* address = dlsym(library, name);
  if (!address) {
    const char* why = dlerror();
    g_loadError = why ? why : std::string("no ") + name;
  }
  return address;
}

// A success does not clear this text, so it means something only right after a load or lookup
// returned null.
std::string LibraryLoadError() { return g_loadError; }

void RuntimeError(const std::string& text) {
  std::cerr << text << std::endl;
  std::fflush(stderr);
  // Ends at once, without destructors or atexit handlers; the shell sees status 255.
  std::_Exit(-1);
}
