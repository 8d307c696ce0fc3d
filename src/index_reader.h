// index_reader - reads the index: one decimal integer as "%d" takes it, range checked.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class ReadStatus {
  ok,          // value holds the index
  no_integer,  // the input does not start with an integer
  too_large,   // above 2147483647
  too_small,   // below -2147483648
  read_error,  // the stream failed
};

struct IndexRead {
  ReadStatus status;
  std::int32_t value;  // the index when status is ok, else 0
  int error;           // the stream's errno (never 0) when status is read_error, else 0
};

// Parses an index from the front of the SIZE bytes at TEXT: white space, a sign, digits.
IndexRead parse_index(const char* text, std::size_t size);

// Reads an index from IN, consuming no character past the number. Sets errno to 0 first,
// so that a failure's errno is the read's own.
IndexRead read_index(std::FILE* in);
