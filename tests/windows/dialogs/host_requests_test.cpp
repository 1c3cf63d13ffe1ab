// The host's request callback as the plug-in uses it: text questions with a
// default, messages, the narrow callback through the ANSI code page, and no
// callback at all.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dialog_driver.h"
#include "plugin/host_requests.h"
#include "res/resource_ids.h"

namespace {

// What the callback was handed, and what it answers.
struct Seen {
    int calls;
    int number, type, maxLength;
    std::wstring title, text, defaultText;
    std::string narrowTitle, narrowText, narrowDefault;
    BOOL answer;
    std::wstring reply;       // written into returnedText when set
    std::string narrowReply;
} seen;

BOOL WINAPI wideRequest(int number, int type, WCHAR* title, WCHAR* text, WCHAR* returned, int maxLength) {
    ++seen.calls;
    seen.number = number;
    seen.type = type;
    seen.maxLength = maxLength;
    seen.title = title;
    seen.text = text;
    seen.defaultText = returned && maxLength > 0 ? returned : L"";
    if (!seen.reply.empty()) lstrcpynW(returned, seen.reply.c_str(), maxLength);
    return seen.answer;
}

BOOL WINAPI narrowRequest(int number, int type, char* title, char* text, char* returned, int maxLength) {
    ++seen.calls;
    seen.number = number;
    seen.type = type;
    seen.maxLength = maxLength;
    seen.narrowTitle = title;
    seen.narrowText = text;
    seen.narrowDefault = returned && maxLength > 0 ? returned : "";
    if (!seen.narrowReply.empty()) lstrcpynA(returned, seen.narrowReply.c_str(), maxLength);
    return seen.answer;
}

struct HostRequestsTest : ::testing::Test {
    HostRequests requests = {};
    void SetUp() override {
        seen = Seen();
        seen.answer = TRUE;
    }
};

TEST_F(HostRequestsTest, AskTextThroughTheWideCallback) {
    requests = {3, wideRequest, narrowRequest};
    WCHAR text[32];
    wcscpy(text, L"music");
    seen.reply = L"M\u00fcsik";
    EXPECT_TRUE(requests.askText(L"New catalog", L"Name:", text, 32));
    EXPECT_EQ(seen.calls, 1);  // the narrow one is not asked as well
    EXPECT_EQ(seen.number, 3);
    EXPECT_EQ(seen.type, RequestAnyText);
    EXPECT_EQ(seen.maxLength, 32);
    EXPECT_EQ(seen.title, L"New catalog");
    EXPECT_EQ(seen.text, L"Name:");
    EXPECT_EQ(seen.defaultText, L"music");
    EXPECT_STREQ(text, L"M\u00fcsik");

    seen.answer = FALSE;
    seen.reply.clear();
    EXPECT_FALSE(requests.askText(L"t", L"p", text, 32));
}

TEST_F(HostRequestsTest, AskTextThroughTheNarrowCallbackInTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the texts below are in code page 1252";
    requests = {4, nullptr, narrowRequest};
    WCHAR text[16];
    wcscpy(text, L"K\u00e4se");
    seen.narrowReply = "M\xFCller";
    EXPECT_TRUE(requests.askText(L"Neuer Katalog", L"Name f\u00fcr", text, 16));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.number, 4);
    EXPECT_EQ(seen.type, RequestAnyText);
    EXPECT_GE(seen.maxLength, 16);
    EXPECT_EQ(seen.narrowTitle, "Neuer Katalog");
    EXPECT_EQ(seen.narrowText, "Name f\xFCr");
    EXPECT_EQ(seen.narrowDefault, "K\xE4se");
    EXPECT_STREQ(text, L"M\u00fcller");
}

BOOL WINAPI fillingRequest(int, int, WCHAR*, WCHAR*, WCHAR* returned, int maxLength) {
    for (int i = 0; i < maxLength; ++i) returned[i] = L'x';
    return TRUE;
}

