# The CIF component language: files and sections, requirement statements,
# defines and define functions.
set(ENGINECONFIG_CIF_SOURCES
  CifFile.cpp
  CifExtReq.cpp
  CifDefine.cpp
  CifDefineFunctions.cpp
)
