#pragma once
// The folder where BeginEdit makes its working copies. The editing module owns it; the
// program that drives an edit sets it (ending with "/") before BeginEdit.

#include <string>

extern std::string gstrWorkFolder;
