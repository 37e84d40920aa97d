// tools/install-desktop-entry.sh run as a user would, with HOME (or
// XDG_DATA_HOME) in a directory of the test's own: the entry it writes passes
// desktop-file-validate and starts this build's program, the icons are the
// language library's icon 128, and --remove takes away exactly what it wrote.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <map>
#include <string>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "platform/res_library.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kIconSizes[] = {"16x16", "32x32", "48x48"};

// A word for the shell, in single quotes.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the script with `environment` (NAME=value words) and `arguments`.
int RunScript(const std::string& environment, const std::string& arguments, std::string* output) {
    return RunCommand("env -u XDG_DATA_HOME " + environment + " " +
                          ShellQuoted(LANFEED_SOURCE_DIR "/tools/install-desktop-entry.sh") + " " +
                          arguments,
                      output);
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::size_t equals = line.find('=');
        if (equals != std::string::npos && line[0] != '[' && line[0] != '#') {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

// The program an Exec value starts, undoing both levels of escaping of the
// freedesktop Desktop Entry format: the string value's, then the quoting of the
// argument; "%%" is a '%'.
std::string ExecProgram(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::string program;
    bool quoted = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            program += unescaped[++i];
        } else if (!quoted && c == ' ') {
            break;  // the program's arguments follow
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            program += '%';
            ++i;
        } else {
            program += c;
        }
    }
    return program;
}

// Icon 128 of the English library, scaled by whole pixels to `size`.
QImage LibraryIcon(int size) {
    HRESMODULE module = LoadResLibrary(LANFEED_BIN_DIR "/vizize_ze.dll");
    const LangResources* table = GetResTable(module);
    QImage icon;
    for (uint32_t i = 0; table && i < table->iconCount; ++i) {
        if (table->icons[i].id == IDR_MAINFRAME) {
            icon = QImage(table->icons[i].xpm).convertToFormat(QImage::Format_ARGB32);
        }
    }
    FreeResLibrary(module);
    return icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A build directory at `path` holding what the script takes from one: the
// program and the exported icons, copied from this build.
void MakeBuildCopy(const std::string& path) {
    fs::create_directories(path + "/bin");
    fs::copy_file(LANFEED_BIN_DIR "/lanfeed", path + "/bin/lanfeed");
    fs::copy(LANFEED_BUILD_DIR "/icons", path + "/icons", fs::copy_options::recursive);
}

// What install must leave in the data directory `data` for the program
// `program`.
void ExpectInstalled(const std::string& data, const std::string& program) {
    const std::string entry = data + "/applications/lanfeed.desktop";
    ASSERT_TRUE(fs::exists(entry));
    std::string output;
    EXPECT_EQ(RunCommand("desktop-file-validate " + ShellQuoted(entry), &output), 0)
        << output << ReadWholeFile(entry);
    EXPECT_EQ(output, "") << "warnings or hints of desktop-file-validate";

    std::map<std::string, std::string> keys = DesktopKeys(ReadWholeFile(entry));
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Veltrona TFTP Server");
    EXPECT_EQ(keys["Icon"], "lanfeed");
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_EQ(ExecProgram(keys["Exec"]), program) << keys["Exec"];
    EXPECT_TRUE(fs::exists(program));

    for (const char* size : kIconSizes) {
        SCOPED_TRACE(size);
        const std::string path = data + "/icons/hicolor/" + size + "/apps/lanfeed.png";
        QImage installed(QString::fromStdString(path), "PNG");
        ASSERT_FALSE(installed.isNull()) << path;
        int pixels = std::atoi(size);
        EXPECT_EQ(installed.size(), QSize(pixels, pixels));
        EXPECT_EQ(installed.convertToFormat(QImage::Format_ARGB32), LibraryIcon(pixels));
    }
}

TEST(DesktopEntry, should_write_a_valid_entry_and_the_icons_for_this_build) {
    CTempDir scratch;
    struct Case {
        const char* name;
        std::string buildDir;  // "" for the script's default, the checkout's build/
        std::string program;
    };
    std::vector<Case> cases = {
        {"this build", LANFEED_BUILD_DIR, LANFEED_BIN_DIR "/lanfeed"},
        // Every character that the Exec key quotes or escapes.
        {"a path of reserved characters", scratch.Path() + "my \"builds\" $HOME `x` 100% \\ 'a'",
         scratch.Path() + "my \"builds\" $HOME `x` 100% \\ 'a'/bin/lanfeed"},
    };
    if (fs::equivalent(LANFEED_BUILD_DIR, LANFEED_SOURCE_DIR "/build")) {
        cases.push_back({"the default build directory", "", LANFEED_BIN_DIR "/lanfeed"});
    } else {
        std::printf("the default build directory is not this build's: that case is left out\n");
    }
    MakeBuildCopy(cases[1].buildDir);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CTempDir home;
        std::string arguments =
            test.buildDir.empty() ? "" : "--build-dir " + ShellQuoted(test.buildDir);
        std::string output;
        // Twice: a second install replaces the first.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(RunScript("HOME=" + ShellQuoted(home.Path()), arguments, &output), 0)
                << output;
        }
        ExpectInstalled(home.Path() + ".local/share", test.program);
        // Nothing but the entry and the icons.
        int files = 0;
        for (const auto& file : fs::recursive_directory_iterator(home.Path())) {
            files += file.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(files, 4);
    }
}

