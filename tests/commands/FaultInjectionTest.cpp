// Faults of the file system under Patch and UnPatch: each gets a clear message, and no byte of
// any file changes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include "commands/PatchCommands.h"
#include "mods/ModListReader.h"
#include "patching/ChangeCommit.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void Put(const QString& path, const std::string& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// A mod over two files, not installed, below root.
void LayTwoFileMod(const QString& root, std::size_t targetSize = 16) {
    Put(root + "/Mods/!Mods.txt", "Two");
    Put(root + "/Mods/Two.txt", ModBuilder({{"data\\a.ini", "Replace", "old", "new"},
                                            {"data\\b.ini", "Replace", "old", "new"}})
                                    .Text());
    Put(root + "/Mods/!Active.txt", "");
    Put(root + "/data/a.ini", "old" + std::string(targetSize, 'a'));
    Put(root + "/data/b.ini", "old" + std::string(targetSize, 'b'));
}

struct Faults : ::testing::Test {
    TempGameFolder app;
    Veriables vars;
    ModListState state;

    void SetUp() override { LayTwoFileMod(app.Root()); }
    CommandOutcome Patch() { return PatchMod(app.Folder(), vars, state, "Two"); }
    CommandOutcome UnPatch() { return UnPatchMod(app.Folder(), vars, state, "Two"); }
    std::map<std::string, std::string> Tree() const { return TreeSnapshot(app.Root()); }
};

// A small tmpfs, mounted for one test and always unmounted after it.
class SmallDisk {
public:
    explicit SmallDisk(const char* size) {
        const auto options = std::string("size=") + size;
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                    options.c_str()) == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    QString Path() const { return m_dir.path(); }

    // Takes all free space but about leave bytes.
    void Fill(std::size_t leave) const {
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(m_dir.path()).constData(), &fs), 0);
        const auto free = std::size_t(fs.f_bavail) * fs.f_frsize;
        QFile filler(m_dir.path() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const std::string block(4096, 'f');
        for (std::size_t done = 0; done + leave < free; done += block.size())
            if (filler.write(block.data(), qint64(block.size())) != qint64(block.size())) break;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::string m_why;
};

TEST(FaultsOnDisk, AFullDiskChangesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    // No room even for the journal; room for the journal but not for the new files.
    for (const std::size_t leave : {std::size_t(0), std::size_t(64 * 1024)}) {
        SCOPED_TRACE("free bytes left: " + std::to_string(leave));
        SmallDisk disk("1m");
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
        const QString root = disk.Path() + "/app";
        LayTwoFileMod(root, 200 * 1024);
        disk.Fill(leave);
        const auto before = TreeSnapshot(disk.Path());

        Veriables vars;
        ModListState state;
        const auto outcome = PatchMod(GameFolder(root), vars, state, "Two");
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        const auto messages = Messages(outcome);
        EXPECT_TRUE(Has(messages, "No space left on device")) << messages;
        EXPECT_TRUE(Has(messages, "Nothing was changed.")) << messages;
        EXPECT_EQ(TreeSnapshot(disk.Path()), before);
    }
}

TEST_F(Faults, AReadOnlyTargetIsRefusedAlsoForRoot) {
    ASSERT_EQ(::chmod(QFile::encodeName(app.Path("data/b.ini")).constData(), 0444), 0);
    const auto before = Tree();
    const auto outcome = Patch();
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    const auto messages = Messages(outcome);
    EXPECT_TRUE(Has(messages, "b.ini: the file is read-only")) << messages;
    EXPECT_TRUE(Has(messages, "Nothing was changed.")) << messages;
    EXPECT_EQ(Tree(), before);
}

TEST_F(Faults, AReadOnlyModsFolderChangesNothing) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder all the same; the qmm tests show "
                        "this case by running qmm as an ordinary user";
    const auto mods = QFile::encodeName(app.Path("Mods"));
    ASSERT_EQ(::chmod(mods.constData(), 0555), 0);
    const auto before = Tree();
    const auto outcome = Patch();
    const auto after = Tree();
    ::chmod(mods.constData(), 0755);
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    EXPECT_TRUE(Has(Messages(outcome), "Nothing was changed.")) << Messages(outcome);
    EXPECT_EQ(after, before);
}

TEST_F(Faults, ATargetThatIsNoFileIsMissing) {
    const auto b = app.Path("data/b.ini");
    for (const char* kind : {"folder", "pipe"}) {
        SCOPED_TRACE(kind);
        QFile::remove(b);
        QDir().rmdir(b);
        if (std::string(kind) == "folder")
            ASSERT_TRUE(QDir().mkdir(b));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(b).constData(), 0644), 0);
        const auto before = Tree();
        const auto outcome = Patch();
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        EXPECT_TRUE(Has(Messages(outcome), "Error file doesnt exist\r\n" + DisplayPath(b)))
            << Messages(outcome);
        EXPECT_EQ(Tree(), before);
    }
}

