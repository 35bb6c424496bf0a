#pragma once
// The program's application object: the last resort of the failure funnel.
// Whatever an event handler throws and nothing caught on the way is caught
// in notify(), logged and shown, so that no failure ends the program.
// Start-up hands it the hub's outlet once the window is up; until then (and
// after the window is gone) failures go to standard error only.

#include <QApplication>

#include "helmdeck/gui/pages/action_funnel.hpp"

namespace helmdeck {

class FunnelApplication : public QApplication {
    Q_OBJECT
public:
    FunnelApplication(int& argc, char** argv);

    void set_outlet(FailureOutlet outlet) { outlet_ = std::move(outlet); }
    void clear_outlet() { outlet_ = {}; }
    const FailureOutlet& outlet() const { return outlet_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void escaped(QObject* receiver, QEvent* event) noexcept;

    FailureOutlet outlet_;
    // One error box at a time: a handler that throws on every event (a
    // paint) must not pile boxes on boxes; later failures are logged only.
    bool showing_ = false;
};

}  // namespace helmdeck
