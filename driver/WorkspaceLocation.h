#pragma once
// Where the workspace is when no one names it: the program's own folder where that works (a
// build tree, the Windows folder unzipped where its user works), and for an installed program,
// which may not write beside itself, a folder in the running user's own data folder that is
// made on first use with a copy of the installed template.

#include <string>

#include "platform/FileSystem.h"

namespace registration {

/// The folder name of the workspace inside the user's data folder.
inline constexpr const char* kUserWorkspaceName = "register-point";

/// The template installed as data for a program in `programFolder` (installed in PREFIX/bin):
/// PREFIX/share/register-point/NewData. Empty when `programFolder` has no parent.
std::string InstalledTemplateFolder(const std::string& programFolder);

/// The workspace of a program in `programFolder` (absolute, an existing folder) when the
/// environment names none:
///  - `programFolder` itself when it holds the template folder NewData/ and the running user
///    may write there;
///  - `programFolder` too when no template is found at all (the run reports it missing);
///  - otherwise kUserWorkspaceName in the user's data folder (platform::UserDataFolder),
///    which must be the user's alone; made on first use, its NewData/ a copy of the
///    program folder's template or else of the installed one.
/// Empty, with `why` set, when that folder cannot be found, trusted or made. Looks and makes
/// through `fs`. Without `make`, only says where the workspace is or would be (for the help):
/// nothing is made, and a folder in the user's data folder may not exist yet.
std::string WorkspaceForProgram(platform::FileSystem& fs, const std::string& programFolder,
                                std::string& why, bool make = true);

/// Makes `workspace`/NewData a copy of the template layer in `templateFolder` unless it is
/// already there. The copy is made whole in a new private folder beside it and renamed into
/// place only when every file is flushed, so a NewData/ that is there is always whole; a
/// link at NewData is refused, never followed. False, with `why` set, when it cannot be made.
/// Copies through `fs`.
bool ProvideTemplate(platform::FileSystem& fs, const std::string& workspace,
                     const std::string& templateFolder, std::string& why);

} // namespace registration
