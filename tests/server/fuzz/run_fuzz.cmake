# Builds the fuzz project with clang and runs each target for a bounded time.
#   cmake -DSOURCE=<this folder> -DBUILD=<scratch build folder> -DCLANGXX=<clang++>
#         -DSECONDS=<per target> -P run_fuzz.cmake
foreach(var SOURCE BUILD CLANGXX SECONDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_CXX_COMPILER=${CLANGXX}
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the fuzz project failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j2 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the fuzz targets failed")
endif()

set(corpus ${BUILD}/corpus)
file(REMOVE_RECURSE ${corpus})
execute_process(COMMAND ${BUILD}/fuzz_seeds ${corpus} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "writing the seeds failed")
endif()

# -rss_limit_mb and -malloc_limit_mb turn unbounded memory use into a failure.
foreach(target wire server)
    execute_process(
        COMMAND ${BUILD}/fuzz_${target} -max_total_time=${SECONDS} -rss_limit_mb=1024 -malloc_limit_mb=256
                -timeout=10 -print_final_stats=1 -artifact_prefix=${BUILD}/crash-${target}- ${corpus}/${target}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "fuzz_${target} found a problem; the input is in ${BUILD}/crash-${target}-*")
    endif()
endforeach()
