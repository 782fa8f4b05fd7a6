// `tesmer anonymize -r --out` over whole trees: the time and the peak
// resident memory of the run a folder at a time against the run that loads
// the whole tree first (--whole-tree) and against `cp -r`, for trees of
// growing size, so that a flat peak shows as one figure for every size.
//
//   folder_run_bench [--dir DIR] [--per N] [--side S] [--keep] FOLDERS...
//
// Each tree has FOLDERS series folders (default 100 and 400) of N files
// (default 100) of S x S 16-bit pixels (default 128: about 33 KB a file),
// laid out as a hospital export is: patient/study/series/IM00001, four
// series per study, one study per patient. Every run writes into a folder
// of its own that did not exist before; the trees are read into the page
// cache before the runs. Figures: wall-clock seconds, CPU seconds (user +
// system) and the child's peak resident memory (ru_maxrss).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dicom_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Usage {
  bool ok = false;
  double seconds = 0, cpu = 0;
  long peakKiB = 0;
};

Usage Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1 /* O_WRONLY */, 0);
  Usage u;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return u;
  int status = 0;
  struct rusage r {};
  if (wait4(pid, &status, 0, &r) != pid) return u;
  u.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  u.cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
          static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  u.peakKiB = r.ru_maxrss;
  u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return u;
}

std::vector<uint8_t> Slice(int patient, int series, int instance, int side) {
  const std::string studyUid = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(patient);
  const std::string seriesUid = studyUid + "." + std::to_string(series);
  const std::string uid = seriesUid + "." + std::to_string(instance);
  char name[32], id[32];
  std::snprintf(name, sizeof name, "PATIENT^%05d", patient);
  std::snprintf(id, sizeof id, "PID%05d", patient);
  fixture::DicomBuilder b(fixture::Encoding::ExplicitLittle);
  b.Preamble().Meta(fixture::kExplicitLittle, fixture::kCtImageStorage, uid);
  fixture::CtImageIdentity(b, uid)
      .Text(0x0008, 0x0020, "DA", "20240102")
      .Text(0x0008, 0x0060, "CS", "CT")
      .Text(0x0008, 0x0080, "LO", "GENERAL HOSPITAL")
      .Text(0x0008, 0x103E, "LO", "CT HEAD 5mm")
      .Text(0x0010, 0x0010, "PN", name)
      .Text(0x0010, 0x0020, "LO", id)
      .Uid(0x0020, 0x000D, studyUid)
      .Uid(0x0020, 0x000E, seriesUid)
      .Text(0x0020, 0x0013, "IS", std::to_string(instance));
  fixture::MonochromePixelModule(b, static_cast<uint16_t>(side), static_cast<uint16_t>(side));
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 2);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + instance) & 0xFF);
  b.Element(0x7FE0, 0x0010, "OW", pixels);
  return b.Bytes();
}

void MakeTree(const std::string& root, int folders, int per, int side) {
  for (int f = 0; f < folders; ++f) {
    const int patient = f / 4 + 1, series = f % 4 + 1;
    char folder[96];
    std::snprintf(folder, sizeof folder, "/P%05d/ST001/SE%03d", patient, series);
    fs::create_directories(root + folder);
    for (int i = 1; i <= per; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "/IM%05d", i);
      const std::vector<uint8_t> bytes = Slice(patient, series, i, side);
      std::FILE* out = std::fopen((root + folder + file).c_str(), "wb");
      if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write under %s\n", root.c_str());
        std::exit(1);
      }
    }
  }
}

void Print(const char* tree, const char* tool, const Usage& u) {
  std::printf("| %s | %s | %s%.2f s | %.2f s | %.0f MiB |\n", tree, tool, u.ok ? "" : "(failed) ", u.seconds, u.cpu,
              static_cast<double>(u.peakKiB) / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int per = 100, side = 128;
  bool keep = false;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) root = argv[++i];
    else if (std::strcmp(argv[i], "--per") == 0 && i + 1 < argc) per = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc) side = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100, 400};
  const bool ownRoot = root.empty();
  if (ownRoot) {
    char pattern[] = "/tmp/tesmer-folder-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    root = pattern;
  }
  const std::string tesmer =
      (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "tesmer").string();
  std::printf("| tree | tool | time | CPU | peak memory |\n|---|---|---|---|---|\n");
  int run = 0;
  for (int folders : sizes) {
    const std::string tree = root + "/tree-" + std::to_string(folders);
    std::fprintf(stderr, "generating %d folders of %d files under %s\n", folders, per, tree.c_str());
    MakeTree(tree, folders, per, side);
    Run({"cat", "/dev/null"});
    Run({"sh", "-c", "find \"$0\" -type f -exec cat {} + > /dev/null", tree});  // into the page cache
    const std::string label = std::to_string(folders * per) + " files in " + std::to_string(folders) + " folders";
    auto out = [&](const char* tool) { return root + "/" + tool + "-" + std::to_string(++run); };
    Print(label.c_str(), "`cp -r`", Run({"cp", "-r", tree, out("copy")}));
    Print(label.c_str(), "`anonymize -r --profile basic --out`",
          Run({tesmer, "anonymize", "-r", "--profile", "basic", "--out", out("basic"), tree}));
    Print(label.c_str(), "`anonymize -r --whole-tree --profile basic --out`",
          Run({tesmer, "anonymize", "-r", "--whole-tree", "--profile", "basic", "--out", out("whole"), tree}));
    Print(label.c_str(), "`anonymize -r --out` (fixed profile)", Run({tesmer, "anonymize", "-r", "--out", out("fixed"), tree}));
  }
  std::error_code ec;
  if (keep) std::fprintf(stderr, "trees and outputs kept under %s\n", root.c_str());
  else if (ownRoot) fs::remove_all(root, ec);
  return 0;
}
