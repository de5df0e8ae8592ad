# The conformance cases, shared by the native build and the Windows build.
# Each library's cases are in its folder's conformance/; paths are relative
# to winshim/.

# Cases that run against the stand-in layer and under Wine.
set(CONFORMANCE_SOURCES
  image/conformance/test_errors.cpp
  image/conformance/test_codepage.cpp
  kernel32/conformance/test_locale.cpp
  image/conformance/test_registry.cpp
  advapi32/conformance/test_registry_views.cpp
  advapi32/conformance/test_security.cpp
  kernel32/conformance/test_files.cpp
  kernel32/conformance/test_modules.cpp
  kernel32/conformance/test_decompress.cpp
  user32/conformance/test_resources.cpp
  user32/conformance/test_windows.cpp
  user32/conformance/test_screen_dc.cpp
  user32/conformance/test_window_state.cpp
  user32/conformance/test_text_case.cpp
  shell32/conformance/test_shell.cpp
  shell32/conformance/test_shellbrowse.cpp
  kernel32/conformance/test_process.cpp
  advapi32/conformance/test_tokens.cpp
  ole32/conformance/test_com.cpp
  advapi32/conformance/test_services.cpp
  setupapi/conformance/test_devices.cpp
  setupapi/conformance/test_oeminf.cpp
  network/conformance/test_network.cpp
  network/conformance/test_redirected_ports.cpp
  kernel32/conformance/test_profile.cpp
  winspool/conformance/test_printer_info.cpp
  winspool/conformance/test_ports.cpp
  winspool/conformance/test_printjobs.cpp
  winspool/conformance/test_staged_driver_files.cpp
  winspool/conformance/test_driver_version.cpp
  winspool/conformance/test_default_printer.cpp
  gdi32/conformance/test_fonts.cpp
  sfc/conformance/test_sfc.cpp
)

# Cases for calls that the layer does not provide yet: they run under Wine
# only, until they move into CONFORMANCE_SOURCES.
set(CONFORMANCE_WINDOWS_ONLY_SOURCES
)

# The helpers the cases share (conformance/) and those of one library's cases.
set(CONFORMANCE_INCLUDE_DIRS
  conformance
  kernel32/conformance
  advapi32/conformance
)
