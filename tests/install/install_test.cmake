# Installs the build into a fresh prefix outside the build tree (chosen
# now, at install time, not when the build was configured) and checks what
# a user of the installed nrdic gets:
# - a program built with find_package(nrdic16) and one built with
#   pkg-config both build an index and look a word up;
# - the pkg-config file names this prefix;
# - the installed nrdic finds its sample dictionary under the prefix, also
#   after the whole prefix was moved, and never in the source tree.
#
# cmake -DBUILD_DIR= -DWORK= -DSOURCE_DIR= -DC_COMPILER= -DC_FLAGS= -DLIBDIR= -DBINDIR=
#       -DDATADIR= -P install_test.cmake
cmake_minimum_required(VERSION 3.16)

set(tmp "$ENV{TMPDIR}")
if(tmp STREQUAL "")
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(prefix "${tmp}/nrdic-install-${tag}")
set(moved "${prefix}-moved")

function(fail what)
  file(REMOVE_RECURSE "${prefix}" "${moved}")
  message(FATAL_ERROR "install test: ${what}")
endfunction()

# Runs a command; fails the test with its output unless it exits 0.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("${what} (exit ${rc}):\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
run("cmake --install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# A copy of the installed sample for each consumer, which indexes it.
set(sample "${prefix}/${DATADIR}/nrdic/sample-e.dic")
if(NOT EXISTS "${sample}")
  fail("no sample dictionary at ${sample}")
endif()
foreach(way package pkgconfig)
  file(MAKE_DIRECTORY "${WORK}/${way}")
  file(COPY "${sample}" DESTINATION "${WORK}/${way}")
endforeach()

# Through the CMake package.
run("configuring the find_package consumer" ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/consumer"
    -B "${WORK}/package/build" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${C_FLAGS}")
run("building the find_package consumer" ${CMAKE_COMMAND} --build "${WORK}/package/build")
run("the find_package consumer" "${WORK}/package/build/consumer" "${WORK}/package/sample-e.dic")

# Through pkg-config (its file is checked even without the program).
file(READ "${prefix}/${LIBDIR}/pkgconfig/nrdic16.pc" pc)
string(FIND "${pc}" "prefix=${prefix}\n" at)
if(at EQUAL -1)
  fail("nrdic16.pc does not name the install prefix ${prefix}:\n${pc}")
endif()
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "install test: pkg-config is not installed, its consumer is left out")
else()
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  run("pkg-config" ${PKG_CONFIG} --cflags --libs nrdic16)
  string(STRIP "${run_out}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(cflags UNIX_COMMAND "${C_FLAGS}")
  run("building the pkg-config consumer" ${C_COMPILER} ${cflags} "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.c"
      -o "${WORK}/pkgconfig/consumer" ${flags} "-Wl,-rpath,${prefix}/${LIBDIR}")
  run("the pkg-config consumer" "${WORK}/pkgconfig/consumer" "${WORK}/pkgconfig/sample-e.dic")
endif()

# The installed nrdic with no dictionary named uses the installed sample,
# from wherever the prefix is now.
function(look_up_sample where)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${WORK}/home" "XDG_CONFIG_HOME=${WORK}/home/config"
                          "XDG_CACHE_HOME=${WORK}/home/cache" "${where}/${BINDIR}/nrdic" lookup went
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
# Whether text holds part, as plain text.
function(holds text part var)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    set(${var} FALSE PARENT_SCOPE)
  else()
    set(${var} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(expect_sample_under where)
  look_up_sample("${where}")
  holds("${out}" "go" answered)
  holds("${err}" "${where}/${DATADIR}/nrdic/sample-e.dic" indexed)
  if(NOT rc EQUAL 0 OR NOT answered OR NOT indexed)
    fail("the installed nrdic under ${where} did not index and answer from its own sample (exit ${rc}):\n${out}\n${err}")
  endif()
endfunction()
expect_sample_under("${prefix}")
file(RENAME "${prefix}" "${moved}")
expect_sample_under("${moved}")

# Without its data the installed nrdic fails naming where the data belongs,
# and does not fall back to the source tree.
file(REMOVE_RECURSE "${moved}/${DATADIR}/nrdic")
look_up_sample("${moved}")
holds("${err}" "${SOURCE_DIR}" source)
holds("${err}" "${moved}/${DATADIR}/nrdic/sample-e" named)
if(rc EQUAL 0 OR source OR NOT named)
  fail("the installed nrdic without its data (exit ${rc}):\n${out}\n${err}")
endif()

file(REMOVE_RECURSE "${prefix}" "${moved}")
message(STATUS "install test: both consumers and the installed nrdic work from ${prefix}")
