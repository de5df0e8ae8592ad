# The sources of the common library, shared by the native build and the
# Windows build.

# Everything that needs nothing beyond the Windows calls of win32.h.
set(COMMON_SOURCES
  CStdString.cpp
  CStdStringList.cpp
  Tokenizer.cpp
  PathObject.cpp
  SystemPath.cpp
  DebugLog.cpp
  Registry.cpp
  RegistrySecurity.cpp
  OSInfo.cpp
  IsWow64.cpp
  Launcher.cpp
  TextFile.cpp
  FindFile.cpp
  IniFile.cpp
  InfFile.cpp
  FileOp.cpp
  FileReplacement.cpp
  ReplacementBatch.cpp
  VolumeFlush.cpp
  FolderGuard.cpp
  GuardedRemoval.cpp
  ItemPlace.cpp
  WindowsOwned.cpp
  RestartList.cpp
  Shortcut.cpp
  MediaSearch.cpp
  LanguageTable.cpp
  NlsFile.cpp
  SystemVariables.cpp
  Uncompress.cpp
  SystemFacts.cpp
  Mutex.cpp
  IpcHandler.cpp
  ServiceControl.cpp
  PrinterOp.cpp
  DriverFileUsers.cpp
  Device.cpp
  NetComputer.cpp
)

# The parts that also need the GUI toolkit's strings or minizip.
set(COMMON_TOOLKIT_SOURCES
  CStdStringWx.cpp
  ZipExtract.cpp
)
