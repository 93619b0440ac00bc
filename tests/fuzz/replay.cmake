# Replay tests: every fuzz target's source compiled with a small main that
# feeds it each saved corpus file (kept findings included) once.  Included
# from tests/CMakeLists.txt, so they run in the plain and the sanitizer
# builds as ordinary tests.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

foreach(t ${NRDIC_FUZZ_TARGETS})
  add_executable(replay_${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_support.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/quiet_backend.cpp
                 ${NRDIC_FUZZ_TOOL_SOURCES_${t}})
  target_include_directories(replay_${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../support
                             ${PROJECT_SOURCE_DIR}/tools/common ${PROJECT_SOURCE_DIR}/tools/nrdic)
  target_link_libraries(replay_${t} PRIVATE nrdic_core pthread ${NRDIC_FUZZ_TOOL_LIBS_${t}})
  add_test(NAME replay_${t} COMMAND replay_${t} ${CMAKE_CURRENT_LIST_DIR}/corpus/${t})
  set_tests_properties(replay_${t} PROPERTIES TIMEOUT 300)
endforeach()
