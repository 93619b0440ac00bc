# The nrdic tool (TOOL) must not link the C++ streams or locales: they set
# themselves up at every start of the process (the static constructors of
# the facets and of the standard streams, a good part of a one-shot
# look-up's start-up) and double the tool's code.  std::filesystem and
# <fstream>/<sstream> bring them in; the tools read files with stdio.
execute_process(COMMAND nm ${TOOL} OUTPUT_VARIABLE NM RESULT_VARIABLE RC)
if(NOT RC EQUAL 0)
  message(FATAL_ERROR "nm failed on ${TOOL}")
endif()
# std::locale, std::ios_base and std::basic_ios, defined or wanted.
string(REGEX MATCHALL "[^\n]*(_ZNSt6locale|_ZNSt8ios_base|_ZNSt9basic_ios)[^\n]*" FOUND "${NM}")
if(FOUND)
  list(LENGTH FOUND N)
  list(SUBLIST FOUND 0 5 SOME)
  string(REPLACE ";" "\n  " SOME "${SOME}")
  message(FATAL_ERROR "the tool links the C++ streams or locales (${N} symbols), e.g.:\n  ${SOME}")
endif()
message(STATUS "no C++ streams or locales in ${TOOL}")
