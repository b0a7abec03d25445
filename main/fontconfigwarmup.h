#ifndef FONTCONFIGWARMUP_H
#define FONTCONFIGWARMUP_H

#include <thread>

// Fontconfig's start (its configuration files and the caches of every font folder), which the window's
// first text would otherwise wait for, on a thread of its own while the application object and the
// start-up services are made. Fontconfig starts once per process and is safe to start on any thread.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();

    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Returns once fontconfig has started: call before the first widget lays out text. Two threads
    // starting it at once would each do the whole work.
    void wait();

private:
    std::thread m_thread;
};

#endif // FONTCONFIGWARMUP_H
