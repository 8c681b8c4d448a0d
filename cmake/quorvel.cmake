# Shared build rules. Every library of ours is one folder whose sources are
# collected by glob, so adding a file needs no edit here.

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # maybe-uninitialized stays a warning: at -O2 GCC 12 reports it for the
  # engaged check of std::optional (its bug 80635), which no code change of
  # ours can express more clearly.
  list(APPEND QV_WARNINGS -Wshadow=local -Wno-error=maybe-uninitialized)
endif()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QV_FUZZ)
  # Libraries get coverage instrumentation; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# qv_library(NAME DIRS dir... [FILES file...] [EXCLUDE path...] DEPS dep...): a
# static library of every .cpp below the given folders (paths relative to
# src/), leaving out the sources below each EXCLUDE path (a folder or a file
# that another target builds). A folder that is not there, or a library
# without sources, stops the configuration, so the lists follow the tree.
# DEPS names what the library's own code uses.
function(qv_library name)
  cmake_parse_arguments(QL "" "" "DIRS;FILES;EXCLUDE;DEPS" ${ARGN})
  set(srcs ${QL_FILES})
  foreach(dir ${QL_DIRS})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${dir})
      message(FATAL_ERROR "qv_library(${name}): src/${dir} does not exist")
    endif()
    file(GLOB_RECURSE dir_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  foreach(excluded ${QL_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${excluded}(/|$)")
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "qv_library(${name}): no sources in ${QL_DIRS} ${QL_FILES}")
  endif()
  list(TRANSFORM srcs PREPEND ${PROJECT_SOURCE_DIR}/src/ REGEX "^[^/]")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${QL_DEPS})
endfunction()

# qv_test_area(NAME DIR DEPS...): one GoogleTest program of every .cpp in DIR.
function(qv_test_area name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PRIVATE qv_test_support ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# qv_fuzz_target(NAME SOURCE DEPS...): a libFuzzer program and its short CTest run.
function(qv_fuzz_target name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARGN})
  # libFuzzer adds new inputs to its first corpus folder: that one lives in
  # the build tree, and the committed seeds are only read.
  set(work_corpus ${CMAKE_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${work_corpus})
  set(seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT EXISTS ${seeds})
    set(seeds "")
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${QV_FUZZ_SECONDS} -rss_limit_mb=2048
            -artifact_prefix=${CMAKE_BINARY_DIR}/ ${work_corpus} ${seeds})
endfunction()
set(QV_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")
