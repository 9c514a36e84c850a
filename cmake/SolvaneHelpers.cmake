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

# A static library of the listed sources (relative to the calling
# CMakeLists); folders that add to it later call target_sources. Usage:
#   solvane_library(name [SOURCES a.cpp a.h] [LIBS dep1 dep2])
function(solvane_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  solvane_warnings(${name})
endfunction()

# Files of the QML module `app` (C++ beside QML), listed by the folder that
# holds them; src/CMakeLists.txt makes the module once every folder is read.
# Usage: solvane_app_sources([SOURCES a.cpp a.h] [QML A.qml])
function(solvane_app_sources)
  cmake_parse_arguments(A "" "" "SOURCES;QML" ${ARGN})
  foreach(f IN LISTS A_SOURCES)
    set_property(GLOBAL APPEND PROPERTY SOLVANE_APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(A_SOURCES)
    # The generated QML type registrations include each header by its base name.
    set_property(GLOBAL APPEND PROPERTY SOLVANE_APP_HEADER_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # QML files keep their path below src/ inside the module (Solvane/app/TovinApp.qml).
  foreach(f IN LISTS A_QML)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    set_property(GLOBAL APPEND PROPERTY SOLVANE_APP_QML ${rel})
  endforeach()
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

# A keyboard-navigation GUI test in a real window under Xvfb, run once per
# interface language (a process binds one language), each run the
# parameterised cases named after it. Usage:
#   solvane_keys_gui_test(name LABELS area SOURCES a.cpp ...)
function(solvane_keys_gui_test name)
  cmake_parse_arguments(K "" "" "SOURCES;LABELS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE app solvane_gui_test_main solvane_test_support Qt6::Test)
  solvane_warnings(${name})
  foreach(lang en he)
    add_test(NAME ${name}.${lang}
             COMMAND xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:${name}> --gtest_filter=*/${lang})
    set_tests_properties(${name}.${lang} PROPERTIES LABELS "${K_LABELS};keys;GUI;video" TIMEOUT 300
                         ENVIRONMENT "QT_QPA_PLATFORM=xcb" RUN_SERIAL TRUE)
  endforeach()
endfunction()
