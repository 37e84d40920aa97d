/*
 * Sets up what the upload tests share. The constructor opens the served folder to every user, so
 * the program can write there when it runs as nobody. WithFolder puts a folder= line naming that
 * folder into an ini. StartAsNobody stores that ini as lanfeed.ini before it starts the program as
 * nobody. TempLeftovers lists the names under a folder that begin with the upload temporary
 * prefix.
 */
#include "tests/tftp/upload_server.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/upload_file.h"

CUploadServer::CUploadServer() {
    RunCommand("chmod 777 " + Quote(m_served.Path()), nullptr);
}

std::string CUploadServer::WithFolder(std::string ini) const {
    const std::string line = "folder=" + m_served.Path() + "\n";
    std::size_t section = ini.find("[tftp]\n");
    if (section == std::string::npos) {
        return ini + "[tftp]\n" + line;
    }
    // 7 is the length of "[tftp]\n", so the folder= line becomes the first line of the section.
    // For example, "[tftp]\nuploads=1\n" becomes "[tftp]\nfolder=<served>\nuploads=1\n".
    return ini.insert(section + 7, line);
}

void StartAsNobody(CUploadServer* server, const std::string& ini) {
    server->Put("lanfeed.ini", server->WithFolder(ini));
    ASSERT_TRUE(RunAsUser(server->Program(), kNobodyUid));
    ASSERT_TRUE(server->Start()) << "port 69 never opened";
}

std::vector<std::string> TempLeftovers(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(kUploadTempPrefix, 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}
