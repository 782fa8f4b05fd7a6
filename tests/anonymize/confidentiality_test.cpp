// The confidentiality profile on files built in code: every action kind per
// VR, sequences three deep, the wildcard rows, private data at any depth,
// the meta group, UIDs shared across files and stable under a key, dates
// shifted per patient, every option and the marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/dicom_file.h"
#include "anonymize/confidentiality.h"
#include "tests/anonymize/anonymize_fixtures.h"

namespace {

using anonymize_fixture::Bytes;
using anonymize_fixture::DicomBuilder;
using anonymize_fixture::Encoding;
using anonymize_fixture::SyntaxOf;

// The three encodings that most writer tests loop over, so each rewrite is checked with explicit
// and implicit VR in little endian and with explicit VR in big endian.
const Encoding kEncodings[] = {Encoding::ExplicitLittle, Encoding::ImplicitLittle, Encoding::ExplicitBig};

// One element of a rewritten file, found by its place: the tags from the top.
struct Found {
  bool present = false;
  VrCode vr = kNoVr;
  std::string value;  // trimmed of trailing spaces and zero bytes
  // The value bytes before trimming. Tests use it where a trailing zero byte is data: a US value
  // of 4 stored little-endian is the bytes 04 00, and trimming would leave only one byte.
  std::string raw;
};

// Rewrites one source through BuildBasicCopy inside the constructor, then parses the output so
// tests can look up elements by tag path; the output bytes stay in the object for raw byte
// searches.
class Copy {
 public:
  Copy(const Bytes& source, const BasicOptions& options, UidMapper& uids) {
    // The source must be analysed before BuildBasicCopy, which takes the parsed DicomFile rather
    // than raw bytes.
    in.AnalyseBytes(u"/src/a.dcm", source.data(), source.size());
    ByteBuffer<uint8_t> out;
    // The failure is stored, not asserted, so each test decides whether a failure is expected.
    failure = BuildBasicCopy(in, options, uids, out, report);
    bytes.assign(out.data, out.data + out.length);
    // The output is parsed again so tests check what a reader of the copy would see, not the
    // writer's internal state.
    file.AnalyseBytes(u"/out/a.dcm", bytes.data(), bytes.size());
  }

  // The element at the path of tags (one per depth), first match.
  Found At(std::vector<uint32_t> path) const {
    // Walks the flat element list in order: level indexes the path, and limit is the end offset of
    // the element matched at the previous depth. The first match at each depth is kept; a later
    // sibling with the same tag is never tried.
    size_t level = 0;
    // Before any match the search may run to the end of the file.
    int32_t limit = static_cast<int32_t>(file.fileBytes.length);
    for (const DicomElement& e : file.elements) {
      // An element at or past the end of the matched sequence lies outside it, so the path cannot
      // match any further.
      if (e.offset >= limit) break;
      // Elements at other depths are skipped, such as the contents of sequences not on the path.
      if (e.depth != static_cast<int32_t>(level)) continue;
      // The path uses group<<16 | element, so (0010,0010) is 0x00100010.
      if (((uint32_t{e.group} << 16) | e.element) != path[level]) continue;
      if (level + 1 == path.size()) {
        Found f{true, e.vr, std::string(), std::string()};
        // The value is the last e.length bytes before e.end; a zero length leaves the value empty.
        if (e.length > 0) f.value.assign(file.fileBytes.data + e.end - e.length, file.fileBytes.data + e.end);
        f.raw = f.value;
        while (!f.value.empty() && (f.value.back() == ' ' || f.value.back() == '\0')) f.value.pop_back();
        return f;
      }
      // A sequence on the path matched: descend, and only look inside it from here on.
      ++level;
      // Later matches must end inside this element, so its end becomes the new bound.
      limit = e.end;
    }
    // No match leaves present false and the value empty, so tests can tell removed elements apart
    // from emptied ones.
    return Found{};
  }
  // A path of one tag matches only at depth 0.
  Found Top(uint32_t tag) const { return At({tag}); }

