#pragma once
// Recording stand-ins for the display state's side effects, and a scheduler whose time moves
// only when the test says so.

#include "state/displayservices.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Records every call as one line, e.g. "openWeightDialog 1.25 4.5".
class CallLog
{
public:
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
    void clear() { calls.clear(); }
};

class RecordingDialogHost : public DialogHost
{
public:
    explicit RecordingDialogHost(CallLog &log) : m_log(log) {}
    // Kinds of the dialogs open, bottom first.
    std::vector<std::string> open;

    bool isDialogOpen() const override { return !open.empty(); }
    void closeTopmost() override
    {
        m_log.add("closeTopmost " + (open.empty() ? std::string("(none)") : open.back()));
        if (!open.empty())
            open.pop_back();
    }
    void openWeightDialog(double weight, double price) override
    {
        m_log.add("openWeightDialog " + number(weight) + " " + number(price));
        open.push_back("weight");
    }
    void openPairingDialog(const std::string &code) override
    {
        m_log.add("openPairingDialog " + code);
        open.push_back("pairing");
    }

private:
    static std::string number(double v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    CallLog &m_log;
};

class RecordingImageLoader : public ImageLoader
{
public:
    explicit RecordingImageLoader(CallLog &log) : m_log(log) {}
    void getImages(bool forceRefresh) override { m_log.add(forceRefresh ? "getImages force" : "getImages"); }

private:
    CallLog &m_log;
};

class RecordingLifecycle : public LifecycleServices
{
public:
    explicit RecordingLifecycle(CallLog &log) : m_log(log) {}
    void createImageRepository() override { m_log.add("createImageRepository"); }
    void initSocket() override { m_log.add("initSocket"); }
    void initSystemTray() override { m_log.add("initSystemTray"); }
    void cancelImageRetry() override { m_log.add("cancelImageRetry"); }
    void closeHttpClient() override { m_log.add("closeHttpClient"); }
    void closeSocket() override { m_log.add("closeSocket"); }

private:
    CallLog &m_log;
};

// Time stands still until advance() moves it; due tasks then run in order. The wall clock
// (`now`) moves with it, and may also be set back or forward on its own, as a time service
// does; timers and steadyMs() keep to the steady clock.
class ManualScheduler : public Scheduler
{
public:
    qint64 now = 1'700'000'000'000;
    qint64 steady = 5'000;

    qint64 nowMs() const override { return now; }
    qint64 steadyMs() const override { return steady; }
    void singleShot(int ms, std::function<void()> task) override
    {
        m_tasks.push_back({steady + ms, m_sequence++, std::move(task)});
    }
    void advance(qint64 ms)
    {
        const qint64 until = steady + ms;
        for (;;) {
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const Task &a, const Task &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_tasks.end() || next->due > until)
                break;
            Task task = std::move(*next);
            m_tasks.erase(next);
            moveTo(task.due);
            task.run();
        }
        moveTo(until);
    }
    std::size_t pending() const { return m_tasks.size(); }

private:
    // Both clocks move on together to `steadyMs`.
    void moveTo(qint64 steadyMs)
    {
        now += steadyMs - steady;
        steady = steadyMs;
    }
    struct Task
    {
        qint64 due;
        long sequence;
        std::function<void()> run;
    };
    std::vector<Task> m_tasks;
    long m_sequence = 0;
};
