#pragma once
// The messages the programs write for a person to read, in the user's language: Japanese when
// the locale says so, English (ASCII only) otherwise. All of them live in one table in
// Texts.cpp; to add one, add a key here and its row there.

#include <initializer_list>
#include <string>
#include <string_view>

namespace texts {

enum class Language { English, Japanese };

/// The language of a locale given as the values of LC_ALL, LC_MESSAGES and LANG (each may be
/// null): the first of them that is set and non-empty decides, Japanese when it starts with
/// "ja" (as "ja_JP.UTF-8" or "ja"), English otherwise and when none is set.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept;

/// LanguageOfLocale of this process's environment.
Language UserLanguage() noexcept;

/// Message keys. Placeholders {1}, {2}, ... in a text are filled by Format in that order of
/// arguments, wherever the language puts them.
enum class Key {
  // Command line of the batch converters.
  UnknownOption,     ///< {1} the option
  OptionNeedsValue,  ///< {1} the option
  BadZoneOption,     ///< {1} the value given to --zone
  BadDecimalsOption, ///< {1} the value given to --decimals
  SeeHelp,           ///< {1} the program
  // Lines of input.
  WrongFieldCount, ///< {1} how many fields, {2} their names
  BadZone,         ///< {1} the field
  NotANumber,      ///< {1} the quantity (X, Y, B, L), {2} the field
  BadDegrees,      ///< {1} the quantity, {2} the field
  BadMinutes,      ///< {1} the quantity, {2} the field
  BadSeconds,      ///< {1} the quantity, {2} the field
  NotConverged,    ///< the footpoint latitude of the inverse conversion does not converge
  ArithmeticFails, ///< a floating-point fault in the inverse conversion
  TooLargeForDms,  ///< an angle too large to write as degrees, minutes and seconds
  OutOfDomain,     ///< latitude beyond 90 degrees or longitude too far from the meridian
  // Files.
  CannotOpen,  ///< {1} the file, {2} the system's reason
  CannotRead,  ///< {1} the file, {2} the system's reason
  CannotWrite, ///< {1} the system's reason
  Failed,      ///< {1} what went wrong (out of memory and the like)
  // The registration programs.
  UserNameEmpty,
  UserNameDots,
  UserNameTemplate,
  UserNameSlash,
  UserNameWindowsCharacter,
  UserNameEnd,
  UserNameDevice, ///< {1} the user name
  UserNameEquals,
  UserNameTooLong,
  UserNameControl,
  UserNameNotCp932,
  PointNameEmpty,
  PointNameEquals,
  PointNameControl,
  PointNameNotCp932,
  FourWordsNeeded,
  NotPlainDecimal,
  RegisterUsage,
  NothingRegistered,
  NothingRegisteredAlone,
  NotConverted,
  OffTheGlobe,
  Unexpected,
  NoProgramFolder,
  ProgramFolderNotAbsolute,
  ProgramFolderNotFolder,
  WorkspaceNotAbsolute,
  WorkspaceNotFolder,
  CannotMakeFolder,
  FolderIsLink,
  CannotLookAt,
  NotAFolder,
  CannotLock,
  CannotRestore,
  CannotEmptyFolder,
  FileDoesNotExist,
  NotAPlainFile,
  CannotCopy,
  NewLayerIncomplete,
  CannotFlush,
  CannotWriteIn,
  CannotMoveAside,
  CannotPutInPlace,
  OpenInOtherProgram, ///< {1} the file another program holds open without letting it be written
  OpenInNamedProgram, ///< {1} the file, {2} the programs that hold it so (as Windows names them)
  CannotRewrite,      ///< {1} the layer file that could not be rewritten in place
  TemplateFile,
  LayerFile,
  TemplateWord,
  LayerWord,
  DoesNotLoadAsMainFile, ///< {1} the file, {2} why
  DoesNotHoldPoints,
  DoesNotLoadAsIndex, ///< {1} the file, {2} why
  DoesNotLoadAsTable, ///< {1} the file, {2} why
  HasNoFields,
  HasNoField,
  LastRecordNoId,
  LastIdTooLarge,
  IdFieldFull,
  DoesNotFit,
  DoesNotFitDecimals,
  CopyCouldNotBeOpened,
  PointCouldNotBeAdded,
  LayerCouldNotBeWritten,
  CannotReadStdin,
  ZoneNeedsNumber,
  UserNameNeeded,
  ThreeFieldsExpected,
  NoPoints,
  LayerIncomplete,  ///< {1} the missing file, as LayerFile names it
  UserNameNotKept,  ///< {1} the character, {2} its code point (U+XXXX)
  PointNameNotKept, ///< {1} the character, {2} its code point (U+XXXX)
  DisagreesBecause, ///< {1} a file of a layer, {2} another, {3} one of the Fault texts
  FaultRecordCount,
  FaultShapeType,
  FaultIndexEntries,
  FaultFileLength,
  FaultSizes,
  FaultShortHeader,
  FaultRecordsMissing,
  PastRecordLimit,    ///< {1} how many points, {2} TemplateWord or LayerWord, {3} the limit
  PastFileLimit,      ///< {1} how many points, {2} TemplateWord or LayerWord, {3} the limit
  FirstFieldNotId,    ///< {1} the table, as TemplateFile or LayerFile names it, {2} its first field
  FolderOwnedByOther, ///< {1} the folder
  FolderWritableByOthers, ///< {1} the folder
  NoUserDataFolder,
  FolderNotPrivate,   ///< {1} the folder
  CannotCopyTemplate, ///< {1} the template folder, {2} the workspace
  NameNotUtf8,
  NameNotCp932Bytes,
  LineTooLong,       ///< {1} the longest line taken, in bytes
  BadEncodingOption, ///< {1} the value given to --encoding
  CannotSpool,       ///< {1} the system's reason
  MoreBadLines,      ///< {1} how many bad lines were not shown
  BookChanged,
  ProgressReading,
  ProgressChecking,
  ProgressAdding,
  ProgressWriting,
  Summary, ///< {1} how many points, {2} the user, {3} the user's folder
  // The zone setting and the register-point command line.
  SettingsNotPlainFile, ///< {1} the settings file
  SettingsNotTrusted,   ///< {1} the settings file
  SettingsCannotRead,   ///< {1} the settings file
  SettingsTooLarge,     ///< {1} the settings file, {2} the largest size taken, in bytes
  SettingsNotText,      ///< {1} the settings file
  SettingsNotASetting,  ///< {1} the settings file, {2} the line's number, {3} the line
  SettingsZoneTwice,    ///< {1} the settings file, {2} and {3} the numbers of the two lines
  SettingsBadZone,      ///< {1} the settings file or the variable, {2} the value
  ZoneSetIn,            ///< {1} the zone, {2} the settings file
  ZoneSetBy,            ///< {1} the zone, {2} the variable
  ZoneByDefault,        ///< {1} the zone, {2} the settings file, {3} the variable
  ZoneNotKnown,         ///< {1} why the zone in force cannot be told
  TakesNoOptions,       ///< {1} the word, {2} the settings file's name, {3} the variable
  UserNameSettings,     ///< {1} the user name
  RegisterHelp,         ///< {1} the zone in force, as ZoneSetIn and the like say it
  Usage,                ///< {1} the program and its words, as "xy2bl [-z N] [FILE...]"
  MakeTemplateHelp,
  Xy2blHelp,          ///< {1} an example of a header row
  Bl2xyHelp,          ///< {1} an example of a header row
  RegisterPointsHelp, ///< {1} {2} {3} the header names of X, Y and the name, {4} of another field
  ZoneInForceLine,    ///< {1} the zone in force, as ZoneSetIn and the like say it
  // Windows as offices run it: spellings and path lengths.
  UserSpelledOtherwise, ///< {1} the user name as given, {2} the folder it would reach
  PathTooLong,          ///< {1} the user's folder
  // The layer as other programs read it.
  DoesNotFitInTable, ///< {1} the value's name, {2} the value, {3} the field, {4} the template or
                     ///< the layer, {5} the field's width, {6} the value's bytes, {7} the
                     ///< table's encoding ("UTF-8", or EncodingCp932)
  EncodingCp932,
  NotAPointLayer,    ///< {1} the .shp, {2} the name of its shape type, {3} its number
  LastRecordDeleted, ///< {1} the .dbf
  // The lock of a folder, and volumes and shares that fall short.
  BadLockWait,      ///< {1} the variable, {2} its value, {3} the longest wait in seconds
  LayerBusy,        ///< {1} the folder, {2} seconds waited, {3} the variable that sets the wait
  LayerBusyWith,    ///< {1}-{3} as LayerBusy, {4} the holder (program, process, computer)
  LocksUnsupported, ///< {1} the folder
  LockFileUnusable, ///< {1} the lock file
  LocksStayHere,    ///< {1} the folder, {2} its file system's type
  DiskFull,         ///< {1} the folder, {2} the step that failed
  ReadOnlyInTheWay, ///< {1} the read-only file
  VolumeReadOnly,   ///< {1} the folder, {2} the step that failed
  // Field books as spreadsheets save them.
  FieldCountDiffers, ///< {1} the line's fields, {2} the book's columns
  StrayQuote,
  QuoteNotClosed,
  ColumnCommaDecimal, ///< {1} the column, {2} the value as typed
  ColumnNotText,      ///< {1} the column
  BookMixesEncodings,
  BookNotUtf8AfterMark,
  BookNotUtf16,
  BookNullByte,
  ColumnsIgnored,     ///< {1} the columns' names
  CommaDecimalsSplit, ///< {1} the first two numbers as typed
  Count               ///< not a message: the number of keys
};

/// The text of `key` in `language`, placeholders unfilled. Empty for Key::Count.
std::string_view Text(Key key, Language language) noexcept;

/// The text of `key` in `language` with {1}, {2}, ... replaced by `args` in order; a
/// placeholder without an argument stays as it is.
std::string Format(Key key, Language language, std::initializer_list<std::string_view> args = {});

/// `value` as a message may quote it: at most kQuotedCharacters characters, then "..." when
/// there were more; control bytes, and bytes that are not UTF-8, written as \xNN. A value the
/// user gave can be megabytes long or hold bytes that would disturb a terminal.
std::string Quote(std::string_view value);
/// How many characters of a value Quote keeps.
inline constexpr std::size_t kQuotedCharacters = 60;

/// The text of `key` in the user's language (UserLanguage) with its placeholders filled.
std::string Say(Key key, std::initializer_list<std::string_view> args = {});

} // namespace texts
