// leafbench: measurements of the viewer core on real documents; scripts/bench.sh runs them beside
// Poppler's own tools and prints the comparison. Every command prints "key=value" lines.

#include "allocator.h"
#include "benchutil.h"
#include "workerpools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

enum class AppKind
{
    Core,
    Gui,
    Widgets
};

struct CommandEntry
{
    const char* name;
    AppKind appKind;
    bench::Command run;
};

// Each command makes only the application object its measured path needs, so that the whole-process
// timings carry no start-up the viewer would not pay for that work.
const CommandEntry kCommands[] = {
    {"render", AppKind::Gui, bench::renderCommand},
    {"search", AppKind::Core, bench::searchCommand},
    {"first-result", AppKind::Core, bench::firstResultCommand},
    {"agree", AppKind::Core, bench::agreeCommand},
    {"cancel", AppKind::Core, bench::cancelCommand},
    {"open", AppKind::Widgets, bench::openCommand},
    {"session", AppKind::Widgets, bench::viewSessionCommand},
    {"steps", AppKind::Widgets, bench::stepsCommand},
    {"log", AppKind::Core, bench::logCommand},
    {"typing", AppKind::Widgets, bench::typingCommand},
    {"save", AppKind::Widgets, bench::saveCommand},
    {"textorder", AppKind::Core, bench::textOrderCommand},
    {"burst-cancel", AppKind::Core, bench::burstCancelCommand},
    {"takeover", AppKind::Widgets, bench::takeOverCommand},
};

int usage()
{
    std::fprintf(stderr, "usage: leafbench COMMAND ARGUMENTS...\ncommands:");
    for (const CommandEntry& entry : kCommands) {
        std::fprintf(stderr, " %s", entry.name);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    const CommandEntry* command = nullptr;
    for (const CommandEntry& entry : kCommands) {
        if (std::strcmp(entry.name, argv[1]) == 0) {
            command = &entry;
        }
    }
    if (command == nullptr) {
        return usage();
    }

    // As the program itself starts.
    Allocator::setUp();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QCoreApplication> app;
    switch (command->appKind) {
    case AppKind::Core:
        app = std::make_unique<QCoreApplication>(argc, argv);
        break;
    case AppKind::Gui:
        app = std::make_unique<QGuiApplication>(argc, argv);
        break;
    case AppKind::Widgets:
        app = std::make_unique<QApplication>(argc, argv);
        break;
    }

    // For analysis only: the viewer itself always uses the pool's default size.
    const int poolThreads = qEnvironmentVariableIntValue("LEAF_BENCH_POOL_THREADS");
    if (poolThreads > 0) {
        vellum::WorkerPools::foreground()->setMaxThreadCount(poolThreads);
        vellum::WorkerPools::background()->setMaxThreadCount(poolThreads);
    }

    QStringList arguments = QCoreApplication::arguments();
    arguments.remove(0, 2);
    return command->run(arguments);
}
