#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The name of an app's update key backup file, as save panels propose it and messages name it.
namespace qm {

/// The most a backup file is read of: a backup holds one Base64 key of 44 characters and a line end.
inline constexpr std::size_t keyBackupMaximumSize = 4096;

/// "<app> Update Key Backup.txt" as one file name, whatever the app's name holds ("AC/DC" gives "AC-DC …").
std::string keyBackupFileName(std::string_view appName);
/// The same name without ".txt", as a sentence names the file.
std::string keyBackupFileTitle(std::string_view appName);
/// What the save panel of a backup says, from App Settings' Signing tab and from the Keys pane.
std::string keyBackupPanelMessage(std::string_view appName);

} // namespace qm
