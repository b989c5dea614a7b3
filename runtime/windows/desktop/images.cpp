#include "desktop/images.hpp"

#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "support/com_scope.hpp"
#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

using Microsoft::WRL::ComPtr;

// Larger inputs are refused before decoding: a page could otherwise have the client read or
// decode an unbounded amount of data on the event loop.
constexpr std::uint64_t kMaxEncodedBytes = 64 * 1024 * 1024;
constexpr UINT kMaxSide = 16384;

const Error kTooLargeFile{"the image is larger than 64 MiB"};
const Error kTooLargeImage{"the image is larger than " + std::to_string(kMaxSide) +
                           " pixels on a side"};

Error undecodable(HRESULT result) {
  if (result == WINCODEC_ERR_COMPONENTNOTFOUND)
    return Error{"the image could not be decoded: its format is not one the system reads"};
  return Error{"the image could not be decoded (" + hresult_code(result) + ")"};
}

struct CloseFile {
  void operator()(HANDLE file) const { CloseHandle(file); }
};

// File handles use INVALID_HANDLE_VALUE for "none"; this owner holds only valid ones.
using UniqueFile = UniqueHandleOf<HANDLE, CloseFile>;

Result<RgbaImage> decode_frame(IWICImagingFactory& factory, IWICBitmapDecoder& decoder) {
  ComPtr<IWICBitmapFrameDecode> frame;
  HRESULT result = decoder.GetFrame(0, &frame);
  if (FAILED(result)) return undecodable(result);
  UINT width = 0, height = 0;
  if (FAILED(result = frame->GetSize(&width, &height))) return undecodable(result);
  // Checked before any pixel memory is taken.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return kTooLargeImage;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(result = factory.CreateFormatConverter(&converter))) return undecodable(result);
  // Every format comes back as 8-bit BGRA, which every converter offers; RGBA is made from it.
  result = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(result)) return Error{"the image's pixel format is not supported"};
  RgbaImage image{width, height, {}};
  const UINT stride = width * 4;
  image.rgba.resize(std::size_t{stride} * height);
  result = converter->CopyPixels(nullptr, stride, static_cast<UINT>(image.rgba.size()),
                                 image.rgba.data());
  if (FAILED(result)) return undecodable(result);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

}  // namespace

Result<RgbaImage> WicImages::decode(std::span<const std::uint8_t> encoded) const {
  if (encoded.empty()) return Error{"no image bytes were given"};
  if (encoded.size() > kMaxEncodedBytes) return kTooLargeFile;
  const ComScope com;
  if (!com.usable()) return Error{"images cannot be decoded on this thread"};
  ComPtr<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&factory));
  if (FAILED(result)) return Error{"the system has no image decoder"};
  ComPtr<IWICStream> stream;
  if (FAILED(result = factory->CreateStream(&stream))) return undecodable(result);
  // The stream reads the caller's bytes in place; they outlive it.
  result = stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()),
                                        static_cast<DWORD>(encoded.size()));
  if (FAILED(result)) return undecodable(result);
  ComPtr<IWICBitmapDecoder> decoder;
  result = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                            &decoder);
  if (FAILED(result)) return undecodable(result);
  return decode_frame(*factory.Get(), *decoder.Get());
}

Result<RgbaImage> WicImages::decode_file(const std::string& path) const {
  const std::wstring wide = widen(path);
  const bool absolute =
      wide.size() > 2 && ((wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/')) ||
                          (wide[0] == L'\\' && wide[1] == L'\\'));
  if (!absolute) return Error{"the image path must be absolute"};
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Error{path + " is not a regular file"};
  HANDLE opened = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return Error{"cannot read the image file " + path};
  const UniqueFile file(opened);
  // Only regular files: a pipe or a device would block the event loop or never end.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Error{path + " is not a regular file"};
  const std::uint64_t size =
      (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  if (size > kMaxEncodedBytes) return kTooLargeFile;
  std::vector<std::uint8_t> contents(static_cast<std::size_t>(size));
  DWORD read = 0;
  if (!contents.empty() && (!ReadFile(file.get(), contents.data(),
                                      static_cast<DWORD>(contents.size()), &read, nullptr) ||
                            read != contents.size()))
    return Error{"cannot read the image file " + path + ": " + system_message(GetLastError())};
  return decode(contents);
}

}  // namespace yf::windows_layer
