#pragma once

#include "../FrontApp.h"

#include <QList>
#include <QMutex>

#include <vector>

namespace ravlo {

// A scripted front application for tests. Safe from any thread.
class FakeFrontApp final : public FrontApp {
    Q_OBJECT
public:
    using FrontApp::FrontApp;

    // The application current() answers (none: no active window). As the X11 backend, it
    // answers none for an application without identifier. Once activations are watched, it
    // reports activeWindowChanged() (on the calling thread) whenever the answer changes.
    void setCurrent(std::optional<FrontApplication> application);

    // The answer of activeWindowFrame() (none: no active window, or no answer in time).
    void setActiveWindowFrame(std::optional<ActiveWindowFrame> frame);
    // How often activeWindowFrame() was asked.
    int framesAsked() const;

    // A top-level window that the window manager lists, on top of those listed before: its
    // application (the process is `application.pid`) and its title (empty: none).
    // activateWindowOf() makes the topmost window of the process current().
    void listWindow(const FrontApplication &application, const QString &title);
    // Every listed window goes away (current() stays as it was).
    void unlistWindows();
    // The processes whose window activateWindowOf() was asked to bring to the front, in order.
    QList<qint64> activationsAsked() const;

    std::optional<FrontApplication> current() override;
    std::optional<ActiveWindowFrame> activeWindowFrame(std::chrono::milliseconds timeout = kFrameTimeout) override;
    std::optional<QString> windowTitleOf(qint64 pid) override;
    bool activateWindowOf(qint64 pid) override;
    bool watchActivations() override;

private:
    struct Listed {
        FrontApplication application;
        QString title;
    };
    // The topmost listed window of `pid`, or null (the lock held).
    const Listed *topWindowOf(qint64 pid) const;

    mutable QMutex mutex_;
    std::vector<Listed> listed_; // bottom first
    QList<qint64> activationsAsked_;
    std::optional<ActiveWindowFrame> frame_;
    int framesAsked_ = 0;
    bool watching_ = false;
    std::optional<FrontApplication> current_;
};

} // namespace ravlo
