// Previews through the Windows Imaging Component. WIC needs COM on the
// thread that uses it, and a host calls from a thread of its thumbnail view
// whose apartment is the host's business: joining it to the MTA would change
// a thread that had none (CoInitializeEx makes it an MTA member until
// CoUninitialize), and on a thread in an STA the call fails with
// RPC_E_CHANGED_MODE and the objects would live in the host's apartment. So
// every decode runs on a short thread of its own in the MTA, which the call
// waits for; the caller's thread never touches COM. A thread costs far less
// than the decode, and none outlives the call, so nothing is left running
// when the host unloads the plug-in.
#include "platform/preview_bitmap.h"

#include <objbase.h>
#include <wincodec.h>

#include "platform/owned_handle.h"

namespace os {

namespace {

// A stored thumbnail is at most a few hundred pixels a side; a picture that
// says it is larger than this is not decoded (the decoder would hold all of it).
enum : uint32_t { StoredPixelsMost = 4096u * 4096u };
enum : uint64_t { BitmapBytesMost = 256u << 20 };

// One reference to a COM object, released when it goes.
template <typename Interface>
struct ComReference {
    Interface* pointer = nullptr;
    ComReference() = default;
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    ~ComReference() {
        if (pointer) pointer->Release();
    }
    Interface* operator->() const { return pointer; }
    void** receive() { return reinterpret_cast<void**>(&pointer); }
};

struct DecodeJob {
    const unsigned char* bytes;
    uint32_t length;
    PictureSize most;
    HBITMAP bitmap;  // the result, null until the decode succeeds
};

// A top-down 32-bit DIB section holding the pixels `source` gives.
HBITMAP bitmapOf(IWICBitmapSource* source, PictureSize size) {
    uint64_t stride = (uint64_t)size.width * 4;
    if (stride * (uint64_t)size.height > BitmapBytesMost) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    if (FAILED(source->CopyPixels(nullptr, (UINT)stride, (UINT)(stride * size.height), static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HBITMAP decode(const DecodeJob& job) {
    ComReference<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.receive())))
        return nullptr;
    ComReference<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream.pointer)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(job.bytes), job.length)))
        return nullptr;
    ComReference<IWICBitmapDecoder> decoder;
    ComReference<IWICBitmapFrameDecode> frame;
    if (FAILED(factory->CreateDecoderFromStream(stream.pointer, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder.pointer)) ||
        FAILED(decoder->GetFrame(0, &frame.pointer)))
        return nullptr;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
        (uint64_t)width * height > StoredPixelsMost)
        return nullptr;
    // Premultiplied: the form AlphaBlend draws; an opaque picture's pixels are
    // the same in either form.
    ComReference<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter.pointer)) ||
        FAILED(converter->Initialize(frame.pointer, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return nullptr;
    PictureSize size = fittedSize(PictureSize{(int)width, (int)height}, job.most);
    if (size.width == (int)width && size.height == (int)height) return bitmapOf(converter.pointer, size);
    ComReference<IWICBitmapScaler> scaler;
    if (FAILED(factory->CreateBitmapScaler(&scaler.pointer)) ||
        FAILED(scaler->Initialize(converter.pointer, size.width, size.height, WICBitmapInterpolationModeFant)))
        return nullptr;
    return bitmapOf(scaler.pointer, size);
}

DWORD WINAPI decodeInTheMta(void* argument) {
    DecodeJob* job = static_cast<DecodeJob*>(argument);
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        job->bitmap = decode(*job);
        CoUninitialize();
    }
    return 0;
}

}  // namespace

PictureSize fittedSize(PictureSize stored, PictureSize most) {
    if (stored.width <= most.width && stored.height <= most.height) return stored;
    // The side that meets its limit first sets the scale; the other is rounded.
    int64_t width = stored.width, height = stored.height;
    if (width * most.height >= height * most.width) {
        int64_t scaled = (height * most.width + width / 2) / width;
        return PictureSize{most.width, scaled > 0 ? (int)scaled : 1};
    }
    int64_t scaled = (width * most.height + height / 2) / height;
    return PictureSize{scaled > 0 ? (int)scaled : 1, most.height};
}

HBITMAP previewBitmap(const unsigned char* bytes, uint32_t length, int width, int height) {
    if (!bytes || length == 0 || width <= 0 || height <= 0) return nullptr;
    DecodeJob job = {bytes, length, PictureSize{width, height}, nullptr};
    HandleOrNull thread(CreateThread(nullptr, 0, decodeInTheMta, &job, 0, nullptr));
    if (!thread.valid()) return nullptr;
    WaitForSingleObject(thread.get(), INFINITE);
    return job.bitmap;
}

}  // namespace os
