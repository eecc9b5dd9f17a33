// Times every hostile shape from hostile_corpus.h through the road of a document:
// render_markdown alone, then the window's own open (MainWindow::load_file) to the
// first paint of the viewer, and on to the whole page laid out (what scrolling to the
// end forces); an open that restores an offset past the page's end; the longest turn of
// the event loop while the page settles after an open and while it is scrolled, taken
// to its end with Ctrl+End, searched, resized, reloaded live, and resized and zoomed at
// its end; plus the peak memory.
//
// Each case runs in a child process of this program so a super-linear case can be
// killed at a time cap and its memory never adds to another case's. A case that hits
// the cap is re-run at half the count until it finishes within the cap, once more at
// half of that, and its time at the asked count is extrapolated from the growth
// between those two runs (marked "~").
//
//   bench_hostile [--filter SUBSTRING] [--cap-seconds S] [--sizes reported,1mb,full]
//                 [--no-estimate]           (a capped case is reported as cut, not re-run)
//   bench_hostile --case NAME --count N      (one case; what the parent runs)
//
// "full" is the largest document the viewer accepts. The page's stylesheet matters to
// Qt's cost; it is found as the viewer finds it (FOLVANE_ASSETS_DIR overrides), so pin
// it when comparing two builds.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_reader.h"
#include "first_paint.h"
#include "hostile_corpus.h"
#include "main_window.h"
#include "peak_memory.h"
#include "renderer.h"
#include "staged_relayout.h"

namespace {

namespace corpus = folvane::hostile_corpus;

constexpr size_t ONE_MB = 1'000'000;
// What a document of up to 1 MB may cost before its first paint, and its memory.
constexpr double FIRST_PAINT_BUDGET_MS = 2000.0;
constexpr double MEMORY_BUDGET_BASE_MB = 200.0;
constexpr double MEMORY_BUDGET_PER_INPUT_BYTE = 20.0;
// What any accepted document may cost: to the first paint, to the whole page laid
// out, and in memory.
constexpr double LARGE_FIRST_PAINT_BUDGET_MS = 10'000.0;
constexpr double LARGE_FULL_PAGE_BUDGET_MS = 10'000.0;
constexpr double LARGE_MEMORY_BUDGET_MB = 2'000.0;
// What any one turn of the event loop may take once load_file has returned.
constexpr double TURN_BUDGET_MS = 1'000.0;
// How long a live reload may take to reach the page.
constexpr int RELOAD_WAIT_MS = 60'000;

// The phases in the order the child reports them: render_markdown alone (after the
// open, so its memory isn't counted), the open to the first paint, the rest of the
// whole page's layout, and an open that restores an offset past the page's end (what
// reopening a document scrolled to its end costs: the whole page laid out at once).
constexpr const char* PHASES[] = {"render", "open_to_paint", "layout_all", "restore_end"};
// The longest turn of the event loop in each interaction after the open, in that order.
// The last two are taken at the page's end, after ctrl_end: a resize there and a zoom in and out.
constexpr const char* TURNS[] = {"settle",   "scroll", "find",       "resize",
                                 "ctrl_end", "reload", "resize_end", "zoom_end"};

// Times each top-level event delivery: one turn of the event loop is at most one of them,
// a nested processEvents counts in the delivery that runs it.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longest_ms_ = std::max(longest_ms_, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        --depth_;
        return handled;
    }

    // The longest turn since the last call.
    double take_longest_ms() { return std::exchange(longest_ms_, 0.0); }

private:
    int depth_ = 0;
    double longest_ms_ = 0.0;
};

// Runs the event loop for `ms`, so whatever the window left posted or timed is handled.
void run_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, for at most `max_ms`.
template <typename Done>
void run_loop_until(Done done, int max_ms) {
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() >= max_ms) loop.quit();
    });
    poll.start(5);
    loop.exec();
}

