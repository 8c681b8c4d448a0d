// The store file: versions, migration, foreign and damaged files, and a
// writer killed in the middle of a save.

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/store/context.h"
#include "store_model.h"
#include "support/test_home.h"

using namespace platform;
using namespace platform::store;

namespace {

// Builds store files on disk, changes or damages them from outside, and checks the status, message
// and bytes that opening, probing and saving then give. The fixture makes a new directory and path
// for each test, so tests share no state and nothing exists at the path until a test puts it
// there. Old files come from the version 1 model and are reopened with the version 2 model; the
// sql helper edits a file through plain SQLite, outside the store's own code. Many tests keep a
// copy of the file's bytes and compare it after the calls, so that a refusal or a read-only open
// that writes shows up. Three tests fork: one to give up capabilities, two to have a writer
// killed.
struct StoreFile : ::testing::Test {
    qvtest::TempDir dir;
    // Declared after dir because its initializer uses dir.path(), and members are initialized in
    // the order of declaration.
    std::filesystem::path file = dir.path() / "Device.qvsetting";

    // Leaves a version 1 file with one Device linked to one Application. The "obsolete" attribute
    // exists in version 1 and not in version 2, so it shows what a migration drops. The ASSERT
    // macros return from this function only: a failure here is recorded, but the calling test goes
    // on.
    void writeVersion1() {
        auto c = Context::open(file, storetest::model(1), Mode::ReadWrite).context;
        ASSERT_TRUE(c);
        Object* d = c->insert("Device");
        d->setValue("vid", 0x46d);
        d->setValue("obsolete", "old");
        Object* app = c->insert("Application");
        d->addObject("applications", app);
        ASSERT_EQ(c->save(), Status::Ok);
    }
    // Runs one or more statements separated by semicolons. sqlite3_open creates a missing file,
    // which the foreign-file cases use to get a database with no store in it. The connection is
    // closed before returning, so it holds no lock when the store opens the file next.
    void sql(const char* text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // EXPECT and not ASSERT, so that a failed statement still reaches the close below.
        EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

// Runs fn in a child without the right to override file modes (root keeps
// its uid but loses CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), so that the
// modes hold as they do for a user. The child's exit code: what fn returns,
// or 99 where the modes cannot be made to hold.
int withFileModesHeld(const std::filesystem::path& probe, const std::function<int()>& fn) {
    pid_t child = fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the capability interface passes 64 bits as two 32-bit halves, so the kernel
        // needs room for two elements. Both capabilities cleared below have numbers under 32 and
        // sit in data[0]. Only the effective set is reduced, which needs no privilege.
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) == 0) {
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            syscall(SYS_capset, &header, data);
        }
        // Checks the result instead of trusting the calls above: if writing is still allowed, the
        // modes do not bind this process. The probe must therefore be a path whose mode forbids
        // writing. _exit keeps the child from returning into the test runner and running the
        // remaining tests a second time.
        if (::faccessat(AT_FDCWD, probe.c_str(), W_OK, AT_EACCESS) == 0) _exit(99);
        _exit(fn());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -1 stands for a child that did not exit by itself. Exit codes are 0 to 255, so it cannot be
    // mistaken for success or for 99.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(StoreFile, ProbeAnswersFromTheMetadata) {
    auto model = storetest::model();
    EXPECT_EQ(probeStore(file, *model).status, Status::Missing);
    // Opening a missing path for writing gives a usable context. The default model is version 2,
    // as the probe below reads back, so nothing needs migrating.
    auto c = Context::open(file, model, Mode::ReadWrite).context;
    c->insert("UserInfo");
    ASSERT_EQ(c->save(), Status::Ok);
    StoreInfo info = probeStore(file, *model);
    EXPECT_EQ(info.status, Status::Ok);
    EXPECT_EQ(info.version, "2");
    EXPECT_EQ(info.uuid, c->storeUUID());
    EXPECT_FALSE(info.needsMigration);
}

TEST_F(StoreFile, AnOlderVersionMigratesByAddingWhatIsNew) {
    writeVersion1();
    auto model = storetest::model(2);
    StoreInfo info = probeStore(file, *model);
    EXPECT_EQ(info.status, Status::Ok);
    EXPECT_EQ(info.version, "1");
    EXPECT_TRUE(info.needsMigration);

    // Read-only: migrated in memory, the file is left as it is.
    std::string before = qvtest::readFile(file);
    {
        // This open comes first because it must leave the file at version 1; the read-write open
        // below then still has something to migrate. viewScaleY was never written to the file, so
        // "3.0" can only be the version 2 default.
        auto ro = Context::open(file, model, Mode::ReadOnly);
        ASSERT_EQ(ro.status, Status::Ok) << ro.message;
        Object* d = ro.context->fetch({"Device"}).at(0);
        EXPECT_EQ(d->value("vid"), Value(0x46d));
        EXPECT_EQ(d->value("viewScaleY"), Value("3.0"));
        EXPECT_EQ(d->objects("applications").size(), 1u);
    }
    EXPECT_EQ(qvtest::readFile(file), before);

    auto rw = Context::open(file, model, Mode::ReadWrite);
    ASSERT_EQ(rw.status, Status::Ok) << rw.message;
    // Probed before any save: the migration is written by the opening itself, and no backup
    // remains once it has succeeded.
    EXPECT_FALSE(probeStore(file, *model).needsMigration);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".backup"));
    Object* d = rw.context->fetch({"Device"}).at(0);
    EXPECT_EQ(d->value("viewScaleY"), Value("3.0"));  // the new attribute's default
    EXPECT_FALSE(d->entity().attribute("obsolete"));
    EXPECT_EQ(d->objects("applications").size(), 1u);
    rw.context->insert("UserInfo")->setValue("qvDeviceSelectedIndex", "46d-0-0-USB");
    d->setValue("viewScaleY", "2.5");
    ASSERT_EQ(rw.context->save(), Status::Ok);
    // A new context reads the values from the file, so the check does not rest on objects held by
    // rw.
    auto again = Context::open(file, model, Mode::ReadOnly).context;
    EXPECT_EQ(again->fetch({"UserInfo"}).at(0)->value("qvDeviceSelectedIndex"), Value("46d-0-0-USB"));
    EXPECT_EQ(again->fetch({"Device"}).at(0)->value("viewScaleY"), Value("2.5"));
}

