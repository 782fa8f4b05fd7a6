// tesmer anonymize [--profile fixed|basic] [OPTIONS] PATH…: loads the paths
// as a drop onto the window would (files at once, folders by their candidate
// files on the loader thread), de-identifies the whole collection with the
// window's fixed profile or the basic confidentiality profile, and reports
// every input that was not loaded and every file that was not written, then
// a summary. With -r the tree is worked through a folder at a time: each
// folder's files are loaded, written and released before the next, in one
// collection that keeps its patients, studies and series (and so the
// replacement UIDs they share), so that memory stays flat however large the
// tree and the copies are those of a run over the whole tree (--whole-tree
// makes that run). Exit status: 0 everything loaded and written, 1 anything
// not loaded or not written (or nothing to write), 2 bad arguments.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/value_text.h"
#include "anonymize/anonymize.h"
#include "anonymize/confidentiality.h"
#include "app/cli/commands.h"
#include "app/cli/drop_loading.h"
#include "app/cli/json_text.h"
#include "collection/collection.h"
#include "intake/file_system.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

namespace {

int Usage() {
  std::fputs(
      "usage: tesmer anonymize [-r] [--profile fixed|basic] [--out DIR] [--rename] [OPTIONS] PATH...\n"
      "  writes a de-identified copy of every DICOM file given, and of the DICOM files directly\n"
      "  inside every folder given, into a sibling folder named <folder>__Anony, or under DIR\n"
      "  -r                   also every folder below the folders given, taking files by their content,\n"
      "                       a folder at a time (progress on stderr when it is a terminal)\n"
      "  --whole-tree         with -r: load the whole tree before writing, as the window does\n"
      "  --profile fixed      the window's fixed profile (the default)\n"
      "  --profile basic      the DICOM basic application level confidentiality profile\n"
      "  --out DIR            one tree: each copy at DIR/<its path relative to its PATH>\n"
      "  --rename             opaque names under DIR: P0001/ST001/SE001/IM00001.dcm (needs --out)\n"
      "basic profile only:\n"
      "  --key FILE           the secret of the UID mapping and date shift (else a fresh random one)\n"
      "  --retain-uids --retain-dates --shift-dates --retain-device --retain-institution\n"
      "  --retain-patient-chars --clean-descriptors --retain-safe-private\n"
      "                       the profile's options (--retain-safe-private keeps no private element\n"
      "                       yet: there is no list of safe private attributes)\n"
      "  --refuse-burned-in   skip files that may carry text burned into their pixels\n"
      "  --report FILE.json   one record per source: output, status, counts, warnings, failures\n"
      "  --map FILE.csv       the original and new UIDs (it links the copies back to the patients)\n",
      stderr);
  return 2;
}

struct Flag {
  const char* name;
  int32_t option;
};

constexpr Flag kOptionFlags[] = {
    {"--retain-uids", OptionRetainUids},
    {"--retain-dates", OptionRetainDates},
    {"--shift-dates", OptionShiftDates},
    {"--retain-device", OptionRetainDevice},
    {"--retain-institution", OptionRetainInstitution},
    {"--retain-patient-chars", OptionRetainPatientChars},
    {"--clean-descriptors", OptionCleanDescriptors},
    {"--retain-safe-private", OptionRetainSafePrivate},
};

struct Arguments {
  bool basic = false;
  bool basicOnly = false;  // an option of the basic profile was given
  OutputPlan plan;
  BasicOptions options;
  std::string keyFile;
  std::u16string reportFile, mapFile;  // absolute, as drop paths are
  std::vector<std::u16string> paths;
  bool recursive = false;
  bool wholeTree = false;
};

bool ReadArguments(int argc, char** argv, Arguments& args) {
  std::vector<char*> rest;
  int i = 0;
  auto value = [&](const char*& out) {
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
    out = argv[++i];
    return true;
  };
  for (; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = nullptr;
    if (std::strcmp(a, "--") == 0) break;
    if (std::strcmp(a, "--profile") == 0) {
      if (!value(v)) return false;
      if (std::strcmp(v, "basic") == 0) args.basic = true;
      else if (std::strcmp(v, "fixed") != 0) return false;
    } else if (std::strcmp(a, "--out") == 0) {
      if (!value(v)) return false;
      args.plan.root = DropPathOf(v);
      while (args.plan.root.size() > 1 && args.plan.root.back() == u'/') args.plan.root.pop_back();
    } else if (std::strcmp(a, "--whole-tree") == 0) {
      args.wholeTree = true;
    } else if (std::strcmp(a, "--rename") == 0) {
      args.plan.rename = true;
    } else if (std::strcmp(a, "--refuse-burned-in") == 0) {
      args.options.refuseBurnedIn = args.basicOnly = true;
    } else if (std::strcmp(a, "--key") == 0 || std::strcmp(a, "--report") == 0 || std::strcmp(a, "--map") == 0) {
      if (!value(v)) return false;
      if (a[2] == 'k') args.keyFile = v;
      else (a[2] == 'r' ? args.reportFile : args.mapFile) = DropPathOf(v);
      args.basicOnly = true;
    } else {
      bool known = false;
      for (const Flag& flag : kOptionFlags) {
        if (std::strcmp(a, flag.name) == 0) {
          args.options.option[flag.option] = known = args.basicOnly = true;
        }
      }
      if (!known) rest.push_back(argv[i]);
    }
  }
  for (; i < argc; ++i) rest.push_back(argv[i]);
  if (!ReadDropPaths("anonymize", static_cast<int>(rest.size()), rest.data(), args.paths, &args.recursive))
    return false;
  if (args.basicOnly && !args.basic) {
    std::fputs("tesmer anonymize: these options belong to --profile basic\n", stderr);
    return false;
  }
  if (args.wholeTree && !args.recursive) {
    std::fputs("tesmer anonymize: --whole-tree belongs to -r\n", stderr);
    return false;
  }
  if (args.plan.rename && args.plan.root.empty()) {
    std::fputs("tesmer anonymize: --rename needs --out DIR\n", stderr);
    return false;
  }
  if (args.options.option[OptionRetainDates] && args.options.option[OptionShiftDates]) {
    std::fputs("tesmer anonymize: --retain-dates and --shift-dates exclude each other\n", stderr);
    return false;
  }
  args.plan.inputs = args.paths;
  return true;
}

bool ReadKey(const std::string& file, std::string& key) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) key.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok && !key.empty();
}

