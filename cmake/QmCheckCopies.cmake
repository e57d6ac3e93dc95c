# cmake -DDIR=<source folder> -DALLOW=<folder under it> -P QmCheckCopies.cmake
# Fails when a file in DIR outside ALLOW copies a file with the standard library: its copy calls one that stops
# part-way, as on a disk that fills, an input/output error, and may leave the partial copy behind. files::copyFile
# keeps the system's own reason and removes it.
file(GLOB_RECURSE files "${DIR}/*.hpp" "${DIR}/*.cpp")
set(offences "")
foreach(file IN LISTS files)
    file(RELATIVE_PATH name "${DIR}" "${file}")
    if(name MATCHES "^${ALLOW}/")
        continue()
    endif()
    file(STRINGS "${file}" copies REGEX "copy_file[ \t]*\\(|(fs|filesystem)[ \t]*::[ \t]*copy[ \t]*\\(")
    foreach(line IN LISTS copies)
        if(NOT line MATCHES "^[ \t]*//")
            string(STRIP "${line}" line)
            string(APPEND offences "\n  ${name}: ${line}")
        endif()
    endforeach()
endforeach()
if(offences)
    message(FATAL_ERROR "These files copy a file with the standard library; use files::copyFile "
                        "(Platform/Files/CopyBytes.hpp):${offences}")
endif()
