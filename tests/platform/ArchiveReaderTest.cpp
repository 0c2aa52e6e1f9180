/*
 * Builds small archives in memory and checks what the reader keeps and what makes it refuse an
 * archive as a whole. The tests on the fixture run once for zip and once for 7z, with the same
 * items and the same expected messages. A refusal comes from a path that leads outside, a size or
 * count over its limit, or damage. The last tests need no fixture: they cover a hand-made zip, the
 * path rule by itself and reading from the disk.
 */
#include <gtest/gtest.h>

#include "platform/ArchiveReader.h"
#include "support/ArchiveBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Kind = ArchiveItem::Kind;

// The filter passed to the reader. It compares the ending exactly, so "a.TXT" would not be kept.
bool KeepTxt(std::string_view path) {
    return path.ends_with(".txt");
}

// GetParam() gives the archive format, so each TEST_P below runs once for every format listed in
// the instantiation further down.
class ArchiveReaderTest : public ::testing::TestWithParam<ArchiveFormat> {
protected:
    // Packs the items and reads them straight back from memory. "pack" is the name the reader puts
    // into its messages, which the tests below compare.
    Result<std::vector<ArchiveEntry>> Read(const std::vector<ArchiveItem>& items,
                                           const ArchiveLimits& limits = {}) {
        return ReadArchiveBytes(BuildArchive(GetParam(), items), "pack", KeepTxt, limits);
    }
};

TEST_P(ArchiveReaderTest, KeepsTheChosenOrdinaryFilesInOrder) {
    // Three of the six entries are kept. The folder and the picture are left out, and so is
    // link.txt: its name passes the filter, but it is a link and not an ordinary file.
    const auto entries = Read({{"Pack", "", Kind::Folder},
                               {"Pack/Tanks.txt", "tanks"},
                               {"Pack/shot.png", std::string(5000, 'x')},
                               {"Pack/link.txt", "/etc/passwd", Kind::Link},
                               {"Walls.txt", "walls"},
                               {"Pack/sub/../Empty.txt", ""}});
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].path, "Pack/Tanks.txt");
    EXPECT_EQ((*entries)[0].bytes, "tanks");
    EXPECT_EQ((*entries)[1].bytes, "walls");
    // The path is reported as stored, with its ".." left in; it is allowed because it never goes
    // above the archive's root. An empty file is kept too.
    EXPECT_EQ((*entries)[2].path, "Pack/sub/../Empty.txt");
    EXPECT_EQ((*entries)[2].bytes, "");
}

TEST_P(ArchiveReaderTest, AnEntryThatClimbsOutRefusesTheWholeArchive) {
    // In "Pack/../../evil.png" the first ".." returns to the root and the second leaves it.
    // Backslashes separate folders just as slashes do.
    for (const char* path : {"../evil.txt", "Pack/../../evil.png", "a\\..\\..\\evil.txt"}) {
        // The bad entry comes after a good one, and need not be one that would be kept.
        const auto entries = Read({{"Good.txt", "good"}, {path, "x"}, {"More.txt", "more"}});
        ASSERT_FALSE(entries) << path;
        EXPECT_EQ(entries.error().kind, ErrorKind::Invalid);
        EXPECT_TRUE(entries.error().message.starts_with("The archive pack is refused: its entry "))
            << entries.error().message;
        EXPECT_TRUE(entries.error().message.ends_with("evil.txt\" climbs out of the archive") ||
                    entries.error().message.ends_with("evil.png\" climbs out of the archive"))
            << entries.error().message;
    }
}

TEST_P(ArchiveReaderTest, SizesAreCappedOnWhatIsUnpacked) {
    // The limits are small and far enough apart that each row below exceeds just the one it names.
    ArchiveLimits limits;
    limits.maxEntryBytes = 1000;
    limits.maxKeptBytes = 1500;
    limits.maxReadBytes = 4000;
    limits.maxEntries = 4;
    const std::string fits(1000, 'a');
    // An entry of exactly maxEntryBytes is still accepted; one byte more is refused in the first
    // row.
    EXPECT_TRUE(Read({{"a.txt", fits}}, limits));

    struct Row {
        const char* label;
        std::vector<ArchiveItem> items;
        std::string why;
    };
    // In the second row each file fits by itself, but 1000 + 1000 is over 1500. In the third,
    // files of 2500 bytes pass the limit for one entry because they are not kept, yet together
    // they unpack to 5000, over 4000.
    const Row rows[] = {
        {"one kept entry too large",
         {{"big.txt", fits + "a"}},
         "its entry \"big.txt\" is larger than 1000 bytes"},
        {"kept entries together",
         {{"a.txt", fits}, {"b.txt", fits}},
         "its mod definitions hold more than 1500 bytes"},
        {"what is dropped counts too",
         {{"a.bin", std::string(2500, 'z')}, {"b.bin", std::string(2500, 'z')}},
         "it unpacks to more than 4000 bytes"},
        {"too many entries",
         {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}},
         "it has more than 4 entries"},
    };
    for (const auto& row : rows) {
        const auto entries = Read(row.items, limits);
        ASSERT_FALSE(entries) << row.label;
        EXPECT_EQ(entries.error().message, "The archive pack is refused: " + row.why) << row.label;
    }
}

