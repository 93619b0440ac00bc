# The soak program (tests/soak/run.sh runs it at length) and a short smoke
# run of it among the ordinary tests.
add_executable(nrdic_soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/quiet_backend.cpp)
target_include_directories(nrdic_soak PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(nrdic_soak PRIVATE nrdic_core)
add_test(NAME soak_smoke
  COMMAND nrdic_soak --calls 10000 --seconds 20 --period-ms 100 ${CMAKE_CURRENT_BINARY_DIR}/soak_smoke)
set_tests_properties(soak_smoke PROPERTIES TIMEOUT 120)
