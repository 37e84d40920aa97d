// The program with uploads on a served folder of its own, a device speaking
// TFTP datagram by datagram, and a folder without unnamed files: what the
// upload tests share.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/upload_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tftp/tftp_peer.h"

inline constexpr uint16_t kWrq = 2;
inline constexpr uint16_t kRrq = 1;

inline std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

inline std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The program with a served folder of its own beside the program's folder
// (never in it or beneath it: uploads there are refused), named in
// lanfeed.ini with folder=, and writable by the user nobody.
class CUploadServer : public CTftpServer {
  public:
    CUploadServer() { RunCommand("chmod 777 " + Quote(m_served.Path()), nullptr); }

    // With its trailing '/'.
    const std::string& ServedDir() const { return m_served.Path(); }
    std::string ServedPath(const std::string& name) const { return m_served.Path() + name; }
    std::string ReadServed(const std::string& name) const { return m_served.ReadFile(name); }
    void PutServed(const std::string& name, const std::string& content) const {
        m_served.WriteFile(name, content);
    }
    // `ini` with folder= naming the served folder in its [tftp] section.
    std::string WithFolder(std::string ini) const {
        const std::string line = "folder=" + m_served.Path() + "\n";
        std::size_t section = ini.find("[tftp]\n");
        if (section == std::string::npos) {
            return ini + "[tftp]\n" + line;
        }
        return ini.insert(section + 7, line);
    }

  private:
    CTempDir m_served;
};

// The program as the user nobody with `ini` (and the served folder) as its
// lanfeed.ini.
inline void StartAsNobody(CUploadServer* server, const std::string& ini) {
    server->Put("lanfeed.ini", server->WithFolder(ini));
    ASSERT_TRUE(RunAsUser(server->Program(), kNobodyUid));
    ASSERT_TRUE(server->Start()) << "port 69 never opened";
}

// Starts the program (made to run as nobody by StartAsNobody) again with the
// file-mode mask `mask` (octal, as umask takes it): the line in its starting
// script replaces any earlier one.
inline bool StartWithUmask(CUploadServer* server, const std::string& mask) {
    const std::string script = server->Program().PathOf("lanfeed");
    std::string text = ReadWholeFile(script);
    std::size_t old = text.find("umask ");
    if (old != std::string::npos) {
        text.erase(old, text.find('\n', old) + 1 - old);
    }
    std::size_t firstLine = text.find('\n');
    if (firstLine == std::string::npos) {
        return false;
    }
    text.insert(firstLine + 1, "umask " + mask + "\n");
    std::ofstream(script) << text;
    return server->Start();
}

inline constexpr char kUploadsOn[] = "[tftp]\nuploads=1\n";
inline constexpr char kUploadsAndOptionsOn[] = "[tftp]\nuploads=1\noptions=1\n";

// Names in `dir` (and its subfolders) that start with the temporary prefix.
inline std::vector<std::string> TempLeftovers(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(kUploadTempPrefix, 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

inline std::string Block(std::size_t size, char fill) {
    return std::string(size, fill);
}

// A folder on a file system without unnamed files: a FUSE mount (bindfs) of
// a folder of the test's, in the test's own mount namespace, which the program
// started afterwards shares. Unmounted again when it goes out of scope.
class CFuseFolder {
  public:
    CFuseFolder(const std::string& source, const std::string& mountPoint)
        : m_mountPoint(mountPoint) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return;
        }
        std::filesystem::create_directories(mountPoint);
        m_bMounted = RunCommand("chmod 777 " + Quote(source) + " && bindfs -o allow_other " +
                                    Quote(source) + " " + Quote(mountPoint),
                                nullptr) == 0;
    }
    ~CFuseFolder() {
        if (m_bMounted) {
            RunCommand("fusermount -u " + Quote(m_mountPoint), nullptr);
        }
    }
    bool Mounted() const { return m_bMounted; }

  private:
    std::string m_mountPoint;
    bool m_bMounted = false;
};
