// tesmer audit [--json] [--against SOURCE_PATH [--map FILE.csv]] PATH…:
// reads every file under the paths and lists what in each may still identify
// a person. With --against, each copy is also searched for the values of its
// source: the file at the same place relative to SOURCE_PATH, or, with the
// map a run of `anonymize --map` wrote, the source whose SOP Instance UID
// the map gives for the copy's (the only link left to copies renamed with
// --rename). Exit status: 0 nothing found, 1 anything found, 2 bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <system_error>
#include <vector>

#include "analysis/dicom_file.h"
#include "analysis/value_text.h"
#include "anonymize/confidentiality.h"
#include "app/cli/commands.h"
#include "app/cli/drop_loading.h"
#include "app/cli/json_text.h"
#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fputs("usage: tesmer audit [--json] [--against SOURCE_PATH [--map FILE.csv]] PATH...\n"
             "  lists what in the DICOM files under the paths may still identify a person;\n"
             "  exit 0 when nothing is found, 1 when anything is\n"
             "  --against SOURCE_PATH  also looks in each copy for the values of its source: the file\n"
             "                         at the same place under SOURCE_PATH\n"
             "  --map FILE.csv         pairs each copy with the source under SOURCE_PATH whose SOP\n"
             "                         Instance UID the map (of `anonymize --map`) gives for the\n"
             "                         copy's, whatever their names (copies made with --rename)\n",
             stderr);
  return 2;
}

// One file to audit and the source it is compared with (empty: none).
struct AuditTarget {
  std::u16string copy;
  std::u16string source;
};

void Collect(const std::u16string& input, const std::u16string& against, std::vector<AuditTarget>& targets) {
  const fs::path root(plat::PathToNative(input));
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    std::u16string source;
    if (!against.empty()) {
      source = fs::is_directory(fs::path(plat::PathToNative(against)), error)
                   ? against + u"/" + plat::PathFromNative(root.filename().string())
                   : against;
    }
    targets.push_back({input, source});
    return;
  }
  std::vector<AuditTarget> found;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string relative = fs::relative(it->path(), root, error).string();
    found.push_back({plat::PathFromNative(it->path().string()),
                     against.empty() ? std::u16string() : against + u"/" + plat::PathFromNative(relative)});
  }
  std::sort(found.begin(), found.end(), [](const AuditTarget& a, const AuditTarget& b) { return a.copy < b.copy; });
  targets.insert(targets.end(), found.begin(), found.end());
}

// The original UID of every new one, from the CSV that `anonymize --map`
// writes ("original,new", originals quoted when they are not digits and
// dots). False when the file cannot be read or has no such header.
bool ReadUidMap(const std::u16string& file, std::unordered_map<std::string, std::string>& originalOf) {
  std::ifstream in(plat::PathToNative(file));
  std::string line;
  if (!in || !std::getline(in, line) || line != "original,new") return false;
  while (std::getline(in, line)) {
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string original = line.substr(0, comma);
    if (original.size() >= 2 && original.front() == '"' && original.back() == '"') {
      std::string unquoted;
      for (size_t k = 1; k + 1 < original.size(); ++k) {
        unquoted += original[k];
        if (original[k] == '"' && original[k + 1] == '"') ++k;
      }
      original = unquoted;
    }
    originalOf[line.substr(comma + 1)] = original;
  }
  return true;
}

// Every readable file under the source path by its SOP Instance UID (the
// first of several with one UID).
std::unordered_map<std::string, std::u16string> SourcesByInstance(const std::u16string& against) {
  std::unordered_map<std::string, std::u16string> sources;
  std::vector<AuditTarget> files;
  Collect(against, std::u16string(), files);
  for (const AuditTarget& file : files) {
    DicomFile source;
    source.Analyse(file.copy);
    if (source.status < 1) continue;
    const std::string uid = SopInstanceUidOf(source);
    if (!uid.empty()) sources.emplace(uid, file.copy);
  }
  return sources;
}

