// The system's strings as printf formats: each string a language library
// brings is checked against the arguments the program passes with it, and one
// that does not fit loads as missing, in the process and in the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/string_catalogue.h"
#include "platform/format_check.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "tests/lang/hostile_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_peer.h"

namespace {

struct FormatCase {
    const char* format;
    const char* args;
    bool bFits;
};

TEST(StringFormats, conversions_must_take_the_arguments_the_program_passes) {
    const FormatCase cases[] = {
        {"plain text", "", true},
        {"100%% done", "", true},
        {"%%s is text", "", true},
        {"%s", "s", true},
        {"%-20.5s|", "s", true},
        {"%d %i %u %o %x %X %c", "ddddddd", true},
        {"%+05d %hd %hhu % d %'d %#x", "dddddd", true},
        {"from %s", "sd", true},  // a trailing argument may go unused
        {"", "sdd", true},
        {"%s", "", false},      // one conversion too many
        {"%s %s", "s", false},  // too many
        {"%d", "s", false},     // an int where a text is passed
        {"%s", "d", false},     // a text where an int is passed
        {"%n", "d", false},     // writes through an argument
        {"%hn", "d", false},
        {"%ld", "d", false},  // a long where an int is passed
        {"%lld %zd %jd %td", "dddd", false},
        {"%ls", "s", false},  // a wide string
        {"%hs", "s", false},
        {"%f", "d", false},  // a double
        {"%p", "s", false},
        {"%m", "", false},
        {"%*d", "dd", false},  // the width takes an argument of its own
        {"%.*s", "ds", false},
        {"%1$s", "s", false},  // positional
        {"%2$d %1$s", "sd", false},
        {"%1025d", "d", false},  // wider than any line
        {"%.99999999s", "s", false},
        {"%1024d", "d", true},
        {"100%", "", false},  // a lone '%' at the end
        {"%q", "d", false},
        {"%", "d", false},
    };
    for (const FormatCase& test : cases) {
        EXPECT_EQ(FormatFitsArguments(test.format, test.args), test.bFits)
            << "\"" << test.format << "\" with \"" << test.args << "\"";
    }
}

// A library built beside the program, loaded into this process.
const LangResources* BuiltLibrary(const char* name) {
    // Loaded once and held to the end of the process, as the program holds
    // its own (the table outlives static destruction, so nothing leaks).
    static auto* s_loaded = new std::map<std::string, HRESMODULE>;
    auto [entry, added] = s_loaded->try_emplace(name, nullptr);
    if (added) {
        entry->second = LoadResLibrary((std::string(LANFEED_BIN_DIR "/") + name).c_str());
    }
    return GetResTable(entry->second);
}

// The conversions of a format ("%%" is text).
int CountConversions(std::string_view format) {
    int count = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            count += (i + 1 < format.size() && format[i + 1] == '%') ? 0 : 1;
            ++i;
        }
    }
    return count;
}

// Every library built beside the program: each system string is there, passes
// the check the program applies on load, and takes every argument of the
// catalogue, not only some.
TEST(StringFormats, every_system_string_of_the_built_libraries_is_in_the_catalogue_and_fits) {
    for (const char* library : {"vizize_ze.dll", "vizize_de.dll"}) {
        SCOPED_TRACE(library);
        const LangResources* table = BuiltLibrary(library);
        ASSERT_NE(table, nullptr);
        std::vector<uint32_t> ids;
        for (uint32_t id = IDS_BROWSE_TITLE; id <= IDS_DUPLICATE_ACKS_COUNTED; ++id) {
            ids.push_back(id);
        }
        for (uint32_t id = IDS_UPLOAD_REQUEST; id <= IDS_UPLOAD_SEND_FAILED; ++id) {
            ids.push_back(id);
        }
        for (uint32_t id : ids) {
            const char* args = FindStringArguments(id);
            ASSERT_NE(args, nullptr) << id << " is missing from the catalogue";
            const char* text = nullptr;
            for (uint32_t i = 0; i < table->stringCount; ++i) {
                if (table->strings[i].id == id) {
                    text = table->strings[i].text;
                    break;
                }
            }
            ASSERT_NE(text, nullptr) << id << " is missing from the library";
            EXPECT_TRUE(FormatFitsArguments(text, args)) << id << ": \"" << text << "\"";
            EXPECT_EQ(CountConversions(text), static_cast<int>(std::string_view(args).size()))
                << id << ": \"" << text << "\"";
        }
    }
    EXPECT_STREQ(FindStringArguments(57695), "s");
    EXPECT_STREQ(FindStringArguments(57696), "");
    EXPECT_STREQ(FindStringArguments(57697), "d");
    EXPECT_STREQ(FindStringArguments(57700), "ss");
    EXPECT_STREQ(FindStringArguments(57707), "sd");
    EXPECT_EQ(FindStringArguments(57699), nullptr) << "no string has that number";
    EXPECT_EQ(FindStringArguments(61700), nullptr) << "framework texts are no formats";
}

