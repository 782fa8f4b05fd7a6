// The basic profile on files from elsewhere, judged by other programs: the
// test files and character-set files that Debian's python3-pydicom ships
// (copied into a temporary folder for the run, never into the project).
// Every copy must read without error in DCMTK's dcmdump and in pydicom,
// dicom3tools' dciodvfy must report no error the source did not already
// have, and `tesmer audit --against` must find nothing in them but the
// burned-in notices the profile gives on purpose (pixels are not cleaned).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dicom_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const kPydicomData = "/usr/lib/python3/dist-packages/pydicom/data";
const char* const kUnordered = "Error - Tags out of order";

std::string TesmerPath() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "tesmer").string();
}

// The error lines of dciodvfy for a file, without the values and UIDs they
// quote (which de-identification changes).
std::string WithoutUids(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.')) ++j;
    if (j > i) {
      out += '#';
      i = j;
    } else {
      out += line[i++];
    }
  }
  return out;
}

std::set<std::string> IodErrors(const std::string& path) {
  const fixture::ProgramRun run = fixture::RunProgram({"/usr/bin/dciodvfy", path});
  std::set<std::string> errors;
  std::istringstream lines(run.out + run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Error", 0) != 0) continue;
    const size_t value = line.find(" = ");
    if (value != std::string::npos) line.resize(value);
    errors.insert(WithoutUids(line));
  }
  return errors;
}

class BasicProfileOnPydicomFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(BasicProfileOnPydicomFiles, CopiesPassEveryChecker) {
  const fs::path sourceFolder = fs::path(kPydicomData) / GetParam();
  if (!fs::is_directory(sourceFolder) || !fs::exists("/usr/bin/dcmdump") || !fs::exists("/usr/bin/dciodvfy"))
    GTEST_SKIP() << "needs python3-pydicom, dcmtk and dicom3tools";
  fixture::TempDir dir;
  fs::create_directories(dir.Join("src"));
  for (const fs::directory_entry& e : fs::directory_iterator(sourceFolder))
    if (e.is_regular_file() && e.path().extension() == ".dcm")
      fs::copy_file(e.path(), fs::path(dir.Join("src")) / e.path().filename());

