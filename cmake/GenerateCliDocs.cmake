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
set(command_options "")
set(option_values "")
set(file_commands "")
set(valued "")
foreach(c IN LISTS commands)
  run_help(help ${c})
  to_roff(help_roff "${help}")
  string(APPEND page ".SS ${c}\n.nf\n${help_roff}.fi\n")
  # A command's own options: those of its usage lines and those its help
  # lists at the start of a line, not the ones its prose names (delete's
  # help tells of check --repair).
  string(FIND "${help}" "\n\n" usage_end)
  string(SUBSTRING "${help}" 0 ${usage_end} usage)
  string(REPLACE "[--prefix PREFIX] " "" usage "${usage}")
  string(REGEX MATCHALL "--[a-z][a-z-]*( [^] [|.]+(\\|[^] [|.]+)*)?" in_usage "${usage}")
  string(REGEX MATCHALL "\n  --[a-z][a-z-]*( [A-Z][^ \n]*)?" in_list "${help}")
  set(found "")
  foreach(o IN LISTS in_usage in_list)
    string(STRIP "${o}" o)
    string(REGEX MATCH "^--[a-z][a-z-]*" name "${o}")
    list(APPEND found ${name})
    # Each value list (--format tsv|json) is offered after its option; an
    # option with a free value (--question TEXT) is offered nothing.
    list(FIND valued "${c} ${name}" seen)
    if(NOT seen EQUAL -1)
      continue()  # the usage line's value comes first and counts
    endif()
    if(o MATCHES "^--[a-z-]+ ")
      list(APPEND valued "${c} ${name}")
    endif()
    if(o MATCHES "^--[a-z-]+ ([a-z0-9-]+(\\|[a-z0-9-]+)+)$")
      string(REPLACE "|" " " choices "${CMAKE_MATCH_1}")
      string(APPEND option_values "    \"${c} ${name}\") words=\"${choices}\" ;;\n")
    elseif(o MATCHES "^--[a-z-]+ ")
      string(APPEND option_values "    \"${c} ${name}\") words=\"\" ;;\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(REMOVE_ITEM found --prefix --help)
  list(APPEND found --prefix --help)
  list(JOIN found " " found)
  string(APPEND command_options "    ${c}) opts=\"${found}\" ;;\n")
  if(usage MATCHES "\\[FILE")
    list(APPEND file_commands ${c})
  endif()
endforeach()
string(APPEND page ".SH SEE ALSO\n.BR demandaro (1)\n")
file(WRITE "${MAN}" "${page}")

list(JOIN commands " " COMMANDS)
set(COMMAND_OPTIONS "${command_options}")
set(OPTION_VALUES "${option_values}")
list(JOIN file_commands "|" FILE_COMMANDS)
set(GLOBAL_OPTIONS "${options}")
configure_file("${COMPLETION_TEMPLATE}" "${COMPLETION}" @ONLY)
