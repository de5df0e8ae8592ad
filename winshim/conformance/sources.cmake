# The conformance cases, shared by the native build and the Windows build.

# Cases that run against the stand-in layer and under Wine.
set(CONFORMANCE_SOURCES
  test_errors.cpp
  test_codepage.cpp
  test_locale.cpp
  test_registry.cpp
  test_security.cpp
  test_files.cpp
  test_modules.cpp
  test_decompress.cpp
  test_resources.cpp
  test_windows.cpp
  test_shell.cpp
  test_process.cpp
  test_tokens.cpp
  test_com.cpp
  test_services.cpp
  test_devices_network.cpp
  test_screen_dc.cpp
)

# Cases for calls that the layer does not provide yet: they run under Wine
# only, until they move into CONFORMANCE_SOURCES.
set(CONFORMANCE_WINDOWS_ONLY_SOURCES
)

