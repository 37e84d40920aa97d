// The program under test with uploads in mind: a served folder of its own
// beside the program's folder, named in lanfeed.ini, and the program running
// as the user nobody, so permissions and the naming of the unnamed file
// behave as they do for a user.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tftp/tftp_peer.h"

inline constexpr char kUploadsOn[] = "[tftp]\nuploads=1\n";
inline constexpr char kUploadsAndOptionsOn[] = "[tftp]\nuploads=1\noptions=1\n";

// `text` in single quotes for a shell command line (it holds none itself).
inline std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The program with a served folder of its own beside the program's folder
// (never in it or beneath it: uploads there are refused), named in
// lanfeed.ini with folder=, and writable by the user nobody.
class CUploadServer : public CTftpServer {
  public:
    CUploadServer();

    // With its trailing '/'.
    const std::string& ServedDir() const { return m_served.Path(); }
    std::string ServedPath(const std::string& name) const { return m_served.Path() + name; }
    std::string ReadServed(const std::string& name) const { return m_served.ReadFile(name); }
    void PutServed(const std::string& name, const std::string& content) const {
        m_served.WriteFile(name, content);
    }
    // `ini` with folder= naming the served folder in its [tftp] section.
    std::string WithFolder(std::string ini) const;

  private:
    CTempDir m_served;
};

// Starts the program as the user nobody with `ini` (and the served folder)
// as its lanfeed.ini; a fatal failure when port 69 never opens.
void StartAsNobody(CUploadServer* server, const std::string& ini);

// Names in `dir` (and its subfolders) that start with the temporary prefix.
std::vector<std::string> TempLeftovers(const std::string& dir);
