# The way Vela's small Windows programs are built: the installer stub
# vela-setup.exe and the uninstaller vela-uninstall.exe. Each is compiled from
# its own sources plus the sources of the libraries it needs, with flags of its
# own: no exceptions (stub_runtime.cpp turns the C++ library's few throw points
# into fatal reports), no unwind tables, optimised for size, unused functions
# dropped by the linker, the library code linked from an archive so that only
# what is reached comes in; the C library's formatting from msvcrt.dll
# (stub_stdio.cpp). The libraries themselves keep the flags the packaging tool
# and the tests need.
#
# After every link, scripts/check-stub.sh reads the program's link map: no
# archive writer, encoder or packaging-tool code, no exception or stream
# machinery, and (for the 32-bit program, the one that ships) no more bytes
# than its budget.
#
#   vela_small_program(TARGET <target> NAME32 <name> NAME64 <name> BUDGET32 <bytes>
#                      SOURCES <files...> LIBRARIES <libraries compiled in...>
#                      OBJECTS <object libraries...> LINK <system libraries...>)
function(vela_small_program)
  cmake_parse_arguments(P "" "TARGET;NAME32;NAME64;BUDGET32" "SOURCES;LIBRARIES;OBJECTS;LINK" ${ARGN})
  set(sources)
  foreach(library ${P_LIBRARIES})
    get_target_property(library_sources ${library} SOURCES)
    get_target_property(folder ${library} SOURCE_DIR)
    foreach(source ${library_sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${folder}/${source})
      endif()
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  set(objects)
  foreach(object ${P_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${object}>)
  endforeach()
  # No -fdata-sections: MinGW's GCC then gives every zero-filled variable a
  # section of its own in initialised data, where its zeros take room in the
  # file (4.5 KB) instead of costing nothing in .bss. -fno-ipa-sra: otherwise
  # every object carries private copies of std::string's members, rewritten for
  # its own calls, which the linker cannot fold into one (4.5 KB).
  set(flags -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
            -fno-threadsafe-statics -ffunction-sections -fno-ipa-sra)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # 32-bit Windows keeps the stack 4-byte aligned (every callback arrives so);
    # without this GCC aligns each frame to 16 bytes, at a cost in every function.
    list(APPEND flags -mpreferred-stack-boundary=2)
  endif()
  # The library code goes into an archive of its own, so that the link takes
  # only the objects the program reaches: an object it never uses (the staging
  # machine of the Linux tools, say) would otherwise still pull in the run-time
  # pieces and DLL imports it names. Nothing in these objects works by static
  # construction alone.
  add_library(${P_TARGET}_code STATIC EXCLUDE_FROM_ALL ${sources})
  target_include_directories(${P_TARGET}_code PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/resources)
  target_compile_options(${P_TARGET}_code PRIVATE ${flags})
  add_executable(${P_TARGET} WIN32 ${P_SOURCES} ${objects}
    ${PROJECT_SOURCE_DIR}/src/runtime/stub_runtime.cpp ${PROJECT_SOURCE_DIR}/src/runtime/stub_stdio.cpp)
  target_include_directories(${P_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${P_TARGET} PRIVATE ${flags})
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
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-stub.sh $<TARGET_FILE:${P_TARGET}> ${map} ${budget}
    VERBATIM)
  target_link_libraries(${P_TARGET} PRIVATE ${P_TARGET}_code ${P_LINK})
endfunction()
