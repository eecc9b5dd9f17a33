// What Qt's HTML import costs for the page we write: QTextDocument::setHtml alone, without a
// window, layout or paint, so that pages from two builds (or two stylesheets) compare on the
// same Qt. import_page() is its own function so that callgrind can count just it:
//
//   bench_import --page FILE.md OUT.html    writes the page render_markdown makes of FILE.md
//   bench_import --floor FILE.md OUT.html   writes bench_open's floor: cmark-gfm's own HTML of
//                                           FILE.md in the same page wrapper and stylesheet
//   bench_import [--runs N] PAGE.html       imports PAGE.html N times (default 5), prints the
//                                           median in ms and the page's element counts
//   valgrind --tool=callgrind --toggle-collect='*import_page*' bench_import --runs 1 PAGE.html
#include <QGuiApplication>
#include <QString>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cmark_yardstick.h"
#include "page.h"
#include "renderer.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench_import: %s\n", message.c_str());
    std::exit(1);
}

std::string read_or_fail(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(std::string("can't read ") + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

__attribute__((noinline)) void import_page(QTextDocument& document, const QString& html) {
    document.setHtml(html);
}

size_t count(std::string_view text, std::string_view needle) {
    size_t found = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++found;
    return found;
}

// What Qt's import walks: elements by kind and the attributes its CSS matching reads.
void print_counts(std::string_view page) {
    const std::string_view kinds[] = {"<p",    "<li",     "<table",  "<td",  "<hr",  "<span",
                                      "<font", "<a ",     "<code",   "<pre", "<img", "<div",
                                      "<h",    " class=", " style=", "<"};
    for (const std::string_view kind : kinds)
        std::printf("  %-10.*s %9zu\n", static_cast<int>(kind.size()), kind.data(),
                    count(page, kind));
}

}  // namespace

int main(int argc, char** argv) {
    const bool floor = argc == 4 && std::string_view(argv[1]) == "--floor";
    if (floor || (argc == 4 && std::string_view(argv[1]) == "--page")) {
        const std::string markdown = read_or_fail(argv[2]);
        const std::string page =
            floor ? folvane::renderer::build_page(folvane::renderer::_load_css(),
                                                  bench::plain_cmark_html(markdown))
                  : folvane::renderer::render_markdown(markdown).html;
        std::ofstream out(argv[3], std::ios::binary);
        out << page;
        if (!out) fail(std::string("can't write ") + argv[3]);
        return 0;
    }
    int runs = 5;
    int arg = 1;
    if (argc > 3 && std::string_view(argv[1]) == "--runs") {
        runs = std::max(1, std::atoi(argv[2]));
        arg = 3;
    }
    if (arg + 1 != argc)
        fail("usage: bench_import [--runs N] PAGE.html | --page|--floor FILE.md OUT.html");

    QGuiApplication app(argc, argv);
    const std::string page = read_or_fail(argv[arg]);
    const QString html = QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size()));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QTextDocument document;
        const auto start = std::chrono::steady_clock::now();
        import_page(document, html);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: setHtml %.1f ms (median of %d), %zu bytes\n", argv[arg],
                times[times.size() / 2], runs, page.size());
    print_counts(page);
    return 0;
}
