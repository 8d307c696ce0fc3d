# The time of the commit that a source tarball was made from: git archive writes it in below
# (export-subst in .gitattributes). In a checkout the line stays as committed, no number.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(TRIBONACCI_COMMIT_TIME "$Format:%ct$")
