#pragma once
// The empty template point layer that register-point and register-points start every user's
// layer from, and putting it into a folder all at once.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace maketemplate {

/// The template's files, by name (point.shp, .shx, .dbf, .prj, .cpg), with their bytes. The
/// same on every run: the table's date is fixed.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> TemplateFiles();

/// Writes the template into the existing `folder`, replacing the files of an earlier template
/// there, all of them or none: the new files are built in the folder's Temp/ and put in place
/// by the same swap as a user's layer, so that a failure, or a run that dies, leaves the old
/// template or the new one (the next run finishes or undoes what one that died left). Temp/ is
/// removed again when it is left empty. Writes through `fs`. False with `why` set, in the
/// user's language.
bool WriteTemplate(platform::FileSystem& fs, const std::string& folder, std::string& why) noexcept;

} // namespace maketemplate