  DicomFile in, file;
  Bytes bytes;
  AnonymizeFailure failure = AnonymizeFailure::None;
  BasicFileReport report;
};

// A builder with a preamble and a meta group for the given encoding. The SOP Instance UID defaults
// to the one most tests also put in (0008,0018).
DicomBuilder Start(Encoding encoding, const char* sopInstance = "1.2.3.4.100") {
  DicomBuilder b(encoding);
  b.Preamble(7).Meta(SyntaxOf(encoding), "1.2.840.10008.5.1.4.1.1.2", sopInstance);
  return b;
}

// Checks the size of the profile table, one plain row, and the lookup of repeating-group rows.
TEST(ConfidentialityTable, RowsAndWildcards) {
  // Only a lower bound is checked, so rows can be added without changing the test.
  EXPECT_GT(ConfidentialityRowCount(), 600);
  const ConfidentialityRow* name = FindConfidentialityRow(0x0010, 0x0010);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->basic, BasicAction::Z);
  EXPECT_STREQ(name->name, "Patient's Name");
  struct Case {
    uint16_t group, element;
    // The wildcard cases cover groups 5000 to 50FE and 6000 to 6022. (6000,0010) has no row, so an
    // overlay wildcard covers only the elements listed. Private (0009,1001) and Rows (0028,0010)
    // have no row either.
    const char* name;  // nullptr: no row
  } cases[] = {
      {0x5000, 0x3000, "Curve Data"},      {0x50FE, 0x0010, "Curve Data"},
      {0x6000, 0x3000, "Overlay Data"},    {0x6022, 0x3000, "Overlay Data"},
      {0x6002, 0x4000, "Overlay Comments"}, {0x6000, 0x0010, nullptr},
      {0x0009, 0x1001, nullptr},           {0x0028, 0x0010, nullptr},
  };
  for (const Case& c : cases) {
    const ConfidentialityRow* row = FindConfidentialityRow(c.group, c.element);
    if (c.name == nullptr) {
      EXPECT_EQ(row, nullptr) << std::hex << c.group << "," << c.element;
    } else {
      ASSERT_NE(row, nullptr) << std::hex << c.group << "," << c.element;
      EXPECT_STREQ(row->name, c.name);
      // Each wildcard row in these cases carries action X.
      EXPECT_EQ(row->basic, BasicAction::X);
    }
  }
  // Sorted, so that the search by halves finds every row.
  for (int32_t i = 0; i < ConfidentialityRowCount(); ++i) {
    const ConfidentialityRow& row = ConfidentialityRowAt(i);
    // Comparing addresses rather than names also fails if the lookup lands on a different row with
    // the same tag.
    EXPECT_EQ(FindConfidentialityRow(row.group, row.element), &row) << row.name;
  }
}

// DecideAction turns a row, whether the element is a sequence, and the options into the action the
// writer takes. A null row means Keep.
TEST(ConfidentialityTable, ChoicesKeepTheIodValid) {
  // Default options, with no option set.
  const BasicOptions none;
  struct Case {
    uint16_t group, element;
    bool sequence;
    ElementAction expected;
  } cases[] = {
      {0x0010, 0x0010, false, ElementAction::Empty},   // Z
      {0x0010, 0x4000, false, ElementAction::Remove},  // X
      {0x0020, 0x000D, false, ElementAction::NewUid},  // U
      {0x0008, 0x0023, false, ElementAction::Dummy},   // Z/D
      {0x0008, 0x0012, false, ElementAction::Dummy},   // X/D in an IOD
      {0x0008, 0x1010, false, ElementAction::Dummy},   // X/Z/D in an IOD
      {0x0008, 0x1110, true, ElementAction::Empty},    // X/Z sequence in an IOD
      {0x0008, 0x1140, true, ElementAction::Keep},     // X/Z/U*: items kept, UIDs mapped inside
      {0x0008, 0x0082, true, ElementAction::Empty},    // X/Z/D sequence: emptied, never a dummy
      {0x0040, 0xA730, true, ElementAction::Dummy},    // D sequence: items with dummy contents
      {0x0040, 0xA073, true, ElementAction::Dummy},    // Verifying Observer Sequence (D)
      {0x0010, 0x2110, false, ElementAction::Remove},  // X, in no IOD
      {0x0028, 0x0010, false, ElementAction::Keep},    // no row
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideAction(FindConfidentialityRow(c.group, c.element), c.sequence, none), c.expected)
        << std::hex << c.group << "," << c.element;
  // Every row with a choice is of a standard IOD: the rule above never has
  // to remove one to keep a copy valid.
  for (int32_t i = 0; i < ConfidentialityRowCount(); ++i) {
    const ConfidentialityRow& row = ConfidentialityRowAt(i);
    // A row has a choice when its code is none of the four single actions, for example Z/D or
    // X/Z/D.
    const bool choice = row.basic != BasicAction::X && row.basic != BasicAction::Z && row.basic != BasicAction::D &&
                        row.basic != BasicAction::U;
    if (choice) {
      EXPECT_TRUE(row.inStandardIod) << row.name;
      // Row is passed as not a sequence; even then a choice row must not resolve to Remove.
      EXPECT_NE(DecideAction(&row, false, none), ElementAction::Remove) << row.name;
    }
  }
}

