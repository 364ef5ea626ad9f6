#include "bridge/settings.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"

namespace bridge {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

TEST(ParseNodeSettings, ReadsEverySetting) {
  const std::string text =
      "# node 2 of the board\n"
      "NODE=2\n"
      "SPOOL = /srv/bbs/c/KELVORN/SPOOL \n"
      "START_DIR=/srv/bbs/c/KELVORN\r\n"
      "\n"
      "KVORN695=/opt/kelvorn/kvorn695\n"
      "LINE=wired\n"
      "RESTART_COMMAND=systemctl --no-block restart bbs-node2.service\n"
      "WATCH=poll\n"
      "KELVORN_DRIVES=C=/srv/bbs/c;D=/opt/kelvorn/dosbin\n"
      "DOS_PATH=D:\\\n"
      "KELVORN_COM1=tcp:127.0.0.1:5001\n"
      "DOS_COMSPEC=\n";
  NodeSettings s;
  ASSERT_EQ(ParseNodeSettings(text, "node2.conf", &s), "");
  EXPECT_EQ(s.file, "node2.conf");
  EXPECT_EQ(s.node, 2);
  EXPECT_EQ(s.spool, "/srv/bbs/c/KELVORN/SPOOL");
  EXPECT_EQ(s.start_dir, "/srv/bbs/c/KELVORN");
  EXPECT_EQ(s.program, "/opt/kelvorn/kvorn695");
  EXPECT_FALSE(s.local_line);
  EXPECT_EQ(s.restart_command, "systemctl --no-block restart bbs-node2.service");
  EXPECT_EQ(s.watch, Watch::kPoll);
  EXPECT_EQ(s.env, (Env{{"KELVORN_DRIVES", "C=/srv/bbs/c;D=/opt/kelvorn/dosbin"},
                        {"DOS_PATH", "D:\\"},
                        {"KELVORN_COM1", "tcp:127.0.0.1:5001"},
                        {"DOS_COMSPEC", ""}}));
}

TEST(ParseNodeSettings, LeavesTheRestAsTheyAreWhenUnset) {
  NodeSettings s;
  ASSERT_EQ(ParseNodeSettings("NODE=1\nSPOOL=/s\nSTART_DIR=/d\n", "n", &s), "");
  EXPECT_EQ(s.program, "");
  EXPECT_TRUE(s.local_line);
  EXPECT_EQ(s.restart_command, "");
  EXPECT_EQ(s.watch, Watch::kAuto);
  EXPECT_TRUE(s.env.empty());
}

TEST(ParseNodeSettings, SaysWhatIsWrongAndWhere) {
  const std::string base = "NODE=1\nSPOOL=/s\nSTART_DIR=/d\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"SPOOL=/s\nSTART_DIR=/d\n", "n.conf: NODE is not set"},
      {"NODE=1\nSTART_DIR=/d\n", "n.conf: SPOOL is not set"},
      {"NODE=1\nSPOOL=/s\n", "n.conf: START_DIR is not set"},
      {"NODE=0\n", "n.conf:1: NODE must be a number from 1 to 9999: 0"},
      {"NODE=10000\n", "n.conf:1: NODE must be a number from 1 to 9999: 10000"},
      {"NODE=2b\n", "n.conf:1: NODE must be a number from 1 to 9999: 2b"},
      {base + "NODE=2\n", "n.conf:4: NODE is set twice"},
      {"SPOOL=srv/spool\n", "n.conf:1: SPOOL must be an absolute host directory: srv/spool"},
      {"START_DIR=\n", "n.conf:1: START_DIR must be an absolute host directory: "},
      {"KVORN695=kvorn695\n", "n.conf:1: KVORN695 must be the program's absolute host path: kvorn695"},
      {"LINE=COM2\n", "n.conf:1: LINE must be local or wired: COM2"},
      {"WATCH=often\n", "n.conf:1: WATCH must be auto, inotify or poll: often"},
      {"RESTART_COMAND=reboot\n", "n.conf:1: unknown setting RESTART_COMAND"},
      {"PATH=/bin\n", "n.conf:1: unknown setting PATH"},
      {"just words\n", "n.conf:1: not NAME=VALUE: just words"},
      // The bridge restarts the node itself, after kvorn695 has ended.
      {"KELVORN_REBOOT_COMMAND=reboot\n",
       "n.conf:1: KELVORN_REBOOT_COMMAND is not used here: name the node's restart in "
       "RESTART_COMMAND, which kelvbridge runs when kvorn695 ends with 24"},
  };
  for (const Case& c : cases) {
    NodeSettings s;
    EXPECT_EQ(ParseNodeSettings(c.text, "n.conf", &s), c.error) << c.text;
  }
}

TEST(LoadNodeSettings, ReadsFilesAndTheConfFilesOfDirectoriesInNameOrder) {
  platform::TempDir dir;
  dir.Write("nodes/node2.conf", "NODE=2\nSPOOL=/s\nSTART_DIR=/d\n");
  dir.Write("nodes/node1.conf", "NODE=1\nSPOOL=/s\nSTART_DIR=/d\n");
  dir.Write("nodes/README", "not settings");
  dir.Write("other.cfg", "NODE=7\nSPOOL=/s\nSTART_DIR=/d\n");
  std::vector<NodeSettings> nodes;
  ASSERT_EQ(LoadNodeSettings({dir / "nodes", dir / "other.cfg"}, &nodes), "");
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].node, 1);
  EXPECT_EQ(nodes[1].node, 2);
  EXPECT_EQ(nodes[2].node, 7);
  EXPECT_EQ(nodes[2].file, dir / "other.cfg");

  nodes.clear();
  dir.Write("bad/node1.conf", "NODE=one\n");
  EXPECT_EQ(LoadNodeSettings({dir / "bad"}, &nodes),
            dir / "bad/node1.conf" + ":1: NODE must be a number from 1 to 9999: one");
  dir.MakeDir("empty");
  EXPECT_EQ(LoadNodeSettings({dir / "empty"}, &nodes),
            dir / "empty" + ": no *.conf node settings in it");
  EXPECT_EQ(LoadNodeSettings({dir / "missing.conf"}, &nodes),
            dir / "missing.conf" + ": cannot be read");
}

}  // namespace
}  // namespace bridge