TEST_P(ArchiveReaderTest, DamagedArchivesAreRefused) {
    // Bytes that do not compress, so the middle of the archive is the entry's data.
    std::string noise(3000, '\0');
    std::uint32_t state = 12345;
    // A fixed seed gives the same bytes on every run. The 32-bit state wraps around on overflow,
    // which is well defined for unsigned numbers, and its top byte is used.
    for (char& c : noise) c = char((state = state * 1103515245 + 12345) >> 24);
    const std::string good = BuildArchive(GetParam(), {{"Tanks.txt", noise}});
    std::string flipped = good;
    // XOR with a value that is not zero always changes the byte, while the archive keeps its
    // length, so only the content can give the damage away.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
    for (const std::string& bytes : {good.substr(0, good.size() / 2), flipped,
                                     std::string("just text, no archive"), std::string()}) {
        const auto entries = ReadArchiveBytes(bytes, "pack", KeepTxt);
        ASSERT_FALSE(entries) << bytes.size();
        EXPECT_TRUE(entries.error().message.starts_with(
            "The archive pack is refused: it is damaged or not a zip or 7z archive"))
            << entries.error().message;
    }
}

// A stored zip entry whose headers claim 4 GiB for its 5 bytes: libarchive's reason for refusing
// it ends in a line break, which the message must not carry.
TEST(ArchiveReader, TheReasonOfDamageIsOneLine) {
    std::string zip;
    // Writes a number with its lowest byte first, as zip does: put(0x04034B50, 4) gives 50 4B 03
    // 04.
    const auto put = [&zip](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) zip += char((value >> (8 * i)) & 0xFF);
    };
    const std::string name = "a.txt";
    const std::string data = "hello";
    const std::uint32_t crc = 0x3610A686;  // of "hello"
    // Writes the local header or, with central set, the directory entry, which holds the same
    // fields in the same order plus a few of its own. Both carry the same false size, so they do
    // not contradict each other.
    const auto header = [&](std::uint32_t signature, bool central) {
        put(signature, 4);
        if (central) put(20, 2);  // made by
        put(20, 2);               // version needed
        put(0, 2);                // flags
        put(0, 2);                // stored
        put(0, 4);                // time and date
        put(crc, 4);
        put(data.size(), 4);
        put(0xFFFFFFF0, 4);  // the lie
        put(name.size(), 2);
        put(0, 2);
        if (central) {
            zip.append(2 + 2 + 2 + 4, '\0');  // comment, disk, attributes
            put(0, 4);                        // the local header's offset
        }
        zip += name;
    };
    header(0x04034B50, false);
    zip += data;
    // The directory starts at 40: 30 bytes of header, 5 of name and 5 of data. The end record must
    // give this offset and the directory's size, 46 + 5 = 51, for the reader to find the entry.
    const std::size_t directory = zip.size();
    header(0x02014B50, true);
    const std::size_t directoryEnd = zip.size();
    put(0x06054B50, 4);
    put(0, 4);
    put(1, 2);
    put(1, 2);
    put(directoryEnd - directory, 4);
    put(directory, 4);
    put(0, 2);

    const auto entries = ReadArchiveBytes(zip, "pack", KeepTxt);
    ASSERT_FALSE(entries);
    const std::string& message = entries.error().message;
    EXPECT_TRUE(message.starts_with(
        "The archive pack is refused: it is damaged or not a zip or 7z archive ("))
        << message;
    EXPECT_TRUE(message.ends_with(")")) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveReaderTest,
                         ::testing::Values(ArchiveFormat::Zip, ArchiveFormat::SevenZip),
                         [](const auto& info) {
                             // The name becomes part of the test's name, where GoogleTest allows
                             // only letters, digits and underscores.
                             return info.param == ArchiveFormat::Zip ? "Zip" : "SevenZip";
                         });

// What counts is whether the path ever goes above the root on its way: "a/../b.txt" does not,
// "a/../../b.txt" does. Absolute paths, server shares and drive letters are refused, even
// "C:evil.txt", which has no separator.
TEST(ArchiveReader, ConfinedEntryPaths) {
    const std::pair<const char*, bool> rows[] = {
        {"a.txt", true},
        {"Pack/a.txt", true},
        {"Pack\\a.txt", true},
        {"a/../b.txt", true},
        {"./a.txt", true},
        {"a//b.txt", true},
        {"../a.txt", false},
        {"a/../../b.txt", false},
        {"..\\a.txt", false},
        {"/etc/passwd", false},
        {"\\\\server\\share", false},
        {"C:evil.txt", false},
        {"c:\\evil.txt", false},
        {"..", false},
    };
    for (const auto& [path, confined] : rows)
        EXPECT_EQ(IsConfinedEntryPath(path), confined) << path;
    // The length 7 is given because the NUL would otherwise end the string after "a".
    EXPECT_FALSE(IsConfinedEntryPath(std::string_view("a\0b.txt", 7)));
}

TEST(ArchiveReader, FilesAreOpenedByPathAndOnlyOrdinaryOnes) {
    TempGameFolder app;
    app.Write("pack.zip", BuildArchive(ArchiveFormat::Zip, {{"Tanks.txt", "tanks"}}));
    const auto entries = ReadArchiveFile(app.Path("pack.zip"), KeepTxt);
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().bytes, "tanks");

    // A missing file and a folder are told apart by the kind of error.
    EXPECT_EQ(ReadArchiveFile(app.Path("none.zip"), KeepTxt).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(ReadArchiveFile(app.Path("Mods"), KeepTxt).error().kind, ErrorKind::ReadFailed);

    // Only the last extension counts, in either letter case, and it needs its dot: "zip" alone is
    // no archive.
    for (const char* name : {"a.zip", "b.ZIP", "c.7z", "d.7Z"})
        EXPECT_TRUE(IsArchivePath(QString::fromLatin1(name))) << name;
    for (const char* name : {"a.txt", "zip", "a.zip.txt", "a.rar"})
        EXPECT_FALSE(IsArchivePath(QString::fromLatin1(name))) << name;
}

}  // namespace