// The backup is made under a name of its own, so a link planted at the
// backup's name is replaced and its target left alone.
TEST_F(StoreFile, TheMigrationBackupDoesNotFollowAPlantedLink) {
    writeVersion1();
    const std::filesystem::path victim = dir.path() / "victim";
    qvtest::writeFile(victim, "victim");
    std::filesystem::create_symlink(victim, file.string() + ".backup");
    auto rw = Context::open(file, storetest::model(2), Mode::ReadWrite);
    ASSERT_EQ(rw.status, Status::Ok) << rw.message;
    EXPECT_EQ(qvtest::readFile(victim), "victim");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    // symlink_status looks at the link itself. A plain exists follows it and would report a
    // dangling link as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".backup")));
}

// A migration drops the tables and columns the model no longer has, by the
// names it reads from the file: a name that is not a plain identifier is
// damage (or planted statements), refused before anything runs.
TEST_F(StoreFile, NamesThatNoModelGivesAreRefusedAsDamage) {
    // Inside a quoted SQL identifier a doubled quote stands for one quote, so the first statement
    // creates a single table named e_Gone"; DROP TABLE "e_Device. Put between quotes without
    // escaping, that name turns one DROP TABLE into two, and the second drops e_Device. The column
    // name works the same way; the last name holds just a semicolon and must be refused too.
    const char* planted[] = {
        "CREATE TABLE \"e_Gone\"\"; DROP TABLE \"\"e_Device\" (x INTEGER)",
        "ALTER TABLE e_Device ADD COLUMN \"a_x\"\"; DROP TABLE \"\"e_Device\" INTEGER",
        "CREATE TABLE \"e_Gone;\" (x INTEGER)",
    };
    auto model = storetest::model(2);
    for (const char* statement : planted) {
        // Each statement needs a fresh version 1 file, since the one before left its planted name
        // in it. The two modes can share a file because a refusal must not change it.
        std::filesystem::remove(file);
        writeVersion1();
        sql(statement);
        std::string before = qvtest::readFile(file);
        for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
            auto r = Context::open(file, model, mode);
            EXPECT_EQ(r.status, Status::Damaged) << statement;
            EXPECT_FALSE(r.message.empty());
        }
        EXPECT_EQ(qvtest::readFile(file), before) << statement;
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".backup"));
    }
}