// The program's English texts of the later strings are the English library's
// words, and fit their arguments.
TEST(StringFormats, the_catalogues_english_texts_are_the_english_librarys_and_fit) {
    const LangResources* english = BuiltLibrary("vizize_ze.dll");
    ASSERT_NE(english, nullptr);
    int withText = 0;
    for (const CatalogueString& entry : kStringCatalogue) {
        if (!entry.english) {
            continue;
        }
        ++withText;
        EXPECT_TRUE(FormatFitsArguments(entry.english, entry.args)) << entry.id;
        const char* text = nullptr;
        for (uint32_t i = 0; i < english->stringCount; ++i) {
            if (english->strings[i].id == entry.id) {
                text = english->strings[i].text;
                break;
            }
        }
        ASSERT_NE(text, nullptr) << entry.id << " is missing from the English library";
        EXPECT_STREQ(entry.english, text) << entry.id;
    }
    EXPECT_GT(withText, 40);
}

// A library made before a string, one whose text was refused, one with an
// empty text, and no library at all: the later strings give their English
// text, the first ones stay empty.
TEST(StringFormats, a_library_without_a_later_string_gives_its_english_text) {
    const struct {
        const char* name;
        std::vector<LangString> strings;
    } cases[] = {
        {"a library made before the string", {{IDS_SENDING, "Senden: %s"}}},
        {"a refused text", {{IDS_SENDING, "Senden: %s"}, {IDS_UPLOAD_REQUEST, "%n"}}},
        {"an empty text", {{IDS_SENDING, "Senden: %s"}, {IDS_UPLOAD_REQUEST, ""}}},
    };
    for (const auto& test : cases) {
        LangResources table{};
        table.version = kLangResourcesVersion;
        table.strings = test.strings.data();
        table.stringCount = static_cast<uint32_t>(test.strings.size());
        SetResStrings(&table);
        EXPECT_STREQ(LoadResString(IDS_SENDING), "Senden: %s") << test.name;
        EXPECT_STREQ(LoadResString(IDS_UPLOAD_REQUEST), "Upload request from %s for %s")
            << test.name;
        EXPECT_STREQ(LoadResString(IDS_TRANSFERS_COL_TIME_LEFT), "Time left") << test.name;
        EXPECT_STREQ(LoadResString(IDS_SERVER_BUSY), "Server busy, try again later") << test.name;
        EXPECT_STREQ(LoadResString(IDS_OPEN_FAILED), "") << test.name;
        EXPECT_STREQ(LoadResString(61700), "") << test.name;
    }
    SetResStrings(nullptr);
    EXPECT_STREQ(LoadResString(IDS_TOO_LONG_COUNTED),
                 "%d datagrams longer than a TFTP packet ignored");
    EXPECT_STREQ(LoadResString(IDS_SENDING), "");
}