void PrintFailures(const AnonymizeResult& result) {
  for (const FileFailure& failure : result.failures) {
    std::fputs("failed: ", stdout);
    PutPath(stdout, failure.path);
    if (!failure.outputPath.empty()) {
      std::fputs(" -> ", stdout);
      PutPath(stdout, failure.outputPath);
    }
    std::fprintf(stdout, ": %s\n", FailureDescription(failure).c_str());
  }
}

void AppendCount(std::string& out, const char* name, int32_t n) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(n);
}

bool WriteText(const std::u16string& file, const std::string& text) {
  ByteBuffer<uint8_t> bytes;
  if (!bytes.Append(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()))) return false;
  return SaveBuffer(bytes, file);
}

std::string ReportJson(const BasicRunResult& run) {
  std::string out = "[\n";
  for (size_t i = 0; i < run.records.size(); ++i) {
    const BasicSourceRecord& r = run.records[i];
    out += "{\"path\":";
    AppendJsonString(out, r.path);
    out += ",\"output\":";
    AppendJsonString(out, r.outputPath);
    out += ",\"status\":";
    AppendJsonUtf8(out, r.outcome == AnonymizeFailure::None ? "written" : "failed");
    out += ",\"counts\":{\"kept\":" + std::to_string(r.report.kept);
    AppendCount(out, "removed", r.report.removed);
    AppendCount(out, "emptied", r.report.emptied);
    AppendCount(out, "dummies", r.report.dummies);
    AppendCount(out, "uidsMapped", r.report.uidsMapped);
    AppendCount(out, "datesShifted", r.report.datesShifted);
    AppendCount(out, "privateRemoved", r.report.privateRemoved);
    out += "},\"warnings\":[";
    for (size_t w = 0; w < r.report.warnings.size(); ++w) {
      if (w > 0) out += ',';
      AppendJsonUtf8(out, r.report.warnings[w].c_str());
    }
    out += "],\"failures\":[";
    if (r.outcome != AnonymizeFailure::None) AppendJsonUtf8(out, AnonymizeFailureText(r.outcome));
    out += "]}";
    out += i + 1 < run.records.size() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

std::string MapCsv(const UidMapper& uids) {
  std::string out = "original,new\n";
  for (const auto& [original, mapped] : uids.Mappings()) {
    // UIDs are digits and dots; anything else is quoted.
    if (original.find_first_not_of("0123456789.") != std::string::npos) {
      out += '"';
      for (char c : original) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += original;
    }
    out += ',' + mapped + '\n';
  }
  return out;
}

// The sources of a run a folder at a time, in the order a load of the whole
// tree takes them: the PATHs that are files first (a drop loads them at
// once), then, for each folder PATH, its tree's files folder by folder.
// PATHs that name nothing go to `notLoaded`.
std::vector<std::vector<std::u16string>> FolderBatches(const std::vector<std::u16string>& paths,
                                                       std::vector<NotLoaded>& notLoaded) {
  std::vector<std::vector<std::u16string>> batches(1);
  for (const std::u16string& path : paths) {
    if (plat::GetFileAttributesW(path) == plat::INVALID_FILE_ATTRIBUTES) {
      notLoaded.push_back({path, "no such file or folder"});
    } else if (!IsDirectory(path)) {
      batches.front().push_back(path);
    }
  }
  for (const std::u16string& path : paths) {
    std::vector<std::u16string> candidates;
    if (!IsDirectory(path) || ListFolderTree(path, candidates) < 0) continue;
    std::u16string folder;
    for (std::u16string& candidate : candidates) {
      const std::u16string own = FolderOfPath(candidate);
      if (batches.back().empty() || own != folder) {
        if (!batches.back().empty()) batches.emplace_back();
        folder = own;
      }
      batches.back().push_back(std::move(candidate));
    }
  }
  if (batches.back().empty()) batches.pop_back();
  return batches;
}

// Files done, rate and time left on one line of a terminal's stderr,
// redrawn at most a few times a second; nothing when stderr is no terminal.
class Progress {
 public:
  explicit Progress(int64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  void Add(int64_t files) {
    done_ += files;
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done_ < total_ && now - drawn_ < std::chrono::milliseconds(250)) return;
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    const long left = rate > 0 ? static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5) : 0;
    std::fprintf(stderr, "\r%lld/%lld files, %.0f files/s, %ld:%02ld left  ", static_cast<long long>(done_),
                 static_cast<long long>(total_), rate, left / 60, left % 60);
    std::fflush(stderr);
  }
  ~Progress() {
    if (shown_ && done_ > 0) std::fputs("\n", stderr);
  }

 private:
  int64_t total_, done_ = 0;
  bool shown_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), drawn_{};
};

