#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_allowance.h"
#include "renderer.h"

namespace {

using folvane::renderer::render_markdown;
using ::testing::HasSubstr;
using ::testing::Not;

// A document folder holding one picture, images/shown.png.
class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() /
            ("folvane-images-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "images");
        // Three bytes of text are enough to count as a picture here, since the tests expect an
        // `<img>` without any real image data. `empty.png` is created with no bytes and must be
        // refused.
        std::ofstream(dir_ / "images" / "shown.png") << "png";
        std::ofstream(dir_ / "images" / "a b.png") << "png";
        std::ofstream(dir_ / "images" / "empty.png");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string body(const std::string& markdown) const {
        const std::string html = render_markdown(markdown, dir_.string()).html;
        // Cutting off the head keeps a mention of `image-alt` there from being taken for a label.
        return html.substr(html.find("<body>"));
    }

    std::filesystem::path dir_;
};

// Every string in `present` must occur in the body and none in `absent`; an empty list checks
// nothing.
struct Case {
    const char* name;
    std::string markdown;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST_F(ImagesTest, ImagesTheViewerCantShowReadAsLabels) {
    // A label opens with this and a no-break space, and closes with another before `</small>`, so
    // the full expectations pin the alt text from both sides.
    const std::string label = "<small class=\"image-alt\">\u00a0";
    // Most cases look for the label and also for the absence of `<img`, so an image cannot appear
    // twice, as a tag and as text. The oversized data URL has `MAX_IMAGE_DATA_URL_BYTES`
    // characters after its prefix, which puts the whole URL over the bound. Without alt text the
    // label is the last part of the path, without the query: `status.png?branch=main` gives
    // `status.png`.
    const Case cases[] = {
        {"an existing local file shows",
         "![Shown](images/shown.png)\n",
         {"<img src=\"images/shown.png\" alt=\"Shown\""},
         {"image-alt"}},
        {"a percent-escaped local path is looked up decoded",
         "![Spaced](images/a%20b.png)\n",
         {"<img src=\"images/a%20b.png\""},
         {"image-alt"}},
        {"a missing local file reads as its alt text",
         "![The diagram](images/missing.png)\n",
         {label + "The diagram\u00a0</small>"},
         {"<img"}},
        {"an empty file is no picture",
         "![Nothing](images/empty.png)\n",
         {label + "Nothing\u00a0</small>"},
         {"<img"}},
        {"a data URL past its bound",
         "![huge](data:image/png;base64," + std::string(folvane::MAX_IMAGE_DATA_URL_BYTES, 'A') +
             ")\n",
         {label + "huge\u00a0</small>"},
         {"<img"}},
        {"a remote image is never fetched",
         "![build](https://ci.example.org/badge.png)\n",
         {label + "build\u00a0</small>"},
         {"<img", "ci.example.org"}},
        {"a protocol-relative source is remote too",
         "![cdn](//cdn.example.org/x.png)\n",
         {label + "cdn\u00a0</small>"},
         {"<img"}},
        {"a missing SVG is labelled like any missing image",
         "![logo](images/logo.svg)\n",
         {label + "logo\u00a0</small>"},
         {"<img"}},
        {"alt text is plain text, as a browser shows it",
         "![a *big* `chart` & more](nothing.png)\n",
         {label + "a big chart &amp; more\u00a0</small>"},
         {"<img", "<em>"}},
        {"in a table cell",
         "| a | b |\n|---|---|\n| ![chart](doc/chart.png \"Chart\") | x |\n",
         {"<td>" + label + "chart\u00a0</small></td>"},
         {"<img"}},
        {"no alt text: the file name",
         "![](https://example.org/path/status.png?branch=main)\n",
         {label + "status.png\u00a0</small>"},
         {"<img", "branch"}},
        {"a badge in a link stays the link",
         "[![coverage](https://example.org/c.svg)](https://example.org/report)\n",
         {"<a href=\"https://example.org/report\">" + label + "coverage\u00a0</small></a>"},
         {"<img"}},
        {"a data URL is shown",
         "![dot](data:image/png;base64,iVBORw0KGgo=)\n",
         {"<img src=\"data:image/png;base64,iVBORw0KGgo=\""},
         {"image-alt"}},
        {"raw HTML: remote images inside a centred block become labels, local ones stay",
         "<p align=\"center\">\n<img src=\"https://example.org/banner.png\" alt=\"Banner &amp; "
         "logo\" "
         "width=\"600\" height=\"200\">\n<IMG SRC='images/shown.png'>\n</p>\n",
         {"<p align=\"center\">\n" + label +
          "Banner &amp; logo\u00a0</small>\n<IMG SRC='images/shown.png'>"},
         {"banner.png", "width=\"600\""}},
        {"raw HTML: a badge row, each badge a label in its own link",
         "<a href=\"https://a.example\"><img src=\"https://img.example/a.svg\" alt=\"one\"></a> "
         "<a href=\"https://b.example\"><img src=\"https://img.example/b.svg\"/></a>\n",
         {"<a href=\"https://a.example\">" + label + "one\u00a0</small></a>",
          "<a href=\"https://b.example\">" + label + "b.svg\u00a0</small></a>"},
         {"<img"}},
        {"raw HTML: an alt attribute with a closing bracket in quotes",
         "<img alt=\"a > b\" src=\"gone.png\">\n",
         {label + "a &gt; b\u00a0</small>"},
         {"<img"}},
        {"raw HTML: an unclosed tag is left alone",
         "<img src=\"https://example.org/x.png\"\n",
         {},
         {"image-alt"}},
        {"a word that starts with img is no image",
         "<imgur src=\"https://example.org\">\n",
         {"imgur src="},
         {"image-alt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = body(c.markdown);
        for (const std::string& part : c.present) EXPECT_THAT(html, HasSubstr(part));
        for (const std::string& part : c.absent) EXPECT_THAT(html, Not(HasSubstr(part)));
    }
}

// The viewer keeps what it has read under each source: one source referenced many times costs
// one reading, many sources add up until the page's allowance is spent.
TEST_F(ImagesTest, WhatOnePageMaySpendOnImages) {
    // 30 MiB, which must be within the limit for a single file, so that only the page's allowance
    // can stop these images.
    const std::uintmax_t large = 30ULL * 1024 * 1024;
    for (const char* name : {"large.png", "too-large.png"}) {
        std::ofstream(dir_ / "images" / name) << "png";
    }
    // Resizing sets the size without the test having to write the data.
    std::filesystem::resize_file(dir_ / "images" / "large.png", large);
    std::filesystem::resize_file(dir_ / "images" / "too-large.png",
                                 folvane::MAX_IMAGE_FILE_BYTES + 1);
    const auto shown = [](const std::string& html) {
        size_t count = 0;
        // `++at` steps past the tag just found; without it `find` would return the same position
        // forever.
        for (size_t at = 0; (at = html.find("<img", at)) != std::string::npos; ++at) ++count;
        return count;
    };
    std::string same;
    std::string distinct;
    for (int i = 0; i < 20; ++i) {
        same += "![a](images/large.png) ";
        // The query makes each source different although all of them name the same file, so every
        // one is charged to the page anew.
        distinct += "![a](images/large.png?" + std::to_string(i) + ") ";
    }
    EXPECT_EQ(shown(body(same)), 20U);
    // Whole images that fit: an allowance of 100 MiB, for example, would show three of 30 MiB. The
    // quotient must not exceed 20, the number of images on the page.
    EXPECT_EQ(shown(body(distinct)), folvane::MAX_PAGE_IMAGE_BYTES / large);
    // One byte over the file limit is refused even as the only image on the page.
    EXPECT_EQ(shown(body("![a](images/too-large.png)\n")), 0U);
}

TEST_F(ImagesTest, WithoutAFolderRelativeImagesAreLeftToTheViewer) {
    // No folder is passed, so a relative path cannot be looked up and its tag stays although no
    // such file exists. The remote image is still replaced, because that needs no lookup.
    const std::string html =
        render_markdown("![x](images/missing.png) ![r](https://e.org/r.png)\n").html;
    EXPECT_THAT(html, HasSubstr("<img src=\"images/missing.png\""));
    EXPECT_THAT(html, Not(HasSubstr("https://e.org/r.png")));
}

TEST_F(ImagesTest, AFileUrlIsLookedUpOnDisk) {
    // `generic_string` gives forward slashes on every platform, as a URL needs.
    const std::string shown = "file://" + (dir_ / "images" / "shown.png").generic_string();
    EXPECT_THAT(body("![s](" + shown + ")\n"), HasSubstr("<img src=\"" + shown));
    EXPECT_THAT(body("![gone](file:///no/such/folvane/file.png)\n"), HasSubstr("image-alt"));
}

}  // namespace