// One element per action kind and per VR. Expected values use the same mapper, so mapped UIDs and
// pseudonyms are compared with what the mapper computes, not with fixed strings.
TEST(ConfidentialityWriter, EachActionPerVrInEveryEncoding) {
  for (Encoding encoding : kEncodings) {
    SCOPED_TRACE(static_cast<int>(encoding));
    DicomBuilder b = Start(encoding);
    b.Text(0x0008, 0x0012, "DA", "20240101")   // X/D: a dummy date
        .Text(0x0008, 0x0013, "TM", "121212")  // X/Z/D: a dummy time
        .Uid(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.2")
        .Uid(0x0008, 0x0018, "1.2.3.4.100")
        .Text(0x0008, 0x0020, "DA", "20240102")  // Z
        .Text(0x0008, 0x0050, "SH", "ACC123")    // Z
        .Text(0x0008, 0x0060, "CS", "CT")        // kept
        .Text(0x0008, 0x0080, "LO", "GENERAL HOSPITAL")  // X/Z/D: dummy text
        .Text(0x0008, 0x1010, "SH", "STATION7")           // X/Z/D
        .Text(0x0008, 0x1030, "LO", "HEAD")               // X
        .Text(0x0008, 0x1070, "PN", "OPERATOR^ONE")       // X/Z/D: dummy name
        .Text(0x0010, 0x0010, "PN", "DOE^JOHN")           // Z
        .Text(0x0010, 0x0020, "LO", "PID001")             // Z/D: pseudonym
        .Text(0x0010, 0x1030, "DS", "72.5")               // X
        .Text(0x0018, 0x1000, "LO", "SN42")               // X/Z/D
        .Uid(0x0020, 0x000D, "1.2.3.4.5")                 // U
        .Text(0x0020, 0x0010, "SH", "S1")                 // Z
        .Uid(0x0020, 0x0052, "1.2.3.4.9")                 // U
        .US(0x0028, 0x0010, 4);                           // kept
    // Pixel data is added last and must come through unchanged.
    b.Element(0x7FE0, 0x0010, "OW", Bytes(32, 0x11));
    // The key makes mapping deterministic; the same mapper then computes the expected values after
    // the copy.
    UidMapper uids("key");
    Copy c(b.Bytes(), BasicOptions{}, uids);
    ASSERT_EQ(c.failure, AnonymizeFailure::None);
    ASSERT_EQ(c.file.status, StatusImage);
    // The copy keeps the source encoding: explicitVr is 0 only for implicit little endian.
    EXPECT_EQ(c.file.explicitVr, encoding == Encoding::ImplicitLittle ? 0 : 1);
    // Dummy values depend on VR: a date becomes 19000101, a time 000000 and text ANONYMIZED.
    EXPECT_EQ(c.Top(0x00080012).value, "19000101");
    EXPECT_EQ(c.Top(0x00080013).value, "000000");
    EXPECT_EQ(c.Top(0x00080060).value, "CT");
    EXPECT_EQ(c.Top(0x00080080).value, "ANONYMIZED");
    EXPECT_EQ(c.Top(0x00081010).value, "ANONYMIZED");
    EXPECT_EQ(c.Top(0x00081070).value, "ANONYMIZED");
    EXPECT_EQ(c.Top(0x00181000).value, "ANONYMIZED");
    // Z elements stay present with a zero-length value; Top's present flag tells them apart from
    // removed ones.
    for (uint32_t emptied : {0x00080020u, 0x00080050u, 0x00100010u, 0x00200010u}) {
      EXPECT_TRUE(c.Top(emptied).present) << std::hex << emptied;
      EXPECT_EQ(c.Top(emptied).value, "") << std::hex << emptied;
    }
    for (uint32_t removed : {0x00081030u, 0x00101030u}) EXPECT_FALSE(c.Top(removed).present) << std::hex << removed;
    EXPECT_EQ(c.Top(0x00100020).value, uids.PatientPseudonym("PID001"));
    EXPECT_EQ(c.Top(0x0020000D).value, uids.Map("1.2.3.4.5"));
    EXPECT_EQ(c.Top(0x00200052).value, uids.Map("1.2.3.4.9"));
    // The SOP Class UID (0008,0016) has no U action and keeps its value.
    EXPECT_EQ(c.Top(0x00080016).value, "1.2.840.10008.5.1.4.1.1.2");
    // A US value of 4 is 00 04 in big endian and 04 00 in little endian. raw is needed because
    // trimming would drop the trailing zero byte.
    EXPECT_EQ(c.Top(0x00280010).raw, std::string({encoding == Encoding::ExplicitBig ? '\0' : '\4',
                                                  encoding == Encoding::ExplicitBig ? '\4' : '\0'}));
    EXPECT_EQ(c.Top(0x7FE00010).value, std::string(32, '\x11'));
    // Exactly the two X elements count as removed: (0008,1030) and (0010,1030).
    EXPECT_EQ(c.report.removed, 2);
    // Three UIDs are mapped: (0020,000D), (0020,0052) and the SOP Instance UID (0008,0018). The
    // SOP Class UID is not mapped.
    EXPECT_EQ(c.report.uidsMapped, 3);  // with the SOP Instance UID
  }
}

// Three nested sequences, private data at depths 0, 2 and 3, and a whole X sequence. Each is built
// with undefined and with defined lengths in all three encodings.
TEST(ConfidentialityWriter, SequencesThreeDeepAndPrivateDataAtEveryDepth) {
  for (Encoding encoding : kEncodings) {
    SCOPED_TRACE(static_cast<int>(encoding));
    for (fixture::Length form : {fixture::Length::Undefined, fixture::Length::Defined}) {
      DicomBuilder b = Start(encoding);
      b.Uid(0x0008, 0x0018, "1.2.3.4.100");
      // A private creator and a private element in group 0009.
      b.Text(0x0009, 0x0010, "LO", "ACME").Text(0x0009, 0x1001, "LO", "SECRET");
      b.BeginSequence(0x0008, 0x1115, form).BeginItem(form)  // Referenced Series Sequence: no row
          .Uid(0x0020, 0x000E, "1.2.3.4.6")
          .BeginSequence(0x0040, 0x0260, form).BeginItem(form)  // no row
          .Text(0x0011, 0x0010, "LO", "ACME")
          .BeginSequence(0x0008, 0x1140, form).BeginItem(form)  // X/Z/U*
          .Uid(0x0008, 0x1150, "1.2.840.10008.5.1.4.1.1.2")
          .Uid(0x0008, 0x1155, "1.2.3.4.101")
          .Text(0x0010, 0x0010, "PN", "DEEP^NAME")
          .Text(0x0010, 0x4000, "LT", "comment")
          .Text(0x0013, 0x1010, "LO", "PRIVATE")
          .EndItem().EndSequence()
          .EndItem().EndSequence()
          .EndItem()
          .BeginItem(form).Uid(0x0020, 0x000E, "1.2.3.4.7").EndItem()
          .EndSequence();
      // An X sequence must disappear with its items, so OTHER1 must not remain anywhere in the
      // output bytes.
      b.BeginSequence(0x0010, 0x1002, form).BeginItem(form)  // Other Patient IDs Sequence: X, whole
          .Text(0x0010, 0x0020, "LO", "OTHER1")
          .EndItem().EndSequence();
      b.Text(0x0010, 0x0010, "PN", "DOE^JOHN");
      // The element (FFFC,FFFC) is expected to be dropped from the copy.
      b.Element(0xFFFC, 0xFFFC, "OB", Bytes(8, 0));
      UidMapper uids("key");
      Copy c(b.Bytes(), BasicOptions{}, uids);
      ASSERT_EQ(c.failure, AnonymizeFailure::None);
      ASSERT_EQ(c.file.status, StatusComplete);
      EXPECT_EQ(c.At({0x00081115, 0x0020000E}).value, uids.Map("1.2.3.4.6"));
      EXPECT_EQ(c.At({0x00081115, 0x00400260, 0x00081140, 0x00081155}).value, uids.Map("1.2.3.4.101"));
      EXPECT_EQ(c.At({0x00081115, 0x00400260, 0x00081140, 0x00081150}).value, "1.2.840.10008.5.1.4.1.1.2");
      const Found deepName = c.At({0x00081115, 0x00400260, 0x00081140, 0x00100010});
      EXPECT_TRUE(deepName.present);
      EXPECT_EQ(deepName.value, "");
      EXPECT_FALSE(c.At({0x00081115, 0x00400260, 0x00081140, 0x00104000}).present);
      EXPECT_FALSE(c.Top(0x00101002).present);
      EXPECT_FALSE(c.Top(0xFFFCFFFC).present);
      int32_t items = 0, privates = 0;
      for (const DicomElement& e : c.file.elements) {
        // An odd group number marks a private element, so this counts private data at any depth.
        if ((e.group & 1) != 0) ++privates;
        // (0020,000E) at depth 1 appears once in each of the two outer items.
        if (e.group == 0x0020 && e.element == 0x000E && e.depth == 1) ++items;
      }
      EXPECT_EQ(privates, 0);
      EXPECT_EQ(items, 2);  // both items of the outer sequence kept
      // Four private elements are removed: (0009,0010), (0009,1001), (0011,0010) and (0013,1010).
      EXPECT_EQ(c.report.privateRemoved, 4);
      const Bytes secret = {'S', 'E', 'C', 'R', 'E', 'T'}, deep = {'D', 'E', 'E', 'P'}, other = {'O', 'T', 'H', 'E', 'R', '1'};
      // A raw byte search also covers bytes that no element in the parsed list points at. Find
      // returns -1 when the pattern is absent.
      EXPECT_EQ(anonymize_fixture::Find(c.bytes, secret), -1);
      EXPECT_EQ(anonymize_fixture::Find(c.bytes, deep), -1);
      EXPECT_EQ(anonymize_fixture::Find(c.bytes, other), -1);
    }
  }
}

// A D sequence keeps its item structure. Coded CS values stay, text and names become ANONYMIZED,
// and UIDs are mapped, even inside a nested sequence that has no row.
TEST(ConfidentialityWriter, DummySequencesKeepTheirItemsWithDummyText) {
  DicomBuilder b = Start(Encoding::ExplicitLittle);
  b.Uid(0x0008, 0x0018, "1.2.3.4.100");
  b.BeginSequence(0x0040, 0xA730).BeginItem()  // Content Sequence (D)
      .Text(0x0040, 0xA010, "CS", "CONTAINS")
      .Text(0x0040, 0xA040, "CS", "TEXT")
      .BeginSequence(0x0040, 0xA043).BeginItem()  // Concept Name Code Sequence: no row
      .Text(0x0008, 0x0100, "SH", "PATID77")
      .Text(0x0008, 0x0102, "SH", "99LOCAL")
      .Text(0x0008, 0x0104, "LO", "Seen by Dr House")
      .EndItem().EndSequence()
      .Text(0x0040, 0xA160, "UT", "John Doe, 54, from Springfield")
      .Uid(0x0040, 0xA124, "1.2.3.4.55")  // UID (U)
      .Text(0x0040, 0xA123, "PN", "HOUSE^GREGORY")  // Person Name (D)
      .EndItem().EndSequence();
  UidMapper uids("key");
  Copy c(b.Bytes(), BasicOptions{}, uids);
  ASSERT_EQ(c.failure, AnonymizeFailure::None);
  // The CS values inside the item keep their content.
  EXPECT_EQ(c.At({0x0040A730, 0x0040A010}).value, "CONTAINS");
  EXPECT_EQ(c.At({0x0040A730, 0x0040A040}).value, "TEXT");
  // (0008,0100) sits in a sequence with no row, yet it is replaced because it lies within the D
  // sequence.
  EXPECT_EQ(c.At({0x0040A730, 0x0040A043, 0x00080100}).value, "ANONYMIZED");
  EXPECT_EQ(c.At({0x0040A730, 0x0040A043, 0x00080104}).value, "ANONYMIZED");
  EXPECT_EQ(c.At({0x0040A730, 0x0040A160}).value, "ANONYMIZED");
  EXPECT_EQ(c.At({0x0040A730, 0x0040A124}).value, uids.Map("1.2.3.4.55"));
  EXPECT_EQ(c.At({0x0040A730, 0x0040A123}).value, "ANONYMIZED");
  // Both spellings are searched: House from the code meaning and HOUSE from the person name.
  for (const char* secret : {"PATID77", "House", "Springfield", "HOUSE"})
    EXPECT_EQ(anonymize_fixture::Find(c.bytes, Bytes(secret, secret + std::strlen(secret))), -1) << secret;
}

// Wildcard rows in groups 50xx and 60xx, a private element in an odd overlay group, and group
// lengths.
TEST(ConfidentialityWriter, WildcardRowsAndGroupLengths) {
  DicomBuilder b = Start(Encoding::ExplicitLittle);
  // A stale group length outside the meta group must not survive into the copy.
  b.UL(0x0008, 0x0000, 1234)  // a group length that would now be wrong
      .Uid(0x0008, 0x0018, "1.2.3.4.100")
      .Text(0x0010, 0x0010, "PN", "DOE^JOHN")
      .Element(0x5000, 0x3000, "OW", Bytes(4, 1))
      .Element(0x5002, 0x0005, "US", Bytes(2, 1))
      .US(0x6000, 0x0010, 8)
      .Element(0x6000, 0x3000, "OW", Bytes(8, 1))
      .Text(0x6002, 0x4000, "LT", "overlay note")
      .Text(0x6003, 0x0010, "LO", "PRIV");
  UidMapper uids("key");
  Copy c(b.Bytes(), BasicOptions{}, uids);
  ASSERT_EQ(c.failure, AnonymizeFailure::None);
  // (5002,0005) goes with the curve group; (6003,0010) goes because 6003 is an odd, private group.
  for (uint32_t gone : {0x00080000u, 0x50003000u, 0x50020005u, 0x60003000u, 0x60024000u, 0x60030010u})
    EXPECT_FALSE(c.Top(gone).present) << std::hex << gone;
  // (6000,0010) has no row, so it is kept beside the removed overlay data.
  EXPECT_TRUE(c.Top(0x60000010).present);
  // (0002,0000) counts exactly the meta elements after it.
  const DicomElement* metaLength = anonymize_fixture::FindTop(c.file, 0x0002, 0x0000);
  ASSERT_NE(metaLength, nullptr);
  uint32_t declared = 0;
  // The last four bytes of the group length element hold its UL value.
  std::memcpy(&declared, c.file.fileBytes.data + metaLength->end - 4, 4);
  int32_t metaEnd = metaLength->end;
  for (const DicomElement& e : c.file.elements)
    if (e.depth == 0 && e.group == 0x0002) metaEnd = e.end;
  // The declared length must equal the bytes from the end of the length element to the end of the
  // meta group.
  EXPECT_EQ(declared, static_cast<uint32_t>(metaEnd - metaLength->end));
}

// The meta group is written by hand with a wrong group length, a foreign implementation UID and
// version name, and a source AE title, to check how the writer rebuilds it and adds the marks.
TEST(ConfidentialityWriter, MetaGroupAndMarks) {
  for (Encoding encoding : kEncodings) {
    SCOPED_TRACE(static_cast<int>(encoding));
    DicomBuilder b(encoding);
    // The source preamble is filled by the builder, and the copy's first 128 bytes must all be
    // zero.
    b.Preamble(7);
    // The meta group is always explicit little endian; the data set encoding applies again from
    // the later SetEncoding call on.
    b.SetEncoding(Encoding::ExplicitLittle);
    // A group length of 0 is wrong on purpose; the copy must carry its own.
    b.UL(0x0002, 0x0000, 0)
        .Element(0x0002, 0x0001, "OB", Bytes{0, 1})
        .Uid(0x0002, 0x0002, "1.2.840.10008.5.1.4.1.1.2")
        .Uid(0x0002, 0x0003, "1.2.3.4.100")
        .Uid(0x0002, 0x0010, std::string(SyntaxOf(encoding)))
        .Uid(0x0002, 0x0012, "1.2.3.999")
        .Text(0x0002, 0x0013, "SH", "OTHER")
        .Text(0x0002, 0x0016, "AE", "SCANNER_ROOM_3");
    b.SetEncoding(encoding);
    b.Uid(0x0008, 0x0018, "1.2.3.4.100")
        .Text(0x0010, 0x0010, "PN", "DOE^JOHN")
        .Text(0x0012, 0x0062, "CS", "NO")  // replaced by the writer's own
        .US(0x0028, 0x0010, 4);
    UidMapper uids("key");
    BasicOptions options;
    options.option[OptionCleanDescriptors] = true;
    options.option[OptionRetainDevice] = true;
    Copy c(b.Bytes(), options, uids);
    ASSERT_EQ(c.failure, AnonymizeFailure::None);
    EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.begin() + 128), std::string(128, '\0'));
    // The meta SOP Instance UID is mapped the same way as (0008,0018), so the two still agree.
    EXPECT_EQ(c.Top(0x00020003).value, uids.Map("1.2.3.4.100"));
    EXPECT_EQ(c.Top(0x00020003).value, c.Top(0x00080018).value);
    EXPECT_EQ(c.Top(0x00020010).value, SyntaxOf(encoding));
    // The implementation UID is replaced with one under the 2.25 root.
    EXPECT_EQ(c.Top(0x00020012).value.compare(0, 5, "2.25."), 0);
    EXPECT_EQ(c.Top(0x00020013).value, "TESMER_1");
    // The source AE title (0002,0016) is dropped.
    EXPECT_FALSE(c.Top(0x00020016).present);
    EXPECT_EQ(c.Top(0x00120062).value, "YES");
    // The method attribute lists the profile first, then the options set.
    EXPECT_EQ(c.Top(0x00120063).value,
              "DICOM PS3.15 Basic Application Confidentiality Profile\\Retain Device Identity Option\\Clean "
              "Descriptors Option");
    // No date option is set, so the temporal mark reads REMOVED.
    EXPECT_EQ(c.Top(0x00280303).value, "REMOVED");
    std::vector<std::string> codes;
    // Code values at depth 1 can only come from the mark sequence, since this file has no other
    // sequence.
    for (const DicomElement& e : c.file.elements)
      if (e.depth == 1 && e.group == 0x0008 && e.element == 0x0100) {
        std::string v(c.file.fileBytes.data + e.end - e.length, c.file.fileBytes.data + e.end);
        codes.push_back(v);
      }
    EXPECT_EQ(codes, (std::vector<std::string>{"113100", "113105", "113109"}));
    // In tag order: the marks stand between Patient's Name and Rows.
    std::vector<uint32_t> top;
    for (const DicomElement& e : c.file.elements)
      if (e.depth == 0 && e.group != 0x0002) top.push_back((uint32_t{e.group} << 16) | e.element);
    // The marks and (0028,0303) are placed in tag order among the kept elements, not appended at
    // the end.
    EXPECT_EQ(top, (std::vector<uint32_t>{0x00080018, 0x00100010, 0x00120062, 0x00120063, 0x00120064, 0x00280010,
                                          0x00280303}));
  }
}

