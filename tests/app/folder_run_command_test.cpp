// `tesmer anonymize -r` works through a tree a folder at a time: the copies
// must be those of a run that loads the whole tree first (--whole-tree), for
// both profiles, and those of a run sharded by top-level folder over GNU
// parallel's workers when the basic profile is given one key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/dicom_file.h"
#include "tests/support/dicom_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string TesmerPath() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "tesmer").string();
}

fixture::ProgramRun Tesmer(const fixture::TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), TesmerPath());
  return fixture::RunProgram(std::move(args), dir.path());
}

fixture::SimpleFile Slice(const char* patient, const char* study, const char* series, const char* instance) {
  fixture::SimpleFile f;
  f.patientName = std::string(patient) + "^TEST";
  f.patientId = patient;
  f.studyUid = study;
  f.seriesUid = series;
  f.sopInstanceUid = instance;
  return f;
}

// Three patients in three top-level folders; patient B's study lies in two
// of them, patient A's files include one named by its UID without an
// extension and a deflated one; a text file is no candidate.
void WriteTree(const fixture::TempDir& dir) {
  using fixture::BuildSimpleFile;
  dir.Write("in/p1/study1/ser1/IM1", BuildSimpleFile(Slice("A", "1.9.1", "1.9.1.1", "1.9.1.1.1")));
  dir.Write("in/p1/study1/ser1/IM2", BuildSimpleFile(Slice("A", "1.9.1", "1.9.1.1", "1.9.1.1.2")));
  dir.Write("in/p1/study1/ser1/IM10", BuildSimpleFile(Slice("A", "1.9.1", "1.9.1.1", "1.9.1.1.10")));
  dir.Write("in/p1/study1/ser2/1.9.1.2.1", BuildSimpleFile(Slice("A", "1.9.1", "1.9.1.2", "1.9.1.2.1")));
  dir.Write("in/p1/study2/IM1.dcm", fixture::BuildDeflatedFile(Slice("A", "1.9.2", "1.9.2.1", "1.9.2.1.1")));
  dir.Write("in/p2/split/IM1", BuildSimpleFile(Slice("B", "1.9.3", "1.9.3.1", "1.9.3.1.1")));
  dir.Write("in/p2/split/IM2", BuildSimpleFile(Slice("B", "1.9.3", "1.9.3.1", "1.9.3.1.2")));
  dir.Write("in/p3/split/IM3", BuildSimpleFile(Slice("B", "1.9.3", "1.9.3.1", "1.9.3.1.3")));
  dir.Write("in/p3/other/IM1", BuildSimpleFile(Slice("C", "1.9.4", "1.9.4.1", "1.9.4.1.1")));
  const std::string text = "not an image, and longer than a preamble and its marker ........................."
                           "..................................................................";
  dir.Write("in/p3/notes.txt", std::vector<uint8_t>(text.begin(), text.end()));
}

// Every file under the folder by its path relative to it.
std::map<std::string, std::vector<uint8_t>> TreeBytes(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = fixture::ReadFileBytes(e.path().string());
  return files;
}

