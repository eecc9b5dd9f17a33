// One find step, and one keystroke with its recount and marks, in the find bar over a page of
// about 1 MB of text, the size at which stepping with Return and typing must still feel instant.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <memory>

#include "find_bar.h"

namespace {

constexpr int TARGET_TEXT_CHARS = 1'000'000;

// Headings, paragraphs, lists and code blocks, shaped like a rendered Markdown page.
// "the" is common; "zyzzyva" appears once, in the last paragraph.
QString large_page() {
    static const char* const WORDS[] = {"the",    "viewer", "renders", "markdown", "into",
                                        "styled", "pages",  "with",    "headings", "lists",
                                        "tables", "and",    "code",    "blocks",   "for"};
    constexpr int WORD_COUNT = sizeof(WORDS) / sizeof(WORDS[0]);
    QString html = QStringLiteral("<html><body>");
    unsigned state = 12345;
    auto next_word = [&] {
        state = state * 1103515245u + 12345u;
        return QLatin1String(WORDS[(state >> 16) % WORD_COUNT]);
    };
    int text_chars = 0;
    for (int section = 0; text_chars < TARGET_TEXT_CHARS; ++section) {
        html += QStringLiteral("<h2 id=\"s%1\">Section %1</h2>").arg(section);
        for (int paragraph = 0; paragraph < 4; ++paragraph) {
            html += QStringLiteral("<p>");
            for (int word = 0; word < 60; ++word) {
                const QLatin1String w = next_word();
                html += w;
                html += QLatin1Char(' ');
                text_chars += static_cast<int>(w.size()) + 1;
            }
            html += QStringLiteral("</p>");
        }
        html += QStringLiteral("<ul><li>first item</li><li>second item</li></ul>");
        html += QStringLiteral("<pre><code>int main() {\n    return 0;\n}</code></pre>");
        text_chars += 60;
    }
    html += QStringLiteral("<p>zyzzyva</p></body></html>");
    return html;
}

struct Window {
    QWidget host;
    QTextBrowser* viewer;
    FindBar* bar;

    Window() {
        auto* layout = new QVBoxLayout(&host);
        viewer = new QTextBrowser(&host);
        bar = new FindBar(viewer, &host);
        layout->addWidget(bar);
        layout->addWidget(viewer);
        viewer->setHtml(large_page());
        host.resize(1000, 700);
        host.show();
        QCoreApplication::processEvents();
        bar->open_bar();
    }

    void search_for(const QString& text) {
        const QSignalBlocker blocker(bar->input);
        bar->input->setText(text);
    }
};

// The count and the marks are set once per turn of the event loop, before the repaint; this runs
// that step alone, without painting.
void settle_marks(Window& window) {
    QCoreApplication::sendPostedEvents(window.bar, QEvent::MetaCall);
}

// Never destroyed: a static would be torn down after the application, which crashes Qt.
Window& shared_window() {
    static Window* const window = new Window;
    return *window;
}

void BM_find_next_common_word(benchmark::State& state) {
    Window& window = shared_window();
    window.search_for("the");
    for (auto _ : state) window.bar->find_next();
    state.counters["chars"] = window.viewer->document()->characterCount();
}
BENCHMARK(BM_find_next_common_word)->Unit(benchmark::kMillisecond);

// The same step with the count and the marks brought up to date after it, as one turn of the
// event loop per step would (a held Return steps more often than that).
void BM_find_next_common_word_with_marks(benchmark::State& state) {
    Window& window = shared_window();
    window.search_for("the");
    for (auto _ : state) {
        window.bar->find_next();
        settle_marks(window);
    }
}
BENCHMARK(BM_find_next_common_word_with_marks)->Unit(benchmark::kMillisecond);

void BM_find_previous_common_word(benchmark::State& state) {
    Window& window = shared_window();
    window.search_for("the");
    for (auto _ : state) window.bar->find_previous();
}
BENCHMARK(BM_find_previous_common_word)->Unit(benchmark::kMillisecond);

// The worst step: the viewer's search runs to the end, wraps, and scans everything again.
void BM_find_next_no_match(benchmark::State& state) {
    Window& window = shared_window();
    window.search_for("absent from the page");
    for (auto _ : state) window.bar->find_next();
}
BENCHMARK(BM_find_next_no_match)->Unit(benchmark::kMillisecond);

// The first jump from the top to the last paragraph of a freshly loaded page. With no idle
// time (argument 0) the step pays for laying out the whole page; once the event loop has run
// for the given milliseconds the viewer has done that itself, as it has before a user types.
void BM_first_jump_to_the_end_after_loading(benchmark::State& state) {
    const QString page = large_page();
    for (auto _ : state) {
        state.PauseTiming();
        Window& window = shared_window();
        window.viewer->setHtml(page);
        window.viewer->moveCursor(QTextCursor::Start);
        window.search_for("zyzzyva");
        if (state.range(0) > 0) {
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < state.range(0)) QCoreApplication::processEvents();
        }
        state.ResumeTiming();
        window.bar->find_next();
    }
}
BENCHMARK(BM_first_jump_to_the_end_after_loading)
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One keystroke in the input: the search from the current match, the count of the whole page
// and the marks of the matches in view. Alternates between two texts, as typing and deleting
// the last letter would.
void BM_keystroke_counts_and_marks(benchmark::State& state, const char* shorter,
                                   const char* longer) {
    Window& window = shared_window();
    window.search_for(shorter);
    window.viewer->moveCursor(QTextCursor::Start);
    bool grow = true;
    for (auto _ : state) {
        window.bar->input->setText(grow ? longer : shorter);
        settle_marks(window);
        grow = !grow;
    }
    window.bar->input->setText(longer);
    settle_marks(window);
    state.counters["matches"] =
        benchmark::Counter(static_cast<double>(window.bar->count->text().section(' ', -1).toInt()));
}
BENCHMARK_CAPTURE(BM_keystroke_counts_and_marks, common_word, "th", "the")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_keystroke_counts_and_marks, one_letter, "", "e")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_keystroke_counts_and_marks, rare_word, "zyzzyv", "zyzzyva")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_keystroke_counts_and_marks, absent, "zyzzyvb", "zyzzyvbx")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