// Between working the change out and writing it, a target goes, turns into a folder or is
// edited: the write phase must not put a text worked out from the old one in its place.
TEST_F(Faults, ATargetChangedAfterThePlanIsNotOverwritten) {
    const struct {
        OutsideEdit edit;
        const char* reason;
    } cases[] = {
        {OutsideEdit::Removed, "it is no longer there"},
        {OutsideEdit::ReplacedByAFolder, "it is no longer an ordinary file"},
        {OutsideEdit::WrittenIntoSameSize, "it was changed since it was read"},
        {OutsideEdit::MadeLonger, "it was changed since it was read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(OutsideEditName(c.edit));
        TempGameFolder fresh;
        LayTwoFileMod(fresh.Root());
        Veriables vars;
        const auto plan = ApplyMod(fresh.Folder(), vars, fresh.Path("Mods/Two.txt"), "Patch");
        ASSERT_FALSE(plan.refused) << DescribeOutcome(plan);
        ASSERT_EQ(plan.writes.size(), 2u);
        MakeOutsideEdit(c.edit, fresh.Path("data/b.ini"));
        const auto before = TreeSnapshot(fresh.Root());
        const auto done = CommitChanges(fresh.Folder(), fresh.Lock(), plan.writes,
                                        {RegistryChange::Kind::Append, "Two"});
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, "Cannot write " + DisplayPath(fresh.Path("data/b.ini")) +
                                            ": " + c.reason + "\r\nNothing was changed.");
        EXPECT_EQ(TreeSnapshot(fresh.Root()), before);
    }
}

// The same after reads whose stamps vouch for the texts, so that the check needs no reading:
// a change is seen from what the file system says alone, even with the size and modification
// time put back, and a file that was only touched or copied over with its own bytes is still
// replaced, its bytes being as read. A large target is mapped rather than read, so its text
// shows the file as it is: there its hash from the read stands in for the bytes, and a file
// cut short under it is refused, not a crash.
TEST_F(Faults, AStampedReadSeesEveryChangeAndNothingElse) {
    const struct {
        OutsideEdit edit;
        const char* reason;  // empty: written
    } cases[] = {
        {OutsideEdit::LeftAlone, ""},
        {OutsideEdit::EditedInPlaceKeepingTimes, "it was changed since it was read"},
        {OutsideEdit::Touched, ""},
        {OutsideEdit::ReplacedByACopy, ""},
        {OutsideEdit::CutShort, "it was changed since it was read"},
    };
    const std::size_t sizes[] = {16, 2u << 20};
    std::vector<std::unique_ptr<TempGameFolder>> folders;
    for (const auto size : sizes)
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            folders.push_back(std::make_unique<TempGameFolder>());
            LayTwoFileMod(folders.back()->Root(), size);
        }
    // A file written a moment ago gets no stamp (a change in the same tick would not show).
    ::usleep(1'100'000);
    auto fresh = folders.begin();
    for (const auto size : sizes)
        for (const auto& c : cases) {
            const auto& app = **fresh++;
            SCOPED_TRACE(std::string(OutsideEditName(c.edit)) + ", " + std::to_string(size) +
                         " bytes");
            Veriables vars;
            const auto plan = ApplyMod(app.Folder(), vars, app.Path("Mods/Two.txt"), "Patch");
            ASSERT_FALSE(plan.refused) << DescribeOutcome(plan);
            ASSERT_EQ(plan.writes.size(), 2u);
            ASSERT_TRUE(plan.writes[1].stamp);
            EXPECT_EQ(plan.writes[1].oldText.Live(), size > 16);
            MakeOutsideEdit(c.edit, app.Path("data/b.ini"));
            const auto before = TreeSnapshot(app.Root());
            const auto done = CommitChanges(app.Folder(), app.Lock(), plan.writes,
                                            {RegistryChange::Kind::Append, "Two"});
            if (std::string(c.reason).empty()) {
                EXPECT_TRUE(done) << done.error().message;
                EXPECT_EQ(app.Read("data/b.ini"), "new" + std::string(size, 'b'));
                continue;
            }
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().message, "Cannot write " + DisplayPath(app.Path("data/b.ini")) +
                                                ": " + c.reason + "\r\nNothing was changed.");
            EXPECT_EQ(TreeSnapshot(app.Root()), before);
        }
}

TEST_F(Faults, AModListFileThatIsAFolder) {
    QFile::remove(app.Path("Mods/!Mods.txt"));
    ASSERT_TRUE(QDir().mkdir(app.Path("Mods/!Mods.txt")));
    const auto before = Tree();
    const auto loaded = LoadModList(app.Folder(), state);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message,
              "Cannot read " + DisplayPath(app.Path("Mods/!Mods.txt")) + ": it is a folder");
    EXPECT_EQ(state.ModList, std::vector<std::string>{""});
    const auto refreshed = RefreshModOverview(app.Folder(), vars, state);
    ASSERT_FALSE(refreshed);
    EXPECT_TRUE(Has(refreshed.error().message, "it is a folder"));
    EXPECT_EQ(Tree(), before);
}

TEST_F(Faults, AnUnreadableRegistryChangesNothing) {
    const auto registry = app.Path("Mods/!Active.txt");
    for (const char* kind : {"folder", "pipe"}) {
        SCOPED_TRACE(kind);
        QFile::remove(registry);
        QDir().rmdir(registry);
        if (std::string(kind) == "folder")
            ASSERT_TRUE(QDir().mkdir(registry));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(registry).constData(), 0644), 0);
        const auto before = Tree();
        for (const bool patch : {true, false}) {
            const auto outcome = patch ? Patch() : UnPatch();
            EXPECT_EQ(outcome.result, CommandResult::Refused);
            const auto messages = Messages(outcome);
            EXPECT_TRUE(Has(messages, "Cannot read " + DisplayPath(registry))) << messages;
            EXPECT_TRUE(Has(messages, "Nothing was changed.")) << messages;
        }
        EXPECT_FALSE(RefreshModOverview(app.Folder(), vars, state));
        EXPECT_EQ(Tree(), before);
    }
}

}  // namespace
