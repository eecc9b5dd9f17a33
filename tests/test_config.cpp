/*
 * Tests the settings and recent-files store from two sides: the values its functions return and
 * the exact bytes in settings.json and recent.json. A typical test plants JSON by hand, reads it
 * through config, then writes and compares the file again. Tables cover how odd flags, offsets and
 * path spellings are understood. One rule runs through the tests: loading leaves a stored file as
 * it is, and the next write puts it into normal form. The last tests change LOCALAPPDATA and HOME,
 * which later config calls must follow at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "store_test_support.h"
#include "unprivileged.h"
#include "utf8_path.h"

namespace {

namespace fs = std::filesystem;
namespace config = folvane::config;
using folvane::path_from_utf8;
using folvane::path_to_utf8;
using store_test::nested_arrays;
using store_test::read_bytes;
using store_test::StoreTest;
using store_test::text;
using store_test::write_bytes;
using test_support::run_unprivileged;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- defaults and format -------------------------------------------------------------------

TEST_F(StoreTest, NothingStoredGivesTheDefaultsAndCreatesTheDirectory) {
    EXPECT_TRUE(config::get_reopen_on_startup());
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_THAT(config::load_recent(), IsEmpty());
    EXPECT_EQ(config::load_settings(), config::DEFAULT_SETTINGS);
    // Checked after the reads: they must leave the directory in place, yet no file inside it.
    EXPECT_TRUE(fs::is_directory(_config_dir));
    EXPECT_THAT(store_entries(), IsEmpty()) << "reading must not write";
}

TEST_F(StoreTest, SettingsBytesBeforeAndAfterASession) {
    config::set_reopen_on_startup(false);
    // Keys stand in a fixed order with a two-space indent and no line break at the end. The
    // untouched offset is the integer default and prints as 0; a saved one is a double, so 250
    // prints as 250.0 further down.
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"\",\n"
                                                     "  \"last_scroll_y\": 0\n"
                                                     "}"));

    const std::string doc = document("notes.md");
    config::save_last_session(doc, 250);
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"" +
                                                     doc +
                                                     "\",\n"
                                                     "  \"last_scroll_y\": 250.0\n"
                                                     "}"));
    EXPECT_EQ(config::load_last_session(), std::pair(doc, 250.0));
    // The exact set of names also shows that a write leaves no temporary file behind.
    EXPECT_EQ(store_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(StoreTest, RecentBytesEscapeNonAsciiAndReadBackEqual) {
    const std::string root = path_to_utf8(_docs);
    ASSERT_TRUE(std::all_of(root.begin(), root.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    })) << "the expected bytes below assume a temporary directory that JSON keeps as it is";
    const std::string plain = document("a.md");
    // U+1F600 doesn't fit one four-digit escape, so JSON needs a surrogate pair: 0x1F600 - 0x10000
    // is 0xF600, whose upper ten bits 0x3D give d83d and whose lower ten bits 0x200 give de00.
    const std::string accented = document("\u00c4\U0001F600 \u00e9.md");

    config::add_recent(plain);
    EXPECT_THAT(config::add_recent(accented), ElementsAre(accented, plain));
    EXPECT_EQ(read_store_file("recent.json"), text("[\n"
                                                   "  \"" +
                                                   root +
                                                   "/\\u00c4\\ud83d\\ude00 \\u00e9.md\",\n"
                                                   "  \"" +
                                                   root +
                                                   "/a.md\"\n"
                                                   "]"));
    EXPECT_THAT(config::load_recent(), ElementsAre(accented, plain));

    // An empty list is still written, as a bare pair of brackets, and doesn't remove the file.
    config::save_recent({});
    EXPECT_EQ(read_store_file("recent.json"), "[]");
    EXPECT_EQ(store_entries(), std::set<std::string>{"recent.json"});
}

// ---- settings semantics --------------------------------------------------------------------

TEST_F(StoreTest, AFourthKeyIsIgnoredAndVanishesAtTheNextWrite) {
    // The keys are out of their usual order, one is unknown and the offset is no number, so a
    // single file shows filtering, ordering and fallback together.
    const std::string four_keys =
        "{\"theme\": \"dark\", \"last_scroll_y\": \"abc\", \"reopen_on_startup\": false, "
        "\"last_file\": \"\"}";
    write_store_file("settings.json", four_keys);

    const config::Settings record = config::load_settings();
    ASSERT_EQ(record.size(), 3U);
    EXPECT_EQ(record.begin().key(), "reopen_on_startup") << "keys keep the default order";
    EXPECT_EQ(record["last_scroll_y"], 0) << "a value with no meaning reads as the default";
    EXPECT_FALSE(config::get_reopen_on_startup());
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_EQ(read_store_file("settings.json"), four_keys) << "reading never rewrites";

    config::set_reopen_on_startup(true);
    // The write starts from the cleaned record: "theme" is gone and "abc" has become 0.
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": true,\n"
                                                     "  \"last_file\": \"\",\n"
                                                     "  \"last_scroll_y\": 0\n"
                                                     "}"));

    // Planted again because the write above replaced it. Saving a session must keep the stored
    // false flag, although the default is true.
    write_store_file("settings.json", four_keys);
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 1.5);
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"" +
                                                     doc +
                                                     "\",\n"
                                                     "  \"last_scroll_y\": 1.5\n"
                                                     "}"));
}

struct TruthCase {
    const char* name;
    const char* stored;  // JSON text of reopen_on_startup; null leaves the key out
    bool expected;
};

// A missing key takes the default, true, but a stored null counts as false. Zeros and empty
// strings, arrays or objects are false; everything else is true whatever it says, so "false", "0"
// and [0] all turn the flag on. The largest unsigned row is 2^64 - 1, which a signed 64-bit
// integer can't hold.
const TruthCase TRUTH_CASES[] = {
    {"key_absent", nullptr, true},
    {"false", "false", false},
    {"null", "null", false},
    {"integer_zero", "0", false},
    {"float_zero", "0.0", false},
    {"negative_float_zero", "-0.0", false},
    {"empty_string", "\"\"", false},
    {"empty_array", "[]", false},
    {"empty_object", "{}", false},
    {"true", "true", true},
    {"string_no", "\"no\"", true},
    {"string_false", "\"false\"", true},
    {"string_zero", "\"0\"", true},
    {"string_space", "\" \"", true},
    {"one", "1", true},
    {"negative", "-1", true},
    {"fraction", "0.5", true},
    {"largest_unsigned", "18446744073709551615", true},
    {"array_of_zero", "[0]", true},
    {"object_of_false", "{\"a\": false}", true},
};

void PrintTo(const TruthCase& row, std::ostream* out) {
    *out << row.name;
}

// StoreTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second ::testing::Test base.
class ReopenTruthValue : public StoreTest, public ::testing::WithParamInterface<TruthCase> {};

TEST_P(ReopenTruthValue, FollowsTheTable) {
    const TruthCase& row = GetParam();
    // A null `stored` gives an empty object, which is how the row for the missing key differs from
    // the one for a JSON null.
    write_store_file("settings.json",
                     row.stored == nullptr
                         ? std::string("{}")
                         : "{\"reopen_on_startup\": " + std::string(row.stored) + "}");
    EXPECT_EQ(config::get_reopen_on_startup(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Store, ReopenTruthValue, ::testing::ValuesIn(TRUTH_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

struct OffsetCase {
    const char* name;
    const char* stored;  // JSON text of last_scroll_y; null leaves the key out
    double expected;
};

// Numbers pass as they are, and true counts as 1. A string counts only if all of it, apart from
// blanks around it, is a finite decimal number: " 12.5\n" gives 12.5 but "12abc" gives 0. Hex,
// infinity and NaN spellings, which strtod would accept, must give 0, and so must "1e400", which
// overflows a double. Objects and arrays give 0 even with a number inside.
const OffsetCase OFFSET_CASES[] = {
    {"key_absent", nullptr, 0.0},
    {"null", "null", 0.0},
    {"false", "false", 0.0},
    {"true", "true", 1.0},
    {"integer_zero", "0", 0.0},
    {"integer", "250", 250.0},
    {"float", "250.0", 250.0},
    {"fraction", "12.5", 12.5},
    {"negative", "-3", -3.0},
    {"huge", "1e300", 1e300},
    {"empty_string", "\"\"", 0.0},
    {"string_integer", "\"250\"", 250.0},
    {"string_fraction", "\"12.5\"", 12.5},
    {"string_padded", "\" 12.5\\n\"", 12.5},
    {"string_plus_sign", "\"+7\"", 7.0},
    {"string_negative", "\"-7.25\"", -7.25},
    {"string_exponent", "\"1e3\"", 1000.0},
    {"string_leading_point", "\".5\"", 0.5},
    {"string_text", "\"abc\"", 0.0},
    {"string_number_then_text", "\"12abc\"", 0.0},
    {"string_two_signs", "\"+-1\"", 0.0},
    {"string_hex", "\"0x10\"", 0.0},
    {"string_infinity", "\"inf\"", 0.0},
    {"string_negative_infinity", "\"-Infinity\"", 0.0},
    {"string_nan", "\"nan\"", 0.0},
    {"string_overflowing", "\"1e400\"", 0.0},
    {"empty_object", "{}", 0.0},
    {"object", "{\"y\": 1}", 0.0},
    {"array", "[250]", 0.0},
};

void PrintTo(const OffsetCase& row, std::ostream* out) {
    *out << row.name;
}

class ScrollOffset : public StoreTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ScrollOffset, FollowsTheTable) {
    const OffsetCase& row = GetParam();
    // The document has to exist, because without a real file load_last_session returns nothing and
    // the offset could not be seen.
    const std::string doc = document("doc.md");
    std::string settings = "{\"last_file\": \"" + doc + "\"";
    if (row.stored != nullptr) {
        settings += ", \"last_scroll_y\": " + std::string(row.stored);
    }
    write_store_file("settings.json", settings + "}");
    EXPECT_EQ(config::load_last_session(), std::pair(doc, row.expected));
}

INSTANTIATE_TEST_SUITE_P(Store, ScrollOffset, ::testing::ValuesIn(OFFSET_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST_F(StoreTest, NonFiniteOffsetsRecordedBySessionRestoreAsZero) {
    const std::string doc = document("doc.md");
    for (const double offset :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(offset);
        // JSON has no way to write these three values, so the test pins only what comes back: the
        // document is kept and its offset is 0.
        config::save_last_session(doc, offset);
        EXPECT_EQ(config::load_last_session(), std::pair(doc, 0.0));
    }
}

// Other writers emit NaN and Infinity, and a number can be valid JSON yet too large for a
// double: such a number must not cost the user the rest of the file.
TEST_F(StoreTest, NumbersADoubleCantHoldKeepTheOtherKeysAndReadAsNonFinite) {
    // The name holds what the number scan must leave alone inside a string.
    const std::string doc = document("a \"NaN\" -Infinity 1e400.md");
    std::string last_file = "\"";
    // Escapes quotes alone, which is enough for this name; a backslash or control character in the
    // directory's path would need escaping too.
    for (const char c : doc) last_file += c == '"' ? std::string("\\\"") : std::string(1, c);
    last_file += '"';
    const struct {
        const char* name;
        std::string offset;  // JSON text
        std::string extra;   // JSON text of an unknown key's value
    } cases[] = {
        {"out of range", "1e400", "0"},
        {"negative out of range", "-1.5E+999", "0"},
        {"integer with 400 digits", "1" + std::string(400, '0'), "0"},
        {"NaN", "NaN", "0"},
        {"Infinity", "Infinity", "0"},
        {"-Infinity", "-Infinity", "0"},
        {"in an unknown key", "7", "[NaN, {\"x\": -1e999}, Infinity, 2]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        write_store_file("settings.json", "{\"reopen_on_startup\": false, \"unknown\": " +
                                              row.extra + ", \"last_file\": " + last_file +
                                              ", \"last_scroll_y\": " + row.offset + "}");
        // Only the last row has a usable offset, 7. Its bad numbers sit under the unknown key and
        // must not disturb it, while in the other rows the offset itself is the bad number and
        // reads as 0.
        const double expected = row.offset == "7" ? 7.0 : 0.0;
        EXPECT_FALSE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::pair(doc, expected));

        config::add_recent(doc);  // a write of the other file changes nothing here
        // Stores the value the flag already has, just to force a rewrite of the whole record. The
        // result must then be strict JSON, in which a bare NaN or Infinity is not allowed, and
        // must read the same as before.
        config::set_reopen_on_startup(false);
        const std::string written = read_store_file("settings.json");
        EXPECT_TRUE(nlohmann::json::accept(written)) << written;
        EXPECT_FALSE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::pair(doc, expected));
    }
    // Only the spellings other writers use: these are still no JSON, so the file is damaged
    // (its whole members read, the file kept aside at the next write).
    for (const char* text : {"nan", "infinity", "-NaN", "+Infinity", "Infinit", "NaNa"}) {
        // `text` is the loop variable here and hides the helper of that name. The flag comes
        // before the broken member, so it can still be read.
        const std::string damaged =
            std::string("{\"reopen_on_startup\": false, \"x\": ") + text + "}";
        write_store_file("settings.json", damaged);
        // The default is true, so false can only have come from the damaged file.
        EXPECT_FALSE(config::get_reopen_on_startup()) << text;
        config::set_reopen_on_startup(false);
        // The copy must match byte for byte. Each pass expects its own bytes under the same name,
        // so a later damaged file replaces the copy kept from an earlier one.
        EXPECT_EQ(read_store_file("settings.json.damaged"), damaged);
    }
}

// Each key is written back as its own type, meaning what it was read as: JSON has no NaN, so
// a NaN written as it is would come back as null, and the flag as false.
TEST_F(StoreTest, ValuesOfAnotherTypeAreWrittenBackAsTheirMeaning) {
    const std::string doc = document("doc.md");
    const struct {
        const char* name;
        const char* key;
        const char* stored;   // JSON text
        const char* written;  // JSON text after an unrelated write
    } cases[] = {
        {"flag_nan", "reopen_on_startup", "NaN", "true"},
        {"flag_out_of_range", "reopen_on_startup", "1e400", "true"},
        {"flag_negative_infinity", "reopen_on_startup", "-Infinity", "true"},
        {"flag_zero", "reopen_on_startup", "0", "false"},
        {"flag_string_no", "reopen_on_startup", "\"no\"", "true"},
        {"flag_null", "reopen_on_startup", "null", "false"},
        {"flag_empty_object", "reopen_on_startup", "{}", "false"},
        {"offset_nan", "last_scroll_y", "NaN", "0"},
        {"offset_out_of_range", "last_scroll_y", "-1e400", "0"},
        {"offset_string", "last_scroll_y", "\"12.5\"", "12.5"},
        {"offset_true", "last_scroll_y", "true", "1.0"},
        {"offset_array", "last_scroll_y", "[250]", "0"},
        {"offset_integer", "last_scroll_y", "250", "250"},
        {"file_number", "last_file", "5", "\"\""},
        {"file_false", "last_file", "false", "\"\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        write_store_file("settings.json", "{\"" + std::string(row.key) + "\": " + row.stored + "}");
        // What the odd value means is noted before the write, to be compared with what is read
        // afterwards.
        const bool reopen = config::get_reopen_on_startup();
        // Plain `auto` takes a copy. A reference would dangle, because the record it is taken from
        // is a temporary that ends with this statement.
        const auto offset = config::load_settings()["last_scroll_y"];

        config::add_recent(doc);  // a write of the other file changes nothing here
        config::save_settings(config::load_settings());
        const auto written = nlohmann::ordered_json::parse(read_store_file("settings.json"));
        EXPECT_EQ(written[row.key], nlohmann::ordered_json::parse(row.written));
        // The comparison above treats 1 and 1.0 as equal numbers, so the printed forms are
        // compared as well. That tells a stored true, written as 1.0, from an integer, and shows
        // that 250 stays 250.
        EXPECT_EQ(written[row.key].dump(), nlohmann::ordered_json::parse(row.written).dump());
        EXPECT_EQ(config::get_reopen_on_startup(), reopen) << "read the same at the next start";
        EXPECT_EQ(config::load_settings()["last_scroll_y"], offset);
    }
}

TEST_F(StoreTest, LastSessionNeedsAStringNamingAnExistingRegularFile) {
    const std::string doc = document("doc.md");
    const std::string gone = document("gone.md");
    // Created first and then removed, so the path has the same form as that of a real document and
    // fails only because the file is gone.
    fs::remove(path_from_utf8(gone));
    fs::create_directory(_docs / "folder");
    struct Case {
        const char* name;
        std::string last_file;  // JSON text
        bool found;
    };
    // In the row with the NUL, a C file call would stop at that character and find the existing
    // document, so the whole string has to be judged. The array row holds a good path but is no
    // string, and is refused too.
    const Case cases[] = {
        {"existing_file", "\"" + doc + "\"", true},
        {"deleted_file", "\"" + gone + "\"", false},
        {"directory", "\"" + path_to_utf8(_docs / "folder") + "\"", false},
        {"nul_after_an_existing_path", "\"" + doc + "\\u0000.md\"", false},
        {"empty_string", "\"\"", false},
        {"false", "false", false},
        {"null", "null", false},
        {"number", "5", false},
        {"array_of_the_path", "[\"" + doc + "\"]", false},
    };
    // The session comes back whatever the reopen flag says; whoever loads it has to ask for the
    // flag separately.
    for (const bool reopen : {true, false}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + (reopen ? " reopen" : " no reopen"));
            write_store_file("settings.json",
                             "{\"reopen_on_startup\": " + std::string(reopen ? "true" : "false") +
                                 ", \"last_file\": " + row.last_file + ", \"last_scroll_y\": 7}");
            const auto session = config::load_last_session();
            EXPECT_EQ(session.has_value(), row.found);
            if (row.found && session) {
                EXPECT_EQ(*session, std::pair(doc, 7.0));
            }
        }
    }
}

// ---- recent files --------------------------------------------------------------------------

struct CaseVariant {
    const char* name;
    const char* stored;
    const char* added;
};

// Plain lowercasing of single characters isn't enough for the last two rows. A capital sigma
// usually lowers to U+03C3, not to the final form U+03C2 used here, so both must fold to one
// letter. U+0130 folds to two characters, i and U+0307, so the compared names differ in length.
// The sigma row also has its difference in the folder name, which shows that whole paths are
// compared.
const CaseVariant CASE_VARIANTS[] = {
    {"umlauts_upper_then_lower", "\u00c4\u00d6\u00dc.md", "\u00e4\u00f6\u00fc.md"},
    {"umlauts_lower_then_upper", "\u00e4\u00f6\u00fc.md", "\u00c4\u00d6\u00dc.md"},
    {"ascii", "README.MD", "readme.md"},
    {"greek_final_sigma", "\u039f\u0394\u039f\u03a3/a.md", "\u03bf\u03b4\u03bf\u03c2/a.md"},
    {"dotted_capital_i", "\u0130.md", "i\u0307.md"},
};

void PrintTo(const CaseVariant& row, std::ostream* out) {
    *out << row.name;
}

class CaseInsensitiveDeduplication : public StoreTest,
                                     public ::testing::WithParamInterface<CaseVariant> {};

TEST_P(CaseInsensitiveDeduplication, KeepsOnlyTheNewFormAtTheFront) {
    const CaseVariant& row = GetParam();
    const std::string stored = document(row.stored);
    const std::string other = document("other.md");
    const std::string added = document(row.added);
    ASSERT_NE(stored, added);

    config::add_recent(stored);
    // Goes in between, so the old spelling is no longer at the front when the new one arrives.
    // Without the case-blind match the list would end as added, other, stored.
    config::add_recent(other);
    EXPECT_THAT(config::add_recent(added), ElementsAre(added, other));
    EXPECT_THAT(config::load_recent(), ElementsAre(added, other));
}

INSTANTIATE_TEST_SUITE_P(Store, CaseInsensitiveDeduplication, ::testing::ValuesIn(CASE_VARIANTS),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST_F(StoreTest, AddRecentStoresTheResolvedPath) {
    const std::string doc = document("a.md");
    fs::create_directory(_docs / "sub");
    fs::create_symlink(path_from_utf8(doc), _docs / "link.md");

    // Both the dotted path and the link lead to a.md, so the second add finds an entry that is
    // already there and the list stays at one.
    EXPECT_THAT(config::add_recent(path_to_utf8(_docs / "sub" / ".." / "." / "a.md")),
                ElementsAre(doc));
    EXPECT_THAT(config::add_recent(path_to_utf8(_docs / "link.md")), ElementsAre(doc));

    // A path that doesn't exist is still made absolute and put first, then dropped on load.
    const std::string missing = path_to_utf8(_docs / "sub" / ".." / "missing.md");
    EXPECT_THAT(config::add_recent(missing), ElementsAre(path_to_utf8(_docs / "missing.md"), doc));
    EXPECT_THAT(config::load_recent(), ElementsAre(doc));
}

TEST_F(StoreTest, TheListIsCappedAtTenOnWriteAndOnLoad) {
    std::vector<std::string> docs;
    for (int i = 0; i < 12; ++i) {
        docs.push_back(document("doc" + std::to_string(i) + ".md"));
    }

    std::vector<std::string> list;
    for (int i = 0; i < 11; ++i) {
        list = config::add_recent(docs[i]);
    }
    // Eleven files were added, doc0 to doc10. Counting back from rend(), 11 steps reach doc10 and
    // 1 step reaches doc0, which is left out, so the range is doc10 down to doc1.
    const std::vector<std::string> newest_ten(docs.rend() - 11, docs.rend() - 1);
    EXPECT_EQ(list, newest_ten) << "the eleventh file drops the oldest";
    EXPECT_EQ(config::load_recent(), newest_ten);

    // Twelve entries are handed over in one go, and the first ten must survive in the order given,
    // doc0 to doc9.
    config::save_recent(docs);
    const std::vector<std::string> first_ten(docs.begin(), docs.begin() + 10);
    EXPECT_EQ(config::load_recent(), first_ten);

    // A hand-made list gives its first ten valid entries; those that name no file don't count.
    nlohmann::json hand_made = nlohmann::json::array();
    // Every real file follows an entry that names none, so the tenth valid one is the twentieth in
    // the list. Cutting to ten before checking the files would leave only doc0 to doc4.
    for (const std::string& doc : docs) {
        hand_made.push_back(path_to_utf8(_docs / "missing.md"));
        hand_made.push_back(doc);
    }
    write_store_file("recent.json", hand_made.dump());
    EXPECT_EQ(config::load_recent(), first_ten);
    EXPECT_EQ(read_store_file("recent.json"), hand_made.dump()) << "loading never rewrites";
}

TEST_F(StoreTest, DeletedFilesDisappearOnLoadAndFromTheFileAtTheNextAdd) {
    const std::string a = document("a.md");
    const std::string b = document("b.md");
    const std::string c = document("c.md");
    config::add_recent(a);
    config::add_recent(b);
    const std::string before = read_store_file("recent.json");

    fs::remove(path_from_utf8(a));
    EXPECT_THAT(config::load_recent(), ElementsAre(b));
    // Loading hides the deleted file but leaves its entry on disk.
    EXPECT_EQ(read_store_file("recent.json"), before);

    config::add_recent(c);
    // The add writes back the filtered list, so the dead entry goes now. Two plain strings in
    // braces make a JSON array here, not an object.
    EXPECT_EQ(nlohmann::json::parse(read_store_file("recent.json")), nlohmann::json({c, b}));
}

TEST_F(StoreTest, OnlyStringsNamingRegularFilesAreLoaded) {
    const std::string doc = document("doc.md");
    fs::create_directory(_docs / "folder");
    // A pipe exists and can be opened, yet it is no regular file, and opening one for reading can
    // block until a writer appears.
    ASSERT_EQ(::mkfifo((_docs / "pipe").c_str(), 0600), 0);
    fs::create_symlink(path_from_utf8(doc), _docs / "link.md");
    // The row with the NUL passes the length 4 so that the character isn't taken for the end of
    // the literal. Doubled braces around a key and value build an object, so the nested array has
    // to be asked for by name.
    const nlohmann::json stored = {123,
                                   nullptr,
                                   true,
                                   path_to_utf8(_docs / "folder"),
                                   path_to_utf8(_docs / "pipe"),
                                   path_to_utf8(_docs / "missing.md"),
                                   "",
                                   doc + std::string("\0.md", 4),
                                   {{"path", doc}},
                                   nlohmann::json::array({doc}),
                                   doc,
                                   path_to_utf8(_docs / "link.md")};
    write_store_file("recent.json", stored.dump());
    // The link stays under its own path next to its target: loading neither resolves nor merges
    // entries, which is the work of add_recent.
    EXPECT_THAT(config::load_recent(), ElementsAre(doc, path_to_utf8(_docs / "link.md")));
}

// ---- where the store lives -----------------------------------------------------------------

TEST_F(StoreTest, DirectoryComesFromLocalAppDataOrElseTheHomeDirectory) {
    ::setenv("LOCALAPPDATA", (_root / "deep" / "missing" / "parents").c_str(), 1);
    // None of the parent folders exist yet, so the write has to create the whole chain.
    config::set_reopen_on_startup(false);
    EXPECT_TRUE(
        fs::is_regular_file(_root / "deep" / "missing" / "parents" / "Folvane" / "settings.json"));

    fs::create_directory(_root / "home");
    ::setenv("HOME", (_root / "home").c_str(), 1);
    ::setenv("LOCALAPPDATA", "", 1);
    // An empty LOCALAPPDATA counts as not set, so the store moves to .folvane under HOME.
    config::set_reopen_on_startup(false);
    EXPECT_TRUE(fs::is_regular_file(_root / "home" / ".folvane" / "settings.json"));

    ::unsetenv("LOCALAPPDATA");
    // With the variable removed altogether, the same home file must be found; the default would
    // have been true.
    EXPECT_FALSE(config::get_reopen_on_startup()) << "read from the home directory";
}

TEST_F(StoreTest, WithoutAnyDirectoryReadsGiveDefaultsAndWritesAreSkipped) {
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("HOME");
    // Noted before any call, because a folder of that name may already be in the working directory
    // and would make the last check fail for no reason.
    const bool had_local_folder = fs::exists(".folvane");
    const std::string doc = document("doc.md");

    config::set_reopen_on_startup(false);
    config::save_last_session(doc, 3);
    // The caller still gets the updated list, although nothing is kept for the next load.
    EXPECT_THAT(config::add_recent(doc), ElementsAre(doc));
    // The flag was set to false just above, so reading the default shows that the write was
    // dropped without an error.
    EXPECT_TRUE(config::get_reopen_on_startup());
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_THAT(config::load_recent(), IsEmpty());
    if (!had_local_folder) {
        EXPECT_FALSE(fs::exists(".folvane")) << "nothing may land in the working directory";
    }
}

}  // namespace
