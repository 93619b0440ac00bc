# Builds nrdic as a subproject of a small host project (subproject/), with
# the nrdic tool beside the host's program, and runs the program on a copy
# of the sample dictionary: the build must not assume that nrdic is the
# top-level project.
#
# cmake -DWORK= -DSOURCE_DIR= -DC_COMPILER= -DCXX_COMPILER= -P subproject_test.cmake
cmake_minimum_required(VERSION 3.16)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "subproject test: ${what} (exit ${rc}):\n${out}\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
run("configuring the host project" ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/subproject" -B "${WORK}/build"
    "-DNRDIC_SOURCE_DIR=${SOURCE_DIR}" "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
run("building the host project" ${CMAKE_COMMAND} --build "${WORK}/build" --target consumer nrdic --parallel 4)
file(COPY "${SOURCE_DIR}/data/sample-e.dic" DESTINATION "${WORK}")
run("the host's program" "${WORK}/build/consumer" "${WORK}/sample-e.dic")
