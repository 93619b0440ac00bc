// The headless backend's files: a FIFO or a device at a path is refused at
// once in every mode (the open never waits, and nothing is left open or
// emptied); a regular file keeps its non-blocking open and still reads and
// writes whole; the stamp of a file read is its open's until anything is
// done through it, and fresh after that, so that a dictionary written while
// it was read is still told apart from the one stamped at its open.
#include "test_support.h"

#include "platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const int kModes[] = {NRDIC_FILE_READ, NRDIC_FILE_WRITE, NRDIC_FILE_CREATE};

// fileOpen at path in mode, given ten seconds: false when it waited.
bool opensAtOnce(const std::string &path, int mode, void **file)
{
    const NrdicPlatform *h = headlessPlatform();
    auto call = std::async(std::launch::async, [&] { return h->fileOpen(h->user, path.c_str(), mode); });
    if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the open that hangs go, so that the test can end.
        int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) close(fd);
        call.wait();
        return false;
    }
    *file = call.get();
    return true;
}

TEST(HeadlessFiles, FifoOrDeviceIsRefusedAtOnceInEveryMode)
{
    ScratchDir dir;
    std::string fifo = dir.file("words.dic"), device = dir.file("null.NRI");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const std::string &path : {fifo, device, std::string("/dev/null"), std::string("/dev/zero")}) {
        if (path == device && !haveDevice) continue; // cannot make a device node here
        for (int mode : kModes) {
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            void *file = reinterpret_cast<void *>(1);
            ASSERT_TRUE(opensAtOnce(path, mode, &file)) << "the open waited";
            EXPECT_EQ(file, nullptr);
            struct stat sb;
            ASSERT_EQ(lstat(path.c_str(), &sb), 0);
            EXPECT_TRUE(S_ISFIFO(sb.st_mode) || S_ISCHR(sb.st_mode)) << "still what it was";
        }
    }
}

TEST(HeadlessFiles, RegularFileReadsAndWritesWhole)
{
    ScratchDir dir;
    const NrdicPlatform *h = headlessPlatform();
    std::string path = dir.file("words.dic"), text(100000, 'x');
    for (size_t i = 0; i < text.size(); i += 7) text[i] = (char)('a' + i % 26);
    void *w = h->fileOpen(h->user, path.c_str(), NRDIC_FILE_CREATE);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(h->fileWrite(h->user, w, text.data(), (uint32_t)text.size()), 1);
    ASSERT_EQ(h->fileClose(h->user, w), 1);
    void *r = h->fileOpen(h->user, path.c_str(), NRDIC_FILE_READ);
    ASSERT_NE(r, nullptr);
    std::string got(text.size(), '\0');
    EXPECT_EQ(h->fileRead(h->user, r, got.data(), (uint32_t)got.size()), (int32_t)text.size());
    EXPECT_EQ(got, text);
    std::string middle(5000, '\0');
    EXPECT_EQ(h->fileReadAt(h->user, r, 40000, middle.data(), (uint32_t)middle.size()), 5000);
    EXPECT_EQ(middle, text.substr(40000, 5000));
    EXPECT_EQ(h->fileClose(h->user, r), 1);
}

// The file grows through another descriptor: before anything is read its
// handle tells the open's length and identity, after a read, a seek or a
// positioned read the file as it is now.
TEST(HeadlessFiles, StampIsTheOpensUntilTheFileIsUsed)
{
    using Use = void (*)(void *);
    const Use uses[] = {
        [](void *f) { char c; headlessPlatform()->fileRead(nullptr, f, &c, 1); },
        [](void *f) { char c; headlessPlatform()->fileReadAt(nullptr, f, 3, &c, 1); },
        [](void *f) { headlessPlatform()->fileSeek(nullptr, f, 2); },
    };
    for (Use use : uses) {
        ScratchDir dir;
        const NrdicPlatform *h = headlessPlatform();
        std::string path = dir.file("words.dic");
        writeFile(path, "first version\n");
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        void *f = h->fileOpen(h->user, path.c_str(), NRDIC_FILE_READ);
        ASSERT_NE(f, nullptr);
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "more\n", 5), 5);
        close(fd);
        NrdicFileInfo info{};
        ASSERT_EQ(h->fileInfoOpen(h->user, f, &info), 1);
        EXPECT_EQ(info.size, (int64_t)before.st_size);
        EXPECT_EQ(info.inode, (uint64_t)before.st_ino);
        EXPECT_EQ(h->fileLength(h->user, f), (int64_t)before.st_size);
        use(f);
        ASSERT_EQ(h->fileInfoOpen(h->user, f, &info), 1);
        EXPECT_EQ(info.size, (int64_t)before.st_size + 5);
        EXPECT_EQ(h->fileLength(h->user, f), (int64_t)before.st_size + 5);
        EXPECT_EQ(h->fileClose(h->user, f), 1);
    }
}

// A file opened to be written is never answered from its open's stamp.
TEST(HeadlessFiles, WrittenFileTellsItsLengthAsItGrows)
{
    ScratchDir dir;
    const NrdicPlatform *h = headlessPlatform();
    std::string path = dir.file("words.NRI");
    void *w = h->fileOpen(h->user, path.c_str(), NRDIC_FILE_WRITE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(h->fileLength(h->user, w), 0);
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    EXPECT_EQ(h->fileLength(h->user, w), 3);
    NrdicFileInfo info{};
    ASSERT_EQ(h->fileInfoOpen(h->user, w, &info), 1);
    EXPECT_EQ(info.size, 3);
    EXPECT_EQ(h->fileClose(h->user, w), 1);
}

} // namespace
