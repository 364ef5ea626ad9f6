#include "tools/standins.h"

namespace tools {

const std::vector<StandIn>& AllStandIns() {
  static const std::vector<StandIn> all = {
      {"PKUNZIP.EXE", PkunzipMain}, {"PKZIP.EXE", PkzipMain},     {"ARJ.EXE", ArjMain},
      {"LHA.EXE", LhaMain},         {"PKXARC.COM", PkxarcMain},   {"PAK.EXE", PakMain},
      {"ZOO.EXE", ZooMain},         {"SCAN.EXE", ScanMain},       {"ZN.EXE", ZnMain},
      {"GIFLITE.EXE", GifliteMain}, {"2JPG.EXE", ToJpgMain},      {"COMMAND.COM", CommandComMain},
  };
  return all;
}

const StandIn* FindStandIn(std::string_view program_name) {
  for (const StandIn& s : AllStandIns()) {
    std::string_view base = s.dos_name.substr(0, s.dos_name.find('.'));
    if (program_name == s.dos_name || program_name == base) return &s;
  }
  return nullptr;
}

}  // namespace tools
