#pragma once

// Documents read and rendered on a thread of their own, so the GUI thread goes on meanwhile;
// each result is handed to the GUI thread. One render is wanted at a time: a newer one, or a
// drop, means the one before is never delivered. A render can't be stopped half-way, so a
// newer one waits for it: a burst of saves never holds several large pages in memory at once.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "renderer.h"

namespace folvane {

class BackgroundRenders {
public:
    // Called on the GUI thread with the rendered document; never for a file that could not be
    // read (the page shown stays), nor for a render dropped or started over.
    using Delivery = std::function<void(renderer::RenderResult result)>;

    BackgroundRenders();
    // Doesn't wait for a render still running (one can't be stopped half-way): it goes on
    // alone, delivers nothing, and the process waits for it at its exit.
    ~BackgroundRenders();
    BackgroundRenders(const BackgroundRenders&) = delete;
    BackgroundRenders& operator=(const BackgroundRenders&) = delete;

    // Reads `path` and renders it with `toggled_details` opened or closed on another thread,
    // once the render running before, now dropped, has ended. False when no thread could be
    // started.
    bool start(const QString& path, const std::string& base_dir, std::vector<int> toggled_details,
               Delivery delivery);
    // The render running, if any, is never delivered.
    void drop();

private:
    struct Job;
    struct Request {
        QString path;
        std::string base_dir;
        std::vector<int> toggled_details;
    };
    bool _launch(Request request);
    // On the GUI thread once `job`'s thread has ended its work.
    void _finished(const std::shared_ptr<Job>& job);
    // Joins the threads that are done.
    void _reap();

    // What the threads post to: deleted with this, once none can post any more, and the
    // deliveries still queued for it with it.
    QObject _mailbox;
    std::shared_ptr<Job> _current;
    Delivery _delivery;
    std::optional<Request> _waiting;  // started once the thread running is done
    struct Worker {
        std::shared_ptr<Job> job;
        std::thread thread;
    };
    std::vector<Worker> _workers;
};

}  // namespace folvane
