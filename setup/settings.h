// kelvcfg's settings: every field of KVORN695.DAT under its record name, held
// as the file holds it, with the new-file defaults, the save rules and the
// values refreshed from T.A.G.'s STATUS.DAT. Booleans and characters stay the
// bytes the file holds (a boolean of 2 stays 2 until a question screen stores
// 1 or 0), because the options menu tells an ARJ comment byte of exactly 1
// from other yes values. Nothing here touches the screen or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/status_record.h"

namespace setup {

// What every save writes into VersionText, whatever the file held.
inline constexpr std::string_view kVersionText = "Kelvorn Version 6.95";
// The work-directory sentinel as a new file holds it; the question screens
// store its upper-case form, and kvorn695 takes both.
inline constexpr std::string_view kDefaultWorkDirectory = "Kelvorn_Default_Work_Directory";

// The settings are the record's fields under their names (common::Config);
// the record's table (common::ConfigFields) says where each one lives and
// what a new file holds.
using Settings = common::Config;
using SettingField = common::ConfigField;

// Every setting in record order: the record's table without its reserved
// areas.
const std::vector<SettingField>& SettingFields();

// The settings that record holds, each text cut to its capacity; VersionText
// is not read from it but set to kVersionText.
Settings SettingsOfRecord(const common::ConfigRecord& record);

// The save rules: every setting into its field of image (VersionText as
// kVersionText, texts cut to their capacities, the bytes after each text as
// they were), 0 into the reserved byte at 1209 and the words at 1290 and
// 1552. The other reserved areas (31 bytes at 112, the word at 437, 80
// bytes at 1210) keep what image holds.
void ApplySaveRules(const Settings& settings, common::ConfigRecord* image);

// The new-file defaults: every setting but BbsPath, GfilesPath and
// AltfilePath, which keep their values; LogFileName is GfilesPath followed by
// "SYSOP.LOG". Of the reserved areas only the word at 437 is set in image,
// to 5.
void FillDefaults(Settings* settings, common::ConfigRecord* image);

// What STATUS.DAT gives beyond the settings, shown by the menus and not saved.
struct StatusValues {
  uint8_t MultiNode = 0;    // non-zero: the BBS runs several nodes
  std::string TagVersion;  // up to 20 characters
};

// Takes AltfilePath, GfilesPath, BbsName and SysOpName into settings and
// MultiNode and TagVersion into status, each text cut to its destination's
// capacity.
void TakeStatusRecord(const common::StatusRecord& record, Settings* settings,
                      StatusValues* status);

}  // namespace setup