TEST(DesktopEntry, should_write_into_xdg_data_home_when_it_is_set) {
    CTempDir home;
    CTempDir data;
    std::string output;
    ASSERT_EQ(RunScript("HOME=" + ShellQuoted(home.Path()) +
                            " XDG_DATA_HOME=" + ShellQuoted(data.Path() + "share"),
                        "--build-dir " + ShellQuoted(LANFEED_BUILD_DIR), &output),
              0)
        << output;
    ExpectInstalled(data.Path() + "share", LANFEED_BIN_DIR "/lanfeed");
    EXPECT_TRUE(fs::is_empty(home.Path()));
}

TEST(DesktopEntry, should_remove_exactly_what_it_wrote) {
    CTempDir home;
    const std::string data = home.Path() + ".local/share";
    // What the user had before: another program's entry and icon of the same size.
    fs::create_directories(data + "/applications");
    fs::create_directories(data + "/icons/hicolor/48x48/apps");
    home.WriteFile(".local/share/applications/other.desktop", "[Desktop Entry]\n");
    home.WriteFile(".local/share/icons/hicolor/48x48/apps/other.png", "png");
    std::string output;
    ASSERT_EQ(RunScript("HOME=" + ShellQuoted(home.Path()),
                        "--build-dir " + ShellQuoted(LANFEED_BUILD_DIR), &output),
              0)
        << output;
    ASSERT_TRUE(fs::exists(data + "/applications/lanfeed.desktop"));

    // Twice: removing what is gone already is no error.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunScript("HOME=" + ShellQuoted(home.Path()), "--remove", &output), 0) << output;
        EXPECT_FALSE(fs::exists(data + "/applications/lanfeed.desktop"));
        for (const char* size : kIconSizes) {
            EXPECT_FALSE(fs::exists(data + "/icons/hicolor/" + size + "/apps/lanfeed.png")) << size;
        }
        EXPECT_FALSE(fs::exists(data + "/icons/hicolor/16x16")) << "empty folders stay behind";
        EXPECT_EQ(home.ReadFile(".local/share/applications/other.desktop"), "[Desktop Entry]\n");
        EXPECT_EQ(home.ReadFile(".local/share/icons/hicolor/48x48/apps/other.png"), "png");
    }
}

TEST(DesktopEntry, should_refuse_a_build_without_the_program_and_write_nothing) {
    CTempDir home;
    CTempDir emptyBuild;
    struct Case {
        const char* name;
        std::string arguments;
    };
    const Case cases[] = {
        {"no program", "--build-dir " + ShellQuoted(emptyBuild.Path())},
        {"no such directory", "--build-dir " + ShellQuoted(emptyBuild.Path() + "missing")},
        {"an unknown option", "--frobnicate"},
        {"a directory option without a directory", "--build-dir"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string output;
        EXPECT_NE(RunScript("HOME=" + ShellQuoted(home.Path()), test.arguments, &output), 0);
        EXPECT_NE(output, "") << "no word why";
        EXPECT_TRUE(fs::is_empty(home.Path()));
    }
    // The icons missing from a build that has the program.
    fs::create_directories(emptyBuild.Path() + "bin");
    fs::copy_file(LANFEED_BIN_DIR "/lanfeed", emptyBuild.Path() + "bin/lanfeed");
    std::string output;
    EXPECT_EQ(RunScript("HOME=" + ShellQuoted(home.Path()),
                        "--build-dir " + ShellQuoted(emptyBuild.Path()), &output),
              1);
    EXPECT_NE(output.find("tools/build.sh"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_empty(home.Path()));
}

}  // namespace
