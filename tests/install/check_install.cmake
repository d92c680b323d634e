cmake_minimum_required(VERSION 3.20)
# Installs the build tree BUILD into WORK/prefix, then builds the consumer project against
# it twice, through find_package and through pkg-config, and runs each program (under
# EMULATOR when one is given, with kov.dll beside the program as Windows wants it).
#
# -DBUILD= -DCONSUMER= -DWORK= -DLIBDIR= -DGENERATOR= -DC_COMPILER= -DSOURCE_ROOT=
# [-DTOOLCHAIN= -DEMULATOR=]

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command}\nfailed (${rc}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

foreach(way find_package pkg-config)
    set(args -S ${CONSUMER} -B ${WORK}/${way} -G ${GENERATOR} -DKOV_FIND=${way}
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
    if(TOOLCHAIN)
        # A cross build looks for packages and libraries below its root paths only: the
        # installed tree becomes one more root, as a user's own sysroot would.
        file(WRITE ${WORK}/toolchain.cmake
             "include(${TOOLCHAIN})\nlist(APPEND CMAKE_FIND_ROOT_PATH ${prefix})\n")
        list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${WORK}/toolchain.cmake -DCMAKE_PREFIX_PATH=/)
    else()
        list(APPEND args -DCMAKE_PREFIX_PATH=${prefix})
    endif()
    run(${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig
        ${CMAKE_COMMAND} ${args})
    run(${CMAKE_COMMAND} --build ${WORK}/${way})

    set(program ${WORK}/${way}/consumer)
    if(EMULATOR)
        file(COPY ${prefix}/bin/kov.dll DESTINATION ${WORK}/${way})
        set(program ${EMULATOR} ${program}.exe)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all TERVANE=examples/tervane.ini
                    ${program} work
                    WORKING_DIRECTORY ${SOURCE_ROOT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "units\r?\ntop LIB_ENTITY\r?\n")
        message(FATAL_ERROR "consumer (${way}) gave ${rc}:\n${out}\n${err}")
    endif()
    message(STATUS "${way}: ${out}")
endforeach()
