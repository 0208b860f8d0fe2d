# Static linking of the two programs' third-party libraries.
#
# Agents start ostrel-cli and ostrel-mcp once per call, and a good part of a
# short call went to the dynamic loader: mapping some twenty shared libraries
# and resolving ICU's and libstdc++'s many symbols. The programs therefore link
# the static archives of ICU, SQLite, libcrypto and zlib, and the C++ runtime,
# where the -dev packages ship them. GLib, GIO and libplist stay shared: their
# archives pull a long tail of system libraries and GIO loads modules that
# expect the shared GLib.
#
# Only a target with the OSTREL_LINK_STATIC_DEPS property set links the
# archives (ostrel_link_static_deps() sets it). The modules name a selector
# target, Ostrel::<Name>, whose link interface reads that property on the
# target being linked, so the tests, benchmarks and fuzz targets keep the
# shared libraries and link fast, over the same module graph.

# ostrel_static_dep(<Name> SHARED <target> BESIDE <file-or-dir>
#                   ARCHIVES <lib>... [LIBS <lib>...])
# Defines Ostrel::<Name>: the archives lib<lib>.a (in link order, each needing
# the ones after it, then LIBS) for a target that links statically, else
# <target>. The archives are looked for beside the shared library that was
# found (BESIDE), and there only: an archive from another installation could
# differ from the headers. With an archive missing every target links
# <target>, and the configure says so.
function(ostrel_static_dep name)
  cmake_parse_arguments(ARG "" "SHARED;BESIDE" "ARCHIVES;LIBS" ${ARGN})
  add_library(Ostrel::${name} INTERFACE IMPORTED GLOBAL)
  if(NOT OSTREL_STATIC_DEPS_ACTIVE)
    set_target_properties(Ostrel::${name} PROPERTIES INTERFACE_LINK_LIBRARIES ${ARG_SHARED})
    return()
  endif()

  if(IS_DIRECTORY "${ARG_BESIDE}")
    set(dir "${ARG_BESIDE}")
  else()
    get_filename_component(dir "${ARG_BESIDE}" DIRECTORY)
  endif()
  set(missing "")
  foreach(lib ${ARG_ARCHIVES})
    find_library(OSTREL_ARCHIVE_${lib} NAMES lib${lib}.a HINTS "${dir}" NO_DEFAULT_PATH)
    mark_as_advanced(OSTREL_ARCHIVE_${lib})
    if(NOT OSTREL_ARCHIVE_${lib})
      list(APPEND missing "lib${lib}.a")
    endif()
  endforeach()
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    message(STATUS "${name}: ${missing} not found in ${dir}; ostrel-cli and ostrel-mcp link the shared library")
    set_target_properties(Ostrel::${name} PROPERTIES INTERFACE_LINK_LIBRARIES ${ARG_SHARED})
    return()
  endif()
  message(STATUS "${name}: ostrel-cli and ostrel-mcp link the static archives in ${dir}")

  # One imported archive per file, each linking the next, so that the linker
  # sees them in dependency order whatever else sits on the line.
  set(next ${ARG_LIBS})
  list(REVERSE ARG_ARCHIVES)
  foreach(lib ${ARG_ARCHIVES})
    set(archive Ostrel::${name}Static_${lib})
    add_library(${archive} STATIC IMPORTED GLOBAL)
    set_target_properties(${archive} PROPERTIES
      IMPORTED_LOCATION "${OSTREL_ARCHIVE_${lib}}"
      INTERFACE_LINK_LIBRARIES "${next}")
    set(next ${archive})
  endforeach()
  # The headers are the shared library's: the same installation.
  add_library(Ostrel::${name}Static INTERFACE IMPORTED GLOBAL)
  set_target_properties(Ostrel::${name}Static PROPERTIES
    INTERFACE_LINK_LIBRARIES ${next}
    INTERFACE_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${ARG_SHARED},INTERFACE_INCLUDE_DIRECTORIES>"
    INTERFACE_COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${ARG_SHARED},INTERFACE_COMPILE_DEFINITIONS>"
    INTERFACE_COMPILE_OPTIONS "$<TARGET_PROPERTY:${ARG_SHARED},INTERFACE_COMPILE_OPTIONS>")
  # Without a target argument the property is read on the target being
  # linked (or compiled), not on the module naming Ostrel::<Name>.
  set_target_properties(Ostrel::${name} PROPERTIES INTERFACE_LINK_LIBRARIES
    "$<IF:$<BOOL:$<TARGET_PROPERTY:OSTREL_LINK_STATIC_DEPS>>,Ostrel::${name}Static,${ARG_SHARED}>")
endfunction()

# ostrel_link_static_deps(<target>...): the programs that link the archives,
# and with them the C++ runtime. --as-needed drops the shared libraries the
# archives made redundant, which the module graph still names.
function(ostrel_link_static_deps)
  if(NOT OSTREL_STATIC_DEPS_ACTIVE)
    return()
  endif()
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES OSTREL_LINK_STATIC_DEPS ON)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
  endforeach()
endfunction()
