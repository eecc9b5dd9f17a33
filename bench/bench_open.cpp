// Opening real documents in a shown MainWindow, stage by stage, against two yardsticks
// measured in the same run on the same text:
//   floor        read + cmark-gfm's own HTML (no highlighting, no rewriting) in the same page
//                wrapper and stylesheet + setHtml + first paint: what this design can't go below;
//                cmark-gfm's parse + HTML alone is the yardstick of render_markdown;
//   setMarkdown  read + Qt's own QTextDocument::setMarkdown + first paint.
// Also one find step on the 1 MB page, switching from the 10 MB page to a small one, and the
// peak memory of opening the 10 MB page (in a fresh child process).
//
//   bench/make_corpus                       (once: writes bench/corpus/)
//   bench_open [--corpus DIR] [--runs N] [--qt-runs N] [--only NAME]
//
// Qt's setMarkdown takes minutes on the 10 MB document, so by default it runs fewer times
// than the rest (--qt-runs 0 leaves it out).
//   bench_open --fresh FILE                 (one open in a fresh process; the parent runs it)
//   bench_open --fresh-floor FILE           (the floor's page, likewise)
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets.h"
#include "cmark_yardstick.h"
#include "document_reader.h"
#include "first_paint.h"
#include "main_window.h"
#include "peak_memory.h"
#include "renderer.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;

// Ends the process with status 1, which open_in_fresh_process sees as a failed child. The message
// goes to stderr, because a child's stdout must hold nothing but its figures.
[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "bench_open: %s\n", qPrintable(message));
    std::exit(1);
}

// Callers use the returned bytes without a check: when the reader yields no utf8 value, the
// program ends here with the path and the reader's error.
QByteArray read_or_fail(const QString& path) {
    folvane::DocumentText document = folvane::read_document(path);
    if (!document.utf8) fail(path + QStringLiteral(": ") + document.error);
    return std::move(*document.utf8);
}

