// RC4 written out as upper-case hexadecimal text: two digits per byte, high digit first.
// Every call starts a fresh key stream; nothing is kept between calls.
#include <cstdint>
#include <string>
#include <utility>

#include "zubi_internal.h"

namespace zubi {

namespace {

class Rc4 {
 public:
  // The published key schedule. The key repeats from its start; an empty key counts as one
  // byte 0.
  explicit Rc4(const std::string& key) {
    for (int x = 0; x < 256; ++x) s_[x] = static_cast<uint8_t>(x);
    uint8_t j = 0;
    for (int x = 0; x < 256; ++x) {
      uint8_t k = key.empty() ? 0 : static_cast<uint8_t>(key[x % key.size()]);
      j = static_cast<uint8_t>(j + s_[x] + k);
      std::swap(s_[x], s_[j]);
    }
  }

  uint8_t Next() {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    return s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
  }

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

}  // namespace

std::string EncryptToHex(const std::string& text, const std::string& key) {
  static const char kDigits[] = "0123456789ABCDEF";
  Rc4 rc4(key);
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    uint8_t x = static_cast<uint8_t>(c ^ rc4.Next());
    out += kDigits[x >> 4];
    out += kDigits[x & 15];
  }
  return out;
}

std::string DecryptFromHex(const std::string& hex, const std::string& key) {
  Rc4 rc4(key);
  std::string out;
  out.reserve(hex.size() / 2 + 1);
  for (size_t pos = 0; pos < hex.size(); pos += 2) {
    // The last piece of a text of odd length is its single last digit.
    int32_t v = HexPairValue(hex.substr(pos, 2));
    uint8_t b = static_cast<uint8_t>((static_cast<uint32_t>(v) & 255u) ^ rc4.Next());
    if (b != 0) out += static_cast<char>(b);  // a byte 0 cannot be held in a text
  }
  return out;
}

int32_t HexPairValue(const std::string& digits) {
  // Any character counts by the same formula: no digit is refused.
  uint32_t h = 0;
  for (unsigned char ch : digits) {
    uint32_t c = ch;
    if ((c >= 'a' && c <= 'z') || c >= 224) c -= 32;
    h = h * 16 + c - 48 - 7 * (c / 64);
  }
  return static_cast<int32_t>(h);
}

}  // namespace zubi
