/*
 * These tests run the file helpers against real temporary directories, mostly setting up a state
 * with plain system or standard library calls and then checking what the helper returns and what
 * is on disk afterwards. They go from folder lookup through listing, reading and atomic writing to
 * Finder info and resource forks. The resource fork tests share one sample fork, and the damage
 * test computes byte offsets from its layout, so the order of resources in that sample matters.
 * Tests that store extended attributes skip themselves where the file system refuses them.
 */
#include "platform/foundation/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/test_home.h"

namespace fs = std::filesystem;
using namespace platform;

using qvtest::ScopedEnv;

namespace {

// Whether the temporary file system takes user extended attributes at all;
// some (older tmpfs, some overlay set-ups) refuse them.
bool userXattrsWork() {
    // The static initialiser runs the probe once per process, and later calls return the
    // remembered answer. The temporary directory is gone again when the lambda returns.
    static const bool works = [] {
        qvtest::TempDir dir;
        fs::path probe = dir.path() / "probe";
        qvtest::writeFile(probe, "x");
        return ::setxattr(probe.c_str(), "user.qv.probe", "1", 1, 0) == 0;
    }();
    return works;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and let the test run on.
#define REQUIRE_XATTRS()                                                           \
    if (!userXattrsWork())                                                         \
    GTEST_SKIP() << "the temporary file system refuses user extended attributes; " \
                    "finder info and resource forks cannot be stored here"

}  // namespace

TEST(Folders, UserDomainFollowsXdgVariables) {
    qvtest::TempHome home;
    // ApplicationSupport and Library share one folder in the user domain, so files put in either
    // must not collide by name.
    EXPECT_EQ(folder(Folder::ApplicationSupport, Domain::User), home.dataHome());
    EXPECT_EQ(folder(Folder::Library, Domain::User), home.dataHome());
    EXPECT_EQ(folder(Folder::Preferences, Domain::User), home.configHome());
    EXPECT_EQ(folder(Folder::PreferencePanes, Domain::User), home.dataHome() / "PreferencePanes");
    EXPECT_EQ(folder(Folder::Autostart, Domain::User), home.configHome() / "autostart");
    EXPECT_EQ(folder(Folder::Caches, Domain::User), home.path() / ".cache");
    EXPECT_EQ(folder(Folder::Documents, Domain::User), home.path() / "Documents");

    // Unset or relative XDG values fall back to the defaults below HOME.
    ScopedEnv unset("XDG_DATA_HOME", nullptr);
    // Both overrides last until the end of the test. A null value unsets the variable, and a
    // relative path has to be treated as if the variable were unset.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(folder(Folder::ApplicationSupport, Domain::User), home.path() / ".local/share");
    EXPECT_EQ(folder(Folder::Preferences, Domain::User), home.path() / ".config");
}

TEST(Folders, CreateMakesTheFolderAndOtherDomainsHaveNone) {
    qvtest::TempHome home;
    const fs::path panes = home.dataHome() / "PreferencePanes";
    EXPECT_FALSE(isReachable(panes));
    // The third argument asks for creation. Without it the call just names the path, as the
    // preceding test relies on for folders that do not exist.
    EXPECT_EQ(folder(Folder::PreferencePanes, Domain::User, true), panes);
    EXPECT_TRUE(fs::is_directory(panes));

    // A domain without such a folder gives nullopt, which callers must tell apart from a path that
    // does not exist yet.
    EXPECT_EQ(folder(Folder::PreferencePanes, Domain::Network), std::nullopt);
    EXPECT_EQ(folder(Folder::Preferences, Domain::System), std::nullopt);
}

TEST(Folders, FoldersListsExistingOnesUserFirst) {
    qvtest::TempHome home;
    qvtest::TempDir local;
    // Points the local domain at a temporary directory, so the result does not depend on what is
    // installed under the real prefix.
    ScopedEnv prefix("QV_LOCAL_DOMAIN", local.path().c_str());
    EXPECT_EQ(folder(Folder::PreferencePanes, Domain::Local), local.path() / "share/PreferencePanes");

    // Neither exists yet: nothing listed.
    EXPECT_TRUE(folders(Folder::PreferencePanes, kAllDomains).empty());
    // The local folder is made before the user one, so the user-first order checked below cannot
    // come from creation order.
    ASSERT_TRUE(createFolder(local.path() / "share/PreferencePanes"));
    EXPECT_EQ(folders(Folder::PreferencePanes, kAllDomains),
              std::vector<fs::path>{local.path() / "share/PreferencePanes"});
    ASSERT_TRUE(createFolder(home.dataHome() / "PreferencePanes"));
    EXPECT_EQ(folders(Folder::PreferencePanes, kAllDomains),
              (std::vector<fs::path>{home.dataHome() / "PreferencePanes", local.path() / "share/PreferencePanes"}));
    // The mask selects domains.
    EXPECT_EQ(folders(Folder::PreferencePanes, unsigned(Domain::Local)),
              std::vector<fs::path>{local.path() / "share/PreferencePanes"});
}

TEST(Files, ReachabilityAndCreateFolder) {
    qvtest::TempDir dir;
    const fs::path file = dir.path() / "file";
    qvtest::writeFile(file, "x");
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
    EXPECT_TRUE(isReachable(file));
    // Reachability follows the link: the link itself exists, but its target does not.
    EXPECT_FALSE(isReachable(dir.path() / "dangling"));
    EXPECT_FALSE(isReachable(""));

    EXPECT_TRUE(createFolder(dir.path() / "a/b/c"));
    EXPECT_TRUE(createFolder(dir.path() / "a/b/c"));  // already there
    // The path runs through a regular file, so no folder can be made below it, and the file is not
    // replaced to make room.
    EXPECT_FALSE(createFolder(file / "sub"));         // a file is in the way
}

TEST(Files, ListDirectoryFlagsAndOrder) {
    qvtest::TempDir dir;
    const fs::path d = dir.path();
    qvtest::writeFile(d / "b.qvsetting", "store");
    qvtest::writeFile(d / ".hidden.qvsetting", "x");
    qvtest::writeFile(d / "tool", "#!/bin/false\n");
    ::chmod((d / "tool").c_str(), 0755);
    fs::create_directory(d / "x.qvsetting");
    fs::create_directory(d / "Quorvel.prefPane");
    fs::create_directory(d / "Helper.app");
    fs::create_symlink(d / "b.qvsetting", d / "alias-ok");
    fs::create_symlink(d / "gone", d / "alias-dangling");
    fs::create_symlink(d / "Helper.app", d / "alias-dir");
    qvtest::writeFile(d / "B-upper", "");

    auto list = listDirectory(d);
    ASSERT_TRUE(list.has_value());

    // One expected row per entry. The folder flag looks through a link, while the package flag
    // does not: alias-dir points to Helper.app and counts as a folder but not as a package.
    // aliasReadable is true when the link's target exists, and false for entries that are no
    // links.
    struct Expect {
        const char* name;
        bool hidden, isFolder, isPackage, isAlias, aliasReadable, isExecutable;
    };
    // Byte order: "." < upper case < lower case.
    const Expect expected[] = {
        {".hidden.qvsetting", true, false, false, false, false, false},
        {"B-upper", false, false, false, false, false, false},
        {"Helper.app", false, true, true, false, false, false},
        {"Quorvel.prefPane", false, true, true, false, false, false},
        {"alias-dangling", false, false, false, true, false, false},
        {"alias-dir", false, true, false, true, true, false},
        {"alias-ok", false, false, false, true, true, false},
        {"b.qvsetting", false, false, false, false, false, false},
        {"tool", false, false, false, false, false, true},
        {"x.qvsetting", false, true, false, false, false, false},
    };
    // The sizes must match before the loop starts, or indexing the table could run past its end.
    ASSERT_EQ(list->size(), std::size(expected));
    for (size_t i = 0; i < list->size(); ++i) {
        const DirectoryEntry& e = (*list)[i];
        const Expect& x = expected[i];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(e.path, d / x.name);
        EXPECT_EQ(e.hidden, x.hidden);
        EXPECT_EQ(e.isFolder, x.isFolder);
        EXPECT_EQ(e.isPackage, x.isPackage);
        EXPECT_EQ(e.isAlias, x.isAlias);
        EXPECT_EQ(e.aliasReadable, x.aliasReadable);
        EXPECT_EQ(e.isExecutable, x.isExecutable);
    }

    // A path that is absent or is not a folder gives nullopt, whereas an empty folder gives an
    // empty list.
    EXPECT_EQ(listDirectory(d / "missing"), std::nullopt);
    EXPECT_EQ(listDirectory(d / "b.qvsetting"), std::nullopt);
    auto empty = listDirectory(d / "x.qvsetting");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(Files, ReadAndWriteWholeFiles) {
    qvtest::TempDir dir;
    const fs::path file = dir.path() / "new/sub/file.bin";
    // The explicit length keeps the NUL and the byte after it; built from the literal alone, the
    // string would end after "a". The last byte is not valid UTF-8, so contents have to pass
    // through as raw bytes.
    const std::string bytes("a\0b\xff", 4);
    // Neither "new" nor "new/sub" exists yet, so the write also has to create the parent folders.
    ASSERT_TRUE(writeFileAtomically(file, bytes));
    EXPECT_EQ(qvtest::readFile(file), bytes);
    ASSERT_TRUE(writeFileAtomically(file, "second"));  // replaces
    EXPECT_EQ(readFileBytes(file), (Data{'s', 'e', 'c', 'o', 'n', 'd'}));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    // The limit is inclusive: "second" has six bytes, so a limit of 5 refuses it and 6 lets it
    // through.
    EXPECT_EQ(readFileBytes(file, 5), std::nullopt);  // larger than allowed
    EXPECT_TRUE(readFileBytes(file, 6).has_value());
    EXPECT_EQ(readFileBytes(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(readFileBytes(dir.path()), std::nullopt);  // a folder

    qvtest::writeFile(dir.path() / "blocker", "");
    // The parent is a regular file, so no folder can be created and the write reports failure.
    EXPECT_FALSE(writeFileAtomically(dir.path() / "blocker/file", "x"));
}

namespace {
// Keeps just the nine permission bits, so the file type bits do not disturb comparisons with octal
// modes.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}
}  // namespace

TEST(Files, WritesAndCopiesKeepModesAndHonourTheUmask) {
    qvtest::TempDir dir;
    const fs::path secret = dir.path() / "secret", open = dir.path() / "open", tight = dir.path() / "tight";
    qvtest::writeFile(secret, "old");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    // The umask belongs to the whole process. It is put back before the first ASSERT below, so an
    // early return cannot leave the strict mask to later tests.
    const mode_t saved = ::umask(022);
    EXPECT_TRUE(writeFileAtomically(secret, "new"));
    EXPECT_TRUE(writeFileAtomically(open, "x"));
    auto copy = copyToNewFile(secret, dir.path(), ".copy-");
    ::umask(077);
    EXPECT_TRUE(writeFileAtomically(tight, "x"));
    auto tightCopy = copyToNewFile(open, dir.path(), ".copy-");
    ::umask(saved);

    // An existing file keeps its mode when replaced: secret stays at 0600 although umask 022 would
    // permit 0644. New files start from 0666 less the mask, which gives 0644 under 022 and 0600
    // under 077.
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_EQ(modeOf(open), 0644u);
    EXPECT_EQ(modeOf(tight), 0600u);
    ASSERT_TRUE(copy && tightCopy);
    EXPECT_EQ(copy->parent_path(), dir.path());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(copy->filename().string().rfind(".copy-", 0), 0u);
    EXPECT_EQ(qvtest::readFile(*copy), "new");
    EXPECT_EQ(modeOf(*copy), 0600u);
    // The source has mode 0644, but the mask 077 in force at that moment takes away the group and
    // other bits.
    EXPECT_EQ(modeOf(*tightCopy), 0600u);
}

// A link planted at the file's name is replaced by the file, never written
// through; a copy is never made of what is not a regular file.
TEST(Files, PlantedLinksAreNotFollowed) {
    qvtest::TempDir dir;
    const fs::path victim = dir.path() / "victim", file = dir.path() / "file";
    qvtest::writeFile(victim, "victim");
    fs::create_symlink(victim, file);
    // The name is given to a new file, which takes the link's place. Opening the path and writing
    // to it would have changed victim instead.
    EXPECT_TRUE(writeFileAtomically(file, "mine"));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(qvtest::readFile(file), "mine");
    EXPECT_EQ(qvtest::readFile(victim), "victim");

    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(copyToNewFile(fifo, dir.path(), ".copy-"));
    EXPECT_FALSE(copyToNewFile(dir.path() / "missing", dir.path(), ".copy-"));
    // Three entries remain: victim, file and fifo. A refused copy must therefore leave no
    // temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// A FIFO would block an ordinary open until a writer came, and a device
// may never end: neither is waited on. A link to a regular file still reads.
TEST(Files, OnlyRegularFilesAreRead) {
    qvtest::TempDir dir;
    const fs::path fifo = dir.path() / "Pipe.qvsetting_dev", link = dir.path() / "Link.qvsetting_dev";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, link);
    // The FIFO is tried directly and through a link, since the kind of file that counts is the
    // link's target and not the link. If the read waited for a writer, the test would hang here
    // instead of failing.
    for (const fs::path& p : {fifo, link, fs::path("/dev/null"), fs::path("/dev/zero")})
        EXPECT_EQ(readFileBytes(p), std::nullopt) << p;
    const fs::path file = dir.path() / "file";
    qvtest::writeFile(file, "x");
    fs::remove(link);
    fs::create_symlink(file, link);
    // The same link name now leads to a regular file and can be read, so links are not refused as
    // such.
    EXPECT_EQ(readFileBytes(link), (Data{'x'}));
}

TEST(Files, PathsHoldingANulAreRefused) {
    // Cut at the NUL, each path names the file or folder that exists.
    qvtest::TempDir dir;
    const fs::path file = dir.path() / "file";
    qvtest::writeFile(file, "x");
    const std::string cut("\0x", 2);
    // A filesystem path can hold a NUL, but a system call given its c_str() stops there. "file",
    // NUL, "x" would then act on the existing "file".
    const fs::path nulFile = file.string() + cut, nulFolder = dir.path().string() + cut;
    EXPECT_FALSE(isReachable(nulFile));
    EXPECT_EQ(readFileBytes(nulFile), std::nullopt);
    EXPECT_EQ(listDirectory(nulFolder), std::nullopt);
    // If the name were cut at the NUL, this would create a folder called "new", which the last
    // check of the test looks for.
    EXPECT_FALSE(createFolder(dir.path() / ("new" + cut)));
    EXPECT_FALSE(writeFileAtomically(nulFile, "changed"));
    EXPECT_FALSE(setFinderInfo(nulFile, FinderInfo{1, 2}));
    EXPECT_EQ(finderInfo(nulFile), std::nullopt);
    EXPECT_EQ(qvtest::readFile(file), "x");
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

TEST(FinderInfoAttribute, ReadsTypeAndCreatorAndKeepsOtherBytes) {
    REQUIRE_XATTRS();
    qvtest::TempDir dir;
    const fs::path file = dir.path() / "Prefs";
    qvtest::writeFile(file, "");
    EXPECT_EQ(finderInfo(file), std::nullopt);

    // Flags and the rest of the record are someone else's; they survive.
    uint8_t raw[32] = {};
    // Type and creator fill the first eight bytes of the 32-byte record. Bytes 8 and 31 mark the
    // first and last of the remainder, so a setter that rebuilt the record from zeros would be
    // caught.
    raw[8] = 0x40;
    raw[31] = 0x7f;
    ASSERT_EQ(::setxattr(file.c_str(), "user.com.apple.FinderInfo", raw, sizeof raw, 0), 0);
    ASSERT_TRUE(setFinderInfo(file, {fourCharCode("pref"), fourCharCode("ExAp")}));
    auto info = finderInfo(file);
    ASSERT_TRUE(info.has_value());
    // The first character goes into the highest byte: 'p', 'r', 'e', 'f' are 0x70, 0x72, 0x65,
    // 0x66.
    EXPECT_EQ(info->type, 0x70726566u);
    EXPECT_EQ(info->creator, fourCharCode("ExAp"));
    uint8_t back[32] = {};
    ASSERT_EQ(::getxattr(file.c_str(), "user.com.apple.FinderInfo", back, sizeof back), 32);
    EXPECT_EQ(back[0], 'p');
    EXPECT_EQ(back[8], 0x40);
    EXPECT_EQ(back[31], 0x7f);

    // A record of the wrong size is not finder info.
    ASSERT_EQ(::setxattr(file.c_str(), "user.com.apple.FinderInfo", raw, 8, 0), 0);
    // Eight bytes would be enough for type and creator, yet the record is refused unless it has
    // its full length.
    EXPECT_EQ(finderInfo(file), std::nullopt);
    EXPECT_EQ(finderInfo(dir.path() / "missing"), std::nullopt);
}

namespace {

// The contents stored under HnDp id 128, against which the fork tests compare.
const Data kSpeeds = {0x00, 0x00, 0x80, 0x00, 0x01, 0x90, 0x00, 0x00};

// The order is relied upon below: HnDp has to be the second type and id 128 the second of its
// entries, or the offsets computed in the damage test point elsewhere. The last entry tries a
// negative id together with an empty resource.
Data sampleFork() {
    return makeResourceFork({{fourCharCode("STR "), 5, Data{'h', 'i'}},
                             {fourCharCode("HnDp"), 1, Data{1, 2, 3}},
                             {fourCharCode("HnDp"), 128, kSpeeds},
                             {fourCharCode("HnDp"), -3, Data{}}});
}

// Stores a number with its highest byte first, as a resource fork does: 20 becomes 00 00 00 14 in
// hexadecimal. The four bytes must already exist, as nothing is appended.
void put32(Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Inverse of put32. It does not check bounds, so the caller must pass a position with four bytes
// after it.
uint32_t get32(const Data& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

}  // namespace

TEST(ResourceFork, FindsResourcesByTypeAndId) {
    const Data fork = sampleFork();
    EXPECT_EQ(findForkResource(fork, fourCharCode("HnDp"), 128), kSpeeds);
    EXPECT_EQ(findForkResource(fork, fourCharCode("HnDp"), 1), (Data{1, 2, 3}));
    // A resource that exists but is empty gives empty Data, not nullopt.
    EXPECT_EQ(findForkResource(fork, fourCharCode("HnDp"), -3), Data{});
    EXPECT_EQ(findForkResource(fork, fourCharCode("STR "), 5), (Data{'h', 'i'}));
    EXPECT_EQ(findForkResource(fork, fourCharCode("HnDp"), 129), std::nullopt);
    // Id 128 exists, but under HnDp. An id counts only within its own type.
    EXPECT_EQ(findForkResource(fork, fourCharCode("STR "), 128), std::nullopt);
    EXPECT_EQ(findForkResource(fork, fourCharCode("vers"), 1), std::nullopt);
    EXPECT_EQ(findForkResource(makeResourceFork({}), fourCharCode("HnDp"), 128), std::nullopt);
}

TEST(ResourceFork, DamagedForksAnswerNothing) {
    const Data good = sampleFork();
    // The fork opens with four 32-bit numbers: the offsets of the data section and of the map,
    // then their lengths in the same order.
    const uint32_t dataOffset = get32(good, 0), mapOffset = get32(good, 4);
    const uint32_t dataLength = get32(good, 8), mapLength = get32(good, 12);
    // In the sample the type list follows the map's 28-byte header. It starts with a two-byte
    // count, then has eight bytes per type: the code, the number of references less one, and the
    // offset of the reference list.
    const size_t typeList = mapOffset + 28;
    const size_t hndpEntry = typeList + 2 + 8;  // second type
    // The reference list of HnDp, and its entry for id 128 (the second).
    const size_t refList = typeList + ((good[hndpEntry + 6] << 8) | good[hndpEntry + 7]);
    // A reference takes 12 bytes, so this steps over the one for id 1. The word at byte 4 holds an
    // attribute byte and a 24-bit offset into the data section; reading it whole works because the
    // attributes are zero here.
    const size_t ref128 = refList + 12;
    const uint32_t offset128 = get32(good, ref128 + 4);

    struct Case {
        const char* what;
        std::function<void(Data&)> damage;
    };
    // Each case breaks one number or cuts the fork. Values near 0xFFFFFFFF make a 32-bit sum of
    // offset and length wrap to something small, so a bounds check written as a plain addition
    // would pass them. Counts are stored less one: a high byte of 0x10 turns two types into 4098,
    // whose entries would need 32784 bytes.
    const Case cases[] = {
        {"truncated header", [](Data& d) { d.resize(10); }},
        {"empty", [](Data& d) { d.clear(); }},
        {"truncated map", [&](Data& d) { d.resize(mapOffset + mapLength - 1); }},
        {"data section past the end", [&](Data& d) { put32(d, 8, uint32_t(d.size())); }},
        {"data offset past the end", [&](Data& d) { put32(d, 0, 0xFFFFFFF0u); }},
        {"map offset past the end", [&](Data& d) { put32(d, 4, uint32_t(d.size())); }},
        {"map length wraps", [&](Data& d) { put32(d, 12, 0xFFFFFFFFu); }},
        {"map shorter than its header", [&](Data& d) { put32(d, 12, 20); }},
        {"type list offset beyond the map", [&](Data& d) { d[mapOffset + 24] = 0xFF; }},
        {"type count overruns the map", [&](Data& d) { d[typeList] = 0x10; }},
        {"reference count overruns the map", [&](Data& d) { d[hndpEntry + 4] = 0x40; }},
        {"reference list offset beyond the map", [&](Data& d) { d[hndpEntry + 6] = 0x7F; }},
        {"resource offset beyond the data", [&](Data& d) { put32(d, ref128 + 4, dataLength); }},
        {"resource length overruns the data", [&](Data& d) { put32(d, dataOffset + offset128, dataLength); }},
        {"resource length wraps", [&](Data& d) { put32(d, dataOffset + offset128, 0xFFFFFFFFu); }},
    };
    // Confirms that the undamaged fork yields the resource, so each nullopt below is due to the
    // damage.
    ASSERT_EQ(findForkResource(good, fourCharCode("HnDp"), 128), kSpeeds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a new copy, so damage does not add up.
        Data bad = good;
        c.damage(bad);
        EXPECT_EQ(findForkResource(bad, fourCharCode("HnDp"), 128), std::nullopt);
    }
}

TEST(ResourceFork, ReadsTheForkOfAFile) {
    REQUIRE_XATTRS();
    qvtest::TempDir dir;
    const fs::path file = dir.path() / "Prefs";
    qvtest::writeFile(file, "data fork");
    // A file without a resource fork is an ordinary case and gives the same answer as a resource
    // that is not there.
    EXPECT_EQ(resourceForkResource(file, fourCharCode("HnDp"), 128), std::nullopt);
    ASSERT_TRUE(setResourceFork(file, sampleFork()));
    EXPECT_EQ(resourceForkResource(file, fourCharCode("HnDp"), 128), kSpeeds);
    EXPECT_EQ(resourceForkResource(dir.path() / "missing", fourCharCode("HnDp"), 128), std::nullopt);
}
