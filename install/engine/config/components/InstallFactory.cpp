/*
 * Defines the shared script pointer and the factory's out-of-line destructor.
 */
#include "InstallFactory.h"

IniFile* EngineScript = nullptr;

InstallFactory::~InstallFactory() = default;
