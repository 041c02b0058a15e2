# Builds the fuzz project with clang and writes the seeds, or runs one target
# for a bounded time from those seeds.
#   cmake -DMODE=build -DSOURCE=<project folder> -DBUILD=<scratch build folder> -DCLANGXX=<clang++>
#         [-DCLANGC=<clang>] -P run_fuzz.cmake
#   cmake -DMODE=run -DBUILD=<same folder> -DTARGET=<name> -DSECONDS=<time>
#         [-DLSAN_SUPPRESSIONS=<file>] -P run_fuzz.cmake
foreach(var MODE BUILD)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

set(corpus ${BUILD}/corpus)

if(MODE STREQUAL "build")
    foreach(var SOURCE CLANGXX)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "${var} is not set")
        endif()
    endforeach()
    if(NOT DEFINED CLANGC)
        string(REGEX REPLACE "clang\\+\\+" "clang" CLANGC ${CLANGXX})
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_CXX_COMPILER=${CLANGXX}
                -DCMAKE_C_COMPILER=${CLANGC} -DCMAKE_BUILD_TYPE=RelWithDebInfo
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configuring the fuzz project failed")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j2 --target fuzz_all RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "building the fuzz targets failed")
    endif()
    file(REMOVE_RECURSE ${corpus})
    # The seeds that need a board make one on Qt's offscreen platform.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${BUILD}/fuzz_seeds ${corpus}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "writing the seeds failed")
    endif()
elseif(MODE STREQUAL "run")
    foreach(var TARGET SECONDS)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "${var} is not set")
        endif()
    endforeach()
    # A fresh copy of the seeds: libFuzzer adds what it finds to the corpus folder,
    # and a rerun should start from the same place.
    set(work ${BUILD}/work-${TARGET})
    file(REMOVE_RECURSE ${work})
    file(COPY ${corpus}/${TARGET}/ DESTINATION ${work})
    set(env QT_QPA_PLATFORM=offscreen)
    if(DEFINED LSAN_SUPPRESSIONS)
        # What Qt's libraries keep until exit is not a leak of the input's.
        list(APPEND env LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}:print_suppressions=0)
    endif()
    # -rss_limit_mb and -malloc_limit_mb turn unbounded memory use into a failure.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${env} ${BUILD}/fuzz_${TARGET} -max_total_time=${SECONDS}
                -rss_limit_mb=1536 -malloc_limit_mb=256 -timeout=10 -print_final_stats=1
                -artifact_prefix=${BUILD}/crash-${TARGET}- ${work}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "fuzz_${TARGET} found a problem; the input is in ${BUILD}/crash-${TARGET}-*")
    endif()
else()
    message(FATAL_ERROR "MODE is build or run")
endif()
