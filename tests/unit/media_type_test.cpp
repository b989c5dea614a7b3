/*
 * Checks how media_type_for picks a type from a file's first bytes and its path. An .svg path
 * decides at once; otherwise a known HTML tag at the start of the content wins, then the
 * extension, and a path without a dot ends as application/octet-stream. Each test hands a table to
 * expect_media_types, which compares row by row. A row proves something only if its content and
 * its path would lead to different types.
 */
#include <string_view>

#include <gtest/gtest.h>

#include <yf/media_type.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

struct MediaTypeCase {
  std::string_view content;
  std::string_view path;
  std::string_view expected;
};

// A failed row doesn't stop the others, and the trace names its content and path. The views stay
// valid because they point to string literals.
void expect_media_types(std::initializer_list<MediaTypeCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "content \"" << c.content << "\", path \"" << c.path << '"');
    EXPECT_EQ(media_type_for(test::bytes_of(c.content), c.path), c.expected);
  }
}

// The .bin extension by itself gives application/octet-stream, so text/html in these rows can come
// only from the content. Letter case doesn't matter, and the row with five white space characters
// shows that they are skipped before the tag.
TEST(MediaType, RecognisesHtmlByItsLeadingBytes) {
  expect_media_types({
      {"<!doctype html>", "page.txt", "text/html"},
      {"<!DOCTYPE HTML PUBLIC", "data.json", "text/html"},
      {" \t\r\n\f<!DocType html>", "style.css", "text/html"},
      {"<!-- comment -->", "a.js", "text/html"},
      {"<html lang=\"zh-CN\">", "x.bin", "text/html"},
      {"<HEAD>", "x.bin", "text/html"},
      {"<script>", "x.bin", "text/html"},
      {"<iframe src>", "x.bin", "text/html"},
      {"<h1>", "x.bin", "text/html"},
      {"<div class=a>", "x.bin", "text/html"},
      {"<font>", "x.bin", "text/html"},
      {"<table>", "x.bin", "text/html"},
      {"<a href=x>", "x.bin", "text/html"},
      {"<style>", "x.bin", "text/html"},
      {"<title>", "x.bin", "text/html"},
      {"<b>", "x.bin", "text/html"},
      {"<body>", "x.bin", "text/html"},
      {"<br>", "x.bin", "text/html"},
      {"<P>", "x.bin", "text/html"},
      {"<p>", "noextension", "text/html"},
  });
}

// A tag counts only when a space or ">" follows its name. "<abbr>" begins with "<a", but the next
// character is "b", so it doesn't match, and "<div" ends before any such character. All rows then
// fall through to the .bin type.
TEST(MediaType, NeedsTheWholeTagToSniffHtml) {
  expect_media_types({
      {"<pre>", "x.bin", "application/octet-stream"},   // not a listed tag
      {"<abbr>", "x.bin", "application/octet-stream"},  // starts like <a> and <b>
      {"<br/>", "x.bin", "application/octet-stream"},   // needs a space or ">"
      {"<div", "x.bin", "application/octet-stream"},    // nothing after the tag
      {"<!doctype htm", "x.bin", "application/octet-stream"},
      {"x<html>", "x.bin", "application/octet-stream"},  // only leading white space is skipped
      {"<?xml version=\"1.0\"?>", "x.bin", "application/octet-stream"},
      {"", "x.bin", "application/octet-stream"},
  });
}

// Only the last extension counts: "logo.svg.txt" is a .txt path, so its content is examined and
// gives text/html.
TEST(MediaType, KeepsSvgFromBeingSniffed) {
  expect_media_types({
      {"<!doctype html><svg/>", "icons/logo.svg", "image/svg+xml"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\">", "logo.svg", "image/svg+xml"},
      {"<!doctype html>", "logo.svg.txt", "text/html"},
  });
}

// None of these contents starts with a known tag, so the path decides. "archive.tar.gz" is looked
// up as "gz", which is unknown and gives text/html, while "README" has no dot and gives
// application/octet-stream.
TEST(MediaType, FallsBackToTheExtension) {
  expect_media_types({
      {"body{}", "a.css", "text/css"},
      {"", "a.less", "text/css"},
      {"", "a.sass", "text/css"},
      {"", "a.styl", "text/css"},
      {"a,b", "a.csv", "text/csv"},
      {"plain", "a.html", "text/html"},
      {"", "favicon.ico", "image/vnd.microsoft.icon"},
      {"", "app.js", "text/javascript"},
      {"", "app.mjs", "text/javascript"},
      {"{}", "a.json", "application/json"},
      {"{}", "a.jsonld", "application/ld+json"},
      {"", "clip.mp4", "video/mp4"},
      {"", "blob.bin", "application/octet-stream"},
      {"", "doc.rtf", "application/rtf"},
      {"", "notes.txt", "text/plain"},
      {"", "archive.tar.gz", "text/html"},  // only the text after the last "." counts
      {"", "font.woff2", "text/html"},      // unknown extensions are pages
      {"", "UPPER.CSS", "text/html"},       // extensions compare exactly
      {"", "trailing.", "text/html"},       // an empty extension is still an extension
      {"", "README", "application/octet-stream"},
      {"", "", "application/octet-stream"},
  });
}

}  // namespace
}  // namespace yf
