# Shared build settings and helpers.

# Compiler warnings for our own targets.
function(solvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wno-missing-field-initializers)
  if(SOLVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library made of every source below the given folders (relative to
# the calling CMakeLists). Usage:
#   solvane_library(name DIRS a b LIBS dep1 dep2 [EXCLUDE regex])
function(solvane_library name)
  cmake_parse_arguments(L "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS L_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${found})
  endforeach()
  if(L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(NOT srcs)
    # Keeps a library whose folders are still empty buildable.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  solvane_warnings(${name})
endfunction()

# A GoogleTest binary registered with CTest. Usage:
#   solvane_test(name SOURCES a.cpp b.cpp LIBS lib1 LABELS core [GUI])
# GUI tests get a QGuiApplication (offscreen unless a display is set);
# others a QCoreApplication.
function(solvane_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE solvane_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE solvane_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} solvane_test_support)
  solvane_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SOLVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# A Google Benchmark binary. Usage: solvane_bench(name SOURCES ... LIBS ...)
function(solvane_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} solvane_bench_support benchmark::benchmark)
  solvane_warnings(${name})
  # Each benchmark also runs once, briefly, under CTest so CI proves it works;
  # real figures come from running the binary by hand.
  add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(bench.${name} PROPERTIES LABELS bench TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