std::u16string FindingText(const std::string& bytes) {
  return CodePageText(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

}  // namespace

int RunAuditCommand(int argc, char** argv) {
  bool json = false;
  std::u16string against, mapFile;
  std::vector<char*> rest;
  int i = 0;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--against") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage();
      against = DropPathOf(argv[++i]);
    } else if (std::strcmp(argv[i], "--map") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage();
      mapFile = DropPathOf(argv[++i]);
    } else if (std::strcmp(argv[i], "--") == 0) {
      break;
    } else {
      rest.push_back(argv[i]);
    }
  }
  for (; i < argc; ++i) rest.push_back(argv[i]);
  std::vector<std::u16string> paths;
  if (!ReadDropPaths("audit", static_cast<int>(rest.size()), rest.data(), paths)) return Usage();
  std::error_code error;
  for (const std::u16string& path : paths) {
    if (!fs::exists(fs::path(plat::PathToNative(path)), error)) {
      std::fputs("tesmer audit: no such file or folder: ", stderr);
      PutPath(stderr, path);
      std::fputs("\n", stderr);
      return 2;
    }
  }
  if (!against.empty() && !fs::exists(fs::path(plat::PathToNative(against)), error)) {
    std::fputs("tesmer audit: no such source: ", stderr);
    PutPath(stderr, against);
    std::fputs("\n", stderr);
    return 2;
  }

  if (!mapFile.empty() && against.empty()) {
    std::fputs("tesmer audit: --map pairs copies with sources: it needs --against\n", stderr);
    return Usage();
  }
  std::unordered_map<std::string, std::string> originalOf;
  if (!mapFile.empty() && !ReadUidMap(mapFile, originalOf)) {
    std::fputs("tesmer audit: not a UID map of tesmer anonymize --map: ", stderr);
    PutPath(stderr, mapFile);
    std::fputs("\n", stderr);
    return 2;
  }
  const bool byInstance = !mapFile.empty();
  std::unordered_map<std::string, std::u16string> sourceOf;
  if (byInstance) sourceOf = SourcesByInstance(against);

  std::vector<AuditTarget> targets;
  for (const std::u16string& path : paths) Collect(path, byInstance ? std::u16string() : against, targets);

  int32_t filesWithFindings = 0, audited = 0;
  for (const AuditTarget& target : targets) {
    DicomFile copy;
    copy.Analyse(target.copy);
    if (copy.status < 1) continue;  // not a DICOM file
    ++audited;
    std::u16string sourcePath = target.source;
    if (byInstance) {
      // The copy's UID is the new one of its source, or the source's own
      // when the UIDs were retained.
      const std::string uid = SopInstanceUidOf(copy);
      const auto original = originalOf.find(uid);
      const auto found = sourceOf.find(original != originalOf.end() ? original->second : uid);
      if (found != sourceOf.end()) {
        sourcePath = found->second;
      } else {
        std::fputs("note: no source with the SOP Instance UID the map gives for ", stderr);
        PutPath(stderr, target.copy);
        std::fputs("\n", stderr);
      }
    }
    DicomFile source;
    const DicomFile* sourceFile = nullptr;
    if (!sourcePath.empty()) {
      source.Analyse(sourcePath);
      if (source.status >= 1) {
        sourceFile = &source;
      } else {
        std::fputs("note: no readable source for ", stderr);
        PutPath(stderr, target.copy);
        std::fputs("\n", stderr);
      }
    }
    const AuditReport report = AuditFile(copy, sourceFile);
    if (!report.findings.empty()) ++filesWithFindings;
    if (json) {
      std::string out = "{\"path\":";
      AppendJsonString(out, report.path);
      out += ",\"findings\":[";
      for (size_t f = 0; f < report.findings.size(); ++f) {
        const AuditFinding& finding = report.findings[f];
        if (f > 0) out += ',';
        out += "{\"place\":";
        AppendJsonUtf8(out, finding.path.c_str());
        out += ",\"kind\":";
        AppendJsonUtf8(out, finding.kind.c_str());
        out += ",\"detail\":";
        AppendJsonString(out, FindingText(finding.detail));
        out += '}';
      }
      out += "]}\n";
      std::fputs(out.c_str(), stdout);
    } else {
      for (const AuditFinding& finding : report.findings) {
        PutPath(stdout, report.path);
        std::fprintf(stdout, ": %s %s: ", finding.kind.c_str(), finding.path.c_str());
        PutEscaped(stdout, plat::Utf16ToUtf8(FindingText(finding.detail)));
        std::fputs("\n", stdout);
      }
    }
  }
  if (!json)
    std::fprintf(stdout, "audited %d files: %d may still identify a person\n", audited, filesWithFindings);
  std::fflush(stdout);
  return filesWithFindings == 0 ? 0 : 1;
}
