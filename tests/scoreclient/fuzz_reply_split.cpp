// Fuzzes the reading of a reply: its bytes joined line by line, the "FFFF" decryption and the
// split into at most 10000 lines, under several delimiters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zubi_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kDelimiters[] = {"\r", "\n", "<br>", "|", "", "\r\n"};
  std::string delimiter = kDelimiters[data[0] % 6];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string text = zubi::JoinReplyLines(bytes, delimiter);
  if (text.size() > bytes.size() + delimiter.size() * (bytes.size() + 1)) std::abort();
  int32_t decrypted = 0;
  if (text.size() >= 4 && (text[0] | 32) == 'f' && (text[1] | 32) == 'f' &&
      (text[2] | 32) == 'f' && (text[3] | 32) == 'f') {
    decrypted = 1;
    text = zubi::DecryptFromHex(text.substr(4), "fuzz key");
  }

  std::vector<std::string> pieces;
  zubi::SplitLines(text, decrypted, pieces, delimiter);
  if (pieces.size() > static_cast<size_t>(zubi::kMaxLines)) std::abort();

  // Below the cap, the pieces joined with the delimiter give the text back (less a delimiter
  // at its very end, which adds no piece).
  std::string d = delimiter == "\r" && decrypted == 1 ? "\n" : delimiter;
  if (!d.empty() && pieces.size() < static_cast<size_t>(zubi::kMaxLines)) {
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i) joined += d;
      joined += pieces[i];
      if (pieces[i].find(d) != std::string::npos) std::abort();
    }
    if (joined != text && joined + d != text) std::abort();
  }
  return 0;
}
