// The Linux desktop services that need no display: image decoding through gdk-pixbuf, the XDG
// folders, how a finished download takes its name, and the spelling languages of a locale.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/download_folder.hpp"
#include "desktop/images.hpp"
#include "desktop/xdg_folders.hpp"
#include "web/spelling.hpp"

namespace {

namespace fs = std::filesystem;
using yf::KnownFolder;
using yf::linux_layer::PixbufImages;
using yf::linux_layer::XdgFolders;

// The path has to be absolute, because decode_file refuses relative ones, and the image has to be
// 16 by 16 pixels.
const fs::path kIcon = fs::path(YF_SOURCE_DIR) / "shell/icons/png/16.png";

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up in
// the comparison that follows.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CRC-32 that PNG uses, worked out bit by bit, low bit first, starting from all ones and
// inverted at the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in just for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends the highest byte first, as PNG stores its numbers: 100000 becomes 00 01 86 a0.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The chunk passed in starts with its four-letter type, so it must hold at least four bytes. PNG
// counts only the data in the length but covers type and data with the checksum: the 17 bytes of
// IHDR here are written with length 13.
void put_chunk(std::vector<std::uint8_t>& png, std::vector<std::uint8_t> chunk) {
  put32(png, static_cast<std::uint32_t>(chunk.size() - 4));
  png.insert(png.end(), chunk.begin(), chunk.end());
  put32(png, crc32(chunk.data(), chunk.size()));
}

// A PNG whose header claims the given size, with an empty pixel-data chunk.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header{'I', 'H', 'D', 'R'};
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  put_chunk(png, header);
  put_chunk(png, {'I', 'D', 'A', 'T'});
  put_chunk(png, {'I', 'E', 'N', 'D'});
  return png;
}

// A fresh directory that is deleted with its contents when the test's scope ends, also after a
// failed ASSERT. It must not be copied, since each copy would delete the same directory.
struct TempDir {
  fs::path path;
  TempDir() {
    // GLib replaces the X's with a unique suffix and hands over the string, which has to be freed
    // with g_free.
    gchar* made = g_dir_make_tmp("yf-linux-test-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(PixbufImages, DecodesBytesAndFilesToTheSameRgba) {
  const PixbufImages images;
  auto from_bytes = images.decode(read_file(kIcon));
  ASSERT_TRUE(from_bytes.ok()) << from_bytes.error().message;
  EXPECT_EQ(from_bytes->width, 16u);
  EXPECT_EQ(from_bytes->height, 16u);
  EXPECT_EQ(from_bytes->rgba.size(), 16u * 16u * 4u);
  auto from_file = images.decode_file(kIcon.string());
  ASSERT_TRUE(from_file.ok()) << from_file.error().message;
  EXPECT_EQ(from_file->rgba, from_bytes->rgba);

  // Back to a pixbuf and out again: the pixels survive.
  auto pixbuf = yf::linux_layer::to_pixbuf(*from_bytes);
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 16);
  // The lengths agree because rows of 16 RGBA pixels need no padding: 15 full rows of 64 bytes and
  // a last one of 64 make 1024.
  EXPECT_EQ(gdk_pixbuf_get_byte_length(pixbuf.get()), from_bytes->rgba.size());
}

TEST(PixbufImages, RefusesWhatIsNotAReadableImageFile) {
  const PixbufImages images;
  TempDir dir;
  const fs::path fifo = dir.path / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string not_an_image = (dir.path / "text.png").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is decoded.
  std::ofstream(not_an_image) << "not an image";

  struct Case {
    std::string path;
    std::string message_start;
  };
  const Case cases[] = {
      {"shell/icons/png/16.png", "the image path must be absolute"},
      {dir.path.string(), dir.path.string() + " is not a regular file"},
      {fifo.string(), fifo.string() + " is not a regular file"},  // would block if read
      {(dir.path / "missing.png").string(), "cannot read the image file"},
      {not_an_image, "the image could not be decoded"},
  };
  // Only the start of each message is compared, which leaves room for further detail after it.
  for (const auto& c : cases) {
    auto decoded = images.decode_file(c.path);
    ASSERT_FALSE(decoded.ok()) << c.path;
    EXPECT_TRUE(decoded.error().message.starts_with(c.message_start))
        << c.path << ": " << decoded.error().message;
  }
}

TEST(PixbufImages, RefusesHugeImagesBeforeDecodingThem) {
  const PixbufImages images;
  // The limit holds for each side, not for the area: one row of 100000 pixels is refused. The
  // pixel data is empty, so this message can come only from the size in the header.
  auto huge = images.decode(png_claiming(100000, 1));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().message, "the image is larger than 16384 pixels on a side");
  EXPECT_FALSE(images.decode({}).ok());
}

