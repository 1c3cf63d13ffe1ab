// Stored thumbnails as previews through the DLL, as a host's thumbnail view
// asks for them: the bitmap's size and pixels against the stored PNG, what
// gives no preview, the COM apartment of the calling thread, and previews
// on a thread of their own while the main thread lists and reads the
// configuration again. Windows hosts only.
#include <gtest/gtest.h>
#include <objbase.h>
#include <wincodec.h>

#include <atomic>
#include <thread>

#include "plugin_host.h"

namespace {

const std::wstring Disc = L"\\Stored\\Holiday discs\\Disc 1\\";
// make_catalogs.py's pictures: sunset.png 48 x 32, tiles.png 20 x 30.
const int SunsetWidth = 48, SunsetHeight = 32;

std::wstring dataFile(const std::wstring& name) { return testDirectory() + L"loading-data\\" + name; }

// One BGRA pixel as a 32-bit value, as a top-down 32-bit DIB holds it.
uint32_t bgra(int red, int green, int blue) { return 0xFF000000u | red << 16 | green << 8 | blue; }

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> values;
    uint32_t at(int x, int y) const { return values[y * width + x]; }
};

// What a host reads of the bitmap: its size, and its pixels through GetDIBits.
Pixels pixelsOf(HBITMAP bitmap) {
    Pixels pixels;
    BITMAP header = {};
    if (!GetObjectW(bitmap, sizeof header, &header)) return pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = header.bmWidth;
    info.bmiHeader.biHeight = -header.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.values.resize(header.bmWidth * header.bmHeight);
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, header.bmHeight, pixels.values.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows == header.bmHeight) pixels.width = header.bmWidth, pixels.height = header.bmHeight;
    return pixels;
}

// The test's own decode of a PNG file, scaled by WIC's Fant filter to
// `width` by `height`: what the preview of a smaller size is held against.
Pixels decodedAndScaled(const std::wstring& file, int width, int height) {
    Pixels pixels;
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICBitmapScaler* scaler = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   (void**)&factory)) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
        SUCCEEDED(scaler->Initialize(converter, width, height, WICBitmapInterpolationModeFant))) {
        pixels.values.resize(width * height);
        if (SUCCEEDED(scaler->CopyPixels(nullptr, width * 4, width * height * 4, (BYTE*)pixels.values.data())))
            pixels.width = width, pixels.height = height;
    }
    for (IUnknown* object : {(IUnknown*)scaler, (IUnknown*)converter, (IUnknown*)frame, (IUnknown*)decoder,
                             (IUnknown*)factory})
        if (object) object->Release();
    return pixels;
}

struct Apartment {
    HRESULT asked;
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    bool operator==(const Apartment& other) const {
        return asked == other.asked && (FAILED(asked) || (type == other.type && qualifier == other.qualifier));
    }
};
Apartment apartmentNow() {
    Apartment apartment = {};
    apartment.asked = CoGetApartmentType(&apartment.type, &apartment.qualifier);
    return apartment;
}

struct Preview : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override {
        ASSERT_TRUE(plugin.load());
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Stored", toUtf8(dataFile(L"stored.xml"))}}));
        ASSERT_FALSE(listAll(plugin, Disc).records.empty());
    }
    // FsGetPreviewBitmapW; the bitmap, null for none.
    HBITMAP preview(const std::wstring& path, int width, int height, int* result) {
        std::vector<WCHAR> remote(path.begin(), path.end());
        remote.resize(MAX_PATH, 0);
        HBITMAP bitmap = (HBITMAP)(intptr_t)0x5A5A;  // must be overwritten
        *result = plugin.FsGetPreviewBitmapW(remote.data(), width, height, &bitmap);
        return bitmap;
    }
};

