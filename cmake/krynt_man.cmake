# Writes the tool's manual page from its own `--help` text, so the page and
# the tool cannot drift apart: the synopsis is the help's first paragraph,
# the verb list the rest, each entry an indented paragraph; then a section
# per listed verb holding that verb's own `--help` text.
#   cmake -DTOOL=path/to/krynt -DOUT=krynt.1 -DVERSION=x.y.z -P krynt_man.cmake
foreach(var TOOL OUT VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "krynt_man.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} --help
  OUTPUT_VARIABLE help ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "krynt_man.cmake: '${TOOL} --help' failed (${rc}): ${err}")
endif()

# Text as troff reads it: backslashes and hyphens literal, no line taken for
# a request.
function(troff_text in out)
  string(REPLACE "\\" "\\e" t "${in}")
  string(REPLACE "-" "\\-" t "${t}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" t "${t}")
  # One paragraph per line: indented lines are list entries, their usage as
  # the tag where the help's column gap parts it from the summary.
  string(REGEX REPLACE "\n\n+" "\n" t "${t}")
  string(REGEX REPLACE "^\n" "" t "${t}")
  string(REGEX REPLACE "\n$" "" t "${t}")
  string(REGEX REPLACE "(^|\n)([^ \n][^\n]*)" "\\1.PP\n\\2" t "${t}")
  string(REGEX REPLACE "(^|\n) +([^\n]*[^ \n])  +([^ \n][^\n]*)" "\\1.TP\n\\2\n\\3" t "${t}")
  string(REGEX REPLACE "(^|\n) +([^\n]*)" "\\1.IP\n\\2" t "${t}")
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

string(FIND "${help}" "\n\n" split)
if(split EQUAL -1)
  set(synopsis "${help}")
  set(verbs "")
else()
  string(SUBSTRING "${help}" 0 ${split} synopsis)
  string(SUBSTRING "${help}" ${split} -1 verbs)
endif()
string(REGEX REPLACE "^usage: *" "" synopsis "${synopsis}")
troff_text("${synopsis}" synopsis)
troff_text("${verbs}" verbs)
string(REGEX REPLACE "^\\.PP\n" "" synopsis "${synopsis}")

# One subsection per verb of the list ("  cache add    summary"), from
# `krynt VERB --help`.
string(REGEX MATCHALL "\n  [a-z0-9-]+( [a-z0-9-]+)?  " listed "${help}")
set(usage_sections "")
foreach(entry IN LISTS listed)
  string(STRIP "${entry}" verb)
  string(REPLACE " " ";" verb_args "${verb}")
  execute_process(COMMAND ${TOOL} ${verb_args} --help
    OUTPUT_VARIABLE verb_help ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
  if(NOT rc EQUAL 0 OR verb_help STREQUAL "")
    message(FATAL_ERROR "krynt_man.cmake: '${TOOL} ${verb} --help' failed (${rc}): ${err}")
  endif()
  troff_text("${verb_help}" verb_text)
  string(REPLACE "-" "\\-" verb_title "${verb}")
  string(APPEND usage_sections ".SS ${verb_title}\n${verb_text}\n")
endforeach()

file(WRITE ${OUT}.tmp ".TH KRYNT 1 \"\" \"krynt ${VERSION}\" \"User Commands\"
.SH NAME
krynt \\- decode, verify, create and store X.509 material with libkrynt
.SH SYNOPSIS
${synopsis}
.SH DESCRIPTION
.B krynt
runs the library's public calls from the command line, one verb per task.
Files may be DER or PEM.
.B krynt \\-\\-help
prints the list below, and
.B krynt
.I VERB
.B \\-\\-help
the usage of one verb, as under USAGE.
.SH VERBS
${verbs}
.SH USAGE
${usage_sections}.SH EXIT STATUS
0 on success; 1 when the verb fails, with the error's name (KRYN_E_...) and
a one\\-line explanation on standard error; 2 for a command line the verb
cannot take (an unknown verb, option or sub\\-verb).
")
file(RENAME ${OUT}.tmp ${OUT})
