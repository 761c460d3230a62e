/*
 * Provides the single definition of the work folder path, initially empty.
 */
#include "edit/WorkFolder.h"

std::string gstrWorkFolder;