void Merge(AnonymizeResult& into, AnonymizeResult&& part) {
  into.shownFiles += part.shownFiles;
  into.written += part.written;
  into.failed += part.failed;
  for (FileFailure& failure : part.failures) into.failures.push_back(std::move(failure));
}

void PrintWarnings(const BasicRunResult& run) {
  for (const BasicSourceRecord& record : run.records) {
    for (const std::string& warning : record.report.warnings) {
      std::fputs("warning: ", stdout);
      PutPath(stdout, record.path);
      std::fprintf(stdout, ": %s\n", warning.c_str());
    }
  }
}

// The run of -r: every folder of the tree loaded, written and released in
// turn. `basic` is the basic profile's result, `fixed` the fixed profile's.
// What grows with the tree is kept only when asked for: the records of the
// sources for --report and the UID mappings for --map; warnings are printed
// folder by folder.
void RunFolderAtATime(Arguments& args, UidMapper* uids, BasicRunResult& basic, AnonymizeResult& fixed,
                      std::vector<NotLoaded>& notLoaded) {
  const std::vector<std::vector<std::u16string>> batches = FolderBatches(args.paths, notLoaded);
  FolderRun folderRun;
  int64_t total = 0;
  for (const std::vector<std::u16string>& batch : batches) {
    for (const std::u16string& path : batch) folderRun.AddSource(path);
    total += static_cast<int64_t>(batch.size());
  }
  args.plan.folderRun = &folderRun;
  StudyCollection collection;
  Progress progress(total);
  for (const std::vector<std::u16string>& batch : batches) {
    for (const std::u16string& path : batch)
      if (!collection.LoadFile(path)) notLoaded.push_back({path, "not a readable DICOM file"});
    while (collection.TakeAllPendingFiles() != 0) {
    }
    if (uids != nullptr) {
      BasicRunResult part = AnonymizeCollectionBasic(collection, args.options, *uids, args.plan);
      Merge(basic.summary, std::move(part.summary));
      PrintWarnings(part);
      if (!args.reportFile.empty())
        for (BasicSourceRecord& record : part.records) basic.records.push_back(std::move(record));
      if (args.mapFile.empty()) uids->ForgetMappings();
    } else {
      Merge(fixed, AnonymizeCollectionPlanned(collection, args.plan));
    }
    collection.ReleaseFiles();
    progress.Add(static_cast<int64_t>(batch.size()));
  }
  args.plan.folderRun = nullptr;
}

