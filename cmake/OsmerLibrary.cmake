# Layers the build can check: a library names the folders it is made of and the libraries it
# uses, and its sources can include the headers of exactly those, nothing else.
#
#   osmer_library(<name> STATIC|SHARED|INTERFACE
#                 [SOURCES <file>...]
#                 [FOLDERS <folder>...]        # default: the folder of this CMakeLists.txt
#                 [USES <library>...]          # its headers include theirs (passed on to users)
#                 [USES_PRIVATE <library>...]  # only its sources include theirs
#                 [HEADERS_OF <library>...])   # its sources include their headers only, without
#                                              # linking their code (interfaces it implements)
#
# Each library gets an include root of its own, <build>/include-roots/<name>, holding a link to
# each of its folders at the folder's place below the source root. A source file includes
# "common/pipe/PipeMessage.h" only when common/pipe is one of its library's folders or a folder of
# a library it uses; otherwise the compiler does not find the file. Nothing adds the source root
# itself; osmer_check_layers() below refuses a target that does.
#
# Paths are the project's own (PROJECT_SOURCE_DIR, PROJECT_BINARY_DIR), so the tree builds the
# same when another project adds it with add_subdirectory().

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/OsmerBuildFlags.cmake)

function(osmer_library name kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;FOLDERS;USES;USES_PRIVATE;HEADERS_OF")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "osmer_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT kind MATCHES "^(STATIC|SHARED|INTERFACE)$")
    message(FATAL_ERROR "osmer_library(${name}): kind must be STATIC, SHARED or INTERFACE")
  endif()
  if(NOT arg_FOLDERS)
    file(RELATIVE_PATH here "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(arg_FOLDERS "${here}")
  endif()

  set(root "${PROJECT_BINARY_DIR}/include-roots/${name}")
  foreach(folder IN LISTS arg_FOLDERS)
    if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "osmer_library(${name}): folder ${folder} does not exist")
    endif()
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()

  if(kind STREQUAL "INTERFACE")
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
    target_link_libraries(${name} INTERFACE ${arg_USES})
    if(arg_USES_PRIVATE OR arg_SOURCES OR arg_HEADERS_OF)
      message(FATAL_ERROR "osmer_library(${name}): an INTERFACE library has no sources of its own")
    endif()
  else()
    add_library(${name} ${kind} ${arg_SOURCES})
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PUBLIC ${arg_USES} PRIVATE ${arg_USES_PRIVATE} osmer_warnings
                          osmer_instrumentation)
    foreach(lib IN LISTS arg_HEADERS_OF)
      target_include_directories(${name} PRIVATE
                                 $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY OSMER_LIBRARIES ${name})
endfunction()

# Adds a folder listed in the build; a folder that is listed but missing stops the configure, so a
# misspelt or forgotten folder can never drop out of the build unnoticed.
function(osmer_add_folder folder)
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt")
    message(FATAL_ERROR "The build lists ${folder} (in ${CMAKE_CURRENT_LIST_FILE}), "
                        "but ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt does not exist")
  endif()
  add_subdirectory(${folder})
endfunction()

# Every target below `dir`, in the folders below it too.
function(_osmer_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _osmer_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Refuses any target below `dir` that puts the source root (or the tests' parent, which is the
# same) on its include path: that would let it include every folder and hide a broken layer.
function(osmer_check_layers dir)
  _osmer_targets_below("${dir}" targets)
  foreach(target IN LISTS targets)
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      if(dirs)
        foreach(d IN LISTS dirs)
          get_filename_component(d "${d}" ABSOLUTE)
          if(d STREQUAL "${PROJECT_SOURCE_DIR}")
            message(FATAL_ERROR "${target} includes the whole source root; declare it with "
                                "osmer_library() and name the libraries it uses")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endfunction()

# Links the project's warnings and instrumentation (cmake/OsmerBuildFlags.cmake) into every target
# below `dir` that compiles code and was not declared with osmer_library(), which links them
# itself: the programs, the tests, the benchmarks, the fuzz targets and the Qt window's library.
# Called once, after every folder has been added.
function(osmer_link_build_flags dir)
  _osmer_targets_below("${dir}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "osmer_warnings" IN_LIST links)
      target_link_libraries(${target} PRIVATE osmer_warnings osmer_instrumentation)
    endif()
  endforeach()
endfunction()