// The German library is a translation, not a copy: every system string and
// every framework text differs from the English one.
TEST(StringFormats, the_german_library_translates_every_text_of_the_english_one) {
    const LangResources* english = BuiltLibrary("vizize_ze.dll");
    const LangResources* german = BuiltLibrary("vizize_de.dll");
    ASSERT_NE(english, nullptr);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->stringCount, english->stringCount);
    for (uint32_t i = 0; i < english->stringCount; ++i) {
        const LangString& original = english->strings[i];
        const char* translation = nullptr;
        for (uint32_t j = 0; j < german->stringCount; ++j) {
            if (german->strings[j].id == original.id) {
                translation = german->strings[j].text;
            }
        }
        ASSERT_NE(translation, nullptr) << original.id << " is missing from the German library";
        if (original.id == AFX_IDS_APP_TITLE) {
            EXPECT_STREQ(translation, original.text) << "the product's name stays";
        } else {
            EXPECT_STRNE(translation, original.text) << original.id;
        }
    }
}

// A directory holding the hostile library beside the real one it builds on.
class CHostileLibraryDir {
  public:
    CHostileLibraryDir() {
        std::filesystem::copy_file(LANFEED_BIN_DIR "/vizize_ze.dll",
                                   m_dir.Path() + "vizize_ze.dll");
        std::filesystem::copy_file(LANFEED_HOSTILE_LANG, m_dir.Path() + "hostile_lang.dll");
    }
    std::string LibraryPath() const { return m_dir.Path() + "hostile_lang.dll"; }

  private:
    CTempDir m_dir;
};

TEST(StringFormats, strings_that_do_not_fit_load_as_missing_and_the_rest_stay) {
    CHostileLibraryDir dir;
    HRESMODULE module = LoadResLibrary(dir.LibraryPath().c_str());
    ASSERT_NE(module, nullptr);
    SetResStrings(GetResTable(module));
    for (const HostileString& hostile : kHostileStrings) {
        EXPECT_STREQ(LoadResString(hostile.id), hostile.bFits ? hostile.text : "") << hostile.id;
    }
    // The strings the library left alone are untouched.
    EXPECT_STRNE(LoadResString(IDS_SENDING), "");
    FreeResLibrary(module);
}

Bytes NotifyPacket(uint32_t type, uint32_t value) {
    Bytes packet = {'M', 'V', 'R', 'T'};
    for (uint32_t word : {type, value, 0u, 0u}) {
        for (int shift = 0; shift < 32; shift += 8) {
            packet.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return packet;
}

TEST(StringFormats, the_program_logs_a_string_that_does_not_fit_as_an_empty_message) {
    CProgramUnderTest program;
    std::filesystem::copy_file(LANFEED_HOSTILE_LANG, program.PathOf("hostile_lang.dll"));
    program.WriteFile("lanfeed.ini", "[lang]\nrc=hostile_lang.dll\n");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitForUdpPort(69, 10000));
    ASSERT_TRUE(WaitForUdpPort(9978, 10000));

    // A fetch of a missing file logs 57671 and 57672; the device's reports
    // log 57684, 57690, 57691 and 57692.
    CUdpPeer requester(69);
    const std::string request = std::string("\0\1missing\0octet\0", 16);
    ASSERT_TRUE(requester.Send(Bytes(request.begin(), request.end())));
    Bytes reply;
    ASSERT_TRUE(requester.Receive(&reply, nullptr, 5000)) << "no ERROR for the missing file";
    EXPECT_EQ(reply[1], 5);
    CUdpPeer device(9978);
    for (uint32_t type : {8u, 9u, 3u}) {
        ASSERT_TRUE(device.Send(NotifyPacket(type, 42)));
    }
    ASSERT_TRUE(device.Send(NotifyPacket(0, 0)));
    ASSERT_TRUE(device.Receive(&reply, nullptr, 5000)) << "no answer to type 0";

    ASSERT_EQ(program.Stop(), 0);
    std::vector<std::string> messages = LogMessages(program.ReadLog());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), ""), 5) << program.ReadLog();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "127.0.0.1 sent 3 with +0042"), 1)
        << program.ReadLog();
}

}  // namespace