TEST_F(StoreFile, AStoreMissingATableOrColumnIsDamaged) {
    // version selects how the file is written before the damage is applied. The case that drops
    // and re-adds a_viewScaleY keeps the name but changes the type, so a check by name alone would
    // pass it. In the last case a_obsolete is missing from a version 1 file; version 2 has no such
    // attribute, so comparing with the version 2 model alone would not notice.
    const struct {
        int version;
        const char* damage;
    } cases[] = {
        {2, "DROP TABLE e_Action"},
        {2, "DROP TABLE qv_link"},
        {2, "ALTER TABLE e_Action DROP COLUMN a_scroll"},
        {2, "ALTER TABLE qv_link DROP COLUMN pos"},
        {2, "ALTER TABLE e_Device DROP COLUMN a_viewScaleY; ALTER TABLE e_Device ADD COLUMN a_viewScaleY INTEGER"},
        {1, "DROP TABLE e_Application"},  // and a migration would make it anew, empty
        {1, "ALTER TABLE e_Device DROP COLUMN a_obsolete"},
    };
    auto model = storetest::model(2);
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.version == 1) {
            writeVersion1();
        } else {
            auto w = Context::open(file, model, Mode::ReadWrite).context;
            w->insert("Action")->setValue("scroll", "up");
            ASSERT_EQ(w->save(), Status::Ok);
        }
        sql(c.damage);
        std::string before = qvtest::readFile(file);
        for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
            auto r = Context::open(file, model, mode);
            EXPECT_EQ(r.status, Status::Damaged) << c.damage;
            EXPECT_FALSE(r.context);
            EXPECT_FALSE(r.message.empty());
        }
        EXPECT_EQ(qvtest::readFile(file), before) << c.damage;
    }
}

TEST_F(StoreFile, AStoreThatCanOnlyBeReadSaysSoAtOpening) {
    auto model = storetest::model();
    {
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        c->insert("Device");
        ASSERT_EQ(c->save(), Status::Ok);
    }
    const std::string before = qvtest::readFile(file);
    const std::filesystem::path missing = dir.path() / "New.qvsetting";
    using std::filesystem::perms;
    // The folder keeps its execute bit so that the file in it can still be reached; without the
    // write bit no entry can be created. SQLite puts its rollback journal beside the database, so
    // a writable file in such a folder still cannot be saved.
    const perms rw = perms::owner_read | perms::owner_write, rx = perms::owner_read | perms::owner_exec;
    // store is the path to open; readOnly is the path whose mode forbids writing, which
    // withFileModesHeld uses as its probe. They differ when the folder is what blocks the save.
    const struct {
        const char* what;
        perms file, folder;
        const std::filesystem::path* store;
        const std::filesystem::path* readOnly;
    } cases[] = {
        {"file", perms::owner_read, perms::owner_all, &file, &file},
        {"folder", rw, rx, &file, &dir.path()},
        {"folder of a new store", rw, rx, &missing, &dir.path()},
    };
    for (const auto& c : cases) {
        std::filesystem::permissions(file, c.file);
        std::filesystem::permissions(dir.path(), c.folder);
        const std::filesystem::path& store = *c.store;
        int got = withFileModesHeld(*c.readOnly, [&] {
            auto opened = Context::open(store, model, Mode::ReadWrite);
            // A failed EXPECT in the child would not reach the parent's result, so the exit code
            // tells which step failed: 1 for the read-write open or its message, 2 for the
            // read-only open. For the store that does not exist yet, the read-only open must also
            // succeed.
            if (opened.status != Status::ReadOnly || opened.message.find(store.string()) == std::string::npos) return 1;
            auto ro = Context::open(store, model, Mode::ReadOnly);
            return ro.status == Status::Ok ? 0 : 2;
        });
        // The modes are restored before the skip and the checks, so that no way out of the loop
        // leaves the directory locked.
        std::filesystem::permissions(dir.path(), perms::owner_all);
        std::filesystem::permissions(file, rw);
        if (got == 99) GTEST_SKIP() << "file modes cannot be made to hold here";
        EXPECT_EQ(got, 0) << c.what;
        EXPECT_EQ(qvtest::readFile(file), before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(missing)) << c.what;
    }
}

