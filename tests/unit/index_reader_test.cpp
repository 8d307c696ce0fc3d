// Tests of the index reader: what it accepts, its limits, and what it leaves unread.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include "index_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Case {
  std::string input;
  ReadStatus status;
  std::int32_t value;  // 0 unless status is ok
};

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
    {"\b5", ReadStatus::no_integer, 0},  // the bytes on either side of the white space
    {"\x0e"
     "5",
     ReadStatus::no_integer, 0},
    {"/5", ReadStatus::no_integer, 0},  // and of the digits
    {":5", ReadStatus::no_integer, 0},
    {"5/", ReadStatus::ok, 5},
    {"5:", ReadStatus::ok, 5},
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
  for (const unsigned char c : input) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return '"' + out + '"';
}

// Checks READ against STATUS and VALUE, a read that did not fail: its error is 0.
void expect_outcome(const IndexRead& read, ReadStatus status, std::int32_t value) {
  EXPECT_EQ(read.status, status);
  EXPECT_EQ(read.value, value);
  EXPECT_EQ(read.error, 0);
}

TEST(ParseIndex, Table) {
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.input));
    // An exactly sized copy, with no NUL after it: a sanitizer sees any read past the end.
    const std::unique_ptr<char[]> bytes(new char[c.input.size()]);
    std::copy(c.input.begin(), c.input.end(), bytes.get());
    expect_outcome(parse_index(bytes.get(), c.input.size()), c.status, c.value);
  }
}

TEST(ParseIndex, ReadsOnlyTheGivenBytes) {
  const struct {
    const char* text;
    std::size_t size;
    ReadStatus status;
    std::int32_t value;
  } prefixes[] = {
      {"57", 1, ReadStatus::ok, 5},
      {"5", 0, ReadStatus::no_integer, 0},
      {"-9", 1, ReadStatus::no_integer, 0},
      {" 42", 2, ReadStatus::ok, 4},
      {"21474836470", 10, ReadStatus::ok, 2147483647},
  };
  for (const auto& p : prefixes) {
    SCOPED_TRACE(shown(std::string(p.text, p.size)));
    expect_outcome(parse_index(p.text, p.size), p.status, p.value);
  }
}

// A stream positioned at the start of a file holding TEXT, named after the running test in
// the working directory (tmpfile() fails now and then under wine); removed when done.
class TextFile {
 public:
  explicit TextFile(const std::string& text)
      : path_(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".in"),
        stream_(std::fopen(path_.c_str(), "w+b")) {
    if (!stream_) return;
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::rewind(stream_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile() {
    if (stream_) std::fclose(stream_);
    std::remove(path_.c_str());
  }
  std::FILE* stream() const { return stream_; }

 private:
  std::string path_;
  std::FILE* stream_;
};

TEST(ReadIndex, TableFromAStream) {
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.input));
    const TextFile file(c.input);
    ASSERT_NE(file.stream(), nullptr);
    expect_outcome(read_index(file.stream()), c.status, c.value);
  }
}

TEST(ReadIndex, LeavesWhatFollowsTheNumberUnread) {
  const struct {
    const char* input;
    const char* rest;
  } follows[] = {
      {"  10 20", " 20"},    {"3abc", "abc"}, {"-12\n", "\n"},
      {"99999999999x", "x"}, {"+y", "y"},     {"7", ""},
  };
  for (const auto& f : follows) {
    SCOPED_TRACE(f.input);
    const TextFile file(f.input);
    std::FILE* in = file.stream();
    ASSERT_NE(in, nullptr);
    read_index(in);
    std::string rest;
    for (int c = std::getc(in); c != EOF; c = std::getc(in)) rest += static_cast<char>(c);
    EXPECT_EQ(rest, f.rest);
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
  EXPECT_EQ(read.value, 0);
  EXPECT_NE(read.error, 0);
  std::fclose(in);
  std::remove(path);
}

#ifdef __GLIBC__
// A stream's source that yields its text and then fails, setting errno to ERROR (0: not at all).
struct FailingSource {
  const char* next;
  std::size_t left;
  int error;
};

ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  auto* source = static_cast<FailingSource*>(cookie);
  if (source->left == 0) {
    if (source->error != 0) errno = source->error;
    return -1;
  }
  const std::size_t n = std::min(size, source->left);
  std::memcpy(buffer, source->next, n);
  source->next += n;
  source->left -= n;
  return static_cast<ssize_t>(n);
}

// Reads an index from a stream over TEXT that then fails with ERROR; errno is EPERM before.
IndexRead read_failing(const char* text, int error) {
  FailingSource source{text, std::strlen(text), error};
  std::FILE* in = fopencookie(&source, "r", {read_then_fail, nullptr, nullptr, nullptr});
  if (!in) {
    ADD_FAILURE() << "fopencookie failed";
    return {};
  }
  errno = EPERM;  // left over from something earlier: must not become the reason
  const IndexRead read = read_index(in);
  std::fclose(in);
  return read;
}

TEST(ReadIndex, ReportsAStreamThatFailsPartWay) {
  // A failure that sets no errno is reported as EIO, not as whatever errno held before.
  for (const int error : {EIO, ENXIO, 0}) {
    for (const char* text : {"", "  ", "-", "12", "+2147483647", "99999999999"}) {
      SCOPED_TRACE(shown(text) + " then errno " + std::to_string(error));
      const IndexRead read = read_failing(text, error);
      EXPECT_EQ(read.status, ReadStatus::read_error);
      EXPECT_EQ(read.value, 0);
      EXPECT_EQ(read.error, error != 0 ? error : EIO);
    }
  }
}
#endif

}  // namespace
