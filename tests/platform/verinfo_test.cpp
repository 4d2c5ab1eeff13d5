/*
 * Checks that the version reader finds the version block of both programs, answers string queries
 * only under the one translation table each carries, gives nothing for files without a block, and
 * maps the locale in LC_ALL to a language id.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "verinfo/VerInfo.h"

TEST(VerInfo, ReadsTheBlockOfBothPrograms) {
    struct Case { const char* exe; const char* version; const char* table; const char* otherTable; };
    // Each program's table is the other's missing one, so each case checks both a table that is
    // present and one that is absent.
    for (const Case& c : {Case{TAVREL_EXE, "5.3.1.0", "040904E4", "0C0A04E4"},
                          Case{KORMUND_EXE, "1.9.0.0", "0C0A04E4", "040904E4"}}) {
        SCOPED_TRACE(c.exe);
        auto info = verinfo::ReadVersionInfo(c.exe);
        ASSERT_TRUE(info);
        EXPECT_EQ(verinfo::FileVersionText(*info), c.version);
        ASSERT_EQ(info->translations, std::vector<std::string>{c.table});
        const std::string path = std::string("\\StringFileInfo\\") + c.table + "\\";
        EXPECT_EQ(verinfo::QueryValue(*info, path + "FileVersion"), c.version);
        EXPECT_EQ(verinfo::QueryValue(*info, path + "CompanyName"), "Zorcab Acoustics");
        // The key exists under the file's own table, so this query comes back empty only because
        // the table itself is absent.
        EXPECT_FALSE(verinfo::QueryValue(*info, std::string("\\StringFileInfo\\") + c.otherTable + "\\FileVersion"));
        EXPECT_FALSE(verinfo::QueryValue(*info, path + "NoSuchKey"));
    }
    // Lower-case hex digits find the same table.
    auto k = verinfo::ReadVersionInfo(KORMUND_EXE);
    ASSERT_TRUE(k);
    EXPECT_EQ(verinfo::QueryValue(*k, "\\StringFileInfo\\0c0a04e4\\FileVersion"), "1.9.0.0");
    // A key that exists with an empty value still yields a value, unlike the missing key checked
    // above.
    EXPECT_EQ(verinfo::QueryValue(*k, "\\StringFileInfo\\0c0a04e4\\Comments"), "");
}

TEST(VerInfo, FilesWithoutABlockGiveNothing) {
    EXPECT_FALSE(verinfo::ReadVersionInfo("/no/such/file"));
    EXPECT_FALSE(verinfo::ReadVersionInfo(verinfo::OwnExecutablePath()));  // a test has no block
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string junk = dir.filePath("junk.bin").toStdString();
    std::ofstream(junk) << "\x7f" "ELF but not really";
    EXPECT_FALSE(verinfo::ReadVersionInfo(junk));
}

TEST(VerInfo, LanguageIdFromLocale) {
    struct Case { const char* lang; uint16_t id; };
    for (auto c : {Case{"C", 0x0409}, Case{"es_ES.UTF-8", 0x0C0A}, Case{"de_AT.UTF-8", 0x0407},
                   Case{"en_GB", 0x0809}}) {
        // LC_ALL overrides every other locale variable, so it alone decides the id; it is unset
        // after the loop so later tests see the runner's own locale.
        setenv("LC_ALL", c.lang, 1);
        EXPECT_EQ(verinfo::SystemDefaultLangId(), c.id) << c.lang;
    }
    unsetenv("LC_ALL");
}