TEST_F(StoreFile, AFailedCreationNamesTheStore) {
    std::filesystem::path folder = dir.path() / "gone";
    std::filesystem::create_directory(folder);
    std::filesystem::path store = folder / "Device.qvsetting";
    auto c = Context::open(store, storetest::model(), Mode::ReadWrite).context;
    ASSERT_TRUE(c);
    c->insert("Device");
    // This remove throws if the folder is not empty, so it also shows that opening a missing store
    // creates no file. The save is then the first step to meet the missing folder.
    std::filesystem::remove(folder);
    std::string message;
    EXPECT_EQ(c->save(&message), Status::WriteFailed);
    EXPECT_NE(message.find(store.string()), std::string::npos) << message;
    EXPECT_EQ(message.find(".new-"), std::string::npos) << message;
}

TEST_F(StoreFile, ANewerVersionIsRefusedAndLeftAlone) {
    {
        auto c = Context::open(file, storetest::model(2), Mode::ReadWrite).context;
        c->insert("Device");
        ASSERT_EQ(c->save(), Status::Ok);
    }
    std::string before = qvtest::readFile(file);
    // The reverse of a migration: the file is version 2 and the model version 1. The probe still
    // reports the file's version, so a caller can say what it found.
    auto older = storetest::model(1);
    StoreInfo info = probeStore(file, *older);
    EXPECT_EQ(info.status, Status::NewerVersion);
    EXPECT_EQ(info.version, "2");
    for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
        auto r = Context::open(file, older, mode);
        EXPECT_EQ(r.status, Status::NewerVersion);
        EXPECT_FALSE(r.context);
        EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(qvtest::readFile(file), before);
}

TEST_F(StoreFile, ForeignFilesAreRefusedAndNeverOverwritten) {
    auto model = storetest::model();
    struct Case {
        const char* what;
        std::function<void()> make;
        Status status;
    };
    // SQLite itself accepts an empty file as an empty database, so that case needs a check of the
    // store's own. The makers are run in the loop, after the path is cleared, because they all use
    // the same path. An open that waited for a writer on the FIFO would hang the test.
    const Case cases[] = {
        {"text file", [&] { qvtest::writeFile(file, "not a store\n"); }, Status::NotAStore},
        {"empty file", [&] { qvtest::writeFile(file, ""); }, Status::NotAStore},
        {"SQLite file of another schema", [&] { sql("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x');"); },
         Status::NotAStore},
        {"metadata of another format",
         [&] {
             sql("CREATE TABLE qv_metadata (key TEXT PRIMARY KEY, value TEXT); "
                 "INSERT INTO qv_metadata VALUES ('format', 'other');");
         },
         Status::NotAStore},
        {"folder", [&] { std::filesystem::create_directory(file); }, Status::NotAStore},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, Status::NotAStore},
    };
    for (const auto& c : cases) {
        // remove_all, since the previous case may have left a folder.
        std::filesystem::remove_all(file);
        c.make();
        // A folder has no bytes to read, and reading a FIFO with no writer would block, so only
        // regular files are compared.
        std::string before = std::filesystem::is_regular_file(file) ? qvtest::readFile(file) : "";
        EXPECT_EQ(probeStore(file, *model).status, c.status) << c.what;
        for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
            auto r = Context::open(file, model, mode);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_FALSE(r.message.empty()) << c.what;
        }
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(qvtest::readFile(file), before) << c.what;
        }
    }
}