TEST_F(Preview, AskedLargerGivesExactlyTheStoredPixels) {
    for (const auto& asked : std::vector<std::pair<int, int>>{{SunsetWidth, SunsetHeight}, {200, 150}, {48, 1000}}) {
        SCOPED_TRACE(std::to_string(asked.first) + " x " + std::to_string(asked.second));
        int result = 0;
        HBITMAP bitmap = preview(Disc + L"sunset.png", asked.first, asked.second, &result);
        EXPECT_EQ(result, FS_BITMAP_EXTRACTED | FS_BITMAP_CACHE);
        ASSERT_NE(bitmap, nullptr);
        Pixels pixels = pixelsOf(bitmap);
        EXPECT_EQ(pixels.width, SunsetWidth);
        EXPECT_EQ(pixels.height, SunsetHeight);
        int wrong = 0;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.at(x, y) != bgra(255, 128 + y * 3, x * 5) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels.at(x, y);
        EXPECT_EQ(wrong, 0);
        // The host deletes the bitmap; it is a GDI object of its own.
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

// Smaller sizes keep the aspect ratio (the side that reaches its limit first
// sets the scale, the other is rounded) and are scaled by WIC's Fant filter.
struct SmallerCase {
    const wchar_t* file;
    int askedWidth, askedHeight;
    int width, height;
};
const SmallerCase smallerCases[] = {
    {L"sunset.png", 24, 24, 24, 16},  // width-bound: half the size
    {L"sunset.png", 100, 20, 30, 20}, // height-bound
    {L"sunset.png", 7, 100, 7, 5},    // 32 * 7 / 48 = 4.67, rounded
    {L"tiles.png", 10, 15, 10, 15},   // exactly half
    {L"tiles.png", 50, 3, 2, 3},
    {L"tiles.png", 1, 1, 1, 1},
};

TEST_F(Preview, AskedSmallerIsScaledWithinTheAskedSize) {
    for (const SmallerCase& row : smallerCases) {
        std::string name = toUtf8(row.file) + " at " + std::to_string(row.askedWidth) + " x " +
                           std::to_string(row.askedHeight);
        SCOPED_TRACE(name);
        int result = 0;
        HBITMAP bitmap = preview(Disc + row.file, row.askedWidth, row.askedHeight, &result);
        EXPECT_EQ(result, FS_BITMAP_EXTRACTED | FS_BITMAP_CACHE);
        ASSERT_NE(bitmap, nullptr);
        Pixels pixels = pixelsOf(bitmap);
        DeleteObject(bitmap);
        ASSERT_EQ(pixels.width, row.width);
        ASSERT_EQ(pixels.height, row.height);
        HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Pixels expected = decodedAndScaled(dataFile(row.file), row.width, row.height);
        if (SUCCEEDED(joined)) CoUninitialize();
        ASSERT_EQ(expected.width, row.width) << "the test's own decode failed";
        EXPECT_TRUE(pixels.values == expected.values);
    }
}

// Half the tiles' size: the middle of every 2.5-pixel tile is its colour
// alone, whatever the filter does at the edges.
TEST_F(Preview, AHalvedPictureKeepsItsColours) {
    int result = 0;
    HBITMAP bitmap = preview(Disc + L"tiles.png", 10, 15, &result);
    ASSERT_NE(bitmap, nullptr);
    Pixels pixels = pixelsOf(bitmap);
    DeleteObject(bitmap);
    ASSERT_EQ(pixels.width, 10);
    const uint32_t yellow = bgra(255, 255, 0), blue = bgra(0, 0, 255);
    for (int tileY = 0; tileY < 6; ++tileY)
        for (int tileX = 0; tileX < 4; ++tileX) {
            int x = tileX * 5 / 2 + 1, y = tileY * 5 / 2 + 1;
            EXPECT_EQ(pixels.at(x, y), (tileX + tileY) % 2 ? blue : yellow) << "tile " << tileX << "," << tileY;
        }
}

TEST_F(Preview, NothingElseGivesAPreview) {
    const std::wstring paths[] = {
        Disc + L"disc.nfo",     // a file without a thumbnail
        Disc + L"broken.png",   // hex that does not read
        Disc + L"torn.png",     // a PNG cut short
        Disc + L"tour.zip",     // an archive, which lists as a folder
        L"\\Stored\\Holiday discs\\Disc 1",  // a media
        L"\\Stored\\Holiday discs",
        L"\\Stored",
        L"\\",
        Disc + L"sunset.png\\more",
        Disc + L"nothing.png",
        L"\\Nowhere\\sunset.png",
        L"",
    };
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(toUtf8(path));
        int result = -1;
        HBITMAP bitmap = preview(path, 100, 100, &result);
        EXPECT_EQ(result, FS_BITMAP_NONE);
        EXPECT_EQ(bitmap, nullptr);
    }
    // Sizes that hold no pixel.
    for (const auto& asked : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-1, 10}, {0, 0}}) {
        int result = -1;
        EXPECT_EQ(preview(Disc + L"sunset.png", asked.first, asked.second, &result), nullptr);
        EXPECT_EQ(result, FS_BITMAP_NONE) << asked.first << " x " << asked.second;
    }
    // No name, no place for the bitmap.
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(plugin.FsGetPreviewBitmapW(nullptr, 10, 10, &bitmap), FS_BITMAP_NONE);
    std::wstring sunset = Disc + L"sunset.png";
    EXPECT_EQ(plugin.FsGetPreviewBitmapW((WCHAR*)sunset.c_str(), 10, 10, nullptr), FS_BITMAP_NONE);
}

