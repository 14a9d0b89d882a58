# Run by cpack on the staged package: the programs lose their debugging symbols and the
# compiler's notes, as Debian's own packages do.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(
            COMMAND "${CPACK_PRIMOLA_STRIP}" --remove-section=.comment --remove-section=.note
                    "${file}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