TEST_F(StoreFile, AStoreReplacedAfterOpeningIsNotWrittenOver) {
    auto model = storetest::model();
    // The path was missing when this context was opened, so its save may create a file but must
    // not replace one that has appeared since.
    auto c = Context::open(file, model, Mode::ReadWrite).context;
    c->insert("Device");
    // Another file took the place of the missing store meanwhile.
    qvtest::writeFile(file, "someone else's");
    std::string message;
    EXPECT_EQ(c->save(&message), Status::WriteFailed);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(qvtest::readFile(file), "someone else's");
    // The failed save keeps the edits pending, so they are not lost to the caller.
    EXPECT_TRUE(c->hasChanges());
}

TEST_F(StoreFile, DamagedContentFailsCleanly) {
    auto model = storetest::model();
    {
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        // 300 strings of 200 bytes make at least 60,000 bytes, well past the first 4096 that are
        // left intact below.
        for (int i = 0; i < 300; ++i) c->insert("Action")->setValue("scroll", std::string(200, 'x'));
        ASSERT_EQ(c->save(), Status::Ok);
    }
    // Garble everything after the header page.
    std::string bytes = qvtest::readFile(file);
    ASSERT_GT(bytes.size(), 8192u);
    // The start of the file stays valid, so it still looks like SQLite and the damage is met
    // further in. The pattern is fixed and makes every run the same: the low byte of i * 7 is 0 at
    // 4096, then 7, 14 and so on.
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    qvtest::writeFile(file, bytes);
    for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
        auto r = Context::open(file, model, mode);
        EXPECT_NE(r.status, Status::Ok);
        EXPECT_FALSE(r.context);
    }
    EXPECT_EQ(qvtest::readFile(file), bytes);

    // A dictionary blob that is not a property list reads as absent.
    std::filesystem::remove(file);
    {
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        c->insert("Action")->setValue("func", Dictionary{{"Selector", "Click"}});
        ASSERT_EQ(c->save(), Status::Ok);
    }
    // The column and its type are untouched and just the value is bad, so the open succeeds and
    // the one attribute reads as null.
    sql("UPDATE e_Action SET a_func = x'00010203'");
    auto r = Context::open(file, model, Mode::ReadOnly);
    ASSERT_EQ(r.status, Status::Ok);
    EXPECT_TRUE(r.context->fetch({"Action"}).at(0)->value("func").isNull());
}