// For each case a fresh copy is made with only the listed options set, and one element is checked.
TEST(ConfidentialityWriter, EveryOption) {
  DicomBuilder b = Start(Encoding::ExplicitLittle);
  b.Text(0x0008, 0x0020, "DA", "20240102")  // Study Date
      .Text(0x0008, 0x0030, "TM", "101010")  // Study Time
      .Uid(0x0008, 0x0018, "1.2.3.4.100")
      .Text(0x0008, 0x0080, "LO", "GENERAL HOSPITAL")
      .Text(0x0008, 0x1010, "SH", "STATION7")
      .Text(0x0008, 0x103E, "LO", "AXIAL")  // Series Description
      .Text(0x0010, 0x0040, "CS", "M")
      .Text(0x0010, 0x1010, "AS", "054Y")
      .Text(0x0010, 0x2110, "LO", "PEANUTS")  // Allergies: patient characteristics clean
      .Text(0x0018, 0x1000, "LO", "SN42")
      .Uid(0x0020, 0x000D, "1.2.3.4.5");
  // A value of mapped stands for the mapper's result for 1.2.3.4.5, since that result depends on
  // the key.
  struct Case {
    std::vector<int32_t> options;
    uint32_t tag;
    bool present;
    std::string value;
  } cases[] = {
      {{}, 0x0020000D, true, "mapped"},
      {{OptionRetainUids}, 0x0020000D, true, "1.2.3.4.5"},
      {{OptionRetainUids}, 0x00080018, true, "1.2.3.4.100"},
      {{}, 0x00080020, true, ""},
      {{OptionRetainDates}, 0x00080020, true, "20240102"},
      {{OptionRetainDates}, 0x00080030, true, "101010"},
      {{OptionShiftDates}, 0x00080030, true, "101010"},
      {{OptionRetainDevice}, 0x00181000, true, "SN42"},
      {{OptionRetainDevice}, 0x00081010, true, "STATION7"},
      {{OptionRetainInstitution}, 0x00080080, true, "GENERAL HOSPITAL"},
      {{}, 0x00100040, true, ""},
      {{OptionRetainPatientChars}, 0x00100040, true, "M"},
      {{OptionRetainPatientChars}, 0x00101010, true, "054Y"},
      {{OptionRetainPatientChars}, 0x00102110, false, ""},
      {{}, 0x0008103E, false, ""},
      {{OptionCleanDescriptors}, 0x0008103E, false, ""},
      {{OptionRetainSafePrivate}, 0x00100040, true, ""},
  };
  for (const Case& c : cases) {
    BasicOptions options;
    for (int32_t o : c.options) options.option[o] = true;
    UidMapper uids("key");
    // A fresh mapper per case keeps one case's mappings from affecting the next.
    Copy copy(b.Bytes(), options, uids);
    ASSERT_EQ(copy.failure, AnonymizeFailure::None);
    const Found f = copy.Top(c.tag);
    EXPECT_EQ(f.present, c.present) << std::hex << c.tag;
    EXPECT_EQ(f.value, c.value == "mapped" ? uids.Map("1.2.3.4.5") : c.value) << std::hex << c.tag;
    // RetainDates is checked before ShiftDates, so it decides the mark if both are set.
    const char* temporal = options.option[OptionRetainDates] ? "UNMODIFIED"
                           : options.option[OptionShiftDates] ? "MODIFIED"
                                                              : "REMOVED";
    EXPECT_EQ(copy.Top(0x00280303).value, temporal);
  }
}

