// The memories in a real directory: kept across a restart, written whole or not at all, and a
// spoiled file moved aside while the daemon goes on with empty memories. Over TCP: *SAV, a
// restart of the daemon, *RCL.
#include "scpid/StateDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scpid/DaemonRig.h"

namespace {

// A directory of the test's own under the system's temporary one, gone with it.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = ::testing::TempDir() + "tivolan-state-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TemporaryDirectory() {
    for (const std::string& name : names()) {
      ::unlink((path_ + "/" + name).c_str());
    }
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string file() const { return path_ + "/memories"; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
          found.push_back(name);
        }
      }
      ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

scpi::SavedSettings settingsAt(double hz) {
  scpi::SavedSettings settings;
  settings.generators[1] = {true, cwSquare, hz};
  settings.generators[2] = {false, cwSine, 1000.0};
  settings.steps[0].mode = scpi::FrequencyMode::List;
  settings.steps[0].list = {{hz, 2 * hz}, {0.5}};
  return settings;
}

struct Logged {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  bool has(std::string_view part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }
};

TEST(StateDirectory, KeepsTheMemoriesAcrossARestartAndLeavesNoTemporaryFile) {
  TemporaryDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  {
    Logged log;
    StateDirectory memories(dir.path(), log.sink());
    EXPECT_FALSE(memories.recall(1).has_value());
    ASSERT_TRUE(memories.save(1, settingsAt(440.0)).ok());
    ASSERT_TRUE(memories.save(9, settingsAt(50.0)).ok());
    ASSERT_TRUE(memories.save(1, settingsAt(441.0)).ok());
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"memories"});
  Logged log;
  StateDirectory restarted(dir.path(), log.sink());
  ASSERT_TRUE(restarted.recall(1).has_value());
  EXPECT_TRUE(*restarted.recall(1) == settingsAt(441.0));
  EXPECT_TRUE(*restarted.recall(9) == settingsAt(50.0));
  EXPECT_FALSE(restarted.recall(0).has_value());
  EXPECT_TRUE(log.has("2 of 10 hold settings")) << log.lines.front();
}

TEST(StateDirectory, ASpoiledFileIsMovedAsideAndTheMemoriesStartEmpty) {
  scpi::Memories one;
  one[3] = settingsAt(440.0);
  const std::string good = scpi::memoryFileText(one);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"cut off", good.substr(0, good.size() / 2)},
      {"garbage", std::string("\0\x01\xff garbage\n", 12)},
      {"a value out of bounds",
       [&] {
         std::string text = good;
         return text.replace(text.find("points 11"), 9, "points 0");
       }()},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    dir.write(c.text);
    Logged log;
    StateDirectory memories(dir.path(), log.sink());
    for (int n = 0; n < scpi::MemoryCount; ++n) {
      EXPECT_FALSE(memories.recall(n).has_value());
    }
    const auto names = dir.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("memories.bad-")) << names[0];
    EXPECT_EQ(dir.read(names[0]), c.text) << "moved aside as it was";
    EXPECT_TRUE(log.has("is not a memories file")) << log.lines.front();
    EXPECT_TRUE(log.has("serving with empty memories"));
    // The daemon goes on: a *SAV writes a good file beside the one moved aside.
    ASSERT_TRUE(memories.save(0, settingsAt(10.0)).ok());
    EXPECT_TRUE(StateDirectory(dir.path(), log.sink()).recall(0).has_value());
  }
}

// The system refuses the rename (a directory stands where the file goes, which stops root too):
// the memory stays as it was and no temporary file is left behind.
TEST(StateDirectory, ASaveTheSystemRefusesChangesNothing) {
  TemporaryDirectory dir;
  const std::string blocker = dir.file() + "/inside";
  ASSERT_EQ(::mkdir(dir.file().c_str(), 0700), 0);
  std::ofstream(blocker) << "x";
  Logged log;
  StateDirectory memories(dir.path(), log.sink());
  EXPECT_TRUE(log.has("cannot read")) << log.lines.front();
  const auto refused = memories.save(2, settingsAt(880.0));
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(memories.recall(2).has_value()) << "the memory as it was";
  EXPECT_EQ(dir.names(), std::vector<std::string>{"memories"}) << "no temporary file left";
  EXPECT_TRUE(log.has("*SAV 2 not kept"));
  ::unlink(blocker.c_str());
  ::rmdir(dir.file().c_str());
}

TEST(StateDirectory, WithoutADirectoryTheMemoriesLastWhileTheDaemonRuns) {
  Logged log;
  StateDirectory memories(std::nullopt, log.sink());
  ASSERT_TRUE(memories.save(5, settingsAt(440.0)).ok());
  EXPECT_TRUE(*memories.recall(5) == settingsAt(440.0));
  EXPECT_TRUE(log.has("no state directory"));
}

// *SAV over TCP, the daemon restarted on the same directory, *RCL: the generator gets back what
// it ran, in one report; an empty memory is refused and sends nothing.
TEST(StateDirectory, SaveRestartRecallOverTcp) {
  TemporaryDirectory dir;
  std::vector<std::uint8_t> saved;
  {
    DaemonRig rig({}, dir.path());
    const auto id = rig.plugGenerator();
    Client client(rig.port);
    ASSERT_TRUE(client.connected());
    awaitBinding(client);
    EXPECT_EQ(client.query("FREQ 1234.5;:FUNC SQU;:SOUR2:FREQ 20;:FREQ:MODE LIST;:LIST:FREQ 5,6;"
                           "*SAV 1;*OPC?"),
              "1");
    saved = rig.sim.writesTo(id).back();
  }
  DaemonRig rig({}, dir.path());
  const auto id = rig.plugGenerator();
  Client client(rig.port);
  ASSERT_TRUE(client.connected());
  awaitBinding(client);
  client.send("*RCL 2;*OPC?\n");  // an empty memory: the line ends at *RCL, unanswered
  EXPECT_EQ(client.query("SYST:ERR?"), "-222,\"Data out of range;memory 2 is empty\"");
  EXPECT_TRUE(rig.sim.writesTo(id).empty());
  EXPECT_EQ(client.query("*RCL 1;*OPC?"), "1");
  const auto writes = rig.sim.writesTo(id);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], saved) << "byte for byte what the generator ran";
  EXPECT_EQ(client.query("FREQ:MODE?;:LIST:FREQ?;:SOUR2:FREQ?"), "LIST;5.000,6.000;20.000");
  const auto log = rig.logLines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("1 of 10 hold settings") != std::string::npos;
  }));
}

}  // namespace
