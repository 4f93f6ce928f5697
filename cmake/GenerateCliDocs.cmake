# Writes the companion's man page and bash completion from its own --help
# texts, so that neither can fall out of step with the program.
#
#   cmake -DCLI=<demandaro-cli> -DMAN=<out.1> -DCOMPLETION=<out> -DVERSION=<v>
#         -DCOMPLETION_TEMPLATE=<in> -P GenerateCliDocs.cmake

function(run_help out)
  execute_process(COMMAND ${CLI} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff: a backslash is \e, a line may not start with a control character, and
# a hyphen in an option must stay a hyphen.
function(to_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_help(main)
# The command names are the first word of each line under "Commands:".
string(REGEX MATCH "Commands:\n(( +[a-z]+ +[^\n]*\n)+)" table "${main}")
string(REGEX MATCHALL "\n +[a-z]+" names "\n${CMAKE_MATCH_1}")
set(commands "")
foreach(n IN LISTS names)
  string(STRIP "${n}" n)
  list(APPEND commands "${n}")
endforeach()
if(NOT commands)
  message(FATAL_ERROR "no commands found in the --help text")
endif()

to_roff(main_roff "${main}")
set(page ".TH DEMANDARO-CLI 1 \"\" \"demandaro ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\ndemandaro-cli \\- the scripting companion of demandaro\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${main_roff}.fi\n.SH COMMANDS\n")
set(options "--prefix --help --version")
foreach(c IN LISTS commands)
  run_help(help ${c})
  to_roff(help_roff "${help}")
  string(APPEND page ".SS ${c}\n.nf\n${help_roff}.fi\n")
  string(REGEX MATCHALL "--[a-z][a-z-]*" found "${help}")
  list(REMOVE_DUPLICATES found)
  list(REMOVE_ITEM found --prefix --help)
  list(APPEND found --help)
  list(JOIN found " " found)
  string(APPEND command_options "    ${c}) opts=\"${found}\" ;;\n")
endforeach()
string(APPEND page ".SH SEE ALSO\n.BR demandaro (1)\n")
file(WRITE "${MAN}" "${page}")

list(JOIN commands " " COMMANDS)
set(COMMAND_OPTIONS "${command_options}")
set(GLOBAL_OPTIONS "${options}")
configure_file("${COMPLETION_TEMPLATE}" "${COMPLETION}" @ONLY)
