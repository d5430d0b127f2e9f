# Shared compile settings: every target links kestrova_common.
add_library(kestrova_common INTERFACE)
target_compile_features(kestrova_common INTERFACE cxx_std_20)
target_compile_options(kestrova_common INTERFACE -Wall -Wextra)
if(WIN32)
  # Wide calls everywhere; windows.h without min/max macros.
  target_compile_definitions(kestrova_common INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                                                       _WIN32_WINNT=0x0A00)
endif()
target_include_directories(kestrova_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# Each folder's sources compiled as a few combined files: the headers (the standard library,
# GoogleTest, Qt) are read and their templates compiled once per batch instead of once per file.
# scripts/test turns it on; a day-to-day build keeps one object per file for quick rebuilds.
option(KESTROVA_UNITY "Compile each target's sources in batches (unity build)" OFF)
if(KESTROVA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  # A class of a .cpp with a member from that file's anonymous namespace is fine alone; in a batch
  # the file is no longer the main file and GCC would warn about it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

if(KESTROVA_SANITIZE OR KESTROVA_TSAN)
  # Sanitized builds are run, not stepped through: line tables only (-g1), which keep file and line
  # in every report, and -O1, as the sanitizers' own documentation suggests; both compile faster.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)
  # There GCC's flow analysis through the instrumented code warns falsely inside libstdc++'s <regex>
  # ("may be used uninitialized"); the plain build keeps that warning.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()
if(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(KESTROVA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# kestrova_platform_sources(VAR FILES...): on Windows NAME_windows.cpp stands in for NAME.cpp; on
# any other system the _windows files are left out.
function(kestrova_platform_sources var)
  set(kept)
  foreach(file IN LISTS ARGN)
    if(file MATCHES "_windows\\.cpp$")
      if(WIN32)
        list(APPEND kept ${file})
      endif()
      continue()
    endif()
    string(REGEX REPLACE "\\.cpp$" "_windows.cpp" windows_file ${file})
    if(WIN32 AND EXISTS ${windows_file})
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# kestrova_folder_library(NAME [DEPS ...]): a static library of every .cpp in the calling folder.
function(kestrova_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kestrova_platform_sources(sources ${sources})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC kestrova_common ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kestrova_common ${ARG_DEPS})
  endif()
endfunction()

# kestrova_unit_test(NAME [LIBS ...]): one GoogleTest binary of every .cpp in the calling folder.
function(kestrova_unit_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;NOT_ON_WINDOWS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kestrova_platform_sources(sources ${sources})
  if(WIN32)
    foreach(file IN LISTS ARG_NOT_ON_WINDOWS)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kestrova_common ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/tests ${PROJECT_SOURCE_DIR}/tests)
  if(KESTROVA_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
  endif()
  # One variable only: a list here would be split into separate test properties.
  # A cross-built binary is run by scripts/test-windows under Wine, not through CTest.
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