void post_key(QObject* receiver, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

// Ctrl+wheel over the page, one notch in (`notches` > 0) or out.
void post_zoom(QWidget* page, int notches) {
    const QPointF at(page->width() / 2.0, page->height() / 2.0);
    QCoreApplication::postEvent(
        page, new QWheelEvent(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false));
}

// Each interaction is posted, as a user's would reach the window, and the loop then runs
// until it has settled; the longest turn in it is reported.
void measure_turns(TimedApplication& app, folvane::MainWindow& window, const QString& path,
                   const std::string& markdown_sample) {
    auto report = [&](const char* name) {
        std::printf("turn_%s %.1f\n", name, app.take_longest_ms());
        std::fflush(stdout);
    };
    QWidget* const page = window.viewer;
    app.take_longest_ms();
    run_loop_for(1500);
    report("settle");

    post_key(page, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) post_key(page, Qt::Key_PageDown);
    QTimer::singleShot(0, window.viewer, [&window] {
        QScrollBar* bar = window.viewer->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    });
    run_loop_for(1000);
    report("scroll");

    // A word of the document, then one it doesn't hold, typed into the bar and stepped to.
    post_key(&window, Qt::Key_F, Qt::ControlModifier);
    for (const QString& term : {QString::fromStdString(markdown_sample), QStringLiteral("zqxj")}) {
        QTimer::singleShot(0, window.find_bar->input,
                           [&window, term] { window.find_bar->input->setText(term); });
        run_loop_for(500);
        post_key(window.find_bar->input, Qt::Key_Return);
        run_loop_for(500);
    }
    post_key(window.find_bar->input, Qt::Key_Escape);
    run_loop_for(500);
    report("find");

    QTimer::singleShot(0, &window, [&window] { window.resize(700, 600); });
    run_loop_for(1000);
    QTimer::singleShot(0, &window, [&window] { window.resize(1000, 700); });
    run_loop_for(1000);
    report("resize");

    // A read-only page scrolls to its end at End, and Ctrl+End where the viewer takes it.
    post_key(page, Qt::Key_End, Qt::ControlModifier);
    run_loop_for(500);
    post_key(page, Qt::Key_End);
    run_loop_for(1000);
    report("ctrl_end");  // and the reload below finds the page at its end
    const QScrollBar* bar = window.viewer->verticalScrollBar();
    std::printf("ctrl_end_reached %d\n", bar->value() == bar->maximum() ? 1 : 0);

    // At the end the whole page lies above the reader's place. Each pair ends at the width
    // and text size before it, so the reload below meets the page as it was; the waits let a
    // relayout spread over several turns finish.
    QTimer::singleShot(0, &window, [&window] { window.resize(700, 600); });
    run_loop_for(3000);
    QTimer::singleShot(0, &window, [&window] { window.resize(1000, 700); });
    run_loop_for(3000);
    report("resize_end");
    post_zoom(window.viewer->viewport(), 1);
    run_loop_for(3000);
    post_zoom(window.viewer->viewport(), -1);
    run_loop_for(3000);
    report("zoom_end");
    std::printf("end_kept %d\n", bar->value() == bar->maximum() ? 1 : 0);

    // The same text written again, as an editor's save does.
    const QTextDocument* const before_reload = window.viewer->document();
    const int revision = before_reload->revision();
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        const QByteArray text = file.readAll();
        file.seek(0);
        file.write(text);
        file.close();
    }
    // A large page is read and imported over many turns before it is swapped in, and may be
    // laid out down to the place over more after it: the longest turn is taken over all of them.
    const auto reloaded = [&] {
        return window.viewer->document() != before_reload ||
               window.viewer->document()->revision() != revision;
    };
    QElapsedTimer waited;
    waited.start();
    run_loop_until(reloaded, RELOAD_WAIT_MS);
    run_loop_for(1000);
    run_loop_until([&] { return !folvane::StagedRelayout::of(*window.viewer).busy(); },
                   std::max(0, RELOAD_WAIT_MS - static_cast<int>(waited.elapsed())));
    report("reload");
    std::printf("reloaded %d\n", reloaded() ? 1 : 0);
}

const corpus::Shape* find_shape(std::string_view name) {
    for (const corpus::Shape& shape : corpus::shapes()) {
        if (shape.name == name) return &shape;
    }
    return nullptr;
}

