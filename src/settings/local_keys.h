#pragma once
// Key pairs the user enters on this computer, for when no configuration address answers. They
// live in a file of their own in the program folder; the secrets are never printed or logged.
// Linux: "APPKEY<TAB>SECRET" lines in a file readable by its owner only. Windows: the same lines
// sealed for the current user (DPAPI) behind a first line naming the format, since a portable
// copy's folder is often readable by every user of the computer.
#include <filesystem>
#include <string>

#include "settings/key_pool.h"

namespace kestrova {

// Said when the pairs file was sealed by another Windows user or on another computer.
inline constexpr const char* kForeignKeysMessage =
    "本机的密钥文件是另一个 Windows 用户（或另一台电脑）保存的，无法读取：请重新添加密钥";

std::filesystem::path local_keys_path(const std::filesystem::path& program_folder);

// The pairs of the file; empty when there is none. A file this user cannot open (sealed by
// another user or computer, or damaged) gives no pairs and sets `*foreign`. On Windows a file
// still in the clear (written by an earlier version) is read and rewritten sealed.
ApiKeyPool read_local_keys(const std::filesystem::path& file, bool* foreign = nullptr);

// Replaces the file with `pool`; a new file is made readable by its owner only before any
// secret is written, and on Windows the pairs are sealed. False and `error` when it cannot be
// written.
bool write_local_keys(const std::filesystem::path& file, const ApiKeyPool& pool, std::string& error);

}  // namespace kestrova
