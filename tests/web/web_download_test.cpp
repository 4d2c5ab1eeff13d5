// The download layer against a local server process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>

#include "HttpServer.h"
#include "TestPki.h"
#include "net/Download.h"
#include "support/WholeFile.h"

namespace {

// Each test gets a fresh temporary folder whose "srv" subfolder is the one the local server
// serves, with file.bin already written in it.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("srv");
        srv = dir.filePath("srv").toStdString() + "/";
        // file.bin is written before any server starts, so every test can fetch it at once.
        testpki::WriteFile(srv + "file.bin", body);
    }
    // Output paths lie in the temp folder but outside "srv", so a download never lands where the
    // server reads from.
    std::string Out(const char* name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
    std::string srv;
    // 5003 bytes: 5000 'b' and then three bytes that start with a NUL. The explicit length keeps
    // the NUL, so binary content is checked, and the body spans several 1000-byte pieces.
    std::string body = std::string(5000, 'b') + std::string("\0\1\2", 3);
};

TEST_F(DownloadTest, FileArrivesWholeWithProgress) {
    // The server sends 1000-byte pieces with a delay between them, so the 5003-byte body comes in
    // six pieces and progress fires more than once.
    HttpServer server(srv, {"--chunk", "1000", "--chunk-delay", "2"});
    net::Downloader d;
    int64_t lastDone = -1, lastTotal = -1;
    std::string error;
    ASSERT_TRUE(d.Download(server.Base() + "file.bin", Out("got.bin"),
                           [&](int64_t done, int64_t total) {
                               lastDone = done;
                               lastTotal = total;
                           },
                           &error))
        << error;
    // The last progress call must report the full size both as done and as total, for example 5003
    // of 5003.
    EXPECT_EQ(lastDone, static_cast<int64_t>(body.size()));
    EXPECT_EQ(lastTotal, static_cast<int64_t>(body.size()));
    std::ifstream in(Out("got.bin"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
    std::string text;
    // Fetch reads the same file into memory instead of onto disk.
    ASSERT_TRUE(d.Fetch(server.Base() + "file.bin", text));
    EXPECT_EQ(text, body);
}

TEST_F(DownloadTest, FailuresLeaveNoFile) {
    HttpServer server(srv);
    net::Downloader d;
    // Each of these must fail: a 404, a path that climbs out of the served folder, a body over the
    // byte limit, a non-HTTP scheme and an empty URL.
    EXPECT_FALSE(d.Download(server.Base() + "missing.bin", Out("a.bin"), {}));
    EXPECT_FALSE(d.Download(server.Base() + "../srv/file.bin", Out("b.bin"), {}));
    // A limit of 100 bytes is below the 5003-byte body, so the next download must stop and report
    // an error.
    d.SetMaxBytes(100);
    std::string error;
    EXPECT_FALSE(d.Download(server.Base() + "file.bin", Out("c.bin"), {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(d.Download("file:///etc/passwd", Out("d.bin"), {}));
    EXPECT_FALSE(d.Download("", Out("e.bin"), {}));
    for (const char* f : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"}) EXPECT_FALSE(QFile::exists(dir.filePath(f))) << f;
    // No partial or hidden temporary files are left either. The folder holds no files at all,
    // because "srv" is a folder and is not listed under Files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(DownloadTest, ASilentServerEndsInFailure) {
    // The server takes the connection but sends nothing. With a transfer timeout of 300 the
    // download must give up and say why.
    HttpServer server(srv, {"--silent", "1"});
    net::Downloader d;
    d.SetTransferTimeout(300);
    std::string error;
    EXPECT_FALSE(d.Download(server.Base() + "file.bin", Out("s.bin"), {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QFile::exists(dir.filePath("s.bin")));
}

TEST_F(DownloadTest, AFailedDownloadKeepsAnOlderFile) {
    testpki::WriteFile(Out("keep.bin"), "older");
    // Every reply is status 500, so the download fails, and the file already at the target keeps
    // its old content.
    HttpServer server(srv, {"--status", "500"});
    net::Downloader d;
    EXPECT_FALSE(d.Download(server.Base() + "file.bin", Out("keep.bin"), {}));
    std::ifstream in(Out("keep.bin"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older");
}

// The downloaded file is written whole: beside it, through a link, with its mode, or not at all.
TEST_F(DownloadTest, TheFileIsWrittenWhole) {
    HttpServer server(srv);
    net::Downloader d;
    // The helper decides what counts as written whole; the lambda only downloads to the path it is
    // handed.
    wholefile::ExpectWrittenWhole(dir.filePath("whole").toStdString(), ".bin", body.size(),
                                  [&](const std::string& path) {
                                      return d.Download(server.Base() + "file.bin", path, {});
                                  });
}

}  // namespace
