/* floor - reads an integer and prints it: the least work any program doing this job does. */
/* SPDX-FileCopyrightText: 2026 the tribonacci authors */
/* SPDX-License-Identifier: MIT */
#include <stdio.h>

int main(void) {
  int n = 0;
  if (scanf("%d", &n) != 1) return 1;
  printf("%d\n", n);
  return 0;
}
