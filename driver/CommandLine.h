#pragma once
// Checking the four words of a registration before anything on disk is touched.

#include <optional>
#include <string>
#include <vector>

namespace basMain {

/// The words of a registration, checked.
struct Registration {
  std::string user;      ///< word 1: folder name and attribute USER
  std::string pointName; ///< word 2: attribute TENNAME
  std::string xText;     ///< word 3 as typed: plane X, metres north
  std::string yText;     ///< word 4 as typed: plane Y, metres east
  double x = 0;          ///< word 3 as a number
  double y = 0;          ///< word 4 as a number
};

/// Why `user` cannot name the user's folder and the USER attribute, or empty when it can.
std::string UserNameProblem(const std::string& user);

/// Why `name` cannot be stored as a point name (attribute TENNAME), or empty when it can.
std::string PointNameProblem(const std::string& name);

/// Checks `words` (words after the fourth are ignored). On success returns the registration;
/// otherwise std::nullopt and `why` says what is wrong, for a person to read.
std::optional<Registration> CheckWords(const std::vector<std::string>& words, std::string& why);

} // namespace basMain
