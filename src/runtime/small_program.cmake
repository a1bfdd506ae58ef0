# The way Vela's small Windows programs are built: the installer stub
# vela-setup.exe and the uninstaller vela-uninstall.exe. They are compiled with
# flags of their own: no exceptions (stub_runtime.cpp turns the C++ library's
# few throw points into fatal reports), no unwind tables, optimised for size,
# unused functions dropped by the linker; the C library's formatting from
# msvcrt.dll (stub_stdio.cpp). The libraries keep the flags the packaging tool
# and the tests need: the tool catches fatal reports as exceptions, which code
# built without exceptions cannot pass on.
#
# So every library a small program reaches is compiled twice: once as itself,
# and once as its small flavour, the target <library>_small. A flavour is a
# static library with the library's sources, include directories, compile
# definitions and usage requirements, compiled with the small programs' flags;
# in its links every Vela library is replaced by that library's flavour, while
# the Windows system libraries (win32::user32, ...) and the object libraries
# that carry no compiled code (the resources) stay as they are. A small program
# names only the libraries its own sources use, as any target does; the
# flavours of everything those link follow from the graph. They are made when
# a program first reaches them, which is why a small program is defined after
# every library it reaches, and why native builds, which define no small
# program, have none. A flavour's objects are compiled in the build folder of
# the program that reaches it first (build/<preset>/src/uninstall for the
# foundation's).
#
# The flavours are static libraries so that the link takes only the objects the
# program reaches: an object it never uses (the staging machine of the Linux
# tools, say) would otherwise still pull in the run-time pieces and DLL imports
# it names. Nothing in these objects works by static construction alone.
# A flavour does not take the library's own compile options (the small flags
# stand in their place), nor what a folder sets for its own targets or
# sources: Vela sets its compile options and definitions once, at the top.
#
# After every link, scripts/check_stub.sh reads the program's link map: no
# archive writer, encoder or packaging-tool code, no exception or stream
# machinery, and (for the 32-bit program, the one that ships) no more bytes
# than its budget.
#
#   vela_small_program(TARGET <target> NAME32 <name> NAME64 <name> BUDGET32 <bytes>
#                      SOURCES <files...> LIBRARIES <what the sources use...>)

# The small programs' compile flags, into OUT.
function(vela_small_flags out)
  # No -fdata-sections: MinGW's GCC then gives every zero-filled variable a
  # section of its own in initialised data, where its zeros take room in the
  # file (4.5 KB) instead of costing nothing in .bss. -fno-ipa-sra: otherwise
  # every object carries private copies of std::string's members, rewritten for
  # its own calls, which the linker cannot fold into one (4.5 KB).
  # -fomit-frame-pointer: MinGW's GCC keeps the frame pointer at -Oz, and its
  # prologue and epilogue in every function cost 2 KB of the 32-bit installer.
  set(flags -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
            -fno-threadsafe-statics -ffunction-sections -fno-ipa-sra -fomit-frame-pointer)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # 32-bit Windows keeps the stack 4-byte aligned (every callback arrives so);
    # without this GCC aligns each frame to 16 bytes, at a cost in every function.
    list(APPEND flags -mpreferred-stack-boundary=2)
    # Arguments pushed rather than stored into space reserved in every frame:
    # 14 KB less code. GCC allows it only without stack probes, which a frame
    # needs when it is a page (4 KB) or more, since Windows grows a thread's
    # stack one guard page at a time. So no frame may come near a page: the
    # build fails on one above 3.5 KB (large buffers go on the heap), and on
    # arrays of run-time length.
    list(APPEND flags -mno-accumulate-outgoing-args -mno-stack-arg-probe -Werror=frame-larger-than=3584 -Werror=vla)
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# The link item a small program or a flavour uses in place of ITEM, into OUT;
# makes the flavour when ITEM is a Vela library that has none yet. USER names
# the target that links ITEM, for the error messages.
function(vela_small_link_item item user out)
  # A static library's private links reach its users as $<LINK_ONLY:...>.
  if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
    vela_small_link_item(${CMAKE_MATCH_1} ${user} inner)
    set(${out} "$<LINK_ONLY:${inner}>" PARENT_SCOPE)
    return()
  endif()
  if(item MATCHES "\\$<")
    message(FATAL_ERROR "${user} links ${item}: a small flavour cannot follow a generator expression; "
                        "link the library plainly")
  endif()
  if(item MATCHES "^-")
    set(${out} ${item} PARENT_SCOPE)  # a linker flag
    return()
  endif()
  if(NOT TARGET ${item})
    message(FATAL_ERROR "${user} links ${item}, which is not defined yet: "
                        "a small program comes after every library it reaches")
  endif()
  get_target_property(aliased ${item} ALIASED_TARGET)
  if(aliased)
    set(item ${aliased})
  endif()
  get_target_property(imported ${item} IMPORTED)
  get_target_property(type ${item} TYPE)
  if(imported)
    set(${out} ${item} PARENT_SCOPE)  # the system's libraries
  elseif(type STREQUAL "STATIC_LIBRARY")
    vela_small_flavour(${item})
    set(${out} ${item}_small PARENT_SCOPE)
  elseif(type STREQUAL "OBJECT_LIBRARY")
    # Resources: compiled by windres, the same for every program.
    get_target_property(sources ${item} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "\\.(c|cc|cpp|cxx)$")
        message(FATAL_ERROR "${user} links the object library ${item}, whose ${source} would come in "
                            "with the ordinary flags: make ${item} a static library")
      endif()
    endforeach()
    set(${out} ${item} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${user} links ${item}, a ${type}: a small program links static libraries, "
                        "resource objects and system libraries")
  endif()
