# The program's failure messages as README.md's table lists them: the one place they are
# written down outside the program. The manual page is made from the table, and the
# end-to-end tests expect the program to print exactly these lines.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

# Sets WHEN_VAR and MESSAGE_VAR to the lists of the table's two columns, in README's order:
# the rows whose second cell is a message in backquotes, however the cells are padded.
function(readme_messages readme when_var message_var)
  set(cell "[ \t]*([^|]*[^| \t])[ \t]*")
  set(row_pattern "^[ \t]*\\|${cell}\\|[ \t]*`(tribonacci: [^`]+)`[ \t]*\\|[ \t]*$")
  file(STRINGS "${readme}" rows REGEX "^[ \t]*\\|.*`tribonacci: ")
  set(whens "")
  set(messages "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "${row_pattern}")
      message(FATAL_ERROR "${readme}: a row of the table of messages is not | when | `message` |:"
                          " ${row}")
    endif()
    list(APPEND whens "${CMAKE_MATCH_1}")
    list(APPEND messages "${CMAKE_MATCH_2}")
  endforeach()
  if(NOT messages)
    message(FATAL_ERROR "${readme} has no table of messages")
  endif()
  set(${when_var} "${whens}" PARENT_SCOPE)
  set(${message_var} "${messages}" PARENT_SCOPE)
endfunction()

# Sets VAR to the one message in README.md that contains FRAGMENT, without a ": <reason>" end.
function(readme_message readme var fragment)
  readme_messages("${readme}" whens messages)
  list(FILTER messages INCLUDE REGEX "${fragment}")
  list(LENGTH messages found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "${readme}: ${found} messages contain \"${fragment}\", expected one")
  endif()
  string(REGEX REPLACE ": <reason>$" "" message "${messages}")
  set(${var} "${message}" PARENT_SCOPE)
endfunction()