// The copies of a tree as text, one line per element, with every UID
// replaced by the number of its first appearance in the tree: two trees
// give the same text when their copies agree but for fresh UIDs, and their
// UIDs link the same files.
std::string MaskedTree(const std::string& root) {
  std::map<std::string, int> uidNumbers;
  std::ostringstream text;
  for (const auto& [path, bytes] : TreeBytes(root)) {
    DicomFile f;
    f.AnalyseBytes(u"/copy.dcm", bytes.data(), bytes.size());
    text << path << " status " << f.status << "\n";
    for (const DicomElement& e : f.elements) {
      std::string value;
      if (e.length > 0)
        value.assign(f.WalkedBytes().data + e.end - e.length, f.WalkedBytes().data + e.end);
      if (e.vr == vr::UI) {
        while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
        value = "uid#" + std::to_string(uidNumbers.emplace(value, static_cast<int>(uidNumbers.size())).first->second);
      }
      char tag[24];
      std::snprintf(tag, sizeof tag, "%d (%04X,%04X) ", e.depth, e.group, e.element);
      text << tag << value << "\n";
    }
  }
  return text.str();
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = fixture::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The lines of a report (one record a line, with the brackets of the
// array), without the commas between records, sorted, with the name of the
// run's output folder ("out-folders…" or "out-whole…") made one.
std::vector<std::string> SortedRecords(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == ',') line.pop_back();
    for (const std::string name : {"out-folders", "out-whole"})
      for (size_t at; (at = line.find(name)) != std::string::npos;) line.replace(at, name.size(), "out-");
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(FolderRun, BasicProfileCopiesAreThoseOfAWholeTreeRun) {
  fixture::TempDir dir;
  WriteTree(dir);
  dir.Write("key", {'k', 'e', 'y'});
  const std::vector<std::vector<std::string>> placements = {{"--out"}, {"--rename", "--out"}};
  for (const std::vector<std::string>& placement : placements) {
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> trees;
    for (const char* mode : {"folders", "whole"}) {
      std::vector<std::string> args{"anonymize", "-r", "--profile", "basic", "--key", "key", "--shift-dates"};
      if (std::string(mode) == "whole") args.push_back("--whole-tree");
      const std::string side = std::string(mode) + placement.front();
      for (const char* option : {"--report", "--map"}) {
        args.push_back(option);
        args.push_back(dir.Join(side + (option[2] == 'r' ? ".json" : ".csv")));
      }
      args.insert(args.end(), placement.begin(), placement.end());
      args.push_back(dir.Join(std::string("out-") + mode + placement.front()));
      args.push_back("in");
      const fixture::ProgramRun run = Tesmer(dir, args);
      EXPECT_EQ(run.exit, 0) << mode << "\n" << run.out << run.err;
      // Progress goes only to a terminal.
      EXPECT_EQ(run.err.find("files/s"), std::string::npos) << run.err;
      EXPECT_NE(run.out.find(": 9 written, 0 failed"), std::string::npos) << run.out;
      trees[mode] = TreeBytes(dir.Join(std::string("out-") + mode + placement.front()));
    }
    ASSERT_EQ(trees["folders"].size(), 9u) << placement.front();
    EXPECT_TRUE(trees["folders"] == trees["whole"]) << placement.front();
    // The map is the same; the report has the same records, in folder order
    // rather than in the order of the patients.
    EXPECT_EQ(ReadText(dir.Join("folders" + placement.front() + ".csv")),
              ReadText(dir.Join("whole" + placement.front() + ".csv")));
    EXPECT_EQ(SortedRecords(ReadText(dir.Join("folders" + placement.front() + ".json"))),
              SortedRecords(ReadText(dir.Join("whole" + placement.front() + ".json"))));
    EXPECT_EQ(SortedRecords(ReadText(dir.Join("folders" + placement.front() + ".json"))).size(), 11u);
  }
  // The split study stays one study: its copies in two folders share the
  // new Study Instance UID.
  auto study = [&](const std::string& path) {
    DicomFile f;
    f.Analyse(std::u16string(path.begin(), path.end()));
    std::u16string uid;
    f.ValueByKey(MakeTagKey(0x0020, 0x000D), uid);
    return uid;
  };
  EXPECT_EQ(study(dir.Join("out-folders--out/p2/split/IM1")), study(dir.Join("out-folders--out/p3/split/IM3")));
  EXPECT_NE(study(dir.Join("out-folders--out/p2/split/IM1")), study(dir.Join("out-folders--out/p3/other/IM1")));
}

TEST(FolderRun, FixedProfileCopiesAgreeWithAWholeTreeRunButForFreshUids) {
  fixture::TempDir dir;
  WriteTree(dir);
  // The fixed profile refuses the deflated file in both runs.
  for (const char* mode : {"folders", "whole"}) {
    std::vector<std::string> args{"anonymize", "-r", "--out", dir.Join(std::string("out-") + mode), "in"};
    if (std::string(mode) == "whole") args.insert(args.begin() + 2, "--whole-tree");
    const fixture::ProgramRun run = Tesmer(dir, args);
    EXPECT_EQ(run.exit, 1) << mode << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(": 8 written, 1 failed"), std::string::npos) << run.out;
  }
  const std::string folders = MaskedTree(dir.Join("out-folders")), whole = MaskedTree(dir.Join("out-whole"));
  EXPECT_EQ(folders, whole);
  EXPECT_NE(folders.find("p3/split/IM3 status"), std::string::npos) << folders;
  // Unmasked they differ: the UIDs are fresh in every run.
  EXPECT_FALSE(TreeBytes(dir.Join("out-folders")) == TreeBytes(dir.Join("out-whole")));
}

// On a terminal (script(1) gives the run one) the run tells files done,
// rate and time left on stderr, and nothing of it goes to stdout.
TEST(FolderRun, ProgressOnATerminalOnly) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "needs script(1) of util-linux";
  fixture::TempDir dir;
  WriteTree(dir);
  const std::string command = TesmerPath() + " anonymize -r --profile basic --out out in 2>progress";
  const fixture::ProgramRun run = fixture::RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, dir.path());
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("files/s"), std::string::npos) << run.out;
  const std::vector<uint8_t> progress = fixture::ReadFileBytes(dir.Join("progress"));
  const std::string text(progress.begin(), progress.end());
  // Redirected to a file, stderr is no terminal either.
  EXPECT_EQ(text.find("files/s"), std::string::npos) << text;
  const std::string onTerminal = TesmerPath() + " anonymize -r --profile basic --out out2 in >stdout";
  const fixture::ProgramRun shown = fixture::RunProgram({"/usr/bin/script", "-qec", onTerminal, "/dev/null"}, dir.path());
  ASSERT_EQ(shown.exit, 0) << shown.out;
  EXPECT_NE(shown.out.find("9/9 files, "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(" left"), std::string::npos) << shown.out;
  const std::vector<uint8_t> out = fixture::ReadFileBytes(dir.Join("stdout"));
  EXPECT_EQ(std::string(out.begin(), out.end()).find("files/s"), std::string::npos);
}

