// Times every hostile shape from hostile_corpus.h through the road of a document:
// render_markdown, QTextBrowser::setHtml, the first paint of the shown viewer, and
// the full layout that scrolling to the end would force; plus the peak memory.
//
// Each case runs in a child process of this program so a super-linear case can be
// killed at a time cap and its memory never adds to another case's. A case that hits
// the cap is re-run at half the count until it finishes within the cap, once more at
// half of that, and its time at the asked count is extrapolated from the growth
// between those two runs (marked "~").
//
//   bench_hostile [--filter SUBSTRING] [--cap-seconds S] [--sizes reported,1mb]
//   bench_hostile --case NAME --count N      (one case; what the parent runs)
//
// The page's stylesheet matters to Qt's cost; it is found as the viewer finds it
// (FOLVANE_ASSETS_DIR overrides), so pin it when comparing two builds.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "hostile_corpus.h"
#include "renderer.h"

namespace {

namespace corpus = folvane::hostile_corpus;

constexpr size_t ONE_MB = 1'000'000;
// What a document of up to 1 MB may cost before its first paint.
constexpr double FIRST_PAINT_BUDGET_MS = 2000.0;
constexpr double MEMORY_BUDGET_BASE_MB = 200.0;
constexpr double MEMORY_BUDGET_PER_INPUT_BYTE = 20.0;

// The phases in the order the child reports them.
constexpr const char* PHASES[] = {"render", "set_html", "paint", "layout_all"};

double peak_rss_mb() {
#if defined(_WIN32)
    return -1.0;  // not measured on Windows
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
#endif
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
    const std::string markdown = shape.make(count);
    std::printf("input_bytes %zu\n", markdown.size());
    std::fflush(stdout);

    QApplication app(argc, argv);
    QTextBrowser viewer;
    viewer.resize(1000, 700);
    viewer.show();
    QCoreApplication::processEvents();

    using Clock = std::chrono::steady_clock;
    auto report = [](const char* phase, Clock::time_point start) {
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        std::printf("%s %.1f\n", phase, elapsed.count());
        std::fflush(stdout);
    };

    auto start = Clock::now();
    const folvane::renderer::RenderResult result = folvane::renderer::render_markdown(markdown);
    report("render", start);
    std::printf("html_bytes %zu\n", result.html.size());

    const QString html = QString::fromStdString(result.html);
    start = Clock::now();
    viewer.setHtml(html);
    report("set_html", start);

    start = Clock::now();
    viewer.viewport()->repaint();
    report("paint", start);

    start = Clock::now();
    const QSizeF size = viewer.document()->documentLayout()->documentSize();
    viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum());
    viewer.viewport()->repaint();
    report("layout_all", start);

    std::printf("document_height %.0f\npeak_rss_mb %.1f\n", size.height(), peak_rss_mb());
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
void measure_and_print(const QString& program, const corpus::Shape& shape, size_t count,
                       int cap_ms) {
    const Measurement direct = run_child(program, shape, count, cap_ms);
    const double input_bytes = value_or(direct, "input_bytes", 0.0);
    std::vector<Measurement> smaller;
    if (!direct.finished) {
        for (size_t n = count / 2; n >= 1 && smaller.size() < 2; n /= 2) {
            Measurement m = run_child(program, shape, n, cap_ms);
            if (m.finished || !smaller.empty()) smaller.push_back(std::move(m));
        }
    }

    std::printf("| %-28.*s | %8zu | %7.0f |", static_cast<int>(shape.name.size()),
                shape.name.data(), count, input_bytes / 1000.0);
    double to_first_paint = 0.0;
    bool first_paint_estimated = false;
    bool first_paint_known = true;
    for (const char* phase : PHASES) {
        std::optional<double> ms;
        bool estimated = false;
        if (direct.values.contains(phase)) {
            ms = direct.values.at(phase);
        } else if (smaller.size() == 2 && smaller[0].values.contains(phase) &&
                   smaller[1].values.contains(phase)) {
            // smaller[0] is the larger of the two finished counts.
            const double t_large = std::max(smaller[0].values.at(phase), 0.1);
            const double t_small = std::max(smaller[1].values.at(phase), 0.1);
            const double exponent =
                std::log(t_large / t_small) / std::log(static_cast<double>(smaller[0].count) /
                                                       static_cast<double>(smaller[1].count));
            ms = t_large *
                 std::pow(static_cast<double>(count) / static_cast<double>(smaller[0].count),
                          std::max(exponent, 1.0));
            estimated = true;
        }
        if (std::string_view(phase) != "layout_all") {
            if (ms) {
                to_first_paint += *ms;
                first_paint_estimated = first_paint_estimated || estimated;
            } else {
                first_paint_known = false;
            }
        }
        std::printf(" %9s |", format_ms(ms, estimated).c_str());
    }
    const std::optional<double> first_paint =
        first_paint_known ? std::optional<double>(to_first_paint) : std::nullopt;
    std::printf(" %9s |", format_ms(first_paint, first_paint_estimated).c_str());

    const double rss = value_or(direct, "peak_rss_mb", -1.0);
    const double memory_budget =
        MEMORY_BUDGET_BASE_MB + MEMORY_BUDGET_PER_INPUT_BYTE * input_bytes / 1e6;
    if (rss >= 0.0) {
        std::printf(" %7.0f |", rss);
    } else {
        std::printf(" %7s |", "-");
    }
    const bool within = direct.finished && first_paint && *first_paint <= FIRST_PAINT_BUDGET_MS &&
                        (rss < 0.0 || rss <= memory_budget);
    std::printf(" %s", within ? "ok" : "OVER");
    if (!smaller.empty()) {
        std::printf(" (capped; measured at");
        for (const Measurement& m : smaller) {
            std::printf(" %zu: %s ms%s", m.count,
                        format_ms(m.values.contains("set_html")
                                      ? std::optional<double>(value_or(m, "render", 0) +
                                                              value_or(m, "set_html", 0) +
                                                              value_or(m, "paint", 0))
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
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--filter") {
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
        "Times in ms (\"~\": extrapolated after hitting the %d s cap). first paint = "
        "render + set_html + paint; budget %.0f ms, peak RSS within 20 x input + 200 MB.\n\n",
        cap_ms / 1000, FIRST_PAINT_BUDGET_MS);
    std::printf("| %-28s | %8s | %7s | %9s | %9s | %9s | %9s | %9s | %7s | budget\n", "shape",
                "count", "in KB", "render", "set_html", "paint", "layout_all", "1st paint",
                "RSS MB");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|---\n", std::string(30, '-').c_str(),
                std::string(10, '-').c_str(), std::string(9, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(9, '-').c_str());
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
        for (const size_t count : counts) measure_and_print(program, shape, count, cap_ms);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