// A wide callback that fills the whole buffer and writes no terminator: the
// answer ends inside the buffer, and nothing after it is read or written.
TEST_F(HostRequestsTest, AWideAnswerThatFillsTheBufferIsTerminatedInIt) {
    requests = {3, fillingRequest, nullptr};
    WCHAR text[8 + 4];
    wmemset(text, L'g', 12);
    EXPECT_TRUE(requests.askText(L"t", L"p", text, 8));
    EXPECT_EQ(std::wstring(text), std::wstring(7, L'x'));
    EXPECT_EQ(std::wstring(text + 8, 4), L"gggg");
}

// A message from the resources under the plug-in's name, with the file's name
// where the text has "%s".
TEST_F(HostRequestsTest, ShowTextPutsTheDetailIntoTheMessage) {
    PluginResources resources;
    HMODULE plugin = resources.module;
    ASSERT_NE(plugin, nullptr);
    requests = {5, wideRequest, nullptr};
    requests.showText(nullptr, plugin, IDS_CONFIG_IN_USE, L"C:\\a b\\host.ini");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.type, RequestMessage);
    EXPECT_EQ(seen.title, L"Vexalon");
    EXPECT_EQ(seen.text.find(L"C:\\a b\\host.ini"), 0u) << std::string(seen.text.begin(), seen.text.end());
    EXPECT_EQ(seen.text.find(L"%s"), std::wstring::npos);
    // Without a detail the text is shown as it is.
    requests.showText(nullptr, plugin, IDS_RULE_NAME_TAKEN);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_FALSE(seen.text.empty());
}

// Every reason a rewrite fails for has its message, in the language the test
// runs in, with one place for the file's name.
TEST(ConfigMessages, EachNamesTheFile) {
    PluginResources resources;
    ASSERT_NE(resources.module, nullptr);
    for (UINT id = IDS_CONFIG_BASE + 1; id <= IDS_CONFIG_NOT_REREAD; ++id) {
        WCHAR text[512];
        int length = LoadStringW(resources.module, id, text, 512);
        ASSERT_GT(length, 0) << "no message " << id;
        std::wstring message(text, length);
        size_t slot = message.find(L"%s");
        EXPECT_NE(slot, std::wstring::npos) << "message " << id;
        EXPECT_EQ(message.find(L"%s", slot + 1), std::wstring::npos) << "message " << id;
    }
}

TEST_F(HostRequestsTest, ANarrowAnswerTooLongForTheBufferIsACancel) {
    requests = {4, nullptr, narrowRequest};
    WCHAR text[4];
    wcscpy(text, L"abc");
    seen.narrowReply = "abcdefg";
    EXPECT_FALSE(requests.askText(L"t", L"p", text, 4));
    EXPECT_STREQ(text, L"abc");
}

TEST_F(HostRequestsTest, WithoutACallbackTheDefaultIsTheAnswer) {
    WCHAR text[8];
    wcscpy(text, L"music");
    EXPECT_TRUE(requests.askText(L"t", L"p", text, 8));
    EXPECT_STREQ(text, L"music");
    EXPECT_FALSE(requests.askText(L"t", L"p", text, 0));
    EXPECT_FALSE(requests.askText(L"t", L"p", nullptr, 8));
}

TEST_F(HostRequestsTest, MessagesGoToTheCallbackWithOk) {
    requests = {5, wideRequest, narrowRequest};
    requests.showMessage(nullptr, L"Vexalon", L"Too many");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.type, RequestMessage);
    EXPECT_EQ(seen.title, L"Vexalon");
    EXPECT_EQ(seen.text, L"Too many");

    seen = Seen();
    requests = {5, nullptr, narrowRequest};
    requests.showMessage(nullptr, L"Vexalon", L"Zu viele \u00c4nderungen");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.type, RequestMessage);
    EXPECT_EQ(seen.narrowText, "Zu viele \xC4nderungen");
}

// No callback and no owner: nothing shows, nothing waits.
TEST_F(HostRequestsTest, WithoutCallbackOrOwnerNothingShows) {
    DWORD start = GetTickCount();
    requests.showMessage(nullptr, L"Vexalon", L"unseen");
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(dialogs::waitForDialog(nullptr, 200), nullptr);
}

}  // namespace
