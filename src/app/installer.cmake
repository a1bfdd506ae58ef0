# The setup flow and the installer program. Included by src/CMakeLists.txt after
# every other library, because the installer is compiled from their sources.

# The setup dialog's decisions that need no window (option rows, the "/install"
# command line, package checks, the completion text), tested natively.
add_library(vela_setup_flow STATIC app/setup_flow.cpp)
target_link_libraries(vela_setup_flow PUBLIC vela_install vela_archive_read vela_setup)

if(WIN32)
  # The installer stub vela-setup.exe (vela-setup-x64.exe for 64-bit Windows):
  # the program the end user runs, with the package appended behind it. It
  # reads and decodes packages and installs; it carries no encoder, no archive
  # writer and nothing of the packaging tool (runtime/small_program.cmake).
  vela_small_program(TARGET vela-setup NAME32 vela-setup NAME64 vela-setup-x64 BUDGET32 131072
    SOURCES app/setup_app.cpp app/setup_dialog.cpp
    LIBRARIES
      vela_foundation vela_platform_error_display vela_config vela_compress_decode vela_archive_read
      vela_setup vela_setup_flow vela_install vela_install_platform vela_l10n vela_platform_window_tree
      vela_ui_framework vela_ui_drawing vela_ui_controls vela_ui_folder_paths vela_ui_folder
    OBJECTS vela_setup_resources
    LINK win32::comctl32 win32::gdi32 win32::user32 win32::ole32 win32::oleaut32 win32::shell32 win32::advapi32
         win32::uuid)
  target_include_directories(vela-setup PRIVATE ${PROJECT_SOURCE_DIR}/src/resources)
endif()
