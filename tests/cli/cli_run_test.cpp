// k418-corner's refusals, its command-line errors, writing in place (and what
// a failed write leaves), and its progress bar.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>

#include "cli/options.h"
#include "cli/progress.h"
#include "formats/gis_input.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

// The drawing most tests here start from. A test that expects --in-place to succeed first writes
// these bytes into its own TempDir, so the data file is not edited; keep to that when adding one.
const fs::path kRooms = kData / "cli" / "rooms" / "input.dxf";

// Runs each bad input in its own folder with a valid length and a valid output name, so the
// content of the file is the one thing that can be refused. The message must go to standard error
// as a single line, with standard output empty.
TEST(CornerRefusals, EachGetsOneLineAndExitCode1) {
  // Read for the cut.dxf case, which needs the front part of a real drawing.
  const std::string rooms = ReadBytes(kRooms);
  // The message lists the formats this build reads, so the expected text depends on whether GDAL
  // is built in.
  const std::string notADrawing =
      formats::GisAvailable()
          ? "not a drawing this tool reads (ASCII DXF, the host's exchange file or a GIS vector dataset GDAL opens)"
          : "not a drawing this tool reads (ASCII DXF or the host's exchange file)";
  // An empty "said" means the exact message is not fixed: the run must then only name some line.
  // cut.dxf uses it, because where its reading stops depends on the content of the rooms drawing.
  struct Case {
    const char* name;
    std::string bytes;
    std::string said;  // after "k418-corner: NAME: "
  };
  const Case cases[] = {
      {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 25), "a binary DXF; save it as ASCII DXF"},
      {"plan.dwg", std::string("AC1015\0\0\0\0\0\x06\x1b", 13), "a DWG drawing; save it as ASCII DXF"},
      {"notes.txt", "these are notes,\nnot a drawing\n", notADrawing},
      {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), notADrawing},
      {"empty.dxf", "", "an empty file, not a drawing"},
      {"cut.dxf", rooms.substr(0, rooms.size() / 2 - rooms.size() / 2 % 64 + 7), ""},
      {"odd.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10", "line 7: the file ends after a group code, without its value (truncated?)"},
      {"noeof.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n", "line 6: the file ends before its EOF marker (truncated?)"},
      {"code.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\nten\n1\n", "line 7: a group code was expected, not \"ten\""},
      {"number.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1,5\n  0\nENDSEC\n  0\nEOF\n",
       "line 8: group 10 needs a number, not \"1,5\""},
      {"nameless.dxf", "  0\nSECTION\n  0\nENDSEC\n  0\nEOF\n", "line 3: a SECTION without its name (group 2)"},
      {"array.dxf",
       "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nE\n  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\n"
       "ENTITIES\n  0\nINSERT\n  2\nE\n 70\n100000\n 71\n100000\n  0\nENDSEC\n  0\nEOF\n",
       "line 17: its block references expand to 10000000000 entities (each reference and array cell counted "
       "too), more than the 26232 a file of its size may; this INSERT of block \"E\" alone expands to 10000000000"},
      {"fragment.dxf", "  0\nLINE\n  8\n0\n 10\n1.0\n",
       "line 1: \"LINE\" where a DXF file begins with a SECTION (a fragment of a DXF file, not a whole drawing)"},
      {"endsec.dxf", "999\nmade by hand\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n",
       "line 3: \"ENDSEC\" where a DXF file begins with a SECTION (a fragment of a DXF file, not a whole drawing)"},
  };
  // A fresh folder for each case lets the last check list everything the run left behind.
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = dir.path() / c.name;
    WriteBytes(in, c.bytes);
    const RunResult r = RunCorner({"--length", "1", in.string(), "-o", (dir.path() / "out.dxf").string()});
    EXPECT_EQ(r.exit, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    const std::string start = "k418-corner: " + in.string() + ": ";
    // Checked before the whole message, so that a wrong file name stops the test here with the
    // full text printed.
    ASSERT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    // One newline in all: neither a usage text nor a second message may follow.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (!c.said.empty()) {
      EXPECT_EQ(r.err, start + c.said + "\n") << c.name;
    } else {
      EXPECT_NE(r.err.find("line "), std::string::npos) << r.err;  // names where reading stopped
    }
    // The input must be the folder's sole entry, which rules out a partial out.dxf as well as a
    // leftover temporary file.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.name}) << c.name << ": something was written";
  }
}