TEST(FolderRun, ParallelWorkersShardingByFolderGiveTheCopiesOfOneProcess) {
  if (!fs::exists("/usr/bin/parallel")) GTEST_SKIP() << "needs GNU parallel (tools/install-deps.sh installs it)";
  fixture::TempDir dir;
  WriteTree(dir);
  dir.Write("key", {'k', 'e', 'y'});
  const fixture::ProgramRun single = Tesmer(
      dir, {"anonymize", "-r", "--profile", "basic", "--key", "key", "--shift-dates", "--out", "single", "in"});
  ASSERT_EQ(single.exit, 0) << single.out << single.err;
  // One job per top-level folder, four at a time; each writes its folder's
  // tree under sharded/<folder name>, as the one process writes it under
  // single/<folder name>.
  std::vector<std::string> args{"/usr/bin/parallel", "--will-cite", "-j4", TesmerPath(), "anonymize", "-r",
                                "--profile", "basic", "--key", "key", "--shift-dates", "--out", "sharded/{/}", "{}",
                                ":::"};
  for (const char* folder : {"in/p1", "in/p2", "in/p3"}) args.push_back(folder);
  const fixture::ProgramRun sharded = fixture::RunProgram(args, dir.path());
  ASSERT_EQ(sharded.exit, 0) << sharded.out << sharded.err;
  const auto one = TreeBytes(dir.Join("single")), many = TreeBytes(dir.Join("sharded"));
  EXPECT_EQ(one.size(), 9u);
  EXPECT_TRUE(one == many);
}

}  // namespace
