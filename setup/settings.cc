#include "setup/settings.h"

#include <algorithm>
#include <variant>

#include "common/pstring.h"
#include "common/text.h"

namespace setup {

namespace {

namespace f = common::config_field;
using Kind = SettingField::Kind;

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

const std::vector<SettingField>& SettingFields() {
  static const std::vector<SettingField> fields = [] {
    std::vector<SettingField> settings;
    for (const SettingField& field : common::ConfigFields()) {
      if (field.kind != Kind::kReserved) settings.push_back(field);
    }
    return settings;
  }();
  return fields;
}

Settings SettingsOfRecord(const common::ConfigRecord& record) {
  Settings s = common::DecodeConfig(record);
  s.VersionText = kVersionText;
  return s;
}

void ApplySaveRules(const Settings& settings, common::ConfigRecord* image) {
  common::EncodeConfig(settings, image);
  common::WritePString(image->bytes, f::kVersionText, kVersionText);
  for (const SettingField& field : common::ConfigFields()) {
    if (field.kind == Kind::kReserved && field.on_save == SettingField::OnSave::kZero) {
      std::fill_n(image->bytes.begin() + static_cast<std::ptrdiff_t>(field.offset), field.size, 0);
    }
  }
}

void FillDefaults(Settings* settings, common::ConfigRecord* image) {
  Settings& s = *settings;
  for (const SettingField& field : common::ConfigFields()) {
    if (field.kind == Kind::kReserved) {
      if (field.default_number != 0) {
        common::WriteWord(image->bytes, field.offset, static_cast<uint16_t>(field.default_number));
      }
      continue;
    }
    if (field.source == SettingField::Default::kKept) continue;
    if (field.source == SettingField::Default::kLogFile) {
      s.*std::get<std::string Settings::*>(field.member) =
          common::CutText(s.GfilesPath + "SYSOP.LOG", field.capacity);
      continue;
    }
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::string Settings::*m) { s.*m = field.default_text; },
                   [&](common::Flag Settings::*m) {
                     s.*m = static_cast<common::Flag>(field.default_number);
                   },
                   [&](uint16_t Settings::*m) {
                     s.*m = static_cast<uint16_t>(field.default_number);
                   },
                   [&](int16_t Settings::*m) { s.*m = static_cast<int16_t>(field.default_number); },
               },
               field.member);
  }
}

void TakeStatusRecord(const common::StatusRecord& record, Settings* settings, StatusValues* status) {
  auto text = [&](common::TextField field, std::size_t capacity) {
    return common::CutText(common::ReadPString(record.bytes, field), capacity);
  };
  settings->AltfilePath = text(common::status_field::kAltfilePath, f::kAltfilePath.capacity);
  settings->GfilesPath = text(common::status_field::kGfilesPath, f::kGfilesPath.capacity);
  settings->BbsName = text(common::status_field::kBbsName, f::kBbsName.capacity);
  settings->SysOpName = text(common::status_field::kSysOpName, f::kSysOpName.capacity);
  status->TagVersion = text(common::status_field::kTagVersion, 20);
  status->MultiNode = record.bytes[common::status_field::kMultiNode];
}

}  // namespace setup
