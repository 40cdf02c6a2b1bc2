include(GoogleTest)

# lumora_library(NAME SHARED|STATIC DIR dir [EXCLUDE regex] DEPS ...)
# Builds every source under DIR, except those in tests/ and fuzz/ folders, into one library.
# Headers are included by their path from the source root: "Platform/Dispatch/DispatchQueue.h".
function(lumora_library name kind)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  # Matched on the path inside the tree: a checkout may itself sit in a folder named so.
  set(kept "")
  foreach(f IN LISTS sources)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    if(NOT rel MATCHES "(^|/)(tests|fuzz)/")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(sources ${kept})
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    # A module whose sources are still to come builds as an empty library.
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# lumora_tests(DIR dir DEPS ... [EXCLUDE regex of folders])
# Every tests/ folder under DIR becomes one GoogleTest program, named after its path
# (KZPlayerCore/IO/tests -> KZPlayerCore_IO_tests), whose tests CTest lists one by one.
function(lumora_tests)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  set(dirs "")
  foreach(f IN LISTS all)
    get_filename_component(d ${f} DIRECTORY)
    get_filename_component(leaf ${d} NAME)
    if(leaf STREQUAL "tests")
      list(APPEND dirs ${d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  if(ARG_EXCLUDE)
    list(FILTER dirs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  foreach(d IN LISTS dirs)
    lumora_test_program(${d} DEPS ${ARG_DEPS})
  endforeach()
endfunction()

# lumora_test_program(dir DEPS ...): one tests/ folder as one program (see lumora_tests); a
# module calls it itself for a folder that needs less than the whole module.
function(lumora_test_program d)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
  string(REPLACE "/" "_" exe ${rel})
  file(GLOB sources CONFIGURE_DEPENDS ${d}/*.cpp)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} LumoraTestSupport GTest::gtest GTest::gmock LumoraOpenSSLFirst)
  if(TARGET LumoraSanitizerOptions)
    target_link_libraries(${exe} PRIVATE LumoraSanitizerOptions)
  endif()
  set(label "")
  if(exe MATCHES "${LUMORA_SANITIZED_TESTS}")
    set(label LABELS sanitized)
    add_dependencies(sanitized_tests ${exe})
  elseif(exe MATCHES "${LUMORA_SANITIZED_APP_TESTS}")
    set(label LABELS sanitized-app)
    add_dependencies(sanitized_app_tests ${exe})
  endif()
  # gtest_discover_tests flattens a list-valued property: one variable each way.
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "LUMORA_BUILD_DIR=set:${CMAKE_BINARY_DIR}"
    TIMEOUT 300 ${label})
endfunction()