// Borrows the bytes without copying, so the array must outlive the view and stay unchanged. The
// callers keep it in a named local for that reason.
std::string_view view_of(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// A MainWindow as the user first sees it: shown, welcome page painted, idle.
class ShownWindow {
public:
    ShownWindow() : window_(std::make_unique<folvane::MainWindow>()) {
        // Replaces the error dialog: with nobody there to close it, an open that fails has to end
        // the run with its text instead.
        window_->desktop.show_critical = [](const QString&, const QString& text) { fail(text); };
        // The watcher is made before show(), so that the very first paint is already counted and
        // the wait below can ask for a paint after number 0.
        paints_ = new bench::PaintWatcher(window_->viewer->viewport());
        window_->show();
        paints_->wait_for_paint_after(0);
        // Lets work left over from showing the window run now, so that it does not land in the
        // first timed open.
        settle();
    }

    folvane::MainWindow& operator*() const { return *window_; }
    folvane::MainWindow* operator->() const { return window_.get(); }

    // Where this is read decides which paint a wait accepts. Read before setHtml, it lets any
    // later paint end the wait, even one during the call; read after load_file, it rules out the
    // paints made while loading.
    int paints() const { return paints_->paints(); }
    void set_on_painted(std::function<void()> on_painted) const {
        paints_->set_on_painted(std::move(on_painted));
    }
    void wait_for_paint_after(int paints_before) const {
        paints_->wait_for_paint_after(paints_before);
    }

    // Forces what the viewer would otherwise lay out in idle time, or scrolling to the end.
    double time_full_layout() const {
        // documentSize() needs the height of the whole text, so Qt finishes the layout before it
        // answers. The size itself is dropped. Parts laid out earlier cost nothing here, so the
        // result is the remaining layout time, not the total.
        const auto start = Clock::now();
        (void)window_->viewer->document()->documentLayout()->documentSize();
        return ms_since(start);
    }

    // Runs the event loop for at least 30 ms, in passes of up to 5 ms each. It waits for a fixed
    // time and does not test whether the window is idle, and a single long event can overrun it.
    static void settle() {
        const auto start = Clock::now();
        while (ms_since(start) < 30.0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private:
    std::unique_ptr<folvane::MainWindow> window_;
    bench::PaintWatcher* paints_ = nullptr;
};

std::string stylesheet() {
    std::ifstream file(folvane::assets::asset_path("style.css"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The Markdown's HTML goes into the body just as cmark-gfm gives it. Building this string falls
// inside the floor's timed span, both in measure_once and in the fresh child.
std::string floor_page(std::string_view markdown, const std::string& css) {
    std::string page = "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n";
    page += css;
    page += "\n</style>\n</head>\n<body>\n";
    page += bench::plain_cmark_html(markdown);
    page += "\n</body>\n</html>";
    return page;
}

QString to_qstring(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// One sample per run goes into each vector, in ms, and report_document takes the medians. Two
// groups can stay empty: convert when the document has no separate plain version, and the
// set_markdown pair when no run includes Qt's reader.
struct OpenTimes {
    std::vector<double> read, render, convert, cmark, to_utf16, set_html, first_paint, stage_layout;
    std::vector<double> first_screen, load_file, load_to_paint, full_layout;
    std::vector<double> floor, floor_layout;
    std::vector<double> set_markdown, set_markdown_layout;
};

// One run of every measurement for one document. `plain_path` is the same document without
// fence languages; rendering it gives the conversion alone, so the rest is highlighting.
void measure_once(const QString& path, const QString& plain_path, const std::string& css,
                  bool with_set_markdown, OpenTimes& times) {
    {  // ours, through the window's own road
        // Each block builds its own window, so every way of opening starts from a freshly painted
        // welcome page and inherits no document from the block before.
        ShownWindow window;
        // The window repaints what it shows before it starts; the first paint of the document
        // is the first one with another page.
        const QTextDocument* const welcome = window->viewer->document();
        // The pointer alone would miss a viewer that refills the same QTextDocument, so the length
        // is compared too. It is saved now because the welcome document may be gone after the
        // load; from then on its pointer is only compared, not followed.
        const int welcome_characters = welcome->characterCount();
        const auto start = Clock::now();
        std::optional<double> first_screen;
        // Runs at paints, including those that happen while load_file is still at work, which is
        // how a first screen can be earlier than the end of the call. It holds references to
        // locals of this block, so it must be removed before they go out of scope.
        window.set_on_painted([&] {
            const QTextDocument* const shown = window->viewer->document();
            // Only the first matching paint is kept; later ones find first_screen already set.
            if (!first_screen &&
                (shown != welcome || shown->characterCount() != welcome_characters)) {
                first_screen = ms_since(start);
            }
        });
        window->load_file(path);
        times.load_file.push_back(ms_since(start));
        // Counted after load_file has returned, so paints of a partly loaded page do not satisfy
        // the wait. This makes load_to_paint the time to a paint of the whole page.
        const int before = window.paints();
        window.wait_for_paint_after(before);
        times.load_to_paint.push_back(ms_since(start));
        // If no paint was recognised as the document's, this run's whole-page time stands in, so
        // the vector still gets one sample per run.
        times.first_screen.push_back(first_screen.value_or(times.load_to_paint.back()));
        // Detaches the callback before the layout below can cause more paints, and before the
        // locals it refers to are destroyed; the window, declared first, outlives them.
        window.set_on_painted({});
        times.full_layout.push_back(window.time_full_layout());
    }
    {  // ours, stage by stage
        // The same clock is restarted for each stage, so the stages do not overlap and setup
        // between them, such as making the window, is not charged to any of them.
        auto start = Clock::now();
        const QByteArray text = read_or_fail(path);
        times.read.push_back(ms_since(start));

        start = Clock::now();
        // Kept until the UTF-16 conversion further down, which reads result.html.
        const folvane::renderer::RenderResult result =
            folvane::renderer::render_markdown(view_of(text));
        times.render.push_back(ms_since(start));

        start = Clock::now();
        (void)bench::plain_cmark_html(view_of(text));
        times.cmark.push_back(ms_since(start));

        // Equal paths mean the document is already the plain one, so convert gets no sample;
        // report_document makes the same comparison before it reads that vector.
        if (plain_path != path) {
            // Read before the clock restarts, so convert holds rendering alone and can be
            // subtracted from render.
            const QByteArray plain = read_or_fail(plain_path);
            start = Clock::now();
            (void)folvane::renderer::render_markdown(view_of(plain));
            times.convert.push_back(ms_since(start));
        }

        ShownWindow window;
        // Taken before setHtml, so a paint that the call itself brings about is not missed by the
        // wait.
        const int before = window.paints();
        start = Clock::now();
        const QString html = to_qstring(result.html);
        times.to_utf16.push_back(ms_since(start));
        start = Clock::now();
        window->viewer->setHtml(html);
        times.set_html.push_back(ms_since(start));
        // Restarted once setHtml has returned: first_paint is only what comes after it, and the
        // time of the import is not counted twice.
        start = Clock::now();
        window.wait_for_paint_after(before);
        times.first_paint.push_back(ms_since(start));
        times.stage_layout.push_back(window.time_full_layout());
    }
    {  // the floor
        ShownWindow window;
        const int before = window.paints();
        // Covers reading, cmark-gfm, the wrapper, the UTF-16 conversion, setHtml and the paint in
        // one figure. The stylesheet was read beforehand and is not part of it.
        const auto start = Clock::now();
        const QByteArray text = read_or_fail(path);
        window->viewer->setHtml(to_qstring(floor_page(view_of(text), css)));
        window.wait_for_paint_after(before);
        times.floor.push_back(ms_since(start));
        times.floor_layout.push_back(window.time_full_layout());
    }
    // Same span as the floor, from the read to the first paint, so the two can be set side by
    // side.
    if (with_set_markdown) {  // Qt's own Markdown reader
        ShownWindow window;
        const int before = window.paints();
        const auto start = Clock::now();
        const QByteArray text = read_or_fail(path);
        window->viewer->setMarkdown(QString::fromUtf8(text));
        window.wait_for_paint_after(before);
        times.set_markdown.push_back(ms_since(start));
        times.set_markdown_layout.push_back(window.time_full_layout());
    }
}

// Child side of the fresh-process figures: one document opened in a new process, which pays
// for everything a first open pays (fonts, language definitions, growing the heap).
// With `floor`, the floor's page instead of ours: what Qt's import alone costs.
int report_fresh_process_child(const QString& path, bool floor) {
    // The window is shown before the clock starts, so process start and the welcome page are left
    // out of the time but are included in the first memory figure.
    ShownWindow window;
    const double before_open = bench::peak_rss_mb();
    const auto start = Clock::now();
    if (floor) {
        const int before = window.paints();
        const QByteArray text = read_or_fail(path);
        window->viewer->setHtml(to_qstring(floor_page(view_of(text), stylesheet())));
        window.wait_for_paint_after(before);
    } else {
        window->load_file(path);
        // The count is read after load_file, as in measure_once, so this too waits for a paint of
        // the whole page.
        window.wait_for_paint_after(window.paints());
    }
    const double to_paint = ms_since(start);
    const double at_paint = bench::peak_rss_mb();
    (void)window.time_full_layout();
    const double after_layout = bench::peak_rss_mb();
    // The parent splits this line at single spaces and reads it by position: "812.4 95.0 310.2
    // 402.7" means 812.4 ms to the paint, then 95.0, 310.2 and 402.7 MB. A change in order or
    // number of figures must be made in open_in_fresh_process as well.
    std::printf("%.1f %.1f %.1f %.1f\n", to_paint, before_open, at_paint, after_layout);
    return 0;
}

// The time is in ms and the three memory figures are in MB, in the order in which the child prints
// them.
struct FreshProcess {
    double load_to_paint = 0, rss_before = 0, rss_at_paint = 0, rss_after_layout = 0;
};

FreshProcess open_in_fresh_process(const QString& path, bool floor = false) {
    QProcess child;
    // The child's errors go straight to the parent's stderr, which keeps them out of the text
    // parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable, so parent and child are the same build. The child inherits the
    // environment main has set, including the platform and the store.
    child.start(QCoreApplication::applicationFilePath(),
                {floor ? QStringLiteral("--fresh-floor") : QStringLiteral("--fresh"), path});
    // waitForFinished gives false when the child did not start or is still running after 600,000
    // ms, that is ten minutes; the exit code catches a child that ended through fail().
    if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
        fail(QStringLiteral("--fresh child failed"));
    }
    // trimmed() takes off the newline, so a good line splits into exactly four strings.
    const QStringList figures =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
    if (figures.size() != 4) fail(QStringLiteral("--fresh child printed no figures"));
    return {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble(),
            figures[3].toDouble()};
}

// The medians that main needs again for the closing table, since the samples themselves are gone
// once report_document returns.
struct SizeSummary {
    QString name;
    bool highlighted = false;
    double first_screen = 0, load_file = 0, load_to_paint = 0, floor = 0, set_markdown = 0;
    double render = 0, cmark = 0;
};

SizeSummary report_document(const QString& name, const QString& path, const QString& plain_path,
                            int runs, int qt_runs, const std::string& css) {
    OpenTimes times;
    // Qt's reader takes part in the first qt_runs runs only. With 5 runs and a qt_runs of 3, runs
    // 0, 1 and 2 include it and its median rests on 3 samples; a qt_runs above runs has no further
    // effect.
    for (int run = 0; run < runs; ++run) measure_once(path, plain_path, css, run < qt_runs, times);

    const bool highlighted = plain_path != path;
    const double render = median(times.render);
    const double cmark = median(times.cmark);
    const double ours = median(times.load_to_paint);
    const double first_screen = median(times.first_screen);
    const double load_file = median(times.load_file);
    const double floor = median(times.floor);
    const double set_markdown = median(times.set_markdown);
    std::printf("\n%s (%lld bytes, %s), median of %d runs, ms\n", qPrintable(name),
                static_cast<long long>(QFileInfo(path).size()),
                highlighted ? "fence languages kept" : "fence languages removed", runs);
    std::printf("  %-44s %9.1f\n", "read", median(times.read));
    if (highlighted) {
        // Highlighting is not timed directly but estimated as a difference of two medians: a
        // render of 120 ms and a convert of 80 ms give about 40 ms.
        const double convert = median(times.convert);
        std::printf("  %-44s %9.1f   (convert ~%.1f, highlight ~%.1f)\n", "render_markdown", render,
                    convert, render - convert);
    } else {
        std::printf("  %-44s %9.1f   (no highlighting)\n", "render_markdown", render);
    }
    std::printf("  %-44s %9.1f   (render_markdown / cmark-gfm %.2f)\n",
                "cmark-gfm parse + HTML, same extensions", cmark, render / cmark);
    std::printf("  %-44s %9.1f\n", "UTF-8 -> QString", median(times.to_utf16));
    std::printf("  %-44s %9.1f\n", "setHtml", median(times.set_html));
    std::printf("  %-44s %9.1f\n", "first paint after setHtml", median(times.first_paint));
    std::printf("  %-44s %9.1f\n", "full layout after first paint", median(times.stage_layout));
    std::printf("  %-44s %9.1f   (first screen / floor %.2f)\n",
                "ours: load_file -> first paint of the document", first_screen,
                first_screen / median(times.floor));
    std::printf("  %-44s %9.1f   (load_file / floor %.2f)\n", "load_file (whole call)", load_file,
                load_file / median(times.floor));
    std::printf("  %-44s %9.1f   (then full layout %.1f)\n",
                "ours: load_file -> paint of the whole page", ours, median(times.full_layout));
    // One child, started once, so this figure is a single reading and not a median like the lines
    // around it.
    std::printf("  %-44s %9.1f\n", "ours, first open in a fresh process",
                open_in_fresh_process(path).load_to_paint);
    std::printf("  %-44s %9.1f   (then full layout %.1f)\n", "floor: read+cmark+setHtml+paint",
                floor, median(times.floor_layout));
    // Without a sample there is nothing to show, so both setMarkdown lines are left out when no
    // run included it.
    if (!times.set_markdown.empty()) {
        std::printf("  %-44s %9.1f   (then full layout %.1f; %zu runs)\n",
                    "Qt: read+setMarkdown+paint", set_markdown, median(times.set_markdown_layout),
                    times.set_markdown.size());
    }
    std::printf("  %-44s %9.2f\n", "ours / floor", ours / floor);
    if (!times.set_markdown.empty()) {
        std::printf("  %-44s %9.2f\n", "ours / setMarkdown", ours / set_markdown);
    }
    // Shows each document's block as soon as it is done, even when stdout is a pipe or a file and
    // so is buffered in large pieces.
    std::fflush(stdout);
    // Filled by position, in the order SizeSummary declares its fields. Most are doubles, so the
    // compiler would not notice two that were swapped.
    return {name, highlighted, first_screen, load_file, ours, floor, set_markdown, render, cmark};
}

void report_find(const QString& path) {
    ShownWindow window;
    window->load_file(path);
    window.wait_for_paint_after(window.paints());
    (void)window.time_full_layout();  // as after the viewer's idle layout
    window->find_bar->open_bar();

    // Puts the needle into the find bar and gives the median time of count calls to find_next,
    // which follow one another through the same page.
    const auto steps = [&](const QString& needle, int count) {
        {
            // Keeps the input's signals from reaching listeners while the text is set, so no
            // search started by typing runs ahead of the timed steps. The inner scope lifts the
            // block again before the first step.
            const QSignalBlocker blocker(window->find_bar->input);
            window->find_bar->input->setText(needle);
        }
        std::vector<double> times;
        for (int step = 0; step < count; ++step) {
            const auto start = Clock::now();
            window->find_bar->find_next();
            times.push_back(ms_since(start));
            // Handles the events a step leaves behind, such as repaints, after its time has been
            // taken, so they count neither for this step nor for the next.
            QCoreApplication::processEvents();
        }
        return median(times);
    };
    const double common = steps(QStringLiteral("the"), 300);
    // Each of these steps searches in vain and costs much more than a step to a near match, hence
    // 30 of them rather than 300.
    const double absent = steps(QStringLiteral("qqzx absent"), 30);
    std::printf("\nfind on %s, median ms\n", qPrintable(QFileInfo(path).fileName()));
    std::printf("  %-44s %9.3f\n", "find_next step, \"the\"", common);
    std::printf("  %-44s %9.3f\n", "find_next, no match (search + wrap)", absent);
    std::fflush(stdout);
}

// Opens the small document in three situations: in a new window, after the large page has been
// fully laid out, and right after the large page's paint. The differences show what the large page
// costs the next open.
void report_switch(const QString& large, const QString& small, int runs) {
    std::vector<double> fresh, after_large, after_large_tail, unlaid, unlaid_tail;
    const auto open_small = [&](ShownWindow& window, std::vector<double>& to_paint,
                                std::vector<double>& tail) {
        const auto start = Clock::now();
        window->load_file(small);
        window.wait_for_paint_after(window.paints());
        to_paint.push_back(ms_since(start));
        // Work the window left for the event loop (deferred deletes, layout steps).
        const auto tail_start = Clock::now();
        // Deferred deletes are sent explicitly because processEvents() does not deliver them when
        // no event loop is running, as here; the null receiver means all objects. Freeing the old
        // page therefore shows in the tail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        tail.push_back(ms_since(tail_start));
    };
    for (int run = 0; run < runs; ++run) {
        // Takes the tail of the fresh-window case, which is not reported.
        std::vector<double> unused;
        {
            ShownWindow window;
            open_small(window, fresh, unused);
        }
        {
            ShownWindow window;
            window->load_file(large);
            window.wait_for_paint_after(window.paints());
            (void)window.time_full_layout();
            // After the full layout the remaining events are worked off as well, so this case
            // measures the switch from a large page at rest.
            ShownWindow::settle();
            open_small(window, after_large, after_large_tail);
        }
        {
            ShownWindow window;
            window->load_file(large);
            window.wait_for_paint_after(window.paints());
            // No layout and no settling in between: whatever the large page still has to do meets
            // the small one's opening.
            open_small(window, unlaid, unlaid_tail);
        }
    }
    std::printf("\nswitching: open %s -> first paint, median ms\n",
                qPrintable(QFileInfo(small).fileName()));
    std::printf("  %-44s %9.1f\n", "in a fresh window", median(fresh));
    std::printf("  %-44s %9.1f   (then %.1f of left-over work)\n",
                "after the large page, fully laid out", median(after_large),
                median(after_large_tail));
    std::printf("  %-44s %9.1f   (then %.1f of left-over work)\n",
                "after the large page, just painted", median(unlaid), median(unlaid_tail));
    std::fflush(stdout);
}

// Each of the two pages gets its own child, because a peak never falls again: in one process the
// second page would start from the first one's peak.
void report_rss(const QString& path) {
    const FreshProcess fresh = open_in_fresh_process(path);
    std::printf("\npeak RSS opening %s in a fresh process, MB\n",
                qPrintable(QFileInfo(path).fileName()));
    std::printf("  %-44s %9.1f\n", "window shown, welcome page", fresh.rss_before);
    std::printf("  %-44s %9.1f\n", "after load_file -> first paint", fresh.rss_at_paint);
    std::printf("  %-44s %9.1f\n", "after the full layout", fresh.rss_after_layout);
    const FreshProcess floor = open_in_fresh_process(path, true);
    std::printf("  %-44s %9.1f   (then full layout %.1f)\n", "floor: after setHtml -> first paint",
                floor.rss_at_paint, floor.rss_after_layout);
    std::fflush(stdout);
}

// The offscreen platform warns about things a real screen would do; keep the report readable.
void drop_platform_chatter(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    // Only these two messages are dropped. All others are formatted and printed here, since an
    // installed handler replaces Qt's own output.
    if (message.contains(QLatin1String("propagateSizeHints")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Installed before QApplication exists, so messages from its start-up pass through the filter
    // too.
    qInstallMessageHandler(drop_platform_chatter);
    // Has to be set before QApplication is built, which is when the platform is chosen. A value
    // from the user's environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window records every opened file in its store; keep that away from the user's own.
    QTemporaryDir store;
    // In a child the variable is already set by the parent, so the child leaves LOCALAPPDATA as
    // inherited. A user who sets it beforehand likewise keeps their own LOCALAPPDATA.
    if (qEnvironmentVariableIsEmpty("FOLVANE_BENCH_KEEP_STORE")) {
        qputenv("LOCALAPPDATA", store.path().toUtf8());
        qputenv("FOLVANE_BENCH_KEEP_STORE", "1");  // children share the parent's store
    }
    QApplication app(argc, argv);

    QString corpus_dir = QStringLiteral(FOLVANE_BENCH_CORPUS_DIR);
    QString only;
    // Zero stands for each document's own default. qt_runs needs -1 for that, because 0 is a real
    // choice there: no setMarkdown at all.
    int runs = 0;
    int qt_runs = -1;
    // Read after QApplication is built, which has by then taken out the options meant for Qt
    // itself.
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An option in last place without its value matches no branch and ends in the usage text
        // with status 2.
        const bool has_value = i + 1 < args.size();
        // Returns at once, so a child measures one document and does not need the corpus.
        if (arg == QLatin1String("--fresh") && has_value) {
            return report_fresh_process_child(args.at(++i), false);
        }
        if (arg == QLatin1String("--fresh-floor") && has_value) {
            return report_fresh_process_child(args.at(++i), true);
        }
        if (arg == QLatin1String("--corpus") && has_value) {
            corpus_dir = args.at(++i);
        } else if (arg == QLatin1String("--runs") && has_value) {
            runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--qt-runs") && has_value) {
            qt_runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--only") && has_value) {
            only = args.at(++i);
        } else {
            std::fprintf(
                stderr,
                "usage: bench_open [--corpus DIR] [--runs N] [--qt-runs N] [--only NAME]\n");
            return 2;
        }
    }

    const QDir corpus(corpus_dir);
    // Checks a file when it is asked for, so with --only the files of skipped measurements may be
    // absent.
    const auto corpus_file = [&](const QString& name) {
        const QString path = corpus.filePath(name + QStringLiteral(".md"));
        if (!QFileInfo(path).isFile())
            fail(path + QStringLiteral(" is missing: run bench/make_corpus"));
        return path;
    };
    const std::string css = stylesheet();

    struct Size {
        const char* name;
        int default_runs;
        int default_qt_runs;
    };
    std::vector<SizeSummary> summaries;
    // The larger the document, the fewer the runs: real-10m gets 3 by default, and setMarkdown
    // takes part in 1 of them.
    for (const Size size :
         {Size{"real-100k", 7, 7}, Size{"real-1m", 5, 3}, Size{"real-10m", 3, 1}}) {
        const QString name = QString::fromLatin1(size.name);
        // Matches any part of the name: "1m" picks real-1m alone, while "10" picks both real-100k
        // and real-10m.
        if (!only.isEmpty() && !name.contains(only)) continue;
        const QString path = corpus_file(name);
        const QString plain = corpus_file(name + QStringLiteral("-nolang"));
        const int count = runs > 0 ? runs : size.default_runs;
        const int qt_count = qt_runs >= 0 ? qt_runs : size.default_qt_runs;
        summaries.push_back(report_document(name, path, plain, count, qt_count, css));
        // The plain file is passed as both paths, which marks the document as having no
        // highlighting and skips the convert stage.
        summaries.push_back(
            report_document(name + QStringLiteral("-nolang"), plain, plain, count, qt_count, css));
    }

    if (only.isEmpty() || QStringLiteral("real-1m").contains(only)) {
        report_find(corpus_file(QStringLiteral("real-1m")));
    }
    if (only.isEmpty() || QStringLiteral("real-10m").contains(only)) {
        // The small document here is real-100k, which is needed even when --only has named just
        // the large one.
        report_switch(corpus_file(QStringLiteral("real-10m")),
                      corpus_file(QStringLiteral("real-100k")), runs > 0 ? runs : 3);
        report_rss(corpus_file(QStringLiteral("real-10m")));
    }

    std::printf(
        "\nsummary, medians in ms (first = load_file -> first paint of the document, "
        "whole = load_file -> paint of the whole page)\n");
    std::printf("  %-18s %8s %8s %8s %8s %8s %8s %8s %8s %12s %12s %18s\n", "document", "first",
                "f/floor", "load", "l/floor", "render", "r/cmark", "whole", "floor", "setMarkdown",
                "whole/floor", "whole/setMarkdown");
    for (const SizeSummary& summary : summaries) {
        std::printf("  %-18s %8.1f %8.2f %8.1f %8.2f %8.1f %8.2f %8.1f %8.1f",
                    qPrintable(summary.name), summary.first_screen,
                    summary.first_screen / summary.floor, summary.load_file,
                    summary.load_file / summary.floor, summary.render,
                    summary.render / summary.cmark, summary.load_to_paint, summary.floor);
        // A document without a setMarkdown time above zero gets dashes in both columns, which also
        // avoids dividing by zero.
        if (summary.set_markdown > 0) {
            std::printf(" %12.1f %12.2f %18.2f\n", summary.set_markdown,
                        summary.load_to_paint / summary.floor,
                        summary.load_to_paint / summary.set_markdown);
        } else {
            std::printf(" %12s %12.2f %18s\n", "-", summary.load_to_paint / summary.floor, "-");
        }
    }
    return 0;
}
