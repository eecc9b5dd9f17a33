// render_markdown against cmark-gfm's own parse + HTML of the same text with the same
// extensions, in process and without Qt: what the renderer's guards and rewrites cost.
// render_ours() and render_cmark() are their own functions so that callgrind can count each:
//
//   bench_render [--runs N] FILE.md...     median ms of each (default 5 runs) and the ratio
//   valgrind --tool=callgrind --toggle-collect='*render_ours*'
//       --toggle-collect='*render_cmark*' bench_render --runs 1 FILE.md
//   bench_render --pages DIR FILE.md...    writes the page and Contents of the i-th file to
//                                          DIR/i.html, to compare two builds byte for byte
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
#include "renderer.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench_render: %s\n", message.c_str());
    std::exit(1);
}

std::string read_or_fail(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(std::string("can't read ") + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

__attribute__((noinline)) folvane::renderer::RenderResult render_ours(std::string_view text) {
    return folvane::renderer::render_markdown(text);
}

__attribute__((noinline)) std::string render_cmark(std::string_view text) {
    return bench::plain_cmark_html(text);
}

template <typename Render>
double time_ms(Render render) {
    const auto start = std::chrono::steady_clock::now();
    render();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void append_toc(std::string& out, const std::vector<folvane::renderer::TocEntry>& entries,
                int depth) {
    for (const folvane::renderer::TocEntry& entry : entries) {
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += std::to_string(entry.level) + ' ' + entry.anchor_id + ' ' + entry.title + '\n';
        append_toc(out, entry.children, depth + 1);
    }
}

int write_pages(const std::string& dir, int first, int argc, char** argv) {
    for (int arg = first; arg < argc; ++arg) {
        const folvane::renderer::RenderResult result = render_ours(read_or_fail(argv[arg]));
        std::string contents = result.html + "\n<!-- contents\n";
        append_toc(contents, result.toc, 0);
        const std::string path = dir + '/' + std::to_string(arg - first) + ".html";
        std::ofstream out(path, std::ios::binary);
        out << contents << "-->\n";
        if (!out) fail("can't write " + path);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--pages")
        return write_pages(argv[2], 3, argc, argv);
    int runs = 5;
    int arg = 1;
    if (argc > 3 && std::string_view(argv[1]) == "--runs") {
        runs = std::max(1, std::atoi(argv[2]));
        arg = 3;
    }
    if (arg >= argc) fail("usage: bench_render [--runs N] FILE.md... | --pages DIR FILE.md...");
    for (; arg < argc; ++arg) {
        const std::string text = read_or_fail(argv[arg]);
        // In turns, so that both meet the same state of the heap and of the machine.
        std::vector<double> ours, cmark;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(time_ms([&] { (void)render_ours(text); }));
            cmark.push_back(time_ms([&] { (void)render_cmark(text); }));
        }
        std::printf(
            "%s (%zu bytes), median of %d: render_markdown %.1f ms, cmark-gfm %.1f ms, "
            "ratio %.2f\n",
            argv[arg], text.size(), runs, median(ours), median(cmark),
            median(ours) / median(cmark));
    }
    return 0;
}