// A child saves in a loop and reports each committed save through a pipe;
// it is killed while it runs the next one. The file must then hold exactly
// one of the saved states: every record carries the same counter.
TEST_F(StoreFile, AWriterKilledMidSaveLeavesTheOldOrTheNewContent) {
    auto model = storetest::model();
    constexpr int kObjects = 400;
    {
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        for (int i = 0; i < kObjects; ++i) c->insert("Action")->setValue("button", 0);
        ASSERT_EQ(c->save(), Status::Ok);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // The child opens its own context after the fork; the parent's was closed above, because a
        // SQLite connection must not be carried across a fork.
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        if (!c) _exit(2);
        auto actions = c->fetch({"Action"});
        for (int n = 1;; ++n) {
            for (auto* a : actions) a->setValue("button", n);
            // A growing save: inserts and rewritten relationships as well.
            c->insert("Action")->setValue("button", n);
            if (c->save() != Status::Ok) _exit(3);
            // Fetched again so that the record just inserted gets the next counter too. After save
            // n the file holds 400 + n records, all with the value n.
            actions = c->fetch({"Action"});
            char b = 1;
            // Sent only after the save has returned Ok, so each byte the parent reads stands for
            // one committed save.
            if (write(fds[1], &b, 1) != 1) _exit(4);
        }
    }
    // With the parent's copy of the write end open, a read after the child's early exit would wait
    // forever instead of returning 0.
    close(fds[1]);
    constexpr int kSavesBeforeKill = 5;
    for (int i = 0; i < kSavesBeforeKill; ++i) {
        char b;
        ASSERT_EQ(read(fds[0], &b, 1), 1) << "the child stopped early";
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto check = [&](Mode mode) {
        auto r = Context::open(file, model, mode);
        ASSERT_EQ(r.status, Status::Ok) << r.message;
        auto actions = r.context->fetch({"Action"});
        ASSERT_FALSE(actions.empty());
        Value n = actions[0]->value("button");
        // A value that is not an integer becomes -1 and fails the range check. Otherwise the
        // counter gives the expected size: 5 goes with 405 records, 6 with 406. A mix of two saves
        // breaks either the size or the comparison of every record.
        auto saves = n.integer().value_or(-1);
        EXPECT_GE(saves, kSavesBeforeKill);
        EXPECT_LE(saves, kSavesBeforeKill + 1);
        EXPECT_EQ(actions.size(), static_cast<std::size_t>(kObjects + saves));
        for (auto* a : actions) ASSERT_EQ(a->value("button"), n);
    };
    // The read-only reader copes with a journal left behind, without
    // touching the file; then the writer opens and saves again.
    check(Mode::ReadOnly);
    // Comes after the read-only check because a writer may roll back and remove the journal,
    // leaving the reader nothing to cope with.
    check(Mode::ReadWrite);
    auto c = Context::open(file, model, Mode::ReadWrite).context;
    c->insert("Device");
    EXPECT_EQ(c->save(), Status::Ok);
}

// A writer killed inside its transaction leaves a journal that a reader
// must roll back; a read-only reader does so on a private copy and leaves
// the file and the journal as they are.
TEST_F(StoreFile, AReadOnlyReaderRecoversFromAJournalWithoutWriting) {
    auto model = storetest::model();
    {
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        for (int i = 0; i < 50; ++i) c->insert("Action")->setValue("button", 1);
        ASSERT_EQ(c->save(), Status::Ok);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // With so small a cache SQLite must write changed pages to the file before any commit, so
        // the file really holds some 99s and the journal the old pages. With a larger cache the
        // update could stay in memory and the file would need no recovery.
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN IMMEDIATE; UPDATE e_Action SET a_button = 99;", nullptr, nullptr,
                     nullptr);
        char b = 1;
        if (write(fds[1], &b, 1) != 1) _exit(4);
        // Holds the transaction open until the kill. Closing the connection would roll it back and
        // remove the journal.
        pause();
        _exit(0);
    }
    char b;
    ASSERT_EQ(read(fds[0], &b, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    std::filesystem::path journal = file.string() + "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    // Both are read before any store call, as the journal must survive the probe and the read-only
    // open unchanged.
    std::string bytes = qvtest::readFile(file), journalBytes = qvtest::readFile(journal);

    EXPECT_EQ(probeStore(file, *model).status, Status::Ok);
    auto ro = Context::open(file, model, Mode::ReadOnly);
    ASSERT_EQ(ro.status, Status::Ok) << ro.message;
    auto actions = ro.context->fetch({"Action"});
    ASSERT_EQ(actions.size(), 50u);
    // 1 is the last committed value; a 99 would mean that the unfinished update was read.
    for (auto* a : actions) ASSERT_EQ(a->value("button"), Value(1));
    EXPECT_EQ(qvtest::readFile(file), bytes);
    EXPECT_EQ(qvtest::readFile(journal), journalBytes);

    // Last, because a writer recovers in place and may change the file and remove the journal
    // compared above.
    auto rw = Context::open(file, model, Mode::ReadWrite);
    ASSERT_EQ(rw.status, Status::Ok) << rw.message;
    for (auto* a : rw.context->fetch({"Action"})) ASSERT_EQ(a->value("button"), Value(1));
}