void PrintSummary(const AnonymizeResult& result, size_t notLoaded) {
  const std::string completion = plat::Utf16ToUtf8(CompletionText(result));
  std::fprintf(stdout, "%s: %d written, %d failed", completion.c_str(), result.written, result.failed);
  if (notLoaded != 0) std::fprintf(stdout, ", %d not loaded", static_cast<int>(notLoaded));
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int RunAnonymizeCommand(int argc, char** argv) {
  Arguments args;
  if (!ReadArguments(argc, argv, args)) return Usage();
  std::string key;
  if (!args.keyFile.empty() && !ReadKey(args.keyFile, key)) {
    std::fprintf(stderr, "tesmer anonymize: cannot read the key file %s\n", args.keyFile.c_str());
    return 2;
  }
  if (args.options.option[OptionRetainSafePrivate])
    std::fputs("note: --retain-safe-private keeps no private element: there is no list of safe private "
               "attributes yet\n",
               stderr);

  StudyCollection collection;
  std::vector<NotLoaded> notLoaded;
  BasicRunResult run;
  AnonymizeResult result;
  UidMapper uids(key.empty() ? UidMapper::RandomKey() : key);
  if (args.recursive && !args.wholeTree) {
    RunFolderAtATime(args, args.basic ? &uids : nullptr, run, result, notLoaded);
  } else {
    collection.includeSubfolders = args.recursive;
    DropLeftOut leftOut;
    notLoaded = LoadPathsAsDrop(collection, args.paths, &leftOut);
    if (leftOut.subfoldersWithFiles > 0)
      std::fprintf(stdout, "skipped: %d subfolders holding files (-r loads them)\n", leftOut.subfoldersWithFiles);
    if (args.basic) {
      run = AnonymizeCollectionBasic(collection, args.options, uids, args.plan);
    } else {
      result = AnonymizeCollectionPlanned(collection, args.plan);
    }
  }
  for (const NotLoaded& input : notLoaded) {
    std::fputs("not loaded: ", stdout);
    PutPath(stdout, input.path);
    std::fprintf(stdout, ": %s\n", input.reason);
  }

  bool sideFileFailed = false;  // the report or the map
  if (args.basic) {
    result = run.summary;
    if (!args.recursive || args.wholeTree) PrintWarnings(run);
    if (!args.reportFile.empty() && !WriteText(args.reportFile, ReportJson(run))) {
      std::fputs("tesmer anonymize: cannot write the report ", stderr);
      PutPath(stderr, args.reportFile);
      std::fputs("\n", stderr);
      sideFileFailed = true;
    }
    if (!args.mapFile.empty() && !WriteText(args.mapFile, MapCsv(uids))) {
      std::fputs("tesmer anonymize: cannot write the map ", stderr);
      PutPath(stderr, args.mapFile);
      std::fputs("\n", stderr);
      sideFileFailed = true;
    }
  }
  PrintFailures(result);
  if (result.shownFiles == 0) {
    std::fputs("nothing to de-identify: no DICOM files were loaded\n", stdout);
    return 1;
  }
  PrintSummary(result, notLoaded.size());
  return result.failed == 0 && notLoaded.empty() && !sideFileFailed ? 0 : 1;
}
