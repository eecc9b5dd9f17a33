// Whole-process start-up: from starting the program to the first paint of its viewer, for
// Folvane's own start-up (startup_folvane, the welcome page) and for a bare QMainWindow with a
// QTextBrowser (bare_window). Both programs end themselves at that paint; they are run in
// pairs, after a few warm-up runs, each pair in the other order from the last. The report
// gives both medians and the median of the pairs' ratios: a machine whose speed drifts from
// one second to the next moves both runs of a pair, so that ratio holds still where the
// ratio of the two medians does not.
//
//   bench_startup [--runs N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "timing.h"

namespace {

constexpr int WARM_UP_RUNS = 3;

using bench::median;

// Milliseconds from start to exit, or a negative value when the program failed.
double run_once(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Only the exit code matters; the offscreen platform's warnings would bury the report.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForFinished(30'000)) return -1.0;
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? elapsed : -1.0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int runs = 30;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--runs")) {
        runs = std::max(1, args.at(2).toInt());
    } else if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_startup [--runs N]\n");
        return 2;
    }

    // A store of its own, empty: start-up shows the welcome page and touches no real settings.
    // A cache folder of its own as well: the warm-up runs fill it, as a first start does.
    QTemporaryDir store;
    QTemporaryDir cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOCALAPPDATA"), store.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    const QDir here(QCoreApplication::applicationDirPath());
    const QString folvane = here.filePath(QStringLiteral("startup_folvane"));
    const QString bare = here.filePath(QStringLiteral("bare_window"));

    std::vector<double> folvane_times;
    std::vector<double> bare_times;
    std::vector<double> ratios;
    for (int run = 0; run < WARM_UP_RUNS + runs; ++run) {
        double folvane_ms = 0.0;
        double bare_ms = 0.0;
        if (run % 2 == 0) {
            folvane_ms = run_once(folvane, environment);
            bare_ms = run_once(bare, environment);
        } else {
            bare_ms = run_once(bare, environment);
            folvane_ms = run_once(folvane, environment);
        }
        if (folvane_ms < 0 || bare_ms < 0) {
            std::fprintf(stderr, "bench_startup: a start-up program failed\n");
            return 1;
        }
        if (run < WARM_UP_RUNS) continue;
        folvane_times.push_back(folvane_ms);
        bare_times.push_back(bare_ms);
        ratios.push_back(folvane_ms / bare_ms);
    }
    const double folvane_median = median(folvane_times);
    const double bare_median = median(bare_times);
    std::sort(ratios.begin(), ratios.end());
    std::printf("start-up to first paint, whole process, median of %d runs, ms\n", runs);
    std::printf("  %-36s %9.1f\n", "Folvane (welcome page)", folvane_median);
    std::printf("  %-36s %9.1f\n", "bare QMainWindow + QTextBrowser", bare_median);
    std::printf("  %-36s %9.2f\n", "Folvane / bare, of the medians", folvane_median / bare_median);
    std::printf("  %-36s %9.2f   (quartiles %.2f, %.2f)\n", "Folvane / bare, median of pairs",
                median(ratios), ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4]);
    return 0;
}
