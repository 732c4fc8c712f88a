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

function(osmer_library name kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;FOLDERS;USES;USES_PRIVATE;HEADERS_OF")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "osmer_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT kind MATCHES "^(STATIC|SHARED|INTERFACE)$")
    message(FATAL_ERROR "osmer_library(${name}): kind must be STATIC, SHARED or INTERFACE")
  endif()
  if(NOT arg_FOLDERS)
    file(RELATIVE_PATH here "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(arg_FOLDERS "${here}")
  endif()

  set(root "${CMAKE_BINARY_DIR}/include-roots/${name}")
  foreach(folder IN LISTS arg_FOLDERS)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "osmer_library(${name}): folder ${folder} does not exist")
    endif()
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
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
    target_link_libraries(${name} PUBLIC ${arg_USES} PRIVATE ${arg_USES_PRIVATE})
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

# Refuses any target below `dir` that puts the source root (or the tests' parent, which is the
# same) on its include path: that would let it include every folder and hide a broken layer.
function(osmer_check_layers dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      if(dirs)
        foreach(d IN LISTS dirs)
          get_filename_component(d "${d}" ABSOLUTE)
          if(d STREQUAL "${CMAKE_SOURCE_DIR}")
            message(FATAL_ERROR "${target} includes the whole source root; declare it with "
                                "osmer_library() and name the libraries it uses")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    osmer_check_layers("${sub}")
  endforeach()
endfunction()
