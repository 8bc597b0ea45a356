# Fails when a source file includes a header of a layer above its own (or of its sibling layer):
# the layers look down only. Inside the platform layer, three parts that know little of each
# other: pictures stands alone, desktop (events, windows, message boxes) too, and the grid control
# posts its input as desktop events. Run with -DSOURCE_DIR=<src>.

# Appends to `violations` every include in the files below `folder` that names a part (the folder
# after `prefix`) other than those allowed.
function(check_includes folder prefix allowed known)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"${prefix}[a-z_]+/")
        foreach(line ${includes})
            string(REGEX MATCH "\"${prefix}([a-z_]+)/" match "${line}")
            list(FIND known "${CMAKE_MATCH_1}" isKnown)
            list(FIND allowed "${CMAKE_MATCH_1}" permitted)
            if(isKnown GREATER -1 AND permitted EQUAL -1)
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                string(APPEND violations "\n  ${shown}: ${line}")
            endif()
        endforeach()
    endforeach()
    set(violations "${violations}" PARENT_SCOPE)
endfunction()

set(violations "")
set(layers platform formats text database table editing dialogs output app)
set(allowed_platform platform)
set(allowed_formats formats platform)
set(allowed_text text formats platform)
set(allowed_database database formats platform)
set(allowed_table table database text formats platform)
set(table_side table database text formats platform)
set(allowed_editing editing ${table_side})
set(allowed_dialogs dialogs editing ${table_side})
set(allowed_output output ${table_side})
set(allowed_app app dialogs output editing ${table_side})
foreach(layer ${layers})
    check_includes(${layer} "" "${allowed_${layer}}" "${layers}")
endforeach()

set(platform_parts pictures desktop grid)
set(allowed_pictures pictures)
set(allowed_desktop desktop)
set(allowed_grid grid desktop)
foreach(part ${platform_parts})
    check_includes(platform/${part} "platform/" "${allowed_${part}}" "${platform_parts}")
endforeach()

# Which engine runs is the database's business: nothing outside it includes an engine, and each
# engine knows only itself.
set(engines sqlite postgres)
foreach(layer ${layers})
    if(NOT layer STREQUAL "database")
        check_includes(${layer} "database/" "" "${engines}")
    endif()
endforeach()
foreach(engine ${engines})
    check_includes(database/${engine} "database/" "${engine}" "${engines}")
endforeach()
file(GLOB stray "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp")
foreach(file ${stray})
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    string(APPEND violations "\n  ${shown}: belongs in one of platform/{${platform_parts}}")
endforeach()

if(violations)
    message(FATAL_ERROR "Includes that reach up a layer or across platform parts:${violations}")
endif()
