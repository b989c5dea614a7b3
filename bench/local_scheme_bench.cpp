// One request of the local scheme, measured against the bare decompression of the same bytes.
//
//   local_scheme_bench [Google Benchmark flags]   runs the benchmarks
//   local_scheme_bench --page-sizes               prints the landing page's sizes as JSON and exits
//   local_scheme_bench --loop serve|bare N        makes N requests (or N bare decompressions) and
//                                                 nothing else, for counting instructions under
//                                                 callgrind (--toggle-collect='*request_loop*')
//
// BM_LocalSchemeServe is the figure that matters: LocalScheme::serve() on the landing page's URL
// over the real packed store (URL parsing, resolution, decompression through the 4096-byte
// streaming buffers, media type, headers). BM_BareBrotli is its reference: one call of
// BrotliDecoderDecompress on the same compressed bytes into a buffer of the known size, allocated
// once outside the timed loop. The other benchmarks split the difference between the two.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <yf/asset_resolver.hpp>
#include <yf/generated_pages.hpp>
#include <yf/local_scheme.hpp>
#include <yf/page_store.hpp>

namespace {

constexpr std::string_view kIndexKey = "/index.html";
constexpr std::string_view kIndexUrl = "yfapp://localhost/index.html";
constexpr std::string_view kOrigin = "yfapp://localhost";

std::span<const std::uint8_t> compressed_index() {
  for (const yf::PageEntry& entry : yf::generated::kPageStore.entries())
    if (entry.key == kIndexKey) return entry.compressed;
  std::fprintf(stderr, "local_scheme_bench: the packed store has no %s\n", kIndexKey.data());
  std::exit(1);
}

std::size_t decompressed_index_size() {
  const auto bytes = yf::generated::kPageStore.get(kIndexKey);
  if (!bytes) {
    std::fprintf(stderr, "local_scheme_bench: %s does not decompress\n", kIndexKey.data());
    std::exit(1);
  }
  return bytes->size();
}

// The whole request, as the web view's scheme handler makes it.
void BM_LocalSchemeServe(benchmark::State& state) {
  const yf::AssetResolver resolver{yf::generated::kPageStore};
  const yf::LocalScheme scheme{resolver, std::string{kOrigin}};
  const std::size_t expected = decompressed_index_size();
  {
    const yf::HttpResponse check = scheme.serve(kIndexUrl);
    if (check.status != 200 || check.body.size() != expected) {
      state.SkipWithError("serve() did not return the landing page");
      return;
    }
  }
  for (auto _ : state) {
    yf::HttpResponse response = scheme.serve(kIndexUrl);
    benchmark::DoNotOptimize(response.body.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

// The reference: one-shot decompression into a buffer of the known size.
void BM_BareBrotli(benchmark::State& state) {
  const auto compressed = compressed_index();
  const std::size_t expected = decompressed_index_size();
  std::vector<std::uint8_t> output(expected);
  for (auto _ : state) {
    std::size_t size = output.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, output.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != expected) {
      state.SkipWithError("BrotliDecoderDecompress failed");
      return;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

// Breakdown, for reading the difference between the two above.

// The reference plus a fresh output buffer on every call (serve() must hand back owned bytes).
void BM_BareBrotliFreshBuffer(benchmark::State& state) {
  const auto compressed = compressed_index();
  const std::size_t expected = decompressed_index_size();
  for (auto _ : state) {
    std::vector<std::uint8_t> output(expected);
    std::size_t size = output.size();
    BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, output.data());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

// The store's streaming decompression alone (4096-byte buffers, growing output vector).
void BM_StreamingDecompress(benchmark::State& state) {
  const auto compressed = compressed_index();
  const std::size_t expected = decompressed_index_size();
  for (auto _ : state) {
    auto bytes = yf::brotli_decompress(compressed);
    benchmark::DoNotOptimize(bytes->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

// Resolution without the scheme's response: key lookup, decompression, media type.
void BM_ResolverResolve(benchmark::State& state) {
  const yf::AssetResolver resolver{yf::generated::kPageStore};
  const std::size_t expected = decompressed_index_size();
  for (auto _ : state) {
    auto asset = resolver.resolve("/index.html");
    benchmark::DoNotOptimize(asset->bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

BENCHMARK(BM_LocalSchemeServe);
BENCHMARK(BM_BareBrotli);
BENCHMARK(BM_BareBrotliFreshBuffer);
BENCHMARK(BM_StreamingDecompress);
BENCHMARK(BM_ResolverResolve);

// The landing page's size on disk, decompressed from the store, and compressed in the store.
int print_page_sizes() {
  std::error_code error;
  const auto raw = std::filesystem::file_size(YF_BENCH_INDEX_HTML, error);
  if (error) {
    std::fprintf(stderr, "local_scheme_bench: cannot read %s\n", YF_BENCH_INDEX_HTML);
    return 1;
  }
  std::printf(
      "{\"page\": \"%s\", \"raw_bytes\": %llu, \"stored_decompressed_bytes\": %zu, "
      "\"stored_compressed_bytes\": %zu}\n",
      YF_BENCH_INDEX_HTML, static_cast<unsigned long long>(raw), decompressed_index_size(),
      compressed_index().size());
  return 0;
}

// N requests, or N bare decompressions, with nothing else in between.
[[gnu::noinline]] std::size_t serve_request_loop(long count) {
  const yf::AssetResolver resolver{yf::generated::kPageStore};
  const yf::LocalScheme scheme{resolver, std::string{kOrigin}};
  std::size_t total = 0;
  for (long i = 0; i < count; ++i) {
    const yf::HttpResponse response = scheme.serve(kIndexUrl);
    benchmark::DoNotOptimize(response.body.data());
    total += response.body.size();
  }
  return total;
}

[[gnu::noinline]] std::size_t bare_request_loop(long count,
                                                std::span<const std::uint8_t> compressed,
                                                std::vector<std::uint8_t>& output) {
  std::size_t total = 0;
  for (long i = 0; i < count; ++i) {
    std::size_t size = output.size();
    BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, output.data());
    benchmark::DoNotOptimize(output.data());
    total += size;
  }
  return total;
}

int run_loop(std::string_view kind, std::string_view count_text) {
  const long count = std::strtol(std::string{count_text}.c_str(), nullptr, 10);
  const std::size_t expected = decompressed_index_size();
  std::size_t total = 0;
  if (kind == "serve") {
    total = serve_request_loop(count);
  } else if (kind == "bare") {
    std::vector<std::uint8_t> output(expected);
    total = bare_request_loop(count, compressed_index(), output);
  } else {
    std::fprintf(stderr, "local_scheme_bench: --loop takes serve or bare\n");
    return 2;
  }
  if (total != expected * static_cast<std::size_t>(count)) {
    std::fprintf(stderr, "local_scheme_bench: the %s loop produced %zu bytes\n", kind.data(),
                 total);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view{argv[1]} == "--page-sizes") return print_page_sizes();
  if (argc == 4 && std::string_view{argv[1]} == "--loop") return run_loop(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
