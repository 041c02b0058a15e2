# Adds each listed folder that has a CMakeLists.txt, so a layer can be built
# before its neighbours exist.
function(slatix_add_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# Adds every direct sub-folder that has a CMakeLists.txt.
function(slatix_add_all_subdirectories)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# slatix_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [GUI])
# GUI suites run on Qt's offscreen platform so no display is needed.
function(slatix_add_gtest name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock slatix_warnings)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE slatix_test_qtmain)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    # Undo steps are checked against whole pages in every test run (see core_undo.cpp).
    set(env "SLATIX_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" "SLATIX_UNDO_CHECK=1")
    if(T_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}"
        DISCOVERY_MODE PRE_TEST)
endfunction()

# slatix_add_benchmark(NAME SOURCES a.cpp LIBS x y)
function(slatix_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark slatix_warnings)
endfunction()
