// Fuzzes the reading of RC4 hexadecimal text: any bytes as digits, under any key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zubi_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t keyLength = data[0] % 48;
  if (keyLength > size - 1) keyLength = size - 1;
  std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  std::string hex(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);

  std::string text = zubi::DecryptFromHex(hex, key);
  // One key byte per piece of two digits (the last may be one); a byte 0 is never kept.
  if (text.size() > (hex.size() + 1) / 2) std::abort();
  if (text.find('\0') != std::string::npos) std::abort();

  // What decrypts back is what was encrypted.
  std::string again = zubi::EncryptToHex(text, key);
  if (again.size() != text.size() * 2) std::abort();
  if (zubi::DecryptFromHex(again, key) != text) std::abort();
  return 0;
}