TEST_F(Preview, TheNarrowEntryPointGivesTheSame) {
    std::string path = toUtf8(Disc + L"sunset.png");
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(plugin.FsGetPreviewBitmap((char*)path.c_str(), 24, 24, &bitmap), FS_BITMAP_EXTRACTED | FS_BITMAP_CACHE);
    ASSERT_NE(bitmap, nullptr);
    Pixels pixels = pixelsOf(bitmap);
    DeleteObject(bitmap);
    EXPECT_EQ(pixels.width, 24);
    EXPECT_EQ(pixels.height, 16);
    std::string none = toUtf8(Disc + L"disc.nfo");
    EXPECT_EQ(plugin.FsGetPreviewBitmap((char*)none.c_str(), 24, 24, &bitmap), FS_BITMAP_NONE);
    EXPECT_EQ(bitmap, nullptr);
}

// A thread with no apartment, one in an STA and one in the MTA: each is in
// the same apartment after the preview as before it, and gets its bitmap.
TEST_F(Preview, TheCallersApartmentStaysAsItWas) {
    const struct {
        const char* name;
        int join;  // -1: COM not started on the thread
    } cases[] = {{"no apartment", -1}, {"STA", COINIT_APARTMENTTHREADED}, {"MTA", COINIT_MULTITHREADED}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Apartment before = {}, after = {};
        HRESULT rejoined = E_FAIL;
        int result = -1;
        HBITMAP bitmap = nullptr;
        std::thread caller([&] {
            HRESULT joined = row.join < 0 ? S_OK : CoInitializeEx(nullptr, row.join);
            before = apartmentNow();
            bitmap = preview(Disc + L"sunset.png", 24, 24, &result);
            after = apartmentNow();
            // The thread can still join the apartment it asks for.
            rejoined = CoInitializeEx(nullptr, row.join < 0 ? COINIT_APARTMENTTHREADED : row.join);
            if (SUCCEEDED(rejoined)) CoUninitialize();
            if (row.join >= 0 && SUCCEEDED(joined)) CoUninitialize();
        });
        caller.join();
        EXPECT_EQ(result, FS_BITMAP_EXTRACTED | FS_BITMAP_CACHE);
        EXPECT_NE(bitmap, nullptr);
        if (bitmap) DeleteObject(bitmap);
        EXPECT_TRUE(before == after) << std::hex << before.asked << " " << before.type << " / " << after.asked << " "
                                     << after.type;
        if (row.join < 0) EXPECT_EQ(before.asked, CO_E_NOTINITIALIZED);
        EXPECT_TRUE(SUCCEEDED(rejoined)) << std::hex << rejoined;
    }
}

// Previews on a thread of the thumbnail view while the main thread lists
// and points the catalog at another file and back, as a re-read does: every
// preview is the whole picture or, while no catalog holds it, none.
TEST(PreviewThreads, PreviewsBesideListingsAndRereads) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    ScratchDirectory scratch;
    std::string stored = scratch.writeConfig(std::vector<CatalogLine>{{"Stored", toUtf8(dataFile(L"stored.xml"))}},
                                             L"stored.ini");
    std::string other = scratch.writeConfig(
        std::vector<CatalogLine>{{"Other", toUtf8(dataFile(L"cataloguer.xml"))},
                                 {"Stored", toUtf8(dataFile(L"stored.xml"))}},
        L"other.ini");
    plugin.start(stored);
    ASSERT_FALSE(listAll(plugin, Disc).records.empty());
    std::wstring path = Disc + L"sunset.png";
    std::atomic<bool> done(false);
    std::atomic<int> made(0), wrong(0);
    std::thread view([&] {
        while (!done.load()) {
            HBITMAP bitmap = nullptr;
            int result = plugin.FsGetPreviewBitmapW((WCHAR*)path.c_str(), 24, 24, &bitmap);
            if (result == FS_BITMAP_NONE && !bitmap) continue;
            Pixels pixels = bitmap ? pixelsOf(bitmap) : Pixels();
            if (result != (FS_BITMAP_EXTRACTED | FS_BITMAP_CACHE) || pixels.width != 24 || pixels.height != 16)
                ++wrong;
            if (bitmap) DeleteObject(bitmap);
            ++made;
        }
    });
    for (int round = 0; round < 60; ++round) {
        EXPECT_FALSE(listAll(plugin, Disc).records.empty()) << "round " << round;
        plugin.configure(round % 2 ? stored : other);
        listAll(plugin, L"\\");
        if (round % 20 == 19) plugin.FsContentPluginUnloading();
    }
    // At least one preview after the last re-read.
    listAll(plugin, Disc);
    // Waited for at most 10 s, so that previews that stopped coming fail
    // here rather than at the suite's time limit.
    int before = made.load();
    ULONGLONG giveUp = GetTickCount64() + 10000;
    while (made.load() < before + 1 && GetTickCount64() < giveUp) std::this_thread::yield();
    done = true;
    view.join();
    EXPECT_GT(made.load(), before) << "no preview after the last re-read";
    EXPECT_EQ(wrong.load(), 0) << "of " << made.load() << " previews";
}

}  // namespace
