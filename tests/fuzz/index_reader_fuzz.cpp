// Fuzz target for the index reader: any bytes, checked against an independent model.
//
// The model reads white space, a sign and digits, then decides the range by comparing the
// digit string (leading zeros dropped) with the limits as text, so it shares no arithmetic
// with the reader. The stream reader must agree with the range reader and leave the stream
// just past the number.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index_reader.h"

namespace {

// Stops the fuzzer with a finding unless CONDITION holds.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

struct Model {
  ReadStatus status;
  std::int64_t value;
  std::size_t consumed;  // bytes "%d" consumes, white space included
};

// Returns what "%d" with a range check makes of the SIZE bytes at TEXT.
Model model(const char* text, std::size_t size) {
  std::size_t i = 0;
  while (i < size && text[i] != '\0' && std::strchr(" \t\n\v\f\r", text[i])) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
  if (digits.empty()) return {ReadStatus::no_integer, 0, i};
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
    return {negative ? ReadStatus::too_small : ReadStatus::too_large, 0, i};
  const std::int64_t magnitude = std::strtoll(digits.c_str(), nullptr, 10);
  return {ReadStatus::ok, negative ? -magnitude : magnitude, i};
}

// Checks read_index on a stream over the bytes against EXPECTED, and what it leaves unread.
void check_stream(const std::uint8_t* data, std::size_t size, const IndexRead& expected,
                  std::size_t consumed) {
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!in) return;
  const IndexRead read = read_index(in);
  require(read.status == expected.status, "stream and range readers differ in status");
  require(read.value == expected.value, "stream and range readers differ in value");
  require(read.error == expected.error, "stream and range readers differ in errno");
  std::size_t rest = 0;
  while (std::getc(in) != EOF) ++rest;
  require(rest == size - consumed, "stream reader consumed the wrong number of bytes");
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const IndexRead read = parse_index(text, size);
  const Model want = model(text, size);
  require(read.status == want.status, "status differs from the model");
  require(read.status != ReadStatus::read_error, "a byte range cannot fail to read");
  require(read.error == 0, "a read that did not fail carries an errno");
  if (read.status == ReadStatus::ok) {
    require(read.value == want.value, "value differs from the model");
  } else {
    require(read.value == 0, "a read that is not ok carries a value");
  }
  if (size > 0) check_stream(data, size, read, want.consumed);
  return 0;
}