// Child: one case, one line per finished phase so the parent keeps what was
// measured before a kill.
int run_case(int argc, char* argv[], const corpus::Shape& shape, size_t count) {
    TimedApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.md"));
    std::string sample;  // what the find bar looks for: a few letters of the document
    {
        const std::string markdown = shape.make(count);
        const auto letter = std::find_if(markdown.begin(), markdown.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
        });
        sample = letter != markdown.end() ? std::string(1, *letter) : markdown.substr(0, 1);
        std::printf("input_bytes %zu\n", markdown.size());
        std::fflush(stdout);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(markdown.data(), static_cast<qint64>(markdown.size())) !=
                static_cast<qint64>(markdown.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    folvane::MainWindow window;
    window.desktop.show_critical = [](const QString&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::exit(1);
    };
    auto* paints = new bench::PaintWatcher(window.viewer->viewport());
    window.resize(1000, 700);
    window.show();
    paints->wait_for_paint_after(0);

    using Clock = std::chrono::steady_clock;
    auto report = [](const char* phase, Clock::time_point start) {
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        std::printf("%s %.1f\n", phase, elapsed.count());
        std::fflush(stdout);
    };

    auto start = Clock::now();
    window.load_file(path);
    report("load_file", start);
    // The window paints itself (and a long document's first screen) before load_file returns;
    // the paint that counts is that of the whole page, after it.
    paints->wait_for_paint_after(paints->paints());
    report("open_to_paint", start);
    std::printf("rss_at_paint_mb %.1f\n", bench::peak_rss_mb());
    std::fflush(stdout);

    // Whatever the window left for the event loop belongs to the open too.
    start = Clock::now();
    QCoreApplication::processEvents();
    const QSizeF size = window.viewer->document()->documentLayout()->documentSize();
    window.viewer->verticalScrollBar()->setValue(window.viewer->verticalScrollBar()->maximum());
    window.viewer->viewport()->repaint();
    report("layout_all", start);
    std::printf("document_height %.0f\npeak_rss_mb %.1f\n", size.height(), bench::peak_rss_mb());
    std::fflush(stdout);

    // As at start-up, with no page to tear down first.
    window.viewer->clear();
    QCoreApplication::processEvents();
    start = Clock::now();
    window.load_file(path, std::numeric_limits<double>::max());
    paints->wait_for_paint_after(paints->paints());
    report("restore_end", start);
    std::printf("peak_rss_mb %.1f\n", bench::peak_rss_mb());
    std::fflush(stdout);

    // Turns are measured from a fresh open, whose page is not yet laid out to its end.
    window.viewer->clear();
    QCoreApplication::processEvents();
    window.load_file(path);
    measure_turns(app, window, path, sample);
    std::printf("peak_rss_mb %.1f\n", bench::peak_rss_mb());
    std::fflush(stdout);

    const folvane::DocumentText text = folvane::read_document(path);
    if (!text.utf8) return 1;
    start = Clock::now();
    (void)folvane::renderer::render_markdown(
        std::string_view(text.utf8->constData(), static_cast<size_t>(text.utf8->size())));
    report("render", start);
    return 0;
}

struct Measurement {
    size_t count = 0;
    bool finished = false;
    std::map<std::string, double> values;  // phase or figure name -> value
};

Measurement run_child(const QString& program, const corpus::Shape& shape, size_t count,
                      int cap_ms) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        program,
        {"--case", QString::fromUtf8(shape.name.data(), static_cast<qsizetype>(shape.name.size())),
         "--count", QString::number(count)});
    Measurement measurement;
    measurement.count = count;
    if (!child.waitForStarted()) return measurement;
    measurement.finished = child.waitForFinished(cap_ms) &&
                           child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!measurement.finished) {
        child.kill();
        child.waitForFinished();
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2) measurement.values[fields[0].toStdString()] = fields[1].toDouble();
    }
    return measurement;
}

double value_or(const Measurement& m, const std::string& key, double fallback) {
    const auto it = m.values.find(key);
    return it == m.values.end() ? fallback : it->second;
}

