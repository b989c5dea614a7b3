#include <yf/page_store.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include <brotli/decode.h>

namespace yf {
namespace {

// Streaming buffer sizes: the decoder never sees more than this much input per call, and output
// leaves it in pieces of at most this size.
constexpr std::size_t kStreamBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(
    std::span<const std::uint8_t> compressed) {
  const DecoderPtr decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  output.reserve(compressed.size());
  std::array<std::uint8_t, kStreamBufferSize> output_buffer{};

  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = compressed.data();
  for (;;) {
    if (available_in == 0) {
      available_in = std::min(kStreamBufferSize, compressed.size() - consumed);
      next_in = compressed.data() + consumed;
      consumed += available_in;
    }
    std::size_t available_out = output_buffer.size();
    std::uint8_t* next_out = output_buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    output.insert(
        output.end(), output_buffer.begin(),
        output_buffer.begin() + static_cast<std::ptrdiff_t>(output_buffer.size() - available_out));
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not one intact stream.
        if (available_in != 0 || consumed != compressed.size()) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == compressed.size()) return std::nullopt;  // truncated stream
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> PageStore::get(std::string_view key) const {
  const auto entry =
      std::ranges::find_if(entries_, [key](const PageEntry& e) { return e.key == key; });
  if (entry == entries_.end()) return std::nullopt;
  return brotli_decompress(entry->compressed);
}

}  // namespace yf