TEST(CornerBlocks, ABlockThatInsertsItselfIsNotFollowedIntoItself) {
  // LOOP draws x = 0 and inserts itself at (0.8, 0): followed, its copy's
  // x = 0.8 would be the nearest partner of the end at 0.5.
  TempDir dir;
  // The model-space line runs from x = 0.5 to x = 9. Its first end is 0.5 from the block's line at
  // x = 0, within the length of 1; its other end has no partner in reach.
  const fs::path in = dir.path() / "loop.dxf";
  WriteBytes(in,
       "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nLOOP\n  0\nLINE\n 10\n0\n 20\n-5\n 11\n0\n 21\n5\n"
       "  0\nINSERT\n  2\nLOOP\n 10\n0.8\n 20\n0\n  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
       "  0\nINSERT\n  2\nLOOP\n  0\nLINE\n 10\n0.5\n 20\n0\n 11\n9\n 21\n0\n  0\nENDSEC\n  0\nEOF\n");
  const RunResult r = RunCorner({"--length", "1", in.string(), "--dry-run"});
  EXPECT_EQ(r.exit, 0) << r.err;
  // One end extended and one unchanged are both ends of the model-space line. The block's own line
  // is left out of "1 of 1 lines" and reported in the last row instead.
  EXPECT_EQ(r.out, in.string() + ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed (rule local, "
                                  "length 1); nothing written (dry run)\n"
                                  "  moved ends: 1 (rounding 0, corner 1, far partner 0); left open near a "
                                  "partner: 0\n"
                                  "  1 line sits in block definitions, left as drawn; --blocks corners them too\n");
  // Cornered on its own, the block meets itself once, not for ever.
  const RunResult b = RunCorner({"--length", "1", "--blocks", in.string(), "--dry-run"});
  EXPECT_EQ(b.exit, 0) << b.err;
  // The block's line at x = 0 and its inserted copy at x = 0.8 are parallel and do not meet, so
  // both ends stay. The leading newline in the search text pins the row to the start of a line.
  EXPECT_NE(b.out.find("\n  in 1 block definition (--blocks): 0 ends extended, 0 trimmed, 2 unchanged; 0 of 1 lines "
                       "changed\n"),
            std::string::npos)
      << b.out;
}

TEST(CornerDxf, AnEndWithoutBothNumbersInTheFileStays) {
  // The first LINE gives no 20 group (its first end's y reads as 0): that end
  // cannot be rewritten in place, so it is not even counted; only its second
  // end moves.
  TempDir dir;
  // The first LINE lies between verticals at x = 0 and x = 10, half a unit short of each. Both its
  // ends would have a partner within the length of 1, so the missing 20 group is what keeps the
  // first one still.
  const fs::path in = dir.path() / "missing.dxf";
  WriteBytes(in,
       "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0.5\n 11\n9.5\n 21\n0\n"
       "  0\nLINE\n 10\n0\n 20\n-5\n 11\n0\n 21\n5\n  0\nLINE\n 10\n10\n 20\n-5\n 11\n10\n 21\n5\n"
       "  0\nENDSEC\n  0\nEOF\n");
  const fs::path out = dir.path() / "out.dxf";
  const RunResult r = RunCorner({"--length", "1", in.string(), "-o", out.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  // One extended and four unchanged make five ends, although three lines have six: the end without
  // its y is in neither count. The four are the ends of the two verticals.
  EXPECT_NE(r.out.find(": 1 ends extended, 0 trimmed, 4 unchanged; 1 of 3 lines changed"), std::string::npos) << r.out;
  // The 11 group must directly follow the untouched 0.5, which also shows that no 20 group was
  // added for the missing y. The second end went from 9.5 to 10.0.
  EXPECT_NE(ReadBytes(out).find(" 10\n0.5\n 11\n10.0\n"), std::string::npos) << ReadBytes(out);
}

// Command-line mistakes give exit code 2, where a refused input or an output that cannot be
// written gives 1. The input named here is a real drawing, so a case cannot fail for want of a
// file.
TEST(CornerArguments, MistakesGetOneLineAndExitCode2) {
  const std::string in = kRooms.string();
  // Pairs of arguments and the message expected after the program's name. 1e400 is too large for a
  // double and so counts as not finite, and 0 is below the least length. The m.csv case spells one
  // file in two ways: outputs must be compared as files, not as text, and the message uses the
  // second spelling.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{in, "-o", "x.dxf"}, "--length is required: the farthest an end may move, in drawing units"},
      {{"--length", "0", in, "-o", "x.dxf"}, "--length needs a finite number of at least 1e-10, not \"0\""},
      {{"--length", "1,5", in, "-o", "x.dxf"}, "--length needs a finite number of at least 1e-10, not \"1,5\""},
      {{"--length", "1e400", in, "-o", "x.dxf"}, "--length needs a finite number of at least 1e-10, not \"1e400\""},
      {{"--length", "1", in}, "say where the result goes: -o OUTPUT, --in-place or --dry-run"},
      {{"--length", "1", in, "-o", "x.dxf", "--in-place"}, "-o, --in-place and --dry-run exclude each other"},
      {{"--length", "1", in, in, "-o", "x.dxf"}, "one input drawing only, not also \"" + in + "\""},
      {{"--length", "1", "--extend-only", "--trim-only", in, "--dry-run"},
       "--extend-only and --trim-only together leave nothing to do"},
      {{"--length", "1", "--rule", "literal", "--trim-only", in, "--dry-run"},
       "--extend-only and --trim-only belong to the local rule; the literal rule does both"},
      {{"--length", "1", "--rule", "nearest", in, "--dry-run"}, "--rule is local or literal, not \"nearest\""},
      {{"--length", "1", "--threads", "0", in, "--dry-run"}, "--threads needs a whole number of at least 1, not \"0\""},
      {{"--length", "1", "--colour", in, "--dry-run"}, "unknown option --colour (see --help)"},
      {{"--length", "1", "--dry-run"}, "no input drawing (see --help)"},
      {{"--length", "1", in, "-o", in}, in + " is the input; use --in-place to replace it"},
      // The report and the page never replace the input, nor each other.
      {{"--length", "1", in, "--dry-run", "--report", in}, in + " is the input drawing; name another file"},
      {{"--length", "1", "--in-place", in, "--page", in}, in + " is the input drawing; name another file"},
      {{"--length", "1", in, "-o", "x.dxf", "--report", "m.csv", "--page", "./m.csv"},
       "./m.csv is named for two outputs; -o, --report, --page, --moves-layer and --review each need a file of their own"},
      {{"--length", "1", "--blocks", in, "--dry-run", "--apply", "m.csv"},
       "--apply takes the moves of model space that a reviewed moves.csv lists; it excludes --blocks"},
  };
  for (const auto& [args, said] : cases) {
    const RunResult r = RunCorner(args);
    EXPECT_EQ(r.exit, 2) << said;
    // Compares the whole of standard error, so a usage text printed after the message would fail
    // the case.
    EXPECT_EQ(r.err, "k418-corner: " + said + "\n");
  }
}

// --apply takes only a reviewed moves.csv of the same drawing and options,
// whole and well formed; anything else is refused with the file's line, and
// nothing is written.
TEST(CornerApply, RefusesAReviewOfAnotherDrawingOrRunOrAMangledOne) {
  TempDir dir;
  // The reviewed file belongs to this drawing; the cases below vary the drawing, the options or
  // the file's text, so that each meets a different refusal.
  const fs::path features = kData / "cli" / "features" / "input.dxf";
  const std::string reviewed = ReadBytes(kData / "cli" / "features_apply" / "input-reviewed.csv");
  // Writes a changed copy of the review into the test's folder and returns its path. The case
  // table calls it while it is being built, so the files exist before the first run.
  auto variant = [&](const std::string& name, const std::string& text) {
    WriteBytes(dir.path() / name, text);
    return (dir.path() / name).string();
  };
  std::string badValue = reviewed, missingRow = reviewed;
  badValue.replace(badValue.find(",corner,1,"), 10, ",corner,yes,");
  // Removes the first row under the header together with its newline. With the first newline at 2
  // and the second at 5, it erases 3 characters from position 3. The header stays, so the file is
  // still taken for a review, with 10 rows out of 11.
  missingRow.erase(missingRow.find('\n') + 1, missingRow.find('\n', missingRow.find('\n') + 1) - missingRow.find('\n'));
  const std::string ok = variant("ok.csv", reviewed);
  // The options that fit the reviewed file. A case that leaves them out gets them from the loop
  // below; one that starts with --length brings its own.
  const std::vector<std::string> wall = {"--length", "1", "--polylines", "--layers", "WALLS"};
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // The rooms case differs from the review in its options as well as its drawing, and the drawing
  // is what must be named. The features moves.csv is a list of moves without a review, so it is
  // refused as a kind of file before its rows matter.
  const Case cases[] = {
      {{"--length", "2", "--polylines", "--layers", "WALLS", features.string(), "--apply", ok},
       ok + ": line 2: comes from a run with other options"},
      {{"--length", "1", kRooms.string(), "--apply", ok}, ok + ": line 2: comes from another drawing"},
      {{features.string(), "--apply", variant("value.csv", badValue)},
       (dir.path() / "value.csv").string() + ": line 2: accepted must be 1 or 0, not \"yes\""},
      {{features.string(), "--apply", variant("short.csv", missingRow)},
       (dir.path() / "short.csv").string() + ": lists 10 of the 11 rows of this run: rows are missing"},
      {{features.string(), "--apply", (kData / "cli" / "features" / "moves.csv").string()},
       (kData / "cli" / "features" / "moves.csv").string() + ": not a reviewed moves.csv"},
      {{features.string(), "--apply", (dir.path() / "none.csv").string()},
       (dir.path() / "none.csv").string() + ": no such file"},
  };
  // Taken by value, because the loop adds to the arguments and the table is const.
  for (Case c : cases) {
    // A first argument of --length marks a case that sets all its own options.
    if (c.args[0] != "--length") c.args.insert(c.args.begin(), wall.begin(), wall.end());
    const fs::path out = dir.path() / "out.dxf";
    c.args.insert(c.args.end(), {"-o", out.string()});
    const RunResult r = RunCorner(c.args);
    EXPECT_EQ(r.exit, 1) << c.said;
    // Only the beginning is compared, so the message may go on after the expected text.
    EXPECT_EQ(r.err.rfind("k418-corner: " + c.said, 0), 0u) << r.err;
    // The cases share one folder and one output name; an output written by one would show up here
    // at once.
    EXPECT_FALSE(fs::exists(out)) << c.said;
  }
}

// After "--" a word that looks like an option is the input's name.
TEST(CornerArguments, TheEndOfOptionsMarker) {
  // The file does not exist. Exit code 1 with "no such file" shows that the word got as far as
  // being opened as an input; read as an option it would have given exit code 2.
  RunResult r = RunCorner({"--length", "1", "--dry-run", "--", "--in-place.dxf"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "k418-corner: --in-place.dxf: no such file\n");
  // The marker ends the options but does not lift the limit of one input.
  r = RunCorner({"--length", "1", "--dry-run", "--", "a.dxf", "b.dxf"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "k418-corner: one input drawing only, not also \"b.dxf\"\n");
}

// Three runs on one copy, in an order that matters: the result is first written elsewhere for
// comparison, then an in-place run is made to fail, then the same run succeeds on the file the
// failed one left.
TEST(CornerInPlace, ReplacesTheInputWholeOrNotAtAll) {
  TempDir dir;
  const fs::path in = dir.path() / "plan.dxf";
  const std::string original = ReadBytes(kRooms);
  WriteBytes(in, original);
  // The result in place is the result written elsewhere.
  const RunResult elsewhere = RunCorner({"--length", "1", in.string(), "-o", (dir.path() / "o.dxf").string()});
  ASSERT_EQ(elsewhere.exit, 0) << elsewhere.err;
  const std::string expected = ReadBytes(dir.path() / "o.dxf");
  // Removed so that the folder checks below can expect plan.dxf alone.
  fs::remove(dir.path() / "o.dxf");

  // A write that fails midway (the disk full): the input stays as it was and
  // no temporary file is left.
  platform::InjectWriteFailureAfter(1000);
  const RunResult failed = RunCorner({"--length", "1", "--in-place", in.string()});
  // The injected failure is state shared with later runs in this process. It is switched off
  // before the results are checked, or the successful run below, and other tests that write, would
  // fail too.
  platform::InjectWriteFailureAfter(-1);
  EXPECT_EQ(failed.exit, 1);
  EXPECT_EQ(failed.err, "k418-corner: " + in.string() +
                            ": cannot be written (the disk is full); the input is unchanged\n");
  // Together with the folder check this covers both halves of a failed write: the old bytes are
  // intact and the partial new ones are gone.
  EXPECT_EQ(ReadBytes(in), original);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plan.dxf"});

  const RunResult done = RunCorner({"--length", "1", "--in-place", in.string()});
  EXPECT_EQ(done.exit, 0) << done.err;
  EXPECT_NE(done.out.find("; written in place"), std::string::npos) << done.out;
  // Writing in place may change where the result goes, but not a byte of it.
  EXPECT_EQ(ReadBytes(in), expected);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plan.dxf"});
}

#ifndef _WIN32
// In place through a link, and over an existing output: the file reached is
// replaced, the link stays, and mode and leftovers are as before the run
// (the temporary files of a killed run of before are removed, no others).
TEST(CornerInPlace, ThroughALinkEditsItsTargetAndKeepsItsMode) {
  TempDir dir;
  // Three names for two files: link.dxf leads to plan.dxf, and out.dxf stands for an output that
  // existed before the run.
  const fs::path real = dir.path() / "plan.dxf", link = dir.path() / "link.dxf", out = dir.path() / "out.dxf";
  WriteBytes(real, ReadBytes(kRooms));
  WriteBytes(out, "an older output\n");
  // The two modes differ from each other and from the 0644 a new file commonly gets, so a
  // replacement that did not copy the old file's mode would show.
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  // The link's target is relative and counts from the link's own folder, not from the folder the
  // test runs in.
  fs::create_symlink("plan.dxf", link);
  // The process number is above the largest one Linux hands out (4194304), so the file cannot
  // belong to a run still going on. It carries the name of the link's target, the file that is
  // really replaced.
  const std::string killed = "plan.dxf.tmp.99999999.0";  // no such process runs
  const std::string other = "plan.dxf.tmp.99999999.0.bak";  // not a name it makes
  WriteBytes(dir.path() / killed, "half");
  WriteBytes(dir.path() / other, "keep");
  const RunResult elsewhere = RunCorner({"--length", "1", kRooms.string(), "-o", out.string()});
  ASSERT_EQ(elsewhere.exit, 0) << elsewhere.err;
  const RunResult r = RunCorner({"--length", "1", "--in-place", link.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  // A rename onto the link's own path would have put a plain file in its place and left plan.dxf
  // as it was.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), ReadBytes(out));
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions and the
  // set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The half-written file of the killed run is gone, while the similar name ending in .bak is
  // still there.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.dxf", "out.dxf", "plan.dxf", other}));
}
#endif

#ifndef _WIN32
// A file its owner made read-only (no write bit) is not replaced, in place or
// by an output, whatever its format, even by root (whom the system would let)
// and by a rename in a folder this user may write; a writable one is, and
// keeps its mode.
TEST(CornerOutput, AReadOnlyFileIsNotReplaced) {
  // Each case takes the write bits off one target, runs, and then checks the message, the bytes
  // and the mode. The GeoJSON case expects the same message whether or not GDAL is built in.
  TempDir dir;
  const fs::path plan = dir.path() / "plan.dxf", exchange = dir.path() / "plan.txt",
                 layer = dir.path() / "plan.geojson", out = dir.path() / "out.dxf";
  WriteBytes(plan, ReadBytes(kRooms));
  WriteBytes(exchange, ReadBytes(kData / "app" / "mixed" / "input.txt"));
  WriteBytes(layer, ReadBytes(kData / "hostile" / "gis-accepted.geojson"));
  WriteBytes(out, "old");
  // Mode 0444. No one has a write bit, while the file can still be read, so a failed read cannot
  // be the cause of the refusal.
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    std::vector<std::string> args;
    fs::path target;
    std::string said;  // after the target's name
  };
  // Shared by the in-place and -o cases, which end differently: one says the input is unchanged,
  // the other that nothing was written. The report case has its own text, since -o would not help
  // there.
  const std::string kept = ": read-only, not replaced (chmod u+w it, or write elsewhere with -o); ";
  const Case cases[] = {
      {{"--in-place", plan.string()}, plan, kept + "the input is unchanged"},
      {{"--in-place", exchange.string()}, exchange, kept + "the input is unchanged"},
      {{"--in-place", layer.string()}, layer, kept + "the input is unchanged"},
      {{kRooms.string(), "-o", out.string()}, out, kept + "nothing written"},
      {{kRooms.string(), "-o", (dir.path() / "new.dxf").string(), "--report", out.string()}, out,
       ": read-only, not replaced (chmod u+w it, or name another file); nothing written"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadBytes(c.target);
    // out.dxf is the target of two cases; the mode set for the first is simply set again for the
    // second.
    fs::permissions(c.target, readOnly);
    std::vector<std::string> args = {"--length", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunCorner(args);
    EXPECT_EQ(r.exit, 1) << c.target;
    EXPECT_EQ(r.err, "k418-corner: " + c.target.string() + c.said + "\n");
    EXPECT_EQ(ReadBytes(c.target), before) << c.target;
    // The run must not loosen the mode on its way to refusing.
    EXPECT_EQ(fs::status(c.target).permissions(), readOnly) << c.target;
  }
  // new.dxf is missing from the list: a report that cannot be replaced stops the drawing's output
  // too, although that one could have been written.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.dxf", "plan.dxf", "plan.geojson", "plan.txt"}));
  // Writable again: replaced in place, its mode kept.
  const fs::perms writable = readOnly | fs::perms::owner_write;
  // The loop left plan.dxf read-only, so it needs its write bit back before the run that must
  // succeed.
  fs::permissions(plan, writable);
  const RunResult r = RunCorner({"--length", "1", "--in-place", plan.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Different bytes prove that the file was really replaced; a run that did nothing would keep the
  // mode as well.
  EXPECT_NE(ReadBytes(plan), ReadBytes(kRooms));
  EXPECT_EQ(fs::status(plan).permissions(), writable);
}
#endif

TEST(CornerOutput, AnInputThatIsNoFileOrAnUnwritableOutputIsRefusedAndNothingIsWritten) {
  TempDir dir;
  // The folder has a drawing's extension, so a check by name alone would let it through, as an
  // input and as an output.
  fs::create_directories(dir.path() / "folder.dxf");
  // Each output that cannot be written names its reason.
  const std::pair<fs::path, std::string> unwritable[] = {
      {dir.path() / "folder.dxf", "it is a folder"},
      {dir.path() / "missing" / "out.dxf", "its folder does not exist"},
  };
  RunResult r;
  for (const auto& [target, reason] : unwritable) {
    r = RunCorner({"--length", "1", kRooms.string(), "-o", target.string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "k418-corner: " + target.string() + ": cannot be written (" + reason + "); nothing written\n");
  }
  // A folder as an output is refused before the input is read (a missing
  // input would be said after reading), for -o and the report alike.
  const std::string missing = (dir.path() / "missing.dxf").string(), folder = (dir.path() / "folder.dxf").string();
  // Both the input and the output are wrong in these runs, and the message must be the output's.
  // That fixes the order of the checks, so that a long run is not wasted on a result that has
  // nowhere to go.
  for (const std::vector<std::string>& outputs :
       {std::vector<std::string>{"-o", folder}, {"--dry-run", "--report", folder}}) {
    std::vector<std::string> args = {"--length", "1", missing};
    args.insert(args.end(), outputs.begin(), outputs.end());
    r = RunCorner(args);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "k418-corner: " + folder + ": cannot be written (it is a folder); nothing written\n");
  }
  // Inputs that are no file, some of which never end or block a reader that
  // waits for them, are refused at once.
  std::vector<std::pair<fs::path, std::string>> unreadable = {
      {dir.path() / "missing.dxf", "no such file"},
      {dir.path() / "missing" / "in.dxf", "no such file"},
      {dir.path() / "folder.dxf", "not a file (a folder, a device or a pipe)"},
  };
#ifndef _WIN32
  // Opening a pipe for reading waits until something opens it for writing, so a check made after
  // opening would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.dxf").c_str(), 0600), 0);  // no writer: open() would wait
  unreadable.push_back({dir.path() / "pipe.dxf", "not a file (a folder, a device or a pipe)"});
  // Reading this device gives zero bytes without end, so a reader that loads its whole input would
  // not finish.
  unreadable.push_back({"/dev/zero", "not a file (a folder, a device or a pipe)"});
#endif
  for (const auto& [input, said] : unreadable) {
    r = RunCorner({"--length", "1", input.string(), "-o", (dir.path() / "out.dxf").string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "k418-corner: " + input.string() + ": " + said + "\n");
  }
  // Clears the pipe before the folder is listed. Where none was made, remove() just returns false.
  fs::remove(dir.path() / "pipe.dxf");
  // No run above may have left an out.dxf, a report or a temporary file.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder.dxf"});
}

TEST(CornerProgress, DrawnOnlyAfterASecondAndWipedAtTheEnd) {
  using namespace std::chrono_literals;
  // The clock is a variable the test moves forward by hand, so the timing is exact and nothing
  // sleeps.
  cli::Progress::Clock::time_point now{};
  std::string screen;
  {
    // The bar writes through the first function and reads the time through the second. The inner
    // block ends its life before the last check, which shows that the destructor wipes the line
    // without a call of Finish().
    cli::Progress p(true, [&](const std::string& s) { screen += s; }, [&] { return now; }, false);
    p.Stage("searching");
    p.Update(10, 100);
    now += 900ms;
    p.Update(50, 100);
    EXPECT_EQ(screen, "");  // a short run shows nothing
    // Now 1100 ms have passed since the start, so the next update is the first to draw.
    now += 200ms;
    p.Update(60, 100);
    // The bar is 30 cells wide: 60 of 100 fills 18 of them and leaves 12 blank. The carriage
    // return in front lets each drawing overwrite the one before.
    EXPECT_EQ(screen, "\rk418-corner: searching [##################            ] 60%");
    now += 50ms;
    p.Update(70, 100);  // too soon to redraw
    now += 100ms;
    p.Update(100, 100);
    EXPECT_NE(screen.find("] 100%"), std::string::npos);
  }
  // The fixed text with "100%" is 30 characters, and the 30 cells make 60. The wipe must cover
  // this longest line, one character more than the line at 60%, or its end would stay on the
  // screen.
  const size_t widest = std::string("k418-corner: searching [] 100%").size() + 30;
  const std::string wipe = "\r" + std::string(widest, ' ') + "\r";
  // Compares only the tail, as the drawings made before the wipe are still in the collected text.
  EXPECT_EQ(screen.substr(screen.size() - wipe.size()), wipe);

  std::string silent;
  // With the first argument false, neither Update() nor Finish() may write, not even the wipe.
  cli::Progress off(false, [&](const std::string& s) { silent += s; }, [&] { return now + 10s; }, false);
  off.Update(1, 2);
  off.Finish();
  EXPECT_EQ(silent, "");
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// The help tells whether this build reads GIS datasets (built with GDAL).
TEST(CornerHelp, TellsWhetherThisBuildReadsGisDatasets) {
  const std::string help = cli::HelpText();
  const bool gis = formats::GisAvailable();
  // Each check compares "found" with what the build can do, so it fails both when GIS help is
  // missing from a build with GDAL and when it appears in one without.
  EXPECT_EQ(help.find("  k418-corner --length 0.5 roads.gpkg -o roads-cornered.gpkg\n") != std::string::npos, gis);
  EXPECT_EQ(help.find("  --where FILTER        GIS:") != std::string::npos, gis);
  // The reverse of the two checks above: this line must stand in the help exactly when they find
  // nothing.
  EXPECT_EQ(help.find("  GIS datasets: not in this build (built without GDAL).\n") != std::string::npos, !gis);
}

}  // namespace
}  // namespace clitest
