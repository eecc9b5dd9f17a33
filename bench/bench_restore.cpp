// Reopening a long document at a stored place near its end, as start-up does for the last
// session: how long until the window paints that place, whether any paint before showed the
// document anywhere else (its top, say), and how long the whole open takes.
//
//   bench/make_corpus                       (once: writes bench/corpus/)
//   bench_restore [--runs N] [FILE]         (default: the corpus's 10 MB document)
//
// The place is learnt first, from the page laid out to its end: five screens above its end.
// Each run opens the document in a new window that shows the welcome page, as at start-up.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "first_paint.h"
#include "main_window.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "bench_restore: %s\n", qPrintable(message));
    std::exit(1);
}

// The offscreen platform warns about things a real screen would do; keep the report readable.
void drop_platform_chatter(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// A window as at start-up: shown, the welcome page painted, idle.
std::unique_ptr<folvane::MainWindow> shown_window(bench::PaintWatcher*& paints) {
    auto window = std::make_unique<folvane::MainWindow>();
    window->desktop.show_critical = [](const QString&, const QString& text) { fail(text); };
    window->resize(1200, 800);
    paints = new bench::PaintWatcher(window->viewer->viewport());
    window->show();
    paints->wait_for_paint_after(0);
    const auto start = Clock::now();
    while (ms_since(start) < 30.0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return window;
}

bool shows_welcome(const folvane::MainWindow& window) {
    return window.viewer->document()->firstBlock().text().startsWith(QLatin1String("Folvane"));
}

struct Run {
    double first_paint_at_place = -1;  // ms from load_file; -1 when none came
    double load_file = 0;
    double whole = 0;          // to the first paint after load_file returned
    int paints_elsewhere = 0;  // of the document, before the first one at the place
};

Run run_once(const QString& path, int place) {
    bench::PaintWatcher* paints = nullptr;
    const auto window = shown_window(paints);
    Run run;
    Clock::time_point start;
    paints->set_on_painted([&] {
        if (shows_welcome(*window) || run.first_paint_at_place >= 0) return;
        if (window->viewer->verticalScrollBar()->value() == place) {
            run.first_paint_at_place = ms_since(start);
        } else {
            ++run.paints_elsewhere;
        }
    });
    start = Clock::now();
    window->load_file(path, place);
    run.load_file = ms_since(start);
    paints->wait_for_paint_after(paints->paints());
    run.whole = ms_since(start);
    if (run.first_paint_at_place < 0 && window->viewer->verticalScrollBar()->value() == place)
        run.first_paint_at_place = run.whole;
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(drop_platform_chatter);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window records every opened file in its store; keep that away from the user's own.
    QTemporaryDir store;
    qputenv("LOCALAPPDATA", store.path().toUtf8());
    QApplication app(argc, argv);

    int runs = 3;
    QString path = QStringLiteral(FOLVANE_BENCH_CORPUS_DIR "/real-10m.md");
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args.at(++i).toInt());
        } else if (!args.at(i).startsWith(QLatin1Char('-'))) {
            path = args.at(i);
        } else {
            std::fprintf(stderr, "usage: bench_restore [--runs N] [FILE]\n");
            return 2;
        }
    }
    if (!QFileInfo(path).isFile())
        fail(path + QStringLiteral(" is missing: run bench/make_corpus"));

    int place = 0;
    {
        bench::PaintWatcher* paints = nullptr;
        const auto window = shown_window(paints);
        window->load_file(path);
        (void)window->viewer->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();
        const QScrollBar* bar = window->viewer->verticalScrollBar();
        place = std::max(0, bar->maximum() - 5 * window->viewer->viewport()->height());
        std::printf("%s: page %d px high, restored at %d\n", qPrintable(QFileInfo(path).fileName()),
                    bar->maximum() + window->viewer->viewport()->height(), place);
    }

    std::vector<double> first, load, whole;
    int elsewhere = 0;
    int missed = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = run_once(path, place);
        std::printf(
            "  run %d: first paint at the place %.1f ms, load_file %.1f ms, whole %.1f ms, "
            "paints elsewhere before it %d\n",
            i + 1, run.first_paint_at_place, run.load_file, run.whole, run.paints_elsewhere);
        if (run.first_paint_at_place < 0) {
            ++missed;
        } else {
            first.push_back(run.first_paint_at_place);
        }
        load.push_back(run.load_file);
        whole.push_back(run.whole);
        elsewhere += run.paints_elsewhere;
    }
    std::printf("medians over %d runs, ms\n", runs);
    std::printf("  %-52s %9.1f\n", "load_file -> first paint of the restored place", median(first));
    std::printf("  %-52s %9.1f\n", "load_file returned", median(load));
    std::printf("  %-52s %9.1f\n", "load_file -> paint after it returned (whole open)",
                median(whole));
    std::printf("  %-52s %9d\n", "paints of the document elsewhere first, all runs", elsewhere);
    std::printf("  %-52s %9d\n", "runs that never painted the place", missed);
    return elsewhere == 0 && missed == 0 ? 0 : 1;
}
