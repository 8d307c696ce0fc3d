// Tests of the index reader: what it accepts, its limits, and what it leaves unread.
#include "index_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs one table of inputs through both parse_index, which takes a buffer and a length, and
// read_index, which takes a stdio stream, and holds both to the same expected status and value.
// For the stream runs each input is first written to a temporary file. Two further tests cover
// streams alone: which bytes remain after a read, and how a failed read is reported.
struct Case {
  std::string input;
  ReadStatus status;
  std::int32_t value;  // checked only when status is ok
};

// The lowest value is written -2147483647 - 1 because 2147483648 does not fit a 32-bit int. The
// NUL row passes its length, 2, since a plain literal would end at the NUL, and splits the literal
// so that 5 is not taken as part of the octal escape.
const Case cases[] = {
    {"0", ReadStatus::ok, 0},
    {"5", ReadStatus::ok, 5},
    {"-7", ReadStatus::ok, -7},
    {"+3", ReadStatus::ok, 3},
    {"-0", ReadStatus::ok, 0},
    {"42\n", ReadStatus::ok, 42},
    {" \t\n\v\f\r 10 20", ReadStatus::ok, 10},
    {"3abc", ReadStatus::ok, 3},
    {"12-3", ReadStatus::ok, 12},
    {"7.9", ReadStatus::ok, 7},
    {"0x1A", ReadStatus::ok, 0},
    {std::string(200, '0') + "42", ReadStatus::ok, 42},
    {"-" + std::string(50, '0') + "2147483648", ReadStatus::ok, -2147483647 - 1},
    {"2147483647", ReadStatus::ok, 2147483647},
    {"-2147483648", ReadStatus::ok, -2147483647 - 1},
    {"2147483648", ReadStatus::too_large, 0},
    {"-2147483649", ReadStatus::too_small, 0},
    {"4294967296", ReadStatus::too_large, 0},
    {"+9999999999999999999999999", ReadStatus::too_large, 0},
    {"-9999999999999999999999999", ReadStatus::too_small, 0},
    {"21474836470", ReadStatus::too_large, 0},
    {"", ReadStatus::no_integer, 0},
    {" \n\t ", ReadStatus::no_integer, 0},
    {"abc", ReadStatus::no_integer, 0},
    {"+", ReadStatus::no_integer, 0},
    {"-", ReadStatus::no_integer, 0},
    {"- 5", ReadStatus::no_integer, 0},
    {"+-5", ReadStatus::no_integer, 0},
    {"--5", ReadStatus::no_integer, 0},
    {".5", ReadStatus::no_integer, 0},
    {std::string("\0"
                 "5",
                 2),
     ReadStatus::no_integer, 0},
    {"\xef\xbb\xbf"
     "5",
     ReadStatus::no_integer, 0},
};

// Returns a printable form of INPUT for failure messages.
std::string shown(const std::string& input) {
  std::string out;
  // Unsigned, so that byte 0xef prints as \xef and not as a sign-extended negative int.
  for (const unsigned char c : input) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      // Backslash, x, two hex digits and the terminating NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return '"' + out + '"';
}

void expect_outcome(const IndexRead& read, const Case& c) {
  EXPECT_EQ(read.status, c.status);
  if (c.status == ReadStatus::ok) {
    EXPECT_EQ(read.value, c.value);
  }
}

TEST(ParseIndex, Table) {
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.input));
    expect_outcome(parse_index(c.input.data(), c.input.size()), c);
  }
}

// Returns a stream positioned at the start of a temporary file holding TEXT.
std::FILE* stream_of(const std::string& text) {
  std::FILE* file = std::tmpfile();
  if (!file) return nullptr;
  std::fwrite(text.data(), 1, text.size(), file);
  // Besides going back to the start, this is the repositioning that stdio requires between writing
  // and reading one stream.
  std::rewind(file);
  return file;
}

TEST(ReadIndex, TableFromAStream) {
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.input));
    std::FILE* in = stream_of(c.input);
    ASSERT_NE(in, nullptr);
    expect_outcome(read_index(in), c);
    std::fclose(in);
  }
}

TEST(ReadIndex, LeavesWhatFollowsTheNumberUnread) {
  // Digits are consumed even after overflow, so 99999999999x leaves x; a sign without digits is
  // consumed too, so +y leaves y.
  const struct {
    const char* input;
    const char* rest;
  } follows[] = {
      {"  10 20", " 20"},    {"3abc", "abc"}, {"-12\n", "\n"},
      {"99999999999x", "x"}, {"+y", "y"},     {"7", ""},
  };
  for (const auto& f : follows) {
    SCOPED_TRACE(f.input);
    std::FILE* in = stream_of(f.input);
    ASSERT_NE(in, nullptr);
    read_index(in);
    std::string rest;
    // c is an int so that EOF stays distinct from byte 0xff.
    for (int c = std::getc(in); c != EOF; c = std::getc(in)) rest += static_cast<char>(c);
    EXPECT_EQ(rest, f.rest);
    std::fclose(in);
  }
}

TEST(ReadIndex, ReportsAStreamThatCannotBeRead) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows runtime reports no error for a read from a write-only stream";
#endif
  const char* path = "index_reader_test.write-only";
  std::FILE* in = std::fopen(path, "w");  // reading a write-only stream fails
  ASSERT_NE(in, nullptr);
  const IndexRead read = read_index(in);
  EXPECT_EQ(read.status, ReadStatus::read_error);
  // Any nonzero code passes; the exact one is not pinned down.
  EXPECT_NE(read.error, 0);
  std::fclose(in);
  std::remove(path);
}

}  // namespace
