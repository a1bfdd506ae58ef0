# The setup flow and the installer program. Included by src/CMakeLists.txt after
# every other library, because the installer is compiled from their sources.

# The setup dialog's decisions that need no window (option rows, the "/install"
# command line, package checks, the completion text), tested natively.
add_library(vela_setup_flow STATIC app/setup_flow.cpp)
target_link_libraries(vela_setup_flow PUBLIC vela_install vela_archive_read vela_setup)

if(WIN32)
  # The installer stub vela-setup.exe: the program the end user runs, with the
  # package appended behind it. It reads and decodes packages and installs; it
  # carries no encoder, no archive writer and nothing of the packaging tool.
  #
  # It is compiled from the sources of the libraries it needs, with its own
  # flags: no exceptions (stub_runtime.cpp turns the library's few throw points
  # into fatal reports), no unwind tables, optimised for size, unused functions
  # dropped by the linker. The libraries themselves keep the flags the packaging
  # tool and the tests need.
  #
  # No -fdata-sections: MinGW's GCC then gives every zero-filled variable a
  # section of its own in initialised data, where its zeros take room in the
  # file (4.5 KB) instead of costing nothing in .bss. -fno-ipa-sra: otherwise
  # every object carries private copies of std::string's members, rewritten for
  # its own calls, which the linker cannot fold into one (4.5 KB).
  set(stub_flags
    -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -ffunction-sections -fno-ipa-sra)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # 32-bit Windows keeps the stack 4-byte aligned (every callback arrives so);
    # without this GCC aligns each frame to 16 bytes, at a cost in every function.
    list(APPEND stub_flags -mpreferred-stack-boundary=2)
  endif()
  set(stub_libraries
    vela_foundation vela_platform_error_display vela_config vela_compress_decode vela_archive_read
    vela_setup vela_setup_flow vela_install vela_install_platform vela_l10n vela_platform_window_tree
    vela_ui_framework vela_ui_drawing vela_ui_controls vela_ui_folder_paths vela_ui_folder)
  set(stub_sources)
  foreach(library ${stub_libraries})
    get_target_property(sources ${library} SOURCES)
    get_target_property(folder ${library} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${folder}/${source})
      endif()
      list(APPEND stub_sources ${source})
    endforeach()
  endforeach()
  # The library code goes into an archive of its own, so that the link takes
  # only the objects the installer reaches: an object it never uses (the staging
  # machine of the Linux tools, say) would otherwise still pull in the run-time
  # pieces and DLL imports it names, which the link keeps. Nothing in these
  # objects works by static construction alone.
  add_library(vela_setup_code STATIC EXCLUDE_FROM_ALL ${stub_sources})
  target_include_directories(vela_setup_code PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/resources)
  target_compile_options(vela_setup_code PRIVATE ${stub_flags})
  add_executable(vela-setup WIN32
    app/setup_app.cpp app/setup_dialog.cpp app/stub_runtime.cpp app/stub_stdio.cpp
    $<TARGET_OBJECTS:vela_setup_resources>)
  target_include_directories(vela-setup PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/resources)
  target_compile_options(vela-setup PRIVATE ${stub_flags})
  # The 32-bit stub is vela-setup.exe, the 64-bit one vela-setup-x64.exe: the
  # names under which the packaging tool looks for them (vela build --arch).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(stub_name vela-setup-x64)
  else()
    set(stub_name vela-setup)
  endif()
  set_target_properties(vela-setup PROPERTIES OUTPUT_NAME ${stub_name})
  # The link map names every piece the stub carries: the size report and the
  # check that no writer or encoder got in read it. stub_sections.ld leaves out
  # the run-time library's unwind tables.
  set(stub_linker_script ${CMAKE_CURRENT_SOURCE_DIR}/app/stub_sections.ld)
  target_link_options(vela-setup PRIVATE -Wl,--gc-sections -s -Wl,-T,${stub_linker_script}
    -Wl,-Map=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${stub_name}.map)
  set_property(TARGET vela-setup APPEND PROPERTY LINK_DEPENDS ${stub_linker_script})
  # The stub that ships (32-bit) has a size budget; both are checked for writer,
  # encoder and exception machinery after every link, so that none gets in unseen.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(stub_budget 131072)
  else()
    set(stub_budget "")
  endif()
  add_custom_command(TARGET vela-setup POST_BUILD
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-stub.sh $<TARGET_FILE:vela-setup>
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${stub_name}.map ${stub_budget}
    VERBATIM)
  target_link_libraries(vela-setup PRIVATE vela_setup_code
    win32::comctl32 win32::gdi32 win32::user32 win32::ole32 win32::oleaut32 win32::shell32 win32::advapi32 win32::uuid)
endif()
