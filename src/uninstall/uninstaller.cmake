# The uninstaller program vela-uninstall.exe (vela-uninstall-x64.exe for 64-bit
# Windows), built the way the installer stub is (runtime/small_program.cmake):
# every package carries it as its last file, and "UninstallString" starts it.
if(WIN32)
  add_library(vela_uninstall_resources OBJECT uninstall/uninstall.rc)
  set_source_files_properties(uninstall/uninstall.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/uninstall/uninstaller_marker.h;${CMAKE_CURRENT_SOURCE_DIR}/uninstall/uninstall.manifest;${CMAKE_CURRENT_SOURCE_DIR}/resources/setup_large.ico")
  vela_small_program(TARGET vela-uninstall NAME32 vela-uninstall NAME64 vela-uninstall-x64 BUDGET32 81920
    SOURCES uninstall/uninstall_app.cpp
    LIBRARIES vela_foundation vela_platform_error_display vela_uninstall vela_platform_uninstall
    OBJECTS vela_uninstall_resources
    LINK win32::user32 win32::shell32 win32::ole32 win32::advapi32)
endif()