// Date shifting and UID mapping across two files of one patient, sharing one mapper.
TEST(ConfidentialityWriter, DatesShiftPerPatientAndUidsFollowTheKey) {
  // Builds a file for one patient with a date, a date range and a datetime; only the patient, the
  // study date and the instance UID vary.
  auto file = [](const char* patient, const char* date, const char* instance) {
    DicomBuilder b = Start(Encoding::ExplicitLittle, instance);
    b.Text(0x0008, 0x0020, "DA", date)
        .Text(0x0008, 0x0021, "DA", "20240301-20240305")
        .Text(0x0008, 0x002A, "DT", "20240102101010.5")
        .Uid(0x0008, 0x0018, instance)
        .Text(0x0010, 0x0020, "LO", patient)
        .Uid(0x0020, 0x000D, "1.2.3.4.5");
    return b.Bytes();
  };
  BasicOptions shift;
  shift.option[OptionShiftDates] = true;
  // Both copies share this mapper, so they must see the same shift and the same UID mapping.
  UidMapper uids("secret");
  Copy a(file("P1", "20240102", "1.2.3.1"), shift, uids);
  Copy b(file("P1", "20240103", "1.2.3.2"), shift, uids);
  const int32_t days = uids.DateShiftDays("P1");
  EXPECT_GE(days, 1);
  // The shift is between 1 and 3650 days.
  EXPECT_LE(days, 3650);
  // The same patient: the same shift, so a day apart stays a day apart.
  const std::string dateA = a.Top(0x00080020).value, dateB = b.Top(0x00080020).value;
  ASSERT_EQ(dateA.size(), 8u);
  EXPECT_NE(dateA, "20240102");
  // The DT date part moves like the DA, while its time part 101010.5 stays as it was.
  EXPECT_EQ(a.Top(0x0008002A).value.substr(0, 8), dateA);
  EXPECT_EQ(a.Top(0x0008002A).value.substr(8), "101010.5");
  // The range keeps its 17-character form with both ends shifted.
  EXPECT_EQ(a.Top(0x00080021).value.size(), 17u);
  // Three values count as shifted: the study date, the range and the datetime.
  EXPECT_EQ(a.report.datesShifted, 3);
  // One day later, modulo month ends: compare the days since an epoch.
  auto serial = [](const std::string& d) {
    std::tm t{};
    t.tm_year = std::stoi(d.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(d.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(d.substr(6, 2));
    t.tm_hour = 12;
    return static_cast<long>(timegm(&t) / 86400);
  };
  EXPECT_EQ(serial(dateB) - serial(dateA), 1);
  // Original minus shifted equals the shift, so dates move back by that many days.
  EXPECT_EQ(serial("20240102") - serial(dateA), days);
  // Other patients move by their own shift (distinct for most IDs).
  int32_t differing = 0;
  for (const char* id : {"P2", "P3", "P4", "P5"}) differing += uids.DateShiftDays(id) != days ? 1 : 0;
  // At least three of the four other IDs must differ, which allows one coincidence.
  EXPECT_GE(differing, 3);

  // UIDs: one mapping across files; the same key gives the same UIDs in
  // another run, another key others.
  EXPECT_EQ(a.Top(0x0020000D).value, b.Top(0x0020000D).value);
  // Distinct instance UIDs stay distinct after mapping.
  EXPECT_NE(a.Top(0x00080018).value, b.Top(0x00080018).value);
  UidMapper again("secret"), other("another");
  // A new mapper with the same key reproduces the mapping, and a different key gives another one.
  EXPECT_EQ(again.Map("1.2.3.4.5"), a.Top(0x0020000D).value);
  EXPECT_NE(other.Map("1.2.3.4.5"), a.Top(0x0020000D).value);
  const std::string mapped = again.Map("1.2.3.4.5");
  EXPECT_EQ(mapped.compare(0, 5, "2.25."), 0);
  EXPECT_LE(mapped.size(), 64u);
  // Only digits and dots, within 64 characters.
  EXPECT_EQ(mapped.find_first_not_of("0123456789.", 0), std::string::npos);
  // Two random keys must differ, so random keys do not repeat a mapping.
  EXPECT_NE(UidMapper::RandomKey(), UidMapper::RandomKey());
}

TEST(ConfidentialityWriter, RefusesWhatItCannotRewrite) {
  // A deflated data set whose stream does not inflate has no element list
  // to rewrite.
  DicomBuilder b(Encoding::ExplicitLittle);
  b.Preamble().Meta("1.2.840.10008.1.2.1.99", "1.2.840.10008.5.1.4.1.1.2", "1.2.3");
  // Eight arbitrary bytes follow the meta group as the data set.
  b.Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  UidMapper uids("key");
  DicomFile in;
  in.AnalyseBytes(u"/a.dcm", b.Bytes().data(), b.Size());
  ByteBuffer<uint8_t> out;
  BasicFileReport report;
  // The copy is refused with Unsupported, not rewritten or reported as some other failure.
  EXPECT_EQ(BuildBasicCopy(in, BasicOptions{}, uids, out, report), AnonymizeFailure::Unsupported);
}

}  // namespace