std::string format_ms(std::optional<double> ms, bool estimated) {
    if (!ms) return "-";
    // Growth measured at small counts says little about a count a thousand times
    // the cap; exponential cases (nested tables) would print absurd figures.
    if (estimated && *ms > 1e6) return ">1000 s";
    char text[32];
    if (*ms >= 10'000.0) {
        std::snprintf(text, sizeof text, "%s%.0f s", estimated ? "~" : "", *ms / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%s%.0f", estimated ? "~" : "", *ms);
    }
    return text;
}

// One row of the report: the asked count measured directly, or extrapolated
// from two finished runs at smaller counts.
void measure_and_print(const QString& program, const corpus::Shape& shape, size_t count, int cap_ms,
                       bool estimate) {
    const Measurement direct = run_child(program, shape, count, cap_ms);
    const double input_bytes = value_or(direct, "input_bytes", 0.0);
    std::vector<Measurement> smaller;
    // Only a first paint the cap cut off is worth estimating; the rest is reported as cut.
    if (estimate && !direct.finished && !direct.values.contains("open_to_paint")) {
        for (size_t n = count / 2; n >= 1 && smaller.size() < 2; n /= 2) {
            Measurement m = run_child(program, shape, n, cap_ms);
            if (m.finished || !smaller.empty()) smaller.push_back(std::move(m));
        }
    }

    std::printf("| %-28.*s | %8zu | %7.0f |", static_cast<int>(shape.name.size()),
                shape.name.data(), count, input_bytes / 1000.0);
    std::map<std::string, std::optional<double>> ms;
    bool estimated_any = false;
    for (const char* phase : PHASES) {
        std::optional<double>& value = ms[phase];
        bool estimated = false;
        if (direct.values.contains(phase)) {
            value = direct.values.at(phase);
        } else if (smaller.size() == 2 && smaller[0].values.contains(phase) &&
                   smaller[1].values.contains(phase)) {
            // smaller[0] is the larger of the two finished counts.
            const double t_large = std::max(smaller[0].values.at(phase), 0.1);
            const double t_small = std::max(smaller[1].values.at(phase), 0.1);
            const double exponent =
                std::log(t_large / t_small) / std::log(static_cast<double>(smaller[0].count) /
                                                       static_cast<double>(smaller[1].count));
            value = t_large *
                    std::pow(static_cast<double>(count) / static_cast<double>(smaller[0].count),
                             std::max(exponent, 1.0));
            estimated = true;
        }
        estimated_any = estimated_any || (value && estimated);
        std::printf(" %9s |", format_ms(value, estimated).c_str());
    }
    const std::optional<double> first_paint = ms["open_to_paint"];
    const std::optional<double> full_page =
        first_paint && ms["layout_all"] ? std::optional<double>(*first_paint + *ms["layout_all"])
                                        : std::nullopt;
    std::printf(" %9s |", format_ms(full_page, estimated_any).c_str());

    std::printf(" %9s |", format_ms(direct.values.contains("load_file")
                                        ? std::optional<double>(direct.values.at("load_file"))
                                        : std::nullopt,
                                    false)
                              .c_str());
    double longest_turn = 0.0;
    for (const char* turn : TURNS) {
        const std::string key = std::string("turn_") + turn;
        if (direct.values.contains(key)) {
            longest_turn = std::max(longest_turn, direct.values.at(key));
            std::printf(" %8s |", format_ms(direct.values.at(key), false).c_str());
        } else {
            std::printf(" %8s |", "-");
        }
    }
    const double rss = value_or(direct, "peak_rss_mb", value_or(direct, "rss_at_paint_mb", -1.0));
    if (rss >= 0.0) {
        std::printf(" %7.0f |", rss);
    } else {
        std::printf(" %7s |", "-");
    }
    bool within = direct.finished && first_paint.has_value() &&
                  value_or(direct, "load_file", LARGE_FIRST_PAINT_BUDGET_MS + 1) <=
                      LARGE_FIRST_PAINT_BUDGET_MS &&
                  longest_turn < TURN_BUDGET_MS;
    if (input_bytes <= ONE_MB) {
        within = within && *first_paint <= FIRST_PAINT_BUDGET_MS &&
                 (rss < 0.0 ||
                  rss <= MEMORY_BUDGET_BASE_MB + MEMORY_BUDGET_PER_INPUT_BYTE * input_bytes / 1e6);
    } else {
        const std::optional<double> restore = ms["restore_end"];
        within = within && *first_paint <= LARGE_FIRST_PAINT_BUDGET_MS && full_page &&
                 *full_page <= LARGE_FULL_PAGE_BUDGET_MS && restore &&
                 *restore <= LARGE_FULL_PAGE_BUDGET_MS &&
                 (rss < 0.0 || rss <= LARGE_MEMORY_BUDGET_MB);
    }
    std::printf(" %s", within ? "ok" : "OVER");
    if (!smaller.empty()) {
        std::printf(" (capped; to the first paint at");
        for (const Measurement& m : smaller) {
            std::printf(" %zu: %s ms%s", m.count,
                        format_ms(m.values.contains("open_to_paint")
                                      ? std::optional<double>(m.values.at("open_to_paint"))
                                      : std::nullopt,
                                  false)
                            .c_str(),
                        m.finished ? "" : " (capped)");
        }
        std::printf(")");
    }
    std::printf("\n");
    std::fflush(stdout);
}

int run_all(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString filter;
    int cap_ms = 20'000;
    QStringList sizes = {"reported", "1mb"};
    bool estimate = true;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (args[i] == "--no-estimate") {
            estimate = false;
            --i;
        } else if (i + 1 == args.size()) {
            std::fprintf(stderr, "%s needs a value\n", qPrintable(args[i]));
            return 2;
        } else if (args[i] == "--filter") {
            filter = args[i + 1];
        } else if (args[i] == "--cap-seconds") {
            cap_ms = static_cast<int>(args[i + 1].toDouble() * 1000.0);
        } else if (args[i] == "--sizes") {
            sizes = args[i + 1].split(',');
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    std::printf(
        "Times in ms (\"~\": extrapolated after hitting the %d s cap). render = render_markdown "
        "alone; 1st paint = load_file to the viewer's first paint; full page = 1st paint + "
        "layout_all; restore = load_file with an offset past the end, to its paint; load = "
        "load_file alone; then the longest turn of the event loop as the page settles after an "
        "open, and while it is scrolled, searched, resized, taken to its end (Ctrl+End), "
        "reloaded live (at the page's end), and resized and zoomed at the page's end. Budget up to "
        "1 MB: 1st paint %.0f ms, peak RSS within "
        "20 x input + 200 "
        "MB; larger: 1st paint, full page and restore %.0f ms, peak RSS %.0f MB; any size: load "
        "%.0f ms, every turn under %.0f ms.\n\n",
        cap_ms / 1000, FIRST_PAINT_BUDGET_MS, LARGE_FULL_PAGE_BUDGET_MS, LARGE_MEMORY_BUDGET_MB,
        LARGE_FIRST_PAINT_BUDGET_MS, TURN_BUDGET_MS);
    std::printf("| %-28s | %8s | %7s | %9s | %9s | %9s | %9s | %9s | %9s |", "shape", "count",
                "in KB", "render", "1st paint", "layout_all", "restore", "full page", "load");
    for (const char* turn : TURNS) std::printf(" %8s |", turn);
    std::printf(" %7s | budget\n", "RSS MB");
    std::printf("|%s|%s|%s|", std::string(30, '-').c_str(), std::string(10, '-').c_str(),
                std::string(9, '-').c_str());
    for (int i = 0; i < 6; ++i) std::printf("%s|", std::string(11, '-').c_str());
    for (const char* turn : TURNS) {
        (void)turn;
        std::printf("%s|", std::string(10, '-').c_str());
    }
    std::printf("%s|---\n", std::string(9, '-').c_str());
    const QString program = QCoreApplication::applicationFilePath();
    for (const corpus::Shape& shape : corpus::shapes()) {
        if (!filter.isEmpty() &&
            !QString::fromUtf8(shape.name.data(), static_cast<qsizetype>(shape.name.size()))
                 .contains(filter)) {
            continue;
        }
        std::vector<size_t> counts;
        if (sizes.contains("reported") && shape.reported_count != 0) {
            counts.push_back(shape.reported_count);
        }
        if (sizes.contains("1mb")) {
            const size_t one_mb = corpus::count_for_size(shape, ONE_MB);
            if (counts.empty() || counts.back() != one_mb) counts.push_back(one_mb);
        }
        if (sizes.contains("full")) {
            const size_t full =
                corpus::count_for_size(shape, static_cast<size_t>(folvane::MAX_DOCUMENT_BYTES));
            if (counts.empty() || counts.back() != full) counts.push_back(full);
        }
        for (const size_t count : counts)
            measure_and_print(program, shape, count, cap_ms, estimate);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window records every opened file in its store; keep that away from the user's own.
    QTemporaryDir store;
    if (qEnvironmentVariableIsEmpty("FOLVANE_BENCH_KEEP_STORE")) {
        qputenv("LOCALAPPDATA", store.path().toUtf8());
        qputenv("FOLVANE_BENCH_KEEP_STORE", "1");  // children share the parent's store
    }
    if (argc == 5 && std::string_view(argv[1]) == "--case" &&
        std::string_view(argv[3]) == "--count") {
        const corpus::Shape* shape = find_shape(argv[2]);
        if (shape == nullptr) {
            std::fprintf(stderr, "unknown shape %s\n", argv[2]);
            return 2;
        }
        return run_case(argc, argv, *shape, std::stoul(argv[4]));
    }
    return run_all(argc, argv);
}
