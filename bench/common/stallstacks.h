#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Samples the main thread's stack while its event loop stalls: a watching thread signals the
// main thread when the loop has not turned for the threshold, and the signal's handler records
// the stack. A thread blocked in the kernel takes the signal when its call returns, so the
// sample still names the call that blocked. Construct it on the main thread.
class StallStacks
{
public:
    explicit StallStacks(int thresholdMs)
        : m_thresholdMs(thresholdMs)
        , m_mainThread(pthread_self())
    {
        void *warmUp[4];
        backtrace(warmUp, 4); // loads the unwinder outside the handler
        struct sigaction action = {};
        action.sa_handler = &StallStacks::onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SAMPLE_SIGNAL, &action, nullptr);

        m_clock.start();
        m_beat = 0;
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_beat = m_clock.elapsed(); });
        m_timer.start(BEAT_MS);
        m_watcher = std::thread([this] { watch(); });
    }

    ~StallStacks() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_watcher.joinable())
            m_watcher.join();
        m_timer.stop();
    }

    // Stops sampling and prints the sampled stacks, the most frequent first.
    void print(int maxStacks = 12)
    {
        stop();
        QHash<QByteArray, Stack> stacks;
        for (const Sample &sample : m_samples) {
            QByteArray key(reinterpret_cast<const char *>(sample.frames),
                           int(sample.depth * sizeof(void *)));
            Stack &stack = stacks[key];
            stack.frames.assign(sample.frames, sample.frames + sample.depth);
            ++stack.samples;
            stack.longestAge = std::max(stack.longestAge, sample.ageMs);
        }
        QList<Stack> sorted = stacks.values();
        std::sort(sorted.begin(), sorted.end(),
                  [](const Stack &a, const Stack &b) { return a.samples > b.samples; });
        std::printf("main-thread stacks sampled in stalls over %d ms: %lld samples, %lld distinct\n",
                    m_thresholdMs, static_cast<long long>(m_samples.size()),
                    static_cast<long long>(sorted.size()));
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), maxStacks); ++i) {
            const Stack &stack = sorted.at(i);
            std::printf("-- %d samples, in a stall of up to %lld ms:\n", stack.samples,
                        static_cast<long long>(stack.longestAge));
            for (const QString &frame : symbolize(stack.frames))
                std::printf("     %s\n", qPrintable(frame));
        }
        std::fflush(stdout);
    }

private:
    static constexpr int SAMPLE_SIGNAL = SIGUSR2;
    static constexpr int BEAT_MS = 5;
    static constexpr int SAMPLE_INTERVAL_MS = 20;
    static constexpr int MAX_DEPTH = 48;
    static constexpr int MAX_SAMPLES = 5000;

    struct Sample
    {
        void *frames[MAX_DEPTH];
        int depth;
        qint64 ageMs; // how long the loop had not turned when the signal was sent
    };
    struct Stack
    {
        std::vector<void *> frames;
        int samples = 0;
        qint64 longestAge = 0;
    };

    static inline std::atomic_int s_state{0}; // 0 idle, 1 signalled, 2 recorded
    static inline Sample s_sample;

    static void onSignal(int)
    {
        if (s_state.load() != 1)
            return;
        s_sample.depth = backtrace(s_sample.frames, MAX_DEPTH);
        s_state.store(2);
    }

    void watch()
    {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(SAMPLE_INTERVAL_MS));
            const qint64 age = m_clock.elapsed() - m_beat;
            if (age < m_thresholdMs || m_samples.size() >= MAX_SAMPLES)
                continue;
            s_state = 1;
            pthread_kill(m_mainThread, SAMPLE_SIGNAL);
            while (s_state.load() != 2 && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (s_state.load() == 2) {
                Sample sample = s_sample;
                sample.ageMs = age;
                m_samples.append(sample);
            }
            s_state = 0;
        }
    }

    // "function (module)": the executable's own functions through addr2line, which reads its
    // symbol table (the local functions too), the libraries' through their exported symbols.
    static QStringList symbolize(const std::vector<void *> &frames)
    {
        QStringList lines;
        Dl_info self = {};
        dladdr(reinterpret_cast<void *>(&StallStacks::onSignal), &self);
        QStringList offsets;
        QList<int> ownFrames;
        for (void *frame : frames) {
            Dl_info info = {};
            // A return address points after its call: look up the call itself.
            void *call = static_cast<char *>(frame) - 1;
            if (!dladdr(call, &info)) {
                lines << QString::asprintf("%p", frame);
                continue;
            }
            if (info.dli_fbase == self.dli_fbase) {
                ownFrames << int(lines.size());
                offsets << QString::number(quintptr(call) - quintptr(info.dli_fbase), 16)
                               .prepend("0x");
                lines << QString();
                continue;
            }
            lines << QString("%1 (%2)").arg(demangled(info.dli_sname),
                                             QString::fromLocal8Bit(info.dli_fname).section('/', -1));
        }
        if (!ownFrames.isEmpty()) {
            QProcess addr2line;
            addr2line.start("addr2line", QStringList{"-f", "-C", "-e",
                                                     QString::fromLocal8Bit(self.dli_fname)}
                                             + offsets);
            addr2line.waitForFinished();
            const QStringList output = QString::fromLocal8Bit(addr2line.readAllStandardOutput())
                                           .split('\n');
            for (int i = 0; i < ownFrames.size(); ++i)
                lines[ownFrames.at(i)] = output.value(i * 2, "?") + " (program)";
        }
        return lines;
    }

    static QString demangled(const char *name)
    {
        if (!name)
            return QStringLiteral("?");
        int status = 0;
        char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        const QString text = QString::fromLocal8Bit(status == 0 && plain ? plain : name);
        std::free(plain);
        return text;
    }

    const int m_thresholdMs;
    const pthread_t m_mainThread;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_beat{0};
    std::atomic_bool m_stop{false};
    QTimer m_timer;
    QList<Sample> m_samples; // written by the watcher; read once it stopped
    std::thread m_watcher;
};