// Sets variables of the whole process and does not restore them, so tests that run later in the
// same process see these values.
TEST(XdgFolders, FollowTheEnvironmentAndUserDirs) {
  TempDir dir;
  const fs::path home = dir.path / "home";
  const fs::path config = dir.path / "config";
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n";
  // GLib reads HOME and user-dirs.dirs once, at the first question.
  g_setenv("HOME", home.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), TRUE);
  g_setenv("XDG_RUNTIME_DIR", (dir.path / "run").c_str(), TRUE);
  // Without this variable the folder for executables is expected beside the data folder: `data`
  // leads to `bin` in the same parent.
  g_unsetenv("XDG_BIN_HOME");

  const XdgFolders folders;
  const std::pair<KnownFolder, fs::path> expected[] = {
      {KnownFolder::download, home / "下载"},       {KnownFolder::data, dir.path / "data"},
      {KnownFolder::local_data, dir.path / "data"}, {KnownFolder::font, dir.path / "data/fonts"},
      {KnownFolder::executable, dir.path / "bin"},  {KnownFolder::runtime, dir.path / "run"},
  };
  for (const auto& [which, path] : expected) {
    auto folder = folders.folder(which);
    ASSERT_TRUE(folder.ok()) << path << ": " << folder.error().message;
    EXPECT_EQ(*folder, path.string());
  }
  // user-dirs.dirs names just the download folder so far, so the videos folder has no answer and
  // must give an error rather than a guess.
  auto videos = folders.folder(KnownFolder::video);
  ASSERT_FALSE(videos.ok());
  EXPECT_EQ(videos.error().message, "no videos folder is set up for this user (xdg-user-dirs)");

  // The same XdgFolders object must notice the change, so the variable has to be read at each
  // question and not kept from construction.
  g_unsetenv("XDG_RUNTIME_DIR");
  auto runtime = folders.folder(KnownFolder::runtime);
  ASSERT_FALSE(runtime.ok());
  EXPECT_EQ(runtime.error().message, "XDG_RUNTIME_DIR is not set");

  // The folder downloads go to and the one path|download_dir answers are the same, by one rule.
  fs::create_directories(home);
  // A second path to the home folder. A download folder set to this link is still the home folder,
  // though the two paths differ as text, and must give way to `Downloads`.
  fs::create_directory_symlink(home, dir.path / "home-link");
  struct Case {
    std::string user_dirs;
    fs::path folder;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", home / "下载"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home / "Downloads"},  // the home folder itself
      {"XDG_DOWNLOAD_DIR=\"" + (dir.path / "home-link").string() + "\"\n", home / "Downloads"},
      {"XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", home / "Downloads"},  // none set up
  };
  for (const auto& c : cases) {
    // Opening the file empties it, so each case sees its own line alone, and the stream is closed
    // before GLib reads the file again.
    std::ofstream(config / "user-dirs.dirs") << c.user_dirs;
    // GLib keeps the folders it read first; without this call every case would get the answer from
    // the start of the test.
    g_reload_user_special_dirs_cache();
    auto answered = folders.folder(KnownFolder::download);
    ASSERT_TRUE(answered.ok()) << c.user_dirs << answered.error().message;
    EXPECT_EQ(*answered, c.folder.string()) << c.user_dirs;
    auto written = yf::linux_layer::downloads_folder();
    ASSERT_TRUE(written.ok()) << c.user_dirs << written.error().message;
    EXPECT_EQ(*written, c.folder.string()) << c.user_dirs;
    // Nothing in the test creates these folders, so the calls above must have done it.
    EXPECT_TRUE(fs::is_directory(c.folder)) << c.user_dirs;
  }
}

TEST(DownloadFolder, PublishesUnderAFreeNameAndNeverReplaces) {
  TempDir dir;
  const std::string folder = dir.path.string();
  std::ofstream(dir.path / "报告.pdf") << "mine";
  // A directory takes a name just as a file does, so with the plain name and `(1)` both in use the
  // first free one is `(2)`.
  fs::create_directory(dir.path / "报告 (1).pdf");

  // The partial file lies in the target folder itself, under a hidden name, and only its owner may
  // read or write it.
  auto partial = yf::linux_layer::create_partial_file(folder, "报告.pdf");
  ASSERT_TRUE(partial.ok()) << partial.error().message;
  const fs::path partial_path(*partial);
  EXPECT_EQ(partial_path.parent_path(), dir.path);
  EXPECT_EQ(partial_path.filename().string().front(), '.');
  EXPECT_EQ(fs::status(partial_path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(partial_path) << "downloaded";
  // Sets execute bits (mode 0710) so that the check after publishing proves they are removed; a
  // new partial file has none.
  fs::permissions(partial_path, fs::perms::owner_all | fs::perms::group_exec);

  auto published = yf::linux_layer::publish_download(*partial, folder, "报告.pdf");
  ASSERT_TRUE(published.ok()) << published.error().message;
  EXPECT_EQ(*published, (dir.path / "报告 (2).pdf").string());
  EXPECT_EQ(read_file(*published),
            (std::vector<std::uint8_t>{'d', 'o', 'w', 'n', 'l', 'o', 'a', 'd', 'e', 'd'}));
  EXPECT_EQ(fs::status(*published).permissions() &
                (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
  EXPECT_FALSE(fs::exists(partial_path));
  EXPECT_EQ(read_file(dir.path / "报告.pdf"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(fs::is_directory(dir.path / "报告 (1).pdf"));

  // A partial file that has gone is an error, not a new empty file.
  EXPECT_FALSE(yf::linux_layer::publish_download(*partial, folder, "报告.pdf").ok());
  // The failed call must not leave the next free name occupied.
  EXPECT_FALSE(fs::exists(dir.path / "报告 (3).pdf"));
}

// Encoding and modifier are cut off first and repeats dropped afterwards: `de_DE.UTF-8@euro`,
// `de_DE@euro` and `de_DE` all become `de_DE`, which is listed once, in first place. `C`, `POSIX`
// and an empty name stand for no language.
TEST(SpellingLanguages, AreTheLocaleLanguagesWithoutEncodingOrModifierEachOnce) {
  struct Case {
    std::vector<const char*> names;  // as g_get_language_names() lists them
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {{"zh_CN.UTF-8", "zh_CN", "zh.UTF-8", "zh", "C"}, {"zh_CN", "zh"}},
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"}, {"de_DE", "de"}},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX"}, {}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> names = c.names;
    // The list has no length of its own; a null pointer marks its end, as in the array from
    // g_get_language_names().
    names.push_back(nullptr);
    EXPECT_EQ(yf::linux_layer::spelling_languages(names.data()), c.languages) << c.names.front();
  }
}

}  // namespace
