// index_reader - one scanner for both a byte range and a stdio stream.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include "index_reader.h"

#include <cerrno>

namespace {

// Yields the bytes of a range, then EOF.
struct RangeSource {
  const char* next;
  const char* end;
  int get() { return next == end ? EOF : static_cast<unsigned char>(*next++); }
  void unget() { --next; }
  bool failed() const { return false; }
};

// Yields the characters of a stream; unget returns the last one to it.
struct StreamSource {
  std::FILE* in;
  int last = EOF;
  int get() { return last = std::getc(in); }
  void unget() { std::ungetc(last, in); }
  bool failed() const { return std::ferror(in) != 0; }
};

// True for the white space that "%d" skips in the C locale.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// True for a decimal digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Scans white space, an optional sign and digits from SOURCE; leaves in C the character
// that ends the number. The result's error is 0: only the caller can tell a read failed.
template <typename Source>
IndexRead number(Source& source, int& c) {
  c = source.get();
  while (is_space(c)) c = source.get();
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = source.get();
  if (!is_digit(c)) return {ReadStatus::no_integer, 0, 0};
  const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
  std::uint32_t magnitude = 0;
  bool overflow = false;
  for (; is_digit(c); c = source.get()) {
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (overflow || magnitude > (limit - digit) / 10) {
      overflow = true;  // keep consuming the digits, as "%d" does
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (overflow) return {negative ? ReadStatus::too_small : ReadStatus::too_large, 0, 0};
  const std::int64_t value = negative ? -std::int64_t{magnitude} : std::int64_t{magnitude};
  return {ReadStatus::ok, static_cast<std::int32_t>(value), 0};
}

// Scans a number from SOURCE and puts back the character that ends it; a failed source
// turns the result into read_error with the errno of the failure (EIO if it left none).
template <typename Source>
IndexRead scan(Source& source) {
  errno = 0;
  int c = EOF;
  const IndexRead read = number(source, c);
  const int error = errno;  // before ungetc can change it
  if (c != EOF) source.unget();
  if (source.failed()) return {ReadStatus::read_error, 0, error != 0 ? error : EIO};
  return read;
}

}  // namespace

IndexRead parse_index(const char* text, std::size_t size) {
  RangeSource source{text, text + size};
  return scan(source);
}

IndexRead read_index(std::FILE* in) {
  StreamSource source{in};
  return scan(source);
}
