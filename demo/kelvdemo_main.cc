// kelvdemo: the demo's helper program. It plays the parts around kvorn695
// that a real board has: T.A.G. (the sample BBS, the DIR entry of each
// upload), the caller on the serial line, and the views a person reads
// afterwards. demo/run-demo runs it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "demo/caller.h"
#include "demo/frame_image.h"
#include "demo/sample_bbs.h"
#include "demo/views.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvdemo COMMAND ...\n"
    "  make-bbs C_DIR                      make the sample BBS with drive C: at C_DIR\n"
    "  dir-add DIR_FILE UPLOAD \"TEXT\"      add an upload's entry to a DIR file, as T.A.G. does\n"
    "  caller PORT_FILE RECORD [--no-ansi] answer one call on 127.0.0.1, record what arrives\n"
    "  log FILE [--ansi]                   the log, colour codes shown or removed\n"
    "  dir FILE                            a DIR file as a table\n"
    "  users FILE                          USER.LST as a table\n"
    "  shortmsg FILE [--ansi]              SHORTMSG.DAT\n"
    "  received FILE [--ansi]              what a caller received, printable\n"
    "  frame DUMP [--ansi]                 the last drawn screen frame of a dump\n"
    "  frame-mvg DUMP FONT [INDEX]         a frame as an ImageMagick drawing (MVG)\n"
    "                                      (INDEX: that frame; default the last drawn)\n";

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

demo::Look LookOf(const std::vector<std::string>& args, std::size_t at) {
  return args.size() > at && args[at] == "--ansi" ? demo::Look::kAnsi : demo::Look::kPlain;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Failed(const std::string& what) {
  std::fprintf(stderr, "kelvdemo: %s\n", what.c_str());
  return 1;
}

// A view of the file args[1]; a missing file is said, not an error.
template <typename View>
int ShowFile(const std::vector<std::string>& args, View view) {
  if (args.size() < 2) return Usage();
  std::string bytes;
  if (!ReadFile(args[1], &bytes)) return Print("  (no " + args[1] + ")\n");
  return Print(view(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];

  if (command == "make-bbs" && args.size() == 2) {
    std::string error = demo::MakeSampleBbs(args[1]);
    return error.empty() ? 0 : Failed(error);
  }
  if (command == "dir-add" && args.size() == 4) {
    std::ifstream upload(args[2], std::ios::binary | std::ios::ate);
    if (!upload) return Failed("no upload " + args[2]);
    const std::string name = args[2].substr(args[2].find_last_of('/') + 1);
    std::string error = demo::AddDirEntry(args[1], name, args[3], upload.tellg());
    return error.empty() ? 0 : Failed(error);
  }
  if (command == "caller" && (args.size() == 3 || args.size() == 4)) {
    demo::CallerOptions options;
    options.port_file = args[1];
    options.record_file = args[2];
    options.answers_ansi = !(args.size() == 4 && args[3] == "--no-ansi");
    return demo::RunCaller(options);
  }
  if (command == "log") {
    return ShowFile(args, [&](const std::string& b) { return demo::LogView(b, LookOf(args, 2)); });
  }
  if (command == "dir") return ShowFile(args, demo::DirTable);
  if (command == "users") return ShowFile(args, demo::UserTable);
  if (command == "shortmsg") {
    return ShowFile(args, [&](const std::string& b) {
      return demo::ShortMessagesView(b, LookOf(args, 2));
    });
  }
  if (command == "received") {
    return ShowFile(args, [&](const std::string& b) {
      return demo::CallerView(b, LookOf(args, 2));
    });
  }
  if (command == "frame") {
    return ShowFile(args, [&](const std::string& b) {
      std::string frame = demo::LastDrawnFrame(b);
      return frame.empty() ? std::string("  (no screen was drawn)\n")
                           : demo::FrameView(frame, LookOf(args, 2));
    });
  }
  if (command == "frame-mvg" && (args.size() == 3 || args.size() == 4)) {
    std::string dump;
    if (!ReadFile(args[1], &dump)) return Failed("cannot read " + args[1]);
    std::string frame;
    if (args.size() == 4) {
      const std::size_t index = std::strtoul(args[3].c_str(), nullptr, 10);
      if ((index + 1) * 4000 > dump.size()) return Failed("no frame " + args[3] + " in " + args[1]);
      frame = dump.substr(index * 4000, 4000);
    } else {
      frame = demo::LastDrawnFrame(dump);
      if (frame.empty()) return Failed("no drawn frame in " + args[1]);
    }
    demo::FrameImageOptions options;
    options.font_file = args[2];
    return Print(demo::FrameMvg(frame, options));
  }
  return Usage();
}
