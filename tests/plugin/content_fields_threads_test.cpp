// Values asked from a worker thread while the main thread lists and reads
// the configuration again, or searches and drops the results folders the
// worker asks in, as file managers do: every value stays right and nothing
// faults. The sanitizer builds run it under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "plugin_host.h"
#include "recorded_requests.h"

enum { Files = 200, Rounds = 150 };

static std::string folderCatalog() {
    std::string text = "<catalog name=\"Archive\"><media name=\"Disc\" number=\"9\"><directory name=\"Folder\">\n";
    for (int i = 0; i < Files; ++i)
        text += "<file name=\"file " + std::to_string(i) + "\"><comment>comment " + std::to_string(i) +
                "</comment></file>\n";
    return text + "</directory></media></catalog>\n";
}

static std::wstring filePath(int i) { return L"\\Cat\\Archive\\Disc\\Folder\\file " + std::to_wstring(i); }

TEST(ContentFieldThreads, ValuesFromAWorkerWhileTheMainThreadListsAndRereads) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    ScratchDirectory scratch;
    std::string catalog = scratch.write(L"archive.xml", folderCatalog());
    std::string other = scratch.write(L"other.xml", "<catalog name=\"O\"><file name=\"f\"/></catalog>");
    // Two configurations in turn: the slots change on every re-read.
    std::string one = scratch.writeConfig(std::vector<CatalogLine>{{"Cat", catalog}}, L"one.ini");
    std::string two = scratch.writeConfig(std::vector<CatalogLine>{{"Other", other}, {"Cat", catalog}}, L"two.ini");
    plugin.start(one);
    ASSERT_EQ(listAll(plugin, L"\\Cat\\Archive\\Disc\\Folder").records.size(), (size_t)Files);

    std::vector<HostUnits> paths;
    for (int i = 0; i < Files; ++i) paths.push_back(hostPath(filePath(i)));
    std::atomic<bool> done(false);
    std::atomic<int> asked(0), wrong(0);
    std::thread worker([&] {
        while (!done.load()) {
            for (int i = 0; i < Files; ++i) {
                WCHAR value[1025];
                int type = plugin.FsContentGetValueW((WCHAR*)paths[i].c_str(), 0, 0, value, sizeof value, 0);
                std::wstring expected = L"comment " + std::to_wstring(i);
                size_t length = 0;
                while (type == 11 && value[length]) ++length;
                if (type != 11 || fromHostUnits(value, length) != expected) ++wrong;
                int number = 0;
                if (plugin.FsContentGetValueW((WCHAR*)paths[i].c_str(), 3, 0, &number, sizeof number, 0) != 1 ||
                    number != 9)
                    ++wrong;
                ++asked;
            }
        }
    });
    for (int round = 0; round < Rounds; ++round) {
        Listing listing = listAll(plugin, L"\\Cat\\Archive\\Disc\\Folder");
        EXPECT_EQ(listing.records.size(), (size_t)Files) << "round " << round;
        plugin.configure(round % 2 ? one : two);
        listAll(plugin, L"\\");
        if (round % 50 == 49) plugin.FsContentPluginUnloading();
    }
    // The worker has asked at least once after the last re-read.
    int before = asked.load();
    while (asked.load() < before + Files) std::this_thread::yield();
    done = true;
    worker.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << asked.load() << " entries asked";
}

// "file 1" matches "file 1", "file 10" to "file 19" and "file 100" to "file
// 199": the results folder holds those of Folder. Each round points Cat at
// the other of two copies of the catalog, so that the root's listing drops
// the result, and searches again, which makes a result of the same name. The
// worker asks in it all the while: an entry has its value, or names nothing
// while no result of that name is kept.
TEST(ContentFieldThreads, ValuesInAResultsFolderWhileTheMainThreadSearchesAndDropsIt) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    ScratchDirectory scratch;
    std::string catalog = scratch.write(L"archive.xml", folderCatalog());
    std::string copy = scratch.write(L"copy.xml", folderCatalog());
    std::string one = scratch.writeConfig(std::vector<CatalogLine>{{"Cat", catalog}}, L"one.ini");
    std::string two = scratch.writeConfig(std::vector<CatalogLine>{{"Cat", copy}}, L"two.ini");
    plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
    plugin.configure(one);
    answers.clear();
    const std::wstring folder = searchCatalogsFor(plugin, L"file 1");
    ASSERT_EQ(folder, L"\\Found (111) file 1");

    std::vector<int> matching;
    std::vector<HostUnits> paths;
    for (int i = 0; i < Files; ++i) {
        if (std::to_string(i)[0] != '1') continue;
        matching.push_back(i);
        paths.push_back(hostPath(folder + L"\\Cat\\Archive\\Disc\\Folder\\file " + std::to_wstring(i)));
    }
    std::atomic<bool> done(false);
    std::atomic<int> asked(0), found(0), wrong(0);
    std::thread worker([&] {
        while (!done.load()) {
            for (size_t at = 0; at < paths.size(); ++at) {
                WCHAR value[1025];
                int type = plugin.FsContentGetValueW((WCHAR*)paths[at].c_str(), 0, 0, value, sizeof value, 0);
                std::wstring expected = L"comment " + std::to_wstring(matching[at]);
                size_t length = 0;
                while (type == 11 && value[length]) ++length;
                if (type == 11 && fromHostUnits(value, length) == expected) ++found;
                else if (type != -2) ++wrong;
                int number = 0;
                type = plugin.FsContentGetValueW((WCHAR*)paths[at].c_str(), 3, 0, &number, sizeof number, 0);
                if (type != -2 && (type != 1 || number != 9)) ++wrong;
                ++asked;
            }
        }
    });
    for (int round = 0; round < Rounds; ++round) {
        EXPECT_EQ(listAll(plugin, folder + L"\\Cat\\Archive\\Disc\\Folder").records.size(), matching.size())
            << "round " << round;
        plugin.configure(round % 2 ? one : two);
        listAll(plugin, L"\\Cat");
        listAll(plugin, L"\\");
        EXPECT_EQ(searchCatalogsFor(plugin, L"file 1"), folder) << "round " << round;
        if (round % 50 == 49) plugin.FsContentPluginUnloading();
    }
    int before = asked.load();
    while (asked.load() < before + (int)paths.size()) std::this_thread::yield();
    done = true;
    worker.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << asked.load() << " entries asked";
    EXPECT_GT(found.load(), 0);
}
