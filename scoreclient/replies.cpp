// Reading replies: the cache file's lines joined with the delimiter, the file deleted, a reply
// marked "FFFF" decrypted, and the text split into at most 10000 lines.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zubi_internal.h"

namespace zubi {

std::string JoinReplyLines(const std::string& bytes, const std::string& delimiter) {
  std::string text;
  size_t pos = 0;
  const size_t n = bytes.size();
  // At least one line is read, so an empty file gives the empty text.
  do {
    size_t start = pos;
    size_t end = n;
    while (pos < n) {
      char c = bytes[pos];
      if (c == '\n' || c == '\0') {
        end = pos++;
        break;
      }
      if (c == '\r') {
        end = pos++;
        if (pos < n && bytes[pos] == '\n') ++pos;
        break;
      }
      ++pos;
    }
    // Empty lines before the first non-empty one vanish.
    if (text.empty()) {
      text.assign(bytes, start, end - start);
    } else {
      text += delimiter;
      text.append(bytes, start, end - start);
    }
  } while (pos < n);
  return text;
}

std::string ReadCacheFile(int32_t channel) {
  const char* name = channel == 0 ? kThreadedCacheFile : kDirectCacheFile;
  FILE* f = std::fopen(name, "rb");
  if (!f) return std::string();
  std::string bytes;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  std::fclose(f);
  ::unlink(name);
  return JoinReplyLines(bytes, State().Delimiter);
}

void SplitLines(const std::string& text, int32_t decrypted, std::vector<std::string>& out,
                const std::string& delimiter, size_t maxPieces) {
  out.clear();
  std::string d = delimiter;
  if (d == "\r" && decrypted == 1) d = "\n";
  if (d.empty()) {
    // Nothing to split at: the whole text is one line.
    if (!text.empty() && maxPieces > 0) out.push_back(text);
    return;
  }
  size_t from = 0;
  while (out.size() < maxPieces) {
    size_t at = text.find(d, from);
    if (at == std::string::npos) {
      if (from < text.size()) out.push_back(text.substr(from));
      break;
    }
    out.push_back(text.substr(from, at - from));
    from = at + d.size();
  }
}

void SplitLines(const std::string& text, int32_t decrypted) {
  Record& r = State();
  SplitLines(text, decrypted, r.SplitList, r.Delimiter, kMaxLines);
}

namespace {

// A reply beginning with "FFFF" in any case is RC4 hexadecimal text under the receive key.
std::string DecryptIfMarked(std::string t, int32_t* decrypted) {
  *decrypted = 0;
  if (t.size() >= 4) {
    bool marked = true;
    for (int i = 0; i < 4; ++i) marked = marked && (t[i] == 'F' || t[i] == 'f');
    if (marked) {
      *decrypted = 1;
      t = DecryptFromHex(t.substr(4), State().KeyReceive);
    }
  }
  return t;
}

}  // namespace

void CollectResult(QueuedCommand& command) {
  Record& r = State();
  command.State = r.ThreadedStatus.load();
  if (command.State != 2) return;
  int32_t decrypted = 0;
  std::string t = DecryptIfMarked(ReadCacheFile(0), &decrypted);
  command.Result = t;
  SplitLines(t, decrypted);
  command.Lines.assign(r.SplitList.begin(), r.SplitList.end());
  command.NbOfLines = static_cast<int32_t>(command.Lines.size());
}

void ReadDirectResult() {
  Record& r = State();
  int32_t decrypted = 0;
  std::string t = DecryptIfMarked(ReadCacheFile(1), &decrypted);
  r.ResultText = t;
  SplitLines(t, decrypted);
  r.ResultLineCount = 0;
  for (const std::string& piece : r.SplitList) r.ResultLines[r.ResultLineCount++] = piece;
}

}  // namespace zubi
