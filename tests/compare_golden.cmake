# Runs COMMAND (a ;-list) in WORKDIR under LC_ALL=de_DE.UTF-8 and compares its standard output
# with GOLDEN after the folder's path is replaced by $CWD, the program's folder by $PROG and
# the source tree by $SRC. The folder is emptied first and removed when the output matches; a
# failed comparison leaves it with actual.txt for a look.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
list(GET COMMAND 0 program)
get_filename_component(progdir ${program} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=de_DE.UTF-8 ${COMMAND}
                WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${err}")
endif()
string(REPLACE "${WORKDIR}/" "$CWD/" out "${out}")
string(REPLACE "${progdir}/" "$PROG/" out "${out}")
string(REPLACE "${SRCDIR}/" "$SRC/" out "${out}")
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
    file(WRITE ${WORKDIR}/actual.txt "${out}")
    execute_process(COMMAND diff -u ${GOLDEN} ${WORKDIR}/actual.txt OUTPUT_VARIABLE d)
    message(FATAL_ERROR "output differs from ${GOLDEN}:\n${d}")
endif()
file(REMOVE_RECURSE ${WORKDIR})
