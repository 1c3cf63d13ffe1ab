// vexal1-host --preview on Windows: the bitmap FsGetPreviewBitmapW gives,
// written as a 24-bit .bmp file that any picture viewer opens.
#include "host.h"

#include <vector>

// Turns a picture from the plug-in into a file in three steps: writePreview asks for the bitmap,
// pixelsOf copies out its rows with a header describing them, and writeBitmapFile puts a file
// header before both. The header pixelsOf fills serves GetDIBits first and the file afterwards, so
// both agree on size and row order. A step that fails prints a message and gives exit code 1; a
// written file gives 0.
const bool PreviewsAvailable = true;

namespace {

// The bitmap's rows as a bottom-up 24-bit DIB, each padded to four bytes.
bool pixelsOf(HBITMAP bitmap, BITMAPINFOHEADER* header, std::vector<unsigned char>& pixels) {
    BITMAP shape = {};
    if (!GetObjectW(bitmap, sizeof shape, &shape) || shape.bmWidth <= 0 || shape.bmHeight <= 0) return false;
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof *header;
    header->biWidth = shape.bmWidth;
    // A positive height is what makes the rows bottom-up; a negative one would mean top-down.
    header->biHeight = shape.bmHeight;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    // Rounds a row up to a multiple of four: 5 pixels are 15 bytes, 15 + 3 = 18, and clearing the
    // low two bits gives 16.
    DWORD stride = ((DWORD)shape.bmWidth * 3 + 3) & ~3u;
    header->biSizeImage = stride * shape.bmHeight;
    pixels.resize(header->biSizeImage);
    HDC screen = GetDC(nullptr);
    // A 24-bit format has no colour table, so the bare header can stand in for a BITMAPINFO.
    int rows = GetDIBits(screen, bitmap, 0, shape.bmHeight, pixels.data(), reinterpret_cast<BITMAPINFO*>(header),
                         DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // GetDIBits returns the number of rows it copied, so a partial copy counts as a failure.
    return rows == shape.bmHeight;
}

bool writeBitmapFile(const WideText& file, const BITMAPINFOHEADER& header, const std::vector<unsigned char>& pixels) {
    BITMAPFILEHEADER start = {};
    start.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes. A picture of 5 x 2 pixels
    // has 32 bytes of them, which makes bfSize 86.
    start.bfOffBits = sizeof start + sizeof header;
    start.bfSize = start.bfOffBits + (DWORD)pixels.size();
    os::HandleOrInvalid out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                        nullptr));
    if (!out.valid()) return false;
    DWORD written = 0;
    bool whole = WriteFile(out.get(), &start, sizeof start, &written, nullptr) && written == sizeof start &&
                 WriteFile(out.get(), &header, sizeof header, &written, nullptr) && written == sizeof header &&
                 WriteFile(out.get(), pixels.data(), (DWORD)pixels.size(), &written, nullptr) &&
                 written == pixels.size();
    // Closed before the delete, because the file was opened without sharing and DeleteFileW would
    // fail while the handle is open.
    out.reset();
    if (!whole) DeleteFileW(file.c_str());
    return whole;
}

}  // namespace

int writePreview(Host& host, const WideText& path, int width, int height, const WideText& bitmapFile) {
    // The terminator needs a place in the MAX_PATH buffer below, so 259 units is the longest path
    // accepted.
    if (path.size() >= MAX_PATH) {
        printError("the path " + toUtf8(path) + " is too long: name a shorter one");
        return 1;
    }
    WCHAR remote[MAX_PATH];
    os::copyUnits(remote, path.c_str(), MAX_PATH);
    HBITMAP bitmap = nullptr;
    int result = host.FsGetPreviewBitmapW(remote, width, height, &bitmap);
    if (!(result & FS_BITMAP_EXTRACTED) || !bitmap) {
        // A bitmap handed over without the extracted flag is not used, but still has to be freed.
        if (bitmap) DeleteObject(bitmap);
        printError("the catalog stores no thumbnail of " + toUtf8(path) +
                   " that could be decoded: only files with a stored picture have a preview");
        return 1;
    }
    BITMAPINFOHEADER header;
    std::vector<unsigned char> pixels;
    bool read = pixelsOf(bitmap, &header, pixels);
    DeleteObject(bitmap);  // the host owns the bitmap it was given
    if (!read) {
        printError("the preview of " + toUtf8(path) + " could not be read back from its bitmap: try again");
        return 1;
    }
    if (!writeBitmapFile(bitmapFile, header, pixels)) {
        printError("the file " + toUtf8(bitmapFile) + " could not be written: " + systemMessage(GetLastError()) +
                   ": check that its folder exists and can be written");
        return 1;
    }
    // The size printed is the bitmap's own, which can differ from the width and height asked for.
    print("wrote the preview of " + toUtf8(path) + ", " + std::to_string(header.biWidth) + " x " +
          std::to_string(header.biHeight) + " pixels, to " + toUtf8(bitmapFile) + "\n");
    return 0;
}
