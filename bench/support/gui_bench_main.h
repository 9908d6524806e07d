#pragma once

// The main of a benchmark program that needs a GUI application: offscreen when there is no
// display. release runs after the benchmarks, while the application still exists (fixtures that
// hold widgets must go before it).

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace halvio::bench {

inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void()>& release = {}) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (release) release();
    return 0;
}

}  // namespace halvio::bench
