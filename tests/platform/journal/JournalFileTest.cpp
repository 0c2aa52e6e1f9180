/*
 * Tests the recovery journal's text format from both ends. Entries are turned into text and parsed
 * back in each state, and journals built by hand with one thing wrong are put in a game folder,
 * where recovery has to refuse them with the exact reason. The folder is compared with a snapshot
 * after each of these refusals, so a journal that cannot be read must lead to no file being
 * changed, moved or removed.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <utility>
#include <vector>

#include "platform/journal/JournalFile.h"
#include "platform/journal/JournalFixture.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Every field reads back as written, in both states; a field a file has no value for is left
// out, as the previous version's journal leaves out those it did not know.
TEST(JournalFile, ReadsBackWhatItWrote) {
    // Hashes come in two lengths here, 32 and 64 characters, and both have to survive; the
    // distinct letters would show a mix-up of the new and the old hash.
    const QByteArray xxh3(32, 'a'), sha256(64, 'b'), old(32, 'c');
    const auto entry = [](const QString& target, QString name, QString link, QByteArray hash,
                          QByteArray old) {
        return JournalEntry{target,          StagedPath(target, "0123abcd"),
                            std::move(name), std::move(link),
                            std::move(hash), std::move(old)};
    };
    // The second entry has every field filled; the first lacks a link, the third a name, link and
    // old hash, the last a link and both hashes.
    const std::vector<JournalEntry> entries{
        entry("/game/data/a.ini", "data/a.ini", {}, xxh3, old),
        entry("/elsewhere/real.ini", "data/link.ini", "/elsewhere/real.ini", xxh3, old),
        entry("/game/Mods/!Active.txt", {}, {}, sha256, {}),
        // Not staged yet, with characters a record could not hold as they are.
        entry(QString::fromUtf8("/game/data/\xc3\xa4 b'>\r\n.ini"),
              QString::fromUtf8("data/\xc3\xa4 b'>\r\n.ini"), {}, {}, {}),
    };
    // The empty list covers a journal with a count of zero, which must be readable too.
    for (const auto state : {JournalState::Prepared, JournalState::Committed})
        for (const auto& written : {entries, std::vector<JournalEntry>{}}) {
            SCOPED_TRACE(state == JournalState::Prepared ? "prepared" : "committed");
            SCOPED_TRACE(written.size());
            const auto read = ParseJournal(JournalText(state, written));
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->state, state);
            ASSERT_EQ(read->entries.size(), written.size());
            for (std::size_t i = 0; i < written.size(); ++i) {
                SCOPED_TRACE(i);
                const auto& got = read->entries[i];
                EXPECT_EQ(got.target, written[i].target);
                EXPECT_EQ(got.staged, written[i].staged);
                EXPECT_EQ(got.name, written[i].name);
                EXPECT_EQ(got.link, written[i].link);
                EXPECT_EQ(got.hash, written[i].hash);
                EXPECT_EQ(got.old, written[i].old);
            }
        }
}

TEST(JournalFile, ADamagedJournalIsRefusedAndKept) {
    TempGameFolder app;
    app.Write("data/a.ini", "old a");
    app.Write("data/a.ini.qmm-staged", "new a");
    const std::string staged = Hex(app.Path("data/a.ini.qmm-staged"));
    const std::string target = Hex(app.Path("data/a.ini"));
    using Records = std::vector<std::pair<std::string, std::string>>;
    // A well-formed journal for the one staged file above. It is the base of most rows, so the
    // changed record is the only reason for a refusal there.
    const Records good{
        {"State", "committed"}, {"Count", "1"}, {"Staged1", staged}, {"Target1", target}};
    // Drops the record of that name, if there is one, and appends the new value at the end:
    // with("Count", "9") keeps State, Staged1 and Target1 and then claims nine files, while
    // with("Hash1", "abcd") only adds a record.
    const auto with = [&](std::string name, std::string value) {
        Records records;
        for (const auto& record : good)
            if (record.first != name) records.push_back(record);
        records.push_back({std::move(name), std::move(value)});
        return JournalOf(records);
    };
    // The huge count does not fit in 64 bits, whose largest unsigned value is
    // 18446744073709551615, so it must be refused as a number and not wrap round to a small one.
    const struct {
        const char* name;
        std::string text;
        std::string why;
    } rows[] = {
        {"no state", JournalOf({{"Count", "0"}}), "no state it knows"},
        {"an unknown state", with("State", "done"), "no state it knows"},
        {"a count that is no number", with("Count", "1x"), "no count of files it can trust"},
        {"a count past its records", with("Count", "9"), "no count of files it can trust"},
        {"a huge count", with("Count", "99999999999999999999"), "no count of files it can trust"},
        {"a path that is no hex", with("Target1", "zz"), "no usable target of file 1"},
        {"a staged file not beside its target", with("Staged1", target),
         "no usable staged file of file 1"},
        // A run's staged name ends in eight lowercase hex digits, and in nothing else.
        {"a staged name with a run id too short",
         with("Staged1", Hex(app.Path("data/a.ini.qmm-staged-0123abc"))),
         "no usable staged file of file 1"},
        {"a staged name with a run id that is no hex",
         with("Staged1", Hex(app.Path("data/a.ini.qmm-staged-0123abcg"))),
         "no usable staged file of file 1"},
        {"a staged name that goes on past its run id",
         with("Staged1", Hex(app.Path("data/a.ini.qmm-staged-0123abcd/x"))),
         "no usable staged file of file 1"},
        {"a name that climbs out", with("Name1", Hex(QStringLiteral("../x.ini"))),
         "no usable name of file 1"},
        {"a hash of the wrong size", with("Hash1", "abcd"), "no usable hash of file 1"},
        {"an old hash of the wrong size", with("Old1", "abcd"), "no usable old hash of file 1"},
        {"a record twice", JournalOf({{"State", "committed"}, {"State", "committed"}}),
         "the record State stands twice"},
        {"a record of a file past the count", with("Name2", Hex(QStringLiteral("x"))),
         "the record Name2, unknown"},
        {"a line that is no record", JournalOf(good) + "\r\ngarbage", "a line that is no record"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        app.Write("Mods/!Journal.txt", row.text);
        // Taken after the damaged journal is written, so the later comparison also proves that the
        // journal itself is kept.
        const auto before = TreeSnapshot(app.Root());
        const auto recovered = Recover(app.Folder());
        ASSERT_FALSE(recovered);
        // The closing bracket is part of the match, so the reason has to end where the row says.
        EXPECT_NE(recovered.error().message.find("is damaged (" + row.why + ")"), std::string::npos)
            << recovered.error().message;
        EXPECT_EQ(TreeSnapshot(app.Root()), before);
    }

    // Too large to be one: refused before it is read.
    QFile huge(app.Path("Mods/!Journal.txt"));
    // Grows the journal the last row left behind to 65 * 1,048,576 = 68,157,440 bytes, without a
    // write of that much text.
    ASSERT_TRUE(huge.resize(qint64(65) << 20));
    const auto recovered = Recover(app.Folder());
    ASSERT_FALSE(recovered);
    EXPECT_NE(recovered.error().message.find("it is larger than any journal"), std::string::npos);
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_EQ(QFileInfo(app.Path("Mods/!Journal.txt")).size(), qint64(65) << 20);
}

}  // namespace