endfunction()

# Makes LIBRARY's small flavour ${LIBRARY}_small, and those of the libraries it
# links, unless it exists.
function(vela_small_flavour library)
  set(flavour ${library}_small)
  if(TARGET ${flavour})
    return()
  endif()
  get_target_property(sources ${library} SOURCES)
  get_target_property(folder ${library} SOURCE_DIR)
  set(absolute)
  foreach(source ${sources})
    if(source MATCHES "\\$<")
      message(FATAL_ERROR "${library}: the source ${source} has no small flavour")
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    list(APPEND absolute ${source})
  endforeach()
  # Built only for the programs that link it.
  add_library(${flavour} STATIC EXCLUDE_FROM_ALL ${absolute})
  vela_small_flags(flags)
  target_compile_options(${flavour} PRIVATE ${flags})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_FEATURES
                   INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                   INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_FEATURES INTERFACE_COMPILE_OPTIONS
                   INTERFACE_LINK_OPTIONS INTERFACE_SOURCES)
    get_target_property(value ${library} ${property})
    if(NOT value MATCHES "-NOTFOUND$")
      set_property(TARGET ${flavour} PROPERTY ${property} "${value}")
    else()
      set_property(TARGET ${flavour} PROPERTY ${property})
    endif()
  endforeach()
  # What the library links itself, and what it passes on to its users: the
  # same lists, with the Vela libraries replaced by their flavours.
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(items ${library} ${property})
    if(items MATCHES "-NOTFOUND$")
      set(items)
    endif()
    set(mapped)
    foreach(item ${items})
      # Links made from another folder's CMakeLists come between that folder's
      # marks (::@(id) and ::@); Vela's targets are seen everywhere and the
      # system libraries are defined at the top, so the marks can go.
      if(NOT item MATCHES "^::@")
        vela_small_link_item(${item} ${library} linked)
        list(APPEND mapped ${linked})
      endif()
    endforeach()
    set_property(TARGET ${flavour} PROPERTY ${property} ${mapped})
  endforeach()
endfunction()

function(vela_small_program)
  cmake_parse_arguments(P "" "TARGET;NAME32;NAME64;BUDGET32" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT WIN32)
    message(FATAL_ERROR "${P_TARGET}: the small programs are Windows programs")
  endif()
  # stub_runtime.cpp reports through the foundation's ReportError.
  set(libraries)
  foreach(item ${P_LIBRARIES} vela_foundation)
    vela_small_link_item(${item} ${P_TARGET} linked)
    list(APPEND libraries ${linked})
  endforeach()
  vela_small_flags(flags)
  add_executable(${P_TARGET} WIN32 ${P_SOURCES}
    ${PROJECT_SOURCE_DIR}/src/runtime/stub_runtime.cpp ${PROJECT_SOURCE_DIR}/src/runtime/stub_stdio.cpp)
  target_compile_options(${P_TARGET} PRIVATE ${flags})
  target_link_libraries(${P_TARGET} PRIVATE ${libraries})
  # The 32-bit and the 64-bit program have different names: the names under
  # which the packaging tool looks for them (vela build --arch).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(name ${P_NAME64})
    set(budget "")
  else()
    set(name ${P_NAME32})
    set(budget ${P_BUDGET32})
  endif()
  set_target_properties(${P_TARGET} PROPERTIES OUTPUT_NAME ${name})
  set(map ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.map)
  # small_sections.ld leaves out the run-time library's unwind tables.
  set(sections ${PROJECT_SOURCE_DIR}/src/runtime/small_sections.ld)
  target_link_options(${P_TARGET} PRIVATE -Wl,--gc-sections -s -Wl,-T,${sections} -Wl,-Map=${map})
  set_property(TARGET ${P_TARGET} APPEND PROPERTY LINK_DEPENDS ${sections})
  add_custom_command(TARGET ${P_TARGET} POST_BUILD
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_stub.sh $<TARGET_FILE:${P_TARGET}> ${map} ${budget}
    VERBATIM)
endfunction()