  const fixture::ProgramRun run =
      fixture::RunProgram({TesmerPath(), "anonymize", "--profile", "basic", "--out", "out", "src"}, dir.path());
  // Some of the files are broken on purpose (truncated, cut short): they
  // fail with a reason; everything else is written.
  ASSERT_TRUE(run.exit == 0 || run.exit == 1) << run.out << run.err;
  std::vector<std::string> copies;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.Join("out"))) copies.push_back(e.path().string());
  std::sort(copies.begin(), copies.end());
  ASSERT_GE(copies.size(), 15u) << run.out;

  std::string pydicomScript =
      "import sys, pydicom\n"
      "bad = 0\n"
      "for p in sys.argv[1:]:\n"
      "    try:\n"
      "        ds = pydicom.dcmread(p)\n"
      "        for _ in ds.iterall(): pass\n"
      "    except Exception as e:\n"
      "        bad += 1; print(p, e)\n"
      "sys.exit(1 if bad else 0)\n";
  std::vector<std::string> pydicom{"/usr/bin/python3", "-W", "ignore", "-c", pydicomScript};
  for (const std::string& copy : copies) {
    const fixture::ProgramRun dump = fixture::RunProgram({"/usr/bin/dcmdump", "-q", copy});
    EXPECT_EQ(dump.exit, 0) << copy << "\n" << dump.err;
    pydicom.push_back(copy);
    const std::string source = dir.Join("src/" + fs::path(copy).filename().string());
    std::set<std::string> before = IodErrors(source);
    const std::set<std::string> after = IodErrors(copy);
    // dciodvfy cannot read a deflated data set: the source is judged as
    // DCMTK inflates it (explicit VR little endian, as the copy is written).
    if (before.count("Error - Dicom dataset read failed") != 0) {
      const std::string inflated = dir.Join("inflated-" + fs::path(copy).filename().string());
      if (fixture::RunProgram({"/usr/bin/dcmconv", "+te", source, inflated}).exit == 0) before = IodErrors(inflated);
    }
    // A source whose tags are out of order stops dciodvfy at once: then only
    // the copy's order can be held against it.
    const bool sourceUnchecked = std::any_of(before.begin(), before.end(), [](const std::string& e) {
      return e.rfind(kUnordered, 0) == 0;
    });
    for (const std::string& error : after) {
      if (sourceUnchecked) {
        EXPECT_NE(error.rfind(kUnordered, 0), 0u) << copy;
      } else {
        EXPECT_EQ(before.count(error), 1u) << copy << ": " << error;
      }
    }
  }
  const fixture::ProgramRun read = fixture::RunProgram(pydicom);
  EXPECT_EQ(read.exit, 0) << read.out << read.err;

  const fixture::ProgramRun audit =
      fixture::RunProgram({TesmerPath(), "audit", "--json", "--against", "src", "out"}, dir.path());
  std::istringstream lines(audit.out);
  for (std::string line; std::getline(lines, line);) {
    std::string rest = line;
    for (size_t at; (at = rest.find("{\"place\":\"\",\"kind\":\"burned-in\"")) != std::string::npos;)
      rest.erase(at, rest.find('}', at) + 1 - at);
    EXPECT_EQ(rest.find("\"kind\""), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(PydicomData, BasicProfileOnPydicomFiles, ::testing::Values("test_files", "charset_files"));

// The data set of a file without its preamble, marker and meta group.
std::vector<uint8_t> BareDataSet(const std::vector<uint8_t>& file) {
  const uint32_t metaLength = file[140] | (file[141] << 8) | (file[142] << 16) | (uint32_t{file[143]} << 24);
  return std::vector<uint8_t>(file.begin() + 144 + metaLength, file.end());
}

// Sources whose copies need a meta group of their own: a deflated data set
// is written inflated, a bare explicit one behind a preamble and a meta
// group that names its encoding. DCMTK and pydicom must read each copy with
// the right transfer syntax, a (0002,0000) that covers the meta group
// exactly, and the values and pixels where they belong.
TEST(BasicProfileRewrites, DeflatedAndBareExplicitSourcesGetTheirOwnMetaGroup) {
  if (!fs::exists("/usr/bin/dcmdump") || !fs::exists("/usr/lib/python3/dist-packages/pydicom"))
    GTEST_SKIP() << "needs dcmtk and python3-pydicom";
  fixture::SimpleFile little, big;
  big.encoding = fixture::Encoding::ExplicitBig;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* syntax;
  };
  const Case cases[] = {
      {"deflated.dcm", fixture::BuildDeflatedFile(little), "1.2.840.10008.1.2.1"},
      {"bare_little.dcm", BareDataSet(fixture::BuildSimpleFile(little)), "1.2.840.10008.1.2.1"},
      {"bare_big.dcm", BareDataSet(fixture::BuildSimpleFile(big)), "1.2.840.10008.1.2.2"},
  };
  fixture::TempDir dir;
  for (const Case& c : cases) dir.Write(std::string("src/") + c.name, c.bytes);
  const fixture::ProgramRun run =
      fixture::RunProgram({TesmerPath(), "anonymize", "--profile", "basic", "--out", "out", "src"}, dir.path());
  ASSERT_EQ(run.exit, 0) << run.out << run.err;

  const std::string script =
      "import sys, struct, pydicom\n"
      "p = sys.argv[1]\n"
      "b = open(p, 'rb').read()\n"
      "assert b[128:132] == b'DICM'\n"
      "length = struct.unpack('<I', b[140:144])[0]\n"
      "q = 144\n"
      "while struct.unpack('<H', b[q:q+2])[0] == 2:\n"
      "    vr = b[q+4:q+6]\n"
      "    if vr in (b'OB', b'OW', b'UN', b'SQ', b'UT', b'UC', b'UR'):\n"
      "        q += 12 + struct.unpack('<I', b[q+8:q+12])[0]\n"
      "    else:\n"
      "        q += 8 + struct.unpack('<H', b[q+6:q+8])[0]\n"
      "ds = pydicom.dcmread(p)\n"
      "for _ in ds.iterall(): pass\n"
      "print(q - 144 == length, ds.file_meta.TransferSyntaxUID, ds.Rows, ds.Columns, ds.BitsAllocated,\n"
      "      ds.PixelData == b'\\x11' * 16, ds.PatientIdentityRemoved, str(ds.PatientName) == 'DOE^JOHN',\n"
      "      ds.SOPInstanceUID == ds.file_meta.MediaStorageSOPInstanceUID, ds.SOPInstanceUID[:5])\n";
  for (const Case& c : cases) {
    const std::string copy = dir.Join(std::string("out/") + c.name);
    ASSERT_TRUE(fixture::FileExists(copy)) << c.name << "\n" << run.out;
    const fixture::ProgramRun dump = fixture::RunProgram({"/usr/bin/dcmdump", "-q", copy});
    EXPECT_EQ(dump.exit, 0) << c.name << "\n" << dump.err;
    const fixture::ProgramRun read = fixture::RunProgram({"/usr/bin/python3", "-W", "ignore", "-c", script, copy});
    EXPECT_EQ(read.exit, 0) << c.name << "\n" << read.err;
    EXPECT_EQ(read.out, std::string("True ") + c.syntax + " 4 2 16 True YES False True 2.25.\n") << c.name;
  }
}

}  // namespace
